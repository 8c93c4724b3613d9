// The message box: remembered answers, the clicked index, Escape, the check box, the layout
// measured from the dialog's font, long texts shortened with their whole under "Details", and the
// title.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Common/Common.Log.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

using namespace UITests;

// The empty name's answer is the answers' own value.
TSettings* Answers(const QString& AName) {
    // With the name "Q2" the answer is "Result" in the settings Q2 below DontShowMessages; with an
    // empty name it is "Result" of DontShowMessages itself.
    TSettings* answers = Settings()->GetSettings(QStringLiteral("DontShowMessages"));
    return AName.isEmpty() ? answers : answers->GetSettings(AName);
}

QPushButton* Button(QDialog& ADialog, int AIndex) {
    // The cast is unchecked, so the dialog must be a TMessageDialog. An index past the last button
    // gives null.
    return static_cast<TMessageDialog&>(ADialog).Buttons().value(AIndex);
}

TEST(MessageDialog, AnswersAndWhatIsRemembered) {
    const QStringList three = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")};
    // -100 serves as "nothing" because it cannot be an answer: buttons count from 0 and Escape
    // gives -1.
    struct TRow {
        const char* Case;
        QString Name;
        QStringList Buttons;
        // Set before the call; nothing when -100.
        int StoredBefore;
        // Null where the stored answer must be returned without a box.
        std::function<void(QDialog&)> Answer;
        int Expected;
        // The "Result" stored afterwards; none when -100.
        int StoredAfter;
    };
    // The index and the flag are copied into the returned function, which runs later, when the box
    // is up. The check box is ticked first, since the click closes the dialog.
    const auto click = [](int AIndex, bool ACheck) {
        return [AIndex, ACheck](QDialog& ADialog) {
            auto& dialog = static_cast<TMessageDialog&>(ADialog);
            if (ACheck) dialog.DontShowAgain()->setChecked(true);
            QTest::mouseClick(Button(ADialog, AIndex), Qt::LeftButton);
        };
    };
    // Ticks the check box as well, to show that Escape is not remembered even then.
    const auto escape = [](QDialog& ADialog) {
        static_cast<TMessageDialog&>(ADialog).DontShowAgain()->setChecked(true);
        QTest::keyClick(&ADialog, Qt::Key_Escape);
    };
    // With two buttons captioned "Same", a click on the second still gives 0, the first index with
    // that caption, and 0 is what is stored. The row "stored under the empty name" has to come
    // after "no setting name": it leaves a 0 in the very place where the other expects nothing.
    const TRow rows[] = {
        {"stored answer", QStringLiteral("X"), three, 1, nullptr, 1, 1},
        {"second of three, box checked", QStringLiteral("Q2"), three, -100, click(1, true), 1, 1},
        {"second of three, box unchecked", QStringLiteral("Q3"), three, -100, click(1, false), 1, -100},
        {"escape, box checked", QStringLiteral("Q4"), three, -100, escape, -1, -100},
        {"equal captions",
         QStringLiteral("Q5"),
         {QStringLiteral("Same"), QStringLiteral("Same")},
         -100,
         click(1, true),
         0,
         0},
        {"no setting name", QString(), three, -100, click(2, false), 2, -100},
        // A question without a name is always asked, whatever the answers' own store holds.
        {"stored under the empty name", QString(), three, 0, click(1, false), 1, 0},
    };
    for (const TRow& row : rows) {
        if (row.StoredBefore != -100)
            Answers(row.Name)->SetValue(QStringLiteral("Result"),
                                        TVariant::FromShortInt(int8_t(row.StoredBefore)));
        const auto call = [&] {
            return int(ShowMessage(QStringLiteral("Go on?"), row.Buttons, IDI_QUESTION, 0, row.Name));
        };
        // An empty std::function tests as false. topLevelWidgets also lists hidden windows, so the
        // zero shows that no box was even built.
        if (!row.Answer) {
            EXPECT_EQ(call(), row.Expected) << row.Case;
            EXPECT_EQ(QApplication::topLevelWidgets().count(), 0) << row.Case << ": no window";
            continue;
        }
        EXPECT_EQ(WithModal<int>(call,
                                 [&](QDialog& ADialog) {
                                     // Without a name there is nowhere to remember an answer, so
                                     // the check box must be hidden. isVisibleTo asks about the
                                     // widget's own state within the dialog.
                                     EXPECT_EQ(
                                         static_cast<TMessageDialog&>(ADialog).DontShowAgain()->isVisibleTo(
                                             &ADialog),
                                         !row.Name.isEmpty())
                                         << row.Case;
                                     row.Answer(ADialog);
                                 }),
                  row.Expected)
            << row.Case;
        // An empty variant as the default tells a missing answer from a stored 0, which is the
        // first button.
        const TVariant stored = Answers(row.Name)->ValueDefault(QStringLiteral("Result"), TVariant());
        if (row.StoredAfter == -100) {
            EXPECT_TRUE(VarIsNullOrEmptyOrClear(stored)) << row.Case;
        } else {
            EXPECT_EQ(V2Int(stored), row.StoredAfter) << row.Case;
            // The message is stored beside an answer the box itself has saved; where the test
            // planted the answer, no message is expected.
            if (row.StoredBefore == -100) {
                EXPECT_EQ(V2Str(Answers(row.Name)->GetValue(QStringLiteral("Message"))), QStringLiteral("Go on?"))
                    << row.Case;
            }
        }
    }
    // The last row left its 0 in the settings that all the named answers share; it is removed so
    // that no later test finds it.
    Settings()->GetSettings(QStringLiteral("DontShowMessages"))->DeleteValue(QStringLiteral("Result"));
}

TEST(MessageDialog, TheCheckBoxCaptionIsTheTranslatedText) {
    // The English text is the key. Other keys come back unchanged, so only this caption differs.
    // The translator is set before the dialog is built.
    UIResources::Init([](const QString& AKey) {
        return AKey == QLatin1String("Don't show this message again") ? QStringLiteral("Nicht mehr anzeigen")
                                                                      : AKey;
    });
    TMessageDialog dialog;
    // Prepare alone fills in the captions, so the box need not be shown. It gets a name because
    // the check box belongs to named questions.
    dialog.Prepare(QStringLiteral("Weiter?"), {QStringLiteral("OK")}, 0, 0, QStringLiteral("translated"));
    EXPECT_EQ(dialog.DontShowAgain()->text(), QStringLiteral("Nicht mehr anzeigen"));
}

// The sizes of the layout rules, from the font's average character (DejaVu Sans at 13 pixels).
TEST(MessageDialog, TheClientSizeFollowsTheFont) {
    TMessageDialog dialog;
    const QStringList buttons = {QStringLiteral("&Yes"), QStringLiteral("&No")};
    const QString message = QStringLiteral("Save the changes?");
    dialog.Prepare(message, buttons, IDI_QUESTION, 1, QStringLiteral("size"));

    const QFontMetrics metrics(dialog.font());
    // The width is the average over the 52 letters, cut to a whole pixel, so every horizontal size
    // below builds on an already rounded number.
    const QPoint ave = GetAveCharSize(metrics);
    EXPECT_EQ(ave.x(), metrics.horizontalAdvance(
                           QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52);
    // Rounds to the nearest whole number, halves upward for these positive sizes: mulDiv(10, 7, 4)
    // is 17.5 and gives 18, where integer division would give 17.
    const auto mulDiv = [](int a, int b, int c) { return int(std::lround(double(a) * b / c)); };
    // Sizes are in dialog units: a quarter of the average character's width across, an eighth of
    // its height down. With a width of 7, the margin of 8 units is 14 pixels and the button of 50
    // units is 88.
    const int hMargin = mulDiv(8, ave.x(), 4), vMargin = mulDiv(8, ave.y(), 8);
    const int hSpacing = mulDiv(10, ave.x(), 4), vSpacing = mulDiv(10, ave.y(), 8);
    const int buttonWidth = mulDiv(50, ave.x(), 4), buttonHeight = mulDiv(14, ave.y(), 8);
    // The text is wrapped within 960 pixels, and a tenth is added to the width it then takes; the
    // fraction is cut off.
    const int messageWidth = int(
        metrics.boundingRect(QRect(0, 0, 960, 0), Qt::TextWordWrap | Qt::TextExpandTabs, message).width() *
        1.1);
    // Measured with two more letters than the caption has, so the check box asks for more width
    // than its text alone.
    const int checkWidth = metrics
                               .size(Qt::TextSingleLine | Qt::TextShowMnemonic,
                                     QStringLiteral("Don't show this message againAA"))
                               .width();
    const int textIcon = std::max(messageWidth + 32 + hSpacing, checkWidth);
    // The message is a single short line, so the icon's 32 pixels decide the height of this row; a
    // taller text would need another value here.
    const int textIconHeight = 32;
    // The width is the larger of the text row and the two buttons with a gap of 4 units, plus both
    // margins. The height adds up from the top: margin, icon, spacing, a line for the check box,
    // spacing, buttons, margin.
    EXPECT_EQ(dialog.size(),
              QSize(std::max(textIcon, 2 * buttonWidth + mulDiv(4, ave.x(), 4)) + 2 * hMargin,
                    textIconHeight + metrics.height() + vSpacing + buttonHeight + vSpacing + 2 * vMargin));
    EXPECT_EQ(dialog.Image()->geometry(), QRect(hMargin, vMargin, 32, 32));
    EXPECT_EQ(dialog.Buttons()[0]->size(), QSize(buttonWidth, buttonHeight));
    EXPECT_EQ(dialog.Buttons()[1]->y(), textIconHeight + vMargin + vSpacing + metrics.height() + vSpacing);
    // Prepare was given 1 as the default index, which is "No".
    EXPECT_TRUE(dialog.Buttons()[1]->isDefault());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Screen and dialog are halved separately, which matters for odd sizes: 800 and 301 give 400 -
    // 150 = 250, while (800 - 301) / 2 would give 249.
    EXPECT_EQ(dialog.pos(),
              QPoint(screen.width() / 2 - dialog.width() / 2, screen.height() / 2 - dialog.height() / 2));
}

TEST(MessageDialog, WithoutButtonsOnlyEscapeClosesAndCtrlCCopiesTheMessage) {
    EXPECT_EQ(WithModal<int>(
                  [] { return int(ShowMessage(QStringLiteral("Busy"), {}, IDI_INFORMATION, 0, QString())); },
                  [](QDialog& ADialog) {
                      EXPECT_TRUE(static_cast<TMessageDialog&>(ADialog).Buttons().isEmpty());
                      QTest::keyClick(&ADialog, Qt::Key_C, Qt::ControlModifier);
                      // Copying must not close the box; only the Escape that follows does, and
                      // with no button clicked the answer is -1.
                      EXPECT_TRUE(ADialog.isVisible());
                      QTest::keyClick(&ADialog, Qt::Key_Escape);
                  }),
              -1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Busy"));
}

TEST(MessageDialog, ALongTextIsShortenedWithinItsBounds) {
    const QString ellipsis = QStringLiteral("\u2026");
    // Each line repeats one letter, "a" for the first, "b" for the second, so an expected text
    // shows which lines survived. No line break follows the last.
    const auto lines = [](int ACount, qsizetype ALength) {
        QStringList list;
        for (int i = 0; i < ACount; ++i) list << QString(ALength, QChar(u'a' + i % 26));
        return list.join(u'\n');
    };
    // Three bounds are at work: 20 lines, 500 characters to a line and 1000 in all. For twelve
    // lines of 100, nine lines with their breaks take 909 characters, 91 of the tenth fill the
    // thousand, and the ellipsis comes on top. A cut line does not end the text: after the 700
    // characters of "y" the last line still follows. Past twenty lines the ellipsis gets a line of
    // its own.
    struct TRow {
        const char* Case;
        QString Message;
        QString Expected;
    } const rows[] = {
        {"short", QStringLiteral("Save the changes?"), QStringLiteral("Save the changes?")},
        {"empty", QString(), QString()},
        {"twenty lines at the line bound", lines(20, 40), lines(20, 40)},
        {"twenty-one lines", lines(21, 10), lines(20, 10) + u'\n' + ellipsis},
        {"a sentence of two hundred characters, which the box wraps", QString(200, u's'), QString(200, u's')},
        {"one long line", QString(5000, u'x'), QString(500, u'x') + ellipsis},
        {"a long line among short ones",
         QStringLiteral("Error\n") + QString(700, u'y') + QStringLiteral("\nat x.mjs"),
         QStringLiteral("Error\n") + QString(500, u'y') + ellipsis + QStringLiteral("\nat x.mjs")},
        {"past the whole length", lines(12, 100), lines(9, 100) + u'\n' + QString(91, u'j') + ellipsis},
    };
    for (const TRow& row : rows) EXPECT_EQ(ShortenedMessage(row.Message), row.Expected) << row.Case;
}

// A value of megabytes on one line, or of thousands of lines: the box stays on the screen with its
// buttons, "Details" shows the whole text, Ctrl+C copies it, and the log holds it.
TEST(MessageDialog, AHugeTextFitsTheScreenAndItsWholeIsInTheDetailsAndTheLog) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QStringList many;
    for (int i = 0; i < 10000; ++i) many << QStringLiteral("line %1 of the value").arg(i);
    // The process id makes the marker differ from those of other test programs running now, which
    // write to the same log.
    const QString marker = QStringLiteral("huge-%1").arg(QCoreApplication::applicationPid());
    // Two ways of being too long: two mebibytes on a single line, and ten thousand short lines.
    // The first strains the width, the second the height.
    for (const QString& text : {marker + QString(qsizetype{2} * 1024 * 1024, u'v'), marker + u'\n' + many.join(u'\n')}) {
        TMessageDialog dialog;
        dialog.Prepare(text, {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
        EXPECT_LE(dialog.width(), screen.width());
        EXPECT_LE(dialog.height(), screen.height() / 2);
        // The one extra character is the ellipsis.
        EXPECT_LE(dialog.MessageLabel()->text().size(), MessageMaxLength + 1);
        EXPECT_TRUE(dialog.MessageLabel()->text().startsWith(marker));
        // The dialog is never shown, so isVisible would be false for each of its widgets;
        // isVisibleTo tells whether the button would appear with it. Without the button the clicks
        // below would have no meaning, hence the stop.
        ASSERT_TRUE(dialog.DetailsButton()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Details()->isVisibleTo(&dialog));
        // Taken while the details are closed: the buttons must fit into the box in its small form,
        // within half the screen's height.
        const QRect ok = dialog.Buttons()[0]->geometry();
        EXPECT_TRUE(dialog.rect().contains(ok)) << "the OK button inside the box";
        EXPECT_FALSE(ok.intersects(dialog.DetailsButton()->geometry()));

        QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.Details()->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.Details()->toPlainText(), text);
        // Opened, the box may grow past that half, but not past the screen.
        EXPECT_LE(dialog.height(), screen.height());
        EXPECT_TRUE(dialog.rect().contains(dialog.Details()->geometry()));
        QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.Details()->isVisibleTo(&dialog));

        // The whole text is copied, not the shortened one on the label, and this with the details
        // closed again.
        QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text);
    }
    // Has the log written out before its file is read below.
    Log()->Save();
    // FileName is reached through TLog, so the log in use must be of that class; otherwise the
    // test stops here.
    const auto* log = dynamic_cast<TLog*>(Log());
    ASSERT_NE(log, nullptr);
    // The test programs running beside this one share the log and may set it aside meanwhile:
    // the log and the copies set aside are read.
    const QFileInfo logFile(log->FileName());
    QByteArray written;
    // The star also matches nothing, so the pattern finds the log itself as well as copies with
    // something added to its base name.
    for (const QFileInfo& part :
         logFile.dir().entryInfoList({logFile.completeBaseName() + QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(part.filePath());
        // A file that has gone between the listing and the opening is passed over.
        if (file.open(QIODevice::ReadOnly)) written += file.readAll();
    }
    // 4096 characters lie far past the 500 the box keeps of a line, so the log cannot have been
    // given the shortened text.
    EXPECT_TRUE(written.contains((marker + QString(4096, u'v')).toUtf8()));
    // Counting starts at 0, so this is the last of the ten thousand lines.
    EXPECT_TRUE(written.contains("line 9999 of the value"));

    // A text within the bounds shows whole, without the toggle.
    TMessageDialog dialog;
    dialog.Prepare(QStringLiteral("Saved."), {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
    EXPECT_EQ(dialog.MessageLabel()->text(), QStringLiteral("Saved."));
    EXPECT_FALSE(dialog.DetailsButton()->isVisibleTo(&dialog));
}

TEST(MessageDialog, TheTitleSourceNamesTheBox) {
    TMessageDialog dialog;
    dialog.Prepare(QStringLiteral("x"), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quorvane")) << "the program's name without a source";
    SetMessageTitleSource([] { return QStringLiteral("Desk"); });
    // The source is asked at each Prepare, so the same dialog takes the new title without being
    // built again.
    dialog.Prepare(QStringLiteral("x"), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Desk"));
    // An empty label counts as none: the title falls back to the program's name instead of staying
    // blank.
    SetMessageTitleSource([] { return QString(); });
    dialog.Prepare(QStringLiteral("x"), {QStringLiteral("OK")}, IDI_ERROR, 0, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quorvane")) << "an empty label";
    // The source is shared by all boxes, so it is removed again; later tests would otherwise run
    // with this one.
    SetMessageTitleSource({});
}

} // namespace
