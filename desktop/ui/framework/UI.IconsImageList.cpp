// The image lists of the icons users keep on the server (records of SYS$ICON): controls ask for an
// image by the icon's name.
#include "desktop/ui/framework/UI.IconsImageList.h"

#include "Client/model/Client.Icons.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Stream.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// The side of a file-type icon, as large icons are.
constexpr int FileIconSize = 32;

int& DecodeCounter() {
    static int decodes = 0;
    return decodes;
}

QHash<TYRClient*, std::shared_ptr<TImageCollection>>& Collections() {
    static QHash<TYRClient*, std::shared_ptr<TImageCollection>> collections;
    return collections;
}

QString FormatExtension(const QByteArray& AFormat) {
    if (AFormat == "bmp") return QStringLiteral(".bmp");
    if (AFormat == "png") return QStringLiteral(".png");
    if (AFormat == "jpeg" || AFormat == "jpg") return QStringLiteral(".jpg");
    if (AFormat == "gif") return QStringLiteral(".gif");
    if (AFormat == "tiff" || AFormat == "tif") return QStringLiteral(".tif");
    if (AFormat == "wmp" || AFormat == "jxr") return QStringLiteral(".wmp");
    return QString();
}

// The format the bytes' signature names, for the formats icons come in; empty for any other. A
// reader told the format opens that one handler, where probing the bytes loads every image plugin.
QByteArray SignatureFormat(const QByteArray& ABytes) {
    if (ABytes.startsWith("\x89PNG\r\n\x1a\n")) return QByteArrayLiteral("png");
    if (ABytes.startsWith("GIF87a") || ABytes.startsWith("GIF89a")) return QByteArrayLiteral("gif");
    if (ABytes.startsWith("\xFF\xD8\xFF")) return QByteArrayLiteral("jpeg");
    if (ABytes.startsWith(QByteArray("\0\0\1\0", 4))) return QByteArrayLiteral("ico");
    if (ABytes.startsWith("BM")) return QByteArrayLiteral("bmp");
    return {};
}

// The icon's picture; its format follows what the bytes are, whatever EXT said. Bytes that do not
// decode give a null image and leave the format.
QImage Decode(TIcon* AIcon) {
    TMemoryStream stream;
    AIcon->SaveToStream(stream);
    stream.SetPosition(0);
    QByteArray bytes = stream.ReadAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ++DecodeCounter();
    const QByteArray signature = SignatureFormat(bytes);
    QImageReader reader(&buffer, signature);
    // Told the format, the reader would still ask every plugin first.
    if (!signature.isEmpty()) reader.setAutoDetectImageFormat(false);
    // Asked before reading: at the end of the data the reader no longer tells its format.
    QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull() && !signature.isEmpty()) {
        // The signature misled: the bytes are probed as any others are.
        buffer.seek(0);
        QImageReader probing(&buffer);
        format = probing.format();
        image = probing.read();
    }
    if (image.isNull()) return image;
    const QString extension = FormatExtension(format);
    if (!extension.isEmpty()) AIcon->SetFormat(extension);
    return image;
}

QImage FileTypeIcon(const QString& AName) {
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(Environment().fTempDir + AName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    QImage image(FileIconSize, FileIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
    }
    // Kept as the PNG a file icon is stored as, decoded back like any picture.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QImage::fromData(png, "PNG");
}

} // namespace

int TImageCollection::Add(const QString& AName, const QImage& AImage) {
    fItems.append({AName, AImage});
    return int(fItems.size()) - 1;
}

void TImageCollection::Set(int AIndex, const QString& AName, const QImage& AImage) {
    fItems[AIndex] = {AName, AImage};
}

TIconsImageList::TIconsImageList(QObject* AOwner, QSize ASize) : QObject(AOwner), fSize(ASize) {}

TIconsImageList::~TIconsImageList() {
    Unsubscribe();
}

int TIconsImageList::Decodes() {
    return DecodeCounter();
}

void TIconsImageList::Unsubscribe() {
    if (fIcons) fIcons->Unsubscribe(static_cast<IOnRecordAfterSave*>(this));
    fIcons = nullptr;
}

void TIconsImageList::InitForClient(TYRClient* AClient) {
    Unsubscribe();
    fClient = AClient;
    if (!AClient) return;
    TIcons* icons = AClient->GetIcons();
    std::shared_ptr<TImageCollection>& collection = Collections()[AClient];
    if (!collection) {
        collection = std::make_shared<TImageCollection>();
        for (int32_t i = 0; icons && i < icons->Count(); ++i) {
            TIcon* icon = icons->Get(i);
            icon->SetIconIndex(i);
            QImage image;
            try {
                image = Decode(icon);
            } catch (const std::exception&) {
                // An icon whose bytes cannot be read keeps an item without a picture.
            }
            collection->Add(icon->Name(), image);
        }
    }
    AttachCollection(collection.get());
    fEntries.clear();
    for (int32_t i = 0; icons && i < icons->Count(); ++i)
        fEntries.append({icons->Get(i)->Name(), icons->Get(i)->IconIndex()});
    fIcons = icons;
    if (fIcons) fIcons->Subscribe(static_cast<IOnRecordAfterSave*>(this), false);
}

void TIconsImageList::AttachCollection(TImageCollection* ACollection) {
    if (fCollection == ACollection) return;
    if (fCollection) disconnect(fCollection, nullptr, this, nullptr);
    fCollection = ACollection;
    connect(ACollection, &TImageCollection::Changed, this, &TIconsImageList::Changed);
}

void TIconsImageList::UninitForClient(TYRClient* AClient) {
    Collections().remove(AClient);
}

int TIconsImageList::GetIndexByName(const QString& AName) {
    for (int i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Name == AName) return i;
    if (!AName.startsWith(QLatin1String("file."), Qt::CaseInsensitive) || !fCollection) return -1;
    const QImage image = FileTypeIcon(AName);
    if (image.isNull()) return -1;
    const int item = fCollection->Add(AName, image);
    fEntries.append({AName, item});
    fCollection->NotifyChanged(item);
    return int(fEntries.size()) - 1;
}

int TIconsImageList::GetSourceDPI() const {
    if (const auto* widget = qobject_cast<const QWidget*>(parent())) return widget->logicalDpiX();
    return 96;
}

QPixmap TIconsImageList::Pixmap(int AIndex) const {
    if (!fCollection || AIndex < 0 || AIndex >= fEntries.size()) return QPixmap();
    const int item = fEntries[AIndex].CollectionIndex;
    if (item < 0 || item >= fCollection->Count() || fCollection->Item(item).Image.isNull()) return QPixmap();
    return QPixmap::fromImage(
        fCollection->Item(item).Image.scaled(fSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TIconsImageList::OnRecordsDestroy(TRecords*) {
    fIcons = nullptr;
}

void TIconsImageList::OnRecordAfterSave(TRecord* ARecord) {
    if (auto* icon = dynamic_cast<TIcon*>(ARecord)) Update(icon);
}

void TIconsImageList::Update(TIcon* AIcon) {
    if (!fClient || !fCollection) return;
    QImage image;
    try {
        image = Decode(AIcon);
    } catch (const std::exception&) {
    }
    const int index = AIcon->IconIndex();
    if (index >= 0 && index < fCollection->Count()) {
        fCollection->Set(index, AIcon->Name(), image);
        // A list that hears of a new icon after the one that added its item gets its entry too.
        const bool listed = std::any_of(fEntries.cbegin(), fEntries.cend(), [index](const TEntry& AEntry) {
            return AEntry.CollectionIndex == index;
        });
        if (!listed) fEntries.append({AIcon->Name(), index});
        fCollection->NotifyChanged(index);
        return;
    }
    // A new icon: the first list to hear of it adds the item; the others find it by IconIndex.
    AIcon->SetIconIndex(fCollection->Count());
    fCollection->Add(AIcon->Name(), image);
    fEntries.append({AIcon->Name(), AIcon->IconIndex()});
    fCollection->NotifyChanged(AIcon->IconIndex());
}
