// The server control panel: lives in the notification area (the window shows with "-show", or at
// once where there is none) and serves the servers of the user it runs as.
#include "desktop/controlpanel/ServerForm.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // No display name, which the window's title would end with: the title is the server's state
    // alone ("Running", "Stopped"); the message boxes still say whose they are.
    SetMessageTitleSource([] { return QStringLiteral("Quorvane Server"); });
    TStyleUtils::InitTheme();
    SetUpStyle();
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    // Without a notification area closing the window ends the program; with one only Exit does.
    QApplication::setQuitOnLastWindowClosed(!tray);
    TSystemctlServiceManager services;
    TQuorvaneConfigForm form(services, tray);
    if (ShowsAtStart(QApplication::arguments().mid(1), tray)) form.show();
    return QApplication::exec();
}
