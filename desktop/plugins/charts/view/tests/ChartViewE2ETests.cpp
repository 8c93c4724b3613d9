// Charts made by the start app's scripts on a developer's page of a main window of this process,
// logged in to the real server program: the desktop's real host view loads quorvane.charts from the
// program folder (beside this test) and forwards the scripts' calls to it.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "desktop/plugins/charts/view/tests/ChartTestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include <QChartView>
#include <QImageReader>
#include <QLineSeries>

namespace {

using namespace CalvenorE2E;

// Drives a chart with script text evaluated in a main window and checks the answers the script
// gets, the QChartView inside the host view, and the files and print jobs that result. SetUp
// leaves the script globals page and chart, which both tests use by name. Script turns a thrown
// error into text, so successes and failures are compared alike as strings. Series are addressed
// by position, so the order of the add calls in a test decides the numbers used after them.
class ChartViewE2ETest : public ViewHostE2ETest {
protected:
    void SetUp() override {
        ViewHostE2ETest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the steps below would run on a half-made window.
        if (HasFatalFailure()) return;
        ASSERT_NE(OpenAs(true), nullptr);
        Eval(QStringLiteral("globalThis.page = new PageView(deskApp);"
                            "globalThis.chart = new View('quorvane.charts', 'ChartView', page)"));
    }
    // The script's answer as text; a failure's message.
    QString Script(const QString& ACode) {
        // The code becomes the body of an inner function, so it needs its own return; without one
        // the answer is "undefined". String() makes 2 into "2" and false into "false".
        return Eval(QStringLiteral("(() => { try { return String((() => { %1 })()); } catch (e) { return 'failed: ' + "
                                   "e.message; } })()")
                        .arg(ACode))
            .AsString();
    }
};

TEST_F(ChartViewE2ETest, AnAppsScriptFillsAChartThroughTheHostView) {
    auto* host = dynamic_cast<THostView*>(Native(QStringLiteral("chart")));
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(HostViewExists(host->Implementation())) << "the library serves the view";
    auto* view = qobject_cast<QChartView*>(host->HostWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), host);
    host->resize(400, 300);
    // 400 by 300 less one pixel on each side leaves 398 by 298 at (1, 1).
    EXPECT_EQ(view->geometry(), QRect(1, 1, 398, 298));

    EXPECT_EQ(Script(QStringLiteral("chart.call('series.addBar'); chart.call('series.addLine');"
                                    "return chart.call('series.getCount')")),
              QStringLiteral("2"));
    // An unassigned x adds the value alone; numbers and texts arrive as the script wrote them.
    EXPECT_EQ(Script(QStringLiteral("return chart.call('series.addValue', 0, undefined, 12.5, 'Jan', 'Red')")),
              QStringLiteral("0"));
    // The answer is the point's index within its own series: the first call adds point 0 of series
    // 1, the second point 1.
    EXPECT_EQ(Script(QStringLiteral("chart.call('series.addValue', 1, 3, 4, '', '');"
                                    "return chart.call('series.addValue', 1, 5, 6, '', '')")),
              QStringLiteral("1"));
    // The answer names the colour ("Blue", or a style colour of the same value).
    EXPECT_FALSE(Script(QStringLiteral("chart.call('series.setColor', 1, '#0000FF'); return chart.call('series.getColor', 1)"))
                     .startsWith(u'$'));
    // Position 5 has no series and answers nothing, which join turns into an empty text before the
    // bar.
    EXPECT_EQ(Script(QStringLiteral("return [chart.call('series.getKind', 5), chart.call('series.getKind', 0)].join('|')")),
              QStringLiteral("|Bar"));
    EXPECT_EQ(Script(QStringLiteral("chart.call('legend.title.SetVisible', false);"
                                    "return chart.call('legend.title.getVisible')")),
              QStringLiteral("false"));
    EXPECT_EQ(Script(QStringLiteral("return chart.call('series.getYOrigin', 0)")), QStringLiteral("0"));
    EXPECT_EQ(Script(QStringLiteral("return chart.call('title.getTextAlignment')")), QStringLiteral("2"));
    // Calls change the chart's model; draw brings the Qt series read below in line with it.
    Script(QStringLiteral("chart.call('draw')"));
    // value(1) gives null instead of asserting when the list is too short, so the check below
    // reports it.
    auto* line = qobject_cast<QLineSeries*>(view->chart()->series().value(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points(), (QList<QPointF>{QPointF(3, 4), QPointF(5, 6)}));
    EXPECT_EQ(line->color(), QColor(Qt::blue));

    // The library's failures reach the script with their texts.
    const struct {
        const char* Code;
        const char* Expected;
    } failures[] = {
        {"chart.call('screenshot')", "failed: Unknown method: chart.screenshot"},
        {"chart.call('printPages')", "failed: printPages called with insufficient number of parameters"},
        {"chart.call('legend.title.setVisible', false)", "failed: Unknown method: Legend.title.setVisible"},
        {"chart.call('subFoot.getSize')", "failed: Unknown method: title.getSize"},
        {"chart.call('series.setDonutPercent', 0, 10)", "failed: Unknown method: Series.setDonutPercent"},
    };
    for (const auto& row : failures)
        EXPECT_EQ(Script(QString::fromUtf8(row.Code)), QString::fromUtf8(row.Expected)) << row.Code;

    // A report view is not this library's: a view that answers nothing.
    Eval(QStringLiteral("globalThis.other = new View('quorvane.charts', 'ReportView', page)"));
    EXPECT_EQ(Script(QStringLiteral("return other.call('series.getCount')")), QStringLiteral("undefined"));
    EXPECT_TRUE(Disposed(QStringLiteral("chart")));
}

TEST_F(ChartViewE2ETest, AScriptSavesAndPrintsItsChart) {
    ChartTests::TFakeLp lp;
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    Script(QStringLiteral("chart.call('series.addPie'); chart.call('series.addValue', 0, undefined, 2, 'A', 'Red');"
                          "chart.call('series.addValue', 0, undefined, 3, 'B', 'Teal')"));
    EXPECT_EQ(Script(QStringLiteral("return chart.call('saveToFile', '%1')").arg(png)), QStringLiteral("undefined"));
    EXPECT_EQ(QImageReader(png).format(), QByteArray("png"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chart.bmp"))));
    // Without an extension the message starts with an empty one, hence two spaces: one from
    // Script's prefix and one from the message.
    EXPECT_EQ(Script(QStringLiteral("return chart.call('saveToFile', '%1')").arg(dir.filePath(QStringLiteral("chart")))),
              QStringLiteral("failed:  is unsupported image format."));

    Script(QStringLiteral("chart.call('printPages', '2', '3')"));
    QStringList arguments = lp.Arguments();
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.mid(0, 2), (QStringList{QStringLiteral("-P"), QStringLiteral("2-3")}));
    // The print file is gone once the call returns, so its content is checked through the copy
    // that the fake lp kept.
    EXPECT_FALSE(QFile::exists(arguments[2]));
    EXPECT_TRUE(lp.Job().startsWith("%PDF"));
    // Every later lp run fails from here on, so this has to follow the print that should succeed.
    lp.Refuse("lp: Error - no default destination available.");
    EXPECT_EQ(Script(QStringLiteral("chart.call('printLandscape')")),
              QStringLiteral("failed: lp: Error - no default destination available."));
}

} // namespace
