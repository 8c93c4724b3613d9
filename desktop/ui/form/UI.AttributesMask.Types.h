// The record form's small shared types: the forward declarations of its classes, the hit codes,
// the rectangle and outline of its own geometry, the view kinds, the design menu's actions, the
// states of the form and of its buttons, and the hit record that names a place of the form. Every
// other header of the form includes this one; it holds no view.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class TAttributesMask;
class QAction;
class QMenu;
class QPainter;
class QTextDocument;
class TTextEditEx;
class TAttributesMask_BaseView;
class TAttributesMask_FieldView;
class QComboBox;
class TAttributesMask_RootView;
class TAttributesMask_ButtonInfo;
class TAttributesMask_Field;
class TAttributesMask_View;
class TAttributesMaskCanvas;
class TAttributesMaskPainter;
class TClassField;
class TClassFieldJS;
class TIconsImageList;
class TUrlFetcher;
class TClassFieldLookupDefinition;
class TClassFieldStaticLookupDefinition;
class TDataRecord;
class TDataRecords;
class TDataRecordLookupRelation;
class TRecord;
class TUIView;
class TYRClient;

// Hit codes: the view class's hit-test group × 0x10000 plus its part × 0x100.
inline constexpr int32_t htExpandButton = 0x100;
inline constexpr int32_t htSheetTab = 0x10300;
inline constexpr int32_t htSheetStrip = 0x10400;
inline constexpr int32_t htPanelCaption = 0x20300;
inline constexpr int32_t htPanelStrip = 0x20400;
inline constexpr int32_t htFieldLabel = 0x30200;
inline constexpr int32_t htFieldValue = 0x30300;
// The i-th visible button of a row or a panel header is htButtonFirst + 256 × i, i from 0 to 9.
inline constexpr int32_t htButtonFirst = 0x30400;
inline constexpr int32_t htButtonLast = 0x30D00;
inline constexpr int32_t htSpace = 0x40100;
inline constexpr int32_t htSplit = 0x50100;
// The sizing grip right of a split's child.
inline constexpr int32_t htSplitSizing = 0xFFFF;
inline constexpr int32_t htButtonView = 0x60100;
inline constexpr int32_t htImage = 0x70100;

constexpr bool IsButtonHitTest(int32_t ACode) {
    return ACode >= htButtonFirst && ACode <= htButtonLast;
}
// The quotient truncated towards zero.
constexpr int32_t ButtonIndexFromHitTest(int32_t ACode) {
    return (ACode - htButtonFirst) / 256;
}

// A rectangle of the form in client pixels, right and bottom exclusive. Two rectangles intersect
// only when they overlap strictly; the form tests a point as a rectangle of no size at it, so a
// point on an edge is outside.
struct TAttributesMaskRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr TAttributesMaskRect() = default;
    constexpr TAttributesMaskRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom)
        : Left(ALeft), Top(ATop), Right(ARight), Bottom(ABottom) {}
    static constexpr TAttributesMaskRect At(int32_t AX, int32_t AY) { return {AX, AY, AX, AY}; }

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Intersects(const TAttributesMaskRect& AOther) const {
        return Left < AOther.Right && AOther.Left < Right && Top < AOther.Bottom && AOther.Top < Bottom;
    }
    void SetWidth(int32_t AWidth) { Right = Left + AWidth; }
    void SetHeight(int32_t AHeight) { Bottom = Top + AHeight; }
    void Offset(int32_t ADX, int32_t ADY) {
        Left += ADX;
        Right += ADX;
        Top += ADY;
        Bottom += ADY;
    }
    // Grows by the amounts on each side (shrinks for negative ones).
    void Inflate(int32_t ADX, int32_t ADY) {
        Left -= ADX;
        Right += ADX;
        Top -= ADY;
        Bottom += ADY;
    }
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    friend bool operator==(const TAttributesMaskRect&, const TAttributesMaskRect&) = default;
};

// Four corners of a closed outline; the fifth point repeats the first.
using TAttributesMask_Polygon = std::array<QPoint, 5>;

// The sides of a view a dragged view may be dropped on.
enum TAttributesMask_ViewArea { vaNone = 0, vaLeft = 1, vaTop = 2, vaRight = 3, vaBottom = 4 };

// What the form is busy with (scoped: the query editor has states of the same names).
enum class TAttributesMaskControlState {
    fcsNormal,
    fcsSelectingAction,
    fcsSelectingField,
    fcsSelectingValue,
    fcsEditingValue,
    fcsSelectingSearchLookup,
    fcsAddingLookup,
    fcsEditingLookup,
    fcsRefreshingLookup
};

// How a button of a view is drawn.
enum TcxButtonState { cxbsDefault, cxbsNormal, cxbsHot, cxbsPressed, cxbsDisabled };

// The rectangle with its left and top increased and its right and bottom decreased by the amounts.
TAttributesMaskRect CalcClientRect(const TAttributesMaskRect& ARect, int32_t ALeft, int32_t ATop, int32_t ARight,
                                   int32_t ABottom);
// The rectangle is wider than 0 and intersects the other.
bool IntersectRectWithWidth(const TAttributesMaskRect& ARect, const TAttributesMaskRect& AOther);
// The drop-site side of a point: the outer tenths left and right, the upper and lower halves.
TAttributesMask_ViewArea GetRectArea(const TAttributesMaskRect& ARect, const QPoint& APoint, bool AHorizontal,
                                     bool AVertical);
// Inside the outline by the winding rule.
bool PolygonContains(const TAttributesMask_Polygon& APolygon, const QPoint& APoint);

// The class library's error for a cast to a view of another class.
QV_EXCEPTION(EInvalidCast, Exception)
inline constexpr const char* SInvalidCast = "Invalid class typecast";

// The view kinds (fKind).
inline constexpr uint16_t vkBase = 0;
inline constexpr uint16_t vkSheet = 1;
inline constexpr uint16_t vkPanel = 2;
inline constexpr uint16_t vkField = 3;
inline constexpr uint16_t vkSpace = 4;
inline constexpr uint16_t vkHorizontalSplit = 5;
inline constexpr uint16_t vkButton = 6;
inline constexpr uint16_t vkImage = 7;

// The design menu's actions, kept in each item's data.
enum TAttributesMask_ButtonMenuActions : int32_t {
    amaSheetAdd = 5,
    amaPageAdd = 6,
    amaPanelAdd = 7,
    amaFieldAdd = 8,
    amaSpaceAdd = 9,
    amaSplitAdd = 10,
    amaSplitChangeChildSize = 11,
    amaSpaceInsert = 12,
    amaRemoveView = 13,
    amaPageRemove = 20,
    amaPageChangeName = 21,
    amaPageChangeCaption = 22,
    amaPanelChangeName = 23,
    amaPanelChangeCaption = 24,
    amaPanelTogleHeader = 30,
    amaPanelTogleBorder = 31,
    amaTogleFiledName = 32,
    amaResetFieldLabel = 33,
    amaChangeColor = 34,
    amaChangeHint = 35,
    amaChangeFont = 36,
    amaButtonAdd = 40,
    amaImageAdd = 43,
    amaToggleInfoPanel = 51,
    amaCopyLayoutCode = 52,
    amaSubViewAdd = 70
};

// ---------------------------------------------------------------------------------------------
// Hit records

// A place of the form: the innermost view under a point and the part of it that was hit (0 for
// none of its parts), with the area of that part.
struct TAttributesMaskHitTestInfo {
    TAttributesMask_BaseView* View = nullptr;
    int32_t HitTest = 0;
    TAttributesMaskRect HitArea;
    Qt::KeyboardModifiers Shift;
    // A sheet: the page whose tab was hit, else the active page; its number of pages.
    int32_t ActivePageIndex = 0;
    int32_t PageCount = 0;
    // A split: the child that answered; its number of children.
    int32_t ActiveSplitIndex = 0;
    int32_t SplitCount = 0;
    QPoint Mouse;
    // A click on this part may take the focus.
    bool CanFocus = false;
    // The press is the second of a double click.
    bool DoubleClick = false;

    void Clear() { *this = TAttributesMaskHitTestInfo(); }
    // All but the view, the code and the area.
    void CopyDetails(const TAttributesMaskHitTestInfo& ASource);
    // The area of the code from the view's current geometry; nothing without a view or for a code
    // without an area.
    void AdjustHitArea();
};

using TAttributesMask_ForEachViewProc = std::function<void(TAttributesMask_BaseView*)>;

class TAttributesMask_SheetView;
class TAttributesMask_PanelView;
class TAttributesMask_SpaceView;
class TAttributesMask_HorizontalSplitView;
class TAttributesMask_ButtonView;
class TAttributesMask_ImageView;

// How the value editor is being opened.
enum class TAttributesMaskActivateEditKind { aveNone, aveEnter, aveKey, aveMouse };
