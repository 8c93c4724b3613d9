// The font dialog with a colour: Qt's font chooser (family, style, size, effects and sample) and
// below it a "Color" button that opens the colour chooser and shows the chosen colour. GUI thread
// only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;
class QToolButton;

class TFontColorDialog : public QDialog {
    Q_OBJECT
public:
    TFontColorDialog(const QFont& AFont, const QColor& AColor, QWidget* AParent = nullptr);

    QFont SelectedFont() const;
    QColor SelectedColor() const { return fColor; }
    void SetColor(const QColor& AColor);

    QFontDialog* FontChooser;
    QToolButton* btnColor;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void ChooseColor();
    QColor fColor;
};
