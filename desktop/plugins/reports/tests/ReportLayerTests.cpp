// The report layer and the generator over callables of the test's own: the example of
// docs/REPORTS.md laid out into its pages, its outline and its pictures in the preview, the
// expressions, the templates' faults, the generator's questions to the app and its messages, and
// the exports read back (pdftotext, libtiff, the OpenDocument archive, the prepared-report file).
#include "desktop/plugins/reports/Report.Designer.h"
#include "desktop/plugins/reports/Report.Engine.h"
#include "desktop/plugins/reports/Report.Export.h"
#include "desktop/plugins/reports/Report.Preview.h"
#include "desktop/plugins/reports/ReportGen.h"
#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QScrollArea>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <bit>
#include <cmath>

namespace {

using namespace ReportTests;

// One printed text reduced to what the layout tests compare: its string and the top of its box in
// millimetres from the page's upper edge.
struct TTextAt {
    QString Text;
    double Top;
};

// Keeps the order in which the engine added the items, which is not always top to bottom: a page
// footer can come before the column footer printed above it. Lines, check boxes and pictures are
// dropped, so the sizes the tests compare count texts only.
std::vector<TTextAt> TextsOfPage(const TPreparedPage& APage) {
    std::vector<TTextAt> texts;
    for (const TPageItem& item : APage.Items)
        if (item.Kind == TPageItemKind::Text) texts.push_back({item.Text, item.Bounds.top()});
    return texts;
}

// The fixture behind each test here. GoogleTest makes a new object per test, so the app's log and
// tables and the temporary directory start afresh, and the directory goes with its files when the
// test ends.
class ReportLayerTest : public ::testing::Test {
protected:
    void SetUp() override { AddCustomersAndOrders(fApp); }
    // Making the generator already asks the app about both data sources, so fApp.Log is not empty
    // afterwards; a test that checks later questions clears it first. The names in AOmit are
    // callables left out of the set, for the tests of missing callbacks.
    TRef<TFR3DocumentGenerator> Generator(const QStringList& AOmit = {}) {
        return MakeRef<TFR3DocumentGenerator>(QStringList{QStringLiteral("Title")},
                                              QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")},
                                              fApp.Callables(AOmit));
    }
    // Only builds a path inside the temporary directory; nothing is created there until a test or
    // an export writes it.
    QString Out(const QString& AName) const { return fDir.filePath(AName); }

    TTestApp fApp;
    QTemporaryDir fDir;
};

// The tops follow from adding up the bands. Alpha's header begins at 20 with its text 1 mm in, the
// city is at 28, and three orders of 6 mm run from 34 to 52. The footer's text is at 53 and Beta's
// header begins at 60. B-1 ends at 80, so B-2 would end at 86, past the limit of 82, and opens the
// second page at 20.
TEST_F(ReportLayerTest, TheExampleGroupsTheOrdersOfEachCustomerOnPagesWithHeadersAndFooters) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    generator->Generate(ExampleTemplate(), Out(QStringLiteral("orders.qrp")));
    const TPreparedReport& report = generator->Report()->PreparedPages;
    // An ASSERT, because the loop below indexes the pages by the expected list and would read past
    // the end if there were fewer.
    ASSERT_EQ(report.Pages.size(), 3u);
    // Content runs from 20 mm (under the page header) to 82 mm (above the page footer); a band that
    // does not fit starts the next page, and a group footer shows its own group's sum.
    const std::vector<std::vector<TTextAt>> expected = {
        {{"Orders by customer", 10}, {"Customer Alpha", 21}, {"Oslo", 28},       {"A-1", 34},    {"10", 34},
         {"A-2", 40},                {"20.5", 40},           {"A-3", 46},        {"30", 46},     {"Total 60.5", 53},
         {"Customer Beta", 61},      {"Bergen", 68},         {"B-1", 74},        {"5", 74},      {"1 of 3", 84}},
        {{"Orders by customer", 10}, {"B-2", 20},   {"7", 20},   {"Total 12", 27}, {"Customer Gamma", 35},
         {u"Tromsø"_qs, 42},         {"G-1", 48},   {"1", 48},   {"G-2", 54},      {"2", 54},
         {"G-3", 60},                {"3", 60},     {"G-4", 66}, {"4", 66},        {"Total 10", 73},
         {"2 of 3", 84}},
        {{"Orders by customer", 10}, {"Grand total 82.5 of 9 orders", 22}, {"3 of 3", 84}},
    };
    for (size_t page = 0; page < expected.size(); ++page) {
        const std::vector<TTextAt> actual = TextsOfPage(report.Pages[page]);
        // The sizes must agree before the texts are compared pairwise; a missing text would
        // otherwise make the inner loop index beyond the expected list.
        ASSERT_EQ(actual.size(), expected[page].size()) << "page " << page + 1;
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].Text, expected[page][i].Text) << "page " << page + 1 << ", text " << i;
            // Tops are sums of band heights in floating point, so they are compared within a tiny
            // tolerance and not exactly.
            EXPECT_NEAR(actual[i].Top, expected[page][i].Top, 1e-9) << actual[i].Text.toStdString();
        }
        EXPECT_EQ(report.Pages[page].Size, QSizeF(100, 100));
    }
    // The outline holds the group headers where they were printed.
    const std::vector<TOutlineEntry> outline = {
        {QStringLiteral("Alpha"), 0, 20, {}}, {QStringLiteral("Beta"), 0, 60, {}}, {QStringLiteral("Gamma"), 1, 34, {}}};
    // Pages count from 0 and the top is that of the header band, not of its text: Gamma's entry
    // says 34 while its text is printed at 35.
    EXPECT_EQ(report.Outline, outline);
    // The title came from the app; the footers read the last record of their group.
    EXPECT_EQ(fApp.LogOf(QStringLiteral("getGlobalValue")), QStringList(3, QStringLiteral("getGlobalValue(Title)")));
    // One step back for each of the three customers. A group is known to be over only when the
    // next record has been reached, so the footer has to go back one to read its own group's
    // values.
    EXPECT_EQ(fApp.LogOf(QStringLiteral("gotoPrior")).size(), 3);
    // The prepared-report file holds the same pages.
    EXPECT_EQ(TPreparedReport::LoadFromFile(Out(QStringLiteral("orders.qrp"))), report);
}

// Adds a group on the order number to the example's detail data and expects one child entry per
// order. The added header has a height of 0, so it takes no room and the page positions of the
// plain example still hold.
TEST_F(ReportLayerTest, TheGroupsOfADetailNestUnderTheirMastersGroupInTheOutline) {
    QFile file(ExampleTemplate());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray data = root.value(u"data").toArray();
    // Qt's JSON values are copies, so changing an inner object leaves the document as it was. The
    // path is taken apart here from the outside in and put together again below from the inside
    // out; leaving out one of those insertions would lose the new group.
    QJsonObject customers = data[0].toObject();
    QJsonArray details = customers.value(u"details").toArray();
    QJsonObject orders = details[0].toObject();
    orders.insert(u"groups", QJsonArray{QJsonObject{{QStringLiteral("condition"), QStringLiteral("[Orders.Number]")},
                                                    {QStringLiteral("outline"), QStringLiteral("Order [Orders.Number]")},
                                                    {QStringLiteral("header"), QJsonObject{{QStringLiteral("height"), 0}}}}});
    details[0] = orders;
    customers.insert(u"details", details);
    data[0] = customers;
    root.insert(u"data", data);
    const QString path = Out(QStringLiteral("nested.json"));
    QFile nested(path);
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    nested.write(QJsonDocument(root).toJson());
    // Closing writes out what is still buffered; the generator opens the file by its path and has
    // to find it whole.
    nested.close();

    const TRef<TFR3DocumentGenerator> generator = Generator();
    generator->Generate(path, Out(QStringLiteral("nested.qrp")));
    const std::vector<TOutlineEntry>& outline = generator->Report()->PreparedPages.Outline;
    // The customers' entries alone stay at the top level. If the orders' groups did not nest,
    // there would be 3 + 9 = 12 entries here.
    ASSERT_EQ(outline.size(), 3u);
    const std::vector<QStringList> children = {{"Order A-1", "Order A-2", "Order A-3"},
                                               {"Order B-1", "Order B-2"},
                                               {"Order G-1", "Order G-2", "Order G-3", "Order G-4"}};
    for (size_t i = 0; i < outline.size(); ++i) {
        QStringList texts;
        for (const TOutlineEntry& child : outline[i].Children) {
            texts << child.Text;
            // Orders are the innermost group, so their entries are leaves.
            EXPECT_TRUE(child.Children.empty());
        }
        EXPECT_EQ(texts, children[i]) << outline[i].Text.toStdString();
    }
    // Where the headers were printed: G-1's under Gamma's header and city on the second page.
    EXPECT_EQ(outline[2].Children[0].Page, 1);
    // Gamma's header begins at 34, its city is at 42 and the first order at 48. The new header has
    // no height, so its entry has the same top as the order's row.
    EXPECT_EQ(outline[2].Children[0].Top, 48);
}

// Compares the preview with the page renderer pixel by pixel, then checks single points, the
// outline, scrolling and the zoom modes. The zoom checks come last because they change the size of
// the page widgets on which the earlier positions rest.
TEST_F(ReportLayerTest, ThePreviewShowsThePagesAsTheyAreDrawnAndTheOutlineLeadsToTheHeaders) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    generator->Generate(ExampleTemplate(), Out(QStringLiteral("orders.qrp")));
    QWidget window;
    window.resize(700, 500);
    TReportPreview preview(&window);
    preview.resize(700, 500);
    preview.Show(generator->Report()->PreparedPages);
    window.show();
    // Lets the show and layout events run, so that the widgets have their final geometry before
    // they are grabbed and measured.
    QCoreApplication::processEvents();
    ASSERT_EQ(preview.PageWidgets().size(), 3);
    // Pixels per millimetre at the screen's own resolution, which is the preview's scale before a
    // zoom mode is set: 96 / 25.4 is about 3.78.
    const double scale = preview.logicalDpiX() / 25.4;
    EXPECT_DOUBLE_EQ(preview.Scale(), scale);
    for (int page = 0; page < 3; ++page) {
        TReportPageWidget* widget = preview.PageWidgets()[page];
        const QImage shown = widget->grab().toImage();
        // Drawn at the same resolution as the widget; at another one the two images would differ
        // in size before a pixel was compared.
        const QImage drawn = PageImage(generator->Report()->PreparedPages.Pages[size_t(page)], preview.logicalDpiX());
        EXPECT_TRUE(UITests::SameImage(shown, drawn, QStringLiteral("report-page-%1").arg(page + 1)));
    }
    // Drawn where the template puts it: the group header's fill from 21 mm down and the page
    // header's bottom line at 18 mm.
    const QImage first = preview.PageWidgets()[0]->grab().toImage();
    EXPECT_EQ(first.pixelColor(int(50 * scale), int(24 * scale)), QColor(0xE0, 0xE8, 0xF0));
    EXPECT_EQ(first.pixelColor(int(50 * scale), int(15 * scale)), QColor(Qt::white));
    // The line is one point wide, little more than a pixel at 96 dots per inch, and smoothing may
    // blend it with the white around it. So the test asks for a dark pixel and not for pure black.
    EXPECT_LT(first.pixelColor(int(50 * scale), int(std::lround(18 * scale))).lightness(), 128);
    // The hint of the group header is its tool tip.
    const TPageItem* hint = HintAt(generator->Report()->PreparedPages.Pages[0], QPointF(30, 24));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Hint, QStringLiteral("Alpha of Oslo"));

    QTreeWidget* outline = preview.Outline();
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    EXPECT_TRUE(outline->isVisible());
    EXPECT_EQ(outline->topLevelItem(2)->text(0), QStringLiteral("Gamma"));
    // The page and top of Gamma's outline entry. The scroll bar should then stand at the page
    // widget's own offset plus the scaled top: at 96 dots per inch 34 mm are 128.5 pixels, rounded
    // to 129.
    preview.GotoPage(1, 34);
    EXPECT_EQ(preview.PagesArea()->verticalScrollBar()->value(),
              preview.PageWidgets()[1]->y() + int(std::lround(34 * scale)));

    // The zoom styles: the whole page in the view, the page's width, pages side by side.
    const QSize viewport = preview.PagesArea()->maximumViewportSize();
    preview.SetZoomMode(TReportZoomMode::WholePage);
    // The page has to leave the gap free above and below; the extra pixel allows for rounding the
    // scaled height.
    EXPECT_LE(preview.PageWidgets()[0]->height(), viewport.height() - 2 * kPreviewGap + 1);
    preview.SetZoomMode(TReportZoomMode::PageWidth);
    // Checked from below only: the 40 pixels leave room for what takes width from the viewport,
    // such as a vertical scroll bar.
    EXPECT_GT(preview.PageWidgets()[0]->width(), viewport.width() - 2 * kPreviewGap - 40);
    // Widened first so that a second page has room beside the first; side by side then shows as an
    // equal y and a larger x.
    window.resize(1400, 500);
    preview.resize(1400, 500);
    preview.SetZoomMode(TReportZoomMode::ManyPages);
    EXPECT_EQ(preview.PageWidgets()[1]->y(), preview.PageWidgets()[0]->y());
    EXPECT_GT(preview.PageWidgets()[1]->x(), preview.PageWidgets()[0]->x());
}

// A data set of the test's own: fixed records of one field "N" and a field "Name".
class TListDataSet : public TReportDataSet {
public:
    // The name given here is the prefix that expressions use, as Items in [Items.Name]. The rows
    // are taken by value and moved into the member. Reports hold only a pointer to the set, so it
    // has to outlive them.
    TListDataSet(const QString& AName, QList<QList<TVariant>> ARows) : fRows(std::move(ARows)) { SetUserName(AName); }
    int FieldsCount() override { return 2; }
    void GetFieldList(QStringList& AList) override { AList = {QStringLiteral("N"), QStringLiteral("Name")}; }
    // Numbers are reported as text too, so the sums and comparisons in the tests rest on the
    // values themselves and not on the declared type.
    TReportFieldType GetFieldType(const QString&) override { return TReportFieldType::Text; }
    bool IsBlobField(const QString&) override { return false; }
    // Counts its own calls, which lets a test check how often the engine asks for the length.
    int RecordCount() override {
        ++Counts;
        return int(fRows.size());
    }
    TVariant GetValue(const QString& AName) override {
        // An unknown field gives an empty value and not an error, which is why [Items.Missing]
        // prints as nothing.
        if (AName != u"N" && AName != u"Name") return {};
        // QList::value returns a default value for an index out of range, so a position outside
        // the rows gives an empty variant instead of an invalid access.
        return fRows.value(RecNo()).value(AName == u"N" ? 0 : 1);
    }
    int Counts = 0;

private:
    QList<QList<TVariant>> fRows;
};

// First single expressions, each in a report of its own over the same three records, then the
// aggregates of a summary, and last an aggregate that has to fail.
TEST_F(ReportLayerTest, ExpressionsReadFieldsTheEngineAndTheApp) {
    TListDataSet items(QStringLiteral("Items"), {{TVariant(3), Text("x")}, {TVariant(4.5), Text("y")}, {TVariant(1), Text("z")}});
    // The expected text is that of the third record. In [Line]/[Items.N] the line number is 3 and
    // the record's N is 1, hence 3/1. An unclosed bracket stays as it is, and spaces inside
    // brackets are ignored.
    const struct {
        const char* Text;
        const char* Expected; // of the last record's line, and the summary's
    } rows[] = {
        {"[Items.Name]", "z"},
        {"[Line]/[Items.N]", "3/1"},
        {"[Page] of [TotalPages]", "1 of 1"},
        {"no [bracket", "no [bracket"},
        {"[Other] and [Items.Missing]|", "app:Other and |"},
        {"[ Items.Name ]", "z"},
    };
    for (const auto& row : rows) {
        TReport report;
        report.DataSets = {&items};
        // The prefix shows which names reached the app: Other is no field and no name of the
        // engine, so it comes back as app:Other, while a missing field of a known data set does
        // not get here.
        report.OnGetValue = [](const QString& AName) { return Text(QStringLiteral("app:") + AName); };
        const QString text = QString::fromUtf8(row.Text);
        // JSON documents in Qt hold an array or an object but no bare string. The text is
        // therefore put into an array of one, written compactly with its escapes, and freed of the
        // outer brackets by mid(1) and chopped(1), which leaves a quoted string ready for the
        // template.
        const QByteArray json = QStringLiteral(R"({"data": [{"dataSource": "Items", "height": 5,
            "objects": [{"type": "text", "width": 50, "height": 5, "text": %1}]}]})")
                                    .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
                                    .toUtf8();
        report.Template = TReportTemplate::FromJson(json, QString(), QStringLiteral("test"));
        report.PrepareReport();
        ASSERT_EQ(report.PreparedPages.Pages.size(), 1u) << row.Text;
        // These reports have no footer or summary, so the last item on the page is the text of the
        // last record.
        EXPECT_EQ(report.PreparedPages.Pages[0].Items.back().Text, QString::fromUtf8(row.Expected)) << row.Text;
    }
    // The aggregates of a summary, and the record count asked before every record and at the end.
    TReport report;
    report.DataSets = {&items};
    report.Template = TReportTemplate::FromJson(R"({"data": [{"dataSource": "Items", "height": 5, "objects": [
        {"type": "checkBox", "width": 5, "height": 5, "expression": "[Items.N]"}]}],
        "reportSummary": {"height": 5, "objects": [{"type": "text", "width": 80, "height": 5,
        "text": "[SUM(Items.N)] [count(Items)] [MIN(Items.N)] [MAX(Items.Name)] [AVG(Items.N)]"},
        {"type": "checkBox", "width": 5, "height": 5, "checked": true}]}})",
                                                QString(), QStringLiteral("test"));
    // The set has already served the reports of the loop, so the count starts again for this run.
    items.Counts = 0;
    report.PrepareReport();
    const std::vector<TPageItem>& items0 = report.PreparedPages.Pages[0].Items;
    // Three check boxes from the rows, then the summary's text at index 3 and its check box at
    // index 4.
    ASSERT_EQ(items0.size(), 5u);
    // 3 + 4.5 + 1 is 8.5 over 3 records. The lower-case count shows that the case of a function's
    // name does not matter, and MAX also orders texts. The average goes through the same
    // conversion to text as the report's, so its decimals need not be spelled out.
    EXPECT_EQ(items0[3].Text, QStringLiteral("8.5 3 1 z ") + TVariant(8.5 / 3).AsString());
    // Three records and the question that finds the end. The aggregates add no further calls.
    EXPECT_EQ(items.Counts, 4);
    // A check box shows its value, or its own state without expression.
    EXPECT_EQ(items0[0].Kind, TPageItemKind::CheckBox);
    // The first and third rows hold 3 and 1, and a number other than zero counts as checked; the
    // last box has no expression and takes its own state.
    EXPECT_TRUE(items0[0].Checked && items0[2].Checked && items0[4].Checked);
    // An aggregate of something that is no data source fails before anything is printed.
    report.Template = TReportTemplate::FromJson(R"({"reportSummary": {"height": 5, "objects": [
        {"type": "text", "text": "[SUM(Nothing.N)]"}]}})", QString(), QStringLiteral("test"));
    // The template itself is read without complaint; the aggregate is judged only when the report
    // is prepared.
    EXPECT_THROW_MESSAGE(report.PrepareReport(), "SUM needs a field of a data source: SUM(Nothing.N)");
}

// A script runner of the test's own: it logs what the report asks, hides the band and the objects
// its functions are told to, and answers one variable.
class TTestScript : public TReportScript {
public:
    void Start(const QString& ALanguage, const QString& AText, const QStringList& AHandlers) override {
        Log << QStringLiteral("start %1 %2 %3").arg(ALanguage, AText, AHandlers.join(u','));
    }
    // Returning false passes the name on to the app; true means that AValue holds the answer.
    bool Lookup(const QString& AName, TVariant& AValue) override {
        if (AName != u"Title") return false;
        AValue = Text("from the script");
        return true;
    }
    // ANames and AValues run in parallel, and the first value is the name of the band or object.
    // The report prints with whatever stands in AValues afterwards, so changing an element is how
    // a function acts.
    void Fire(const QString& AHandler, const QStringList& ANames, TVariantArray& AValues) override {
        Log << AHandler + u' ' + AValues.value(0).AsString();
        // Returns a reference into AValues, so an assignment through it reaches the report. The
        // name has to be among ANames, since indexOf gives -1 for one that is not.
        const auto at = [&](const char* AName) -> TVariant& { return AValues[ANames.indexOf(QLatin1String(AName))]; };
        // The handler is compared first, so the text is looked up only for the object's function
        // and not for the bands', which need not have such a value.
        if (AHandler == u"Row" && at("text").AsString() == u"y") at("visible") = TVariant(false);
        if (AHandler == u"Row" && at("text").AsString() == u"z") {
            at("text") = Text("zed");
            at("fill") = Text("#FF0000");
            at("left") = TVariant(20.0);
            at("bold") = TVariant(true);
        }
        // The band grows from 5 to 10 mm while the text inside it keeps its own height of 5.
        if (AHandler == u"Band") at("height") = TVariant(at("height").AsDouble() * 2);
        if (AHandler == u"Hide") at("visible") = TVariant(false);
    }
    QStringList Log;
};

// Runs a template through the logging runner, then checks the refusals: a script without a runner,
// a handler that is not a plain name, and the generator without a script context or with another
// language.
TEST_F(ReportLayerTest, TheTemplatesScriptRunsFirstAndItsFunctionsChangeWhatIsPrinted) {
    TListDataSet items(QStringLiteral("Items"), {{TVariant(3), Text("x")}, {TVariant(4.5), Text("y")}, {TVariant(1), Text("z")}});
    const QByteArray json = R"({"page": {"width": 100, "height": 100, "margins": {"left": 0, "top": 0, "right": 0, "bottom": 0}},
        "pageHeader": {"height": 10, "name": "Header", "onBeforePrint": "Hide", "objects": [{"type": "text", "text": "head"}]},
        "data": [{"dataSource": "Items", "height": 5, "name": "Rows", "onBeforePrint": "Band", "objects": [
            {"type": "text", "name": "Name", "onBeforePrint": "Row", "width": 50, "height": 5, "text": "[Items.Name]"}]}],
        "reportSummary": {"height": 5, "objects": [{"type": "text", "width": 50, "height": 5, "text": "[Title]"}]},
        "script": {"language": "JScript", "text": "main();"}})";
    TTestScript script;
    TReport report;
    report.DataSets = {&items};
    report.Script = &script;
    report.OnGetValue = [](const QString& AName) { return Text(QStringLiteral("app:") + AName); };
    report.Template = TReportTemplate::FromJson(json, QString(), QStringLiteral("test"));
    report.PrepareReport();
    // The handlers arrive in the order in which the template names them, the band before the
    // object inside it, and the start is logged before any function is called.
    EXPECT_EQ(script.Log.first(), QStringLiteral("start JScript main(); Hide,Band,Row"));
    EXPECT_EQ(script.Log.mid(1, 3), (QStringList{QStringLiteral("Hide Header"), QStringLiteral("Band Rows"),
                                                 QStringLiteral("Row Name")}));
    const std::vector<TPageItem>& printed = report.PreparedPages.Pages.at(0).Items;
    // The header is hidden, the second row's text too; each row takes twice its height.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0].Text, QStringLiteral("x"));
    EXPECT_EQ(printed[0].Bounds, QRectF(0, 0, 50, 5));
    EXPECT_EQ(printed[1].Text, QStringLiteral("zed"));
    // The hidden header takes no room, so the rows begin at 0, 10 and 20. The third therefore has
    // its top at 20, and its left edge of 20 comes from the script.
    EXPECT_EQ(printed[1].Bounds, QRectF(20, 20, 50, 5));
    EXPECT_EQ(printed[1].Fill, QColor(Qt::red));
    EXPECT_TRUE(printed[1].Font.Bold);
    EXPECT_EQ(printed[2].Text, QStringLiteral("from the script")) << "the script's variable comes before the app's";
    // Three rows of 10 mm end at 30, where the summary follows.
    EXPECT_EQ(printed[2].Bounds.top(), 30);

    // Without a runner, a template with a script does not run; a function's name must be a name.
    report.Script = nullptr;
    EXPECT_THROW_MESSAGE(report.PrepareReport(), "The report's script cannot run here: it needs the app's script engine");
    EXPECT_THROW_MESSAGE(TReportTemplate::FromJson(R"({"pageHeader": {"onBeforePrint": "a(); b"}})", QString(),
                                                   QStringLiteral("test")),
                         "The report template test is not valid: \"a(); b\" is not the name of a script function");
    // The generator runs scripts only in an app's script context and only in JScript.
    QFile file(Out(QStringLiteral("script.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"script": {"language": "JScript", "text": "Set('Title', 1);"}})");
    file.close();
    const TRef<TFR3DocumentGenerator> generator = Generator();
    // A generator made directly by the test has no script context, which is the condition for the
    // refusal below.
    EXPECT_EQ(generator->ScriptContext(), nullptr);
    EXPECT_THROW_MESSAGE(generator->Generate(Out(QStringLiteral("script.json")), Out(QStringLiteral("s.pdf"))),
                         "The report's script cannot run here: it needs the app's script engine");
    // Opening for writing only empties the file, so the second template replaces the first
    // completely.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"script": {"language": "PascalScript", "text": "begin end."}})");
    file.close();
    // There is still no script context, yet the message names the language: the language is judged
    // first.
    EXPECT_THROW_MESSAGE(generator->Generate(Out(QStringLiteral("script.json")), Out(QStringLiteral("s.pdf"))),
                         "The report script's language PascalScript is not supported: it is JScript");
}

// Draws the last page by hand with a painter instead of with the page renderer, so an error in the
// renderer that the preview shares cannot cancel itself out. That page was chosen for its three
// texts and one line.
TEST_F(ReportLayerTest, TheLastPageMatchesAReferenceDrawnFromTheRules) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    generator->Generate(ExampleTemplate(), Out(QStringLiteral("orders.qrp")));
    TReportPreview preview(nullptr);
    preview.resize(600, 500);
    preview.Show(generator->Report()->PreparedPages);
    preview.show();
    QCoreApplication::processEvents();
    // value gives a null pointer when there is no third page, which the next line turns into a
    // clear failure.
    TReportPageWidget* widget = preview.PageWidgets().value(2);
    ASSERT_NE(widget, nullptr);
    // The page as the rules put it: each text half a millimetre in from its box, in points scaled
    // to the screen; the page header's bottom line one point wide.
    const double s = preview.logicalDpiX() / 25.4;
    // As large as the widget, since the comparison needs both images in the same size.
    QImage reference(widget->size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    QPainter painter(&reference);
    // Smoothing changes the edge pixels of glyphs and lines, so the reference has to be drawn with
    // the hints the preview uses.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Draws one text in a box given in millimetres. It sets the painter's font and pen each time,
    // so the wide pen used for the line between two calls does not carry over to the next text.
    const auto text = [&](const QRectF& AMm, double ASize, bool ABold, Qt::Alignment AAlign, const QString& AText) {
        TReportFont font;
        font.Size = ASize;
        font.Bold = ABold;
        painter.setFont(ScaledFont(font, s, painter));
        painter.setPen(Qt::black);
        painter.drawText(TextArea(AMm, s), int(AAlign | Qt::AlignTop) | Qt::TextSingleLine, AText);
    };
    text(QRectF(10, 10, 80, 8), 12, true, Qt::AlignLeft, QStringLiteral("Orders by customer"));
    // One point is 1/72 inch, about 1.33 pixels at 96 dots per inch. The square cap lengthens the
    // line by half its width at both ends, which shows in the pixels there.
    QPen pen(Qt::black, PointsToPixels(1, s));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(10 * s, 18 * s), QPointF(90 * s, 18 * s));
    text(QRectF(10, 22, 80, 7), 10, true, Qt::AlignRight, QStringLiteral("Grand total 82.5 of 9 orders"));
    text(QRectF(10, 84, 80, 6), 8, false, Qt::AlignRight, QStringLiteral("3 of 3"));
    // The painter has to let go of the image before it is compared.
    painter.end();
    EXPECT_TRUE(UITests::SameImage(widget->grab().toImage(), reference, QStringLiteral("report-last-page")));
}

// Thirty rows of 5 mm spread over pages whose room differs: the title takes 10 mm from the first
// page only, so it holds 10 rows, the second 12 and the third the remaining 8.
TEST_F(ReportLayerTest, TheTitleOpensTheFirstPageAndTheColumnBandsFrameEveryPage) {
    QList<QList<TVariant>> rows;
    // Counting from 1 makes a row's text its record number, so n11 on the second page shows that
    // no row was lost or printed twice at the break.
    for (int i = 1; i <= 30; ++i)
        rows << QList<TVariant>{TVariant(i), Text(QStringLiteral("n%1").arg(i))};
    TListDataSet items(QStringLiteral("Items"), rows);
    TReport report;
    report.DataSets = {&items};
    // Builds a band with one text that fills its height. The calls to arg are chained, so the
    // second also looks through the text already put in; AText must therefore hold no percent
    // placeholder.
    const auto band = [](const char* AText, double AHeight) {
        return QStringLiteral(R"({"height": %2, "objects": [{"type": "text", "width": 50, "height": %2, "text": "%1"}]})")
            .arg(QString::fromUtf8(AText))
            .arg(AHeight);
    };
    // Here arg gets the five bands in one call, which fills the places in a single pass and leaves
    // the inserted JSON alone.
    report.Template = TReportTemplate::FromJson(
        QStringLiteral(R"({"page": {"width": 100, "height": 100}, "reportTitle": %1, "pageHeader": %2,
            "columnHeader": %3, "columnFooter": %4, "pageFooter": %5,
            "data": [{"dataSource": "Items", "height": 5, "objects": [{"type": "text", "width": 50, "height": 5,
            "text": "[Items.Name]"}]}]})")
            .arg(band("Title", 10), band("Header [Page]", 5), band("Columns", 5), band("Column end", 5),
                 band("Footer [Page]", 5))
            .toUtf8(),
        QString(), QStringLiteral("test"));
    report.PrepareReport();
    // Page 1: title 10..20, header 20..25, columns 25..30, then rows up to 80 (column end 80..85,
    // footer 85..90): ten rows. Later pages: rows from 20, twelve of them.
    ASSERT_EQ(report.PreparedPages.Pages.size(), 3u);
    const std::vector<TTextAt> first = TextsOfPage(report.PreparedPages.Pages[0]);
    // Title, page header and column header, then ten rows, then the two footers.
    ASSERT_EQ(first.size(), 3u + 10u + 2u);
    EXPECT_EQ(first[0].Text, QStringLiteral("Title"));
    EXPECT_EQ(first[1].Text, QStringLiteral("Header 1"));
    EXPECT_EQ(first[1].Top, 20);
    EXPECT_EQ(first[3].Top, 30);
    EXPECT_EQ(first[12].Text, QStringLiteral("n10"));
    // The page footer precedes the column footer in the list although it lies below it, at 85
    // against 80: the items stand in the order in which they were added.
    EXPECT_EQ(first[13].Text, QStringLiteral("Footer 1"));
    EXPECT_EQ(first[13].Top, 85);
    EXPECT_EQ(first[14].Text, QStringLiteral("Column end"));
    EXPECT_EQ(first[14].Top, 80);
    const std::vector<TTextAt> second = TextsOfPage(report.PreparedPages.Pages[1]);
    ASSERT_EQ(second.size(), 2u + 12u + 2u);
    EXPECT_EQ(second[0].Text, QStringLiteral("Header 2"));
    // Without the title the page header moves up to the top margin, and the rows begin at 20
    // instead of 30.
    EXPECT_EQ(second[0].Top, 10);
    EXPECT_EQ(second[2].Text, QStringLiteral("n11"));
    EXPECT_EQ(second[2].Top, 20);
    // 30 - 10 - 12 leaves 8 rows; the column and page bands are printed in full on this partly
    // filled page as well.
    EXPECT_EQ(TextsOfPage(report.PreparedPages.Pages[2]).size(), 2u + 8u + 2u);
}

// Places one object of each kind at a known spot, samples the drawn page there, and then takes the
// same pages through the OpenDocument export and the prepared-report file.
TEST_F(ReportLayerTest, PicturesLinesRectanglesAndCheckBoxesAreDrawnWhereTheyArePlaced) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The template names this picture by a relative file name, which is looked up in the directory
    // passed to FromJson below.
    ASSERT_TRUE(red.save(fDir.filePath(QStringLiteral("red.png"))));
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    // A QBuffer has to be opened before an image can be written into it; the bytes end up in png.
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    // A picture taken from a field arrives as Base64 text, so the record carries the encoded PNG
    // in its Name.
    TListDataSet items(QStringLiteral("Items"), {{TVariant(1), Text(QString::fromLatin1(png.toBase64()))}});
    TReport report;
    report.DataSets = {&items};
    report.Template = TReportTemplate::FromJson(R"({"page": {"width": 100, "height": 100, "margins":
        {"left": 0, "top": 0, "right": 0, "bottom": 0}}, "data": [{"dataSource": "Items", "height": 60, "objects": [
        {"type": "picture", "left": 0, "top": 0, "width": 20, "height": 20, "file": "red.png"},
        {"type": "picture", "left": 30, "top": 0, "width": 20, "height": 20, "field": "Items.Name"},
        {"type": "rectangle", "left": 0, "top": 30, "width": 20, "height": 10, "fill": "#0000FF"},
        {"type": "line", "left": 30, "top": 35, "width": 40, "height": 0, "lineWidth": 2},
        {"type": "checkBox", "left": 80, "top": 30, "width": 10, "height": 10, "expression": "[Items.N]"},
        {"type": "text", "left": 0, "top": 45, "width": 40, "height": 10, "text": "x", "fill": "#00FFFF",
         "frame": {"lines": "all", "width": 2, "color": "#FF00FF"}}]}]})",
                                                fDir.path(), QStringLiteral("test"));
    report.PrepareReport();
    const TPreparedPage& page = report.PreparedPages.Pages.at(0);
    // The items follow the order of the template, so index 4 is the check box, checked because N
    // is 1.
    ASSERT_EQ(page.Items.size(), 6u);
    EXPECT_EQ(page.Items[4].Checked, true);
    const QImage image = PageImage(page, 254); // ten pixels a millimetre
    // The samples are page millimetres times ten. Pixel (100, 100) is 10 mm in and down, the
    // middle of the red picture, and (400, 100) is the middle of the green one, which spans 30 to
    // 50 mm.
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(400, 100), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(100, 350), QColor(Qt::blue));
    // The line lies at 35 mm and is 2 points wide, about 7 pixels here, so row 350 is inside it.
    // Row 330, 2 mm higher, has to be white, which shows that the width was read as points and not
    // as millimetres.
    EXPECT_EQ(image.pixelColor(500, 350), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(500, 330), QColor(Qt::white));
    // Far enough to the right of the letter x to meet only the fill.
    EXPECT_EQ(image.pixelColor(300, 500), QColor(Qt::cyan));
    // The frame is about 7 pixels wide, so the third pixel from the edge lies on it even if only
    // half of the width falls on the page.
    EXPECT_EQ(image.pixelColor(0 + 2, 500), QColor(Qt::magenta));
    // OpenDocument text carries the pictures in its archive.
    ExportOdt(report.PreparedPages, Out(QStringLiteral("p.odt")));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), Out(QStringLiteral("p.odt"))});
    // This also fails when the unzip tool cannot be started, so the test needs it installed.
    ASSERT_TRUE(unzip.waitForFinished(60000));
    // One archive entry for each picture. The listing is counted as text, so a separate entry for
    // the directory itself would be counted too.
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).count(u"Pictures/"), 2);
    // A prepared-report file of sizes no page can have is refused.
    const struct {
        const char* Json;
        const char* Message;
    } files[] = {
        {"{}", "The file is not a prepared report"},
        {R"({"format": "quorvane-prepared-report", "version": 2})", "The prepared report's version 2 is not known"},
        {R"({"format": "quorvane-prepared-report", "version": 1, "pages": [{"width": 1e12, "height": 10}]})",
         "The prepared report holds a page of an invalid size"},
        {R"({"format": "quorvane-prepared-report", "version": 1, "pages": [{"width": 10, "height": 10,
            "items": [{"type": "text", "width": 5, "height": 5, "font": {"size": 1e9}}]}]})",
         "The prepared report holds an item of an invalid size"},
        {R"({"format": "quorvane-prepared-report", "version": 1, "pages": [{"width": 10, "height": 10,
            "items": [{"type": "ellipse"}]}]})",
         "The prepared report holds an item of the unknown type \"ellipse\""},
    };
    for (const auto& row : files)
        EXPECT_THROW_MESSAGE(TPreparedReport::FromJson(row.Json), row.Message) << row.Json;
    // The prepared-report file keeps the pictures.
    report.PreparedPages.SaveToFile(Out(QStringLiteral("p.qrp")));
    // Equality covers the pictures as well, so their image data has to come through the file
    // unchanged.
    EXPECT_EQ(TPreparedReport::LoadFromFile(Out(QStringLiteral("p.qrp"))), report.PreparedPages);
}

TEST_F(ReportLayerTest, ATemplateThatIsNoTemplateIsRefusedWithItsFault) {
    // Only the end of each message is listed; the loop puts the common start with the template's
    // name before it. The left margin of 250 fails against the default page, whose width is 210
    // mm.
    const struct {
        const char* Json;
        const char* Fault;
    } rows[] = {
        {"{", "unterminated object"},
        {"[1]", "it is not a JSON object"},
        {R"({"pageHeader": {"objects": [{"type": "ellipse"}]}})", "\"ellipse\" is not a type of object"},
        {R"({"pageHeader": {"objects": [{"type": "text", "align": "middle"}]}})", "\"middle\" is not a horizontal alignment"},
        {R"({"data": [{"height": 5}]})", "a data band names no data source"},
        {R"({"page": {"margins": {"left": 250}}})", "the margins leave nothing of the page"},
        {R"({"pageHeader": {"objects": [{"type": "text", "fill": "nocolour"}]}})", "\"nocolour\" is not a colour"},
        {R"({"page": {"width": 1e9}})", "the page's size is not between 0 and 5000 mm"},
    };
    for (const auto& row : rows) {
        try {
            TReportTemplate::FromJson(row.Json, QString(), QStringLiteral("t.json"));
            // Records the failure and goes on, so one template that is wrongly accepted does not
            // keep the others from being checked.
            ADD_FAILURE() << row.Json;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The report template t.json is not valid: ") + QString::fromUtf8(row.Fault))
                << row.Json;
        }
    }
    // Landscape turns the page; a band taller than the page is printed on a page of its own, cut.
    TReport report;
    report.Template = TReportTemplate::FromJson(R"({"page": {"orientation": "landscape"},
        "reportTitle": {"height": 20}, "reportSummary": {"height": 500}})", QString(), QStringLiteral("t.json"));
    // The default page is 210 by 297 mm, and landscape swaps the two.
    EXPECT_EQ(report.Template.Page.Width, 297);
    report.PrepareReport();
    // The title is on the first page and the summary of 500 mm on the second. A count of 2 also
    // shows that a band which fits no page does not keep starting new ones.
    EXPECT_EQ(report.PreparedPages.Pages.size(), 2u);
    TReportTemplate missing;
    // A file that is not there is reported by the return value and not by an exception; the
    // generator relies on this to produce an empty report.
    EXPECT_FALSE(missing.LoadFromFile(Out(QStringLiteral("none.json"))));
}

// A file past the bounds is refused by its size before a byte of it is read, by the engine, the
// designer and the prepared pages alike; a long path is refused by its length; a fault quotes the
// start of a long value only.
TEST_F(ReportLayerTest, AReportFilePastItsBoundsIsRefusedAtOnceWithAShortText) {
    // Makes a file of the wanted size without writing its contents, by setting the length only.
    // The check is an EXPECT because GoogleTest's ASSERT returns without a value, which a lambda
    // that returns the path cannot do.
    const auto sized = [&](const QString& AName, qint64 ASize) {
        QFile file(Out(AName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(ASize));
        return file.fileName();
    };
    // One byte over the bound is the smallest size that must be refused. The message rounds up, so
    // 16 MB and one byte read as 17 MB and not as a confusing 16 of at most 16.
    const QString large = sized(QStringLiteral("large.json"), SReportTemplateLimit + 1);
    const QString pages = sized(QStringLiteral("large.qrp"), SPreparedReportLimit + 1);
    const QString tooLarge = QStringLiteral("The report template %1 is too large: 17 MB, at most 16 MB").arg(large);
    QElapsedTimer clock;
    clock.start();
    TReportTemplate engine;
    EXPECT_THROW_MESSAGE(engine.LoadFromFile(large), tooLarge.toStdString());
    TReportDesigner designer(nullptr);
    EXPECT_THROW_MESSAGE(designer.LoadFromFile(large), tooLarge.toStdString());
    EXPECT_THROW_MESSAGE(TPreparedReport::LoadFromFile(pages),
                         QStringLiteral("The prepared report %1 is too large: 65 MB, at most 64 MB").arg(pages).toStdString());
    // Covers all three refusals together; reading and parsing the files first would show up in
    // this time.
    EXPECT_LT(clock.elapsed(), 1000);
    // At the bound a template is read (and here refused as the text it is).
    EXPECT_THROW_MESSAGE(engine.LoadFromFile(sized(QStringLiteral("full.json"), SReportTemplateLimit)),
                         "The report template " + Out(QStringLiteral("full.json")).toStdString() +
                             " is not valid: illegal value");

    // The name alone has as many characters as the limit, and the directory in front of it takes
    // the path over. The message gives only the length, not the path.
    const QString longPath = Out(QString(SReportPathLimit, u'p'));
    EXPECT_THROW_MESSAGE(engine.LoadFromFile(longPath),
                         "The report template path is too long: " + std::to_string(longPath.size()) +
                             " characters, at most 4096");

    const QString colour = QString(100000, u'c');
    try {
        TReportTemplate::FromJson(R"({"pageHeader": {"objects": [{"type": "text", "fill": ")" + colour.toUtf8() + R"("}]}})",
                                  QString(), QStringLiteral("t.json"));
        ADD_FAILURE() << "a colour of 100000 letters";
    } catch (const Exception& e) {
        // 40 of the 100000 letters are quoted and followed by dots, which keeps the message short
        // enough to show.
        EXPECT_EQ(e.Message(), QStringLiteral("The report template t.json is not valid: \"%1...\" is not a colour")
                                   .arg(colour.left(40)));
    }
}

// The whole log is compared, so the test also shows that making a generator asks for no record,
// length or value. The second part maps each type code to the field type the report works with.
TEST_F(ReportLayerTest, TheGeneratorAsksTheAppForEachDataSourceInOrderWhenItIsMade) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    EXPECT_EQ(fApp.Log, (QStringList{"getDataSource(Customers)", "getFieldNames(Customers)", "getFieldTypes(Customers)",
                                     "getDataSource(Orders)", "getFieldNames(Orders)", "getFieldTypes(Orders)"}));
    ASSERT_EQ(generator->DataSets().size(), 2u);
    EXPECT_EQ(generator->DataSets()[1]->UserName(), QStringLiteral("Orders"));
    QStringList fields;
    generator->DataSets()[1]->GetFieldList(fields);
    EXPECT_EQ(fields, (QStringList{"Customer", "Number", "Amount"}));

    // The type codes as the report sees them; 18 and 19 are blobs.
    TTestApp typed;
    TTestTable table;
    // Field Fn gets the type code n, so the name, the code and the index into the expected list
    // are the same number.
    for (int32_t code = 0; code <= 20; ++code) {
        table.Fields << QStringLiteral("F%1").arg(code);
        table.Types << code;
    }
    typed.Tables[QStringLiteral("T")] = table;
    const TRef<TFR3DocumentGenerator> types =
        MakeRef<TFR3DocumentGenerator>(QStringList(), QStringList{QStringLiteral("T")}, typed.Callables());
    // Only a reference: the generator in types owns the data set and has to stay alive as long as
    // it is used.
    TFRDataSet& dataSet = *types->DataSets()[0];
    EXPECT_EQ(dataSet.FieldsCount(), 21);
    const auto N = TReportFieldType::Number, D = TReportFieldType::DateTime, B = TReportFieldType::Boolean,
               X = TReportFieldType::Text;
    // Indexed by type code: 1 is Boolean, 2, 5 and 7 are numbers, 9 to 11 are dates and times, and
    // the others count as text.
    const TReportFieldType expected[] = {X, B, N, X, X, N, X, N, X, D, D, D, X, X, X, X, X, X, X, X, X};
    for (int32_t code = 0; code <= 20; ++code) {
        EXPECT_EQ(dataSet.GetFieldType(QStringLiteral("F%1").arg(code)), expected[code]) << code;
        // Being a blob is a separate question from the type: both blob codes are text in the list
        // above.
        EXPECT_EQ(dataSet.IsBlobField(QStringLiteral("F%1").arg(code)), code == 18 || code == 19) << code;
    }
    EXPECT_EQ(dataSet.GetFieldType(QStringLiteral("f6")), TReportFieldType::Text);
    EXPECT_FALSE(dataSet.IsBlobField(QStringLiteral("Unknown")));
}

// Goes through the two moments at which a callback can be missed: those that describe a data
// source are needed when the generator is made, and those that move through records or read values
// only when a report runs.
TEST_F(ReportLayerTest, AMissingCallableIsNamedWhenTheReportFirstNeedsIt) {
    // Without getDataSource the first data set cannot be made; a callable that is no ICallable
    // counts as absent.
    EXPECT_THROW_MESSAGE(Generator({QStringLiteral("getDataSource")}),
                         "Report generator requires `getDataSource(dataSource)` callback!");
    TReportCallables callables = fApp.Callables();
    // A value is present but cannot be called. It has to give the same message as no value, so a
    // check for presence alone would not be enough.
    callables.getFieldTypes = NotCallable();
    EXPECT_THROW_MESSAGE(MakeRef<TFR3DocumentGenerator>(QStringList(), QStringList{QStringLiteral("Customers")}, callables),
                         "Report generator requires `getFieldTypes(dataSource)` callback!");
    // The data source must be an object.
    callables = fApp.Callables();
    callables.getDataSource = Callable([](const TVariantArray&) { return Text("Customers"); });
    EXPECT_THROW_MESSAGE(MakeRef<TFR3DocumentGenerator>(QStringList(), QStringList{QStringLiteral("Customers")}, callables),
                         "Could not convert variant of type (OleStr) into type (Unknown)");
    // No data source: nothing is asked until a report needs it.
    const TRef<TFR3DocumentGenerator> bare = MakeRef<TFR3DocumentGenerator>(QStringList(), QStringList(), TReportCallables());
    EXPECT_EQ(bare->DataSets().size(), 0u);

    const struct {
        const char* Omit;
        const char* Message;
    } rows[] = {
        {"getGlobalValue", "Report generator requires `getGlobalValue(valueName)` callback!"},
        {"gotoFirst", "Report generator requires `gotoFirst(dataSource)` callback!"},
        {"gotoNext", "Report generator requires `gotoNext(dataSource)` callback!"},
        {"gotoPrior", "Report generator requires `gotoPrior(dataSource)` callback!"},
        {"getLength", "Report generator requires `getLength(dataSource)` callback!"},
        {"getValue", "Report generator requires `getValue(dataSource, valueName)` callback!"},
    };
    for (const auto& row : rows) {
        // Making the generator has to succeed here, since none of these callables serves to
        // describe a data source; the failure belongs to Generate in the next statement.
        const TRef<TFR3DocumentGenerator> generator = Generator({QString::fromUtf8(row.Omit)});
        EXPECT_THROW_MESSAGE(generator->Generate(ExampleTemplate(), Out(QStringLiteral("out.pdf"))), row.Message)
            << row.Omit;
    }
    // An error of the app's function leaves the report as that error.
    TReportCallables failing = fApp.Callables();
    // The error must come through with its own text, neither wrapped nor replaced by a message of
    // the generator.
    failing.getValue = Callable([](const TVariantArray&) -> TVariant { throw Exception(QStringLiteral("Boom in getValue")); });
    const TRef<TFR3DocumentGenerator> generator = MakeRef<TFR3DocumentGenerator>(
        QStringList(), QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")}, failing);
    EXPECT_THROW_MESSAGE(generator->Generate(ExampleTemplate(), Out(QStringLiteral("out.pdf"))), "Boom in getValue");
    // The pages are prepared before the export begins, so a failing report leaves no file. The
    // runs of the loop above used the same path and may not have left one either.
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("out.pdf"))));
}

// Prepares the pages once and exports them in turn to PDF, TIFF, OpenDocument text and the
// prepared-report file, reading each back with tools or libraries other than the exporter.
TEST_F(ReportLayerTest, TheExportIsChosenByTheExtensionAndAnUnknownOneWritesNothing) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    // The extension in capitals shows that its case does not matter.
    generator->Generate(ExampleTemplate(), Out(QStringLiteral("out.PDF")));
    const QString text = PdfText(Out(QStringLiteral("out.PDF")));
    EXPECT_TRUE(text.contains(u"Customer Alpha")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Grand total 82.5 of 9 orders")) << text.toStdString();
    // pdftotext ends each page with a form feed, so their number is the number of pages.
    EXPECT_EQ(text.count(u'\f'), 3);
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {Out(QStringLiteral("out.PDF"))});
    ASSERT_TRUE(fonts.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(fonts.readAllStandardOutput()).contains(u" yes ")) << "fonts embedded";

    // A name without an extension is refused as well, and the message then ends after the word
    // format and a space.
    const struct {
        const char* Name;
        const char* Message;
    } refused[] = {
        {"out.docx", "Report generation does not support format .docx"},
        {"out.xlsx", "Report generation does not support format .xlsx"},
        {"out.txt", "Report generation does not support format .txt"},
        {"out", "Report generation does not support format "},
    };
    for (const auto& row : refused) {
        const QString path = Out(QString::fromUtf8(row.Name));
        // Export works on the pages prepared above, so the data is not read again for each format.
        EXPECT_THROW_MESSAGE(generator->Export(path), row.Message) << row.Name;
        EXPECT_FALSE(QFile::exists(path)) << row.Name;
    }

    // TIFF: one bilevel page a report page at 300 dots per inch.
    generator->Export(Out(QStringLiteral("out.tiff")));
    // libtiff takes a plain C string, so the path is first put into the encoding of the file
    // system.
    TIFF* tiff = TIFFOpen(QFile::encodeName(Out(QStringLiteral("out.tiff"))).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 3);
    // TIFFGetField takes untyped pointers and writes as much as the tag's type needs, so each
    // variable must have exactly that type: 16 bits for the sample tags and the unit, 32 for the
    // sizes, and a float for the resolution.
    uint16_t bits = 0, samples = 0, unit = 0;
    uint32_t width = 0;
    float resolution = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(samples, 1);
    // 100 mm at 300 dots per inch are 1181.1 dots; the partial dot is rounded up to 1182 so that
    // nothing is cut off.
    EXPECT_EQ(width, uint32_t(std::ceil(100 * 300 / 25.4)));
    EXPECT_FLOAT_EQ(resolution, 300);
    EXPECT_EQ(unit, RESUNIT_INCH);
    // Black on white: the title's line has black pixels (set bits), the bottom margin none.
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // One packed row: 1182 pixels at eight to a byte need 148 bytes.
    QByteArray row(TIFFScanlineSize(tiff), '\0');
    std::vector<int> blackRows; // the black pixels of each row, read in order (G4 has no random access)
    for (uint32_t y = 0; y < height; ++y) {
        ASSERT_GE(TIFFReadScanline(tiff, row.data(), y, 0), 0);
        int black = 0;
        // Each set bit is a black pixel. The cast is needed because std::popcount takes unsigned
        // types only.
        for (const char byte : row)
            black += std::popcount(uint8_t(byte));
        blackRows.push_back(black);
    }
    // Turns a strip given in millimetres into rows and adds up their black pixels: 10 to 18 mm are
    // rows 118 to 211. The second bound keeps a strip that reaches past the image from reading
    // beyond the list.
    const auto blackIn = [&](double AFromMm, double AToMm) {
        int black = 0;
        for (auto y = size_t(AFromMm * 300 / 25.4); y < size_t(AToMm * 300 / 25.4) && y < blackRows.size(); ++y)
            black += blackRows[y];
        return black;
    };
    EXPECT_GT(blackIn(10, 18), 1000);
    EXPECT_EQ(blackIn(92, 99), 0);
    TIFFClose(tiff);
    // The shorter extension leads to the same export.
    generator->Export(Out(QStringLiteral("out.tif")));
    EXPECT_TRUE(QFile::exists(Out(QStringLiteral("out.tif"))));

    // OpenDocument text: every item in a frame on its page, a page break before each later page.
    generator->Export(Out(QStringLiteral("out.odt")));
    QProcess unzip;
    // Writes the archive's content.xml to standard output, so nothing has to be unpacked to disk.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), Out(QStringLiteral("out.odt")), QStringLiteral("content.xml")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QString content = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(content.contains(u"Customer Beta")) << content.toStdString();
    // The frames follow the order of the pages and of the items on them, so text read from the
    // document comes in the report's order.
    EXPECT_LT(content.indexOf(u"A-1"), content.indexOf(u"B-1"));
    EXPECT_TRUE(content.contains(u"break-before=\"page\"")) << content.toStdString();
    // The frames of the last page are tied to page 3 by number, which shows that the later pages
    // do not all land on the first.
    EXPECT_TRUE(content.contains(u"text:anchor-page-number=\"3\"")) << content.toStdString();

    // The prepared-report file read back gives the same pages.
    generator->Export(Out(QStringLiteral("out.qrp")));
    EXPECT_EQ(TPreparedReport::LoadFromFile(Out(QStringLiteral("out.qrp"))), generator->Report()->PreparedPages);
}

TEST_F(ReportLayerTest, AMissingTemplateExportsAnEmptyReport) {
    const TRef<TFR3DocumentGenerator> generator = Generator();
    // Making the generator has already filled the log; it is cleared so that the check below sees
    // only what Generate asks.
    fApp.Log.clear();
    generator->Generate(Out(QStringLiteral("missing.json")), Out(QStringLiteral("empty.pdf")));
    EXPECT_TRUE(QFile::exists(Out(QStringLiteral("empty.pdf"))));
    // Trimming takes off the form feed that pdftotext writes even for a page without text.
    EXPECT_EQ(PdfText(Out(QStringLiteral("empty.pdf"))).trimmed(), QString());
    // The empty report still has one blank page, so the export has something to write.
    EXPECT_EQ(generator->Report()->PreparedPages.Pages.size(), 1u);
    EXPECT_TRUE(generator->Report()->PreparedPages.Pages[0].Items.empty());
    EXPECT_EQ(fApp.Log, QStringList()) << "an empty report asks the app nothing";
    // The report was given the generator's data sets and variables.
    EXPECT_EQ(generator->Report()->DataSets.size(), 2);
    EXPECT_EQ(generator->Report()->Variables, QStringList{QStringLiteral("Title")});
}

} // namespace
