// The image view's native: sources by kind, the kind's timing, failures and design mode, with
// addresses fetched from an HTTPS server of the test (icon names need a client's icons: the
// end-to-end case).
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/ui/framework/UI.UrlFetch.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "Common/Common.Utils.h"
#include "Common/tests/TestCertificates.h"
#include "Communication/tests/TestHttpServer.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using CalvenorView::TImage;
using TestCertificates::TTestCertificates;

namespace {

// Encodes a picture of one colour. The tests recognise a picture by its size, so each source gets
// a size of its own.
QByteArray Png(QSize ASize, QColor AColor) {
    QImage image(ASize, QImage::Format_ARGB32);
    image.fill(AColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the message of the exception that SetSource raises, or an empty string when it raises
// none.
QString Raised(TImage& AImage, const TVariant& ASource) {
    try {
        AImage.SetSource(ASource);
        return {};
    } catch (const Exception& E) {
        return E.Message();
    }
}

} // namespace

TEST(ViewImage, EachKindReadsItsSourceAndAFailedLoadKeepsThePicture) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    // The CA applies to all fetches of the process; with it the server's certificate is accepted.
    // It is cleared again at the end of the test.
    TUrlFetch::SetCAFile(certificates.CA);
    TestHttp::TTestHttpServer server(certificates.Leaf, certificates.LeafKey);
    const QByteArray served = Png(QSize(7, 3), Qt::green);
    server.Route("/p.png", TestHttp::TAnswer{200, served.toStdString(), {}});
    server.Route("/empty", TestHttp::TAnswer{200, "", {}});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Png(QSize(5, 4), Qt::blue));
    // Closing writes out the buffered bytes, so the image view finds the whole file.
    out.close();
    TImage image;
    EXPECT_EQ(image.ImageKind(), TImage::ikFile) << "a file until told otherwise";
    EXPECT_EQ(image.Picture().width(), 0);
    // A default QSize is invalid and stands here for "no picture". A number as Base64, a missing
    // file, an empty answer and an empty source all clear the picture without raising.
    const struct {
        int32_t Kind;
        TVariant Source;
        QSize Size;
    } rows[] = {
        {TImage::ikBinary, TVarUtils::BytesToVariantArray(Png(QSize(2, 9), Qt::red)), QSize(2, 9)},
        {TImage::ikBase64, QString::fromLatin1(Png(QSize(3, 3), Qt::red).toBase64()), QSize(3, 3)},
        {TImage::ikBase64, TVariant(int32_t(5)), QSize()},
        {TImage::ikFile, file, QSize(5, 4)},
        {TImage::ikFile, dir.filePath(QStringLiteral("missing.png")), QSize()},
        {TImage::ikUrl, server.Url(QStringLiteral("/p.png")), QSize(7, 3)},
        {TImage::ikUrl, server.Url(QStringLiteral("/empty")), QSize()},
        {TImage::ikFile, TVariant(), QSize()},
    };
    for (const auto& row : rows) {
        image.SetImageKind(TImage::ikBinary);
        // Each row starts from a 1 by 1 picture, so that an empty result proves the old picture
        // was removed and not that there never was one.
        image.SetSource(TVarUtils::BytesToVariantArray(Png(QSize(1, 1), Qt::black)));
        image.SetImageKind(row.Kind);
        EXPECT_EQ(Raised(image, row.Source), QString()) << row.Kind;
        EXPECT_EQ(image.Picture().size(), row.Size.isValid() ? row.Size : QSize(0, 0)) << row.Kind;
        // The source is kept as it was given, even when no picture came of it.
        EXPECT_TRUE(TVarUtils::IsSame(image.Source(), row.Source));
    }

    // The kind applies from the next source on.
    image.SetImageKind(TImage::ikFile);
    image.SetSource(file);
    image.SetImageKind(TImage::ikBase64);
    // Still the file's picture: changing the kind alone neither reloads nor clears it.
    EXPECT_EQ(image.Picture().size(), QSize(5, 4));
    image.SetSource(QString::fromLatin1(Png(QSize(3, 3), Qt::red).toBase64()));
    EXPECT_EQ(image.Picture().size(), QSize(3, 3));

    // Failures raise and keep the picture: unknown bytes, a refused peer, a number as icon; an
    // unknown icon name keeps it silently.
    image.SetImageKind(TImage::ikFile);
    // Sets the 5 by 4 picture that every failure below has to leave in place.
    image.SetSource(file);
    // This certificate does not come from the CA set above, so the fetch fails on it; no route is
    // needed as no request gets that far.
    TestHttp::TTestHttpServer selfSigned(certificates.SelfSigned, certificates.SelfSignedKey);
    const struct {
        int32_t Kind;
        TVariant Source;
        QString Raises;
    } failures[] = {
        {TImage::ikBinary, TVarUtils::BytesToVariantArray("not a picture"), QStringLiteral("Unsupported image format")},
        {TImage::ikUrl, selfSigned.Url(QStringLiteral("/p.png")), QStringLiteral("certificate")},
        {TImage::ikIcon, TVariant(int32_t(3)), TImage::SIconSourceError},
        {TImage::ikIcon, QStringLiteral("no such icon"), QString()},
    };
    for (const auto& row : failures) {
        image.SetImageKind(row.Kind);
        const QString raised = Raised(image, row.Source);
        // An empty text in the row means nothing may be raised; otherwise the message has to
        // contain it.
        EXPECT_TRUE(row.Raises.isEmpty() ? raised.isEmpty() : raised.contains(row.Raises)) << raised.toStdString();
        EXPECT_EQ(image.Picture().size(), QSize(5, 4)) << row.Kind;
    }
    TUrlFetch::SetCAFile({});
}

// A number as icon and bytes that are no picture both raise outside design mode; here the same
// sources must pass quietly.
TEST(ViewImage, InDesignModeNoSourceFailsAndThePlaceholderIsPainted) {
    TImage image;
    image.resize(120, 60);
    image.SetDesignMode(true);
    image.SetImageKind(TImage::ikIcon);
    EXPECT_NO_THROW(image.SetSource(TVariant(int32_t(3))));
    image.SetImageKind(TImage::ikBinary);
    EXPECT_NO_THROW(image.SetSource(TVarUtils::BytesToVariantArray("not a picture")));
    const QImage shot = image.grab().toImage();
    // The corner pixel belongs to the frame, and the pixel at 3, 3 to the area inside it.
    EXPECT_EQ(QColor(shot.pixel(0, 0)), TStyleColors::ToQColor(TStyleColors::BtnShadow));
    EXPECT_EQ(QColor(shot.pixel(3, 3)), TStyleColors::ToQColor(TStyleColors::Window));
    // The caption's pixels lie in the middle.
    bool written = false;
    // Searches row 30, the middle of the height of 60, for one pixel that differs from the
    // background. The exact shape of the letters depends on the font and is not tested.
    for (int x = 30; x < 90 && !written; ++x)
        written = QColor(shot.pixel(x, 30)) != TStyleColors::ToQColor(TStyleColors::Window);
    EXPECT_TRUE(written) << "\"Image View\" is written centred";
}

TEST(ViewImage, ThePictureIsPlacedByItsFlags) {
    TImage image;
    image.SetImageKind(TImage::ikBinary);
    image.SetSource(TVarUtils::BytesToVariantArray(Png(QSize(40, 20), Qt::red)));
    // Centring leaves (100 - 40) / 2 = 30 and (100 - 20) / 2 = 40. Stretching alone ignores the
    // ratio; with Proportional the scale is the smaller of 100 / 40 and 100 / 20, so 2.5 gives 100
    // by 50, centred at y = 25. Proportional without Stretch shrinks but does not enlarge: the
    // picture keeps its size in 100 by 100 and becomes 20 by 10 in 20 by 20.
    const struct {
        bool Stretch, Proportional, Center;
        QSize Client;
        QRect Expected;
    } rows[] = {
        {false, false, true, QSize(100, 100), QRect(30, 40, 40, 20)},
        {false, false, false, QSize(100, 100), QRect(0, 0, 40, 20)},
        {true, false, true, QSize(100, 100), QRect(0, 0, 100, 100)},
        {true, true, true, QSize(100, 100), QRect(0, 25, 100, 50)},
        {false, true, true, QSize(100, 100), QRect(30, 40, 40, 20)},
        {false, true, false, QSize(20, 20), QRect(0, 0, 20, 10)},
    };
    for (const auto& row : rows) {
        image.Stretch = row.Stretch;
        image.Proportional = row.Proportional;
        image.Center = row.Center;
        // PictureRect takes the client size as an argument, so the view needs neither a size nor a
        // window here.
        EXPECT_EQ(image.PictureRect(row.Client), row.Expected) << row.Stretch << row.Proportional << row.Center;
    }
}
