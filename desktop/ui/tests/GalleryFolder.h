// Where the tests' gallery pictures go: the guide's docs/screenshots/ only when
// QUORVANE_WRITE_GALLERY=1 is set (to renew the guide's pictures on purpose), otherwise "gallery/"
// beside the test program in the build folder, so that a test run changes no file of the checkout.
// A picture is saved only after it shows what a gallery picture must: more than one flat colour,
// and in the dark style another picture than the light one of the same name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

inline QString GalleryFolder() {
    QString dir = qgetenv("QUORVANE_WRITE_GALLERY") == "1"
                            ? QStringLiteral(QUORVANE_SOURCE_DIR "/docs/screenshots")
                            : QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}

// The distinct colours on a grid of at most 64 by 64 points over the picture.
inline qsizetype GallerySampledColours(const QImage& AImage) {
    QSet<QRgb> colours;
    const int stepX = std::max(1, AImage.width() / 64);
    const int stepY = std::max(1, AImage.height() / 64);
    for (int y = stepY / 2; y < AImage.height(); y += stepY)
        for (int x = stepX / 2; x < AImage.width(); x += stepX) colours.insert(AImage.pixel(x, y));
    return colours.size();
}

// Checks the picture <name>-<light|dark>.png and saves it into the gallery folder. A picture of
// one flat colour is a widget that painted nothing or a window not yet drawn; a dark picture equal
// to the light one of its name is a style that did not take effect. Both fail the test.
inline void SaveGalleryPicture(const QImage& AImage, const QString& AName, bool ADark) {
    static QHash<QString, QImage> lightPictures;
    const std::string name = AName.toStdString();
    ASSERT_FALSE(AImage.isNull()) << name << ": no picture";
    EXPECT_GE(GallerySampledColours(AImage), 3) << name << ": the picture is one flat colour";
    if (!ADark) {
        lightPictures.insert(AName, AImage);
    } else if (const auto light = lightPictures.constFind(AName); light != lightPictures.cend()) {
        EXPECT_NE(*light, AImage) << name << ": the dark picture is the light one";
    }
    const QString file =
        GalleryFolder() + u'/' + AName + (ADark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    EXPECT_TRUE(AImage.save(file)) << file.toStdString();
}
