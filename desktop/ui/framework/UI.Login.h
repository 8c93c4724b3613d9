// The desktop client's login window: server, port, user name and password; it logs the client in
// itself, keeps a history of servers with the port last used on each, and can remember the login
// on this computer. In the re-authentication mode it only asks for the password of the user who is
// logged in and leaves the comparison to the caller.
//
// The remembered login is a login token (Common.Crypto) made with the user's own key: 32 random
// bytes in Quorvane/login.key of the user's configuration folder, readable by the user only, made
// on first use. A token that does not decode with that key fills nothing. The password lives in
// the dialog's field and box only; it is never written or logged. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class TApplication;
class TApplications;
class TSettings;
class TVisualPanel;
class TYRClient;

// The remembered login's token: the credential itself when it is a token the server issued, else
// a new one that the server issues to the client's login for TLoginDlg::TokenValidity minutes.
// Empty (and logged) when the server issues none.
QString RememberedLoginToken(TYRClient& AClient, const QString& ACredential);
// Empties "server.logintoken" of the login settings when it holds a token of an older form (one
// that carried the password) and removes the older forms' key file.
void ForgetOlderRememberedLogin(TSettings* ALogin);

// Fetches every file and folder of every app of the opened set into that app's cache folder; a file
// (or a folder's listing) that fails is skipped, the others and the next apps still come. AOnApp
// hears each app before its files. Runs on any one thread that the set's session may serve.
void RetrieveAppFiles(TApplications& AApps, const std::function<void(TApplication*)>& AOnApp);

class TLoginDlg : public TYRForm {
    Q_OBJECT
public:
    static constexpr int DefaultPort = 8090;
    // Minutes a remembered login is valid (15 days).
    static constexpr int TokenValidity = 21600;
    static inline const QString ApplicationType = QStringLiteral("quor.vane.cv");

    TLoginDlg(TYRClient* AClient, bool AAsAppWindow);

    QString Server() const { return fServer; }
    void SetServer(const QString& AValue);
    int Port() const { return fPort; }
    void SetPort(int AValue);
    QString UserName() const { return fUserName; }
    void SetUserName(const QString& AValue);
    QString Password() const { return fPassword; }
    void SetPassword(const QString& AValue);
    bool RememberMe() const { return fRememberMe; }
    void SetRememberMe(bool AValue);
    bool ReauthenticateMode() const { return fReauthenticateMode; }
    void SetReauthenticateMode(bool AValue);
    int LogCount() const { return fLogCount; }

    // One login attempt with the values in the boxes.
    bool CheckUser();
    // Downloads the files of every app into the local cache (developer mode).
    void DownloadApps();
    // The "Login" store of the application settings.
    static TSettings* LoginSettings();
    // Centres the window on the monitor of "MonitorNum" of the UI settings.
    void LoadWindowPosition();
    // The server history, newest first.
    QStringList History() const;

    void btnOKClick();

    TVisualPanel* jgHeader;
    QLabel* lblVersionText;
    QLabel* lblLoginObject;
    TVisualPanel* pnlUserDetails;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QAction* actShowPassword;
    QCheckBox* cbRememberMe;
    QLabel* lblSavePwd;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnServerDetails;
    TVisualPanel* pnlServerDetails;
    QComboBox* edtZevDocServer;
    QLineEdit* edtZevDocServerPort;
    TVisualPanel* pnlStatus;
    QLabel* lblStatus;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void edtZevDocServerChange(const QString& AText);
    void ToggleServerDetails();
    void ToggleShowPassword();
    void UpdateShowPassword();
    void UpdateCaption();
    // The trimmed server first and once in the history, and in the box.
    void MoveServerToTop();
    void StoreLogin();
    void Relayout();

    TYRClient* fClient;
    QString fServer;
    int fPort = DefaultPort;
    QString fUserName;
    QString fPassword;
    bool fRememberMe = false;
    int fLogCount = 0;
    int fMaxLoginAttempCount = 5;
    bool fReauthenticateMode = false;
    bool fAsAppWindow;
    bool fLoading = true;
    bool fPasswordShown = false;
};
