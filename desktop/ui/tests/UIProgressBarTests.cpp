// The progress bar with text: the text drawn centred over the bar (reference images) and its
// repaint through the event queue.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.ProgressBar.h"

#include <QTest>

namespace {

using namespace UITests;

// The bar as a plain progress bar paints it, with the text centred over it in the bar's font.
QImage Expected(const TProgressBarWithText& ABar, const QString& AText) {
    QProgressBar plain;
    plain.setTextVisible(false);
    plain.setRange(ABar.minimum(), ABar.maximum());
    plain.setValue(ABar.value());
    plain.resize(ABar.size());
    QImage image = plain.grab().toImage();
    if (AText.isEmpty()) return image;
    QPainter painter(&image);
    painter.setFont(ABar.Font());
    painter.setPen(plain.palette().color(QPalette::WindowText));
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextSingleLine, AText);
    return image;
}

TEST(ProgressBarWithText, ATextSetBeforeTheWindowExistsIsDrawnCentredAtTheFirstPaint) {
    TProgressBarWithText bar;
    bar.setRange(0, 10);
    bar.setValue(4);
    bar.resize(220, 24);
    bar.SetText(QStringLiteral("Installing FirstApp.Contacts"));
    EXPECT_FALSE(bar.testAttribute(Qt::WA_WState_Created));
    EXPECT_TRUE(SameImage(bar.grab().toImage(), Expected(bar, bar.Text()), QStringLiteral("text")));
}

TEST(ProgressBarWithText, AnEmptyTextDrawsNothingOverTheBar) {
    TProgressBarWithText bar;
    bar.setRange(0, 10);
    bar.setValue(7);
    bar.resize(220, 24);
    EXPECT_TRUE(SameImage(bar.grab().toImage(), Expected(bar, QString()), QStringLiteral("empty")));
}

class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

TEST(ProgressBarWithText, SettingTheTextReturnsBeforeTheRepaint) {
    TProgressBarWithText bar;
    bar.resize(220, 24);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    TPaintCounter counter;
    bar.installEventFilter(&counter);
    bar.SetText(QStringLiteral("Step 2"));
    EXPECT_EQ(counter.Paints, 0);
    QTRY_VERIFY(counter.Paints > 0);
    bar.removeEventFilter(&counter);
}

} // namespace
