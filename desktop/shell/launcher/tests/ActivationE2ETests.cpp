// A click on a notification of a stopped desktop, as a notification service hands it on: the real
// desktop program, run once on a session bus of the test's own, leaves its service file and desktop
// entry behind and ends; the click (org.freedesktop.Application.ActivateAction on the desktop's
// name) makes the bus start the program, which logs in with its remembered login and hands the
// notification's launch text to its start app.
#include "desktop/shell/launcher/tests/OutsideStartE2ESupport.h"

#include "desktop/ui/framework/Toast.Activator.h"

#include "Common/Common.Settings.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCall>

namespace {

using namespace CalvenorE2E;

// An environment variable of this process set for the object's life, then as it was.
class TEnvironmentValue {
public:
    TEnvironmentValue(const char* AName, const QString& AValue) : fName(AName), fSaved(qgetenv(AName)) {
        qputenv(AName, AValue.toUtf8());
    }
    ~TEnvironmentValue() {
        if (fSaved.isNull())
            qunsetenv(fName);
        else
            qputenv(fName, fSaved);
    }
    TEnvironmentValue(const TEnvironmentValue&) = delete;
    TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

private:
    const char* fName;
    QByteArray fSaved;
};

class ActivationE2ETest : public OutsideStartE2ETest {
protected:
    QString fAddress;
    int fBusPid = 0;

    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("activation.e2e"));
        OutsideStartE2ETest::TearDown();
        if (fBusPid > 0) kill(fBusPid, SIGTERM);
    }
    // A session bus whose services are the desktop home's, with the desktop's display.
    void StartBus() {
        TToolOptions options;
        options.Environment = DesktopEnvironment();
        const TToolResult started =
            RunTool(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--print-pid=1")},
                    options);
        const QList<QByteArray> lines = started.Output.trimmed().split('\n');
        ASSERT_TRUE(started.Succeeded() && lines.size() >= 2) << started.Errors.toStdString();
        fAddress = QString::fromUtf8(lines[0].trimmed());
        fBusPid = lines[1].trimmed().toInt();
        // What a desktop session tells its bus: the address its activated programs reach it by.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage update = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
        update << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), fAddress}});
        const QDBusMessage answer = Bus().call(update);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    }
    QDBusConnection Bus() const { return QDBusConnection::connectToBus(fAddress, QStringLiteral("activation.e2e")); }
    // A desktop under xvfb-run on the test's bus, logged in from the launcher file.
    pid_t StartDesktopOnBus() {
        const TEnvironmentValue bus("DBUS_SESSION_BUS_ADDRESS", fAddress);
        StartDesktop({});
        return WaitForWindow();
    }
    uint OwnerPid() const {
        const QDBusReply<uint> pid = Bus().interface()->servicePid(QString::fromUtf16(SActivationName));
        return pid.isValid() ? pid.value() : 0;
    }
    // "Remember Me" of the desktop home: the next login is kept for the starts without switches.
    void RememberLogins() {
        const TEnvironmentValue config("XDG_CONFIG_HOME", fDesk + QStringLiteral("/config"));
        {
            const TRef<TSettings> root = MakeRef<TSettings>(QStringLiteral("quorvane.calvenor"), nullptr);
            TSettings* login = root->GetSettings(QStringLiteral("Login"));
            login->SetValue(QStringLiteral("server.rememberme"), true);
            login->SetValue(QStringLiteral("server.host"), QStringLiteral("127.0.0.1"));
            login->SetValue(QStringLiteral("server.port"), int32_t(Server->SocketPort));
            // Written when the settings object goes.
        }
    }
};

} // namespace

TEST_F(ActivationE2ETest, AClickOnANotificationOfAStoppedDesktopStartsItAndReachesItsStartApp) {
    RememberLogins();
    StartDisplay();
    ASSERT_FALSE(HasFatalFailure());
    StartBus();
    ASSERT_FALSE(HasFatalFailure());

    // The first run logs in from the launcher file, keeps the login and registers the name.
    const pid_t first = StartDesktopOnBus();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(WaitFor([&] { return OwnerPid() == uint(first); }, 30000));
    const QString service = fDesk + QStringLiteral("/data/dbus-1/services/org.quorvane.Calvenor.service");
    EXPECT_TRUE(ReadFile(service).contains("Exec=\"" + Program().toUtf8() + "\"\n")) << ReadFile(service).toStdString();
    EXPECT_TRUE(ReadFile(fDesk + QStringLiteral("/data/applications/org.quorvane.Calvenor.desktop")).contains("DBusActivatable=true"));
    kill(first, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return OwnerPid() == 0 && Windows().isEmpty(); }, 30000)) << Outputs();
    EXPECT_EQ(Setting("desk.notification"), QString());

    // The service file came after the bus started: it reads its folders again, as it does when a
    // package brings one.
    const QDBusMessage reload = Bus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    EXPECT_EQ(reload.type(), QDBusMessage::ReplyMessage) << reload.errorMessage().toStdString();

    // The click, as the notification service hands it to the desktop entry the notification named.
    QDBusMessage click = QDBusMessage::createMethodCall(
        QString::fromUtf16(SActivationName), QString::fromUtf16(SActivationPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
    click << QString::fromUtf16(SNotificationAction) << QVariant(QVariantList{QStringLiteral("open=7")})
          << QVariant(QVariantMap());
    const QDBusPendingCall pending = Bus().asyncCall(click, 120000);
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.notification") == QStringLiteral("open=7"); }, 120000))
        << Setting("desk.notification").toStdString();
    const pid_t started = WaitForWindow({first});
    ASSERT_GT(started, 0);
    // The bus started it: in the bus's process group (the bus lets go of its child at once).
    pid_t group = 0;
    for (const TProcessEntry& entry : Processes())
        if (entry.Pid == started) group = entry.Group;
    EXPECT_EQ(group, fBusPid);
    EXPECT_EQ(OwnerPid(), uint(started));
}
