// The login window against the real server program: the boxes from the settings, the server
// history and ports, the remembered login (a token the server issued, never the password), the
// right that allows it, the
// re-authentication prompt and a developer's apps downloaded into the cache, one file that the
// server cannot deliver skipped. The monitor watches a real session and is shown no secret.
#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "server/tests/e2e/E2ESupport.h"

#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Security.h"
#include "Client/script/Client.h"
#include "Client/session/Session.LoginTokens.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace UITests;
using namespace e2e;

// These belong to users the tests add themselves; the passwords of root and the clerk come from
// the server's set-up.
const QString STempPassword = QStringLiteral("E2e-temp-Pw-5120");
const QString SDevPassword = QStringLiteral("E2e-dev-Pw-8830");

// The client is given a maker of sessions, not a session. The reference from MakeRef lives to the
// end of the return statement, so the returned one is built while the session is still held.
std::unique_ptr<TYRClient> NewClient() {
    return std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                       TErrorCallback());
}

// Goes through the dialog's own class function, so the tests read and write the very settings the
// dialog uses.
TSettings* Login() {
    return TLoginDlg::LoginSettings();
}

// Presses "Log in" and answers every message box it shows with its first button.
std::vector<QString> PressLogIn(TLoginDlg& ADialog) {
    // The click below runs the whole login, and a message box opened by it waits in an event loop
    // of its own. The timer fires in that loop, which is how a box gets answered while the click
    // has not yet returned.
    std::vector<QString> shown;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The active modal widget may be null or some other window; the cast gives null for both,
        // and the tick is skipped.
        auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Taken before the click, because the box may be gone once its button has been pressed.
        shown.push_back(box->MessageLabel()->text());
        QTest::mouseClick(box->Buttons().value(0), Qt::LeftButton);
    });
    poll.start();
    // Returns when the login is over, so the list is complete by then; an empty list means that no
    // message was shown.
    QTest::mouseClick(ADialog.btnOK, Qt::LeftButton);
    return shown;
}

QFile::Permissions OwnerOnly() {
    return QFile::ReadOwner | QFile::WriteOwner;
}
// Qt also reports flags for the current user beside those of the owner. The mask drops them, as
// they would make a comparison with OwnerOnly fail.
QFile::Permissions PermissionsOf(const QString& APath) {
    return QFile(APath).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// The fixture keeps root logged in over a client of its own, used to grant, revoke and look things
// up. The clients under test are made in the tests, so their logins do not disturb it.
class LoginE2ETest : public TServerTest {
protected:
    void SetUp() override {
        // Set before the base's SetUp, so that the kind is already known when the set-up runs.
        SetUpKind = TSetUp::Classes;
        TServerTest::SetUp();
        // A failed ASSERT in the base only leaves the base's function. Without this check the
        // login below would go on after a failed start.
        if (HasFatalFailure()) return;
        fRoot = NewClient();
        ASSERT_TRUE(fRoot->Login(System(), QStringLiteral("root"), Server->RootPassword,
                                 QStringLiteral("quor.vane.cv"), false));
    }
    void TearDown() override {
        // The reverse of the order in SetUp: root's client goes first, so it does not outlive what
        // the base takes down.
        fRoot.reset();
        TServerTest::TearDown();
    }
    QString System() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    // The dialog over a new client, its boxes filled for the user on the test's server.
    std::unique_ptr<TLoginDlg> Dialog(TYRClient& AClient, const QString& AUser, const QString& APassword) {
        auto dialog = std::make_unique<TLoginDlg>(&AClient, false);
        dialog->show();
        dialog->edtZevDocServer->setEditText(QStringLiteral("127.0.0.1"));
        // After the server, since choosing a server can put that server's port in this box.
        dialog->edtZevDocServerPort->setText(QString::number(Server->SocketPort));
        dialog->edtUserName->setText(AUser);
        dialog->edtPassword->setText(APassword);
        return dialog;
    }

    std::unique_ptr<TYRClient> fRoot;
};

TEST_F(LoginE2ETest, TheBoxesComeFromTheSettingsAndALoginStoresTheTrimmedServerFirstAndOnce) {
    // The list is split at the semicolons: empty entries are dropped, while the address with
    // blanks around it counts as an entry of its own, which makes four.
    Login()->SetValue(QStringLiteral("server.hosts"), QStringLiteral("a;;127.0.0.1; 127.0.0.1 ;;b;"));
    Login()->SetValue(QStringLiteral("server.host"), QStringLiteral("a"));
    // Ports are kept by host in a section of their own. Only "b" gets one here, so "a" shows the
    // default 8090 below.
    Login()->GetSettings(QStringLiteral("server.ports"))->SetValue(QStringLiteral("b"), int32_t(1234));
    const std::unique_ptr<TYRClient> client = NewClient();
    TLoginDlg dialog(client.get(), false);
    dialog.show();
    EXPECT_EQ(dialog.History(), QStringList({QStringLiteral("a"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral(" 127.0.0.1 "), QStringLiteral("b")}));
    EXPECT_EQ(dialog.Server(), QStringLiteral("a"));
    EXPECT_EQ(dialog.edtZevDocServerPort->text(), QStringLiteral("8090"));
    EXPECT_EQ(dialog.edtUserName->text(), QStringLiteral("root")) << "the built-in administrator";
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Log in to a"));

    // Choosing a server takes its port.
    dialog.edtZevDocServer->setCurrentIndex(3);
    // Index 3 is "b", the last of the four entries above.
    EXPECT_EQ(dialog.edtZevDocServerPort->text(), QStringLiteral("1234"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Log in to b"));
    EXPECT_EQ(dialog.lblLoginObject->text(), QStringLiteral("Log in to b"));

    // Typed with blanks on purpose: the login has to trim it and then match it against both
    // spellings in the history.
    dialog.edtZevDocServer->setEditText(QStringLiteral(" 127.0.0.1 "));
    dialog.edtZevDocServerPort->setText(QString::number(Server->SocketPort));
    dialog.edtUserName->setText(SClerk);
    dialog.edtPassword->setText(SClerkPassword);
    EXPECT_TRUE(PressLogIn(dialog).empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(client->GetIsLoggedUser());
    // From "a", the address, the address with blanks and "b", the trimmed address moves to the
    // front and its two old entries become one.
    EXPECT_EQ(dialog.History(), QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(dialog.Server(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialog.Password(), SClerkPassword) << "the caller reads it back";

    EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.host"))), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.hosts"))), QStringLiteral("127.0.0.1;a;b;"));
    EXPECT_EQ(V2Int(Login()->GetValue(QStringLiteral("server.port"))), Server->SocketPort);
    EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.user"))), SClerk);
    EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.logintoken"))), QString());
    // The fallback is the opposite of the value expected, here and in the later checks, so a value
    // that was never stored would fail.
    EXPECT_FALSE(V2Bool(Login()->GetValue(QStringLiteral("server.rememberme")), true));
    EXPECT_EQ(V2Int(Login()->GetSettings(QStringLiteral("server.ports"))->GetValue(QStringLiteral("127.0.0.1"))),
              Server->SocketPort);
    // The raw file is searched rather than single values, so the plain password would be found
    // under whatever key it had been written.
    QFile file(Login()->IniFile().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(SClerkPassword.toUtf8())) << "no password in the settings";
}

TEST_F(LoginE2ETest, TheRememberedLoginNeedsTheRightAndKeepsAServerTokenThatGivesNoPasswordBack) {
    AddUser(*LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword),
            QStringLiteral("E2E0000000000000000000000000A0F1"), QStringLiteral("temp"), QStringLiteral("t@e.x"),
            STempPassword);
    // The administrator holds every right, "spl" among them; the clerk is granted it on the grantee
    // class, which the login's own user record does not carry; "temp" holds none.
    TDataClass* grantees = fRoot->Session()->GetDataClasses()->ClassByName(QStringLiteral("SYS$GRANTEE"));
    ASSERT_NE(grantees, nullptr);
    // Granted before the clerk logs in below, as it is the login that needs the right.
    fRoot->Session()->RightsOnObjectGrant(grantees, SClassObjectID, SClerkID, "clerk:spl");
    const QString olderKeyFile = ::Environment().fConfigDir + QStringLiteral("login.key");
    // Declared outside the loop because the later steps go on with the last token, the clerk's.
    QString token;
    // The order matters: the settings keep one remembered login, so the clerk, who comes last,
    // replaces root and is the user the next start has to offer.
    for (const auto& [name, secret] : {std::pair{QStringLiteral("root"), Server->RootPassword},
                                       std::pair{SClerk, SClerkPassword}}) {
        SCOPED_TRACE(name.toStdString());
        {
            // Client and dialog end with this block, so what is read afterwards is what the login
            // left behind.
            const std::unique_ptr<TYRClient> client = NewClient();
            const auto dialog = Dialog(*client, name, secret);
            dialog->cbRememberMe->setChecked(true);
            EXPECT_TRUE(PressLogIn(*dialog).empty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            // The box stays checked only when the right was found; for "temp" below it is cleared.
            EXPECT_TRUE(dialog->cbRememberMe->isChecked());
        }
        token = V2Str(Login()->GetValue(QStringLiteral("server.logintoken")));
        QString user;
        // The token carries the user's name, which is read back here without asking the server.
        EXPECT_TRUE(IsIssuedLoginToken(token, &user)) << token.toStdString();
        EXPECT_EQ(user, name);
        EXPECT_TRUE(V2Bool(Login()->GetValue(QStringLiteral("server.rememberme")), false));
        EXPECT_EQ(PermissionsOf(Login()->IniFile().fileName()), OwnerOnly());
        EXPECT_FALSE(QFile::exists(olderKeyFile)) << "no key is written beside the settings";
    }

    // Another user reading a copy of the settings finds no password, nor anything that decodes
    // to one with the built-in key.
    Login()->IniFile().sync();
    // Beside the test's home, which only its owner may enter.
    QTemporaryDir shared(QStringLiteral("/tmp/quorvane-copy-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    const QString copy = shared.filePath(QStringLiteral("copy.conf"));
    ASSERT_TRUE(QFile::copy(Login()->IniFile().fileName(), copy));
    // A temporary directory is open to its owner alone. Others need to enter it and read the copy,
    // or the command below would fail and prove nothing about the content.
    QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                             QFile::ExeOther);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadOther);
    TToolOptions asNobody;
    // Changing the user and group like this needs privileges, so the test has to run with them.
    const TToolResult read = RunTool(QStringLiteral("setpriv"),
                                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), QStringLiteral("cat"), copy},
                                     asNobody);
    // Stops here on failure, because an empty output would pass every check that a secret is
    // absent.
    ASSERT_TRUE(read.Succeeded()) << read.Errors.toStdString();
    const QString text = QString::fromUtf8(read.Output);
    // Finding the token proves that the right file was read and that its content had been written
    // out.
    EXPECT_TRUE(text.contains(token)) << text.toStdString();
    for (const QString& secret : {Server->RootPassword, SClerkPassword}) {
        EXPECT_FALSE(text.contains(secret));
        // The value on each line is tried as a token, whatever its key. Everything after the first
        // equals sign is taken, so a value that holds further ones stays whole.
        for (const QString& line : text.split(u'\n')) {
            QString user;
            QString password;
            EXPECT_FALSE(DecodeLoginToken(line.section(u'=', 1), user, password, TLoginDlg::TokenValidity));
            // Checked besides the result, as a failed decoding could still have filled in the
            // password.
            EXPECT_FALSE(password.contains(secret));
        }
    }

    // The next start fills the remembered login, its token in the password's place, and logs in
    // with it; the button that would reveal it is gone.
    {
        // A new client and dialog over the same settings stand for a restart of the program.
        const std::unique_ptr<TYRClient> client = NewClient();
        TLoginDlg next(client.get(), false);
        next.show();
        EXPECT_EQ(next.edtUserName->text(), SClerk);
        EXPECT_EQ(next.edtPassword->text(), token);
        EXPECT_FALSE(next.actShowPassword->isVisible());
        EXPECT_TRUE(next.cbRememberMe->isChecked());
        next.edtZevDocServer->setEditText(QStringLiteral("127.0.0.1"));
        next.edtZevDocServerPort->setText(QString::number(Server->SocketPort));
        EXPECT_TRUE(PressLogIn(next).empty());
        EXPECT_EQ(next.result(), QDialog::Accepted);
        EXPECT_TRUE(client->GetIsLoggedUser());
        // Logging in with a token keeps that token instead of asking the server for another.
        EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.logintoken"))), token) << "the token stays";
    }
    // Revoked on the server, it logs nobody in.
    ASSERT_TRUE(RevokeLoginToken(fRoot->Session()->Server(), token));
    // The same user and token were accepted a moment ago, so the refusal comes from the
    // revocation.
    EXPECT_FALSE(NewClient()->Login(System(), SClerk, token, QStringLiteral("quor.vane.cv"), false));

    // A token of an older form (the password in it) and the older key file are dropped unread.
    struct TRow {
        const char* Case;
        QString Token;
    };
    // The first token is put together by hand from an id, the user, the password and an expiry,
    // encrypted with a key given here; the second comes from the encoder that uses the built-in
    // key.
    const TRow rows[] = {
        {"an older key's", CryptPassword(NewGuid() + QStringLiteral("#clerk#") + SClerkPassword +
                                             QStringLiteral("#2030-01-01T00:00:00.000Z"),
                                         QStringLiteral("0123456789abcdef0123456789abcdef"))},
        {"the built-in key's", EncodeLoginToken(SClerk, SClerkPassword)},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        Login()->SetValue(QStringLiteral("server.logintoken"), row.Token);
        // Written again for each row, since the dialog of the row before has removed it.
        QFile key(olderKeyFile);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
        key.close();
        const std::unique_ptr<TYRClient> client = NewClient();
        // Not shown: creating the dialog is enough to drop both the token and the key file.
        TLoginDlg next(client.get(), false);
        EXPECT_EQ(next.edtPassword->text(), QString());
        EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.logintoken"))), QString());
        EXPECT_FALSE(QFile::exists(olderKeyFile));
    }

    // Without the right nothing is remembered and the user is told why.
    {
        const std::unique_ptr<TYRClient> client = NewClient();
        const auto dialog = Dialog(*client, QStringLiteral("temp"), STempPassword);
        dialog->cbRememberMe->setChecked(true);
        const std::vector<QString> shown = PressLogIn(*dialog);
        // Stops on any other count, as the first message is read next.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], UIResources::Text(UIResources::TUIText::SavePasswordLocallyPermissionIsRequired));
        // The literal is checked as well as the resource, so a lookup that returned some other
        // text would not pass.
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("'Save Password Locally' permission is required")));
        // The missing right prevents only the remembering; the login itself succeeds.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->cbRememberMe->isChecked());
    }
    EXPECT_EQ(V2Str(Login()->GetValue(QStringLiteral("server.logintoken"))), QString());
    // The setting was last stored as true by the clerk's login, so this one has to write false and
    // not merely leave it alone.
    EXPECT_FALSE(V2Bool(Login()->GetValue(QStringLiteral("server.rememberme")), true));

    // The lock screen's prompt: the user box is read-only and any password closes with OK.
    const std::unique_ptr<TYRClient> client = NewClient();
    TLoginDlg prompt(client.get(), false);
    // The mode is set before the window is shown; it hides the remember box and the server details
    // and locks the user's name.
    prompt.SetReauthenticateMode(true);
    prompt.SetUserName(SClerk);
    prompt.SetPassword(QString());
    prompt.show();
    EXPECT_TRUE(prompt.edtUserName->isReadOnly());
    EXPECT_FALSE(prompt.cbRememberMe->isVisible());
    EXPECT_FALSE(prompt.btnServerDetails->isVisible());
    QTest::keyClicks(prompt.edtPassword, QStringLiteral("not the password"));
    // A wrong password is accepted without a message, so OK here does not mean that it was
    // checked; the caller gets the text from Password().
    EXPECT_TRUE(PressLogIn(prompt).empty());
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.Password(), QStringLiteral("not the password"));
    EXPECT_FALSE(client->GetIsLoggedUser()) << "the prompt logs nobody in";
}

TEST_F(LoginE2ETest, ADevelopersAppsAreDownloadedIntoTheCache) {
    // The id is chosen here, so the user can be put into the group without being looked up first.
    const QString devID = QStringLiteral("E2E0000000000000000000000000A0D1");
    AddUser(*LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword), devID, QStringLiteral("developer"),
            QStringLiteral("d@e.x"), SDevPassword);
    // Done before the login, which has to find the user in the developers' group to turn on
    // developer mode.
    fRoot->Session()->Server()->GranteeRelationAdd(devID, QString::fromLatin1(DevelopersGroupID));

    // Two apps of several files, one in a folder.
    QTemporaryDir sources;
    TRef<TApplications> apps(new TApplications(fRoot->Session()));
    for (const QString& name : {QStringLiteral("Road.Shop"), QStringLiteral("Road.Stock")}) {
        TApplication* app = UITests::SaveAppOfThreeFiles(*apps, name, sources.path());
        // Only the first app loses a file; the second stays complete, to show that one failed
        // retrieval does not end the download.
        if (name != u"Road.Shop") continue;
        // The server loses the stored content of one file: its row stays, the retrieval fails.
        UITests::LoseStoredContent(*Server, app->Files()->GetByName(QStringLiteral("readme.txt"))->ArchiveID());
        // The helper's own ASSERT would only leave the helper, so its failure is checked for here.
        ASSERT_FALSE(HasFatalFailure());
    }

    const std::unique_ptr<TYRClient> client = NewClient();
    const auto dialog = Dialog(*client, QStringLiteral("developer"), SDevPassword);
    // Each status line as painted, marked when the dialog was disabled then.
    QStringList statuses;
    // The status changes while the click is still running and cannot be read afterwards, so this
    // filter on the label collects the lines as they are painted. A text that was set but never
    // painted is not recorded, so the list holds what a user could have seen.
    struct TStatusSpy : QObject {
        QStringList* Seen;
        QLabel* Label;
        QWidget* Dialog;
        bool eventFilter(QObject*, QEvent* AEvent) override {
            const QString line =
                Label->text() + (Dialog->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            // Repeated paints of one line are recorded once. The same text counts as a new line
            // when the dialog has been enabled or disabled in between.
            if (AEvent->type() == QEvent::Paint && (Seen->isEmpty() || Seen->last() != line))
                Seen->append(line);
            // False passes the event on, so the label still paints itself.
            return false;
        }
    } spy;
    // The pointers are set before the filter is installed, since it uses them at its first event.
    // The spy is declared after the dialog and the list, so it is destroyed before them.
    spy.Seen = &statuses;
    spy.Label = dialog->lblStatus;
    spy.Dialog = dialog.get();
    dialog->lblStatus->installEventFilter(&spy);
    EXPECT_TRUE(PressLogIn(*dialog).empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(client->GetIsDeveloperMode());
    for (const char* shown :
         {"Downloading Road.Shop app... (disabled)", "Downloading Road.Stock app... (disabled)"})
        EXPECT_TRUE(statuses.contains(QLatin1String(shown))) << statuses.join(u'|').toStdString();
    // The dialog is disabled only during the download and has to be usable again afterwards.
    EXPECT_TRUE(dialog->isEnabled());

    // Every file is in the app's cache folder but the one the server could not deliver; the files
    // after it came all the same.
    TRef<TApplications> seen(new TApplications(client->Session()));
    // Opened over the developer's own session, so the files are those the login has just
    // downloaded and not root's objects from above.
    seen->Open();
    for (const QString& name : {QStringLiteral("Road.Shop"), QStringLiteral("Road.Stock")}) {
        TApplication* app = seen->GetByName(name);
        ASSERT_NE(app, nullptr);
        TDocumentFiles* files = app->Files();
        files->Open();
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        ASSERT_GE(files->Count(), 3);
        for (int32_t i = 0; i < files->Count(); ++i) {
            TDocumentFile* file = files->Get(i);
            const bool lost = name == u"Road.Shop" && file->GetName() == u"readme.txt";
            // Compared both ways: a delivered file that is missing fails, and so does anything
            // left at the path of the lost one.
            EXPECT_EQ(QFileInfo(file->Path()).isFile(), !lost) << file->Path().toStdString();
        }
    }
}

TEST_F(LoginE2ETest, TheMonitorShowsARealSessionAndNoSecret) {
    TComunicationMonitorDialog monitor;
    // Attached before the requests below, so that they are recorded.
    monitor.SetClient(fRoot.get());
    monitor.show();
    const QString newPassword = QStringLiteral("E2e-root-New-Pw-6613");
    const QString dbSecret = QStringLiteral("second-db-secret-4471");
    // This request carries two secrets at once, the new password and the current one; neither may
    // show up in the monitor.
    fRoot->Session()->GranteeChangePassword(fRoot->GetLoggedUser()->GetID(), newPassword, Server->RootPassword);
    try {
        fRoot->Session()->StorageAdd(QStringLiteral("E2E000000000000000000000000005A1"), TStorageType(u'W'),
                                     QStringLiteral("SECOND"), QStringLiteral("Second"), QString(), false, false,
                                     QString(), Server->DataFolder() + QStringLiteral("SECOND.fdb"), QString(),
                                     QStringLiteral("SYSDBA"), CryptPassword(dbSecret), QStringLiteral("UTF8"), false,
                                     QString(), 2, QString(), QString(), QString(), QString(), QString(), 1);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the request is what is looked at
    }
    // Waits up to five seconds for the request to appear instead of reading the text at once.
    QTRY_VERIFY_WITH_TIMEOUT(monitor.meOutput->toPlainText().contains(QStringLiteral("/storage/add: ")), 5000);
    const QString text = monitor.meOutput->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("response: "))) << "answers too";
    // The mask has to be there: it shows that secret fields were replaced, not that the requests
    // were left out.
    EXPECT_TRUE(text.contains(QStringLiteral("\"****\"")));
    // The encrypted form of the database password is looked for too, because that is the form
    // handed to the request.
    for (const QString& secret : {newPassword, Server->RootPassword, dbSecret, CryptPassword(dbSecret)})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();

    // Cleared, the monitor is detached.
    monitor.chkEnable->setChecked(false);
    EXPECT_EQ(fRoot->GetDiagnostics().get(), nullptr);
    monitor.chkEnable->setChecked(true);
    // Checking the box again attaches the monitor's own diagnostics object, not just any.
    EXPECT_EQ(fRoot->GetDiagnostics().get(), monitor.Diagnostics());
}

} // namespace
