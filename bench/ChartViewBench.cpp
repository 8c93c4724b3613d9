// 10,000 points set from an app's script through the desktop's host view into the chart library
// ("series.addValue" on a line series, then "draw"), beside the same 10,000 points appended to a Qt
// Charts line series of a shown chart view directly and drawn. One run each, on a main window of
// this process logged in to the started server program (the desktop's end-to-end fixture); the
// times and their ratio are printed.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>

#include <cstdio>

namespace {

using namespace CalvenorE2E;

constexpr int kPoints = 10000;

class ChartViewBench : public ViewHostE2ETest {};

TEST_F(ChartViewBench, TenThousandPointsThroughTheHostViewAndDirectly) {
    ASSERT_NE(OpenAs(true), nullptr);
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp);"
                        "globalThis.chart = new View('quorvane.charts', 'ChartView', page);"
                        "chart.call('series.addLine'); 0"));
    QElapsedTimer timer;
    timer.start();
    const TVariant count = Eval(QStringLiteral("for (let i = 0; i < %1; ++i) chart.call('series.addValue', 0, i, i %% 100, "
                                               "'', ''); chart.call('draw'); chart.call('series.getCount')")
                                    .arg(kPoints)
                                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
    QCoreApplication::processEvents();
    const double hosted = double(timer.nsecsElapsed()) / 1e6;
    EXPECT_EQ(count.AsInteger(), 1);

    // Qt Charts directly: appended one at a time to the line series of a shown chart, and the same
    // points handed over at once.
    const auto direct = [](bool AAtOnce) {
        QChartView view;
        view.resize(600, 400);
        view.show();
        QElapsedTimer clock;
        clock.start();
        auto* series = new QLineSeries();
        view.chart()->addSeries(series);
        view.chart()->createDefaultAxes();
        if (AAtOnce) {
            QList<QPointF> points;
            points.reserve(kPoints);
            for (int i = 0; i < kPoints; ++i)
                points << QPointF(i, i % 100);
            series->replace(points);
        } else {
            for (int i = 0; i < kPoints; ++i)
                series->append(i, i % 100);
        }
        view.repaint();
        QCoreApplication::processEvents();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const double appended = direct(false), atOnce = direct(true);

    std::printf("%d points: host view from a script %.1f ms; Qt Charts directly, appended one at a time %.1f ms "
                "(ratio %.2f), handed over at once %.1f ms (ratio %.2f)\n",
                kPoints, hosted, appended, hosted / appended, atOnce, hosted / atOnce);
}

} // namespace
