// The installation of a package folder on a running server through a logged-in model session:
// the folder's own tree is checked and loaded in install mode (which writes nothing to the
// server), then each class is saved, attached to the system storage with its tables made and given
// the records that travel with it, and the apps are saved with their files in one transaction.
// What a failure leaves is taken back: the transaction rolls back (the server removes the files it
// archived for it), and each class written before goes again (its tables with it) or gets its
// earlier definition and columns back. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class TSession;

struct TInstallOptions {
    // The storage that a new class is attached to.
    QString Storage = QStringLiteral("SYSTEM");
    // A class or app the server has already is updated instead of refusing the package.
    bool Update = false;
    // No file of the package may be larger.
    int64_t MaxFileSize = int64_t{100} * 1024 * 1024;
};

// How deep a package's folders may nest below it, and how many files and folders it may hold.
inline constexpr int32_t SPackageMaxDepth = 32;
inline constexpr int32_t SPackageMaxEntries = 10000;

struct TInstallResult {
    // One line per class and app installed, in package order.
    QStringList Lines;
    // Empty when everything was installed.
    QString Error;
};

// Installs the package of AFolder. A folder without a package, an entry of its tree that is no
// regular file or folder (a symbolic link above all), a file above the size limit, a tree past its
// depth or count limit, a class without its definition, and (unless updating) a class or an app
// whose name the server already knows stop the installation before anything is written. Updating,
// an app must keep its ID; its files are replaced as a new version; a class whose definition,
// script and layout are unchanged is kept, a changed one is saved and its table altered, and a
// table that the alteration leaves unfit refuses the package. A failure later names the class or
// app it stopped at, and nothing of the package stays on the server.
TInstallResult InstallPackage(TSession& ASession, const QString& AFolder,
                              const TInstallOptions& AOptions = {});
