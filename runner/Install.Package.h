// The installation of a package folder on a running server through a logged-in model session:
// the folder is loaded in install mode (which writes nothing to the server), then each class is
// saved, attached to the system storage with its tables made and given the records that travel
// with it, and each app is saved with its files. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

class TSession;

struct TInstallResult {
    // One line per class and app installed, in package order.
    QStringList Lines;
    // Empty when everything was installed.
    QString Error;
};

// Installs the package of AFolder. A folder without a package, a class without its definition,
// and a class or an app whose name the server already knows stop the installation before anything
// is written; a failure later names the class or app it stopped at.
TInstallResult InstallPackage(TSession& ASession, const QString& AFolder, const QString& AStorage = QStringLiteral("SYSTEM"));
