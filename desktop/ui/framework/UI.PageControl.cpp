// The desktop's own page control.
#include "desktop/ui/framework/UI.PageControl.h"

#include "Common/Common.SysUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Keeps a list of page widgets, shows one of them at a time and paints the tab strip itself. Pages
// join and leave through MoveToParent and their destructors, which call AddTab and RemoveTab;
// nearly every switch goes through SetActivePage, which asks OnChanging first and reports OnChange
// last. Calc stores unscrolled tab rectangles in the sheets and the scroll distance in fOffset,
// and painting and mouse clicks both apply that offset. Changes to a sheet's caption, icon, colour
// or visibility only request a repaint, which runs Calc again.
const QString SCloseMark = QStringLiteral(" \u00D7 ");
// Only the height of this text matters: it sets the height of the strip, at construction and after
// a font change.
const QString SMeasure = QStringLiteral("\u00DCq");

// A cast across to the sheet interface, null for a null page or a widget that does not implement
// it; callers test the result.
ITabSheetEx* Sheet(QWidget* APage) {
    return dynamic_cast<ITabSheetEx*>(APage);
}

bool HasVisibleTab(QWidget* APage) {
    ITabSheetEx* sheet = Sheet(APage);
    return sheet && sheet->TabVisible();
}

// The first widget inside the page that takes the focus by Tab, or none.
QWidget* FirstFocusable(QWidget* APage) {
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // page, and widgets outside it are skipped. Visibility is judged relative to the page,
    // whatever the state of its own parents.
    for (QWidget* next = APage->nextInFocusChain(); next && next != APage; next = next->nextInFocusChain())
        if (APage->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(APage) &&
            (next->focusPolicy() & Qt::TabFocus))
            return next;
    return nullptr;
}

} // namespace

TPageControlEx::TPageControlEx(QWidget* AParent) : TVisualPanel(AParent) {
    SetWantArrows(true);
    setFocusPolicy(Qt::ClickFocus);
    fTabsHeight = fontMetrics().size(Qt::TextSingleLine, SMeasure).height() + Scaled(5);
}

// The handlers are dropped first so that none runs during teardown. Each page is taken off the
// list before it is deleted, so the RemoveTab call from its destructor finds nothing to do. This
// has to happen in this body, while the list and the control's own type still exist.
TPageControlEx::~TPageControlEx() {
    OnChanging = nullptr;
    OnChange = nullptr;
    fDestroying = true;
    fActivePage = nullptr;
    while (!fPages.isEmpty())
        delete fPages.takeLast();
}

// Converts a length given for 96 dpi to the current resolution, rounding halves up: at 144 dpi 5
// becomes 8 (7.5) and 7 becomes 11 (10.5).
int TPageControlEx::Scaled(int AValue) const {
    return int(std::lround(AValue * logicalDpiX() / 96.0));
}

// Ignores null and a page already listed. The first page becomes active directly, without
// SetActivePage, so OnChanging and OnChange are not called for it; later pages are hidden until
// chosen.
void TPageControlEx::AddTab(QWidget* APage) {
    if (!APage || fPages.contains(APage)) return;
    // A counter rather than a flag, so nested calls can each raise and lower it.
    ++fOnChangeDisable;
    fPages.append(APage);
    if (!fActivePage) fActivePage = APage;
    APage->setVisible(APage == fActivePage);
    UpdateTabStop();
    AlignPages();
    Calc();
    update();
    --fOnChangeDisable;
}

// Takes the page off the list without deleting it or changing its parent. A page that is not
// listed changes nothing.
void TPageControlEx::RemoveTab(QWidget* APage, bool ADisableChangeEvents) {
    if (ADisableChangeEvents) ++fOnChangeDisable;
    const int position = int(fPages.indexOf(APage));
    if (position >= 0) {
        fPages.removeAt(position);
        // Cleared before SetActivePage runs, so that the leaving page is not treated as the old
        // one, hidden and searched for the focus. If OnChanging then refuses the neighbour, no
        // page is active.
        if (fActivePage == APage) fActivePage = nullptr;
        if (!fDestroying) {
            QWidget* next = nullptr;
            // Looks to the left first, then to the right. With index 2 of four pages removed it
            // tries 1, then 0, then the page that has moved up into 2.
            for (int i = position - 1; i >= 0 && !next; --i)
                if (HasVisibleTab(fPages[i])) next = fPages[i];
            for (int i = position; i < fPages.size() && !next; ++i)
                if (HasVisibleTab(fPages[i])) next = fPages[i];
            SetActivePage(next);
        }
        UpdateTabStop();
        if (!fDestroying) {
            AlignPages();
            update();
        }
    }
    if (ADisableChangeEvents) --fOnChangeDisable;
}

void TPageControlEx::UpdateTabStop() {
    // The control is reachable by Tab only when there is more than one visible tab to choose from;
    // otherwise it takes the focus by click alone.
    setFocusPolicy(fTabsTabStop && VisiblePageCount() > 1 ? Qt::StrongFocus : Qt::ClickFocus);
}

// Null means no active page. A page of another control, an unlisted one or the one already active
// is ignored, as is every request while the tabs are detached.
void TPageControlEx::SetActivePage(QWidget* APage) {
    if (APage && Sheet(APage) && Sheet(APage)->PageControl() != this) return;
    if (APage && !fPages.contains(APage)) return;
    if (APage == fActivePage || fDetachedTabs) return;
    // Painting is held back so the moment between hiding one page and showing the other is not
    // seen. Every way out from here must turn it on again.
    setUpdatesEnabled(false);
    if (EventsAllowed() && OnChanging) {
        bool allow = true;
        OnChanging(this, APage, allow);
        if (!allow) {
            setUpdatesEnabled(true);
            return;
        }
    }
    QWidget* old = fActivePage;
    // Read before the old page is hidden, because hiding a widget takes the focus away from it.
    QWidget* focused = QApplication::focusWidget();
    const bool focusInOld = old && focused && (focused == old || old->isAncestorOf(focused));
    if (old) old->hide();
    if (APage) {
        APage->raise();
        APage->show();
    }
    fActivePage = APage;
    // Run after fActivePage is set, since the active tab is taller and decides the scroll offset.
    Calc();
    setUpdatesEnabled(true);
    if (!fDestroying) update();
    // The focus moves only if it was inside the old page: to the first widget of the new page that
    // takes it, else to the page itself, else to this control.
    if (focusInOld) {
        QWidget* first = APage ? FirstFocusable(APage) : nullptr;
        if (first)
            first->setFocus();
        else if (APage && APage->focusPolicy() != Qt::NoFocus)
            APage->setFocus();
        else
            setFocus();
    }
    // Comes last, so the handler finds the new page shown and the focus settled.
    if (EventsAllowed()) FireChange();
}

void TPageControlEx::FireChange() {
    if (OnChange) OnChange(this);
}

// -1, or any index while there are no pages, deactivates the current page; other indices out of
// range are ignored.
void TPageControlEx::SetActivePageIndex(int AIndex) {
    if (fPages.isEmpty() || AIndex == -1) {
        SetActivePage(nullptr);
        return;
    }
    if (AIndex < 0 || AIndex >= fPages.size()) return;
    SetActivePage(fPages[AIndex]);
}

// A negative index raises an error, while one past the end gives null.
QWidget* TPageControlEx::Pages(int AIndex) const {
    if (AIndex < 0) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return AIndex < fPages.size() ? fPages[AIndex] : nullptr;
}

int TPageControlEx::VisiblePageCount() const {
    return int(std::count_if(fPages.begin(), fPages.end(), HasVisibleTab));
}

// Skips pages without a visible tab. With no active page the search starts at the first page going
// forward and at the last going back.
void TPageControlEx::SelectNextPage(bool ANext, bool ACycle) {
    if (VisiblePageCount() == 0) return;
    const int active = ActivePageIndex();
    const int count = int(fPages.size());
    QWidget* found = nullptr;
    if (ANext) {
        for (int i = active + 1; i < count && !found; ++i)
            if (HasVisibleTab(fPages[i])) found = fPages[i];
        // The wrapped search runs over the whole list and may come back to the active page, which
        // SetActivePage then ignores. With four visible tabs and the last one active, it finds
        // index 0.
        for (int i = 0; ACycle && i < count && !found; ++i)
            if (HasVisibleTab(fPages[i])) found = fPages[i];
    } else {
        for (int i = (active < 0 ? count : active) - 1; i >= 0 && !found; --i)
            if (HasVisibleTab(fPages[i])) found = fPages[i];
        for (int i = count - 1; ACycle && i >= 0 && !found; --i)
            if (HasVisibleTab(fPages[i])) found = fPages[i];
    }
    if (found) SetActivePage(found);
}

// Deleting the page runs its destructor, which calls RemoveTab and so picks the neighbour. The
// event here also covers the last page, for which SetActivePage(nullptr) returns early because
// nothing is active any more.
void TPageControlEx::CloseActivePage() {
    if (!fActivePage) return;
    delete fActivePage.data();
    if (EventsAllowed()) FireChange();
}

// The position is the index the page has after the move: moving the first of three pages to 2
// gives second, third, first. An index out of range or an unlisted page is ignored.
void TPageControlEx::SetChildOrder(QWidget* APage, int APosition) {
    const int from = int(fPages.indexOf(APage));
    if (from < 0 || APosition < 0 || APosition >= fPages.size()) return;
    fPages.move(from, APosition);
    Calc();
    update();
}

// Works for the pages themselves; a widget nested inside a page is ignored.
void TPageControlEx::ShowControl(QWidget* AControl) {
    if (fPages.contains(AControl)) SetActivePage(AControl);
}

// The unsupported sides raise before anything is changed, so the former position stays in force.
void TPageControlEx::SetTabPosition(TTabPosition AValue) {
    if (AValue == TTabPosition::tpLeft) throw Exception(QStringLiteral("TabPosition Left is not supported"));
    if (AValue == TTabPosition::tpRight)
        throw Exception(QStringLiteral("TabPosition Right is not supported"));
    fTabPosition = AValue;
    AlignPages();
    Calc();
    update();
}

void TPageControlEx::SetHideTabs(bool AValue) {
    if (fHideTabs == AValue) return;
    fHideTabs = AValue;
    AlignPages();
    update();
}

void TPageControlEx::SetAutoHideTabs(bool AValue) {
    if (fAutoHideTabs == AValue) return;
    fAutoHideTabs = AValue;
    AlignPages();
    update();
}

void TPageControlEx::SetShowCloseButton(bool AValue) {
    if (fShowCloseButton == AValue) return;
    fShowCloseButton = AValue;
    // Calc sets this rectangle only while the button is shown, so the old one is cleared here.
    fCloseButtonRect = QRect();
    Calc();
    update();
}

// The destructor does not delete the source, so it must stay alive for as long as it is set here.
void TPageControlEx::SetIcons(IIconSource* AValue) {
    fIcons = AValue;
    update();
}

// With automatic hiding, a single visible tab is not enough to show the strip.
bool TPageControlEx::StripShown() const {
    return !fHideTabs && !(fAutoHideTabs && VisiblePageCount() < 2);
}

// The area left beside the strip: with a height of 300 and a strip of 22 at the top, the pages
// begin at 22 and are 278 high.
QRect TPageControlEx::PagesRect() const {
    QRect area = contentsRect();
    if (!StripShown()) return area;
    if (fTabPosition == TTabPosition::tpBottom)
        area.setBottom(area.bottom() - fTabsHeight);
    else
        area.setTop(area.top() + fTabsHeight);
    return area;
}

// Hidden pages are sized too, so switching to one needs no new layout.
void TPageControlEx::AlignPages() {
    const QRect area = PagesRect();
    for (QWidget* page : std::as_const(fPages))
        page->setGeometry(area);
}

// Lays the tabs out from the left edge as if nothing were scrolled, then adjusts fOffset so that
// the active tab is in view.
void TPageControlEx::Calc() {
    if (fDestroying) return;
    const QRect client = contentsRect();
    int width = client.width();
    const int height = client.height();
    const bool bottom = fTabPosition == TTabPosition::tpBottom;
    // The close mark has a fixed place at the right end, and its width is taken from the room the
    // tabs may use.
    if (fShowCloseButton) {
        const int markWidth = fontMetrics().horizontalAdvance(SCloseMark);
        const int top = bottom ? height - fTabsHeight : 0;
        fCloseButtonRect = QRect(width - markWidth, top, markWidth, fTabsHeight);
        width -= markWidth;
    }
    int x = 0;
    for (QWidget* page : std::as_const(fPages)) {
        ITabSheetEx* sheet = Sheet(page);
        if (!sheet || !sheet->TabVisible()) continue;
        // At 96 dpi a caption 50 wide gives a tab of 57, or 73 with an icon.
        int tabWidth = fontMetrics().horizontalAdvance(sheet->Text()) + Scaled(7);
        if (!sheet->HeaderIcon().isEmpty()) tabWidth += Scaled(16);
        const bool active = page == fActivePage;
        // The active tab has the full height of the strip; the others are 2 units shorter on the
        // side away from the pages.
        int top = 0;
        int end = fTabsHeight;
        if (bottom) {
            top = height - fTabsHeight;
            end = active ? height : height - Scaled(2);
        } else if (!active) {
            top = Scaled(2);
        }
        // Written through the reference the sheet returns; paintEvent and mousePressEvent read it
        // from there.
        sheet->Rect() = QRect(x, top, tabWidth, end - top);
        x += tabWidth;
    }
    ITabSheetEx* active = fActivePage ? Sheet(fActivePage) : nullptr;
    if (!active) return;
    const QRect tab = active->Rect();
    const int right = tab.left() + tab.width();
    // Scrolls left when the tab ends past the usable width, leaving 20 units of the next tab in
    // view unless it is the last page. With 200 usable and a tab ending at 240, the offset is -60,
    // or -40 for the last page.
    if (right > width) fOffset = fActivePage == fPages.last() ? width - right : width - right - Scaled(20);
    // Comes second so that the left edge wins for a tab wider than the strip. A tab at 100 with an
    // offset of -150 gets -80 and so starts at 20. If no condition applies, the former offset
    // stays.
    if (tab.left() == 0)
        fOffset = 0;
    else if (tab.left() + fOffset < 0)
        fOffset = Scaled(20) - tab.left();
}

void TPageControlEx::paintEvent(QPaintEvent* AEvent) {
    TVisualPanel::paintEvent(AEvent);
    if (!StripShown()) return;
    // Needed on each paint, because the sheets' setters change caption, icon and visibility
    // without computing the rectangles anew.
    Calc();
    const int usable = contentsRect().width() - (fShowCloseButton ? fCloseButtonRect.width() : 0);
    const bool bottom = fTabPosition == TTabPosition::tpBottom;
    QPainter painter(this);
    const QColor border = TStyleColors::ToQColor(TStyleColors::ControlBorderColor);
    for (QWidget* page : std::as_const(fPages)) {
        ITabSheetEx* sheet = Sheet(page);
        if (!sheet || !sheet->TabVisible()) continue;
        const bool active = page == fActivePage;
        const QRect tab = sheet->Rect().translated(fOffset, 0);
        const TColor color = sheet->HeaderColor();
        // Only a sheet with a default colour is highlighted when active; a colour of its own is
        // painted the same in both states.
        const TColor fill = color == TStyleColors::BtnFace || color == SystemColor(15)
                                ? (active ? TStyleColors::BtnHighlight : TStyleColors::BtnFace)
                                : color;
        painter.fillRect(tab, TStyleColors::ToQColor(fill));
        painter.setPen(border);
        const int left = tab.left();
        const int right = tab.left() + tab.width() - 1;
        const int top = tab.top();
        const int end = tab.top() + tab.height() - 1;
        painter.drawLine(left, top, left, end);
        painter.drawLine(right, top, right, end);
        // The horizontal line goes on the outer edge, which leaves the tab open towards its page.
        painter.drawLine(left, bottom ? end : top, right, bottom ? end : top);

        QRect text = tab;
        // The caption is kept out of the close mark's area and is shortened with an ellipsis to
        // what remains.
        if (text.left() + text.width() > usable) text.setRight(usable - 1);
        const int iconIndex = sheet->HeaderIcon().isEmpty() ? -1 : sheet->HeaderIconIndex();
        if (iconIndex >= 0 && fIcons) {
            painter.drawPixmap(tab.topLeft() + QPoint(Scaled(1), Scaled(1)), fIcons->Pixmap(iconIndex));
            text.setLeft(text.left() + Scaled(16));
        }
        painter.setPen(
            TStyleColors::ToQColor(page->isEnabled() ? TStyleColors::WindowText : TStyleColors::GrayText));
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(sheet->Text(), Qt::ElideRight, text.width()));
        if (hasFocus() && active) {
            painter.setPen(QPen(painter.pen().color(), 1, Qt::DotLine));
            // The outline of a rectangle is drawn one pixel beyond its width and height, so -2
            // leaves the same one-pixel inset on all sides.
            painter.drawRect(text.adjusted(1, 1, -2, -2));
        }
        // The tabs run from left to right, so any further one would start outside the usable
        // width.
        if (tab.left() + tab.width() >= usable) break;
    }
    if (fShowCloseButton && VisiblePageCount() >= (fAutoHideTabs ? 2 : 1)) {
        painter.setPen(TStyleColors::ToQColor(TStyleColors::WindowText));
        painter.drawText(fCloseButtonRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, SCloseMark);
    }
}

void TPageControlEx::resizeEvent(QResizeEvent* AEvent) {
    TVisualPanel::resizeEvent(AEvent);
    AlignPages();
    Calc();
}

void TPageControlEx::mousePressEvent(QMouseEvent* AEvent) {
    const QPoint point = AEvent->position().toPoint();
    if (StripShown()) {
        // Undoes the scrolling to compare with the stored rectangles: a click at 30 with an offset
        // of -60 is tested at 90. The close mark does not scroll and is tested with the unshifted
        // point.
        const QPoint shifted = point - QPoint(fOffset, 0);
        for (QWidget* page : std::as_const(fPages)) {
            ITabSheetEx* sheet = Sheet(page);
            if (sheet && sheet->TabVisible() && sheet->Rect().contains(shifted)) {
                SetActivePage(page);
                return;
            }
        }
        if (fShowCloseButton && VisiblePageCount() > 0 && fCloseButtonRect.contains(point)) {
            // The handler runs before the page is closed, so it still finds that page active.
            if (OnCloseButton) OnCloseButton(this);
            CloseActivePage();
            return;
        }
    }
    TVisualPanel::mousePressEvent(AEvent);
}

void TPageControlEx::keyPressEvent(QKeyEvent* AEvent) {
    // Ctrl+Tab and Ctrl+Shift+Tab switch pages; with Alt or Meta held they do not.
    const Qt::KeyboardModifiers held =
        AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = held == Qt::ControlModifier;
    const bool shift = AEvent->modifiers() & Qt::ShiftModifier;
    if (ctrl && (AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab)) {
        // Shift+Tab usually arrives as Backtab, so either the key or the modifier means backwards.
        // This search wraps around, unlike the arrow keys below.
        SelectNextPage(!shift && AEvent->key() == Qt::Key_Tab, true);
        AEvent->accept();
        return;
    }
    // Arrows switch pages only when the control itself has the focus, so arrow keys passed up from
    // a widget in a page are left alone.
    if (hasFocus() && (AEvent->key() == Qt::Key_Left || AEvent->key() == Qt::Key_Right)) {
        SelectNextPage(AEvent->key() == Qt::Key_Right, false);
        AEvent->accept();
        return;
    }
    TVisualPanel::keyPressEvent(AEvent);
}

void TPageControlEx::focusInEvent(QFocusEvent* AEvent) {
    TVisualPanel::focusInEvent(AEvent);
    // The dotted frame on the active tab depends on the focus, so both focus events repaint.
    update();
}

void TPageControlEx::focusOutEvent(QFocusEvent* AEvent) {
    TVisualPanel::focusOutEvent(AEvent);
    update();
}

void TPageControlEx::changeEvent(QEvent* AEvent) {
    TVisualPanel::changeEvent(AEvent);
    if (AEvent->type() != QEvent::FontChange) return;
    // The strip's height follows the font, so the pages are aligned again; the tab widths are
    // renewed by Calc in the next paint.
    fTabsHeight = fontMetrics().size(Qt::TextSingleLine, SMeasure).height() + Scaled(5);
    AlignPages();
    update();
}

// ---------------------------------------------------------------------------------------------
// Pages

TTabSheetState::TTabSheetState() : fTabColor(TStyleColors::BtnFace) {}

// Derived from the widget's parent instead of being stored, so it follows any change of parent;
// null without a parent or with one of another kind.
TPageControlEx* TTabSheetState::PageControl() const {
    return qobject_cast<TPageControlEx*>(const_cast<TTabSheetState*>(this)->Widget()->parentWidget());
}

// The name is looked up at first need, as a sheet may get its icon before it has a control or the
// control has its icons. A found index is kept until the name changes; while it is -1 the lookup
// is repeated.
int TTabSheetState::HeaderIconIndex() {
    TPageControlEx* control = PageControl();
    if (fTabIconIndex == -1 && !fTabIcon.isEmpty() && control && control->Icons())
        fTabIconIndex = control->Icons()->GetIndexByName(fTabIcon);
    return fTabIconIndex;
}

void TTabSheetState::RepaintParent() const {
    if (TPageControlEx* control = PageControl()) control->update();
}

void TTabSheetState::SetCaption(const QString& AValue) {
    if (fCaption == AValue) return;
    fCaption = AValue;
    RepaintParent();
}

void TTabSheetState::SetTabIcon(const QString& AValue) {
    if (fTabIcon == AValue) return;
    fTabIcon = AValue;
    // Discards the index of the former name so that HeaderIconIndex looks up the new one.
    fTabIconIndex = -1;
    RepaintParent();
}

void TTabSheetState::SetTabColor(TColor AValue) {
    if (fTabColor == AValue) return;
    fTabColor = AValue;
    RepaintParent();
}

void TTabSheetState::SetTabVisible(bool AValue) {
    if (fTabVisible == AValue) return;
    fTabVisible = AValue;
    RepaintParent();
}

// Moves the sheet between controls, or out of any when the parent is null. A parent of another
// kind raises before anything is changed.
void TTabSheetState::MoveToParent(QWidget* AParent, const char* AClassName, bool AScrollable) {
    auto* target = qobject_cast<TPageControlEx*>(AParent);
    if (AParent && !target)
        throw Exception(QString::fromLatin1(AClassName) +
                        QStringLiteral(".Parent can be only TPageControlEx"));
    QWidget* self = Widget();
    TPageControlEx* current = PageControl();
    // While the tabs are detached, only the widget's parent changes: the old control forgets the
    // page, but no AddTab or page switch follows.
    if (current && current->DetachedTabs()) {
        if (AParent != current) current->ForgetTab(self);
        self->setParent(AParent);
        return;
    }
    if (current == target) return;
    // This is the old control's active index, not the place of this sheet, and must be read before
    // RemoveTab changes it.
    const int oldIndex = current ? current->ActivePageIndex() : -1;
    if (current) current->RemoveTab(self, AScrollable);
    // Must come before AddTab and the activation, because SetActivePage refuses a sheet whose
    // parent is not that control.
    self->setParent(AParent);
    if (!target) return;
    target->AddTab(self);
    int index = 0;
    // A scrollable sheet activates the index that was active in its old control, or 0 without one;
    // an index past the end is ignored. Otherwise the target keeps its active page.
    if (AScrollable) {
        index = oldIndex >= 0 ? oldIndex : 0;
    } else if (target->ActivePage()) {
        if (target->ActivePage() != self) self->hide();
        index = target->ActivePageIndex();
    } else if (oldIndex >= 0) {
        index = oldIndex;
    }
    target->SetActivePageIndex(index < 0 ? 0 : index);
}

TTabSheetEx::TTabSheetEx(TPageControlEx* APageControl) {
    // Hidden until AddTab decides; a sheet without a control stays hidden.
    hide();
    if (APageControl) SetParent(APageControl);
}

TTabSheetEx::~TTabSheetEx() {
    // Leaves the control here, while the object is still a full sheet with its parent set. With
    // false, the switch to a neighbour may report its events.
    if (TPageControlEx* control = PageControl()) control->RemoveTab(this, false);
}

void TTabSheetEx::SetParent(QWidget* AParent) {
    MoveToParent(AParent, "TTabSheetEx", false);
}

void TTabSheetEx::changeEvent(QEvent* AEvent) {
    TVisualPanel::changeEvent(AEvent);
    // The caption of a disabled page is drawn grey by the control, so the strip has to be
    // repainted.
    if (AEvent->type() == QEvent::EnabledChange) RepaintParent();
}

TScrollableTabSheetEx::TScrollableTabSheetEx(TPageControlEx* APageControl) {
    hide();
    if (APageControl) SetParent(APageControl);
}

TScrollableTabSheetEx::~TScrollableTabSheetEx() {
    // Passes true, unlike the plain sheet, so the event counter is raised while the neighbour is
    // chosen.
    if (TPageControlEx* control = PageControl()) control->RemoveTab(this, true);
}

void TScrollableTabSheetEx::SetParent(QWidget* AParent) {
    // The true selects the scrollable rules of MoveToParent: change events disabled on removal and
    // the old control's active index carried over.
    MoveToParent(AParent, "TScrollableTabSheetEx", true);
}

void TScrollableTabSheetEx::changeEvent(QEvent* AEvent) {
    TScrollableVisualPanel::changeEvent(AEvent);
    if (AEvent->type() == QEvent::EnabledChange) RepaintParent();
}
