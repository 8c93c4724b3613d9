// The condition tree: the filter of a search, a record set, a lookup or a saved search.
#include "Common/Common.Condition.h"

#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDate>
#include <QTime>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Calendar ranges

namespace {

// The function-local static is built on the first call, so the clock can be set or read during the
// start-up of other units without depending on initialisation order.
TConditionClock& ClockSlot() {
    static TConditionClock clock;
    return clock;
}

// Midnight of the date as a day number; QDate keeps years outside 1..9999 that a clock far off
// might reach, where encoding a date would refuse them.
TDateTime DayOf(const QDate& date) {
    // The local calendar date is labelled UTC on purpose: UTC has no daylight-saving gap, so
    // midnight exists on every date and whole days can be added to or taken from the result as
    // plain numbers.
    return QDateTimeToDateTime(QDateTime(date, QTime(0, 0), Qt::UTC));
}

// 1 January 1001: the open lower end of the "until" ranges.
constexpr TDateTime MinRangeDate = -328351.0;

// 31 December 9999 and the largest date-time value, 23:59:59.999 on that day.
TDateTime MaxRangeDate() {
    return EncodeDateTime(9999, 12, 31);
}
TDateTime MaxDateTime() {
    return EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
}

struct TCalendar {
    QDate Today;
    QDate WeekStart;
    QDate MonthStart;
    QDate YearStart;
};

// Takes all four dates from one clock reading, so they agree with each other even around midnight.
// With today Thursday 16 May, dayOfWeek() is 4, so WeekStart is today minus 3, Monday 13 May;
// MonthStart is 1 May and YearStart 1 January.
TCalendar Calendar() {
    TCalendar c;
    // A replaced clock may return a moment in any time zone; the conversion comes before date()
    // because the calendar day depends on the zone.
    c.Today = ConditionNow().toLocalTime().date();
    // Weeks begin on Monday, which Qt numbers 1.
    c.WeekStart = c.Today.addDays(1 - c.Today.dayOfWeek());
    c.MonthStart = QDate(c.Today.year(), c.Today.month(), 1);
    c.YearStart = QDate(c.Today.year(), 1, 1);
    return c;
}

TDateTime NowInUTC() {
    return QDateTimeToDateTime(ConditionNow().toUTC());
}

// True for the operators that store a range with two ends. The comparison relies on the
// declaration order of the enum: an enumerator inserted between coYesterday and coNextYear would
// count too, and would need a case in both GetDateTimeLow and GetDateTimeHi or they throw.
bool IsCalendarOperator(TConditionOperator op) {
    return (op >= coYesterday && op <= coNextYear) || IsDayCountOperator(op);
}

// The day count among values: the last one that is not a date.
template <class At> int32_t LastNonDateCount(int32_t low, int32_t high, const At& at) {
    // Scans from the back because the stored layout is low date, high date, then the entered
    // count: of {6 May, 17 May, 7} the 7 is met first. With no elements high lies below low, the
    // loop does not run and the result is 0.
    for (int32_t i = high; i >= low; --i) {
        const TVariant v = at(i);
        if (v.VType() != varDate) return V2Int(v);
    }
    return 0;
}

bool SameFieldName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Takes effect at the next ConditionNow. Ranges that items already hold keep their dates, since
// they are computed when an operator is applied and not when they are read.
void SetConditionClock(TConditionClock clock) {
    ClockSlot() = std::move(clock);
}

QDateTime ConditionNow() {
    const TConditionClock& clock = ClockSlot();
    return clock ? clock() : QDateTime::currentDateTime();
}

// The low end is the first moment inside the range. For Thursday 16 May, coLastWeek gives Monday 6
// May, coNextWeek gives Monday 20 May, and coLastNDays with N = 7 gives 9 May.
TDateTime GetDateTimeLow(TConditionOperator c_operator, int32_t N) {
    // The open-ended and moment-based operators are answered before the calendar is computed, as
    // they need no week, month or year start.
    if (c_operator == coUntilToday || c_operator == coUntilNow) return MinRangeDate;
    if (c_operator == coFromNow) return NowInUTC();
    const TCalendar c = Calendar();
    switch (c_operator) {
    case coYesterday:
        return DayOf(c.Today) - 1;
    case coToday:
        return DayOf(c.Today);
    case coTomorrow:
        return DayOf(c.Today) + 1;
    case coLastWeek:
        return DayOf(c.WeekStart) - 7;
    case coLastMonth:
        // Months and years differ in length, so they are stepped with QDate rather than by a
        // number of days. Starting from the first of a month also means the day never has to be
        // clamped: 1 March minus a month is 1 February.
        return DayOf(c.MonthStart.addMonths(-1));
    case coLastYear:
        return DayOf(c.YearStart.addYears(-1));
    case coThisWeek:
        return DayOf(c.WeekStart);
    case coThisMonth:
        return DayOf(c.MonthStart);
    case coThisYear:
        return DayOf(c.YearStart);
    case coNextWeek:
        return DayOf(c.WeekStart) + 7;
    case coNextMonth:
        return DayOf(c.MonthStart.addMonths(1));
    case coNextYear:
        return DayOf(c.YearStart.addYears(1));
    case coLastNDays:
        return DayOf(c.Today) - N;
    case coNextNDays:
    case coFromToday:
        return DayOf(c.Today);
    default:
        throw Exception(QString::fromLatin1(SGetDateTimeLowFailed));
    }
}

// The high end is the first moment after the range, hence the extra day in many cases. For
// Thursday 16 May, coLastWeek ends at Monday 13 May, the value coThisWeek starts with, so
// neighbouring ranges neither overlap nor leave a gap.
TDateTime GetDateTimeHi(TConditionOperator c_operator, int32_t N) {
    if (c_operator == coUntilNow) return NowInUTC();
    if (c_operator == coFromToday) return MaxRangeDate();
    if (c_operator == coFromNow) return MaxDateTime();
    const TCalendar c = Calendar();
    switch (c_operator) {
    case coYesterday:
        return DayOf(c.Today);
    case coToday:
        return DayOf(c.Today) + 1;
    case coTomorrow:
        return DayOf(c.Today) + 2;
    case coLastWeek:
        return DayOf(c.WeekStart);
    case coLastMonth:
        return DayOf(c.MonthStart);
    case coLastYear:
        return DayOf(c.YearStart);
    case coThisWeek:
        return DayOf(c.WeekStart) + 7;
    case coThisMonth:
        return DayOf(c.MonthStart.addMonths(1));
    case coThisYear:
        return DayOf(c.YearStart.addYears(1));
    case coNextWeek:
        return DayOf(c.WeekStart) + 14;
    case coNextMonth:
        return DayOf(c.MonthStart.addMonths(2));
    case coNextYear:
        return DayOf(c.YearStart.addYears(2));
    case coLastNDays:
        // Today is included: with N = 7 on 16 May the range runs from 9 May up to 17 May, which is
        // eight calendar days.
        return DayOf(c.Today) + 1;
    case coNextNDays:
        // One more than N, so that the Nth day after today still lies inside: with N = 7 on 16 May
        // the end is 24 May and the whole of 23 May matches.
        return DayOf(c.Today) + N + 1;
    case coUntilToday:
        return DayOf(c.Today) + 1;
    default:
        throw Exception(QString::fromLatin1(SGetDateTimeHiFailed));
    }
}

int32_t ConditionDayCount(const TVariant& value) {
    // A single date is a range end rather than a count, so it gives 0; any other single value is
    // converted to a number.
    if (!value.IsArray()) return value.VType() == varDate ? 0 : V2Int(value);
    return LastNonDateCount(value.ArrayLowBound(), value.ArrayHighBound(),
                            [&value](int32_t i) { return value.GetElement(i); });
}

// ---------------------------------------------------------------------------------------------
// TConditionItem

TConditionItem::TConditionItem() : fUID(NewGuid()) {}

TConditionItem::~TConditionItem() {
    // Someone else may still hold the nested condition. Without this it would keep a dangling
    // pointer that Root, CloseBracket and IsModified follow.
    if (fSubCondition) fSubCondition->fParent = nullptr;
}

// An item outside any list has nobody to tell, so the change stays silent.
void TConditionItem::Changed() {
    if (fParent) fParent->IsModified(true);
}

void TConditionItem::SetOperator(TConditionOperator Value) {
    // Setting the operator the item already has does nothing, so it does not recompute a date
    // range from the present day either.
    if (fOperator == Value) return;
    if (!IsDayCountOperator(Value)) return ApplyOperator(Value, 0, nullptr);
    // The count the user entered stays beside the range it gave.
    const TParameter* entered = DayCountParam();
    // Name and value are copied because ApplyOperator clears the list that `entered` points into.
    // Going from coLastNDays with {low, high, 7} to coNextNDays thus yields {new low, new high,
    // 7}.
    const TParameterRec count =
        entered ? TParameterRec{entered->GetName(), entered->GetValue()} : TParameterRec{};
    ApplyOperator(Value, V2Int(count.Value), entered ? &count : nullptr);
}

// Operators that are not date-relative leave the parameters alone, so going from coEqual to
// coGreaterThan keeps the entered value.
void TConditionItem::ApplyOperator(TConditionOperator Value, int32_t dayCount, const TParameterRec* keep) {
    fOperator = Value;
    if (IsCalendarOperator(Value)) {
        // Both ends are computed before the old parameters are cleared, so an exception from
        // either function does not cost the item its values.
        const TDateTime low = GetDateTimeLow(Value, dayCount);
        const TDateTime high = GetDateTimeHi(Value, dayCount);
        TParameters* params = Params();
        params->Clear();
        // The order matters: low, high, then the count. Value() returns the first parameter, and
        // DayCountParam looks for the count from the back. For a field Created the names are
        // Created_L and Created_H.
        params->Add(UniqueParamName(fFieldName, QStringLiteral("_L")), TVariant::FromDate(low));
        params->Add(UniqueParamName(fFieldName, QStringLiteral("_H")), TVariant::FromDate(high));
        if (keep) params->Add(keep->Name, keep->Value);
    } else if (Value == coUntilToday || Value == coUntilNow || Value == coFromToday || Value == coFromNow) {
        // These ranges have one meaningful end, so one parameter is stored, named after the field
        // without a suffix: the high end for the "until" operators, the low end for the "from"
        // operators.
        const bool until = Value == coUntilToday || Value == coUntilNow;
        const TDateTime end = until ? GetDateTimeHi(Value, 0) : GetDateTimeLow(Value, 0);
        TParameters* params = Params();
        params->Clear();
        params->Add(UniqueParamName(fFieldName, QString()), TVariant::FromDate(end));
    }
    Changed();
}

const TParameter* TConditionItem::DayCountParam() const {
    if (!fParams) return nullptr;
    for (int32_t i = fParams->Count() - 1; i >= 0; --i)
        if (fParams->Value(i).VType() != varDate) return fParams->Parameter(i);
    return nullptr;
}

QString TConditionItem::GetOperatorText() {
    return ConditionOperatorToSerializationString(fOperator);
}

void TConditionItem::SetOperatorText(const QString& Value) {
    TConditionOperator op;
    // The conversion reports an unknown text as a failed assertion; it becomes a conversion error
    // here, so the caller learns which text was bad.
    try {
        op = SerializationStringToConditionOperator(Value);
    } catch (const EAssertionFailed&) {
        throw EConvertError(Format("'%s' is not a valid condition operator", Value));
    }
    // Going through SetOperator gives a date-relative operator read from text a range based on the
    // current clock.
    SetOperator(op);
}

void TConditionItem::SetParams(IParameters* Value) {
    TParameters* params = Params();
    // Clearing first would empty the source if the item's own list were passed in. The flag is
    // raised in that case as well.
    if (Value != static_cast<IParameters*>(params)) {
        params->Clear();
        if (Value) params->Append(Value);
    }
    Changed();
}

TParameters* TConditionItem::Params() {
    if (!fParams) fParams = MakeRef<TParameters>();
    return fParams.get();
}

TCondition* TConditionItem::SubCondition() {
    if (!fSubCondition) {
        fSubCondition = MakeRef<TCondition>();
        fSubCondition->fParent = this;
        // The depth is fixed when the nested condition is made, so the item must already be in its
        // list by then. An item of a root condition has level 0 and its group gets 1.
        fSubCondition->fLevel = Level() + 1;
    }
    return fSubCondition.get();
}

TRef<ICondition> TConditionItem::GetSubCondition() {
    return TRef<ICondition>(SubCondition());
}

TRef<IUnknown> TConditionItem::SubConditionRef() {
    // Reading this property creates the nested condition. That does not turn a plain item into a
    // group, because IsItemList asks for at least one nested item or the bracket operator.
    return TRef<IUnknown>(static_cast<IListSerialization*>(SubCondition()));
}

TRef<IUnknown> TConditionItem::ParamsRef() {
    return TRef<IUnknown>(static_cast<IListSerialization*>(Params()));
}

// Builds the id by climbing from group to group. For item X in group H, itself in group G of the
// root, H has the id "_H" and X has "_H_X"; G's UID does not appear, because the id of a root item
// is empty.
QString TConditionItem::GetInternalUID() {
    TConditionItem* group = fParent ? fParent->fParent : nullptr;
    if (!group) return QString();
    return group->GetInternalUID() + u'_' + fUID;
}

// Two root items on the field Age show both outcomes: the first value is named Age_0, the second
// item's value Age_<UID>_0. The fallback is built from the bare field name, so a group path
// contained in `name` is dropped.
QString TConditionItem::UniqueParamName(const QString& name, const QString& suffix) {
    QString plain = name + suffix;
    if (!ParamNameTakenElsewhere(plain)) return plain;
    return fFieldName + u'_' + fUID + suffix;
}

// Searches the whole tree from its root, not just this level, since ToParams flattens all levels
// into one list. The item's own parameters are left out of the comparison.
bool TConditionItem::ParamNameTakenElsewhere(const QString& name) {
    if (!fParent) return false;
    bool taken = false;
    std::function<void(TCondition*)> walk = [&](TCondition* condition) {
        for (TConditionItem* item : condition->fItems) {
            if (taken) return;
            if (item != this && item->fParams && item->fParams->Exists(name)) taken = true;
            // Only nested conditions that exist are entered; SubCondition() would create one for
            // every item visited.
            if (TCondition* sub = item->ExistingSubCondition()) walk(sub);
        }
    };
    walk(fParent->Root());
    return taken;
}

// The suffix is the number of parameters already present: coBetween on Price with 10 and 20 gives
// Price_0 and Price_1, while the count of a coLastNDays item made by Where follows the two range
// ends and ends in _2. The modified flag is left to the caller.
void TConditionItem::AddParam(const TVariant& Value) {
    TParameters* params = Params();
    const QString suffix = Format("_%d", params->Count());
    params->Add(UniqueParamName(fFieldName + GetInternalUID(), suffix), Value);
}

void TConditionItem::Assign(IConditionItem* ASource) {
    if (ASource == static_cast<IConditionItem*>(this)) return;
    // A null source blanks the item. The UID becomes empty too, rather than being replaced by a
    // fresh one.
    if (!ASource) {
        fUID.clear();
        fBind.clear();
        fClassName.clear();
        fFieldName.clear();
        fLabel.clear();
        fOperator = coEqual;
        fVisible = true;
        fReadOnly = false;
        fMust = false;
        fReference = false;
        fCaseIns = false;
        fParams = nullptr;
        if (fSubCondition) fSubCondition->fParent = nullptr;
        fSubCondition = nullptr;
        return;
    }
    // The copy shares the source's UID, so GetFieldByID finds it by the same id and parameter
    // names containing the UID still fit. The fields are written directly: no notification is
    // raised, and a date range is copied below instead of being computed again.
    fUID = ASource->UID();
    fBind = ASource->GetBind();
    fOperator = ASource->GetOperator();
    fFieldName = ASource->GetFieldName();
    fClassName = ASource->GetClassName();
    fVisible = ASource->GetVisible();
    fReadOnly = ASource->GetReadOnly();
    fMust = ASource->GetMust();
    fReference = ASource->GetReference();
    fLabel = ASource->GetLabel();
    fCaseIns = ASource->GetCaseIns();
    Params()->Assign(ASource->GetParams().get());
    // Both sides make their nested condition if they had none. The recursion still ends, because a
    // newly made condition has no items to copy.
    SubCondition()->Assign(ASource->GetSubCondition().get());
}

// Without a list, or with an empty one, there is no parameter to be empty and the answer is false.
bool TConditionItem::HasEmptyParam() const {
    if (!fParams) return false;
    for (int32_t i = 0; i < fParams->Count(); ++i)
        if (!fParams->Parameter(i)->HasValue()) return true;
    return false;
}

// Judges a plain item by its operator alone: coEqual answers true even while its parameter is
// still empty. Whether something remains to be entered is the question of ConditionNeedsValue.
bool TConditionItem::ConditionHasValue() {
    if (IsGroup()) {
        TCondition* sub = ExistingSubCondition();
        return sub && sub->ConditionHasValue();
    }
    if (TCondition::ConditionOperatorsWithParams().Contains(fOperator)) return true;
    if (fOperator >= coYesterday && fOperator <= coNextYear) return true;
    switch (fOperator) {
    case coUntilToday:
    case coFromToday:
    case coLoggedUser:
    case coUntilNow:
    case coFromNow:
        return true;
    default:
        return false;
    }
}

bool TConditionItem::ConditionNeedsValue() {
    if (IsGroup()) {
        TCondition* sub = ExistingSubCondition();
        return sub && sub->ConditionNeedsValue();
    }
    return TCondition::ConditionOperatorsWithParams().Contains(fOperator) && HasEmptyParam();
}

// A hidden item, or a hidden group with everything inside it, never asks for a value.
bool TConditionItem::VisibleConditionNeedsValue() {
    if (!fVisible) return false;
    if (IsGroup()) {
        TCondition* sub = ExistingSubCondition();
        return sub && sub->VisibleConditionNeedsValue();
    }
    return ConditionNeedsValue();
}

// For a group the must flags of the items inside decide; the group's own flag is not consulted.
bool TConditionItem::MustConditionNeedsValue() {
    if (!fVisible) return false;
    if (IsGroup()) {
        TCondition* sub = ExistingSubCondition();
        return sub && sub->MustConditionNeedsValue();
    }
    return fMust && TCondition::ConditionOperatorsWithParams().Contains(fOperator) && HasEmptyParam();
}

bool TConditionItem::HasVisible() {
    if (!IsGroup()) return fVisible;
    TCondition* sub = ExistingSubCondition();
    return sub && sub->AnyItem([](TConditionItem* item) { return item->HasVisible(); });
}

// The bracket operator makes a group even before it has items. Otherwise only a nested condition
// with items counts, as an empty one can appear merely through reading the item.
bool TConditionItem::IsItemList() {
    return fOperator == coOpenBracket || (fSubCondition && fSubCondition->Count() > 0);
}

int32_t TConditionItem::Level() {
    return fParent ? fParent->fLevel : 0;
}

TVariant TConditionItem::Value() {
    if (!fParams || fParams->Count() == 0) return TVariant();
    return fParams->Value(0);
}

// A group contributes its visible members and is not counted itself; hiding the group removes them
// all from the total.
int32_t TConditionItem::VisibleCount() {
    if (!fVisible) return 0;
    if (!IsGroup()) return 1;
    TCondition* sub = ExistingSubCondition();
    return sub ? sub->VisibleCount() : 0;
}

// ---------------------------------------------------------------------------------------------
// TCondition

TCondition::~TCondition() {
    Clear();
}

// This set decides both whether Where stores the value it is given and whether an empty parameter
// counts as a missing value, so a new operator that takes input belongs here.
TConditionOperators TCondition::ConditionOperatorsWithParams() {
    static constexpr TConditionOperators operators{
        coEqual,           coNotEqual, coGreaterThan, coLessThan,   coGreaterThanOrEqual,
        coLessThanOrEqual, coIn,       coBetween,     coContaining, coLike,
        coStartsWith,      coEndsWith, coLastNDays,   coNextNDays};
    return operators;
}

void TCondition::Clear() {
    // Items that others still hold must not reach back into a list they have left.
    for (TConditionItem* item : fItems)
        item->fParent = nullptr;
    fItems.Clear();
}

TConditionItem* TCondition::NewItem() {
    auto* item = new TConditionItem();
    fItems.Add(item);
    item->fParent = this;
    return item;
}

// The link is cleared first because deleting the entry may release the last reference and destroy
// the item.
void TCondition::RemoveItem(int32_t index) {
    fItems[index]->fParent = nullptr;
    fItems.Delete(index);
}

// Each step climbs two links, from a condition to its group item and on to the condition holding
// that item. A nested condition whose group item is in no list is its own root.
TCondition* TCondition::Root() {
    TCondition* condition = this;
    while (condition->fParent && condition->fParent->fParent)
        condition = condition->fParent->fParent;
    return condition;
}

template <class F> bool TCondition::AnyItem(F check) const {
    for (TConditionItem* item : fItems)
        if (check(item)) return true;
    return false;
}

// Both true and false travel up to the root, while nested conditions below keep their own flags.
// The recursion comes before the handler, so the root's handler runs first and this condition's
// last.
void TCondition::IsModified(bool Value) {
    fIsModified = Value;
    if (fParent && fParent->fParent) fParent->fParent->IsModified(Value);
    if (Value && fOnChange) fOnChange(this);
}

TRef<IConditionItem> TCondition::Add() {
    TConditionItem* item = NewItem();
    IsModified(true);
    return TRef<IConditionItem>(item);
}

TConditionItem* TCondition::WhereItem(const QString& AFieldName, TConditionOperator c_operator,
                                      int32_t dayCount, bool ACaseInsensitive) {
    TConditionItem* item = NewItem();
    // ApplyOperator is called directly because the day count comes from the caller; SetOperator
    // would look for it among the parameters, and a new item has none.
    if (c_operator != item->fOperator) item->ApplyOperator(c_operator, dayCount, nullptr);
    item->SetFieldName(AFieldName);
    // The joining word is not used up: after And() every further item of this condition gets "and"
    // until another word is set.
    item->SetBind(fNextBind);
    item->SetCaseIns(ACaseInsensitive);
    return item;
}

ICondition* TCondition::Where(const QString& AFieldName, TConditionOperator c_operator, const TVariant& Value,
                              bool ACaseInsensitive) {
    const int32_t dayCount = IsDayCountOperator(c_operator) ? ConditionDayCount(Value) : 0;
    TConditionItem* item = WhereItem(AFieldName, c_operator, dayCount, ACaseInsensitive);
    // Only coIn and coBetween spread an array over several parameters: coIn with {3, 5, 8} adds
    // three. For the other operators that take a value, an array is stored whole as one parameter.
    if ((c_operator == coIn || c_operator == coBetween) && Value.IsArray()) {
        for (int32_t i = Value.ArrayLowBound(); i <= Value.ArrayHighBound(); ++i)
            item->AddParam(Value.GetElement(i));
    } else if (ConditionOperatorsWithParams().Contains(c_operator)) {
        item->AddParam(Value);
    }
    // The setters in WhereItem may have notified before the value was stored; this last call lets
    // a handler see the finished item.
    IsModified(true);
    return this;
}

ICondition* TCondition::Where(const QString& AFieldName, TConditionOperator c_operator, IParameters& AParams,
                              bool ACaseInsensitive) {
    // The count is needed before the item is made, because its range is computed from it. An empty
    // list gives a high bound of -1 and so a count of 0.
    const int32_t dayCount =
        IsDayCountOperator(c_operator)
            ? LastNonDateCount(0, AParams.Count() - 1, [&AParams](int32_t i) { return AParams.Value(i); })
            : 0;
    TConditionItem* item = WhereItem(AFieldName, c_operator, dayCount, ACaseInsensitive);
    if (ConditionOperatorsWithParams().Contains(c_operator))
        for (int32_t i = 0; i < AParams.Count(); ++i)
            item->AddParam(AParams.Value(i));
    IsModified(true);
    return this;
}

ICondition* TCondition::Where(const QString& AFieldName, TConditionOperator c_operator, TStream& AStream,
                              bool ACaseInsensitive) {
    TConditionItem* item = WhereItem(AFieldName, c_operator, 0, ACaseInsensitive);
    if (ConditionOperatorsWithParams().Contains(c_operator))
        item->AddParam(TVarUtils::StreamToVariant(&AStream));
    IsModified(true);
    return this;
}

// The pending joining word goes to the group item. The nested condition starts with none of its
// own, so the first item inside the bracket has an empty bind.
ICondition* TCondition::OpenBracket() {
    TConditionItem* item = NewItem();
    item->SetOperator(coOpenBracket);
    item->SetBind(fNextBind);
    return item->SubCondition();
}

ICondition* TCondition::CloseBracket() {
    if (!fParent || !fParent->fParent) throw Exception(QString::fromLatin1(SCloseBracketWithoutOpen));
    return fParent->fParent;
}

TConditionItem* TCondition::FindItem(const QString& AName, int32_t AIndex, bool ARecursive) {
    for (int32_t i = std::max(AIndex, 0); i < fItems.Count(); ++i) {
        TConditionItem* item = fItems[i];
        // A recursive search looks inside a group and never matches the group's own field name; a
        // search of one level compares it like any other item's.
        if (ARecursive && item->IsGroup()) {
            if (TCondition* sub = item->ExistingSubCondition())
                if (TConditionItem* hit = sub->FindItem(AName, AIndex, ARecursive)) return hit;
            continue;
        }
        if (SameFieldName(item->fFieldName, AName)) return item;
    }
    return nullptr;
}

TRef<IConditionItem> TCondition::FindField(const QString& AName, int32_t AIndex, bool ARecursive) {
    return TRef<IConditionItem>(FindItem(AName, AIndex, ARecursive));
}

TRef<IConditionItem> TCondition::GetFieldByDisplayName(const QString& AName, int32_t AIndex) {
    for (int32_t i = std::max(AIndex, 0); i < fItems.Count(); ++i)
        if (SameFieldName(fItems[i]->fLabel, AName)) return TRef<IConditionItem>(fItems[i]);
    return {};
}

// Compares the bare UID, not the internal id that includes the group path. Groups are only
// searched through, so the UID of a group item itself is not found.
TRef<IConditionItem> TCondition::GetFieldByID(const QString& AID) {
    for (TConditionItem* item : fItems) {
        if (item->IsGroup()) {
            if (TCondition* sub = item->ExistingSubCondition())
                if (TRef<IConditionItem> hit = sub->GetFieldByID(AID)) return hit;
            continue;
        }
        if (item->fUID == AID) return TRef<IConditionItem>(item);
    }
    return {};
}

int32_t TCondition::VisibleCount() {
    int32_t count = 0;
    for (TConditionItem* item : fItems)
        count += item->VisibleCount();
    return count;
}

bool TCondition::ConditionHasValue() {
    return AnyItem([](TConditionItem* item) { return item->ConditionHasValue(); });
}

bool TCondition::ConditionNeedsValue() {
    return AnyItem([](TConditionItem* item) { return item->ConditionNeedsValue(); });
}

bool TCondition::VisibleConditionNeedsValue() {
    return AnyItem([](TConditionItem* item) { return item->VisibleConditionNeedsValue(); });
}

bool TCondition::MustConditionNeedsValue() {
    return AnyItem([](TConditionItem* item) { return item->MustConditionNeedsValue(); });
}

void TCondition::Assign(ICondition* Source) {
    // Assigning a condition to itself must stop here, since Clear would destroy the items about to
    // be copied.
    if (Source == static_cast<ICondition*>(this)) return;
    Clear();
    if (!Source) return;
    const int32_t count = Source->Count();
    // NewItem links each item to this condition before Assign runs. The nested conditions made
    // during the copy read their level through that link, so the order must stay.
    for (int32_t i = 0; i < count; ++i)
        NewItem()->Assign(Source->Get(i).get());
    // Written straight to the field, so neither the enclosing conditions nor the handler hear of
    // the copy.
    fIsModified = Source->IsModified();
}

void TCondition::ClearUpEmptyFields() {
    // Runs backwards because removing an entry shifts those after it, which have already been
    // dealt with.
    for (int32_t i = fItems.Count() - 1; i >= 0; --i) {
        TConditionItem* item = fItems[i];
        if (!item->IsGroup()) {
            if (item->ConditionNeedsValue()) RemoveItem(i);
            continue;
        }
        TCondition* sub = item->ExistingSubCondition();
        if (!sub) continue;
        // The nested condition is cleaned before its count is checked, so a group whose last items
        // were just removed goes as well, at any depth.
        sub->ClearUpEmptyFields();
        if (sub->Count() == 0) RemoveItem(i);
    }
}

void TCondition::ToParams(IParameters* AParams) {
    if (!AParams) throw EArgumentException(QStringLiteral("ToParams needs a parameter list"));
    // Shared by the whole recursion, so that a name clash is noticed between items of different
    // groups too.
    std::vector<TConditionItem*> done;
    AppendParams(AParams, done);
}

void TCondition::AppendParams(IParameters* AParams, std::vector<TConditionItem*>& done) {
    for (TConditionItem* item : fItems) {
        if (item->IsGroup()) {
            if (TCondition* sub = item->ExistingSubCondition()) sub->AppendParams(AParams, done);
            continue;
        }
        if (!item->ConditionHasValue()) continue;
        if (TParameters* params = item->fParams.get()) {
            for (int32_t i = 0; i < params->Count(); ++i) {
                const TParameter* param = params->Parameter(i);
                // A name that an earlier item of this walk brought (texts written elsewhere may
                // repeat one) goes in under the item's UID rather than overwrite that item's value.
                const bool earlier = std::any_of(done.begin(), done.end(), [param](TConditionItem* other) {
                    return other->fParams->Exists(param->GetName());
                });
                // If an earlier item brought Age_0, this item's Age_0 is added as Age_0_<UID>.
                // Names that were in the target list before the walk are not compared.
                const QString name = earlier ? param->GetName() + u'_' + item->fUID : param->GetName();
                AParams->Add(name, param->GetValue());
            }
            // Recorded only after its own parameters are added, so an item is never compared with
            // itself.
            done.push_back(item);
        }
    }
}

QString TCondition::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

void TCondition::FromString(const QString& AText) {
    const TRef<TCondition> scratch = MakeRef<TCondition>();
    StringToListObject(AText, this, scratch.get(), SerializeReadOptions, "condition", "condition items");
}

#include "moc_Common.Condition.cpp"
