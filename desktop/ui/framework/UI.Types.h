// Pick lists of enumeration names for image combo boxes: one line per value, the name, a tab and
// the ordinal. Made on first use and kept for the process.
#pragma once

#include "Common/Common.Variant.h"

#include <QMetaEnum>
#include <QStringList>

#include <functional>

// The lines of every value of the enumeration whose name function gives a name, lowest value
// first; an enumeration with a negative lowest value is a Boolean type: "False" 0 and "True" -1.
void GetEnumPickList(const QMetaEnum& AType, const std::function<QString(const TVariant&)>& AName,
                     QStringList& AList);

const QStringList& DataTypePickList();
const QStringList& FieldKindPickList();
// The flags of the visibility set.
const QStringList& FieldVisibilityPickList();
const QStringList& DependencyTypePickList();
const QStringList& ConditionOperatorPickList();
const QStringList& ReplicationTypePickList();
