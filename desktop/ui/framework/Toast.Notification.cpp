// The notification centre of the desktop client: notifications and channels, the component the
// shell holds, and the base of the platform centre (Toast.DBus.Notification) it forwards to.
#include "desktop/ui/framework/Toast.Notification.h"

namespace {

// The handlers run from the bus's signals inside the event loop: what they raise ends with them.
template <class F> void Quietly(F&& AHandler) {
    try {
        AHandler();
    } catch (...) {
    }
}

} // namespace

TNotificationMessages& TNotificationMessages::Instance() {
    static TNotificationMessages messages;
    return messages;
}

// ---------------------------------------------------------------------------------------------
// TBaseNotificationCenter

TBaseNotificationCenter::TBaseNotificationCenter() {
    connect(&TNotificationMessages::Instance(), &TNotificationMessages::LocalNotification, this,
            [this](const TNotification& ANotification) { DoReceiveLocalNotification(ANotification); });
    connect(&TNotificationMessages::Instance(), &TNotificationMessages::PermissionRequestResult, this,
            [this](bool AIsGranted) { DoReceivePermissionRequestResult(AIsGranted); });
}

TBaseNotificationCenter::~TBaseNotificationCenter() = default;

void TBaseNotificationCenter::DoReceiveLocalNotification(const TNotification& ANotification) {
    if (OnReceiveLocalNotification) Quietly([&] { OnReceiveLocalNotification(this, ANotification); });
}

void TBaseNotificationCenter::DoReceivePermissionRequestResult(bool AIsGranted) {
    if (OnPermissionRequestResult) Quietly([&] { OnPermissionRequestResult(this, AIsGranted); });
}

void TBaseNotificationCenter::NotifyPermissionRequestResult(bool AIsGranted) {
    emit TNotificationMessages::Instance().PermissionRequestResult(AIsGranted);
}

// ---------------------------------------------------------------------------------------------
// TCustomNotificationCenter

TCustomNotificationCenter::TCustomNotificationCenter(QObject* AOwner)
    : QObject(AOwner), FPlatformNotificationCenter(TPlatformNotificationCenter::GetInstance()) {
    connect(&TNotificationMessages::Instance(), &TNotificationMessages::LocalNotification, this,
            [this](const TNotification& ANotification) {
                if (OnReceiveLocalNotification)
                    Quietly([&] { OnReceiveLocalNotification(this, ANotification); });
            });
    connect(&TNotificationMessages::Instance(), &TNotificationMessages::PermissionRequestResult, this,
            [this](bool AIsGranted) {
                if (OnPermissionRequestResult) Quietly([&] { OnPermissionRequestResult(this, AIsGranted); });
            });
}

TCustomNotificationCenter::~TCustomNotificationCenter() {
    StopToastCOMServer();
}

void TCustomNotificationCenter::PlatformInitialize(const QString& AApplicationName) {
    if (Supported()) FPlatformNotificationCenter->DoPlatformInitialize(AApplicationName);
}

std::unique_ptr<TNotification> TCustomNotificationCenter::CreateNotification() {
    return Supported() ? std::make_unique<TNotification>() : nullptr;
}

std::unique_ptr<TNotification> TCustomNotificationCenter::CreateNotification(const QString& AName,
                                                                             const QString& AAlertBody,
                                                                             TDateTime AFireDate) {
    std::unique_ptr<TNotification> notification = CreateNotification();
    if (!notification) return nullptr;
    notification->Name = AName;
    notification->AlertBody = AAlertBody;
    notification->FireDate = AFireDate;
    return notification;
}

std::unique_ptr<TChannel> TCustomNotificationCenter::CreateChannel() {
    return Supported() ? std::make_unique<TChannel>() : nullptr;
}

std::unique_ptr<TChannel> TCustomNotificationCenter::CreateChannel(const QString& AId, const QString& ATitle,
                                                                   const QString& ADescription) {
    std::unique_ptr<TChannel> channel = CreateChannel();
    if (!channel) return nullptr;
    channel->Id = AId;
    channel->Title = ATitle;
    channel->Description = ADescription;
    return channel;
}

void TCustomNotificationCenter::PresentNotification(const TNotification& ANotification) {
    if (Supported()) FPlatformNotificationCenter->DoPresentNotification(ANotification);
}

void TCustomNotificationCenter::ScheduleNotification(const TNotification& ANotification) {
    if (Supported()) FPlatformNotificationCenter->DoScheduleNotification(ANotification);
}

void TCustomNotificationCenter::CancelNotification(const QString& AName) {
    if (Supported()) FPlatformNotificationCenter->DoCancelNotification(AName);
}

void TCustomNotificationCenter::CancelAll() {
    if (Supported()) FPlatformNotificationCenter->DoCancelAllNotifications();
}

void TCustomNotificationCenter::RequestPermission() {
    if (Supported()) FPlatformNotificationCenter->DoRequestPermission();
}

TAuthorizationStatus TCustomNotificationCenter::AuthorizationStatus() {
    return Supported() ? FPlatformNotificationCenter->DoAuthorizationStatus()
                       : TAuthorizationStatus::NotDetermined;
}

void TCustomNotificationCenter::CreateOrUpdateChannel(const TChannel* AChannel) {
    if (!AChannel) throw EArgumentException(QStringLiteral("Invalid argument"));
    if (Supported()) FPlatformNotificationCenter->DoCreateOrUpdateChannel(*AChannel);
}

void TCustomNotificationCenter::DeleteChannel(const QString& AChannelId) {
    if (Supported()) FPlatformNotificationCenter->DoDeleteChannel(AChannelId);
}

void TCustomNotificationCenter::GetAllChannels(QList<TChannel>* AChannels) {
    if (!AChannels) throw EArgumentException(QStringLiteral("Invalid argument"));
    if (Supported()) FPlatformNotificationCenter->DoGetAllChannels(*AChannels);
}

int32_t TCustomNotificationCenter::ApplicationIconBadgeNumber() {
    return Supported() ? FPlatformNotificationCenter->DoGetIconBadgeNumber() : 0;
}

void TCustomNotificationCenter::SetApplicationIconBadgeNumber(int32_t AValue) {
    if (Supported()) FPlatformNotificationCenter->DoSetIconBadgeNumber(AValue);
}

void TCustomNotificationCenter::OnToastActivated(TToastActivatedEvent AHandler) {
    StartToastCOMServer(std::move(AHandler));
}

void TCustomNotificationCenter::Loaded() {
    if (Supported()) FPlatformNotificationCenter->DoLoaded();
}

#include "moc_Toast.Notification.cpp"
