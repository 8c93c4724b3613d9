// The native view classes that add behaviour of their own: the design-mode frames of the
// containers, the splitter's outline, the tab view's active tab, the label's and the link view's
// automatic size, the link parsing, the combo box over attribute values, the toggle switch, the
// radio group and what the standard controls keep for their calls.
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QProxyStyle>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>
#include <cmath>

namespace CalvenorView {

// The counter starts at 1 and grows with each control made, so a control created later has a
// greater key and 0 stays free. It is not locked: controls are to be made on one thread.
TNativeControl::TNativeControl() {
    static int64_t created = 0;
    TabKey = ++created;
}

// A cast across to another base, which works from any native that has it. A null argument or a
// native without that base gives null, so callers test the result and not the argument.
IPageDesignerControl* DesignerOf(TObject* ANative) {
    return dynamic_cast<IPageDesignerControl*>(ANative);
}

TNativeControl* NativeOf(TObject* ANative) {
    return dynamic_cast<TNativeControl*>(ANative);
}

QWidget* WidgetOf(TObject* ANative) {
    return dynamic_cast<QWidget*>(ANative);
}

// Labels and splitters count as having no window of their own. Null answers false as well, so a
// false result does not prove that there is a control.
bool IsWindowed(const QWidget* AControl) {
    return AControl && !dynamic_cast<const TLabel*>(AControl) && !dynamic_cast<const TSplitter*>(AControl);
}

namespace {

// The focus rectangle around the client area.
void PaintDesignFrame(QWidget* AWidget, const QRect& ARect) {
    // The painter opens on AWidget itself, so this may run only inside that widget's paint event.
    // A scrolling view therefore passes its viewport.
    QPainter painter(AWidget);
    QStyleOptionFocusRect option;
    option.initFrom(AWidget);
    // Set after initFrom, which fills in the widget's whole rectangle and would overwrite it.
    option.rect = ARect;
    AWidget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, AWidget);
}

} // namespace

TContainerView::TContainerView(QWidget* AParent) : TNative(AParent) {
    SetShowBorder(true);
}

void TContainerView::paintEvent(QPaintEvent* AEvent) {
    // The base paints first, so that the design frame lies on top of what it draws.
    TNative::paintEvent(AEvent);
    if (IsDesignMode()) PaintDesignFrame(this, rect());
}

TScrollableContainerView::TScrollableContainerView(QWidget* AParent) : TNative(AParent) {
    SetShowBorder(true);
}

void TScrollableContainerView::paintEvent(QPaintEvent* AEvent) {
    TNative::paintEvent(AEvent);
    // A scroll area's paint event belongs to its viewport: a painter on the view itself would not
    // be allowed here.
    if (IsDesignMode()) PaintDesignFrame(viewport(), viewport()->rect());
}

namespace {

// The container's size around its children's bounds, its frame included.
void FitToChildren(QWidget& AContainer, QWidget& AArea) {
    const QRect children = AArea.childrenRect();
    // With no visible child there is nothing to measure; the container keeps its size instead of
    // shrinking to nothing.
    if (children.isEmpty()) return;
    const QSize frame = AContainer.size() - AArea.size();
    // Measured from the area's origin, so the space left of and above the first child stays. A
    // child at 10, 10 of 100 x 20 has right() 109 and bottom() 29, which gives 110 x 30 plus the
    // frame.
    AContainer.resize(children.right() + 1 + frame.width(), children.bottom() + 1 + frame.height());
}

bool ChildrenChange(const QEvent* AEvent) {
    return AEvent->type() == QEvent::ChildAdded || AEvent->type() == QEvent::ChildRemoved ||
           AEvent->type() == QEvent::LayoutRequest;
}

} // namespace

void TContainerView::SetAutoSize(bool AValue) {
    fAutoSize = AValue;
    // There is no test for an unchanged value: setting true again measures the children anew.
    // Turning it off leaves the current size.
    if (fAutoSize) FitToChildren(*this, *this);
}

bool TContainerView::event(QEvent* AEvent) {
    // The base handles the event first, so a layout has placed the children before their bounds
    // are read.
    const bool done = TNative::event(AEvent);
    if (fAutoSize && ChildrenChange(AEvent)) FitToChildren(*this, *this);
    return done;
}

void TScrollableContainerView::SetAutoSize(bool AValue) {
    fAutoSize = AValue;
    // The content widget may not be set yet; then only the flag is kept, and event() fits the view
    // once there is content and its children change.
    if (fAutoSize && widget()) FitToChildren(*this, *widget());
}

void TScrollableContainerView::SetBorderWidth(int AValue) {
    fBorderWidth = std::max(0, AValue);
    // The border is room kept free around the viewport, so the content area shrinks by twice the
    // width in each direction.
    setViewportMargins(fBorderWidth, fBorderWidth, fBorderWidth, fBorderWidth);
}

bool TScrollableContainerView::event(QEvent* AEvent) {
    const bool done = TNative::event(AEvent);
    if (fAutoSize && widget() && ChildrenChange(AEvent)) FitToChildren(*this, *widget());
    return done;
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
    // The initial size is also kept in two fields, since the widget's own size changes as soon as
    // it is placed in a tab view.
    resize(fInitWidth, fInitHeight);
}

TVariant TTabView::GetActiveTab() const {
    // No active page, or a page that belongs to no view, gives an empty variant.
    auto* page = dynamic_cast<IPageDesignerControl*>(ActivePage());
    TUIView* view = page ? page->View() : nullptr;
    return view ? UIScript::VariantOf(view) : TVariant();
}

void TTabView::SetActiveTab(const TVariant& AValue) {
    // A view is tried before the numbers. Its native is the page to select; WidgetOf gives null
    // when the view has no native yet.
    if (auto* view = TUIView::VariantAsObject<TUIView>(AValue)) {
        SetActivePage(WidgetOf(view->Implementation()));
        return;
    }
    const TVarType type = AValue.VType();
    if (VarTypeIsInteger(type)) {
        SetActivePageIndex(AValue.AsInteger());
        return;
    }
    // Strings, booleans and other types that are neither a view nor a number leave the active tab
    // as it is.
    if (type != varSingle && type != varDouble && type != varCurrency) return;
    double value = 0;
    try {
        // Fractions are cut toward zero: 1.9 selects page 1 and -0.5 selects page 0.
        value = std::trunc(AValue.AsDouble());
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a failing conversion selects 0
    }
    // Tested before the cast, because converting a NaN, an infinity or a value beyond int's range
    // to int is undefined. Such values select page 0.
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
    const bool tall = height() > width();
    const int length = tall ? height() : width();
    // The last pixel across the short side. A splitter of 6 x 200 is tall, far is 5, and the dots
    // stand at x 0 and 5 for y 0, 2, 4 up to 198.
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
    // The extent along the aligned edge belongs to the parent, so it is left alone. A control
    // aligned to the top, 300 wide and measured at 120 x 18, becomes 300 x 18.
    if (AAlign == alTop || AAlign == alBottom)
        AControl.resize(AControl.width(), AMeasured.height());
    else if (AAlign == alLeft || AAlign == alRight)
        AControl.resize(AMeasured.width(), AControl.height());
    else
        AControl.resize(AKeepWidth ? AControl.width() : AMeasured.width(), AMeasured.height());
}

} // namespace

TLabel::TLabel(QWidget* AParent) : TNative(AParent) {
    // Markup in a caption is shown as typed; with QLabel's default, a text that looks like HTML
    // would be rendered.
    setTextFormat(Qt::PlainText);
    // A text view's text starts at its top, as the script class declares it.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool AValue) {
    if (fAutoSize == AValue) return;
    fAutoSize = AValue;
    // Called for both values: AdjustBounds returns at once when the automatic size is off, so the
    // last size then stays.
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
    // resize() below calls resizeEvent at once, which may come back here; fAdjusting ends that
    // second pass. A label that fills its parent has no extent of its own to adjust.
    if (!fAutoSize || fAdjusting || Align() == alClient) return;
    fAdjusting = true;
    // The text as the label draws it, within the current client width when it wraps.
    const QRect client = contentsRect();
    // What lies around the text: the frame outside contentsRect and the margin on both sides. With
    // a width of 100, a client width of 98 and a margin of 2 this is 2 + 4 = 6.
    const int extraWidth = width() - client.width() + 2 * margin();
    const int extraHeight = height() - client.height() + 2 * margin();
    // At least 1, so that a label with no width yet still has a valid rectangle to wrap in.
    // Unwrapped text gets a practically endless width, halved to leave room for sums with it.
    const int limit = wordWrap() ? std::max(1, client.width() - 2 * margin()) : INT_MAX / 2;
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, limit, INT_MAX / 2),
                                   Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0), this->text());
    // A wrapped label keeps its width even when it is not aligned, because the height was measured
    // for just that width.
    ResizeAlong(*this, Align(), QSize(text.width() + extraWidth, text.height() + extraHeight), wordWrap());
    fAdjusting = false;
}

void TLabel::resizeEvent(QResizeEvent* AEvent) {
    TNative::resizeEvent(AEvent);
    // The parent may change the width of an aligned label, and with it the number of wrapped
    // lines. Without wrapping the measure does not depend on the width, so nothing has to be done.
    if (wordWrap() && fAutoSize && AlignedToEdge(Align())) AdjustBounds();
}

void TLabel::paintEvent(QPaintEvent* AEvent) {
    // The ellipsis is for a text on one line; a wrapped label is left to the base, which breaks it
    // into lines.
    if (!fEndEllipsis || wordWrap()) {
        TNative::paintEvent(AEvent);
        return;
    }
    QPainter painter(this);
    const QRect client = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Cut for this painting only: text() stays whole, so the measuring and a later, wider size
    // work on the full caption.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, client.width());
    style()->drawItemText(&painter, client, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

TLinkView::TLinkView(QWidget* AParent) : TNative(AParent) {
    setTextFormat(Qt::RichText);
    // A clicked link is reported by signal and not opened by Qt, so that the owner decides what it
    // does.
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
    // Measured without the link tags, which take no room on screen. Size 0 flags keep line breaks,
    // so a caption of several lines gets its full height.
    const QSize text = fontMetrics().size(0, ParseLinks(this->text()));
    // 4 is added each way: a text of 80 x 16 asks for 84 x 20. The width follows the text too,
    // unless the alignment fixes it.
    ResizeAlong(*this, Align(), text + QSize(4 * border, 4 * border), false);
    fAdjusting = false;
}

void TLinkView::resizeEvent(QResizeEvent* AEvent) {
    TNative::resizeEvent(AEvent);
    // An aligned view gets its measured side back after its parent has resized it; fAdjusting
    // stops the resize made there from starting another.
    if (fAutoSize && AlignedToEdge(Align())) AdjustBounds();
}

QString TLinkView::ParseLinks(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    const qsizetype count = AText.size();
    bool inLink = false;
    qsizetype i = 0;
    const auto isA = [](QChar AChar) { return AChar == u'a' || AChar == u'A'; };
    // Link tags are dropped and all else is copied. In See <a href="x">docs</a>. the opening tag
    // is skipped up to its bracket, docs is copied, the closing tag is skipped, and See docs. is
    // left.
    while (i < count) {
        const QChar c = AText[i];
        if (c == u'<' && i + 1 < count && isA(AText[i + 1])) {
            const qsizetype close = AText.indexOf(u'>', i + 2);
            // An opening tag that is not closed is no tag: the rest is copied as it stands, its
            // bracket included, and the scan ends.
            if (close < 0) {
                result += QStringView(AText).mid(i);
                break;
            }
            i = close + 1;
            inLink = true;
            continue;
        }
        // A closing tag is dropped only after an opening one; a stray one stays as text. The bound
        // on i + 3 covers the four characters that are read.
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
    setMaxVisibleItems(SDropDownCount);
}

TComboBoxEx::~TComboBoxEx() = default;

void TComboBoxEx::SetValues(const QList<TRef<IUIAttributeValue>>& AValues) {
    fValues = AValues;
    // Clearing and filling would report selections nobody made. The blocker lasts to the end of
    // the method, so the final reset to no selection is silent too.
    const QSignalBlocker quiet(this);
    clear();
    bool named = false;
    for (qsizetype i = 0; i < fValues.size(); ++i) {
        IUIAttributeValue* value = fValues[i].get();
        // Each item carries its position in fValues as its data, which GetValue and SetValue use
        // to find the entry. A null entry still gets an empty item.
        addItem(value ? value->GetLabel() : QString(), int(i));
        const QString icon = value ? value->GetIcon() : QString();
        if (icon.isEmpty()) continue;
        // Set by the name alone: an icon that the image list does not hold still makes all items
        // keep the image space.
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

void TComboBoxEx::SetValuesList(IUIAttributeValues* AList) {
    fList = AList;
    QList<TRef<IUIAttributeValue>> values;
    // A null list runs no pass, so SetValues then empties the box.
    for (int32_t i = 0; AList && i < AList->Count(); ++i)
        values << AList->Get(i);
    SetValues(values);
}

IUIAttributeValue* TComboBoxEx::GetValue() const {
    const int index = currentIndex();
    if (fValues.isEmpty() || index < 0) return nullptr;
    // The way back goes through the item's data and not its row, so it does not depend on the
    // order of the items. The pointer is borrowed from fValues, which SetValues replaces.
    const int entry = itemData(index).toInt();
    return entry >= 0 && entry < fValues.size() ? fValues[entry].get() : nullptr;
}

void TComboBoxEx::SetValue(IUIAttributeValue* AValue) {
    if (AValue && !fValues.isEmpty()) {
        const TVariant wanted = AValue->GetValue();
        for (int i = 0; i < count(); ++i) {
            IUIAttributeValue* value = fValues[itemData(i).toInt()].get();
            // Compared by content, so an equal value from another list also selects its item; the
            // first match wins. A null, an empty list or no match clears the selection. Unlike
            // SetValues, this lets the change signals out.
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
    // The caption follows the state however it changes, by a click or from code. The call after it
    // sets the caption for the starting state, which no signal reports.
    connect(this, &QAbstractButton::toggled, this, [this] { ShowState(); });
    ShowState();
}

void TToggleSwitchView::SetOnText(const QString& AValue) {
    fOnText = AValue;
    ShowState();
}

void TToggleSwitchView::SetOffText(const QString& AValue) {
    fOffText = AValue;
    ShowState();
}

void TToggleSwitchView::ShowState() {
    setText(isChecked() ? fOnText : fOffText);
}

void TToggleSwitchView::nextCheckState() {
    // Qt asks for the next state on a user's click, so a read-only switch ignores clicks and keys
    // while setChecked still works from code.
    if (!ReadOnly) QAbstractButton::nextCheckState();
}

QSize TToggleSwitchView::sizeHint() const {
    const int height = fontMetrics().height() + 4;
    // The track is twice as wide as high, followed by a gap and the text. A font height of 16
    // gives 20: with a text 30 wide this is 40 + 30 + 10 = 80, without text 40.
    return {2 * height + fontMetrics().horizontalAdvance(text()) + (text().isEmpty() ? 0 : height / 2),
            height};
}

bool TToggleSwitchView::hitButton(const QPoint& APos) const {
    return rect().contains(APos);
}

void TToggleSwitchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free on each side for the smoothed outline. At a height of 20, h is 18 and
    // the track is 36 x 18 with round ends of radius 9.
    const int h = height() - 2;
    const QRectF track(1, 1, 2 * h, h);
    const QPalette& colors = palette();
    const QColor on = isEnabled() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
    painter.setPen(isChecked() ? on : colors.color(QPalette::Dark));
    painter.setBrush(isChecked() ? on : colors.color(QPalette::Base));
    painter.drawRoundedRect(track, h / 2.0, h / 2.0);
    const qreal thumb = h - 6;
    // The thumb keeps 3 units from the track's edge. With h 18 it is 12 wide and stands at 4 when
    // off and at 37 - 3 - 12 = 22 when on.
    const qreal x = isChecked() ? track.right() - 3 - thumb : track.left() + 3;
    painter.setPen(Qt::NoPen);
    const QColor thumbColor = ThumbColor ? TStyleColors::ToQColor(*ThumbColor)
                              : isChecked() ? colors.color(QPalette::HighlightedText)
                                            : colors.color(QPalette::Dark);
    painter.setBrush(thumbColor);
    painter.drawEllipse(QRectF(x, track.top() + 3, thumb, thumb));
    if (text().isEmpty()) return;
    painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(int(track.right()) + h / 2, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------------------------------------
// The radio group

TRadioGroupView::TRadioGroupView(QWidget* AParent) : TNative(AParent), fGroup(new QButtonGroup(this)) {
    // The constructor installs this as the widget's layout. LayOutItems casts layout() to a grid
    // without a test, so no other kind of layout may replace it.
    new QGridLayout(this);
}

QStringList TRadioGroupView::Items() const {
    QStringList items;
    for (const QRadioButton* item : fItems)
        items << item->text();
    return items;
}

void PaintWrappedCaption(QWidget& AButton, QStyleOptionButton& AOption, QStyle::ControlElement AControl,
                         QStyle::SubElement AContents) {
    // The text is taken out of the option, so the style draws the indicator alone; the caption is
    // then drawn into the contents area, where it can wrap. The caller's option is left without
    // its text.
    const QString caption = std::exchange(AOption.text, QString());
    QPainter painter(&AButton);
    AButton.style()->drawControl(AControl, &AOption, &painter, &AButton);
    const QRect room = AButton.style()->subElementRect(AContents, &AOption, &AButton);
    painter.setPen(AButton.palette().color(AButton.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const Qt::Alignment side = AButton.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(room, int(side | Qt::AlignVCenter) | Qt::TextWordWrap, caption);
}

void TCheckBox::paintEvent(QPaintEvent* AEvent) {
    if (!WordWrap) return TNative::paintEvent(AEvent);
    QStyleOptionButton option;
    initStyleOption(&option);
    PaintWrappedCaption(*this, option, QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents);
}

void TRadioButton::paintEvent(QPaintEvent* AEvent) {
    if (!WordWrap) return TNative::paintEvent(AEvent);
    QStyleOptionButton option;
    initStyleOption(&option);
    PaintWrappedCaption(*this, option, QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents);
}

namespace {

// A wrapped item takes the width its column has, whatever its one-line caption would need.
void WrapItem(QRadioButton* AItem, bool AWrap) {
    // The cast holds because SetItems makes each item as a TRadioButton; an item of another class
    // must not get into the list.
    static_cast<TRadioButton*>(AItem)->WordWrap = AWrap;
    AItem->setSizePolicy(AWrap ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    AItem->update();
}

} // namespace

void TRadioGroupView::SetWordWrap(bool AValue) {
    // Kept as well as applied, because SetItems gives the same setting to the items it makes
    // later.
    fWordWrap = AValue;
    for (QRadioButton* item : fItems)
        WrapItem(item, AValue);
}

void TRadioGroupView::SetItems(const QStringList& AItems) {
    // The list is emptied before the buttons are deleted, so nothing that runs meanwhile finds a
    // dead one in it. Deleted buttons leave the group and the grid by themselves. The new ones
    // start unchecked, so the selection is lost.
    qDeleteAll(std::exchange(fItems, {}));
    for (const QString& text : AItems) {
        auto* item = new TRadioButton(this);
        item->setText(text);
        WrapItem(item, fWordWrap);
        fGroup->addButton(item);
        fItems << item;
    }
    LayOutItems();
}

int TRadioGroupView::ItemIndex() const {
    for (qsizetype i = 0; i < fItems.size(); ++i)
        if (fItems[i]->isChecked()) return int(i);
    return -1;
}

void TRadioGroupView::SetItemIndex(int AIndex) {
    // An exclusive group keeps one checked button; none is selected with the group open.
    fGroup->setExclusive(false);
    for (qsizetype i = 0; i < fItems.size(); ++i)
        fItems[i]->setChecked(i == AIndex);
    fGroup->setExclusive(true);
}

void TRadioGroupView::SetColumns(int AValue) {
    // At least one column, since LayOutItems divides by this number.
    fColumns = std::max(1, AValue);
    LayOutItems();
}

void TRadioGroupView::LayOutItems() {
    auto* grid = static_cast<QGridLayout*>(layout());
    for (QRadioButton* item : fItems)
        grid->removeWidget(item);
    // Column by column, as many rows as the items need.
    const int rows = int((fItems.size() + fColumns - 1) / fColumns);
    for (qsizetype i = 0; i < fItems.size(); ++i) {
        // Five items in two columns need (5 + 2 - 1) / 2 = 3 rows: items 0 to 2 fill the first
        // column, item 3 goes to row 0 and item 4 to row 1 of the second.
        grid->addWidget(fItems[i], rows ? int(i) % rows : 0, rows ? int(i) / rows : 0);
        // A child made while its parent is already visible starts hidden.
        fItems[i]->show();
    }
}

// ---------------------------------------------------------------------------------------------
// What the standard controls keep

namespace {

// Changes one measure, the thumb's length, and leaves all the rest to the application's style.
class TThumbStyle : public QProxyStyle {
public:
    // The base style is made anew from its name. Passing the application's style object would hand
    // its ownership to this proxy, which would delete it along with the slider.
    explicit TThumbStyle(TSlider* ASlider) : QProxyStyle(QApplication::style()->name()), fSlider(ASlider) {
        // setStyle does not take ownership, so the slider becomes the parent and deletes the style
        // with itself.
        setParent(ASlider);
    }
    // The style is this slider's alone, and some styles ask for the length without naming it.
    int pixelMetric(PixelMetric AMetric, const QStyleOption* AOption, const QWidget* AWidget) const override {
        // Read from the slider at each request, so a changed ThumbLength needs no new style. A
        // length below 1 counts as 1.
        if (AMetric == PM_SliderLength) return std::max(1, fSlider->ThumbLength);
        return QProxyStyle::pixelMetric(AMetric, AOption, AWidget);
    }

private:
    TSlider* fSlider;
};

} // namespace

TSlider::TSlider(QWidget* AParent) : TNative(AParent) {
    setStyle(new TThumbStyle(this));
}

void TMaskEdit::SetPasswordChar(const QString& AValue) {
    // Only the first character is kept, so "abc" gives "a". An empty text shows the input again.
    fPasswordChar = AValue.left(1);
    setEchoMode(fPasswordChar.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
}

TMemoView::TMemoView(QWidget* AParent) : TNative(AParent) {
    // Called even for no bars, because Qt's own default shows them as needed.
    SetScrollBars(sbNone);
}

void TMemoView::SetScrollBars(TScrollBars AValue) {
    fScrollBars = AValue;
    // A bar that is switched on stays visible even when the text fits; none appears by itself.
    const auto policy = [](bool AOn) { return AOn ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    setHorizontalScrollBarPolicy(policy(AValue == sbHorizontal || AValue == sbBoth));
    setVerticalScrollBarPolicy(policy(AValue == sbVertical || AValue == sbBoth));
}

void TMemoView::SetScroll(bool AVertical, bool AOn) {
    const bool vertical = fScrollBars == sbVertical || fScrollBars == sbBoth;
    const bool horizontal = fScrollBars == sbHorizontal || fScrollBars == sbBoth;
    // One direction is set and the other kept. With sbHorizontal, switching the vertical bar on
    // gives sbBoth; switching the horizontal one off after that leaves sbVertical.
    const bool v = AVertical ? AOn : vertical;
    const bool h = AVertical ? horizontal : AOn;
    SetScrollBars(v && h ? sbBoth : v ? sbVertical : h ? sbHorizontal : sbNone);
}

QStringList TMemoView::Lines() const {
    QString text = toPlainText();
    if (text.isEmpty()) return {};
    // One final line break ends the last line and starts no new one: "a\nb\n" is two lines, while
    // "a\n\n" is "a" and an empty line.
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

void TMemoView::SetLines(const QStringList& ALines) {
    // Each line gets its break, the last one too, so that Lines returns the same list. A list of
    // one empty string becomes "\n" and is thus told apart from an empty list.
    setPlainText(ALines.isEmpty() ? QString() : ALines.join(u'\n') + u'\n');
}

void TMemoView::keyPressEvent(QKeyEvent* AEvent) {
    const bool enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    if (enter && !fWantReturns && !(AEvent->modifiers() & Qt::ControlModifier)) {
        // An ignored key goes on to the parent, where a form can act on Enter. With Ctrl held, the
        // key goes to the base instead.
        AEvent->ignore();
        return;
    }
    TNative::keyPressEvent(AEvent);
}

void TComboBox::SetSorted(bool AValue) {
    fSorted = AValue;
    // Turning the sorting off leaves the items in their sorted order.
    if (fSorted) model()->sort(0);
}

void TComboBox::SetItems(const QStringList& AItems) {
    // Read before clear(), which empties the edit line too.
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    clear();
    addItems(AItems);
    if (fSorted) model()->sort(0);
    setCurrentIndex(-1);
    // Comes after the index is reset, which clears the edit line. What was typed thus outlives a
    // new list, while a box that cannot be edited ends with no selection.
    if (isEditable()) setEditText(text);
}

TDateTimePicker::TDateTimePicker(QWidget* AParent) : TNative(AParent) {
    // Once the shown value changes, by the user or from code, it counts again and the kept one is
    // dropped.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { fBeyond.reset(); });
    ApplyFormat();
}

TDateTime TDateTimePicker::Value() const {
    // A value the picker cannot show is returned as it was set, not as the nearest date on
    // display.
    return fBeyond ? *fBeyond : QDateTimeToDateTime(dateTime());
}

void TDateTimePicker::SetValue(TDateTime AValue) {
    const QDateTime shown = DateTimeToQDateTime(AValue, Qt::LocalTime);
    setDateTime(shown);
    // Must follow setDateTime: the change signal sent there clears fBeyond and would drop a value
    // stored before it.
    if (!shown.isValid() || shown < minimumDateTime() || shown > maximumDateTime()) fBeyond = AValue;
}

void TDateTimePicker::SetKind(int32_t AValue) {
    // 0 shows the date, 1 the time and 2 both; any other number changes nothing.
    if (AValue < 0 || AValue > 2) return;
    fKind = AValue;
    ApplyFormat();
}

void TDateTimePicker::SetFormat(const QString& AValue) {
    fFormat = AValue;
    ApplyFormat();
}

void TDateTimePicker::SetShortDate(bool AValue) {
    fShortDate = AValue;
    ApplyFormat();
}

void TDateTimePicker::ApplyFormat() {
    // A format of its own wins over the kind and the short date. These are still kept and apply
    // again once the format is set to empty.
    if (!fFormat.isEmpty()) {
        setDisplayFormat(fFormat);
        return;
    }
    const QLocale locale;
    const QString date = locale.dateFormat(fShortDate ? QLocale::ShortFormat : QLocale::LongFormat);
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    setDisplayFormat(fKind == 0 ? date : fKind == 1 ? time : date + u' ' + time);
}

TCalendarView::TCalendarView(QWidget* AParent) : TNative(AParent) {
    // QCalendarWidget offers no access to its day table, so it is found by the object name Qt
    // gives it.
    fDays = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!fDays) return;
    // The cell under the keys' cursor is the selected day's; Qt empties it for a moment before it
    // moves, and leaves it empty while the selected day lies on another page.
    connect(fDays->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid()) ShowWeekRows(ACurrent.row() - HeaderRows());
            });
    // A new page starts at the week of its first day (the cursor still stands on the old page).
    connect(this, &QCalendarWidget::currentPageChanged, this, [this] {
        // -1 means that no week is chosen yet: ShowWeekRows then starts at the week it is given
        // instead of moving on from the old page's rows.
        fFirstWeek = -1;
        ShowWeekRows(FirstOfMonthWeek());
    });
}

void TCalendarView::SetWeeksShown(int32_t AValue) {
    if (AValue < 1 || AValue > 6) return;
    fWeeksShown = AValue;
    const QModelIndex cursor = fDays ? fDays->currentIndex() : QModelIndex();
    ShowWeekRows(cursor.isValid() ? cursor.row() - HeaderRows() : FirstOfMonthWeek());
}

int32_t TCalendarView::HeaderRows() const {
    // The table has six week rows; what comes on top of them is the row of day names, present or
    // not, so this gives 1 or 0.
    return fDays->model()->rowCount() - 6;
}

bool TCalendarView::WeekRowShown(int32_t AWeek) const {
    return !fDays || !fDays->isRowHidden(HeaderRows() + AWeek);
}

int32_t TCalendarView::FirstOfMonthWeek() const {
    // The first cell of the first two weeks that reads 1: a week before it shows the previous
    // month's end.
    const QAbstractItemModel& days = *fDays->model();
    for (int32_t week = 0; week < 2; ++week)
        for (int32_t column = 0; column < days.columnCount(); ++column)
            if (days.data(days.index(HeaderRows() + week, column)).toString() == QLatin1String("1"))
                return week;
    return 0;
}

void TCalendarView::ShowWeekRows(int32_t AWeek) {
    if (!fDays) return;
    // The rows shown move no further than needed to include AWeek. With two weeks shown from week
    // 1, week 4 moves the start to 3, and week 0 after that moves it to 0.
    if (fFirstWeek < 0 || AWeek < fFirstWeek) fFirstWeek = AWeek;
    if (AWeek >= fFirstWeek + fWeeksShown) fFirstWeek = AWeek - fWeeksShown + 1;
    // Keeps the rows shown inside the six weeks: with four shown, a start at week 5 becomes 2, so
    // weeks 2 to 5 are visible.
    fFirstWeek = std::clamp(fFirstWeek, 0, 6 - fWeeksShown);
    for (int32_t week = 0; week < 6; ++week)
        fDays->setRowHidden(HeaderRows() + week, week < fFirstWeek || week >= fFirstWeek + fWeeksShown);
}

void TCalendarView::SetHeaderForeground(TColor AValue) {
    fHeaderForeground = AValue;
    // The present format is taken and only its text colour changed, so the header's other settings
    // stay.
    QTextCharFormat format = headerTextFormat();
    format.setForeground(TStyleColors::ToQColor(AValue));
    setHeaderTextFormat(format);
}

} // namespace CalvenorView
