// The walk of docs/DESKTOP.md: the real program under Xvfb on a fresh set-up, as `./run.sh desktop`
// starts it, driven by xdotool's keys and clicks as a new user drives it, in the light and in the
// dark style. It starts on the dashboard; the data-class manager's designer makes the class
// INVOICE of no base class; the manager's Records opens its records in the default search,
// whose New gives the default editor, where two invoices are typed and saved and the first one's
// properties shown; the search then finds them; the dashboard's Packages tile installs the example
// package, whose page then closes, and whose app run from the command line adds the contacts that
// its board, opened from the navigation that lists it at once, shows. Each step checks what the server then holds and
// the window's title, and writes the guide's picture of the window
// (docs/screenshots/desktop-guide-<step>-<style>.png).
#include "ui/tests/UIDashboardE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <QDir>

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
        DashboardDesktopE2ETest::TearDown();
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
    // A record typed into the editor's form from its focused first row: each value taken with
    // Return, Down to the next row.
    void TypeRows(pid_t ADesktop, const QStringList& AValues) {
        for (const QString& value : AValues) {
            Type(ADesktop, value);
            Keys(ADesktop, {QStringLiteral("Return"), QStringLiteral("Down")});
        }
    }
};

TEST_P(GuideWalkE2ETest, ANewUserMakesAClassTypesItsRecordsFindsThemAndInstallsTheExample) {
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
    const auto invoiceClass = [&]() -> QStringList {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TDataClass* invoice = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("INVOICE"));
        if (!invoice) return {};
        return {invoice->GetLabel(), invoice->GetBaseClassName()};
    };
    ASSERT_TRUE(WaitFor([&] { return !invoiceClass().isEmpty(); }, 20000))
        << asked.join(u'|').toStdString() << Outputs();
    EXPECT_EQ(invoiceClass(), (QStringList{QStringLiteral("Invoices"), QString()}));

    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    // The filter box keeps the class's row; a click on it and Ctrl+R: its records in the default
    // search, the window titled by the search.
    Click(desktop, window, 370, 105);
    Type(desktop, QStringLiteral("INVOICE"));
    QTest::qWait(1500);
    Click(desktop, window, 450, 166);
    Keys(desktop, {QStringLiteral("ctrl+r")});
    ASSERT_FALSE((window = Reach(desktop, QStringLiteral("Invoices"))).isEmpty()) << Outputs();
    QTest::qWait(1500);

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
}

INSTANTIATE_TEST_SUITE_P(Styles, GuideWalkE2ETest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             return AInfo.param ? "Dark" : "Light";
                         });

} // namespace
