// The desktop program as a user drives it, under xvfb-run against the real server program: keys
// typed and windows read through the X server the program draws on.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include <QDirIterator>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

using namespace e2e;
using namespace CalvenorE2E;

// A desktop's X display (DISPLAY and XAUTHORITY), read while the desktop runs: an instance it
// starts draws there too.
using TDisplay = std::vector<std::pair<QString, QString>>;
TDisplay DisplayOf(pid_t ADesktop) {
    return {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
            {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
}

// xdotool on the desktop's display; its output.
QByteArray XDoTool(const TDisplay& ADisplay, const QStringList& AArguments) {
    TToolOptions options;
    options.Environment = ADisplay;
    const TToolResult result = RunTool(QStringLiteral("xdotool"), AArguments, options);
    EXPECT_TRUE(result.Succeeded()) << "xdotool " << AArguments.join(u' ').toStdString() << ": "
                                    << result.Errors.toStdString();
    return result.Output;
}

// The keys typed into the window "Quorvane" with the input focus given to it first (there is no
// window manager to give it).
void Keys(const TDisplay& ADisplay, const QStringList& AKeys) {
    XDoTool(ADisplay, QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Quorvane"),
                                  QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                                  QStringLiteral("--delay"), QStringLiteral("80")} +
                      AKeys);
}

// The keys typed into the window that has the input focus: a dialog the program put in front.
void KeysToFocus(const TDisplay& ADisplay, const QStringList& AKeys) {
    XDoTool(ADisplay, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + AKeys);
}

// The name of the window that has the input focus.
QString FocusedWindowName(const TDisplay& ADisplay) {
    return QString::fromUtf8(XDoTool(ADisplay, {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")})).trimmed();
}

// A window of the desktop other than its main one has the focus: a question. Between two questions
// the focus may rest on no window for a moment, whose name reads empty.
bool IsQuestionFocused(const TDisplay& ADisplay) {
    const QString name = FocusedWindowName(ADisplay);
    return !name.isEmpty() && !name.startsWith(QStringLiteral("Quorvane"));
}

// The id of the window that has the focus; empty when it cannot be read.
QString FocusedWindow(const TDisplay& ADisplay) {
    return QString::fromUtf8(XDoTool(ADisplay, {QStringLiteral("getwindowfocus")})).trimmed();
}

// The whole screen of the desktop's display; a null image when it cannot be read.
QImage Grab(const TDisplay& ADisplay) {
    const QByteArray display = ADisplay.at(0).second.toLocal8Bit();
    const QByteArray previous = qgetenv("XAUTHORITY");
    qputenv("XAUTHORITY", ADisplay.at(1).second.toLocal8Bit());
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    qputenv("XAUTHORITY", previous);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u),
            nullptr);
        // 24-bit depth comes as 32 bits a pixel, blue first: QImage's RGB32 on this byte order.
        if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) == int(width) * height * 4)
            image = QImage(xcb_get_image_data(reply), width, height, QImage::Format_RGB32).copy();
        std::free(reply);
    }
    xcb_disconnect(connection);
    return image;
}

// The WCAG relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(QRgb AColour) {
    const auto channel = [](int AValue) {
        const double value = AValue / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(AColour)) + 0.7152 * channel(qGreen(AColour)) + 0.0722 * channel(qBlue(AColour));
}
double Contrast(QRgb A, QRgb B) {
    const double a = Luminance(A), b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
double MeanLuminance(const QImage& AImage, const QRect& AArea) {
    double sum = 0;
    int count = 0;
    for (int y = AArea.top(); y <= AArea.bottom(); y += 3)
        for (int x = AArea.left(); x <= AArea.right(); x += 3, ++count)
            sum += Luminance(AImage.pixel(x, y));
    return count ? sum / count : 0;
}

// The items of a menu that opened between the two grabs, top down: true for one whose check
// column shows a mark. The menu is where the grabs differ below the menu bar; an item is a run of
// rows with text in contrast to the menu's background (separators are thinner), and its mark is
// drawn in text contrast left of the text.
QList<bool> MenuTicks(const QImage& ABefore, const QImage& AAfter, int AMenuBarBottom) {
    QRect menu;
    for (int y = AMenuBarBottom; y < AAfter.height(); ++y)
        for (int x = 0; x < AAfter.width(); ++x)
            if (ABefore.pixel(x, y) != AAfter.pixel(x, y)) menu |= QRect(x, y, 1, 1);
    if (menu.isEmpty()) return {};
    std::map<QRgb, int> counts;
    for (int y = menu.top(); y <= menu.bottom(); ++y)
        for (int x = menu.left(); x <= menu.right(); ++x)
            ++counts[AAfter.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& A, const auto& B) { return A.second < B.second; })->first;
    const int check = menu.left() + 26;
    const auto strong = [&](int ALeft, int ARight, int ARow) {
        int count = 0;
        for (int x = ALeft; x <= ARight; ++x)
            if (Contrast(AAfter.pixel(x, ARow), background) >= 4.5) ++count;
        return count;
    };
    QList<bool> ticks;
    for (int y = menu.top(); y <= menu.bottom();) {
        if (strong(check, menu.right() - 2, y) == 0) {
            ++y;
            continue;
        }
        const int top = y;
        int mark = 0;
        for (; y <= menu.bottom() && strong(check, menu.right() - 2, y) > 0; ++y)
            mark += strong(menu.left() + 2, check - 2, y);
        if (y - top >= 5) ticks << (mark >= 6);
    }
    return ticks;
}

class CalvenorWalkE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override { return SFormApp; }
    // The desktop with its window shown and the start app's form focused, in root's developer
    // mode; AKeepDisplay as StartDesktop has it.
    pid_t StartWalk(bool AKeepDisplay = false) {
        StartDesktop({}, AKeepDisplay);
        const pid_t desktop = WaitForWindow();
        EXPECT_NE(desktop, 0);
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == u"form"; }, 60000)) << Outputs();
        return desktop;
    }
};

// Typed into the form and not saved, the edit is asked about when the user logs out through the
// app menu by keys; nothing is written while the prompt is up, and its default button, Save, writes
// the record the server then holds.
TEST_F(CalvenorWalkE2ETest, LoggingOutWithATypedEditAsksAndSaveWritesTheRecord) {
    // A developer's window (root's): the start app's form holds the focus the keys go to.
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    const TDisplay display = DisplayOf(desktop);
    Keys(display, {QStringLiteral("H"), QStringLiteral("i"), QStringLiteral("space"), QStringLiteral("d"),
                   QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("k")});
    // Alt alone opens the menu bar on its first menu, Down drops it, Up wraps to Log Out.
    Keys(display, {QStringLiteral("alt"), QStringLiteral("Down"), QStringLiteral("Up")});
    KeysToFocus(display, {QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !FocusedWindowName(display).startsWith(QStringLiteral("Quorvane")); }, 10000))
        << "the prompt takes the focus";
    EXPECT_TRUE(SavedWalkTexts().isEmpty()) << SavedWalkTexts().join(u',').toStdString();
    KeysToFocus(display, {QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return SavedWalkTexts() == QStringList{QStringLiteral("Hi desk")}; }, 20000))
        << SavedWalkTexts().join(u',').toStdString() << Outputs();
}

// Help > Dark Theme by keys, Yes: the desktop restarts as a new instance that logs in on its own,
// draws its window dark and ticks "Dark Theme" (and "Show Toolbar") in the Help menu.
TEST_F(CalvenorWalkE2ETest, DarkThemeRestartsTheDesktopDarkWithItsMenuTicked) {
    const pid_t light = StartWalk(true);
    ASSERT_NE(light, 0);
    const TDisplay display = DisplayOf(light);
    const QRect window(0, 0, 1000, 780);
    const QImage before = Grab(display);
    ASSERT_FALSE(before.isNull());
    EXPECT_GT(MeanLuminance(before, window), 0.6) << "the first start is light";
    Keys(display, {QStringLiteral("alt+h"), QStringLiteral("Up")});
    QTest::qWait(500);
    EXPECT_EQ(MenuTicks(before, Grab(display), 24).mid(0, 4), QList<bool>({true, false, false, true}));
    Keys(display, {QStringLiteral("Escape"), QStringLiteral("Escape")});
    Keys(display, {QStringLiteral("alt+h"), QStringLiteral("d")});
    ASSERT_TRUE(WaitFor([&] { return IsQuestionFocused(display); }, 10000)) << "the question takes the focus";
    const QString question = FocusedWindow(display);
    KeysToFocus(display, {QStringLiteral("Return")});
    // The form's own question, once the theme's has gone (a loaded machine may still show it).
    ASSERT_TRUE(WaitFor([&] { return FocusedWindow(display) != question && IsQuestionFocused(display); }, 10000))
        << FocusedWindowName(display).toStdString();
    // The walk's form asks first: Tab goes from Save to Discard.
    KeysToFocus(display, {QStringLiteral("Tab"), QStringLiteral("Return")});
    const pid_t dark = WaitForWindow({int64_t(light)});
    ASSERT_NE(dark, 0) << Outputs();
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == u"form"; }, 60000));
    QTest::qWait(1000);
    const QImage shown = Grab(display);
    ASSERT_FALSE(shown.isNull());
    EXPECT_LT(MeanLuminance(shown, window), 0.25) << "the restarted desktop is dark";
    Keys(display, {QStringLiteral("alt+h"), QStringLiteral("Up")});
    QTest::qWait(500);
    const QList<bool> ticks = MenuTicks(shown, Grab(display), 24);
    EXPECT_EQ(ticks.mid(0, 4), QList<bool>({false, true, false, true})) << "Light, Dark, System, Show Toolbar";
    EXPECT_EQ(ticks.size(), 8) << "the Help menu's items";
}

// A developer's window for one app ("-app") has its Development and Help menus by their captions:
// Alt+D and Alt+H open them.
TEST_F(CalvenorWalkE2ETest, AnAppsWindowOfADeveloperOpensItsDevelopmentAndHelpMenusByKeys) {
    StartDesktop({QStringLiteral("-app"), QStringLiteral("Desk.Start")});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == u"form"; }, 60000)) << Outputs();
    const TDisplay display = DisplayOf(desktop);
    for (const char* keys : {"alt+d", "alt+h"}) {
        const QImage before = Grab(display);
        ASSERT_FALSE(before.isNull());
        Keys(display, {QString::fromLatin1(keys)});
        QTest::qWait(500);
        EXPECT_FALSE(MenuTicks(before, Grab(display), 24).isEmpty()) << keys << ": no menu opened";
        Keys(display, {QStringLiteral("Escape"), QStringLiteral("Escape")});
        QTest::qWait(300);
    }
}

// How far the main tool bar reaches below the menu bar on a grab of the light style: the rows of
// the window's middle column down to the first of the view host's white.
int ToolbarHeight(const QImage& AGrab, int AMenuBarBottom) {
    int y = AMenuBarBottom;
    while (y < AGrab.height() / 2 && Luminance(AGrab.pixel(640, y)) < 0.97)
        ++y;
    return y - AMenuBarBottom;
}

// Help > Show Toolbar by keys hides the tool bar strip and shows it again; Help > Documentation
// starts xdg-open (a recording one first on PATH) with the guide beside the program, and nothing
// while there is none.
TEST_F(CalvenorWalkE2ETest, ShowToolbarTogglesAVisibleBarAndDocumentationOpensTheGuide) {
    const QString bin = fHomes.path() + QStringLiteral("/bin");
    const QString opened = fHomes.path() + QStringLiteral("/opened.txt");
    QDir().mkpath(bin);
    WriteFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n");
    ASSERT_EQ(chmod(QFile::encodeName(bin + QStringLiteral("/xdg-open")).constData(), 0755), 0);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const pid_t desktop = StartWalk();
    qputenv("PATH", path);
    ASSERT_NE(desktop, 0);
    const TDisplay display = DisplayOf(desktop);
    EXPECT_GE(ToolbarHeight(Grab(display), 24), 30) << "a bar of button height";
    // The menu opens on its first item; Show Toolbar is the fourth.
    const QStringList toggle{QStringLiteral("alt+h"), QStringLiteral("Down"), QStringLiteral("Down"),
                             QStringLiteral("Down"), QStringLiteral("Return")};
    Keys(display, toggle);
    EXPECT_TRUE(WaitFor([&] { return ToolbarHeight(Grab(display), 24) < 10; }, 5000)) << "hidden";
    Keys(display, toggle);
    EXPECT_TRUE(WaitFor([&] { return ToolbarHeight(Grab(display), 24) >= 30; }, 5000)) << "shown again";

    // The test's program folder holds no guide: nothing is started (a warning row says so).
    const QStringList documentation{QStringLiteral("alt+h"), QStringLiteral("o")};
    Keys(display, documentation);
    QTest::qWait(1500);
    EXPECT_FALSE(QFile::exists(opened));
    // A guide installed beside the program opens.
    const QString guide = ProgramFolder() + QStringLiteral("docs");
    QDir().mkpath(guide);
    WriteFile(guide + QStringLiteral("/APPS.md"), "# Writing an app\n");
    Keys(display, documentation);
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(opened); }, 10000)) << Outputs();
    QDir(guide).removeRecursively();
    EXPECT_EQ(QString::fromUtf8(ReadFile(opened)).trimmed(), QFileInfo(guide).absoluteFilePath());
}

// The login window's Remember Me by keys: ticked with the password typed, the login is kept; the
// desktop ended and started again without switches logs in with the kept token without asking. Neither
// the password nor the token is in an argument list or a file of the desktop's in the clear.
TEST_F(CalvenorWalkE2ETest, RememberMeLogsTheNextStartInWithoutAsking) {
    const QStringList switches{QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root")};
    const pid_t run = StartDesktop(switches, false, false);
    // The login window comes first, its password box focused; the typed password goes there.
    pid_t asking = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const TProcessEntry& entry : RunningInGroup(run))
            if (entry.Name.startsWith("quorvane.calv")) asking = entry.Pid;
        return asking != 0 && !EnvironmentOf(asking, "DISPLAY").isEmpty();
    }, 30000));
    const TDisplay display = DisplayOf(asking);
    XDoTool(display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--class"), QStringLiteral("quorvane.calvenor"), QStringLiteral("windowfocus"),
                      QStringLiteral("--sync"), QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                      Server->RootPassword});
    // Tab goes on to Remember Me, Space ticks it, Return logs in.
    KeysToFocus(display, {QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Return")});
    const pid_t first = WaitForWindow();
    ASSERT_NE(first, 0) << Outputs();
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == u"form"; }, 60000));
    const QByteArray firstArguments = ProcFile(first, "cmdline");
    EndDesktops();

    // Started again as a user starts it, without switches: no window asks, and the main window,
    // hidden until its start app has run, shows.
    StartDesktop({}, false, false);
    const pid_t second = WaitForWindow();
    ASSERT_NE(second, 0) << Outputs();

    // The kept token (in the login settings) and the password appear in no argument list and no
    // log or output of the desktop; no file of its home holds the password.
    QByteArray files, logs;
    QDirIterator it(fDesk, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        files += ReadFile(name);
        if (name.endsWith(QStringLiteral(".log")) || name.endsWith(QStringLiteral(".out"))) logs += ReadFile(name);
    }
    logs += ReadFile(DesktopLog());
    const qsizetype at = files.indexOf("qlt1.");
    ASSERT_GE(at, 0) << "the token is kept";
    qsizetype end = at;
    while (end < files.size() && (std::isalnum(uchar(files[end])) || QByteArray("._-").contains(files[end])))
        ++end;
    const QByteArray token = files.mid(at, end - at);
    for (const QByteArray& arguments : {firstArguments, ProcFile(second, "cmdline")}) {
        EXPECT_FALSE(arguments.contains(Server->RootPassword.toUtf8()));
        EXPECT_FALSE(arguments.contains(token));
    }
    EXPECT_FALSE(logs.contains(token)) << "the token in a log";
    for (const QByteArray& form : PasswordForms(QStringLiteral("root"), Server->RootPassword))
        EXPECT_FALSE(files.contains(form)) << "the password in the clear";
}

// A start app whose page holds a records view, a code view, a files view, a button and a record
// form of a saved translation record. Once the window shows, a view of each kind made then, and
// each view of the page, is focused in turn (the form last); the answers go to "desk.focus". Every
// key its keyDown sees is added to "desk.keys"; F2 deletes the form's record, F3 focuses the
// button, whose click is added too; the form's changes are written to "desk.value".
const QByteArray SKeysApp =
    "export class Start extends App {\n"
    "  run() {\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Keys';\n"
    "    const records = new RecordsView(page);\n"
    "    records.align = 1;\n"
    "    const code = new CodeView(page);\n"
    "    code.align = 2;\n"
    "    const files = new FilesView(page);\n"
    "    files.align = 3;\n"
    "    const button = new Button(page);\n"
    "    button.align = 4;\n"
    "    const form = new AttributesView(page);\n"
    "    form.align = 5;\n"
    "    const text = new Localization();\n"
    "    text.textObject = 'desk.walk';\n"
    "    text.language = 'en-US';\n"
    "    text.textId = 'kept';\n"
    "    text.text = 'kept';\n"
    "    text.save();\n"
    "    form.fields = [Localization.textId];\n"
    "    form.source = text;\n"
    "    form.event('change', e => { serverStorage.setItem('desk.value', String(e.value)); });\n"
    "    page.show();\n"
    "    const keys = [];\n"
    "    const note = what => { keys.push(what); serverStorage.setItem('desk.keys', keys.join(' ')); };\n"
    "    button.click(() => note('click'));\n"
    "    this.keyDown(e => {\n"
    "      note(e.key);\n"
    "      if (e.key === 'F2') { try { text.delete(); note('deleted'); } catch (err) { note(err.message); } }\n"
    "      if (e.key === 'F3') { try { button.focus(); note('focused'); } catch (err) { note(err.message); } }\n"
    "    });\n"
    "    setTimeout(() => {\n"
    "      const answers = [];\n"
    "      const focus = (name, view) => {\n"
    "        try { view.focus(); answers.push(name); } catch (e) { answers.push(name + ': ' + e.message); }\n"
    "      };\n"
    "      for (const make of [p => new RecordsView(p), p => new CodeView(p), p => new FilesView(p)])\n"
    "        focus('new', make(page));\n"
    "      for (const [name, view] of [['records', records], ['code', code], ['files', files], ['form', form]])\n"
    "        focus(name, view);\n"
    "      serverStorage.setItem('desk.focus', answers.join(', '));\n"
    "      serverStorage.setItem('desk.started', 'form');\n"
    "    }, 300);\n"
    "  }\n"
    "}\n";

class CalvenorKeysWalkE2ETest : public CalvenorWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SKeysApp; }
};

// In the shown window each view takes the focus, one made then too. Keys typed into the record
// form reach the app's keyDown, and the form keeps the focus after Return closed its editor (the
// next letter edits the value again); keys after Ctrl+Delete cleared the value, after a delete() of
// the form's record and after Space clicked the focused button reach the app too.
TEST_F(CalvenorKeysWalkE2ETest, ViewsTakeTheFocusAndKeysInTheFormReachTheApp) {
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    EXPECT_EQ(Setting("desk.focus"), QStringLiteral("new, new, new, records, code, files, form"));
    const TDisplay display = DisplayOf(desktop);
    const auto sees = [&](const QString& AKeys) {
        return WaitFor([&] { return Setting("desk.keys") == AKeys; }, 10000);
    };
    Keys(display, {QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("Return"), QStringLiteral("F9")});
    EXPECT_TRUE(sees(QStringLiteral("h i Enter F9"))) << Setting("desk.keys").toStdString() << Outputs();
    EXPECT_TRUE(Setting("desk.value").endsWith(u"hi")) << Setting("desk.value").toStdString();
    // Still in the form: a letter edits the value again, Ctrl+Delete clears it.
    Keys(display, {QStringLiteral("o"), QStringLiteral("Return")});
    EXPECT_TRUE(sees(QStringLiteral("h i Enter F9 o Enter"))) << Setting("desk.keys").toStdString();
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.value").endsWith(u"hio"); }, 5000)) << Setting("desk.value").toStdString();
    Keys(display, {QStringLiteral("ctrl+Delete"), QStringLiteral("F8")});
    EXPECT_TRUE(sees(QStringLiteral("h i Enter F9 o Enter Control Delete F8"))) << Setting("desk.keys").toStdString();
    EXPECT_TRUE(WaitFor([&] { return QStringList{QStringLiteral("null"), QStringLiteral("undefined")}.contains(Setting("desk.value")); }, 5000))
        << "the value is cleared: " << Setting("desk.value").toStdString();
    Keys(display, {QStringLiteral("F2"), QStringLiteral("F7")});
    EXPECT_TRUE(sees(QStringLiteral("h i Enter F9 o Enter Control Delete F8 F2 deleted F7")))
        << Setting("desk.keys").toStdString();
    Keys(display, {QStringLiteral("F3"), QStringLiteral("space"), QStringLiteral("F6")});
    EXPECT_TRUE(sees(QStringLiteral("h i Enter F9 o Enter Control Delete F8 F2 deleted F7 F3 focused   click F6")))
        << Setting("desk.keys").toStdString();
}

// A start app whose page of the caption holds a record form "form" set up by the statements, the
// form focused once the page shows.
QByteArray FormPageApp(const char* ACaption, const char* AStatements) {
    return QByteArray("export class Start extends App {\n"
                      "  run() {\n"
                      "    const page = new PageView(this);\n"
                      "    page.caption = '") +
           ACaption +
           "';\n"
           "    const form = new AttributesView(page);\n"
           "    form.align = 5;\n" +
           AStatements +
           "    page.show();\n"
           "    setTimeout(() => { form.focus(); serverStorage.setItem('desk.started', 'form'); }, 300);\n"
           "  }\n"
           "}\n";
}

// The form of one text attribute with a key-down handler: each key it hears is added to the
// server setting "desk.attrkeys".
const QByteArray SAttributeKeysApp = FormPageApp(
    "Attribute keys",
    "    const keys = [];\n"
    "    form.source = new Attributes([{ name: 'text', label: 'Text', value: 'Wels',\n"
    "      keyDown: e => { keys.push(e.key + ' ' + e.keyCode); serverStorage.setItem('desk.attrkeys', keys.join(',')); } }]);\n");

class CalvenorAttributeKeysWalkE2ETest : public CalvenorWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SAttributeKeysApp; }
};

// Keys typed into the form's row, its editor open after the first letter, reach the attribute's
// key-down handler once each: F5 as 116 and Shift as 16, one event per key.
TEST_F(CalvenorAttributeKeysWalkE2ETest, AnAttributesKeyDownHandlerHearsEachKeyOnce) {
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    const TDisplay display = DisplayOf(desktop);
    Keys(display, {QStringLiteral("x")});
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.attrkeys").isEmpty(); }, 10000)) << Outputs();
    Keys(display, {QStringLiteral("F5"), QStringLiteral("shift"), QStringLiteral("F6")});
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.attrkeys").endsWith(u"F6 117"); }, 10000))
        << Setting("desk.attrkeys").toStdString();
    const QStringList keys = Setting("desk.attrkeys").split(u',');
    EXPECT_EQ(keys.mid(1), (QStringList{QStringLiteral("F5 116"), QStringLiteral("Shift 16"), QStringLiteral("F6 117")}))
        << Setting("desk.attrkeys").toStdString();
}

// A start app whose page holds a record form that the script lays out (rows TEXTID and TEXT) over
// a saved translation: F9 writes the focused attribute's name and value to "desk.focused", F8 gives
// the focused attribute the value "from the script", saves the record and writes "desk.saved".
const QByteArray SLaidOutFormApp = FormPageApp(
    "Laid out",
    "    const text = new Localization();\n"
    "    text.textObject = 'desk.walk';\n"
    "    text.language = 'en-US';\n"
    "    text.textId = 'kept';\n"
    "    text.text = 'kept';\n"
    "    text.save();\n"
    "    form.layout = new Attributes([{ name: 'TEXTID', label: 'Text id' }, { name: 'TEXT', label: 'Text' }]);\n"
    "    form.source = text;\n"
    "    this.keyDown(e => {\n"
    "      if (e.key === 'F9') serverStorage.setItem('desk.focused', form.focused.name + '=' + form.focused.value);\n"
    "      if (e.key === 'F8') {\n"
    "        form.focused.value = 'from the script';\n"
    "        text.save();\n"
    "        serverStorage.setItem('desk.saved', text.textId);\n"
    "      }\n"
    "    });\n");

class CalvenorLaidOutFormWalkE2ETest : public CalvenorWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SLaidOutFormApp; }
};

// Keys typed into the first row of the script's layout write the record, which the focused
// attribute then reads; a value the script writes to the attribute goes to the record, which the
// server holds once saved, and the row shows it.
TEST_F(CalvenorLaidOutFormWalkE2ETest, TheFocusedAttributeOfAScriptLayoutReadsAndWritesTheRecord) {
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    const TDisplay display = DisplayOf(desktop);
    Keys(display, {QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("Return"), QStringLiteral("F9")});
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.focused").isEmpty(); }, 10000)) << Outputs();
    EXPECT_TRUE(Setting("desk.focused").startsWith(u"TEXTID=")) << Setting("desk.focused").toStdString();
    EXPECT_TRUE(Setting("desk.focused").endsWith(u"hi")) << Setting("desk.focused").toStdString();
    Keys(display, {QStringLiteral("F8")});
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.saved") == u"from the script"; }, 10000))
        << Setting("desk.saved").toStdString() << Outputs();
    EXPECT_EQ(SavedWalkTexts(), QStringList{QStringLiteral("from the script")});
    // The row shows the written value: a letter opens its editor on it, Return writes it back.
    Keys(display, {QStringLiteral("x"), QStringLiteral("Return"), QStringLiteral("F9")});
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.focused") == u"TEXTID=from the scriptx"; }, 10000))
        << Setting("desk.focused").toStdString();
}


// A start app whose page is one calendar on 27 January 2027, its weeks from Sunday, two of its six
// week rows shown; F9 writes the selected day to "desk.day" as the script reads it.
const QByteArray SCalendarApp =
    "export class Start extends App {\n"
    "  run() {\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Calendar';\n"
    "    const calendar = new CalendarView(page);\n"
    "    calendar.align = 5;\n"
    "    calendar.firstDayOfWeek = CalendarViewDays.Sunday;\n"
    "    calendar.date = new Date(2027, 0, 27);\n"
    "    calendar.numberOfWeeksShown = 2;\n"
    "    this.keyDown(e => {\n"
    "      if (e.key !== 'F9') return;\n"
    "      const d = calendar.date;\n"
    "      serverStorage.setItem('desk.day', d.getFullYear() + '-' + (d.getMonth() + 1) + '-' + d.getDate());\n"
    "    });\n"
    "    page.show();\n"
    "    setTimeout(() => { calendar.focus(); serverStorage.setItem('desk.started', 'form'); }, 300);\n"
    "  }\n"
    "}\n";

class CalvenorCalendarWalkE2ETest : public CalvenorWalkE2ETest {
protected:
    QByteArray StartAppSource() const override { return SCalendarApp; }
};

// The selected day's cell as the screen shows it: the box of the selection's colour (a saturated
// blue in the walks' style) in the rows where it covers less than half the width, as one day of
// seven does; the calendar's navigation bar above the days has that colour across its width.
QRect SelectedCell(const QImage& AScreen) {
    QRect cell;
    for (int y = 0; y < AScreen.height(); ++y) {
        QRect row;
        for (int x = 0; x < AScreen.width(); ++x) {
            const QRgb pixel = AScreen.pixel(x, y);
            if (qBlue(pixel) > 150 && qBlue(pixel) > qRed(pixel) + 80) row |= QRect(x, y, 1, 1);
        }
        if (!row.isEmpty() && row.width() < AScreen.width() / 2) cell |= row;
    }
    return cell;
}

// The calendar shows the two weeks its script asks for, each row far taller than six would leave
// it: the arrow keys move the selected day into weeks that were hidden, below and above, the shown
// rows follow it, and the script reads the day the user went to.
TEST_F(CalvenorCalendarWalkE2ETest, TwoWeekRowsFollowTheDayTheArrowKeysSelect) {
    const pid_t desktop = StartWalk();
    ASSERT_NE(desktop, 0);
    const TDisplay display = DisplayOf(desktop);
    const QImage first = Grab(display);
    ASSERT_FALSE(first.isNull());
    const QRect window(0, 0, 1000, 780);
    const QRect shown = SelectedCell(first.copy(window));
    ASSERT_FALSE(shown.isEmpty()) << "the selected day is in sight";
    // Six rows would leave each under a sixth of the calendar's height.
    EXPECT_GT(shown.height(), 120) << shown.height();
    // 3 February, in the week after the two shown (and on February's page), then back two weeks to
    // 20 January, above the week first shown.
    Keys(display, {QStringLiteral("Down"), QStringLiteral("F9")});
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.day") == u"2027-2-3"; }, 10000))
        << Setting("desk.day").toStdString() << Outputs();
    const QRect down = SelectedCell(Grab(display).copy(window));
    EXPECT_FALSE(down.isEmpty()) << "the day moved to stays in sight";
    EXPECT_GT(down.height(), 120) << down.height();
    Keys(display, {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("F9")});
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.day") == u"2027-1-20"; }, 10000)) << Setting("desk.day").toStdString();
    const QRect up = SelectedCell(Grab(display).copy(window));
    ASSERT_FALSE(up.isEmpty()) << "the day moved to stays in sight";
    EXPECT_GT(up.height(), 120) << up.height();
}

} // namespace
