// Prepared pages: what the engine made of a template and its data, each page a list of items placed in
// millimetres with every expression already evaluated, and the outline of its group headers. The
// pages are kept in memory, drawn with QPainter at any scale (the preview, PDF, TIFF) and saved as
// the prepared-report file ".qrp", JSON of the format that docs/REPORTS.md describes.
#pragma once

#include "desktop/plugins/reports/Report.Template.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <vector>

class QPainter;

namespace QuorvaneReports {

enum class TPageItemKind { Text, Picture, Line, Rectangle, CheckBox };

struct TPageItem {
    TPageItemKind Kind = TPageItemKind::Text;
    QRectF Bounds; // on the page; a line runs from the top left to the bottom right corner
    QString Text;
    TReportFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    TReportFrame Frame;
    QColor Fill;
    QString Hint;
    QByteArray Picture; // the encoded image (PNG, JPEG, ...)
    QColor Color = Qt::black;
    double LineWidth = 0.5;
    bool Checked = false;
    bool operator==(const TPageItem&) const = default;
};

struct TPreparedPage {
    QSizeF Size{210, 297};
    std::vector<TPageItem> Items;
    bool operator==(const TPreparedPage&) const = default;
};

// A group header's entry: its text and where the header was printed.
struct TOutlineEntry {
    QString Text;
    int Page = 0;   // from 0
    double Top = 0; // millimetres from the page's top
    std::vector<TOutlineEntry> Children;
    bool operator==(const TOutlineEntry&) const = default;
};

class TPreparedReport {
public:
    std::vector<TPreparedPage> Pages;
    std::vector<TOutlineEntry> Outline;

    void Clear() {
        Pages.clear();
        Outline.clear();
    }
    bool operator==(const TPreparedReport&) const = default;

    QByteArray ToJson() const;
    // Raises for a text that is not a prepared report.
    static TPreparedReport FromJson(const QByteArray& AText);
    void SaveToFile(const QString& APath) const;
    static TPreparedReport LoadFromFile(const QString& APath);
};

// How the preview scales the pages.
enum class TReportZoomMode { Default, WholePage, PageWidth, ManyPages };

// The scale of a device of that resolution: pixels per millimetre.
constexpr double PixelsPerMm(double ADotsPerInch) {
    return ADotsPerInch / 25.4;
}
// A length in points as pixels at that scale.
constexpr double PointsToPixels(double APoints, double APixelsPerMm) {
    return APoints * 25.4 / 72 * APixelsPerMm;
}
// The font at that scale on the painter's device: its size in points on paper becomes the pixels
// the device draws it with.
QFont ScaledFont(const TReportFont& AFont, double APixelsPerMm, const QPainter& APainter);
// A text item's box less its padding (half a millimetre left and right), in pixels.
QRectF TextArea(const QRectF& ABounds, double APixelsPerMm);
// The text drawing flags of an item.
int TextFlags(const TPageItem& AItem);

// Draws the page with its top left corner at the painter's origin: white paper, then the items in
// their order.
void PaintPage(QPainter& APainter, const TPreparedPage& APage, double APixelsPerMm);
// The page as a picture of that resolution.
QImage PageImage(const TPreparedPage& APage, double ADotsPerInch);
// The last item at that point (millimetres) that has a hint; null for none.
const TPageItem* HintAt(const TPreparedPage& APage, const QPointF& APoint);

} // namespace QuorvaneReports
