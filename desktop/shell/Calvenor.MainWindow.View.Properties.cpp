// The view host's operations on a view's native: geometry in logical units with the alignment and
// its automatic positions, names and captions, colours, fonts and text measures, cursors, tab
// order, visibility, hints and borders; showing, hiding and closing pages and dialogs; handles and
// screenshots.
#include "desktop/shell/Calvenor.MainWindow.View.Button.h"
#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"
#include "desktop/shell/Calvenor.MainWindow.View.h"
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/framework/UI.VisualControl.h"
#include "desktop/ui/records/UI.QueryEditor.h"

#include "Client/model/Client.UIFont.h"
#include "Client/script/Client.h"

#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <map>

using namespace CalvenorView;

namespace {

const QString SNoBorder = QStringLiteral("Border property is not available!");

// A null view comes back as a null widget, so many of the operations below test only this result
// and treat "no view" and "no widget" alike.
QWidget* ControlOf(TUIView* AView) {
    return AView ? WidgetOf(AView->Implementation()) : nullptr;
}

TNativeControl* NativeOfView(TUIView* AView) {
    return AView ? NativeOf(AView->Implementation()) : nullptr;
}

// The parent's layout places the native again.
void Placed(QWidget* ANative) {
    // Geometry set by hand on an aligned control is only a request. The parent's layout has to run
    // afterwards, or the control and its aligned siblings would stay where the last pass left
    // them.
    if (ANative) TAlignLayout::Realign(ANative->parentWidget());
}

// A null control is simply not a tab page, because dynamic_cast of null gives null. OnSetAlign
// relies on this: it asks here before its own null check.
bool IsTabPage(const QWidget* AControl) {
    return dynamic_cast<const TTabContainerView*>(AControl) || dynamic_cast<const TScrollableTabContainerView*>(AControl);
}

// Edit-like controls fill their own background; the others show their parent's until told not to.
bool DefaultParentBackground(QWidget* AControl) {
    // A panel answers from its own flag, since FillBackground leaves a panel's palette and fill
    // setting alone.
    if (auto* panel = dynamic_cast<TVisualPanel*>(AControl)) return panel->ParentColor();
    if (qobject_cast<QAbstractScrollArea*>(AControl) || qobject_cast<QLineEdit*>(AControl) ||
        qobject_cast<QAbstractSpinBox*>(AControl) || qobject_cast<QComboBox*>(AControl))
        return false;
    // This reads back what FillBackground sets: a control given a colour of its own has its fill
    // switched on and so no longer counts as showing its parent.
    return !AControl->autoFillBackground();
}

// The sources are asked in order of authority. The colour stored on the native comes first because
// the palette of a transparent control holds a copy of the parent's colour, not its own. The
// palette is read only when neither the native nor a panel can answer.
TColor ColorOf(QWidget* AControl) {
    TNativeControl* native = NativeOf(dynamic_cast<TObject*>(AControl));
    if (native && native->Color) return *native->Color;
    if (auto* panel = dynamic_cast<TVisualPanel*>(AControl)) return panel->Color();
    return TStyleColors::FromQColor(AControl->palette().color(AControl->backgroundRole()));
}

// The background: the colour of its own, or (transparent) none, letting the parent show through
// in the parent's colour.
void FillBackground(QWidget* AControl, TColor AColor, bool ATransparent) {
    // A panel keeps the colour and the show-through flag apart, so it can be transparent and still
    // remember its own colour.
    if (auto* panel = dynamic_cast<TVisualPanel*>(AControl)) {
        panel->SetColor(AColor);
        panel->SetParentColor(ATransparent);
        return;
    }
    QWidget* parent = AControl->parentWidget();
    // Without a parent there is nothing to show through, so even a transparent control takes
    // AColor here. With one, the parent's colour is copied as it is at this moment.
    const QColor color = ATransparent && parent ? parent->palette().color(parent->backgroundRole())
                                                : TStyleColors::ToQColor(AColor);
    QPalette colors = AControl->palette();
    colors.setColor(AControl->backgroundRole(), color);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(AControl)) {
        // A scroll area shows its contents in a viewport that is a widget of its own and is filled
        // with the Base role. Setting only the area's own background role would leave the visible
        // part unchanged.
        colors.setColor(QPalette::Base, color);
        area->viewport()->setAutoFillBackground(!ATransparent);
    }
    AControl->setPalette(colors);
    AControl->setAutoFillBackground(!ATransparent);
}

// Qt widgets draw their text in different roles, for example labels in WindowText, edits in Text
// and buttons in ButtonText. OnSetForeground writes all three so that it need not know the
// widget's kind.
constexpr QPalette::ColorRole SForegroundRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

// The UI base library's cursor numbers.
Qt::CursorShape CursorShape(int32_t ACursor) {
    static const std::map<int32_t, Qt::CursorShape> shapes = {
        {0, Qt::ArrowCursor},          {-1, Qt::BlankCursor},       {-2, Qt::ArrowCursor},
        {-3, Qt::CrossCursor},         {-4, Qt::IBeamCursor},       {-22, Qt::SizeAllCursor},
        {-6, Qt::SizeBDiagCursor},     {-7, Qt::SizeVerCursor},     {-8, Qt::SizeFDiagCursor},
        {-9, Qt::SizeHorCursor},       {-10, Qt::UpArrowCursor},    {-11, Qt::WaitCursor},
        {-12, Qt::DragMoveCursor},     {-13, Qt::ForbiddenCursor},  {-14, Qt::SplitHCursor},
        {-15, Qt::SplitVCursor},       {-16, Qt::DragCopyCursor},   {-17, Qt::BusyCursor},
        {-18, Qt::ForbiddenCursor},    {-19, Qt::BusyCursor},       {-20, Qt::WhatsThisCursor},
        {-21, Qt::PointingHandCursor},
    };
    // A number that is not in the table gives the arrow instead of an error.
    const auto found = shapes.find(ACursor);
    return found == shapes.end() ? Qt::ArrowCursor : found->second;
}

// The windowed natives of a parent in tab order.
QList<QWidget*> TabList(QWidget* AParent) {
    // Only direct children count, so each parent has a tab order of its own. A null parent gives
    // an empty list, in which indexOf finds nothing.
    QList<QWidget*> list;
    if (!AParent) return list;
    for (QObject* child : AParent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The test for a native is also what allows the sort below and OnSetTabOrder to use TabKey
        // without checking for null.
        if (widget && !widget->isWindow() && IsWindowed(widget) && NativeOf(dynamic_cast<TObject*>(widget)))
            list << widget;
    }
    // The sort has to be stable: controls with equal keys keep the order in which the parent holds
    // them, so the result does not vary between calls.
    std::stable_sort(list.begin(), list.end(), [](QWidget* A, QWidget* B) {
        return NativeOf(dynamic_cast<TObject*>(A))->TabKey < NativeOf(dynamic_cast<TObject*>(B))->TabKey;
    });
    return list;
}

// A control the layout does not know has zero margins, so it can still take part in the edge sums
// of NextEdge.
QMargins MarginsOf(QWidget* AControl) {
    const TAlignedControl* aligned = TAlignLayout::AlignedOf(AControl);
    return aligned ? aligned->Margins : QMargins();
}

// Rejects a name by throwing, which OnSetName turns into an error line. An empty name passes
// unchecked, so several controls may be unnamed. "Button_1" is accepted; "1st" and "my button" are
// not.
void CheckComponentName(QWidget* AControl, const QString& AName) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (AName.isEmpty()) return;
    if (!identifier.match(AName).hasMatch())
        throw Exception(QStringLiteral("'%1' is not a valid component name").arg(AName));
    // Names must be unique among the natives of one parent only, and case does not count: "Save"
    // is refused beside "save". A control without a parent has no siblings to clash with.
    QWidget* owner = AControl->parentWidget();
    if (!owner) return;
    for (QObject* sibling : owner->children())
        if (sibling != AControl && NativeOf(dynamic_cast<TObject*>(sibling)) &&
            sibling->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            throw Exception(QStringLiteral("A component named %1 already exists").arg(AName));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scale

float TMainViewHost::ScaleFactor() const {
    // A factor set explicitly wins; zero or less means that the display decides. At 144 logical
    // dots per inch the result is 144 / 96 = 1.5.
    return fScaleFactor > 0 ? fScaleFactor : float(logicalDpiX() / 96.0);
}

// In the default rounding mode nearbyint sends halves to the even neighbour: at a factor of 1.5, 3
// becomes 4.5 and then 4, while 5 becomes 7.5 and then 8.
int32_t TMainViewHost::ScaleValueF(float AValue) const {
    return int32_t(std::nearbyint(double(AValue * ScaleFactor())));
}

int32_t TMainViewHost::DescaleValue(int32_t AValue) const {
    return int32_t(std::nearbyint(double(float(AValue) / ScaleFactor())));
}

// Leaves the fraction in place, which OnGetBounds needs to report positions between whole logical
// units.
float TMainViewHost::DescaleValueF(int32_t AValue) const {
    return float(AValue) / ScaleFactor();
}

int32_t TMainViewHost::ScaleValue(int32_t AValue) const {
    return ScaleInteger(AValue, ScaleFactor());
}

// An error always reaches the log and is shown among the messages only if the owner has them. A
// warning, below, has no log entry and is dropped when there is nowhere to show it.
void TMainViewHost::AddErrorLine(const QString& AText) {
    Log()->LogError(AText);
    if (fOwner && fOwner->Messages()) fOwner->Messages()->AddError(AText);
}

void TMainViewHost::AddWarningLine(const QString& AText) {
    if (fOwner && fOwner->Messages()) fOwner->Messages()->AddWarning(AText);
}

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t TMainViewHost::OnGetAlign(TUIView* AView) {
    TNativeControl* native = NativeOfView(AView);
    return native ? native->Align() : alNone;
}

namespace {

// The largest far edge with its margin along one axis over the parent's child controls but the
// native, plus the native's own near margin.
int32_t NextEdge(QWidget* AParent, QWidget* ANative, bool AVertical) {
    // Starting from zero means that a parent without other controls yields just the native's own
    // near margin, and that siblings lying wholly at negative positions do not pull the result
    // below it.
    int32_t next = 0;
    for (QObject* child : AParent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == ANative || widget->isWindow()) continue;
        const QMargins m = MarginsOf(widget);
        // Works in pixels and takes the furthest edge, not the last child. Siblings ending at 40
        // with a margin of 5 and at 60 with none give 60; a near margin of 4 on the native then
        // makes 64. Hidden siblings count too, as visibility is not tested.
        next = std::max(next, AVertical ? widget->y() + widget->height() + m.bottom()
                                        : widget->x() + widget->width() + m.right());
    }
    return next + (AVertical ? MarginsOf(ANative).top() : MarginsOf(ANative).left());
}

} // namespace

int32_t TMainViewHost::_nextTop(QWidget* AParent, QWidget* ANative) {
    return NextEdge(AParent, ANative, true);
}

int32_t TMainViewHost::_nextLeft(QWidget* AParent, QWidget* ANative) {
    return NextEdge(AParent, ANative, false);
}

// The automatic position is written through the view's own setters while the native still has its
// old alignment, and the new alignment follows. Keep that order: the case for alNone compares
// against the old value.
void TMainViewHost::OnSetAlign(TUIView* AView, int32_t AAlign) {
    QWidget* control = ControlOf(AView);
    // This is only a warning; the alignment is still changed below.
    if (DeveloperMode() && IsTabPage(control))
        AView->Warning(QStringLiteral("Cannot change align property on a TabView child control!"), 5);
    TNativeControl* native = NativeOfView(AView);
    if (!control || !native) return;
    TUIView* parentView = AView->Parent();
    QWidget* parent = ControlOf(parentView);
    // Without a parent there is no area to take positions from, so the alignment is merely
    // recorded.
    if (!parent) {
        native->SetAlign(TUIAlign(AAlign));
        return;
    }
    const float scale = ScaleFactor();
    // The edges and client sizes are pixels but the view's setters take logical units: 150 pixels
    // at a factor of 1.5 are passed on as 100.
    const auto logical = [scale](double APixels) { return TVariant(int32_t(std::nearbyint(APixels / scale))); };
    bool toNone = false;
    switch (AAlign) {
    // Only a change from some other alignment to alNone moves the control. Setting alNone on a
    // control that is already free must leave it where it is.
    case alNone: toNone = native->Align() != alNone; break;
    case alTop: AView->SetTop(logical(_nextTop(parent, control))); break;
    case alBottom: AView->SetTop(TVariant(int32_t(0))); break;
    case alLeft: AView->SetLeft(logical(_nextLeft(parent, control))); break;
    case alRight: AView->SetLeft(TVariant(int32_t(0))); break;
    default: break;
    }
    native->SetAlign(TUIAlign(AAlign));
    const QRect client = parent->contentsRect();
    // A control released from its alignment is moved a tenth into the parent's client area. With a
    // client area of 800 by 600 pixels at a factor of 1.5, left becomes 80 / 1.5, rounded to 53,
    // and top 60 / 1.5 = 40.
    if (toNone) {
        AView->SetLeft(logical(client.width() / 10.0));
        AView->SetTop(logical(client.height() / 10.0));
    }
    // A splitter gets a fixed thickness of 3 logical units across its direction and the full
    // client extent along it.
    if (dynamic_cast<TSplitter*>(control)) {
        if (AAlign == alLeft || AAlign == alRight) {
            AView->SetWidth(TVariant(int32_t(3)));
            AView->SetHeight(logical(client.height()));
        } else if (AAlign == alTop || AAlign == alBottom) {
            AView->SetHeight(TVariant(int32_t(3)));
            AView->SetWidth(logical(client.width()));
        }
    }
    // Runs last because the check reads every sibling's alignment and has to see the new one on
    // this view.
    if (DeveloperMode() && fClient->GetIsIDEMode()) CheckForSplittersAndProcentualSize(AView);
}

// Looks through all children of the view's parent, not just the view, because the new alignment
// may complete a risky pair elsewhere in the row. It stops at the first match, so one call gives
// at most one warning.
void TMainViewHost::CheckForSplittersAndProcentualSize(TUIView* AView) {
    TUIView* parent = AView ? AView->Parent() : nullptr;
    if (!parent) return;
    // A size in percent is recognised by being a string such as "30%"; a plain number never
    // matches.
    const auto procentual = [](const TVariant& AValue) {
        return AValue.IsString() && AValue.AsString().endsWith(u'%');
    };
    // Accepts an index past either end, which lets the loop ask about i + 1 on the last child.
    const auto splitterAt = [parent](int32_t AIndex) {
        return AIndex >= 0 && AIndex < parent->Children().Count() &&
               dynamic_cast<TSplitter*>(parent->Children().GetObject(AIndex)->Implementation()) != nullptr;
    };
    const int32_t count = parent->Children().Count();
    for (int32_t i = 0; i < count; ++i) {
        TUIView* child = parent->Children().GetObject(i);
        const int32_t align = child->GetAlign();
        // For left and top alignment the splitter must come next in child order and must itself be
        // followed by another child. Of three children "30% wide, splitter, rest" the first
        // matches, since 1 < 2; with only the first two it does not, since 1 < 1 fails.
        const bool followed = splitterAt(i + 1) && i + 1 < count - 1;
        // Right and bottom are the mirror case: the splitter comes just before the sized child,
        // and nothing further is asked of the children around the pair.
        const bool preceded = i > 0 && splitterAt(i - 1);
        if ((align == alLeft && procentual(child->GetWidth()) && followed) ||
            (align == alTop && procentual(child->GetHeight()) && followed) ||
            (align == alRight && procentual(child->GetWidth()) && preceded) ||
            (align == alBottom && procentual(child->GetHeight()) && preceded)) {
            AView->Warning(
                QStringLiteral("Combining views with procentual sizes and splitters might cause undesired behaviour!"),
                0);
            return;
        }
    }
}

TRectF TMainViewHost::OnGetBounds(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (!control) return {};
    const QRect r = control->geometry();
    // The far edges are built from the near edge plus the size, because the rectangle holds
    // corners: x 15 and width 30 at a factor of 1.5 give left 10 and right 30.
    const float left = DescaleValueF(r.x()), top = DescaleValueF(r.y());
    return TRectF{left, top, left + DescaleValueF(r.width()), top + DescaleValueF(r.height())};
}

void TMainViewHost::OnSetBounds(TUIView* AView, float ALeft, float ATop, float AWidth, float AHeight) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    // Sets all four values at once, so the layout runs one time for the whole change and not once
    // for each side.
    control->setGeometry(ScaleValueF(ALeft), ScaleValueF(ATop), ScaleValueF(AWidth), ScaleValueF(AHeight));
    Placed(control);
}

int32_t TMainViewHost::OnGetLeft(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    return control ? DescaleValue(control->x()) : 0;
}

int32_t TMainViewHost::OnGetTop(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    return control ? DescaleValue(control->y()) : 0;
}

int32_t TMainViewHost::OnGetWidth(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (control) return DescaleValue(control->width());
    // With no control to measure, the answer is the size of the host's screen in logical units, or
    // 0 without a screen. OnGetHeight does the same.
    return DescaleValue(screen() ? screen()->geometry().width() : 0);
}

int32_t TMainViewHost::OnGetHeight(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (control) return DescaleValue(control->height());
    return DescaleValue(screen() ? screen()->geometry().height() : 0);
}

void TMainViewHost::OnSetLeft(TUIView* AView, int32_t AValue) {
    if (QWidget* control = ControlOf(AView)) {
        // The other coordinate goes back in pixels as it was read. Taking it through logical units
        // would round it and let it drift with repeated calls.
        control->move(ScaleValue(AValue), control->y());
        Placed(control);
    }
}

void TMainViewHost::OnSetTop(TUIView* AView, int32_t AValue) {
    if (QWidget* control = ControlOf(AView)) {
        control->move(control->x(), ScaleValue(AValue));
        Placed(control);
    }
}

void TMainViewHost::OnSetWidth(TUIView* AView, int32_t AValue) {
    if (QWidget* control = ControlOf(AView)) {
        // A negative width is taken as zero; OnSetHeight does likewise.
        control->resize(std::max(0, ScaleValue(AValue)), control->height());
        Placed(control);
    }
}

void TMainViewHost::OnSetHeight(TUIView* AView, int32_t AValue) {
    if (QWidget* control = ControlOf(AView)) {
        control->resize(control->width(), std::max(0, ScaleValue(AValue)));
        Placed(control);
    }
}

// Each pointer is optional, and without a native none of the targets is written, so a caller
// should fill them beforehand.
void TMainViewHost::OnGetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight, int32_t* ABottom) {
    TNativeControl* native = NativeOfView(AView);
    if (!native) return;
    const QMargins m = native->Margins;
    if (ALeft) *ALeft = DescaleValue(m.left());
    if (ATop) *ATop = DescaleValue(m.top());
    if (ARight) *ARight = DescaleValue(m.right());
    if (ABottom) *ABottom = DescaleValue(m.bottom());
}

void TMainViewHost::OnSetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight, int32_t* ABottom) {
    TNativeControl* native = NativeOfView(AView);
    if (!native) return;
    // This is a reference into the native, so a side whose pointer is null keeps its margin. One
    // layout pass at the end covers all changed sides.
    QMargins& m = native->Margins;
    if (ALeft) m.setLeft(ScaleValue(*ALeft));
    if (ATop) m.setTop(ScaleValue(*ATop));
    if (ARight) m.setRight(ScaleValue(*ARight));
    if (ABottom) m.setBottom(ScaleValue(*ABottom));
    Placed(ControlOf(AView));
}

TPoint TMainViewHost::OnClientToParent(TUIView* AView, TUIView* AParent, TPoint APoint) {
    QWidget* control = ControlOf(AView);
    QWidget* parent = ControlOf(AParent);
    // When the conversion cannot be made, the caller gets the point back unchanged and no sign of
    // failure.
    if (!control || !IsWindowed(parent)) return APoint;
    // Going through global coordinates means that AParent need not be the direct parent: any
    // number of levels may lie between the two.
    const QPoint global = control->mapToGlobal(QPoint(ScaleValue(APoint.X), ScaleValue(APoint.Y)));
    const QPoint local = parent->mapFromGlobal(global);
    return TPoint{DescaleValue(local.x()), DescaleValue(local.y())};
}

// ---------------------------------------------------------------------------------------------
// Appearance

QString TMainViewHost::OnGetName(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    return control ? control->objectName() : QString();
}

// No standard exception leaves this method; a refused name becomes an error line. The refusal also
// skips the caption step, so the old name and caption both stay.
void TMainViewHost::OnSetName(TUIView* AView, const QString& AName) {
    try {
        QWidget* control = ControlOf(AView);
        if (control) {
            CheckComponentName(control, AName);
            control->setObjectName(AName);
        }
        // In the designer a page, tab page or dialog without a caption takes its name as one. A
        // caption that differs from the new name is left alone.
        const QString caption = AView->GetCaption();
        IPageDesignerControl* designer = DesignerOf(AView->Implementation());
        if ((caption.isEmpty() || caption == AName) && designer && designer->IsDesignMode() &&
            (dynamic_cast<TPageView*>(control) || IsTabPage(control) || dynamic_cast<TDialogView*>(control)))
            AView->SetCaption(AName);
    } catch (const std::exception& e) {
        // The program's own exceptions carry their text as a QString; from others only the bytes
        // of what() are available, read here as UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&e);
        AddErrorLine(own ? own->Message() : QString::fromUtf8(e.what()));
    }
}

// Each kind of control keeps its caption in a different place, so the kinds are tried in turn. A
// control of none of them, or a null one, is passed over silently.
void TMainViewHost::OnSetCaption(TUIView* AView, const QString& ACaption) {
    QWidget* control = ControlOf(AView);
    if (auto* page = dynamic_cast<TPageView*>(control)) {
        // For a page the caption also governs its tab: an empty caption hides the tab and a later
        // non-empty one brings it back.
        page->SetCaption(ACaption);
        page->SetTabVisible(!ACaption.isEmpty());
        // The window's title names the active page by its caption as it now is.
        if (fOwner && ActivePageView() == AView) fOwner->CaptionUpdate(AView->App(), AView);
    } else if (auto* tab = dynamic_cast<TTabContainerView*>(control)) {
        tab->SetCaption(ACaption);
    } else if (auto* scrollable = dynamic_cast<TScrollableTabContainerView*>(control)) {
        scrollable->SetCaption(ACaption);
    } else if (auto* dialog = dynamic_cast<TDialogView*>(control)) {
        dialog->setWindowTitle(ACaption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ACaption);
    }
}

QString TMainViewHost::OnGetBackground(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (!control) return {};
    // Show-through is reported as Transparent instead of the colour stored underneath, so the
    // value reads back as the script would write it.
    if (IsWindowed(control) && DefaultParentBackground(control)) return ColorToString(TStyleColors::Transparent);
    return ColorToString(ColorOf(control));
}

void TMainViewHost::OnSetBackground(TUIView* AView, const QString& AValue) {
    QWidget* control = ControlOf(AView);
    // These casts accept null, so the test can stand before the null check. The exception is
    // raised before anything is changed.
    if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
        qobject_cast<QDateTimeEdit*>(control))
        throw Exception(QStringLiteral("Background property is not supported for ") + AView->ImplementationClass());
    if (!control) return;
    const TColor color = StringToColor(AValue, ColorOf(control));
    const bool transparent = color == TStyleColors::Transparent;
    // Transparent keeps the window colour for the day the parent stops showing through.
    const TColor kept = transparent ? TStyleColors::Window : color;
    // A control of the host's own (the page designer's page panel) keeps the colour itself.
    if (TNativeControl* native = NativeOfView(AView)) native->Color = kept;
    // Passes the kept colour and not Transparent itself: a panel stores it, and a control without
    // a parent is painted with it.
    FillBackground(control, kept, transparent);
    // The button has a transparent setting of its own besides its palette and must be told in both
    // directions, or it would stay transparent after receiving a colour.
    if (auto* button = dynamic_cast<CalvenorView::TButton*>(control)) button->SetTransparent(transparent);
}

QString TMainViewHost::OnGetForeground(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    return control ? ColorToString(TStyleColors::FromQColor(control->palette().color(control->foregroundRole())))
                   : QString();
}

void TMainViewHost::OnSetForeground(TUIView* AView, const QString& AValue) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    const TColor current = TStyleColors::FromQColor(control->palette().color(control->foregroundRole()));
    const TColor color = StringToColor(AValue, current);
    // Text has nothing to show through to. The refusal is an error line, not an exception, so the
    // calling script goes on with the old colour.
    if (color == TStyleColors::Transparent) {
        AddErrorLine(QStringLiteral("View.foreground property cannot be Transparent"));
        return;
    }
    if (dynamic_cast<::TRichTextEditor*>(control)) {
        AddErrorLine(QStringLiteral("RichTextView.foreground property cannot be changed. It must remain \"Black\""));
        return;
    }
    // The default colour is the style's own text colour.
    const QPalette style = QApplication::palette(control);
    // For the default, each role gets back its own colour from the style, and these may differ
    // from one another; any other colour goes into all three roles alike.
    QPalette colors = control->palette();
    for (const QPalette::ColorRole role : SForegroundRoles)
        colors.setColor(role, color == TStyleColors::Default ? style.color(role) : TStyleColors::ToQColor(color));
    control->setPalette(colors);
}

void TMainViewHost::OnGetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                              bool* AUnderline, bool* AStrikeout) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    const QFont font = control->font();
    if (AName) *AName = font.family();
    // QFontInfo gives the point size of the font really in use. QFont::pointSize would be -1 for a
    // font whose size was set in pixels.
    if (ASize) *ASize = QFontInfo(font).pointSize();
    if (ABold) *ABold = font.bold();
    if (AItalic) *AItalic = font.italic();
    if (AUnderline) *AUnderline = font.underline();
    if (AStrikeout) *AStrikeout = font.strikeOut();
}

// A null pointer means "leave this attribute". For an empty name the control's font is reset first
// and only then read again, so that the other attributes given are laid over the inherited font
// and not over the old one.
void TMainViewHost::OnSetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic,
                              bool* AUnderline, bool* AStrikeout) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    // An empty name: the parent's font (a font without resolved entries inherits everything).
    if (AName && AName->isEmpty()) control->setFont(QFont());
    QFont font = control->font();
    if (AName && !AName->isEmpty()) font.setFamily(*AName);
    // Qt requires a point size above zero; zero or less is ignored and the present size stays.
    if (ASize && *ASize > 0) font.setPointSize(*ASize);
    if (ABold) font.setBold(*ABold);
    if (AItalic) font.setItalic(*AItalic);
    if (AUnderline) font.setUnderline(*AUnderline);
    if (AStrikeout) font.setStrikeOut(*AStrikeout);
    // A call that only cleared the name is finished after the reset, as there is no attribute left
    // to add to the inherited font.
    if (AName && AName->isEmpty() && !ASize && !ABold && !AItalic && !AUnderline && !AStrikeout) return;
    control->setFont(font);
}

TSize TMainViewHost::OnGetTextExtent(TUIView* AView, const QString& AText, TUIFont* AFont) {
    // The font passed in wins over the view's own. With neither, the text is measured in the
    // application's default font, so a null view is allowed here.
    TUIFont* source = AFont ? AFont : (AView ? AView->GetFont() : nullptr);
    QFont font;
    if (source) {
        font.setFamily(source->GetName());
        if (source->GetSize() > 0) font.setPointSize(source->GetSize());
        TUIFontStyle* style = source->GetStyle();
        font.setBold(style->GetBold());
        font.setItalic(style->GetItalic());
        font.setUnderline(style->GetUnderline());
        font.setStrikeOut(style->GetStrikeout());
    }
    const QFontMetrics metrics(font);
    // The height belongs to the font and not to the text: an empty string has zero width but still
    // a full line's height.
    return TSize{DescaleValue(metrics.horizontalAdvance(AText)), DescaleValue(metrics.height())};
}

int32_t TMainViewHost::OnGetCharWidth(TUIView* AView) {
    // The font is remembered between calls and shared with OnGetCharHeight. A call without a
    // control therefore measures in the font of the last control asked about by either method.
    if (QWidget* control = ControlOf(AView)) fCalcHelperFont = control->font();
    return DescaleValue(QFontMetrics(fCalcHelperFont).horizontalAdvance(QStringLiteral("0")));
}

int32_t TMainViewHost::OnGetCharHeight(TUIView* AView) {
    if (QWidget* control = ControlOf(AView)) fCalcHelperFont = control->font();
    return DescaleValue(QFontMetrics(fCalcHelperFont).size(Qt::TextSingleLine, QStringLiteral("Üq")).height());
}

int32_t TMainViewHost::OnGetCursor(TUIView* AView) {
    // A null view stands for the whole screen, for reading here and for setting below.
    if (!AView) return fScreenCursor;
    TNativeControl* native = NativeOfView(AView);
    return native ? native->Cursor : 0;
}

void TMainViewHost::OnSetCursor(TUIView* AView, int32_t ACursor) {
    TNativeControl* native = NativeOfView(AView);
    if (QWidget* control = ControlOf(AView); control && native) {
        native->Cursor = ACursor;
        // Zero removes the control's own cursor, so it shows its parent's again; an explicit arrow
        // would cover that one. The number itself is kept on the native for OnGetCursor.
        if (ACursor == 0)
            control->unsetCursor();
        else
            control->setCursor(CursorShape(ACursor));
        return;
    }
    // The screen's cursor: one override of ours over the whole program while it is not the default.
    if (fScreenCursor != 0 && ACursor == 0) QGuiApplication::restoreOverrideCursor();
    // Qt stacks override cursors, so exactly one entry may be ours. Going 0, -11, -21, 0 pushes,
    // replaces and then pops; pushing twice would leave an override behind after the return to 0.
    if (fScreenCursor != 0 && ACursor != 0) QGuiApplication::changeOverrideCursor(CursorShape(ACursor));
    if (fScreenCursor == 0 && ACursor != 0) QGuiApplication::setOverrideCursor(CursorShape(ACursor));
    // Updated last, because the three tests above compare against the previous value.
    fScreenCursor = ACursor;
}

void TMainViewHost::OnSetTabStop(TUIView* AView, bool AValue) {
    QWidget* control = ControlOf(AView);
    if (!IsWindowed(control)) return;
    const Qt::FocusPolicy policy = control->focusPolicy();
    // Only the Tab bit changes, so a control that also takes the focus by a mouse click goes on
    // doing so.
    control->setFocusPolicy(AValue ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                   : Qt::FocusPolicy(policy & ~Qt::TabFocus));
}

int32_t TMainViewHost::OnGetTabOrder(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (!IsWindowed(control)) return -1;
    // The position is counted among the listed siblings from zero; a control that is not in the
    // list gives -1, the same as one that is not windowed.
    return int16_t(TabList(control->parentWidget()).indexOf(control));
}

void TMainViewHost::OnSetTabOrder(TUIView* AView, int32_t AValue) {
    QWidget* control = ControlOf(AView);
    if (!IsWindowed(control)) return;
    QList<QWidget*> list = TabList(control->parentWidget());
    const qsizetype current = list.indexOf(control);
    if (current < 0) return;
    // The target is clamped to the list. In A, B, C, D, moving D to 1 gives A, D, B, C, and a
    // target of 9 means the last place. The check above guarantees a list that is not empty, which
    // the clamp needs.
    list.move(current, std::clamp<qsizetype>(AValue, 0, list.size() - 1));
    // Every key is renumbered from 0 without gaps, so the next TabList returns just this order. Qt
    // is told in pairs from the front, as each call places a widget behind the one before it.
    for (qsizetype i = 0; i < list.size(); ++i) {
        NativeOf(dynamic_cast<TObject*>(list[i]))->TabKey = i;
        if (i > 0) QWidget::setTabOrder(list[i - 1], list[i]);
    }
}

void TMainViewHost::OnSetVisible(TUIView* AView, bool AValue) {
    QWidget* control = ControlOf(AView);
    // The refusals apply to scripts using a live view. While a view is being destroyed its
    // visibility may change without an exception.
    if (!AView->Destroying()) {
        if (dynamic_cast<TDialogView*>(control))
            throw Exception(QStringLiteral("Use DialogView.show/hide() instead of DialogView.visible = true/false!"));
        if (dynamic_cast<TPageView*>(control))
            throw Exception(QStringLiteral("Use PageView.show/hide() instead of PageView.visible = true/false!"));
    }
    // In design mode a request to hide is ignored, so that the control stays on the designer where
    // it can be selected; a request to show still passes.
    IPageDesignerControl* designer = DesignerOf(AView->Implementation());
    if (!control || (!AValue && designer && designer->IsDesignMode())) return;
    control->setVisible(AValue);
}

void TMainViewHost::OnSetEnabled(TUIView* AView, bool AValue) {
    if (QWidget* control = ControlOf(AView)) control->setEnabled(AValue);
}

QString TMainViewHost::OnGetHint(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    return control ? control->toolTip() : QString();
}

void TMainViewHost::OnSetHint(TUIView* AView, const QString& AValue) {
    // Qt shows a control's tool tip whenever it has one.
    if (QWidget* control = ControlOf(AView)) control->setToolTip(AValue);
}

void TMainViewHost::OnSetBorder(TUIView* AView, bool AValue) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    // A picture is drawn without a frame of its own.
    if (dynamic_cast<TImage*>(control)) throw Exception(SNoBorder);
    // The order of the tests matters. Controls with a border switch of their own come first, and
    // the plain text edit comes before the general frame case, because it is itself a QFrame and
    // would otherwise get a box instead of the styled panel.
    if (auto* panel = dynamic_cast<TVisualPanel*>(control))
        panel->SetShowBorder(AValue);
    else if (auto* visual = dynamic_cast<TVisualControl*>(control))
        visual->SetShowBorder(AValue);
    else if (auto* scrollable = dynamic_cast<TScrollableVisualPanel*>(control))
        scrollable->SetShowBorder(AValue);
    else if (auto* mask = dynamic_cast<::TAttributesMask*>(control))
        mask->SetShowBorder(AValue);
    else if (auto* editor = dynamic_cast<::TQueryEditor*>(control))
        editor->SetShowBorder(AValue);
    else if (auto* group = dynamic_cast<TRadioGroupView*>(control))
        group->setFlat(!AValue);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setFrame(AValue);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        memo->setFrameShape(AValue ? QFrame::StyledPanel : QFrame::NoFrame);
    else if (!IsWindowed(control))
        throw Exception(SNoBorder);
    else if (auto* frame = qobject_cast<QFrame*>(control)) {
        // Reached only by windowed frames; one that is not windowed has already raised the
        // exception above. A windowed control of none of these kinds is left as it is, without an
        // error.
        frame->setFrameShape(AValue ? QFrame::Box : QFrame::NoFrame);
        frame->setLineWidth(AValue ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Showing, closing, capturing

TVariant TMainViewHost::OnShow(TUIView* AView, const QStringList& AButtons, TViewCloseCallback ACallback) {
    // Only a dialog with a callback is modal: the call then returns after the dialog has closed,
    // with its result. In every other case it returns at once with an empty value and the callback
    // is not called, only warned about.
    QWidget* control = ControlOf(AView);
    if (!control) return {};
    if (auto* page = dynamic_cast<TPageView*>(control)) {
        // The page is made the active one before it is shown, so that it appears as the current
        // page of its page control.
        fPageControl->SetActivePage(page);
        page->show();
        if (ACallback)
            AddWarningLine(QStringLiteral("Use PageView.show() instead of showModal(). Method showModal() is reserved "
                                          "for DialogView."));
        return {};
    }
    if (auto* dialog = dynamic_cast<TDialogView*>(control)) {
        dialog->Buttons(AButtons);
        if (!ACallback) {
            // A window the user asked for takes the keys: Escape and Tab reach it at once.
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
            return {};
        }
        // The view outlives a close asked for inside the loop; its UI reference goes on every path.
        AView->AddRefUI();
        const TScopeGuard release([AView] { AView->ReleaseUI(); });
        // The result is read only after the modal call returns. The callback runs before the guard
        // lets go of the view, so it can still use it.
        dialog->ShowModal();
        TVariant result = dialog->Result();
        ACallback(result);
        return result;
    }
    // An ordinary control takes part in its parent's alignment, so the layout runs again once it
    // is visible.
    control->setVisible(true);
    Placed(control);
    if (ACallback)
        AddWarningLine(QStringLiteral("Use %1.show() instead of showModal(). Method showModal() is reserved for "
                                      "DialogView.")
                           .arg(AView->ImplementationClass()));
    return {};
}

void TMainViewHost::OnHide(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    if (!control) return;
    // A modal dialog has someone waiting for its result, and hiding would supply none; OnClose is
    // the way that passes one on.
    if (auto* dialog = dynamic_cast<TDialogView*>(control); dialog && dialog->Modal())
        throw Exception(QStringLiteral("Cannot use DialogView.hide() method on a modal DialogView. Use "
                                       "DialogView.close() instead!"));
    control->hide();
}

void TMainViewHost::OnClose(TUIView* AView, const TVariant& AResult, bool& ADestroy, TViewCloseCallback ACallback) {
    auto* dialog = dynamic_cast<TDialogView*>(AView ? AView->Implementation() : nullptr);
    // Nothing waits on a dialog that is not modal, or on any other view, so the callback runs at
    // once and ADestroy keeps the caller's value.
    if (!dialog || !dialog->Modal()) {
        if (ACallback) ACallback(AResult);
        return;
    }
    // The loop ends behind the current event, so that the script asking for the close returns
    // first; the dialog's own reference keeps it until then.
    ADestroy = false;
    dialog->_AddRef();
    // The result and the callback are captured by value because the arguments are gone when the
    // queued call runs. Close has to come before _Release, which may give up the last reference to
    // the dialog.
    TMainThread::Queue([dialog, AResult, ACallback = std::move(ACallback)] {
        dialog->Close(AResult);
        dialog->_Release();
        if (ACallback) ACallback(AResult);
    });
}

uint64_t TMainViewHost::OnGetHWND(TUIView* AView) {
    QWidget* control = ControlOf(AView);
    // Asking for winId makes Qt create a native window if the widget has none yet. A control that
    // is not windowed gives all bits set, not zero.
    return IsWindowed(control) ? uint64_t(control->winId()) : ~uint64_t(0);
}

TVariant TMainViewHost::OnScreenshot(TUIView* AView) {
    // A host view takes the picture itself and is asked first; other windowed controls are
    // captured from their widget, and the rest give an empty value.
    if (auto* host = dynamic_cast<THostView*>(AView ? AView->Implementation() : nullptr)) return host->Screenshot();
    QWidget* control = ControlOf(AView);
    if (!IsWindowed(control)) return {};
    return _CaptureWindow(control);
}

TVariant TMainViewHost::_CaptureWindow(QWidget* AWindow) {
    // The frame of a top-level window is the window manager's: the window's own pixels are what
    // can be had. Qt's bitmap writer keeps 24 bits; the file here has the screen's 32.
    const QImage image = AWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
    // The pixels start behind a 14-byte file header and a 40-byte information header, at 54. With
    // four bytes to a pixel each row is already a multiple of four, so no padding is needed: 100
    // by 50 pixels take 20000 bytes and the file 20054.
    const uint32_t pixels = width * height * 4, offset = 14 + 40;
    QByteArray bytes;
    bytes.reserve(qsizetype(offset) + qsizetype(pixels));
    // Writes the lowest byte first, as the bitmap format requires, whatever the machine's own
    // order: 54 in four bytes becomes 36 00 00 00 in hexadecimal.
    const auto put = [&bytes](uint32_t AValue, int ASize) {
        for (int i = 0; i < ASize; ++i)
            bytes.append(char((AValue >> (8 * i)) & 0xFF));
    };
    bytes.append("BM", 2);
    put(offset + pixels, 4);
    put(0, 4);
    put(offset, 4);
    // The information header: bottom-up rows, one plane, 32 bits, no compression.
    put(40, 4);
    // The order and widths of these fields are fixed by the format and must add up to the 40 bytes
    // announced just before. The positive height is what declares the rows bottom-up, so it
    // belongs together with the loop below that starts at the last row.
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(pixels, 4);
    put(3780, 4);
    put(3780, 4);
    put(0, 4);
    put(0, 4);
    // Format_RGB32 rows are 0xFFRRGGBB words, little-endian: blue, green, red, then the pad byte.
    for (int y = int(height) - 1; y >= 0; --y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(width) * 4);
    return TVarUtils::BytesToVariantArray(bytes);
}
