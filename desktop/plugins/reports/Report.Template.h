// Report templates: the page, the bands and the objects placed on them, read from the JSON files that
// docs/REPORTS.md describes. Lengths are millimetres, font sizes and line widths points. A template
// only describes; the engine (Report.Engine) fills it with data into prepared pages.
#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace QuorvaneReports {

struct TReportFont {
    QString Name = QStringLiteral("DejaVu Sans");
    double Size = 10;
    bool Bold = false, Italic = false, Underline = false;
    QColor Color = Qt::black;
    bool operator==(const TReportFont&) const = default;
};

// The sides of a box that are drawn, their width in points and colour.
struct TReportFrame {
    bool Left = false, Top = false, Right = false, Bottom = false;
    double Width = 0.5;
    QColor Color = Qt::black;
    bool Any() const { return Left || Top || Right || Bottom; }
    bool operator==(const TReportFrame&) const = default;
};

enum class TReportObjectKind { Text, Picture, Line, Rectangle, CheckBox };

// An object of a band, placed in millimetres from the band's top left corner.
struct TReportObject {
    TReportObjectKind Kind = TReportObjectKind::Text;
    QRectF Bounds;
    // Text: the text with its [expression] parts. Check box: its expression ("[Orders.Paid]").
    QString Text;
    TReportFont Font;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop;
    TReportFrame Frame;
    QColor Fill; // invalid: not filled
    bool WordWrap = false;
    QString Hint;
    // Picture: a file (relative to the template's folder) or an image field "Source.Field".
    QString File, Field;
    // Line, rectangle and check box.
    QColor Color = Qt::black;
    double LineWidth = 0.5;
    bool Checked = false; // a check box without expression
    // The name the report's script knows the object by, and the script's function called before
    // the object is printed (none: empty).
    QString Name, OnBeforePrint;
};

enum class TReportBandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    ColumnFooter,
    PageFooter,
    ReportSummary
};

struct TReportBand {
    TReportBandKind Kind = TReportBandKind::ReportTitle;
    double Height = 0;
    std::vector<TReportObject> Objects;
    // As for objects: the band's name and the script's function called before it is printed.
    QString Name, OnBeforePrint;
};

// A group over the records of its data band: a header whenever the condition's value changes and a
// footer when it is about to change or the records end.
struct TReportGroup {
    QString Condition;
    // The text of the group's outline entry; the condition's value when empty.
    QString Outline;
    TReportBand Header;
    std::optional<TReportBand> Footer;
};

// A master data band (or a detail band under its master): printed once per record of its data
// source, with its details run for every record.
struct TReportDataBand {
    TReportBand Band;
    QString DataSource;
    std::vector<TReportGroup> Groups; // outermost first
    std::vector<TReportDataBand> Details;
};

struct TReportPageSetup {
    // The page as it is printed (orientation applied).
    double Width = 210, Height = 297;
    QMarginsF Margins{10, 10, 10, 10};
    bool operator==(const TReportPageSetup&) const = default;
};

// The bounds of a report file the library reads: its path's length and its size (a template's,
// a prepared report's with its pages). A file past them is refused before it is read.
inline constexpr qsizetype SReportPathLimit = 4096;
inline constexpr qint64 SReportTemplateLimit = qint64(16) << 20;
inline constexpr qint64 SPreparedReportLimit = qint64(64) << 20;
// Raises with a short text when the path or the file is past the bounds; the kind ("report
// template") names the file in the text.
void CheckReportFile(const QString& APath, const QString& AKind, qint64 ALimit);

class TReportTemplate {
public:
    TReportPageSetup Page;
    std::optional<TReportBand> ReportTitle, PageHeader, ColumnHeader, ColumnFooter, PageFooter, ReportSummary;
    std::vector<TReportDataBand> Data;
    // The template's own lists of data sources and variables, and its script: run by the report's
    // script runner (Report.Engine) at the start of each run.
    QStringList DataSources, Variables;
    QString ScriptLanguage, Script;
    // Where a picture's relative file name starts.
    QString Folder;

    void Clear() { *this = TReportTemplate(); }
    // Reads the template; raises with the file's name and the fault for a text that is no template.
    static TReportTemplate FromJson(const QByteArray& AText, const QString& AFolder, const QString& AName);
    // Loads the file; false (and an empty template) when there is no such file.
    bool LoadFromFile(const QString& APath);
};

} // namespace QuorvaneReports
