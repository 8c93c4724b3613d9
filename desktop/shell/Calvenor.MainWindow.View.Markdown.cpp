// The Markdown view's native and its class-table row.
#include "desktop/shell/Calvenor.MainWindow.View.Forms.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Style.h"

#include <QPainter>

namespace CalvenorView {

TMarkdownView::TMarkdownView(QWidget* AParent) : TNative(AParent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colors = palette();
    // Base colours the text area's own background and Window the widget behind it, so both get the
    // same colour and no edge shows between them.
    colors.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::Window));
    colors.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    colors.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::WindowText));
    setPalette(colors);
    // The icon list is looked up at each call, so a list set after construction is used too. No
    // list or an unknown name gives a null image.
    ResolveIcon = [this](const QString& AName) -> QImage {
        const int index = fIcons ? fIcons->GetIndexByName(AName) : -1;
        return index < 0 ? QImage() : fIcons->Pixmap(index).toImage();
    };
    // Set last: the setPalette above already sends a PaletteChange, and changeEvent must not set
    // the text again while the view is still being built.
    fInitialized = true;
}

void TMarkdownView::SetShowBorder(bool AValue) {
    if (fShowBorder == AValue) return;
    fShowBorder = AValue;
    viewport()->update();
}

void TMarkdownView::paintEvent(QPaintEvent* AEvent) {
    TMarkdownViewer::paintEvent(AEvent);
    if (!fShowBorder && !fDesignMode) return;
    QPainter painter(viewport());
    painter.setPen(TStyleUtils::IsThemeLight ? TStyleColors::ToQColor(TStyleColors::BtnShadow)
                                             : QColor(90, 90, 90));
    painter.setBrush(Qt::NoBrush);
    QRect frame = viewport()->rect();
    for (int i = 0; i < fBorderWidth; ++i) {
        // drawRect's one-pixel outline reaches one pixel past the given size, hence the -1. In a
        // 100 x 50 viewport the first ring ends at pixel 99, 49, and the next starts at 1, 1.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        frame.adjust(1, 1, -1, -1);
    }
}

void TMarkdownView::changeEvent(QEvent* AEvent) {
    TMarkdownViewer::changeEvent(AEvent);
    // A new colour or font: the document is drawn again in it.
    if (fInitialized && (AEvent->type() == QEvent::PaletteChange || AEvent->type() == QEvent::FontChange) &&
        !GetText().isEmpty())
        SetText(GetText());
}

void RegisterMarkdownViewClass() {
    TNativeClass row;
    row.Create = [](TNativeBuild&) -> QWidget* { return new TMarkdownView(); };
    row.SetUp = [](TNativeBuild& ABuild, QWidget* AControl) {
        auto* view = static_cast<TMarkdownView*>(AControl);
        view->SetShowBorder(true);
        view->SetIcons(ABuild.Host.Owner() ? ABuild.Host.Owner()->Icons() : nullptr);
        TMainViewHost* host = &ABuild.Host;
        QObject* sender = view;
        // The callback holds plain pointers to the host and the view, so the host must outlive any
        // link click of this view.
        view->OnLinkClick = [host, sender](const QString& AHref) {
            host->OnMarkdownView_LinkClick(sender, AHref);
        };
    };
    row.Events = veClick | veResize | veKey | veMouse | veFocus;
    TMainViewHost::RegisterNativeClass(QStringLiteral("MarkdownView"), std::move(row));
}

} // namespace CalvenorView
