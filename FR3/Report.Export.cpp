/*
 * Writes the pages of a prepared report to a file in one of four forms. The PDF and TIFF exports
 * paint each page as it stands, the latter reduced to black and white, while the text export walks
 * the items in the order ReadingOrder gives and rebuilds the lines as paragraphs. Each export
 * first goes through PagesOf, which guarantees at least one page. Write failures noticed here end
 * in CannotWrite, which raises with the path.
 */
#include "FR3/Report.Export.h"

#include "Common/Common.SysUtils.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace QuorvaneReports {

namespace {

// The pages to write: the report's, or one empty A4 page when it has none.
std::vector<TPreparedPage> PagesOf(const TPreparedReport& AReport) {
    // The result is never empty, so callers may take front() without a test.
    return AReport.Pages.empty() ? std::vector<TPreparedPage>{TPreparedPage()} : AReport.Pages;
}

// Does not return, so callers need no branch after it. Path and reason go in through one arg call,
// which fills both places in a single pass: a path that itself contains %2 stays as it is.
[[noreturn]] void CannotWrite(const QString& APath, const QString& AReason = {}) {
    throw Exception(AReason.isEmpty() ? QStringLiteral("Cannot write the file %1").arg(APath)
                                      : QStringLiteral("Cannot write the file %1: %2").arg(APath, AReason));
}

// QPageLayout takes the sheet upright and the orientation apart. A page of 297 by 210 mm becomes a
// 210 by 297 sheet turned to landscape; a square page counts as portrait. Margins are zero so that
// the painter's origin is the corner of the paper.
QPageLayout LayoutOf(const TPreparedPage& APage) {
    const bool landscape = APage.Size.width() > APage.Size.height();
    const QSizeF portrait = landscape ? APage.Size.transposed() : APage.Size;
    return {QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter};
}

// Lets unique_ptr close the file on each way out, an exception from CannotWrite included.
struct TTiffCloser {
    void operator()(TIFF* ATiff) const { TIFFClose(ATiff); }
};

// The items of a page in reading order: top to bottom, then left to right.
std::vector<const TPageItem*> ReadingOrder(const TPreparedPage& APage) {
    std::vector<const TPageItem*> items;
    for (const TPageItem& item : APage.Items)
        items.push_back(&item);
    std::stable_sort(items.begin(), items.end(), [](const TPageItem* A, const TPageItem* B) {
        if (std::abs(A->Bounds.top() - B->Bounds.top()) >= 1.0) return A->Bounds.top() < B->Bounds.top();
        return A->Bounds.left() < B->Bounds.left();
    });
    return items;
}

} // namespace

void ExportPdf(const TPreparedReport& AReport, const QString& APath) {
    constexpr int kResolution = 600;
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    QPdfWriter writer(APath);
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("Quorvane"));
    // Painting begins on the first page, so its layout has to be set before begin. For later pages
    // the layout comes before newPage, which applies it.
    writer.setPageLayout(LayoutOf(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) CannotWrite(APath);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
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
        const QImage image = PageImage(pages[index], ADotsPerInch).convertToFormat(QImage::Format_Grayscale8);
        const auto width = uint32_t(image.width()), height = uint32_t(image.height());
        TIFF* t = tiff.get();
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        // With zero as white, a cleared row is blank paper and a set bit is black, which is what
        // the loop below builds.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // TIFFSetField is variadic and cannot convert its arguments: the casts give the tags the
        // types they read.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(ADotsPerInch));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(ADotsPerInch));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(pages.size()));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
        QByteArray row((width + 7) / 8, '\0');
        for (uint32_t y = 0; y < height; ++y) {
            row.fill('\0');
            const uchar* gray = image.constScanLine(int(y));
            // Gray below 128 sets a bit, the leftmost pixel in the highest one: x = 10 sets 0x20
            // in row[1].
            for (uint32_t x = 0; x < width; ++x)
                if (gray[x] < 128) row[x / 8] = char(uchar(row[x / 8]) | (0x80u >> (x % 8)));
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0) CannotWrite(APath);
        }
        // Ends this page's directory and starts a new one, which is why the tags are set again for
        // each page.
        if (!TIFFWriteDirectory(t)) CannotWrite(APath);
    }
}

void ExportOdt(const TPreparedReport& AReport, const QString& APath) {
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    QTextDocument document;
    QTextCursor cursor(&document);
    int pictures = 0;
    for (size_t index = 0; index < pages.size(); ++index) {
        if (index > 0) {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(format);
        }
        bool blockEmpty = true;
        double lineTop = 0;
        // Texts on one line share a paragraph, separated by tabs.
        const auto paragraph = [&](const TPageItem& AItem) {
            // A line is measured from its first item: after tops of 10.0 and 10.6, a top of 11.2
            // is 1.2 away from 10.0 and starts a new paragraph.
            if (!blockEmpty && std::abs(AItem.Bounds.top() - lineTop) < 1.0) {
                cursor.insertText(QStringLiteral("\t"));
                return;
            }
            // Called without a format, insertBlock would copy the current block's, page break
            // included.
            if (!blockEmpty) cursor.insertBlock(QTextBlockFormat());
            blockEmpty = false;
            lineTop = AItem.Bounds.top();
        };
        for (const TPageItem* item : ReadingOrder(pages[index])) {
            if (item->Kind == TPageItemKind::Text && !item->Text.isEmpty()) {
                paragraph(*item);
                QTextCharFormat format;
                format.setFontFamilies({item->Font.Name});
                format.setFontPointSize(item->Font.Size);
                format.setFontWeight(item->Font.Bold ? QFont::Bold : QFont::Normal);
                format.setFontItalic(item->Font.Italic);
                format.setFontUnderline(item->Font.Underline);
                format.setForeground(item->Font.Color);
                QString text = item->Text;
                cursor.insertText(text.replace(u'\n', QChar::LineSeparator), format);
            } else if (item->Kind == TPageItemKind::Picture) {
                QImage image;
                // A picture that cannot be decoded is skipped before paragraph runs, so it leaves
                // neither a tab nor an empty line.
                if (!image.loadFromData(item->Picture)) continue;
                paragraph(*item);
                // Counted over the whole document, since a repeated name would replace an earlier
                // page's picture.
                const QString name = QStringLiteral("picture%1.png").arg(++pictures);
                document.addResource(QTextDocument::ImageResource, QUrl(name), image);
                QTextImageFormat format;
                format.setName(name);
                format.setWidth(item->Bounds.width() * 96 / 25.4);
                format.setHeight(item->Bounds.height() * 96 / 25.4);
                cursor.insertImage(format);
            }
        }
    }
    QTextDocumentWriter writer(APath, "odf");
    if (!writer.write(&document)) CannotWrite(APath, writer.device() ? writer.device()->errorString() : QString());
}

void ExportPrepared(const TPreparedReport& AReport, const QString& APath) {
    // The copy takes the substitute empty page, as the caller's report is const.
    TPreparedReport report = AReport;
    report.Pages = PagesOf(AReport);
    report.SaveToFile(APath);
}

} // namespace QuorvaneReports
