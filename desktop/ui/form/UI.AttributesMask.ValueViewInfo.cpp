// The field value's view info: what a value shows through its editor definition, how tall it is
// at a width, and its drawing. Texts get an end ellipsis, memos wrap, check boxes draw the style's
// mark, dates and times take the display format, currency its places, passwords only their echo,
// hyperlinks are underlined, images are fitted and rich text is laid out as a document.
#include "desktop/ui/form/UI.AttributesMask.ValueViewInfo.h"

#include "desktop/ui/documents/UI.RichTextEditor.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include <algorithm>
#include <climits>

namespace {

// Text keeps this much room from the value's left and right edges.
constexpr int32_t kTextMargin = 2;

// A string gives its UTF-8 bytes and a variant array its elements as bytes. Any other value gives
// an empty array, from which no image can be loaded.
QByteArray BytesOf(const TVariant& AValue) {
    if (AValue.IsString()) return AValue.AsString().toUtf8();
    return AValue.IsArray() ? TVarUtils::VariantArrayToBytes(AValue) : QByteArray();
}

// A value that does not convert to a date is shown as its plain text rather than hidden, and no
// value at all gives an empty text.
QString DateText(const TEditProperties& AProperties, const TVariant& AValue) {
    if (!VarHasValue(AValue)) return QString();
    TDateTime value = NoDate;
    try {
        value = AValue.AsDateTime();
    } catch (const Exception&) {
        return V2Str(AValue);
    }
    // Only a date editor blanks the no-date value; a time editor goes on and formats it.
    if (AProperties.Kind == TEditorKind::DateEdit && IsNoDate(value)) return QString();
    QString format = AProperties.DisplayFormat;
    // Without a display format the two flags choose one: no date gives "14:07:00" whatever
    // ShowTime says, date and time give "2024-03-05 14:07", and the date alone gives "2024-03-05".
    if (format.isEmpty())
        format = !AProperties.ShowDate ? QStringLiteral("HH:mm:ss")
                 : AProperties.ShowTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                        : QStringLiteral("yyyy-MM-dd");
    // The value handed over is already local time, so it is labelled UTC merely to print its clock
    // figures without another zone shift.
    return DateTimeToQDateTime(value, Qt::UTC).toString(format);
}

} // namespace

QString TAttributesMask_ValueViewInfo::DisplayText(const TEditProperties& AProperties, const TVariant& AValue) {
    switch (AProperties.Kind) {
    case TEditorKind::ImageComboBox:
        return AProperties.DisplayText(AValue);
    case TEditorKind::CurrencyEdit:
        return CurrencyText(AValue, AProperties.DecimalPlaces, AProperties.ThousandSeparators);
    case TEditorKind::DateEdit:
    case TEditorKind::TimeEdit:
        return DateText(AProperties, AValue);
    case TEditorKind::TextEdit:
        // One echo character stands for each character of the text, so "abcd" shows four of them
        // and the length stays visible.
        if (!AProperties.EchoChar.isNull()) return QString(V2Str(AValue).size(), AProperties.EchoChar);
        return V2Str(AValue);
    default:
        return V2Str(AValue);
    }
}

// Everything made from the previous value is reset first, since each kind fills only its own
// fields. The definition is kept as a bare pointer and must outlive this object's use of it. Font
// must be set before the call, because rich text copies it into the document here.
void TAttributesMask_ValueViewInfo::EditValueToDrawValue(const TEditProperties& AProperties, const TVariant& AValue) {
    fProperties = &AProperties;
    fText.clear();
    fImage = QImage();
    fDocument.reset();
    fImageIndex = -1;
    fChecked = fGrayed = false;
    switch (AProperties.Kind) {
    case TEditorKind::CheckBox:
        // A missing value is grayed only where the definition allows it; otherwise it shows as
        // unchecked.
        fGrayed = !VarHasValue(AValue) && AProperties.AllowGrayed;
        try {
            // A Yes/No the server keeps as text ("T", "F") ticks as its check box does.
            fChecked = AValue.IsString() ? V2Bool(AValue) : VarHasValue(AValue) && AValue.AsBoolean();
        } catch (const Exception&) {
            fChecked = false;
        }
        return;
    case TEditorKind::Image:
        // Data that is no readable image leaves fImage null; GetEditSize then asks for one line
        // and Paint draws no picture.
        fImage.loadFromData(BytesOf(AValue));
        return;
    case TEditorKind::RichEdit: {
        fDocument = std::make_shared<QTextDocument>();
        fDocument->setDefaultFont(Font);
        // Without the document's default margin its height is that of the content alone, and its
        // text starts at kTextMargin like that of the other kinds.
        fDocument->setDocumentMargin(0);
        const QByteArray bytes = BytesOf(AValue);
        try {
            if (IsRichText(bytes))
                RichTextToDocument(bytes, *fDocument);
            else
                fDocument->setPlainText(V2Str(AValue));
        } catch (const Exception&) {
            // A document that failed while being read is emptied, so no half-read content is
            // shown.
            fDocument->setPlainText(QString());
        }
        return;
    }
    case TEditorKind::ImageComboBox:
        // The loop does not stop at a match, so the last of several items with the same value
        // gives the icon. Without a match the index stays -1 and the text is drawn alone.
        for (const TImageComboItem& item : AProperties.ImageItems)
            if (TVarUtils::IsSame(item.Value, AValue)) fImageIndex = item.ImageIndex;
        break;
    default:
        break;
    }
    fText = DisplayText(AProperties, AValue);
}

// The width comes back unchanged; only the height is worked out. EditValueToDrawValue must have
// run before, as without a definition the answer is one line.
QSize TAttributesMask_ValueViewInfo::GetEditSize(QPaintDevice* ADevice, int32_t AWidth) const {
    const QFontMetrics metrics(Font, ADevice);
    const int32_t line = metrics.height();
    const int32_t one = line + 2;
    if (!fProperties) return {AWidth, one};
    switch (fProperties->Kind) {
    case TEditorKind::Memo: {
        // The width is kept at 1 or more for very narrow rows, and the huge height lets the text
        // wrap as far as it needs.
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(AWidth - 2 * kTextMargin, 1), INT_MAX / 2),
                                                   Qt::TextWordWrap, fText);
        // Rounded up to whole lines: a wrapped height of 50 with lines of 16 gives (50 + 15) / 16
        // = 4. An empty memo still takes one line.
        int32_t lines = std::max(1, (wrapped.height() + line - 1) / line);
        if (MaxLineCount > 0) lines = std::min(lines, MaxLineCount);
        // A memo grows when AutoHeight is set or a line limit is given; with neither it stays one
        // line high.
        if (!AutoHeight && MaxLineCount == 0) lines = 1;
        return {AWidth, lines * line + 2};
    }
    case TEditorKind::RichEdit: {
        if (!fDocument) return {AWidth, one};
        // This lays out the held document anew although the method is const, so Paint sets its own
        // width again before drawing.
        fDocument->setTextWidth(std::max(AWidth - 2 * kTextMargin, 1));
        int32_t height = int32_t(fDocument->size().height());
        if (MaxLineCount > 0) height = std::min(height, MaxLineCount * line);
        return {AWidth, std::max(height, line) + 2};
    }
    case TEditorKind::Image: {
        if (fImage.isNull() || fImage.width() <= 0) return {AWidth, one};
        // Images are only ever shrunk here: 800 × 600 at a width of 200 asks for 600 × 200 / 800 =
        // 150, while 100 × 40 keeps its 40.
        const int32_t height = fImage.width() > AWidth ? fImage.height() * AWidth / fImage.width() : fImage.height();
        return {AWidth, std::max(height, one)};
    }
    default:
        return {AWidth, one};
    }
}

// Whether the value is hot or focused is not known here: with ebtHideInactive no arrow is drawn,
// so an arrow for an active value needs ButtonTransparency set to ebtNone before Paint.
bool TAttributesMask_ValueViewInfo::HasDropDown() const {
    if (!fProperties || ButtonTransparency != ebtNone) return false;
    const TEditorKind kind = fProperties->Kind;
    return kind == TEditorKind::ComboBox || kind == TEditorKind::ImageComboBox || kind == TEditorKind::DateEdit;
}

void TAttributesMask_ValueViewInfo::PaintText(QPainter& APainter, const QRect& ARect) const {
    QFont font = Font;
    const bool link = fProperties && fProperties->Kind == TEditorKind::HyperLinkEdit;
    if (link) font.setUnderline(true);
    APainter.setFont(font);
    APainter.setPen(Enabled ? TextColor : DisabledTextColor);
    const Qt::Alignment horizontal = fProperties ? (fProperties->HorzAlignment & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
    const bool memo = fProperties && fProperties->Kind == TEditorKind::Memo;
    const Qt::Alignment vertical = TopAligned || memo ? Qt::AlignTop : Qt::AlignVCenter;
    if (memo) {
        APainter.drawText(ARect, int(horizontal | vertical | Qt::TextWordWrap), fText);
        return;
    }
    // The text is shortened with the very font and device it is drawn with; other metrics could
    // cut it too early or too late.
    const QString shown = EndEllipsis ? QFontMetrics(font, APainter.device()).elidedText(fText, Qt::ElideRight, ARect.width())
                                      : fText;
    APainter.drawText(ARect, int(horizontal | vertical | Qt::TextSingleLine), shown);
}

void TAttributesMask_ValueViewInfo::Paint(QPainter& APainter, QWidget* AStyleWidget) const {
    if (fBounds.IsEmpty()) return;
    const QRect bounds = fBounds.ToQRect();
    APainter.save();
    // Intersecting keeps a clip the painter already has, so a partly repainted form is not drawn
    // over outside it.
    APainter.setClipRect(bounds, Qt::IntersectClip);
    if (BackgroundColor.isValid()) APainter.fillRect(bounds, BackgroundColor);
    QRect text = bounds.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (HasDropDown()) {
        QStyleOption arrow;
        arrow.initFrom(AStyleWidget);
        const int32_t side = std::min(bounds.height(), 17);
        // QRect::right() is the last pixel inside, hence the + 1. In a value 24 high the arrow is
        // 17 square and starts 3 pixels below the top.
        arrow.rect = QRect(bounds.right() - side + 1, bounds.top() + (bounds.height() - side) / 2, side, side);
        arrow.palette.setColor(QPalette::ButtonText, TextColor);
        AStyleWidget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &APainter, AStyleWidget);
        text.setRight(arrow.rect.left() - 1);
    }
    // Without a definition the value is drawn as text, so the other cases below may use
    // fProperties unchecked.
    const TEditorKind kind = fProperties ? fProperties->Kind : TEditorKind::TextEdit;
    switch (kind) {
    case TEditorKind::CheckBox: {
        QStyleOptionButton mark;
        mark.initFrom(AStyleWidget);
        const int32_t width = AStyleWidget->style()->pixelMetric(QStyle::PM_IndicatorWidth, &mark, AStyleWidget);
        const int32_t height = AStyleWidget->style()->pixelMetric(QStyle::PM_IndicatorHeight, &mark, AStyleWidget);
        const Qt::Alignment horizontal = fProperties->HorzAlignment & Qt::AlignHorizontal_Mask;
        const int32_t left = horizontal & Qt::AlignRight    ? text.right() - width + 1
                             : horizontal & Qt::AlignHCenter ? text.left() + (text.width() - width) / 2
                                                             : text.left();
        mark.rect = QRect(left, bounds.top() + (bounds.height() - height) / 2, width, height);
        // Grayed is tested before checked, so a missing value never shows as a plain on or off
        // mark.
        mark.state = (Enabled ? QStyle::State_Enabled : QStyle::State_None) |
                     (fGrayed ? QStyle::State_NoChange : fChecked ? QStyle::State_On : QStyle::State_Off);
        AStyleWidget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &mark, &APainter, AStyleWidget);
        break;
    }
    case TEditorKind::Image:
        if (!fImage.isNull()) {
            QSize size = fImage.size();
            // Stretch also enlarges small images; without it only images too large are scaled. The
            // proportions are kept, so 400 × 200 in a square of 100 becomes 100 × 50.
            if (fProperties->Stretch || size.width() > bounds.width() || size.height() > bounds.height())
                size.scale(bounds.size(), Qt::KeepAspectRatio);
            const QPoint at = fProperties->Center ? bounds.center() - QPoint(size.width() / 2, size.height() / 2)
                                                  : bounds.topLeft();
            APainter.drawImage(QRect(at, size), fImage);
        }
        break;
    case TEditorKind::RichEdit:
        if (fDocument) {
            // The document draws from its own origin, so the painter is moved to the text area and
            // the clip below starts at 0, 0. The restore at the end undoes the move.
            APainter.translate(text.topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, TextColor);
            context.clip = QRectF(0, 0, text.width(), text.height());
            fDocument->setTextWidth(text.width());
            fDocument->documentLayout()->draw(&APainter, context);
        }
        break;
    case TEditorKind::ImageComboBox:
        if (fImageIndex >= 0 && fProperties->Images) {
            const QPixmap icon = fProperties->Images->Pixmap(fImageIndex);
            APainter.drawPixmap(text.left(), text.top() + (text.height() - icon.height()) / 2, icon);
            // The text starts after the icon and a margin, so a 16 pixel icon moves it by 18.
            text.setLeft(text.left() + icon.width() + kTextMargin);
        }
        PaintText(APainter, text);
        break;
    default:
        PaintText(APainter, text);
        break;
    }
    APainter.restore();
}
