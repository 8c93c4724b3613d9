#include "ui/framework/Toast.Activator.h"

#include <QDBusConnection>

namespace {

const QString SPath = QStringLiteral("/org/freedesktop/Notifications");
const QString SInterface = QStringLiteral("org.freedesktop.Notifications");
// The key of the action a click on the notification's body invokes.
const QString SDefaultAction = QStringLiteral("default");

} // namespace

TToastActivator& TToastActivator::Instance() {
    static TToastActivator activator;
    return activator;
}

bool TToastActivator::Start(TToastActivatedEvent AHandler) {
    fOnActivated = std::move(AHandler);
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
