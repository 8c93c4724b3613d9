// A report of 1,000 records to PDF (the generator over callables of the bench's own: data sets,
// expressions, page flow, prepared pages and the PDF export) beside a bare QPainter loop on
// QPdfWriter drawing the same texts at the same places. One run each; the times and their ratio
// are printed.
#include "desktop/plugins/reports/ReportGen.h"
#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace ReportTests;

// Builds a JSON template and an in-memory table, times the generator turning them into a PDF, then
// times a hand-written painter loop making a second PDF. The constants here, the template and the
// row formulas describe one layout in two forms, so a change to one needs the matching change in
// the other. The page counts and the texts read back from both files are compared, which ties the
// two times to equal output.
constexpr int kRecords = 1000;
constexpr double kTop = 10, kHeader = 10, kFooter = 8, kRow = 6, kHeight = 297, kLeft = 10;

// Object positions count from their own band: left 120 in the data band is 120 + kLeft = 130 mm in
// the bare loop, and top 2 in the footer is 297 - 10 - 8 + 2 = 281 mm.
const char* const kTemplate = R"({
  "page": {"width": 210, "height": 297},
  "pageHeader": {"height": 10, "objects": [
    {"type": "text", "width": 190, "height": 8, "text": "Orders", "font": {"size": 12, "bold": true}}]},
  "pageFooter": {"height": 8, "objects": [
    {"type": "text", "top": 2, "width": 190, "height": 6, "text": "[Page] of [TotalPages]", "align": "right"}]},
  "data": [{"dataSource": "Items", "height": 6, "objects": [
    {"type": "text", "width": 25, "height": 6, "text": "[Items.Number]"},
    {"type": "text", "left": 30, "width": 80, "height": 6, "text": "[Items.Name]"},
    {"type": "text", "left": 120, "width": 60, "height": 6, "text": "[Items.Amount]", "align": "right"}]}]
})";

TEST(ReportBench, AThousandRecordsToPdfBesideABarePainterLoop) {
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("items.json"));
    QFile file(templatePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTemplate);
    file.close();
    TTestApp app;
    TTestTable table;
    table.Fields = {QStringLiteral("Number"), QStringLiteral("Name"), QStringLiteral("Amount")};
    table.Types = {2, 13, 5};
    // The values follow from the index alone, so the bare loop can compute them again without the
    // table: i = 136 gives number 137, Customer 25 and 36.25.
    for (int i = 0; i < kRecords; ++i)
        table.Rows << QList<TVariant>{TVariant(i + 1), Text(QStringLiteral("Customer %1").arg(i % 37)),
                                      TVariant(double(i % 100) + 0.25)};
    app.Tables[QStringLiteral("Items")] = table;

    QElapsedTimer timer;
    timer.start();
    const TRef<TFR3DocumentGenerator> generator =
        MakeRef<TFR3DocumentGenerator>(QStringList(), QStringList{QStringLiteral("Items")}, app.Callables());
    generator->Generate(templatePath, dir.filePath(QStringLiteral("report.pdf")));
    const double report = double(timer.nsecsElapsed()) / 1e6;
    const size_t pages = generator->Report()->PreparedPages.Pages.size();

    // The same texts at the same places, drawn straight away.
    timer.restart();
    {
        // Whole rows between the bands: 297 - 20 - 10 - 8 = 259 mm, and 259 / 6 gives 43. The
        // small addend keeps an exact quotient that rounds just below a whole number from losing a
        // row.
        const int perPage = int((kHeight - 2 * kTop - kHeader - kFooter) / kRow + 1e-9);
        // Rounds up, so a part-filled last page counts: (1000 + 42) / 43 = 24.
        const int count = (kRecords + perPage - 1) / perPage;
        QPdfWriter writer(dir.filePath(QStringLiteral("bare.pdf")));
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Declared after the writer, the painter is destroyed first and ends the PDF at the
        // closing brace, inside the timed part and before the file's text is read.
        QPainter painter(&writer);
        const double scale = PixelsPerMm(600);
        const auto font = [&](double ASize, bool ABold) {
            TReportFont f;
            f.Size = ASize;
            f.Bold = ABold;
            return ScaledFont(f, scale, painter);
        };
        const QFont title = font(12, true), body = font(10, false);
        const auto text = [&](double ALeft, double ATop, double AWidth, double AHeight, int AFlags, const QString& AText) {
            painter.drawText(TextArea(QRectF(ALeft, ATop, AWidth, AHeight), scale), AFlags | Qt::TextSingleLine, AText);
        };
        for (int page = 0; page < count; ++page) {
            // The painter already starts on a first page; a call for page 0 would leave a blank
            // sheet in front.
            if (page > 0) writer.newPage();
            painter.fillRect(QRectF(0, 0, 210 * scale, 297 * scale), Qt::white);
            painter.setFont(title);
            text(kLeft, kTop, 190, 8, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Orders"));
            painter.setFont(body);
            // The second condition ends the last page early: page 23 starts at index 989 and draws
            // 11 rows.
            for (int row = 0; row < perPage && page * perPage + row < kRecords; ++row) {
                const int i = page * perPage + row;
                const double top = kTop + kHeader + row * kRow;
                text(kLeft, top, 25, 6, Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1));
                text(kLeft + 30, top, 80, 6, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Customer %1").arg(i % 37));
                text(kLeft + 120, top, 60, 6, Qt::AlignRight | Qt::AlignTop,
                     TVariant(double(i % 100) + 0.25).AsString());
            }
            text(kLeft, kHeight - kTop - kFooter + 2, 190, 6, Qt::AlignRight | Qt::AlignTop,
                 QStringLiteral("%1 of %2").arg(page + 1).arg(count));
        }
        EXPECT_EQ(size_t(count), pages);
    }
    const double bare = double(timer.nsecsElapsed()) / 1e6;
    std::printf("report of %d records to PDF (%zu pages): %.1f ms; bare QPainter loop: %.1f ms; ratio %.2f\n", kRecords,
                pages, report, bare, report / bare);
    EXPECT_EQ(PdfText(dir.filePath(QStringLiteral("report.pdf"))), PdfText(dir.filePath(QStringLiteral("bare.pdf"))));
}

} // namespace
