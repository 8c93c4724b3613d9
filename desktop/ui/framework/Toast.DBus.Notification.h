// The desktop's notification centre: desktop notifications over the session bus
// (org.freedesktop.Notifications). One notification of the service per shown name; a title and a
// body go as summary and body, a title or a body alone as the summary; a local image is copied
// into a file of the centre's own that lives as long as the notification, because the service
// reads it after the caller may have removed its own. A notification the user dismissed (reason
// 2 of NotificationClosed) leaves the centre; one that expired or was closed by a call stays
// registered until it is cancelled or replaced.
//
// GUI thread only: the bus delivers its signals there.
#pragma once

#include "desktop/ui/framework/Toast.Notification.h"

#include <QString>

#include <map>
#include <memory>

// One shown notification: its copy, the service's id and the centre's copy of its image.
class TNotificationDBus {
public:
    TNotificationDBus(const TNotification& ANotification, QString AImageFile);
    ~TNotificationDBus();
    TNotificationDBus(const TNotificationDBus&) = delete;
    TNotificationDBus& operator=(const TNotificationDBus&) = delete;

    const TNotification& Notification() const { return FNotification; }
    uint32_t Id() const { return FId; }
    void SetId(uint32_t AId) { FId = AId; }

private:
    TNotification FNotification;
    QString FImageFile;
    uint32_t FId = 0;
};

class TNotificationCenterDBus : public TPlatformNotificationCenter {
    Q_OBJECT
public:
    // The centre of the process, made on the first call when the bus has the notification
    // service; none when it has not, and none from then on.
    static TNotificationCenterDBus* GetNotificationCenter();
    ~TNotificationCenterDBus() override;

    void DoPlatformInitialize(const QString& AApplicationName) override;
    void DoRequestPermission() override;
    TAuthorizationStatus DoAuthorizationStatus() override { return TAuthorizationStatus::Authorized; }
    void DoScheduleNotification(const TNotification&) override {}
    // Raises EOSError when the service refuses the notification.
    void DoPresentNotification(const TNotification& ANotification) override;
    void DoCancelNotification(const QString& AName) override;
    void DoCancelNotification(const TNotification& ANotification) override {
        DoCancelNotification(ANotification.Name);
    }
    void DoCancelAllNotifications() override;
    void DoSetIconBadgeNumber(int32_t) override {}
    int32_t DoGetIconBadgeNumber() override { return 0; }
    void DoResetIconBadgeNumber() override {}

    // The names of the registered notifications, in name order.
    QStringList Names() const;
    const QString& ApplicationName() const { return FApplicationName; }

private slots:
    void NotificationClosed(uint AId, uint AReason);
    void ActionInvoked(uint AId, const QString& AActionKey);

private:
    TNotificationCenterDBus();
    void Close(uint32_t AId);
    std::map<QString, std::unique_ptr<TNotificationDBus>>::iterator FindById(uint32_t AId);

    std::map<QString, std::unique_ptr<TNotificationDBus>> FNotifications;
    bool FPlatformInitialized = false;
    QString FApplicationName;
};
