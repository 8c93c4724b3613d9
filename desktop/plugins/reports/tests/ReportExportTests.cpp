// The office exports of the example report opened by the office suite itself (soffice headless):
// the text documents converted to PDF and read word by word with their places beside the
// library's own PDF, the spreadsheets converted to CSV and to PDF, and the grid the spreadsheets
// are laid out in.
#include "desktop/plugins/reports/Report.Engine.h"
#include "desktop/plugins/reports/Report.Export.h"
#include "desktop/plugins/reports/ReportGen.h"
#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace ReportTests;

// A word's place is its top left corner, measured from the top left of its own page, so words from
// different PDFs can be compared directly.
struct TWord {
    QString Text;
    double Left = 0, Top = 0; // millimetres
};

// The words of each page of a PDF with their places (pdftotext -bbox).
std::vector<std::vector<TWord>> PdfWords(const QString& APath) {
    // A missing pdftotext, a timeout or a non-zero exit code all give an empty list, which callers
    // notice through the page count.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), APath, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // The pattern matches either a page's opening tag, which fills no groups, or a word with its
    // left, top and text. Walking both kinds in document order tells which page a word belongs to.
    static const QRegularExpression tag(
        QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
    std::vector<std::vector<TWord>> pages;
    for (auto match = tag.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0) == u"<page ") {
            // Every page tag adds an entry, even if no words follow, so an index in the result is
            // the page's index in the PDF.
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) continue;
        // pdftotext gives points, 72 to the inch, so 72 becomes 25.4 mm. The text is not
        // unescaped: an ampersand stays as its HTML entity, alike in every PDF read this way.
        pages.back().push_back({m.captured(3), m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72});
    }
    return pages;
}

// Sorting drops the reading order, which may differ between two PDFs with the same look.
// Duplicates are kept, so a word printed twice must be found twice.
QStringList Sorted(const std::vector<TWord>& AWords) {
    QStringList words;
    for (const TWord& word : AWords)
        words << word.Text;
    words.sort();
    return words;
}

// Gives the first match in pdftotext's order, or null. The pointer leads into the caller's vector,
// which must stay alive and unchanged while it is used.
const TWord* Find(const std::vector<TWord>& AWords, const QString& AText) {
    for (const TWord& word : AWords)
        if (word.Text == AText) return &word;
    return nullptr;
}

class ReportExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp and keeps the test body from running, so no test sees
        // fGenerator unset.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "soffice is missing";
        AddCustomersAndOrders(fApp);
        fGenerator = MakeRef<TFR3DocumentGenerator>(QStringList{QStringLiteral("Title")},
                                                    QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")},
                                                    fApp.Callables());
        // This writes report.pdf, the reference for the placement test, and prepares the pages
        // that the later exports and the grid check use.
        fGenerator->Generate(ExampleTemplate(), Out(QStringLiteral("report.pdf")));
    }
    QString Out(const QString& AName) const { return fDir.filePath(AName); }
    // The export converted by the office suite into that format, in a folder of its own.
    QString Converted(const QString& AName, const QString& AFormat) {
        fGenerator->Export(Out(AName));
        return ConvertWithOffice(Out(AName), AFormat, Out(AName + QStringLiteral(".converted")));
    }
    // A file that can't be opened reads as empty text, so a caller needs a further check on the
    // content to tell failure from an empty file.
    QString Read(const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed in reverse order, so the generator goes before the folder it wrote to
    // and the application whose callables it was given.
    TTestApp fApp;
    QTemporaryDir fDir;
    TRef<TFR3DocumentGenerator> fGenerator;
};

TEST_F(ReportExportTest, TextDocumentsPlaceEveryTextOnItsPageWhereThePdfHasIt) {
    const std::vector<std::vector<TWord>> reference = PdfWords(Out(QStringLiteral("report.pdf")));
    ASSERT_EQ(reference.size(), 3u);
    for (const char* name : {"report.odt", "report.rtf"}) {
        SCOPED_TRACE(name);
        const std::vector<std::vector<TWord>> pages = PdfWords(Converted(QString::fromLatin1(name), QStringLiteral("pdf")));
        // The sizes must agree before the loop indexes both lists by the same page number.
        ASSERT_EQ(pages.size(), reference.size());
        for (size_t page = 0; page < pages.size(); ++page) {
            EXPECT_EQ(Sorted(pages[page]), Sorted(reference[page])) << "page " << page + 1;
            // Placed, not flowed: each page's words stand where the PDF has them.
            for (const QString& text : {QStringLiteral("Orders"), QStringLiteral("of")}) {
                const TWord* got = Find(pages[page], text);
                const TWord* want = Find(reference[page], text);
                // A fatal check, since the next lines dereference both pointers.
                ASSERT_TRUE(got && want) << text.toStdString();
                EXPECT_NEAR(got->Top, want->Top, 1.5) << text.toStdString() << " on page " << page + 1;
                EXPECT_NEAR(got->Left, want->Left, 1.5) << text.toStdString() << " on page " << page + 1;
            }
        }
        const TWord* total = Find(pages[2], QStringLiteral("82.5"));
        ASSERT_NE(total, nullptr);
        EXPECT_NEAR(total->Top, Find(reference[2], QStringLiteral("82.5"))->Top, 1.5);
    }
}

TEST_F(ReportExportTest, SpreadsheetsHoldTheTextsInCellsAndBreakBeforeEachPage) {
    // The three spreadsheets read back alike: each text in a cell, amounts as numbers.
    const QString ods = Read(Converted(QStringLiteral("report.ods"), QStringLiteral("csv")));
    // Two unreadable results would also compare equal as empty texts; the row lookups below fail
    // in that case.
    EXPECT_EQ(Read(Converted(QStringLiteral("report.xml"), QStringLiteral("csv"))), ods);
    EXPECT_EQ(Read(Converted(QStringLiteral("report.xls"), QStringLiteral("csv"))), ods);
    const QStringList lines = ods.split(u'\n');
    // Gives the fields of the first line that contains the text anywhere, or an empty list if no
    // line does.
    const auto row = [&](const QString& AText) {
        for (const QString& line : lines)
            if (line.contains(AText)) return line.split(u',');
        return QStringList();
    };
    EXPECT_FALSE(row(QStringLiteral("Customer Alpha")).isEmpty()) << ods.toStdString();
    EXPECT_FALSE(row(QStringLiteral("Grand total 82.5 of 9 orders")).isEmpty()) << ods.toStdString();
    // An order's number and amount share its row, the amount right of the number.
    const QStringList order = row(QStringLiteral("A-2"));
    // The list compares whole fields, so the amount must stand alone in its cell as 20.5. Being
    // fatal, this also keeps a missing amount's index of -1 out of the comparison below.
    ASSERT_TRUE(order.contains(u"20.5"_qs)) << order.join(u'|').toStdString();
    EXPECT_LT(order.indexOf(u"A-2"_qs), order.indexOf(u"20.5"_qs));

    // Printed, the spreadsheet has the report's pages: its page breaks stand before each later page.
    const QString pdf = ConvertWithOffice(Out(QStringLiteral("report.ods")), QStringLiteral("pdf"), Out(QStringLiteral("pdf")));
    // Pages are parted by form feeds. One after the last page would leave an empty fourth part,
    // hence the skipping.
    const QStringList pages = PdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(u"Customer Alpha")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(u"Customer Gamma")) << pages[1].toStdString();
    EXPECT_TRUE(pages[2].contains(u"Grand total")) << pages[2].toStdString();
    // The XML spreadsheet names the same rows as its breaks (the suite's import reads none).
    const TSheetGrid grid = SheetGrid(fGenerator->Report()->PreparedPages.Pages);
    ASSERT_EQ(grid.PageRows.size(), 3u);
    const QString xml = Read(Out(QStringLiteral("report.xml")));
    // The first page starts at row 0 and needs no break, so only the later two entries appear. The
    // match is exact, with the breaks side by side and no white space between them.
    EXPECT_TRUE(xml.contains(QStringLiteral("<RowBreak><Row>%1</Row></RowBreak><RowBreak><Row>%2</Row></RowBreak>")
                                 .arg(grid.PageRows[1])
                                 .arg(grid.PageRows[2])))
        << xml.toStdString();
}

TEST_F(ReportExportTest, TheOfficeDocumentsDrawPicturesRectanglesAndLinesWhereThePagesHaveThem) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The picture must be on disk before the report is prepared; the template names it without a
    // folder, and FromJson is given this one.
    ASSERT_TRUE(red.save(Out(QStringLiteral("red.png"))));
    TReport report;
    report.Template = TReportTemplate::FromJson(R"({"page": {"width": 100, "height": 100, "margins":
        {"left": 0, "top": 0, "right": 0, "bottom": 0}}, "reportTitle": {"height": 80, "objects": [
        {"type": "picture", "left": 10, "top": 10, "width": 20, "height": 20, "file": "red.png"},
        {"type": "rectangle", "left": 50, "top": 10, "width": 30, "height": 20, "fill": "#0000FF"},
        {"type": "line", "left": 10, "top": 60, "width": 70, "height": 0, "lineWidth": 4}]}})",
                                                fDir.path(), QStringLiteral("test"));
    // The exporters below take the prepared pages, so this has to come first.
    report.PrepareReport();
    // The spreadsheet holds the picture over its cells, not the shapes.
    for (const char* name : {"shapes.odt", "shapes.rtf", "shapes.ods"}) {
        SCOPED_TRACE(name);
        const QString path = Out(QString::fromLatin1(name));
        const bool sheet = path.endsWith(u"ods");
        if (path.endsWith(u"odt"))
            ExportOdt(report.PreparedPages, path);
        else if (sheet)
            ExportOds(report.PreparedPages, path);
        else
            ExportRtf(report.PreparedPages, path);
        const QString pdf = ConvertWithOffice(path, QStringLiteral("pdf"), path + QStringLiteral(".pdf"));
        // The page drawn at ten pixels a millimetre.
        QProcess raster;
        // 254 pixels an inch over 25.4 mm is 10 pixels a millimetre, so the 100 mm page is 1000
        // pixels wide. With -singlefile the output name gets no page number, which is why the
        // image can be opened as .page.png.
        raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, path + QStringLiteral(".page")});
        ASSERT_TRUE(raster.waitForFinished(60000));
        const QImage page(path + QStringLiteral(".page.png"));
        // The exit code is not looked at; a failed conversion or drawing shows up here as an image
        // that doesn't load.
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width(), 1000, 2);
        // Each channel may be off by up to 39, which leaves room for small colour shifts on the
        // way through the conversions.
        const auto near = [&](int AX, int AY, const QColor& AColor) {
            const QColor got = page.pixelColor(AX, AY);
            return std::abs(got.red() - AColor.red()) < 40 && std::abs(got.green() - AColor.green()) < 40 &&
                   std::abs(got.blue() - AColor.blue()) < 40;
        };
        // The picture spans 10 to 30 mm both ways, pixels 100 to 300, so (200, 200) is its middle.
        // The next point, 5 mm from the left edge, lies outside it and must be blank.
        EXPECT_TRUE(near(200, 200, Qt::red)) << page.pixelColor(200, 200).name().toStdString();
        EXPECT_TRUE(near(50, 200, Qt::white)) << page.pixelColor(50, 200).name().toStdString();
        if (sheet) continue;
        // The rectangle covers 50 to 80 mm across and 10 to 30 mm down, with its middle at (650,
        // 200). The line runs at 60 mm down, pixel 600, and is crossed at 45 mm. The last point,
        // 40 mm down, falls in the gap between them.
        EXPECT_TRUE(near(650, 200, Qt::blue)) << page.pixelColor(650, 200).name().toStdString();
        EXPECT_TRUE(near(450, 600, Qt::black)) << page.pixelColor(450, 600).name().toStdString();
        EXPECT_TRUE(near(450, 400, Qt::white)) << page.pixelColor(450, 400).name().toStdString();
    }
}

TEST_F(ReportExportTest, WithoutTheOfficeSuiteTheWorkbookSaysSoAndTheOtherFormatsAreWritten) {
    const QByteArray path = qgetenv("PATH");
    // The temporary folder holds no programs, so soffice can't be found through PATH. SetUp has
    // already run with the real value, so the test isn't skipped.
    qputenv("PATH", fDir.path().toLocal8Bit());
    EXPECT_THROW_MESSAGE(fGenerator->Export(Out(QStringLiteral("none.xls"))), "Open Office is not installed");
    // The refused export must not leave a file behind.
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("none.xls"))));
    for (const char* name : {"own.ods", "own.xml", "own.rtf", "own.odt"}) {
        fGenerator->Export(Out(QString::fromLatin1(name)));
        EXPECT_GT(QFileInfo(Out(QString::fromLatin1(name))).size(), 0) << name;
    }
    // PATH belongs to the whole process, and later tests look up soffice and the PDF tools through
    // it. A failed EXPECT doesn't end the test, so this line is still reached.
    qputenv("PATH", path);
}

TEST_F(ReportExportTest, TheGridFollowsTheEdgesAndJoinsTextsThatShareACell) {
    TPreparedPage page;
    page.Size = QSizeF(100, 50);
    const auto text = [](const QString& AText, const QRectF& ABounds) {
        TPageItem item;
        item.Text = AText;
        item.Bounds = ABounds;
        return item;
    };
    // "right" starts 0.2 below "left", and "same" lies 0.1 beside it, close enough to count as the
    // same edges. The item without text would add edges at 5, 30 and 35 if it counted.
    page.Items = {text(QStringLiteral("wide"), {10, 5, 60, 6}), text(QStringLiteral("left"), {10, 11, 20, 6}),
                  text(QStringLiteral("right"), {40, 11.2, 30, 6}), text(QStringLiteral("same"), {10.1, 11, 20, 6}),
                  text(QString(), {0, 30, 5, 5})};
    // The line reaches across to 100, yet the expected columns end at 70: it gives the grid
    // neither an edge nor a cell.
    TPageItem line;
    line.Kind = TPageItemKind::Line;
    line.Bounds = {0, 0, 100, 0};
    page.Items.push_back(line);
    const TSheetGrid grid = SheetGrid({page, page});
    // Columns at 0, 10, 30, 40, 70; rows at 0, 5, 11, 17 on each page (near edges joined).
    ASSERT_EQ(grid.Columns.size(), 4u);
    EXPECT_DOUBLE_EQ(grid.Columns[0], 10);
    EXPECT_DOUBLE_EQ(grid.Columns[3], 30);
    EXPECT_EQ(grid.Rows.size(), 6u);
    // Each page takes three rows, of heights 5, 6 and 6, so the second page starts at row 3.
    EXPECT_EQ(grid.PageRows, (std::vector<int>{0, 3}));
    // Three cells a page, as "same" shares the cell of "left" and the empty item gets none.
    ASSERT_EQ(grid.Cells.size(), 6u);
    const TSheetCell& wide = grid.Cells[0];
    // From 10 to 70 it crosses the columns 10-30, 30-40 and 40-70, hence a span of 3. Row 0 and
    // column 0 are the blank space before the first text.
    EXPECT_EQ(std::tuple(wide.Row, wide.Column, wide.RowSpan, wide.ColumnSpan, wide.Text),
              std::tuple(1, 1, 1, 3, QStringLiteral("wide")));
    const TSheetCell& left = grid.Cells[1];
    EXPECT_EQ(std::tuple(left.Row, left.Column, left.ColumnSpan, left.Text), std::tuple(2, 1, 1, QStringLiteral("left same")));
    EXPECT_EQ(std::tuple(grid.Cells[2].Column, grid.Cells[2].ColumnSpan), std::tuple(3, 1));
    // The second page's "wide" is in row 1 of its page, and 3 + 1 = 4.
    EXPECT_EQ(grid.Cells[3].Row, 4) << "the second page's rows follow the first's";
}

} // namespace
