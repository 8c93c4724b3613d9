// The borderless window shown while the desktop logs in with a remembered login: the user and the
// server, and in developer mode the download of every app's files before the main window starts
// (on a thread of its own, while the GUI thread keeps the window painted). GUI thread only but for
// the download.
#pragma once

#include "desktop/ui/framework/UI.Form.h"

#include <QString>

#include <cstdint>

class QLabel;
class TYRClient;

class TSplash : public TYRForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 638;
    static constexpr int ClientHeight = 398;

    explicit TSplash(bool AAsAppWindow);

    QString Server() const { return fServer; }
    void SetServer(const QString& AValue) { fServer = AValue; }
    int32_t Port() const { return fPort; }
    void SetPort(int32_t AValue) { fPort = AValue; }
    QString UserName() const { return fUserName; }
    void SetUserName(const QString& AValue) { fUserName = AValue; }

    // Retrieves every file and folder of every app's document files; a file that fails is
    // skipped. Returns when all are done.
    void DownloadApps(TYRClient* AClient);

    QLabel* imgLogo;
    QLabel* lblLoginObject;
    QLabel* lblStatusTop;
    QLabel* lblStatus;
    QLabel* lblDeveloperMode;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    bool fAsAppWindow;
    QString fServer;
    int32_t fPort = 0;
    QString fUserName;
};
