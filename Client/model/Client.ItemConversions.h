// Sorting, grouping and summary items from what a script hands over: either such a host item or a
// plain script object ({field, sorting}, {field}, {field, kind, position, format}) whose "field" is
// a text or a script field object. The script API and the record grid take sort, group and summary
// settings from scripts through these. Plain objects are read through the installed script binding.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Grouping.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Summary.h"

#include <QString>

class TDataClass;

// What a conversion reads of a script field object (the field class that scripts reach through a
// data class's script object implements it).
class IScriptFieldInfo {
public:
    virtual ~IScriptFieldInfo() = default;
    // The name of the data class of the field's own data-class object.
    virtual QString ScriptFieldDataClassName() = 0;
    virtual QString ScriptFieldName() = 0;
    // Empty without alias.
    virtual QString ScriptFieldAlias() = 0;
    // The field this one was reached through along a lookup path; none for a field of the class.
    virtual IScriptFieldInfo* ScriptParentField() = 0;
    // The name of the data class at the root of the parent chain.
    virtual QString ScriptRootDataClassName() = 0;
    // The alias, or the name used in SQL.
    virtual QString ScriptSqlAliasOrName() = 0;
};

// What a conversion reads of a script data-class object (the script description of a data class
// implements it).
class IScriptDataClassInfo {
public:
    virtual ~IScriptDataClassInfo() = default;
    // The data class described; none for a description without one.
    virtual TDataClass* ScriptDataClass() = 0;
};

// Each answers whether the value describes an item and gives it in AItem (emptied first): a host
// item itself, else a new item made from a plain object whose "field" is a text or a field object.
class TSortingItemHelper {
public:
    // Direction: "sorting" when it is a text, else "asc".
    static bool IsSortingItem(const TVariant& AValue, TRef<TSortingItem>& AItem);
};

class TGroupingItemHelper {
public:
    static bool IsGroupingItem(const TVariant& AValue, TRef<TGroupingItem>& AItem);
};

class TSummaryItemHelper {
public:
    // Kind: "kind" when a text, else "sum"; position: "position" when a text, else "footer"; the
    // format only when "format" is a text.
    static bool IsSummaryItem(const TVariant& AValue, TRef<TSummaryItem>& AItem);
};
