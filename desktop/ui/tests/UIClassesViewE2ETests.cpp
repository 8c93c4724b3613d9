// The data-classes view and "Choose Data Class..." over the classes of a client logged in to the
// real server program, with a few classes the test adds (categories, flags): grouping, the
// current class by keys, clicks and the popup, the record set's events, search and the dialog.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"

#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.FindTextDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Session.h"
#include "Client/script/Client.h"

#include "Common/Common.Settings.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace UITests;

// Shows the data-classes view over the class list of a client logged in to a running server, with
// four added classes whose names, categories and flags the tests know. SetUp starts the server,
// logs in and adds the classes; View then builds a view over that live list, so later inserts,
// edits and deletes reach its rows. Tests steer it with clicks, keys and setters, and compare the
// focused grid row with the current class. The two can differ for a while, because a key moves the
// row at once and the class follows after a delay.
class ClassesViewE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        // An assertion that failed inside the login helper ended just that helper, so SetUp checks
        // here before it uses the client.
        ASSERT_FALSE(HasFailure()) << "the login";
        // A plain pointer into the client's session, to be used only while fClient lives.
        fClasses = fClient->Session()->GetDataClasses();
        ASSERT_GT(fClasses->Count(), 0) << "the server's classes";
        // The four cover a category of two parts, one of a single part, an empty one, and
        // different flags. "Orders book" and "Order letters" share a category, which makes them
        // neighbours for the key tests.
        Add("T_ORDERS", "Sales - Orders", "Orders book", 0);
        Add("T_SALES", "Sales", "Sales plan", 0x800000);
        Add("T_LOOSE", "", "Loose ends", 0x100000);
        Add("T_LETTERS", "Sales - Orders", "Order letters", 0x200);
    }
    // The view works on the session's classes, so it goes before the client, and the client goes
    // before the server it is connected to.
    void TearDown() override {
        fView.reset();
        fClient.reset();
        TServerTest::TearDown();
    }
    // The class enters the list first and gets its values afterwards, so a view that is already
    // open sees an insert followed by a series of changes.
    TDataClass* Add(const char* AName, const char* ACategory, const char* ALabel, int32_t AFlags) {
        auto* cls = static_cast<TDataClass*>(fClasses->Add());
        cls->SetName(QString::fromUtf8(AName));
        cls->SetCategory(QString::fromUtf8(ACategory));
        cls->SetLabel(QString::fromUtf8(ALabel));
        cls->SetJSName(QString::fromUtf8(AName).toLower());
        cls->SetFlags(AFlags);
        return cls;
    }
    // Builds a new view and drops the one before it, so a reference from an earlier call must not
    // be used again.
    TDataClassesView& View() {
        fView = std::make_unique<TDataClassesView>();
        fView->resize(700, 400);
        fView->Init(fClasses);
        fView->show();
        return *fView;
    }
    // Gives null when the grid has no row for the class. The class itself must still be in the
    // list, as the result of the name search is used unchecked; after a delete, search by an ID
    // saved earlier.
    TDataClassesModel::TNode* Row(TDataClassesView& AView, const char* AName) {
        return AView.Model()->RowByID(fClasses->ClassByName(QString::fromUtf8(AName))->GetIDText());
    }
    // A class row sits two levels deep, under a category and its subcategory. For T_ORDERS, "Sales
    // - Orders" gives Sales/Orders. A group row has too few parents to be passed here.
    static QString Path(const TDataClassesModel::TNode* ARow) {
        return ARow->Parent->Parent->Group + u'/' + ARow->Parent->Group;
    }
    QString CurrentName() {
        return fView->CurrentDataClass() ? fView->CurrentDataClass()->GetName() : QString();
    }
    void Click(TDataClassesView& AView, const char* AName) {
        const QModelIndex at = AView.Model()->IndexOf(Row(AView, AName), TDataClassesModel::colDisplayName);
        // Scrolling comes first, because a row in a collapsed group or out of sight has no usable
        // rectangle to click.
        AView.Grid()->scrollTo(at);
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the grid.
        QTest::mouseClick(AView.Grid()->viewport(), Qt::LeftButton, {}, AView.Grid()->visualRect(at).center());
    }

    std::unique_ptr<TYRClient> fClient;
    TDataClasses* fClasses = nullptr;
    std::unique_ptr<TDataClassesView> fView;
};

TEST_F(ClassesViewE2ETest, ClassesGroupByTheirCategoryWithUnclassifiedFirst) {
    TDataClassesView& view = View();
    // A missing part of the category is filled with Unclassified: "Sales" alone gives
    // Sales/Unclassified, and an empty category gives it on both levels. The validity text follows
    // from the flags set in SetUp.
    const struct {
        const char* Name;
        const char* Path;
        const char* Validity;
    } cases[] = {{"T_ORDERS", "Sales/Orders", "Unknown"},
                 {"T_SALES", "Sales/Unclassified", "Validated"},
                 {"T_LOOSE", "Unclassified/Unclassified", "For Deleate"}};
    for (const auto& c : cases) {
        const TDataClassesModel::TNode* row = Row(view, c.Name);
        // Stops here on a missing row, because Path follows its parents without a check.
        ASSERT_NE(row, nullptr) << c.Name;
        EXPECT_EQ(Path(row), QString::fromUtf8(c.Path)) << c.Name;
        EXPECT_EQ(view.Model()->IndexOf(row, TDataClassesModel::colValidity).data().toString(),
                  QString::fromUtf8(c.Validity));
        // A class without an icon of its own shows the server's icon "class", sent as bytes.
        EXPECT_FALSE(view.Model()->IndexOf(row, TDataClassesModel::colIcon).data(Qt::DecorationRole).isNull())
            << c.Name;
    }
    TDataClassesModel* model = view.Model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Unclassified")) << "first of the categories";
    // From the class row up past its subcategory to the Sales group itself.
    const TDataClassesModel::TNode* sales = Row(view, "T_SALES")->Parent->Parent;
    EXPECT_EQ(sales->Children.front()->Group, QStringLiteral("Unclassified")) << "first within Sales";

    // With document classes alone, T_LETTERS stays for its flag 0x200, while T_ORDERS has no flags
    // and loses its row. The rows are looked up again after the change.
    view.SetDisplayOptions(cndoShowDocumentClasses);
    EXPECT_EQ(Row(view, "T_ORDERS"), nullptr);
    EXPECT_NE(Row(view, "T_LETTERS"), nullptr);
    for (const TDataClassesModel::TNode* row : view.Model()->Rows())
        EXPECT_TRUE(row->Class->GetFlags() & 0x200) << row->Class->GetName().toStdString();
}

TEST_F(ClassesViewE2ETest, AFirstNilEntryShowsNoDataClassUnderSystemAndTheFirstClassIsCurrent) {
    fView = std::make_unique<TDataClassesView>();
    TDataClass* orders = fClasses->ClassByName(QStringLiteral("T_ORDERS"));
    fView->Init(std::vector<TRef<TDataClass>>{TRef<TDataClass>(), TRef<TDataClass>(orders),
                                              TRef<TDataClass>(fClasses->ClassByName(QStringLiteral("T_SALES")))});
    // The row that stands for no class has an empty ID, which is how it is found.
    const TDataClassesModel::TNode* none = fView->Model()->RowByID(QString());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Path(none), QStringLiteral("System/Unclassified"));
    EXPECT_EQ(fView->Model()->IndexOf(none, TDataClassesModel::colDisplayName).data().toString(),
              QStringLiteral("<No Data Class>"));
    // The empty entry comes first in the list, yet the view starts on the first real class, and
    // the focused row has to agree with it.
    EXPECT_EQ(fView->CurrentDataClass(), orders);
    EXPECT_EQ(TDataClassesModel::IDOf(fView->Model()->NodeOf(fView->Grid()->currentIndex())), orders->GetIDText());
}

TEST_F(ClassesViewE2ETest, KeysChangeTheCurrentClassAfterTheDelayAndAClickAtOnce) {
    TDataClassesView& view = View();
    // "Order letters" and "Orders book" are neighbours in Sales/Orders.
    Click(view, "T_LETTERS");
    EXPECT_EQ(CurrentName(), QStringLiteral("T_LETTERS")) << "a click applies at once";
    view.Grid()->setFocus();
    // Rows within a group stand in the order of their labels, so one step down from "Order
    // letters" lands on "Orders book".
    QTest::keyClick(view.Grid(), Qt::Key_Down);
    ASSERT_EQ(view.Model()->NodeOf(view.Grid()->currentIndex()), Row(view, "T_ORDERS"));
    // The grid row has moved already, but the current class must not have.
    EXPECT_EQ(CurrentName(), QStringLiteral("T_LETTERS")) << "not before the delay";
    QTest::qWait(150);
    QTest::keyClick(view.Grid(), Qt::Key_Up);
    QTest::qWait(200);
    EXPECT_EQ(CurrentName(), QStringLiteral("T_LETTERS")) << "the delay runs from the last move";
    QTest::keyClick(view.Grid(), Qt::Key_Down);
    QTest::qWait(200);
    // About 550 ms have passed since the first key and 400 ms since the second, but just 200 ms
    // since the last one. T_LETTERS still being current shows that a further move starts the delay
    // anew.
    EXPECT_EQ(CurrentName(), QStringLiteral("T_LETTERS"));
    // Waits for the change and not for a fixed time, so a slow machine does not fail the test as
    // long as it comes within a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentName() == u"T_ORDERS"; }, 1000));
}

TEST_F(ClassesViewE2ETest, InThePopupKeysLeaveTheClassAClickTakesItAndReadOnlyNeverOpens) {
    TDataClassesView& view = View();
    view.SetShowAsPopup(true);
    view.SetCurrentDataClass(fClasses->ClassByName(QStringLiteral("T_SALES")));
    // Longer than the delay, so no change of class is still waiting when the popup is opened.
    QTest::qWait(400);
    ASSERT_EQ(CurrentName(), QStringLiteral("T_SALES"));
    EXPECT_EQ(view.PopupEdit()->text(), QStringLiteral("Sales plan"));
    QTest::keyClick(view.PopupEdit(), Qt::Key_Return);
    ASSERT_TRUE(view.PopupDroppedDown());
    EXPECT_GE(view.Popup()->width(), 600);
    QTest::keyClick(view.Grid(), Qt::Key_Up);
    // The same wait as above lets the delay run out: the class is left alone by keys in the popup,
    // not merely changed later.
    QTest::qWait(400);
    EXPECT_EQ(CurrentName(), QStringLiteral("T_SALES")) << "keys inside the open popup";
    Click(view, "T_ORDERS");
    EXPECT_EQ(CurrentName(), QStringLiteral("T_ORDERS"));
    EXPECT_FALSE(view.PopupDroppedDown()) << "a click closes the popup";
    // The edit shows the label of the class and not its name.
    EXPECT_EQ(view.PopupEdit()->text(), QStringLiteral("Orders book"));

    view.SetReadOnly(true);
    QTest::keyClick(view.PopupEdit(), Qt::Key_Return);
    // Read-only has to block both ways in, the key in the edit and the direct call.
    view.SetPopupDroppedDown(true);
    EXPECT_FALSE(view.PopupDroppedDown());
}

TEST_F(ClassesViewE2ETest, TheRowsFollowInsertedChangedAndCancelledClasses) {
    TDataClassesView& view = View();
    TDataClass* added = Add("T_NEW", "Zeta", "New one", 0);
    ASSERT_NE(Row(view, "T_NEW"), nullptr);
    // The view makes the inserted class current by itself; nothing here selects it.
    EXPECT_EQ(view.CurrentDataClass(), added) << "an inserted class can be made current";

    // Connected after the insert, so the changes made while the class was being filled in are not
    // counted.
    QSignalSpy changed(view.Model(), &QAbstractItemModel::dataChanged);
    added->SetValueByName(QStringLiteral("JSNAME"), TVariant(QStringLiteral("other")));
    EXPECT_EQ(changed.count(), 0) << "a field the grid does not show";
    added->SetLabel(QStringLiteral("Renamed"));
    // At least one and not exactly one, since a single new label may be announced in several
    // steps.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(view.Model()->IndexOf(Row(view, "T_NEW"), TDataClassesModel::colDisplayName).data().toString(),
              QStringLiteral("Renamed"));
    added->SetCategory(QStringLiteral("Alpha - Beta"));
    // A new category moves the row to other groups, so it is looked up again before its parents
    // are read.
    EXPECT_EQ(Path(Row(view, "T_NEW")), QStringLiteral("Alpha/Beta"));

    // Read beforehand, as the cancelled class is not touched again.
    const QString id = added->GetIDText();
    added->Cancel();
    EXPECT_EQ(view.Model()->RowByID(id), nullptr) << "a cancelled new class leaves the grid";
}

// The executed row is painted bold and keeps its mark through the regrouping that inserts and
// deletes bring; a deleted class's row leaves the grid and the focus stays where it was.
TEST_F(ClassesViewE2ETest, TheExecutedRowIsBoldAndADeletedClassLeavesItsRow) {
    TDataClassesView& view = View();
    // Looks the row up on each call, because inserts and deletes regroup the grid and a kept node
    // could be out of date. A class without a row counts as not bold.
    const auto bold = [&](const char* AName) {
        const TDataClassesModel::TNode* row = Row(view, AName);
        return row && view.Model()->IndexOf(row, TDataClassesModel::colDisplayName).data(Qt::FontRole).value<QFont>().bold();
    };
    Click(view, "T_ORDERS");
    view.MarkCurrentAsExecuted();
    EXPECT_TRUE(bold("T_ORDERS"));
    EXPECT_FALSE(bold("T_SALES"));
    // Moves the current class away from the executed one, so the two can be told apart.
    Click(view, "T_SALES");
    EXPECT_TRUE(bold("T_ORDERS")) << "the mark is not the focus";

    Add("T_AFTER", "Sales - Orders", "After", 0);
    EXPECT_TRUE(bold("T_ORDERS")) << "kept through an insert";
    EXPECT_FALSE(bold("T_AFTER"));

    // The focus goes to a class that is not deleted, so that keeping it can be checked after
    // T_SALES is gone.
    Click(view, "T_LOOSE");
    TDataClass* sales = fClasses->ClassByName(QStringLiteral("T_SALES"));
    const QString salesID = sales->GetIDText();
    sales->Delete();
    EXPECT_EQ(view.Model()->RowByID(salesID), nullptr);
    EXPECT_EQ(CurrentName(), QStringLiteral("T_LOOSE")) << "the focus stays on its class";
    // The grid's row is checked as well as the current class, since the regrouping could move one
    // without the other.
    EXPECT_EQ(TDataClassesModel::IDOf(view.Model()->NodeOf(view.Grid()->currentIndex())),
              fClasses->ClassByName(QStringLiteral("T_LOOSE"))->GetIDText());
    EXPECT_TRUE(bold("T_ORDERS")) << "kept through a delete";

    // With the executed class gone, its mark must not pass to another row. The remaining rows are
    // walked one by one, as T_ORDERS can no longer be looked up by name.
    fClasses->ClassByName(QStringLiteral("T_ORDERS"))->Delete();
    for (const TDataClassesModel::TNode* row : view.Model()->Rows())
        EXPECT_FALSE(view.Model()->IndexOf(row, TDataClassesModel::colDisplayName).data(Qt::FontRole).value<QFont>().bold())
            << TDataClassesModel::IDOf(row).toStdString();
}

TEST_F(ClassesViewE2ETest, SearchMatchesWholeWordsAndCaseAndWrapsOnlyBackward) {
    TDataClassesView& view = View();
    view.SetMatchCase(false);
    view.SetWholeWord(true);
    // Searches start from the focused row, so going to the first one makes each result independent
    // of the search before it.
    view.First();
    // A whole word here means the whole text of the cell: "Sales" is a word of "Sales plan" but
    // does not match it.
    EXPECT_FALSE(view.FindNext(QStringLiteral("Sales"))) << "whole word does not match a prefix of \"Sales plan\"";
    view.SetWholeWord(false);
    view.First();
    // Part of the label in mixed case is enough when neither option is set; the same text finds
    // nothing below once case counts.
    ASSERT_TRUE(view.FindNext(QStringLiteral("sALES pL")));
    EXPECT_EQ(view.Model()->NodeOf(view.Grid()->currentIndex()), Row(view, "T_SALES"));
    view.SetMatchCase(true);
    view.First();
    EXPECT_FALSE(view.FindNext(QStringLiteral("sALES pL")));
    view.SetMatchCase(false);

    // Backward from the first row goes on at the last; forward from the last finds nothing.
    const auto rows = view.Model()->Rows();
    const QString last = view.Model()->IndexOf(rows.back(), TDataClassesModel::colDisplayName).data().toString();
    view.First();
    // Just the last row is sure to hold this text, and it is reached from the first by wrapping
    // backward.
    ASSERT_TRUE(view.FindPrev(last));
    EXPECT_EQ(view.Model()->NodeOf(view.Grid()->currentIndex()), rows.back());
    EXPECT_FALSE(view.FindNext(last));
    // The text of the last search is kept even though that search failed, and F3 uses it again.
    EXPECT_EQ(view.FindText(), last);
}

TEST_F(ClassesViewE2ETest, F3RepeatsTheSearchAndCtrlFOpensTheFindDialog) {
    TDataClassesView& view = View();
    view.Grid()->setFocus();
    QTest::keyClick(view.Grid(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(view.FindTextDialog(), nullptr);
    EXPECT_TRUE(view.FindTextDialog()->isVisible());
    EXPECT_EQ(view.FindTextDialog()->windowTitle(), QStringLiteral("Pronađi klasu"));
    // The dialog does not search by itself; it has to be bound to this view.
    EXPECT_EQ(view.FindTextDialog()->TextFinder(), static_cast<ITextFinder*>(&view));
    view.FindClose();

    view.First();
    ASSERT_TRUE(view.FindNext(QStringLiteral("Orders book")));
    const TDataClassesModel::TNode* found = view.Model()->NodeOf(view.Grid()->currentIndex());
    view.First();
    // Shift+F3 searches backward with the text remembered from FindNext; from the first row it
    // wraps round to the same match.
    QTest::keyClick(view.Grid(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view.Model()->NodeOf(view.Grid()->currentIndex()), found);
    QString message;
    // The focus is on the match already and a forward search does not wrap, so F3 ends in a
    // message. That message is modal, so the key press does not return until the second function
    // has closed it.
    WithModal<bool>(
        [&] {
            QTest::keyClick(view.Grid(), Qt::Key_F3);
            return true;
        },
        [&](QDialog& ADialog) {
            // The text is collected from all labels of the box, so the check does not depend on
            // which of them shows it.
            for (QLabel* label : ADialog.findChildren<QLabel*>()) message += label->text();
            QTest::keyClick(&ADialog, Qt::Key_Escape);
        });
    EXPECT_TRUE(message.contains(QStringLiteral("Orders book not found"))) << message.toStdString();
}

TEST_F(ClassesViewE2ETest, ChooseDataClassPreselectsTheLastClassAndStoresThePickedOne) {
    TSettings* store = Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(QStringLiteral("Classes"));
    // Stands for the choice of an earlier session, which the dialog should offer first.
    store->SetValue(QStringLiteral("lastClass"), TVariant(QStringLiteral("T_SALES")));
    // Opens the dialog, checks what it preselects and leaves it by Cancel or by OK with another
    // class. The preselection is checked on both runs, so the second also shows that Cancel left
    // the stored class alone.
    const auto select = [&](bool AOK) {
        return WithModal<TRef<TDataClass>>(
            [&] { return TDataClassesDialog::Select(fClasses, cndoShowDataClasses, QString()); },
            [&](QDialog& ADialog) {
                auto& dialog = static_cast<TDataClassesDialog&>(ADialog);
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Data Class..."));
                EXPECT_EQ(dialog.DataClassesView->CurrentDataClass()->GetName(), QStringLiteral("T_SALES"));
                if (!AOK) {
                    dialog.btnCancel->click();
                    return;
                }
                dialog.DataClassesView->SetCurrentDataClass(fClasses->ClassByName(QStringLiteral("T_ORDERS")));
                dialog.btnOK->click();
            });
    };
    // Cancel gives a null reference, which callers have to expect.
    EXPECT_EQ(select(false).get(), nullptr);
    const TRef<TDataClass> picked = select(true);
    ASSERT_NE(picked.get(), nullptr);
    EXPECT_EQ(picked->GetName(), QStringLiteral("T_ORDERS"));
    // OK stores the picked class by name, replacing T_SALES as the next preselection.
    EXPECT_EQ(store->GetValue(QStringLiteral("lastClass")).AsString(), QStringLiteral("T_ORDERS"));
}

TEST_F(ClassesViewE2ETest, GalleryDataClassesDialog) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        // Made after the style is set and anew for each theme, so nothing of the light look is
        // carried into the dark picture.
        TDataClassesDialog dialog;
        dialog.resize(620, 300);
        dialog.DataClassesView->SetExtendedDisplay(true);
        dialog.DataClassesView->SetDisplayOptions(cndoShowDataClasses | cndoShowDocumentClasses);
        dialog.DataClassesView->Init(fClasses);
        dialog.DataClassesView->SetCurrentDataClass(fClasses->ClassByName(QStringLiteral("T_ORDERS")));
        // Opens the groups, so the picture shows class rows and not just categories.
        dialog.DataClassesView->Grid()->expandAll();
        SaveGallery(QStringLiteral("data-classes-dialog"), dark, dialog);
    }
    // The theme flag and the style are shared by the whole program; the loop ends on dark, so
    // without this the tests that follow would run with it.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
