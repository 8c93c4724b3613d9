// The chart library called as the host view calls it: its exports with variants as the host hands
// them over (texts as OLE strings), its conversions, its method tables over the chart's model and
// the Qt chart built from it, its pictures read back and its printing through a fake lp.
#include "desktop/plugins/charts/view/ChartView.h"
#include "desktop/plugins/charts/view/ChartViewUtils.h"
#include "desktop/plugins/charts/view/tests/ChartTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QImageReader>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <clocale>

namespace {

// The desktop's UI library has names of its own for some of these.
using QuorvaneCharts::TStyleColors;
using QuorvaneCharts::TColor;
using QuorvaneCharts::clDefault;
using QuorvaneCharts::clNone;
using QuorvaneCharts::clTransparent;
using QuorvaneCharts::RGBToColor;
using QuorvaneCharts::StringToColor;
using QuorvaneCharts::ColorToString;
using QuorvaneCharts::V2Bool;
using QuorvaneCharts::V2Float;
using QuorvaneCharts::V2Int;
using QuorvaneCharts::StringsFromJSMultiline;
using QuorvaneCharts::StringsToJSMultiline;
using QuorvaneCharts::ConvertImage;
using QuorvaneCharts::TChartView;
using QuorvaneCharts::TChartModel;
using QuorvaneCharts::TChartPoint;

// Calls the chart library through its exported functions and checks both what the caller gets back
// and what the model, the Qt chart, a picture or a print job shows afterwards. Calls change the
// model, and Built sends a draw before it hands out the Qt chart, so series, axes and colours are
// read in their current state. Series are addressed by position in the order they were added, so
// moving an add call changes the numbers used later in that test. The conversion test needs no
// view; the others share a fixture that makes one view per test and destroys it afterwards.
TVariant Text(const char* AText) {
    return TVariant::FromOleStr(QString::fromUtf8(AText));
}

// A chart view inside a panel of the test, called through the exports.
class ChartViewTest : public ::testing::Test {
protected:
    // The size gives the chart widget 398 by 298 pixels after its margin, which the picture test
    // relies on. A failed assertion here skips the test's body, but TearDown still runs.
    void SetUp() override {
        fPanel.resize(400, 300);
        fView = HostViewCreate(QStringLiteral("ChartView"), &fPanel);
        ASSERT_TRUE(HostViewExists(fView));
        HostViewResize(fView, 400, 300);
    }
    // Destroys the view while fPanel, its parent, is still alive; the panel is a member and goes
    // after TearDown.
    void TearDown() override { HostViewDestroy(fView); }
    // The call's result; a failure fails the test with its text.
    TVariant Call(const QString& AMethod, const QList<TVariant>& AArgs = {}) {
        TVariant result;
        QString error;
        // No arguments travel as a null pointer with a count of 0. EXPECT is used because a
        // function that returns a value can't hold a fatal assertion, so after a failed call the
        // test goes on with whatever the result holds.
        EXPECT_TRUE(HostViewCall(result, fView, AMethod, AArgs.isEmpty() ? nullptr : AArgs.constData(),
                                 int32_t(AArgs.size()), error))
            << AMethod.toStdString() << ": " << error.toStdString();
        return result;
    }
    // The failure's text; empty when the call went through.
    QString Failure(const QString& AMethod, const QList<TVariant>& AArgs = {}) {
        TVariant result;
        QString error;
        // Success is reported as an empty text, so a caller that expects a failure without knowing
        // its words checks that the text is not empty.
        if (HostViewCall(result, fView, AMethod, AArgs.isEmpty() ? nullptr : AArgs.constData(), int32_t(AArgs.size()),
                         error))
            return {};
        return error;
    }
    // The cast is unchecked and relies on fView being a handle made for "ChartView". The pointer
    // is good until the view is destroyed.
    TChartView* View() { return static_cast<TChartView*>(HostViewHWND(fView)); }
    // The Qt chart as it is drawn now.
    QChart* Built() {
        // The draw comes first because the Qt objects are built from the model. Fetch series and
        // axes again after each call of this instead of keeping pointers from an earlier one.
        Call(QStringLiteral("draw"));
        return View()->chart();
    }

    QWidget fPanel;
    // 0 is no view's handle, and HostViewDestroy accepts it, so TearDown can run even if no view
    // was made.
    uint64_t fView = 0;
};

TEST_F(ChartViewTest, TheExportsServeOneViewAndAnswerNothingWithoutOne) {
    QWidget panel;
    // The name in any case; another name is no view, and no handle is a view.
    const uint64_t lower = HostViewCreate(QStringLiteral("chartview"), &panel);
    ASSERT_TRUE(HostViewExists(lower));
    EXPECT_EQ(HostViewHWND(lower)->parentWidget(), &panel);
    EXPECT_EQ(HostViewCreate(QStringLiteral("ReportView"), &panel), HostViewNone);
    // Both values stand for no view, and each export has to take them quietly: a null widget, a
    // successful call with an empty result, and no effect from the rest.
    for (const uint64_t none : {uint64_t(0), HostViewNone}) {
        EXPECT_EQ(HostViewHWND(none), nullptr);
        // Starts at 5 so that the empty result below shows that the call cleared it, not that it
        // was left alone.
        TVariant result = TVariant(int32_t(5));
        QString error;
        EXPECT_TRUE(HostViewCall(result, none, QStringLiteral("series.getCount"), nullptr, 0, error));
        EXPECT_TRUE(result.IsEmpty());
        HostViewResize(none, 10, 10);
        HostViewParent(none, &panel);
        HostViewDestroy(none);
    }
    // Neither export returns anything to check; the lines show that both can be called while a
    // view exists.
    HostViewEvent(lower, QStringLiteral("click"), nullptr, nullptr);
    HostViewTheme(QStringLiteral("Dark"));

    // A margin of one pixel on every side; a new parent takes the widget.
    HostViewResize(lower, 400, 300);
    EXPECT_EQ(HostViewHWND(lower)->geometry(), QRect(1, 1, 398, 298));
    QWidget other;
    // The handle stays the same across the change of parent; the checks after it go on using it.
    HostViewParent(lower, &other);
    EXPECT_EQ(HostViewHWND(lower)->parentWidget(), &other);

    // A freed view is no view: its handle answers as none.
    const QPointer<QWidget> widget = HostViewHWND(lower);
    // The QPointer turns null when the widget is deleted, so the next check shows that the widget
    // is gone by the time the export returns, not at some later turn of the event loop.
    HostViewDestroy(lower);
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(HostViewHWND(lower), nullptr);
    TVariant result;
    QString error;
    // Even a known method such as draw succeeds without doing anything on a freed handle; callers
    // get no error text for it.
    EXPECT_TRUE(HostViewCall(result, lower, QStringLiteral("draw"), nullptr, 0, error));

    // So is a view that went with its parent.
    auto* parent = new QWidget();
    const uint64_t orphan = HostViewCreate(QStringLiteral("ChartView"), parent);
    ASSERT_NE(HostViewHWND(orphan), nullptr);
    // Qt deletes the child widget with its parent and no export is called, so the library has to
    // notice by itself. The handle must then answer null, and destroying it once more must do no
    // harm.
    delete parent;
    EXPECT_EQ(HostViewHWND(orphan), nullptr);
    HostViewDestroy(orphan);
}

TEST_F(ChartViewTest, UnknownNamesAndMissingArgumentsFailWithTheirTexts) {
    // One series at position 0 makes the rows that name it fail because of the method or the
    // arguments, not because the series is absent.
    Call(QStringLiteral("series.addBar"));
    // The error names the part that gave up on the name, not the path the caller wrote:
    // "subFoot.getSize" is reported as "title.getSize" and "title.font.getWidth" as
    // "Font.getWidth". Names are matched with their case, so "getcolor" is unknown although
    // getColor exists.
    const struct {
        const char* Method;
        QList<TVariant> Args;
        // Null where a failure is expected but its words are not fixed, as for a scroll offset
        // that is no number.
        const char* Error;
    } rows[] = {
        {"screenshot", {}, "Unknown method: chart.screenshot"},
        {"getcolor", {}, "Unknown method: chart.getcolor"},
        {"printPages", {}, "printPages called with insufficient number of parameters"},
        {"printPages", {TVariant(int32_t(1))}, "printPages called with insufficient number of parameters"},
        {"setColor", {}, "setColor called with insufficient number of parameters"},
        {"legend.title.setVisible", {TVariant(false)}, "Unknown method: Legend.title.setVisible"},
        {"subFoot.getSize", {}, "Unknown method: title.getSize"},
        {"title.font.getWidth", {}, "Unknown method: Font.getWidth"},
        {"leftAxis.getMinimum", {}, "Unknown method: Axis.getMinimum"},
        {"series.getCount2", {TVariant(int32_t(0))}, "Unknown method: Series.getCount2"},
        {"series.setDonutPercent", {TVariant(int32_t(0)), TVariant(int32_t(50))}, "Unknown method: Series.setDonutPercent"},
        {"series.marks.getStyle", {TVariant(int32_t(0))}, "Unknown method: marks.getStyle"},
        {"series.addValue", {TVariant(int32_t(0)), TVariant(), TVariant(1.0), Text("")},
         "series.addValue called with insufficient number of parameters"},
        {"series.getKind", {}, "series.getKind called with insufficient number of parameters"},
        {"bottomAxis.scroll", {Text("far")}, nullptr},
    };
    // The rows run on one chart without a reset, which works because a failed call must leave it
    // unchanged; the count after the loop confirms that for the series.
    for (const auto& row : rows) {
        const QString failure = Failure(QString::fromUtf8(row.Method), row.Args);
        if (row.Error)
            EXPECT_EQ(failure, QString::fromUtf8(row.Error)) << row.Method;
        else
            EXPECT_FALSE(failure.isEmpty()) << row.Method << ": a text that is no number";
    }
    EXPECT_EQ(Call(QStringLiteral("series.getCount")).AsInteger(), 1) << "no failure added a series";
}

TEST(ChartConversions, ColoursFlagsNumbersAndTextsReadAsScriptsWriteThem) {
    // A TColor keeps red in its lowest byte, so "#FF0000" becomes 0x0000FF and Teal, with green
    // and blue at 0x80, becomes 0x808000. Decimal text is read as red-green-blue too: 16711680 is
    // 0xFF0000, so it also gives 0x0000FF. Names are case-sensitive: "teal" falls back to the
    // default, 7, which is no other row's answer.
    const struct {
        const char* Text;
        TColor Default;
        TColor Expected;
    } colors[] = {
        {"Teal", 7, 0x808000},         {"teal", 7, 7},          {"#00FF00", 7, 0x00FF00},
        {"$00FF00", 7, 0x00FF00},      {"", 7, 7},              {"Red", 7, 0x0000FF},
        {"#FF0000", 7, 0x0000FF},      {"16711680", 7, 0x0000FF}, {"#GG0000", 7, 7},
        {"MoneyGreen", 7, 0xC0DCC0},   {"Cream", 7, 0xF0FBFF},  {"MedGray", 7, 0xA4A0A0},
        {"None", 7, clNone},           {"Transparent", 7, clTransparent}, {"DarkSlategray", 7, 0x4F4F2F},
    };
    for (const auto& row : colors)
        EXPECT_EQ(StringToColor(QString::fromUtf8(row.Text), row.Default), row.Expected) << row.Text;
    // The bytes turn round on the way out: in 0x00FF0080 red is 80, green 00 and blue FF, giving
    // "$8000FF". In the same way 0x123 has red 23 and green 01. A value that has a name is
    // answered by that name.
    EXPECT_EQ(ColorToString(0x00FF0080), QStringLiteral("$8000FF"));
    EXPECT_EQ(ColorToString(0x808000), QStringLiteral("Teal"));
    EXPECT_EQ(ColorToString(0x123), QStringLiteral("$230100"));
    // Every name once, in the table's order.
    const QList<TStyleColors::TMapEntry>& entries = TStyleColors::Entries();
    // The size and the positions pin the table's order, so adding, removing or moving an entry
    // means changing these numbers as well.
    ASSERT_EQ(entries.size(), 164);
    EXPECT_EQ(entries.first().Name, QStringLiteral("None"));
    EXPECT_EQ(entries[20].Name, QStringLiteral("Transparent"));
    EXPECT_EQ(entries.last().Name, QStringLiteral("DarkGray"));
    EXPECT_EQ(entries.last().Value, RGBToColor(0xA9A9A9));

    // A text that is neither true nor false, an empty variant and Null give the default, so "yes"
    // answers true or false depending on it. The rows with a readable value use the opposite
    // default, so a fallback can't pass for a conversion.
    const struct {
        TVariant Value;
        bool Default;
        bool Expected;
    } flags[] = {
        {Text("yes"), true, true}, {Text("yes"), false, false}, {TVariant(), true, true},  {TVariant::Null(), false, false},
        {Text("f"), true, false},  {Text("0"), true, false},    {Text("t"), false, true},  {Text("1"), false, true},
        {Text("TRUE"), false, true}, {TVariant(int32_t(0)), true, false}, {TVariant(false), true, false},
    };
    for (const auto& row : flags)
        EXPECT_EQ(V2Bool(row.Value, row.Default), row.Expected) << row.Value.AsString().toStdString();

    // The default is 9. Fractions are cut towards zero, so 3.99 gives 3 and -3.99 gives -3. A
    // value outside 32 bits gives the default instead of its low bits: 2 to the 40th gives 9, not
    // 0. Booleans and unsigned 64-bit values are not converted, even where the number would fit,
    // and "$10" is hexadecimal 16.
    const struct {
        TVariant Value;
        int32_t Expected;
    } wholes[] = {
        {TVariant(3.99), 3},         {TVariant(-3.99), -3},        {Text("12"), 12},
        {Text("12a"), 9},            {TVariant(true), 9},          {TVariant(int64_t(1) << 40), 9},
        {TVariant(uint64_t(4)), 9},  {TVariant::FromByte(200), 200}, {Text("$10"), 16},
        {TVariant(), 9},             {TVariant(1e12), 9},          {TVariant(float(2.5)), 2},
    };
    // The message prints the variant's type because the type, more than the value, decides which
    // rows fall back.
    for (const auto& row : wholes)
        EXPECT_EQ(V2Int(row.Value, 9), row.Expected) << TVariant::TypeName(row.Value.VType()).toStdString();

    // Numbers as text in the process's number format only.
    const QLocale before;
    // The default locale belongs to the whole process, so the earlier one is kept in before and
    // put back below; otherwise later tests would read numbers by the wrong format.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(V2Float(Text("2,5"), 7), 2.5);
    EXPECT_EQ(V2Float(Text("2.5"), 7), 7) << "the point is no decimal separator here";
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With the English format the comma makes the text unreadable, so it gives the default 7 and
    // not 25, as it would if the comma were skipped as a group separator.
    EXPECT_EQ(V2Float(Text("2,5"), 7), 7);
    EXPECT_EQ(V2Float(Text("2.5"), 7), 2.5);
    QLocale::setDefault(before);
    // A variant that already holds a number doesn't go through text, so the locale has no say in
    // it.
    EXPECT_EQ(V2Float(TVariant(int32_t(4)), 7), 4);
    EXPECT_EQ(V2Float(TVariant::Null(), 7), 7);

    QStringList lines;
    // The separator is the four characters backslash, r, backslash, n, as the doubled backslashes
    // below spell it. A real line break is no separator and stays inside its line.
    StringsFromJSMultiline(lines, QStringLiteral("one line\nwith a break"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("one line\nwith a break")});
    // The list still holds the line from the call above; the result shows that it is replaced, not
    // added to. A separator at the end gives a last, empty line.
    StringsFromJSMultiline(lines, QStringLiteral("a\\r\\nb\\r\\n"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    // Lines are joined without a separator at the end, and no lines give an empty text.
    EXPECT_EQ(StringsToJSMultiline({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\\r\\nb"));
    EXPECT_EQ(StringsToJSMultiline({}), QString());

    // An unsupported target writes nothing and leaves no bitmap behind.
    QTemporaryDir dir;
    const QString bitmap = dir.filePath(QStringLiteral("chart.bmp"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The conversion needs a readable bitmap as its source, so a failure to write it ends the test
    // here.
    ASSERT_TRUE(image.save(bitmap, "BMP"));
    try {
        ConvertImage(bitmap, dir.filePath(QStringLiteral("chart.jpeg")));
        // Reached only if no exception came; without it a conversion that quietly succeeded would
        // pass.
        ADD_FAILURE() << "jpeg converted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("jpeg is unsupported image format."));
    }
    // The source bitmap is removed on failure too, which is why it has to be saved again before
    // the next conversion.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ASSERT_TRUE(image.save(bitmap, "BMP"));
    ConvertImage(bitmap, dir.filePath(QStringLiteral("chart.PNG")));
    // The extension is matched in any case, and the target keeps the spelling it was given. The
    // source bitmap is gone after a success as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("chart.PNG")});
    EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("chart.PNG"))).format(), QByteArray("png"));
}

TEST_F(ChartViewTest, TheChartTableTakesItsSpellingsAndShowsWhatItSets) {
    // The legend title's setter is spelled with a capital S.
    Call(QStringLiteral("legend.title.setText"), {Text("Kinds")});
    // The spelling matters: "setVisible" in lower case is an unknown method here, while the getter
    // starts with a small letter.
    Call(QStringLiteral("legend.title.SetVisible"), {TVariant(false)});
    EXPECT_FALSE(Call(QStringLiteral("legend.title.getVisible")).AsBoolean());

    // Panning names in any case; others change nothing.
    Call(QStringLiteral("setAllowPanning"), {Text("both")});
    EXPECT_EQ(Call(QStringLiteral("getAllowPanning")).AsString(), QStringLiteral("Both"));
    // A word that is no panning direction neither fails nor resets; the earlier "Both" remains.
    Call(QStringLiteral("setAllowPanning"), {Text("diagonal")});
    EXPECT_EQ(Call(QStringLiteral("getAllowPanning")).AsString(), QStringLiteral("Both"));

    // The legend's place in exact case only, and the Qt legend moves with it.
    Call(QStringLiteral("series.addBar"));
    EXPECT_EQ(Failure(QStringLiteral("setLegendAlignment"), {Text("Left")}),
              QStringLiteral("Unknown method: chart.setLegendAlignment"));
    // Differs from the next setting only in case, so it is ignored without a failure and the
    // legend stays at its initial "Right".
    Call(QStringLiteral("legend.setLegendAlignment"), {Text("left")});
    EXPECT_EQ(Call(QStringLiteral("legend.getLegendAlignment")).AsString(), QStringLiteral("Right"));
    EXPECT_GT(View()->LegendRect().left(), Built()->plotArea().right());
    Call(QStringLiteral("legend.setLegendAlignment"), {Text("Left")});
    EXPECT_EQ(Call(QStringLiteral("legend.getLegendAlignment")).AsString(), QStringLiteral("Left"));
    EXPECT_LT(View()->LegendRect().right(), Built()->plotArea().left());

    // The sub-foot's font answers, the sub-foot itself has no size.
    EXPECT_EQ(Call(QStringLiteral("subFoot.font.getSize")).AsInteger(), 10);
    EXPECT_EQ(Call(QStringLiteral("subFoot.font.getName")).AsString(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(Call(QStringLiteral("series.getCount")).AsInteger(), 1);
    EXPECT_EQ(Call(QStringLiteral("getNumPages")).AsInteger(), 1);
    // With a single page there is nothing to move on to, so the page stays 1 and no failure is
    // raised.
    Call(QStringLiteral("nextPage"));
    EXPECT_EQ(Call(QStringLiteral("getPage")).AsInteger(), 1);

    // Title lines travel joined by the script separator; alignment answers a byte.
    Call(QStringLiteral("title.setText"), {Text("Sales\\r\\n2026")});
    EXPECT_EQ(View()->Model().Title.Lines, (QStringList{QStringLiteral("Sales"), QStringLiteral("2026")}));
    EXPECT_EQ(Call(QStringLiteral("title.getText")).AsString(), QStringLiteral("Sales\\r\\n2026"));
    Call(QStringLiteral("legend.setText"), {Text("a\\r\\nb")});
    EXPECT_EQ(View()->Model().Legend.Text, QStringLiteral("a\\r\\nb")) << "the legend's text is one line";
    // The type is checked because the caller sees it: alignment comes back as a byte even when a
    // 32-bit integer was set.
    EXPECT_EQ(Call(QStringLiteral("title.getTextAlignment")).VType(), varByte);

    // Colours: a text of the script; the chart's background shows it.
    Call(QStringLiteral("setColor"), {Text("#FFFF00")});
    // The colour was set as hexadecimal, but the getter answers with the name of a colour of that
    // value where one exists.
    EXPECT_EQ(Call(QStringLiteral("getColor")).AsString(), QStringLiteral("Yellow"));
    EXPECT_EQ(Built()->backgroundBrush().color(), QColor(Qt::yellow));
    Call(QStringLiteral("zoom.setAllow"), {Text("t")});
    EXPECT_TRUE(Call(QStringLiteral("zoom.getAllow")).AsBoolean());
    // The getter answers from the model at once; the Qt view's rubber band is looked at after a
    // draw.
    Call(QStringLiteral("draw"));
    EXPECT_TRUE(View()->rubberBand().testFlag(QChartView::RectangleRubberBand));

    // Axes: labels' font and a logarithmic scale reach the Qt axes.
    Call(QStringLiteral("series.addLine"));
    // Position 1 is the line, added after the bar. The value is above zero because a logarithmic
    // scale can't place zero or less.
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(1)), TVariant(), TVariant(10.0), Text(""), Text("")});
    Call(QStringLiteral("leftAxis.setLogarithmic"), {TVariant(true)});
    Call(QStringLiteral("leftAxis.setLogarithmicBase"), {TVariant(int32_t(2))});
    // The base goes in as an integer and comes back as a double, so callers must not expect the
    // type they set.
    EXPECT_EQ(Call(QStringLiteral("leftAxis.getLogarithmicBase")).VType(), varDouble);
    Call(QStringLiteral("leftAxis.labelsFont.setSize"), {TVariant(int32_t(14))});
    const QList<QAbstractAxis*> left = Built()->axes(Qt::Vertical);
    ASSERT_FALSE(left.isEmpty());
    // A logarithmic axis is another Qt class, not a setting of the value axis, so the check is on
    // the type of the axis that was built.
    EXPECT_EQ(left.first()->type(), QAbstractAxis::AxisTypeLogValue);
    EXPECT_EQ(left.first()->labelsFont().pointSize(), 14);
}

TEST_F(ChartViewTest, SeriesAreChosenByPositionAndAnswerOnlyForTheirKinds) {
    Call(QStringLiteral("series.addBar"));
    Call(QStringLiteral("series.addLine"));
    // Out of range: nothing, and no failure.
    for (const int32_t position : {5, -1, 2})
        EXPECT_TRUE(Call(QStringLiteral("series.getKind"), {TVariant(position)}).IsEmpty()) << position;
    EXPECT_EQ(Call(QStringLiteral("series.getKind"), {TVariant(int32_t(0))}).AsString(), QStringLiteral("Bar"));
    // The position goes through the same conversion as other numbers, so the text "1" finds the
    // second series.
    EXPECT_EQ(Call(QStringLiteral("series.getKind"), {Text("1")}).AsString(), QStringLiteral("Line"));

    // A value alone, then an x/y point.
    EXPECT_EQ(Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(), TVariant(12.5), Text("Jan"),
                                                        Text("Red")})
                  .AsInteger(),
              0);
    // The answer counts within the series: this is 0 again, because it is the first point of
    // series 1 although series 0 already has one.
    EXPECT_EQ(Call(QStringLiteral("series.addValue"), {TVariant(int32_t(1)), TVariant(int32_t(3)), TVariant(int32_t(4)),
                                                        Text(""), Text("")})
                  .AsInteger(),
              0);
    const TChartModel& model = View()->Model();
    // A reference into the model's lists. It is used before the next call, because adding or
    // deleting points or series can move or free what it refers to.
    const TChartPoint& jan = model.Series[0].Points[0];
    EXPECT_FALSE(jan.HasX);
    EXPECT_EQ(jan.Y, 12.5);
    EXPECT_EQ(jan.Label, QStringLiteral("Jan"));
    // Red as a TColor, with the red part in the lowest byte.
    EXPECT_EQ(jan.Color, 0x0000FFu);
    const TChartPoint& xy = model.Series[1].Points[0];
    EXPECT_TRUE(xy.HasX);
    EXPECT_EQ(QPointF(xy.X, xy.Y), QPointF(3, 4));
    // An empty colour text is stored as clDefault, not as the series' colour, so the point follows
    // the series when that changes; PointColor works out the colour to draw.
    EXPECT_EQ(xy.Color, clDefault) << "drawn in the series' colour";
    EXPECT_EQ(model.Series[1].PointColor(0), model.Series[1].Color);

    // Series 1 blue, drawn blue.
    Call(QStringLiteral("series.setColor"), {TVariant(int32_t(1)), Text("#0000FF")});
    // The getter may answer a name or a number for the same colour, so the text is turned back
    // into a value first. RGBToColor swaps 0x0000FF to 0xFF0000, blue in a TColor's order.
    EXPECT_EQ(StringToColor(Call(QStringLiteral("series.getColor"), {TVariant(int32_t(1))}).AsString(), 0),
              RGBToColor(0x0000FF));
    // The Qt series below are looked up after this draw, and the later steps of this test draw and
    // look them up again.
    Built();
    auto* line = qobject_cast<QLineSeries*>(View()->QtSeries(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color(), QColor(Qt::blue));
    EXPECT_EQ(line->points(), QList<QPointF>{QPointF(3, 4)});
    auto* bars = qobject_cast<QBarSeries*>(View()->QtSeries(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 1);
    // The value given without an x takes the set's first place.
    EXPECT_EQ(bars->barSets()[0]->at(0), 12.5);

    // Kind-limited rows fall through to the unknown name.
    EXPECT_EQ(Failure(QStringLiteral("series.setDonutPercent"), {TVariant(int32_t(0)), TVariant(int32_t(40))}),
              QStringLiteral("Unknown method: Series.setDonutPercent"));
    // From here the positions are 0 bar, 1 line, 2 pie, 3 horizontal area and 4 point; the rest of
    // the test counts on this order.
    Call(QStringLiteral("series.addPie"));
    // An area series has no kind name; a point series has.
    Call(QStringLiteral("series.addHorizontalArea"));
    Call(QStringLiteral("series.addPoint"));
    // Position 3 exists, yet the answer is empty, the same as for a position out of range; an
    // empty kind doesn't prove that the series is absent.
    EXPECT_TRUE(Call(QStringLiteral("series.getKind"), {TVariant(int32_t(3))}).IsEmpty());
    EXPECT_EQ(Call(QStringLiteral("series.getKind"), {TVariant(int32_t(4))}).AsString(), QStringLiteral("Point"));
    EXPECT_EQ(Call(QStringLiteral("series.getKind"), {TVariant(int32_t(2))}).AsString(), QStringLiteral("Pie"));
    EXPECT_EQ(Failure(QStringLiteral("series.setBrushStyle"), {TVariant(int32_t(2)), Text("Cross")}),
              QStringLiteral("Unknown method: Series.setBrushStyle"));
    // The word is taken in any case and answered in its own spelling. The unknown "dots" below
    // changes nothing, so "DiagCross" is read twice.
    Call(QStringLiteral("series.setBrushStyle"), {TVariant(int32_t(1)), Text("diagcross")});
    EXPECT_EQ(Call(QStringLiteral("series.getBrushStyle"), {TVariant(int32_t(1))}).AsString(), QStringLiteral("DiagCross"));
    Call(QStringLiteral("series.setBrushStyle"), {TVariant(int32_t(1)), Text("dots")});
    EXPECT_EQ(Call(QStringLiteral("series.getBrushStyle"), {TVariant(int32_t(1))}).AsString(), QStringLiteral("DiagCross"));

    // Bar shapes: "Ellipse" is answered but not taken.
    Call(QStringLiteral("series.setBarStyle"), {TVariant(int32_t(0)), Text("cilinder")});
    EXPECT_EQ(Call(QStringLiteral("series.getBarStyle"), {TVariant(int32_t(0))}).AsString(), QStringLiteral("Cilinder"));
    // Accepted as a call but not stored, so the shape from the call before remains.
    Call(QStringLiteral("series.setBarStyle"), {TVariant(int32_t(0)), Text("Ellipse")});
    EXPECT_EQ(Call(QStringLiteral("series.getBarStyle"), {TVariant(int32_t(0))}).AsString(), QStringLiteral("Cilinder"));
    Call(QStringLiteral("series.setBarStyle"), {TVariant(int32_t(0)), Text("RoundRectangle")});
    EXPECT_EQ(Call(QStringLiteral("series.getBarStyle"), {TVariant(int32_t(0))}).AsString(),
              QStringLiteral("RoundRectangle"));

    // The origin is a whole number; the getter a double.
    Call(QStringLiteral("series.setYOrigin"), {TVariant(int32_t(0)), TVariant(2.7)});
    const TVariant origin = Call(QStringLiteral("series.getYOrigin"), {TVariant(int32_t(0))});
    EXPECT_EQ(origin.VType(), varDouble);
    EXPECT_EQ(origin.AsDouble(), 2.0);

    // Marks: their font's size of series 1; both spellings of multi-line.
    Call(QStringLiteral("series.marks.setVisible"), {TVariant(int32_t(1)), TVariant(true)});
    Call(QStringLiteral("series.marks.font.setSize"), {TVariant(int32_t(1)), TVariant(int32_t(14))});
    EXPECT_EQ(Call(QStringLiteral("series.marks.font.getSize"), {TVariant(int32_t(1))}).AsInteger(), 14);
    // Set through one spelling and read through the other, which shows that both reach the same
    // flag.
    Call(QStringLiteral("series.marks.setMultiLine"), {TVariant(int32_t(1)), TVariant(true)});
    EXPECT_TRUE(Call(QStringLiteral("series.marks.getMultiline"), {TVariant(int32_t(1))}).AsBoolean());
    // The marks are drawn while shown, larger in the larger font (the bar's, whose point is in
    // sight).
    Call(QStringLiteral("series.marks.font.setSize"), {TVariant(int32_t(0)), TVariant(int32_t(14))});
    const QImage large = View()->Picture();
    Call(QStringLiteral("series.marks.font.setSize"), {TVariant(int32_t(0)), TVariant(int32_t(8))});
    const QImage small = View()->Picture();
    Call(QStringLiteral("series.marks.setVisible"), {TVariant(int32_t(0)), TVariant(false)});
    const QImage none = View()->Picture();
    EXPECT_NE(large, small);
    // Nothing in this test switched the bar's marks on, so the difference also shows that a bar
    // starts with its marks visible.
    EXPECT_NE(small, none);

    // A multi-bar change rebuilds the bars stacked; points go again.
    Call(QStringLiteral("series.setMultiBar"), {TVariant(int32_t(0)), Text("stacked100")});
    EXPECT_EQ(Call(QStringLiteral("series.getMultiBar"), {TVariant(int32_t(0))}).AsString(), QStringLiteral("Stacked100"));
    // No multi-bar mode is stored from this word, and the earlier "Stacked100" stays.
    Call(QStringLiteral("series.setMultiBar"), {TVariant(int32_t(0)), Text("Overlap")});
    EXPECT_EQ(Call(QStringLiteral("series.getMultiBar"), {TVariant(int32_t(0))}).AsString(), QStringLiteral("Stacked100"));
    Built();
    // Stacking to 100 percent is a separate Qt series class, so the change of mode has to replace
    // the series object and not adjust the old one.
    EXPECT_EQ(View()->QtSeries(0)->type(), QAbstractSeries::SeriesTypePercentBar);
    // The first argument is the series, the second the point within it.
    Call(QStringLiteral("series.deleteValue"), {TVariant(int32_t(0)), TVariant(int32_t(0))});
    EXPECT_TRUE(View()->Model().Series[0].Points.isEmpty());
    // A missing point is a failure, unlike a missing series, which answers nothing. The bar has no
    // points left here, so position 3 is out of range.
    EXPECT_FALSE(Failure(QStringLiteral("series.deleteValue"), {TVariant(int32_t(0)), TVariant(int32_t(3))}).isEmpty());
    Call(QStringLiteral("series.clearValues"), {TVariant(int32_t(1))});
    EXPECT_TRUE(View()->Model().Series[1].Points.isEmpty());

    // A pie's slices take the points' colours and labels.
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(2)), TVariant(), TVariant(3.0), Text("Jan"), Text("Red")});
    Call(QStringLiteral("series.setDonutPercent"), {TVariant(int32_t(2)), TVariant(int32_t(40))});
    Built();
    auto* pie = qobject_cast<QPieSeries*>(View()->QtSeries(2));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 1);
    EXPECT_EQ(pie->slices()[0]->label(), QStringLiteral("Jan"));
    EXPECT_EQ(pie->slices()[0]->color(), QColor(Qt::red));
    // The percentage becomes Qt's fraction of the radius: 40 gives 0.4.
    EXPECT_DOUBLE_EQ(pie->holeSize(), 0.4);
}

TEST_F(ChartViewTest, EveryGetterAnswersWhatItsSetterStored) {
    // The order fixes the positions the table uses: 0 pie, 1 bar, 2 area, 3 fast line. Rows for
    // one kind, such as setDonutPercent, must name a series of that kind or they fail as unknown
    // methods.
    Call(QStringLiteral("series.addPie"));
    Call(QStringLiteral("series.addBar"));
    Call(QStringLiteral("series.addArea"));
    Call(QStringLiteral("series.addFastLine"));
    const TVariant one(int32_t(1)), on(true);
    const auto s = [](int32_t APosition) { return TVariant(APosition); };
    // Setter, getter, the arguments before the value, the value, the answer.
    const struct {
        const char* Set;
        const char* Get;
        // The series' position for methods of a series, empty for the others; the getter is called
        // with just this.
        QList<TVariant> Before;
        TVariant Value;
        // Differs from the value where the library changes the type or the spelling: "VERTICAL" is
        // answered as "Vertical", an alignment of 1 as a byte, a logarithmic base of 2 as 2.0 and
        // the text "5" as 5.0.
        TVariant Expected;
    } rows[] = {
        {"setAxisVisible", "getAxisVisible", {}, TVariant(false), TVariant(false)},
        {"setAxisBehind", "getAxisBehind", {}, TVariant(false), TVariant(false)},
        {"setView3D", "getView3D", {}, on, on},
        {"setColor", "getColor", {}, Text("Navy"), Text("Navy")},
        {"zoom.setAllow", "zoom.getAllow", {}, on, on},
        {"setAllowPanning", "getAllowPanning", {}, Text("VERTICAL"), Text("Vertical")},
        {"title.setVisible", "title.getVisible", {}, TVariant(false), TVariant(false)},
        {"subTitle.setText", "subTitle.getText", {}, Text("a\\r\\nb"), Text("a\\r\\nb")},
        {"foot.setTextAlignment", "foot.getTextAlignment", {}, one, TVariant::FromByte(1)},
        {"subFoot.setColor", "subFoot.getColor", {}, Text("Gold"), Text("Gold")},
        {"title.setTransparent", "title.getTransparent", {}, TVariant(false), TVariant(false)},
        {"title.font.setName", "title.font.getName", {}, Text("DejaVu Sans"), Text("DejaVu Sans")},
        {"foot.font.setSize", "foot.font.getSize", {}, s(16), s(16)},
        {"title.font.style.setBold", "title.font.style.getBold", {}, on, on},
        {"title.font.style.setItalic", "title.font.style.getItalic", {}, on, on},
        {"title.font.style.setUnderline", "title.font.style.getUnderline", {}, on, on},
        {"title.font.style.setStrikeOut", "title.font.style.getStrikeOut", {}, on, on},
        {"title.font.setColor", "title.font.getColor", {}, Text("Maroon"), Text("Maroon")},
        {"legend.setVisible", "legend.getVisible", {}, TVariant(false), TVariant(false)},
        {"legend.setLegendAlignment", "legend.getLegendAlignment", {}, Text("Bottom"), Text("Bottom")},
        {"legend.title.SetVisible", "legend.title.getVisible", {}, TVariant(false), TVariant(false)},
        {"title.setColor", "title.getColor", {}, Text("Snow"), Text("Snow")},
        {"subTitle.font.style.setUnderline", "subTitle.font.style.getUnderline", {}, on, on},
        {"legend.setInverted", "legend.getInverted", {}, on, on},
        {"legend.setText", "legend.getText", {}, Text("Legend"), Text("Legend")},
        {"legend.setTextAlignment", "legend.getTextAlignment", {}, s(2), TVariant::FromByte(2)},
        {"legend.setColor", "legend.getColor", {}, Text("Khaki"), Text("Khaki")},
        {"legend.font.setSize", "legend.font.getSize", {}, s(8), s(8)},
        {"legend.title.setText", "legend.title.getText", {}, Text("Kinds"), Text("Kinds")},
        {"legend.title.SetTextAlignment", "legend.title.getTextAlignment", {}, s(0), TVariant::FromByte(0)},
        {"legend.title.setTransparent", "legend.title.getTransparent", {}, TVariant(false), TVariant(false)},
        {"legend.title.setColor", "legend.title.getColor", {}, Text("Plum"), Text("Plum")},
        {"legend.title.font.style.setBold", "legend.title.font.style.getBold", {}, on, on},
        {"rightAxis.setVisible", "rightAxis.getVisible", {}, TVariant(false), TVariant(false)},
        {"leftAxis.setLabels", "leftAxis.getLabels", {}, TVariant(false), TVariant(false)},
        {"topAxis.setLabelsMultiLine", "topAxis.getLabelsMultiLine", {}, on, on},
        {"bottomAxis.setLabelsAngle", "bottomAxis.getLabelsAngle", {}, s(45), s(45)},
        {"depthAxis.setLabelsAlternate", "depthAxis.getLabelsAlternate", {}, on, on},
        {"depthTopAxis.labelsFont.setName", "depthTopAxis.labelsFont.getName", {}, Text("Serif"), Text("Serif")},
        {"bottomAxis.setLogarithmic", "bottomAxis.getLogarithmic", {}, on, on},
        {"bottomAxis.setLogarithmicBase", "bottomAxis.getLogarithmicBase", {}, s(2), TVariant(2.0)},
        {"series.setColor", "series.getColor", {s(0)}, Text("Olive"), Text("Olive")},
        {"series.setColorEachPoint", "series.getColorEachPoint", {s(1)}, on, on},
        {"series.setAutoRepaint", "series.getAutoRepaint", {s(3)}, TVariant(false), TVariant(false)},
        {"series.setDonutPercent", "series.getDonutPercent", {s(0)}, s(30), s(30)},
        {"series.setRotationAngle", "series.getRotationAngle", {s(0)}, s(90), s(90)},
        {"series.setCircled", "series.getCircled", {s(0)}, on, on},
        {"series.setMarksOnBar", "series.getMarksOnBar", {s(1)}, on, on},
        {"series.setOffsetPercent", "series.getOffsetPercent", {s(1)}, s(20), s(20)},
        {"series.setUseYOrigin", "series.getUseYOrigin", {s(1)}, TVariant(false), TVariant(false)},
        {"series.setYOrigin", "series.getYOrigin", {s(1)}, s(3), TVariant(3.0)},
        {"series.setMultiBar", "series.getMultiBar", {s(1)}, Text("sideall"), Text("SideAll")},
        {"series.setBarStyle", "series.getBarStyle", {s(1)}, Text("Pyramid"), Text("Pyramid")},
        {"series.setBrushStyle", "series.getBrushStyle", {s(2)}, Text("fdiagonal"), Text("FDiagonal")},
        {"series.setBarWidthPercent", "series.getBarWidthPercent", {s(1)}, s(50), s(50)},
        {"series.setUseYOrigin", "series.getUseYOrigin", {s(2)}, on, on},
        {"series.setYOrigin", "series.getYOrigin", {s(2)}, Text("5"), TVariant(5.0)},
        {"series.setStairs", "series.getStairs", {s(2)}, on, on},
        {"series.setInvertedStairs", "series.getInvertedStairs", {s(2)}, on, on},
        {"series.setAreaColor", "series.getAreaColor", {s(2)}, Text("Aquamarine"), Text("Aquamarine")},
        {"series.setDepth", "series.getDepth", {s(3)}, s(12), s(12)},
        {"series.marks.setVisible", "series.marks.getVisible", {s(1)}, on, on},
        {"series.marks.setTransparent", "series.marks.getTransparent", {s(1)}, on, on},
        {"series.marks.setMultiline", "series.marks.getMultiLine", {s(1)}, on, on},
        {"series.marks.setColor", "series.marks.getColor", {s(1)}, Text("Tan"), Text("Tan")},
        {"series.marks.setBackColor", "series.marks.getBackColor", {s(1)}, Text("Linen"), Text("Linen")},
        {"series.marks.setAngle", "series.marks.getAngle", {s(1)}, s(30), s(30)},
        {"series.marks.setTextAlignment", "series.marks.getTextAlignment", {s(1)}, s(1), TVariant::FromByte(1)},
        {"series.marks.font.style.setItalic", "series.marks.font.style.getItalic", {s(0)}, on, on},
    };
    // The rows work on one chart and nothing is reset between them, so the build at the end meets
    // all these settings together.
    for (const auto& row : rows) {
        // The value is appended to a copy, so row.Before stays as it is for the getter on the next
        // line.
        Call(QString::fromUtf8(row.Set), QList<TVariant>(row.Before) << row.Value);
        const TVariant answer = Call(QString::fromUtf8(row.Get), row.Before);
        // Texts may come back in either of two string types; both are counted as one so that the
        // comparison is about number, flag or text. Other types must match exactly.
        EXPECT_EQ(answer.VType() == varOleStr ? varUString : answer.VType(),
                  row.Expected.VType() == varOleStr ? varUString : row.Expected.VType())
            << row.Get;
        // Comparing as text works across all the types in the table, the type itself having been
        // checked above.
        EXPECT_EQ(answer.AsString(), row.Expected.AsString()) << row.Get;
    }
    // The chart still builds from all of it.
    Built();
    // Each of the four series gives one Qt series, the area included.
    EXPECT_EQ(View()->chart()->series().size(), 4);
}

TEST_F(ChartViewTest, PicturesAreWrittenStraightInTheirTargetsFormat) {
    Call(QStringLiteral("series.addBar"));
    for (int i = 0; i < 4; ++i)
        Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(), TVariant(double(i + 1)), Text(""),
                                                 Text("")});
    QTemporaryDir dir;
    const auto path = [&dir](const char* AName) { return dir.filePath(QString::fromUtf8(AName)); };
    // Plain text under the name an intermediate bitmap for "chart" would have, so writing or
    // deleting such a bitmap beside the target would show.
    const QByteArray beside = "not a picture";
    {
        // The inner block closes the file, so its bytes are on disk before the first picture is
        // saved.
        QFile file(path("chart.bmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(beside);
    }
    // The format follows the extension, not the name of the format: "jpg" gives jpeg and "tif"
    // gives tiff. The last row shows that capitals are accepted.
    const struct {
        const char* Name;
        QByteArray Format;
    } rows[] = {{"chart.png", "png"}, {"chart.jpg", "jpeg"}, {"chart.gif", "gif"}, {"chart.tif", "tiff"},
                {"chart.ico", "ico"}, {"other.BMP", "bmp"}};
    for (const auto& row : rows) {
        Call(QStringLiteral("saveToFile"), {TVariant::FromOleStr(path(row.Name))});
        QImageReader reader(path(row.Name));
        EXPECT_EQ(reader.format(), row.Format) << row.Name;
        const QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << row.Name << ": " << reader.errorString().toStdString();
        // An icon holds at most 256 pixels a side, so it can't have the chart's size. The others
        // match the widget: 400 by 300 less the margin.
        if (row.Format != "ico") {
            EXPECT_EQ(image.size(), QSize(398, 298)) << row.Name;
        }
    }
    // The bitmap of that name beside them kept its bytes; no bitmap came of the others.
    QFile file(path("chart.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), beside);
    // Where file names ignore case both names find the one file, so this fails only if a
    // small-letter file exists without the one that was asked for.
    EXPECT_FALSE(QFile::exists(path("other.bmp")) && !QFile::exists(path("other.BMP")));

    // A GIF keeps the chart's colours to the palette's precision.
    const QImage png(path("chart.png")), gif(path("chart.gif"));
    // Both pictures are sampled at the same spot, in the middle column and 60 pixels above the
    // bottom edge.
    const QColor bar = png.pixelColor(png.width() / 2, png.height() - 60), barGif = gif.pixelColor(gif.width() / 2, gif.height() - 60);
    // A GIF has at most 256 colours, so the three channel differences are added up and allowed to
    // reach 60 in total.
    EXPECT_LE(std::abs(bar.red() - barGif.red()) + std::abs(bar.green() - barGif.green()) + std::abs(bar.blue() - barGif.blue()), 60);

    // No extension, or one of no format: a failure and nothing written.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(Failure(QStringLiteral("saveToFile"), {TVariant::FromOleStr(path("chart"))}),
              QStringLiteral(" is unsupported image format."));
    // "jpeg" is refused although "jpg" writes that very format; the extension has to be one the
    // library lists.
    EXPECT_EQ(Failure(QStringLiteral("saveToFile"), {TVariant::FromOleStr(path("chart.jpeg"))}),
              QStringLiteral("jpeg is unsupported image format."));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

TEST_F(ChartViewTest, PrintingHandsAPdfToLpWithItsOptions) {
    // Has to exist before the first print call, because it puts its own folder first on PATH and
    // the library's lp is looked up there.
    ChartTests::TFakeLp lp;
    Call(QStringLiteral("series.addLine"));
    // Stands in the expected lists for the print file, whose name the test can't know in advance.
    const QString pdf = QStringLiteral("@pdf");
    // Portrait and landscape go out as orientation-requested 3 and 4, and a page range as one
    // argument joined by a hyphen. Booleans are taken as page numbers: true and false give "1-0".
    // The order of the two pages is not corrected.
    const struct {
        const char* Method;
        QList<TVariant> Args;
        QStringList Expected;
    } rows[] = {
        {"print", {}, {pdf}},
        {"printPortrait", {}, {QStringLiteral("-o"), QStringLiteral("orientation-requested=3"), pdf}},
        {"printLandscape", {}, {QStringLiteral("-o"), QStringLiteral("orientation-requested=4"), pdf}},
        {"printPages", {Text("2"), Text("3")}, {QStringLiteral("-P"), QStringLiteral("2-3"), pdf}},
        {"printPages", {TVariant(true), TVariant(false)}, {QStringLiteral("-P"), QStringLiteral("1-0"), pdf}},
    };
    for (const auto& row : rows) {
        Call(QString::fromUtf8(row.Method), row.Args);
        QStringList arguments = lp.Arguments();
        // A fatal check, because last() must not be called on an empty list.
        ASSERT_FALSE(arguments.isEmpty()) << row.Method;
        const QString file = arguments.last();
        EXPECT_TRUE(file.startsWith(QDir::tempPath() + u'/')) << file.toStdString();
        // The file is deleted before the call returns, so the call has to wait for lp to finish
        // reading it; the fake keeps a copy for the check on the content.
        EXPECT_FALSE(QFile::exists(file)) << "the print file goes afterwards";
        // Swaps the changing file name for the placeholder, after the name itself has been
        // checked, so that the whole list can be compared at once.
        arguments.last() = pdf;
        EXPECT_EQ(arguments, row.Expected) << row.Method;
        EXPECT_TRUE(lp.Job().startsWith("%PDF")) << row.Method;
    }
    // lp's refusal is the call's failure.
    lp.Refuse("lp: The printer or class does not exist.\n");
    EXPECT_EQ(Failure(QStringLiteral("print")), QStringLiteral("lp: The printer or class does not exist."));
}

TEST_F(ChartViewTest, HorizontalKindsSwapTheAxesAndScrollingMovesAnAxis) {
    // A horizontal kind draws the value along x and the position along y. The value 5 without an x
    // takes its index 0 and lands at (5, 0); x 3 with value 4 lands at (4, 3).
    Call(QStringLiteral("series.addHorizontalLine"));
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(), TVariant(5.0), Text(""), Text("")});
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(int32_t(3)), TVariant(4.0), Text(""), Text("")});
    Built();
    auto* line = qobject_cast<QLineSeries*>(View()->QtSeries(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points(), (QList<QPointF>{QPointF(5, 0), QPointF(4, 3)}));

    // Scrolling moves the axis's range by the offset, without limits.
    const auto range = [this](Qt::Orientation AOrientation) {
        // Draws first, so a scroll made just before is included. Without a value axis it gives
        // (-1, -1) each time, and the shifted comparison below then fails instead of passing by
        // accident.
        auto* axis = qobject_cast<QValueAxis*>(Built()->axes(AOrientation).value(0));
        return axis ? QPointF(axis->min(), axis->max()) : QPointF(-1, -1);
    };
    const QPointF before = range(Qt::Horizontal);
    // The offset arrives as text and is read as a number. Both ends of the range move by -100, so
    // its width stays the same even though no data lies there.
    Call(QStringLiteral("bottomAxis.scroll"), {Text("-100")});
    EXPECT_EQ(range(Qt::Horizontal), before - QPointF(100, 100));

    // Bars across: their categories on the left, their values along the bottom.
    Call(QStringLiteral("series.addHorizontalBar"));
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(1)), TVariant(), TVariant(7.0), Text("Q1"), Text("")});
    QChart* chart = Built();
    EXPECT_EQ(View()->QtSeries(1)->type(), QAbstractSeries::SeriesTypeHorizontalBar);
    // The chart also holds the line's axes, so all the vertical ones are searched for a category
    // axis with the bar's label, and the order in which they were added doesn't matter.
    bool categoriesLeft = false;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
        categoriesLeft = categoriesLeft || (axis->type() == QAbstractAxis::AxisTypeBarCategory &&
                                            qobject_cast<QBarCategoryAxis*>(axis)->categories() == QStringList{"Q1"});
    EXPECT_TRUE(categoriesLeft);
}

TEST_F(ChartViewTest, TheLegendsTitleIsDrawnWhileItIsShown) {
    Call(QStringLiteral("series.addBar"));
    Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(), TVariant(5.0), Text("A"), Text("")});
    Call(QStringLiteral("legend.title.setText"), {Text("Kinds of orders")});
    // Red is chosen because nothing else in this chart is expected to be red, so the red pixels
    // below can be counted as the title's.
    Call(QStringLiteral("legend.title.font.setColor"), {Text("Red")});
    const QImage shown = View()->Picture();
    Call(QStringLiteral("legend.title.SetVisible"), {TVariant(false)});
    const QImage hidden = View()->Picture();
    EXPECT_NE(shown, hidden);
    // Red text only while shown.
    const auto reddish = [](const QImage& AImage) {
        // Counts pixels that are clearly red, leaving out the pale ones at the edges of smoothed
        // letters. The zero expected for the hidden title depends on the bar's own colour staying
        // outside these limits.
        int count = 0;
        for (int y = 0; y < AImage.height(); ++y)
            for (int x = 0; x < AImage.width(); ++x) {
                const QColor c = AImage.pixelColor(x, y);
                count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return count;
    };
    // More than 10 pixels is enough to show that text was drawn, without depending on the font's
    // exact shapes.
    EXPECT_GT(reddish(shown), 10);
    EXPECT_EQ(reddish(hidden), 0);
    Call(QStringLiteral("legend.title.SetVisible"), {TVariant(true)});
    // Showing the title again must give the same number of red pixels, so hiding it has lost
    // neither its text nor its colour.
    EXPECT_EQ(reddish(View()->Picture()), reddish(shown));
}

TEST_F(ChartViewTest, ARightDragPansOnlyTheAllowedDirection) {
    Call(QStringLiteral("series.addLine"));
    // The points run from (0, 0) to (9, 81), so both axes are value axes with a range that can
    // move.
    for (int i = 0; i < 10; ++i)
        Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(i), TVariant(double(i * i)), Text(""),
                                                 Text("")});
    // Reads the axes as they stand, without Built, so that no fresh draw comes between a drag and
    // the look at its effect. Entry 0 is the horizontal range and entry 1 the vertical.
    const auto ranges = [this] {
        QList<QPointF> all;
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            auto* axis = qobject_cast<QValueAxis*>(View()->chart()->axes(orientation).value(0));
            all << (axis ? QPointF(axis->min(), axis->max()) : QPointF());
        }
        return all;
    };
    // The drag goes 50 pixels left and 50 up at once, so both ranges would move if nothing held
    // them back. The events go to the viewport, where a graphics view receives its mouse input.
    const auto drag = [this] {
        QWidget* viewport = View()->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(200, 150));
        QTest::mouseMove(viewport, QPoint(150, 100));
        QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(150, 100));
    };
    Built();
    fPanel.show();
    // The panel has to be on the screen before the mouse events are sent, so that the view has its
    // final layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fPanel));
    QList<QPointF> before = ranges();
    drag();
    // The same drag is repeated below, so this result shows that the permission and not the
    // gesture makes the difference.
    EXPECT_EQ(ranges(), before) << "no panning allowed";
    Call(QStringLiteral("setAllowPanning"), {Text("Horizontal")});
    drag();
    const QList<QPointF> after = ranges();
    EXPECT_NE(after[0], before[0]);
    // The vertical part of the drag is ignored, and the range must be exactly the one from before.
    EXPECT_EQ(after[1], before[1]);
}

// A chart whose colours nobody set takes the style's window and text colours, in the dark style
// too, and follows a switch of the style.
TEST_F(ChartViewTest, UnsetTextColoursFollowTheStylesTextColour) {
    Call(QStringLiteral("title.setText"), {Text("Orders")});
    Call(QStringLiteral("series.addBar"));
    // The marks are switched on because their label colour is one of the things checked in each
    // style.
    Call(QStringLiteral("series.marks.setVisible"), {TVariant(int32_t(0)), TVariant(true)});
    for (int i = 0; i < 3; ++i)
        Call(QStringLiteral("series.addValue"), {TVariant(int32_t(0)), TVariant(), TVariant(double(10 + i)),
                                                 Text("Q"), Text("")});
    // Dark, light and dark again on the same chart, so it has to follow the style in both
    // directions and can't pass by keeping the colours it was built with.
    for (const bool dark : {true, false, true}) {
        UITests::UseGalleryStyle(dark);
        // Lets events that the style switch has posted arrive before the palette is read and the
        // chart drawn.
        QCoreApplication::processEvents();
        const QPalette palette = QApplication::palette();
        // The chart's background is compared with the palette's Base, the colour behind text
        // fields, and not with its Window role.
        const QColor text = palette.color(QPalette::Text), window = palette.color(QPalette::Base);
        SCOPED_TRACE(dark ? "dark" : "light");
        QChart* chart = Built();
        EXPECT_EQ(chart->backgroundBrush().color(), window);
        for (QAbstractAxis* axis : chart->axes()) EXPECT_EQ(axis->labelsColor(), text);
        auto* bars = qobject_cast<QBarSeries*>(View()->QtSeries(0));
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->barSets().value(0)->labelColor(), text);
        // The legend's names in the text colour.
        const QImage legend = View()->Picture().copy(View()->LegendRect().toRect());
        int inText = 0;
        for (int y = 0; y < legend.height(); ++y)
            for (int x = 0; x < legend.width(); ++x)
                inText += legend.pixelColor(x, y) == text;
        // Only exact matches were counted, which the smoothed edges of letters are not, so a small
        // number is enough.
        EXPECT_GT(inText, 5);
        // The getter answers the colour in use, not a mark for "unset". An unreadable answer would
        // become clNone and fail. The mask drops the alpha byte, which RGBToColor is not given.
        EXPECT_EQ(StringToColor(Call(QStringLiteral("title.font.getColor")).AsString(), clNone),
                  RGBToColor(text.rgb() & 0xFFFFFF));
        EXPECT_EQ(StringToColor(Call(QStringLiteral("getColor")).AsString(), clNone),
                  RGBToColor(window.rgb() & 0xFFFFFF));
        // The title is drawn in the text colour: its band holds pixels close to it.
        const QImage picture = View()->Picture();
        int near = 0;
        // The title is looked for in the top 30 rows.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The comparison applies to the whole sum, so each pixel adds 1 or 0: a pixel
                // counts when its three channel differences total less than 60, which lets
                // smoothed letters in.
                near += std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                            std::abs(c.blue() - text.blue()) < 60;
            }
        EXPECT_GT(near, 10);
    }
    // A colour set by the app stays.
    Call(QStringLiteral("title.font.setColor"), {Text("Red")});
    UITests::UseGalleryStyle(false);
    EXPECT_EQ(Call(QStringLiteral("title.font.getColor")).AsString(), QStringLiteral("Red"));
}

TEST_F(ChartViewTest, AChartInTheGallery) {
    // Makes one picture in each style. Each pass has a view of its own, besides the fixture's, and
    // destroys it before the next begins.
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        const uint64_t view = HostViewCreate(QStringLiteral("ChartView"), &fPanel);
        HostViewResize(view, 480, 320);
        // Like the fixture's Call, but for the view of this pass, and it drops the result, since
        // only the picture matters here.
        const auto call = [view](const char* AMethod, const QList<TVariant>& AArgs) {
            TVariant result;
            QString error;
            EXPECT_TRUE(HostViewCall(result, view, QString::fromUtf8(AMethod), AArgs.constData(), int32_t(AArgs.size()),
                                     error))
                << AMethod << ": " << error.toStdString();
        };
        const QPalette palette = QApplication::palette();
        // name() gives "#RRGGBB", one of the forms the library's colour reading accepts.
        const auto color = [](const QColor& AColor) { return TVariant::FromOleStr(AColor.name()); };
        // The colours are set explicitly from the palette of the current style, so it has to be
        // read after UseGalleryStyle.
        call("setColor", {color(palette.color(QPalette::Base))});
        call("title.setText", {Text("Orders by month")});
        call("title.font.setColor", {color(palette.color(QPalette::Text))});
        call("legend.font.setColor", {color(palette.color(QPalette::Text))});
        call("bottomAxis.labelsFont.setColor", {color(palette.color(QPalette::Text))});
        call("leftAxis.labelsFont.setColor", {color(palette.color(QPalette::Text))});
        call("foot.setText", {Text("Second half in progress")});
        call("foot.font.setColor", {color(palette.color(QPalette::PlaceholderText))});
        call("series.addBar", {});
        call("series.addLine", {});
        const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
        // Both lists have one number for each month; the loop below runs to 6 and needs changing
        // along with them.
        const double orders[] = {12, 19, 15, 23, 28, 21}, goal[] = {14, 16, 18, 20, 22, 24};
        for (int i = 0; i < 6; ++i) {
            // The bar's value has no x and takes its place by order, with the month as its label.
            // The line's x runs from 0 to 5, the same as the bars' indexes, so each goal belongs
            // to its month.
            call("series.addValue", {TVariant(int32_t(0)), TVariant(), TVariant(orders[i]), Text(months[i]), Text("")});
            call("series.addValue", {TVariant(int32_t(1)), TVariant(int32_t(i)), TVariant(goal[i]), Text(""), Text("")});
        }
        call("series.marks.setVisible", {TVariant(int32_t(0)), TVariant(true)});
        call("series.marks.font.setColor", {TVariant(int32_t(0)), color(palette.color(QPalette::Text))});
        call("draw", {});
        QWidget* widget = HostViewHWND(view);
        widget->show();
        // Handles the events waiting after show, so that the widget is laid out before its picture
        // is saved.
        QCoreApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("chart-view"), dark, *widget);
        HostViewDestroy(view);
    }
    // The style belongs to the whole process, so the light one is put back for the tests that run
    // after this.
    UITests::UseGalleryStyle(false);
}

} // namespace
