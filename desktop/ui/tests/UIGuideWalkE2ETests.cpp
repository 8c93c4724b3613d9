// The walk of docs/DESKTOP.md: the real program under Xvfb on a fresh set-up, as `./run.sh desktop`
// starts it, driven by xdotool's keys and clicks as a new user drives it, in the light and in the
// dark style. It starts on the dashboard; the data-class manager's designer makes the class
// INVOICE of no base class; the manager's Records opens its records in the default search,
// whose New gives the default editor, where two invoices are typed and saved and the first one's
// properties shown; the search then finds them; the designer makes the document class CONTRACT on
// Data, whose editor takes a plan pasted from the clipboard into its files view, shows it in the
// image viewer and opens the file's properties; the dashboard's Packages tile installs the example
// package, whose page then closes, and whose app run from the command line adds the contacts that
// its board, opened from the navigation that lists it at once, shows; last the control panel,
// started beside the server, says that it runs. Each step checks what the server then holds and
// the window's title, and writes the guide's picture of the window
// (desktop-guide-<step>-<style>.png in the gallery folder: docs/screenshots/ with QUORVANE_WRITE_GALLERY=1).
#include "desktop/ui/tests/UIDashboardE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QJsonObject>
#include <QImage>
#include <QPainter>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

using namespace DashboardTests;

class GuideWalkE2ETest : public DashboardDesktopE2ETest, public ::testing::WithParamInterface<bool> {
protected:
    bool Dark() const { return GetParam(); }
    // With QUORVANE_GUIDE_SHOTS set, a walk that failed leaves the whole screen there.
    void TearDown() override {
        if (const QString folder = QString::fromLocal8Bit(qgetenv("QUORVANE_GUIDE_SHOTS"));
            HasFailure() && !folder.isEmpty())
            ScreenOf(fScreen).save(folder +
                                   QStringLiteral("/guide-failed-%1.png").arg(Dark() ? u"dark" : u"light"));
        for (const pid_t pid : fOnDisplay) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        DashboardDesktopE2ETest::TearDown();
    }
    // A program of its own on the desktop's display with the environment's entries, its output
    // beside the desktop's; ended with the test. Its pid.
    pid_t StartOnDisplay(pid_t ADesktop, const QString& AProgram, const QStringList& AArguments,
                         const std::vector<std::pair<QString, QString>>& AEnvironment) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : AEnvironment)
            environment.insert(name, value);
        for (const QByteArray& name : {QByteArrayLiteral("DISPLAY"), QByteArrayLiteral("XAUTHORITY")})
            environment.insert(QString::fromLatin1(name), EnvironmentOf(ADesktop, name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const TExecImage image(AProgram, AArguments, environment);
        const std::string out =
            (fDesk + QStringLiteral("/%1.out").arg(QFileInfo(AProgram).fileName())).toStdString();
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            execve(image.Argv[0], image.Argv.data(), image.Envp.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0) << "fork";
        if (pid > 0) fOnDisplay << pid;
        return pid;
    }
    // The style the desktop starts in, as its Help menu's theme commands leave it for the next start.
    void ChooseStyle() {
        if (!Dark()) return;
        const QString folder = fDesk + QStringLiteral("/config/Quorvane");
        QDir().mkpath(folder);
        WriteFile(folder + QStringLiteral("/quorvane.calvenor.conf"), "[UI]\nStyle=Dark\n");
    }
    // The window's picture under the guide's name in this walk's style.
    void Shot(pid_t ADesktop, const QByteArray& AWindow, const QString& AStep) {
        SaveScreenShot(ADesktop, AWindow, QStringLiteral("guide-") + AStep,
                       Dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    // The window's title as the window manager sees it.
    QString Title(pid_t ADesktop, const QByteArray& AWindow) const {
        return QString::fromUtf8(
            XDoTool(ADesktop, {QStringLiteral("getwindowname"), QString::fromLatin1(AWindow)}));
    }
    // The page of one of the captions as the main window's title names it, with the input focus;
    // its id.
    QByteArray Reach(pid_t ADesktop, const QStringList& ACaptions, int AMs = 30000) {
        QByteArray window;
        const auto found = [&] {
            for (const QString& caption : ACaptions)
                if (!(window = WindowOn(ADesktop, caption)).isEmpty()) return true;
            return false;
        };
        if (!WaitFor(found, AMs)) return {};
        XDoTool(ADesktop,
                {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
        return window;
    }
    QByteArray Reach(pid_t ADesktop, const QString& ACaption) {
        return Reach(ADesktop, QStringList{ACaption});
    }
    // On the data-class manager: the designer's new class CONTRACT (labelled "Contracts") with the
    // text field TITLE, not yet saved; on its Class tab the "..." beside the Base Class box picks
    // Data (SYS$DATA, the root of the document classes) in "Choose Data Class...", and Has Files
    // makes it a document class.
    void TypeContractClass(pid_t ADesktop, const QByteArray& AWindow) {
        TypeNewClass(ADesktop, AWindow, {"CONTRACT", "Contract", "Contracts"}, {TTypedField{"TITLE", ""}}, [&] {
            Click(ADesktop, AWindow, 1146, 187);
            QByteArray chooser;
            const QString title = QStringLiteral("Choose Data Class...");
            EXPECT_TRUE(WaitFor([&] { return !(chooser = WindowTitled(ADesktop, title)).isEmpty(); }, 10000)) << Outputs();
            if (chooser.isEmpty()) return;
            // A click on a class of the list, then the label typed finds Data among its neighbours;
            // Return selects it.
            Click(ADesktop, chooser, 100, 300);
            Type(ADesktop, QStringLiteral("Data"));
            Keys(ADesktop, {QStringLiteral("Return")});
            EXPECT_TRUE(WaitFor([&] { return WindowTitled(ADesktop, title).isEmpty(); }, 10000)) << Outputs();
            Click(ADesktop, AWindow, 786, 346);
        });
    }
    // On the data-class manager: the class's name typed into the filter box keeps its row, a click
    // on it and Ctrl+R open its records in the default search, the window titled by the search or
    // the class's label; the window's id.
    QByteArray OpenRecordsOf(pid_t ADesktop, const QByteArray& AWindow, const QString& AName, const QString& ALabel) {
        XDoTool(ADesktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(AWindow)});
        Click(ADesktop, AWindow, 370, 105);
        Keys(ADesktop, {QStringLiteral("ctrl+a")});
        Type(ADesktop, AName);
        QTest::qWait(1500);
        Click(ADesktop, AWindow, 450, 166);
        Keys(ADesktop, {QStringLiteral("ctrl+r")});
        QByteArray search = Reach(ADesktop, {QStringLiteral("Search"), ALabel});
        QTest::qWait(1500);
        return search;
    }
    // The class of that name as the server has it: its label, its base class's name, and
    // "document" or "no files"; empty while it has none.
    QStringList SavedClass(const QString& AName) const {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* cls = other->Session()->GetDataClasses()->ClassByName(AName);
        if (!cls) return {};
        return {cls->GetLabel(), cls->GetBaseClassName(),
                cls->IsDocumentClass() ? QStringLiteral("document") : QStringLiteral("no files")};
    }
    // "title|name:size,..." of each record of the class, its files as the server holds its current
    // version; sorted.
    QStringList Documents(const QString& AClass) const {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* cls = other->Session()->GetDataClasses()->ClassByName(AClass);
        if (!cls) return {};
        const TRef<TDataRecords> records(new TDataRecords(other->Session(), cls));
        records->Open();
        QStringList documents;
        for (int32_t i = 0; i < records->Count(); ++i) {
            auto* record = static_cast<TDataRecord*>(records->Get(i));
            const TRef<IData> rows = other->Session()->Server()->FilesRead(nullptr, cls, nullptr, record->VersionID());
            QStringList names;
            for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
                names << V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed() + u':' +
                             V2Str(rows->GetValueByName(r, QStringLiteral("FSIZE")));
            names.sort();
            documents << V2Str(record->GetValueByName(QStringLiteral("TITLE"))).trimmed() + u'|' + names.join(u',');
        }
        documents.sort();
        return documents;
    }
    // A record typed into the editor's form from its focused first row: each value taken with
    // Return, Down to the next row.
    void TypeRows(pid_t ADesktop, const QStringList& AValues) {
        for (const QString& value : AValues) {
            Type(ADesktop, value);
            Keys(ADesktop, {QStringLiteral("Return"), QStringLiteral("Down")});
        }
    }
    QList<pid_t> fOnDisplay;
};

TEST_P(GuideWalkE2ETest, ANewUserWalksTheGuideFromTheDashboardToTheControlPanel) {
    ChooseStyle();
    pid_t desktop = 0;
    QByteArray window = StartOnDashboard(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    EXPECT_EQ(Title(desktop, window), QStringLiteral("Quorvane - Dashboard"));
    Shot(desktop, window, QStringLiteral("dashboard"));

    // The first tile, Data classes, has the focus: Enter opens the data-class manager.
    Keys(desktop, {QStringLiteral("Return")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Data classes"))).isEmpty()) << Outputs();
    QTest::qWait(1000);
    Shot(desktop, window, QStringLiteral("data-classes"));

    // Ctrl+N: the designer on a new class, INVOICE typed in; Ctrl+S saves it, each question
    // answered with its default button.
    TypeInvoiceClass(desktop, window);
    Shot(desktop, window, QStringLiteral("designer"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList asked = AnswerDialogs(desktop, window);
    ASSERT_TRUE(WaitFor([&] { return !SavedClass(QStringLiteral("INVOICE")).isEmpty(); }, 20000))
        << asked.join(u'|').toStdString() << Outputs();
    EXPECT_EQ(SavedClass(QStringLiteral("INVOICE")),
              (QStringList{QStringLiteral("Invoices"), QString(), QStringLiteral("no files")}));

    // Its records in the default search.
    ASSERT_FALSE((window = OpenRecordsOf(desktop, window, QStringLiteral("INVOICE"), QStringLiteral("Invoices"))).isEmpty())
        << Outputs();

    // New (Ctrl+N) opens the default editor on a new invoice; two are typed, each saved with
    // Ctrl+S, Ctrl+N giving the next.
    Keys(desktop, {QStringLiteral("ctrl+n")});
    QByteArray editor;
    ASSERT_TRUE(WaitFor(
        [&] {
            return !(editor = WindowOn(desktop, QStringLiteral("Record editor"))).isEmpty() ||
                   !(editor = WindowOn(desktop, QStringLiteral("Invoices: New record"))).isEmpty();
        },
        30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(editor)});
    QTest::qWait(1500);
    const QStringList typed[] = {
        {QStringLiteral("1001"), QStringLiteral("2026-12-28"), QStringLiteral("Nora")},
        {QStringLiteral("1002"), QStringLiteral("2026-12-29"), QStringLiteral("Olaf")}};
    QStringList expected;
    for (const QStringList& invoice : typed) {
        TypeRows(desktop, invoice);
        if (expected.isEmpty()) Shot(desktop, editor, QStringLiteral("editor"));
        Keys(desktop, {QStringLiteral("ctrl+s")});
        expected << invoice.join(u'|');
        ASSERT_TRUE(WaitFor([&] { return Invoices() == expected; }, 20000))
            << Invoices().join(u',').toStdString() << Outputs();
        if (expected.size() == 1) {
            // Properties of the saved invoice, clicked in the tool bar: a window of its own, titled
            // by the class's label and the record; Escape closes it.
            Click(desktop, editor, 376, 44);
            QByteArray properties;
            ASSERT_TRUE(WaitFor(
                [&] {
                    return !(properties = WindowTitled(desktop, QStringLiteral("Properties - Invoices")))
                                .isEmpty();
                },
                30000))
                << Outputs();
            Shot(desktop, properties, QStringLiteral("properties"));
            XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                              QString::fromLatin1(properties)});
            Keys(desktop, {QStringLiteral("Escape")});
            ASSERT_TRUE(WaitFor(
                [&] { return WindowTitled(desktop, QStringLiteral("Properties - ")).isEmpty(); }, 10000))
                << Outputs();
            XDoTool(desktop,
                    {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(editor)});
        }
        Keys(desktop, {QStringLiteral("ctrl+n")});
        QTest::qWait(1500);
    }
    // The editor's page closes with Ctrl+F4 (the new record is untouched: no question); F3 in
    // the search finds both.
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Invoices"))).isEmpty())
        << Outputs();
    Keys(desktop, {QStringLiteral("F3")});
    QTest::qWait(1500);
    Shot(desktop, window, QStringLiteral("search"));

    EXPECT_EQ(Invoices(),
              (QStringList{QStringLiteral("1001|2026-12-28|Nora"), QStringLiteral("1002|2026-12-29|Olaf")}));

    // A document class: Ctrl+F4 closes the search, and the manager's designer makes CONTRACT on
    // Data with Has Files, saved as INVOICE was.
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Data classes"))).isEmpty()) << Outputs();
    TypeContractClass(desktop, window);
    Keys(desktop, {QStringLiteral("ctrl+s")});
    const QStringList saved = AnswerDialogs(desktop, window);
    ASSERT_TRUE(WaitFor([&] { return !SavedClass(QStringLiteral("CONTRACT")).isEmpty(); }, 20000))
        << saved.join(u'|').toStdString() << Outputs();
    EXPECT_EQ(SavedClass(QStringLiteral("CONTRACT")),
              (QStringList{QStringLiteral("Contracts"), QStringLiteral("SYS$DATA"), QStringLiteral("document")}));

    // Its records in the default search, New: the editor shows the files view and the file view
    // beside the form. A contract typed and saved, then a plan copied in a file manager (the
    // clipboard's files) and pasted with Ctrl+V into the files view goes to the server at once.
    ASSERT_FALSE(
        (window = OpenRecordsOf(desktop, window, QStringLiteral("CONTRACT"), QStringLiteral("Contracts"))).isEmpty())
        << Outputs();
    Keys(desktop, {QStringLiteral("ctrl+n")});
    ASSERT_TRUE(WaitFor(
        [&] { return !(editor = WindowOn(desktop, QStringLiteral("Contracts: New record"))).isEmpty(); }, 30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(editor)});
    QTest::qWait(1500);
    Type(desktop, QStringLiteral("Lease of the hall"));
    Keys(desktop, {QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return Documents(QStringLiteral("CONTRACT")) == QStringList{QStringLiteral("Lease of the hall|")}; },
                        20000))
        << Documents(QStringLiteral("CONTRACT")).join(u';').toStdString() << Outputs();
    const QString plan = fDesk + QStringLiteral("/hall-plan.png");
    const QColor door(0xC0, 0x60, 0x30);
    {
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor(0xF4, 0xF1, 0xE8));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0x30, 0x50, 0x80), 6));
        painter.drawRect(40, 40, 400, 240);
        painter.drawLine(240, 40, 240, 200);
        painter.fillRect(60, 220, 120, 40, door);
        ASSERT_TRUE(image.save(plan));
    }
    ASSERT_GT(StartOnDisplay(desktop, QStringLiteral(QUORVANE_CLIPBOARD_FILES), {plan}, {}), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFile(fDesk + QStringLiteral("/quorvane.clipboardfiles.out")).contains("ready"); }, 20000))
        << Outputs();
    Click(desktop, editor, 1014, 209);
    Keys(desktop, {QStringLiteral("ctrl+v")});
    const QString stored = QStringLiteral("Lease of the hall|hall-plan.png:%1").arg(QFileInfo(plan).size());
    ASSERT_TRUE(WaitFor([&] { return Documents(QStringLiteral("CONTRACT")) == QStringList{stored}; }, 20000))
        << Documents(QStringLiteral("CONTRACT")).join(u';').toStdString() << Outputs();
    // The pasted file is the focused one: the image viewer below the files shows the plan, its
    // door in the window's lower right (lower still without the messages panel).
    const auto showsThePlan = [&] {
        const QImage screen = ScreenOf(fScreen);
        for (int y = 380; y < 740; y += 2)
            for (int x = 840; x < 1190; x += 2)
                if (screen.pixelColor(x, y) == door) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(showsThePlan, 15000)) << Outputs();
    // The saved contract's page is titled by its id.
    const QString caption = Title(desktop, editor);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Quorvane - Contracts: ")) && !caption.endsWith(u"New record"))
        << caption.toStdString();
    Shot(desktop, editor, QStringLiteral("document"));
    // The file's context menu, its last entry: Properties, in a window of their own titled by the
    // file's name; Escape closes it.
    Click(desktop, editor, 911, 118, 3);
    Keys(desktop, {QStringLiteral("Up"), QStringLiteral("Return")});
    QByteArray fileProperties;
    ASSERT_TRUE(WaitFor(
        [&] {
            return !(fileProperties = WindowTitled(desktop, QStringLiteral("Properties - hall-plan.png"))).isEmpty();
        },
        30000))
        << Outputs();
    QTest::qWait(1000);
    Shot(desktop, fileProperties, QStringLiteral("file-properties"));
    XDoTool(desktop,
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(fileProperties)});
    Keys(desktop, {QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([&] { return WindowTitled(desktop, QStringLiteral("Properties - ")).isEmpty(); }, 10000))
        << Outputs();
    // The properties again, left open: Ctrl+F4 closes the editor, the contracts' search shows, and
    // the file's properties close with the editor they were opened from.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(editor)});
    Click(desktop, editor, 911, 118, 3);
    Keys(desktop, {QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return !WindowTitled(desktop, QStringLiteral("Properties - hall-plan.png")).isEmpty(); }, 30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(editor)});
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_FALSE((window = Reach(desktop, {QStringLiteral("Search"), QStringLiteral("Contracts")})).isEmpty())
        << Outputs();
    EXPECT_TRUE(WaitFor([&] { return WindowTitled(desktop, QStringLiteral("Properties - ")).isEmpty(); }, 10000))
        << Outputs();

    // Ctrl+F4 closes the search and the manager: the dashboard again, whose Packages tile installs
    // the example.
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Data classes"))).isEmpty()) << Outputs();
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Dashboard"))).isEmpty()) << Outputs();
    const QStringList told = InstallExampleFromPackagesTile(desktop, window);
    ASSERT_FALSE(told.isEmpty()) << Outputs();
    const auto installed = [&] {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        return other->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT")) != nullptr &&
               AppNames().contains(QStringLiteral("FirstApp.Board"));
    };
    EXPECT_TRUE(WaitFor(installed, 60000)) << told.join(u'|').toStdString() << Outputs();
    // The manager's page belongs to the dashboard's app, which titles the window.
    ASSERT_FALSE(
        (window = Reach(desktop, {QStringLiteral("Package ") + SExample, QStringLiteral("Dashboard")}))
            .isEmpty())
        << Outputs();
    Shot(desktop, window, QStringLiteral("package-manager"));
    // The manager's question for the new classes' storages was answered with its default, none:
    // the classes are in the system's storage. Ctrl+F4 closes the manager's page; the dashboard stays.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("ctrl+F4")});
    ASSERT_TRUE(WaitFor([&] { return Title(desktop, window) == QStringLiteral("Quorvane - Dashboard"); }, 20000))
        << Title(desktop, window).toStdString() << Outputs();
    // The example's app run once from the command line, as the README has it, adds the board's
    // contacts.
    TToolOptions options;
    options.Input = Server->RootPassword.toUtf8() + '\n';
    options.MergeErrors = true;
    options.TimeoutMs = 180000;
    options.Environment = {{QStringLiteral("LSAN_OPTIONS"),
                            QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/jsbridge/tests/lsan.supp")}};
    const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM),
                                    {QStringLiteral("-host"), Host(), QStringLiteral("-user"),
                                     QStringLiteral("root"), QStringLiteral("-passwordstdin"),
                                     QStringLiteral("-app"), QStringLiteral("FirstApp.Contacts"),
                                     QStringLiteral("-in"), SExample + QStringLiteral("/args.json"),
                                     QStringLiteral("-out"), fDesk + QStringLiteral("/contacts.json")},
                                    options);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.left(3000).toStdString();
    const auto contacts = [&] {
        QStringList people;
        for (const auto& value :
             Records(Http(RootCredentials())
                         ->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}))))
            people << value.toObject().value(QStringLiteral("PERSON")).toString();
        people.sort();
        return people;
    };
    // The app's four beside the two the package's data brings.
    const QStringList people = contacts();
    for (const char* person : {"Anna", "Bert", "Cleo", "Dora", "Carl", "Cora"})
        EXPECT_TRUE(people.contains(QLatin1String(person)))
            << person << " in " << people.join(u',').toStdString();

    // The navigation lists the example's apps below the dashboard since the installation: a click
    // on the first, the board, and Enter opens it.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    QTest::qWait(1500);
    Click(desktop, window, 98, 78);
    Keys(desktop, {QStringLiteral("Return")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Contacts board"))).isEmpty()) << Outputs();
    QTest::qWait(2500);
    Shot(desktop, window, QStringLiteral("board"));

    // The control panel, a program of its own, started as the user the server runs as (the same
    // home): it reads the running server's start from the server's state block and says so in its
    // title.
    std::vector<std::pair<QString, QString>> home = HomeEnvironment(Server->Home.path());
    home.emplace_back(QStringLiteral("LSAN_OPTIONS"),
                      QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/jsbridge/tests/lsan.supp"));
    if (Dark())
        WriteFile(Server->Home.path() + QStringLiteral("/config/Quorvane/quorvane.serverapp.conf"),
                  "[UI]\nStyle=Dark\n");
    ASSERT_GT(StartOnDisplay(desktop, QStringLiteral(QUORVANE_CONTROL_PANEL), {QStringLiteral("-show")}, home), 0);
    QByteArray panel;
    ASSERT_TRUE(WaitFor([&] { return !(panel = WindowTitled(desktop, QStringLiteral("Running"))).isEmpty(); }, 30000))
        << Title(desktop, WindowTitled(desktop, QStringLiteral("Stopped"))).toStdString() << Outputs();
    EXPECT_EQ(Title(desktop, panel), QStringLiteral("Running"));
    QTest::qWait(1000);
    Shot(desktop, panel, QStringLiteral("control-panel"));
}

INSTANTIATE_TEST_SUITE_P(Styles, GuideWalkE2ETest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             return AInfo.param ? "Dark" : "Light";
                         });

// A new user's small lending library in the real program, in the light style, by keys and clicks:
// the designer makes BOOK (title, author, year, price, "available") and MEMBER without a look at
// the key fields (TITLE ticked as BOOK's caption field), each saved with its questions answered by
// their default buttons; BOOK's records then open from the manager in the default search, whose
// New gives the default editor, where two books are typed and saved, the first left unavailable,
// the second ticked available. LOAN looks up BOOK by a search and MEMBER by a list, picked on the
// designer's rows; a member typed in, a loan takes the book by its typed title and the member from
// the list opened by F4. Each step checks what the server holds.
// Where the designer's lookup Type row of a new field lies in the window (1200 by 760, no
// messages panel); "Lookup On Class" is the row below.
constexpr int SLookupTypeRow = 502;

class LendingWalkE2ETest : public GuideWalkE2ETest {
protected:
    // What ADescribe makes of each field of the class as the server has it (nothing: left out), in
    // its order; empty while the server has no such class.
    QStringList Described(const QString& AClass, const std::function<QString(TClassField*)>& ADescribe) const {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* cls = other->Session()->GetDataClasses()->ClassByName(AClass);
        if (!cls) return {};
        QStringList fields;
        for (TClassField* field : *cls->GetDefinition()->GetFields())
            if (const QString text = ADescribe(field); !text.isEmpty()) fields << text;
        return fields;
    }
    // "name:type" of each field of the class.
    QStringList Fields(const QString& AClass) const {
        return Described(AClass, [](TClassField* AField) {
            return AField->GetName() + u':' + QString::number(int(AField->DataType()));
        });
    }
    // The values of the fields, joined by "|", of each record of the class the server holds, sorted;
    // a number as its value reads (the server writes an amount as 8.0).
    QStringList Values(const QString& AClass, const QStringList& AFields) const {
        const THttpAnswer read = Http(RootCredentials())->Post("/record/read", Form({{"CLS", AClass}}));
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        QStringList rows;
        for (const auto& value : Records(read)) {
            const QJsonObject record = value.toObject();
            QStringList cells;
            for (const QString& name : AFields) {
                const QString text = record.value(name).toVariant().toString().trimmed();
                bool number = false;
                const double amount = text.toDouble(&number);
                cells << (number ? QString::number(amount) : text);
            }
            rows << cells.join(u'|');
        }
        rows.sort();
        return rows;
    }
    QStringList Books() const {
        return Values(QStringLiteral("BOOK"), {QStringLiteral("TITLE"), QStringLiteral("AUTHOR"), QStringLiteral("PUBYEAR"),
                                               QStringLiteral("PRICE"), QStringLiteral("AVAILABLE")});
    }
    // The id of the class's record whose field holds the text; empty for none.
    QString IdOf(const QString& AClass, const QString& AField, const QString& AText) const {
        for (const QString& row : Values(AClass, {AField, QStringLiteral("ID")}))
            if (row.section(u'|', 0, 0) == AText) return row.section(u'|', 1);
        return {};
    }
    // Ctrl+F4 on the editor and on the search: the manager's window.
    QByteArray BackToTheManager(pid_t ADesktop) {
        Keys(ADesktop, {QStringLiteral("ctrl+F4")});
        QTest::qWait(1000);
        Keys(ADesktop, {QStringLiteral("ctrl+F4")});
        return Reach(ADesktop, QStringLiteral("Data classes"));
    }
    // On the manager: the class's records in the default search and New, the editor on a new
    // record; the editor's window with the focus.
    QByteArray NewRecordOf(pid_t ADesktop, const QByteArray& AWindow, const QString& AName, const QString& ALabel) {
        if (OpenRecordsOf(ADesktop, AWindow, AName, ALabel).isEmpty()) return {};
        Keys(ADesktop, {QStringLiteral("ctrl+n")});
        QByteArray editor = Reach(ADesktop, ALabel + QStringLiteral(": New record"));
        QTest::qWait(1500);
        return editor;
    }
    // "field:class:type:key" of each lookup of the class.
    QStringList Lookups(const QString& AClass) const {
        return Described(AClass, [](TClassField* AField) {
            if (!AField->IsLookup()) return QString();
            const TClassFieldLookupDefinition* lookup = AField->GetLookUp();
            return QStringList{AField->GetName(), lookup->GetDataClass(), lookup->GetType(), lookup->GetKeyField()}.join(u':');
        });
    }
    // Ctrl+S on the designer's class, each question answered with its default button: true once
    // the server has the class.
    bool SaveClass(pid_t ADesktop, const QByteArray& AWindow, const QString& AName) {
        Keys(ADesktop, {QStringLiteral("ctrl+s")});
        const QStringList asked = AnswerDialogs(ADesktop, AWindow);
        const bool saved = WaitFor([&] { return !SavedClass(AName).isEmpty(); }, 20000);
        EXPECT_TRUE(saved) << AName.toStdString() << ": " << asked.join(u'|').toStdString() << Outputs();
        return saved;
    }
};

TEST_P(LendingWalkE2ETest, ANewUserMakesTheLibrarysClassesInTheDesignerAndEntersBooks) {
    pid_t desktop = 0;
    QByteArray window = StartOnDashboard(desktop);
    ASSERT_FALSE(window.isEmpty()) << Outputs();
    Keys(desktop, {QStringLiteral("Return")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Data classes"))).isEmpty()) << Outputs();
    QTest::qWait(1000);

    // BOOK: the types picked by their first letters, the texts as a new field is.
    TypeNewClass(desktop, window, {"BOOK", "Book", "Books"},
                 {TTypedField{"TITLE", "", true}, TTypedField{"AUTHOR", ""}, TTypedField{"PUBYEAR", "Whole"},
                  TTypedField{"PRICE", "Currency"}, TTypedField{"AVAILABLE", "Yes"}});
    Shot(desktop, window, QStringLiteral("lending-book-class"));
    ASSERT_TRUE(SaveClass(desktop, window, QStringLiteral("BOOK")));
    const auto typed = [](const char* AName, TDataClassField::DataType AType) {
        return QLatin1String(AName) + u':' + QString::number(int(AType));
    };
    const QStringList bookFields = Fields(QStringLiteral("BOOK"));
    for (const QString& field : {typed("TITLE", dtVarString), typed("AUTHOR", dtVarString), typed("PUBYEAR", dtInteger),
                                 typed("PRICE", dtCurrency), typed("AVAILABLE", dtBoolean)})
        EXPECT_TRUE(bookFields.contains(field)) << field.toStdString() << " in " << bookFields.join(u',').toStdString();

    // MEMBER, with its name.
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    TypeNewClass(desktop, window, {"MEMBER", "Member", "Members"}, {TTypedField{"NAME", ""}});
    ASSERT_TRUE(SaveClass(desktop, window, QStringLiteral("MEMBER")));
    EXPECT_TRUE(Fields(QStringLiteral("MEMBER")).contains(typed("NAME", dtVarString)));

    // The books, typed into the default editor from BOOK's search: the first left unavailable (a
    // new Yes/No is No), the second ticked with Space.
    QByteArray editor = NewRecordOf(desktop, window, QStringLiteral("BOOK"), QStringLiteral("Books"));
    ASSERT_FALSE(editor.isEmpty()) << Outputs();
    TypeRows(desktop, {QStringLiteral("Dune"), QStringLiteral("Frank Herbert"), QStringLiteral("1965"), QStringLiteral("12.50")});
    Keys(desktop, {QStringLiteral("ctrl+s")});
    QStringList expected{QStringLiteral("Dune|Frank Herbert|1965|12.5|F")};
    ASSERT_TRUE(WaitFor([&] { return Books() == expected; }, 20000)) << Books().join(u',').toStdString() << Outputs();
    Keys(desktop, {QStringLiteral("ctrl+n")});
    ASSERT_TRUE(WaitFor([&] { return !(editor = WindowOn(desktop, QStringLiteral("Books: New record"))).isEmpty(); }, 30000))
        << Outputs();
    QTest::qWait(1000);
    TypeRows(desktop, {QStringLiteral("Emma"), QStringLiteral("Jane Austen"), QStringLiteral("1815"), QStringLiteral("8")});
    Keys(desktop, {QStringLiteral("space")});
    Shot(desktop, editor, QStringLiteral("lending-book"));
    Keys(desktop, {QStringLiteral("ctrl+s")});
    expected << QStringLiteral("Emma|Jane Austen|1815|8|T");
    expected.sort();
    EXPECT_TRUE(WaitFor([&] { return Books() == expected; }, 20000)) << Books().join(u',').toStdString() << Outputs();

    // Back in the manager (Ctrl+F4 on the editor and on the search), LOAN looks up a book by a
    // search (the designer's default type) and a member by a list: each field's kind picked on
    // its Kind row, the class on its "Lookup On Class" row, the key field left alone.
    ASSERT_FALSE((window = BackToTheManager(desktop)).isEmpty()) << Outputs();
    TypeNewClass(desktop, window, {"LOAN", "Loan", "Loans"}, {});
    for (const auto& [field, looked, list] : {std::tuple("BOOK", "BOOK", false), std::tuple("MEMBER", "MEMBER", true)}) {
        Keys(desktop, {QStringLiteral("ctrl+Insert")});
        Type(desktop, QLatin1String(field));
        Keys(desktop, {QStringLiteral("Return"), QStringLiteral("Home")});
        for (int row = 0; row < 5; ++row)
            Keys(desktop, {QStringLiteral("Down")});
        Type(desktop, QStringLiteral("Lookup"));
        Keys(desktop, {QStringLiteral("Return")});
        // The rows beneath "Lookup", where the window without the messages panel has them.
        if (list) {
            Click(desktop, window, 1120, SLookupTypeRow);
            Type(desktop, QStringLiteral("List"));
            Keys(desktop, {QStringLiteral("Return")});
        }
        Click(desktop, window, 1120, SLookupTypeRow + 16);
        Type(desktop, QLatin1String(looked));
        Keys(desktop, {QStringLiteral("Return")});
    }
    Shot(desktop, window, QStringLiteral("lending-loan-class"));
    ASSERT_TRUE(SaveClass(desktop, window, QStringLiteral("LOAN")));
    EXPECT_EQ(Lookups(QStringLiteral("LOAN")),
              (QStringList{QStringLiteral("BOOK:BOOK:search:ID"), QStringLiteral("MEMBER:MEMBER:list:ID")}));

    // A member typed into MEMBER's editor; then a loan: the book by its title typed into the
    // search lookup, the member taken from the list lookup opened by F4.
    ASSERT_FALSE((editor = NewRecordOf(desktop, window, QStringLiteral("MEMBER"), QStringLiteral("Members"))).isEmpty())
        << Outputs();
    Type(desktop, QStringLiteral("Ada"));
    Keys(desktop, {QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(WaitFor([&] { return !IdOf(QStringLiteral("MEMBER"), QStringLiteral("NAME"), QStringLiteral("Ada")).isEmpty(); }, 20000))
        << Outputs();
    ASSERT_FALSE((window = BackToTheManager(desktop)).isEmpty()) << Outputs();
    ASSERT_FALSE((editor = NewRecordOf(desktop, window, QStringLiteral("LOAN"), QStringLiteral("Loans"))).isEmpty())
        << Outputs();
    Type(desktop, QStringLiteral("Dune"));
    Keys(desktop, {QStringLiteral("Return"), QStringLiteral("Down"), QStringLiteral("F4")});
    QTest::qWait(1000);
    Keys(desktop, {QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    const QString lent = IdOf(QStringLiteral("BOOK"), QStringLiteral("TITLE"), QStringLiteral("Dune")) + u'|' +
                         IdOf(QStringLiteral("MEMBER"), QStringLiteral("NAME"), QStringLiteral("Ada"));
    EXPECT_TRUE(WaitFor([&] { return Values(QStringLiteral("LOAN"), {QStringLiteral("BOOK"), QStringLiteral("MEMBER")}) == QStringList{lent}; },
                        20000))
        << Values(QStringLiteral("LOAN"), {QStringLiteral("BOOK"), QStringLiteral("MEMBER")}).join(u',').toStdString()
        << " for " << lent.toStdString() << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Light, LendingWalkE2ETest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Light"; });

} // namespace
