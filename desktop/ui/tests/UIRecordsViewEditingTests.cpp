// Deleting and removing the selected rows of a records view over record sets made in memory:
// by itself or through a delete handler that answers later, from the highest index down; the
// selection of group rows; the keys between views and for activation.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QPushButton>

namespace RecordsViewTests {
namespace {

// Drives a records view over five in-memory records, NAME 0 to NAME 4, through direct calls, key
// presses and mouse clicks. The results are read from three sides: the record set, the rows the
// view shows, and what the view's handlers were told. The fixture prepares a view and a set for a
// test, and the tests that loop over a case table call SetUp and TearDown again so that no case
// inherits the rows or options of the one before. Several checks depend on time, because focus,
// selection and activation can be told after a delay; those tests wait before they count.
class RecordsViewEditingTest : public ::testing::Test {
protected:
    // Also runs on top of an earlier SetUp, as in the looped tests. The old view is replaced
    // before the set it shows, and the kept records are refilled so that their indexes match the
    // new set.
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
        fSet = NewSet({{"ID"}, {"NAME"}}, 5);
        fKept.clear();
        for (int32_t r = 0; r < 5; ++r)
            fKept.push_back(TRef<TRecord>(fSet->Get(r)));
    }
    // The view goes first because it shows the records. Running this a second time does nothing,
    // which the looped tests rely on when the framework calls it once more at the end.
    void TearDown() override {
        fView.reset();
        fKept.clear();
        fSet = nullptr;
    }
    // Asked of the view at each call and not stored, since the looped tests replace the view.
    TDataRecordsView_DataView* Data() const { return fView->GetFocusedDataView(); }
    // Takes record indexes and lets the model turn them into rows. The selection is cleared once
    // and then only added to, so Select({3, 1}) ends with both rows selected.
    void Select(std::initializer_list<int32_t> ARows) {
        TDataRecordsView_DataView* data = Data();
        data->ClearSelection();
        for (const int32_t row : ARows)
            data->GridView()->selectionModel()->select(data->Model()->IndexOfRecord(row),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Reads the set itself; value 1 is NAME, the second of the two fields.
    QStringList Names() const {
        QStringList names;
        for (int32_t r = 0; r < fSet->Count(); ++r)
            names << V2Str(fSet->Get(r)->GetValueByIndex(1));
        return names;
    }
    // Reads the same names from the view's top-level rows. Compared with Names(), it tells whether
    // the rows followed the set.
    QStringList Shown() const {
        QStringList names;
        for (int32_t r = 0; r < Data()->GetRecordCount(); ++r)
            names << Data()->Model()->index(r, 1).data().toString();
        return names;
    }

    TRef<TTestRecords> fSet;
    // fKept[r] is the record that started at index r, wherever it stands later. The extra
    // reference keeps it alive after it left the set, so that IsDeleted() can still be asked.
    std::vector<TRef<TRecord>> fKept;
    // Declared last and so destroyed first, ahead of the records it shows.
    std::unique_ptr<TRecordingRecordsView> fView;
};

TEST_F(RecordsViewEditingTest, DeletingOrRemovingTheSelectionByItself) {
    // Deleted is the state expected of a record that was taken out, and Left holds the names
    // expected both in the set and in the view.
    struct TCase {
        const char* Name;
        bool CanDelete;
        bool CanRemove;
        bool Deleted;
        QStringList Left;
    } cases[] = {
        {"delete", true, false, true, {"NAME 0", "NAME 2", "NAME 4"}},
        {"remove", false, true, false, {"NAME 0", "NAME 2", "NAME 4"}},
        {"neither", false, false, false, {"NAME 0", "NAME 1", "NAME 2", "NAME 3", "NAME 4"}},
    };
    for (const TCase& c : cases) {
        SetUp();
        fView->Options().SetCanDelete(c.CanDelete);
        fView->Options().SetCanRemove(c.CanRemove);
        fView->SetSource(Of(fSet.get()));
        std::vector<TVariant> told;
        fView->OnRecordsDeleted = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecords) {
            told.push_back(ARecords);
        };
        // Rows 1 and 3: taken highest first, so row 3 is still record 3 when it goes.
        Select({3, 1});
        // Going upwards would take the wrong record: with NAME 1 gone, NAME 3 moves to index 2 and
        // index 3 holds NAME 4.
        Data()->DeleteSelection();
        EXPECT_EQ(Names(), c.Left) << c.Name;
        EXPECT_EQ(Shown(), c.Left) << c.Name;
        // With no delete handler to wait for, the lock is already released when DeleteSelection()
        // returns.
        EXPECT_FALSE(Data()->GetDataLock()) << c.Name;
        EXPECT_FALSE(Data()->Deleting()) << c.Name;
        if (c.CanDelete || c.CanRemove) {
            ASSERT_EQ(told.size(), 1u) << c.Name;
            ASSERT_EQ(told[0].ArrayCount(), 2) << c.Name;
            // The records are told in one array in list order: element 0 is record 1, although row
            // 3 was selected first.
            EXPECT_EQ(TRecord::FromVariant(told[0].GetElement(0)), fKept[1].get()) << c.Name;
            // Deleted records are gone for good; removed ones only left the list.
            EXPECT_EQ(fKept[1]->IsDeleted(), c.Deleted)
                << c.Name;
        } else
            EXPECT_TRUE(told.empty()) << c.Name;
        TearDown();
    }
}

TEST_F(RecordsViewEditingTest, ADeleteHandlerDecidesAndTheViewStaysLockedUntilItGoes) {
    fView->Options().SetCanDelete(true);
    fView->SetSource(Of(fSet.get()));
    TRef<IAsyncHandler<bool>> pending;
    TVariant asked;
    fView->OnRecordsDelete = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecords,
                                 const TRef<IAsyncHandler<bool>>& AHandler) {
        asked = ARecords;
        // The kept reference lets the answer come after DeleteSelection() has returned, and it
        // also holds the view's lock, as the end of the test shows.
        pending = AHandler;
        AHandler->Initialize();
    };
    Select({0, 2});
    Data()->DeleteSelection();
    ASSERT_TRUE(pending);
    EXPECT_EQ(asked.ArrayCount(), 2);
    // Nothing happens until the answer; the view stays locked while the app decides.
    EXPECT_EQ(fSet->Count(), 5);
    EXPECT_TRUE(Data()->GetDataLock());
    EXPECT_TRUE(Data()->Deleting());
    EXPECT_TRUE(Data()->GridView()->IsUpdateLocked());
    // True: the app took care of the records; the view only drops them from its list and rows.
    pending->Process(true);
    EXPECT_EQ(Names(), QStringList({"NAME 1", "NAME 3", "NAME 4"}));
    EXPECT_EQ(Shown(), QStringList({"NAME 1", "NAME 3", "NAME 4"}));
    // Deleting is allowed here, yet an answer of true leaves the record itself undeleted.
    EXPECT_FALSE(fKept[0]->IsDeleted());
    EXPECT_TRUE(Data()->GetDataLock());
    // The answer alone does not unlock the view; letting go of the handler does.
    pending = nullptr;
    EXPECT_FALSE(Data()->GetDataLock());
    EXPECT_FALSE(Data()->Deleting());
    EXPECT_FALSE(Data()->GridView()->IsUpdateLocked());
}

TEST_F(RecordsViewEditingTest, AnAnswerAfterTheViewIsGoneChangesNothing) {
    fView->Options().SetCanDelete(true);
    fView->SetSource(Of(fSet.get()));
    TRef<IAsyncHandler<bool>> pending;
    fView->OnRecordsDelete = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&,
                                 const TRef<IAsyncHandler<bool>>& AHandler) {
        pending = AHandler;
        AHandler->Initialize();
    };
    Select({1});
    Data()->DeleteSelection();
    // The view goes while the question is open. The answer and the release of the handler then
    // both run without a view, and the set, which the fixture still holds, must keep its five
    // records.
    fView.reset();
    pending->Process(false);
    pending = nullptr;
    EXPECT_EQ(fSet->Count(), 5);
}

TEST_F(RecordsViewEditingTest, TheDeleteKeyAsksFirst) {
    // The question needs the view's client; no server is asked.
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    struct TCase {
        const char* Name;
        bool CanDelete;
        // Index into the dialog's buttons: 0 is &Yes and 1 is &No, in the order Shown lists the
        // captions.
        int Button;
        QString Shown;
        int Left;
    } cases[] = {
        {"delete, yes", true, 0, QStringLiteral("Delete|&Yes,&No"), 4},
        {"delete, no", true, 1, QStringLiteral("Delete|&Yes,&No"), 5},
        {"remove, yes", false, 0, QStringLiteral("Remove|&Yes,&No"), 4},
    };
    for (const TCase& c : cases) {
        SetUp();
        fView->SetClient(&client);
        fView->Options().SetCanDelete(c.CanDelete);
        // Just one of the two rights is given in a case, so the word in the question shows which
        // one the view went by.
        fView->Options().SetCanRemove(!c.CanDelete);
        fView->SetSource(Of(fSet.get()));
        Select({2});
        QString shown;
        // The key press stays inside the open question. The second function reads the dialog and
        // clicks a button, and only then does the press return.
        UITests::WithModal<bool>(
            [&] {
                QTest::keyClick(Data()->GridView(), Qt::Key_Delete);
                return true;
            },
            [&](QDialog& ADialog) {
                auto& box = static_cast<TMessageDialog&>(ADialog);
                QStringList captions;
                for (QPushButton* button : box.Buttons())
                    captions << button->text();
                // Message and captions are joined into one text, such as Delete|&Yes,&No, with the
                // captions' shortcut marks left in.
                shown = box.MessageLabel()->text() + u'|' + captions.join(u',');
                box.Buttons().value(c.Button)->click();
            });
        EXPECT_EQ(shown, c.Shown) << c.Name;
        EXPECT_EQ(fSet->Count(), c.Left) << c.Name;
        // The view that was given the client goes here, before the client, which is local to the
        // test.
        TearDown();
    }
    // Without a client the key is the table view's own.
    SetUp();
    // Deleting is allowed, so the unchanged count of 5 is due to the missing client and not to a
    // missing right.
    fView->Options().SetCanDelete(true);
    fView->SetSource(Of(fSet.get()));
    Select({2});
    QTest::keyClick(Data()->GridView(), Qt::Key_Delete);
    EXPECT_EQ(fSet->Count(), 5);
}

TEST_F(RecordsViewEditingTest, AGroupRowSelectsItsRecordsAndEachIsDeletedOnce) {
    fView->Options().SetCanRemove(true);
    fView->SetSource(Of(fSet.get()));
    // Two groups: the even rows and the odd ones, by their ID text.
    for (int32_t r = 0; r < 5; ++r)
        fSet->Get(r)->InternalSetValueByIndex(0, r % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"), false);
    // Grouping comes after the IDs are rewritten, so the groups form from the new texts: records
    // 0, 2 and 4 under even, 1 and 3 under odd.
    fView->SetGrouping(TVariant("ID"));
    TRecordsViewModel* model = Data()->Model();
    // Without a parent index, row 0 is the first group row and not a record; its three children
    // are the records.
    const QModelIndex even = model->index(0, 0);
    ASSERT_EQ(model->rowCount(even), 3);
    QItemSelectionModel* selection = Data()->GridView()->selectionModel();
    selection->select(even, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model->IndexOfRecord(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The group row gives 0, 2 and 4 and the row picked by itself gives 2 again, so the list is
    // sorted but keeps the duplicate.
    EXPECT_EQ(Data()->GetSelectedRecordsIndexes(), std::vector<int32_t>({0, 2, 2, 4}));
    EXPECT_EQ(fView->GetSelectedRecords().ArrayCount(), 4);
    // The double 2 must count once. Taken twice from the top down, 4, 2, 2, 0 would also remove
    // NAME 3, which moves to index 2 after the first removal, and only NAME 1 would be left.
    Data()->DeleteSelection();
    EXPECT_EQ(Names(), QStringList({"NAME 1", "NAME 3"}));
}

TEST_F(RecordsViewEditingTest, KeysBetweenViewsAndForActivation) {
    TRef<TTestRecords> second = NewSet({{"ID"}, {"NAME"}}, 2);
    fView->SetSource(Array({Of(fSet.get()), Of(second.get())}));
    // Two sources give two views side by side; the cases below start on the second, which is the
    // last.
    fView->RootLevel()->SetActiveLevelIndex(1);
    // Sends the event directly, because the accepted flag tells whether the view consumed the key.
    // The grid is looked up at each press, as the active view changes between them.
    const auto press = [&](int AKey, Qt::KeyboardModifiers AModifiers) {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers);
        QApplication::sendEvent(fView->FocusedGridView(), &event);
        return event.isAccepted();
    };
    // The cases run on one view without a new SetUp, so their order matters: each starts on the
    // view where the one before ended, 1, 1, 0, 0, 1.
    struct TCase {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Consumed;
        int Active;
    } cases[] = {
        {"Ctrl+Right on the last view stays", Qt::Key_Right, Qt::ControlModifier, true, 1},
        {"Ctrl+Shift+Tab passes on", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, false, 1},
        {"Ctrl+Tab goes back", Qt::Key_Tab, Qt::ControlModifier, true, 0},
        {"Ctrl+Left on the first view stays", Qt::Key_Left, Qt::ControlModifier, true, 0},
        {"Ctrl+Right goes on", Qt::Key_Right, Qt::ControlModifier, true, 1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(press(c.Key, c.Modifiers), c.Consumed) << c.Name;
        EXPECT_EQ(fView->RootLevel()->ActiveLevelIndex(), c.Active) << c.Name;
        // The page on display has to agree with the active level's index.
        EXPECT_EQ(fView->Views()->currentIndex(), c.Active) << c.Name;
    }
    // While the view is update-locked its own keys do nothing.
    fView->BeginUpdate();
    // Unlocked, this key would go from view 1 back to view 0, as the third case shows.
    press(Qt::Key_Tab, Qt::ControlModifier);
    fView->EndUpdate();
    EXPECT_EQ(fView->RootLevel()->ActiveLevelIndex(), 1) << "Ctrl+Tab while update-locked";
    // Enter activates the focused record after the short delay.
    std::vector<TVariant> activated;
    fView->OnRecordActivate = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        activated.push_back(ARecord);
    };
    // The second source is active, so this is record 1 of the second set.
    fView->GetFocusedDataView()->SetFocusedRecordIndex(1);
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(activated.empty());
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), size_t(1), 2000);
    EXPECT_EQ(TRecord::FromVariant(activated[0]), second->Get(1));
}

TEST_F(RecordsViewEditingTest, FocusAndSelectionNotifyOnceAfterABurstOfKeysAndAtOnceOtherwise) {
    struct TCase {
        const char* Name;
        bool Delayed;
        bool Mouse;
        // Number of notifications expected before the test waits; the delayed ones are not among
        // them.
        size_t AtOnce;
    } cases[] = {
        {"keys with the delay", true, false, 0},
        {"keys without the delay", false, false, 4},
        {"a click with the delay", true, true, 1},
    };
    for (const TCase& c : cases) {
        SetUp();
        fView->Options().SetSelectionDelay(c.Delayed);
        fView->SetSource(Of(fSet.get()));
        TcxGridTableViewEx* grid = Data()->GridView();
        grid->setFocus();
        Data()->SetFocusedRecordIndex(0);
        // Lets the notifications caused by the preparation run out before the handlers are set, so
        // they are not counted.
        QTest::qWait(600);
        std::vector<TVariant> focused;
        std::vector<TVariant> selected;
        fView->OnRecordFocus = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
            focused.push_back(ARecord);
        };
        fView->OnRecordSelect = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
            selected.push_back(ARecord);
        };
        if (c.Mouse) {
            const QRect cell = grid->visualRect(Data()->Model()->index(4, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        } else {
            // Ten quick presses: the first four move down to the last row, the rest stay there.
            for (int i = 0; i < 10; ++i)
                QTest::keyClick(grid, Qt::Key_Down);
        }
        EXPECT_EQ(focused.size(), c.AtOnce) << c.Name;
        EXPECT_EQ(selected.size(), c.AtOnce) << c.Name;
        QTest::qWait(700);
        // With the delay the ten presses end in a single notification, max(0, 1) = 1. In the other
        // cases the count stays at 4 or 1, so the wait must not bring a further one.
        const size_t total = std::max<size_t>(c.AtOnce, 1);
        ASSERT_EQ(focused.size(), total) << c.Name;
        ASSERT_EQ(selected.size(), total) << c.Name;
        EXPECT_EQ(TRecord::FromVariant(focused.back()), fSet->Get(4)) << c.Name;
        EXPECT_EQ(TRecord::FromVariant(selected.back()), fSet->Get(4)) << c.Name;
        TearDown();
    }
}

// With check boxes the selection belongs to the boxes and the focus moves freely; without them the
// selection follows the focus. Every case starts with the focus on row 2 and ends on row 4, by a
// different way of moving.
TEST_F(RecordsViewEditingTest, WithTheCheckBoxesMovingTheFocusLeavesTheSelectionAsItIs) {
    enum TMove { Keys, Next, Path };
    struct TCase {
        const char* Name;
        bool Boxes;
        TMove Move;
        std::vector<int32_t> Selected;
    } cases[] = {
        {"keys, boxes", true, Keys, {0, 2}},
        {"keys, no boxes", false, Keys, {4}},
        {"next by code, boxes", true, Next, {0, 2}},
        {"next by code, no boxes", false, Next, {4}},
        {"a path by code, boxes", true, Path, {0, 2}},
    };
    for (const TCase& c : cases) {
        SetUp();
        fView->Options().SetSelectionWithCheckbox(c.Boxes);
        fView->SetSource(Of(fSet.get()));
        TcxGridTableViewEx* grid = Data()->GridView();
        grid->setFocus();
        // Rows 0 and 2 are picked, 2 has the focus.
        if (c.Boxes) {
            for (const int row : {0, 2}) {
                const QRect cell = grid->visualRect(Data()->Model()->index(row, 0));
                // Half an indicator width left of the first cell is the middle of the indicator
                // column, which the cell's own rectangle does not cover.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(cell.x() - TcxGridTableViewEx::IndicatorWidth / 2, cell.center().y()));
            }
        } else {
            // No click is needed without the boxes: focusing the row selects it too.
            Data()->SetFocusedRecordIndex(2);
        }
        ASSERT_EQ(Data()->GetFocusedRecordIndex(), 2) << c.Name;
        // The picks above may still have a delayed notification under way, which must not reach
        // the handler set next.
        QTest::qWait(600);
        std::vector<TVariant> selected;
        fView->OnRecordSelect = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
            selected.push_back(ARecord);
        };
        switch (c.Move) {
        case Keys:
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Down);
            break;
        case Next:
            fView->GotoNext();
            fView->GotoNext();
            break;
        case Path:
            // A path of one element, the record itself; it goes straight to row 4 where the other
            // moves take two steps.
            Data()->TryFocusRecord({TVariant(static_cast<IBaseInterface*>(fSet->Get(4)))});
            break;
        }
        EXPECT_EQ(Data()->GetFocusedRecordIndex(), 4) << c.Name;
        EXPECT_EQ(Data()->GetSelectedRecordsIndexes(), c.Selected) << c.Name;
        // The focused record is told as the selected one all the same.
        QTest::qWait(700);
        // At least one notification is asked for, not an exact number, and only the last must name
        // record 4. With the boxes that record is told although it is not among the selected rows
        // 0 and 2.
        ASSERT_FALSE(selected.empty()) << c.Name;
        EXPECT_EQ(TRecord::FromVariant(selected.back()), fSet->Get(4)) << c.Name;
        TearDown();
    }
}

TEST_F(RecordsViewEditingTest, ADoubleClickActivatesTheRecordOnceAfterTheShortDelay) {
    fView->SetSource(Of(fSet.get()));
    std::vector<TVariant> activated;
    fView->OnRecordActivate = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord) {
        activated.push_back(ARecord);
    };
    TcxGridTableViewEx* grid = Data()->GridView();
    const QPoint at = grid->visualRect(Data()->Model()->index(3, 1)).center();
    // A plain click comes first at the same place, as with a real mouse, and must not activate the
    // record by itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(activated.empty());
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), size_t(1), 2000);
    EXPECT_EQ(TRecord::FromVariant(activated[0]), fSet->Get(3));
    // While the view is update-locked a double click does nothing.
    fView->BeginUpdate();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Gives a delayed activation time to arrive while the lock is still on. The count checked
    // afterwards would also show a late second one from the first double click.
    QTest::qWait(200);
    fView->EndUpdate();
    EXPECT_EQ(activated.size(), 1U);
}

TEST_F(RecordsViewEditingTest, SelectAllAndClearSelection) {
    fView->SetSource(Of(fSet.get()));
    Data()->SelectAll();
    EXPECT_EQ(Data()->GetSelectedRecordsIndexes(), std::vector<int32_t>({0, 1, 2, 3, 4}));
    // Cleared through the view and read through its data view, so both must work on the same
    // selection.
    fView->ClearSelection();
    EXPECT_TRUE(Data()->GetSelectedRecordsIndexes().empty());
}

} // namespace
} // namespace RecordsViewTests
