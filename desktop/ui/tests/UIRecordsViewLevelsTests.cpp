// The records view's levels and data views over record sets and value arrays made in memory: level
// ids and names, the grid-view settings, tabs, widths and best fit, the set's events as the record
// model raises them, state images and cell styles; the grouping, sorting, summary and filter trees
// and how a level applies them to its rows, group rows and footers.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "Common/Common.Condition.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>

namespace RecordsViewTests {
namespace {

// Each test starts with a shown, empty recording view. Tests that need options in force before the
// fields arrive, or several settings side by side, build a local view instead and use the fixture
// just for ListOf.
class RecordsViewLevelsTest : public ::testing::Test {
protected:
    // The view is shown because a child widget counts as visible to Qt only when its parents are,
    // and tests such as the footer's check isVisible and grab what is drawn.
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
    }
    // The view goes first, while fKeep still holds the attributes its columns were made from; only
    // then are those references dropped.
    void TearDown() override {
        fView.reset();
        fKeep.clear();
    }

    // Attributes by name, each with a width when one is given after a colon.
    TVariant ListOf(std::initializer_list<const char*> ANames, TDataClassField::DataType AType = dtVarString) {
        // The upper bound is inclusive, hence size minus one: three specs give an array indexed 0
        // to 2.
        TVariant list = TVariant::CreateArray(varVariant, 0, int32_t(ANames.size()) - 1);
        int32_t i = 0;
        for (const char* spec : ANames) {
            // "Fixed:10" splits into a name and a width, while "Blank" gives one part, so SetWidth
            // is not called and the attribute keeps the width it was made with.
            const QStringList parts = QString::fromLatin1(spec).split(u':');
            TRef<TUIAttribute> attribute = Attribute(parts[0], AType);
            if (parts.size() > 1) attribute->SetWidth(parts[1]);
            // The reference outlives the loop, and the position is useful too: a test can reach
            // the attribute of the first spec as fKeep[0]. A second ListOf call appends, so its
            // attributes follow those of the first.
            fKeep.push_back(attribute);
            list.PutElement(i++, Of(attribute.get()));
        }
        return list;
    }
    // The root is not a view itself; the views are its sublevels, so index 0 is the first view.
    // Data and Grid below both go through here.
    TDataRecordsView_Level* Top(int32_t AIndex) const { return fView->RootLevel()->SubLevels().Get(AIndex); }
    TDataRecordsView_DataView* Data(int32_t AIndex = 0) const { return Top(AIndex)->DataView(); }
    TcxGridTableViewEx* Grid(int32_t AIndex = 0) const { return Top(AIndex)->GridView(); }
    // The texts a column shows, in row order, for the records the rows show.
    QStringList Column(int32_t AColumn, int32_t ALevel = 0) const {
        QStringList texts;
        // Works from record numbers to rows: VisibleRecords gives the records in row order after
        // sorting and filtering, and IndexOfRecord finds the cell of each. That makes the result
        // usable for checking both the order and the choice of rows.
        TRecordsViewModel* model = Data(ALevel)->Model();
        for (int32_t record : model->VisibleRecords())
            texts << model->IndexOfRecord(record, AColumn).data().toString();
        return texts;
    }

    // A set of NAME, CITY and AGE rows.
    static TRef<TTestRecords> People(std::initializer_list<std::tuple<const char*, const char*, int>> ARows) {
        // The column order is relied on throughout: 0 is NAME, 1 is CITY and 2 is AGE, and the
        // tests address cells and column settings by these numbers.
        TRef<TTestRecords> set = NewSet({{"NAME"}, {"CITY"}, {"AGE", dtInteger}}, 0);
        for (const auto& [name, city, age] : ARows) {
            TRecord* record = set->Add();
            record->InternalSetValueByIndex(0, QString::fromLatin1(name), false);
            record->InternalSetValueByIndex(1, QString::fromLatin1(city), false);
            record->InternalSetValueByIndex(2, age, false);
            // The status is put back after the values are written, so the rows do not start out as
            // freshly added records.
            record->SetStatus(usUnmodified);
        }
        return set;
    }
    static TRef<TTestRecords> SomePeople() {
        // The values are picked to tell rules apart. Names and cities mix upper and lower case, so
        // an order or a group that minded case would differ; the ages run in another order than
        // the names, and add up to 150. Records are numbered 0 (ann) to 4 (eva) whatever order the
        // rows take.
        return People({{"ann", "Graz", 30}, {"Bob", "linz", 40}, {"cleo", "graz", 20}, {"Dan", "Linz", 50},
                       {"eva", "Wien", 10}});
    }

    // References to the attributes made by ListOf, in the order of the specs, for as long as the
    // test runs.
    std::vector<TRef<TUIAttribute>> fKeep;
    // Declared after fKeep, so that even plain member destruction would take the view down before
    // the attributes.
    std::unique_ptr<TRecordingRecordsView> fView;
};

// ----- levels -----

TEST_F(RecordsViewLevelsTest, LevelIdsAndNamesOfTheGridObjects) {
    // Two sets in one source array make two levels side by side. Their ids differ in the last
    // number alone, and the names of the view, the page and the columns are built on the id, so
    // level 1 gives RecordView_0_1, then RecordView_0_1_View, then that with NAME appended.
    TRef<TTestRecords> a = NewSet({{"ID"}, {"NAME"}}, 1), b = NewSet({{"ID"}, {"NAME"}}, 1);
    fView->SetSource(Array({Of(a.get()), Of(b.get())}));
    EXPECT_EQ(fView->RootLevel()->LevelID(), QStringLiteral("RecordView"));
    EXPECT_EQ(Top(0)->LevelID(), QStringLiteral("RecordView_0_0"));
    EXPECT_EQ(Top(1)->LevelID(), QStringLiteral("RecordView_0_1"));
    EXPECT_EQ(Top(1)->Level(), 0);
    EXPECT_EQ(Grid(1)->objectName(), QStringLiteral("RecordView_0_1_View"));
    EXPECT_EQ(Grid(1)->Page()->objectName(), QStringLiteral("RecordView_0_1_Level"));
    EXPECT_EQ(Top(1)->ColumnName(1), QStringLiteral("RecordView_0_1_ViewNAME"));
    // The grid shows the level's page, and the page holds its view.
    EXPECT_EQ(fView->Views()->widget(1), Grid(1)->Page());
    // The focused grid view is that of the active level, so switching the level is enough to move
    // it from the first view to the second.
    fView->RootLevel()->SetActiveLevelIndex(1);
    EXPECT_EQ(fView->FocusedGridView(), Grid(1));
}

TEST_F(RecordsViewLevelsTest, TheOptionsBecomeTheTableViewsState) {
    // Each case changes the options of a fresh view and then asks the finished table view whether
    // the Qt properties came out as expected. A case with an empty Set checks the defaults:
    // read-only and without an indicator.
    struct TCase {
        const char* Name;
        std::function<void(TDataRecordsViewOptions&)> Set;
        std::function<bool(TcxGridTableViewEx&)> Holds;
    } cases[] = {
        {"read-only: no editing, incremental search",
         [](TDataRecordsViewOptions&) {},
         [](TcxGridTableViewEx& v) { return v.editTriggers() == QAbstractItemView::NoEditTriggers && v.IncrementalSearch(); }},
        {"editable: editing, no incremental search",
         [](TDataRecordsViewOptions& o) { o.SetReadOnly(false); },
         [](TcxGridTableViewEx& v) { return v.editTriggers() != QAbstractItemView::NoEditTriggers && !v.IncrementalSearch(); }},
        {"indicator: a branch area for it",
         [](TDataRecordsViewOptions& o) { o.SetIndicator(true); },
         [](TcxGridTableViewEx& v) { return v.Indicator() && v.rootIsDecorated() && v.indentation() > 0; }},
        {"no indicator: no branch area",
         [](TDataRecordsViewOptions&) {},
         [](TcxGridTableViewEx& v) { return !v.Indicator() && !v.rootIsDecorated() && v.indentation() == 0; }},
        {"auto height",
         [](TDataRecordsViewOptions& o) { o.SetMultiline(true); },
         [](TcxGridTableViewEx& v) { return v.wordWrap() && !v.uniformRowHeights(); }},
        {"single select",
         [](TDataRecordsViewOptions& o) { o.SetMultiSelect(false); },
         [](TcxGridTableViewEx& v) { return v.selectionMode() == QAbstractItemView::SingleSelection; }},
        {"no header, no lines",
         [](TDataRecordsViewOptions& o) {
             o.SetShowHeader(false);
             o.SetGridLines(false);
         },
         [](TcxGridTableViewEx& v) { return v.header()->isHidden() && !v.GridLines(); }},
    };
    for (const TCase& c : cases) {
        TRecordingRecordsView view;
        // The options are changed before SetFields, so they are already in place when the fields
        // give the view its grid.
        c.Set(view.Options());
        view.SetFields(ListOf({"A", "B"}));
        view.show();
        // This has to be an ASSERT because the next line dereferences the pointer. It ends the
        // whole test, not just the one case.
        ASSERT_NE(view.FocusedGridView(), nullptr) << c.Name;
        EXPECT_TRUE(c.Holds(*view.FocusedGridView())) << c.Name;
    }
}

TEST_F(RecordsViewLevelsTest, ACheckBoxOnEachRowShowsAndTogglesItsSelection) {
    TRecordingRecordsView view;
    view.Options().SetSelectionWithCheckbox(true);
    view.Options().SetIndicator(true);
    view.SetFields(ListOf({"A", "B"}));
    // The nesting is source, then view, then row, then cell: one view with three rows of two
    // cells.
    view.SetSource(Array({Array({Array({TVariant("a0"), TVariant("b0")}), Array({TVariant("a1"), TVariant("b1")}),
                                 Array({TVariant("a2"), TVariant("b2")})})}));
    view.resize(400, 200);
    view.show();
    TcxGridTableViewEx* grid = view.FocusedGridView();
    ASSERT_NE(grid, nullptr);
    // The box sits left of the indicator, each in a slot of its own.
    EXPECT_EQ(grid->indentation(), 2 * TcxGridTableViewEx::IndicatorWidth);
    TRecordsViewModel* model = grid->DataView()->Model();
    // Finds the centre of a row's box. The first cell starts two slots in, the box has the outer
    // slot and the indicator the inner one, so the middle of the box lies one and a half slots
    // left of the cell: with the cell at 2 widths, the box is centred at half a width.
    const auto box = [&](int ARow) {
        const QRect cell = grid->visualRect(model->index(ARow, 0));
        return QPoint(cell.x() - TcxGridTableViewEx::IndicatorWidth * 3 / 2, cell.center().y());
    };
    // Qt does not promise an order for the selected rows, so they are sorted before being
    // compared.
    const auto selected = [&] {
        QList<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    ASSERT_TRUE(grid->IsCheckBoxAt(box(0)));
    // One slot further right is the middle of the indicator, which must not count as the box.
    EXPECT_FALSE(grid->IsCheckBoxAt(box(0) + QPoint(TcxGridTableViewEx::IndicatorWidth, 0)));
    // Whatever row was selected when the view was shown is dropped, so the rows checked below come
    // from the clicks alone.
    grid->selectionModel()->clearSelection();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box(2));
    EXPECT_EQ(selected(), QList<int>({0, 2}));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // A checked box looks unlike an unchecked one.
    const QImage shot = grid->viewport()->grab().toImage();
    // A square of 12 pixels around the centre of row 0's box, which is checked. Shifting it down
    // by the distance between the two rows puts it on row 1's box, which is not, so the two cuts
    // differ by the mark and the row's look.
    const QRect area(box(0) - QPoint(6, 6), QSize(12, 12));
    EXPECT_NE(shot.copy(area), shot.copy(area.translated(0, box(1).y() - box(0).y())));
    // A second click takes the row out again; a double click on a box is two clicks.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box(0));
    EXPECT_EQ(selected(), QList<int>({2}));
    // Row 1 starts out unselected, so toggling it twice ends where it began and the selection is
    // still row 2. Were the second press of a double click lost, row 1 would stay selected.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, box(1));
    EXPECT_EQ(selected(), QList<int>({2}));
    // A click on the row itself selects as ever: that row alone.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(1, 1)).center());
    EXPECT_EQ(selected(), QList<int>({1}));
}

TEST_F(RecordsViewLevelsTest, TabsShowForCaptionsOnly) {
    // The cases pin down the rule. Two levels need one caption between them; a single level needs
    // a caption and the always flag; and without a caption the flag alone brings no tabs.
    struct TCase {
        const char* Name;
        int Levels;
        std::vector<const char*> Captions;
        bool Always;
        bool Tabs;
    } cases[] = {
        {"one uncaptioned", 1, {""}, false, false},
        {"two, one captioned", 2, {"First", ""}, false, true},
        {"two uncaptioned", 2, {"", ""}, true, false},
        {"one captioned", 1, {"Only"}, false, false},
        {"one captioned, always", 1, {"Only"}, true, true},
    };
    for (const TCase& c : cases) {
        TRecordingRecordsView view;
        view.SetShowLevelTabsAlways(c.Always);
        // One level can be given as a plain list of attributes; two are given as an array of such
        // lists.
        view.SetFields(c.Levels == 1 ? ListOf({"A"}) : Array({ListOf({"A"}), ListOf({"B"})}));
        view.show();
        for (int i = 0; i < c.Levels; ++i)
            view.RootLevel()->SubLevels().Get(i)->SetCaption(QString::fromLatin1(c.Captions[size_t(i)]));
        // The captions are set after the view is shown, so the tabs are worked out again here
        // before their visibility is read.
        view.RootLevel()->CalcTabApperance();
        EXPECT_EQ(view.LevelTabs()->isVisible(), c.Tabs) << c.Name;
    }
}

TEST_F(RecordsViewLevelsTest, AnActiveIndexOutOfRangeAndTheNearestSibling) {
    fView->SetFields(Array({ListOf({"A"}), ListOf({"B"}), ListOf({"C"})}));
    fView->RootLevel()->SetActiveLevelIndex(1);
    // With three levels the valid indexes are 0 to 2, so 3 is the first one past the end. A bad
    // index is ignored rather than clamped: level 1 stays active, and the stacked widget stays on
    // the same page.
    for (const int index : {-1, 3, 99}) {
        fView->RootLevel()->SetActiveLevelIndex(index);
        EXPECT_EQ(fView->RootLevel()->ActiveLevelIndex(), 1) << index;
        EXPECT_EQ(fView->Views()->currentIndex(), 1) << index;
    }
    // True looks forward and false looks back. The result is never null in these cases, so a
    // caller has to compare it with the starting level to notice that there was no sibling.
    EXPECT_EQ(Top(1)->GetNearestVisibleSibling(true), Top(2));
    EXPECT_EQ(Top(1)->GetNearestVisibleSibling(false), Top(0));
    // At either end the level itself is the last one reached.
    EXPECT_EQ(Top(2)->GetNearestVisibleSibling(true), Top(2));
    EXPECT_EQ(Top(0)->GetNearestVisibleSibling(false), Top(0));
}

TEST_F(RecordsViewLevelsTest, OnlyAutoWidthsAreFitted) {
    // Columns 0 and 1 ask for automatic width in different case, column 2 has no width and column
    // 3 a fixed one. All of them get the same long text, so a difference in the result comes from
    // the width setting and not from the content.
    fView->SetFields(ListOf({"AUTO:AUTO", "Lower:auto", "Blank", "Fixed:10", "Tail"}));
    const QString longText = QStringLiteral("a rather long text that does not fit a narrow column");
    fView->SetSource(Array({Array({Array({longText, longText, longText, longText, longText})})}));
    // Lets pending layout work run first, so that it cannot alter the widths after they have been
    // read or set below.
    QApplication::processEvents();
    TcxGridTableViewEx* grid = Grid();
    const int fixed = grid->columnWidth(3);
    // Just above the header's minimum: a smaller width could be raised by the header, and the
    // check that the blank column keeps exactly this width would then fail for the wrong reason.
    const int narrow = grid->header()->minimumSectionSize() + 4;
    // Columns 0 to 2 are narrowed so that a fit shows as growth. Column 3 is left alone and
    // compared with the width it had before.
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, narrow);
    Top(0)->ApplyBestFit();
    // Either spelling of "auto" fits the text; a blank width and a fixed one stay.
    const int textWidth = grid->fontMetrics().horizontalAdvance(longText);
    EXPECT_GE(grid->columnWidth(0), textWidth);
    EXPECT_GE(grid->columnWidth(1), textWidth);
    EXPECT_EQ(grid->columnWidth(2), narrow);
    EXPECT_EQ(grid->columnWidth(3), fixed);
}

TEST_F(RecordsViewLevelsTest, BlankDateTimesShowNothing) {
    fView->SetFields(ListOf({"WHEN"}, dtDateTime));
    // The first three rows are the ways a date can be blank: zero, the NoDate value and an empty
    // variant. The fourth is a real date with a time and shows that the column does print text
    // when it has some.
    fView->SetSource(Array({Array({Array({TVariant::FromDate(0)}), Array({TVariant::FromDate(NoDate)}),
                                   Array({TVariant()}), Array({TVariant::FromDate(45000.5)})})}));
    TRecordsViewModel* model = Data()->Model();
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(model->index(r, 0).data().toString(), QString()) << r;
    EXPECT_FALSE(model->index(3, 0).data().toString().isEmpty());
}

// ----- the data view -----

TEST_F(RecordsViewLevelsTest, ASourceThatIsNoListGivesNoRows) {
    fView->SetFields(ListOf({"A"}));
    // A number and a text stand for sources that cannot be walked as lists. InitView is called on
    // the level directly, and both counts must be zero: the one of the data view's records and the
    // one of its rows.
    for (const TVariant& source : {TVariant(5), TVariant("text")}) {
        Top(0)->InitView(source);
        EXPECT_EQ(Data()->RecordCount(), 0);
        EXPECT_EQ(Data()->GetRecordCount(), 0);
    }
}

TEST_F(RecordsViewLevelsTest, ChangesReloadOneCellUnlessTheViewWroteThem) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    TRecordsViewModel* model = Data()->Model();
    // The spy is attached after the source is loaded, so the signals of the first load are not
    // counted.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    set->Get(1)->SetValueByIndex(0, TVariant("Robert"));
    ASSERT_EQ(changed.count(), 1);
    // One cell: the column of the changed field.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model->index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model->index(1, 0));
    // The view's own writes do not come back; neither does a cell the view has no column for.
    Data()->SetDataLock(true);
    set->Get(2)->SetValueByIndex(0, TVariant("Cleo"));
    Data()->SetDataLock(false);
    EXPECT_EQ(changed.count(), 1);
    // Three reloads that have no cell to go to: a field without a column, a record number past the
    // five rows, and a row of -1. They must be ignored without a signal.
    Data()->LoadRecordFieldData(1, QStringLiteral("NOSUCH"));
    Data()->LoadRecordFieldData(99, QStringLiteral("NAME"));
    Data()->LoadFieldData(-1, 0, QString());
    EXPECT_EQ(changed.count(), 1);
    // A structure that reloads whole rows, or a change without a field name, reloads the row.
    Data()->LoadFieldData(2, 0, QString());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(1).toModelIndex(), model->index(2, 2));
}

TEST_F(RecordsViewLevelsTest, TheSetsEventsReachTheRows) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    std::vector<TVariant> inserted;
    fView->OnRecordInsert = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        inserted.push_back(ARecord);
    };
    // An insert appends a row, focuses it and tells the panel.
    TRecord* added = set->Add();
    added->SetValueByIndex(0, TVariant("Fritz"));
    EXPECT_EQ(Data()->GetRecordCount(), 6);
    EXPECT_EQ(Data()->GetFocusedRecordIndex(), 5);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(TRecord::FromVariant(inserted[0]), added);
    EXPECT_TRUE(Data()->Modified());
    // A delete takes its row, except while the view deletes rows itself.
    set->Delete(0);
    EXPECT_EQ(Data()->GetRecordCount(), 5);
    // The flag makes the view ignore the delete event, so the two sides part for a while: the set
    // goes from five records to four and the view still counts five.
    Data()->SetDeleting(true);
    set->Delete(0);
    Data()->SetDeleting(false);
    EXPECT_EQ(Data()->GetRecordCount(), 5);
    // A sort clears and reloads: the rows follow the set's new order.
    Data()->ReloadData();
    // The arguments are compared the wrong way round on purpose, B with A, which gives descending
    // names and so an order that differs from the one loaded.
    set->Sort([](TRecord* A, TRecord* B) { return V2Str(B->GetValueByIndex(0)).compare(V2Str(A->GetValueByIndex(0))); },
              true);
    EXPECT_TRUE(Data()->DataLoaded());
    EXPECT_EQ(Data()->GetRecordCount(), 4);
    EXPECT_EQ(Data()->Model()->index(0, 0).data().toString(), V2Str(set->Get(0)->GetValueByIndex(0)));
    // A set going away leaves nothing behind, and the view hears no more of it.
    TDataRecordsView_DataView* data = Data();
    static_cast<IOnRecordsDestroy*>(data)->OnRecordsDestroy(set.get());
    EXPECT_EQ(data->GetRecordCount(), 0);
    EXPECT_TRUE(data->Records().IsEmpty());
    set->Add();
    EXPECT_EQ(data->GetRecordCount(), 0);
}

// ----- trees -----

TEST_F(RecordsViewLevelsTest, SettingTreesFollowTheViews) {
    TRef<TTestRecords> a = SomePeople(), b = SomePeople();
    fView->SetSource(Array({Of(a.get()), Of(b.get())}));
    // One text groups the first view.
    fView->SetGrouping(TVariant("CITY"));
    ASSERT_EQ(fView->ViewGrouping()->SubGroupings.size(), 1u);
    EXPECT_EQ(Grid(0)->ColumnSettings(1).GroupIndex, 0);
    EXPECT_EQ(Grid(1)->ColumnSettings(1).GroupIndex, -1);
    // A second grouping replaces the first.
    fView->SetGrouping(TVariant("AGE"));
    EXPECT_EQ(Grid(0)->ColumnSettings(1).GroupIndex, -1);
    EXPECT_EQ(Grid(0)->ColumnSettings(2).GroupIndex, 0);
    // Grouping hides a column, so taking the grouping away has to show it again.
    EXPECT_FALSE(Grid(0)->isColumnHidden(1));
    fView->SetGrouping(TVariant());
    EXPECT_EQ(Grid(0)->ColumnSettings(2).GroupIndex, -1);
    // Two nested sorting lists sort two views, each ascending.
    fView->SetSorting(Array({Array({TVariant("NAME")}), Array({TVariant("AGE"), TVariant("CITY")})}));
    EXPECT_EQ(Grid(0)->ColumnSettings(0).SortIndex, 0);
    EXPECT_EQ(Grid(0)->ColumnSettings(0).SortOrder, TcxSortOrder::Ascending);
    EXPECT_EQ(Grid(1)->ColumnSettings(2).SortIndex, 0);
    EXPECT_EQ(Grid(1)->ColumnSettings(1).SortIndex, 1);
    // Minding case would put Bob and Dan ahead of ann, so this order shows that texts are compared
    // without it.
    EXPECT_EQ(Column(0, 0), QStringList({"ann", "Bob", "cleo", "Dan", "eva"}));
    EXPECT_EQ(Column(2, 1), QStringList({"10", "20", "30", "40", "50"}));
    // A summary named by its field is a footer sum.
    fView->SetSummary(TVariant("AGE"));
    EXPECT_TRUE(Grid(0)->FooterVisible());
    EXPECT_FALSE(Grid(1)->FooterVisible());
    // The sum is 30 + 40 + 20 + 50 + 10 over the five records.
    EXPECT_EQ(Data(0)->Model()->FooterText(2), QStringLiteral("150"));
    // Views made afterwards take the nodes at their index.
    TRef<TTestRecords> c = SomePeople();
    // The trees belong to the records view and not to a level, so the sorting given earlier is in
    // force on the first view without being set again.
    fView->SetSource(Array({Of(a.get()), Of(b.get()), Of(c.get())}));
    EXPECT_EQ(Grid(0)->ColumnSettings(0).SortIndex, 0);
}

TEST_F(RecordsViewLevelsTest, FilterTrees) {
    // Filters are matched to views by position, so with neither a source nor fields there is
    // nothing to match them to and the setter raises.
    EXPECT_EQ(Thrown([&] { fView->SetFilter(TVariant("x")); }),
              QStringLiteral("RecordsView.Filter cannot be set before setting RecordsView.Source or RecordsView.Fields."));
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    TRef<TFiltering> first = MakeRef<TFiltering>(), second = MakeRef<TFiltering>();
    first->SetField(QStringLiteral("CITY"));
    first->SetOperator(coEqual);
    // Upper case on purpose: it has to find both "Graz" (ann) and "graz" (cleo).
    first->SetValue(TVariant("GRAZ"));
    second->SetField(QStringLiteral("NAME"));
    // The first filter applies before the second, which has no view, raises.
    EXPECT_EQ(Thrown([&] { fView->SetFilter(Array({Of(first.get()), Of(second.get())})); }),
              QStringLiteral("RecordsView.Filter property at index 1 does not have acoresponding records view. Property "
                             "RecordsView.Filter must match RecordsView.Fields."));
    // Applying goes view by view and the error does not undo what was done before it. A caller
    // that catches the exception is left with the first view filtered.
    EXPECT_EQ(Column(0), QStringList({"ann", "cleo"}));
    // Elements that are no filters are skipped; none clears.
    fView->SetFilter(Array({TVariant(3)}));
    EXPECT_EQ(Column(0).size(), 5);
    fView->SetFilter(Of(first.get()));
    EXPECT_EQ(Column(0).size(), 2);
    fView->SetFilter(TVariant());
    EXPECT_EQ(Column(0).size(), 5);
}

// ----- applying them to a level -----

TEST_F(RecordsViewLevelsTest, GroupingAndSummariesOnALevel) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    // The unknown field in the middle is skipped with a message and takes no number, so NAME gets
    // group index 1 and not 2. Grouped columns are hidden, since their value moves to the group
    // row.
    fView->SetGrouping(Array({TVariant("CITY"), TVariant("NOSUCH"), TVariant("NAME")}));
    EXPECT_EQ(Grid()->ColumnSettings(1).GroupIndex, 0);
    EXPECT_EQ(Grid()->ColumnSettings(0).GroupIndex, 1);
    EXPECT_TRUE(Grid()->isColumnHidden(0));
    EXPECT_TRUE(Grid()->isColumnHidden(1));
    EXPECT_EQ(fView->Texts(), QStringList({"Grouping cannot be performed by field 'NOSUCH', because it is not present "
                                           "in RecordsView.fields property!"}));
    EXPECT_EQ(fView->Messages.back().StackSize, 5);
    // Group texts ignore case: Graz and graz are one group, and the groups are in order.
    TRecordsViewModel* model = Data()->Model();
    // Five records in three groups: Graz with ann and cleo, Linz with Bob and Dan, Wien with eva.
    // Under Graz the second grouping by NAME makes two further groups, hence the row count of 2.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("CITY label : Graz"));
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("CITY label : Wien"));
    // A summary at "group" groups after the grouping fields; one at "footer" shows its column.
    TRef<TSummaryItem> group = MakeRef<TSummaryItem>(), footer = MakeRef<TSummaryItem>();
    // Two summaries with different effects: the one at "group" makes its column a grouping column,
    // while the other names no position and so ends up in the footer.
    group->SetField(QStringLiteral("AGE"));
    group->SetPosition(QStringLiteral("group"));
    footer->SetField(QStringLiteral("NAME"));
    footer->SetKind(QStringLiteral("count"));
    fView->SetSummary(Array({Of(group.get()), Of(footer.get())}));
    // Drops the warning about the grouping above, so the texts read later come from the calls that
    // follow.
    fView->Messages.clear();
    // One grouping field remains, so CITY has index 0 and the summary's AGE follows with 1.
    fView->SetGrouping(Array({TVariant("CITY")}));
    EXPECT_EQ(Grid()->ColumnSettings(2).GroupIndex, 1);
    EXPECT_TRUE(Grid()->FooterVisible());
    fView->SetSummary(Array({Of(footer.get())}));
    EXPECT_FALSE(Grid()->isColumnHidden(0));
    // The count covers the records of the view, five, and not the three city groups.
    EXPECT_EQ(model->FooterText(0), QStringLiteral("5"));
    // An unknown summary field warns.
    fView->SetSummary(TVariant("NOSUCH"));
    EXPECT_TRUE(fView->Texts().contains(QStringLiteral(
        "Summary cannot be performed by field 'NOSUCH', because it is not present in RecordsView.fields property!")));
}

TEST_F(RecordsViewLevelsTest, GroupFootersAndGroupSummaries) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    TRef<TSummaryItem> sum = MakeRef<TSummaryItem>(), max = MakeRef<TSummaryItem>();
    sum->SetField(QStringLiteral("AGE"));
    sum->SetPosition(QStringLiteral("groupfooter"));
    max->SetField(QStringLiteral("AGE"));
    max->SetKind(QStringLiteral("max"));
    max->SetPosition(QStringLiteral("group"));
    // The summaries are set before the grouping here, and AGE still ends up behind CITY: the group
    // indexes are worked out afresh when the grouping arrives.
    fView->SetSummary(Array({Of(sum.get()), Of(max.get())}));
    fView->SetGrouping(TVariant("CITY"));
    TRecordsViewModel* model = Data()->Model();
    const QModelIndex graz = model->index(0, 0);
    // Both summaries group by AGE after CITY: Graz holds the groups of 20 (cleo) and 30 (ann),
    // then its footer with their sum; its row names the largest age.
    EXPECT_EQ(Grid()->ColumnSettings(2).GroupIndex, 1);
    // Two summaries on the same field make one AGE group level, not two. The three children are
    // the group of 20, the group of 30 and the footer row.
    ASSERT_EQ(model->rowCount(graz), 3);
    EXPECT_EQ(model->index(2, 2, graz).data().toString(), QStringLiteral("50"));
    // A footer row stands for no record, which the record role reports as -1. Code that maps rows
    // to records has to expect it.
    EXPECT_EQ(model->index(2, 2, graz).data(RecordIndexRole).toInt(), -1);
    EXPECT_TRUE(graz.data().toString().endsWith(QStringLiteral("(30)"))) << graz.data().toString().toStdString();
    const QModelIndex twenty = model->index(0, 0, graz);
    // Groups nest, so the record is a child of the AGE group inside the city. RecordOf and
    // IndexOfRecord must undo each other: cleo is record 2, although hers is the first data row
    // shown.
    EXPECT_EQ(model->RecordOf(model->index(0, 0, twenty)), 2);
    EXPECT_EQ(model->IndexOfRecord(2), model->index(0, 0, twenty));
}

TEST_F(RecordsViewLevelsTest, SortingOnALevel) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    TRef<TSortingItem> desc = MakeRef<TSortingItem>(), odd = MakeRef<TSortingItem>();
    desc->SetField(QStringLiteral("CITY"));
    desc->SetSort(QStringLiteral("DESC"));
    odd->SetField(QStringLiteral("NAME"));
    // A direction that is not known is not an error. The column keeps its place in the sorting,
    // index 1, but has no order and so does not affect the rows.
    odd->SetSort(QStringLiteral("sideways"));
    fView->SetSorting(Array({Of(desc.get()), Of(odd.get()), TVariant("NOSUCH")}));
    EXPECT_EQ(Grid()->ColumnSettings(1).SortOrder, TcxSortOrder::Descending);
    EXPECT_EQ(Grid()->ColumnSettings(0).SortOrder, TcxSortOrder::None);
    EXPECT_EQ(Grid()->ColumnSettings(0).SortIndex, 1);
    // Incremental search goes to the first sorted column, CITY, and not to the first column of the
    // grid.
    EXPECT_EQ(Grid()->IncrementalSearchColumn(), 1);
    EXPECT_EQ(fView->Texts(), QStringList({"Sorting cannot be performed by field 'NOSUCH', because it is not present "
                                           "in RecordsView.fields property!"}));
    // Cities descending ignoring case; within a city the set's order stays.
    EXPECT_EQ(Column(0), QStringList({"eva", "Bob", "Dan", "ann", "cleo"}));
    // The focused record keeps its focus when the rows are arranged again.
    Data()->SetFocusedRecordIndex(3);
    fView->SetSorting(TVariant("AGE"));
    EXPECT_EQ(Data()->GetFocusedRecordIndex(), 3);
    EXPECT_EQ(Data()->Model()->index(4, 0).data().toString(), QStringLiteral("Dan"));
}

TEST_F(RecordsViewLevelsTest, NumbersAndDatesSortByValueBlanksFirst) {
    // The ages are chosen so that sorting them as texts would fail: 100 would come before 64, 7
    // and 8. By value the order is 7, 8, 64, 100. One age and one date are blank.
    TRef<TTestRecords> set = NewSet({{"NAME"}, {"AGE", dtInteger}, {"BORN", dtDate}}, 0);
    const struct {
        const char* Name;
        TVariant Age;
        TVariant Born;
    } rows[] = {{"a", TVariant(8), TVariant::FromDate(EncodeDateTime(2020, 3, 1, 0, 0))},
                {"b", TVariant(64), TVariant::FromDate(EncodeDateTime(2019, 12, 31, 0, 0))},
                {"c", TVariant(7), TVariant::FromDate(EncodeDateTime(2021, 1, 5, 0, 0))},
                {"d", TVariant(100), TVariant()},
                {"e", TVariant(), TVariant::FromDate(EncodeDateTime(2020, 10, 10, 0, 0))}};
    for (const auto& row : rows) {
        TRecord* record = set->Add();
        record->InternalSetValueByIndex(0, QString::fromLatin1(row.Name), false);
        record->InternalSetValueByIndex(1, row.Age, false);
        record->InternalSetValueByIndex(2, row.Born, false);
        record->SetStatus(usUnmodified);
    }
    fView->SetSource(Of(set.get()));
    const struct {
        const char* Sorting;
        // Blanks count as the smallest value, so they lead when ascending and close the list when
        // descending; the DESC lists are the exact reverse of the others. For AGE that is e
        // (blank), c, a, b, d.
        QStringList Names;
    } cases[] = {{"AGE", {"e", "c", "a", "b", "d"}},
                 {"AGE DESC", {"d", "b", "a", "c", "e"}},
                 {"BORN", {"d", "b", "a", "e", "c"}},
                 {"BORN DESC", {"c", "e", "a", "b", "d"}}};
    for (const auto& c : cases) {
        const QStringList parts = QString::fromLatin1(c.Sorting).split(u' ');
        TRef<TSortingItem> item = MakeRef<TSortingItem>();
        item->SetField(parts[0]);
        item->SetSort(parts.size() > 1 ? parts[1] : QStringLiteral("ASC"));
        fView->SetSorting(Array({Of(item.get())}));
        EXPECT_EQ(Column(0), c.Names) << c.Sorting;
    }
    // Numbers a numeric column holds as texts go by value too; texts that are no number follow them.
    fView->SetSource(TVariant());
    fView->SetFields(ListOf({"N"}, dtInteger));
    // The column is numeric but holds texts. " 7" is read as 7 in spite of its blank and sorts
    // first, yet the cell still shows the text as it was given; "x" is no number and goes last.
    fView->SetSource(Array({Array({Array({TVariant("8")}), Array({TVariant("x")}), Array({TVariant("64")}),
                                   Array({TVariant(" 7")})})}));
    fView->SetSorting(TVariant("N"));
    EXPECT_EQ(Column(0), QStringList({" 7", "8", "64", "x"}));
}

TEST_F(RecordsViewLevelsTest, AColumnWithoutALabelIsHeadedAndGroupedUnderItsName) {
    fView->SetFields(ListOf({"CODE", "TEXT"}));
    // The first entry is CODE, as ListOf keeps the order of its specs. Its label is emptied, while
    // TEXT keeps the one that Attribute gave it, so both ways of heading a column appear in one
    // view.
    fKeep[0]->SetLabel(QString());
    fView->SetSource(
        Array({Array({Array({TVariant("c1"), TVariant("t1")}), Array({TVariant("c1"), TVariant("t2")})})}));
    TRecordsViewModel* model = Data()->Model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODE"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("TEXT caption"));
    // Asked again through the header, which has to agree with the model.
    EXPECT_EQ(Grid()->header()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CODE"));
    fView->SetGrouping(TVariant("CODE"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("CODE : c1"));
}

TEST_F(RecordsViewLevelsTest, FilterOperators) {
    // The last record has blank texts and an age of 0, to show how operators treat empty values:
    // it passes "not equal" and "less than or equal".
    TRef<TTestRecords> set = People({{"xaby", "a_c", 5}, {"Abc", "abc", 10}, {"b", "ABCD", 15}, {"", "", 0}});
    fView->SetSource(Of(set.get()));
    // Builds a new filter on every call, and setting it replaces the previous one, so the cases do
    // not add up. The record numbers are sorted because the cases are about which records remain,
    // not their order.
    auto filter = [&](const char* AField, TConditionOperator AOperator, const TVariant& AValue) {
        TRef<TFiltering> f = MakeRef<TFiltering>();
        f->SetField(QString::fromLatin1(AField));
        f->SetOperator(AOperator);
        f->SetValue(AValue);
        fView->SetFilter(Of(f.get()));
        std::vector<int32_t> records = Data()->Model()->VisibleRecords();
        std::sort(records.begin(), records.end());
        return records;
    };
    using R = std::vector<int32_t>;
    // Some limits the cases fix: coGreaterThan 5 leaves out the 5 itself, and coBetween 6 and 15
    // takes in the 15. For coLike an underscore is any one character and % any run of them, while
    // a pattern without either must match the whole text: "abc" does not find "ABCD".
    struct TCase {
        const char* Field;
        TConditionOperator Operator;
        TVariant Value;
        R Expected;
    } cases[] = {
        {"NAME", coEqual, "ABC", {1}},
        {"NAME", coNotEqual, "abc", {0, 2, 3}},
        {"NAME", coStartsWith, "ab", {0, 1}},
        {"NAME", coEndsWith, "ab", {0, 1}},
        {"NAME", coContaining, "B", {0, 1, 2}},
        {"CITY", coLike, "a_c", {0, 1}},
        {"CITY", coLike, "a%", {0, 1, 2}},
        {"CITY", coLike, "abc", {1}},
        {"AGE", coGreaterThan, 5, {1, 2}},
        {"AGE", coLessThanOrEqual, 10, {0, 1, 3}},
        {"AGE", coIn, Array({TVariant(5), TVariant(15)}), {0, 2}},
        {"AGE", coBetween, Array({TVariant(6), TVariant(15)}), {1, 2}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(filter(c.Field, c.Operator, c.Value), c.Expected) << c.Field << " " << int(c.Operator);
    // Unlike grouping, sorting and summaries, which warn about an unknown field and go on, a
    // filter on one raises.
    EXPECT_EQ(Thrown([&] { filter("X", coEqual, 1); }),
              QStringLiteral("RecordsView.Filter property field \"X\" does not exist in coresponding records view. "
                             "Property RecordsView.Filter must match RecordsView.Fields."));
    // NAME exists, so what raises here is the operator. These operators are refused outright, and
    // no filter is applied in their place.
    for (const TConditionOperator op : {coIsNull, coIsNotNull, coLastNDays, coLoggedUser, coFromNow})
        EXPECT_EQ(Thrown([&] { filter("NAME", op, 1); }), QStringLiteral("RecordsView.Filter uses unsupported operator."))
            << int(op);
}

TEST_F(RecordsViewLevelsTest, DatesFilterAndGroupByTheCalendar) {
    // "Today" is read from a clock that tests can replace. Fixing it at noon keeps the result the
    // same on whatever day the tests run.
    SetConditionClock([] { return QDateTime(QDate(2026, 6, 17), QTime(12, 0)); });
    // Midnight of the fixed day, so that fractions added below are times of day.
    const TDateTime today = QDateTimeToDateTime(QDateTime(QDate(2026, 6, 17), QTime(0, 0), Qt::UTC));
    fView->SetFields(Array({ListOf({"DAY"}, dtDate), ListOf({"WHEN"}, dtDateTime)}));
    // In days from that midnight: 0.25 is six in the morning today, -0.75 six in the morning
    // yesterday, -400 more than a year back and 0.5 noon today. Records 0 and 3 fall on the same
    // day at different times, which is what the filter and the grouping by day have to see.
    TVariant days = Array({Array({TVariant::FromDate(today + 0.25)}), Array({TVariant::FromDate(today - 0.75)}),
                           Array({TVariant::FromDate(today - 400)}), Array({TVariant::FromDate(today + 0.5)})});
    // Both views get the same values, so what differs between them comes from the column type
    // alone.
    fView->SetSource(Array({days, days}));
    TRef<TFiltering> f = MakeRef<TFiltering>();
    f->SetField(QStringLiteral("DAY"));
    f->SetOperator(coToday);
    fView->SetFilter(Of(f.get()));
    std::vector<int32_t> shown = Data(0)->Model()->VisibleRecords();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, std::vector<int32_t>({0, 3}));
    // The filter would hide two of the four records, so it is cleared before the groups are
    // counted.
    fView->SetFilter(TVariant());
    // A date column groups by day; a date-time column by where it lies from today.
    fView->SetGrouping(Array({Array({TVariant("DAY")}), Array({TVariant("WHEN")})}));
    TRecordsViewModel* byDay = Data(0)->Model();
    // Four records make three days, since the two of today share a group whatever their time.
    // Groups ascend, so today is the last one, at index 2.
    EXPECT_EQ(byDay->rowCount(), 3);
    EXPECT_EQ(byDay->index(2, 0).data().toString(), QStringLiteral("DAY caption : 2026-06-17"));
    EXPECT_EQ(Grid(0)->ColumnSettings(0).DateTimeGrouping, TcxDateTimeGrouping::ByDay);
    EXPECT_EQ(Grid(1)->ColumnSettings(0).DateTimeGrouping, TcxDateTimeGrouping::RelativeToToday);
    // The clock is set through a free function and would outlive this test. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    SetConditionClock(nullptr);
}

TEST_F(RecordsViewLevelsTest, TheFooterShowsEachSumUnderItsColumn) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    TRef<TSummaryItem> count = MakeRef<TSummaryItem>();
    count->SetField(QStringLiteral("NAME"));
    count->SetKind(QStringLiteral("count"));
    fView->SetSummary(Array({Of(count.get()), TVariant("AGE")}));
    // Lets the footer be laid out and the columns settle before their positions are read for the
    // drawing.
    QApplication::processEvents();
    TcxGridFooter* footer = Grid()->Footer();
    ASSERT_TRUE(footer->isVisible());
    // The same rules drawn by hand: the button face, a line on top, each text in its column.
    QImage expected(footer->size(), QImage::Format_RGB32);
    {
        // The painter has a block of its own so that it has finished with the image before the
        // comparison uses it.
        QPainter painter(&expected);
        painter.setFont(footer->font());
        painter.fillRect(expected.rect(), footer->palette().color(QPalette::Button));
        painter.setPen(footer->palette().color(QPalette::Mid));
        painter.drawLine(0, 0, expected.width() - 1, 0);
        painter.setPen(footer->palette().color(QPalette::ButtonText));
        // Column positions are relative to the viewport while the footer paints in its own
        // coordinates. Going through global coordinates gives the offset between the two, whatever
        // frame or area lies to the left of the cells.
        const int left = Grid()->viewport()->mapToGlobal(QPoint()).x() - footer->mapToGlobal(QPoint()).x();
        const auto cell = [&](int AColumn) {
            // The text is inset by 3 pixels on both sides, hence 6 off the width: a column at 0
            // that is 100 wide gives a cell from 3 that is 94 wide.
            return QRect(left + Grid()->columnViewportPosition(AColumn) + 3, 0, Grid()->columnWidth(AColumn) - 6,
                         footer->height());
        };
        // The count stands at the left under the text column NAME, and the sum at the right under
        // the integer column AGE.
        painter.drawText(cell(0), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("5"));
        painter.drawText(cell(2), int(Qt::AlignRight | Qt::AlignVCenter), QStringLiteral("150"));
    }
    EXPECT_TRUE(UITests::SameImage(footer->grab().toImage(), expected, QStringLiteral("records-view-footer")));
    // Without summaries the footer has nothing left to show.
    fView->SetSummary(TVariant());
    EXPECT_EQ(Data()->Model()->FooterText(2), QString());
}

// ----- state images and styles -----

TEST_F(RecordsViewLevelsTest, NoStateImagesForRecordsThatAreNoDataRecords) {
    TRef<TTestRecords> set = SomePeople();
    fView->SetSource(Of(set.get()));
    // One record is changed first, so the check covers an edited record as well as four untouched
    // ones. These sets hold no data records, so -1, meaning no image, is expected for all five.
    set->Get(0)->SetValueByIndex(0, TVariant("changed"));
    for (int32_t r = 0; r < 5; ++r)
        EXPECT_EQ(Data()->StateImageIndex(r), -1) << r;
}

TEST_F(RecordsViewLevelsTest, CellStylesFromTheColumnsColours) {
    TRef<TUIAttribute> red = Attribute(QStringLiteral("RED")), off = Attribute(QStringLiteral("OFF")),
                       plain = Attribute(QStringLiteral("PLAIN"));
    // The digits are read as red, green and blue in that order: the test below expects pure red
    // from this text.
    red->SetBackground(QStringLiteral("$FF0000"));
    off->SetForeground(QStringLiteral("$FF0000"));
    // This column also names a red foreground, so the check further down shows that being disabled
    // wins over the named colour.
    off->SetEnabled(false);
    // Even rows get the view's own colour, so that row striping cannot give a cell a background.
    // Otherwise the plain column could not be told from a coloured one.
    fView->SetEvenColor(fView->Color());
    fView->SetFields(Array({Of(red.get()), Of(off.get()), Of(plain.get())}));
    fView->SetSource(Array({Array({Array({TVariant("a"), TVariant("b"), TVariant("c")})})}));
    TRecordsViewModel* model = Data()->Model();
    EXPECT_EQ(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    // A column that is not enabled shows its text in the disabled colour whatever it names.
    EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(),
              TStyleColors::ToQColor(TStyleColors::GrayText));
    // A column of the view's own colours leaves the cell to the view.
    for (const int role : {Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole})
        EXPECT_FALSE(model->index(0, 2).data(role).isValid()) << role;
    // One cached style serves every cell of the same font and colours.
    const size_t styles = fView->Styles().ContentStyles().size();
    model->index(0, 0).data(Qt::BackgroundRole);
    EXPECT_EQ(fView->Styles().ContentStyles().size(), styles);
}

// ----- gallery -----

TEST(Gallery, GroupedRecordsView) {
    for (const bool dark : {false, true}) {
        // The style is chosen before the view is made, so that the view is built under it.
        UITests::UseGalleryStyle(dark);
        TRef<TTestRecords> orders = NewSet({{"CUSTOMER"}, {"CITY"}, {"ITEMS", dtInteger}}, 0);
        // The first pair spells out its type and the braces after it take the same one. The labels
        // are set before the records reach the view, whose headings and group rows show them.
        for (const auto& [index, label] : {std::pair{0, "Customer"}, {1, "City"}, {2, "Items"}})
            orders->__Fields()->Get(index)->SetLabel(QString::fromLatin1(label));
        const std::tuple<const char*, const char*, int> rows[] = {
            {"Ann Berger", "Graz", 3}, {"Bob Novak", "Ljubljana", 5}, {"Cleo Marin", "Graz", 2},
            {"Dan Horvat", "Ljubljana", 7}, {"Eva Kranjc", "Trieste", 4}, {"Fritz Moser", "Graz", 1}};
        for (const auto& [customer, city, items] : rows) {
            TRecord* record = orders->Add();
            record->InternalSetValueByIndex(0, QString::fromLatin1(customer), false);
            record->InternalSetValueByIndex(1, QString::fromLatin1(city), false);
            record->InternalSetValueByIndex(2, items, false);
        }
        // Declared after the set it shows, so it is destroyed first on each turn of the loop.
        TDataRecordsView view;
        view.resize(460, 300);
        view.SetSource(Of(orders.get()));
        TRef<TSummaryItem> count = MakeRef<TSummaryItem>();
        count->SetField(QStringLiteral("CUSTOMER"));
        count->SetKind(QStringLiteral("count"));
        // The footer has a count of 6 customers and the sum of the items: 3 + 5 + 2 + 7 + 4 + 1 =
        // 22.
        view.SetSummary(Array({Of(count.get()), TVariant("ITEMS")}));
        // The cities make three groups: Graz with three orders, Ljubljana with two and Trieste
        // with one. Sorting by customer then orders the rows inside them.
        view.SetGrouping(TVariant("CITY"));
        view.SetSorting(TVariant("CUSTOMER"));
        view.show();
        view.FocusedGridView()->setColumnWidth(0, 220);
        view.GotoFirst();
        // Lets the new column width and the move to the first row take effect before the picture
        // is taken.
        QApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("records-view-grouped"), dark, view);
    }
    // The loop ends on the dark style. The flag is static and the style is shared, so both are put
    // back for the tests that run after this one.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
} // namespace RecordsViewTests
