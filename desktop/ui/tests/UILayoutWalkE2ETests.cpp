// The page designer in the real program under Xvfb against the real server program, walked with
// xdotool's keys and clicks as a user does: "-ide -layout -app Layout.Walk -file" with the path of
// the app's page module opens the module straight on the design page of the test's start app's
// IDE page. Once the app is checked out from the keys, the page built from the module's layout
// block shows its red background and its button; the button, selected with a click, is moved with
// the arrow keys, renamed in the property grid by F2 and typed keys, and saved from the keys; the
// module file then holds the regenerated block with the page's background line in the writer's
// quotes and the button under its new name where it was moved. With a Yes remembered for the
// questions that name no setting, the IDE's Revert still asks; given the file of an app record
// the script let go of, the IDE shows it or says why, and the desktop goes on.
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "Common/Common.Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace CalvenorE2E;

// The start app's IDE page: an "IDEView" filling it that takes the node the desktop activates, the
// check-out and the saving on keys, and the name of the active app and the view's modified flag in
// the server setting "desk.layout" twice a second.
const QByteArray SLayoutStartApp =
    "export class Start extends App {\n"
    "  get ide() { return this; }\n"
    "  run() {\n"
    "    UI.navigation.source = this.children;\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'Layout';\n"
    "    this.view = new IDEView(page);\n"
    "    this.view.align = Align.Client;\n"
    "    page.show();\n"
    "    const report = () => serverStorage.setItem('desk.layout', JSON.stringify({\n"
    "      app: this.view.activeApp ? this.view.activeApp.name : '', modified: this.view.modified }));\n"
    "    this.timer = new Timer(500, report);\n"
    "    this.timer.start();\n"
    "  }\n"
    "  Source(item) { this.view.source = item; }\n"
    "  // The module file of the app read anew, its record let go before the IDE is given the file.\n"
    "  freed() {\n"
    "    const answers = [];\n"
    "    try {\n"
    "    for (let i = 0; i < 3; ++i) {\n"
    "      const app = App.where('NAME', WhereOperator.Equal, 'Layout.Walk').select()[0];\n"
    "      const file = [...app.files].find(f => f.name === 'index.mjs');\n"
    "      app.detach();\n"
    "      try { this.view.source = file; answers.push('shown'); } catch (e) { answers.push(e.message); }\n"
    "    }\n"
    "    } catch (e) { answers.push('failed: ' + e.message); }\n"
    "    this.runs = (this.runs || 0) + 1;\n"
    "    serverStorage.setItem('desk.freed', JSON.stringify({ run: this.runs, answers }));\n"
    "  }\n"
    "  get commands() {\n"
    "    return [\n"
    "      { group: 'App', label: 'Modify', shortcut: 'Shift+F2', command: () => this.view.modify() },\n"
    "      { group: 'App', label: 'Save', shortcut: 'Ctrl+S', command: () => this.view.save() },\n"
    "      { group: 'App', label: 'Revert', shortcut: 'Ctrl+R', command: () => this.view.revert() },\n"
    "      { group: 'App', label: 'Freed', shortcut: 'Ctrl+G', command: () => this.freed() }];\n"
    "  }\n"
    "}\n";

// The designed page: a red background given in double quotes and one button.
const QByteArray SPageModule = "export class Sales extends PageView {\n"
                               "  constructor(app) {\n"
                               "    super(app);\n"
                               "    //<LAYOUT DESIGN> Changing this code manually might break the Page Designer.\n"
                               "    this.background = \"Red\";\n"
                               "    this.button1 = new Button(this);\n"
                               "    this.button1.left = 48;\n"
                               "    this.button1.top = 48;\n"
                               "    this.button1.width = 120;\n"
                               "    this.button1.height = 40;\n"
                               "    this.button1.caption = 'Press';\n"
                               "    //<LAYOUT DESIGN>\n"
                               "  }\n"
                               "}\n"
                               "export class Walk extends App {\n"
                               "  run() { new Sales(this).show(); }\n"
                               "}\n";

// The bounding box of the pixels of the colour; null when there is none.
QRect AreaOf(const QImage& AScreen, QRgb AColour) {
    QRect area;
    for (int y = 0; y < AScreen.height(); ++y)
        for (int x = 0; x < AScreen.width(); ++x)
            if ((AScreen.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF)) area |= QRect(x, y, 1, 1);
    return area;
}

// The rows between the two layout markers of a script, trimmed.
QStringList LayoutBlock(const QString& AScript) {
    QStringList block;
    bool inside = false;
    for (const QString& line : AScript.split(u'\n')) {
        if (line.contains(QStringLiteral("//<LAYOUT DESIGN>"))) {
            if (inside) return block;
            inside = true;
            continue;
        }
        if (inside) block << line.trimmed();
    }
    return {};
}

class LayoutWalkE2ETest : public TXvfbDesktop<CalvenorE2ETest> {
protected:
    QByteArray StartAppSource() const override { return SLayoutStartApp; }
    void SetUp() override {
        TXvfbDesktop<CalvenorE2ETest>::SetUp();
        if (HasFatalFailure()) return;
        SaveAppBelowStart(QStringLiteral("Layout.Walk"), QStringLiteral("Walk"), SPageModule);
        ShotsInto("QUORVANE_LAYOUT_SHOTS");
    }
    QJsonObject State() const { return QJsonDocument::fromJson(Setting("desk.layout").toUtf8()).object(); }
    // The page module where the desktop keeps the app's files: below its home's cache, in the
    // folder of the walk's system (named "Quorvane") in developer mode, the app's name a path.
    QString ModuleFile() const {
        return fDesk + QStringLiteral("/cache/Quorvane/Quorvane-dev/Apps/Layout/Walk/index.mjs");
    }
};

TEST_F(LayoutWalkE2ETest, TheDesignPageShowsTheBlocksPageAndAMovedButtonIsSavedWithTheBackground) {
    // As the external editor starts the designer for the module it shows.
    StartDesktop({QStringLiteral("-ide"), QStringLiteral("-layout"), QStringLiteral("-app"),
                  QStringLiteral("Layout.Walk"), QStringLiteral("-file"), ModuleFile()});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    const bool shown = WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Layout"))).isEmpty(); }, 60000);
    if (!shown) Shot(QStringLiteral("0-failed"));
    ASSERT_TRUE(shown) << Setting("desk.layout").toStdString() << Outputs();
    Arrange(desktop, window);
    ASSERT_TRUE(WaitFor([&] { return State().value(QStringLiteral("app")).toString() == u"Layout.Walk"; }, 30000))
        << Setting("desk.layout").toStdString() << Outputs();

    // Checked out from the keys, so that the page can be designed (F2 is the property grid's).
    Keys(desktop, {QStringLiteral("shift+F2")});
    AnswerDialogs(desktop, window, 3000);
    // The page from the block: its red background with the button standing out of it.
    QRect page;
    ASSERT_TRUE(WaitFor([&] { return (page = AreaOf(ScreenOf(fScreen), qRgb(255, 0, 0))).width() > 300; }, 30000))
        << "no red page on the screen" << Outputs();
    Shot(QStringLiteral("1-designed"));
    // The button at (48, 48) of the page, 120 by 40: its middle is no longer red.
    const QPoint button = page.topLeft() + QPoint(48 + 60, 48 + 20);
    EXPECT_NE(ScreenOf(fScreen).pixel(button) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF) << "no button on the page";

    // The button selected with a click and moved with the arrow keys.
    const QByteArray geometry =
        XDoTool(desktop, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)});
    QPoint origin;
    for (const QByteArray& line : geometry.split('\n')) {
        if (line.startsWith("X=")) origin.setX(line.mid(2).toInt());
        if (line.startsWith("Y=")) origin.setY(line.mid(2).toInt());
    }
    // The click and keys again when a loaded machine's page took them before it could select.
    const auto modified = [&] { return State().value(QStringLiteral("modified")).toBool(); };
    ASSERT_TRUE(StepsUntil(
        [&] {
            Click(desktop, window, button.x() - origin.x(), button.y() - origin.y());
            for (int step = 0; step < 8; ++step)
                Keys(desktop, {QStringLiteral("Right")});
        },
        modified, 15000))
        << Setting("desk.layout").toStdString() << Outputs();
    Shot(QStringLiteral("2-moved"));
    // Renamed from the keys: Alt+Enter takes the grid to its Name row, F2 opens the row's editor
    // with the name selected, the typed name replaces it; Escape goes back to the page.
    Keys(desktop, {QStringLiteral("alt+Return"), QStringLiteral("F2")});
    Type(desktop, QStringLiteral("renamed"));
    Keys(desktop, {QStringLiteral("Return")});
    QTest::qWait(500);
    Keys(desktop, {QStringLiteral("Escape")});
    Shot(QStringLiteral("2-renamed"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    AnswerDialogs(desktop, window, 3000);
    Shot(QStringLiteral("3-saved"));
    // The save's messages leave the messages panel hidden: the page keeps its height.
    EXPECT_EQ(AreaOf(ScreenOf(fScreen), qRgb(255, 0, 0)).bottom(), page.bottom()) << "the messages panel showed";

    QStringList block;
    const QString module = ModuleFile();
    ASSERT_TRUE(WaitFor(
        [&] {
            block = LayoutBlock(QString::fromUtf8(ReadFile(module)));
            return !block.contains(QStringLiteral("this.button1.left = 48;"));
        },
        10000))
        << ReadFile(module).toStdString();
    // Regenerated by the designer: the background in its quotes first, the button renamed and
    // moved right.
    EXPECT_EQ(block.value(0), QStringLiteral("this.background = 'Red';")) << block.join(u'\n').toStdString();
    EXPECT_TRUE(block.contains(QStringLiteral("this.renamed = new Button(this);"))) << block.join(u'\n').toStdString();
    EXPECT_TRUE(block.contains(QStringLiteral("this.renamed.top = 48;"))) << block.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(block.cbegin(), block.cend(), [](const QString& ALine) {
        return ALine.startsWith(QStringLiteral("this.renamed.left = ")) &&
               ALine.mid(20).chopped(1).toInt() > 48;
    })) << block.join(u'\n').toStdString();
}

// With the answer 0 (Yes) remembered for the questions that name no setting, Revert still asks
// before it throws the app's changes away: its default, No, keeps the app checked out on the server.
TEST_F(LayoutWalkE2ETest, RevertAsksAlthoughAnAnswerIsRemembered) {
    {
        // The desktop's own settings file in its home, written as the desktop writes it.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (fDesk + QStringLiteral("/config")).toLocal8Bit());
        const TRef<TSettings> desktop = MakeRef<TSettings>(QStringLiteral("quorvane.calvenor"), nullptr);
        desktop->GetSettings(QStringLiteral("DontShowMessages"))->SetValue(QStringLiteral("Result"), TVariant(0));
        qputenv("XDG_CONFIG_HOME", config);
    }
    ASSERT_TRUE(ReadFile(fDesk + QStringLiteral("/config/Quorvane/quorvane.calvenor.conf")).contains("DontShowMessages"));
    StartDesktop({QStringLiteral("-ide"), QStringLiteral("-layout"), QStringLiteral("-app"),
                  QStringLiteral("Layout.Walk"), QStringLiteral("-file"), ModuleFile()});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Layout"))).isEmpty(); }, 60000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    ASSERT_TRUE(WaitFor([&] { return State().value(QStringLiteral("app")).toString() == u"Layout.Walk"; }, 30000))
        << Setting("desk.layout").toStdString() << Outputs();
    const auto checkedOut = [&] {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (apps->Get(i)->GetName() == u"Layout.Walk") return apps->Get(i)->IsCheckedOut();
        return false;
    };
    Keys(desktop, {QStringLiteral("shift+F2")});
    AnswerDialogs(desktop, window, 3000);
    ASSERT_TRUE(WaitFor(checkedOut, 10000)) << "the app is checked out" << Outputs();
    Keys(desktop, {QStringLiteral("ctrl+r")});
    const QStringList asked = AnswerDialogs(desktop, window, 3000);
    EXPECT_EQ(asked.size(), 1) << asked.join(u',').toStdString();
    EXPECT_TRUE(checkedOut()) << "No keeps the check-out";
}

// The IDE given the module file of an app record the script read anew and let go of (detached from
// its set), three times a run: the desktop goes on with its window, and each file is shown or
// refused with a text. (Whether the engine has freed the record by then is its collector's
// choice; the freed record's own case is the client's files test.)
TEST_F(LayoutWalkE2ETest, TheIDEGivenTheFileOfAFreedRecordShowsItOrSaysWhyAndGoesOn) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Layout"))).isEmpty(); }, 60000))
        << Outputs();
    Arrange(desktop, window);
    QTest::qWait(1000);
    // Each run's answers, as the script stored them.
    const auto run = [&](int ARun) {
        Keys(desktop, {QStringLiteral("ctrl+g")});
        QJsonObject state;
        EXPECT_TRUE(WaitFor(
            [&] {
                state = QJsonDocument::fromJson(Setting("desk.freed").toUtf8()).object();
                return state.value(QStringLiteral("run")).toInt() == ARun;
            },
            20000))
            << Setting("desk.freed").toStdString() << Outputs();
        const QJsonArray answers = state.value(QStringLiteral("answers")).toArray();
        EXPECT_EQ(answers.size(), 3) << Setting("desk.freed").toStdString();
        for (const auto& answer : answers)
            EXPECT_TRUE(answer.toString() == u"shown" ||
                        answer.toString().contains(QStringLiteral("no longer part of its record")))
                << answer.toString().toStdString();
    };
    run(1);
    // The desktop is still there with its window, and answers the keys again.
    QTest::qWait(1000);
    EXPECT_EQ(kill(desktop, 0), 0) << Outputs();
    EXPECT_FALSE(WindowTitled(desktop, QStringLiteral("Quorvane")).isEmpty()) << Outputs();
    run(2);
    EXPECT_EQ(kill(desktop, 0), 0) << Outputs();
}

} // namespace
