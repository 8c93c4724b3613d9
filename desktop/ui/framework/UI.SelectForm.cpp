// What the pickers "Choose Application..." and "Choose Data Class..." share.
#include "desktop/ui/framework/UI.SelectForm.h"

#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Common/Common.Settings.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the button row at the bottom of a picker and leaves the room above it for the content a
// derived form hands to SetContent(). The buttons accept or reject the dialog directly, while
// showEvent() restores the window bounds from Store() and StoreBounds() writes them back under the
// same names. No method here calls StoreBounds(), so the derived form decides when the bounds are
// kept.
TSelectForm::TSelectForm(QWidget* AParent, const QString& AStoreName)
    : TYRForm(AParent), pnlOKCancelHolder(new TVisualPanel(this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), pnlOKCancelHolder)),
      btnOK(new QPushButton(QStringLiteral("&Select"), pnlOKCancelHolder)), fStoreName(AStoreName) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlOKCancelHolder->setFixedHeight(30);
    auto* buttons = new QHBoxLayout(pnlOKCancelHolder);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    layout->addWidget(pnlOKCancelHolder);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSettings* TSelectForm::Store() const {
    return Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(fStoreName);
}

void TSelectForm::SetContent(QWidget* AContent) {
    // Index 0 places the content before the button panel, and stretch 1 gives it the remaining
    // height. The cast relies on the layout set by the constructor.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, AContent, 1);
}

void TSelectForm::showEvent(QShowEvent* AEvent) {
    TSettings* store = Store();
    const QRect bounds = geometry();
    // A store holding only "width" resizes the form and leaves its position alone.
    setGeometry(store->ValueDefault(QStringLiteral("left"), TVariant(bounds.left())).AsInteger(),
                store->ValueDefault(QStringLiteral("top"), TVariant(bounds.top())).AsInteger(),
                store->ValueDefault(QStringLiteral("width"), TVariant(bounds.width())).AsInteger(),
                store->ValueDefault(QStringLiteral("height"), TVariant(bounds.height())).AsInteger());
    TYRForm::showEvent(AEvent);
}

void TSelectForm::StoreBounds() {
    TSettings* store = Store();
    // Like setGeometry(), geometry() excludes the window frame, so saving and restoring does not
    // shift the window.
    const QRect bounds = geometry();
    store->SetValue(QStringLiteral("left"), TVariant(bounds.left()));
    store->SetValue(QStringLiteral("top"), TVariant(bounds.top()));
    store->SetValue(QStringLiteral("width"), TVariant(bounds.width()));
    store->SetValue(QStringLiteral("height"), TVariant(bounds.height()));
}
