// The code view: texts split into lines and joined with CR LF, loads that raise nothing and leave
// the text unmodified, typing and focus loss, files with and without byte-order marks, the caret
// setters, read-only mode, and its grab for the gallery.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/documents/UI.CodeView.h"

#include "Common/Common.SysUtils.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {

using namespace UITests;

// Drives a TCodeView through its setters and through key presses sent to its inner editor, then
// compares text, path, modified flag, caret and raised events. TCounted is the recorder: Hook
// replaces the view's three callbacks with lambdas that hold the recorder's address, so it is
// hooked where it stands and not copied afterwards. Where the hook goes decides what is counted:
// before the loads when their silence is tested, after them when only later events matter. The
// gallery test expects nothing and just saves a picture in each style.
struct TCounted {
    int Changing = 0, Change = 0;
    QList<QPoint> Carets;
    void Hook(TCodeView& AView) {
        AView.OnChanging = [this](QObject*) { ++Changing; };
        AView.OnChange = [this](QObject*) { ++Change; };
        AView.OnCaretChange = [this](QObject*, int32_t AX, int32_t AY) { Carets << QPoint(AX, AY); };
    }
};

TEST(CodeView, TextsSplitIntoLinesAndJoinWithCrLf) {
    // A break ends a line and does not start another: the four breaks of "\n\nx\n\n" give the
    // lines "", "", "x" and "", and the join puts CR LF after each. Text without a final break
    // therefore gains one, while an empty string is no line at all, not one empty line.
    const struct {
        const char* Name;
        QString Code;
        QString Joined;
        int Lines;
    } cases[] = {
        {"LF", QStringLiteral("a\nb"), QStringLiteral("a\r\nb\r\n"), 2},
        {"a final CR LF", QStringLiteral("a\r\n"), QStringLiteral("a\r\n"), 1},
        {"lone CR and mixed breaks", QStringLiteral("a\rb\r\nc\nd"), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"), 4},
        {"empty lines kept", QStringLiteral("\n\nx\n\n"), QStringLiteral("\r\n\r\nx\r\n\r\n"), 4},
        {"empty", QString(), QString(), 0},
    };
    // One view takes all the cases in turn, so each load must also replace the text before it; the
    // empty case follows one of four lines.
    TCodeView view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        view.SetCode(c.Code);
        EXPECT_EQ(view.GetCode(), c.Joined);
        EXPECT_EQ(view.LineCount(), c.Lines);
        EXPECT_EQ(view.Lines(-1), QString());
        EXPECT_EQ(view.Lines(view.LineCount()), QString());
    }
    view.SetCode(QStringLiteral("first\r\nsecond"));
    EXPECT_EQ(view.Lines(0), QStringLiteral("first"));
    EXPECT_EQ(view.Lines(1), QStringLiteral("second"));
}

TEST(CodeView, LoadsRaiseNoChangingAndTypingDoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.js"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("let x = 1;\n");
    file.close();

    TCodeView view;
    TCounted counted;
    counted.Hook(view);
    view.SetFile(path);
    view.SetCode(QStringLiteral("let y = 2;"));
    EXPECT_EQ(counted.Changing, 0);
    EXPECT_FALSE(view.Modified());
    EXPECT_EQ(view.File(), path) << "SetCode leaves the path";

    // After a load the caret stands at the start, so the letter lands in front of "let".
    QTest::keyClick(view.Editor(), Qt::Key_Z);
    EXPECT_EQ(counted.Changing, 1);
    EXPECT_TRUE(view.Modified());
    EXPECT_EQ(view.GetCode(), QStringLiteral("zlet y = 2;\r\n"));
    view.Modified(false);
    EXPECT_FALSE(view.Modified());
    view.Modified(true);
    EXPECT_TRUE(view.Modified()) << "set by the caller";

    view.ReadOnly(true);
    EXPECT_TRUE(view.ReadOnly());
    QTest::keyClick(view.Editor(), Qt::Key_Q);
    EXPECT_EQ(view.GetCode(), QStringLiteral("zlet y = 2;\r\n")) << "read-only keeps the user out";
    // The flag is still true from the call above, so the last check shows that a load clears it in
    // read-only mode too.
    view.SetCode(QStringLiteral("loaded"));
    EXPECT_EQ(view.GetCode(), QStringLiteral("loaded\r\n")) << "loads still replace the text";
    EXPECT_FALSE(view.Modified());
}

TEST(CodeView, FocusLossRaisesChangeUnedited) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new TCodeView(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    TCounted counted;
    counted.Hook(*view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->Editor()->setFocus();
    // The editor must really hold the focus before it moves on, or there would be no loss to
    // count.
    QTRY_VERIFY(view->Editor()->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // A handler of OnChange can't take the event as a sign of an edit: nothing was typed here.
    EXPECT_EQ(counted.Change, 1);
    EXPECT_EQ(counted.Changing, 0);
}

TEST(CodeView, FilesAreUtf8WithAnOptionalByteOrderMark) {
    QTemporaryDir dir;
    // The QFile closes as the lambda returns, so the bytes are written out before SetFile reads
    // the path.
    const auto write = [&dir](const char* AName, const QByteArray& ABytes) {
        QFile file(dir.filePath(QLatin1String(AName)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
        return file.fileName();
    };
    // The length 4 is given because the array would otherwise end at the NUL. FF and FE are never
    // valid in UTF-8, so each becomes one U+FFFD.
    const struct {
        const char* Name;
        QByteArray Bytes;
        // The start of the text: the editor keeps no NUL character.
        QString Code;
    } cases[] = {
        {"plain.js", "x\n", QStringLiteral("x\r\n")},
        {"bom.js", "\xEF\xBB\xBF" "const s = \"\xC3\xBC\";", QStringLiteral("const s = \"\u00FC\";\r\n")},
        // UTF-16 is not recognised: its bytes read as UTF-8, the mark included.
        {"utf16.js", QByteArray("\xFF\xFE" "a\0", 4), QStringLiteral("\uFFFD\uFFFDa")},
    };
    TCodeView view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        view.SetFile(write(c.Name, c.Bytes));
        EXPECT_TRUE(view.GetCode().startsWith(c.Code)) << view.GetCode().toStdString();
        EXPECT_FALSE(view.Modified());
    }

    view.SetCode(QStringLiteral("kept?"));
    // The key sets the modified flag and leaves text in the editor, so the checks after the failed
    // load can tell what it changed and what it left.
    QTest::keyClick(view.Editor(), Qt::Key_A);
    EXPECT_THROW(view.SetFile(QString()), EFOpenError);
    EXPECT_EQ(view.File(), QString()) << "the new path is read";
    EXPECT_EQ(view.GetCode(), QString()) << "the editor is empty";
    EXPECT_TRUE(view.Modified()) << "the flag is not cleared";
    TCounted counted;
    counted.Hook(view);
    EXPECT_THROW(view.SetFile(dir.filePath(QStringLiteral("missing.js"))), EFOpenError);
    QTest::keyClick(view.Editor(), Qt::Key_B);
    EXPECT_EQ(counted.Changing, 1) << "the change event is hooked again after a failed load";
}

TEST(CodeView, CaretSettersMoveOnlyOnANewValue) {
    TCodeView view;
    view.SetCode(QStringLiteral("abcdef\nxyz\nlast line"));
    TCounted counted;
    counted.Hook(view);
    // Rows and columns count from 0, and the event gives the column first: row 2 reports (0, 2),
    // then column 4 reports (4, 2).
    view.SetCaretY(2);
    view.SetCaretX(4);
    EXPECT_EQ(view.GetCaretY(), 2);
    EXPECT_EQ(view.GetCaretX(), 4);
    EXPECT_EQ(counted.Carets, (QList<QPoint>{QPoint(0, 2), QPoint(4, 2)}));
    view.SetCaretX(4);
    view.SetCaretY(2);
    EXPECT_EQ(counted.Carets.size(), 2) << "the current value raises nothing";
    // Row 1 is "xyz", so column 4 drops to 3, the place after its last letter.
    view.SetCaretY(1);
    EXPECT_EQ(view.GetCaretY(), 1);
    EXPECT_EQ(view.GetCaretX(), 3) << "the editor keeps the caret inside the row";
}

TEST(CodeView, TabsStopAtColumnsThreeAndFive) {
    TCodeView view;
    view.SetCode(QStringLiteral("\tx\n\t\ty"));
    QsciScintilla* editor = view.Editor();
    // Scintilla measures tab stops in pixels, so the width of a space in the default style turns
    // columns into positions.
    const long space = editor->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, " ");
    for (int line : {0, 1}) {
        // The call gives the first stop set beyond a position: from 0 that is column 3, from there
        // column 5. Such stops belong to a single line, so both lines are asked.
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETNEXTTABSTOP, line, 0L), 3 * space);
        EXPECT_EQ(editor->SendScintilla(QsciScintillaBase::SCI_GETNEXTTABSTOP, line, 3 * space), 5 * space);
    }
    EXPECT_EQ(editor->tabWidth(), 2);
}

TEST(Gallery, CodeView) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TCodeView view;
        view.resize(520, 220);
        view.SetCode(QStringLiteral(
            "// Marks the contacts of a country as checked.\n"
            "import { Contact } from \"contact\";\n\n"
            "export async function check(country) {\n"
            "\tconst contacts = await Contact.search({ COUNTRY: country });\n"
            "\tfor (const contact of contacts) {\n"
            "\t\tcontact.CHECKED = true;\n"
            "\t\tawait contact.save();\n"
            "\t}\n"
            "\treturn contacts.length;\n"
            "}\n"));
        view.show();
        SaveGallery(QStringLiteral("code-view"), dark, view);
    }
    // The loop ends in the dark style, which would otherwise stay on for the tests that follow.
    UseGalleryStyle(false);
}

} // namespace
