// The record form's value view info: what the painter draws a field's or an image's value from, and
// the size the value asks for, through the value's editor definition.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "desktop/ui/framework/UI.Editors.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <memory>

// What the painter draws a field's value from, and the size the value asks for: the value
// measured and drawn by its editor definition (text with an end ellipsis, a memo with word wrap,
// a check mark, local dates and times, currency, the password's echo, a hyperlink, a fitted image,
// rich text). The value handed over is the one to show: dates already in local time.
class TAttributesMask_ValueViewInfo {
public:
    // The drop-down button of a combo or date value: always, or only while the value is hot or
    // focused.
    enum TButtonTransparency { ebtNone, ebtHideInactive };

    // Set before measuring.
    QFont Font;
    bool Enabled = true;
    bool EndEllipsis = true;
    bool AutoHeight = false;
    bool TopAligned = false;
    // Lines at most, 0 for no limit.
    int32_t MaxLineCount = 0;
    TButtonTransparency ButtonTransparency = ebtHideInactive;
    // Set by the painter before each paint.
    QColor BackgroundColor;
    QColor TextColor;
    // The text of a disabled value.
    QColor DisabledTextColor;

    // What EditValueToDrawValue made of the value, and where Calculate placed it.
    const TEditProperties* Properties() const { return fProperties; }
    const QString& Text() const { return fText; }
    bool Checked() const { return fChecked; }
    const TAttributesMaskRect& Bounds() const { return fBounds; }

    // The text, check state, image or document the value shows through the definition (not owned,
    // kept until the next call).
    void EditValueToDrawValue(const TEditProperties& AProperties, const TVariant& AValue);
    // The width and height the value takes at the given width: one line, or the wrapped lines of a
    // memo or rich text up to MaxLineCount; an image its height fitted into the width.
    QSize GetEditSize(QPaintDevice* ADevice, int32_t AWidth) const;
    void Calculate(const TAttributesMaskRect& ABounds) { fBounds = ABounds; }
    void Paint(QPainter& APainter, QWidget* AStyleWidget) const;

    // The text of a value through a definition: the image combo's description, currency and
    // numbers by their places, dates by the display format, the password's echo.
    static QString DisplayText(const TEditProperties& AProperties, const TVariant& AValue);

private:
    bool HasDropDown() const;
    void PaintText(QPainter& APainter, const QRect& ARect) const;

    const TEditProperties* fProperties = nullptr;
    QString fText;
    bool fChecked = false;
    bool fGrayed = false;
    QImage fImage;
    std::shared_ptr<QTextDocument> fDocument;
    int32_t fImageIndex = -1;
    TAttributesMaskRect fBounds;
};
