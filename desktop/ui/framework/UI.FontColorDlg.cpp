// The font dialog with a colour: the font chooser is embedded without its own buttons; the
// colour button's face is a swatch of the colour and its name.
#include "desktop/ui/framework/UI.FontColorDlg.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The two results live apart: the font stays in the embedded chooser and is read from it on
// request, while the colour is kept in fColor. The initial colour and one picked in ChooseColor
// both pass through SetColor, which keeps fColor and the button's face in step. SetColor draws on
// btnColor, so the constructor calls it only after the button exists.
TFontColorDialog::TFontColorDialog(const QFont& AFont, const QColor& AColor, QWidget* AParent)
    : QDialog(AParent) {
    setObjectName(QStringLiteral("FontColorDialog"));
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    FontChooser = new QFontDialog(AFont, this);
    FontChooser->setObjectName(QStringLiteral("FontChooser"));
    FontChooser->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    // A QDialog is a top-level window even when it has a parent; the plain widget flag makes the
    // chooser a child that the layout can hold.
    FontChooser->setWindowFlags(Qt::Widget);
    FontChooser->setSizeGripEnabled(false);
    layout->addWidget(FontChooser, 1);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Color:"), this);
    btnColor = new QToolButton(this);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    label->setBuddy(btnColor);
    connect(btnColor, &QToolButton::clicked, this, &TFontColorDialog::ChooseColor);
    row->addWidget(label);
    row->addWidget(btnColor);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // An invalid colour is replaced here because SetColor ignores one, which would leave fColor
    // invalid and the button without a face.
    SetColor(AColor.isValid() ? AColor : palette().color(QPalette::WindowText));
}

QFont TFontColorDialog::SelectedFont() const {
    return FontChooser->currentFont();
}

void TFontColorDialog::SetColor(const QColor& AColor) {
    if (!AColor.isValid()) return;
    fColor = AColor;
    QPixmap swatch(24, 14);
    swatch.fill(AColor);
    QPainter frame(&swatch);
    frame.setPen(palette().color(QPalette::WindowText));
    // A one-pixel outline covers one column and row more than its rectangle, so 24 x 14 shrinks to
    // 23 x 13 to keep the right and bottom edges inside the pixmap.
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting ends before the pixmap is handed to the icon.
    frame.end();
    btnColor->setIcon(QIcon(swatch));
    btnColor->setIconSize(swatch.size());
    btnColor->setText(AColor.name(QColor::HexRgb));
}

void TFontColorDialog::ChooseColor() {
    QColorDialog dialog(fColor, this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted) SetColor(dialog.currentColor());
}
