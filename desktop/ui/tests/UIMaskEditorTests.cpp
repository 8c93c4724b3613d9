// The mask editor and its two mask engines: the tail rules of standard masks (one table), typing
// under a standard mask, the samples, the test box under a regular expression, invalid masks, the
// blank box, OK, and the mask collection files of tests/data/masks/.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.MaskEdit.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.RegularExpressionEditorDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace UITests;

// The closing slash is needed: file names are appended to this string as they are.
const QString SMasks = QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/ui/tests/data/masks/");

TEST(StandardMask, TailRules) {
    struct TRow {
        const char* Mask;
        bool SaveLiterals;
        QChar Blank;
        const char* BlankStar;    // the blank part rewritten to "*"
        const char* LiteralsFlip; // the flag rewritten to the other state
    };
    // The tail is an optional flag and an optional blank, each after a semicolon. Without them
    // literals are saved and the blank is "_". A rewrite of the blank writes the flag out too, so
    // "000-000" becomes "000-000;1;*". Flipping the flag of a mask with no tail adds both parts,
    // but "000-000;0" becomes "000-000;1" with no blank added. A lone "0" is a mask, not a flag,
    // and an empty mask still takes a tail.
    const TRow rows[] = {
        {"000-000", true, u'_', "000-000;1;*", "000-000;0;_"},
        {"000-000;0;_", false, u'_', "000-000;0;*", "000-000;1;_"},
        {"000-000;1;#", true, u'#', "000-000;1;*", "000-000;0;#"},
        {"000-000;0", false, u'_', "000-000;0;*", "000-000;1"},
        {";0", false, u'_', ";0;*", ";1"},
        {"0", true, u'_', "0;1;*", "0;0;_"},
        {"", true, u'_', ";1;*", ";0;_"},
    };
    for (const TRow& row : rows) {
        const QString mask = QString::fromUtf8(row.Mask);
        EXPECT_EQ(TStandardMask::GetSaveLiterals(mask), row.SaveLiterals) << row.Mask;
        EXPECT_EQ(TStandardMask::GetBlank(mask), row.Blank) << row.Mask;
        EXPECT_EQ(TStandardMask::RewriteBlank(mask, u'*'), QString::fromUtf8(row.BlankStar)) << row.Mask;
        EXPECT_EQ(TStandardMask::RewriteSaveLiterals(mask, !row.SaveLiterals),
                  QString::fromUtf8(row.LiteralsFlip))
            << row.Mask;
        // Writing the state a mask already has returns it untouched: "000-000" gains no ";1;_",
        // although its flag is only implied.
        EXPECT_EQ(TStandardMask::RewriteSaveLiterals(mask, row.SaveLiterals), mask) << "unchanged state";
    }
}

TEST(StandardMask, FormatsAValueThroughItsPlaces) {
    struct TRow {
        const char* Mask;
        const char* Value;
        const char* Shown;
    };
    // The first value has no literals and they are put in; the second brings its own "-", which
    // lands on the mask's. A short value leaves the blank in the unfilled place, as in "9062_".
    // The ">" turns "pm" into "PM". In the last row "x" is refused by a digit place, which shows
    // the blank, while "3" keeps the third place: "1*3".
    const TRow rows[] = {
        {"!\\(999\\)000-0000;0;_", "2131441756", "(213)144-1756"},
        {"00000\\-9999;1;_", "90628-0000", "90628-0000"},
        {"00000;1;_", "9062", "9062_"},
        {"!90:00:00> LL;1;_", "04:15:34 pm", "04:15:34 PM"},
        {"000;1;*", "1x3", "1*3"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(TStandardMask(QString::fromUtf8(row.Mask)).FormatText(QString::fromUtf8(row.Value)),
                  QString::fromUtf8(row.Shown))
            << row.Mask;
}

TEST(StandardMaskEdit, TypingFillsThePlacesAndSkipsTheLiterals) {
    TStandardMaskEdit edit;
    edit.SetEditMask(QStringLiteral("!\\(999\\)000-0000;1;_"));
    EXPECT_EQ(edit.text(), QStringLiteral("(___)___-____"));
    // Eleven keys for ten places: the "x" is dropped without using up a place, so the following
    // "3" closes the area code.
    QTest::keyClicks(&edit, QStringLiteral("21x31441756"));
    EXPECT_EQ(edit.text(), QStringLiteral("(213)144-1756")) << "the letter is refused";
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("(213)144-175_"));
    // The value differs from the text on the screen: an unfilled place is a space in the value and
    // "_" in the box. The literals stay in because the mask's flag is 1.
    EXPECT_EQ(edit.EditValue(), QStringLiteral("(213)144-175 "));
    // A new mask on the same edit starts afresh: the value is just the five digits typed, with
    // nothing left of the phone number and, because of the flag 0, without the "-".
    edit.SetEditMask(QStringLiteral("000-00;0;_"));
    QTest::keyClicks(&edit, QStringLiteral("12345"));
    EXPECT_EQ(edit.EditValue(), QStringLiteral("12345")) << "without the literals";
}

TEST(RegExprMask, BlanksAreInsignificantAndQuotedTextIsLiteral) {
    // The bare blanks of the pattern match nothing, while the quoted one demands a real space. In
    // "1:35 PM", "1" fits the first group, "35" fits [0-5]\d, then come the quoted space and "PM".
    EXPECT_TRUE(TranslateRegExprMask(QStringLiteral("(0?[1-9] | 1[012]) : [0-5]\\d ' ' (AM | PM)"))
                    .match(QStringLiteral("1:35 PM"))
                    .hasMatch());
    // The expression must cover the whole text: "12" inside "123" is not enough.
    EXPECT_FALSE(TranslateRegExprMask(QStringLiteral("\\d\\d")).match(QStringLiteral("123")).hasMatch());
    // An unclosed group is raised as EMaskError by the translation itself, so callers get no
    // unusable expression to check for.
    EXPECT_THROW(TranslateRegExprMask(QStringLiteral("(\\d")), EMaskError);
}

// A dialog prepared and shown in one step, for the tests that need it open.
struct TEditor {
    TRegularExpressionEditor Dialog;
    explicit TEditor(TDataClassField::MaskKind AKind, const QString& AMask) {
        // Kind and mask must be set before Prepare, which works from them. Prepare raises
        // EMaskError for a mask such as "[0-", so this constructor can raise too.
        Dialog.SetMaskKind(AKind);
        Dialog.SetMask(AMask);
        Dialog.Prepare();
        Dialog.show();
    }
};

TEST(RegularExpressionEditor, TheHexadecimalSampleGoesToTheMaskAndTheTestBox) {
    // The samples are shared by all dialogs of the process. Emptying them makes the next dialog
    // begin with the built-in ones, so the count of 20 holds whatever ran before.
    TRegularExpressionEditor::RegExprSamples().clear();
    TEditor editor(TDataClassField::RegularExpressions, QString());
    QListWidget* list = editor.Dialog.ListBox1;
    ASSERT_EQ(list->count(), 20);
    // value(0) gives null when no row has this caption, which the next check catches before the
    // item is used.
    QListWidgetItem* hex = list->findItems(QStringLiteral("Hexadecimal number"), Qt::MatchExactly).value(0);
    ASSERT_NE(hex, nullptr);
    list->setCurrentItem(hex);
    // visualItemRect is in the viewport's coordinates, so the click is sent to the viewport and
    // not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(hex).center());
    EXPECT_EQ(editor.Dialog.cxEditMaskEdit->text(), QStringLiteral("(\\d | [A-F] | [a-f])+"));
    EXPECT_EQ(editor.Dialog.Memo1->toPlainText(), QStringLiteral("Any Hexadecimal number"));
    // "1", "a" and "F" each fit one of the three alternatives; "g" fits none and is refused as it
    // is typed.
    QTest::keyClicks(editor.Dialog.cxMaskEdit1, QStringLiteral("1aFg"));
    EXPECT_EQ(editor.Dialog.cxMaskEdit1->text(), QStringLiteral("1aF"));
}

TEST(RegularExpressionEditor, AnInvalidMaskKeepsTheDialogOpenWithTheTestBoxDisabled) {
    TEditor editor(TDataClassField::RegularExpressions, QStringLiteral("\\d+"));
    // The outer group is never closed, so OK must refuse this text, while the mask given at the
    // start was valid.
    editor.Dialog.cxEditMaskEdit->setText(QStringLiteral("(\\d | [A-F]"));
    QString shown;
    WithModal<int>(
        [&] {
            editor.Dialog.OKButton->click();
            return 0;
        },
        [&](QDialog& AError) {
            // The dialog is rejected whatever its type, so an unexpected one cannot hang the test;
            // the text then stays empty and the check below fails.
            if (auto* message = qobject_cast<TMessageDialog*>(&AError))
                shown = message->MessageLabel()->text();
            AError.reject();
        });
    EXPECT_TRUE(shown.contains(QStringLiteral("is invalid"))) << shown.toStdString();
    EXPECT_TRUE(editor.Dialog.isVisible());
    EXPECT_EQ(editor.Dialog.result(), 0);
    EXPECT_FALSE(editor.Dialog.cxMaskEdit1->isEnabled());
    // Mask() still gives the mask set at the start: text in the edit box becomes the mask only
    // when OK accepts it.
    EXPECT_EQ(editor.Dialog.Mask(), QStringLiteral("\\d+"));

    editor.Dialog.cxEditMaskEdit->clear();
    // Clicked without WithModal, because an empty mask raises no message box that would wait for
    // an answer.
    editor.Dialog.OKButton->click();
    EXPECT_EQ(editor.Dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(editor.Dialog.Mask(), QString()) << "OK on an empty mask stores an empty mask";
    EXPECT_EQ(editor.Dialog.MaskKind(), TDataClassField::RegularExpressions);
}

TEST(RegularExpressionEditor, AMaskTheTestBoxRefusesKeepsTheDialogFromOpening) {
    // Made by hand instead of through TEditor, so that Prepare alone stands inside the check. The
    // kind is left at the dialog's default.
    TRegularExpressionEditor dialog;
    dialog.SetMask(QStringLiteral("[0-"));
    EXPECT_THROW(dialog.Prepare(), EMaskError);
}

TEST(RegularExpressionEditor, TheSaveLiteralsBoxRewritesTheFlagAndTheBlankBoxRefusesControlCharacters) {
    TEditor editor(TDataClassField::StandardExpressions, QStringLiteral("000-000"));
    TRegularExpressionEditor& dialog = editor.Dialog;
    EXPECT_TRUE(dialog.cxCheckBox1->isChecked()) << "a mask without a flag keeps literals";
    EXPECT_EQ(dialog.cxTextEdit2->text(), QStringLiteral("_"));
    // The first click writes the whole tail, because the mask had none. The second does not bring
    // back "000-000" but leaves the flag and blank written out, now with 1.
    dialog.cxCheckBox1->click();
    EXPECT_EQ(dialog.cxTextEdit1->text(), QStringLiteral("000-000;0;_"));
    dialog.cxCheckBox1->click();
    EXPECT_EQ(dialog.cxTextEdit1->text(), QStringLiteral("000-000;1;_"));

    // The refused character does not stay in the box: it shows "_" again at once, and the mask
    // keeps its blank.
    dialog.cxTextEdit2->setText(QString(QChar(7)));
    EXPECT_EQ(dialog.cxTextEdit2->text(), QStringLiteral("_"));
    // One change of the blank reaches two other boxes: the tail of the mask, and the test box,
    // whose six unfilled places now show "#" around the literal "-".
    dialog.cxTextEdit2->setText(QStringLiteral("#"));
    EXPECT_EQ(dialog.cxTextEdit1->text(), QStringLiteral("000-000;1;#"));
    EXPECT_EQ(dialog.cxMaskEdit2->text(), QStringLiteral("###-###"));
    dialog.OKButton->click();
    EXPECT_EQ(dialog.Mask(), QStringLiteral("000-000;1;#"));
    EXPECT_EQ(dialog.MaskKind(), TDataClassField::StandardExpressions);
}

TEST(RegularExpressionEditor, TypingUnderThePhoneSampleShowsItsSampleText) {
    // Emptied for the same reason as the regular expression samples: the eight rows below are the
    // built-in ones.
    TRegularExpressionEditor::StandardSamples().clear();
    TEditor editor(TDataClassField::StandardExpressions, QString());
    QTreeWidget* list = editor.Dialog.ListView1;
    ASSERT_EQ(list->topLevelItemCount(), 8);
    // Making the row current is enough to copy its mask; no click is needed here.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(editor.Dialog.cxTextEdit1->text(), QStringLiteral("!\\(999\\)000-0000;1;_"));
    QTest::keyClicks(editor.Dialog.cxMaskEdit2, QStringLiteral("2131441756"));
    // Column 1 holds the row's sample text. Comparing with it ties the list's sample to what
    // typing really gives, and the next line fixes the text itself.
    EXPECT_EQ(editor.Dialog.cxMaskEdit2->text(), list->topLevelItem(0)->text(1));
    EXPECT_EQ(editor.Dialog.cxMaskEdit2->text(), QStringLiteral("(213)144-1756"));
}

TEST(RegularExpressionEditor, MaskCollections) {
    struct TRow {
        const char* File;
        const char* Error;
        const char* Standard; // the standard list's rows, caption and sample joined by "=", ";" between
        int RegExprRows;
    };
    // A row expecting this text is checked only for the eight built-in rows, not for each caption.
    const QString builtIn = QStringLiteral("Phone=(213)144-1756");
    // The order matters, since all files load into one dialog. The first leaves the standard list
    // as built in and brings two regular expressions; the second replaces the standard list. The
    // last three fail, and each must leave what the second loaded: a bad file changes nothing.
    const TRow rows[] = {
        {"regexpr-only.dxm", "", "Phone=(213)144-1756", 2},
        {"no-final-line-feed.dem", "", "Zip =9062_;Code=12", 2},
        {"empty.dem", "The mask collection file is empty", "Zip =9062_;Code=12", 2},
        {"third-bar.dem", "Illegal file format", "Zip =9062_;Code=12", 2},
        {"unknown-section.dxm", "Illegal file format", "Zip =9062_;Code=12", 2},
    };
    TRegularExpressionEditor::RegExprSamples().clear();
    TRegularExpressionEditor::StandardSamples().clear();
    TEditor editor(TDataClassField::StandardExpressions, QString());
    for (const TRow& row : rows) {
        QString error;
        // The error stays empty when the file loads. An exception of another type is not caught
        // here and fails the test.
        try {
            editor.Dialog.LoadMaskCollection(SMasks + QString::fromUtf8(row.File));
        } catch (const LoadMaskException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QString::fromUtf8(row.Error)) << row.File;
        QStringList shown;
        for (int i = 0; i < editor.Dialog.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = editor.Dialog.ListView1->topLevelItem(i);
            shown << item->text(0) + u'=' + item->text(1);
        }
        const QString expected = QString::fromUtf8(row.Standard);
        if (expected == builtIn)
            EXPECT_EQ(shown.size(), 8) << row.File << ": the built-in rows";
        else
            EXPECT_EQ(shown.join(u';'), expected) << row.File;
        EXPECT_EQ(editor.Dialog.ListBox1->count(), row.RegExprRows) << row.File;
    }
    // Read from the shared samples rather than from the dialog: a loaded collection lands there
    // too, which is why both lists are emptied again below.
    EXPECT_EQ(TRegularExpressionEditor::RegExprSamples().value(1).Mask, QStringLiteral("[aeiou]+"));
    TRegularExpressionEditor::RegExprSamples().clear();
    TRegularExpressionEditor::StandardSamples().clear();
}

TEST(Gallery, MaskEditor) {
    for (const bool dark : {false, true}) {
        // The style is set before the dialog is made, so that its widgets are built under it.
        UseGalleryStyle(dark);
        TEditor editor(TDataClassField::RegularExpressions, QString());
        editor.Dialog.ListBox1->setCurrentRow(11);
        editor.Dialog.cxEditMaskEdit->setText(QStringLiteral("(\\d | [A-F] | [a-f])+"));
        editor.Dialog.Memo1->setPlainText(QStringLiteral("Any Hexadecimal number"));
        // The mask goes in before the text, so that "1aF" is shown under it.
        editor.Dialog.cxMaskEdit1->SetEditMask(editor.Dialog.cxEditMaskEdit->text());
        editor.Dialog.cxMaskEdit1->setText(QStringLiteral("1aF"));
        SaveGallery(QStringLiteral("mask-editor"), dark, editor.Dialog);
    }
    // The style is shared by the whole process; left dark, it would carry over into the tests that
    // follow.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
