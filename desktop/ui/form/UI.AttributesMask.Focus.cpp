// The record form's focus: focusing a place and what it brings to front, the script property
// "focused", the containers the design operations add to, the directional searches, the tab order,
// processing a hit, hyperlinks, pages and expansion, scrolling the focused row into view, the
// focus commands and the mandatory check.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Launcher.h"

#include "Client/model/Client.UIObject.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Common/Common.Utils.h"

#include <QCheckBox>
#include <QScrollBar>

#include <algorithm>

using TView = TAttributesMask_BaseView;
using TRect = TAttributesMaskRect;

// Keyboard moves search the laid-out tree with thin probe lines or walk the sheets and expansion.
// Changes of the focused view end in FocusView, which closes the editor, brings sheet pages to
// front, clamps the hit test, scrolls through RowNavigate and then calls the handlers. FocusedInfo
// is the shared state: searches start from its hit area, and the hit actions work on its view.
// Bounds already have the scroll position taken off, so hit areas are adjusted again after a
// scroll.
inline constexpr const char* SFocusedKind =
    "AttributeView.Selected can be Attribute or data class field object!";

namespace {

// What a view stands for in events and in "focused": its data attribute, else its layout.
IUIAttribute* AttributeOf(TView* AView) {
    if (!AView) return nullptr;
    return AView->Attribute() ? AView->Attribute() : AView->Layout();
}

// An empty value removes the focus: null, unassigned, an empty text, a date of 0 or of no date.
bool IsEmptyFocusValue(const TVariant& AValue) {
    if (AValue.IsNull() || AValue.IsEmpty()) return true;
    if (AValue.IsString()) return AValue.AsString().isEmpty();
    return VarIsNullOrZeroDate(AValue);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Focusing

void TAttributesMask::FocusView(TView* AView, int32_t AHitTest, bool AClearPrevious) {
    // Once fWasError is set the focus stays where it is; the focus commands further down test the
    // flag too.
    if (fWasError) return;
    TView* previous = FocusedInfo.View;
    // The editor of the row that loses the focus goes first; one that keeps its input stays.
    if (previous && previous != AView && ActiveValueEditor() && !ValueEditorHide(true)) return;
    // MoveToFound passes false, because it has already copied the details of the new place into
    // FocusedInfo and clearing would lose them.
    if (AClearPrevious) {
        HotTrack.Clear();
        FocusedInfo.Clear();
    }
    FocusedInfo.View = AView;
    if (AView) {
        // Every sheet above shows the page on the path down to the view.
        const TRef<TView> keep(AView);
        // Climbs to the root and makes each sheet on the way show the child the climb came from:
        // for a field in a panel on the second page, child is that page when parent is the sheet.
        // FocusedInfo.View is set again after the loop, so the requested view wins whatever a page
        // change does.
        for (TView* child = AView; TView* parent = child->Parent(); child = parent)
            if (parent->IsSheetView()) parent->AsSheetView()->SetActivePage(child);
        FocusedInfo.View = AView;
        int32_t hitTest = AHitTest;
        // Callers pass 0 to get the first place. With a range of 2 to 5, 0 becomes 2 and 9 becomes
        // 5. The upper limit is applied last, so it wins.
        if (hitTest < AView->MinFocusableHitTest()) hitTest = AView->MinFocusableHitTest();
        if (hitTest > AView->MaxHitTest()) hitTest = AView->MaxHitTest();
        RowNavigate(hitTest);
    }
    fView->CalcFocusRect();
    viewport()->update();
    // "focused" is rebuilt from the view itself, so the raw value SetFocused stored is replaced by
    // the attribute or layout object, by a field's name, or by unassigned.
    fFocused = TVariant();
    if (IUIAttribute* attribute = AttributeOf(AView))
        fFocused = UIScript::VariantOf(dynamic_cast<Tv8Object*>(attribute));
    else if (AView && AView->IsFieldView())
        // A field without a script name is named by its field name.
        fFocused = TVariant(AView->AsFieldView()->FieldJSName().isEmpty() ? AView->AsFieldView()->FieldName()
                                                                          : AView->AsFieldView()->FieldJSName());
    // The handlers run last, when FocusedInfo, fFocused and the focus rectangle already describe
    // the new view. A move between two places of one view raises no event.
    if (AView != previous && fDisableOnFocusView == 0) DoFocusView(AView);
}

void TAttributesMask::SetFocusedView(TView* AView) {
    FocusView(AView, AView ? AView->MinFocusableHitTest() : 0, true);
}

// The root is reported to OnFocusView as null. Then either the record handler or, without a
// record, the attribute handler may run, not both. The name stays empty unless a field view has a
// field behind it.
void TAttributesMask::DoFocusView(TView* AView) {
    if (fIsDestroying) return;
    if (OnFocusView) OnFocusView(this, AView == fRoot.get() ? nullptr : AView);
    IUIAttribute* attribute = AttributeOf(AView);
    auto* field = AView && AView->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(AView) : nullptr;
    const QString name = field && field->Field() ? field->FieldName() : QString();
    if (fRecord) {
        if (OnRecordFocusView) OnRecordFocusView(this, fRecord, attribute, name);
    } else if (fAttributes) {
        if (OnAttributeFocusView) OnAttributeFocusView(this, fAttributes.get(), attribute, name);
    }
}

void TAttributesMask::SetHighlightedView(TView* AView) {
    fHighlightedView = AView;
    viewport()->update();
}

namespace {

// Views before sub-views, depth first; a visible field view of another name hides what is below it.
TView* FindFieldToFocus(TView* AView, const QString& AName) {
    // List 0 holds the views and list 1 the sub-views. A hidden field view cannot match, but what
    // lies below it is still searched.
    for (int32_t list = 0; list < 2; ++list) {
        const int32_t count = list == 0 ? AView->ViewCount() : AView->SubViewCount();
        for (int32_t i = 0; i < count; ++i) {
            TView* child = list == 0 ? AView->GetView(i) : AView->GetSubView(i);
            if (child->IsFieldView() && child->GetVisible()) {
                if (child->AsFieldView()->FieldName().compare(AName, Qt::CaseInsensitive) == 0) return child;
                continue;
            }
            if (TView* found = FindFieldToFocus(child, AName)) return found;
        }
    }
    return nullptr;
}

} // namespace

// A name that finds no view leaves the focus alone.
void TAttributesMask::FocusField(const QString& AName) {
    if (TView* view = FindFieldToFocus(fRoot.get(), AName)) FocusView(view, 0, true);
}

void TAttributesMask::FocusFirstFocusable() {
    if (TView* view = fRoot->GetFirstFocusableView()) FocusView(view, 0, true);
}

void TAttributesMask::FocusLastFocusable() {
    if (TView* view = fRoot->GetLastFocusableView()) FocusView(view, 0, true);
}

bool TAttributesMask::IsFocusedLastFocusable() {
    return FocusedInfo.View && FocusedInfo.View == fRoot->GetLastFocusableView();
}

// Looks up the view for an attribute, a class field or a name and carries the current hit test
// over, so a focused value leads to the value of the new view where its range allows. Something
// that is not found leaves the focus in place; a value of any other kind throws.
void TAttributesMask::SetFocused(const TVariant& AValue) {
    fFocused = AValue;
    const int32_t hitTest = FocusedInfo.HitTest;
    Tv8Object* object = UIScript::ObjectOf(AValue);
    TView* found = nullptr;
    if (auto* attribute = dynamic_cast<IUIAttribute*>(object)) {
        found = fRoot->Find(attribute);
    } else if (auto* field = dynamic_cast<TClassFieldJS*>(object)) {
        found = fRoot->Find(field->Field());
    } else if (AValue.IsString() && !AValue.AsString().isEmpty()) {
        // An empty text fails this branch's condition and reaches the test for empty values, where
        // it removes the focus.
        found = fRoot->Find(AValue.AsString());
    } else if (IsEmptyFocusValue(AValue)) {
        // Nothing is focused now, and "focused" reads unassigned.
        FocusView(nullptr, hitTest, true);
        return;
    } else {
        throw Exception(QString::fromLatin1(SFocusedKind));
    }
    if (!found) return;
    FocusView(found, hitTest, true);
}

namespace {

// A sheet stands for its active page; one without an active page is passed over and the climb goes
// on. A null start gives the root.
TView* ContainerFrom(TView* AStart, TView* ARoot) {
    for (TView* view = AStart; view; view = view->Parent()) {
        if (view->IsSheetView()) {
            if (TView* page = view->AsSheetView()->ActivePage()) return page;
            continue;
        }
        if (view->IsPanelView() || view->IsHSplitView()) return view;
    }
    return ARoot;
}

} // namespace

TView* TAttributesMask::FocusedContainerView() const {
    return ContainerFrom(FocusedInfo.View ? FocusedInfo.View : fRoot.get(), fRoot.get());
}

// Starts one level higher than FocusedContainerView: with a panel focused, that one gives the
// panel itself and this one the container around it.
TView* TAttributesMask::FocusedParentContainerView() const {
    return ContainerFrom(FocusedInfo.View ? FocusedInfo.View->Parent() : fRoot.get(), fRoot.get());
}

// ---------------------------------------------------------------------------------------------
// Directional searches

bool TAttributesMask::ProbeCandidate(const TRect& ALine, const TAttributesMaskHitTestInfo& ACurrent,
                                     TAttributesMaskHitTestInfo& ANext, bool ASideways) {
    // ANext is written only when the place is accepted, so a refused probe leaves the caller's
    // value as it was.
    TAttributesMaskHitTestInfo probe;
    fView->GetHitTestInfo({}, ALine, false, probe);
    TView* view = probe.View;
    if (!view || probe.HitTest == 0 || probe.HitTest == htSplitSizing || probe.HitTest == htSheetStrip)
        return false;
    bool accepted;
    // Sideways, another place in the same view counts only with a different hit test inside the
    // focusable range. Up and down, a different hit test also counts when the probe itself reports
    // that it can take the focus.
    if (ASideways)
        accepted = view->CanFocus() &&
                   (view != ACurrent.View ||
                    (probe.HitTest != ACurrent.HitTest && probe.HitTest >= view->MinFocusableHitTest() &&
                     probe.HitTest <= view->MaxFocusableHitTest()));
    else
        accepted = (view->CanFocus() && view != ACurrent.View) ||
                   (probe.HitTest != ACurrent.HitTest && probe.CanFocus);
    if (accepted) ANext = probe;
    return accepted;
}

namespace {

// An area without width would give a line that covers nothing, so 40 to 40 becomes 40 to 41.
TRect HorizontalLine(int32_t ALeft, int32_t ARight, int32_t AY) {
    TRect line(ALeft, AY, ARight, AY);
    if (line.Width() == 0) line.Right = line.Left + 1;
    return line;
}

} // namespace

bool TAttributesMask::GetNextDownFocusable(const TAttributesMaskHitTestInfo& ACurrent,
                                           TAttributesMaskHitTestInfo& ANext, bool APage) {
    // A page down shifts the area by the visible height and searches upwards from there, which
    // finds the nearest place above that point. For an area from 100 to 120 and a height of 400
    // the search starts at 500. Passing false for APage keeps the two methods from calling each
    // other endlessly.
    if (APage) {
        TAttributesMaskHitTestInfo shifted = ACurrent;
        shifted.HitArea.Offset(0, InnerClientBounds().Height());
        return GetNextUpFocusable(shifted, ANext, false);
    }
    const TRect area = ACurrent.HitArea;
    const TRect root = fRoot->ExtBounds();
    // What lies beside the current place in its row is not "down".
    const TRect band(root.Left, area.Top, root.Right, area.Bottom);
    // The first pass looks only below the width of the current place, so the focus keeps its
    // column if it can; the second uses the full width of the root.
    for (const bool columns : {true, false}) {
        TRect line = columns ? HorizontalLine(area.Left, area.Right, area.Bottom)
                             : HorizontalLine(root.Left, root.Right, area.Bottom);
        for (; line.Top < root.Bottom; line.Offset(0, 10)) {
            TAttributesMaskHitTestInfo found;
            if (ProbeCandidate(line, ACurrent, found, false) && !found.HitArea.Intersects(band)) {
                ANext = found;
                return true;
            }
        }
    }
    return false;
}

bool TAttributesMask::GetNextUpFocusable(const TAttributesMaskHitTestInfo& ACurrent,
                                         TAttributesMaskHitTestInfo& ANext, bool APage) {
    // The mirror of a page down: an area from 500 to 520 with a height of 400 starts the downward
    // search at 120.
    if (APage) {
        TAttributesMaskHitTestInfo shifted = ACurrent;
        shifted.HitArea.Offset(0, -InnerClientBounds().Height());
        return GetNextDownFocusable(shifted, ANext, false);
    }
    const TRect area = ACurrent.HitArea;
    const TRect root = fRoot->ExtBounds();
    // The step is at least 1, because a line moved by 0 would keep the loop running for ever.
    const int32_t step = std::max(1, fView->CharHeight());
    for (const bool columns : {true, false}) {
        TRect line = columns ? HorizontalLine(area.Left, area.Right, area.Top)
                             : HorizontalLine(root.Left, root.Right, area.Top);
        for (; line.Top > root.Top; line.Offset(0, -step))
            if (ProbeCandidate(line, ACurrent, ANext, false)) return true;
    }
    return false;
}

// The line spans the height of the current place and starts at its edge on the side of the move.
// Only places sharing some of that height are found; there is no wider second pass as there is for
// up and down.
bool TAttributesMask::GetNextSidewaysFocusable(const TAttributesMaskHitTestInfo& ACurrent,
                                               TAttributesMaskHitTestInfo& ANext, bool ARight) {
    const TRect area = ACurrent.HitArea;
    const TRect root = fRoot->ExtBounds();
    const int32_t step = std::max(1, fView->CharWidth());
    const int32_t x = ARight ? area.Right : area.Left;
    for (TRect line(x, area.Top, x, area.Bottom); ARight ? line.Right < root.Right : line.Left > root.Left;
         line.Offset(ARight ? step : -step, 0))
        if (ProbeCandidate(line, ACurrent, ANext, true)) return true;
    return false;
}

bool TAttributesMask::GetNextLeftFocusable(const TAttributesMaskHitTestInfo& ACurrent,
                                           TAttributesMaskHitTestInfo& ANext) {
    return GetNextSidewaysFocusable(ACurrent, ANext, false);
}

bool TAttributesMask::GetNextRightFocusable(const TAttributesMaskHitTestInfo& ACurrent,
                                            TAttributesMaskHitTestInfo& ANext) {
    return GetNextSidewaysFocusable(ACurrent, ANext, true);
}

// ---------------------------------------------------------------------------------------------
// Tab order

namespace {

// Sorts by top, then by left. Views at top 40 left 0, top 10 left 200 and top 10 left 5 come out
// as the third, the second, the first. Tops must be equal to count as one row, and views at the
// same position keep their tree order.
std::vector<TView*> InReadingOrder(TView* AParent, bool ASubViews) {
    std::vector<TView*> level;
    const int32_t count = ASubViews ? AParent->SubViewCount() : AParent->ViewCount();
    level.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        level.push_back(ASubViews ? AParent->GetSubView(i) : AParent->GetView(i));
    std::stable_sort(level.begin(), level.end(), [](TView* a, TView* b) {
        if (a->Bounds().Top != b->Bounds().Top) return a->Bounds().Top < b->Bounds().Top;
        return a->Bounds().Left < b->Bounds().Left;
    });
    return level;
}

} // namespace

// A view comes before what is nested in it, and its sub-views follow only if it is expanded.
// Hidden and disabled views are listed too; GetNextInTabOrderList skips them at the time of the
// move.
void TAttributesMask::AppendTabOrder(TView* AParent, bool ASubViews) {
    for (TView* view : InReadingOrder(AParent, ASubViews)) {
        if (view->CanFocus()) fTabOrderList->push_back(view);
        AppendTabOrder(view, false);
        if (view->GetExpanded()) AppendTabOrder(view, true);
    }
}

// Built on first use and kept while fTabOrderList is set. It holds plain pointers in the order of
// that moment, so a change to the tree, the positions or the expansion needs the list dropped
// first.
const std::vector<TView*>& TAttributesMask::TabOrderList() {
    if (!fTabOrderList) {
        fTabOrderList = std::make_unique<std::vector<TView*>>();
        AppendTabOrder(fRoot.get(), false);
    }
    return *fTabOrderList;
}

// The order does not wrap: past either end, and for a view that is not listed, the result is null.
TView* TAttributesMask::GetNextInTabOrderList(TView* AView, bool ABackwards) {
    const std::vector<TView*>& list = TabOrderList();
    const auto at = std::find(list.begin(), list.end(), AView);
    if (at == list.end()) return nullptr;
    const auto usable = [](TView* AOther) {
        return AOther->EffectiveVisible() && AOther->EffectiveEnabled();
    };
    if (ABackwards) {
        // A reverse iterator made from "at" refers to the element before it, so in A, B, C the
        // search back from B begins at A.
        const auto before = std::find_if(std::make_reverse_iterator(at), list.rend(), usable);
        return before == list.rend() ? nullptr : *before;
    }
    const auto after = std::find_if(std::next(at), list.end(), usable);
    return after == list.end() ? nullptr : *after;
}

// ---------------------------------------------------------------------------------------------
// Hits

bool TAttributesMask::ProcessHitTest(TAttributesMaskHitTestInfo& AInfo, bool AByMouse) {
        // The actions work on the focused view, not on AInfo.View, so the focus must already be on
        // the hit when this is called.
        TView* focused = FocusedInfo.View;
    switch (AInfo.HitTest) {
    case htExpandButton:
        DoExpand();
        return false;
    case htSheetTab:
        if (AInfo.DoubleClick)
            DoPageChangeCaption();
        else
            DoActivatePage();
        return false;
    case htPanelCaption:
        if (AInfo.DoubleClick) DoPanelChangeCaption();
        return false;
    case htSpace:
        if (AInfo.DoubleClick) DoSpaceRename();
        return false;
    case htFieldLabel:
        // A double click, or the space bar, picks another field for the row.
        if (AInfo.DoubleClick || !AByMouse) DoSelectField();
        return false;
    case htButtonView:
        if (!focused || !focused->IsButtonView()) return false;
        focused->AsButtonView()->DoClick();
        return true;
    case htFieldValue: {
        if (fIsDesigner) {
            if (AInfo.DoubleClick) DoSelectField();
            return true;
        }
        if (!focused || !focused->IsFieldView()) return false;
        ValueEditorShow(AByMouse ? TAttributesMaskActivateEditKind::aveMouse : TAttributesMaskActivateEditKind::aveEnter,
                        QChar());
        QWidget* editor = ActiveValueEditor();
        // Any other editor stays open for input; only a check box is finished within the same hit.
        if (!editor || !qobject_cast<QCheckBox*>(editor)) return false;
        // A check box toggles at once; by mouse only on its mark.
        if (!AByMouse || InCheckBoxMark(editor, AInfo.Mouse)) ToggleCheckBox(editor);
        // The toggle may already have closed or replaced the editor, so it is hidden only while it
        // is still the active one.
        if (ActiveValueEditor() == editor) ValueEditorHide(true);
        SetSmartFocus();
        return true;
    }
    default:
        break;
    }
    if (!IsButtonHitTest(AInfo.HitTest) || !focused) return false;
    const std::vector<TAttributesMask_ButtonInfo*> buttons = focused->VisibleButtons();
    // A negative index turns into a huge unsigned number, so the bounds test below refuses it as
    // well.
    const size_t index = size_t(ButtonIndexFromHitTest(AInfo.HitTest));
    if (index < buttons.size() && buttons[index]->Visible()) buttons[index]->DoClick();
    return true;
}

// Opens the value only for a read-only hyperlink field that holds a text; on an editable field it
// does nothing.
void TAttributesMask::HavigateHyperlink(const TAttributesMaskHitTestInfo& AInfo) {
    if (!AInfo.View || !AInfo.View->IsFieldView() || AInfo.HitTest != htFieldValue) return;
    TAttributesMask_FieldView* field = AInfo.View->AsFieldView();
    if (field->FieldDataType() != dtHyperLink || !field->ReadOnly() || !field->Value().IsString()) return;
    UILauncher::OpenUrl(field->Value().AsString());
}

// A single click needs Ctrl to follow the link, a double click does not.
void TAttributesMask::ProcessValueClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo) {
    if (AButton == Qt::LeftButton && AInfo.Shift.testFlag(Qt::ControlModifier)) HavigateHyperlink(AInfo);
}

void TAttributesMask::ProcessValueDblClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo) {
    if (AButton == Qt::LeftButton) HavigateHyperlink(AInfo);
}

// Of 3 pages, ACycle turns -1 into 2 and 3 into 0; without it such an index changes nothing. A
// sheet without pages fails the range check either way.
void TAttributesMask::ActivatePage(TAttributesMask_SheetView* ASheet, int32_t AIndex, bool ACycle) {
    if (!ASheet) return;
    int32_t index = AIndex;
    if (ACycle) {
        if (index < 0)
            index = ASheet->PageCount() - 1;
        else if (index >= ASheet->PageCount())
            index = 0;
    }
    if (index < 0 || index >= ASheet->PageCount()) return;
    FocusedInfo.PageCount = ASheet->PageCount();
    FocusedInfo.ActivePageIndex = index;
    ASheet->SetActivePageIndex(index);
}

// Takes the page index held in FocusedInfo, where a negative one means no page. The focused view
// may be the sheet or something inside it.
void TAttributesMask::DoActivatePage() {
    TView* focused = FocusedInfo.View;
    if (!focused || FocusedInfo.ActivePageIndex < 0) return;
    TAttributesMask_SheetView* sheet =
        focused->IsSheetView() ? focused->AsSheetView() : focused->ParentSheet();
    if (sheet) sheet->SetActivePageIndex(FocusedInfo.ActivePageIndex);
}

void TAttributesMask::DoExpand() {
    if (TView* focused = FocusedInfo.View; focused && focused->Expandable())
        focused->SetExpanded(!focused->GetExpanded());
}

// ---------------------------------------------------------------------------------------------
// Scrolling and the focused row

void TAttributesMask::SetScrollPosX(int32_t AValue) {
    // The maximum with 0 is applied last, so content narrower than the window, with its negative
    // limit, ends at 0. A width of 500 in a window of 300 allows 0 to 201.
    const int32_t value =
        std::max(0, std::min(AValue, fView->MaxViewWidth() - InnerClientBounds().Width() + 1));
    if (value == fScrollPosX) return;
    fScrollPosX = value;
    UpdateDisplay();
}

void TAttributesMask::SetScrollPosY(int32_t AValue) {
    const int32_t value =
        std::max(0, std::min(AValue, fRoot->ExtBounds().Height() - InnerClientBounds().Height()));
    if (value == fScrollPosY) return;
    fScrollPosY = value;
    {
        // With the signals blocked, setting the bar does not come back as another scroll.
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(value);
    }
    UpdateDisplay();
}

void TAttributesMask::InitScrollBarsParameters() {
    QScrollBar* bar = verticalScrollBar();
    const int32_t rowHeight = fView->ViewHeight();
    const int32_t height = fRoot->ExtBounds().Height();
    const int32_t page = InnerClientBounds().Height();
    const bool needed = rowHeight != 0 && height != 0 && height > page;
    if (!needed) {
        fScrollPosY = 0;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    // Content that shrank pulls the position back: from 500, with a height of 700 and a page of
    // 400, it becomes 300.
    fScrollPosY = std::min(fScrollPosY, height - page);
    const QSignalBlocker block(bar);
    // The range goes before the value, because the bar cuts a value to the range it has at that
    // moment.
    bar->setRange(0, height - page);
    bar->setPageStep(page);
    bar->setSingleStep(rowHeight);
    bar->setValue(fScrollPosY);
    setVerticalScrollBarPolicy(fOptions->VerticalScroll() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Goes by the policy alone, so it is also false when the option hides the bar although the content
// can scroll.
bool TAttributesMask::VScrollBarVisible() const {
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// The row is scrolled into view before the editor opens, so the editor meets the row at its final
// position. It opens here only on a field's value, in a form that is not read-only and has the
// keyboard focus.
void TAttributesMask::RowNavigate(int32_t AHitTest) {
    FocusedInfo.HitTest = AHitTest;
    FocusedInfo.AdjustHitArea();
    EnsureRowVisible();
    if (!fReadOnly && AHitTest == htFieldValue && hasFocus() && FocusedFieldView()) OpenEditorOnFocus();
    viewport()->update();
}

void TAttributesMask::EnsureRowVisible() {
    if (!HandleAllocated() || Locked()) return;
    TView* view = FocusedInfo.View;
    const int32_t rowHeight = fView->ViewHeight();
    const TRect inner = InnerClientBounds();
    int32_t position = fScrollPosY;
    if (!view) {
        position = 0;
    } else if (rowHeight > 0) {
        // A panel or sheet can be taller than the window; scrolling down to its bottom could push
        // its top out of sight, so it is only ever scrolled up.
        const bool upOnly = view->IsPanelView() || view->IsSheetView();
        if (upOnly || view->Bounds().Bottom <= inner.Bottom) {
            // Moves by whole rows: with a top of -30, rows of 20 and a position of 60, two steps
            // bring the top to 10 and the position to 20.
            for (int32_t top = view->Bounds().Top; top < 0 && position > 0; top += rowHeight)
                position -= rowHeight;
            position = std::max(0, position);
        } else {
            const int32_t limit = fRoot->ExtBounds().Height() - inner.Height();
            // With the window ending at 400, a bottom of 430 and rows of 20, two steps add 40 to
            // the position, unless the limit is reached first.
            for (int32_t bottom = view->Bounds().Bottom; inner.Bottom < bottom && position < limit;
                 bottom -= rowHeight)
                position += rowHeight;
        }
    }
    if (position != fScrollPosY) {
        fScrollPosY = position;
        UpdateDisplay();
    }
    FocusedInfo.AdjustHitArea();
    HotTrack.AdjustHitArea();
    viewport()->update();
}

// Takes the keyboard focus with fDisableActivateOnFocus held. The previous value is put back
// rather than false, so a nested call does not end the hold of an outer one.
void TAttributesMask::SetSmartFocus() {
    if (!HandleAllocated() || !isVisible()) return;
    const bool previous = fDisableActivateOnFocus;
    fDisableActivateOnFocus = true;
    setFocus(Qt::OtherFocusReason);
    fDisableActivateOnFocus = previous;
}

// ---------------------------------------------------------------------------------------------
// Focus commands

bool TAttributesMask::MoveToFound(const TAttributesMaskHitTestInfo& AFound) {
    // The editor is closed before anything moves, so one that refuses leaves the focus untouched.
    // The details are copied before FocusView because it adjusts and scrolls from FocusedInfo.
    if (!ValueEditorHide(true)) return false;
    SetSmartFocus();
    FocusedInfo.CopyDetails(AFound);
    FocusView(AFound.View, AFound.HitTest, false);
    return true;
}

bool TAttributesMask::FocusVertically(bool ADown, bool APage) {
    if (fWasError) return false;
    // A page move needs a row height from a finished layout and a focused view to measure from; a
    // single step does not test for them.
    if (APage && (fView->ViewHeight() == 0 || !FocusedInfo.View)) return false;
    TAttributesMaskHitTestInfo found;
    const bool any = ADown ? GetNextDownFocusable(FocusedInfo, found, APage)
                           : GetNextUpFocusable(FocusedInfo, found, APage);
    if (!any) return false;
    return MoveToFound(found);
}

bool TAttributesMask::FocusDown() {
    return FocusVertically(true, false);
}

bool TAttributesMask::FocusUp() {
    return FocusVertically(false, false);
}

void TAttributesMask::FocusPageDown() {
    FocusVertically(true, true);
}

void TAttributesMask::FocusPageUp() {
    FocusVertically(false, true);
}

// Tries in turn: the next page when a sheet tab is focused, the nearest place to the right, and
// last the expansion of the view or of its closest expandable ancestor.
bool TAttributesMask::FocusNext() {
    TView* focused = FocusedInfo.View;
    if (fWasError || !focused) return false;
    if (FocusedInfo.HitTest == htSheetTab && focused->IsSheetView() &&
        focused->AsSheetView()->ActivePageIndex() < focused->AsSheetView()->PageCount()) {
        if (!ValueEditorHide(true)) return false;
        SetSmartFocus();
        FocusNextPage(false);
        return true;
    }
    TAttributesMaskHitTestInfo found;
    if (GetNextRightFocusable(FocusedInfo, found)) return MoveToFound(found);
    TView* expandable = focused->Expandable() ? focused : focused->ParentExpandable();
    if (!expandable) return false;
    if (!ValueEditorHide(true)) return false;
    SetSmartFocus();
    expandable->SetExpanded(true);
    return true;
}

// Tries in turn: the previous page, collapsing, the nearest place to the left, and moving out to
// the closest expandable ancestor. On the first page a sheet tab falls through to the later steps.
bool TAttributesMask::FocusPrev() {
    TView* focused = FocusedInfo.View;
    if (fWasError || !focused) return false;
    if (FocusedInfo.HitTest == htSheetTab && focused->IsSheetView() &&
        focused->AsSheetView()->ActivePageIndex() > 0) {
        if (!ValueEditorHide(true)) return false;
        SetSmartFocus();
        FocusPrevPage(false);
        return true;
    }
    const bool expanded = focused->Expandable() && focused->GetExpanded();
    // On the first place of an expanded view collapsing comes before the search to the left; on a
    // later place the search goes first and collapsing is the fallback.
    if (expanded && FocusedInfo.HitTest == focused->MinFocusableHitTest()) {
        if (!ValueEditorHide(true)) return false;
        SetSmartFocus();
        focused->SetExpanded(false);
        return true;
    }
    TAttributesMaskHitTestInfo found;
    if (GetNextLeftFocusable(FocusedInfo, found)) return MoveToFound(found);
    if (expanded) {
        if (!ValueEditorHide(true)) return false;
        SetSmartFocus();
        focused->SetExpanded(false);
        return true;
    }
    TView* ancestor = focused->ParentExpandable();
    if (!ancestor) return false;
    if (!ValueEditorHide(true)) return false;
    SetSmartFocus();
    FocusView(ancestor, 0, true);
    return true;
}

// With 3 pages and the last one active, a step forward finds no visible page and asks for index 3,
// which ActivatePage turns into 0 when cycling and ignores otherwise.
void TAttributesMask::FocusSheetPage(bool ANext, bool ACycle) {
    TView* focused = FocusedInfo.View;
    if (!focused) return;
    TAttributesMask_SheetView* sheet =
        focused->IsSheetView() ? focused->AsSheetView() : focused->ParentSheet();
    if (!sheet) return;
    const int32_t active = sheet->ActivePageIndex();
    int32_t page = sheet->GetNextVisiblePage(active, ANext);
    // No visible page that way: one step past the end, for the cycle to wrap.
    if (page == active) page = ANext ? active + 1 : active - 1;
    ActivatePage(sheet, page, ACycle);
}

void TAttributesMask::FocusNextPage(bool ACycle) {
    FocusSheetPage(true, ACycle);
}

void TAttributesMask::FocusPrevPage(bool ACycle) {
    FocusSheetPage(false, ACycle);
}

// ---------------------------------------------------------------------------------------------
// Mandatory fields

bool TAttributesMask::CheckMustField() {
    // The open editor is closed first, so the check does not run while input is still pending; an
    // editor that refuses to close counts as a failed check.
    if (!ValueEditorHide(true)) return false;
    return fRoot->CheckMustField();
}

// The flag is raised for this one call. The result is dropped, so a caller who needs it uses
// CheckMustField.
void TAttributesMask::CheckMustFieldWithException() {
    const TValueScope raising(fCheckMustFieldWithException, true);
    CheckMustField();
}
