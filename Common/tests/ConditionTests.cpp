// Tests of the condition tree: fluent calls, brackets, calendar ranges on a pinned date, day
// counts, items on one field.
#include "Common/tests/TestErrorText.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

#include <iterator>

#include <ostream>
#include <utility>
#include <vector>

// Drives the condition tree through its fluent calls, item setters and text form, and checks the
// items, parameters and change state that come out. Range operators read the time from a
// replaceable global clock when they are set, so a test pins the clock first, and the
// ConditionClock fixture takes the pin away afterwards. Item ids are new for each item, so
// expected parameter names that contain one are put together at run time. PrintTo makes failed
// comparisons show QString text in quotes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Gives midnight at the start of the day, the form in which the day-based ranges are expected.
TDateTime Day(int year, int month, int day) {
    return EncodeDateTime(year, month, day);
}

// The names and values of an item's parameters, in order.
std::vector<std::pair<QString, TVariant>> ParamsOf(TConditionItem* item) {
    std::vector<std::pair<QString, TVariant>> result;
    TParameters* params = item->Params();
    // Name and value are read with the same index, which keeps each pair matched.
    for (int32_t i = 0; i < params->Count(); ++i)
        result.emplace_back(params->Parameter(i)->GetName(), params->Value(i));
    return result;
}

TVariant Array(std::initializer_list<TVariant> values) {
    // Both bounds are inclusive, hence the minus one: two values give the range 0 to 1. The
    // variant element type lets dates and integers share one array.
    TVariant array = TVariant::CreateArray(varVariant, 0, int32_t(values.size()) - 1);
    int32_t i = 0;
    for (const TVariant& v : values)
        array.PutElement(i++, v);
    return array;
}

// Pins "now" of the date-relative operators for one test.
class ConditionClock : public ::testing::Test {
protected:
    void Pin(const QDateTime& now) {
        // Captures the moment by value, so the clock keeps returning it after the argument is
        // gone.
        SetConditionClock([now] { return now; });
    }
    // Uses 10:30 and not midnight, so the day ranges only match when the time of day is cut off.
    void Pin(int year, int month, int day) { Pin(QDateTime(QDate(year, month, day), QTime(10, 30))); }
    // The clock is global; without this the pinned date would reach the following tests. TearDown
    // also runs after a failed ASSERT.
    void TearDown() override { SetConditionClock(nullptr); }
};

} // namespace

TEST(Condition, FluentCallsMakeItemsAndParameters) {
    TRef<TCondition> c = MakeRef<TCondition>();
    // Between splits the array into one parameter per element, numbered from 0: Amount_0 is 10 and
    // Amount_1 is 20.
    c->Where(QStringLiteral("Amount"), coBetween, Array({10, 20}));
    ASSERT_EQ(c->Count(), 1);
    auto between = ParamsOf(c->Item(0));
    ASSERT_EQ(between.size(), 2u);
    EXPECT_EQ(between[0].first, QStringLiteral("Amount_0"));
    EXPECT_EQ(between[0].second.AsInteger(), 10);
    EXPECT_EQ(between[1].first, QStringLiteral("Amount_1"));
    EXPECT_EQ(between[1].second.AsInteger(), 20);
    // The first item has nothing to be joined to, so its word is empty.
    EXPECT_EQ(c->Item(0)->GetBind(), QString());

    // Any other operator with an array keeps the array as one value.
    TRef<TCondition> e = MakeRef<TCondition>();
    e->Where(QStringLiteral("Amount"), coEqual, Array({10, 20}));
    auto equal = ParamsOf(e->Item(0));
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(equal[0].first, QStringLiteral("Amount_0"));
    EXPECT_TRUE(equal[0].second.IsArray());

    // The joining word stays in force until another one is set.
    TRef<TCondition> b = MakeRef<TCondition>();
    b->Where(QStringLiteral("A"), coEqual, 1)->And()->Where(QStringLiteral("B"), coEqual, 2);
    // C takes the "and" left from the line above, because OrNot is called only after C was added.
    // D is the first item to get "or not".
    b->Where(QStringLiteral("C"), coIsNull, TVariant())->OrNot()->Where(QStringLiteral("D"), coEqual, 4);
    EXPECT_EQ(b->Item(0)->GetBind(), QString());
    EXPECT_EQ(b->Item(1)->GetBind(), QStringLiteral("and"));
    EXPECT_EQ(b->Item(2)->GetBind(), QStringLiteral("and"));
    EXPECT_EQ(b->Item(3)->GetBind(), QStringLiteral("or not"));
    EXPECT_EQ(b->Item(2)->Params()->Count(), 0) << "coIsNull takes no value";

    // A parameter list and a stream give their values.
    TRef<TParameters> values = MakeRef<TParameters>();
    values->Add(QStringLiteral("x"), 1);
    values->Add(QStringLiteral("y"), 2);
    // The two entries of the list become two parameters of the one item.
    b->Where(QStringLiteral("E"), coIn, *values);
    EXPECT_EQ(b->Item(4)->Params()->Count(), 2);
    TStringStream stream(QStringLiteral("ab"));
    b->Where(QStringLiteral("F"), coEqual, stream);
    // The stream's contents are stored as an array of bytes, so they are converted back before the
    // comparison.
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(b->Item(5)->Value()), QByteArray("ab"));
    EXPECT_TRUE(b->IsModified());
}

TEST(Condition, BracketsNestAndCloseBracketNeedsOpenBracket) {
    TRef<TCondition> root = MakeRef<TCondition>();
    // Or is called on the root before the bracket opens, so the word belongs to the group item.
    // From here on, calls on nested add to the inner condition and leave the root's count alone.
    ICondition* nested = root->Where(QStringLiteral("A"), coEqual, 1)->Or()->OpenBracket();
    ASSERT_NE(nested, static_cast<ICondition*>(root.get()));
    nested->Where(QStringLiteral("B"), coEqual, 2)->And()->Where(QStringLiteral("C"), coEqual, 3);
    // Closing returns the parent, so a fluent chain can go on at the outer level.
    EXPECT_EQ(nested->CloseBracket(), static_cast<ICondition*>(root.get()));

    // The bracket counts as one item however much it holds: A and the group make 2, while B and C
    // sit in the group's SubCondition.
    ASSERT_EQ(root->Count(), 2);
    TConditionItem* group = root->Item(1);
    EXPECT_EQ(group->GetOperator(), coOpenBracket);
    EXPECT_EQ(group->GetBind(), QStringLiteral("or"));
    EXPECT_TRUE(group->IsItemList());
    TConditionItem* inner = group->SubCondition()->Item(0);
    // The level is the depth of brackets around the item, with 0 at the root.
    EXPECT_EQ(inner->Level(), 1);
    EXPECT_EQ(inner->GetBind(), QString()) << "a nested condition starts with an empty word";
    EXPECT_EQ(inner->GetInternalUID(), QStringLiteral("_") + inner->UID());
    // A nested item's parameter names carry its internal id.
    EXPECT_EQ(ParamsOf(inner)[0].first, QStringLiteral("B_") + inner->UID() + QStringLiteral("_0"));

    // The search ignores case, so c finds C. The last argument decides whether brackets are
    // entered; with false, only the root's own items are looked at and nothing is found.
    EXPECT_EQ(root->FindField(QStringLiteral("c"), 0, true).get(),
              static_cast<IConditionItem*>(group->SubCondition()->Item(1)));
    EXPECT_FALSE(root->FindField(QStringLiteral("c"), 0, false));
    EXPECT_EQ(root->GetFieldByID(inner->UID()).get(), static_cast<IConditionItem*>(inner));
    // Ids, unlike field names, are compared with exact case. Both lookups by id start at the root
    // and reach into brackets.
    EXPECT_FALSE(root->GetFieldByID(inner->UID().toUpper()));

    // The root has no parent to return, so closing it is an error.
    EXPECT_EQ(ErrorOf([&] { root->CloseBracket(); }),
              QStringLiteral("To CloseBracket in QueryWhere, you must call OpenBracket first"));
}

TEST_F(ConditionClock, CalendarRangesOnAPinnedDate) {
    // Wednesday 15 January 2025; its week starts on Monday the 13th.
    Pin(2025, 1, 15);
    // Low is the first midnight of the range and high is, for the closed ranges, the midnight
    // after its last day: today on the 15th runs from the 15th to the 16th.
    struct Row {
        TConditionOperator op;
        TDateTime low, high;
    };
    // A January date makes last month and last year reach back into 2024, so the year change is
    // covered along with the plain cases.
    const Row rows[] = {
        {coYesterday, Day(2025, 1, 14), Day(2025, 1, 15)}, {coToday, Day(2025, 1, 15), Day(2025, 1, 16)},
        {coTomorrow, Day(2025, 1, 16), Day(2025, 1, 17)},  {coLastWeek, Day(2025, 1, 6), Day(2025, 1, 13)},
        {coLastMonth, Day(2024, 12, 1), Day(2025, 1, 1)},  {coLastYear, Day(2024, 1, 1), Day(2025, 1, 1)},
        {coThisWeek, Day(2025, 1, 13), Day(2025, 1, 20)},  {coThisMonth, Day(2025, 1, 1), Day(2025, 2, 1)},
        {coThisYear, Day(2025, 1, 1), Day(2026, 1, 1)},    {coNextWeek, Day(2025, 1, 20), Day(2025, 1, 27)},
        {coNextMonth, Day(2025, 2, 1), Day(2025, 3, 1)},   {coNextYear, Day(2026, 1, 1), Day(2027, 1, 1)},
        {coLastNDays, Day(2025, 1, 8), Day(2025, 1, 16)},  {coNextNDays, Day(2025, 1, 15), Day(2025, 1, 23)},
        {coUntilToday, -328351.0, Day(2025, 1, 16)},       {coFromToday, Day(2025, 1, 15), Day(9999, 12, 31)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ConditionOperatorToSerializationString(row.op).toStdString());
        // The 7 is a day count that shows only in the two N-day rows: the last 7 days start at 15
        // - 7 = 8 January, and the next 7 end at 15 + 7 + 1 = 23 January. The other rows receive
        // the same 7 and expect no effect from it.
        EXPECT_EQ(GetDateTimeLow(row.op, 7), row.low);
        EXPECT_EQ(GetDateTimeHi(row.op, 7), row.high);
    }
    // Ties the bare number in the coUntilToday row to its date, the low end used where a range has
    // no real start.
    EXPECT_EQ(Day(1001, 1, 1), -328351.0);
    // The now operators keep the time of day and work in UTC, while the day-based ones use the
    // local date. Converting the pinned time the same way keeps the check independent of the
    // machine's time zone.
    const TDateTime nowUTC = QDateTimeToDateTime(ConditionNow().toUTC());
    EXPECT_EQ(GetDateTimeHi(coUntilNow, 0), nowUTC);
    EXPECT_EQ(GetDateTimeLow(coFromNow, 0), nowUTC);
    // The open end differs between the two: coFromNow goes to the last millisecond of 9999,
    // coFromToday stops at midnight on 31 December.
    EXPECT_EQ(GetDateTimeHi(coFromNow, 0), EncodeDateTime(9999, 12, 31, 23, 59, 59, 999));

    // Operators without a date range raise an error here and in the next check; they do not return
    // some default date.
    EXPECT_EQ(ErrorOf([] { GetDateTimeLow(coLoggedUser, 0); }),
              QStringLiteral("GetDateTimeLo failed on where condition"));
    EXPECT_EQ(ErrorOf([] { GetDateTimeHi(coEqual, 0); }),
              QStringLiteral("GetDateTimeHi failed on where condition"));
}

TEST_F(ConditionClock, SetOperatorStoresTheRangeAcrossYearEnds) {
    TRef<TCondition> c = MakeRef<TCondition>();
    TRef<IConditionItem> item = c->Add();
    item->SetFieldName(QStringLiteral("Created"));
    // A value left from before the range operator. It must be replaced, so two parameters are
    // expected below, not three.
    item->AddParam(42);

    Pin(2025, 1, 15);
    item->SetOperator(coThisMonth);
    auto params = ParamsOf(c->Item(0));
    ASSERT_EQ(params.size(), 2u);
    // The ends of a range are named with _L and _H, unlike the numbered names that entered values
    // get.
    EXPECT_EQ(params[0].first, QStringLiteral("Created_L"));
    EXPECT_EQ(params[0].second.VType(), varDate);
    EXPECT_EQ(params[0].second.RawDouble(), Day(2025, 1, 1));
    EXPECT_EQ(params[1].first, QStringLiteral("Created_H"));
    EXPECT_EQ(params[1].second.RawDouble(), Day(2025, 2, 1));

    Pin(2025, 12, 31);
    // One month after December has to carry into the next year: January to February 2026.
    item->SetOperator(coNextMonth);
    params = ParamsOf(c->Item(0));
    EXPECT_EQ(params[0].second.RawDouble(), Day(2026, 1, 1));
    EXPECT_EQ(params[1].second.RawDouble(), Day(2026, 2, 1));
    // The pinned 31 December has no counterpart in November; the range still starts on 1 November.
    item->SetOperator(coLastMonth);
    EXPECT_EQ(ParamsOf(c->Item(0))[0].second.RawDouble(), Day(2025, 11, 1));
    Pin(2025, 1, 1);
    // The item already stands at coLastMonth from the step above. Going through another operator
    // makes the next call a real change that computes its range from the new date.
    item->SetOperator(coThisMonth);
    item->SetOperator(coLastMonth);
    EXPECT_EQ(ParamsOf(c->Item(0))[0].second.RawDouble(), Day(2024, 12, 1));

    // Pinned in UTC because coUntilNow stores UTC, so 08:15:30 comes back unchanged in every time
    // zone.
    Pin(QDateTime(QDate(2025, 6, 1), QTime(8, 15, 30), Qt::UTC));
    item->SetOperator(coUntilNow);
    params = ParamsOf(c->Item(0));
    // A range with one open end needs a single bound, stored under the plain field name without a
    // suffix.
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].first, QStringLiteral("Created"));
    EXPECT_EQ(params[0].second.RawDouble(), EncodeDateTime(2025, 6, 1, 8, 15, 30));

    // Leaving for an operator without a range keeps the parameters.
    item->SetOperator(coGreaterThan);
    EXPECT_EQ(ParamsOf(c->Item(0)).size(), 1u);
}

TEST_F(ConditionClock, DayCountComesFromTheEnteredValue) {
    Pin(2025, 3, 10);
    TRef<TCondition> c = MakeRef<TCondition>();
    // The 7 and the 3 are entered as ordinary values. Where must read them as day counts and turn
    // them into ranges around the pinned 10 March.
    c->Where(QStringLiteral("Created"), coLastNDays, 7)->Where(QStringLiteral("Due"), coNextNDays, 3);
    auto last = ParamsOf(c->Item(0));
    // The order is low, high, count. For the last 7 days that is 10 - 7 = 3 March, then 11 March
    // as the midnight after today, then the 7 itself.
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].second.RawDouble(), Day(2025, 3, 3));
    EXPECT_EQ(last[1].second.RawDouble(), Day(2025, 3, 11));
    EXPECT_EQ(last[2].second.AsInteger(), 7);
    auto next = ParamsOf(c->Item(1));
    EXPECT_EQ(next[0].second.RawDouble(), Day(2025, 3, 10));
    // Today counts in addition to the 3 days: 10 + 3 + 1 = 14 March.
    EXPECT_EQ(next[1].second.RawDouble(), Day(2025, 3, 14));

    // The value as the query model receives it: the range ends and the count.
    EXPECT_EQ(ConditionDayCount(
                  Array({TVariant::FromDate(Day(2025, 3, 3)), TVariant::FromDate(Day(2025, 3, 11)), 7})),
              7);
    // A count typed as text is converted, and a missing value gives 0 instead of an error.
    EXPECT_EQ(ConditionDayCount(TVariant(QStringLiteral("5"))), 5);
    EXPECT_EQ(ConditionDayCount(TVariant()), 0);

    // Switching between the two keeps the count and its parameter.
    c->Item(0)->SetOperator(coNextNDays);
    c->Item(0)->SetOperator(coLastNDays);
    c->Item(0)->SetOperator(coNextNDays);
    auto switched = ParamsOf(c->Item(0));
    ASSERT_EQ(switched.size(), 3u);
    // Computed again from the kept count: 10 + 7 + 1 = 18 March. The count has to survive each
    // switch, because the range ends alone are dates and not the number that was entered.
    EXPECT_EQ(switched[1].second.RawDouble(), Day(2025, 3, 18));
    EXPECT_EQ(switched[2].first, QStringLiteral("Created_2"));
    EXPECT_EQ(switched[2].second.AsInteger(), 7);
}

TEST(Condition, ItemsOnOneFieldKeepTheirValuesApart) {
    TRef<TCondition> c = MakeRef<TCondition>();
    c->Where(QStringLiteral("Amount"), coGreaterThan, 10)
        ->And()
        ->Where(QStringLiteral("Amount"), coLessThan, 20);
    c->Where(QStringLiteral("Created"), coToday, TVariant())
        ->Where(QStringLiteral("Modified"), coToday, TVariant());
    TConditionItem* second = c->Item(1);
    EXPECT_EQ(ParamsOf(c->Item(0))[0].first, QStringLiteral("Amount_0"));
    // A second Amount_0 would clash with the first item's, so the later item puts its id into the
    // name.
    EXPECT_EQ(ParamsOf(second)[0].first, QStringLiteral("Amount_") + second->UID() + QStringLiteral("_0"));

    TRef<TParameters> bound = MakeRef<TParameters>();
    // Present beforehand with 0, so the 10 found later proves that an existing parameter is
    // filled, not doubled.
    bound->Add(QStringLiteral("Amount_0"), 0);
    c->ToParams(bound.get());
    // The caller's own parameter takes the first item's value; nothing of one item overwrites another's.
    EXPECT_EQ(bound->Count(), 6);
    EXPECT_EQ(bound->Value(QStringLiteral("Amount_0")).AsInteger(), 10);
    EXPECT_EQ(bound->Value(QStringLiteral("Amount_") + second->UID() + QStringLiteral("_0")).AsInteger(), 20);

    // A text written elsewhere may repeat a name; its values still go in apart.
    TRef<TCondition> read = MakeRef<TCondition>();
    read->FromString(QStringLiteral(R"([{"field":"A","params":[{"name":"A_0","value":1}]},)"
                                    R"({"field":"A","params":[{"name":"A_0","value":2}]}])"));
    TRef<TParameters> both = MakeRef<TParameters>();
    read->ToParams(both.get());
    ASSERT_EQ(both->Count(), 2);
    // Both items bring the name A_0. Looking it up by name finds the first value; the second is
    // read by position, so the test does not depend on the name it ends up with.
    EXPECT_EQ(both->Value(QStringLiteral("A_0")).AsInteger(), 1);
    EXPECT_EQ(both->Value(1).AsInteger(), 2);
    // A missing target list is reported as an error with its own message.
    EXPECT_EQ(ErrorOf([&] { read->ToParams(nullptr); }), QStringLiteral("ToParams needs a parameter list"));
}

TEST(Condition, ValueChecks) {
    TRef<TCondition> c = MakeRef<TCondition>();
    TRef<IConditionItem> item = c->Add();
    EXPECT_FALSE(item->ConditionNeedsValue()) << "no parameter at all";
    // The kinds of value that count as not filled in: empty text, the NoDate marker, a date of
    // zero, null and an unassigned variant.
    const TVariant empties[] = {TVariant(QString()), TVariant::FromDate(NoDate), TVariant::FromDate(0),
                                TVariant::Null(), TVariant()};
    for (const TVariant& empty : empties) {
        // The distance from the first element gives the row number for the failure text.
        SCOPED_TRACE(::testing::Message() << "row " << (&empty - &*std::begin(empties)));
        // Without this the values of earlier rows would stay on the item.
        item->ClearParams();
        item->AddParam(empty);
        EXPECT_TRUE(item->ConditionNeedsValue());
        EXPECT_TRUE(c->ConditionNeedsValue());
        // Having a value is not the opposite of needing one: the same empty parameter answers yes
        // to both.
        EXPECT_TRUE(item->ConditionHasValue());
    }
    item->SetMust(true);
    EXPECT_TRUE(c->MustConditionNeedsValue());
    // The item is still a must item and still empty, but hidden items are left out of the must and
    // visible checks and of the visible count.
    item->SetVisible(false);
    EXPECT_FALSE(c->MustConditionNeedsValue());
    EXPECT_FALSE(c->VisibleConditionNeedsValue());
    EXPECT_EQ(c->VisibleCount(), 0);

    TRef<IConditionItem> isNull = c->Add();
    isNull->SetOperator(coIsNull);
    // The empty parameter must not matter, because this operator takes no value; both questions
    // are answered no.
    isNull->AddParam(QString());
    EXPECT_FALSE(isNull->ConditionNeedsValue());
    EXPECT_FALSE(isNull->ConditionHasValue());
    // The condition holds two items, but the first is still hidden.
    EXPECT_EQ(c->VisibleCount(), 1);
}

TEST(Condition, ClearUpEmptyFieldsDropsItemsAndGroupsWithoutValues) {
    TRef<TCondition> c = MakeRef<TCondition>();
    c->Where(QStringLiteral("A"), coEqual, QString());
    // The chain moves into the bracket, but c still means the root, so the next OpenBracket makes
    // a second group beside this one, not inside it.
    c->OpenBracket()->Where(QStringLiteral("B"), coEqual, 5);
    c->OpenBracket()->Where(QStringLiteral("C"), coEqual, QString());
    TRef<IConditionItem> never = c->Add();
    // Made a group by setting the operator alone, so OpenBracket never gave it contents.
    never->SetOperator(coOpenBracket);
    c->ClearUpEmptyFields();
    // Four items become two: A has an empty value, and C's group goes because nothing in it is
    // left. B's group and the bare group stay.
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(c->Item(0)->SubCondition()->Item(0)->GetFieldName(), QStringLiteral("B"));
    EXPECT_EQ(c->Item(1)->GetOperator(), coOpenBracket) << "a group never opened stays";
}

TEST(Condition, TextFormReadsBackWithFreshUIDs) {
    TRef<TCondition> c = MakeRef<TCondition>();
    c->Where(QStringLiteral("Amount"), coBetween, Array({10, 20}));
    // The final true makes the comparison ignore case and appears as caseIns in the text.
    c->And()->Where(QStringLiteral("Name"), coEqual, QStringLiteral("x"), true);
    TConditionItem* name = c->Item(1);
    name->SetLabel(QStringLiteral("Name"));
    name->SetVisible(false);
    name->SetClassName(QStringLiteral("CUSTOMER"));
    // The "and" set earlier still holds, so the group is written with it. Its item takes no value,
    // which keeps any parameter name with a generated id out of the expected text.
    c->OpenBracket()->Where(QStringLiteral("Kind"), coIsNull, TVariant());

    const QString text = c->ToString();
    // Values at their default are left out: the first item has no bind, the Name item no operator
    // because it is coEqual, and visible is written only when false. The order of the keys
    // matters, since the whole text is compared.
    EXPECT_EQ(
        text,
        QStringLiteral(
            R"([{"operator":"between","field":"Amount","params":[{"name":"Amount_0","value":10},)"
            R"({"name":"Amount_1","value":20}]},{"bind":"and","dataClass":"CUSTOMER","field":"Name",)"
            R"("label":"Name","params":[{"name":"Name_0","value":"x"}],"visible":false,"caseIns":true},)"
            R"({"bind":"and","operator":"(","subCondition":[{"operator":"null","field":"Kind"}]}])"));

    TRef<TCondition> back = MakeRef<TCondition>();
    // Must disappear, because reading replaces the contents; otherwise the count below would be 4.
    back->Where(QStringLiteral("Old"), coEqual, 1);
    back->FromString(text);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->ToString(), text);
    EXPECT_EQ(back->Item(0)->GetOperator(), coBetween);
    // The text has no operator for this item, so coEqual comes from the default.
    EXPECT_EQ(back->Item(1)->GetOperator(), coEqual);
    EXPECT_TRUE(back->Item(1)->GetCaseIns());
    EXPECT_FALSE(back->Item(1)->GetVisible());
    EXPECT_EQ(back->Item(1)->GetLabel(), QStringLiteral("Name"));
    EXPECT_EQ(back->Item(1)->Value().AsString(), QStringLiteral("x"));
    EXPECT_EQ(back->Item(2)->SubCondition()->Item(0)->GetOperator(), coIsNull);
    EXPECT_EQ(back->Item(2)->SubCondition()->Level(), 1);
    for (int32_t i = 0; i < 3; ++i) {
        // Ids are not part of the text, so the items read back get new ones although both texts
        // are equal.
        EXPECT_NE(back->Item(i)->UID(), c->Item(i)->UID());
        EXPECT_EQ(back->Item(i)->UID().size(), 32);
    }
    // Reading a text counts as a change.
    EXPECT_TRUE(back->IsModified());

    TRef<TCondition> empty = MakeRef<TCondition>();
    // An empty condition is written as an empty object, not an empty array; the array form is
    // still accepted when reading and empties the condition.
    EXPECT_EQ(empty->ToString(), QStringLiteral("{}"));
    back->FromString(QStringLiteral("[]"));
    EXPECT_EQ(back->Count(), 0);
}

TEST(Condition, DamagedTextsAndUnknownOperatorsLeaveTheConditionAlone) {
    TRef<TCondition> c = MakeRef<TCondition>();
    // The contents at stake: each failed read below must leave exactly this item in place.
    c->Where(QStringLiteral("Keep"), coEqual, 1);
    const QString before = c->ToString();
    // Each row pairs an input with the start of its error. In the "roughly" row a good item A
    // stands before the bad one, so a reader that added items as it went would leave A behind.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(R"([{"field":"A",)"), QStringLiteral("Invalid JSON text")},
        {QStringLiteral("not json"), QStringLiteral("Invalid JSON text")},
        {QStringLiteral(R"({"field":"A"})"),
         QStringLiteral("Invalid condition text: an array of condition items was expected")},
        {QStringLiteral(R"({"items":5})"), QStringLiteral("Invalid JSON text: a list was expected, not a number")},
        {QStringLiteral(R"([5])"), QStringLiteral("Invalid JSON text: an object was expected, not a number")},
        {QStringLiteral(R"([{"field":"A","params":5}])"),
         QStringLiteral("Invalid JSON text: a list was expected, not a number")},
        {QStringLiteral(R"([{"field":"A","subCondition":{"field":"B"}}])"),
         QStringLiteral("Invalid JSON text: a list was expected, not an object")},
        {QStringLiteral(R"([{"field":"A"},{"operator":"roughly","field":"B"}])"),
         QStringLiteral("'roughly' is not a valid condition operator")},
        {QStringLiteral(R"([{"subCondition":[{"operator":"<>"}]}])"),
         QStringLiteral("'<>' is not a valid condition operator")},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The init capture gives the text a name of its own, because C++17 does not let a lambda
        // capture a structured binding directly.
        const QString message = ErrorOf([&c, &json = text] { c->FromString(json); });
        // Only the beginning is compared, so a message may go on with further detail.
        EXPECT_TRUE(message.startsWith(error)) << message.toStdString();
        EXPECT_EQ(c->ToString(), before);
    }
}

TEST(Condition, ModifiedFlagRunsFromTheRootInwards) {
    TRef<TCondition> root = MakeRef<TCondition>();
    // OpenBracket returns the interface, while the handlers are set and the pointers compared on
    // the class, hence the cast.
    auto* nested = dynamic_cast<TCondition*>(root->OpenBracket());
    auto* inner = dynamic_cast<TCondition*>(nested->OpenBracket());
    // Building the tree has already set the flag. Clearing it here means that a later true comes
    // from the change made inside.
    root->IsModified(false);
    std::vector<QString> calls;
    root->SetOnChange([&](TObject*) { calls.push_back(QStringLiteral("root")); });
    nested->SetOnChange([&](TObject*) { calls.push_back(QStringLiteral("nested")); });
    inner->SetOnChange([&](TObject* sender) {
        // Each handler receives the condition it was set on, even though the root's handler is
        // called first.
        EXPECT_EQ(sender, static_cast<TObject*>(inner));
        calls.push_back(QStringLiteral("inner"));
    });

    inner->Where(QStringLiteral("A"), coEqual, 1);
    // Adding an item may raise more than one round of calls, so only the last three are compared;
    // fewer than three would make end() - 3 invalid.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(
        std::vector<QString>(calls.end() - 3, calls.end()),
        (std::vector<QString>{QStringLiteral("root"), QStringLiteral("nested"), QStringLiteral("inner")}));
    EXPECT_TRUE(root->IsModified());

    calls.clear();
    // Clearing on the innermost condition works outwards as well, but silently.
    inner->IsModified(false);
    EXPECT_TRUE(calls.empty()) << "clearing calls no handler";
    EXPECT_FALSE(root->IsModified()) << "clearing reaches the root too";

    // A setter that changes nothing, and SetReference, raise nothing.
    TConditionItem* item = inner->Item(0);
    item->SetFieldName(QStringLiteral("A"));
    item->SetReference(true);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(root->IsModified());
    // A real change of one property gives one call per level: root, nested and inner make 3.
    item->SetLabel(QStringLiteral("a"));
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Condition, AssignCopiesItemsUIDsAndTheFlag) {
    TRef<TCondition> source = MakeRef<TCondition>();
    source->Where(QStringLiteral("A"), coIn, Array({1, 2}))
        ->OpenBracket()
        ->Where(QStringLiteral("B"), coLike, QStringLiteral("x%"));
    // Assign takes over the flag too, so a cleared source must leave the copy unmodified although
    // its items were just replaced.
    source->IsModified(false);
    TRef<TCondition> copy = MakeRef<TCondition>();
    int handled = 0;
    copy->SetOnChange([&](TObject*) { ++handled; });
    copy->Assign(source.get());
    // Filling the copy must not call the handler that was already set on it.
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(copy->IsModified());
    EXPECT_EQ(copy->ToString(), source->ToString());
    // Unlike the text form, Assign keeps the ids of the items.
    EXPECT_EQ(copy->Item(0)->UID(), source->Item(0)->UID());
    EXPECT_EQ(copy->Item(1)->SubCondition()->Item(0)->Level(), 1);

    // An item that outlives its condition no longer reaches back into it.
    TRef<IConditionItem> kept = copy->Get(0);
    copy = nullptr;
    // A label change would normally be reported to the owning condition. That one is gone, so the
    // item must have dropped its link, and it then reports level 0.
    kept->SetLabel(QStringLiteral("still fine"));
    EXPECT_EQ(kept->Level(), 0);
}

TEST(Condition, OtherBackEndsCarryTheTree) {
    TRef<TCondition> c = MakeRef<TCondition>();
    c->Where(QStringLiteral("Amount"), coBetween, Array({10, 20}))
        ->Or()
        ->OpenBracket()
        ->Where(QStringLiteral("Name"), coLike, QStringLiteral("a%"));
    // The same tree goes through XML as text and through the binary form.
    for (const TSerializationOptions options :
         {TSerializationOptions(soXML | soPreferText), TSerializationOptions(soBinary)}) {
        SCOPED_TRACE(options);
        TMemoryStream stream;
        ObjectToStream(c.get(), stream, options);
        // Writing leaves the position at the end, so reading has to start again from the
        // beginning.
        stream.SetPosition(0);
        TRef<TCondition> back = MakeRef<TCondition>();
        StreamToObject(stream, back.get(), options);
        // The bracketed item's parameter name contains its id, so equal texts also mean that this
        // name came through unchanged.
        EXPECT_EQ(back->ToString(), c->ToString());
    }
}
