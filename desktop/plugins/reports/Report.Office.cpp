// Prepared pages written as office documents.
#include "desktop/plugins/reports/Report.Office.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.ZipProtected.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace QuorvaneReports {

namespace {

// Lays prepared pages out as OpenDocument text, OpenDocument spreadsheet and XML spreadsheet, and
// has the office suite turn a spreadsheet into xls. The text writer places items by their page
// coordinates; the spreadsheet writers share SheetGrid, which derives columns and rows from the
// edges of the text items. Styles are collected in TStyles while a body is built, so the style
// section is put together only afterwards, and WritePackage zips the OpenDocument parts. ExportXls
// chains ExportOds and ConvertWithOffice through a temporary folder. Errors leave as Exception.
const QString SNotInstalled = QStringLiteral("Open Office is not installed");
// How long one conversion by the office suite may take.
constexpr qint64 SOfficeTimeLimit = 120000;
// Edges of items closer than this (millimetres) share a column or row of a spreadsheet.
constexpr double SGridTolerance = 0.5;

// Text for XML: escaped, and without the control characters XML cannot hold.
QString Xml(const QString& AText) {
    QString text;
    text.reserve(AText.size());
    for (const QChar c : AText)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') text += c;
    // Double quotes are escaped as well, so the result also fits into the quoted attributes, as
    // the font names do.
    return text.toHtmlEscaped();
}

// The C locale keeps the decimal point whatever the user's language is: 25.4 gives 25.40mm. A
// comma would make the length unreadable for the office suite.
QString Mm(double AValue) {
    return QLocale::c().toString(AValue, 'f', 2) + QStringLiteral("mm");
}

QString Pt(double AValue) {
    return QLocale::c().toString(AValue, 'f', 2) + QStringLiteral("pt");
}

// Six digits without alpha; a colour's transparency is not carried over.
QString Hex(const QColor& AColor) {
    return AColor.name(QColor::HexRgb).toUpper();
}

// A text that a spreadsheet should hold as a number: digits with an optional sign and decimals.
bool IsNumber(const QString& AText, double& AValue) {
    // The whole text must match: -12.50 does, while +5, 1e3, .5 and 1,234 stay texts. The
    // expression is static because this runs for each cell.
    static const QRegularExpression number(QStringLiteral(R"(^-?\d+(\.\d+)?$)"));
    if (!number.match(AText).hasMatch()) return false;
    bool ok = false;
    AValue = QLocale::c().toDouble(AText, &ok);
    // False for a row of digits too large for a double, which then stays a text.
    return ok;
}

// Up to 15 significant digits, which a double holds reliably, so 0.1 is written as 0.1 and not
// with its binary remainder.
QString NumberText(double AValue) {
    return QLocale::c().toString(AValue, 'g', 15);
}

// A picture as PNG bytes and its box kept in proportion, centred in the item's; empty for none.
QByteArray PicturePng(const TPageItem& AItem, QRectF& ABox) {
    QImage image;
    // ABox is not touched in this case; callers look at the empty result first.
    if (!image.loadFromData(AItem.Picture) || image.isNull()) return {};
    // An image of 200 x 100 pixels in an item of 50 x 50 mm becomes 50 x 25 mm, and the next line
    // moves it 12.5 mm down to centre it.
    QSizeF size = QSizeF(image.size()).scaled(AItem.Bounds.size(), Qt::KeepAspectRatio);
    ABox = QRectF(AItem.Bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded anew whatever the source format was, because the package names its pictures .png and
    // declares them as image/png.
    image.save(&buffer, "PNG");
    return png;
}

// The caller passes the words of its own format: OpenDocument says start and end where the XML
// spreadsheet says Left and Right. With several flags set, centre wins over right and right over
// justify; with none of them the text is on the left.
QString HorizontalOf(Qt::Alignment AAlignment, const char* ALeft, const char* ACenter, const char* ARight,
                     const char* AJustify) {
    if (AAlignment & Qt::AlignHCenter) return QLatin1String(ACenter);
    if (AAlignment & Qt::AlignRight) return QLatin1String(ARight);
    if (AAlignment & Qt::AlignJustify) return QLatin1String(AJustify);
    return QLatin1String(ALeft);
}

// Top is the answer when neither of the other flags is set.
QString VerticalOf(Qt::Alignment AAlignment, const char* ATop, const char* ACenter, const char* ABottom) {
    if (AAlignment & Qt::AlignVCenter) return QLatin1String(ACenter);
    if (AAlignment & Qt::AlignBottom) return QLatin1String(ABottom);
    return QLatin1String(ATop);
}

// A complete, closed element to be put inside a style definition. Since it becomes part of the
// definition's text, two fonts that differ in any of these properties lead to two styles.
QString TextProperties(const TReportFont& AFont) {
    QString text = QStringLiteral(R"(<style:text-properties fo:font-family="%1" fo:font-size="%2" fo:color="%3")")
                       .arg(Xml(AFont.Name), Pt(AFont.Size), Hex(AFont.Color));
    if (AFont.Bold) text += QStringLiteral(R"( fo:font-weight="bold")");
    if (AFont.Italic) text += QStringLiteral(R"( fo:font-style="italic")");
    if (AFont.Underline)
        text += QStringLiteral(R"( style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color")");
    return text + QStringLiteral("/>");
}

// A side without a line is written out as none.
QString Border(bool ASide, const TReportFrame& AFrame) {
    return ASide ? QStringLiteral("%1 solid %2").arg(Pt(AFrame.Width), Hex(AFrame.Color)) : QStringLiteral("none");
}

QString Borders(const TReportFrame& AFrame) {
    return QStringLiteral(R"( fo:border-left="%1" fo:border-top="%2" fo:border-right="%3" fo:border-bottom="%4")")
        .arg(Border(AFrame.Left, AFrame), Border(AFrame.Top, AFrame), Border(AFrame.Right, AFrame),
             Border(AFrame.Bottom, AFrame));
}

// Named automatic styles, one for each distinct definition.
class TStyles {
public:
    explicit TStyles(QString APrefix) : fPrefix(std::move(APrefix)) {}
    // The definition's own text is the key. The first one asked of the prefix fr is called fr1,
    // the next different one fr2, and asking for the first again gives fr1 without adding
    // anything.
    QString Name(const QString& ADefinition) {
        const auto found = fNames.find(ADefinition);
        if (found != fNames.end()) return found->second;
        QString name = fPrefix + QString::number(fNames.size() + 1);
        fNames.emplace(ADefinition, name);
        // The map sorts by text, so this list keeps the order of first use for the output.
        fOrder << ADefinition;
        return name;
    }
    // The definitions with %1 replaced by their names.
    QString Xml() const {
        QString text;
        for (const QString& definition : fOrder)
            text += QString(definition).replace(QStringLiteral("%NAME%"), fNames.at(definition));
        return text;
    }

private:
    QString fPrefix;
    std::map<QString, QString> fNames;
    // Holds the same definitions as the map, each once, so the lookup with at in Xml cannot fail.
    QStringList fOrder;
};

const char* const SOfficeNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2")";

// Writes an OpenDocument package: the mime type first and stored, then the parts.
void WritePackage(const QString& APath, const QString& AMimeType, const QString& AContent, const QString& AStyles,
                  const std::vector<std::pair<QString, QByteArray>>& APictures) {
    // Shared by the root elements of the parts; it also carries the office:version attribute.
    const QString namespaces = QLatin1String(SOfficeNamespaces);
    QString manifest = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                      R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
                                      R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2" manifest:media-type="%1"/>)"
                                      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
                                      R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)"
                                      R"(<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>)")
                           .arg(AMimeType);
    // Each picture has to be listed here under the very name it gets in the archive below.
    for (const auto& [name, bytes] : APictures)
        manifest += QStringLiteral(R"(<manifest:file-entry manifest:full-path="%1" manifest:media-type="image/png"/>)").arg(name);
    manifest += QStringLiteral("</manifest:manifest>");
    const QString meta = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta %1>)"
                                        R"(<office:meta><meta:generator>Quorvane</meta:generator></office:meta></office:document-meta>)")
                             .arg(namespaces);
    // The archive is made beside the file and takes its place once it is whole.
    const QString part = APath + QStringLiteral(".part");
    // Drops what an interrupted earlier run may have left under that name.
    QFile::remove(part);
    try {
        TZipFile zip;
        zip.Open(part, TZipMode::zmWrite);
        // OpenDocument wants this entry first and uncompressed, so that the type can be read at a
        // fixed place near the start of the file.
        zip.Add(AMimeType.toUtf8(), QStringLiteral("mimetype"), TZipCompression::zcStored);
        zip.Add(AContent.toUtf8(), QStringLiteral("content.xml"));
        zip.Add(AStyles.toUtf8(), QStringLiteral("styles.xml"));
        zip.Add(meta.toUtf8(), QStringLiteral("meta.xml"));
        // PNG data is compressed already, so it is stored as it is.
        for (const auto& [name, bytes] : APictures)
            zip.Add(bytes, name, TZipCompression::zcStored);
        zip.Add(manifest.toUtf8(), QStringLiteral("META-INF/manifest.xml"));
        // Writes the archive's directory, so it belongs inside the try: an error here must also
        // drop the part file.
        zip.Close();
    } catch (const Exception& e) {
        // The archive object has gone out of scope by now, so nothing holds the part file open any
        // more.
        QFile::remove(part);
        CannotWrite(APath, e.Message());
    }
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(APath);
    if (!QFile::rename(part, APath)) {
        QFile::remove(part);
        CannotWrite(APath);
    }
}

// The margins are zero because the items carry positions measured from the corner of the page.
QString PageLayout(const QString& AName, const QSizeF& ASize) {
    return QStringLiteral(R"(<style:page-layout style:name="%1"><style:page-layout-properties fo:page-width="%2" )"
                          R"(fo:page-height="%3" style:print-orientation="%4" fo:margin-top="0mm" fo:margin-bottom="0mm" )"
                          R"(fo:margin-left="0mm" fo:margin-right="0mm"/></style:page-layout>)")
        .arg(AName, Mm(ASize.width()), Mm(ASize.height()),
             ASize.width() > ASize.height() ? QStringLiteral("landscape") : QStringLiteral("portrait"));
}

// ---- OpenDocument text ------------------------------------------------------------------------

class TOdtWriter {
public:
    // Keeps a reference, not a copy: the pages must live until Write has returned. ExportOdt meets
    // this by making the writer and calling Write in one expression.
    explicit TOdtWriter(const std::vector<TPreparedPage>& APages) : fPages(APages) {}

    // The items come first in the body, then one paragraph a page. Both steps add styles and
    // pictures, so the style sections and the package are put together after them.
    void Write(const QString& APath) {
        // One page layout and master page for each size of page.
        std::vector<QSizeF> sizes;
        for (const TPreparedPage& page : fPages)
            if (std::find(sizes.begin(), sizes.end(), page.Size) == sizes.end()) sizes.push_back(page.Size);
        // Names count from 1 in the order the sizes first occur: pages of A4, A3 and A4 use Page1,
        // Page2 and Page1. All sizes were collected above, so the search always finds one.
        const auto master = [&](const QSizeF& ASize) {
            return QStringLiteral("Page%1").arg(std::find(sizes.begin(), sizes.end(), ASize) - sizes.begin() + 1);
        };
        QString body;
        for (size_t index = 0; index < fPages.size(); ++index)
            for (const TPageItem& item : fPages[index].Items)
                body += Item(item, int(index) + 1);
        // One empty paragraph for each page carries it; a later page's breaks before it, with the
        // page's own master page when its size changes.
        for (size_t index = 0; index < fPages.size(); ++index) {
            QString style;
            // Three cases: the first page names its master page and has no break, which would put
            // an empty page in front; a page of another size names its master page and breaks; a
            // page of the same size only breaks.
            if (index == 0 || fPages[index].Size != fPages[index - 1].Size)
                style = fParagraphs.Name(
                    QStringLiteral(R"(<style:style style:name="%NAME%" style:family="paragraph" style:master-page-name="%1">)"
                                   R"(<style:paragraph-properties fo:margin-top="0mm" fo:margin-bottom="0mm"%2/>)"
                                   R"(<style:text-properties fo:font-size="1pt"/></style:style>)")
                        .arg(master(fPages[index].Size),
                             index == 0 ? QString() : QStringLiteral(R"( fo:break-before="page")")));
            else
                style = fParagraphs.Name(
                    QStringLiteral(R"(<style:style style:name="%NAME%" style:family="paragraph">)"
                                   R"(<style:paragraph-properties fo:margin-top="0mm" fo:margin-bottom="0mm" fo:break-before="page"/>)"
                                   R"(<style:text-properties fo:font-size="1pt"/></style:style>)"));
            // These paragraphs are what makes the pages exist; an anchor to a page number alone
            // adds none. Their 1 pt font keeps them from spilling onto a further page.
            body += QStringLiteral(R"(<text:p text:style-name="%1"/>)").arg(style);
        }
        // Read only now, when the lists hold the styles of all items and paragraphs. The parts go
        // in with a single arg call, so percent signs in the report's texts are not taken for
        // markers.
        const QString content = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content %1>)"
                                               R"(<office:automatic-styles>%2%3%4</office:automatic-styles>)"
                                               R"(<office:body><office:text>%5</office:text></office:body></office:document-content>)")
                                    .arg(QLatin1String(SOfficeNamespaces), fGraphics.Xml(), fParagraphs.Xml(), fTexts.Xml(), body);
        QString layouts, masters;
        for (size_t i = 0; i < sizes.size(); ++i) {
            // The layout number follows the same order as the master page number, so Page2 uses
            // Layout2.
            const QString layout = QStringLiteral("Layout%1").arg(i + 1);
            layouts += PageLayout(layout, sizes[i]);
            masters += QStringLiteral(R"(<style:master-page style:name="%1" style:page-layout-name="%2"/>)")
                           .arg(master(sizes[i]), layout);
        }
        const QString styles = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles %1>)"
                                              R"(<office:automatic-styles>%2</office:automatic-styles>)"
                                              R"(<office:master-styles>%3</office:master-styles></office:document-styles>)")
                                   .arg(QLatin1String(SOfficeNamespaces), layouts, masters);
        WritePackage(APath, QStringLiteral("application/vnd.oasis.opendocument.text"), content, styles, fPictures);
    }

private:
    // Where an item is placed: on its page, from the page's top left corner.
    static QString Anchor(int APage) {
        return QStringLiteral(R"(text:anchor-type="page" text:anchor-page-number="%1")").arg(APage);
    }
    // Width and height are at least 0.01 mm, since lengths have two decimals and a box without
    // extent would be written as 0.00mm.
    static QString Box(const QRectF& ABox) {
        return QStringLiteral(R"(svg:x="%1" svg:y="%2" svg:width="%3" svg:height="%4")")
            .arg(Mm(ABox.left()), Mm(ABox.top()), Mm(std::max(ABox.width(), 0.01)), Mm(std::max(ABox.height(), 0.01)));
    }
    // Positions count from the page corner and the text runs through, so an item neither moves the
    // page's paragraph nor is moved by it. Equal properties give the same style name.
    QString Graphic(const QString& AProperties) {
        return fGraphics.Name(QStringLiteral(R"(<style:style style:name="%NAME%" style:family="graphic"><style:graphic-properties )"
                                             R"(style:wrap="run-through" style:run-through="foreground" style:vertical-pos="from-top" )"
                                             R"(style:vertical-rel="page" style:horizontal-pos="from-left" style:horizontal-rel="page" )"
                                             R"(%1/></style:style>)")
                                  .arg(AProperties));
    }
    QString Stroke(const QColor& AColor, double AWidth) {
        return QStringLiteral(R"(draw:stroke="solid" svg:stroke-color="%1" svg:stroke-width="%2")").arg(Hex(AColor), Pt(AWidth));
    }
    static QString Fill(const QColor& AFill) {
        return AFill.isValid() ? QStringLiteral(R"(draw:fill="solid" draw:fill-color="%1")").arg(Hex(AFill))
                               : QStringLiteral(R"(draw:fill="none")");
    }

    // Returns the markup of one item and, as a side effect, adds its styles and picture to the
    // writer's lists.
    QString Item(const TPageItem& AItem, int APage) {
        // Taken once for each item and counted over the whole document, so items overlap in the
        // order the page lists them. A picture that is left out leaves a harmless gap in the
        // numbers.
        const QString z = QStringLiteral(R"(draw:z-index="%1")").arg(fZ++);
        switch (AItem.Kind) {
        case TPageItemKind::Text: {
            // Fill, frame and vertical alignment belong to the box; the font and the horizontal
            // alignment belong to the paragraph style below.
            const QString graphic =
                Graphic(QStringLiteral(R"(%1 fo:padding-top="0mm" fo:padding-bottom="0mm" fo:padding-left="0.5mm" )"
                                       R"(fo:padding-right="0.5mm"%2 draw:textarea-vertical-align="%3" fo:wrap-option="%4")")
                            .arg(Fill(AItem.Fill), Borders(AItem.Frame), VerticalOf(AItem.Alignment, "top", "middle", "bottom"),
                                 AItem.WordWrap ? QStringLiteral("wrap") : QStringLiteral("no-wrap")));
            const QString paragraph = fParagraphs.Name(
                QStringLiteral(R"(<style:style style:name="%NAME%" style:family="paragraph"><style:paragraph-properties )"
                               R"(fo:text-align="%1" fo:margin-top="0mm" fo:margin-bottom="0mm"/>%2</style:style>)")
                    .arg(HorizontalOf(AItem.Alignment, "start", "center", "end", "justify"), TextProperties(AItem.Font)));
            QString lines;
            for (const QString& line : AItem.Text.split(u'\n'))
                lines += (lines.isEmpty() ? QString() : QStringLiteral("<text:line-break/>")) + Xml(line);
            return QStringLiteral(R"(<draw:frame draw:style-name="%1" %2 %3 %4><draw:text-box>)"
                                  R"(<text:p text:style-name="%5">%6</text:p></draw:text-box></draw:frame>)")
                .arg(graphic, Anchor(APage), Box(AItem.Bounds), z, paragraph, lines);
        }
        case TPageItemKind::Picture: {
            QRectF box;
            // The frame uses the box that PicturePng fitted to the picture, not the item's own
            // bounds, so the picture is not stretched.
            const QByteArray png = PicturePng(AItem, box);
            if (png.isEmpty()) return {};
            // The size before the picture is added, plus one, so the names start at picture1.png
            // and do not repeat. A picture used on several pages is stored once for each use.
            const QString name = QStringLiteral("Pictures/picture%1.png").arg(fPictures.size() + 1);
            fPictures.emplace_back(name, png);
            return QStringLiteral(R"(<draw:frame draw:style-name="%1" %2 %3 %4><draw:image xlink:href="%5" )"
                                  R"(xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)")
                .arg(Graphic(QStringLiteral(R"(draw:fill="none" draw:stroke="none" fo:padding="0mm")")), Anchor(APage),
                     Box(box), z, name);
        }
        // Runs from the top left to the bottom right corner of the bounds.
        case TPageItemKind::Line:
            return QStringLiteral(R"(<draw:line draw:style-name="%1" %2 svg:x1="%3" svg:y1="%4" svg:x2="%5" svg:y2="%6" %7/>)")
                .arg(Graphic(Stroke(AItem.Color, AItem.LineWidth)), Anchor(APage), Mm(AItem.Bounds.left()),
                     Mm(AItem.Bounds.top()), Mm(AItem.Bounds.right()), Mm(AItem.Bounds.bottom()), z);
        case TPageItemKind::Rectangle:
        case TPageItemKind::CheckBox: {
            QString shapes = QStringLiteral(R"(<draw:rect draw:style-name="%1" %2 %3 %4/>)")
                                 .arg(Graphic(Stroke(AItem.Color, AItem.LineWidth) + u' ' + Fill(AItem.Fill)),
                                      Anchor(APage), Box(AItem.Bounds), z);
            if (AItem.Kind == TPageItemKind::CheckBox && AItem.Checked) {
                const QRectF& r = AItem.Bounds;
                // Three points as shares of the box. In a box of 10 x 10 mm at the corner they are
                // (2, 5), (4.2, 7.5) and (8, 2.5): a short stroke down, then a long one up.
                const QPointF tick[] = {{r.left() + r.width() * 0.2, r.top() + r.height() * 0.5},
                                        {r.left() + r.width() * 0.42, r.top() + r.height() * 0.75},
                                        {r.left() + r.width() * 0.8, r.top() + r.height() * 0.25}};
                // Two strokes of twice the box's line width, each with a z of its own above the
                // box, so that its fill does not hide them.
                for (int i = 0; i < 2; ++i)
                    shapes += QStringLiteral(R"(<draw:line draw:style-name="%1" %2 svg:x1="%3" svg:y1="%4" svg:x2="%5" svg:y2="%6" draw:z-index="%7"/>)")
                                  .arg(Graphic(Stroke(AItem.Color, AItem.LineWidth * 2)), Anchor(APage),
                                       Mm(tick[i].x()), Mm(tick[i].y()), Mm(tick[i + 1].x()), Mm(tick[i + 1].y()))
                                  .arg(fZ++);
            }
            return shapes;
        }
        }
        return {};
    }

    const std::vector<TPreparedPage>& fPages;
    TStyles fGraphics{QStringLiteral("fr")}, fParagraphs{QStringLiteral("P")}, fTexts{QStringLiteral("T")};
    std::vector<std::pair<QString, QByteArray>> fPictures;
    int fZ = 0;
};

// ---- spreadsheets -------------------------------------------------------------------------------

// The edges, sorted, with those closer than the tolerance to the one before them left out; 0 first.
std::vector<double> Edges(std::vector<double> AValues) {
    // Makes the grid begin at the page's edge, so the space before the first item becomes a column
    // or row of its own and the items keep their distance.
    AValues.push_back(0);
    std::sort(AValues.begin(), AValues.end());
    std::vector<double> edges;
    // Compared with the last edge kept, not the last one seen, so a run of close values cannot
    // drift. The values 10, 10.4 and 10.6 give 0, 10 and 10.6: 10.4 is too close to 10, while 10.6
    // is 0.6 away from it.
    for (const double value : AValues)
        if (edges.empty() || value - edges.back() >= SGridTolerance) edges.push_back(value);
    return edges;
}

// The index of the edge at the value: the last one not beyond it (within the tolerance).
int EdgeIndex(const std::vector<double>& AEdges, double AValue) {
    // Half the tolerance is added so that a value slightly below an edge still counts as being on
    // it. With the edges 0, 10 and 60, 59.8 is looked up as 60.05 and gives 2, while 59 gives 1.
    const auto at = std::upper_bound(AEdges.begin(), AEdges.end(), AValue + SGridTolerance / 2);
    // A value left of or above the page falls back to the first edge.
    return std::max(0, int(at - AEdges.begin()) - 1);
}

// Only texts make cells, and only when there is something to see: characters, a fill or a frame.
// Lines, rectangles and check boxes have no place in a sheet, and pictures are laid over the cells
// separately.
bool InSheet(const TPageItem& AItem) {
    return AItem.Kind == TPageItemKind::Text && (!AItem.Text.isEmpty() || AItem.Fill.isValid() || AItem.Frame.Any());
}

// The items of a page in reading order: top to bottom, then left to right.
std::vector<const TPageItem*> ReadingOrder(const TPreparedPage& APage) {
    // Pointers into the page's own items, valid only as long as the page is neither changed nor
    // destroyed.
    std::vector<const TPageItem*> items;
    for (const TPageItem& item : APage.Items)
        if (InSheet(item)) items.push_back(&item);
    std::stable_sort(items.begin(), items.end(), [](const TPageItem* A, const TPageItem* B) {
        if (std::abs(A->Bounds.top() - B->Bounds.top()) >= SGridTolerance) return A->Bounds.top() < B->Bounds.top();
        return A->Bounds.left() < B->Bounds.left();
    });
    return items;
}

} // namespace

// Guarantees at least one page, on which the exporters' calls of front rely. It returns a copy, so
// the report itself stays without pages.
std::vector<TPreparedPage> PagesOf(const TPreparedReport& AReport) {
    return AReport.Pages.empty() ? std::vector<TPreparedPage>{TPreparedPage()} : AReport.Pages;
}

// Does not return. Callers go on without a check of their own after it, as if the file had been
// opened or written.
void CannotWrite(const QString& APath, const QString& AReason) {
    throw Exception(AReason.isEmpty() ? QStringLiteral("Cannot write the file %1").arg(APath)
                                      : QStringLiteral("Cannot write the file %1: %2").arg(APath, AReason));
}

// The columns are shared by all pages, while the rows are made page by page and stacked. The cells
// keep pointers to the items in APages, so the pages must outlive the grid.
TSheetGrid SheetGrid(const std::vector<TPreparedPage>& APages) {
    TSheetGrid grid;
    // Both edges of each text count. Items at 10 to 60 and 60.3 to 100 give the edges 0, 10, 60
    // and 100, hence columns of 10, 50 and 40 mm.
    std::vector<double> xs;
    for (const TPreparedPage& page : APages)
        for (const TPageItem& item : page.Items)
            if (InSheet(item)) {
                xs.push_back(std::max(0.0, item.Bounds.left()));
                xs.push_back(std::max(0.0, item.Bounds.right()));
            }
    const std::vector<double> columns = Edges(xs);
    for (size_t i = 0; i + 1 < columns.size(); ++i)
        grid.Columns.push_back(columns[i + 1] - columns[i]);
    // A report without any text still gets one column, which keeps the divisions and limits below
    // from working on a count of zero.
    if (grid.Columns.empty()) grid.Columns.push_back(10);
    const int columnCount = int(grid.Columns.size());
    for (const TPreparedPage& page : APages) {
        const int first = int(grid.Rows.size());
        // The index of the page's first row. The writers set their page breaks by it.
        grid.PageRows.push_back(first);
        std::vector<double> ys;
        for (const TPageItem* item : ReadingOrder(page)) {
            ys.push_back(std::max(0.0, item->Bounds.top()));
            ys.push_back(std::max(0.0, item->Bounds.bottom()));
        }
        const std::vector<double> rows = Edges(ys);
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            grid.Rows.push_back(rows[i + 1] - rows[i]);
        // A page without texts gets one row as high as the page, so it still has a place in the
        // sheet and pictures have a cell to hang on.
        if (int(grid.Rows.size()) == first) grid.Rows.push_back(std::max(1.0, page.Size.height()));
        const int rowCount = int(grid.Rows.size()) - first;
        // Which cell covers each place of this page's rows: its index in the grid, or -1.
        std::vector<int> owner(size_t(rowCount) * size_t(columnCount), -1);
        // The places are stored row after row: with 3 columns, row 2 and column 1 is element 7.
        // Rows count from the top of this page, not of the sheet.
        const auto at = [&](int ARow, int AColumn) -> int& { return owner[size_t(ARow) * size_t(columnCount) + size_t(AColumn)]; };
        for (const TPageItem* item : ReadingOrder(page)) {
            // There is one edge more than there are rows, so an item without height on the last
            // edge would land past the end; it goes into the last row instead. The same holds for
            // the columns.
            const int row = std::min(EdgeIndex(rows, item->Bounds.top()), rowCount - 1);
            const int column = std::min(EdgeIndex(columns, item->Bounds.left()), columnCount - 1);
            // The place may also lie inside the span of an earlier cell. The joined text keeps the
            // look of the earlier item, and 12 joined with 34 gives 12 34, which is no longer
            // written as a number.
            if (at(row, column) >= 0) {
                // Two items in one place: the later text joins the earlier.
                TSheetCell& cell = grid.Cells[size_t(at(row, column))];
                if (!item->Text.isEmpty()) cell.Text += (cell.Text.isEmpty() ? QString() : QStringLiteral(" ")) + item->Text;
                continue;
            }
            // At least one row and at most the rest of the page. The limit on row above keeps row
            // + 1 within rowCount, which std::clamp needs. With the edges 0, 10, 40 and 60, an
            // item from 10 to 60 starts at index 1, ends at 3 and spans two.
            int rowEnd = std::clamp(EdgeIndex(rows, item->Bounds.bottom()), row + 1, rowCount);
            int columnEnd = std::clamp(EdgeIndex(columns, item->Bounds.right()), column + 1, columnCount);
            // A span stops before a place that another cell holds.
            for (int c = column + 1; c < columnEnd; ++c)
                if (at(row, c) >= 0) columnEnd = c;
            // Looks only at the columns left after the cut above, so the cell always stays a full
            // rectangle. Setting the end to r also ends the outer loop.
            for (int r = row + 1; r < rowEnd; ++r)
                for (int c = column; c < columnEnd; ++c)
                    if (at(r, c) >= 0) rowEnd = r;
            // Counts over the whole sheet, because owner points into the cell list that all pages
            // share.
            const int index = int(grid.Cells.size());
            for (int r = row; r < rowEnd; ++r)
                for (int c = column; c < columnEnd; ++c)
                    at(r, c) = index;
            // The row is moved down by the rows of the pages before; the column needs no shift.
            grid.Cells.push_back({first + row, column, rowEnd - row, columnEnd - column, item, item->Text});
        }
        for (const TPageItem& item : page.Items) {
            TSheetPicture picture;
            // The assignment stands inside the condition, so the picture is decoded only for
            // picture items and skipped when nothing can be shown.
            if (item.Kind != TPageItemKind::Picture || (picture.Png = PicturePng(item, picture.Box)).isEmpty()) continue;
            const int row = std::min(EdgeIndex(rows, std::max(0.0, picture.Box.top())), rowCount - 1);
            picture.Column = std::min(EdgeIndex(columns, std::max(0.0, picture.Box.left())), columnCount - 1);
            // The position becomes relative to the corner of the cell that holds the picture: a
            // box at 25 mm in a column that starts at 10 mm is placed 15 mm into it.
            picture.Box.translate(-columns[size_t(picture.Column)], -rows[size_t(row)]);
            picture.Row = first + row;
            grid.Pictures.push_back(std::move(picture));
        }
    }
    // Done only after the last page, because owner refers to cells by their index while the grid
    // is being built. Afterwards each row's cells run from left to right, the order the XML
    // spreadsheet writes them in.
    std::stable_sort(grid.Cells.begin(), grid.Cells.end(), [](const TSheetCell& A, const TSheetCell& B) {
        return A.Row != B.Row ? A.Row < B.Row : A.Column < B.Column;
    });
    return grid;
}

namespace {

// The cells of the grid by row: for each row, its cells and the places covered by a cell above or
// left of them.
struct TGridRows {
    // A span ends within its page's rows, so the row index stays inside both lists. The cells are
    // held as pointers, so the grid must stay unchanged while this is in use.
    explicit TGridRows(const TSheetGrid& AGrid) : Cells(AGrid.Rows.size()), Covered(AGrid.Rows.size()) {
        for (const TSheetCell& cell : AGrid.Cells) {
            Cells[size_t(cell.Row)].push_back(&cell);
            // The cell's own place is left out: it gets the real cell element, the others only a
            // covered one.
            for (int r = cell.Row; r < cell.Row + cell.RowSpan; ++r)
                for (int c = cell.Column; c < cell.Column + cell.ColumnSpan; ++c)
                    if (r != cell.Row || c != cell.Column) Covered[size_t(r)].push_back(c);
        }
    }
    std::vector<std::vector<const TSheetCell*>> Cells;
    std::vector<std::vector<int>> Covered;
};

// Writes one table for the whole report, row by row and with an element for each column, since
// OpenDocument cells have no index and are counted by their order.
void WriteOds(const std::vector<TPreparedPage>& APages, const QString& APath) {
    const TSheetGrid grid = SheetGrid(APages);
    const TGridRows rows(grid);
    TStyles columns(QStringLiteral("co")), rowStyles(QStringLiteral("ro")), cells(QStringLiteral("ce"));
    QString table;
    // One entry for each column in order; columns of equal width share a style.
    for (const double width : grid.Columns)
        table += QStringLiteral(R"(<table:table-column table:style-name="%1"/>)")
                     .arg(columns.Name(QStringLiteral(R"(<style:style style:name="%NAME%" style:family="table-column">)"
                                                      R"(<style:table-column-properties style:column-width="%1"/></style:style>)")
                                           .arg(Mm(width))));
    std::vector<std::pair<QString, QByteArray>> files;
    // The pictures' frames by the cell they are anchored in.
    std::map<std::pair<int, int>, QString> frames;
    for (const TSheetPicture& picture : grid.Pictures) {
        const QString name = QStringLiteral("Pictures/picture%1.png").arg(files.size() + 1);
        files.emplace_back(name, picture.Png);
        // Added to, not set, because several pictures can hang on the same cell.
        frames[{picture.Row, picture.Column}] +=
            QStringLiteral(R"(<draw:frame draw:z-index="%1" svg:x="%2" svg:y="%3" svg:width="%4" svg:height="%5">)"
                           R"(<draw:image xlink:href="%6" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)")
                .arg(files.size())
                .arg(Mm(picture.Box.left()), Mm(picture.Box.top()), Mm(picture.Box.width()), Mm(picture.Box.height()), name);
    }
    // Asks with find instead of the index operator, which would add an empty entry for each place
    // looked up.
    const auto framesAt = [&](size_t ARow, int AColumn) {
        const auto found = frames.find({int(ARow), AColumn});
        return found == frames.end() ? QString() : found->second;
    };
    for (size_t row = 0; row < grid.Rows.size(); ++row) {
        // The first row is left out, since a break before it would begin the sheet with an empty
        // page.
        const bool breaks = row > 0 && std::find(grid.PageRows.begin(), grid.PageRows.end(), int(row)) != grid.PageRows.end();
        table += QStringLiteral(R"(<table:table-row table:style-name="%1">)")
                     .arg(rowStyles.Name(QStringLiteral(R"(<style:style style:name="%NAME%" style:family="table-row">)"
                                                        R"(<style:table-row-properties style:row-height="%1" )"
                                                        R"(style:use-optimal-row-height="false"%2/></style:style>)")
                                             .arg(Mm(grid.Rows[row]), breaks ? QStringLiteral(R"( fo:break-before="page")") : QString())));
        for (int column = 0; column < int(grid.Columns.size()); ++column) {
            // At most one cell can match, as SheetGrid gives each place to a single cell.
            const auto cell = std::find_if(rows.Cells[row].begin(), rows.Cells[row].end(),
                                           [&](const TSheetCell* ACell) { return ACell->Column == column; });
            // A place inside a span must be a covered cell and one outside a plain empty cell;
            // leaving either out would move all that follows to the left. A picture may hang on
            // both kinds.
            if (cell == rows.Cells[row].end()) {
                const auto& covered = rows.Covered[row];
                const QString element = std::find(covered.begin(), covered.end(), column) != covered.end()
                                            ? QStringLiteral("table:covered-table-cell")
                                            : QStringLiteral("table:table-cell");
                const QString shapes = framesAt(row, column);
                table += shapes.isEmpty() ? QStringLiteral("<%1/>").arg(element)
                                          : QStringLiteral("<%1>%2</%1>").arg(element, shapes);
                continue;
            }
            const TPageItem& item = *(*cell)->Item;
            const QString style = cells.Name(
                QStringLiteral(R"(<style:style style:name="%NAME%" style:family="table-cell"><style:table-cell-properties )"
                               R"(fo:background-color="%1"%2 style:vertical-align="%3" fo:wrap-option="%4"/>)"
                               R"(<style:paragraph-properties fo:text-align="%5"/>%6</style:style>)")
                    .arg(item.Fill.isValid() ? Hex(item.Fill) : QStringLiteral("transparent"), Borders(item.Frame),
                         VerticalOf(item.Alignment, "top", "middle", "bottom"),
                         item.WordWrap ? QStringLiteral("wrap") : QStringLiteral("no-wrap"),
                         HorizontalOf(item.Alignment, "start", "center", "end", "justify"), TextProperties(item.Font)));
            QString value = QStringLiteral(R"(office:value-type="string")");
            double number = 0;
            // A number is stored with its value, so the sheet can calculate with it, while the
            // paragraph below keeps the digits as the report printed them.
            if (IsNumber((*cell)->Text, number))
                value = QStringLiteral(R"(office:value-type="float" office:value="%1")").arg(NumberText(number));
            QString paragraphs;
            // Each line becomes a paragraph of the cell. An empty text still gives one empty
            // paragraph.
            for (const QString& line : (*cell)->Text.split(u'\n'))
                paragraphs += QStringLiteral("<text:p>%1</text:p>").arg(Xml(line));
            // The text goes in with the last arg call, so a percent sign with a digit in it is not
            // replaced by a span or a style.
            table += QStringLiteral(R"(<table:table-cell table:style-name="%1" %2 table:number-columns-spanned="%3" )"
                                    R"(table:number-rows-spanned="%4">%5</table:table-cell>)")
                         .arg(style, value)
                         .arg((*cell)->ColumnSpan)
                         .arg((*cell)->RowSpan)
                         .arg(framesAt(row, column) + paragraphs);
        }
        table += QStringLiteral("</table:table-row>");
    }
    const QString content =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content %1><office:automatic-styles>)"
                       R"(<style:style style:name="ta1" style:family="table" style:master-page-name="Default">)"
                       R"(<style:table-properties table:display="true"/></style:style>%2%3%4</office:automatic-styles>)"
                       R"(<office:body><office:spreadsheet><table:table table:name="Report" table:style-name="ta1">%5)"
                       R"(</table:table></office:spreadsheet></office:body></office:document-content>)")
            .arg(QLatin1String(SOfficeNamespaces), columns.Xml(), rowStyles.Xml(), cells.Xml(), table);
    // A sheet has one page style, so the first page's size and orientation hold for the whole
    // report.
    const QString styles = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles %1>)"
                                          R"(<office:automatic-styles>%2</office:automatic-styles><office:master-styles>)"
                                          R"(<style:master-page style:name="Default" style:page-layout-name="Layout1"/>)"
                                          R"(</office:master-styles></office:document-styles>)")
                               .arg(QLatin1String(SOfficeNamespaces), PageLayout(QStringLiteral("Layout1"), APages.front().Size));
    WritePackage(APath, QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), content, styles, files);
}

// Millimetres as the points of the XML spreadsheet.
QString XmlPoints(double AMm) {
    // 72 points to 25.4 mm: 10 mm gives 28.35. The format takes bare numbers, without a unit.
    return QLocale::c().toString(AMm * 72 / 25.4, 'f', 2);
}

QString XmlBorder(const char* APosition, bool ASide, const TReportFrame& AFrame) {
    if (!ASide) return {};
    // The format knows steps instead of widths: 0.5 gives 1, 1.5 gives 2, and everything from 2 on
    // gives 3.
    const int weight = AFrame.Width < 1 ? 1 : AFrame.Width < 2 ? 2 : 3;
    return QStringLiteral(R"(<Border ss:Position="%1" ss:LineStyle="Continuous" ss:Weight="%2" ss:Color="%3"/>)")
        .arg(QLatin1String(APosition))
        .arg(weight)
        .arg(Hex(AFrame.Color));
}

} // namespace

void ExportOdt(const TPreparedReport& AReport, const QString& APath) {
    // The list PagesOf returns lives to the end of this statement, which is as long as the writer
    // needs it. Keeping the writer in a variable would leave it with a dangling reference.
    TOdtWriter(PagesOf(AReport)).Write(APath);
}

void ExportOds(const TPreparedReport& AReport, const QString& APath) {
    WriteOds(PagesOf(AReport), APath);
}

// Uses the same grid as the OpenDocument sheet, but only its cells: the pictures are not read
// here. The file is plain XML, so it needs neither WritePackage nor the office suite.
void ExportSpreadsheetXml(const TPreparedReport& AReport, const QString& APath) {
    const std::vector<TPreparedPage> pages = PagesOf(AReport);
    const TSheetGrid grid = SheetGrid(pages);
    TStyles styles(QStringLiteral("s"));
    QString table;
    for (const double width : grid.Columns)
        table += QStringLiteral(R"(<Column ss:AutoFitWidth="0" ss:Width="%1"/>)").arg(XmlPoints(width));
    std::vector<std::vector<const TSheetCell*>> byRow(grid.Rows.size());
    // Keeps the order of the grid, which is sorted by row and column, so the indexes within a row
    // rise.
    for (const TSheetCell& cell : grid.Cells)
        byRow[size_t(cell.Row)].push_back(&cell);
    for (size_t row = 0; row < grid.Rows.size(); ++row) {
        table += QStringLiteral(R"(<Row ss:AutoFitHeight="0" ss:Height="%1">)").arg(XmlPoints(grid.Rows[row]));
        for (const TSheetCell* cell : byRow[row]) {
            const TPageItem& item = *cell->Item;
            const TReportFont& font = item.Font;
            // The second arg call goes on with the lowest marker left, %9, and runs to %14. That
            // is why the font name is %14 although it stands early in the text: it is the last
            // argument.
            const QString style = styles.Name(
                QStringLiteral(R"(<Style ss:ID="%NAME%"><Alignment ss:Horizontal="%1" ss:Vertical="%2" ss:WrapText="%3"/>)"
                               R"(<Borders>%4%5%6%7</Borders><Font ss:FontName="%14" ss:Size="%8" ss:Color="%9" ss:Bold="%10" )"
                               R"(ss:Italic="%11"%12/>%13</Style>)")
                    .arg(HorizontalOf(item.Alignment, "Left", "Center", "Right", "Justify"),
                         VerticalOf(item.Alignment, "Top", "Center", "Bottom"), item.WordWrap ? QStringLiteral("1") : QStringLiteral("0"),
                         XmlBorder("Left", item.Frame.Left, item.Frame), XmlBorder("Top", item.Frame.Top, item.Frame),
                         XmlBorder("Right", item.Frame.Right, item.Frame), XmlBorder("Bottom", item.Frame.Bottom, item.Frame),
                         NumberText(font.Size))
                    .arg(Hex(font.Color), font.Bold ? QStringLiteral("1") : QStringLiteral("0"),
                         font.Italic ? QStringLiteral("1") : QStringLiteral("0"),
                         font.Underline ? QStringLiteral(R"( ss:Underline="Single")") : QString(),
                         item.Fill.isValid() ? QStringLiteral(R"(<Interior ss:Color="%1" ss:Pattern="Solid"/>)").arg(Hex(item.Fill))
                                             : QString(),
                         Xml(font.Name)));
            double number = 0;
            const bool numeric = IsNumber(cell->Text, number);
            QString merge;
            // The format counts the cells added to the first, so a span of 3 is written as 2, and
            // a span of 1 is not written at all.
            if (cell->ColumnSpan > 1) merge += QStringLiteral(R"( ss:MergeAcross="%1")").arg(cell->ColumnSpan - 1);
            if (cell->RowSpan > 1) merge += QStringLiteral(R"( ss:MergeDown="%1")").arg(cell->RowSpan - 1);
            // The explicit index, counted from 1, lets empty and covered places be left out
            // altogether.
            table += QStringLiteral(R"(<Cell ss:Index="%1"%2 ss:StyleID="%3"><Data ss:Type="%4">%5</Data></Cell>)")
                         .arg(cell->Column + 1)
                         .arg(merge, style, numeric ? QStringLiteral("Number") : QStringLiteral("String"),
                              numeric ? NumberText(number) : Xml(cell->Text).replace(u'\n', QStringLiteral("&#10;")));
        }
        table += QStringLiteral("</Row>");
    }
    QString breaks;
    // The index of a page's first row, counted from 0, is also the number of rows above it: after
    // a first page of 12 rows the break is written as 12. The first page needs none.
    for (size_t page = 1; page < grid.PageRows.size(); ++page)
        breaks += QStringLiteral("<RowBreak><Row>%1</Row></RowBreak>").arg(grid.PageRows[page]);
    // Only the orientation is taken from it, and only from the first page.
    const QSizeF size = pages.front().Size;
    const QString text =
        QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       "\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                       R"(<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:o="urn:schemas-microsoft-com:office:office" )"
                       R"(xmlns:x="urn:schemas-microsoft-com:office:excel" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">)"
                       R"(<Styles><Style ss:ID="Default" ss:Name="Normal"><Alignment ss:Vertical="Top"/></Style>%1</Styles>)"
                       R"(<Worksheet ss:Name="Report"><Table ss:ExpandedColumnCount="%2" ss:ExpandedRowCount="%3">%4</Table>)"
                       R"(<WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><PageSetup><Layout x:Orientation="%5"/>)"
                       R"(<PageMargins x:Bottom="0" x:Left="0" x:Right="0" x:Top="0"/></PageSetup></WorksheetOptions>%6)"
                       R"(</Worksheet></Workbook>)")
            .arg(styles.Xml())
            .arg(grid.Columns.size())
            .arg(grid.Rows.size())
            .arg(table, size.width() > size.height() ? QStringLiteral("Landscape") : QStringLiteral("Portrait"),
                 breaks.isEmpty() ? QString() : QStringLiteral(R"(<PageBreaks xmlns="urn:schemas-microsoft-com:office:excel"><RowBreaks>%1</RowBreaks></PageBreaks>)").arg(breaks));
    // An existing file stays as it is unless commit succeeds.
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        CannotWrite(APath, file.errorString());
}

// AFormat is the suite's filter, the extension first and the filter's name after a colon. Blocks
// until the suite has ended and returns the path of the file made, which lies in AFolder; the
// caller owns it.
QString ConvertWithOffice(const QString& ASource, const QString& AFormat, const QString& AFolder) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty()) throw Exception(SNotInstalled);
    // A profile of its own: a suite the user runs is never handed the work.
    const QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/quorvane-office-XXXXXX"));
    if (!profile.isValid() || !QDir().mkpath(AFolder)) throw Exception(QStringLiteral("Cannot convert %1").arg(ASource));
    QProcess suite;
    suite.setProgram(program);
    // The suite expects a URL here; the full encoding keeps spaces and other special characters of
    // the path from breaking it.
    suite.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
                        QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), AFormat, QStringLiteral("--outdir"),
                        AFolder, ASource});
    // With the null device on all three, the suite cannot wait for input or stall on a full output
    // pipe that nobody reads.
    suite.setStandardInputFile(QProcess::nullDevice());
    suite.setStandardOutputFile(QProcess::nullDevice());
    suite.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only plain system calls are allowed: no
    // allocation, no locks, no Qt.
    suite.setChildProcessModifier([] {
        // A group of its own, so that the suite's helpers end with it; nothing the program holds
        // open (a session, a login token) reaches it.
        ::setpgid(0, 0);
        ::close_range(3, ~0U, 0);
    });
    suite.start();
    if (!suite.waitForStarted(SOfficeTimeLimit))
        throw Exception(QStringLiteral("Cannot start %1: %2").arg(program, suite.errorString()));
    // Read while the process runs, as Qt reports 0 once it has ended. Because of setpgid in the
    // child, its process id is also the id of its group.
    const qint64 group = suite.processId();
    if (!suite.waitForFinished(int(SOfficeTimeLimit))) {
        ::kill(pid_t(-group), SIGKILL);
        // Collects the killed process, so that the QProcess is not destroyed while it still counts
        // as running.
        suite.waitForFinished(-1);
        throw Exception(QStringLiteral("The conversion of %1 took too long").arg(ASource));
    }
    // The suite picks the name itself: the source's name with the new extension. For report.ods
    // and the format xls:MS Excel 97 that is report.xls in AFolder.
    QString target = AFolder + u'/' + QFileInfo(ASource).completeBaseName() + u'.' + AFormat.section(u':', 0, 0);
    // The exit code alone is not enough: a missing file has the size 0 here, so a run that ended
    // normally but wrote nothing counts as failed too.
    if (suite.exitStatus() != QProcess::NormalExit || suite.exitCode() != 0 || QFileInfo(target).size() <= 0)
        throw Exception(QStringLiteral("The office suite could not convert %1").arg(ASource));
    return target;
}

void ExportXls(const TPreparedReport& AReport, const QString& APath) {
    // Asked before anything is written, so that a missing suite is reported at once and not after
    // the sheet has been built.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) throw Exception(SNotInstalled);
    // Removed with all its content when the function ends, also by an exception, which is why the
    // result is copied out of it.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorvane-report-XXXXXX"));
    if (!folder.isValid()) CannotWrite(APath);
    const QString sheet = folder.filePath(QStringLiteral("report.ods"));
    ExportOds(AReport, sheet);
    // The result goes into a subfolder, which ConvertWithOffice creates.
    const QString converted = ConvertWithOffice(sheet, QStringLiteral("xls:MS Excel 97"), folder.filePath(QStringLiteral("out")));
    // QFile::copy does not replace an existing file. The old one goes only now, so a failed
    // conversion leaves it in place.
    QFile::remove(APath);
    if (!QFile::copy(converted, APath)) CannotWrite(APath);
}

} // namespace QuorvaneReports
