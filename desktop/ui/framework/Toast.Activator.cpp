// What a click on one of the client's notifications starts.
#include "desktop/ui/framework/Toast.Activator.h"

#include "Common/Common.Environment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString SPath = QStringLiteral("/org/freedesktop/Notifications");
const QString SInterface = QStringLiteral("org.freedesktop.Notifications");
// The key of the action a click on the notification's body invokes.
const QString SDefaultAction = QStringLiteral("default");

// The program as one argument of an Exec line: in double quotes, with the characters that are
// special inside them escaped by a backslash.
QString QuotedProgram(const QString& AProgram) {
    static const QRegularExpression special(QStringLiteral("([\"`$\\\\])"));
    return u'"' + QString(AProgram).replace(special, QStringLiteral("\\\\1")) + u'"';
}

// Writes the text unless the file holds it already.
void WriteWhenDifferent(const QString& APath, const QString& AText) {
    const QByteArray bytes = AText.toUtf8();
    QFile current(APath);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return;
    current.close();
    QDir().mkpath(QFileInfo(APath).path());
    QSaveFile file(APath);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TApplicationActivation

void TApplicationActivation::Activate(const QVariantMap&) {
    TToastActivator::Instance().Activate(QString::fromUtf16(AppId), QString());
}

void TApplicationActivation::Open(const QStringList&, const QVariantMap&) {}

void TApplicationActivation::ActivateAction(const QString& AAction, const QVariantList& AParameter,
                                            const QVariantMap&) {
    if (AAction != QString::fromUtf16(SNotificationAction) || AParameter.size() > 1) {
        if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such action: ") + AAction);
        return;
    }
    QVariant launch = AParameter.value(0);
    if (launch.canConvert<QDBusVariant>()) launch = launch.value<QDBusVariant>().variant();
    TToastActivator::Instance().Activate(QString::fromUtf16(AppId), launch.toString());
}

// ---------------------------------------------------------------------------------------------
// TToastActivator

TToastActivator& TToastActivator::Instance() {
    static TToastActivator activator;
    return activator;
}

QString TToastActivator::ServiceFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services/") +
           QString::fromUtf16(SActivationName) + QStringLiteral(".service");
}

QString TToastActivator::DesktopEntryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/") +
           QString::fromUtf16(SActivationName) + QStringLiteral(".desktop");
}

QString TToastActivator::ServiceFileText(const QString& AProgram) {
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
        .arg(QString::fromUtf16(SActivationName), QuotedProgram(AProgram));
}

QString TToastActivator::DesktopEntryText(const QString& AProgram) {
    // A string value of a desktop entry escapes its backslashes once more.
    QString exec = QuotedProgram(AProgram);
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvane\nExec=%1\nTerminal=false\n"
                          "DBusActivatable=true\nNoDisplay=true\n")
        .arg(exec);
}

void TToastActivator::RegisterActivation() {
    const QString program = Environment().fApplicationFileName;
    WriteWhenDifferent(ServiceFile(), ServiceFileText(program));
    WriteWhenDifferent(DesktopEntryFile(), DesktopEntryText(program));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (fNameOwned || !bus.isConnected()) return;
    const QString path = QString::fromUtf16(SActivationPath);
    if (!bus.registerObject(path, &fActivation, QDBusConnection::ExportScriptableSlots)) return;
    fNameOwned = bus.registerService(QString::fromUtf16(SActivationName));
    if (!fNameOwned) bus.unregisterObject(path);
}

void TToastActivator::UnregisterActivation() {
    if (!fNameOwned) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromUtf16(SActivationName));
    bus.unregisterObject(QString::fromUtf16(SActivationPath));
    fNameOwned = false;
}

bool TToastActivator::Start(TToastActivatedEvent AHandler) {
    fOnActivated = std::move(AHandler);
    RegisterActivation();
    if (fStarted) return true;
    // Any sender: the service's unique name may change when it restarts.
    fStarted =
        QDBusConnection::sessionBus().connect(QString(), SPath, SInterface, QStringLiteral("ActionInvoked"),
                                              this, SLOT(ActionInvoked(uint, QString)));
    return fStarted;
}

void TToastActivator::Stop() {
    if (fStarted)
        QDBusConnection::sessionBus().disconnect(QString(), SPath, SInterface,
                                                 QStringLiteral("ActionInvoked"), this,
                                                 SLOT(ActionInvoked(uint, QString)));
    fStarted = false;
    UnregisterActivation();
    fOnActivated = {};
}

void TToastActivator::Activate(const QString& AAppUserModelId, const QString& AArguments) {
    if (!fOnActivated) return;
    try {
        fOnActivated(AAppUserModelId, AArguments);
    } catch (...) {
        // An activation that fails ends there; the service is not told.
    }
}

void TToastActivator::ActionInvoked(uint AId, const QString& AActionKey) {
    const auto launch = fLaunches.constFind(AId);
    if (launch == fLaunches.constEnd() || AActionKey != SDefaultAction) return;
    Activate(QString::fromUtf16(AppId), *launch);
}

bool StartToastCOMServer(TToastActivatedEvent AHandler) {
    return TToastActivator::Instance().Start(std::move(AHandler));
}

void StopToastCOMServer() {
    TToastActivator::Instance().Stop();
}

#include "moc_Toast.Activator.cpp"
