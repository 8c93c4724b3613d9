// The records view's panel: source, fields and captions building its top-level views over record
// sets made in memory, its record targets, design mode, the delayed level select, its options and
// styles, the delayed actions and table views of its grid, and the rows it hands out a page at a
// time from the sets it reads in place.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>

namespace RecordsViewTests {
namespace {

// Adds short ways to build field lists and to reach the top-level views, which are the direct
// children of the view's root level. The base fixture shows a new view for each test and destroys
// it in TearDown, after the test's own local variables are gone.
class RecordsViewTest : public ShownRecordsViewTest {
protected:

    // Builds a field list as a script would pass it: an array of attributes with the given names,
    // each captioned "<name> caption" by Attribute.
    static TVariant ListOf(std::initializer_list<const char*> ANames) {
        TVariant list = TVariant::CreateArray(varVariant, 0, int32_t(ANames.size()) - 1);
        int32_t i = 0;
        for (const char* name : ANames) {
            TRef<TUIAttribute> attribute = Attribute(QString::fromLatin1(name));
            // The variant array may be used long after this function returns, so a reference to
            // each attribute is kept in the shared list.
            fKeep.push_back(attribute);
            list.PutElement(i++, Of(attribute.get()));
        }
        return list;
    }
    // Counts the direct children of the root level; views of details further down are not
    // included.
    int32_t TopLevels() const { return fView->RootLevel()->SubLevels().Count(); }
    TDataRecordsView_Level* Top(int32_t AIndex) const { return fView->RootLevel()->SubLevels().Get(AIndex); }

    // Shared by the tests of this class and not emptied between them, so the attributes live until
    // the program ends.
    static inline std::vector<TRef<TUIAttribute>> fKeep;
};

// ----- source and fields -----

TEST_F(RecordsViewTest, FieldsAfterSourceChangeNothingUntilTheSourceIsUnassigned) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    ASSERT_EQ(TopLevels(), 1);
    // Thrown gives the text of the exception, or "none" when nothing was raised. The failed call
    // must leave no trace: the fields stay empty and the one view built from the source stays.
    EXPECT_EQ(Thrown([&] { fView->SetFields(ListOf({"NAME"})); }),
              QStringLiteral("RecordsView.Fields cannot be set after RecordsView.Source. If you need to change "
                             "RecordsView.Fields property, set RecordsView.Source to undefined first."));
    EXPECT_TRUE(fView->Fields().IsEmpty());
    EXPECT_EQ(TopLevels(), 1);
    // An unassigned source on a view without fields clears its views: the fields can be set.
    fView->SetSource(TVariant());
    EXPECT_EQ(TopLevels(), 0);
    EXPECT_EQ(Thrown([&] { fView->SetFields(ListOf({"NAME"})); }), QStringLiteral("none"));
    ASSERT_EQ(TopLevels(), 1);
    // The new view has one column, from the field list, and not the two that the earlier set gave:
    // nothing of the old source is left.
    EXPECT_EQ(Top(0)->Structure()->Columns.size(), 1u);
}

TEST_F(RecordsViewTest, TwoFieldListsGiveTwoViewsWithTabs) {
    // An array whose elements are field lists makes one view per list, and the stacked widget gets
    // one page for each. A flat list of attributes would make a single view.
    fView->SetFields(Array({ListOf({"A", "B"}), ListOf({"C"})}));
    ASSERT_EQ(TopLevels(), 2);
    EXPECT_EQ(Top(0)->Structure()->Columns.size(), 2u);
    EXPECT_EQ(Top(1)->Structure()->Columns.size(), 1u);
    EXPECT_EQ(fView->Views()->count(), 2);
    // Tabs need captions: without them none show.
    EXPECT_FALSE(fView->LevelTabs()->isVisible());
    fView->SetCaptions(Array({TVariant("First"), TVariant("Second")}));
    EXPECT_TRUE(fView->LevelTabs()->isVisible());
    EXPECT_EQ(fView->LevelTabs()->tabText(1), QStringLiteral("Second"));
}

TEST_F(RecordsViewTest, ASecondSourceReinitialisesAndKeepsTheActiveTab) {
    TRef<TTestRecords> a = NewSet({{"ID"}, {"NAME"}}, 2), b = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Array({Of(a.get()), Of(b.get())}));
    ASSERT_EQ(TopLevels(), 2);
    fView->RootLevel()->SetActiveLevelIndex(1);
    // The second view is active, so the focused data view is the one over the set with 3 records.
    EXPECT_EQ(fView->GetFocusedDataView()->RecordCount(), 3);
    TRef<TTestRecords> c = NewSet({{"ID"}, {"NAME"}}, 4), d = NewSet({{"ID"}, {"NAME"}}, 5);
    // A second pair of sets is given without clearing the first. The record counts differ among
    // the four sets, so the 5 expected below proves both that the new data is shown and that the
    // second tab is still the active one.
    fView->SetSource(Array({Of(c.get()), Of(d.get())}));
    ASSERT_EQ(TopLevels(), 2);
    EXPECT_EQ(fView->RootLevel()->ActiveLevelIndex(), 1);
    EXPECT_EQ(fView->Views()->currentIndex(), 1);
    EXPECT_EQ(fView->GetFocusedDataView()->RecordCount(), 5);
}

TEST_F(RecordsViewTest, ThreeSetsOnTwoViewsAddOneAndNullKeepsTheViews) {
    fView->SetFields(Array({ListOf({"ID", "NAME"}), ListOf({"ID"})}));
    TRef<TTestRecords> a = NewSet({{"ID"}, {"NAME"}}, 2), b = NewSet({{"ID"}, {"NAME"}}, 3),
                       c = NewSet({{"ID"}, {"NAME"}, {"MORE"}}, 4);
    // The pointer is kept to show that the views made from the fields are reused for the first
    // sets and not built again; a rebuild with the same columns would otherwise go unnoticed.
    TDataRecordsView_Level* first = Top(0);
    fView->SetSource(Array({Of(a.get()), Of(b.get()), Of(c.get())}));
    ASSERT_EQ(TopLevels(), 3);
    EXPECT_EQ(Top(0), first);
    EXPECT_EQ(Top(0)->DataView()->RecordCount(), 2);
    EXPECT_EQ(Top(1)->DataView()->RecordCount(), 3);
    EXPECT_EQ(Top(2)->DataView()->RecordCount(), 4);
    // The third view's columns come from its set's fields.
    EXPECT_EQ(Top(2)->Structure()->Columns.size(), 3u);
    EXPECT_EQ(Top(0)->DataView()->Model()->DisplayText(1, Top(0)->Structure()->Columns[1].get()),
              QStringLiteral("NAME 1"));
    // On a view with fields, an unassigned source or null leaves the views and their rows in
    // place. A view without fields behaves differently and drops its views on an unassigned
    // source.
    for (const TVariant& none : {TVariant(), TVariant::Null()}) {
        fView->SetSource(none);
        ASSERT_EQ(TopLevels(), 3);
        EXPECT_EQ(Top(1)->DataView()->RecordCount(), 3);
    }
}

TEST_F(RecordsViewTest, ASetAddedAfterAClearShowsWhatTheFieldsName) {
    fView->SetFields(ListOf({"ID", "NAME"}));
    // Clear removes the views but not the field list. The list then no longer builds the columns;
    // it decides which of the set's own columns are visible, so MORE is there but hidden.
    fView->Clear();
    ASSERT_EQ(TopLevels(), 0);
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}, {"MORE"}}, 2);
    fView->SetSource(Of(set.get()));
    ASSERT_EQ(TopLevels(), 1);
    QStringList columns;
    for (const auto& column : Top(0)->Structure()->Columns)
        columns << column->Name() + (column->IsVisible() ? QString() : QStringLiteral("(hidden)"));
    EXPECT_EQ(columns, (QStringList{"ID", "NAME", "MORE(hidden)"}));
    EXPECT_TRUE(Top(0)->GridView()->isColumnHidden(2));
    // The columns are the set's own: the hidden one holds its values too.
    EXPECT_EQ(Top(0)->DataView()->Model()->index(1, 2).data().toString(), QStringLiteral("MORE 1"));
    EXPECT_EQ(Top(0)->DataView()->Model()->index(1, 1).data().toString(), QStringLiteral("NAME 1"));
}

// Money shows as its editor shows it, with separators and two places; a Yes/No is a check, held
// as a Boolean or as the server's text, and no text of its own.
TEST_F(RecordsViewTest, MoneyShowsAsItsEditorAndAYesNoAsACheck) {
    TRef<TTestRecords> set = NewSet({{"PRICE", dtCurrency}, {"AVAILABLE", dtBoolean}}, 5);
    // Each pair holds the price and the Yes/No of one row. The values cover a plain amount, zero,
    // rounding, no value and a negative amount, and for the check both texts, both Booleans and no
    // value.
    const std::pair<TVariant, TVariant> rows[] = {
        {TVariant(1299.5), TVariant(QStringLiteral("T"))}, {TVariant(0.0), TVariant(QStringLiteral("F"))},
        {TVariant(1234567.891), TVariant(true)},          {TVariant(), TVariant(false)},
        {TVariant(-3.0), TVariant()},
    };
    // NewSet fills fields that are not integers with texts such as "PRICE 0", so both values of
    // each row are replaced before the set becomes the source.
    for (int32_t r = 0; r < 5; ++r) {
        set->Get(r)->InternalSetValueByIndex(0, rows[r].first, false);
        set->Get(r)->InternalSetValueByIndex(1, rows[r].second, false);
    }
    fView->SetSource(Of(set.get()));
    TRecordsViewModel* model = Top(0)->DataView()->Model();
    ASSERT_EQ(model->rowCount(), 5);
    // 1234567.891 is rounded to two places. Zero is a value and shows as "0.00", whereas a missing
    // price shows nothing.
    const char* money[] = {"1,299.50", "0.00", "1,234,567.89", "", "-3.00"};
    // A missing Yes/No, in the last row, gives no check state at all. That is not the same as the
    // unchecked state of false and "F".
    const QVariant checks[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked, QVariant()};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(model->index(r, 0).data().toString(), QLatin1String(money[r]));
        EXPECT_EQ(model->index(r, 1).data().toString(), QString());
        EXPECT_EQ(model->index(r, 1).data(Qt::CheckStateRole), checks[r]);
        // The price column must not offer a check state, or an item view would draw a check box
        // beside the amount.
        EXPECT_FALSE(model->index(r, 0).data(Qt::CheckStateRole).isValid());
    }
}

TEST_F(RecordsViewTest, ASourceWithoutStructureRaises) {
    // The source holds bare values without field names, and no field list was set, so there is
    // nothing to take columns from. The whole message is compared, line breaks included.
    EXPECT_EQ(Thrown([&] { fView->SetSource(Array({Array({TVariant(1), TVariant(2)})})); }),
              QStringLiteral("RecordsView initialization is not possible without view structure information.\r\n"
                             "If RecordsView.Source property is not a Records object, please specify view structure "
                             "uisng RecordsView.Fields property."));
}

TEST_F(RecordsViewTest, ValueArraysAndAttributeListsShowUnderFieldLists) {
    fView->SetFields(Array({ListOf({"CODE", "TEXT"}), ListOf({"CODE", "TEXT"})}));
    // The attributes are added as TEXT, then CODE, the reverse of the field list. Reading them by
    // position would swap the two columns, so the checks below can tell a match by name from one
    // by position.
    TRef<TUIAttributes> attributes = MakeRef<TUIAttributes>();
    attributes->Add(QStringLiteral("TEXT"), TVariant("from attributes"));
    attributes->Add(QStringLiteral("CODE"), TVariant("c2"));
    // Each view's rows: value arrays for the first, an attribute list for the second.
    fView->SetSource(Array({Array({Array({TVariant("c0"), TVariant("t0")}), Array({TVariant("c1")})}),
                            Array({Of(attributes.get())})}));
    TRecordsViewModel* values = Top(0)->DataView()->Model();
    ASSERT_EQ(values->rowCount(), 2);
    // An array's elements are the columns in order; a short array leaves the rest blank.
    EXPECT_EQ(values->index(0, 1).data().toString(), QStringLiteral("t0"));
    // The second row has one value for two columns: "c1" goes to the first, and the second shows
    // an empty text and raises nothing.
    EXPECT_EQ(values->index(1, 0).data().toString(), QStringLiteral("c1"));
    EXPECT_EQ(values->index(1, 1).data().toString(), QString());
    // An attribute row under explicit fields is read by column name.
    TRecordsViewModel* named = Top(1)->DataView()->Model();
    EXPECT_EQ(named->index(0, 1).data().toString(), QStringLiteral("from attributes"));
    EXPECT_EQ(named->index(0, 0).data().toString(), QStringLiteral("c2"));
    EXPECT_EQ(named->headerData(1, Qt::Horizontal).toString(), QStringLiteral("TEXT caption"));
}

// ----- captions -----

TEST_F(RecordsViewTest, Captions) {
    // Captions belong to views that exist already, so setting them on a new panel without fields
    // raises.
    EXPECT_EQ(Thrown([&] { fView->SetCaptions(TVariant("x")); }),
              QStringLiteral("RecordsView.Captions cannot be set before setting RecordsView.Fields."));
    fView->SetFields(Array({ListOf({"A"}), ListOf({"B"})}));
    // A single text is taken as the caption of the first view, and the second stays without one.
    // One caption is enough to bring up the tabs.
    fView->SetCaptions(TVariant("Only"));
    EXPECT_EQ(Top(0)->Caption(), QStringLiteral("Only"));
    EXPECT_EQ(Top(1)->Caption(), QString());
    EXPECT_TRUE(fView->ShowLevelTabsAlways());
    EXPECT_TRUE(fView->LevelTabs()->isVisible());
    // The captions are applied one after another. "X" is the third for two views and raises, but
    // "One" and "Two" are in place by then, so a failed call is not rolled back.
    EXPECT_EQ(Thrown([&] { fView->SetCaptions(Array({TVariant("One"), TVariant("Two"), TVariant("X")})); }),
              QStringLiteral("Caption \"X\" in RecordsView.Captions property does not have acoresponding records "
                             "view. Property RecordsView.Captions must match RecordsView.Fields."));
    // The captions before the failing one stay set.
    EXPECT_EQ(Top(0)->Caption(), QStringLiteral("One"));
    EXPECT_EQ(Top(1)->Caption(), QStringLiteral("Two"));
    EXPECT_EQ(fView->LevelTabs()->tabText(0), QStringLiteral("One"));
    // A caption has to be a text or an array. A number gets the message about an invalid value,
    // although its position would fit a view.
    EXPECT_EQ(Thrown([&] { fView->SetCaptions(Array({TVariant(5)})); }),
              QStringLiteral("RecordsView.Captions property value is invalid. Property RecordsView.Captions must "
                             "match RecordsView.Fields."));
    // An array in the place of a caption is taken as sub-captions. Three of them face two views
    // here, which raises a message of its own.
    EXPECT_EQ(Thrown([&] { fView->SetCaptions(Array({Array({}), Array({}), Array({})})); }),
              QStringLiteral("RecordsView.Captions cannot be set sub-caption because coresponding records view is "
                             "missing. Property RecordsView.Captions must match RecordsView.Fields."));
}

// ----- the panel -----

class TTarget : public IRecordTarget {
public:
    // The journal is not owned and has to outlive the target. Several targets write to the same
    // one, which is how their order is checked.
    TTarget(QStringList* AJournal, QString AName) : fJournal(AJournal), fName(std::move(AName)) {}
    // Notes the target's name and the record's value 1, for example "first NAME 0", or "-" when
    // the value is no record.
    void SetRecord(const TVariant& AValue) override {
        TRecord* record = TRecord::FromVariant(AValue);
        *fJournal << fName + QStringLiteral(" ") + (record ? V2Str(record->GetValueByIndex(1)) : QStringLiteral("-"));
    }
    void Disconnect() override { *fJournal << fName + QStringLiteral(" disconnect"); }
    // Reference counting is switched off, because the targets are local variables: a release must
    // not delete them. Their lifetime is therefore up to the test.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

private:
    QStringList* fJournal;
    QString fName;
};

TEST_F(RecordsViewTest, TargetsHearEveryFocusedRecordInOrderAndDisconnectLastFirst) {
    QStringList journal;
    TTarget first(&journal, QStringLiteral("first")), second(&journal, QStringLiteral("second")),
        gone(&journal, QStringLiteral("gone"));
    fView->RegisterTarget(&first);
    fView->RegisterTarget(&gone);
    fView->RegisterTarget(&second);
    // Taken out from between the other two before the first record gets the focus. The journal
    // must not mention this target, not even when the view disconnects its targets.
    fView->UnregisterTarget(&gone);
    // The journal is compared right after the moves, without running the event loop, so the
    // records have to be passed on at once.
    fView->Options().SetSelectionDelay(false);
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    fView->GotoFirst();
    fView->GotoNext();
    EXPECT_EQ(journal, (QStringList{"first NAME 0", "second NAME 0", "first NAME 1", "second NAME 1"}));
    journal.clear();
    // The view is destroyed here and not left to TearDown, because the targets and the journal are
    // locals that would be gone by then while the view still has to disconnect them.
    fView.reset();
    EXPECT_EQ(journal, (QStringList{"second disconnect", "first disconnect"}));
}

TEST_F(RecordsViewTest, DesignModeHidesTheGridAndPaintsTheName) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    fView->SetDesignMode(true);
    EXPECT_FALSE(fView->Grid()->isVisible());
    EXPECT_FALSE(fView->Grid()->isEnabled());
    // Draws the expected picture by hand, with the style's window colours, the view's font and the
    // name in the centre, and compares it pixel by pixel. A grid that still showed would make the
    // two differ.
    QImage expected(fView->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), TStyleColors::ToQColor(TStyleColors::Window));
        painter.setPen(TStyleColors::ToQColor(TStyleColors::WindowText));
        painter.setFont(fView->font());
        painter.drawText(expected.rect(), Qt::AlignCenter, QStringLiteral("Records View"));
    }
    // Both pictures are brought to the same format first, since images of different formats do not
    // compare as equal.
    EXPECT_EQ(fView->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    fView->SetDesignMode(false);
    EXPECT_TRUE(fView->Grid()->isVisible());
}

TEST_F(RecordsViewTest, LevelSelectFollowsASwitchOfViewsAfterTheDelay) {
    TRef<TTestRecords> a = NewSet({{"ID"}, {"NAME"}}, 2), b = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Array({Of(a.get()), Of(b.get())}));
    fView->SetCaptions(Array({TVariant("A"), TVariant("B")}));
    QStringList selects;
    // Writes the level's index and the number of its records, so "1:3" means the second view with
    // three records.
    fView->OnLevelSelect = [&](TDataRecordsView*, TDataRecordsView_Level* ALevel, TDataRecordsView_DataView*,
                               const TVariant& ARecords, const TVariant&) {
        selects << QStringLiteral("%1:%2").arg(ALevel->LevelIndex()).arg(TRecordsViewRecordsHelper::Count(ARecords));
    };
    QElapsedTimer clock;
    clock.start();
    // A switch by code starts the delay: nothing has been told yet, and the timer is pending.
    fView->LevelTabs()->setCurrentIndex(1);
    EXPECT_TRUE(selects.isEmpty());
    EXPECT_TRUE(fView->ViewChangeDelayTimer.Pending());
    QTRY_COMPARE_WITH_TIMEOUT(selects.size(), 1, 2000);
    // The lower limit proves that the select waited for the delay and did not simply come with the
    // next turn of the event loop.
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(selects.front(), QStringLiteral("1:3"));
    // With a mouse button held (a click on the tab) the select comes at once.
    selects.clear();
    // The expectation stands between press and release, and no event loop runs in between, so the
    // select must have come while the button was down. The release follows to leave no button held
    // for the next part.
    QTest::mousePress(fView->LevelTabs(), Qt::LeftButton, {}, fView->LevelTabs()->tabRect(0).center());
    EXPECT_EQ(selects, QStringList{"0:2"});
    QTest::mouseRelease(fView->LevelTabs(), Qt::LeftButton, {}, fView->LevelTabs()->tabRect(0).center());
    // An activation cancels a pending select.
    selects.clear();
    QStringList activations;
    fView->OnRecordActivate = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&) {
        activations << QStringLiteral("activate");
    };
    fView->LevelTabs()->setCurrentIndex(1);
    ASSERT_TRUE(fView->ViewChangeDelayTimer.Pending());
    fView->GotoFirst();
    fView->DoRecordActivate(fView->GetFocusedDataView());
    EXPECT_EQ(activations, QStringList{"activate"});
    EXPECT_FALSE(fView->ViewChangeDelayTimer.Pending());
    // Waits longer than the select took above, so that one which was merely late and not cancelled
    // would still be noticed.
    QTest::qWait(400);
    EXPECT_TRUE(selects.isEmpty());
}

TEST_F(RecordsViewTest, ClearTellsTheSelectHandlerThereIsNoRecord) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    int calls = 0;
    bool empty = false;
    fView->OnRecordSelect = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        ++calls;
        empty = TRecordsViewRecordHelper::IsEmpty(ARecord);
    };
    // Clearing must call the handler exactly once and with an empty record, so that a script can
    // drop what it shows for the last record. The views are gone afterwards, but the source is
    // still assigned.
    fView->Clear();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(empty);
    EXPECT_EQ(TopLevels(), 0);
    EXPECT_TRUE(fView->Source().IsInterface());
}

TEST_F(RecordsViewTest, ASafeSelectComesFromTheLoopAndSurvivesTheView) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    fView->SetSource(Of(set.get()));
    // The move comes before the handler is set, so that the selects counted below can only come
    // from the safe calls.
    fView->GotoLast();
    QStringList selects;
    fView->OnRecordSelect = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        selects << V2Str(TRecordsViewRecordHelper::Value(ARecord, 1));
    };
    // The call merely queues the select, so nothing has arrived when it returns. The event loop
    // run by the wait below then delivers the last record.
    fView->DoSelectedRecordSafe(fView->GetFocusedDataView());
    EXPECT_TRUE(selects.isEmpty());
    QTRY_COMPARE(selects, QStringList{"NAME 2"});
    // A view gone before the loop runs the select is not reached.
    fView->DoSelectedRecordSafe(fView->GetFocusedDataView());
    // The view goes while a select is still queued. The wait gives the loop time to run it; the
    // count stays at 1, and reaching a destroyed view would probably crash here.
    fView.reset();
    QTest::qWait(20);
    EXPECT_EQ(selects.size(), 1);
}

TEST_F(RecordsViewTest, FocusEventsWaitForTheRowsToSettle) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 5);
    fView->SetSource(Of(set.get()));
    QStringList focused;
    fView->OnRecordFocus = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        focused << V2Str(TRecordsViewRecordHelper::Value(ARecord, 1));
    };
    // A move by code is told at once.
    fView->GotoFirst();
    EXPECT_EQ(focused, QStringList{"NAME 0"});
    focused.clear();
    // Keys passing rows are told once, for the row they stop at.
    TcxGridTableViewEx* grid = fView->GetFocusedDataView()->GridView();
    grid->setFocus();
    QElapsedTimer clock;
    clock.start();
    // Two keys go from row 0 over row 1 to row 2. The single event expected later is for "NAME 2";
    // the row passed on the way is not told.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_TRUE(focused.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(focused.size(), 1, 2000);
    // The time is measured from before the first key, and the lower limit shows that the event
    // waited for the keys to stop.
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_EQ(focused, QStringList{"NAME 2"});
    // A clear of the data drops what is pending.
    QTest::keyClick(grid, Qt::Key_Down);
    // The key press before has left an event pending. Reloading drops it, and the wait that
    // follows is longer than the delay, so the count would rise to 2 if it were still alive.
    fView->ReloadFocusedData();
    QTest::qWait(600);
    EXPECT_EQ(focused.size(), 1);
}

TEST_F(RecordsViewTest, TheOptionsShapeTheTableViews) {
    // One option per case: Set changes the options, and Holds checks the table view that comes
    // out. The name is printed when a case fails.
    struct TCase {
        const char* Name;
        std::function<void(TDataRecordsViewOptions&)> Set;
        std::function<bool(TcxGridTableViewEx&)> Holds;
    };
    const TCase cases[] = {
        {"defaults",
         [](TDataRecordsViewOptions&) {},
         [](TcxGridTableViewEx& v) {
             return v.header()->isVisible() && v.GridLines() && v.selectionMode() == QAbstractItemView::ExtendedSelection &&
                    v.editTriggers() == QAbstractItemView::NoEditTriggers &&
                    v.selectionBehavior() == QAbstractItemView::SelectRows && !v.wordWrap();
         }},
        {"no header", [](TDataRecordsViewOptions& o) { o.SetShowHeader(false); },
         [](TcxGridTableViewEx& v) { return !v.header()->isVisible(); }},
        {"no grid lines", [](TDataRecordsViewOptions& o) { o.SetGridLines(false); },
         [](TcxGridTableViewEx& v) { return !v.GridLines(); }},
        {"single select", [](TDataRecordsViewOptions& o) { o.SetMultiSelect(false); },
         [](TcxGridTableViewEx& v) { return v.selectionMode() == QAbstractItemView::SingleSelection; }},
        {"persistent", [](TDataRecordsViewOptions& o) { o.SetPersistMultiSelect(true); },
         [](TcxGridTableViewEx& v) { return v.PersistentMultiSelect(); }},
        {"editable", [](TDataRecordsViewOptions& o) { o.SetReadOnly(false); },
         [](TcxGridTableViewEx& v) {
             // An editable view selects single cells, while a read-only one selects whole rows, as
             // the defaults case above checks.
             return v.editTriggers() != QAbstractItemView::NoEditTriggers &&
                    v.selectionBehavior() == QAbstractItemView::SelectItems;
         }},
        {"multiline", [](TDataRecordsViewOptions& o) { o.SetMultiline(true); },
         [](TcxGridTableViewEx& v) { return v.wordWrap() && !v.uniformRowHeights(); }}};
    for (const TCase& c : cases) {
        // Each case gets its own view, so that options do not add up. They are set before the
        // fields because later changes would give warnings; the check for no messages at the end
        // of the loop proves the order is right.
        TRecordingRecordsView view;
        c.Set(view.Options());
        view.SetFields(ListOf({"A", "B"}));
        view.show();
        ASSERT_NE(view.FocusedGridView(), nullptr) << c.Name;
        EXPECT_TRUE(c.Holds(*view.FocusedGridView())) << c.Name;
        EXPECT_TRUE(view.Messages.empty()) << c.Name;
    }
}

TEST_F(RecordsViewTest, SetFocusedAndSelectedRecords) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 600);
    fView->SetSource(Of(set.get()));
    // A record beyond the first page is handed out with the rows before it.
    fView->SetFocusedRecord(Of(set->Get(400)));
    EXPECT_EQ(fView->GetFocusedDataView()->GetFocusedRecordIndex(), 400);
    EXPECT_EQ(TRecord::FromVariant(fView->GetFocusedRecord()), set->Get(400));
    TRef<TTestRecords> other = NewSet({{"ID"}, {"NAME"}}, 1);
    // NewSet gave this record the ID "ID 0", which the shown set also has, and the search by ID
    // would have found it. With an ID of its own the record is unknown, and the focus has to stay
    // at 400.
    other->Get(0)->SetID(TVariant("elsewhere"));
    fView->SetFocusedRecord(Of(other->Get(0)));
    EXPECT_EQ(fView->GetFocusedDataView()->GetFocusedRecordIndex(), 400);
    fView->SetSelectedRecords(Array({Of(set->Get(2)), Of(set->Get(5))}));
    const TVariant selected = fView->GetSelectedRecords();
    ASSERT_EQ(selected.ArrayCount(), 2);
    // The selected records come back as the set's own objects and in the order of the rows: row 2,
    // then row 5.
    EXPECT_EQ(TRecord::FromVariant(selected.GetElement(1)), set->Get(5));
}

// ----- rows in pages, read in place -----

TEST_F(RecordsViewTest, RowsComeInPagesFromTheSetItself) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}, {"AGE", dtInteger}}, 1000);
    fView->SetSource(Of(set.get()));
    TDataRecordsView_DataView* view = fView->GetFocusedDataView();
    TRecordsViewModel* model = view->Model();
    // The view asks for pages as it needs them: never all rows at once.
    EXPECT_LT(model->rowCount(), 1000);
    // Rows are handed out in whole pages, so while the set is not exhausted the count is a
    // multiple of the page size.
    EXPECT_EQ(model->rowCount() % TRecordsViewModel::PageSize, 0);
    // The data view counts the records of the set, the model the rows handed out so far. The two
    // differ until the last page is fetched, so the model's row count must not be used as the
    // number of records.
    EXPECT_EQ(view->GetRecordCount(), 1000);
    EXPECT_TRUE(model->canFetchMore(QModelIndex()));
    // Fetches the rest as an item view does when it scrolls down. The loop ends when the model has
    // handed out the 1000 rows.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_EQ(model->index(999, 1).data().toString(), QStringLiteral("NAME 999"));
    EXPECT_EQ(model->index(999, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    // A change of a record shows without a copy; an added record adds a row.
    set->Get(3)->SetValueByIndex(1, TVariant("changed"));
    EXPECT_EQ(model->index(3, 1).data().toString(), QStringLiteral("changed"));
    // The new record is appended as number 1001, at index 1000. Focusing that index brings its row
    // into the model.
    set->Add()->SetValueByIndex(1, TVariant("new"));
    EXPECT_EQ(view->GetRecordCount(), 1001);
    view->SetFocusedRecordIndex(1000);
    EXPECT_EQ(model->index(1000, 1).data().toString(), QStringLiteral("new"));
    // An inserted record takes the focus; one deleted before the focused one moves it without a
    // reload.
    set->Insert(0, set->CreateRecord().get(), false, false)->SetValueByIndex(1, TVariant("first"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("first"));
    // The record was inserted at 0 and the focus, which was at 1000, follows it there.
    EXPECT_EQ(view->GetFocusedRecordIndex(), 0);
    // The set now holds 1002 records, and "new" is the last at 1001. Deleting row 1 ("NAME 0") and
    // then row 0 ("first") moves the focus to 1000 and then 999, still on "new", and leaves "NAME
    // 1" as the first row.
    view->SetFocusedRecordIndex(1001);
    set->Delete(1);
    set->Delete(0);
    EXPECT_EQ(view->GetRecordCount(), 1000);
    EXPECT_EQ(view->GetFocusedRecordIndex(), 999);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("NAME 1"));
    EXPECT_EQ(TRecord::FromVariant(view->FocusedRecord())->GetValueByIndex(1).AsString(), QStringLiteral("new"));
    // A set that goes away leaves an empty view.
    set = nullptr;
    // Nothing is checked after this. The test has given up its own reference to the set, and
    // unassigning the source and destroying the view have to run through without it.
    fView->SetSource(TVariant());
}

// ----- options and styles -----

TEST_F(RecordsViewTest, OptionDefaultsAndPairs) {
    TDataRecordsViewOptions& o = fView->Options();
    // Each entry is written so that true means the default holds: options that start switched on
    // stand as they are, those that start switched off are negated. The name tells which one
    // failed.
    const std::vector<std::pair<const char*, bool>> defaults = {
        {"builtinContextMenu", o.BuiltinContextMenu()}, {"gridLines", o.GridLines()},
        {"multiSelect", o.MultiSelect()},               {"readOnly", o.ReadOnly()},
        {"delete", o.CanDelete()},                      {"immediateEdit", o.AlwaysShowEditor()},
        {"details", o.ShowDetails()},                   {"header", o.ShowHeader()},
        {"selectDelayed", o.SelectionDelay()},          {"stateImages", o.ShowStateIndicatorImage()},
        {"lookupButtons", o.ShowLookupButtons().AsBoolean()}, {"justCommands", !o.BuiltinContextMenuWithJustCommands()},
        {"multiline", !o.Multiline()},                  {"indicator", !o.Indicator()},
        {"persist", !o.PersistMultiSelect()},           {"cellSelect", !o.CellSelect()},
        {"cellMultiSelect", !o.CellMultiSelect()},      {"singleExpand", !o.SingleExpand()},
        {"remove", !o.CanRemove()},                     {"checkbox", !o.SelectionWithCheckbox()},
        {"userAccess", !o.EnableUserAccess()}};
    for (const auto& [name, holds] : defaults)
        EXPECT_TRUE(holds) << name;
    EXPECT_EQ(o.MaxDetailsDepth(), 5);
    // Removing and deleting exclude each other: allowing to remove switches deleting off.
    // Switching deleting off once more must leave removing allowed.
    o.SetCanRemove(true);
    EXPECT_FALSE(o.CanDelete());
    o.SetCanDelete(false);
    EXPECT_FALSE(o.CanDelete());
    EXPECT_TRUE(o.CanRemove());
    // Making the view editable switches cell selection on. Going back to read-only does not switch
    // it off again, so the order of these calls matters to a script.
    o.SetReadOnly(false);
    EXPECT_TRUE(o.CellSelect());
    o.SetReadOnly(true);
    EXPECT_TRUE(o.CellSelect());
    o.SetBuiltinContextMenuWithJustCommands(true);
    EXPECT_FALSE(o.BuiltinContextMenu());
    // Neither fields nor source are set, so none of these changes comes too late and there is
    // nothing to warn about.
    EXPECT_TRUE(fView->Messages.empty());
}

TEST_F(RecordsViewTest, OptionsChangedTooLateWarn) {
    TDataRecordsViewOptions& o = fView->Options();
    fView->SetFields(ListOf({"ID", "NAME"}));
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 1);
    fView->SetSource(Of(set.get()));
    // Setting readOnly gives no warning even with fields and source in place, unlike the options
    // below.
    o.SetReadOnly(true);
    EXPECT_TRUE(fView->Messages.empty());
    o.SetGridLines(false);
    // Fields and source are both set, and each gives its own warning, the source's first. The
    // change is carried out all the same, as the check of GridLines below shows.
    ASSERT_EQ(fView->Messages.size(), 2u);
    EXPECT_EQ(fView->Texts(),
              (QStringList{"Cannot change RecordsView.options.gridLines after RecordsView.source property is set!",
                           "Cannot change RecordsView.options.gridLines after RecordsView.fields property is set!"}));
    EXPECT_EQ(fView->Messages[0].Kind, TDataRecordsView::mkWarning);
    EXPECT_EQ(fView->Messages[1].StackSize, 5);
    EXPECT_FALSE(o.GridLines());
    // The second value is the option's name as the message spells it. Multiline is off by default,
    // so its entry sets the value it has already and still has to warn: the warning does not
    // depend on a real change.
    const std::vector<std::pair<std::function<void()>, const char*>> keys = {
        {[&] { o.SetMultiline(false); }, "multiline"},
        {[&] { o.SetShowLookupButtons(TVariant(false)); }, "lookupButtons"},
        {[&] { o.SetShowStateIndicatorImage(false); }, "ShowStateIndicatorImage"},
        {[&] { o.SetMaxDetailsDepth(2); }, "maxDetailsDepth"},
        {[&] { o.SetAlwaysShowEditor(false); }, "immediateEdit"}};
    for (const auto& [set_, key] : keys) {
        // Emptied before each setter, so that the two messages counted belong to that option
        // alone.
        fView->Messages.clear();
        set_();
        ASSERT_EQ(fView->Messages.size(), 2u) << key;
        EXPECT_EQ(fView->Messages[0].Text,
                  QStringLiteral("Cannot change RecordsView.options.%1 after RecordsView.source property is set!")
                      .arg(QLatin1String(key)));
    }
    EXPECT_EQ(o.MaxDetailsDepth(), 2);
}

TEST_F(RecordsViewTest, OneCachedContentStylePerFontAndColours) {
    TDataRecordsViewStyles& styles = fView->Styles();
    const QString family = fView->font().family();
    TcxStyleEx* first = styles.GetContentStyle(family, 1, 1, RGBToColor(0x102030), RGBToColor(0xFFEEDD));
    // The family name is compared without regard to case, so the upper-case spelling gives the
    // very same style object.
    TcxStyleEx* again = styles.GetContentStyle(family.toUpper(), 1, 1, RGBToColor(0x102030), RGBToColor(0xFFEEDD));
    // A difference of one in the last colour is enough for a style of its own.
    TcxStyleEx* other = styles.GetContentStyle(family, 1, 1, RGBToColor(0x102030), RGBToColor(0xFFEEDC));
    TcxStyleEx* unnamed = styles.GetContentStyle(QString(), 0, 1, clDefault, clDefault);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(unnamed, styles.GetContentStyle(QString(), 0, 1, clDefault, clDefault));
    // Five requests have led to three styles: first and again share one, other has its own, and
    // the two requests without a family share the third.
    EXPECT_EQ(styles.ContentStyles().size(), 3u);
    EXPECT_TRUE(first->Font.bold());
    EXPECT_EQ(first->OriginalColor, RGBToColor(0xFFEEDD));
    // A font change reaches the cached styles.
    QFont font = fView->font();
    font.setPointSize(font.pointSize() + 3);
    // The cached styles are changed in place and not replaced, so pointers handed out earlier stay
    // valid and show the new size.
    fView->setFont(font);
    EXPECT_EQ(first->Font.pointSize(), font.pointSize());
    EXPECT_EQ(styles.ContentStyle().Font.pointSize(), font.pointSize());
    // A colour change reaches the background, content and cached styles as given and resolved.
    fView->SetColor(RGBToColor(0x123456));
    for (TcxStyleEx* style : {&styles.BackgroundStyle(), &styles.ContentStyle(), first, other}) {
        // The two cached styles were made with different background colours, and the view's colour
        // now replaces both. The colour is kept as it was given and also as a resolved QColor.
        EXPECT_EQ(style->OriginalColor, RGBToColor(0x123456));
        EXPECT_EQ(style->Color, QColor(0x12, 0x34, 0x56));
    }
}

// ----- delayed actions and the grid's table views -----

TEST(RecordsViewDelayAction, OfABurstOnlyTheLastRunsOneIntervalAfterIt) {
    TRecordsView_DelayAction action(500);
    QStringList ran;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    for (const char* name : {"first", "second", "third"}) {
        action.Run(&ran, [&ran, name] { ran << QLatin1String(name); }, false);
        // Read after each call, so that it ends up as the time of the third one, from which the
        // interval has to be counted.
        last = clock.elapsed();
        // The pause is shorter than the interval of 500 ms, so each new request finds the one
        // before still pending and replaces it.
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 1, 2000);
    EXPECT_EQ(ran, QStringList{"third"});
    // Shows that each request starts the interval again. Counted from the first request, the
    // action would run about 300 ms after the third. The 10 ms below the interval are room for
    // timer inaccuracy.
    EXPECT_GE(clock.elapsed() - last, 490);
    EXPECT_LT(clock.elapsed() - last, 1000);
}

TEST(RecordsViewDelayAction, RunAtOnceAndClear) {
    TRecordsView_DelayAction action(50);
    QStringList ran;
    // The values do not matter: the addresses serve to tell one caller from another.
    int caller = 0, other = 0;
    action.Run(&caller, [&] { ran << "pending"; }, false);
    // Running at once also drops the action that is pending. It must not come later either, which
    // the wait beyond the 50 ms interval checks.
    action.Run(&caller, [&] { ran << "now"; }, true);
    EXPECT_EQ(ran, QStringList{"now"});
    EXPECT_FALSE(action.Pending());
    QTest::qWait(100);
    EXPECT_EQ(ran, QStringList{"now"});
    action.Run(&caller, [&] { ran << "kept"; }, false);
    // Clearing takes effect just for the caller that asked for the action. Another caller's clear
    // leaves it pending, and it runs as planned.
    action.Clear(&other);
    EXPECT_TRUE(action.Pending());
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 2, 1000);
    action.Run(&caller, [&] { ran << "cleared"; }, false);
    action.Clear(&caller);
    QTest::qWait(100);
    EXPECT_EQ(ran, (QStringList{"now", "kept"}));
    {
        // Destroying the object with an action pending must drop the action. The wait after the
        // block gives a timer that was left behind the time to show itself.
        TRecordsView_DelayAction gone(10);
        gone.Run(&caller, [&] { ran << "never"; }, false);
    }
    QTest::qWait(50);
    EXPECT_EQ(ran.size(), 2);
}

TEST(RecordsViewGrid, OnlyTheOuterLockEndsTheUpdate) {
    TcxGridTableViewEx view;
    {
        TSmartGridViewUpdateLock outer(&view);
        // UpdateLocked tells whether this lock is the one that began the update. The inner lock
        // finds an update running already and gives false, so its end must not end the update.
        EXPECT_TRUE(outer.UpdateLocked());
        {
            TSmartGridViewUpdateLock inner(&view);
            EXPECT_FALSE(inner.UpdateLocked());
        }
        EXPECT_TRUE(view.IsUpdateLocked());
        outer.Unlock();
        EXPECT_FALSE(view.IsUpdateLocked());
        // A second unlock does nothing, as this lock has already given up its update. The update
        // started next belongs to somebody else, and the end of the block must leave it alone.
        outer.Unlock();
        view.BeginUpdate();
    }
    // The outer lock's end after its explicit unlock leaves an update of another caller running.
    EXPECT_TRUE(view.IsUpdateLocked());
    // The update begun by hand has to be ended by hand; one call is enough, which shows that no
    // lock is left counted.
    view.EndUpdate();
    EXPECT_FALSE(view.IsUpdateLocked());
}

TEST_F(RecordsViewTest, SpaceTogglesARowInPersistentMultiSelectAndTypesNothing) {
    // Set before the fields, because the table view takes over this option when it is made.
    fView->Options().SetPersistMultiSelect(true);
    fView->SetFields(ListOf({"A"}));
    // The outer array lists the sources, the next one the rows, and the innermost the values of a
    // row: one source with two rows of one value.
    fView->SetSource(Array({Array({Array({TVariant("a0")}), Array({TVariant("a1")})})}));
    TcxGridTableViewEx* grid = fView->FocusedGridView();
    ASSERT_TRUE(grid->PersistentMultiSelect());
    grid->setFocus();
    fView->GotoFirst();
    // Moving to the first row may have selected it. Starting from no selection makes the first
    // blank select the row and the second one take it back.
    grid->selectionModel()->clearSelection();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(fView->GetSelectedRecords().ArrayCount(), 1);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(fView->GetSelectedRecords().ArrayCount(), 0);
    // Keyboard search would have moved to a row starting with a blank; the focus stays.
    EXPECT_EQ(fView->GetFocusedDataView()->GetFocusedRecordIndex(), 0);
}

// ----- gallery -----

TEST(Gallery, RecordsView) {
    // One picture is saved for the light and one for the dark style. The style is set before the
    // view is made, so that the view is built with its colours.
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        // The set starts without rows, as the pictures need readable people and not the generated
        // texts; the rows are added by hand below.
        TRef<TTestRecords> people = NewSet({{"NAME"}, {"CITY"}, {"AGE", dtInteger}}, 0);
        const char* rows[][2] = {{"Ann Berger", "Graz"},   {"Bob Novak", "Ljubljana"}, {"Cleo Marin", "Trieste"},
                                 {"Dan Horvat", "Maribor"}, {"Eva Kranjc", "Celje"},    {"Fritz Moser", "Linz"}};
        for (const auto& [index, label] : {std::pair{0, "Name"}, {1, "City"}, {2, "Age"}})
            people->__Fields()->Get(index)->SetLabel(QString::fromLatin1(label));
        int32_t age = 31;
        for (const auto& row : rows) {
            TRecord* record = people->Add();
            record->InternalSetValueByIndex(0, QString::fromLatin1(row[0]), false);
            record->InternalSetValueByIndex(1, QString::fromLatin1(row[1]), false);
            record->InternalSetValueByIndex(2, age, false);
            // The ages run from 31 in steps of 7 up to 66 for the sixth row, so the right-aligned
            // number column shows different values.
            age += 7;
        }
        TRef<TTestRecords> orders = NewSet({{"ID"}, {"NAME"}}, 3);
        TDataRecordsView view;
        view.resize(460, 200);
        view.SetSource(Array({Of(people.get()), Of(orders.get())}));
        view.SetCaptions(Array({TVariant("People"), TVariant("Orders")}));
        view.show();
        view.GotoFirst();
        // Puts the focus on the second row, so that the picture shows a focused row between
        // ordinary ones.
        view.GotoNext();
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("records-view"), dark, view);
    }
    // The loop ends with the dark style, and the theme is shared by the whole process. It goes
    // back to light so that later tests do not depend on this one.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
} // namespace RecordsViewTests
