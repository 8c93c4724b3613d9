// The native view classes that add behaviour of their own: the design-mode frames of the
// containers, the splitter's outline, the tab view's active tab, the label's and the link view's
// automatic size, the link parsing, the combo box over attribute values and the toggle switch.
#include "shell/Calvenor.MainWindow.View.h"

#include "ui/framework/UI.IconsImageList.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <climits>
#include <cmath>

namespace CalvenorView {

// Keys follow the order of creation and start at 1, so 0 is never handed out. The counter has no
// lock: natives have to be created on one thread, as Qt requires of widgets anyway.
TNativeControl::TNativeControl() {
    static int64_t created = 0;
    TabKey = ++created;
}

// The cast goes sideways between base classes of the same object, so it needs the run-time check.
// A null pointer or an object without that base gives null, which callers have to test; the next
// two functions work alike.
IPageDesignerControl* DesignerOf(TObject* ANative) {
    return dynamic_cast<IPageDesignerControl*>(ANative);
}

TNativeControl* NativeOf(TObject* ANative) {
    return dynamic_cast<TNativeControl*>(ANative);
}

QWidget* WidgetOf(TObject* ANative) {
    return dynamic_cast<QWidget*>(ANative);
}

// Labels and splitters are QWidgets here but count as controls without a window; null counts as
// none either.
bool IsWindowed(const QWidget* AControl) {
    return AControl && !dynamic_cast<const TLabel*>(AControl) && !dynamic_cast<const TSplitter*>(AControl);
}

namespace {

// The focus rectangle around the client area.
void PaintDesignFrame(QWidget* AWidget, const QRect& ARect) {
    QPainter painter(AWidget);
    QStyleOptionFocusRect option;
    // initFrom also fills in the widget's own rectangle, so ARect has to be set after it. The
    // painter requires that this is called from within AWidget's paint event.
    option.initFrom(AWidget);
    option.rect = ARect;
    AWidget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, AWidget);
}

} // namespace

TContainerView::TContainerView(QWidget* AParent) : TNative(AParent) {
    SetShowBorder(true);
}

void TContainerView::paintEvent(QPaintEvent* AEvent) {
    TNative::paintEvent(AEvent);
    if (IsDesignMode()) PaintDesignFrame(this, rect());
}

TScrollableContainerView::TScrollableContainerView(QWidget* AParent) : TNative(AParent) {
    SetShowBorder(true);
}

void TScrollableContainerView::paintEvent(QPaintEvent* AEvent) {
    TNative::paintEvent(AEvent);
    // The frame goes on the viewport, the widget that this paint event is for; it therefore stays
    // at the visible edges while the content scrolls.
    if (IsDesignMode()) PaintDesignFrame(viewport(), viewport()->rect());
}

TTabContainerView::TTabContainerView() : TNative(nullptr) {
    // Filling its tab view is the page control's own placing of its pages.
    SetShowBorder(true);
}

TScrollableTabContainerView::TScrollableTabContainerView() : TNative(nullptr) {
    SetShowBorder(true);
}

void TScrollableTabContainerView::paintEvent(QPaintEvent* AEvent) {
    TNative::paintEvent(AEvent);
    if (IsDesignMode()) PaintDesignFrame(viewport(), viewport()->rect());
}

TPageView::TPageView(QSize AInitSize)
    : TNative(nullptr), fInitWidth(AInitSize.width()), fInitHeight(AInitSize.height()) {
    resize(fInitWidth, fInitHeight);
}

// The result is the view behind the active page, not the page widget. With no active page, or one
// without a view, it is an empty variant.
TVariant TTabView::GetActiveTab() const {
    auto* page = dynamic_cast<IPageDesignerControl*>(ActivePage());
    TUIView* view = page ? page->View() : nullptr;
    return view ? UIScript::VariantOf(view) : TVariant();
}

// Accepts a view, an integer or a floating-point number, tested in that order. A value of another
// type, such as a text, leaves the active tab as it is.
void TTabView::SetActiveTab(const TVariant& AValue) {
    if (auto* view = TUIView::VariantAsObject<TUIView>(AValue)) {
        SetActivePage(WidgetOf(view->Implementation()));
        return;
    }
    const TVarType type = AValue.VType();
    if (VarTypeIsInteger(type)) {
        SetActivePageIndex(AValue.AsInteger());
        return;
    }
    if (type != varSingle && type != varDouble && type != varCurrency) return;
    double value = 0;
    try {
        // Fractions are cut towards zero: 2.9 selects index 2 and -1.5 passes on -1.
        value = std::trunc(AValue.AsDouble());
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a failing conversion selects 0
    }
    // The range is tested before the cast, since casting a double that doesn't fit an int is
    // undefined. NaN, infinity and 3e9 thus become index 0.
    SetActivePageIndex(std::isfinite(value) && std::fabs(value) < INT_MAX ? int(value) : 0);
}

TSplitter::TSplitter(QWidget* AParent) : TNative(AParent) {
    setAutoFillBackground(true);
    setCursor(Qt::SplitHCursor);
}

void TSplitter::paintEvent(QPaintEvent* AEvent) {
    TNative::paintEvent(AEvent);
    if (!fDesignMode) return;
    // One-pixel dots, every other pixel, along the two long edges.
    QPainter painter(this);
    painter.setPen(QColor(128, 128, 128));
    // The longer side decides the direction, and a square counts as wide. A splitter of 4 x 100
    // gets dots in columns 0 and 3, at rows 0, 2, 4 and so on to 98.
    const bool tall = height() > width();
    const int length = tall ? height() : width();
    const int far = (tall ? width() : height()) - 1;
    for (int i = 0; i < length; i += 2) {
        if (tall) {
            painter.drawPoint(0, i);
            painter.drawPoint(far, i);
        } else {
            painter.drawPoint(i, 0);
            painter.drawPoint(i, far);
        }
    }
}

namespace {

bool AlignedToEdge(TUIAlign AAlign) {
    return AAlign == alTop || AAlign == alBottom || AAlign == alLeft || AAlign == alRight;
}

// Aligned top or bottom only the height changes, left or right only the width, otherwise both
// (the width kept when AKeepWidth).
void ResizeAlong(QWidget& AControl, TUIAlign AAlign, QSize AMeasured, bool AKeepWidth) {
    // For a control of 200 x 30 and a measured size of 80 x 17, top gives 200 x 17, left gives 80
    // x 30, and no edge gives 80 x 17, or 200 x 17 with the width kept.
    if (AAlign == alTop || AAlign == alBottom)
        AControl.resize(AControl.width(), AMeasured.height());
    else if (AAlign == alLeft || AAlign == alRight)
        AControl.resize(AMeasured.width(), AControl.height());
    else
        AControl.resize(AKeepWidth ? AControl.width() : AMeasured.width(), AMeasured.height());
}

} // namespace

TLabel::TLabel(QWidget* AParent) : TNative(AParent) {
    // Markup in a caption is shown as typed; QLabel would otherwise detect rich text by itself.
    setTextFormat(Qt::PlainText);
}

// Switching it off keeps the last size, as AdjustBounds then returns at once.
void TLabel::SetAutoSize(bool AValue) {
    if (fAutoSize == AValue) return;
    fAutoSize = AValue;
    AdjustBounds();
}

void TLabel::SetEndEllipsis(bool AValue) {
    fEndEllipsis = AValue;
    update();
}

void TLabel::SetCaption(const QString& AText) {
    setText(AText);
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    // A label aligned to the client area gets its size from its parent. fAdjusting stops the
    // resize below from coming back here through resizeEvent.
    if (!fAutoSize || fAdjusting || Align() == alClient) return;
    fAdjusting = true;
    // The text as the label draws it, within the current client width when it wraps.
    const QRect client = contentsRect();
    // The extras are what lies around the text: frame and margins. With a width of 100, a contents
    // width of 96 and a margin of 3, extraWidth is 10 and wrapped text gets a limit of 90; a text
    // 50 wide then makes an unwrapped label 60 wide. The limit is at least 1, even for a label
    // with no width yet.
    const int extraWidth = width() - client.width() + 2 * margin();
    const int extraHeight = height() - client.height() + 2 * margin();
    const int limit = wordWrap() ? std::max(1, client.width() - 2 * margin()) : INT_MAX / 2;
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, limit, INT_MAX / 2),
                                   Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0), this->text());
    ResizeAlong(*this, Align(), QSize(text.width() + extraWidth, text.height() + extraHeight), wordWrap());
    fAdjusting = false;
}

void TLabel::resizeEvent(QResizeEvent* AEvent) {
    TNative::resizeEvent(AEvent);
    // A new width can change the number of wrapped lines and so the height. Without wrapping the
    // measured size doesn't depend on the width, so nothing needs doing.
    if (wordWrap() && fAutoSize && AlignedToEdge(Align())) AdjustBounds();
}

void TLabel::paintEvent(QPaintEvent* AEvent) {
    // Eliding works on a single line, so word wrap takes precedence over the ellipsis.
    if (!fEndEllipsis || wordWrap()) {
        TNative::paintEvent(AEvent);
        return;
    }
    QPainter painter(this);
    const QRect client = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Only the drawn copy is shortened; text() stays whole, so AdjustBounds still measures the
    // full caption.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, client.width());
    style()->drawItemText(&painter, client, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

TLinkView::TLinkView(QWidget* AParent) : TNative(AParent) {
    setTextFormat(Qt::RichText);
    // With this off QLabel reports an activated link by its signal and doesn't open it itself.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

void TLinkView::SetAutoSize(bool AValue) {
    if (fAutoSize == AValue) return;
    fAutoSize = AValue;
    if (fAutoSize) AdjustBounds();
}

void TLinkView::SetCaption(const QString& AText) {
    setText(AText);
    AdjustBounds();
}

void TLinkView::AdjustBounds() {
    if (!fAutoSize || fAdjusting) return;
    fAdjusting = true;
    // Four one-pixel borders on the measured side.
    constexpr int border = 1;
    // The anchors' markup isn't visible, so it is removed before measuring. A caption that shows
    // as 60 x 15 gives 64 x 19.
    const QSize text = fontMetrics().size(0, ParseLinks(this->text()));
    ResizeAlong(*this, Align(), text + QSize(4 * border, 4 * border), false);
    fAdjusting = false;
}

void TLinkView::resizeEvent(QResizeEvent* AEvent) {
    TNative::resizeEvent(AEvent);
    if (fAutoSize && AlignedToEdge(Align())) AdjustBounds();
}

// Drops the anchor tags and keeps the text between them: 'See <a href="x">docs</a>.' becomes 'See
// docs.'. Other characters are copied one by one.
QString TLinkView::ParseLinks(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    const qsizetype count = AText.size();
    bool inLink = false;
    qsizetype i = 0;
    const auto isA = [](QChar AChar) { return AChar == u'a' || AChar == u'A'; };
    while (i < count) {
        const QChar c = AText[i];
        if (c == u'<' && i + 1 < count && isA(AText[i + 1])) {
            const qsizetype close = AText.indexOf(u'>', i + 2);
            // An anchor tag that never closes is no tag: the rest, from its "<" on, is copied as
            // it stands and the scan ends.
            if (close < 0) {
                result += QStringView(AText).mid(i);
                break;
            }
            i = close + 1;
            inLink = true;
            continue;
        }
        // A closing tag is dropped only after an opening one, so a stray "</a>" stays in the text.
        // The length test comes first and keeps the three look-aheads within the text.
        if (inLink && c == u'<' && i + 3 < count && AText[i + 1] == u'/' && isA(AText[i + 2]) &&
            AText[i + 3] == u'>') {
            i += 4;
            inLink = false;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

TComboBoxEx::TComboBoxEx(QWidget* AParent) : TNative(AParent) {
    setEditable(false);
}

TComboBoxEx::~TComboBoxEx() = default;

void TComboBoxEx::SetValues(const QList<TRef<IUIAttributeValue>>& AValues) {
    fValues = AValues;
    // Clearing and refilling would otherwise report selection changes that the user didn't make.
    const QSignalBlocker quiet(this);
    clear();
    bool named = false;
    for (qsizetype i = 0; i < fValues.size(); ++i) {
        IUIAttributeValue* value = fValues[i].get();
        // Each item carries its index in fValues, which GetValue and SetValue use to get back to
        // the value. A null entry still gets an item, with an empty label.
        addItem(value ? value->GetLabel() : QString(), int(i));
        const QString icon = value ? value->GetIcon() : QString();
        if (icon.isEmpty()) continue;
        // Set even if the list doesn't have the icon, so image space is kept as soon as one value
        // names an icon.
        named = true;
        const int index = fImages ? fImages->GetIndexByName(icon) : -1;
        if (index >= 0) setItemIcon(int(i), QIcon(fImages->Pixmap(index)));
    }
    // A rebuilt list has no selection.
    setCurrentIndex(-1);
    // Without a named icon the items take no image space.
    fItemImages = named;
    setIconSize(named && fImages ? fImages->Size() : QSize(0, 0));
}

// The pointer is borrowed from fValues, which SetValues replaces, so don't keep it across that
// call. Without a selection it is null.
IUIAttributeValue* TComboBoxEx::GetValue() const {
    const int index = currentIndex();
    if (fValues.isEmpty() || index < 0) return nullptr;
    const int entry = itemData(index).toInt();
    return entry >= 0 && entry < fValues.size() ? fValues[entry].get() : nullptr;
}

// Matches by the value held, not by object, so another object with an equal value selects the item
// too; of several equal ones the first wins. Null or an unknown value clears the selection.
// Signals aren't blocked here, unlike in SetValues.
void TComboBoxEx::SetValue(IUIAttributeValue* AValue) {
    if (AValue && !fValues.isEmpty()) {
        const TVariant wanted = AValue->GetValue();
        for (int i = 0; i < count(); ++i) {
            IUIAttributeValue* value = fValues[itemData(i).toInt()].get();
            if (value && value->GetValue().SameValue(wanted)) {
                setCurrentIndex(i);
                return;
            }
        }
    }
    setCurrentIndex(-1);
}

TToggleSwitchView::TToggleSwitchView(QWidget* AParent) : TNative(AParent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
}

QSize TToggleSwitchView::sizeHint() const {
    // With a font height of 16 the switch is 20 high; a caption 50 wide makes it 40 + 50 + 10 =
    // 100 wide, and without a caption it is 40. These proportions have to fit those in paintEvent.
    const int height = fontMetrics().height() + 4;
    return {2 * height + fontMetrics().horizontalAdvance(text()) + (text().isEmpty() ? 0 : height / 2),
            height};
}

bool TToggleSwitchView::hitButton(const QPoint& APos) const {
    // The whole widget toggles, caption included, not just the track.
    return rect().contains(APos);
}

void TToggleSwitchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is left free on each side for the outline. At a height of 20, h is 18, the track
    // runs from 1 to 37 and the thumb is 12 wide, at x = 4 when off and x = 22 when on, 3 pixels
    // from the track's end either way.
    const int h = height() - 2;
    const QRectF track(1, 1, 2 * h, h);
    const QPalette& colors = palette();
    const QColor on = isEnabled() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
    painter.setPen(isChecked() ? on : colors.color(QPalette::Dark));
    painter.setBrush(isChecked() ? on : colors.color(QPalette::Base));
    painter.drawRoundedRect(track, h / 2.0, h / 2.0);
    const qreal thumb = h - 6;
    const qreal x = isChecked() ? track.right() - 3 - thumb : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors.color(QPalette::HighlightedText) : colors.color(QPalette::Dark));
    painter.drawEllipse(QRectF(x, track.top() + 3, thumb, thumb));
    if (text().isEmpty()) return;
    painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The caption starts half a track height after the track, at 37 + 9 = 46 in the example above,
    // which stays within the width from sizeHint.
    painter.drawText(QRect(int(track.right()) + h / 2, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace CalvenorView
