// The rich text editor: its rich text read back with every format and text outside ASCII, the
// hand-written fixtures of data/rtf/ read with their formats, damaged rich text read safely, files
// opened and saved, find and replace with their messages, the keys, pictures put into the text
// without the clipboard, the dialog's bounds in the settings, and the dialog for the gallery.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/documents/UI.RichTextEditorDlg.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolButton>

namespace {

using namespace UITests;

// Reads from the source tree by a path fixed at compile time, so the working directory does not
// matter. A missing file is reported as a failure, and the caller goes on with empty bytes.
QByteArray Fixture(const char* AName) {
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/ui/tests/data/rtf/") + QLatin1String(AName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName;
    return file.readAll();
}

// "text|b i u 12pt #rrggbb family super" for each run of each paragraph, with the paragraph's
// alignment, indent and bullet: what the tests compare.
QStringList Runs(const QTextDocument& ADocument) {
    QStringList out;
    for (QTextBlock block = ADocument.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        QString line = QStringLiteral("[%1%2%3]")
                           .arg(paragraph.alignment() & Qt::AlignHCenter ? QStringLiteral("center")
                                : paragraph.alignment() & Qt::AlignRight ? QStringLiteral("right")
                                                                         : QStringLiteral("left"))
                           .arg(paragraph.leftMargin() > 0 ? QStringLiteral(" li%1").arg(paragraph.leftMargin())
                                                           : QString())
                           .arg(block.textList() ? QStringLiteral(" bullet") : QString());
        // A fragment is a stretch of text with one format, so each format change starts a new pair
        // of braces in the line.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A picture is a character with an image format; it is listed by its display size, and
            // the text marks do not apply to it.
            if (f.isImageFormat()) {
                line += QStringLiteral(" {picture %1x%2}").arg(f.toImageFormat().width()).arg(f.toImageFormat().height());
                continue;
            }
            QStringList marks;
            if (f.fontWeight() >= QFont::Bold) marks << QStringLiteral("b");
            if (f.fontItalic()) marks << QStringLiteral("i");
            if (f.fontUnderline()) marks << QStringLiteral("u");
            // 10 points is left out like an unset size, so the two cannot be told apart in the
            // result. A run of 18 points gives "18pt".
            if (f.fontPointSize() > 0 && f.fontPointSize() != 10) marks << QString::number(f.fontPointSize()) + QStringLiteral("pt");
            // The colour is listed only when a brush was set, which keeps text in the default
            // colour free of marks.
            if (f.foreground().style() != Qt::NoBrush) marks << f.foreground().color().name();
            if (!f.fontFamilies().toStringList().isEmpty()) marks << f.fontFamilies().toStringList().first();
            if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) marks << QStringLiteral("super");
            if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) marks << QStringLiteral("sub");
            line += QStringLiteral(" {%1|%2}").arg(it.fragment().text(), marks.join(u' '));
        }
        out << line;
    }
    return out;
}

// The test library prints std::string as readable text, so a failed comparison shows the lines
// themselves.
std::vector<std::string> Readable(const QStringList& ALines) {
    std::vector<std::string> out;
    for (const QString& line : ALines)
        out.push_back(line.toStdString());
    return out;
}

// Three by two pixels, so swapped width and height would be noticed, as in the "picture 3x2" that
// a later test expects.
QImage Swatch(const QColor& AColor) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

TEST(RichText, EveryFormatSurvivesWritingAndReadingBack) {
    QTextDocument document;
    QTextCursor cursor(&document);
    // Each run starts from a fresh format, so bold or a colour does not carry over into the next
    // one.
    const auto run = [&cursor](const QString& AText, const std::function<void(QTextCharFormat&)>& ASet) {
        QTextCharFormat format;
        ASet(format);
        cursor.insertText(AText, format);
    };
    // Covers characters inside and outside Latin-1, the backslash and braces that are rich text's
    // own syntax, and a symbol that takes two UTF-16 units.
    run(QStringLiteral("Grüße, Привет, € {a\\b} 🙂"), [](QTextCharFormat&) {});
    run(QStringLiteral(" bold"), [](QTextCharFormat& F) { F.setFontWeight(QFont::Bold); });
    run(QStringLiteral(" italic"), [](QTextCharFormat& F) { F.setFontItalic(true); });
    run(QStringLiteral(" under"), [](QTextCharFormat& F) { F.setFontUnderline(true); });
    run(QStringLiteral(" big"), [](QTextCharFormat& F) { F.setFontPointSize(18); });
    run(QStringLiteral(" red"), [](QTextCharFormat& F) { F.setForeground(QColor(200, 10, 20)); });
    run(QStringLiteral(" serif"), [](QTextCharFormat& F) { F.setFontFamilies({QStringLiteral("DejaVu Serif")}); });
    run(QStringLiteral("2"), [](QTextCharFormat& F) { F.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    run(QStringLiteral("i"), [](QTextCharFormat& F) { F.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    // U+2028 is a line break inside a paragraph, so it must come back without starting a new
    // block.
    run(QStringLiteral("\ttab\u2028line"), [](QTextCharFormat&) {});
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    cursor.insertText(QStringLiteral("centred"));
    QTextBlockFormat indented;
    indented.setAlignment(Qt::AlignRight);
    indented.setLeftMargin(20);
    cursor.insertBlock(indented);
    cursor.insertText(QStringLiteral("indented right"));
    // A plain block format drops the right alignment and the indent before the list starts.
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("first"));
    // Without a format argument the new block keeps the current one, so "second" stays in the same
    // list. The call below with a plain format leaves the list.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("second"));
    cursor.insertBlock(QTextBlockFormat());
    // The picture is stored under a name, and the format inserted below refers to it by that name.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("swatch")), Swatch(Qt::green));
    QTextImageFormat picture;
    picture.setName(QStringLiteral("swatch"));
    // Displayed at 30 by 20 while the picture has 3 by 2 pixels, so the display size has to be
    // written separately from the pixel data.
    picture.setWidth(30);
    picture.setHeight(20);
    cursor.insertImage(picture);

    const QByteArray rtf = DocumentToRichText(document);
    // The cast matters where char is signed: a byte 0xC3 would then be -61 and pass as less than
    // 0x80.
    for (const char c : rtf)
        ASSERT_TRUE(uint8_t(c) < 0x80) << "every character outside ASCII is written as \\uN";
    QTextDocument back;
    RichTextToDocument(rtf, back);
    EXPECT_EQ(Readable(Runs(back)), Readable(Runs(document)));
    EXPECT_EQ(back.toPlainText().toStdString(), document.toPlainText().toStdString());
    // A stricter check than comparing runs: it also covers whatever the writer puts out that Runs
    // does not list.
    EXPECT_EQ(DocumentToRichText(back), rtf) << "reading and writing again changes nothing";
    // The picture was inserted last, into a block of its own, so it is the first fragment of the
    // last block.
    const QTextFragment image = back.lastBlock().begin().fragment();
    // Looked up by the name found in the document that was read, since the reader need not reuse
    // "swatch".
    const QImage read =
        back.resource(QTextDocument::ImageResource, QUrl(image.charFormat().toImageFormat().name())).value<QImage>();
    EXPECT_EQ(read.pixelColor(1, 1), QColor(Qt::green));
}

TEST(RichText, FixturesReadWithTheirFormats) {
    QTextDocument wordpad;
    RichTextToDocument(Fixture("wordpad.rtf"), wordpad);
    // The expected lines follow the order in which Runs lists its marks. A comma between a bold
    // and an italic word is a run of its own, because the format changes on both sides of it.
    EXPECT_EQ(Readable(Runs(wordpad)),
              Readable(QStringList{
                  QStringLiteral("[center] {Title|b 16pt Calibri}"),
                  QStringLiteral("[left] {Plain, |11pt Calibri} {bold|b 11pt Calibri} {, |11pt Calibri} "
                                 "{italic|i 11pt Calibri} {, |11pt Calibri} {underlined|u 11pt Calibri} "
                                 "{, |11pt Calibri} {red|11pt #ff0000 Calibri} {, |11pt Calibri} "
                                 "{green serif|11pt #008000 Times New Roman} {.|11pt Calibri}"),
                  QStringLiteral("[left] {Café € 5 Привет H|11pt Calibri} {2|11pt Calibri sub} {O x|11pt Calibri} "
                                 "{2|11pt Calibri super}"),
                  QStringLiteral("[left li36 bullet] {first point|11pt Calibri}"),
                  QStringLiteral("[left li36 bullet] {second point|11pt Calibri}"),
                  QStringLiteral("[right li72] {indented right|11pt Calibri}"),
                  // The last paragraph mark opens an empty paragraph, as in the program that wrote it.
                  QStringLiteral("[right li72]"),
              }));
    QTextDocument picture;
    RichTextToDocument(Fixture("picture.rtf"), picture);
    EXPECT_EQ(Readable(Runs(picture)), Readable(QStringList{QStringLiteral("[left] {Before |Arial} {picture 20x10} { after|Arial}"),
                                                            QStringLiteral("[left]")}))
        << "the picture once, its fallback left out";
}

TEST(RichText, DamagedRichTextReadsSafely) {
    // Encoded here by Qt and put into one case as hex digits, so that a picture that can be
    // decoded stands beside the broken ones.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        Swatch(Qt::blue).save(&buffer, "JPEG");
    }
    const struct {
        const char* Name;
        // Kept as bytes with a length. The case with a NUL passes its 12 bytes explicitly, because
        // a plain C string would end at the NUL.
        QByteArray Rtf;
        // The plain text read; none when the reading is refused.
        std::optional<QString> Text;
    } cases[] = {
        {"not rich text is plain UTF-8", "Gr\xC3\xBC\xC3\x9F" "e {\\b x}", QStringLiteral("Grüße {\\b x}")},
        {"cut off", "{\\rtf1 {\\b half", QStringLiteral("half")},
        {"too many closing braces", "{\\rtf1 a}}}} b", QStringLiteral("a")},
        {"a lone backslash at the end", "{\\rtf1 a\\", QStringLiteral("a")},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\cf99999999999\\f-99999999999 \\u-9999999999?x}",
         QString(QChar(char16_t(65536 - 999999999 % 65536))) + u'x'},
        {"bad hex", "{\\rtf1 a\\'zzb\\'4}", QStringLiteral("azzb4")},
        {"a picture that is no picture", "{\\rtf1 a{\\pict\\pngblip 0011zz}b}", QStringLiteral("ab")},
        {"a picture of odd digits", "{\\rtf1 {\\pict\\jpegblip 123}x}", QStringLiteral("x")},
        {"a JPEG picture", "{\\rtf1 {\\pict\\jpegblip " + jpeg.toHex() + "}x}", QStringLiteral("\uFFFCx")},
        {"binary data", "{\\rtf1 a\\bin5 {{{{{b}", QStringLiteral("ab")},
        {"binary data past the end", "{\\rtf1 a\\bin999 xyz", QStringLiteral("a")},
        {"unknown destination", "{\\rtf1 {\\*\\unknown {nested} stuff}x}", QStringLiteral("x")},
        {"a long control word", "{\\rtf1 \\" + QByteArray(5000, 'a') + " x}", QStringLiteral("x")},
        {"a colour table without entries", "{\\rtf1{\\colortbl}\\cf5 x}", QStringLiteral("x")},
        {"NUL and control bytes", QByteArray("{\\rtf1 a\0b\x01}", 12), QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01")},
        {"deep but allowed", "{\\rtf1 " + QByteArray(1000, '{') + "x" + QByteArray(1000, '}') + "}", QStringLiteral("x")},
        {"nested too deep", "{\\rtf1 " + QByteArray(200000, '{') + "x}", std::nullopt},
    };
    // The last two cases mark out the nesting limit: 1000 open groups are read, 200000 are refused
    // with ERichTextError. In the \bin5 case the five braces are data and open no groups, so the b
    // after them is still read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTextDocument document;
        // A refused case has no text to compare, so the exception is all that is checked.
        if (!c.Text) {
            EXPECT_THROW(RichTextToDocument(c.Rtf, document), ERichTextError);
            continue;
        }
        // Ends the whole test when a case throws; the trace set above names that case in the
        // failure.
        ASSERT_NO_THROW(RichTextToDocument(c.Rtf, document));
        EXPECT_EQ(document.toPlainText().toStdString(), c.Text->toStdString());
        // Whatever was read must also be writable, including the NUL, the control byte and the
        // picture character.
        EXPECT_NO_THROW(DocumentToRichText(document));
    }
}

// An editor made as the view host makes it.
std::unique_ptr<TRichTextEditor> NewEditor() {
    return TVisualControl::New<TRichTextEditor>();
}

// Opening for writing empties an existing file, which a later test relies on to replace its
// content. The file is closed on return, so the editor then finds all the bytes on disk.
QString WriteFile(const QTemporaryDir& ADir, const char* AName, const QByteArray& AContent) {
    QFile file(ADir.filePath(QLatin1String(AName)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
    return file.fileName();
}

TEST(RichTextEditor, OpeningAFileMarksItModifiedAndKeepsItsFolder) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "letter.rtf", Fixture("wordpad.rtf"));
    auto editor = NewEditor();
    int changes = 0;
    // Counts edits: it must stay at 0 through the load and reach 1 with the typed letter, which
    // also proves that the handler is called.
    editor->OnChange = [&changes](QObject*) { ++changes; };
    EXPECT_FALSE(editor->ToolButton_Save->isEnabled());
    editor->OpenFile(path);
    // OpenFile brings foreign content into the document and so counts as a change to save; SetPath
    // in the next test leaves the editor unmodified.
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(editor->ToolButton_Save->isEnabled());
    EXPECT_EQ(editor->StatusPanels[2]->text(), QStringLiteral("Modified"));
    EXPECT_EQ(changes, 0) << "a load is no edit";
    EXPECT_TRUE(editor->Editor->toPlainText().startsWith(QStringLiteral("Title\n")));
    // The folder, not the file name, is stored in the settings.
    EXPECT_EQ(V2Str(Settings()->GetValue(QStringLiteral("RichTextEditoropenSaveDir"))), dir.path());
    EXPECT_THROW(editor->OpenFile(dir.filePath(QStringLiteral("missing.rtf"))), EFOpenError);

    QTest::keyClicks(editor->Editor, QStringLiteral("x"));
    EXPECT_EQ(changes, 1);
}

TEST(RichTextEditor, ThePathLoadsOnceAndPlainTextStaysUntilTheNextSave) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "note.rtf", "{\\rtf1 {\\b one}}");
    auto editor = NewEditor();
    editor->SetPath(path);
    EXPECT_EQ(editor->Editor->toPlainText(), QStringLiteral("one"));
    EXPECT_FALSE(editor->Modified());
    // The file changes on disk while the editor still has its path, so a reload would show "two".
    WriteFile(dir, "note.rtf", "{\\rtf1 two}");
    editor->SetPath(path);
    EXPECT_EQ(editor->Editor->toPlainText(), QStringLiteral("one")) << "the same path does not reload";
    editor->SetPath(dir.filePath(QStringLiteral("new.rtf")));
    EXPECT_EQ(editor->Editor->toPlainText(), QString()) << "a path without a file empties the document";

    // Coming back from another path loads the file afresh, and now the new content appears.
    editor->SetPath(path);
    EXPECT_EQ(editor->Editor->toPlainText(), QStringLiteral("two"));
    editor->SetModified(true);
    // The first argument asks for a file name when true; the second writes plain text when true,
    // so the file holds just "two" without any rich text around it.
    ASSERT_TRUE(editor->SaveFile(false, true));
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->Text(), QStringLiteral("two")) << "plain until the next save";
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "two");
    // Text that does not start as rich text is taken as plain, and Text() gives it back unchanged.
    editor->SetText(QStringLiteral("Привет"));
    EXPECT_EQ(editor->Text(), QStringLiteral("Привет")) << "plain text is UTF-8";
    ASSERT_TRUE(editor->SaveFile(false, false));
    // Saving with the second argument false turns Text() back into rich text. Since that is
    // written in ASCII alone, the conversion to Latin-1 loses nothing.
    EXPECT_TRUE(IsRichText(editor->Text().toLatin1()));

    // Save as, cancelled.
    const bool saved2 = WithModal<bool>([&] { return editor->SaveFile(true, false); },
                                        [](QDialog& ADialog) { ADialog.reject(); });
    // Cancelling the file dialog is reported by the result, not by an exception.
    EXPECT_FALSE(saved2);
}

// The message box a call shows: its caption and text.
QString MessageOf(const std::function<void()>& ACall) {
    // Built as "caption|text", for instance "Information|The search text is not found.".
    QString shown;
    WithModal<bool>(
        [&] {
            ACall();
            return true;
        },
        [&shown](QDialog& ADialog) {
            // A dialog of another kind leaves the text part empty, so the caller's comparison
            // fails instead of the cast crashing.
            auto* message = qobject_cast<TMessageDialog*>(&ADialog);
            shown = ADialog.windowTitle() + u'|' + (message ? message->MessageLabel()->text() : QString());
            ADialog.accept();
        });
    return shown;
}

TEST(RichTextEditor, ReplaceAllCountsWhatItReplaced) {
    auto editor = NewEditor();
    // Three spellings of one word and a fourth word that must stay, to show that the search
    // ignores case by default.
    editor->SetText(QStringLiteral("{\\rtf1 cat, Cat and CAT; dog}"));
    TRichTextFindDialog* dialog = editor->ReplaceDialog();
    dialog->FindEdit->setText(QStringLiteral("cat"));
    dialog->ReplaceEdit->setText(QStringLiteral("bird"));
    // The second argument asks for all matches at once. All three spellings are replaced, and the
    // count appears in the message.
    EXPECT_EQ(MessageOf([&] { editor->ReplaceOne(*dialog, true); }).toStdString(),
              "Information|Replaced 3 occurances.");
    EXPECT_EQ(editor->Editor->toPlainText().toStdString(), "bird, bird and bird; dog");
    // The first call left no "cat" behind, so the same call again reports that nothing was found.
    EXPECT_EQ(MessageOf([&] { editor->ReplaceOne(*dialog, true); }),
              QStringLiteral("Information|The search text is not found."));
    dialog->MatchCase->setChecked(true);
    // The text now holds three times "bird" in small letters; without MatchCase this search would
    // find them.
    dialog->FindEdit->setText(QStringLiteral("Bird"));
    EXPECT_EQ(MessageOf([&] { editor->ReplaceOne(*dialog, true); }),
              QStringLiteral("Information|The search text is not found."))
        << "the case counts when asked";

    TRichTextFindDialog* find = editor->FindDialog();
    find->FindEdit->setText(QStringLiteral("dog"));
    EXPECT_TRUE(editor->FindOne(*find, false));
    EXPECT_EQ(editor->Editor->textCursor().selectedText(), QStringLiteral("dog"));
    // The only "dog" is already selected, so the next search starts behind it and does not wrap
    // round to find it again.
    EXPECT_EQ(MessageOf([&] { editor->FindOne(*find, false); }), QStringLiteral("Information|The search text is not found."));
}

TEST(RichTextEditor, CtrlITogglesItalicAndOnlyTabTypesATab) {
    auto editor = NewEditor();
    editor->SetText(QString());
    QTest::keyClick(editor->Editor, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(editor->ToolButton_Italic->isChecked());
    // Ctrl+Tab must type nothing either: after the next key the text is just "a".
    QTest::keyClick(editor->Editor, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(editor->Editor, QStringLiteral("a"));
    EXPECT_EQ(editor->Editor->toPlainText(), QStringLiteral("a"));
    // Italic was switched on in an empty document and must still hold for the letter typed
    // afterwards.
    EXPECT_TRUE(editor->Editor->currentCharFormat().fontItalic());
    QTest::keyClick(editor->Editor, Qt::Key_Tab);
    EXPECT_EQ(editor->Editor->toPlainText(), QStringLiteral("a\t"));
    QTest::keyClick(editor->Editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(editor->Editor->currentCharFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(editor->StatusPanels[0]->text(), QStringLiteral(" Line:   1 "));
    // Columns count from 1 and a tab counts as one character: after "a" and a tab the cursor
    // stands in column 3.
    EXPECT_EQ(editor->StatusPanels[1]->text(), QStringLiteral(" Col:   3 "));
    editor->ShowItems(false);
    EXPECT_EQ(editor->StatusPanels[0]->text(), QString());
    // The signal is raised directly, so the handler's conversion error comes back through the call
    // to this check.
    EXPECT_THROW(editor->ToolberFontSizeCombo->textActivated(QStringLiteral("big")), EConvertError);
}

TEST(RichTextEditor, InsertImagePutsThePictureInTheTextAndLeavesTheClipboard) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(Swatch(Qt::red).save(file));
    // A marker: if the picture went through the clipboard, this text would be replaced.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    auto editor = NewEditor();
    editor->InsertImage(file);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    // In plain text a picture is a single object replacement character.
    EXPECT_EQ(editor->Editor->toPlainText(), QString(QChar::ObjectReplacementCharacter));
    QTextDocument back;
    RichTextToDocument(editor->Text().toLatin1(), back);
    // No size was given on inserting, so the picture is written with its own 3 by 2 pixels.
    EXPECT_EQ(Runs(back), QStringList{QStringLiteral("[left] {picture 3x2}")});
    EXPECT_THROW(editor->InsertImage(dir.filePath(QStringLiteral("none.png"))), EReadError);
}

TEST(RichTextEditor, TheDialogKeepsItsBoundsAndAsksBeforeDroppingChanges) {
    // Written before the dialog is created, so that it has stored bounds to take up when it is
    // shown.
    Settings()->SetValue(QStringLiteral("RichTextEditorleft"), TVariant(40));
    Settings()->SetValue(QStringLiteral("RichTextEditorwidth"), TVariant(600));
    TRichTextEditorDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.geometry().left(), 40);
    EXPECT_EQ(dialog.geometry().width(), 600);
    // A size other than the stored one, so the settings read below can only come from this dialog.
    dialog.resize(700, 400);
    dialog.SetText(QStringLiteral("{\\rtf1 x}"));
    // The question on closing depends on this flag, and SetText alone is not relied on to set it.
    dialog.SetModified(true);
    // Cancel keeps it open.
    WithModal<bool>(
        [&] {
            // With changes pending, reject asks first, so this call blocks until the button is
            // clicked in the function below.
            dialog.reject();
            return true;
        },
        [](QDialog& AQuestion) { static_cast<TMessageDialog&>(AQuestion).Buttons()[2]->click(); });
    EXPECT_TRUE(dialog.isVisible());
    // The new bounds are already in the settings although the dialog stayed open.
    EXPECT_EQ(V2Int(Settings()->GetValue(QStringLiteral("RichTextEditorwidth")), 0), 700);
    EXPECT_EQ(V2Int(Settings()->GetValue(QStringLiteral("RichTextEditorheight")), 0), 400);
    // Yes saves through OnSave and closes with OK.
    int saves = 0;
    dialog.OnSave = [&saves](QObject*, bool& ACanClose) {
        ++saves;
        // The handler decides whether the dialog may close.
        ACanClose = true;
    };
    WithModal<bool>(
        [&] {
            dialog.reject();
            return true;
        },
        [](QDialog& AQuestion) { static_cast<TMessageDialog&>(AQuestion).Buttons()[0]->click(); });
    EXPECT_FALSE(dialog.isVisible());
    // Closing started with reject, but the answer Yes with a successful save makes the result
    // Accepted.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(saves, 1);
    // The editor's Save closes it too when OnSave allows.
    dialog.show();
    dialog.SetModified(true);
    // No dialog is expected here, so the click is not wrapped in WithModal; Save calls OnSave
    // directly, which brings the count to 2.
    dialog.RichTextEditor->ToolButton_Save->click();
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.RichTextEditor->Modified());
}

TEST(Gallery, RichTextDialog) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TRichTextEditorDlg dialog;
        dialog.resize(801, 494);
        // Latin-1 maps each byte to the character of the same value, so the fixture reaches the
        // editor unchanged.
        dialog.SetText(QString::fromLatin1(Fixture("wordpad.rtf")));
        dialog.show();
        SaveGallery(QStringLiteral("rich-text-dialog"), dark, dialog);
    }
    // The style outlives the test, so the light one is put back for whatever runs next.
    UseGalleryStyle(false);
}

} // namespace
