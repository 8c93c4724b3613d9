// The base form of the desktop client's own dialogs.
#pragma once

#include <QDialog>

class TYRForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool ApplicationWindow READ ApplicationWindow WRITE SetApplicationWindow)
public:
    explicit TYRForm(QWidget* AParent = nullptr);

    // Kept for the forms that ask for a taskbar button of their own; nothing of the program sets
    // it, and the window manager decides such buttons here.
    bool ApplicationWindow() const { return fApplicationWindow; }
    void SetApplicationWindow(bool AValue) { fApplicationWindow = AValue; }

    // Centres the window on the monitor "MonitorNum" of the UI settings (the first when there is
    // no such monitor), left and top at least the monitor's own.
    void CentreOnSettingsMonitor();

private:
    bool fApplicationWindow = false;
};
