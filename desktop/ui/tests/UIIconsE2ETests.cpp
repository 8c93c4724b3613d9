// The icon lists of a client logged in to the real server program: the shared collection, the
// formats the pictures are, the file-type icons and a saved picture in every list.
#include "desktop/ui/tests/UITestSupport.h"

#include "server/tests/e2e/E2ESupport.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

#include "Client/model/Client.Icons.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Stream.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>

namespace {

using namespace UITests;

QByteArray Picture(const QColor& AColor, const char* AFormat) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(AColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, AFormat);
    return bytes;
}

QByteArray Png(const QColor& AColor) {
    return Picture(AColor, "PNG");
}

QColor CentreOf(const QPixmap& APixmap) {
    return APixmap.toImage().pixelColor(APixmap.width() / 2, APixmap.height() / 2);
}

class IconsE2ETest : public e2e::TServerTest {
protected:
    std::unique_ptr<TYRClient> LoggedIn() {
        auto client = std::make_unique<TYRClient>(
            [] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
        EXPECT_TRUE(client->Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                                  QStringLiteral("root"), Server->RootPassword,
                                  QStringLiteral("quor.vane.cv"), false));
        return client;
    }
    // A new icon record saved through the client: its name, its EXT and its bytes.
    static void SaveIcon(TYRClient& AClient, const QString& AName, const QString& AExt,
                         const QByteArray& ABytes) {
        TIcon* icon = static_cast<TIcon*>(AClient.GetIcons()->Add());
        icon->SetName(AName);
        icon->SetValueByName(QStringLiteral("EXT"), AExt);
        TMemoryStream stream(ABytes);
        icon->LoadFromStream(stream);
        icon->Save();
    }
};

TEST_F(IconsE2ETest, TwoListsOfOneClientShareOneCollectionDecodedOnce) {
    // The icons the set-up ships come first.
    int shipped = 0;
    {
        std::unique_ptr<TYRClient> writer = LoggedIn();
        shipped = writer->GetIcons()->Count();
        SaveIcon(*writer, QStringLiteral("alpha"), QStringLiteral(".xpm"), Picture(Qt::red, "XPM"));
        SaveIcon(*writer, QStringLiteral("beta"), QStringLiteral(".png"), Png(Qt::blue));
        SaveIcon(*writer, QStringLiteral("broken"), QStringLiteral(".png"), QByteArray("not a picture"));
        // PNG bytes stored under EXT ".jpg".
        SaveIcon(*writer, QStringLiteral("photo"), QStringLiteral(".jpg"), Png(Qt::magenta));
    }
    std::unique_ptr<TYRClient> client = LoggedIn();
    TIcons* icons = client->GetIcons();
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->Count(), shipped + 4);
    TIcon* photo = icons->GetByName(QStringLiteral("photo"));
    const int decodesBefore = TIconsImageList::Decodes();
    TIconsImageList small;
    TIconsImageList large(nullptr, QSize(24, 24));
    small.InitForClient(client.get());
    large.InitForClient(client.get());
    EXPECT_EQ(TIconsImageList::Decodes() - decodesBefore, shipped + 4) << "each icon once, for both lists";
    ASSERT_NE(small.Collection(), nullptr);
    EXPECT_EQ(small.Collection(), large.Collection());
    EXPECT_EQ(small.Collection()->Count(), shipped + 4);

    TIcon* alpha = icons->GetByName(QStringLiteral("alpha"));
    EXPECT_EQ(photo->Format(), QStringLiteral(".png")) << "PNG bytes under .jpg";
    EXPECT_EQ(CentreOf(small.Pixmap(small.GetIndexByName(QStringLiteral("photo")))), QColor(Qt::magenta));
    EXPECT_EQ(alpha->Format(), QStringLiteral(".xpm")) << "a format without an extension of its own is left";
    EXPECT_EQ(CentreOf(small.Pixmap(small.GetIndexByName(QStringLiteral("beta")))), QColor(Qt::blue));
    EXPECT_EQ(icons->GetByName(QStringLiteral("broken"))->Format(), QStringLiteral(".png"))
        << "left as it was";
    const int index = small.GetIndexByName(QStringLiteral("alpha"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(small.CollectionIndex(index), alpha->IconIndex());
    EXPECT_EQ(small.Pixmap(index).size(), QSize(16, 16));
    EXPECT_EQ(large.Pixmap(large.GetIndexByName(QStringLiteral("alpha"))).size(), QSize(24, 24));
    EXPECT_EQ(CentreOf(small.Pixmap(index)), QColor(Qt::red));
    EXPECT_TRUE(small.Pixmap(small.GetIndexByName(QStringLiteral("broken"))).isNull());
    EXPECT_EQ(small.GetIndexByName(QStringLiteral("nothing")), -1);

    // A new picture for an existing icon shows in both lists.
    QSignalSpy smallChanged(&small, &TIconsImageList::Changed);
    QSignalSpy largeChanged(&large, &TIconsImageList::Changed);
    alpha->Edit();
    TMemoryStream green(Png(Qt::green));
    alpha->LoadFromStream(green);
    alpha->Save();
    EXPECT_EQ(CentreOf(small.Pixmap(index)), QColor(Qt::green));
    EXPECT_EQ(CentreOf(large.Pixmap(large.GetIndexByName(QStringLiteral("alpha")))), QColor(Qt::green));
    EXPECT_GE(smallChanged.count(), 1);
    EXPECT_GE(largeChanged.count(), 1);

    // A new icon gets one item and an entry in each list.
    SaveIcon(*client, QStringLiteral("gamma"), QStringLiteral(".png"), Png(Qt::yellow));
    EXPECT_EQ(small.Collection()->Count(), shipped + 5);
    ASSERT_GE(small.GetIndexByName(QStringLiteral("gamma")), 0);
    ASSERT_GE(large.GetIndexByName(QStringLiteral("gamma")), 0);
    EXPECT_EQ(CentreOf(large.Pixmap(large.GetIndexByName(QStringLiteral("gamma")))), QColor(Qt::yellow));

    small.InitForClient(nullptr);
    large.InitForClient(nullptr);
    TIconsImageList::UninitForClient(client.get());
}

// The bytes of a literal, its closing zero left out.
template <size_t N> QByteArray Bytes(const char (&AText)[N]) {
    return QByteArray(AText, qsizetype(N - 1));
}

// Pictures in the formats icons come in decode by their signature: the image plugins of other
// formats (the TIFF reader here, which only a probe of unknown bytes loads) stay unloaded. The
// pictures are written out byte by byte, as any image writer asks every plugin.
TEST_F(IconsE2ETest, PicturesDecodeByTheirSignatureWithoutLoadingEveryImagePlugin) {
    // One pixel each: a green PNG, a blue BMP of 24 bits, a red GIF (a two-colour table and the LZW
    // codes clear, 0, end).
    const QByteArray png = Bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
                                 "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0cIDAT\x78\x9c\x63\x60\xf8\xcf\x00\x00"
                                 "\x02\x02\x01\x00\x7b\x09\x81\x78\x00\x00\x00\x00IEND\xae\x42\x60\x82");
    const QByteArray bmp = Bytes("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00"
                                 "\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00"
                                 "\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00");
    const QByteArray gif = Bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
                                 "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;");
    const struct {
        const char* Name;
        QByteArray Bytes;
        QColor Colour;
    } pictures[] = {{"in-png", png, Qt::green}, {"in-bmp", bmp, Qt::blue}, {"in-gif", gif, Qt::red}};
    {
        std::unique_ptr<TYRClient> writer = LoggedIn();
        for (const auto& picture : pictures)
            SaveIcon(*writer, QString::fromLatin1(picture.Name), QStringLiteral(".png"), picture.Bytes);
    }
    const auto mapped = [](const char* ALibrary) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(ALibrary);
    };
    ASSERT_FALSE(mapped("libqtiff.so"));
    std::unique_ptr<TYRClient> client = LoggedIn();
    TIconsImageList list;
    list.InitForClient(client.get());
    for (const auto& picture : pictures) {
        const QPixmap pixmap = list.Pixmap(list.GetIndexByName(QString::fromLatin1(picture.Name)));
        ASSERT_FALSE(pixmap.isNull()) << picture.Name;
        EXPECT_EQ(CentreOf(pixmap), picture.Colour) << picture.Name;
    }
    EXPECT_EQ(client->GetIcons()->GetByName(QStringLiteral("in-bmp"))->Format(), QStringLiteral(".bmp"));
    EXPECT_EQ(client->GetIcons()->GetByName(QStringLiteral("in-gif"))->Format(), QStringLiteral(".gif"));
    EXPECT_FALSE(mapped("libqtiff.so")) << "the icons were decoded by probing every image plugin";
    list.InitForClient(nullptr);
    TIconsImageList::UninitForClient(client.get());
}

TEST_F(IconsE2ETest, AFileTypeNameGivesTheIconOfItsTypeOnce) {
    std::unique_ptr<TYRClient> client = LoggedIn();
    TIconsImageList list;
    list.InitForClient(client.get());
    const int items = list.Collection()->Count();
    const int pdf = list.GetIndexByName(QStringLiteral("FILE.PDF"));
    ASSERT_GE(pdf, 0);
    EXPECT_EQ(list.Collection()->Count(), items + 1);
    EXPECT_FALSE(list.Pixmap(pdf).isNull());
    EXPECT_EQ(list.GetIndexByName(QStringLiteral("FILE.PDF")), pdf);
    EXPECT_EQ(list.Collection()->Count(), items + 1) << "the second call finds the entry";
    EXPECT_EQ(list.GetIndexByName(QStringLiteral("pdf")), -1);

    // Without a collection (unbound) no file icon is made.
    TIconsImageList unbound;
    EXPECT_EQ(unbound.GetIndexByName(QStringLiteral("file.txt")), -1);
    list.InitForClient(nullptr);
    TIconsImageList::UninitForClient(client.get());
}

} // namespace
