// The server control panel: lists the server configurations of this user whose service is
// installed, edits the main keys of the selected one while its service is stopped, starts and stops
// the service, and shows the state messages of the user's server as balloons of its notification-
// area icon. GUI thread only.
#pragma once

#include "server/object/Server.ServiceManager.h"
#include "server/object/Server.StateBlock.h"
#include "desktop/ui/framework/Toast.Notification.h"
#include "desktop/ui/framework/UI.Form.h"

#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

// The service of a configuration: "" and "server" (letter case ignored) are the default
// instance's "QuorvaneServer", every other name the server's service name of that instance.
QString GetServiceName(const QString& AConfigName);
// Start and stop requests; true when the service manager accepted them.
bool StartServiceByName(IServiceManager& AServices, const QString& AMachine, const QString& AServiceName);
bool StopServiceByName(IServiceManager& AServices, const QString& AMachine, const QString& AServiceName);
// The window shows at start with the switch "show" ("-show" or "/show", its letter case as given),
// and always where there is no notification area to live in.
bool ShowsAtStart(const QStringList& AArguments, bool ATrayAvailable);

class TQuorvaneConfigForm : public TYRForm {
    Q_OBJECT
public:
    // ATray: a notification area exists; without one the window is the program, and closing it
    // ends the program.
    TQuorvaneConfigForm(IServiceManager& AServices, bool ATray, QWidget* AParent = nullptr);
    ~TQuorvaneConfigForm() override;

    void UpdateUI();
    void CheckForInterprocessMessage();
    void cmbConfigsChange();
    void btnSaveClick();
    void btnStartClick();
    void btnStopClick();
    void TrayMenuConfigureClick();
    void TrayMenuExitClick();
    // The balloon of the notification-area icon, 3000 ms; BaloonShown tells it in every case.
    void ShowBaloon(const QString& ATitle, const QString& AText, QSystemTrayIcon::MessageIcon AIcon);

    QComboBox* cmbConfigs;
    QTabWidget* PageControl;
    QWidget* tsNetwork;
    QWidget* tsSystemStorage;
    QWidget* tsMisc;
    QLineEdit* edSystemName;
    QLineEdit* edPort;
    QComboBox* cmbType;
    QLineEdit* edCert;
    QLineEdit* edCertRoot;
    QLineEdit* edCertKey;
    QLineEdit* edCertPassword;
    QLineEdit* edHTTPPort;
    QLineEdit* edHTTPSPort;
    QComboBox* cmbDatabaseType;
    QLineEdit* edDatabaseHost;
    QLineEdit* edDatabaseName;
    QLineEdit* edDatabaseUser;
    QLineEdit* edDatabasePassword;
    QLabel* lblDatabasePasswordCripted;
    QLineEdit* edDatabasePasswordCripted;
    QLineEdit* edArchiveRootDir;
    QLineEdit* edLoadBalancingHelpers;
    QLineEdit* edCommandReadAccess;
    QLineEdit* edCommandWriteAccess;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QPushButton* btnSave;
    // None without a notification area.
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenu;
    QAction* TrayMenuAbout;
    QAction* TrayMenuConfigure;
    QAction* TrayMenuStart;
    QAction* TrayMenuStop;
    QAction* TrayMenuExit;
    QTimer* Timer;

    // A start was asked for and no state message has come since.
    bool IsStarting = false;
    bool IsServiceRunning = false;
    // The user chose Exit.
    bool IsExiting = false;

    static constexpr int BaloonTimeoutMs = 3000;

signals:
    void BaloonShown(const QString& ATitle, const QString& AText, QSystemTrayIcon::MessageIcon AIcon);

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    IServiceManager& fServices;
    // The server's state block, mapped once it exists.
    TStateBlockReader fStateBlock;
    // The user changed the database password since the file was loaded.
    bool fDatabasePasswordEdited = false;
    // The desktop's notifications, made at the first balloon that has no notification area.
    std::unique_ptr<TCustomNotificationCenter> fNotifications;

    void BuildForm();
    void FillConfigs();
    void edDatabasePasswordChange();
    // Start or stop of the selected configuration's service, then UpdateUI.
    void RequestService(bool AStart);
    void TrayIconActivated(QSystemTrayIcon::ActivationReason AReason);
    QString ConfigFile() const;
};
