// The image view's native: its picture from the source by kind, and its painting.
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.UrlFetch.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

using namespace CalvenorView;

namespace {
QV_EXCEPTION(EInvalidGraphic, Exception)
}

TImage::TImage(QWidget* AParent) : TNative(AParent) {}

void TImage::SetSource(const TVariant& AValue) {
    fSource = AValue;
    try {
        Load(AValue);
    } catch (const Exception&) {
        // The designer shows what it has and never stops on a source it cannot read.
        if (!fDesignMode) throw;
    }
    update();
}

void TImage::LoadBytes(const QByteArray& ABytes) {
    if (ABytes.isEmpty()) {
        fPicture = QImage();
        return;
    }
    QBuffer buffer;
    buffer.setData(ABytes);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull()) 
        throw EInvalidGraphic(QStringLiteral("Unsupported image format: %1").arg(reader.errorString()));
    fPicture = std::move(picture);
}

void TImage::Load(const TVariant& AValue) {
    if (AValue.IsEmpty()) {
        fPicture = QImage();
        return;
    }
    switch (fImageKind) {
    case ikBinary: {
        const TSmartPointer<TMemoryStream> stream = TVarUtils::VariantToStream(AValue, true);
        LoadBytes(stream->Bytes());
        return;
    }
    case ikBase64:
        LoadBytes(AValue.IsString() ? QByteArray::fromBase64(AValue.AsString().toLatin1()) : QByteArray());
        return;
    case ikFile: {
        QString path = V2Str(AValue);
        if (!path.isEmpty() && QFileInfo(path).isRelative() && fView)
            if (TApplication* app = fView->App()) path = QDir(app->FilesCacheDir()).filePath(path);
        QFile file(path);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            fPicture = QImage();
            return;
        }
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        LoadBytes(file.readAll());
        return;
    }
    case ikUrl: {
        const QString url = V2Str(AValue);
        LoadBytes(url.isEmpty() ? QByteArray() : TUrlFetch::Get(url));
        return;
    }
    case ikIcon:
        if (auto* icon = dynamic_cast<TIcon*>(UIScript::ObjectOf(AValue))) {
            LoadBytes(TVarUtils::VariantToStream(icon->IconData(), true)->Bytes());
            return;
        }
        if (AValue.IsString()) {
            const int index = fImages ? fImages->GetIndexByName(AValue.AsString()) : -1;
            if (index >= 0) {
                QImage picture(fImages->Size(), QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                painter.drawPixmap(0, 0, fImages->Pixmap(index));
                fPicture = std::move(picture);
            }
            return;
        }
        throw Exception(SIconSourceError);
    default:
        // A kind outside the five reads nothing and keeps the picture.
        return;
    }
}

QRect TImage::PictureRect(const QSize& AClient) const {
    QSize size = fPicture.size();
    const bool larger = size.width() > AClient.width() || size.height() > AClient.height();
    if (Stretch || (Proportional && larger)) {
        if (Proportional)
            size.scale(AClient, Qt::KeepAspectRatio);
        else
            size = AClient;
    }
    QPoint origin(0, 0);
    if (Center) origin = QPoint((AClient.width() - size.width()) / 2, (AClient.height() - size.height()) / 2);
    return QRect(origin, size);
}

void TImage::paintEvent(QPaintEvent* AEvent) {
    QPainter painter(this);
    if (!fPicture.isNull()) {
        if (Transparent && !fPicture.hasAlphaChannel()) {
            // The colour of the lower left pixel is the transparent one.
            QImage picture = fPicture.convertToFormat(QImage::Format_ARGB32);
            const QRgb key = picture.pixel(0, picture.height() - 1);
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    if (line[x] == key) line[x] = 0;
            }
            painter.drawImage(PictureRect(size()), picture);
        } else {
            painter.drawImage(PictureRect(size()), fPicture);
        }
    }
    if (!fDesignMode) return;
    painter.fillRect(rect(), TStyleColors::ToQColor(TStyleColors::Window));
    painter.setPen(TStyleUtils::IsThemeDark() ? QColor(90, 90, 90) : TStyleColors::ToQColor(TStyleColors::BtnShadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(TStyleColors::ToQColor(TStyleColors::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Image View"));
}
