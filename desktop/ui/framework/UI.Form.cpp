// The base form of the desktop client's own dialogs.
#include "desktop/ui/framework/UI.Form.h"

#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// Construction only passes the parent on; placing is a separate call that uses the window's size
// at that moment, so later resizing leaves it off centre.
TYRForm::TYRForm(QWidget* AParent) : QDialog(AParent) {}

void TYRForm::CentreOnSettingsMonitor() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return;
    int index = V2Int(SettingsUI()->ValueDefault(QStringLiteral("MonitorNum"), 0), 0);
    if (index < 0 || index >= screens.size()) index = 0;
    const QRect monitor = screens[index]->geometry();
    // An 800 wide window on a 1920 wide monitor starting at x = 1920 goes to 1920 + 560 = 2480.
    move(monitor.x() + std::max(0, (monitor.width() - width()) / 2),
         monitor.y() + std::max(0, (monitor.height() - height()) / 2));
}
