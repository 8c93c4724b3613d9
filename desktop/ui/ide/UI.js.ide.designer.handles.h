// The page designer's drag handles and rectangle modifiers. Eight handles sit around the selected
// control; dragging one sizes the control by moving the edges the handle stands for, the opposite
// edges staying put (a handle dragged across its opposite edge grows the rectangle on the other
// side). A rectangle modifier adjusts the focus rectangle of the deferred drag mode per control
// class. GUI thread only.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>


// A rectangle as the designer keeps it: Right and Bottom lie one past the last pixel.
struct TDesignRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    static TDesignRect Of(const QRect& ARect) {
        return {ARect.left(), ARect.top(), ARect.left() + ARect.width(), ARect.top() + ARect.height()};
    }
    QRect ToQRect() const { return {Left, Top, Width(), Height()}; }
    TDesignRect Inflated(int ABy) const { return {Left - ABy, Top - ABy, Right + ABy, Bottom + ABy}; }
    friend bool operator==(const TDesignRect&, const TDesignRect&) = default;
};

enum TDragHandleEdge : uint8_t { dheLeft = 0, dheTop = 1, dheRight = 2, dheBottom = 3 };
// A set of edges: bit 1 << edge each.
using TDragHandleEdges = uint8_t;
constexpr TDragHandleEdges EdgeSet(TDragHandleEdge AEdge) {
    return TDragHandleEdges(1U << AEdge);
}

// What a handle asks of the designer that owns it.
class IDragHandleDesigner {
public:
    virtual ~IDragHandleDesigner() = default;
    virtual int DragHandleSize() const = 0;
    // The rectangle being sized and the selected control's bounds, in its parent's coordinates.
    virtual TDesignRect GetDragRect() const = 0;
    virtual TDesignRect GetChildRect() const = 0;
    // A sizing step: the new rectangle and the edges that moved.
    virtual void UpdateDragRect(const TDesignRect& ARect, TDragHandleEdges AEdges) = 0;
    // The control was cut to the clipboard and not pasted yet.
    virtual bool IsCutControl(const QWidget* AControl) const = 0;
};

class TDragHandle : public QWidget {
    Q_OBJECT
public:
    // Hidden, sized to the designer's handle size, named after its class.
    TDragHandle(IDragHandleDesigner* ADesigner, TDragHandleEdge AHorizontalFix, TDragHandleEdge AVerticalFix,
                Qt::CursorShape ACursor);

    QWidget* Control() const { return _Control; }
    void SetControl(QWidget* AValue) { _Control = AValue; }
    QWidget* ControlParent() const { return _ControlParent; }
    void SetControlParent(QWidget* AValue) { _ControlParent = AValue; }
    IDragHandleDesigner* Designer() const { return _Designer; }
    void SetDesigner(IDragHandleDesigner* AValue) { _Designer = AValue; }
    int Size() const { return _Size; }
    void SetSize(int AValue);
    uint32_t BorderColor() const { return _BorderColor; }
    void SetBorderColor(uint32_t AValue) { _BorderColor = AValue; }
    QPoint ClickOrigin() const { return _ClickOrigin; }
    TDragHandleEdge HorizontalFix() const { return _HorizontalFix; }
    TDragHandleEdge VerticalFix() const { return _VerticalFix; }

    // The offset of a press at (x, y) inside the handle from its centre, added to pointer positions
    // while sizing; a coordinate on the centre leaves its part as it was.
    void SetSizingOrigin(int AX, int AY);
    static int GetRectSide(const TDesignRect& ARect, TDragHandleEdge AEdge);

    // A pointer step while sizing, in the selected control's parent coordinates.
    virtual void UpdateChildSize(int AX, int AY) = 0;
    // Places the handle at the control's bounds; nothing without parent, control or control parent.
    virtual void UpdatePosition() = 0;

    // The handle's colours as stored colour numbers (blue in the high byte).
    static constexpr uint32_t SPenColor = 0xD77800;
    static constexpr uint32_t SBrushColor = 0xF3D6B2;
    static constexpr uint32_t SHiddenBrushColor = 0x969696;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    // The control's bounds mapped from its parent into the handle's parent.
    TDesignRect ChildRectInParent() const;
    // The handle has a parent, a control and the control's parent.
    bool CanPlace() const;

    QPointer<QWidget> _Control;
    QPointer<QWidget> _ControlParent;
    QPoint _ClickOrigin;
    TDragHandleEdge _HorizontalFix;
    TDragHandleEdge _VerticalFix;
    IDragHandleDesigner* _Designer;
    int _Size;
    uint32_t _BorderColor = SPenColor;
};

class TVerticalDragHandle : public TDragHandle {
    Q_OBJECT
public:
    using TDragHandle::TDragHandle;
    void UpdateChildSize(int AX, int AY) override;
};

class THorizontalDragHandle : public TDragHandle {
    Q_OBJECT
public:
    using TDragHandle::TDragHandle;
    void UpdateChildSize(int AX, int AY) override;
};

class TMultiDirectionalDragHandle : public TDragHandle {
    Q_OBJECT
public:
    using TDragHandle::TDragHandle;
    void UpdateChildSize(int AX, int AY) override;
};

// Where one of the eight handles sits: its edges that stay put, its cursor, and the place of its
// top-left corner against the control's rectangle R for a handle of W by H: Near is R.Left - W div 2
// (R.Top - H div 2), Middle R.Left + (R.Width - W) div 2 (likewise down), Far R.Right - W div 2
// (R.Bottom - H div 2).
enum class TDragHandleAt : uint8_t { Near, Middle, Far };
struct TDragHandleRow {
    const char* Name;
    TDragHandleEdge HorizontalFix;
    TDragHandleEdge VerticalFix;
    Qt::CursorShape Cursor;
    TDragHandleAt X;
    TDragHandleAt Y;
};
inline constexpr TDragHandleRow SDragHandleRows[] = {
    {"TUpDragHandle", dheLeft, dheBottom, Qt::SizeVerCursor, TDragHandleAt::Middle, TDragHandleAt::Near},
    {"TDownDragHandle", dheLeft, dheTop, Qt::SizeVerCursor, TDragHandleAt::Middle, TDragHandleAt::Far},
    {"TLeftDragHandle", dheRight, dheLeft, Qt::SizeHorCursor, TDragHandleAt::Near, TDragHandleAt::Middle},
    {"TRightDragHandle", dheLeft, dheLeft, Qt::SizeHorCursor, TDragHandleAt::Far, TDragHandleAt::Middle},
    {"TUpLeftDragHandle", dheRight, dheBottom, Qt::SizeFDiagCursor, TDragHandleAt::Near, TDragHandleAt::Near},
    {"TUpRightDragHandle", dheLeft, dheBottom, Qt::SizeBDiagCursor, TDragHandleAt::Far, TDragHandleAt::Near},
    {"TDownLeftDragHandle", dheRight, dheTop, Qt::SizeBDiagCursor, TDragHandleAt::Near, TDragHandleAt::Far},
    {"TDownRightDragHandle", dheLeft, dheTop, Qt::SizeFDiagCursor, TDragHandleAt::Far, TDragHandleAt::Far},
};

// The top-left corner of a handle of that row for the rectangle.
QPoint DragHandlePosition(const TDragHandleRow& ARow, const TDesignRect& R, int W, int H);

// A concrete handle: its row of the table over the base that sizes in its directions.
template <class TBase, int ARow> class TPlacedDragHandle : public TBase {
public:
    explicit TPlacedDragHandle(IDragHandleDesigner* ADesigner)
        : TBase(ADesigner, SDragHandleRows[ARow].HorizontalFix, SDragHandleRows[ARow].VerticalFix,
                SDragHandleRows[ARow].Cursor) {
        this->setObjectName(QString::fromLatin1(SDragHandleRows[ARow].Name));
    }
    void UpdatePosition() override {
        if (!this->CanPlace()) return;
        this->move(DragHandlePosition(SDragHandleRows[ARow], this->ChildRectInParent(), this->width(), this->height()));
    }
};

using TUpDragHandle = TPlacedDragHandle<TVerticalDragHandle, 0>;
using TDownDragHandle = TPlacedDragHandle<TVerticalDragHandle, 1>;
using TLeftDragHandle = TPlacedDragHandle<THorizontalDragHandle, 2>;
using TRightDragHandle = TPlacedDragHandle<THorizontalDragHandle, 3>;
using TUpLeftDragHandle = TPlacedDragHandle<TMultiDirectionalDragHandle, 4>;
using TUpRightDragHandle = TPlacedDragHandle<TMultiDirectionalDragHandle, 5>;
using TDownLeftDragHandle = TPlacedDragHandle<TMultiDirectionalDragHandle, 6>;
using TDownRightDragHandle = TPlacedDragHandle<TMultiDirectionalDragHandle, 7>;

// ---------------------------------------------------------------------------------------------
// Rectangle modifiers

class TRectModifier {
public:
    virtual ~TRectModifier() = default;
    virtual TDesignRect Modify(const TDesignRect& ARect) const = 0;
};

// The rectangle as it is.
class TRectModifierBase : public TRectModifier {
public:
    TDesignRect Modify(const TDesignRect& ARect) const override { return ARect; }
};

// The rectangle grown by that many pixels on each side.
class TInflatingRectModifier : public TRectModifierBase {
public:
    explicit TInflatingRectModifier(int AInflateBy) : FInflateBy(AInflateBy) {}
    TDesignRect Modify(const TDesignRect& ARect) const override { return ARect.Inflated(FInflateBy); }

private:
    int FInflateBy;
};

// Edits (line and text edits) and list controls (item views and combo boxes) grow by one pixel.
class TRectModifiers {
public:
    TRectModifiers();
    // The modifier of the first class the control derives from, else the default.
    const TRectModifier& GetForControl(const QWidget* AControl) const;

private:
    std::vector<std::pair<const QMetaObject*, std::unique_ptr<TRectModifier>>> _Dict;
    TRectModifierBase _DefaultRectModifier;
};
