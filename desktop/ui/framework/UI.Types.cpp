// Pick lists of enumeration names for image combo boxes: one line per value, the name, a tab and
// the ordinal.
#include "desktop/ui/framework/UI.Types.h"

#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <algorithm>
#include <climits>

// Builds text lists from Qt's enum metadata, asking a name function for the text of each value.
// GetEnumPickList appends its lines to the list it is given; PickList wraps it for one enum type,
// and the public functions each keep one such list in a function static. The names are therefore
// fixed by the first call, and callers share the same list by reference.
void GetEnumPickList(const QMetaEnum& AType, const std::function<QString(const TVariant&)>& AName,
                     QStringList& AList) {
    if (!AType.isValid() || AType.keyCount() == 0) return;
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (int i = 0; i < AType.keyCount(); ++i) {
        lowest = std::min(lowest, AType.value(i));
        highest = std::max(highest, AType.value(i));
    }
    if (lowest < 0) {
        AList << QStringLiteral("False\t0") << QStringLiteral("True\t-1");
        return;
    }
    // The loop walks the whole range rather than the declared keys, so two keys with one value
    // give one line, and numbers between keys are tried too: keys 1 and 4 ask for 1, 2, 3 and 4.
    // An empty name drops the line.
    for (int value = lowest; value <= highest; ++value) {
        const QString name = AName(TVariant(int32_t(value)));
        if (!name.isEmpty()) AList << name + u'\t' + QString::number(value);
    }
}

namespace {

template <class E> QStringList PickList(QString (*AName)(const TVariant&)) {
    QStringList list;
    GetEnumPickList(QMetaEnum::fromType<E>(), AName, list);
    return list;
}

// The visibility texts name a set; each flag is asked for as the set of that flag alone.
QString VisibilityFlagName(const TVariant& AValue) {
    // Flag value 3 is asked for as 1 << 3, the set 8.
    return FieldVisibilityToStr(TVariant(int32_t(1 << V2Int(AValue))));
}

} // namespace

const QStringList& DataTypePickList() {
    static const QStringList list = PickList<TDataClassField::DataType>(&DataTypeToStr);
    return list;
}

const QStringList& FieldKindPickList() {
    static const QStringList list = PickList<TDataClassField::Kind>(&FieldKindToStr);
    return list;
}

const QStringList& FieldVisibilityPickList() {
    static const QStringList list = PickList<TDataClassField::VisibilityFlag>(&VisibilityFlagName);
    return list;
}

const QStringList& DependencyTypePickList() {
    static const QStringList list = PickList<TDataClassTypes::DependencyType>(&ClassDependencyTypeToStr);
    return list;
}

const QStringList& ConditionOperatorPickList() {
    static const QStringList list = PickList<TConditionOperator>(&ConditionOperatorToStr);
    return list;
}

const QStringList& ReplicationTypePickList() {
    static const QStringList list = PickList<TReplicationType>(&ReplicationTypeToStr);
    return list;
}
