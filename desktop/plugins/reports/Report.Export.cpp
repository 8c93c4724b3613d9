// Prepared pages written to files.
#include "desktop/plugins/reports/Report.Export.h"

#include "Common/Common.SysUtils.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <QImage>
#include <QSaveFile>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace QuorvaneReports {

namespace {

// Turns the pages of a prepared report into PDF, TIFF, RTF and the prepared-report file. The
// exporters take their pages from PagesOf, which gives at least one, so the first page can be read
// without a check. PDF and TIFF hand whole pages to PaintPage and PageImage, while RTF walks the
// items itself and turns them into frame paragraphs and shapes. The RTF font and colour tables
// fill up during that walk, so the header that holds them is built after the body. A failed write
// ends in CannotWrite, which throws.
QPageLayout LayoutOf(const TPreparedPage& APage) {
    const bool landscape = APage.Size.width() > APage.Size.height();
    // The size is handed over upright and the orientation turns it: a page of 297 x 210 mm becomes
    // 210 x 297 with Landscape. Passing the wide size together with Landscape would turn it twice.
    // A square page counts as portrait.
    const QSizeF portrait = landscape ? APage.Size.transposed() : APage.Size;
    return {QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter};
}

// Lets the unique_ptr in ExportTiff close the file on every way out, also when CannotWrite throws
// halfway through a page.
struct TTiffCloser {
    void operator()(TIFF* ATiff) const { TIFFClose(ATiff); }
};

} // namespace

void ExportPdf(const TPreparedReport& AReport, const QString& APath) {
    constexpr int kResolution = 600;
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    QPdfWriter writer(APath);
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("Quorvane"));
    // The first page exists as soon as the painter begins, so its layout has to be set before
    // that.
    writer.setPageLayout(LayoutOf(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) CannotWrite(APath);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A new layout holds from the next page on, so it is set before newPage; the other way
            // round each page would get the size of the one after it.
            writer.setPageLayout(LayoutOf(pages[i]));
            writer.newPage();
        }
        PaintPage(painter, pages[i], PixelsPerMm(kResolution));
    }
    if (!painter.end()) CannotWrite(APath);
}

void ExportTiff(const TPreparedReport& AReport, const QString& APath, int ADotsPerInch) {
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    const std::unique_ptr<TIFF, TTiffCloser> tiff(TIFFOpen(QFile::encodeName(APath).constData(), "w"));
    if (!tiff) CannotWrite(APath);
    for (size_t index = 0; index < pages.size(); ++index) {
        // One byte a pixel, which is what the threshold loop below reads through its uchar
        // pointer.
        const QImage image = PageImage(pages[index], ADotsPerInch).convertToFormat(QImage::Format_Grayscale8);
        const auto width = uint32_t(image.width()), height = uint32_t(image.height());
        // The tags belong to one directory, that is one page, so all of them are set again for
        // each page.
        TIFF* t = tiff.get();
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        // A 0 bit is white and a 1 bit black, so a row filled with zeros is a blank row and only
        // dark pixels need work.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(ADotsPerInch));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(ADotsPerInch));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Pages count from 0 here, followed by the total.
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(pages.size()));
        // The whole page is a single strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        // Eight pixels a byte, rounded up: 10 pixels need (10 + 7) / 8 = 2 bytes.
        QByteArray row((width + 7) / 8, '\0');
        for (uint32_t y = 0; y < height; ++y) {
            // The loop below only sets bits, so without this the black pixels of the row above
            // would stay.
            row.fill('\0');
            const uchar* gray = image.constScanLine(int(y));
            // The leftmost pixel is the highest bit, as FILLORDER_MSB2LSB says. Pixel 10 goes to
            // byte 1 with the mask 0x80 >> 2 = 0x20. Gray 127 still turns black, 128 stays white.
            for (uint32_t x = 0; x < width; ++x)
                if (gray[x] < 128) row[x / 8] = char(uchar(row[x / 8]) | (0x80u >> (x % 8)));
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0) CannotWrite(APath);
        }
        // Ends this page and opens the next directory in the same file.
        if (!TIFFWriteDirectory(t)) CannotWrite(APath);
    }
}

namespace {

// Millimetres as twips (twentieths of a point).
int Twips(double AMm) {
    // 25.4 mm are 1440 twips: a width of 210 mm gives 11905.5, rounded to 11906.
    return int(std::lround(AMm * 1440 / 25.4));
}

// Text for RTF: the control characters escaped, every character past ASCII as its code.
QString RtfText(const QString& AText) {
    QString text;
    for (const QChar c : AText) {
        const char16_t code = c.unicode();
        if (code == u'\\' || code == u'{' || code == u'}')
            text += u'\\' + QString(c);
        else if (code == u'\n')
            text += QStringLiteral("\\line ");
        else if (code == u'\t')
            text += QStringLiteral("\\tab ");
        else if (code < 0x20)
            continue;
        else if (code < 0x80)
            text += c;
        else
            text += QStringLiteral("\\u%1?").arg(int(int16_t(code)));
    }
    return text;
}

// The RTF document's tables of fonts and colours, filled as the items need them.
class TRtfTables {
public:
    // The number is the position in the list, so entries may only be appended: numbers already
    // written into the body must stay valid.
    int Font(const QString& AName) {
        qsizetype index = fFonts.indexOf(AName);
        if (index < 0) {
            fFonts << AName;
            index = fFonts.size() - 1;
        }
        return int(index);
    }
    // From 1: colour 0 is the default.
    int Color(const QColor& AColor) {
        // Without the alpha byte, so that it plays no part in the comparison.
        const QRgb rgb = AColor.rgb() & 0xFFFFFF;
        qsizetype index = fColors.indexOf(rgb);
        if (index < 0) {
            fColors << rgb;
            index = fColors.size() - 1;
        }
        return int(index) + 1;
    }
    // To be called after the last Font and Color call; entries added later would be missing from
    // the tables while the body refers to them.
    QString Header() const {
        QString text = QStringLiteral("{\\fonttbl");
        for (qsizetype i = 0; i < fFonts.size(); ++i)
            text += QStringLiteral("{\\f%1\\fnil %2;}").arg(i).arg(RtfText(fFonts[i]));
        // The lone semicolon is the empty entry 0, the default colour, which is why Color counts
        // from 1.
        text += QStringLiteral("}{\\colortbl;");
        for (const QRgb rgb : fColors)
            text += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
        return text + u'}';
    }

private:
    QStringList fFonts;
    QList<QRgb> fColors;
};

// A shape placed on the page: a rectangle (type 1) or a line (type 20) from one corner to the other.
QString RtfShape(int AType, const QPointF& AFrom, const QPointF& ATo, const QColor& AColor, double AWidth,
                 const QColor& AFill, int AZ) {
    const auto property = [](const char* AName, const QString& AValue) {
        return QStringLiteral("{\\sp{\\sn %1}{\\sv %2}}").arg(QLatin1String(AName), AValue);
    };
    // Shape colours are one decimal number with red in the lowest byte: red 255, green 128, blue 0
    // gives 255 + 128 * 256 = 33023.
    const auto bgr = [](const QColor& AColorValue) {
        return QString::number(AColorValue.red() | (AColorValue.green() << 8) | (AColorValue.blue() << 16));
    };
    QString text = QStringLiteral("{\\shp{\\*\\shpinst\\shpleft%1\\shptop%2\\shpright%3\\shpbottom%4\\shpfhdr0\\shpbxpage"
                                  "\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz%5")
                       .arg(Twips(std::min(AFrom.x(), ATo.x())))
                       .arg(Twips(std::min(AFrom.y(), ATo.y())))
                       .arg(Twips(std::max(AFrom.x(), ATo.x())))
                       .arg(Twips(std::max(AFrom.y(), ATo.y())))
                       .arg(AZ);
    text += property("shapeType", QString::number(AType));
    // The bounding box above has lost the direction of the line. One that falls to the right needs
    // no flip; one that rises to the right, as the second stroke of a tick from (4.2, 7.5) to (8,
    // 2.5), has only its y reversed and is mirrored.
    if (AType == 20 && (ATo.x() < AFrom.x()) != (ATo.y() < AFrom.y())) text += property("fFlipV", QStringLiteral("1"));
    text += property("lineColor", bgr(AColor));
    // Points to the 12700ths of a point that shapes use: 0.5 gives 6350.
    text += property("lineWidth", QString::number(std::lround(AWidth * 12700)));
    text += property("fFilled", AFill.isValid() ? QStringLiteral("1") : QStringLiteral("0"));
    if (AFill.isValid()) text += property("fillColor", bgr(AFill));
    return text + QStringLiteral("}}");
}

} // namespace

void ExportRtf(const TPreparedReport& AReport, const QString& APath) {
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    TRtfTables tables;
    QString body;
    // Runs on over all pages, so a later shape lies above an earlier one.
    int z = 0;
    for (size_t index = 0; index < pages.size(); ++index) {
        const TPreparedPage& page = pages[index];
        // Each page a section of its own size without margins; its items are frames and shapes
        // placed from the page's corner, anchored to the section's one paragraph.
        body += QStringLiteral("%1\\sectd\\sbkpage\\pgwsxn%2\\pghsxn%3\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0%4\n")
                    .arg(index == 0 ? QString() : QStringLiteral("\\sect"))
                    .arg(Twips(page.Size.width()))
                    .arg(Twips(page.Size.height()))
                    .arg(page.Size.width() > page.Size.height() ? QStringLiteral("\\lndscpsxn") : QString());
        // Kept apart from the body, because the frames are paragraphs of their own while the
        // shapes all go into the section's closing paragraph.
        QString shapes;
        for (const TPageItem& item : page.Items) {
            const QRectF& b = item.Bounds;
            // The minus in \absh makes the height exact instead of a minimum. Sizes are at least 1
            // twip, since 0 would mean an automatic size.
            const QString frame = QStringLiteral("\\pard\\plain\\pvpg\\phpg\\posx%1\\posy%2\\absw%3\\absh-%4\\dxfrtext0"
                                                 "\\dfrmtxtx0\\dfrmtxty0\\nowrap\\overlay")
                                      .arg(Twips(b.left()))
                                      .arg(Twips(b.top()))
                                      .arg(std::max(1, Twips(b.width())))
                                      .arg(std::max(1, Twips(b.height())));
            switch (item.Kind) {
            case TPageItemKind::Text: {
                QString format = frame + QStringLiteral("\\li28\\ri28");
                format += item.Alignment & Qt::AlignHCenter ? QStringLiteral("\\qc")
                          : item.Alignment & Qt::AlignRight ? QStringLiteral("\\qr")
                          : item.Alignment & Qt::AlignJustify ? QStringLiteral("\\qj")
                                                               : QStringLiteral("\\ql");
                // A frame has no vertical alignment: space before the text stands for it.
                const double lines = double(item.Text.count(u'\n') + 1);
                // The line height is taken as 1.17 times the font size, and only line feeds count
                // as line ends. One line of 10 pt takes 11.7 pt = 4.13 mm, so a box of 10 mm
                // leaves 5.87 mm: all of it goes above a text at the bottom, half of it above a
                // centred one.
                const double free = b.height() - lines * item.Font.Size * 1.17 * 25.4 / 72;
                if (free > 0 && item.Alignment & (Qt::AlignVCenter | Qt::AlignBottom))
                    format += QStringLiteral("\\sb%1").arg(Twips(item.Alignment & Qt::AlignVCenter ? free / 2 : free));
                const std::pair<bool, const char*> sides[] = {{item.Frame.Left, "l"}, {item.Frame.Top, "t"},
                                                              {item.Frame.Right, "r"}, {item.Frame.Bottom, "b"}};
                // Border widths are twips, 20 to the point, held between 1 and 255: a frame of 0.5
                // pt becomes 10, and a very thin one still shows.
                for (const auto& [drawn, side] : sides)
                    if (drawn)
                        format += QStringLiteral("\\brdr%1\\brdrs\\brdrw%2\\brdrcf%3")
                                      .arg(QLatin1String(side))
                                      .arg(std::clamp(int(std::lround(item.Frame.Width * 20)), 1, 255))
                                      .arg(tables.Color(item.Frame.Color));
                if (item.Fill.isValid())
                    format += QStringLiteral("\\cbpat%1\\cfpat%1\\shading10000").arg(tables.Color(item.Fill));
                // \fs counts half points, so 10.5 pt is written as 21.
                QString font = QStringLiteral("\\f%1\\fs%2\\cf%3")
                                   .arg(tables.Font(item.Font.Name))
                                   .arg(std::lround(item.Font.Size * 2))
                                   .arg(tables.Color(item.Font.Color));
                if (item.Font.Bold) font += QStringLiteral("\\b");
                if (item.Font.Italic) font += QStringLiteral("\\i");
                if (item.Font.Underline) font += QStringLiteral("\\ul");
                body += QStringLiteral("%1{%2 %3}\\par\n").arg(format, font, RtfText(item.Text));
                break;
            }
            case TPageItemKind::Picture: {
                QImage image;
                // A picture that cannot be decoded is left out; the rest of the page goes on.
                if (!image.loadFromData(item.Picture) || image.isNull()) break;
                const QSizeF size = QSizeF(image.size()).scaled(b.size(), Qt::KeepAspectRatio);
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                // The pixel size describes the data, the goal size in twips how large it is shown.
                // The bytes follow as hexadecimal text.
                body += QStringLiteral("%1\\qc{\\pict\\pngblip\\picw%2\\pich%3\\picwgoal%4\\pichgoal%5\n%6}\\par\n")
                            .arg(frame)
                            .arg(image.width())
                            .arg(image.height())
                            .arg(Twips(size.width()))
                            .arg(Twips(size.height()))
                            .arg(QString::fromLatin1(png.toHex()));
                break;
            }
            case TPageItemKind::Line:
                shapes += RtfShape(20, b.topLeft(), b.bottomRight(), item.Color, item.LineWidth, QColor(), z++);
                break;
            case TPageItemKind::Rectangle:
            case TPageItemKind::CheckBox:
                // The box takes its z before the tick does, so the strokes lie on top of its fill.
                shapes += RtfShape(1, b.topLeft(), b.bottomRight(), item.Color, item.LineWidth, item.Fill, z++);
                if (item.Kind == TPageItemKind::CheckBox && item.Checked) {
                    const QPointF tick[] = {{b.left() + b.width() * 0.2, b.top() + b.height() * 0.5},
                                            {b.left() + b.width() * 0.42, b.top() + b.height() * 0.75},
                                            {b.left() + b.width() * 0.8, b.top() + b.height() * 0.25}};
                    for (int i = 0; i < 2; ++i)
                        shapes += RtfShape(20, tick[i], tick[i + 1], item.Color, item.LineWidth * 2, QColor(), z++);
                }
                break;
            }
        }
        // Written for a page without shapes too, so that each section has its paragraph; it is 1
        // pt high to take up next to no room.
        body += QStringLiteral("\\pard\\plain\\fs2 %1\\par\n").arg(shapes);
    }
    // Header and body go in with one arg call: in a chain of calls, a percent sign with a digit in
    // a report's text would be taken for a place marker.
    const QString text = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0%1\n%2}\n").arg(tables.Header(), body);
    // The target is replaced only by commit, so a failed write leaves an existing file as it was.
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0 || !file.commit())
        CannotWrite(APath, file.errorString());
}

void ExportPrepared(const TPreparedReport& AReport, const QString& APath) {
    // A copy, so that everything but the pages is saved as it is and a report without pages gets
    // the empty one without being changed itself.
    TPreparedReport report = AReport;
    report.Pages = PagesOf(AReport);
    report.SaveToFile(APath);
}

} // namespace QuorvaneReports
