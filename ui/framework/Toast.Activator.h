// What a click on one of the client's notifications starts. Here no program is started for a
// click: the running client listens for the notification service's ActionInvoked signal while the
// activator is started, and hands each activation of a notification it showed to the handler
// with the application's id and the notification's launch text. Clicks on other programs'
// notifications, and clicks while the activator is stopped, reach nobody.
//
// GUI thread only: the bus delivers its signals there.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// The application id handed to every activation.
inline constexpr char16_t AppId[] = u"Quorvane";

using TToastActivatedEvent = std::function<void(const QString& appUserModelId, const QString& Arguments)>;

// The activator of the running process: the handler and the launch texts of the shown
// notifications, by the service's notification id.
class TToastActivator : public QObject {
    Q_OBJECT
public:
    static TToastActivator& Instance();

    // The notification centre records what each shown notification gives back when activated.
    void Remember(uint32_t AId, const QString& ALaunch) { fLaunches.insert(AId, ALaunch); }
    void Forget(uint32_t AId) { fLaunches.remove(AId); }

    bool Start(TToastActivatedEvent AHandler);
    void Stop();
    bool Started() const { return fStarted; }
    // Calls the handler with the id and the arguments; a handler that raises is the handler's
    // failure alone.
    void Activate(const QString& AAppUserModelId, const QString& AArguments);

private slots:
    void ActionInvoked(uint AId, const QString& AActionKey);

private:
    TToastActivatedEvent fOnActivated;
    QHash<uint32_t, QString> fLaunches;
    bool fStarted = false;
};

// Keeps the handler and subscribes to the activations; true when the subscription stands (a
// second start keeps the first subscription and takes the new handler).
bool StartToastCOMServer(TToastActivatedEvent AHandler);
// Drops the subscription and the handler.
void StopToastCOMServer();
