// What the viewer tests share: pictures written with QImage in a folder of the test's own, and the
// image viewer library loaded from "viewers/" beside the tests as the file view loads it.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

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
    QString path = AFolder.filePath(AName);
    EXPECT_TRUE(image.save(path)) << AName.toStdString();
    return path;
}

inline QString FileWith(const QTemporaryDir& AFolder, const QString& AName, const QByteArray& ABytes) {
    QString path = AFolder.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
}

// Little-endian words and double words of the metafiles the tests write.
inline void Put16(QByteArray& ABytes, int AValue) {
    ABytes += char(AValue & 255);
    ABytes += char((AValue >> 8) & 255);
}
inline void Put32(QByteArray& ABytes, quint32 AValue) {
    Put16(ABytes, int(AValue & 0xFFFF));
    Put16(ABytes, int(AValue >> 16));
}
// A record of a WMF: its size in words, its function and its parameters.
inline void WmfRecord(QByteArray& ABytes, int AFunction, std::initializer_list<int> AParameters) {
    Put32(ABytes, quint32(3 + AParameters.size()));
    Put16(ABytes, AFunction);
    for (const int parameter : AParameters) Put16(ABytes, parameter);
}

// A WMF of 2000 x 1000 units, 1000 an inch when placeable: a green rectangle over the left half
// and a red ellipse in the right half, without outlines.
inline QByteArray Wmf(bool APlaceable) {
    QByteArray records;
    WmfRecord(records, 0x020B, {0, 0});           // window origin
    WmfRecord(records, 0x020C, {1000, 2000});     // window extent (y, x)
    WmfRecord(records, 0x02FC, {0, 0xFF00, 0, 0}); // solid brush, green (colour in two words)
    WmfRecord(records, 0x012D, {0});
    WmfRecord(records, 0x02FA, {5, 0, 0, 0, 0});  // a null pen
    WmfRecord(records, 0x012D, {1});
    WmfRecord(records, 0x041B, {1000, 1000, 0, 0}); // rectangle: bottom, right, top, left
    WmfRecord(records, 0x02FC, {0, 0x00FF, 0, 0}); // solid brush, red
    WmfRecord(records, 0x012D, {2});
    WmfRecord(records, 0x0418, {900, 1900, 100, 1100}); // ellipse
    WmfRecord(records, 0x0000, {});
    QByteArray wmf;
    if (APlaceable) {
        Put32(wmf, 0x9AC6CDD7);
        for (const int word : {0, 0, 0, 2000, 1000, 1000}) Put16(wmf, word);
        Put32(wmf, 0);
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2) sum ^= quint16(quint8(wmf[i]) | (quint8(wmf[i + 1]) << 8));
        Put16(wmf, sum);
    }
    Put16(wmf, 1);
    Put16(wmf, 9);
    Put16(wmf, 0x300);
    Put32(wmf, quint32((18 + records.size()) / 2));
    Put16(wmf, 3);
    Put32(wmf, 8);
    Put16(wmf, 0);
    return wmf + records;
}

// An EMF of 200 x 100 pixels with the same picture.
inline QByteArray Emf() {
    QByteArray records;
    const auto record = [&records](quint32 AType, std::initializer_list<quint32> AParameters) {
        Put32(records, AType);
        Put32(records, quint32(8 + 4 * AParameters.size()));
        for (const quint32 parameter : AParameters) Put32(records, parameter);
    };
    record(39, {1, 0, 0x00FF00, 0}); // brush 1, solid green
    record(37, {1});
    record(37, {0x80000008});       // the stock null pen
    record(43, {0, 0, 100, 100});   // rectangle
    record(39, {2, 0, 0x0000FF, 0}); // brush 2, solid red
    record(37, {2});
    record(42, {110, 10, 190, 90}); // ellipse
    record(14, {0, 16, 20});        // end of file
    QByteArray emf;
    Put32(emf, 1);
    Put32(emf, 108);
    for (const quint32 value : {0U, 0U, 200U, 100U, 0U, 0U, 5292U, 2646U}) Put32(emf, value);
    Put32(emf, 0x464D4520);
    Put32(emf, 0x10000);
    Put32(emf, quint32(108 + records.size()));
    Put32(emf, 9);
    Put16(emf, 3);
    Put16(emf, 0);
    for (const quint32 value : {0U, 0U, 0U, 1024U, 768U, 271U, 203U, 0U, 0U, 0U, 270933U, 203200U}) Put32(emf, value);
    return emf + records;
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
