// The Markdown view's native, its class-table row and its calls.
#include "shell/Calvenor.MainWindow.View.Calls.h"
#include "shell/Calvenor.MainWindow.View.Forms.h"

#include "ui/framework/UI.IconsImageList.h"
#include "ui/framework/UI.Style.h"

#include <QPainter>
#include <QScrollBar>

namespace CalvenorView {

// fInitialized is set last because setPalette sends a palette change from within this constructor:
// changeEvent must pass it over until the view is fully set up. Base and Window get the same
// colour, so the frame and its viewport look alike whichever of the two roles they paint with.
TMarkdownView::TMarkdownView(QWidget* AParent) : TNative(AParent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::Window));
    colors.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    colors.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::WindowText));
    setPalette(colors);
    // The icon list is looked up at each call, so a list given after construction is used too.
    // Without a list, or for a name it doesn't know, the result is a null image.
    ResolveIcon = [this](const QString& AName) -> QImage {
        const int index = fIcons ? fIcons->GetIndexByName(AName) : -1;
        return index < 0 ? QImage() : fIcons->Pixmap(index).toImage();
    };
    fInitialized = true;
}

// The border is painted over the document and takes no room in its layout, so a repaint is enough.
void TMarkdownView::SetShowBorder(bool AValue) {
    if (fShowBorder == AValue) return;
    fShowBorder = AValue;
    viewport()->update();
}

// The document is painted first, so that the border lies on top of it. The painter opens on the
// viewport, since a scroll area's paint event belongs to that widget. In design mode the border
// shows even when it is switched off.
void TMarkdownView::paintEvent(QPaintEvent* AEvent) {
    TMarkdownViewer::paintEvent(AEvent);
    if (!fShowBorder && !fDesignMode) return;
    QPainter painter(viewport());
    painter.setPen(TStyleUtils::IsThemeLight ? TStyleColors::ToQColor(TStyleColors::BtnShadow) : QColor(90, 90, 90));
    painter.setBrush(Qt::NoBrush);
    QRect frame = viewport()->rect();
    // Each round draws one ring and moves inwards. In a viewport of 100 x 50 the first ring is
    // drawn as 99 x 49, because a one-pixel pen covers one pixel more than the rectangle's size;
    // the second starts at (1, 1) and is drawn as 97 x 47.
    for (int i = 0; i < fBorderWidth; ++i) {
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
        // The cast relies on Create in this same row having made the control.
        auto* view = static_cast<TMarkdownView*>(AControl);
        view->SetShowBorder(true);
        view->SetIcons(ABuild.Host.Owner() ? ABuild.Host.Owner()->Icons() : nullptr);
        // The click handler outlives this call, so it copies plain pointers to the host and the
        // view and doesn't hold ABuild. The host must therefore live as long as links can be
        // clicked.
        TMainViewHost* host = &ABuild.Host;
        QObject* sender = view;
        view->OnLinkClick = [host, sender](const QString& AHref) { host->OnMarkdownView_LinkClick(sender, AHref); };
    };
    row.Events = veClick | veResize | veKey | veMouse | veFocus;
    TMainViewHost::RegisterNativeClass(QStringLiteral("MarkdownView"), std::move(row));
}

TCallGroup MarkdownViewCallGroup() {
    return Group<TMarkdownView>([](TGroupBuilder<TMarkdownView>& G) {
        using T = TMarkdownView;
        G.Property("getText", "setText", [](T& AView) { return AView.GetText(); },
                   [](TCall& ACall, T& AView) { AView.SetText(ACall.Str(0)); });
        G.On("append", [](TCall& ACall, T& AView) { AView.AppendMarkdown(ACall.Str(0)); });
        // The hint has no field of its own: it is kept as the widget's tool tip.
        G.Property("getTextHint", "setTextHint", [](T& AView) { return AView.toolTip(); },
                   [](TCall& ACall, T& AView) { AView.setToolTip(ACall.Str(0)); });
        G.Property("getAutoScroll", "setAutoScroll", [](T& AView) { return AView.GetAutoScroll(); },
                   [](TCall& ACall, T& AView) { AView.SetAutoScroll(ACall.Bool(0)); });
        G.On("getScrollOffset", [](TCall& ACall, T& AView) { ACall.Result = TVariant(AView.GetScrollOffset()); });
        G.On("setScrollOffset", [](TCall& ACall, T& AView) { AView.SetScrollPosition(V2Float(ACall.Arg(0))); });
        G.On("getContentHeight", [](TCall& ACall, T& AView) { ACall.Result = TVariant(AView.GetContentHeight()); });
        G.Property("getZoom", "setZoom", [](T& AView) { return AView.GetZoom(); },
                   [](TCall& ACall, T& AView) { AView.SetZoom(ACall.Int(0)); });
        // Argument 0 is the text, 1 and 2 become the find options, and 3 picks the direction: true
        // searches backwards through FindPrevious, false forwards through FindText.
        G.On("find", [](TCall& ACall, T& AView) {
            const TMarkdownFindOptions options = TMarkdownFindOptions::Create(ACall.Bool(1), ACall.Bool(2));
            ACall.Result = TVariant(ACall.Bool(3) ? AView.FindPrevious(ACall.Str(0), options)
                                                  : AView.FindText(ACall.Str(0), options));
        });
        G.On("highlightMatches", [](TCall& ACall, T& AView) { AView.HighlightMatches(ACall.Str(0)); });
        G.On("clearHighlights", [](TCall&, T& AView) { AView.ClearHighlights(); });
        G.On("copySelectionToClipboard", [](TCall&, T& AView) { AView.CopySelectionToClipboard(); });
        G.On("copySelectionAsMarkdown", [](TCall&, T& AView) { AView.CopySelectionAsMarkdown(); });
        G.On("scrollToAnchor", [](TCall& ACall, T& AView) { AView.ScrollToAnchor(ACall.Str(0)); });
        G.On("selectAll", [](TCall&, T& AView) { AView.SelectAll(); });
        G.On("clearSelection", [](TCall&, T& AView) { AView.ClearSelection(); });
        G.On("scrollToTop", [](TCall&, T& AView) { AView.SetScrollPosition(0); });
        // This passes the full content height, not the height less the viewport, and leaves it to
        // SetScrollPosition to limit the offset.
        G.On("scrollToBottom", [](TCall&, T& AView) { AView.SetScrollPosition(AView.GetContentHeight()); });
    });
}

} // namespace CalvenorView
