// Desktop notifications over the test's own session bus and notification service: what each
// notification sends, names that replace and leave, images that outlive the caller's file, a
// refused call, a desktop without the service, activations while the activator runs, and the
// client's own name on the bus that a click on a notification of a stopped client starts.
#include "desktop/ui/tests/UITestSupport.h"
#include "Common/tests/TestFiles.h"

#include "desktop/ui/framework/Toast.DBus.Notification.h"
#include "desktop/ui/framework/Toast.Notification.h"

#include "Common/Common.Environment.h"
#include "Common/Common.SysUtils.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace UITests;

namespace {

// Each test gets a bus of its own with the notification service present and a centre connected to
// it. The centre is declared after the bus and so destroyed before it, while the service can still
// answer.
struct ToastFixture : ::testing::Test {
    TTestBus bus;
    std::unique_ptr<TNotificationCenter> center;

    void SetUp() override {
        // The service's name has to be on the bus before the centre is created: a centre that
        // finds no service is unsupported and stays so when the name appears later.
        bus.SetNotifications(true);
        center = std::make_unique<TNotificationCenter>();
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on with a
        // centre that sends nothing.
        ASSERT_TRUE(center->Supported());
        center->PlatformInitialize(QStringLiteral("Quorvane"));
    }
    TNotificationCenterDBus* Platform() const { return TNotificationCenterDBus::GetNotificationCenter(); }
    // Returns the id the service gave, read from the last call it recorded. This relies on
    // PresentNotification returning only after the service has handled the call; when the service
    // refuses, the exception leaves before the id is read.
    uint Present(const QString& AName, const QString& ATitle, const QString& ABody = QString(),
                 const QString& ALaunch = QString()) {
        std::unique_ptr<TNotification> n = center->CreateNotification();
        n->Name = AName;
        n->Title = ATitle;
        n->AlertBody = ABody;
        n->Launch = ALaunch;
        center->PresentNotification(*n);
        return bus.Notifications().Notifies().constLast().Id;
    }
    // Signals of the service arrive in the order sent: once the last one is seen, all are.
    bool WaitFor(const std::function<bool()>& ACondition) { return QTest::qWaitFor(ACondition, 5000); }
};

TEST_F(ToastFixture, ASecondNotificationOfTheSameNameClosesTheFirst) {
    const uint first = Present(QStringLiteral("sync"), QStringLiteral("Started"));
    const uint second = Present(QStringLiteral("sync"), QStringLiteral("Done"));
    // The test service counts ids up from 1, so the two calls get 1 and 2, and the list of closed
    // ones is {1}. The close must have arrived by the time the second Present returns, as nothing
    // waits for it here.
    EXPECT_EQ(bus.Notifications().Closed(), QList<uint>{first});
    EXPECT_NE(first, second);
    EXPECT_EQ(Platform()->Names(), QStringList{QStringLiteral("sync")});
    EXPECT_EQ(bus.Notifications().Notifies().constLast().Summary, QStringLiteral("Done"));
}

TEST_F(ToastFixture, TitleAndBodyGoAsSummaryAndBodyAndOneTextAloneAsTheSummary) {
    struct Row {
        const char* Title;
        const char* Body;
        const char* Summary;
        const char* SentBody;
    };
    const Row rows[] = {
        {"Saved", "", "Saved", ""},
        {"", "3 files copied", "3 files copied", ""},
        {"Saved", "3 files copied", "Saved", "3 files copied"},
    };
    for (const Row& row : rows) {
        // Every row uses the same name and so replaces the row before it. The last recorded call
        // is the current row's.
        Present(QStringLiteral("n"), QString::fromUtf8(row.Title), QString::fromUtf8(row.Body));
        const TTestNotifications::TNotify sent = bus.Notifications().Notifies().constLast();
        EXPECT_EQ(sent.Summary, QString::fromUtf8(row.Summary)) << row.Title << "|" << row.Body;
        EXPECT_EQ(sent.Body, QString::fromUtf8(row.SentBody)) << row.Title << "|" << row.Body;
        EXPECT_EQ(sent.AppName, QStringLiteral("Quorvane"));
        // Actions go as pairs of key and label. The key "default" is the one a service invokes for
        // a click on the notification itself, so its label can be empty.
        EXPECT_EQ(sent.Actions, (QStringList{QStringLiteral("default"), QString()}));
        // With sound on and no image the two hints are left out altogether, not sent as false or
        // as an empty path.
        EXPECT_FALSE(sent.Hints.contains(QStringLiteral("suppress-sound")));
        EXPECT_FALSE(sent.Hints.contains(QStringLiteral("image-path")));
    }
}

TEST_F(ToastFixture, ASilentNotificationAsksTheServiceForNoSound) {
    std::unique_ptr<TNotification> n =
        center->CreateNotification(QStringLiteral("quiet"), QStringLiteral("Body"), 0);
    // Sound is on unless it is switched off here: the notifications of the test above never touch
    // EnableSound and carry no hint.
    n->EnableSound = false;
    center->PresentNotification(*n);
    const QVariantMap hints = bus.Notifications().Notifies().constLast().Hints;
    EXPECT_EQ(hints.value(QStringLiteral("suppress-sound")), QVariant(true));
}

TEST_F(ToastFixture, TheImageIsTheCentresOwnCopyUntilTheNotificationGoes) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("logo.png"));
    {
        // The block closes the file, so that its bytes are on disk before the centre copies it.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
    }
    std::unique_ptr<TNotification> n = center->CreateNotification();
    n->Name = QStringLiteral("pic");
    n->Title = QStringLiteral("Scan ready");
    n->Image = image;
    center->PresentNotification(*n);
    // The caller is done with its file as soon as presenting returns.
    QFile::remove(image);
    // The service read the file during the call, so these bytes show that the copy was already
    // complete when Notify was sent.
    const TTestNotifications::TNotify sent = bus.Notifications().Notifies().constLast();
    EXPECT_EQ(sent.Image, "picture bytes");
    // The hint carries a file URL. toLocalFile gives an empty text for anything else, which the
    // next check turns into a failure.
    const QString copy = QUrl(sent.Hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_NE(copy, image);
    EXPECT_TRUE(QFile::exists(copy));
    center->CancelNotification(QStringLiteral("pic"));
    EXPECT_FALSE(QFile::exists(copy)) << "the copy goes with the notification";
}

TEST_F(ToastFixture, ADismissedNotificationLeavesAndAnExpiredOneStays) {
    const uint dismissed = Present(QStringLiteral("dismissed"), QStringLiteral("a"));
    const uint expired = Present(QStringLiteral("expired"), QStringLiteral("b"));
    const uint closed = Present(QStringLiteral("closed"), QStringLiteral("c"));
    // The second argument is the reason: 1 expired, 2 dismissed by the user, 3 closed by a call.
    // Only 2 takes the name out of the centre's list. The dismissal is sent last, so once its name
    // has gone the other two signals have been handled as well, and their names are still there
    // because they were kept.
    bus.EmitNotificationSignal(QStringLiteral("NotificationClosed"), {expired, 1u});
    bus.EmitNotificationSignal(QStringLiteral("NotificationClosed"), {closed, 3u});
    bus.EmitNotificationSignal(QStringLiteral("NotificationClosed"), {dismissed, 2u});
    EXPECT_TRUE(WaitFor([&] { return !Platform()->Names().contains(QStringLiteral("dismissed")); }));
    // Names come back in alphabetical order, not in the order shown: "expired" was presented
    // before "closed".
    EXPECT_EQ(Platform()->Names(), (QStringList{QStringLiteral("closed"), QStringLiteral("expired")}));
}

TEST_F(ToastFixture, CancelAllClosesEveryShownNotification) {
    const uint a = Present(QStringLiteral("a"), QStringLiteral("a"));
    const uint b = Present(QStringLiteral("b"), QStringLiteral("b"));
    center->CancelAll();
    QList<uint> closed = bus.Notifications().Closed();
    // The order in which CancelAll closes them is left open. Ids count up, so the sorted list is
    // {a, b}.
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (QList<uint>{a, b}));
    EXPECT_TRUE(Platform()->Names().isEmpty());
}

TEST_F(ToastFixture, ARefusedNotificationRaisesAndIsNotRegistered) {
    bus.Notifications().SetRefuse(true);
    std::unique_ptr<TNotification> n =
        center->CreateNotification(QStringLiteral("n"), QStringLiteral("x"), 0);
    try {
        center->PresentNotification(*n);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& error) {
        // The text of the service's error reply becomes the exception's message unchanged.
        EXPECT_EQ(error.Message(), QStringLiteral("Notifications are switched off"));
    }
    // A refused call yields no id, so a name kept here would stand for a notification that can
    // never be closed.
    EXPECT_TRUE(Platform()->Names().isEmpty());
}

TEST(ToastWithoutService, ADesktopWithoutNotificationsSupportsNone) {
    TTestBus bus;
    TNotificationCenter center;
    EXPECT_FALSE(center.Supported());
    // Without a service there is no notification to fill in, so callers have to expect null.
    // Presenting one built directly, as below, does nothing and raises nothing.
    EXPECT_EQ(center.CreateNotification(), nullptr);
    TNotification n;
    n.Title = QStringLiteral("x");
    center.PresentNotification(n);
    // The service coming later changes nothing for this process.
    bus.SetNotifications(true);
    TNotificationCenter later;
    EXPECT_FALSE(later.Supported());
    later.PresentNotification(n);
    // The service is on the bus by now and would have recorded a call, so the empty list shows
    // that the later centre sent nothing either.
    EXPECT_TRUE(bus.Notifications().Notifies().isEmpty());
}

// A click can reach the program in two ways. The centre's own event gets it whether or not the
// activator runs, while the activation handler gets it only between start and stop. The test
// therefore waits on the event and reads the activations from it.
TEST_F(ToastFixture, AnActivationReachesTheHandlerOnlyWhileTheActivatorRuns) {
    QList<QStringList> activations;
    QList<QString> received;
    center->OnReceiveLocalNotification = [&](QObject*, const TNotification& ANotification) {
        received << ANotification.Launch;
    };
    center->OnToastActivated([&](const QString& AApp, const QString& AArguments) {
        activations << QStringList{AApp, AArguments};
    });
    // These notifications stay registered after a click, as no NotificationClosed is sent, so the
    // same id can be activated again in the later steps.
    const uint withLaunch =
        Present(QStringLiteral("a"), QStringLiteral("Open"), QString(), QStringLiteral("open:42"));
    const uint withoutLaunch = Present(QStringLiteral("b"), QStringLiteral("Plain"));
    // Another program's notification: not ours to hand on.
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"),
                               {withoutLaunch + 100, QStringLiteral("default")});
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {withLaunch, QStringLiteral("default")});
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {withoutLaunch, QStringLiteral("default")});
    ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
    // The two signals may arrive in either order on a loaded machine: each keeps its own launch text.
    std::sort(activations.begin(), activations.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(activations, (QList<QStringList>{{QStringLiteral("Quorvane"), QString()},
                                               {QStringLiteral("Quorvane"), QStringLiteral("open:42")}}));
    EXPECT_EQ(received, (QList<QString>{QString(), QStringLiteral("open:42")}));

    // That nothing arrives cannot be waited for. The third entry in received shows that the signal
    // was handled, and the activations still counting two then shows that the stopped activator
    // passed nothing on.
    StopToastCOMServer();
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {withLaunch, QStringLiteral("default")});
    ASSERT_TRUE(WaitFor([&] { return received.size() == 3; }));
    EXPECT_EQ(activations.size(), 2) << "stopped: nothing arrives";

    // A restart takes a new handler, and only clicks from then on reach it: the count goes from
    // two to three, without the click made while it was stopped.
    EXPECT_TRUE(StartToastCOMServer([&](const QString& AApp, const QString& AArguments) {
        activations << QStringList{AApp, AArguments};
    }));
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {withLaunch, QStringLiteral("default")});
    ASSERT_TRUE(WaitFor([&] { return received.size() == 4; }));
    ASSERT_EQ(activations.size(), 3);
    EXPECT_EQ(activations.constLast(), (QStringList{QStringLiteral("Quorvane"), QStringLiteral("open:42")}));
}

// Each handler counts before it throws. Two in both counters means that a failure in one handler
// neither keeps the same click from the other nor stops the next signal.
TEST_F(ToastFixture, HandlersThatRaiseOnAnActivationLeaveTheNextOneArriving) {
    int received = 0;
    int activations = 0;
    center->OnReceiveLocalNotification = [&](QObject*, const TNotification&) {
        ++received;
        throw Exception(QStringLiteral("app failed"));
    };
    center->OnToastActivated([&](const QString&, const QString&) {
        ++activations;
        throw Exception(QStringLiteral("app failed"));
    });
    const uint id = Present(QStringLiteral("a"), QStringLiteral("Open"), QString(), QStringLiteral("open:1"));
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    bus.EmitNotificationSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    ASSERT_TRUE(WaitFor([&] { return received == 2; }));
    EXPECT_EQ(activations, 2);
}


// What the bus reaches the client by: its name, owned while the activator runs, the service file
// and the desktop entry that start this program for the name, and the two calls a notification
// service makes for a click.
TEST_F(ToastFixture, TheClientsNameOnTheBusTakesClicksAndStartsThisProgram) {
    QList<QStringList> activations;
    center->OnToastActivated([&](const QString& AApp, const QString& AArguments) {
        activations << QStringList{AApp, AArguments};
    });
    const QString program = ::Environment().fApplicationFileName;
    // The file on disk has to hold exactly the generated text, with this program's path in it.
    EXPECT_EQ(TestFiles::ReadFile(TToastActivator::ServiceFile()), TToastActivator::ServiceFileText(program).toUtf8());
    EXPECT_EQ(QFileInfo(TToastActivator::ServiceFile()).fileName(), QStringLiteral("org.quorvane.Calvenor.service"));
    const QString entry = QString::fromUtf8(TestFiles::ReadFile(TToastActivator::DesktopEntryFile()));
    // The line breaks on both sides make the match cover the whole Exec line, so the program is
    // started without further arguments.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\"\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QLatin1String("\nDBusActivatable=true\n")));
    // This is the connection that TTestBus opened. It has its own identity on the bus, so calls
    // made through it pass through the daemon like those of another program.
    QDBusConnection other(QStringLiteral("portal"));
    const QString name = QString::fromUtf16(SActivationName);
    // The bus reports the process that owns the name, which has to be this one and not a second
    // program started from the service file.
    EXPECT_EQ(other.interface()->servicePid(name).value(), uint(getpid()));
    // The notifications name the entry a service starts for a click once this process has gone.
    Present(QStringLiteral("n"), QStringLiteral("Open"));
    EXPECT_EQ(bus.Notifications().Notifies().constLast().Hints.value(QStringLiteral("desktop-entry")).toString(), name);

    // Calls the client over the bus and returns the error's name, or an empty text on success. The
    // client that answers is this same process, so the call is asynchronous and the wait keeps the
    // event loop running, where a blocking call could wait for itself.
    const auto call = [&](const QString& AMethod, const QVariantList& AArguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(name, QString::fromUtf16(SActivationPath),
                                                              QStringLiteral("org.freedesktop.Application"), AMethod);
        message.setArguments(AArguments);
        QDBusPendingReply<> reply = other.asyncCall(message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.isFinished(); }, 5000));
        return reply.isError() ? reply.error().name() : QString();
    };
    // The action's first parameter is the launch text and arrives at the handler as "open:9".
    // Activate carries no text, so it arrives as an empty one.
    EXPECT_EQ(call(QStringLiteral("ActivateAction"),
                   {QStringLiteral("notification"), QVariantList{QStringLiteral("open:9")}, QVariantMap()}),
              QString());
    EXPECT_EQ(call(QStringLiteral("Activate"), {QVariantMap()}), QString());
    // An unknown action is answered with an error and does not reach the handler.
    EXPECT_EQ(call(QStringLiteral("ActivateAction"), {QStringLiteral("quit"), QVariantList(), QVariantMap()}),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(call(QStringLiteral("Open"), {QStringList{QStringLiteral("file:///etc/passwd")}, QVariantMap()}), QString());
    // Four calls leave two activations: the unknown action was refused, and Open succeeds without
    // handing its file on.
    EXPECT_EQ(activations, (QList<QStringList>{{QStringLiteral("Quorvane"), QStringLiteral("open:9")},
                                               {QStringLiteral("Quorvane"), QString()}}));

    // Stopping gives the name up, so the bus no longer takes this process for the one that handles
    // clicks.
    StopToastCOMServer();
    EXPECT_FALSE(other.interface()->isServiceRegistered(name).value());
}

TEST(ToastActivationFilesTest, TheProgramIsOneArgumentOfTheExecLines) {
    // Both files quote the path so that a space does not split it, and put a backslash before a
    // quote, backtick, dollar sign and backslash. The desktop entry then doubles every backslash,
    // since its values are unescaped once before the command line is read: $ becomes \$ in the
    // service file and \\$ in the entry, and a single backslash becomes two and then four.
    const struct {
        const char* program;
        const char* service;
        const char* entry;
    } rows[] = {
        {"/opt/q/quorvane.calvenor", R"("/opt/q/quorvane.calvenor")", R"("/opt/q/quorvane.calvenor")"},
        {"/opt/my apps/$x/quorvane.calvenor", R"("/opt/my apps/\$x/quorvane.calvenor")",
         R"("/opt/my apps/\\$x/quorvane.calvenor")"},
        {R"(/o"p`t\q)", R"("/o\"p\`t\\q")", R"("/o\\"p\\`t\\\\q")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program);
        // Matching from line break to line break also rules out anything before or after the
        // quoted path.
        EXPECT_TRUE(TToastActivator::ServiceFileText(QString::fromUtf8(row.program))
                        .contains(QStringLiteral("\nExec=") + QString::fromUtf8(row.service) + u'\n'));
        EXPECT_TRUE(TToastActivator::DesktopEntryText(QString::fromUtf8(row.program))
                        .contains(QStringLiteral("\nExec=") + QString::fromUtf8(row.entry) + u'\n'));
    }
}

} // namespace
