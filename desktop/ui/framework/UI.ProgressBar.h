// A progress bar with a line of text centred over it (the item being processed).
#pragma once

#include <QColor>
#include <QFont>
#include <QProgressBar>

class TProgressBarWithText : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBarWithText(QWidget* AParent = nullptr);

    const QString& Text() const { return FText; }
    // Stores the text; a bar that is on screen repaints after the current event.
    void SetText(const QString& AText);
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& AFont) { FFont = AFont; }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& AColor) { FFontColor = AColor; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QString FText;
    QFont FFont;
    // Invalid: the palette's window text.
    QColor FFontColor;
};
