// The form a script's dialog view is made from: an empty form with a bottom panel of five hidden
// buttons that the dialog view captions and shows.
#include "desktop/shell/Calvenor.DialogView.h"

#include "desktop/ui/framework/UI.Style.h"

#include <QCloseEvent>
#include <QScopedValueRollback>

TDialogViewForm::TDialogViewForm(QWidget* AParent) : TYRForm(AParent) {
    setObjectName(QStringLiteral("DialogViewForm"));
    resize(501, 545);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::BtnFace));
    setPalette(colors);
    QFont own = font();
    own.setFamily(QStringLiteral("Segoe UI"));
    own.setPixelSize(13);
    setFont(own);
    TAlignLayout::Of(this);

    ButtonsPanel = new TPanel(this);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    TAlignLayout::Of(ButtonsPanel);
    // Aligned right one after the other from the right edge: the last button is made first, so
    // that the buttons read from left to right in their order.
    TButton* buttons[5];
    for (int i = 4; i >= 0; --i) {
        auto* button = new TButton(QStringLiteral("Button"), ButtonsPanel);
        button->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        button->resize(75, 22);
        button->Margins = QMargins(0, 5, 5, 7);
        button->AlignWithMargins = true;
        button->SetAlign(alRight);
        button->setAutoDefault(false);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, button] {
            OnButtonClick(button);
            if (fModal) done(QDialog::Accepted);
        });
        buttons[i] = button;
    }
    Button1 = buttons[0];
    Button2 = buttons[1];
    Button3 = buttons[2];
    Button4 = buttons[3];
    Button5 = buttons[4];
    for (int i = 0; i < 4; ++i)
        QWidget::setTabOrder(buttons[i], buttons[i + 1]);
    // Auto-sized around one row of buttons with their margins.
    ButtonsPanel->setGeometry(0, 511, 400, 5 + 22 + 7);
}

int TDialogViewForm::ShowModal() {
    const QScopedValueRollback<bool> modal(fModal, true);
    return exec();
}

void TDialogViewForm::setVisible(bool AVisible) {
    if (AVisible && !isVisible()) ButtonsPanel->SetAlign(alBottom);
    TYRForm::setVisible(AVisible);
}

void TDialogViewForm::closeEvent(QCloseEvent* AEvent) {
    if (OnCloseQuery && !OnCloseQuery()) {
        AEvent->ignore();
        return;
    }
    // A dialog's close ends in its reject, which must then hide it rather than close again.
    const QScopedValueRollback<bool> closing(fClosing, true);
    TYRForm::closeEvent(AEvent);
}

void TDialogViewForm::reject() {
    if (fModal || fClosing) {
        TYRForm::reject();
        return;
    }
    close();
}
