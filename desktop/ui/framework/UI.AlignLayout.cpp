// Alignment of child controls to their parent's edges.
#include "desktop/ui/framework/UI.AlignLayout.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

QMargins OuterMargins(const TAlignedControl& AControl) {
    return AControl.AlignWithMargins ? AControl.Margins : QMargins();
}

// AAligned is filled even when the result is false, and may then be null, so callers use it only
// after true. isHidden rather than isVisible: children of a parent that is not yet shown still
// count.
bool TakesPart(QObject* AChild, TAlignedControl*& AAligned) {
    auto* widget = qobject_cast<QWidget*>(AChild);
    AAligned = widget && !widget->isWindow() && !widget->isHidden() ? TAlignLayout::AlignedOf(widget) : nullptr;
    return AAligned && AAligned->Align() >= alTop && AAligned->Align() <= alClient;
}

} // namespace

// AlignChanged runs before the parent realigns, so a subclass is up to date when it is placed. The
// cast is needed because TAlignedControl is not itself a widget.
void TAlignedControl::SetAlign(TUIAlign AValue) {
    fAlign = AValue;
    AlignChanged();
    if (auto* widget = dynamic_cast<QWidget*>(this)) TAlignLayout::Realign(widget->parentWidget());
}

TAlignLayout::TAlignLayout(QWidget* AParent) : QObject(AParent) {
    setObjectName(QStringLiteral("AlignLayout"));
    AParent->installEventFilter(this);
}

TAlignLayout* TAlignLayout::Find(const QWidget* AParent) {
    if (!AParent) return nullptr;
    for (QObject* child : AParent->children())
        if (auto* layout = dynamic_cast<TAlignLayout*>(child)) return layout;
    return nullptr;
}

// Only makes the layout; nothing is placed until Realign is called or a filtered event arrives.
// The parent owns the new object.
TAlignLayout* TAlignLayout::Of(QWidget* AParent) {
    if (!AParent) return nullptr;
    TAlignLayout* layout = Find(AParent);
    return layout ? layout : new TAlignLayout(AParent);
}

void TAlignLayout::Realign(QWidget* AParent) {
    if (TAlignLayout* layout = Find(AParent)) layout->Realign();
}

// setGeometry can send a Resize event at once, which comes back here through eventFilter. The
// nested call only sets fAgain, and the outer loop then runs another round, up to four in all.
void TAlignLayout::Realign() {
    if (fAligning) {
        fAgain = true;
        return;
    }
    fAligning = true;
    // A label that sizes itself to its text changes its height once it has its width: a few rounds
    // settle every such child.
    for (int round = 0; round < 4; ++round) {
        fAgain = false;
        const QRect client = Parent()->contentsRect();
        int left = client.left(), top = client.top();
        // Right and bottom are exclusive edges. QRect::right() would give left + width - 1, one
        // pixel short.
        int right = client.left() + client.width(), bottom = client.top() + client.height();
        // The order of the passes decides who gets the corners: top and bottom take the full width
        // first, left and right share the height that remains, and client comes last.
        for (const TUIAlign pass : {alTop, alBottom, alLeft, alRight, alClient})
            for (QObject* child : Parent()->children()) {
                TAlignedControl* aligned = nullptr;
                if (!TakesPart(child, aligned) || aligned->Align() != pass) continue;
                auto* widget = static_cast<QWidget*>(child);
                // The property marks children that already have this filter; eventFilter resets it
                // when the child changes parent.
                if (!widget->property("AlignFiltered").toBool()) {
                    widget->setProperty("AlignFiltered", true);
                    widget->installEventFilter(this);
                }
                const QMargins m = OuterMargins(*aligned);
                const int across = std::max(0, right - left - m.left() - m.right());
                const int down = std::max(0, bottom - top - m.top() - m.bottom());
                const int height = widget->height(), width = widget->width();
                switch (pass) {
                case alTop:
                    widget->setGeometry(left + m.left(), top + m.top(), across, height);
                    // With a client area 200 by 100, margins of 3 and a height of 20, the control
                    // lands at 3,3 with width 194 and top becomes 26. The clamp keeps top from
                    // passing bottom when room runs out.
                    top = std::min(bottom, top + m.top() + height + m.bottom());
                    break;
                case alBottom:
                    widget->setGeometry(left + m.left(), bottom - m.bottom() - height, across, height);
                    bottom = std::max(top, bottom - m.bottom() - height - m.top());
                    break;
                case alLeft:
                    widget->setGeometry(left + m.left(), top + m.top(), width, down);
                    left = std::min(right, left + m.left() + width + m.right());
                    break;
                case alRight:
                    widget->setGeometry(right - m.right() - width, top + m.top(), width, down);
                    right = std::max(left, right - m.right() - width - m.left());
                    break;
                default:
                    // Takes nothing off the free area, so several client-aligned children lie on
                    // top of each other.
                    widget->setGeometry(left + m.left(), top + m.top(), across, down);
                    break;
                }
            }
        if (!fAgain) break;
    }
    fAligning = false;
}

bool TAlignLayout::eventFilter(QObject* AWatched, QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        Realign();
        break;
    case QEvent::ChildRemoved:
        if (AWatched == parent()) Realign();
        break;
    case QEvent::ParentChange:
        // A child that moved to another parent no longer takes part here.
        if (AWatched != parent()) {
            AWatched->removeEventFilter(this);
            AWatched->setProperty("AlignFiltered", false);
        }
        break;
    default:
        break;
    }
    // The filter only watches; the event still reaches its widget.
    return false;
}

// ---------------------------------------------------------------------------------------------
// The splitter

TAlignSplitter::TAlignSplitter(QWidget* AParent) : QWidget(AParent) {}

void TAlignSplitter::AlignChanged() {
    setCursor(Align() == alTop || Align() == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
}

QWidget* TAlignSplitter::Neighbour() const {
    if (Align() < alTop || Align() > alRight || !parentWidget()) return nullptr;
    QWidget* found = nullptr;
    for (QObject* child : parentWidget()->children()) {
        // Children are walked in order, so the last match before the splitter is its nearest
        // neighbour.
        if (child == this) return found;
        TAlignedControl* aligned = nullptr;
        if (TakesPart(child, aligned) && aligned->Align() == Align()) found = static_cast<QWidget*>(child);
    }
    return nullptr;
}

void TAlignSplitter::mousePressEvent(QMouseEvent* AEvent) {
    fDragged = AEvent->button() == Qt::LeftButton ? Neighbour() : nullptr;
    if (!fDragged) return;
    // Screen positions: the splitter moves under the mouse while it is dragged.
    const QPoint at = AEvent->globalPosition().toPoint();
    fStart = Horizontal() ? at.x() : at.y();
    fStartSize = Horizontal() ? fDragged->width() : fDragged->height();
    // The room the drag may take: the client-aligned sibling's, else up to the client edge.
    const QRect client = parentWidget()->contentsRect();
    int room = 0;
    switch (Align()) {
    case alLeft: room = client.left() + client.width() - (x() + width()); break;
    case alRight: room = x() - client.left(); break;
    case alTop: room = client.top() + client.height() - (y() + height()); break;
    default: room = y() - client.top(); break;
    }
    for (QObject* child : parentWidget()->children()) {
        TAlignedControl* aligned = nullptr;
        if (TakesPart(child, aligned) && aligned->Align() == alClient) {
            const auto* widget = static_cast<QWidget*>(child);
            room = Horizontal() ? widget->width() : widget->height();
        }
    }
    // Example: a left-aligned control 100 wide beside a client-aligned sibling 300 wide can grow
    // to 400. Both limits are fixed at the press and hold for the whole drag.
    fMaxSize = fStartSize + std::max(0, room);
}

void TAlignSplitter::mouseMoveEvent(QMouseEvent* AEvent) {
    // fDragged is a QPointer, so it also turns null if the control is destroyed during the drag.
    if (!fDragged) return;
    const QPoint at = AEvent->globalPosition().toPoint();
    const int delta = (Horizontal() ? at.x() : at.y()) - fStart;
    // Right and bottom controls grow against the axis: a right-aligned control of 100 dragged by
    // -30 becomes 130.
    const bool grows = Align() == alLeft || Align() == alTop;
    const int size = std::clamp(fStartSize + (grows ? delta : -delta), 0, fMaxSize);
    if (Horizontal())
        fDragged->resize(size, fDragged->height());
    else
        fDragged->resize(fDragged->width(), size);
    TAlignLayout::Realign(parentWidget());
}

void TAlignSplitter::mouseReleaseEvent(QMouseEvent*) {
    fDragged = nullptr;
}
