// Detail rows of a records view over value arrays made in memory: a master row of two values
// expands into the detail rows after its own columns, one table view per detail level beneath it;
// single expand, the update lock, the owner's answer to a detail request, the tabs and the keys
// between them, Alt+Left and Alt+Right, focusing by path and clearing the selection of details.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace RecordsViewTests {
namespace {

class RecordsViewDetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(700, 500);
        fView->show();
    }
    void TearDown() override {
        fView.reset();
        fKeep.clear();
    }
    TVariant Attributes(std::initializer_list<const char*> ANames) {
        TVariant list = TVariant::CreateArray(varVariant, 0, int32_t(ANames.size()) - 1);
        int32_t i = 0;
        for (const char* name : ANames) {
            fKeep.push_back(Attribute(QLatin1String(name)));
            list.PutElement(i++, Of(fKeep.back().get()));
        }
        return list;
    }
    // Masters of A and B with a detail level of X, Y and Z (captioned "Lines") and, with
    // ATwoLevels, a second one of N ("Notes"). Row r holds its lines at element 2 and its notes
    // at element 3; row 1's lines are no array.
    void ShowMasters(bool ATwoLevels) {
        TVariant lines = Attributes({"X", "Y", "Z"});
        TVariant master = Attributes({"A", "B"});
        const int32_t count = ATwoLevels ? 4 : 3;
        TVariant fields = TVariant::CreateArray(varVariant, 0, count - 1);
        fields.PutElement(0, master.GetElement(0));
        fields.PutElement(1, master.GetElement(1));
        fields.PutElement(2, lines);
        if (ATwoLevels) fields.PutElement(3, Attributes({"N"}));
        fView->SetFields(Array({fields}));
        fView->SetCaptions(Array({QStringLiteral("Masters"),
                                  ATwoLevels ? Array({QStringLiteral("Lines"), QStringLiteral("Notes")})
                                             : Array({QStringLiteral("Lines")})}));
        const auto row = [&](const QString& AName, const TVariant& ALines) {
            if (ATwoLevels) return Array({AName, AName + QStringLiteral("b"), ALines, Array({Array({AName + QStringLiteral(" note")})})});
            return Array({AName, AName + QStringLiteral("b"), ALines});
        };
        fView->SetSource(Array({Array({
            row(QStringLiteral("m0"), Array({Array({QStringLiteral("x0"), QStringLiteral("y0"), QStringLiteral("z0")}),
                                            Array({QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("z1")})})),
            row(QStringLiteral("m1"), TVariant(QStringLiteral("none"))),
            row(QStringLiteral("m2"), Array({Array({QStringLiteral("x2"), QStringLiteral("y2"), QStringLiteral("z2")})})),
        })}));
    }
    TDataRecordsView_DataView* Data() const { return fView->RootLevel()->SubLevels().Get(0)->DataView(); }
    TcxGridTableViewEx* Grid() const { return Data()->GridView(); }
    // The first column's texts of detail level ALevel of master row ARow.
    QStringList DetailTexts(int32_t ARow, size_t ALevel = 0) const {
        const std::vector<TDataRecordsView_DataView*> views = Data()->DetailViews(ARow);
        if (ALevel >= views.size()) return {QStringLiteral("<none>")};
        QStringList texts;
        TRecordsViewModel* model = views[ALevel]->Model();
        for (int32_t record : model->VisibleRecords())
            texts << model->IndexOfRecord(record, 0).data().toString();
        return texts;
    }
    void Focus(int32_t ARow) {
        Grid()->setFocus();
        Grid()->setCurrentIndex(Data()->Model()->index(ARow, 0));
    }

    std::vector<TRef<TUIAttribute>> fKeep;
    std::unique_ptr<TRecordingRecordsView> fView;
};

TEST_F(RecordsViewDetailsTest, AValueRowsDetailsAreTheArrayAfterItsOwnColumnsShownBeneathIt) {
    ShowMasters(false);
    ASSERT_TRUE(Data()->HasDetails());
    EXPECT_TRUE(Data()->ExpandRow(0, true));
    EXPECT_EQ(DetailTexts(0), (QStringList{"x0", "x1"})) << "element 2: two master columns, detail 0";
    const QModelIndex master = Data()->Model()->index(0, 0);
    EXPECT_TRUE(Grid()->isExpanded(master));
    QWidget* area = Grid()->indexWidget(Data()->Model()->index(0, 0, master));
    ASSERT_TRUE(area) << "the detail area sits in the row beneath";
    EXPECT_TRUE(Grid()->isFirstColumnSpanned(0, master));
    EXPECT_TRUE(area->isAncestorOf(Data()->DetailViews(0)[0]->GridView()));
    EXPECT_EQ(Data()->DetailViews(0)[0]->GridView()->header()->count(), 3);
    // No array at the detail element: an empty detail.
    EXPECT_TRUE(Data()->ExpandRow(1, true));
    EXPECT_TRUE(DetailTexts(1).isEmpty());
    // Collapsing frees the views.
    EXPECT_FALSE(Data()->ExpandRow(0, false));
    EXPECT_FALSE(Grid()->isExpanded(master));
    EXPECT_TRUE(Data()->DetailViews(0).empty());
}

TEST_F(RecordsViewDetailsTest, SingleExpandCollapsesTheLastRowAndTheUpdateLockRefusesAllButCode) {
    ShowMasters(false);
    fView->Options().SetSingleExpand(true);
    Data()->ExpandRow(0, true);
    Data()->ExpandRow(2, true);
    EXPECT_FALSE(Data()->IsRowExpanded(0)) << "single expand: the first collapsed";
    EXPECT_TRUE(Data()->IsRowExpanded(2));
    TDataRecordsView_DataView* lines = Data()->DetailViews(2)[0];
    Data()->ExpandRow(2, true);
    EXPECT_EQ(Data()->DetailViews(2)[0], lines) << "the same row again changes nothing";

    Data()->ExpandRow(2, false);
    fView->BeginUpdate();
    EXPECT_FALSE(Data()->ExpandRow(0, true)) << "a click while locked";
    Focus(0);
    Data()->ExpandCurrent(true);
    EXPECT_TRUE(Data()->IsRowExpanded(0)) << "by code";
    fView->EndUpdate();
}

TEST_F(RecordsViewDetailsTest, TheOwnerAnswersDetailRequestsLaterAndIsAskedAgainAfterACollapse) {
    ShowMasters(false);
    std::vector<TRef<IAsyncHandler<TVariant>>> pending;
    QStringList asked;
    fView->OnGetDetailRecords = [&](TDataRecordsView*, const TVariant& ARecord, int32_t ADetail,
                                    const TRef<IAsyncHandler<TVariant>>& AHandler, bool& AHandled) {
        asked << V2Str(ARecord.GetElement(0)) + u' ' + QString::number(ADetail);
        AHandled = true;
        AHandler->Initialize();
        pending.push_back(AHandler);
    };
    ASSERT_TRUE(Data()->ExpandRow(0, true));
    EXPECT_EQ(asked, QStringList{QStringLiteral("m0 0")});
    EXPECT_TRUE(DetailTexts(0).isEmpty()) << "not answered yet";
    EXPECT_TRUE(Grid()->IsUpdateLocked()) << "the master waits in its update";
    pending.back()->Process(Array({Array({QStringLiteral("late"), QString(), QString()})}));
    pending.clear();
    EXPECT_FALSE(Grid()->IsUpdateLocked()) << "released with the handler";
    EXPECT_EQ(DetailTexts(0), QStringList{QStringLiteral("late")});
    Data()->ExpandRow(0, false);
    Data()->ExpandRow(0, true);
    EXPECT_EQ(asked.size(), 2) << "asked again";
    // An answer after the row collapsed changes nothing.
    Data()->ExpandRow(0, false);
    pending.back()->Process(Array({Array({QStringLiteral("gone"), QString(), QString()})}));
    pending.clear();
    EXPECT_TRUE(Data()->DetailViews(0).empty());
}

TEST_F(RecordsViewDetailsTest, TabsFollowTheKeysAndTheLastChosenTabOpensFirst) {
    ShowMasters(true);
    Data()->ExpandRow(0, true);
    ASSERT_EQ(Data()->DetailViews(0).size(), 2u);
    EXPECT_EQ(DetailTexts(0, 1), QStringList{QStringLiteral("m0 note")}) << "the second level at element 3";
    EXPECT_EQ(Data()->DetailTab(0), 0);
    TcxGridTableViewEx* lines = Data()->DetailViews(0)[0]->GridView();
    lines->setFocus();
    lines->setCurrentIndex(lines->model()->index(0, 0));
    EXPECT_EQ(fView->GetFocusedDataView(), Data()->DetailViews(0)[0]) << "the detail view has the focus";
    QTest::keyClick(lines, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Data()->DetailTab(0), 1);
    TcxGridTableViewEx* notes = Data()->DetailViews(0)[1]->GridView();
    // On the last sibling Ctrl+Right stays and is consumed.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    QApplication::sendEvent(notes, &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(Data()->DetailTab(0), 1);
    // The tab chosen last opens first.
    Data()->ExpandRow(2, true);
    EXPECT_EQ(Data()->DetailTab(2), 1);
    // Ctrl+Tab goes back.
    QTest::keyClick(Data()->DetailViews(2)[1]->GridView(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Data()->DetailTab(2), 0);
}

TEST_F(RecordsViewDetailsTest, AltRightExpandsAltLeftCollapsesAndTheButtonExpandsWithoutActivating) {
    ShowMasters(false);
    Focus(2);
    QTest::keyClick(Grid(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(Data()->IsRowExpanded(2));
    QTest::keyClick(Grid(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(Data()->IsRowExpanded(2));
    // A plain Right does not expand.
    QTest::keyClick(Grid(), Qt::Key_Right);
    EXPECT_FALSE(Data()->IsRowExpanded(2));

    int activated = 0;
    fView->OnRecordActivate = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&) { ++activated; };
    const QRect cell = Grid()->visualRect(Data()->Model()->index(0, 0));
    const QPoint button(cell.x() - TcxGridTableViewEx::IndicatorWidth / 2, cell.center().y());
    ASSERT_TRUE(Grid()->IsExpandButtonAt(button));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_TRUE(Data()->IsRowExpanded(0));
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, button);
    QTest::qWait(100);
    EXPECT_EQ(activated, 0) << "a double click on the button activates nothing";
}

TEST_F(RecordsViewDetailsTest, APathFocusesThroughItsMastersAndClearSelectionReachesTheDetails) {
    ShowMasters(false);
    const TVariant m2 = Data()->Record(2);
    fView->SetFocusedRecord(m2);
    EXPECT_FALSE(Data()->IsRowExpanded(0)) << "one record expands nothing";
    EXPECT_EQ(Data()->GetFocusedRecordIndex(), 2);

    // The detail row is the same array as the master's element, found through the master.
    const TVariant line = m2.GetElement(2).GetElement(0);
    EXPECT_TRUE(Data()->TryFocusRecord({m2, line}));
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_TRUE(Data()->IsRowExpanded(r)) << "every master row expanded: " << r;
    TDataRecordsView_DataView* lines = Data()->DetailViews(2)[0];
    EXPECT_EQ(lines->GetFocusedRecordIndex(), 0);
    EXPECT_EQ(fView->GetFocusedDataView(), lines);
    EXPECT_EQ(V2Str(fView->GetFocusedRecord().GetElement(0)), QStringLiteral("x2"));
    // A record nowhere in the list focuses nothing.
    EXPECT_FALSE(Data()->TryFocusRecord({Array({QStringLiteral("zz")})}));

    EXPECT_FALSE(lines->GetSelectedRecordsIndexes().empty());
    fView->ClearSelection();
    EXPECT_TRUE(lines->GetSelectedRecordsIndexes().empty());
    EXPECT_TRUE(Data()->GetSelectedRecordsIndexes().empty());
}

TEST_F(RecordsViewDetailsTest, ExpandOpensOneLevelOfEveryTopLevelView) {
    ShowMasters(false);
    fView->Expand();
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_TRUE(Data()->IsRowExpanded(r)) << r;
    // New rows drop what was expanded.
    fView->SetSource(fView->Source());
    EXPECT_TRUE(Data()->DetailViews(0).empty());
}

TEST_F(RecordsViewDetailsTest, ExpandOpensOneLevelOfBothTopLevelViews) {
    // Two top-level views of A with a detail level of X, whose rows have a detail level of Z;
    // each view over rows of its own, the second not shown when the call comes.
    const auto fields = [&] {
        TVariant list = Attributes({"A", "X", "Z"});
        return Array({list.GetElement(0), Array({list.GetElement(1), Array({list.GetElement(2)})})});
    };
    fView->SetFields(Array({fields(), fields()}));
    const auto rows = [](const char* APrefix) {
        const auto line = [&](const char* AName) {
            const QString name = QString::fromLatin1(APrefix) + QString::fromLatin1(AName);
            return Array({name, Array({Array({name + u'z'})})});
        };
        const QString prefix = QString::fromLatin1(APrefix);
        return Array({Array({prefix + u'0', Array({line("x0")})}), Array({prefix + u'1', Array({line("x1"), line("y1")})})});
    };
    fView->SetSource(Array({rows("m"), rows("n")}));
    ASSERT_EQ(fView->RootLevel()->SubLevels().Count(), 2);
    fView->Expand();
    for (int32_t level = 0; level < 2; ++level) {
        TDataRecordsView_DataView* top = fView->RootLevel()->SubLevels().Get(level)->DataView();
        ASSERT_TRUE(top) << level;
        ASSERT_EQ(top->GetRecordCount(), 2) << level;
        for (int32_t r = 0; r < 2; ++r) {
            EXPECT_TRUE(top->IsRowExpanded(r)) << level << " row " << r;
            const std::vector<TDataRecordsView_DataView*> details = top->DetailViews(r);
            ASSERT_EQ(details.size(), 1U) << level << " row " << r;
            ASSERT_EQ(details[0]->GetRecordCount(), r + 1) << level << " row " << r;
            ASSERT_TRUE(details[0]->HasDetails());
            // One level only: the detail rows stay collapsed.
            EXPECT_FALSE(details[0]->IsRowExpanded(0)) << level << " row " << r;
        }
    }
}

} // namespace
} // namespace RecordsViewTests
