// The server control panel: service names and the list, loading and saving a configuration that the
// real server then reads, the passwords, the state messages of a real state block written by a
// second process, service control through the test double and through systemctl, and the window's
// life beside its notification-area icon.
#include "desktop/controlpanel/tests/ControlPanelTestSupport.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.IniFile.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ControlPanelTests;
using namespace UITests;

// Drives the panel's form against configuration files in the test's home and checks the widgets,
// the saved file and the service requests. A test first puts files and service states in place and
// then builds the form, which reads them during construction. After that it calls the click
// handlers and checks directly. Saved files are compared as raw bytes, by key, or as a reader
// process of the real server sees them. State messages come from a second process through a shared
// block, and the systemctl tests replace the service double with a script found first on PATH.
class ControlPanelTest : public ::testing::Test {
protected:
    // A fixture member, so it outlives the forms that a test body builds on it. Tests change
    // States and Accept between steps and read Calls afterwards.
    TTestServices Services;

    // ATray says whether the desktop has a notification area. With false the form has no TrayIcon,
    // and closing its window ends the event loop.
    std::unique_ptr<TQuorvaneConfigForm> Form(bool ATray = true) {
        return std::make_unique<TQuorvaneConfigForm>(Services, ATray);
    }
    // Installs the configuration's service in that state.
    void Install(const QString& AName, const QByteArray& AText,
                 TServiceState AState = TServiceState::Stopped) {
        WriteConfig(AName, AText);
        // Filed under the derived service name, because that is what the form asks for: the state
        // of Test-1 is stored as Quorvane_Server_Test_1.
        Services.States[GetServiceName(AName)] = AState;
    }
    static QString Value(const QString& AName, const QString& AKey) {
        return TIniFile(ConfigFile(AName))
            .ReadString(QStringLiteral("Server"), AKey, QStringLiteral("<none>"));
    }
    // Save, answering the message it shows; its text.
    static QString SaveRefused(TQuorvaneConfigForm& AForm) {
        QString shown;
        // The click does not return while its message is open, so it runs as the first function
        // here. The second one gets the open dialog, takes its text and rejects it, which lets the
        // click finish.
        WithModal<int>(
            [&] {
                AForm.btnSaveClick();
                return 0;
            },
            [&](QDialog& ADialog) {
                // The cast is unchecked. It relies on the refusal being shown in a TMessageDialog,
                // so a save that reports through another dialog class needs a change here too.
                shown = static_cast<TMessageDialog&>(ADialog).MessageLabel()->text();
                ADialog.reject();
            });
        return shown;
    }
};

// Masks the file type away and keeps the permission bits: a regular file with st_mode 0100640
// gives 0640. If stat fails the result is 0, which matches neither of the modes the tests expect.
mode_t ModeOf(const QString& APath) {
    struct stat info {};
    return stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

TEST(ControlPanelNames, ServiceNamesAndTheShowSwitch) {
    // The empty name and server, in lower or upper case, share the plain service name. Other names
    // get a prefix, with dash and space both turned into an underscore and brackets dropped, so
    // Test-1 and Test 1 lead to the same service. The servers row shows that the special case
    // compares the whole name, not just its beginning.
    const std::pair<const char*, const char*> names[] = {
        {"", "QuorvaneServer"},
        {"server", "QuorvaneServer"},
        {"SERVER", "QuorvaneServer"},
        {"Test-1", "Quorvane_Server_Test_1"},
        {"Test 1", "Quorvane_Server_Test_1"},
        {"a(b)", "Quorvane_Server_ab"},
        {"servers", "Quorvane_Server_servers"},
    };
    for (const auto& [config, service] : names)
        EXPECT_EQ(GetServiceName(QString::fromUtf8(config)), QString::fromUtf8(service)) << config;

    // Without a tray the window shows even with no argument, since there is no icon to open it
    // from. With a tray it takes -show or /show in lower case, which may follow another argument;
    // -Show and a bare show leave the window hidden.
    const struct {
        QStringList arguments;
        bool tray, shows;
    } starts[] = {
        {{}, true, false},        {{"-show"}, true, true}, {{"/show"}, true, true},
        {{"-Show"}, true, false}, {{"show"}, true, false}, {{"x", "-show"}, true, true},
        {{}, false, true},
    };
    for (const auto& row : starts)
        EXPECT_EQ(ShowsAtStart(row.arguments, row.tray), row.shows)
            << row.arguments.join(u' ').toStdString() << " tray " << row.tray;
}

// Four files try the filter: two have an installed service, other has none and so answers Unknown,
// and notes loses the .qvc ending that marks a configuration.
TEST_F(ControlPanelTest, ListsTheInstalledConfigurationsAndSelectsTheRunningOne) {
    Install(QStringLiteral("server"), "[Server]\nName=Main\n");
    Install(QStringLiteral("Test-1"), "[Server]\nName=Test\n", TServiceState::Running);
    WriteConfig(QStringLiteral("other"), "[Server]\n");
    WriteConfig(QStringLiteral("notes"), "");
    QFile::rename(ConfigFile(QStringLiteral("notes")),
                  Environment().fConfigDir + QStringLiteral("notes.txt"));

    const auto form = Form();
    QStringList items;
    for (int i = 0; i < form->cmbConfigs->count(); ++i)
        items << form->cmbConfigs->itemText(i);
    // The order counts as well: Test-1 stands first, although sorting without regard to case would
    // put server ahead of it.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Test-1"), QStringLiteral("server")}));
    // Shows that other was asked about and then left out for its Unknown state, not simply
    // overlooked.
    EXPECT_TRUE(Services.Calls.contains(QStringLiteral("state Quorvane_Server_other")));
    EXPECT_EQ(form->cmbConfigs->currentText(), QStringLiteral("Test-1"));
    EXPECT_EQ(form->edSystemName->text(), QStringLiteral("Test"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Running"));
    EXPECT_TRUE(form->IsServiceRunning);
    // While the service runs, stopping is offered but starting, saving and editing are locked. The
    // tray menu has to follow the same rule as the buttons.
    form->UpdateUI();
    EXPECT_TRUE(form->btnStop->isEnabled());
    EXPECT_FALSE(form->btnStart->isEnabled());
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_FALSE(form->tsNetwork->isEnabled());
    EXPECT_TRUE(form->TrayMenuStop->isEnabled());
    EXPECT_FALSE(form->TrayMenuStart->isEnabled());
    EXPECT_FALSE(form->cmbConfigs->isEditable());
}

// The configuration file exists, but its service answers Unknown, so the list stays empty and the
// form has nothing to act on.
TEST_F(ControlPanelTest, WithNoInstalledServiceNothingCanBeStartedStoppedOrSaved) {
    WriteConfig(QStringLiteral("server"), "[Server]\n");
    const auto form = Form();
    form->UpdateUI();
    EXPECT_EQ(form->cmbConfigs->count(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Stopped"));
    for (QPushButton* button : {form->btnStart, form->btnStop, form->btnSave})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // Called directly, past the disabled button, so the handler itself must refuse when no
    // configuration is selected. Searching the joined calls for start cannot hit a status request,
    // which reads like "state QuorvaneServer".
    form->btnStartClick();
    EXPECT_FALSE(Services.Calls.join(u'\n').contains(QLatin1String("start")));
}

TEST_F(ControlPanelTest, LoadsTheDefaultsAndTheTypeAndSavesTheTypeLetter) {
    // A missing, unknown or lower-case letter loads as Production, and the save then writes P. A
    // file with Type=X therefore holds Type=P afterwards, even though nobody touched the field.
    const struct {
        const char* line;
        const char* shown;
        const char* saved;
    } rows[] = {
        {"", "Production", "P"},        {"Type=X", "Production", "P"}, {"Type=T", "Test", "T"},
        {"Type=D", "Development", "D"}, {"Type=t", "Production", "P"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        Install(QStringLiteral("server"), "[Server]\n" + QByteArray(row.line) + '\n');
        const auto form = Form();
        EXPECT_EQ(form->cmbType->currentText(), QString::fromUtf8(row.shown));
        form->btnSaveClick();
        EXPECT_EQ(Value(QStringLiteral("server"), QStringLiteral("Type")), QString::fromUtf8(row.saved));
    }
    Install(QStringLiteral("server"), "[Server]\n");
    const auto form = Form();
    // With an empty section each field shows the panel's own default. The database password stays
    // blank instead, because the server has a default for it that the panel must not reveal.
    const std::pair<QLineEdit*, const char*> shown[] = {
        {form->edSystemName, "Quorvane"},
        {form->edPort, "8090"},
        {form->edHTTPPort, "0"},
        {form->edHTTPSPort, "0"},
        {form->edCert, ""},
        {form->edCertPassword, ""},
        {form->edDatabaseHost, "localhost"},
        {form->edDatabaseName, "YRSYSTEM"},
        {form->edDatabaseUser, "SYSDBA"},
        {form->edDatabasePassword, ""},
        {form->edArchiveRootDir, "quorvane.archive"},
        {form->edLoadBalancingHelpers, ""},
    };
    for (const auto& [edit, text] : shown)
        EXPECT_EQ(edit->text(), QString::fromUtf8(text)) << text;
    EXPECT_EQ(form->cmbDatabaseType->currentText(), QStringLiteral("quorvane.firebird"));
    EXPECT_EQ(form->edDatabasePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->edCertPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->edDatabasePassword->maxLength(), 50);
    // The enciphered password has a field and a label of its own, which the form keeps up to date
    // but hidden.
    EXPECT_TRUE(form->edDatabasePasswordCripted->isHidden());
    EXPECT_TRUE(form->lblDatabasePasswordCripted->isHidden());
    EXPECT_EQ(form->lblDatabasePasswordCripted->text(), QStringLiteral("Encripted Password:"));
}

TEST_F(ControlPanelTest, SavesWhatTheRealServerReadsAndKeepsEverythingElse) {
    // Comments, CRLF line ends and keys the test leaves alone must come through the save byte for
    // byte. The saved file has to start with exactly this text, so keys that are new to the
    // section can only be added after it, ahead of [Other].
    const QByteArray kept = "# the main server\r\n[Server]\r\nName=Main\r\nSessionTimeout=30\r\n"
                            "; no web root yet\r\nAIApiKey=key-1\r\n";
    Install(QStringLiteral("server"),
            kept + "DataStoragePassword=" + CryptPassword(QStringLiteral("db-secret")).toUtf8() +
                "\r\n[Other]\r\nX=y\r\n");
    // Owner read and write plus group read is 0640. It differs from the 0600 of a newly made file,
    // so the check after the save proves that the existing mode was kept.
    QFile::setPermissions(ConfigFile(QStringLiteral("server")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const auto form = Form();
    // The password comes back in the clear, masked, and its enciphered form follows it.
    EXPECT_EQ(form->edDatabasePassword->text(), QStringLiteral("db-secret"));
    // Compared after deciphering, so the test does not depend on the exact enciphered text.
    EXPECT_EQ(DecryptPassword(form->edDatabasePasswordCripted->text()), QStringLiteral("db-secret"));

    form->edPort->setText(QStringLiteral("9000"));
    form->edHTTPPort->setText(QStringLiteral("9001"));
    form->edCert->setText(QStringLiteral("cert.pem"));
    // Typed with key events instead of setText, because QLineEdit emits textEdited for a user's
    // input and not for a text set by the program.
    QTest::keyClicks(form->edCertPassword, QStringLiteral("c-secret"));
    form->cmbDatabaseType->setCurrentText(QStringLiteral("quorvane.mysql"));
    form->edDatabaseHost->setText(QStringLiteral("db.example"));
    form->edLoadBalancingHelpers->setText(QStringLiteral("n1;n2"));
    form->edCommandWriteAccess->setText(QStringLiteral("/w"));
    form->btnSaveClick();

    const QByteArray saved = ReadConfig(QStringLiteral("server"));
    EXPECT_TRUE(saved.startsWith(kept)) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\r\n[Other]\r\nX=y\r\n")) << saved.toStdString();
    // One search covers both passwords, c-secret and db-secret: neither may reach the file in the
    // clear.
    EXPECT_FALSE(saved.contains("secret")) << saved.toStdString();
    EXPECT_EQ(ModeOf(ConfigFile(QStringLiteral("server"))), 0640u);
    EXPECT_EQ(form->edPort->text(), QStringLiteral("9000"));

    // The raw file holds neither password in the clear, yet the reader must return both. That
    // shows that panel and server agree on the cipher as well as on the key names.
    const QMap<QString, QString> read = ServerReads(QStringLiteral("server"));
    const std::pair<const char*, const char*> expected[] = {
        {"Name", "Main"},
        {"Type", "P"},
        {"Port", "9000"},
        {"HttpPort", "9001"},
        {"Cert", "cert.pem"},
        {"CertPassword", "c-secret"},
        {"DataStorageDriver", "quorvane.mysql"},
        {"DataStorageHost", "db.example"},
        {"DataStoragePassword", "db-secret"},
        {"LoadBalancing", "n1;n2"},
        {"CommandWriteAccess", "/w"},
        {"SessionTimeout", "30"},
        {"AIApiKey", "key-1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(read.value(QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
    // The log lines come from the same reader run. The password's key may appear there, but its
    // value must be masked.
    EXPECT_TRUE(read.value(QStringLiteral("log")).contains(QLatin1String("DataStoragePassword=***")));
    EXPECT_FALSE(read.value(QStringLiteral("log")).contains(QLatin1String("secret")));

    // A file that went away meanwhile is made anew, readable by its owner only.
    QFile::remove(ConfigFile(QStringLiteral("server")));
    // The widgets still hold the values, so the save can rebuild the settings from them. The
    // database password survives although the line it was loaded from is gone.
    form->btnSaveClick();
    EXPECT_EQ(ModeOf(ConfigFile(QStringLiteral("server"))), 0600u);
    EXPECT_EQ(ServerReads(QStringLiteral("server"))[QStringLiteral("DataStoragePassword")],
              QStringLiteral("db-secret"));
}

// When the key is absent the server falls back to a password of its own. The panel has to show a
// blank field and also keep the key out of the file, since a stored empty value would take the
// place of that fallback.
TEST_F(ControlPanelTest, AMissingDatabasePasswordIsNeverShownAndStaysMissing) {
    Install(QStringLiteral("Test 1"), "[Server]\nCertPassword=old-clear\n");
    const QString serverDefault =
        ServerReads(QStringLiteral("Test 1"))[QStringLiteral("DataStoragePassword")];
    // The test stops here if the default is empty, because the comparisons below could then not
    // tell a missing key from one saved empty.
    ASSERT_FALSE(serverDefault.isEmpty());
    EXPECT_EQ(ServerReads(QStringLiteral("Test 1"))[QStringLiteral("CertPassword")],
              QStringLiteral("old-clear"));

    const auto form = Form();
    EXPECT_EQ(form->edDatabasePassword->text(), QString());
    EXPECT_EQ(form->edCertPassword->text(), QStringLiteral("old-clear"));
    // Saved with the blank field untouched: writing DataStoragePassword= now would change which
    // password the server uses.
    form->btnSaveClick();
    EXPECT_EQ(Value(QStringLiteral("Test 1"), QStringLiteral("DataStoragePassword")),
              QStringLiteral("<none>"));
    // A password stored in the clear is enciphered by the next save, even if nobody edited it. The
    // server must still read old-clear from the new text.
    EXPECT_NE(Value(QStringLiteral("Test 1"), QStringLiteral("CertPassword")), QStringLiteral("old-clear"));
    EXPECT_EQ(ServerReads(QStringLiteral("Test 1"))[QStringLiteral("DataStoragePassword")], serverDefault);
    EXPECT_EQ(ServerReads(QStringLiteral("Test 1"))[QStringLiteral("CertPassword")],
              QStringLiteral("old-clear"));

    // Typed, it is saved; cleared by the user, it is saved empty.
    QTest::keyClicks(form->edDatabasePassword, QStringLiteral("typed"));
    form->btnSaveClick();
    EXPECT_EQ(ServerReads(QStringLiteral("Test 1"))[QStringLiteral("DataStoragePassword")],
              QStringLiteral("typed"));
    // Deleted with a key press, so it counts as the user's edit. The field now looks just as blank
    // as after loading, yet this time the empty value is saved, and the server reads an empty
    // password instead of its default.
    form->edDatabasePassword->selectAll();
    QTest::keyClick(form->edDatabasePassword, Qt::Key_Delete);
    form->btnSaveClick();
    EXPECT_EQ(ServerReads(QStringLiteral("Test 1"))[QStringLiteral("DataStoragePassword")], QString());
}

TEST_F(ControlPanelTest, SaveStopsWithoutADriverAndAtAPortThatIsNoNumber) {
    const QByteArray text = "[Server]\nDataStorageDriver=quorvane.other\nPort=1\n";
    Install(QStringLiteral("server"), text);
    const auto form = Form();
    // The stored driver is not among the choices, so nothing is selected. Falling back to the
    // first entry would let a save replace the driver unnoticed.
    EXPECT_EQ(form->cmbDatabaseType->currentIndex(), -1);
    EXPECT_EQ(SaveRefused(*form), QStringLiteral("Please select database type (driver)!"));
    // The form's focusWidget names the child that last took the focus, even while the window is
    // not active, so the test need not show it.
    EXPECT_EQ(form->focusWidget(), form->cmbDatabaseType);
    // A refused save must leave the file byte for byte as it was, including the fields that passed
    // their checks.
    EXPECT_EQ(ReadConfig(QStringLiteral("server")), text);

    form->cmbDatabaseType->setCurrentIndex(0);
    // Trailing letters, an empty text and a fraction are all refused. The message quotes the text
    // as typed, so the empty port gives "'' is not a valid integer value".
    const std::pair<QLineEdit*, const char*> ports[] = {
        {form->edPort, "80a"}, {form->edHTTPSPort, ""}, {form->edPort, "8.5"}};
    for (const auto& [edit, value] : ports) {
        SCOPED_TRACE(value);
        // Loads the file again, which removes the bad port of the row before. It also brings back
        // the unknown driver, so one must be selected again, or the save would stop at the
        // driver's message before it reached the port.
        form->cmbConfigsChange();
        form->cmbDatabaseType->setCurrentIndex(0);
        edit->setText(QString::fromUtf8(value));
        EXPECT_EQ(SaveRefused(*form),
                  QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(value)));
        EXPECT_EQ(form->focusWidget(), edit);
        EXPECT_EQ(ReadConfig(QStringLiteral("server")), text);
    }

    // A stored port that is no number shows as it stands and stops the save: the file keeps it.
    const QByteArray odd = "[Server]\nDataStorageDriver=quorvane.firebird\nPort=abc\nHttpPort=8091\n";
    Install(QStringLiteral("server"), odd);
    const auto again = Form();
    EXPECT_EQ(again->edPort->text(), QStringLiteral("abc"));
    EXPECT_EQ(again->edHTTPPort->text(), QStringLiteral("8091"));
    // The driver is valid in this file, so the save gets past that check and stops at the port
    // loaded from the file.
    EXPECT_EQ(SaveRefused(*again), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(ReadConfig(QStringLiteral("server")), odd);
}

// The real program on an X server of its own: its window's title is the state alone, with nothing
// of the program's name after it.
TEST_F(ControlPanelTest, TheProgramsWindowIsTitledByTheStateAlone) {
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) GTEST_SKIP() << "no xvfb-run";
    // The program's path arrives as $0. The loop looks up to 100 times, 0.1 seconds apart, for a
    // window whose quoted title begins with Stopped, so a slow start gets about ten seconds. The
    // second xwininfo prints the matching line for the checks below, and the program is then
    // killed and waited for before the script ends.
    const QString script = QStringLiteral(
        "\"$0\" -show & pid=$!; for i in $(seq 100); do xwininfo -root -tree | grep -q '\"Stopped' && break; "
        "sleep 0.1; done; xwininfo -root -tree | grep '\"Stopped'; kill $pid; wait $pid");
    // The window must be a real X11 one for xwininfo to list it, whatever platform the tests
    // themselves run on.
    TToolOptions options;
    options.Environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                           {QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none")}};
    const TToolResult run = RunTool(QStringLiteral("xvfb-run"),
                                    {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QStringLiteral(QUORVANE_SERVERAPP)},
                                    options);
    // Qt can append the application's display name to a window title after a dash. The closing
    // quote directly after Stopped shows that nothing follows, and the next check rules out the
    // dash.
    EXPECT_TRUE(run.Output.contains("\"Stopped\"")) << run.Output.toStdString() << run.Errors.toStdString();
    EXPECT_FALSE(run.Output.contains("Stopped \xe2\x80\x94")) << run.Output.toStdString();
}

TEST_F(ControlPanelTest, WithoutANotificationAreaTheStateMessagesGoToTheDesktopsNotifications) {
    // In place before the form exists, so the test's notification service is there to receive what
    // the form sends.
    TTestBus bus;
    bus.SetNotifications(true);
    Install(QStringLiteral("server"), "[Server]\n");
    TStateWriterProcess server;
    server.Write({QStringLiteral("START:Quorvane Server started!")});
    const auto form = Form(false);
    form->CheckForInterprocessMessage();
    // Delivery over the bus needs the event loop, so the test runs it until the notification
    // arrives or five seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.Notifications().Notifies().isEmpty(); }, 5000));
    server.Write({QStringLiteral("STOP:Quorvane Server stopped!")});
    form->CheckForInterprocessMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.Notifications().Notifies().size() >= 2; }, 5000));
    const QList<TTestNotifications::TNotify> sent = bus.Notifications().Notifies();
    EXPECT_EQ(sent[0].Summary, QStringLiteral("Quorvane Server"));
    EXPECT_EQ(sent[0].Body, QStringLiteral("Quorvane Server started!"));
    EXPECT_EQ(sent[1].Body, QStringLiteral("Quorvane Server stopped!"));
    EXPECT_FALSE(form->IsServiceRunning);
}

// ---------------------------------------------------------------------------------------------
// State messages

TEST_F(ControlPanelTest, StateMessagesOfTheServerBecomeBalloonsAndState) {
    Install(QStringLiteral("server"), "[Server]\n");
    TStateWriterProcess server;
    // Written before the form exists: a panel opened after the server started must still learn
    // that it is running.
    server.Write({QStringLiteral("START:Quorvane Server started!")});
    const auto form = Form();
    QSignalSpy balloons(form.get(), &TQuorvaneConfigForm::BaloonShown);
    // The message already in the block, once.
    form->CheckForInterprocessMessage();
    form->CheckForInterprocessMessage();
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0][0].toString(), QStringLiteral("Quorvane Server"));
    EXPECT_EQ(balloons[0][1].toString(), QStringLiteral("Quorvane Server started!"));
    EXPECT_EQ(balloons[0][2].value<QSystemTrayIcon::MessageIcon>(), QSystemTrayIcon::Information);
    EXPECT_TRUE(form->IsServiceRunning);

    // The rows build on each other, so their order matters. The warning expects running because
    // the start error before it set that state, and the last two rows expect stopped because of
    // the stop error.
    const struct {
        const char* name;
        QStringList messages;
        bool balloon;
        QString text;
        QSystemTrayIcon::MessageIcon icon;
        bool running;
    } rows[] = {
        {"two between two checks give the later",
         {"STOP:first", "STOP:Quorvane Server stopped!"},
         true,
         "Quorvane Server stopped!",
         QSystemTrayIcon::Information,
         false},
        {"a start error marks it running",
         {"STARTERROR:Cannot serve on port 8090"},
         true,
         "Cannot serve on port 8090",
         QSystemTrayIcon::Critical,
         true},
        {"a warning changes no state",
         {"WARNING:Certificate expires"},
         true,
         "Certificate expires",
         QSystemTrayIcon::Warning,
         true},
        {"a stop error marks it stopped", {"STOPERROR:busy"}, true, "busy", QSystemTrayIcon::Critical, false},
        {"an unknown prefix only ends the start", {"INFO:x"}, false, "", QSystemTrayIcon::NoIcon, false},
        {"an empty text changes nothing", {""}, false, "", QSystemTrayIcon::NoIcon, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        balloons.clear();
        // Set by hand before each row to see which messages end the wait for a start. Even INFO,
        // whose prefix is unknown, ends it, while the empty message leaves it on.
        form->IsStarting = true;
        // The whole row is written before the panel looks. In the first row STOP:first is replaced
        // by the second message, so a single balloon with the later text results.
        server.Write(row.messages);
        form->CheckForInterprocessMessage();
        // Checked twice with nothing new in between: the count below must still be one, as a
        // message is reported once.
        form->CheckForInterprocessMessage();
        ASSERT_EQ(balloons.size(), row.balloon ? 1 : 0);
        if (row.balloon) {
            EXPECT_EQ(balloons[0][1].toString(), row.text);
            EXPECT_EQ(balloons[0][2].value<QSystemTrayIcon::MessageIcon>(), row.icon);
        }
        // True just for the last row, whose message is empty.
        EXPECT_EQ(form->IsStarting, row.messages.first().isEmpty());
        EXPECT_EQ(form->IsServiceRunning, row.running);
        // The title follows what the server said last.
        EXPECT_EQ(form->windowTitle(), row.running ? QStringLiteral("Running") : QStringLiteral("Stopped"));
        form->IsStarting = false;
    }

    // A start error counts as running, so although its text reports a failure, the form offers
    // stop and keeps start, save and the settings pages locked.
    server.Write({QStringLiteral("STARTERROR:failed")});
    form->CheckForInterprocessMessage();
    form->UpdateUI();
    EXPECT_TRUE(form->btnStop->isEnabled());
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_FALSE(form->btnStart->isEnabled());
    for (QWidget* page : {form->tsNetwork, form->tsSystemStorage, form->tsMisc})
        EXPECT_FALSE(page->isEnabled());
}

TEST_F(ControlPanelTest, AWriterHoldingTheLockCannotHangThePanel) {
    Install(QStringLiteral("server"), "[Server]\n");
    TStateWriterProcess server;
    const auto form = Form();
    QSignalSpy balloons(form.get(), &TQuorvaneConfigForm::BaloonShown);
    form->CheckForInterprocessMessage();
    server.Write({QStringLiteral("STOP:Quorvane Server stopped!")});
    // The second process now keeps the semaphore, so the panel cannot get the lock for the message
    // that is already in the block.
    server.Hold();
    QElapsedTimer clock;
    clock.start();
    form->CheckForInterprocessMessage();
    // The wait is bounded by the reader's timeout, with the same again allowed for a slow machine.
    // The message must arrive all the same, although the lock was not obtained.
    EXPECT_LT(clock.elapsed(), 2 * TStateBlockReader::LockTimeoutMs);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0][1].toString(), QStringLiteral("Quorvane Server stopped!"));
    clock.restart();
    form->CheckForInterprocessMessage();
    // The lock is still held, but the block has not changed. This check has to return within 200
    // ms and repeat no balloon; otherwise a stuck writer would slow the panel down again and
    // again.
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_EQ(balloons.size(), 1);
}

TEST_F(ControlPanelTest, ABlockOfAnotherUserIsIgnored) {
    if (geteuid() != 0) GTEST_SKIP() << "handing the block to another user needs root";
    Install(QStringLiteral("server"), "[Server]\n");
    TStateWriterProcess server;
    server.Write({QStringLiteral("START:not this user's server")});
    // On Linux a shared memory object appears as a file under /dev/shm. The two parts are joined
    // without a separator, so the mapping's name has to bring its own leading slash.
    const QString object = QStringLiteral("/dev/shm") + QString::fromUtf8(StateBlock::MappingName());
    // Only the ownership changes. The block still holds a valid START message, so when the form
    // shows neither a balloon nor a running service, the owner is the reason.
    ASSERT_EQ(chown(QFile::encodeName(object).constData(), 65534, 65534), 0);
    const auto form = Form();
    QSignalSpy balloons(form.get(), &TQuorvaneConfigForm::BaloonShown);
    form->CheckForInterprocessMessage();
    EXPECT_EQ(balloons.size(), 0);
    EXPECT_FALSE(form->IsServiceRunning);
}

// ---------------------------------------------------------------------------------------------
// Service control

TEST_F(ControlPanelTest, StartAndStopGoThroughTheServiceManager) {
    Install(QStringLiteral("Test 1"), "[Server]\n");
    TStateWriterProcess server;
    const auto form = Form();
    // Looked at once before the spy exists, so whatever the block held at first cannot count among
    // the balloons below.
    form->CheckForInterprocessMessage();
    QSignalSpy balloons(form.get(), &TQuorvaneConfigForm::BaloonShown);

    // An accepted start counts as running at once, before the server has said anything. Until its
    // message arrives IsStarting stays on, and start, stop, save and the network page are all
    // locked.
    form->btnStartClick();
    EXPECT_EQ(Services.Calls.last(), QStringLiteral("start Quorvane_Server_Test_1"));
    EXPECT_TRUE(form->IsStarting);
    EXPECT_TRUE(form->IsServiceRunning);
    const QList<QWidget*> controls{form->btnStart, form->btnStop, form->btnSave, form->tsNetwork};
    for (QWidget* widget : controls)
        EXPECT_FALSE(widget->isEnabled()) << widget->metaObject()->className();
    server.Write({QStringLiteral("START:Quorvane Server (Test 1) started!")});
    // Here the message reaches the form through UpdateUI, with no direct call of
    // CheckForInterprocessMessage. After the two calls the wait must be over and stop enabled.
    form->UpdateUI();
    form->UpdateUI();
    EXPECT_FALSE(form->IsStarting);
    EXPECT_TRUE(form->btnStop->isEnabled());

    Services.Accept = false;
    // Set by hand to show that a refused stop ends the wait for a message but leaves the service
    // marked as running.
    form->IsStarting = true;
    form->btnStopClick();
    EXPECT_EQ(Services.Calls.last(), QStringLiteral("stop Quorvane_Server_Test_1"));
    EXPECT_TRUE(form->IsServiceRunning);
    EXPECT_FALSE(form->IsStarting);
    Services.Accept = true;
    // The menu entry leads to the same request as the button. Once accepted, the form shows the
    // service as stopped without waiting for a message from the server.
    form->TrayMenuStop->trigger();
    EXPECT_FALSE(form->IsServiceRunning);
    EXPECT_TRUE(form->btnStart->isEnabled());

    // A refused start changes nothing and leaves the controls as they were.
    Services.Accept = false;
    form->TrayMenuStart->trigger();
    EXPECT_EQ(Services.Calls.last(), QStringLiteral("start Quorvane_Server_Test_1"));
    EXPECT_FALSE(form->IsStarting);
    EXPECT_FALSE(form->IsServiceRunning);
    EXPECT_TRUE(form->btnStart->isEnabled());
    EXPECT_TRUE(form->btnSave->isEnabled());
    // The one balloon is that of the START message: requests raise none of their own, whether
    // accepted or refused.
    EXPECT_EQ(balloons.size(), 1);
}

namespace {

// A systemctl of the test's own first on PATH: it notes each call, answers "show" from the state
// files of its folder ("not-found" without one) and refuses start and stop while "refuse" exists.
class TFakeSystemctl {
public:
    TFakeSystemctl() {
        QFile script(fDir.filePath(QStringLiteral("systemctl")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // For show the unit is the third argument, after the verb and the --property option; for
        // start and stop it is the second. With --host in front, $1 matches no case, so the script
        // notes the call and prints nothing.
        script.write(
            "#!/bin/sh\n"
            "echo \"$*\" >> \"$FAKE_SYSTEMCTL/calls\"\n"
            "case \"$1\" in\n"
            "show) if [ -f \"$FAKE_SYSTEMCTL/$3\" ]; then cat \"$FAKE_SYSTEMCTL/$3\";\n"
            "      else printf 'LoadState=not-found\\nActiveState=inactive\\n'; fi ;;\n"
            "start|stop) if [ -f \"$FAKE_SYSTEMCTL/refuse\" ]; then\n"
            "      echo \"Failed to $1 $2: Interactive authentication required.\" >&2; exit 1; fi ;;\n"
            "esac\n");
        // Closing writes out the buffered text and lets go of the file before it is run, as Linux
        // can refuse to execute a file that is open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Kept for the destructor, and also left on PATH behind the test's folder, since the
        // script itself needs cat.
        fPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(fDir.path()) + ':' + fPath);
        // Child processes inherit this, which is how the script finds its state files and the list
        // of calls.
        qputenv("FAKE_SYSTEMCTL", QFile::encodeName(fDir.path()));
    }
    // The environment belongs to the whole test process, so it is put back for the tests that
    // follow. This body runs before fDir is destroyed, so PATH no longer names the folder when it
    // is removed.
    ~TFakeSystemctl() {
        qputenv("PATH", fPath);
        qunsetenv("FAKE_SYSTEMCTL");
    }
    // The file carries the full unit name, because the script looks it up by the argument it is
    // given. Opening it for writing empties it, so each call replaces the earlier state. An empty
    // AShow still makes a file, and show then prints nothing instead of not-found.
    void SetUnit(const QString& AService, const QByteArray& AShow) {
        QFile file(fDir.filePath(AService + QStringLiteral(".service")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AShow);
    }
    // The script tests only whether the file exists, so opening it for writing is enough to switch
    // refusal on and removing it switches it off.
    void Refuse(bool ARefuse) {
        QFile file(fDir.filePath(QStringLiteral("refuse")));
        ARefuse ? (void)file.open(QIODevice::WriteOnly) : (void)file.remove();
    }
    // One entry per call, with the arguments joined by spaces, oldest first. Before the first call
    // there is no file, and the list is empty.
    QStringList Calls() const {
        QFile file(fDir.filePath(QStringLiteral("calls")));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    QTemporaryDir fDir;
    QByteArray fPath;
};

} // namespace

TEST(ControlPanelSystemctl, StatesFromShow) {
    TFakeSystemctl systemctl;
    // LoadState counts before ActiveState: a unit that is not found is Unknown although it also
    // reports inactive. A failed unit counts as Stopped, so it can be started again, and empty
    // output is Unknown.
    const struct {
        const char* show;
        TServiceState state;
    } rows[] = {
        {"LoadState=loaded\nActiveState=active\n", TServiceState::Running},
        {"LoadState=loaded\nActiveState=inactive\n", TServiceState::Stopped},
        {"LoadState=loaded\nActiveState=failed\n", TServiceState::Stopped},
        {"LoadState=loaded\nActiveState=activating\n", TServiceState::StartPending},
        {"LoadState=loaded\nActiveState=deactivating\n", TServiceState::StopPending},
        {"LoadState=not-found\nActiveState=inactive\n", TServiceState::Unknown},
        {"", TServiceState::Unknown},
    };
    TSystemctlServiceManager services;
    for (const auto& row : rows) {
        systemctl.SetUnit(QStringLiteral("QuorvaneServer"), row.show);
        EXPECT_EQ(services.ServiceState(QString(), QStringLiteral("QuorvaneServer")), row.state) << row.show;
    }
    // A machine name becomes a --host option ahead of the verb. The script prints nothing for such
    // a call, and empty output reads as Unknown, although the local unit has a state file.
    EXPECT_EQ(services.ServiceState(QStringLiteral("node2"), QStringLiteral("QuorvaneServer")),
              TServiceState::Unknown);
    EXPECT_EQ(systemctl.Calls().first(),
              QStringLiteral("show --property=LoadState,ActiveState QuorvaneServer.service"));
    EXPECT_EQ(systemctl.Calls().last(),
              QStringLiteral("--host=node2 show --property=LoadState,ActiveState QuorvaneServer.service"));
}

TEST_F(ControlPanelTest, TheSystemctlFormStartsAndStopsTheUnit) {
    TFakeSystemctl systemctl;
    systemctl.SetUnit(QStringLiteral("Quorvane_Server_Test_1"), "LoadState=loaded\nActiveState=inactive\n");
    WriteConfig(QStringLiteral("Test 1"), "[Server]\n");
    WriteConfig(QStringLiteral("gone"), "[Server]\n");
    // Declared before the form, which is built on it, so it is destroyed after the form.
    TSystemctlServiceManager services;
    TQuorvaneConfigForm form(services, true);
    // The unit of gone has no state file, so the script answers not-found and the list leaves that
    // configuration out.
    ASSERT_EQ(form.cmbConfigs->count(), 1);
    EXPECT_EQ(form.cmbConfigs->currentText(), QStringLiteral("Test 1"));

    form.btnStartClick();
    EXPECT_EQ(systemctl.Calls().last(), QStringLiteral("start Quorvane_Server_Test_1.service"));
    EXPECT_TRUE(form.IsStarting);
    EXPECT_TRUE(form.IsServiceRunning);
    form.btnStopClick();
    EXPECT_EQ(systemctl.Calls().last(), QStringLiteral("stop Quorvane_Server_Test_1.service"));
    EXPECT_FALSE(form.IsServiceRunning);

    // Refused (polkit said no): nothing changes but the wait for a message.
    systemctl.Refuse(true);
    form.btnStartClick();
    // The script notes a call before it decides to refuse, so the request is on record even though
    // it ended with exit code 1.
    EXPECT_EQ(systemctl.Calls().last(), QStringLiteral("start Quorvane_Server_Test_1.service"));
    EXPECT_FALSE(form.IsStarting);
    EXPECT_FALSE(form.IsServiceRunning);
    EXPECT_TRUE(form.btnStart->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(ControlPanelTest, TheWindowLivesBesideTheTrayIconUntilExit) {
    Install(QStringLiteral("server"), "[Server]\n");
    const auto form = Form(true);
    ASSERT_TRUE(form->TrayIcon);
    EXPECT_TRUE(form->TrayIcon->isVisible());
    EXPECT_EQ(form->TrayIcon->toolTip(), QStringLiteral("Quorvane Server"));
    EXPECT_EQ(form->TrayIcon->contextMenu(), form->PopupMenu);
    // With a tray icon, building the form does not show the window; it waits for the icon or the
    // menu.
    EXPECT_FALSE(form->isVisible());
    // Separators become a dash and hidden entries are marked, so one comparison fixes the order,
    // the wording and the visibility of the whole menu.
    QStringList items;
    for (QAction* action : form->PopupMenu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text()) +
                     (action->isVisible() ? "" : " (hidden)");
    EXPECT_EQ(items, (QStringList{"About (hidden)", "Configure", "Start Quorvane Service",
                                  "Stop Quorvane Service", "-", "Exit"}));

    // Emitted by hand in place of a real double click on the icon.
    emit form->TrayIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form->isVisible());
    // Closing here only puts the window away: the form lives on, and the menu entry below can
    // bring it back.
    form->close();
    EXPECT_FALSE(form->isVisible());
    form->TrayMenuConfigure->trigger();
    EXPECT_TRUE(form->isVisible());
    form->close();

    // Exit ends the program's event loop.
    QTimer::singleShot(0, form.get(), [&] { form->TrayMenuExit->trigger(); });
    // A guard against hanging: if Exit does not end the loop, this timer does so after five
    // seconds with code 1, and the check for 0 fails.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(form->IsExiting);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->TrayIcon->isVisible());
}

TEST_F(ControlPanelTest, WithoutANotificationAreaClosingTheWindowEndsTheProgram) {
    Install(QStringLiteral("server"), "[Server]\n");
    const auto form = Form(false);
    EXPECT_EQ(form->TrayIcon, nullptr);
    QSignalSpy balloons(form.get(), &TQuorvaneConfigForm::BaloonShown);
    // The signal is emitted even without an icon, so tests can watch messages in the same way on
    // both kinds of desktop.
    form->ShowBaloon(QStringLiteral("Quorvane Server"), QStringLiteral("t"), QSystemTrayIcon::Information);
    EXPECT_EQ(balloons.size(), 1);
    form->show();
    // Queued so that the close happens inside exec, because a request to quit made before the loop
    // runs has no effect.
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    // If closing the window does not end the loop, this limit returns 1 from exec, so the test
    // fails instead of waiting for good.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
}
