// Where the tests' gallery pictures go: the guide's docs/screenshots/ only when
// QUORVANE_WRITE_GALLERY=1 is set (to renew the guide's pictures on purpose), otherwise "gallery/"
// beside the test program in the build folder, so that a test run changes no file of the checkout.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

inline QString GalleryFolder() {
    QString dir = qgetenv("QUORVANE_WRITE_GALLERY") == "1"
                            ? QStringLiteral(QUORVANE_SOURCE_DIR "/docs/screenshots")
                            : QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}
