// The records view's context menu over record sets made in memory: what the options and the
// owner's handler put in it, the properties item only for a focused client record, the menu
// opened by a right click on a row, and a drop that finds no view or no document.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "Client/tests/ClientUITestHosts.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTemporaryFile>

namespace RecordsViewTests {
namespace {

// The menu as texts: "-" for a separator, "(hidden)" after hidden items.
QStringList Items(QMenu* AMenu) {
    QStringList items;
    for (QAction* action : AMenu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text()) +
                     (action->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    return items;
}

class RecordsViewMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
        fSet = NewSet({{"ID"}, {"NAME"}}, 3);
    }
    void TearDown() override {
        fView.reset();
        fSet = nullptr;
    }
    TRef<TTestRecords> fSet;
    std::unique_ptr<TRecordingRecordsView> fView;
};

TEST_F(RecordsViewMenuTest, TheOptionsChooseBetweenTheFullMenuTheCommandsAndWhatTheOwnerAdds) {
    fView->SetSource(Of(fSet.get()));
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    data->SetFocusedRecordIndex(1);
    int raised = 0;
    TVariant records, record;
    fView->OnMenuPopup = [&](TDataRecordsView* ASender, QMenu* AMenu, const TVariant& ARecords, const TVariant& ARecord) {
        EXPECT_EQ(ASender, fView.get());
        ++raised;
        records = ARecords;
        record = ARecord;
        AMenu->addAction(QStringLiteral("owner's"));
    };
    struct TCase {
        const char* Name;
        bool Full;
        bool JustCommands;
        QStringList Items;
    } cases[] = {
        // A client record that is no data record: no commands, no mark items (no class follows
        // reading), its properties after a separator.
        {"full", true, false, {"owner's", "-", "&Properties..."}},
        {"commands only", false, true, {"owner's"}},
        {"both", true, true, {"owner's"}},
        {"neither", false, false, {"owner's"}},
    };
    for (const TCase& c : cases) {
        fView->Options().SetBuiltinContextMenu(c.Full);
        fView->Options().SetBuiltinContextMenuWithJustCommands(c.JustCommands);
        fView->InitializePopupMenu();
        EXPECT_EQ(Items(fView->PopupMenu()), c.Items) << c.Name;
        EXPECT_TRUE(fView->ContextMenuCommands().empty()) << c.Name;
    }
    EXPECT_EQ(raised, 4);
    EXPECT_EQ(TRecordsViewRecordsHelper::AsRecords(records), fSet.get());
    EXPECT_EQ(TRecordsViewRecordHelper::AsRecord(record), fSet->Get(1));

    // Without the owner's handler the full menu starts with the properties, no separator above.
    fView->OnMenuPopup = nullptr;
    fView->Options().SetBuiltinContextMenu(true);
    fView->Options().SetBuiltinContextMenuWithJustCommands(false);
    fView->InitializePopupMenu();
    EXPECT_EQ(Items(fView->PopupMenu()), QStringList{QStringLiteral("&Properties...")});
    QAction* properties = fView->PopupMenu()->actions().value(0);
    EXPECT_EQ(TDataRecordsView::TagOf(properties), TDataRecordsView::PropertiesTag);
    EXPECT_EQ(fView->CommandOf(properties), nullptr);
    // Without a client there is nobody to show the properties: nothing happens.
    properties->trigger();
}

TEST_F(RecordsViewMenuTest, AnEmptyViewOffersNoPropertiesAndARightClickOpensTheRebuiltMenu) {
    TRef<TTestRecords> empty = NewSet({{"ID"}, {"NAME"}}, 0);
    fView->SetSource(Of(empty.get()));
    int raised = 0;
    TVariant record;
    fView->OnMenuPopup = [&](TDataRecordsView*, QMenu*, const TVariant&, const TVariant& ARecord) {
        ++raised;
        record = ARecord;
    };
    fView->InitializePopupMenu();
    EXPECT_TRUE(Items(fView->PopupMenu()).isEmpty());
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(TRecordsViewRecordHelper::IsEmpty(record));

    // A right click on a row of a view with rows: the menu opens and was built for that row.
    fView->SetSource(Of(fSet.get()));
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    TcxGridTableViewEx* grid = data->GridView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    const QRect row = grid->visualRect(data->Model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(), grid->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(grid->viewport(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fView->PopupMenu()->isVisible(); }, 2000));
    EXPECT_EQ(Items(fView->PopupMenu()), QStringList{QStringLiteral("&Properties...")});
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(TRecordsViewRecordHelper::AsRecord(record), fSet->Get(2));
    fView->PopupMenu()->hide();
}

TEST_F(RecordsViewMenuTest, ADropWithoutAViewOrADocumentEndsWithNoEffectAndNoQuestion) {
    // A file of the test's own, dropped where no document takes it.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QString path = file.fileName();
    fView->SetClient(nullptr);
    EXPECT_EQ(fView->DropTarget(), nullptr);
    // No view yet: nothing is asked, the effect is none.
    TDropEffect effect = TDropEffect::deCopy;
    fView->DropTarget_OnDragDrop(effect, {}, 10, 10);
    EXPECT_EQ(effect, TDropEffect::deNone);
    // The row under the drop point takes the focus; the effect is none all the same.
    fView->SetSource(Of(fSet.get()));
    fView->GetFocusedDataView()->SetFocusedRecordIndex(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    TcxGridTableViewEx* grid = fView->GetFocusedDataView()->GridView();
    const QPoint at = grid->viewport()->mapTo(fView.get(), grid->visualRect(fView->GetFocusedDataView()->Model()->index(2, 1)).center());
    effect = TDropEffect::deCopy;
    fView->DropTarget_OnDragDrop(effect, {}, at.x(), at.y());
    EXPECT_EQ(effect, TDropEffect::deNone);
    EXPECT_EQ(fView->GetFocusedDataView()->GetFocusedRecordIndex(), 2);
    // Rows that are no documents: the paste finds none and changes nothing.
    EXPECT_EQ(fView->GetFocusedDocument(), nullptr);
    fView->PasteFiles({path});
    EXPECT_EQ(fSet->Get(0)->Status(), usUnmodified);
}

TEST_F(RecordsViewMenuTest, ThePropertiesItemAndAltEnterRunThePropertiesAppForTheFocusedRecord) {
    // The properties app of the script engine, as the fake binding runs it: the record it is given.
    ClientUITests::TFakeScriptBinding binding;
    TYRClient client([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    std::vector<Tv8Object*> shown;
    binding.OnEval = [&](const QString&, const QString&) {
        return binding.Function([&](Tv8Object*, const TVariantArray& AArguments) {
            shown.push_back(UIScript::ObjectOf(AArguments.value(0)));
            return TVariant();
        });
    };
    fView->SetClient(&client);
    fView->SetSource(Of(fSet.get()));
    TDataRecordsView_DataView* data = fView->GetFocusedDataView();
    data->SetFocusedRecordIndex(1);
    int activated = 0;
    fView->OnRecordActivate = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&) { ++activated; };
    fView->InitializePopupMenu();
    ASSERT_EQ(Items(fView->PopupMenu()), QStringList{QStringLiteral("&Properties...")});
    fView->PopupMenu()->actions().value(0)->trigger();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0], fSet->Get(1));
    // Alt+Enter: the properties again, and no activation.
    QTest::keyClick(data->GridView(), Qt::Key_Return, Qt::AltModifier);
    QTest::qWait(100);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1], fSet->Get(1));
    EXPECT_EQ(activated, 0);
    fView->SetClient(nullptr);
}

} // namespace
} // namespace RecordsViewTests
