// The desktop's notification centre: desktop notifications over the session bus
// (org.freedesktop.Notifications).
#include "desktop/ui/framework/Toast.DBus.Notification.h"

#include "Common/Common.Environment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

const QString SService = QStringLiteral("org.freedesktop.Notifications");
const QString SPath = QStringLiteral("/org/freedesktop/Notifications");
const QString SInterface = QStringLiteral("org.freedesktop.Notifications");
// The service's reason for a notification the user dismissed.
constexpr uint SReasonDismissed = 2;

QPointer<TNotificationCenterDBus> GInstance;
bool GCreationAllowed = true;

// The local file an image address names; empty for anything else.
QString LocalImageFile(const QString& AImage) {
    const QUrl url(AImage);
    const QString path = url.isLocalFile() ? url.toLocalFile() : AImage;
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() ? info.absoluteFilePath() : QString();
}

// The centre's own copy of a local image; empty when the image is no local file or the copy fails.
QString CopyImage(const QString& AImage) {
    const QString source = LocalImageFile(AImage);
    if (source.isEmpty()) return QString();
    const QString suffix = QFileInfo(source).suffix();
    const QString copy = Environment().TemporaryFile(QStringLiteral("toast-"),
                                                     suffix.isEmpty() ? QStringLiteral("img") : suffix);
    return QFile::copy(source, copy) ? copy : QString();
}

} // namespace

TPlatformNotificationCenter* TPlatformNotificationCenter::GetInstance() {
    return TNotificationCenterDBus::GetNotificationCenter();
}

// ---------------------------------------------------------------------------------------------
// TNotificationDBus

TNotificationDBus::TNotificationDBus(const TNotification& ANotification, QString AImageFile)
    : FNotification(ANotification), FImageFile(std::move(AImageFile)) {}

TNotificationDBus::~TNotificationDBus() {
    if (FId != 0) TToastActivator::Instance().Forget(FId);
    if (!FImageFile.isEmpty()) QFile::remove(FImageFile);
}

// ---------------------------------------------------------------------------------------------
// TNotificationCenterDBus

TNotificationCenterDBus* TNotificationCenterDBus::GetNotificationCenter() {
    if (GInstance || !GCreationAllowed) return GInstance;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names || !names->isServiceRegistered(SService).value()) {
        GCreationAllowed = false;
        return nullptr;
    }
    // The application object owns it, so it goes (its images with it) before the bus does.
    GInstance = new TNotificationCenterDBus();
    return GInstance;
}

TNotificationCenterDBus::TNotificationCenterDBus() {
    setParent(QCoreApplication::instance());
    FApplicationName = Environment().fApplicationFileName;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(QString(), SPath, SInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
    bus.connect(QString(), SPath, SInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(ActionInvoked(uint, QString)));
}

TNotificationCenterDBus::~TNotificationCenterDBus() = default;

void TNotificationCenterDBus::DoPlatformInitialize(const QString& AApplicationName) {
    if (FPlatformInitialized) return;
    if (!AApplicationName.isEmpty()) FApplicationName = AApplicationName;
    FPlatformInitialized = true;
}

void TNotificationCenterDBus::DoRequestPermission() {
    NotifyPermissionRequestResult(true);
}

void TNotificationCenterDBus::DoPresentNotification(const TNotification& ANotification) {
    DoPlatformInitialize(QString());
    DoCancelNotification(ANotification.Name);

    const QString imageFile = CopyImage(ANotification.Image);
    auto shown = std::make_unique<TNotificationDBus>(ANotification, imageFile);
    // The one-text forms carry the title followed by the body (one of them is empty).
    const bool twoTexts = !ANotification.Title.isEmpty() && !ANotification.AlertBody.isEmpty();
    const QString summary = twoTexts ? ANotification.Title : ANotification.Title + ANotification.AlertBody;
    const QString body = twoTexts ? ANotification.AlertBody : QString();
    QVariantMap hints;
    if (!imageFile.isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(imageFile).toString());
    else if (!ANotification.Image.isEmpty() && LocalImageFile(ANotification.Image).isEmpty())
        hints.insert(QStringLiteral("image-path"), ANotification.Image);
    if (!ANotification.EnableSound) hints.insert(QStringLiteral("suppress-sound"), true);
    // Whom a click starts when this process has gone (Toast.Activator.h).
    hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf16(SActivationName));

    QDBusMessage call = QDBusMessage::createMethodCall(SService, SPath, SInterface, QStringLiteral("Notify"));
    call << FApplicationName << uint(0) << QString() << summary << body
         << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw EOSError(reply.errorMessage().isEmpty()
                           ? QStringLiteral("The notification service did not answer")
                           : reply.errorMessage());
    shown->SetId(reply.arguments().constFirst().toUInt());
    TToastActivator::Instance().Remember(shown->Id(), ANotification.Launch);
    FNotifications[ANotification.Name] = std::move(shown);
}

void TNotificationCenterDBus::Close(uint32_t AId) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(SService, SPath, SInterface, QStringLiteral("CloseNotification"));
    call << uint(AId);
    // A service that has gone has nothing left to close.
    QDBusConnection::sessionBus().call(call, QDBus::Block);
}

void TNotificationCenterDBus::DoCancelNotification(const QString& AName) {
    const auto shown = FNotifications.find(AName);
    if (shown == FNotifications.end()) return;
    Close(shown->second->Id());
    FNotifications.erase(shown);
}

void TNotificationCenterDBus::DoCancelAllNotifications() {
    for (const auto& [name, shown] : FNotifications)
        Close(shown->Id());
    FNotifications.clear();
}

QStringList TNotificationCenterDBus::Names() const {
    QStringList names;
    for (const auto& entry : FNotifications)
        names << entry.first;
    return names;
}

std::map<QString, std::unique_ptr<TNotificationDBus>>::iterator
TNotificationCenterDBus::FindById(uint32_t AId) {
    return std::find_if(FNotifications.begin(), FNotifications.end(),
                        [&](const auto& AEntry) { return AEntry.second->Id() == AId; });
}

void TNotificationCenterDBus::NotificationClosed(uint AId, uint AReason) {
    if (AReason != SReasonDismissed) return;
    const auto shown = FindById(AId);
    if (shown != FNotifications.end()) FNotifications.erase(shown);
}

void TNotificationCenterDBus::ActionInvoked(uint AId, const QString&) {
    const auto shown = FindById(AId);
    if (shown == FNotifications.end()) return;
    // A copy: a handler may cancel the notification it receives.
    const TNotification notification = shown->second->Notification();
    emit TNotificationMessages::Instance().LocalNotification(notification);
}

#include "moc_Toast.DBus.Notification.cpp"
