// The control helpers: placement over two screens, colour names, key names, the watermark, the
// search in the code editor, transparency, the asynchronous handler and the wait cursor.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <Qsci/qsciscintilla.h>

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using namespace UITests;

// Gives each case a store of its own under "placement", so values saved by one do not reach
// another. Asking again for the same name finds the values saved before; a name nobody wrote to
// serves as an empty store.
TSettings* Placement(const QString& AName) {
    return Settings()->GetSettings(QStringLiteral("placement"))->GetSettings(AName);
}

TEST(WindowPosition, AWindowSavedMaximisedOnTheSecondScreenComesBackThereWithItsNormalBounds) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The numbers below count on two screens side by side, each 1920 wide, the second starting at
    // x 1920.
    ASSERT_EQ(screens.size(), 2);
    {
        QWidget saved;
        saved.setGeometry(2100, 150, 400, 300);
        saved.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&saved));
        saved.showMaximized();
        // Maximising may take effect only once window events are handled, so the state is polled
        // rather than read once.
        QTRY_VERIFY(saved.isMaximized());
        SaveWindowPosition(&saved, Placement(QStringLiteral("main")));
    }
    TSettings* values = Placement(QStringLiteral("main"));
    EXPECT_EQ(V2Int(values->GetValue(QStringLiteral("MonitorNum"))), 1);
    // The position is stored relative to its screen: 2100 - 1920 = 180. It is the normal position,
    // not that of the maximised window.
    EXPECT_EQ(V2Int(values->GetValue(QStringLiteral("Left"))), 180);
    EXPECT_EQ(V2Int(values->GetValue(QStringLiteral("Top"))), 150);
    EXPECT_EQ(V2Int(values->GetValue(QStringLiteral("WindowState"))), 2);

    QWidget restored;
    // A size unlike the saved one, so the bounds checked below can only come from the store.
    restored.resize(100, 100);
    LoadWindowPosition(&restored, values, pmCustom, std::nullopt, pdpCustom, true);
    restored.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&restored));
    QTRY_VERIFY(restored.isMaximized());
    EXPECT_EQ(restored.screen(), screens[1]);
    // While the window is maximised, normalGeometry holds the bounds it will return to; showNormal
    // then proves that it does return to them.
    EXPECT_EQ(restored.normalGeometry(), QRect(2100, 150, 400, 300));
    restored.showNormal();
    QTRY_COMPARE(restored.geometry(), QRect(2100, 150, 400, 300));
}

TEST(WindowPosition, SavedPositionsComeBackInsideTheDesktop) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->virtualGeometry().width(), 3840);
    // Left counts from the left edge of the screen MonitorNum names; Expected is in desktop
    // coordinates.
    struct TRow {
        const char* Case;
        int Left;
        int MonitorNum;
        TPreferedMonitor Monitor;
        QPoint Expected;
    };
    // Left 5000 wraps round the desktop's width: 5000 - 3840 = 1160. On screen 1, 100 becomes 1920
    // + 100 = 2020. Screen 7 does not exist, so 100 stays on the first screen. With pmMainForm and
    // no main form, the stored 3 is passed over for the UI store's screen 1, which gives 2020
    // again.
    const TRow rows[] = {
        {"left 5000 on 3840", 5000, 0, pmCustom, {1160, 20}},
        {"on the second screen", 100, 1, pmCustom, {2020, 20}},
        {"a screen that is gone", 100, 7, pmCustom, {100, 20}},
        {"no main form, the UI store's screen", 100, 3, pmMainForm, {2020, 20}},
    };
    // Meant for the last row only. The pmCustom rows show that it does not leak in: the missing
    // screen 7 ends at 100, not at 2020.
    SettingsUI()->SetValue(QStringLiteral("MonitorNum"), int32_t(1));
    for (const TRow& row : rows) {
        TSettings* values = Placement(QString::fromLatin1(row.Case));
        values->SetValue(QStringLiteral("Left"), int32_t(row.Left));
        values->SetValue(QStringLiteral("Top"), int32_t(20));
        values->SetValue(QStringLiteral("Width"), int32_t(300));
        values->SetValue(QStringLiteral("Height"), int32_t(200));
        values->SetValue(QStringLiteral("MonitorNum"), int32_t(row.MonitorNum));
        QWidget form;
        // Starts at 50 by 50, so 300 by 200 shows that the saved size was applied as well.
        form.resize(50, 50);
        LoadWindowPosition(&form, values, row.Monitor, std::nullopt, pdpCustom, true);
        EXPECT_EQ(form.geometry(), QRect(row.Expected, QSize(300, 200))) << row.Case;
    }
}

TEST(WindowPosition, DefaultsCentreOnTheScreenWithoutSavedValues) {
    QWidget form;
    form.resize(400, 300);
    LoadWindowPosition(&form, Placement(QStringLiteral("fresh")), pmCustom, std::nullopt, pdpScreenCenter,
                       false);
    // Centred on a screen of 1920 by 1080: (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. The
    // form keeps its own size.
    EXPECT_EQ(form.geometry(), QRect(760, 390, 400, 300));
    // The store is still empty, so the bounds passed as the default are taken as they are.
    LoadWindowPosition(&form, Placement(QStringLiteral("fresh")), pmCustom, QRect(10, 20, 30, 40), pdpCustom,
                       true);
    EXPECT_EQ(form.geometry(), QRect(10, 20, 30, 40));
}

TEST(Colours, NamesAndNumbers) {
    SetUpStyleDefault();
    // Differs from every colour expected below, so a row that falls back cannot be mistaken for
    // one that was read.
    const TColor fallback = 0x00ABCDEF;
    struct TRow {
        const char* Text;
        TColor Expected;
    };
    // TColor keeps red in its lowest byte while the text is written red first, so "#FF0000"
    // becomes 0x000000FF. A number without a prefix is decimal: 255 is 0x0000FF in the text's
    // order, which is blue, hence 0x00FF0000. Names ignore case but must match whole, so "reddish"
    // falls back.
    const TRow rows[] = {{"#FF0000", 0x000000FF}, {"$FF0000", 0x000000FF},  {"Red", 0x000000FF},
                         {"red", 0x000000FF},     {"RED", 0x000000FF},      {"$00FF00", 0x0000FF00},
                         {"255", 0x00FF0000},     {"", fallback},           {"reddish", fallback},
                         {"#GG0000", fallback},   {"AliceBlue", 0x00FFF8F0}};
    for (const TRow& row : rows)
        EXPECT_EQ(StringToColor(QString::fromLatin1(row.Text), fallback), row.Expected) << row.Text;
    // The bytes are turned round: blue 56, green 34 and red 12 are written as "$123456". A colour
    // that has a name is written by it instead, as the next line shows.
    EXPECT_EQ(ColorToString(0x00563412), QStringLiteral("$123456"));
    EXPECT_EQ(ColorToString(0x000000FF), QStringLiteral("Red"));
    EXPECT_EQ(ColorToString(0x1FFFFFFF), QStringLiteral("None"));
    // Goes through the text "$030201" and back; the fallback 0 would show if that text could not
    // be read.
    EXPECT_EQ(StringToColor(ColorToString(0x00010203), 0), 0x00010203u);
}

TEST(KeyNames, AsScriptsReceiveThem) {
    struct TRow {
        uint16_t Key;
        bool Shift;
        const char* Name;
    };
    // The keys are Windows virtual key codes, the shifted characters those of a US keyboard: 50 is
    // "2" and gives "@" with Shift. Shift leaves keypad digits (105 is "9") and named keys such as
    // Escape alone. A code without a name, such as 200, gives an empty string.
    const TRow rows[] = {
        {65, false, "a"},     {65, true, "A"},      {90, false, "z"},     {200, false, ""},
        {200, true, ""},      {48, false, "0"},     {50, true, "@"},      {57, true, "("},
        {96, false, "0"},     {105, true, "9"},     {107, false, "+"},    {112, false, "F1"},
        {123, false, "F12"},  {32, false, " "},     {13, false, "Enter"}, {37, false, "ArrowLeft"},
        {186, true, ":"},     {220, false, "\\"},   {222, true, "\""},    {192, true, "~"},
        {27, true, "Escape"}, {46, false, "Delete"}};
    for (const TRow& row : rows)
        EXPECT_EQ(KeyCodeToJSKeyName(row.Key, row.Shift), QString::fromLatin1(row.Name))
            << row.Key << " " << row.Shift;
}

// Qt's keys as the codes scripts know, with and without the keypad: the name the code gives back
// is the key's own.
TEST(KeyNames, QtKeysGiveTheCodesScriptsKnow) {
    struct TRow {
        int32_t Key;
        bool Keypad;
        uint16_t Code;
        const char* Name;
    };
    // The keypad flag picks the code: 7 is 55 in the main row and 96 + 7 = 103 on the keypad. A
    // shifted character maps to the key it sits on, so "!" gives 49, the key of "1", and the main
    // "+" gives 187, the key of "=". Backtab is Tab, and an unknown key is 0 with an empty name.
    const TRow rows[] = {
        {Qt::Key_A, false, 65, "a"},          {Qt::Key_F5, false, 116, "F5"},     {Qt::Key_F12, false, 123, "F12"},
        {Qt::Key_Tab, false, 9, "Tab"},       {Qt::Key_Backtab, false, 9, "Tab"}, {Qt::Key_Down, false, 40, "ArrowDown"},
        {Qt::Key_7, false, 55, "7"},          {Qt::Key_7, true, 103, "7"},        {Qt::Key_Plus, true, 107, "+"},
        {Qt::Key_Plus, false, 187, "="},      {Qt::Key_Slash, true, 111, "/"},    {Qt::Key_Period, true, 110, "."},
        {Qt::Key_Enter, true, 13, "Enter"},   {Qt::Key_Left, true, 37, "ArrowLeft"}, {Qt::Key_Exclam, false, 49, "1"},
        {Qt::Key_unknown, false, 0, ""}};
    for (const TRow& row : rows) {
        const uint16_t code =
            QtKeyToVirtualKey(row.Key, row.Keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(code, row.Code) << row.Key << " " << row.Keypad;
        // Shift is passed as false, so the name is the key's unshifted character.
        EXPECT_EQ(KeyCodeToJSKeyName(code, false), QString::fromLatin1(row.Name)) << row.Key;
    }
}

TEST(AsyncHandler, FinalizesOnlyAfterInitialize) {
    QStringList calls;
    {
        TRef<IAsyncHandler<bool>> handler = TAsyncHandler<bool>::New(
            [&](const bool& AHandled) {
                calls << (AHandled ? QStringLiteral("handled") : QStringLiteral("not handled"));
            },
            [&] { calls << QStringLiteral("initialize"); }, [&] { calls << QStringLiteral("finalize"); });
        handler->Process(true);
    }
    // The last reference went at the end of the block, yet "finalize" is missing because
    // Initialize was never called.
    EXPECT_EQ(calls, QStringList{QStringLiteral("handled")});
    calls.clear();
    {
        TRef<IAsyncHandler<bool>> handler = TAsyncHandler<bool>::New(
            [&](const bool&) { calls << QStringLiteral("process"); },
            [&] { calls << QStringLiteral("initialize"); }, [&] { calls << QStringLiteral("finalize"); });
        TRef<IAsyncHandler<bool>> host = handler;
        host->Initialize();
        host->Process(false);
        // Drops one of two references. The count of 2 below is "initialize" and "process";
        // "finalize" follows when host goes at the end of the block.
        handler = nullptr;
        EXPECT_EQ(calls.size(), 2) << "the host still holds it";
    }
    EXPECT_EQ(calls, (QStringList{QStringLiteral("initialize"), QStringLiteral("process"),
                                  QStringLiteral("finalize")}));
}

TEST(Search, FindNextAndFindPrevWalkTheHitsAndAskBeforeWrapping) {
    QsciScintilla editor;
    editor.setText(QStringLiteral("alpha Beta\nbeta gamma\nalpha"));
    editor.setCursorPosition(0, 0);
    ASSERT_TRUE(FindNext(editor, QStringLiteral("beta"), false));
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(6, 0));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("Beta"));
    ASSERT_TRUE(FindNext(editor, QStringLiteral("beta"), false));
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(0, 1));
    // The caret stands at the start of the second hit, and the search backwards has to go past
    // that hit to the first.
    ASSERT_TRUE(FindPrev(editor, QStringLiteral("beta"), false));
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(6, 0));

    // The question's text, answered with the button of that index.
    QString question;
    // Makes the handler that WithModal runs on the open question: it keeps the question's text and
    // clicks the button of the given index. The cast relies on the search opening a
    // TMessageDialog.
    const auto answer = [&](int AButton) {
        return [&question, AButton](QDialog& ADialog) {
            auto& dialog = static_cast<TMessageDialog&>(ADialog);
            question = dialog.MessageLabel()->text();
            QTest::mouseClick(dialog.Buttons()[AButton], Qt::LeftButton);
        };
    };

    // At the end: the question, then the search from the start finds the first hit.
    editor.setCursorPosition(2, 5);
    // The question is modal, so FindNext returns only after the handler has clicked. The caret
    // stands behind the last character, which leaves no hit ahead.
    EXPECT_TRUE(WithModal<bool>([&] { return FindNext(editor, QStringLiteral("alpha"), true); }, answer(0)));
    EXPECT_EQ(question, QStringLiteral("Search from the beginning?"));
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(0, 0));

    // Match case finds no "BETA"; "&No" leaves the caret.
    editor.setCursorPosition(1, 3);
    EXPECT_FALSE(WithModal<bool>([&] { return FindNext(editor, QStringLiteral("BETA"), true); }, answer(1)));
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(3, 1));

    // From the start backwards: "Search from the end?" finds the last hit.
    editor.setCursorPosition(0, 0);
    EXPECT_TRUE(WithModal<bool>([&] { return FindPrev(editor, QStringLiteral("alpha"), true); }, answer(0)));
    EXPECT_EQ(question, QStringLiteral("Search from the end?"));
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(QPoint(index, line), QPoint(0, 2));
}

TEST(Watermark, ShowsOverAnEmptyEditOnly) {
    SetUpStyleDefault();
    QLineEdit edit;
    edit.resize(200, 26);
    // The picture without a watermark, taken before the painter exists; the last check compares
    // with it again.
    const QImage plain = edit.grab().toImage();
    {
        TWatterMarkPainter watermark(&edit, QStringLiteral("Search"), TStyleColors::Window, false);
        EXPECT_EQ(watermark.Color(), QColor(0xD3, 0xD3, 0xD3));
        const QImage marked = edit.grab().toImage();
        EXPECT_NE(marked, plain);
        // Letter edges may be blended with the background, so one pixel of the exact colour is
        // enough.
        bool grey = false;
        for (int y = 0; y < marked.height() && !grey; ++y)
            for (int x = 0; x < marked.width() && !grey; ++x)
                grey = marked.pixelColor(x, y) == QColor(0xD3, 0xD3, 0xD3);
        EXPECT_TRUE(grey) << "the text in light grey";
        edit.setText(QStringLiteral("x"));
        const QImage typed = edit.grab().toImage();
        // Emptied again so that the picture taken after the block can equal the first one.
        edit.setText(QString());
        // The reference never had a watermark and matches in size and text, so equal pictures mean
        // nothing was drawn over the typed text.
        QLineEdit other;
        other.resize(200, 26);
        other.setText(QStringLiteral("x"));
        EXPECT_EQ(typed, other.grab().toImage()) << "no watermark over a text";
    }
    EXPECT_EQ(edit.grab().toImage(), plain) << "unhooked";
}

TEST(Transparency, IsTheWindowsOpacity) {
    QWidget window;
    // Opacity belongs to the top-level window, so setting it on a child has to reach the window
    // that holds it.
    auto* child = new QWidget(&window);
    SetTransparency(child, 255);
    EXPECT_EQ(window.windowOpacity(), 1.0);
    SetTransparency(child, 160);
    // 160 / 255 is about 0.627. The tolerance covers rounding to steps of 1/255, which is about
    // 0.004.
    EXPECT_NEAR(window.windowOpacity(), 160 / 255.0, 0.01);
    SetTransparency(&window, 255);
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(Helpers, FindParentAndCentredText) {
    // Declared from the outside in, so that the children are destroyed before their parents and no
    // parent deletes an object on the stack.
    QLabel outer;
    QWidget middle(&outer);
    QWidget inner(&middle);
    EXPECT_EQ(FindParent<QLabel>(&inner), &outer);
    // No ancestor has this type, so the walk ends at the top with null.
    EXPECT_EQ(FindParent<QLineEdit>(&inner), nullptr);

    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    DrawCenteredText(painter, image.rect(), QStringLiteral("ab"));
    // The painter has to finish before the image is read.
    painter.end();
    // Grows into the bounding box of every pixel that is not pure white, blended edges included.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // The middle of 60 by 20 is (30, 10). The tolerance is wider vertically, as "ab" rises above
    // its line but has nothing below it.
    EXPECT_NEAR(ink.center().x(), 30, 2);
    EXPECT_NEAR(ink.center().y(), 10, 3);
}

// The program shows the hourglass while a wait cursor lives, and the cursor it had after it: on a
// normal exit, an exit by an error, an early restore (once only) and nested waits; one that is
// not shown changes nothing.
TEST(WaitCursor, ShowsTheHourglassForTheScopeAndPutsTheCursorBackOnEveryExit) {
    // The override's shape; none without an override.
    constexpr int none = -1;
    const auto shape = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : none;
    };
    // The checks compare with the state before them, so a cursor left over from another test would
    // spoil them.
    ASSERT_EQ(shape(), none);
    {
        const TWaitCursor wait;
        EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(shape(), none);
    try {
        const TWaitCursor wait;
        throw Exception(QStringLiteral("the step failed"));
    } catch (const Exception&) {
        // The stack is unwound before the handler runs, so the wait cursor has already gone.
        EXPECT_EQ(shape(), none);
    }
    // A cursor beneath the wait cursors shows whether one restore too many is made.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        TWaitCursor outer;
        {
            const TWaitCursor inner;
            EXPECT_EQ(shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(shape(), Qt::WaitCursor);
        outer.Restore();
        EXPECT_EQ(shape(), Qt::CrossCursor);
        // A second restore must do nothing: taking another cursor off Qt's stack would remove the
        // cross.
        outer.Restore();
        EXPECT_EQ(shape(), Qt::CrossCursor);
        // Was never shown, so its end at the close of the block must not take the cross away
        // either.
        const TWaitCursor hidden(false);
        EXPECT_EQ(shape(), Qt::CrossCursor);
    }
    EXPECT_EQ(shape(), Qt::CrossCursor);
    // Takes off the cross this test set, so that later tests start without an override.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(shape(), none);
}

} // namespace
