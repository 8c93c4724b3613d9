// What the viewer tests share: pictures written with QImage in a folder of the test's own, and the
// image viewer library loaded from "viewers/" beside the tests as the file view loads it.
#pragma once

#include "ui/UI.PluginInterface.h"

#include "Client/model/Client.FileViewers.h"

#include "Common/Common.Environment.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace ViewersTests {

// A picture of that size in the folder: a left half of one colour and a right half of another, so
// that a grab shows how it is scaled.
inline QString Picture(const QTemporaryDir& AFolder, const QString& AName, int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    for (int y = 0; y < AHeight; ++y)
        for (int x = AWidth / 2; x < AWidth; ++x)
            image.setPixelColor(x, y, QColor(230, 160, 40));
    const QString path = AFolder.filePath(AName);
    EXPECT_TRUE(image.save(path)) << AName.toStdString();
    return path;
}

inline QString FileWith(const QTemporaryDir& AFolder, const QString& AName, const QByteArray& ABytes) {
    const QString path = AFolder.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
}

// The viewer library's CreateViewer, the library loaded once for the process.
inline TCreateViewerFunction ImageViewerExport() {
    static void* handle =
        ::dlopen(QFile::encodeName(Environment().fAppDir + QStringLiteral("viewers/quorvane.viewer.image.so"))
                     .constData(),
                 RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    return handle ? reinterpret_cast<TCreateViewerFunction>(::dlsym(handle, "CreateViewer")) : nullptr;
}

// The parts of a viewer made in the host, found by their names.
inline QWidget* Panel(QWidget& AHost) {
    return AHost.findChild<QWidget*>(QStringLiteral("TImageFileViewer"));
}
inline QWidget* ImageOf(QWidget& AHost) {
    return AHost.findChild<QWidget*>(QStringLiteral("Image"));
}
inline QScrollArea* ScrollBoxOf(QWidget& AHost) {
    return AHost.findChild<QScrollArea*>(QStringLiteral("ScrollBox"));
}
inline QToolBar* ToolBarOf(QWidget& AHost) {
    return AHost.findChild<QToolBar*>(QStringLiteral("ToolBar"));
}

} // namespace ViewersTests
