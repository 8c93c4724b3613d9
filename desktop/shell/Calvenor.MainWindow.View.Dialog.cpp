// The dialog view: its references, window kind, modal loop, close, buttons and moves.
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include <QMoveEvent>
#include <QWindow>

#include <climits>
#include <cmath>

namespace CalvenorView {

TDialogView::TDialogView() : TNative(nullptr) {
    setObjectName(QStringLiteral("DialogView"));
    fButtons = {Button1, Button2, Button3, Button4, Button5};
    ApplyWindowKind();
}

int32_t TDialogView::_Release() {
    const int32_t count = --fRefCount;
    if (count == 0) deleteLater();
    return count;
}

void TDialogView::SetAppWindow(bool AValue) {
    if (fAppWindow == AValue) return;
    fAppWindow = AValue;
    const bool shown = isVisible();
    ApplyWindowKind();
    if (shown) show();
}

void TDialogView::SetBorderStyle(int32_t AValue) {
    if (AValue < 0 || AValue > 5 || AValue == fBorderStyle) return;
    fBorderStyle = AValue;
    const bool shown = isVisible();
    ApplyWindowKind();
    if (shown) show();
}

void TDialogView::SetPopupParent(QWidget* AWindow) {
    fPopupParent = AWindow;
    ApplyWindowKind();
}

void TDialogView::ApplyWindowKind() {
    // An app window stands alone with a task-bar entry of its own; otherwise a tool window that
    // stays above its pop-up parent. Neither has a Qt parent: the dialog's references own it.
    // Without a border style the window has no frame.
    setWindowFlags((fAppWindow ? Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowCloseButtonHint
                               : Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) |
                   (fBorderStyle == 0 ? Qt::FramelessWindowHint : Qt::WindowFlags()));
    create();
    QWindow* owner = !fAppWindow && fPopupParent ? fPopupParent->windowHandle() : nullptr;
    if (QWindow* own = windowHandle()) own->setTransientParent(owner);
}

int TDialogView::ShowModal() {
    fResult = TVariant();
    return TDialogViewForm::ShowModal();
}

void TDialogView::Close(const TVariant& AResult) {
    OnCloseQuery = nullptr;
    fResult = AResult;
    if (Modal())
        done(QDialog::Accepted);
    else
        close();
}

void TDialogView::OnButtonClick(QPushButton* ASender) {
    fResult = TVariant(ASender->text());
    if (!Modal()) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

QPushButton* TDialogView::Button(const TVariant& AKey) const {
    const TVarType type = AKey.VType();
    const bool text = type == varUString || type == varString || type == varOleStr;
    if (text)
        for (QPushButton* button : fButtons)
            if (button->text() == AKey.AsString()) return button;
    int64_t index = -1;
    try {
        if (VarTypeIsInteger(type)) {
            index = AKey.AsInt64();
        } else if (type == varSingle || type == varDouble || type == varCurrency) {
            const double value = std::trunc(AKey.AsDouble());
            index = std::isfinite(value) && std::fabs(value) < double(INT_MAX) ? int64_t(value) : -1;
        } else if (text) {
            bool ok = false;
            const int number = AKey.AsString().trimmed().toInt(&ok, 10);
            index = ok ? number : -1;
        }
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a failing conversion is no index
        index = -1;
    }
    return index >= 0 && index < int64_t(fButtons.size()) ? fButtons[size_t(index)] : nullptr;
}

int TDialogView::ScaleValue(int32_t AValue) const {
    return ScaleInteger(AValue, float(logicalDpiX() / 96.0));
}

void TDialogView::Buttons(const QStringList& ACaptions) {
    int common = ScaleValue(75);
    for (QPushButton* button : fButtons)
        button->hide();
    fButtonCount = int32_t(std::min<qsizetype>(ACaptions.size(), qsizetype(fButtons.size())));
    for (int32_t i = 0; i < fButtonCount; ++i) {
        QPushButton* button = fButtons[size_t(i)];
        common = std::max(common, fontMetrics().horizontalAdvance(ACaptions[i]));
        button->setText(ACaptions[i]);
        button->show();
    }
    for (int32_t i = 0; i < fButtonCount; ++i) {
        auto* button = static_cast<TButton*>(fButtons[size_t(i)]);
        const QMargins padding = button->contentsMargins();
        button->resize(common + button->Margins.left() + button->Margins.right() + padding.left() +
                           padding.right() + 10,
                       button->height());
    }
    TAlignLayout::Realign(ButtonsPanel);
    // Last in the tab order, at the bottom.
    QWidget* last = previousInFocusChain();
    if (last && last != fButtons[4] && !ButtonsPanel->isAncestorOf(last)) QWidget::setTabOrder(last, fButtons[0]);
    ButtonsPanel->move(ButtonsPanel->x(), height() - ButtonsPanel->height());
    TAlignLayout::Realign(this);
}

void TDialogView::moveEvent(QMoveEvent* AEvent) {
    TNative::moveEvent(AEvent);
    if (fView && AEvent->oldPos() != AEvent->pos()) fView->Resize();
}

int32_t ScaleInteger(int32_t AValue, float AScale) {
    const int64_t numerator = int64_t(std::nearbyint(double(AScale) * 100.0));
    const int64_t product = int64_t(AValue) * numerator;
    // Halves away from zero.
    const int64_t quotient = (product >= 0 ? product + 50 : product - 50) / 100;
    return int32_t(quotient);
}

} // namespace CalvenorView
