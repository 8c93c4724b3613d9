// A progress bar with a line of text centred over it (the item being processed).
#include "desktop/ui/framework/UI.ProgressBar.h"

#include <QPainter>

TProgressBarWithText::TProgressBarWithText(QWidget* AParent) : QProgressBar(AParent), FFont(font()) {
    // The bar's own percentage gives way to the text drawn over it.
    setTextVisible(false);
}

void TProgressBarWithText::SetText(const QString& AText) {
    FText = AText;
    if (testAttribute(Qt::WA_WState_Created)) update();
}

void TProgressBarWithText::paintEvent(QPaintEvent* AEvent) {
    QProgressBar::paintEvent(AEvent);
    if (FText.isEmpty()) return;
    QPainter painter(this);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(FFont);
    painter.setPen(FFontColor.isValid() ? FFontColor : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FText);
}
