// The standard input boxes: the prompts above their boxes in order, the values they start with,
// OK handing back what was typed and Cancel leaving the values as they were; the font dialog with
// its colour.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.FontColorDlg.h"
#include "desktop/ui/framework/UI.InputQuery.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace UITests;

// Each box is run for real and driven while it is open: the first lambda handed to WithModal opens
// the dialog and returns its result, the second gets the open dialog, checks it, types into it and
// closes it. What InputQuery wrote back through its reference is compared only after the box has
// closed, so a test sees both the widgets and the outcome. The font dialog's test nests the same
// pattern round its colour chooser.
TEST(InputQuery, TheMultiValueBoxShowsEachPromptAboveItsBoxAndOkReturnsTheValues) {
    QStringList values{QStringLiteral("0123"), QStringLiteral("Sales")};
    const bool ok = WithModal<bool>(
        [&] { return InputQuery(QStringLiteral("Change Module ID"), {QStringLiteral("ID:"), QStringLiteral("Name:")}, values); },
        [](QDialog& ADialog) {
            // The cast to a reference throws when another kind of dialog is open, so the checks
            // below can't run on the wrong box.
            auto& box = dynamic_cast<TInputQueryDialog&>(ADialog);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Change Module ID"));
            // Asserted because the indexes below need two entries. A failed ASSERT returns from
            // this lambda, not from the test.
            ASSERT_EQ(box.Prompts.size(), 2);
            ASSERT_EQ(box.Edits.size(), 2);
            EXPECT_EQ(box.Prompts[0]->text(), QStringLiteral("ID:"));
            EXPECT_EQ(box.Prompts[1]->text(), QStringLiteral("Name:"));
            EXPECT_EQ(box.Edits[0]->text(), QStringLiteral("0123"));
            EXPECT_EQ(box.Edits[1]->text(), QStringLiteral("Sales"));
            // Each prompt stands above its own box, the boxes one below the other.
            for (int i = 0; i < 2; ++i) {
                // QRect's bottom() is the last row inside the rectangle, so "less than" means that
                // prompt and box share no pixel row.
                EXPECT_LT(box.Prompts[i]->geometry().bottom(), box.Edits[i]->geometry().top()) << i;
                EXPECT_EQ(box.Prompts[i]->buddy(), box.Edits[i]) << i;
            }
            EXPECT_LT(box.Edits[0]->geometry().bottom(), box.Prompts[1]->geometry().top());
            // The button's corner is mapped to the dialog's coordinates because its own geometry
            // is relative to its parent, which need not be the dialog.
            EXPECT_LT(box.Edits[1]->geometry().bottom(), box.btnOK->mapTo(&box, QPoint()).y());
            EXPECT_TRUE(box.Edits[0]->hasSelectedText()) << "the first value is ready to be typed over";
            // Typed as keys, not set, so that the selection matters: with "0123" selected the
            // result is "ab", without it the old digits would still be there.
            QTest::keyClicks(box.Edits[0], QStringLiteral("ab"));
            box.Edits[1]->setText(QStringLiteral("Sales 2"));
            box.btnOK->click();
        });
    EXPECT_TRUE(ok);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(values, (QStringList{QStringLiteral("ab"), QStringLiteral("Sales 2")}));
}

TEST(InputQuery, CancelOrEscapeKeepsTheValueAndALongPromptFitsTheBox) {
    const QString prompt = QStringLiteral("Change the maximum number of records retrieved to ");
    for (const bool escape : {false, true}) {
        QString value = QStringLiteral("1000");
        const bool ok = WithModal<bool>([&] { return InputQuery(QStringLiteral("Maximum records limit acheved"), prompt, value); },
                                        [&](QDialog& ADialog) {
                                            auto& box = dynamic_cast<TInputQueryDialog&>(ADialog);
                                            ASSERT_EQ(box.Edits.size(), 1);
                                            // A width below the size hint would cut the long
                                            // prompt off.
                                            EXPECT_GE(box.Prompts[0]->width(), box.Prompts[0]->sizeHint().width());
                                            // Cancelling an untouched box would prove nothing;
                                            // with "5" in the box, a value written back by mistake
                                            // shows as "5" instead of "1000".
                                            box.Edits[0]->setText(QStringLiteral("5"));
                                            if (escape)
                                                QTest::keyClick(box.Edits[0], Qt::Key_Escape);
                                            else
                                                box.btnCancel->click();
                                        });
        EXPECT_FALSE(ok) << escape;
        EXPECT_EQ(value, QStringLiteral("1000")) << escape;
    }
    // Return in the box is OK.
    QString value = QStringLiteral("1000");
    EXPECT_TRUE(WithModal<bool>([&] { return InputQuery(QStringLiteral("Limit"), prompt, value); },
                                [](QDialog& ADialog) {
                                    auto& box = dynamic_cast<TInputQueryDialog&>(ADialog);
                                    box.Edits[0]->setText(QStringLiteral("1500"));
                                    // The key goes to the line edit, so it also has to get from
                                    // there to the dialog's default action.
                                    QTest::keyClick(box.Edits[0], Qt::Key_Return);
                                }));
    EXPECT_EQ(value, QStringLiteral("1500"));
}

TEST(FontColorDialog, OffersTheFontAndTheColourAndOkReturnsBoth) {
    QFont start(QStringLiteral("DejaVu Sans"), 11);
    TFontColorDialog dialog(start, QColor(200, 10, 10));
    EXPECT_EQ(dialog.SelectedFont().pointSize(), 11);
    EXPECT_EQ(dialog.SelectedColor(), QColor(200, 10, 10));
    // The caption is the colour in hex: 200 is c8 and 10 is 0a.
    EXPECT_EQ(dialog.btnColor->text(), QStringLiteral("#c80a0a"));
    // Pixel (5, 5) lies inside the swatch, away from a frame along its edge.
    EXPECT_EQ(dialog.btnColor->icon().pixmap(dialog.btnColor->iconSize()).toImage().pixelColor(5, 5), QColor(200, 10, 10));
    // The colour button opens the colour chooser; its choice is taken, a cancelled one is not.
    for (const bool accept : {true, false}) {
        // The click doesn't return until the chooser closes, hence the WithModal round it; the
        // returned true only gives it a value.
        WithModal<bool>([&] { dialog.btnColor->click(); return true; }, [&](QDialog& AChooser) {
            auto& chooser = dynamic_cast<QColorDialog&>(AChooser);
            EXPECT_EQ(chooser.currentColor(), dialog.SelectedColor());
            chooser.setCurrentColor(accept ? QColor(0, 90, 180) : QColor(1, 2, 3));
            if (accept) chooser.accept(); else chooser.reject();
        });
        // Both passes expect the same colour: the first accepts it, the second rejects (1, 2, 3)
        // and must leave it. The accepting pass has to come first for this to hold.
        EXPECT_EQ(dialog.SelectedColor(), QColor(0, 90, 180)) << accept;
    }
    // The font chosen in the embedded chooser comes back with its effects.
    QFont bold = start;
    bold.setBold(true);
    bold.setUnderline(true);
    bold.setPointSize(14);
    dialog.FontChooser->setCurrentFont(bold);
    const bool ok = WithModal<bool>([&] { return dialog.exec() == QDialog::Accepted; },
                                    [&](QDialog&) { dialog.btnOK->click(); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(dialog.SelectedFont().bold());
    EXPECT_TRUE(dialog.SelectedFont().underline());
    EXPECT_EQ(dialog.SelectedFont().pointSize(), 14);
    // The colour was chosen before exec() and has to outlast both the font change and the dialog's
    // run.
    EXPECT_EQ(dialog.SelectedColor(), QColor(0, 90, 180));
}

} // namespace
