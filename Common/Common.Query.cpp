// The query object model: one read or write against the tables of one or more storages, built with
// fluent calls and read by the transaction that executes it through the reader interfaces.
#include "Common/Common.Query.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"

#include <initializer_list>
#include <utility>

namespace {

// ---------------------------------------------------------------------------------------------
// The words a query text may hold

// The canonical spelling of the word among `words` that the text equals (A to Z folded), or a
// null text when there is none.
QString KnownWord(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        QString known = QString::fromLatin1(word);
        if (SameText(text, known)) return known;
    }
    return QString();
}

// A word read from a query text goes into a field that the executing side turns into SQL: only the
// words that field can hold are taken, in their canonical spelling.
QString CheckedWord(const QString& text, const char* what, std::initializer_list<const char*> words) {
    // An empty text is passed through unchecked and stands for a field without such a word, so
    // clearing a field through its text form does not raise.
    if (text.isEmpty()) return text;
    QString word = KnownWord(text, words);
    if (word.isNull()) throw Exception(Format("Invalid query text: '%s' is not a valid %s", text, what));
    return word;
}

QString CheckedBind(const QString& text) {
    return CheckedWord(text, "bind", {"not", "and", "and not", "or", "or not"});
}

// Characters up to the blank, as the select texts treat spaces, tabs and line breaks alike.
bool IsBlank(QChar c) {
    // The blank has code 32, so the control characters below it count as blanks as well, while a
    // no-break space (code 160) does not.
    return c.unicode() <= u' ';
}

QString TrimRightBlanks(const QString& text) {
    qsizetype end = text.size();
    // The test of end comes first: for a text made of blanks alone it stops at 0, before text[-1]
    // would be read, and the result is empty.
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.left(end);
}

QString TrimBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    // For a text of blanks alone start equals the size, mid() then gives an empty string, and the
    // right trim has nothing left to do.
    return TrimRightBlanks(text.mid(start));
}

QString KeyColumn() {
    return QString::fromLatin1(SQueryKeyField);
}

// The classes of the line of a data class, base-most first.
std::vector<TRef<IDataClass>> ClassLine(IDataClass* ADataClass) {
    // The walk goes from the class up to its root and inserts in front, so a class C derived from
    // B derived from A gives A, B, C. InternalJoin relies on this order to join a table after the
    // one it depends on.
    std::vector<TRef<IDataClass>> line;
    for (TRef<IDataClass> c(ADataClass); c; c = c->GetBaseClass())
        line.insert(line.begin(), c);
    return line;
}

// The data class that a lookup definition refers to, as the client or server attached it.
IDataClass* LookupClass(TClassField* AField) {
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    // The definition hands out an object of a general type, so the cast covers both cases at once:
    // nothing attached, and an object that is no data class.
    auto* dataClass = dynamic_cast<IDataClass*>(lookup->DataClassObject());
    if (!dataClass)
        throw EAssertionFailed(QStringLiteral("LookUp.DataClass object not initialized. Expecting class ") +
                               lookup->GetDataClass());
    return dataClass;
}

// The calendar range that a date-relative operator stands for, computed now; any other operator
// keeps the value. "Last N days" and "Next N days" take N from the value the caller entered.
TVariant DateRangeValue(TConditionOperator ACondition, const TVariant& AValue) {
    switch (ACondition) {
    case coUntilToday:
    case coUntilNow:
        // An open-ended operator has a single limit, so its value is one date and not an array:
        // the upper end for the "until" operators and the lower end for the "from" operators.
        return TVariant::FromDate(GetDateTimeHi(ACondition, 0));
    case coFromToday:
    case coFromNow:
        return TVariant::FromDate(GetDateTimeLow(ACondition, 0));
    default:
        break;
    }
    const bool dayCount = ACondition == coLastNDays || ACondition == coNextNDays;
    // The test relies on the declaration order of the operators: whatever lies between coYesterday
    // and coNextYear is treated as a calendar range. An operator inserted between them gets a
    // two-date value without further changes here.
    if (!dayCount && (ACondition < coYesterday || ACondition > coNextYear)) return AValue;
    const int32_t days = dayCount ? ConditionDayCount(AValue) : 0;
    // The bounds are 0 and 1, so the array has two elements: the start of the range at 0 and its
    // end at 1.
    TVariant range = TVariant::CreateArray(varVariant, 0, 1);
    range.PutElement(0, TVariant::FromDate(GetDateTimeLow(ACondition, days)));
    range.PutElement(1, TVariant::FromDate(GetDateTimeHi(ACondition, days)));
    return range;
}

// Whether the query holds `target` through the counted sub-queries of its exists conditions.
bool HoldsQuery(TQueryWhere* ANode, TQuery* target);

// This and HoldsQuery call each other: a query is searched through its two condition trees, a node
// through its own sub-query and its children.
bool QueryHolds(TQuery* AQuery, TQuery* target) {
    return HoldsQuery(AQuery->WhereRoot(), target) || HoldsQuery(AQuery->HavingRoot(), target);
}

bool HoldsQuery(TQueryWhere* ANode, TQuery* target) {
    // Only counted links are followed. WhereExists leaves a link that would close a ring
    // uncounted, and following such a link here could go round without end.
    if (TQuery* sub = ANode->ExistsQuery(); sub && ANode->IsExistsOwner())
        if (sub == target || QueryHolds(sub, target)) return true;
    for (int32_t i = 0; i < ANode->Count(); ++i)
        if (HoldsQuery(ANode->Item(i), target)) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Select descriptors

TQuerySelect Select(TClassField* AField, const QString& ASource, const QString& AName, const QString& AAlias,
                    const QString& AAliasJS, const QString& AFunction) {
    return TQuerySelect{AField, ASource, AName, AAlias, AAliasJS, AFunction};
}

// Lists the fields a lookup shows, in the lookup's order. For a lookup by reference on
// ORDERS.CUSTOMER that shows NAME from CLIENTS, with the alias CUSTOMER, the result is source
// ORDERS_CUSTOMER_CLIENTS, name NAME, alias CUSTOMER_NAME.
TQuerySelects SelectLookup(TClassField* AField, const QString& ASource, const QString& AName,
                           const QString& AAlias) {
    // Called for its check alone: a lookup whose class is not attached raises here, before a list
    // is built.
    LookupClass(AField);
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    const QString prefix = AAlias.isEmpty() ? QString() : AAlias + u'_';
    TQuerySelects result;
    for (TClassField* shown : *lookup->GetFields()) {
        const QString alias = prefix + shown->GetName();
        // Without a reference the shown fields are read from the same source as the lookup field
        // itself, so no joined table is named and nothing is nested below them.
        if (!lookup->GetByReference()) {
            result.push_back(Select(shown, ASource, shown->GetName(), alias, QString(), QString()));
            continue;
        }
        // This name must be spelled exactly as the table alias that EnsureLookupJoins builds from
        // the same parts. If the two differ, the selected field refers to a table that is not in
        // the FROM list.
        const QString source = ASource + u'_' + AName + u'_' + shown->GetSource();
        result.push_back(Select(shown, source, shown->GetName(), alias, QString(), QString()));
        if (shown->IsLookupByReference()) {
            // A shown field can itself be a lookup by reference. Its source and alias become the
            // start of the next level, so the names grow with the depth and stay apart from those
            // of other paths.
            TQuerySelects nested = SelectLookup(shown, source, shown->GetName(), alias);
            result.insert(result.end(), nested.begin(), nested.end());
        }
    }
    return result;
}

void SelectAll(TQuerySelects& AList, IDataClass* ADataClass, const QString& ASourcePrefix,
               const QString& AAliasPrefix) {
    // The base class is handled first, so the list runs from the base-most class down to the given
    // one. The else branch is reached just at the root of the line, which is why the key column is
    // added at most once.
    if (TRef<IDataClass> base = ADataClass->GetBaseClass())
        SelectAll(AList, base.get(), ASourcePrefix, AAliasPrefix);
    // Every class table has the key column; a root class that defines no field for it (a system
    // table) still selects it, so that its records keep their key.
    else if (!ADataClass->GetFields()->ByName(KeyColumn()))
        AList.push_back(Select(nullptr, ASourcePrefix + ADataClass->GetName(), KeyColumn(),
                               AAliasPrefix + KeyColumn(), QString(), QString()));
    for (TClassField* field : *ADataClass->GetFields()) {
        // Calculated fields are left out of the select list, and SQLs() skips them in the same
        // way.
        if (field->IsCalculated()) continue;
        QString aliasJS = field->GetJavaScriptName();
        // A field without a JavaScript name keeps an empty one. Adding the prefix to it would turn
        // the bare prefix into a name.
        if (!AAliasPrefix.isEmpty() && !aliasJS.isEmpty()) aliasJS = AAliasPrefix + aliasJS;
        // With a source prefix made of the join alias and an underscore, this gives the alias that
        // InternalJoin assigns: prefix "e_" and source PERSON become "e_PERSON".
        const QString source = ASourcePrefix + field->GetSource();
        const QString alias = AAliasPrefix + field->GetName();
        AList.push_back(Select(field, source, field->GetName(), alias, aliasJS, QString()));
        // PrepareSelect uses the same test before it adds the joins, so fields listed here for a
        // lookup by reference find their tables there.
        if (field->IsLookup() && !field->IsSystem()) {
            TQuerySelects shown = SelectLookup(field, source, field->GetName(), alias);
            AList.insert(AList.end(), shown.begin(), shown.end());
        }
    }
}

// Searches from the class itself towards its root, so a field declared again in a derived class
// hides the one of its base. The result is an uncounted pointer, or null when no class of the line
// has the name; the caller keeps the data class alive while using it.
TClassField* FindClassField(IDataClass* ADataClass, const QString& AName) {
    for (TRef<IDataClass> c(ADataClass); c; c = c->GetBaseClass())
        if (TClassField* field = c->GetFields()->ByName(AName)) return field;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parameters

TQueryParameter::TQueryParameter(const QString& AName, TConditionOperator AOperator, const TVariant& AValue,
                                 IDataClass* ADataClass, TClassField* AField, const TVariant& AValues)
    : fName(AName), fValue(AValue), fValues(AValues), fDataClass(ADataClass), fField(AField),
      fOperator(AOperator) {}

// Subscribes a target, or ends its subscription when the handler is empty. The address of the
// target is the key and the handler may refer to the target, so a target has to unsubscribe before
// it is destroyed, as the destructor of TQueryWhere does.
void TQueryParameter::OnChange(const void* ATarget, TQueryParameterChange AHandler) {
    if (AHandler) {
        if (!fOnChange) fOnChange = std::make_unique<TDictionary<const void*, TQueryParameterChange>>();
        fOnChange->Add(ATarget, std::move(AHandler));
        return;
    }
    // Without a dictionary nobody has subscribed yet, and ending a subscription has no effect.
    if (fOnChange) fOnChange->Remove(ATarget);
}

// Subscribers are told on each assignment, also when the new value equals the old one; values are
// not compared here, unlike operators below.
void TQueryParameter::Value(const TVariant& AValue) {
    fValue = AValue;
    Notify(QueryParameterValueChanged);
}

void TQueryParameter::Operator(TConditionOperator AValue) {
    // Setting the operator it already has tells nobody.
    if (fOperator == AValue) return;
    fOperator = AValue;
    Notify(QueryParameterOperatorChanged);
}

void TQueryParameter::Notify(int32_t AChange) {
    if (!fOnChange) return;
    // A handler may end its own subscription while the others are told.
    const std::vector<TQueryParameterChange> handlers = fOnChange->Values();
    // The loop runs over a copy of the handlers, so the dictionary may lose entries meanwhile. A
    // handler that was removed by an earlier one in the same round is still called in this round.
    for (const TQueryParameterChange& handler : handlers)
        handler(this, AChange);
}

TRef<IQueryParameter> TQueryParameters::AddSelf(IQueryParameter* AParam) {
    // The list stores the concrete class. The cast gives null for a null argument as well as for a
    // foreign implementation of the interface, and both raise.
    auto* param = dynamic_cast<TQueryParameter*>(AParam);
    if (!param)
        throw Exception(QStringLiteral("Only query parameter objects can be added to query parameters"));
    fList.Add(param);
    return TRef<IQueryParameter>(param);
}

TRef<IQueryParameter> TQueryParameters::ByName(const QString& AField) {
    // Names are compared without regard to case, and with duplicate names the one added first is
    // found.
    for (TQueryParameter* param : fList)
        if (SameText(param->Name(), AField)) return TRef<IQueryParameter>(param);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Select list

void TQuerySelectField::SetAggregateText(const QString& AValue) {
    fAggregate = CheckedWord(AValue, "aggregate", {"COUNT", "SUM", "MIN", "MAX", "AVG"});
}

// Splits "table.field as alias" into its parts, of which table and alias may be missing. In
// "c.NAME as Client" the point is at 1 and " as " at 6, so the table is "c", the field the 4
// characters from position 2, "NAME", and the alias the text from position 10, "Client".
void TQuerySelectField::SplitField(const QString& AFieldFullName, QString& ATable, QString& AField,
                                   QString& AAlias) {
    // The blanks on both sides are part of the search, so a name that merely contains the letters
    // "as", such as BASE, is not cut.
    const qsizetype as = AFieldFullName.indexOf(QLatin1String(" as "), 0, Qt::CaseInsensitive);
    qsizetype point = AFieldFullName.indexOf(u'.');
    // A point after " as " belongs to the alias, not to a table name.
    if (as >= 0 && point > as) point = -1;
    // The outputs are emptied first because PrepareSelect passes the same variables for one field
    // after another; without this a field would inherit the table or alias of the one before it.
    ATable.clear();
    AAlias.clear();
    if (as >= 0) {
        AAlias = TrimBlanks(AFieldFullName.mid(as + 4));
        if (point >= 0) ATable = AFieldFullName.left(point);
        // Without a table name point is -1, so the start is 0 and the length is as: everything
        // before " as " is the field.
        AField = TrimRightBlanks(AFieldFullName.mid(point + 1, as - point - 1));
        return;
    }
    if (point < 0) {
        AField = AFieldFullName;
        return;
    }
    ATable = AFieldFullName.left(point);
    AField = AFieldFullName.mid(point + 1);
}

// Table and name have to match together, since tables of one query can hold columns of the same
// name. SQLs() uses this to avoid selecting a column twice.
TQuerySelectField* TQuerySelectFields::ByName(const QString& ATable, const QString& AName) const {
    for (TQuerySelectField* field : fList)
        if (SameText(field->Table(), ATable) && SameText(field->Name(), AName)) return field;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// FROM list

void TQueryFromJoinOnPredicate::SetBindText(const QString& AValue) {
    fBind = CheckedBind(AValue);
}

// The conditions are kept in the order of the calls, each with the word that links it to the one
// before. Returning the object itself lets the And and Or forms be chained onto a first condition.
IQueryFromJoinOn* TQueryFromJoinOn::On(const QString& ALeft, const QString& ARight, const QString& ABind) {
    fJoinOn.Add(new TQueryFromJoinOnPredicate(this, ABind, ALeft, ARight));
    return this;
}

IQueryFromJoinOn* TQueryFromJoinOn::Not(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("not"));
}

IQueryFromJoinOn* TQueryFromJoinOn::And(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("and"));
}

IQueryFromJoinOn* TQueryFromJoinOn::AndNot(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("and not"));
}

IQueryFromJoinOn* TQueryFromJoinOn::Or(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("or"));
}

IQueryFromJoinOn* TQueryFromJoinOn::OrNot(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("or not"));
}

TQueryFrom::TQueryFrom(TQuery* AQuery, const QString& ATable, const QString& AAlias, const QString& AJoinType)
    : fQuery(AQuery), fTable(ATable), fAlias(AAlias), fJoinOn(MakeRef<TQueryFromJoinOn>(this)),
      fJoinType(AJoinType) {}

TRef<IQueryFromJoinOnReader> TQueryFrom::Join() {
    // An empty join type marks the table the FROM list starts with. It does own a condition list,
    // but readers get null for it and so see no join.
    if (fJoinType.isEmpty()) return {};
    return TRef<IQueryFromJoinOnReader>(fJoinOn.get());
}

TQueryFromJoinOn* TQueryFrom::JoinOn(const QString& ALeft, const QString& ARight, const QString& ABind) {
    if (fJoinType.isEmpty()) throw Exception(QStringLiteral("Query.on() can be called only after join(...)"));
    fJoinOn->On(ALeft, ARight, ABind);
    // The condition list is returned rather than the FROM item, so that the caller can go on
    // adding conditions to the same join.
    return fJoinOn.get();
}

void TQueryFrom::SetJoinTypeText(const QString& AValue) {
    fJoinType = CheckedWord(AValue, "join type",
                            {"join", "inner join", "left join", "left outer join", "right join",
                             "right outer join", "full join", "full outer join", "cross join"});
}

TQueryFrom* TQueryFroms::Add(const QString& ATable, const QString& AAlias, const QString& AJoinType) {
    return fList.AddSelf(new TQueryFrom(fQuery, ATable, AAlias, AJoinType));
}

TQueryFrom* TQueryFroms::ByTable(const QString& ATable) const {
    for (TQueryFrom* from : fList)
        if (SameText(from->Table(), ATable)) return from;
    return nullptr;
}

TQueryFrom* TQueryFroms::ByAlias(const QString& AAlias) const {
    for (TQueryFrom* from : fList)
        if (SameText(from->Alias(), AAlias)) return from;
    return nullptr;
}

// Matches the name under which conditions and select fields refer to a FROM item. The verify
// functions, On() and EnsureLookupJoins resolve table names through it.
TQueryFrom* TQueryFroms::ByAliasOrTable(const QString& AName) const {
    for (TQueryFrom* from : fList)
        if (SameText(from->AliasOrTable(), AName)) return from;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Where and having trees

TQueryWhere::TQueryWhere(TQuery* AQuery, TQueryWhere* AParent, bool AIsRootWhere)
    : fQuery(AQuery), fParent(AParent), fIsRootWhere(AIsRootWhere) {}

// The parameter comes first, because it still holds a handler with a pointer to this node. The
// counted links to the query and the sub-query follow, and the children are released last.
TQueryWhere::~TQueryWhere() {
    if (fQueryParameter) {
        fQueryParameter->OnChange(this, nullptr);
        fQueryParameter.Reset();
    }
    if (fQueryOwner) {
        // The flag and the pointer are cleared before the release. Releasing may destroy the
        // query, and by then this node must no longer refer to it or count as its owner.
        fQueryOwner = false;
        std::exchange(fQuery, nullptr)->_Release();
    }
    if (fExistsOwner) {
        fExistsOwner = false;
        std::exchange(fExists, nullptr)->_Release();
    }
    Clear();
}

void TQueryWhere::Clear() {
    // The children go after the list is empty, so that none is reached while it is destroyed.
    std::vector<TRef<TQueryWhere>> children = std::move(fList);
    fList.clear();
}

TRef<IQueryReader> TQueryWhere::Exists() {
    return TRef<IQueryReader>(fExists);
}

TQueryWhere* TQueryWhere::AddChild() {
    auto* child = new TQueryWhere(fQuery, this);
    // The bind left on this node by SetBind or EvaluateWhere goes to the new child, so it has to
    // be set before the child is added. It says how the child is linked to the siblings before it.
    child->fBind = fNextBind;
    fList.emplace_back(child);
    return child;
}

TQueryWhere* TQueryWhere::AddBracket() {
    return AddChild();
}

// Puts the present children, in their order and with their binds, under one new node that becomes
// the single child. The children "a", "or b" turn into "(a or b)", so a condition added afterwards
// applies to the group and not just to b.
void TQueryWhere::BracketChildren() {
    if (fList.empty()) return;
    TRef<TQueryWhere> bracket(new TQueryWhere(fQuery, this));
    for (TRef<TQueryWhere>& child : fList) {
        // The parent is set before the move, because the moved reference no longer points to the
        // child afterwards.
        child->fParent = bracket.get();
        bracket->fList.push_back(std::move(child));
    }
    fList.clear();
    fList.push_back(std::move(bracket));
}

IQueryWhere* TQueryWhere::CloseBracket() {
    // The root has no parent, so closing more brackets than were opened ends here.
    if (!fParent)
        throw Exception(
            QStringLiteral("To Query.closeBracket in QueryWhere, you must call openBracket first"));
    return fParent;
}

void TQueryWhere::SplitField(const QString& AFieldFullName, QString& ATable, QString& AField) {
    // The first point divides the text, and whatever follows it stays in the field: "a.b.c" gives
    // table "a" and field "b.c". A text without a point has no table.
    const qsizetype point = AFieldFullName.indexOf(u'.');
    if (point < 0) {
        ATable.clear();
        AField = AFieldFullName;
        return;
    }
    ATable = AFieldFullName.left(point);
    AField = AFieldFullName.mid(point + 1);
}

IQueryWhere* TQueryWhere::Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                                TConditionValue::Flags AValueFlags) {
    // The caller may pass a query parameter in place of a value, wrapped as an interface in the
    // variant. An interface of another kind gives null here and is kept as an ordinary value.
    TQueryParameter* parameter =
        AValue.IsInterface() ? dynamic_cast<TQueryParameter*>(AValue.RawInterface()) : nullptr;
    // The value is worked out before the child is added, so that if this raises, the tree does not
    // keep a half-filled condition.
    const TVariant value = DateRangeValue(ACondition, parameter ? parameter->Value() : AValue);
    TQueryWhere* child = AddChild();
    SplitField(AField, child->fTable, child->fField);
    child->fCondition = ACondition;
    child->fValueFlags = AValueFlags;
    child->fValue = value;
    // From here on the condition follows the parameter: later changes of its value or operator
    // reach the child through ParameterChanged.
    if (parameter) child->BindTo(parameter);
    // Returns this node and not the child, so the next condition in a chain becomes a sibling of
    // this one.
    return this;
}

// The value is stored as given: unlike Where, this works out no calendar range and subscribes to
// no parameter.
IQueryWhere* TQueryWhere::Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                                 TConditionValue::Flags AValueFlags) {
    TQueryWhere* child = AddChild();
    SplitField(AField, child->fTable, child->fField);
    child->fCondition = ACondition;
    child->fValue = AValue;
    child->fValueFlags = AValueFlags;
    return this;
}

void TQueryWhere::BindTo(TQueryParameter* AParameter) {
    // The handler captures a bare pointer to this node. The counted reference taken on the next
    // line keeps the parameter alive until the destructor has withdrawn the handler.
    AParameter->OnChange(this, [this](IQueryParameter* p, int32_t change) { ParameterChanged(p, change); });
    fQueryParameter = AParameter;
}

void TQueryWhere::ParameterChanged(IQueryParameter* AParameter, int32_t AChange) {
    if (AChange == QueryParameterValueChanged)
        fValue = AParameter->Value();
    else if (AChange == QueryParameterOperatorChanged)
        fCondition = AParameter->Operator();
}

IQueryWhere* TQueryWhere::WhereExists(IQuery* AQuery) {
    // A null query and a query of another implementation both end in the exception, because the
    // node needs the concrete object for the cycle test.
    auto* sub = AQuery ? dynamic_cast<TQuery*>(AQuery) : nullptr;
    if (!sub)
        throw Exception(
            QStringLiteral("Incorect subQuery parameter! Where.exists( subQuery ) cannot be called with "
                           "unassigned parameter."));
    // A counted link that leads back to this query would keep both queries alive for good. That
    // can happen in two ways: the sub-query is this query or one that encloses it, found by
    // walking outwards, or it already holds this query through its own exists conditions.
    bool closesCycle = false;
    for (TQuery* outer = fQuery; outer && !closesCycle; outer = outer->fQuery)
        closesCycle = outer == sub;
    // The second, deeper search runs only when the walk outwards found nothing and this node
    // belongs to a query.
    if (!closesCycle && fQuery) closesCycle = QueryHolds(sub, fQuery);
    TQueryWhere* child = AddChild();
    child->fExists = sub;
    // A link that would close a ring is stored as a plain pointer. Neither this branch nor the
    // destructor then touches the count of the sub-query.
    child->fExistsOwner = !closesCycle;
    if (child->fExistsOwner) sub->_AddRef();
    return this;
}

void TQueryWhere::SetHasExists(bool AValue) {
    // False leaves an existing sub-query in place; it does not remove it.
    if (!AValue) return;
    TRef<TQuery> sub = MakeRef<TQuery>();
    // The new sub-query knows the query around it, which is the link WhereExists follows outwards,
    // and it takes over the security setting of that query.
    sub->fQuery = fQuery;
    if (fQuery) sub->fSecurity = fQuery->fSecurity;
    // A former sub-query is released only if this node counted it; releasing an uncounted one
    // would drop a reference that belongs to someone else.
    if (fExistsOwner) fExists->_Release();
    // Detach hands over the reference without releasing it. The owner flag set next is what makes
    // the destructor give it back.
    fExists = sub.Detach();
    fExistsOwner = true;
}

// Turns the ownership round: normally the query holds its root node, afterwards the root node
// holds the query. A caller that keeps just the node thereby keeps the query alive, and since the
// query gives up its own reference the two do not hold each other.
void TQueryWhere::TakeQueryOwnership() {
    // Does nothing for a node other than the root of the where tree, for a second call, or for a
    // node that its query does not have as its root.
    if (!fIsRootWhere || fQueryOwner || !fQuery || fQuery->fWhere != this) return;
    fQuery->_AddRef();
    fQueryOwner = true;
    // The query's reference to this node goes last: it may be the one that keeps the node alive.
    TRef<TQueryWhere> released = std::move(fQuery->fWhereRef);
}

QString TQueryWhere::ConditionText() const {
    return ConditionOperatorToSerializationString(fCondition);
}

void TQueryWhere::SetConditionText(const QString& AValue) {
    if (AValue.isEmpty()) {
        // An empty operator text stands for equality.
        fCondition = coEqual;
        return;
    }
    // An unknown operator name raises an assertion failure in the conversion; it is turned into
    // the same kind of "Invalid query text" error that the other text fields give.
    try {
        fCondition = SerializationStringToConditionOperator(AValue);
    } catch (const EAssertionFailed&) {
        throw Exception(Format("Invalid query text: '%s' is not a valid condition operator", AValue));
    }
}

void TQueryWhere::SetBindText(const QString& AValue) {
    fBind = CheckedBind(AValue);
}

// ---------------------------------------------------------------------------------------------
// Ordering

void TQueryOrderByField::SetSortText(const QString& AValue) {
    fSort = CheckedWord(AValue, "sort direction", {"asc", "desc"});
}

// ---------------------------------------------------------------------------------------------
// Target tables and their values

TQueryValue* TQueryValues::Find(const QString& AField) const {
    for (TQueryValue* value : fList)
        if (SameText(value->Name(), AField)) return value;
    return nullptr;
}

// With AUpdateExisting a value already present under the name is overwritten at its place. Without
// it nothing is searched, and a second entry with the same name is appended.
TQueryValue* TQueryValues::Add(const QString& AName, const TVariant& AValue, bool AUpdateExisting) {
    if (TQueryValue* found = AUpdateExisting ? Find(AName) : nullptr) {
        found->SetValue(AValue);
        return found;
    }
    return fList.AddSelf(new TQueryValue(this, AName, AValue));
}

TQueryValue* TQueryValues::Insert(int32_t APos, const QString& AName, const TVariant& AValue,
                                  bool AUpdateExisting) {
    if (TQueryValue* found = AUpdateExisting ? Find(AName) : nullptr) {
        // An existing value is moved to the wanted position as well as overwritten, so the caller
        // can count on the place in both cases. ProcessParameters uses this to bring the key to
        // the front.
        fList.Move(fList.IndexOf(found), APos);
        found->SetValue(AValue);
        return found;
    }
    return fList.InsertSelf(APos, new TQueryValue(this, AName, AValue));
}

TQueryTable::TQueryTable(TQuery* AQuery, const QString& ATable, const QString& AAlias)
    : fQuery(AQuery), fTable(ATable), fAlias(AAlias), fValues(MakeRef<TQueryValues>(AQuery)) {}

TQueryTable* TQueryTables::Add(const QString& AName, const QString& AAlias) {
    return fList.AddSelf(new TQueryTable(fQuery, AName, AAlias));
}

// The alias is part of the identity: the same table under two aliases has two entries, each with
// its own values.
TQueryTable* TQueryTables::Get(const QString& AName, const QString& AAlias) const {
    for (TQueryTable* table : fList)
        if (SameText(table->Table(), AName) && SameText(table->Alias(), AAlias)) return table;
    return nullptr;
}

TQueryTable* TQueryTables::GetOrAdd(const QString& AName, const QString& AAlias) {
    TQueryTable* table = Get(AName, AAlias);
    return table ? table : Add(AName, AAlias);
}

// ---------------------------------------------------------------------------------------------
// The query: construction

TQuery::TQuery()
    : fSql(std::make_unique<TClassDefinitionSQLs>()), fFields(MakeRef<TQuerySelectFields>(this)),
      fFroms(MakeRef<TQueryFroms>(this)), fWhere(new TQueryWhere(this, nullptr, true)), fWhereRef(fWhere),
      fGroupBy(MakeRef<TQueryGroupBy>(this)), fOrderBy(MakeRef<TQueryOrderBy>(this)),
      fHaving(MakeRef<TQueryWhere>(this, nullptr, false)), fTables(MakeRef<TQueryTables>(this)),
      fCurrentWhere(fWhere) {}

// A query on a bare table has no data class. The security setting is recorded, but no rights or
// access tables are joined here, and the empty join type marks the table as the start of the FROM
// list.
TQuery::TQuery(ISession* ASession, const TStorageArray& AStorages, const QString& ATable,
               const QString& AAlias, bool ACheckSecurity)
    : TQuery() {
    fSession = ASession;
    fStorages = AStorages;
    fSecurity = ACheckSecurity;
    fCurrentFrom = fFroms->Add(ATable, AAlias, QString());
}

TQuery::TQuery(ISession* ASession, const TStorageArray& AStorages, IDataClass* ADataClass,
               const QString& AAlias, bool ACheckSecurity)
    : TQuery() {
    InitDataClass(ASession, AStorages, ADataClass, AAlias, ACheckSecurity);
}

TQuery::TQuery(ISession* ASession, IDataClass* ADataClass, const QString& AAlias, bool ASearchArchive,
               bool ACheckSecurity)
    : TQuery() {
    TStorageArray storages;
    if (ADataClass) {
        // The primary storage comes first and the archives follow in their own order. A null class
        // gives an empty list, which InitDataClass accepts.
        if (TRef<IStorage> primary = ADataClass->GetPrimaryStorage()) storages.push_back(primary);
        if (TRef<IStorages> archives = ASearchArchive ? ADataClass->GetArchiveStorages() : nullptr)
            for (int32_t i = 0; i < archives->Count(); ++i)
                storages.push_back(archives->Get(i));
    }
    InitDataClass(ASession, storages, ADataClass, AAlias, ACheckSecurity);
}

// The parts hold pointers back to this query, so they are released here, while its members still
// exist. After TakeQueryOwnership the reference to the root node is already empty and resetting it
// does nothing.
TQuery::~TQuery() {
    fTables.Reset();
    fFroms.Reset();
    fFields.Reset();
    fWhereRef.Reset();
    fGroupBy.Reset();
    fOrderBy.Reset();
    fHaving.Reset();
    fParameters.Reset();
    fSql.reset();
}

void TQuery::CheckDataClass(IDataClass* ADataClass) {
    if (ADataClass && ADataClass->IsMemoryClass())
        throw Exception(
            Format("%s (%s) is a memory data class. Query methods do not support memory data classes.",
                   ADataClass->GetLabel(), ADataClass->GetName()));
}

void TQuery::InitDataClass(ISession* ASession, const TStorageArray& AStorages, IDataClass* ADataClass,
                           const QString& AAlias, bool ACheckSecurity) {
    // The check comes before the first assignment, so a memory class raises before session,
    // storages or lists are touched.
    CheckDataClass(ADataClass);
    fSession = ASession;
    fStorages = AStorages;
    fSecurity = ACheckSecurity;
    // Without a class the query keeps session, storages and security setting but has no FROM item
    // yet.
    if (!ADataClass) return;
    // The class list and the alias list run in parallel: an entry added to one needs its
    // counterpart at the same index in the other.
    fDataClasses.push_back(TRef<IDataClass>(ADataClass));
    fDataClassAliases.append(AAlias);
    // A custom class reads through its own select; one without it (a class whose texts are not
    // written yet, or whose default statements are asked for) reads its line's tables as any class.
    if (ADataClass->IsCustomClass()) {
        fSql->Assign(ADataClass->GetDefinition()->GetSQL());
        // A custom class with a select text of its own ends here: it gets no FROM item and none of
        // the security joins, since its own text is what is read.
        if (!fSql->GetSelect().isEmpty()) return;
    }
    fCurrentFrom = InternalJoin(ADataClass, AAlias, QString());
    ProcessSecurityAndAccess();
}

// Adds one FROM item for each class of the line and returns the last, the table of the class
// itself. For EMPLOYEE over PERSON over OBJECT with the alias "e", the items are e_OBJECT,
// e_PERSON and e_EMPLOYEE, where the latter two are joined on the key of the item before them.
TQueryFrom* TQuery::InternalJoin(IDataClass* ADataClass, const QString& AAlias, const QString& AJoinType) {
    CheckDataClass(ADataClass);
    // Without an alias the tables go by their own names; with one, each name gets the alias and an
    // underscore in front, so the same class can be joined twice.
    const QString prefix = AAlias.isEmpty() ? QString() : AAlias + u'_';
    const QString key = u'.' + KeyColumn();
    TQueryFrom* from = nullptr;
    QString base;
    // The further tables of a class joined by a left join are left-joined too: an inner join
    // there would drop the rows that have no joined record.
    const bool left = AJoinType.startsWith(QLatin1String("left"), Qt::CaseInsensitive);
    const QString lineJoin = left ? AJoinType : QString::fromLatin1(SQueryInnerJoin);
    for (const TRef<IDataClass>& c : ClassLine(ADataClass)) {
        const QString name = c->GetName();
        const QString alias = prefix.isEmpty() ? QString() : prefix + name;
        if (!from) {
            // The base-most table takes the join type of the caller and gets no condition here.
            // When the class is joined to others, TQuery::On has to supply it.
            from = fFroms->Add(name, alias, AJoinType);
        } else {
            from = fFroms->Add(name, alias, lineJoin);
            from->JoinOn(prefix + base + key, prefix + name + key, QString());
        }
        // The table just added becomes the left side of the next key condition, so the line is
        // linked step by step.
        base = name;
    }
    return from;
}

// Gives Null without a session or without a grantee, so the parameter can be created in either
// case.
TVariant TQuery::GranteeID() const {
    TRef<ISessionGrantee> grantee = fSession ? fSession->Grantee() : nullptr;
    return grantee ? TVariant(grantee->GetID()) : TVariant::Null();
}

// Adds up to two joins to the first FROM item: one for rights, one for recorded user access. Both
// compare with the same named parameter, which is created once and filled with the grantee id of
// the session.
void TQuery::ProcessSecurityAndAccess() {
    TRef<IDataClass> root = RootDataClass();
    if (!root || fFroms->Count() == 0) return;
    // The first item is the base-most table of the root class. Its key has the same value in every
    // table of the line, so joining on it is enough for the whole record.
    TQueryFrom* first = fFroms->Get(0);
    const QString name = first->AliasOrTable();
    const QString table = first->Table();
    const QString key = name + u'.' + KeyColumn();
    const QString grantee = u':' + QString::fromLatin1(SQueryGranteeParameter);
    const QString innerJoin = QString::fromLatin1(SQueryInnerJoin);
    const QString outerJoin = QString::fromLatin1(SQueryLeftOuterJoin);
    bool bindsGrantee = false;
    if (root->HasSecurity()) {
        if (fSecurity) {
            const QString view = QString::fromLatin1(SQueryRightsView);
            // The inner join is what enforces the rights: a record without a row for this grantee
            // in the view drops out of the result.
            fFroms->Add(view, QString(), innerJoin)
                ->JoinOn(view + QStringLiteral(".ID"), key, QString())
                ->And(view + QStringLiteral(".GRANTEE"), grantee);
            bindsGrantee = true;
        } else {
            const QString acl = QString::fromLatin1(SQueryAccessList);
            // Without the security check the access list is merely made available. The outer join
            // keeps records that have no entry in it.
            fFroms->Add(acl, QString(), outerJoin)->JoinOn(acl + QStringLiteral(".ID"), key, QString());
        }
    }
    if (root->IsMonitoredUserAccess()) {
        // The name is built from the table and not from the alias, so DOC gives DOC$A whatever
        // alias the query uses. The key condition, by contrast, needs the alias.
        const QString access = table + QStringLiteral("$A");
        // The grantee condition is part of the join and the join is an outer one, so a record this
        // user has not accessed yet still appears, with empty access columns.
        fFroms->Add(access, QString(), outerJoin)
            ->JoinOn(access + QStringLiteral(".ID"), key, QString())
            ->And(access + QStringLiteral(".ACSUSR"), grantee);
        bindsGrantee = true;
    }
    // The grantee id comes from the session and may hold any character: it travels as a value.
    if (bindsGrantee && !ParameterList()->ByName(QString::fromLatin1(SQueryGranteeParameter)))
        ParameterList()->Add(
            new TQueryParameter(QString::fromLatin1(SQueryGranteeParameter), coEqual, GranteeID()));
}

// Ties the query to a session and its classes after the fact. Joins and parameters that
// ProcessSecurityAndAccess added earlier are removed and built again, so they are not doubled and
// carry the grantee of the new session.
void TQuery::BindDataClasses(ISession* ASession, const std::vector<TRef<IDataClass>>& AClasses) {
    fSession = ASession;
    fDataClasses = AClasses;
    fDataClassAliases.clear();
    // The alias list gets one empty entry per class to stay as long as the class list.
    for (size_t i = 0; i < AClasses.size(); ++i)
        fDataClassAliases.append(QString());
    if (fFroms->Count() > 0) {
        const QString access = fFroms->Get(0)->Table() + QStringLiteral("$A");
        // Runs from the end so that a deletion does not shift the items still to be visited, and
        // stops before item 0, the table that the query starts from.
        for (int32_t i = fFroms->Count() - 1; i > 0; --i) {
            const QString table = fFroms->Get(i)->Table();
            if (table.compare(QLatin1String(SQueryRightsView), Qt::CaseInsensitive) == 0 ||
                table.compare(QLatin1String(SQueryAccessList), Qt::CaseInsensitive) == 0 ||
                table.compare(access, Qt::CaseInsensitive) == 0)
                fFroms->Delete(i);
        }
    }
    // The whole parameter list goes, not just the grantee. If the old grantee stayed,
    // ProcessSecurityAndAccess would find it by name and keep the former id.
    fParameters.Reset();
    ProcessSecurityAndAccess();
}

// ---------------------------------------------------------------------------------------------
// The query: readers and accessors

TRef<IQuerySelectFieldsReader> TQuery::Fields() {
    return TRef<IQuerySelectFieldsReader>(fFields.get());
}

TRef<IQueryTablesReader> TQuery::Tables() {
    return TRef<IQueryTablesReader>(fTables.get());
}

TRef<IQueryFromsReader> TQuery::From() {
    return TRef<IQueryFromsReader>(fFroms.get());
}

TRef<IWhereReader> TQuery::Where() {
    return TRef<IWhereReader>(fWhere);
}

TRef<IWhereReader> TQuery::Having() {
    return TRef<IWhereReader>(fHaving.get());
}

TRef<IQueryGroupByReader> TQuery::GroupBy() {
    return TRef<IQueryGroupByReader>(fGroupBy.get());
}

TRef<IQueryOrderByReader> TQuery::OrderBy() {
    return TRef<IQueryOrderByReader>(fOrderBy.get());
}

TRef<IDataClass> TQuery::RootDataClass() {
    return fDataClasses.empty() ? TRef<IDataClass>() : fDataClasses.front();
}

TQueryParameters* TQuery::ParameterList() {
    // The list is made on first use, so callers get an object and not null. BindDataClasses drops
    // it, so the pointer should not be kept beyond such a call.
    if (!fParameters) fParameters = MakeRef<TQueryParameters>();
    return fParameters.get();
}

TRef<IQueryParameters> TQuery::Parameters() {
    return TRef<IQueryParameters>(ParameterList());
}

// ---------------------------------------------------------------------------------------------
// The query: joins

IQuery* TQuery::Join(const QString& ATable, const QString& AAlias, const QString& AJoinType) {
    fCurrentFrom = fFroms->Add(ATable, AAlias, AJoinType);
    // The next On() must start the condition list of this join instead of adding to the previous
    // one.
    fCurrentJoinOn = nullptr;
    // A plain table has no class line, and -1 switches off the chain handling in On().
    fChainFirst = fChainLast = -1;
    fChainLed = false;
    fHasJoins = true;
    return this;
}

IQuery* TQuery::Join(IDataClass* ADataClass, const QString& AAlias, const QString& AJoinType) {
    fDataClasses.push_back(TRef<IDataClass>(ADataClass));
    fDataClassAliases.append(AAlias);
    fChainFirst = fChainLast = -1;
    fChainLed = false;
    // The count before and after the call gives the positions of the tables added: with one item
    // present and a class of three tables, the chain is 1 to 3.
    const int32_t first = fFroms->Count();
    fCurrentFrom = InternalJoin(ADataClass, AAlias, AJoinType);
    fCurrentJoinOn = nullptr;
    // A class without base classes adds a single table, and its condition can be placed like that
    // of a plain table.
    if (fFroms->Count() - first > 1) {
        fChainFirst = first;
        fChainLast = fFroms->Count() - 1;
    }
    fHasJoins = true;
    return this;
}

// Adds one condition to the latest join. For a class with base classes the table it names may lie
// further back in the FROM list than the base-most one, so this also sees to it that the first
// table of the line gets a condition that refers to earlier tables.
IQuery* TQuery::On(const QString& ALeft, const QString& ARight, const QString& ABind) {
    const QString notAfterJoin = QStringLiteral("Query.on() can be called only after join(...)");
    if (!fHasJoins) throw Exception(notAfterJoin);
    QString leftTable, rightTable, column;
    TQueryWhere::SplitField(ALeft, leftTable, column);
    TQueryWhere::SplitField(ARight, rightTable, column);
    // The names are checked when both operands have a table. If either is a bare column or a
    // parameter such as ":X", the condition is taken as it stands.
    if (!leftTable.isEmpty() && !rightTable.isEmpty()) {
        for (const auto& [table, operand] : {std::pair(leftTable, ALeft), std::pair(rightTable, ARight)})
            if (!fFroms->ByAliasOrTable(table))
                throw Exception(Format("Query.on() field %s not found in any of joined classes", operand));
    }
    // After the line was led by its first condition's table, a condition that names a later table
    // of the line can only follow that table's key condition, as a further conjunct.
    if (fCurrentJoinOn && fChainLed) {
        const int32_t named = ChainIndexOf(ALeft, ARight);
        if (named > fChainFirst) {
            // This admits "and" and "and not". An "or" would become an alternative to the key
            // condition of that one table, not to the first condition of the join.
            if (!ABind.startsWith(QLatin1String("and")))
                throw Exception(Format("Query.on() condition %s=%s names another table of the joined class than "
                                       "its first condition and can only be added with and",
                                       ALeft, ARight));
            // The last table of the line takes the condition, because by then all tables of the
            // line are already joined and can be named.
            fFroms->Get(fChainLast)->JoinOn(ALeft, ARight, ABind);
            return this;
        }
    }
    if (fCurrentJoinOn) {
        fCurrentJoinOn->On(ALeft, ARight, ABind);
        // A later conjunct may be the first to compare the key with an outside column; if the
        // base-most table has no condition yet, it gets one from it.
        JoinChainBaseOn(ALeft, ARight, ABind);
        return this;
    }
    if (!fCurrentFrom) throw Exception(notAfterJoin);
    // The first condition of a class with base classes that joins no key of its tables to the
    // tables before them: the table it names leads the line and takes it.
    if (fChainFirst >= 0) {
        JoinChainBaseOn(ALeft, ARight, ABind);
        // Still no condition means the key of the line was not compared with an outside column, as
        // in a join on EMPLOYEE.DEPT = d.CODE. The table named there then has to come first.
        if (fFroms->Get(fChainFirst)->JoinOnList()->Count() == 0) {
            const int32_t named = ChainIndexOf(ALeft, ARight);
            // If neither operand names a table of the line, its last table, that of the class
            // itself, leads.
            LeadChainWith(named >= 0 ? named : fChainLast);
            // LeadChainWith moved the table into the first place of the line, so the item found
            // there now is the one to take this and the following conditions.
            fCurrentFrom = fFroms->Get(fChainFirst);
            fCurrentJoinOn = fCurrentFrom->JoinOn(ALeft, ARight, ABind);
            return this;
        }
    }
    // The own table of a class with base classes is already joined on its base's key: the
    // caller's condition follows that one as a further conjunct.
    QString bind = ABind;
    // An empty bind becomes "and" and "not" becomes "and not"; words that already link to a
    // previous condition stay as they are.
    if (fCurrentFrom->JoinOnList()->Count() > 0) {
        if (bind.isEmpty()) bind = QStringLiteral("and");
        else if (bind == QLatin1String("not")) bind = QStringLiteral("and not");
    }
    fCurrentJoinOn = fCurrentFrom->JoinOn(ALeft, ARight, bind);
    return this;
}

// Gives the FROM position of the line's table that the condition names, looking at the left
// operand before the right, or -1. Without a chain fChainFirst is -1 and the inner loop does not
// run.
int32_t TQuery::ChainIndexOf(const QString& ALeft, const QString& ARight) const {
    for (const QString& operand : {ALeft, ARight}) {
        QString table, column;
        TQueryWhere::SplitField(operand, table, column);
        if (table.isEmpty()) continue;
        for (int32_t i = fChainFirst; i >= 0 && i <= fChainLast; ++i)
            if (fFroms->Get(i)->AliasOrTable().compare(table, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// The FROM items keep their places and join types; the leading table takes the first place, and
// every other table of the line is joined on its key (each table of the line holds the same key).
void TQuery::LeadChainWith(int32_t AIndex) {
    // Table and alias are exchanged between two items while the items stay put. With OBJECT,
    // PERSON, EMPLOYEE led by EMPLOYEE, the order becomes EMPLOYEE, PERSON, OBJECT, and the other
    // two are joined on the key of EMPLOYEE. If the table already stands first, the exchange
    // changes nothing.
    TQueryFrom* first = fFroms->Get(fChainFirst);
    TQueryFrom* lead = fFroms->Get(AIndex);
    const QString table = lead->Table(), alias = lead->Alias();
    lead->SetTable(first->Table());
    lead->SetAlias(first->Alias());
    first->SetTable(table);
    first->SetAlias(alias);
    // Read after the exchange, so this is the key of the leading table under its new place.
    const QString leadKey = first->AliasOrTable() + u'.' + KeyColumn();
    for (int32_t i = fChainFirst + 1; i <= fChainLast; ++i) {
        TQueryFrom* other = fFroms->Get(i);
        // The old key conditions go, because they may name a table that now comes later: PERSON
        // was joined on OBJECT, which follows it after the exchange.
        other->JoinOnList()->_Clear();
        other->JoinOn(leadKey, other->AliasOrTable() + u'.' + KeyColumn(), QString());
    }
    fChainLed = true;
}

bool TQuery::NamesChainTable(const QString& AOperand) const {
    QString table, column;
    TQueryWhere::SplitField(AOperand, table, column);
    if (table.isEmpty()) return false;
    for (int32_t i = fChainFirst; i >= 0 && i <= fChainLast; ++i)
        if (fFroms->Get(i)->AliasOrTable().compare(table, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TQuery::IsChainKey(const QString& AOperand) const {
    QString table, column;
    TQueryWhere::SplitField(AOperand, table, column);
    return NamesChainTable(AOperand) && column.compare(KeyColumn(), Qt::CaseInsensitive) == 0;
}

// The base-most table of a joined class comes first in the FROM list and needs a condition of its
// own: the first conjunct that compares a key of the class's tables with a column outside them
// joins it on its key to that column (every table of the line shares the key's value).
void TQuery::JoinChainBaseOn(const QString& ALeft, const QString& ARight, const QString& ABind) {
    // Only a first condition or one added with "and" must hold for the row to match. An equality
    // behind "or" or "not" says nothing certain about the key.
    if (fChainFirst < 0 || (!ABind.isEmpty() && ABind != QLatin1String("and"))) return;
    TQueryFrom* base = fFroms->Get(fChainFirst);
    // The first suitable conjunct wins; later ones leave the condition of the base-most table
    // alone.
    if (base->JoinOnList()->Count() > 0) return;
    const QString baseKey = base->AliasOrTable() + u'.' + KeyColumn();
    // The outside column keeps its side. e_EMPLOYEE.ID = d.HEAD gives e_OBJECT.ID = d.HEAD for the
    // base-most table, if ID is the key column. A comparison within the line fits neither branch,
    // as it links to nothing before it.
    if (IsChainKey(ALeft) && !NamesChainTable(ARight)) base->JoinOn(baseKey, ARight, QString());
    else if (IsChainKey(ARight) && !NamesChainTable(ALeft)) base->JoinOn(ALeft, baseKey, QString());
}

IQuery* TQuery::NotOn(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("not"));
}

IQuery* TQuery::AndOn(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("and"));
}

IQuery* TQuery::AndNotOn(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("and not"));
}

IQuery* TQuery::OrOn(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("or"));
}

IQuery* TQuery::OrNotOn(const QString& ALeft, const QString& ARight) {
    return On(ALeft, ARight, QStringLiteral("or not"));
}

// ---------------------------------------------------------------------------------------------
// The query: conditions

IQuery* TQuery::SetBind(const QString& ABind) {
    // A where condition ends the current run of join conditions. The bind waits on the current
    // node until AddChild gives it to the next condition or bracket.
    fCurrentJoinOn = nullptr;
    fCurrentWhere->fNextBind = ABind;
    return this;
}

IQuery* TQuery::AddCondition(const QString& ABind, const QString& AField, TConditionOperator ACondition,
                             const TVariant& AValue, TConditionValue::Flags AValueFlags) {
    SetBind(ABind);
    fCurrentWhere->Where(AField, ACondition, AValue, AValueFlags);
    return this;
}

IQuery* TQuery::Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                      TConditionValue::Flags AValueFlags) {
    // The first condition of a level needs no bind; one that follows others needs a word to link
    // it to them.
    if (fCurrentWhere->Count() > 0 && fCurrentWhere->fNextBind.isEmpty())
        throw Exception(QStringLiteral("Query.where() is missing a bind and/or/andNot/orNot"));
    fCurrentJoinOn = nullptr;
    fCurrentWhere->Where(AField, ACondition, AValue, AValueFlags);
    return this;
}

IQuery* TQuery::Not(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                    TConditionValue::Flags AValueFlags) {
    // A bare "not" has no and/or to link it to a preceding condition, so it is limited to the
    // start of a level.
    if (fCurrentWhere->Count() > 0)
        throw Exception(QStringLiteral("Query.not can be only used for the first condition"));
    return AddCondition(QStringLiteral("not"), AField, ACondition, AValue, AValueFlags);
}

IQuery* TQuery::And(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                    TConditionValue::Flags AValueFlags) {
    return AddCondition(QStringLiteral("and"), AField, ACondition, AValue, AValueFlags);
}

IQuery* TQuery::AndNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                       TConditionValue::Flags AValueFlags) {
    return AddCondition(QStringLiteral("and not"), AField, ACondition, AValue, AValueFlags);
}

IQuery* TQuery::Or(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                   TConditionValue::Flags AValueFlags) {
    return AddCondition(QStringLiteral("or"), AField, ACondition, AValue, AValueFlags);
}

IQuery* TQuery::OrNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                      TConditionValue::Flags AValueFlags) {
    return AddCondition(QStringLiteral("or not"), AField, ACondition, AValue, AValueFlags);
}

void TQuery::CheckBracketBind() const {
    if (fCurrentWhere->Count() > 0 && fCurrentWhere->fNextBind.isEmpty())
        throw Exception(QStringLiteral("Query.openBracket is missing a bind and/or/andNot/orNot"));
}

IQuery* TQuery::OpenBracket() {
    CheckBracketBind();
    // The bracket becomes the current node, and conditions go into it until CloseBracket returns
    // to its parent. The calls a, and, open, b, or c, close give "a and (b or c)".
    fCurrentWhere = fCurrentWhere->AddBracket();
    return this;
}

IQuery* TQuery::OpenBracket(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                            TConditionValue::Flags AValueFlags) {
    CheckBracketBind();
    fCurrentWhere = fCurrentWhere->AddBracket();
    // Goes straight to the node: the bracket is new and empty, so its first condition needs no
    // bind.
    fCurrentWhere->Where(AField, ACondition, AValue, AValueFlags);
    return this;
}

IQuery* TQuery::CloseBracket() {
    // Called for its check: at the root it raises, and the current node stays where it is. The
    // next line then moves up using the concrete type.
    fCurrentWhere->CloseBracket();
    fCurrentWhere = fCurrentWhere->Parent();
    return this;
}

IQuery* TQuery::WhereExists(IQuery* AQuery) {
    // A null query is left to the node, which raises; the state of the join conditions is not
    // changed in that case.
    if (AQuery) fCurrentJoinOn = nullptr;
    fCurrentWhere->WhereExists(AQuery);
    return this;
}

IQuery* TQuery::Where(ICondition* ACondition) {
    fCurrentJoinOn = nullptr;
    // A null condition adds nothing, so callers can pass an optional filter directly.
    if (ACondition) EvaluateWhere(fCurrentWhere, ACondition);
    return this;
}

// Copies a condition tree into the where tree, item by item and level by level; an item that is a
// list becomes a bracket with the items of its sub-condition.
void TQuery::EvaluateWhere(TQueryWhere* ANode, ICondition* ACondition) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        // Set for each item before anything is added, since both AddBracket and Where take it from
        // the node.
        ANode->fNextBind = item->GetBind();
        if (item->IsItemList()) {
            EvaluateWhere(ANode->AddBracket(), item->GetSubCondition().get());
            continue;
        }
        TConditionValue::Flags flags;
        if (item->GetCaseIns()) flags |= TConditionValue::FlagBit::CaseInsensitive;
        if (item->GetReference()) flags |= TConditionValue::FlagBit::Field;
        TRef<IParameters> params = item->GetParams();
        TVariant value = TVariant::Null();
        // The number of parameters decides the form of the value: none gives Null, one gives the
        // value itself, and three give an array with the bounds 0 to 2.
        if (params->Count() == 1) {
            value = params->Value(0);
        } else if (params->Count() > 1) {
            value = TVariant::CreateArray(varVariant, 0, params->Count() - 1);
            for (int32_t j = 0; j < params->Count(); ++j)
                value.PutElement(j, params->Value(j));
        }
        // Going through Where means that date-relative operators in the condition are turned into
        // dates here as well.
        ANode->Where(item->GetFieldName(), item->GetOperator(), value, flags);
    }
}

IQuery* TQuery::Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                       TConditionValue::Flags AValueFlags) {
    fCurrentJoinOn = nullptr;
    fHaving->Having(AField, ACondition, AValue, AValueFlags);
    return this;
}

// ---------------------------------------------------------------------------------------------
// The query: ordering, grouping, limits

IQuery* TQuery::GroupBy(const QString& AField) {
    fGroupBy->Add(AField);
    return this;
}

IQuery* TQuery::OrderBy(const QString& AField, const QString& ASort) {
    fOrderBy->Add(AField, ASort);
    return this;
}

IQuery* TQuery::OrderBy(ISorting* ASorting) {
    if (!ASorting) return this;
    for (int32_t i = 0; i < ASorting->Count(); ++i) {
        TRef<ISortingItem> item = ASorting->Get(i);
        fOrderBy->Add(item->GetField(), item->GetSort());
    }
    return this;
}

IQuery* TQuery::Limit(int32_t ALimit) {
    fLimit = ALimit;
    return this;
}

IQuery* TQuery::Offset(int32_t AOffset) {
    fOffset = AOffset;
    return this;
}

// ---------------------------------------------------------------------------------------------
// The query: select lists

IQuery* TQuery::PrepareSelect(const TStringDynArray& AFields) {
    // These variables serve all fields in turn; SplitField sets each of them for every text.
    // Fields given as text carry no field definition, so no lookup joins are added for them.
    QString table, name, alias;
    for (const QString& text : AFields) {
        TQuerySelectField::SplitField(text, table, name, alias);
        TQuerySelectField* field = fFields->Add();
        field->SetTable(table);
        field->SetName(name);
        field->SetAlias(alias);
    }
    return this;
}

IQuery* TQuery::PrepareSelect(const TQuerySelects& AFields) {
    for (const TQuerySelect& select : AFields) {
        TQuerySelectField* field = fFields->Add();
        field->SetTable(select.FieldSource);
        field->SetName(select.FieldName);
        field->SetAlias(select.FieldAlias);
        field->SetAggregate(select.Function);
        // A lookup by reference shows fields of other tables, and these have to be in the FROM
        // list before the query is verified or read.
        if (select.Field && select.Field->IsLookup() && !select.Field->IsSystem())
            EnsureLookupJoins(select.Field, select.FieldSource, select.FieldName, select.FieldAlias);
    }
    // Verified after the loop, because a condition may name a table that is joined only for a
    // field near the end of the list.
    if (fVerifyQuery) {
        VerifyJoins();
        VerifyWhere();
        VerifySelect();
    }
    return this;
}

// The common course of the selects. The check comes before the preparation so that a used query
// gets no further fields, and the mark comes after the read, so a read that raises does not count
// as executed.
template <class F> TDataArray TQuery::RunSelect(const F& APrepare) {
    CheckIfExecuted();
    APrepare();
    TDataArray result = ReadDataMany();
    MarkExecuted();
    return result;
}

TDataArray TQuery::Select(const TStringDynArray& AFields) {
    return RunSelect([&] { PrepareSelect(AFields); });
}

TDataArray TQuery::Select(const TQuerySelects& AFields) {
    return RunSelect([&] { PrepareSelect(AFields); });
}

TDataArray TQuery::SelectDistinct(const TStringDynArray& AFields) {
    // Checked here as well as in Select, so that a query that was already executed raises before
    // its distinct flag is changed.
    CheckIfExecuted();
    fDistinct = true;
    return Select(AFields);
}

TDataArray TQuery::SelectDistinct(const TQuerySelects& AFields) {
    CheckIfExecuted();
    fDistinct = true;
    return Select(AFields);
}

// Joins the tables behind a lookup by reference: first the table with the lookup key, then the
// tables of the shown fields on the key column. For ORDERS.CUSTOMER pointing to CLIENTS the alias
// is ORDERS_CUSTOMER_CLIENTS, which is the source SelectLookup gives to the shown fields.
void TQuery::EnsureLookupJoins(TClassField* AField, const QString& AFieldSource, const QString& AFieldName,
                               const QString& AFieldAlias) {
    IDataClass* lookupClass = LookupClass(AField);
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    if (!lookup->GetByReference()) return;
    TClassField* key = lookupClass->GetNormalizedFields()->ByName(lookup->GetKeyField());
    if (!key)
        throw Exception(Format("Lookup field %s: the key field %s is not a field of data class %s",
                               AField->GetName(), lookup->GetKeyField(), lookup->GetDataClass()));
    const QString prefix = AFieldAlias.isEmpty() ? QString() : AFieldAlias + u'_';
    const QString path = AFieldSource + u'_' + AFieldName + u'_';
    const QString keyAlias = path + key->GetSource();
    // A field that must have a value can be inner-joined. An optional one needs the outer join, or
    // records with an empty lookup would vanish from the result.
    const QString joinType = QString::fromLatin1(AField->IsMust() ? SQueryInnerJoin : SQueryLeftOuterJoin);
    // The alias contains the path to the field, so finding it means that this very lookup is
    // already joined. Several shown fields or repeated calls thus share one join.
    if (!fFroms->ByAliasOrTable(keyAlias))
        fFroms->Add(key->GetSource(), keyAlias, joinType)
            ->JoinOn(AFieldSource + u'.' + AFieldName, keyAlias + u'.' + key->GetName(), QString());
    const QString keyColumn = u'.' + KeyColumn();
    for (TClassField* shown : *lookup->GetFields()) {
        const QString tableAlias = path + shown->GetSource();
        // A shown field stored in the same table as the key has the same alias, and no second join
        // is made for it.
        if (!fFroms->ByAliasOrTable(tableAlias))
            fFroms->Add(shown->GetSource(), tableAlias, joinType)
                ->JoinOn(keyAlias + keyColumn, tableAlias + keyColumn, QString());
        // The joined table is the field source for the next level, so the aliases go on growing in
        // step with those of SelectLookup.
        if (shown->IsLookupByReference())
            EnsureLookupJoins(shown, tableAlias, shown->GetName(), prefix + shown->GetName());
    }
}

void TQuery::VerifyJoins() {
    QString message;
    for (int32_t i = 0; i < fFroms->Count(); ++i) {
        TQueryFrom* from = fFroms->Get(i);
        // The starting table of the FROM list has no join type and no condition to verify.
        if (from->JoinType().isEmpty()) continue;
        TQueryFromJoinOn* joinOn = from->JoinOnList();
        for (int32_t j = 0; j < joinOn->Count(); ++j) {
            const QString right = joinOn->Item(j)->Right();
            const QStringList parts = right.split(u'.');
            // Just operands of the form table.column can be looked up; a parameter or a bare
            // column has a single part and is passed over. The messages are collected so that one
            // exception reports all unknown fields.
            if (parts.size() == 2 && !fFroms->ByAliasOrTable(parts[0]))
                message += Format(
                    "JoinOn(...) join field %s is not found in any of joined class. If this is a lookup "
                    "field, please add it to Select() statement.\r\n",
                    right);
        }
    }
    if (!message.isEmpty()) throw Exception(message);
}

void TQuery::VerifyWhere() {
    QString fields;
    const std::function<void(TQueryWhere*)> walk = [&](TQueryWhere* node) {
        for (int32_t i = 0; i < node->Count(); ++i) {
            TQueryWhere* child = node->Item(i);
            // Brackets and exists conditions have no table and add nothing themselves, but their
            // children are still visited. The sub-query of an exists condition is not entered.
            if (!child->fTable.isEmpty() && !fFroms->ByAliasOrTable(child->fTable))
                fields += Format("%s.%s, ", child->fTable, child->fField);
            walk(child);
        }
    };
    walk(fWhere);
    if (fields.isEmpty()) return;
    // Each entry was added with ", " behind it, so the last separator is cut off for the message.
    throw Exception(Format("Query.where(...) field(s) %s are not found in any of joined classes.",
                           TrimEx(fields, u", ")));
}

void TQuery::VerifySelect() {
    QString message;
    for (int32_t i = 0; i < fFields->Count(); ++i) {
        TQuerySelectField* field = fFields->Item(i);
        if (!field->Table().isEmpty() && !fFroms->ByAliasOrTable(field->Table()))
            message += Format("Query.select(...) field %s.%s is not found in any of joined classes.\r\n",
                              field->Table(), field->Name());
    }
    if (!message.isEmpty()) throw Exception(message);
}

// ---------------------------------------------------------------------------------------------
// The query: writes

void TQuery::ProcessParameters(const std::vector<TParameterRec>& AParams, bool AInsert) {
    TRef<IDataClass> root = RootDataClass();
    if (!root) {
        if (!fCurrentFrom)
            throw Exception(
                QStringLiteral("Query.values(...) has no table to write to: the query has no FROM item"));
        TQueryTable* table = fTables->GetOrAdd(fCurrentFrom->Table(), fCurrentFrom->Alias());
        for (const TParameterRec& param : AParams)
            table->AddValue(param.Name, param.Value, false);
    } else {
        // The entries take the aliases the class-table chain gave its FROM items (alias, "_", table),
        // so that the executing side finds each written table among the FROM names.
        const QString baseAlias = fDataClassAliases.isEmpty() ? QString() : fDataClassAliases.front();
        // The entries found so far, by table: the class line has only a few.
        std::vector<std::pair<QString, TQueryTable*>> found;
        // Gives the entry for a table, making it on first use. The short list in front saves a
        // search by name and alias for every further field of the same table.
        auto entry = [&](const QString& table) {
            for (const auto& [name, item] : found)
                if (name == table) return item;
            TQueryTable* item =
                fTables->GetOrAdd(table, baseAlias.isEmpty() ? QString() : baseAlias + u'_' + table);
            found.emplace_back(table, item);
            return item;
        };
        // A new record needs a row in each table of the class line, even where no value is given
        // for it, so an insert makes all entries up front, base-most first. An update touches just
        // the tables that receive values.
        if (AInsert)
            for (const TRef<IDataClass>& c : ClassLine(root.get()))
                entry(c->GetName());
        // Points to the first parameter that names the key column, or stays null. A pointer is
        // enough, as the parameter list outlives its use here.
        const TParameterRec* key = nullptr;
        for (const TParameterRec& param : AParams)
            if (!key && SameText(param.Name, KeyColumn())) key = &param;
        for (const TParameterRec& param : AParams) {
            TClassField* field = FindClassField(root.get(), param.Name);
            // Every class table has the key column, also a class that defines no field for it
            // (a system table): the key goes into each table below.
            if (!field && &param == key) continue;
            // A name that no class of the line declares raises before the executing side is
            // called.
            if (!field)
                throw Exception(
                    Format("Invalid parameter! Paramemter %s in Query.values(...) does not exists in data "
                           "class %s passed to Query.update(...)",
                           param.Name, root->GetName()));
            // The name is taken from the field and not from the parameter, so the spelling of the
            // declaration is used whatever case the caller wrote.
            entry(field->GetSource())->AddValue(field->GetName(), param.Value, false);
        }
        // The key is put first in each entry. Where the loop above already added it as an ordinary
        // field, it is moved to the front and not written twice.
        if (key)
            for (int32_t i = 0; i < fTables->Count(); ++i)
                fTables->Item(i)->InsertValue(0, key->Name, key->Value, true);
    }
    if (fVerifyQuery) {
        VerifyJoins();
        VerifyWhere();
        VerifySelect();
    }
}

namespace {
std::vector<TParameterRec> ParameterRecs(IParameters* AParams) {
    std::vector<TParameterRec> recs;
    // A null parameter object counts as an empty list.
    const int32_t count = AParams ? AParams->Count() : 0;
    recs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TRef<IParameter> param = AParams->Get(i);
        recs.push_back(TParameterRec{param->GetName(), param->GetValue()});
    }
    return recs;
}
} // namespace

void TQuery::RunWrite(const std::vector<TParameterRec>& AParams, bool AInsert) {
    // Checked before the values are sorted in, so that a used query is not changed. It is marked
    // as executed after the write has returned, so a write that raises leaves it unmarked.
    CheckIfExecuted();
    ProcessParameters(AParams, AInsert);
    if (AInsert)
        InsertData();
    else
        UpdateData();
    MarkExecuted();
}

void TQuery::Insert(IParameters* AParams) {
    CheckIfExecuted();
    RunWrite(ParameterRecs(AParams), true);
}

void TQuery::Insert(const std::vector<TParameterRec>& AParams) {
    RunWrite(AParams, true);
}

void TQuery::Update(IParameters* AParams) {
    CheckIfExecuted();
    RunWrite(ParameterRecs(AParams), false);
}

void TQuery::Update(const std::vector<TParameterRec>& AParams) {
    RunWrite(AParams, false);
}

void TQuery::Delete() {
    CheckIfExecuted();
    // Runs backwards because the FROM list starts with the base-most table: OBJECT, PERSON,
    // EMPLOYEE gives entries for EMPLOYEE, PERSON, OBJECT, so the rows of a derived class are
    // listed before the base rows they share the key with.
    for (int32_t i = fFroms->Count() - 1; i >= 0; --i) {
        TQueryFrom* from = fFroms->Get(i);
        fTables->GetOrAdd(from->Table(), from->Alias());
    }
    DeleteData();
    MarkExecuted();
}

// Fills the select list and the target tables from the whole class line, as if every stored field
// were read and written, and leaves the making of the texts to ReadSQLs.
TSQLs TQuery::SQLs() {
    TRef<IDataClass> root = RootDataClass();
    if (!root) throw Exception(QStringLiteral("Query.SQLs can be called only on data class Query"));
    for (const TRef<IDataClass>& c : ClassLine(root.get())) {
        for (TClassField* field : *c->GetFields()) {
            if (field->IsCalculated()) continue;
            const QString source = field->GetSource();
            // A column already selected is not added again, so earlier select fields are kept as
            // they are.
            if (!fFields->ByName(source, field->GetName())) {
                TQuerySelectField* select = fFields->Add();
                select->SetTable(source);
                select->SetName(field->GetName());
            }
            if (field->IsLookup() && !field->IsSystem())
                EnsureLookupJoins(field, source, field->GetName(), field->GetName());
        }
        for (TClassField* field : *c->GetNormalizedFields()) {
            // References and calculated fields get no value to write, and the key is left out here
            // too.
            if (field->IsReference() || field->IsCalculated() || SameText(field->GetName(), KeyColumn()))
                continue;
            // An inherited field without a stored source belongs to the class that declares it, not to
            // the class whose normalized list holds the copy.
            QString source = field->Source();
            if (source.isEmpty()) {
                TClassField* declared = FindClassField(c.get(), field->GetName());
                source = declared ? declared->GetSource() : field->GetSource();
            }
            // The value is empty, as it is the field name that counts here. Existing entries are
            // updated rather than added, because an inherited field can turn up again in the
            // normalized list of each derived class.
            fTables->GetOrAdd(source, QString())->AddValue(field->GetName(), TVariant(), true);
        }
    }
    return ReadSQLs();
}

// ---------------------------------------------------------------------------------------------
// The query: execution

void TQuery::CheckIfExecuted() const {
    // Preparing a run adds fields, joins and target values to the query, so a second run would
    // work on top of what the first one left behind.
    if (fExecuted)
        throw Exception(QStringLiteral(
            "A Query object can be executed only once. To execute it again you need to create a new Query"));
}

void TQuery::NotImplemented(const char* AOperation) const {
    // ClassName() puts the actual class into the message, which shows which kind of query lacks
    // the operation.
    throw Exception(QStringLiteral("TQuery.") + QLatin1String(AOperation) +
                    QStringLiteral(" is not implemented in ") + ClassName());
}

// This and the operations below, down to Exists, are the points where a query meets its storage.
// Here they raise, and they need no return value because NotImplemented does not return.
TSQLs TQuery::ReadSQLs() {
    NotImplemented("ReadSQLs");
}

TRef<IData> TQuery::ReadData() {
    NotImplemented("ReadData");
}

TDataArray TQuery::ReadDataMany() {
    NotImplemented("ReadDataMany");
}

void TQuery::UpdateData() {
    NotImplemented("UpdateData");
}

void TQuery::InsertData() {
    NotImplemented("InsertData");
}

void TQuery::DeleteData() {
    NotImplemented("DeleteData");
}

bool TQuery::Exists() {
    NotImplemented("Exists");
}

// ---------------------------------------------------------------------------------------------
// The query: text form

QString TQuery::ToString() {
    return ObjectToString(this, QueryWriteOptions);
}

// Empties the parts that make up the query's content. Session, storages, data classes and
// parameters are left alone.
void TQuery::ClearTextParts() {
    fSql->Clear();
    fFields->Clear();
    fFroms->Clear();
    fWhere->Clear();
    fGroupBy->Clear();
    fOrderBy->Clear();
    fHaving->Clear();
    fTables->Clear();
    // The FROM items and brackets these pointers referred to are gone after the clearing above.
    // The root node itself stays, so conditions can be added to it again at once.
    fCurrentFrom = nullptr;
    fCurrentJoinOn = nullptr;
    fCurrentWhere = fWhere;
}

void TQuery::FromString(const QString& AText, const TStorageArray& AStorages) {
    // A query of its own reads the text first: a text that does not read, or that holds a word the
    // query cannot take, raises before this query loses anything.
    StringToObject(AText, MakeRef<TQuery>().get(), QueryReadOptions);
    ClearTextParts();
    // The same text has just been read into the trial query, so the words it holds have already
    // been accepted once.
    StringToObject(AText, this, QueryReadOptions);
    // The storages come from the caller, and they are replaced after the text has been read.
    fStorages = AStorages;
}

#include "moc_Common.Query.cpp"
