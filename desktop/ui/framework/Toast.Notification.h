// The notification centre of the desktop client: notifications and channels, the component the
// shell holds, and the base of the platform centre (Toast.DBus.Notification) it forwards to.
// Activations and permission answers travel as messages of the process (TNotificationMessages),
// which every centre receives while it lives.
//
// GUI thread only; nothing locks.
#pragma once

#include "desktop/ui/framework/Toast.Activator.h"

#include "Common/Common.SysUtils.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

enum class TRepeatInterval { None, Second, Minute, Hour, Day, Week, Weekday, Month, Quarter, Year, Era };
enum class TLockscreenVisibility { Public, Private, Secret };
enum class TImportance { None, Default, Min, Low, High };
enum class TAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

// One notification; copying copies every field.
class TNotification {
public:
    QString Launch;
    QString Image;
    // A new notification replaces a shown one of the same name.
    QString Name;
    QString Title;
    QString AlertBody;
    QString AlertAction;
    int32_t Number = 0;
    // Kept: notifications are shown when presented, never scheduled.
    TDateTime FireDate = NowUTC();
    bool EnableSound = true;
    QString SoundName;
    bool HasAction = false;
    TRepeatInterval RepeatInterval = TRepeatInterval::None;
    QString ChannelId;

    void Assign(const TNotification& ASource) { *this = ASource; }
};

// A channel of the model; the desktop's centre has none.
class TChannel {
public:
    QString Id;
    QString Title;
    QString Description;
    TLockscreenVisibility LockscreenVisibility = TLockscreenVisibility::Public;
    TImportance Importance = TImportance::Default;
    bool ShouldShowLights = false;
    bool ShouldVibrate = false;
    bool ShouldShowBadge = false;
    QString SoundName;

    void Assign(const TChannel& ASource) { *this = ASource; }
};

using TOnReceiveLocalNotification = std::function<void(QObject* Sender, const TNotification& ANotification)>;
using TOnPermissionRequestResult = std::function<void(QObject* Sender, bool AIsGranted)>;

// The messages of the process that the centres receive.
class TNotificationMessages : public QObject {
    Q_OBJECT
public:
    static TNotificationMessages& Instance();
signals:
    void LocalNotification(const TNotification& ANotification);
    void PermissionRequestResult(bool AIsGranted);
};

class TBaseNotificationCenter : public QObject {
    Q_OBJECT
public:
    TBaseNotificationCenter();
    ~TBaseNotificationCenter() override;

    TOnReceiveLocalNotification OnReceiveLocalNotification;
    TOnPermissionRequestResult OnPermissionRequestResult;

    virtual void DoPlatformInitialize(const QString& AApplicationName) { (void)AApplicationName; }
    virtual void DoRequestPermission() = 0;
    virtual TAuthorizationStatus DoAuthorizationStatus() = 0;
    virtual void DoScheduleNotification(const TNotification& ANotification) = 0;
    virtual void DoPresentNotification(const TNotification& ANotification) = 0;
    virtual void DoCancelNotification(const QString& AName) = 0;
    virtual void DoCancelNotification(const TNotification& ANotification) = 0;
    virtual void DoCancelAllNotifications() = 0;
    virtual void DoCreateOrUpdateChannel(const TChannel& AChannel) { (void)AChannel; }
    virtual void DoDeleteChannel(const QString& AChannelId) { (void)AChannelId; }
    virtual void DoGetAllChannels(QList<TChannel>& AChannels) { (void)AChannels; }
    virtual void DoSetIconBadgeNumber(int32_t ACount) = 0;
    virtual int32_t DoGetIconBadgeNumber() = 0;
    virtual void DoResetIconBadgeNumber() = 0;
    virtual void DoReceiveLocalNotification(const TNotification& ANotification);
    virtual void DoReceivePermissionRequestResult(bool AIsGranted);
    virtual void DoLoaded() {}

    // Sends the permission answer to every centre.
    static void NotifyPermissionRequestResult(bool AIsGranted);
};

class TPlatformNotificationCenter : public TBaseNotificationCenter {
    Q_OBJECT
public:
    // The desktop's centre when the session bus has a notification service; none otherwise (and
    // from then on). Lives until the process ends.
    static TPlatformNotificationCenter* GetInstance();
};

// The component: forwards to the platform centre when there is one, else does nothing and
// answers none, 0 or false.
class TCustomNotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit TCustomNotificationCenter(QObject* AOwner = nullptr);
    // Stops the activator.
    ~TCustomNotificationCenter() override;

    TOnReceiveLocalNotification OnReceiveLocalNotification;
    TOnPermissionRequestResult OnPermissionRequestResult;

    bool Supported() const { return FPlatformNotificationCenter != nullptr; }
    void PlatformInitialize(const QString& AApplicationName = QString());
    std::unique_ptr<TNotification> CreateNotification();
    std::unique_ptr<TNotification> CreateNotification(const QString& AName, const QString& AAlertBody,
                                                      TDateTime AFireDate);
    std::unique_ptr<TChannel> CreateChannel();
    std::unique_ptr<TChannel> CreateChannel(const QString& AId, const QString& ATitle,
                                            const QString& ADescription);
    void PresentNotification(const TNotification& ANotification);
    void ScheduleNotification(const TNotification& ANotification);
    void CancelNotification(const QString& AName);
    void CancelAll();
    void RequestPermission();
    TAuthorizationStatus AuthorizationStatus();
    // Both raise "Invalid argument" for none.
    void CreateOrUpdateChannel(const TChannel* AChannel);
    void DeleteChannel(const QString& AChannelId);
    void GetAllChannels(QList<TChannel>* AChannels);
    int32_t ApplicationIconBadgeNumber();
    void SetApplicationIconBadgeNumber(int32_t AValue);
    // Activations of the shown notifications go to the handler from now on.
    void OnToastActivated(TToastActivatedEvent AHandler);
    void Loaded();

private:
    TPlatformNotificationCenter* FPlatformNotificationCenter;
};

using TNotificationCenter = TCustomNotificationCenter;
