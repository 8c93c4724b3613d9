// What the desktop UI's tests share: a session bus of the test's own with a desktop portal whose
// colour scheme the test sets and a notification service that records what it is asked, the
// reference-image check, the gallery of named grabs, and the answer to a modal dialog that a call
// opens.
#pragma once

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/tests/GalleryFolder.h"

#include "Common/tests/TestProcess.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace UITests {

// TZ for the time of one case.
class TTimeZone {
public:
    explicit TTimeZone(const char* AZone) : fBefore(qgetenv("TZ")), fHad(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", AZone);
        tzset();
    }
    ~TTimeZone() {
        if (fHad)
            qputenv("TZ", fBefore);
        else
            qunsetenv("TZ");
        tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    QByteArray fBefore;
    bool fHad;
};

// The portal's Settings as the desktop serves it: Read of the appearance's "color-scheme".
class TTestPortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // None: the key is unknown, as a portal without an appearance answers.
    void SetColorScheme(std::optional<uint32_t> AValue) {
        const QMutexLocker lock(&fLock);
        fScheme = AValue;
    }

public slots:
    QDBusVariant Read(const QString& ANamespace, const QString& AKey) {
        std::optional<uint32_t> scheme;
        {
            const QMutexLocker lock(&fLock);
            scheme = fScheme;
        }
        if (ANamespace != QLatin1String("org.freedesktop.appearance") ||
            AKey != QLatin1String("color-scheme") || !scheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return QDBusVariant();
        }
        // Read wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(*scheme))));
    }

private:
    QMutex fLock;
    std::optional<uint32_t> fScheme;
};

// The notification service of a desktop, recording every Notify and CloseNotification call. Notify
// reads the file that the hint "image-path" names at once, as a service reads the image to show.
class TTestNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNotify {
        QString AppName;
        uint ReplacesId = 0;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        // The image file's bytes when the call came; empty without one.
        QByteArray Image;
        uint Id = 0;
    };

    QList<TNotify> Notifies() {
        const QMutexLocker lock(&fLock);
        return fNotifies;
    }
    QList<uint> Closed() {
        const QMutexLocker lock(&fLock);
        return fClosed;
    }
    // Refusing: Notify answers an error.
    void SetRefuse(bool ARefuse) {
        const QMutexLocker lock(&fLock);
        fRefuse = ARefuse;
    }

public slots:
    uint Notify(const QString& AAppName, uint AReplacesId, const QString& AAppIcon, const QString& ASummary,
                const QString& ABody, const QStringList& AActions, const QVariantMap& AHints, int ATimeout) {
        (void)AAppIcon;
        (void)ATimeout;
        const QMutexLocker lock(&fLock);
        if (fRefuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"),
                           QStringLiteral("Notifications are switched off"));
            return 0;
        }
        TNotify call{AAppName, AReplacesId, ASummary, ABody, AActions, AHints, {}, ++fLastId};
        const QString image = AHints.value(QStringLiteral("image-path")).toString();
        if (!image.isEmpty()) {
            QFile file(QUrl(image).isLocalFile() ? QUrl(image).toLocalFile() : image);
            if (file.open(QIODevice::ReadOnly)) call.Image = file.readAll();
        }
        fNotifies << call;
        return call.Id;
    }
    void CloseNotification(uint AId) {
        const QMutexLocker lock(&fLock);
        fClosed << AId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    QMutex fLock;
    QList<TNotify> fNotifies;
    QList<uint> fClosed;
    uint fLastId = 0;
    bool fRefuse = false;
};

// A dbus-daemon of the test's own, the session bus of the process from then on, with the portal
// and the notification service served on a thread of their own (the style asks the portal with a
// blocking call from the GUI thread, and so does the notification centre its service).
class TTestBus {
public:
    TTestBus() {
        const TToolResult started =
            RunTool(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--fork"),
                     QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        const QList<QByteArray> lines = started.Output.trimmed().split('\n');
        if (!started.Succeeded() || lines.size() < 2) {
            ADD_FAILURE() << "dbus-daemon did not start: " << started.Errors.toStdString();
            return;
        }
        fAddress = QString::fromUtf8(lines[0].trimmed());
        fPid = lines[1].trimmed().toInt();
        qputenv("DBUS_SESSION_BUS_ADDRESS", fAddress.toUtf8());
        fThread.start();
        fPortal.moveToThread(&fThread);
        fNotifications.moveToThread(&fThread);
        QMetaObject::invokeMethod(
            &fPortal,
            [this] {
                QDBusConnection bus = QDBusConnection::connectToBus(fAddress, QStringLiteral("portal"));
                bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &fPortal,
                                   QDBusConnection::ExportAllSlots);
                bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fNotifications,
                                   QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
    }
    ~TTestBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        fThread.quit();
        fThread.wait();
        if (fPid > 0) kill(fPid, SIGTERM);
    }

    // Present: the portal's name is owned on the bus; absent: no portal answers.
    void SetPortal(bool APresent) { SetService(QStringLiteral("org.freedesktop.portal.Desktop"), APresent); }
    TTestPortalSettings& Portal() { return fPortal; }

    // Present: the notification service's name is owned on the bus; absent: a desktop without
    // notifications.
    void SetNotifications(bool APresent) {
        SetService(QStringLiteral("org.freedesktop.Notifications"), APresent);
    }
    TTestNotifications& Notifications() { return fNotifications; }
    // A signal of the notification service (NotificationClosed, ActionInvoked) with its arguments.
    void EmitNotificationSignal(const QString& AName, const QVariantList& AArguments) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), AName);
        signal.setArguments(AArguments);
        QDBusConnection(QStringLiteral("portal")).send(signal);
    }

private:
    void SetService(const QString& AName, bool APresent) {
        QDBusConnection bus(QStringLiteral("portal"));
        if (APresent)
            bus.registerService(AName);
        else
            bus.unregisterService(AName);
    }

    QString fAddress;
    int fPid = 0;
    QThread fThread;
    TTestPortalSettings fPortal;
    TTestNotifications fNotifications;
};

// The folder of this test's output (the images of a failed check).
inline QString TestOutputDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString dir = QStringLiteral(QUORVANE_UI_TEST_OUTPUT "/") +
                        QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    QDir().mkpath(dir);
    return dir;
}

// The grab against the image the test drew from the rules, pixel by pixel. A mismatch writes
// <name>-actual.png, <name>-expected.png and <name>-difference.png (the differing pixels red on
// black) into the test's output folder.
inline ::testing::AssertionResult SameImage(const QImage& AActual, const QImage& AExpected,
                                            const QString& AName) {
    const QImage actual = AActual.convertToFormat(QImage::Format_RGB32);
    const QImage expected = AExpected.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QImage difference(actual.size().expandedTo(expected.size()), QImage::Format_RGB32);
    difference.fill(Qt::black);
    for (int y = 0; y < difference.height(); ++y)
        for (int x = 0; x < difference.width(); ++x) {
            const bool inBoth = actual.valid(x, y) && expected.valid(x, y);
            if (inBoth && actual.pixel(x, y) == expected.pixel(x, y)) continue;
            difference.setPixel(x, y, qRgb(255, 0, 0));
            ++differing;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    const QString base = TestOutputDir() + u'/' + AName;
    actual.save(base + QStringLiteral("-actual.png"));
    expected.save(base + QStringLiteral("-expected.png"));
    difference.save(base + QStringLiteral("-difference.png"));
    return ::testing::AssertionFailure()
           << differing << " pixels differ (" << actual.width() << "x" << actual.height() << " against "
           << expected.width() << "x" << expected.height() << "); images in " << base.toStdString()
           << "-*.png";
}

// The light or the dark style, set up for the grabs of that style.
inline void UseGalleryStyle(bool ADark) {
    TStyleUtils::IsThemeLight = !ADark;
    SetUpStyle();
}

// Saves a named grab as <name>-<light|dark>.png into the gallery folder once it shows what a
// gallery picture must (SaveGalleryPicture).
inline void SaveGallery(const QString& AName, bool ADark, QWidget& AWidget) {
    SaveGalleryPicture(AWidget.grab().toImage(), AName, ADark);
}

// Runs the answer on the first modal dialog the call opens, then returns what the call returned;
// a call that opens none fails the test after five seconds.
template <class R>
R WithModal(const std::function<R()>& ACall, const std::function<void(QDialog&)>& AAnswer) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered || !dialog->isVisible()) return;
        answered = true;
        poll.stop();
        AAnswer(*dialog);
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    poll.start();
    limit.start(5000);
    R result = ACall();
    EXPECT_TRUE(answered) << "no modal dialog was shown";
    return result;
}

} // namespace UITests
