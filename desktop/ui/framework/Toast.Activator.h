// What a click on one of the client's notifications starts. While the activator is started, the
// running client listens for the notification service's ActionInvoked signal and hands each
// activation of a notification it showed to the handler with the application's id and the
// notification's launch text. It also owns the name "org.quorvane.Calvenor" on the session bus
// and serves org.freedesktop.Application there: ActivateAction("notification", [launch text])
// (what a notification service calls for a click, the notifications carry the name as their
// "desktop-entry") and Activate (an empty launch text) reach the same handler. Each start writes
// the bus's service file and the desktop entry for that name into the user's data folder
// (dbus-1/services/, applications/), both starting this program: a click on a notification of a
// stopped client starts it through the bus, and its first window takes the activation.
//
// GUI thread only: the bus delivers its signals and calls there.
#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The application id handed to every activation.
inline constexpr char16_t AppId[] = u"Quorvane";
// The client's name on the session bus, of its service file and of its desktop entry.
inline constexpr char16_t SActivationName[] = u"org.quorvane.Calvenor";
inline constexpr char16_t SActivationPath[] = u"/org/quorvane/Calvenor";
// The action of a notification's click.
inline constexpr char16_t SNotificationAction[] = u"notification";

using TToastActivatedEvent = std::function<void(const QString& appUserModelId, const QString& Arguments)>;

// The org.freedesktop.Application interface of the client on the bus.
class TApplicationActivation : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using QObject::QObject;

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& APlatformData);
    // Files are not opened through the bus: the call is answered and does nothing.
    Q_SCRIPTABLE void Open(const QStringList& AUris, const QVariantMap& APlatformData);
    // "notification" with the launch text as its one parameter; other actions are refused.
    Q_SCRIPTABLE void ActivateAction(const QString& AAction, const QVariantList& AParameter,
                                     const QVariantMap& APlatformData);
};

// The activator of the running process: the handler and the launch texts of the shown
// notifications, by the service's notification id.
class TToastActivator : public QObject {
    Q_OBJECT
public:
    static TToastActivator& Instance();

    // The notification centre records what each shown notification gives back when activated.
    void Remember(uint32_t AId, const QString& ALaunch) { fLaunches.insert(AId, ALaunch); }
    void Forget(uint32_t AId) { fLaunches.remove(AId); }

    // The service file and the desktop entry of the activation name, for this program.
    static QString ServiceFile();
    static QString DesktopEntryFile();
    static QString ServiceFileText(const QString& AProgram);
    static QString DesktopEntryText(const QString& AProgram);

    bool Start(TToastActivatedEvent AHandler);
    void Stop();
    bool Started() const { return fStarted; }
    // Calls the handler with the id and the arguments; a handler that raises is the handler's
    // failure alone.
    void Activate(const QString& AAppUserModelId, const QString& AArguments);

private slots:
    void ActionInvoked(uint AId, const QString& AActionKey);

private:
    // Writes the two files when they differ and takes the name on the bus (a second client leaves
    // it to the first).
    void RegisterActivation();
    void UnregisterActivation();

    TApplicationActivation fActivation;
    bool fNameOwned = false;
    TToastActivatedEvent fOnActivated;
    QHash<uint32_t, QString> fLaunches;
    bool fStarted = false;
};

// Keeps the handler and subscribes to the activations; true when the subscription stands (a
// second start keeps the first subscription and takes the new handler).
bool StartToastCOMServer(TToastActivatedEvent AHandler);
// Drops the subscription and the handler.
void StopToastCOMServer();
