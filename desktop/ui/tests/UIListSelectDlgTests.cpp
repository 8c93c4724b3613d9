// The list-select dialog driven through its class functions: the first checked item, the single-
// and multi-select rules, the ways to close without OK, rows that cannot be selected and the
// placement each caption keeps.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace UITests;

using TTexts = TSimpleListSelectDialog<QString>;

// Items here are picked by pointer, so a result is compared by address: the test expects &b itself
// back, not a copy with the same name.
struct TItem {
    QString Name;
};
using TItems = TSimpleListSelectDialog<const TItem*>;

// The order matters: rows are addressed by index, so 0 is "one", 1 is "two" and 2 is "three".
const QVector<QString> Texts = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};

// Upper case makes the id differ from both the text and its label, so a dialog that mixed up the
// columns would fail the check for "THREE".
TVariant TextId(const QString& AText) {
    return TVariant(AText.toUpper());
}
QString TextLabel(const QString& AText) {
    return QStringLiteral("label ") + AText;
}

// The cast is unchecked and holds only while the modal dialog is the list-select one. The base is
// no template, so one set of helpers serves both TTexts and TItems.
TSimpleListSelectDialogBase& Dialog(QDialog& ADialog) {
    return static_cast<TSimpleListSelectDialogBase&>(ADialog);
}
// Qt gives null for an index past the last row and the callers use the result unchecked, so the
// index must name an existing row.
QTreeWidgetItem* Row(QDialog& ADialog, int AIndex) {
    return Dialog(ADialog).tlItems->topLevelItem(AIndex);
}
QVector<bool> Checked(QDialog& ADialog) {
    QVector<bool> result;
    for (int i = 0; i < Dialog(ADialog).tlItems->topLevelItemCount(); ++i)
        result << TSimpleListSelectDialogBase::RowChecked(Row(ADialog, i));
    return result;
}
// Space on the row's label, as the user toggles a box from the keyboard.
void Toggle(QDialog& ADialog, int AIndex) {
    QTreeWidget* list = Dialog(ADialog).tlItems;
    // The key goes to the list, which acts on its current item, so the row has to be made current
    // first.
    list->setCurrentItem(Row(ADialog, AIndex), TSimpleListSelectDialogBase::tlItems_Label);
    QTest::keyClick(list, Qt::Key_Space);
}
void DoubleClick(QDialog& ADialog, int AIndex) {
    QTreeWidget* list = Dialog(ADialog).tlItems;
    // visualItemRect is in viewport coordinates, so the events below go to the viewport and not to
    // the list itself.
    const QPoint point(list->viewport()->width() - 20, list->visualItemRect(Row(ADialog, AIndex)).center().y());
    // The press and release that come before the double click on a real mouse.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
}

// The caption is the key: dialogs with the same caption share one stored placement.
TSettings* Placement(const QString& ACaption) {
    return Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(ACaption);
}

TEST(ListSelectDialog, OkUnchangedReturnsTheFirstOfTheCheckedItemsAndShowsTheirTexts) {
    QWidget owner;
    const QString chosen = WithModal<QString>(
        [&] {
            // The last argument decides which rows start checked. All but "one" do, so even a
            // single-select dialog can open with two rows checked.
            return TTexts::Execute(&owner, QStringLiteral("Languages"), QString(), Texts, {}, TextId, TextLabel,
                                   [](const QString& AText) { return AText != QLatin1String("one"); });
        },
        [](QDialog& ADialog) {
            EXPECT_EQ(ADialog.windowTitle(), QStringLiteral("Languages"));
            EXPECT_FALSE(Dialog(ADialog).lbInfo->isVisible()) << "no info text";
            EXPECT_EQ(Checked(ADialog), QVector<bool>({false, true, true}));
            EXPECT_EQ(Row(ADialog, 2)->text(TSimpleListSelectDialogBase::tlItems_Id), QStringLiteral("THREE"));
            EXPECT_EQ(Row(ADialog, 2)->text(TSimpleListSelectDialogBase::tlItems_Label),
                      QStringLiteral("label three"));
            QTest::mouseClick(Dialog(ADialog).btnOK, Qt::LeftButton);
        });
    // Nothing was toggled, so "two" and "three" are both still checked at OK; the earlier in list
    // order is returned.
    EXPECT_EQ(chosen, QStringLiteral("two"));
}

TEST(ListSelectDialog, SingleSelectKeepsOneRowCheckedAndMultiSelectKeepsEvery) {
    const TItem a{QStringLiteral("a")}, b{QStringLiteral("b")}, c{QStringLiteral("c")};
    // The list holds addresses of the three locals, which therefore have to outlive both dialogs
    // and their results.
    const QVector<const TItem*> items = {&a, &b, &c};
    const auto id = [](const TItem* AItem) { return TVariant(AItem->Name); };
    const auto label = [](const TItem* AItem) { return AItem->Name; };
    // Two different routes, the key on the label and a direct change of the box, because the
    // single-select rule has to hold for both.
    const auto checkTwo = [](QDialog& ADialog) {
        Toggle(ADialog, 0);
        // A change of the box itself, as a click on it makes.
        Row(ADialog, 2)->setCheckState(TSimpleListSelectDialogBase::tlItems_Selected, Qt::Checked);
    };

    const TItem* single = WithModal<const TItem*>(
        [&] { return TItems::Execute(nullptr, QString(), QString(), items, {}, id, label); },
        [&](QDialog& ADialog) {
            checkTwo(ADialog);
            EXPECT_EQ(Checked(ADialog), QVector<bool>({false, false, true}));
            // A second toggle clears the checked row: single-select means at most one row, not
            // exactly one as with radio buttons.
            Toggle(ADialog, 2);
            EXPECT_EQ(Checked(ADialog), QVector<bool>({false, false, false}));
            Toggle(ADialog, 1);
            ADialog.accept();
        });
    EXPECT_EQ(single, &b);

    // The vector goes in holding &c and comes out as the checked rows in list order, &a then &c,
    // with c in it once.
    QVector<const TItem*> selected = {&c};
    const bool ok = WithModal<bool>(
        [&] { return TItems::ExecuteMulti(nullptr, QString(), QString(), items, {}, selected, id, label); },
        [&](QDialog& ADialog) {
            checkTwo(ADialog);
            EXPECT_EQ(Checked(ADialog), QVector<bool>({true, false, true}));
            ADialog.accept();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(selected, QVector<const TItem*>({&a, &c}));
}

TEST(ListSelectDialog, ClosingWithoutOkReturnsNothingAndStoresThePlacement) {
    struct TRow {
        const char* Case;
        std::function<void(QDialog&)> Close;
    };
    const TRow rows[] = {
        {"Cancel", [](QDialog& ADialog) { QTest::mouseClick(Dialog(ADialog).btnCancel, Qt::LeftButton); }},
        {"Escape", [](QDialog& ADialog) { QTest::keyClick(&ADialog, Qt::Key_Escape); }},
        {"close button", [](QDialog& ADialog) { ADialog.close(); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // A caption of its own for each case keeps the placements apart; with a shared one, the
        // values an earlier case stored could satisfy the checks below.
        const QString caption = QStringLiteral("Close by ") + QString::fromLatin1(row.Case);
        const auto checkAndClose = [&](QDialog& ADialog) {
            // A row is checked first so that there is a selection to throw away; otherwise the
            // empty results would prove nothing.
            Toggle(ADialog, 0);
            ADialog.move(40, 50);
            row.Close(ADialog);
        };
        EXPECT_EQ(WithModal<QString>([&] { return TTexts::Execute(nullptr, caption, QString(), Texts, {}, TextId, TextLabel); },
                                     checkAndClose),
                  QString());
        EXPECT_EQ(V2Int(Placement(caption)->GetValue(QStringLiteral("left"))), 40);
        EXPECT_EQ(V2Int(Placement(caption)->GetValue(QStringLiteral("top"))), 50);
        // The test only moves the dialog, so this is the width it opened with, the same 563 the
        // centring test reckons with.
        EXPECT_EQ(V2Int(Placement(caption)->GetValue(QStringLiteral("width"))), 563);

        // The old entry shows that closing without OK empties the caller's vector rather than
        // leaving it as it was.
        QVector<QString> selected = {QStringLiteral("stale")};
        EXPECT_FALSE(WithModal<bool>(
            [&] { return TTexts::ExecuteMulti(nullptr, caption, QString(), Texts, {}, selected, TextId, TextLabel); },
            checkAndClose));
        EXPECT_TRUE(selected.isEmpty());
        EXPECT_TRUE(WithModal<QVector<QString>>(
                        [&] { return TTexts::ExecuteMulti(nullptr, caption, QString(), Texts, {}, TextId, TextLabel); },
                        checkAndClose)
                        .isEmpty());
    }
}

TEST(ListSelectDialog, ARowThatCannotBeSelectedIsNeitherCheckedNorClosesTheDialog) {
    // Locked items are given by value; "two" is row 1.
    const QVector<QString> locked = {QStringLiteral("two")};
    const QString chosen = WithModal<QString>(
        [&] {
            return TTexts::Execute(nullptr, QString(), QStringLiteral("Pick a language"), Texts, locked, TextId,
                                   TextLabel);
        },
        [](QDialog& ADialog) {
            EXPECT_EQ(ADialog.windowTitle(), QStringLiteral("Choose ...")) << "an empty caption";
            EXPECT_TRUE(Dialog(ADialog).lbInfo->isVisible());
            EXPECT_EQ(Dialog(ADialog).lbInfo->text(), QStringLiteral("Pick a language"));
            QTreeWidgetItem* row = Row(ADialog, 1);
            EXPECT_FALSE(TSimpleListSelectDialogBase::RowCanSelect(row));
            // Without this flag Qt does not let the user change the box.
            EXPECT_FALSE(row->flags() & Qt::ItemIsUserCheckable) << "no editing of its box";
            EXPECT_NE(row->foreground(TSimpleListSelectDialogBase::tlItems_Label).color(),
                      Row(ADialog, 0)->foreground(TSimpleListSelectDialogBase::tlItems_Label).color());
            Toggle(ADialog, 1);
            // On a selectable row this would close with OK, so the dialog still being visible
            // shows that the lock holds for the mouse as well as for the key.
            DoubleClick(ADialog, 1);
            EXPECT_TRUE(ADialog.isVisible());
            EXPECT_EQ(Checked(ADialog), QVector<bool>({false, false, false}));
            // A double click on a row that can be selected checks it and closes with OK.
            DoubleClick(ADialog, 2);
        });
    // Nothing else in the driver closes the dialog, so this result needs the last double click
    // both to check row 2 and to accept.
    EXPECT_EQ(chosen, QStringLiteral("three"));
}

TEST(ListSelectDialog, EachCaptionKeepsItsPlacementAndTheFirstShowIsCentredOnTheOwner) {
    QWidget owner;
    owner.setGeometry(100, 100, 1000, 800);
    owner.show();
    // Shows the dialog once under the caption and returns where it appeared; nullopt leaves it
    // there.
    const auto placement = [&](const QString& ACaption, const std::optional<QPoint>& AMoveTo) {
        QPoint shown;
        WithModal<QString>([&] { return TTexts::Execute(&owner, ACaption, QString(), Texts, {}, TextId, TextLabel); },
                           [&](QDialog& ADialog) {
                               // Read before the move, as this is the position the dialog chose
                               // for itself.
                               shown = ADialog.geometry().topLeft();
                               if (AMoveTo) ADialog.move(*AMoveTo);
                               // Rejecting is enough, since the placement is stored without OK
                               // too.
                               ADialog.reject();
                           });
        return shown;
    };
    // With integer division this is 100 + 437 / 2 = 318 across and 100 + 450 / 2 = 325 down.
    const QPoint centred(100 + (1000 - 563) / 2, 100 + (800 - 350) / 2);
    EXPECT_EQ(placement(QStringLiteral("First"), QPoint(10, 20)), centred);
    // "First" has already been moved to (10, 20), so a centred "Second" shows that the captions do
    // not share a placement.
    EXPECT_EQ(placement(QStringLiteral("Second"), QPoint(300, 30)), centred);
    EXPECT_EQ(placement(QStringLiteral("First"), std::nullopt), QPoint(10, 20));
    EXPECT_EQ(placement(QStringLiteral("Second"), std::nullopt), QPoint(300, 30));
}

} // namespace
