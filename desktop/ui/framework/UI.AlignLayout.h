// Alignment of child controls to their parent's edges: a control aligned top, bottom, left or
// right takes the whole free width (or height) along that edge with its own height (or width),
// one after the other in child order, each inside its outer margins when it aligns with margins;
// a client-aligned control takes what is left; a control without alignment (or with the custom
// one) stays where it was put. A splitter aligned to an edge resizes the control before it on the
// same edge when dragged. Qt's layouts size every item they hold; this one leaves the size across
// the edge to the control. GUI thread only.
#pragma once

#include "Client/model/Client.UIViewEvents.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Placed by whoever places it; the layout leaves it alone like an unaligned control.
inline constexpr TUIAlign alCustom = TUIAlign(6);

// What a control that takes part in alignment carries.
class TAlignedControl {
public:
    virtual ~TAlignedControl() = default;
    TUIAlign Align() const { return fAlign; }
    // Stores the alignment and, when the parent has a layout, realigns it.
    void SetAlign(TUIAlign AValue);
    bool AlignWithMargins = false;
    QMargins Margins{3, 3, 3, 3};

protected:
    // After a change of the alignment, before the parent realigns.
    virtual void AlignChanged() {}

private:
    TUIAlign fAlign = alNone;
};

// The alignment of one parent's children; it lives as a child object of that parent.
class TAlignLayout : public QObject {
public:
    // The parent's layout, made on first use.
    static TAlignLayout* Of(QWidget* AParent);
    // The parent's layout, or none.
    static TAlignLayout* Find(const QWidget* AParent);
    // Realigns the parent's children when it has a layout.
    static void Realign(QWidget* AParent);
    static TAlignedControl* AlignedOf(QWidget* AControl) { return dynamic_cast<TAlignedControl*>(AControl); }

    void Realign();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    explicit TAlignLayout(QWidget* AParent);
    QWidget* Parent() const { return static_cast<QWidget*>(parent()); }

    bool fAligning = false;
    // A child changed its own size while the layout placed the children: place them again.
    bool fAgain = false;
};

// The bar between two aligned controls: dragging it resizes the control it follows on its edge,
// keeping that control and the splitter inside the parent's client area.
class TAlignSplitter : public QWidget, public virtual TAlignedControl {
public:
    explicit TAlignSplitter(QWidget* AParent = nullptr);
    // The control the splitter resizes: the last visible sibling before it with the same
    // alignment; none when there is none or the splitter is not aligned to an edge.
    QWidget* Neighbour() const;

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void AlignChanged() override;

private:
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }

    QPointer<QWidget> fDragged;
    int fStart = 0;
    int fStartSize = 0;
    int fMaxSize = 0;
};
