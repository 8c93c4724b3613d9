// Prepared pages: what the engine made of a template and its data, each page a list of items placed
// in millimetres with every expression already evaluated, and the outline of its group headers.
#include "desktop/plugins/reports/Report.Pages.h"

#include "Common/Common.SysUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

namespace QuorvaneReports {

namespace {

// A prepared-report file may come from anywhere: its lengths (millimetres, points) are refused
// beyond five metres, so that no page or font is made too large to draw.
constexpr double kMaxPageLength = 5000;

// Zero, negative, infinite and NaN lengths fail, and exactly 5000 passes. FromJson also runs item
// coordinates through this test after shifting them, so a change to either bound moves the range
// allowed there too.
bool IsPageLength(double ALength) {
    return std::isfinite(ALength) && ALength > 0 && ALength <= kMaxPageLength;
}

// Written by ToJson and demanded by FromJson, so changing it makes every file saved earlier
// unreadable.
const QString kFormat = QStringLiteral("quorvane-prepared-report");

// Serves both directions: ItemJson looks up the name by kind, ItemOf the kind by name. A kind left
// out of the table would be written without a type, and ItemOf would then refuse the file.
constexpr struct {
    TPageItemKind Kind;
    const char16_t* Name;
} kItemKinds[] = {
    {TPageItemKind::Text, u"text"},           {TPageItemKind::Picture, u"picture"},
    {TPageItemKind::Line, u"line"},           {TPageItemKind::Rectangle, u"rectangle"},
    {TPageItemKind::CheckBox, u"checkBox"},
};

// An invalid colour, which stands for "none", becomes an empty string. The alpha channel comes
// first, so opaque red is "#ffff0000".
QString ColorName(const QColor& AColor) {
    return AColor.isValid() ? AColor.name(QColor::HexArgb) : QString();
}

// The default applies only when the value is absent or not a string. An empty string gives an
// invalid colour, so the "none" written by ColorName survives the round trip instead of turning
// into the default.
QColor ColorOf(const QJsonValue& AValue, const QColor& ADefault) {
    return AValue.isString() ? QColor::fromString(AValue.toString()) : ADefault;
}

QJsonObject FontJson(const TReportFont& AFont) {
    return {{QStringLiteral("name"), AFont.Name},     {QStringLiteral("size"), AFont.Size},           {QStringLiteral("bold"), AFont.Bold},
            {QStringLiteral("italic"), AFont.Italic}, {QStringLiteral("underline"), AFont.Underline}, {QStringLiteral("color"), ColorName(AFont.Color)}};
}

// A missing name, size or colour keeps what TReportFont starts with, while a missing bold, italic
// or underline reads as false.
TReportFont FontOf(const QJsonObject& AObject) {
    TReportFont font;
    font.Name = AObject.value(u"name").toString(font.Name);
    font.Size = AObject.value(u"size").toDouble(font.Size);
    font.Bold = AObject.value(u"bold").toBool();
    font.Italic = AObject.value(u"italic").toBool();
    font.Underline = AObject.value(u"underline").toBool();
    font.Color = ColorOf(AObject.value(u"color"), font.Color);
    return font;
}

// Bounds and type are written for every item, then only the fields picked by the switch for its
// kind. Whatever is left out comes back from ItemOf as its default, so a new field has to be added
// in both functions.
QJsonObject ItemJson(const TPageItem& AItem) {
    QJsonObject object{{QStringLiteral("left"), AItem.Bounds.left()},
                       {QStringLiteral("top"), AItem.Bounds.top()},
                       {QStringLiteral("width"), AItem.Bounds.width()},
                       {QStringLiteral("height"), AItem.Bounds.height()}};
    for (const auto& kind : kItemKinds)
        if (kind.Kind == AItem.Kind) object.insert(u"type", QString::fromUtf16(kind.Name));
    switch (AItem.Kind) {
    case TPageItemKind::Text:
        object.insert(u"text", AItem.Text);
        object.insert(u"font", FontJson(AItem.Font));
        // The numeric value of the Qt flags goes into the file: right and vertically centred is 2
        // + 128 = 130. ItemOf casts the number straight back.
        object.insert(u"alignment", int(AItem.Alignment));
        object.insert(u"wordWrap", AItem.WordWrap);
        if (AItem.Frame.Any())
            object.insert(u"frame", QJsonObject{{QStringLiteral("left"), AItem.Frame.Left},
                                                {QStringLiteral("top"), AItem.Frame.Top},
                                                {QStringLiteral("right"), AItem.Frame.Right},
                                                {QStringLiteral("bottom"), AItem.Frame.Bottom},
                                                {QStringLiteral("width"), AItem.Frame.Width},
                                                {QStringLiteral("color"), ColorName(AItem.Frame.Color)}});
        break;
    case TPageItemKind::Picture:
        // JSON strings cannot carry raw bytes, hence base64; its alphabet is plain ASCII, so
        // Latin-1 loses nothing.
        object.insert(u"picture", QString::fromLatin1(AItem.Picture.toBase64()));
        break;
    case TPageItemKind::Line:
    case TPageItemKind::Rectangle:
        object.insert(u"color", ColorName(AItem.Color));
        object.insert(u"lineWidth", AItem.LineWidth);
        break;
    case TPageItemKind::CheckBox:
        object.insert(u"color", ColorName(AItem.Color));
        object.insert(u"checked", AItem.Checked);
        break;
    }
    if (AItem.Fill.isValid()) object.insert(u"fill", ColorName(AItem.Fill));
    if (!AItem.Hint.isEmpty()) object.insert(u"hint", AItem.Hint);
    return object;
}

// Reads the fields without regard to the kind, since absent ones fall back to defaults. Only an
// unknown type raises here; lengths are checked by FromJson once the item is in its page.
TPageItem ItemOf(const QJsonObject& AObject) {
    TPageItem item;
    const QString type = AObject.value(u"type").toString();
    bool known = false;
    for (const auto& kind : kItemKinds)
        if (type == QStringView(kind.Name)) {
            item.Kind = kind.Kind;
            known = true;
        }
    if (!known) throw Exception(QStringLiteral("The prepared report holds an item of the unknown type \"%1\"").arg(type));
    item.Bounds = QRectF(AObject.value(u"left").toDouble(), AObject.value(u"top").toDouble(),
                         AObject.value(u"width").toDouble(), AObject.value(u"height").toDouble());
    item.Text = AObject.value(u"text").toString();
    if (AObject.contains(u"font")) item.Font = FontOf(AObject.value(u"font").toObject());
    // Without the test for the key, a missing alignment would read as 0 and wipe out the item's
    // default one.
    if (AObject.contains(u"alignment")) item.Alignment = Qt::Alignment(AObject.value(u"alignment").toInt());
    item.WordWrap = AObject.value(u"wordWrap").toBool();
    if (AObject.contains(u"frame")) {
        const QJsonObject frame = AObject.value(u"frame").toObject();
        item.Frame.Left = frame.value(u"left").toBool();
        item.Frame.Top = frame.value(u"top").toBool();
        item.Frame.Right = frame.value(u"right").toBool();
        item.Frame.Bottom = frame.value(u"bottom").toBool();
        item.Frame.Width = frame.value(u"width").toDouble(item.Frame.Width);
        item.Frame.Color = ColorOf(frame.value(u"color"), item.Frame.Color);
    }
    // A missing fill becomes an invalid colour, which PaintItem takes as "do not fill".
    item.Fill = ColorOf(AObject.value(u"fill"), QColor());
    item.Hint = AObject.value(u"hint").toString();
    item.Picture = QByteArray::fromBase64(AObject.value(u"picture").toString().toLatin1());
    item.Color = ColorOf(AObject.value(u"color"), item.Color);
    item.LineWidth = AObject.value(u"lineWidth").toDouble(item.LineWidth);
    item.Checked = AObject.value(u"checked").toBool();
    return item;
}

// Calls itself for nested entries. Leaves get no "children" key, and OutlineOf reads the missing
// key as an empty array, which ends its own recursion.
QJsonArray OutlineJson(const std::vector<TOutlineEntry>& AEntries) {
    QJsonArray array;
    for (const TOutlineEntry& entry : AEntries) {
        QJsonObject object{{QStringLiteral("text"), entry.Text}, {QStringLiteral("page"), entry.Page}, {QStringLiteral("top"), entry.Top}};
        if (!entry.Children.empty()) object.insert(u"children", OutlineJson(entry.Children));
        array.append(object);
    }
    return array;
}

std::vector<TOutlineEntry> OutlineOf(const QJsonArray& AArray) {
    std::vector<TOutlineEntry> entries;
    for (const auto& value : AArray) {
        const QJsonObject object = value.toObject();
        // The values are matched to TOutlineEntry's members by position, so reordering that struct
        // means reordering this list.
        entries.push_back({object.value(u"text").toString(), object.value(u"page").toInt(),
                           object.value(u"top").toDouble(), OutlineOf(object.value(u"children").toArray())});
    }
    return entries;
}

// The pen is centred on the edges of the box, so half of the frame's width falls outside it.
void PaintFrame(QPainter& APainter, const QRectF& ARect, const TReportFrame& AFrame, double APixelsPerMm) {
    if (!AFrame.Any()) return;
    QPen pen(AFrame.Color, PointsToPixels(AFrame.Width, APixelsPerMm));
    // Square caps lengthen each side by half the pen's width, which closes the corners where two
    // sides meet; flat caps would leave a notch there.
    pen.setCapStyle(Qt::SquareCap);
    APainter.setPen(pen);
    if (AFrame.Left) APainter.drawLine(ARect.topLeft(), ARect.bottomLeft());
    if (AFrame.Top) APainter.drawLine(ARect.topLeft(), ARect.topRight());
    if (AFrame.Right) APainter.drawLine(ARect.topRight(), ARect.bottomRight());
    if (AFrame.Bottom) APainter.drawLine(ARect.bottomLeft(), ARect.bottomRight());
}

QRectF Scaled(const QRectF& ARect, double APixelsPerMm) {
    return {ARect.left() * APixelsPerMm, ARect.top() * APixelsPerMm, ARect.width() * APixelsPerMm,
            ARect.height() * APixelsPerMm};
}

void PaintItem(QPainter& APainter, const TPageItem& AItem, double APixelsPerMm) {
    const QRectF rect = Scaled(AItem.Bounds, APixelsPerMm);
    const double lineWidth = PointsToPixels(AItem.LineWidth, APixelsPerMm);
    switch (AItem.Kind) {
    case TPageItemKind::Text:
        // Fill, text, frame: this order keeps the background from covering the text and the frame
        // on top of both. The fill and frame use the full box, the text the narrower TextArea.
        if (AItem.Fill.isValid()) APainter.fillRect(rect, AItem.Fill);
        APainter.setFont(ScaledFont(AItem.Font, APixelsPerMm, APainter));
        APainter.setPen(AItem.Font.Color);
        APainter.drawText(TextArea(AItem.Bounds, APixelsPerMm), TextFlags(AItem), AItem.Text);
        PaintFrame(APainter, rect, AItem.Frame, APixelsPerMm);
        break;
    case TPageItemKind::Picture: {
        QImage image;
        // Bytes that do not load as an image leave the box empty, and the rest of the page is
        // still painted.
        if (!image.loadFromData(AItem.Picture) || image.isNull()) break;
        // The picture is fitted whole into the box and centred: 200 x 100 in a box of 100 x 100
        // pixels becomes 100 x 50, starting 25 pixels below the top.
        const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.left() + (rect.width() - size.width()) / 2,
                            rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
        APainter.drawImage(target, image);
        break;
    }
    case TPageItemKind::Line:
        APainter.setPen(QPen(AItem.Color, lineWidth));
        // The line is the diagonal of its box: height 0 makes it horizontal, width 0 vertical, and
        // a negative height makes it rise to the right. The bounds must therefore not be
        // normalised.
        APainter.drawLine(rect.topLeft(), rect.bottomRight());
        break;
    case TPageItemKind::Rectangle:
        APainter.setPen(QPen(AItem.Color, lineWidth));
        APainter.setBrush(AItem.Fill.isValid() ? QBrush(AItem.Fill) : QBrush(Qt::NoBrush));
        APainter.drawRect(rect);
        APainter.setBrush(Qt::NoBrush);
        break;
    case TPageItemKind::CheckBox: {
        APainter.setPen(QPen(AItem.Color, lineWidth));
        APainter.setBrush(AItem.Fill.isValid() ? QBrush(AItem.Fill) : QBrush(Qt::NoBrush));
        APainter.drawRect(rect);
        APainter.setBrush(Qt::NoBrush);
        if (AItem.Checked) {
            // The tick's corners are fractions of the box, so it scales with it: in a box of 10 x
            // 10 pixels they lie at (2, 5), (4.2, 7.5) and (8, 2.5).
            const QPointF tick[] = {{rect.left() + rect.width() * 0.2, rect.top() + rect.height() * 0.5},
                                    {rect.left() + rect.width() * 0.42, rect.top() + rect.height() * 0.75},
                                    {rect.left() + rect.width() * 0.8, rect.top() + rect.height() * 0.25}};
            APainter.setPen(QPen(AItem.Color, lineWidth * 2));
            APainter.drawPolyline(tick, 3);
        }
        break;
    }
    }
}

} // namespace

// Pages and items keep their order in the arrays, which matters because PaintPage stacks items in
// that order.
QByteArray TPreparedReport::ToJson() const {
    QJsonArray pages;
    for (const TPreparedPage& page : Pages) {
        QJsonArray items;
        for (const TPageItem& item : page.Items)
            items.append(ItemJson(item));
        pages.append(QJsonObject{{QStringLiteral("width"), page.Size.width()}, {QStringLiteral("height"), page.Size.height()}, {QStringLiteral("items"), items}});
    }
    const QJsonObject root{{QStringLiteral("format"), kFormat}, {QStringLiteral("version"), 1}, {QStringLiteral("pages"), pages}, {QStringLiteral("outline"), OutlineJson(Outline)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Either the whole report is returned or an exception is raised; a single bad page or item rejects
// the file.
TPreparedReport TPreparedReport::FromJson(const QByteArray& AText) {
    QJsonParseError error;
    // Text that does not parse gives an empty object, so the root can be taken before the error is
    // looked at.
    const QJsonObject root = QJsonDocument::fromJson(AText, &error).object();
    if (error.error != QJsonParseError::NoError || root.value(u"format").toString() != kFormat)
        throw Exception(QStringLiteral("The file is not a prepared report"));
    // A missing version reads as 0 and is refused as well.
    if (root.value(u"version").toInt() != 1)
        throw Exception(QStringLiteral("The prepared report's version %1 is not known").arg(root.value(u"version").toInt()));
    TPreparedReport report;
    for (const auto& value : root.value(u"pages").toArray()) {
        const QJsonObject object = value.toObject();
        TPreparedPage page;
        page.Size = QSizeF(object.value(u"width").toDouble(), object.value(u"height").toDouble());
        if (!IsPageLength(page.Size.width()) || !IsPageLength(page.Size.height()))
            throw Exception(QStringLiteral("The prepared report holds a page of an invalid size"));
        for (const auto& item : object.value(u"items").toArray()) {
            page.Items.push_back(ItemOf(item.toObject()));
            const TPageItem& added = page.Items.back();
            const QRectF& bounds = added.Bounds;
            // Positions may be zero or negative and a line may have no height, which IsPageLength
            // alone would refuse. Taking the magnitude plus 1 lets them through: 0 is tested as 1,
            // -4999 as 5000 and passes, 4999.5 as 5000.5 and fails. A font size must be above
            // zero, while line and frame widths may be zero.
            if (!IsPageLength(std::abs(bounds.left()) + 1) || !IsPageLength(std::abs(bounds.top()) + 1) ||
                !IsPageLength(std::abs(bounds.width()) + 1) || !IsPageLength(std::abs(bounds.height()) + 1) ||
                !(added.Font.Size > 0 && added.Font.Size <= kMaxPageLength) ||
                !(added.LineWidth >= 0 && added.LineWidth <= kMaxPageLength) ||
                !(added.Frame.Width >= 0 && added.Frame.Width <= kMaxPageLength))
                throw Exception(QStringLiteral("The prepared report holds an item of an invalid size"));
        }
        report.Pages.push_back(std::move(page));
    }
    report.Outline = OutlineOf(root.value(u"outline").toArray());
    return report;
}

void TPreparedReport::SaveToFile(const QString& APath) const {
    QSaveFile file(APath);
    // QSaveFile replaces the target only on commit, so a failed open or write leaves an existing
    // file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(ToJson()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Cannot write the file %1: %2").arg(APath, file.errorString()));
}

TPreparedReport TPreparedReport::LoadFromFile(const QString& APath) {
    // Comes before the reading because readAll takes the whole file into memory at once.
    CheckReportFile(APath, QStringLiteral("prepared report"), SPreparedReportLimit);
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the file %1: %2").arg(APath, file.errorString()));
    return FromJson(file.readAll());
}

QFont ScaledFont(const TReportFont& AFont, double APixelsPerMm, const QPainter& APainter) {
    QFont font(AFont.Name);
    font.setBold(AFont.Bold);
    font.setItalic(AFont.Italic);
    font.setUnderline(AFont.Underline);
    const int dpi = APainter.device() ? APainter.device()->logicalDpiY() : 96;
    font.setPointSizeF(AFont.Size * 25.4 * APixelsPerMm / dpi);
    return font;
}

// Takes half a millimetre off the left and right so that text does not touch the frame: a box 20
// mm wide leaves 19 mm for it.
QRectF TextArea(const QRectF& ABounds, double APixelsPerMm) {
    return Scaled(ABounds.adjusted(0.5, 0, -0.5, 0), APixelsPerMm);
}

// Qt takes alignment and text flags in one integer. Without word wrap the text is kept on a single
// line, its line breaks drawn as spaces.
int TextFlags(const TPageItem& AItem) {
    return int(AItem.Alignment) | (AItem.WordWrap ? int(Qt::TextWordWrap) : int(Qt::TextSingleLine));
}

// Later items cover earlier ones. The painter's state is saved and restored, so the pens, fonts
// and render hints set here do not reach the caller.
void PaintPage(QPainter& APainter, const TPreparedPage& APage, double APixelsPerMm) {
    APainter.save();
    APainter.fillRect(QRectF(QPointF(0, 0), APage.Size * APixelsPerMm), Qt::white);
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const TPageItem& item : APage.Items)
        PaintItem(APainter, item, APixelsPerMm);
    APainter.restore();
}

QImage PageImage(const TPreparedPage& APage, double ADotsPerInch) {
    const double scale = PixelsPerMm(ADotsPerInch);
    // Rounded up so that a partly covered last pixel is kept: 210 mm at 3.78 pixels per millimetre
    // is 793.8, giving 794.
    QImage image(int(std::ceil(APage.Size.width() * scale)), int(std::ceil(APage.Size.height() * scale)),
                 QImage::Format_RGB32);
    // Has to precede the painting, since ScaledFont reads the image's resolution through the
    // painter. QImage wants whole dots per metre: 96 dpi is 3779.5, stored as 3780.
    image.setDotsPerMeterX(int(std::lround(ADotsPerInch / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(ADotsPerInch / 0.0254)));
    // A new QImage holds undefined pixels, and PaintPage whitens only the exact page size, which
    // may stop short of the rounded-up edge.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, APage, scale);
    return image;
}

// The point is in millimetres, like the bounds. Searching from the back finds the topmost item
// first, and items without a hint are passed over, so a hint beneath them still shows. A box
// without width or height contains no point. The pointer leads into the page's own list and holds
// only while that list is unchanged.
const TPageItem* HintAt(const TPreparedPage& APage, const QPointF& APoint) {
    for (auto item = APage.Items.rbegin(); item != APage.Items.rend(); ++item)
        if (!item->Hint.isEmpty() && item->Bounds.contains(APoint)) return &*item;
    return nullptr;
}

} // namespace QuorvaneReports
