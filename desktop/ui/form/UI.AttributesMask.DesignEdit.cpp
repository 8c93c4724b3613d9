// The layout designer's prompts, toggles and dialogs on the record form (names, captions, texts,
// hints, split widths, panel header and border, field labels, background and font), and the design
// API through which the layout, class and page designers add elements. Each command writes the
// layout attribute with the view and marks the form modified; only in the layout designer.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.FontColorDlg.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.UIFont.h"

#include <QColorDialog>
#include <QInputDialog>

using TView = TAttributesMask_BaseView;

namespace {

// The input query: the caption as title and prompt, the value pre-filled; only OK changes it.
bool InputQuery(QWidget* AParent, const QString& ACaption, QString& AValue) {
    QInputDialog dialog(AParent);
    dialog.setWindowTitle(ACaption);
    dialog.setLabelText(ACaption);
    dialog.setTextValue(AValue);
    if (dialog.exec() != QDialog::Accepted) return false;
    AValue = dialog.textValue();
    return true;
}

// Asks with the current value; OK's text is applied, the form repainted and marked modified.
void Prompt(TAttributesMask& AForm, const QString& ACaption, const QString& AValue,
            const std::function<void(const QString&)>& AApply, bool ARepaint = true) {
    // The dialog edits a copy, so a cancelled prompt returns before AApply with neither the view
    // nor the modified mark touched. OK counts as a change even when the text is the same as
    // before.
    QString text = AValue;
    if (!InputQuery(&AForm, ACaption, text)) return;
    AApply(text);
    if (ARepaint) AForm.viewport()->update();
    AForm.SetModified(true);
}

// A width as the prompt shows it: empty when unset or when it holds no plain value.
QString WidthText(const TVariant& AWidth) {
    // These kinds are sorted out first because the lines below read the raw double and the text of
    // the value.
    if (AWidth.IsEmpty() || AWidth.IsNull() || AWidth.IsInterface() || AWidth.IsArray()) return QString();
    // A date holding 0 or -700000 is shown as empty too; a date with another value falls through
    // to its text.
    if (AWidth.VType() == varDate && (AWidth.RawDouble() == 0 || AWidth.RawDouble() == -700000)) return QString();
    return AWidth.AsString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The elements the commands act on

TAttributesMask_PanelView* TAttributesMask::DesignPage() const {
    // A focused sheet stands for its active page and a focused panel for itself, whether or not it
    // is a page of a sheet. With a field or another view focused the result is null, even if that
    // view lies on a page, and the page commands then do nothing.
    TView* focused = FocusedInfo.View;
    if (!focused) return nullptr;
    if (focused->IsSheetView()) return focused->AsSheetView()->ActivePage();
    return focused->IsPanelView() ? focused->AsPanelView() : nullptr;
}

// Holds the designer check itself, so callers need only test for null. Unlike DesignPage it does
// not step from a sheet to its active page: a focused sheet gives null.
TAttributesMask_PanelView* TAttributesMask::FocusedDesignPanel() const {
    TView* focused = FocusedInfo.View;
    return fIsDesigner && focused && focused->IsPanelView() ? focused->AsPanelView() : nullptr;
}

// The colour and font of a sheet are set on its active page; other views are taken as they are.
// The result is null without a focus or an active page, and the callers check fIsDesigner.
TView* TAttributesMask::DesignColorElement() const {
    TView* focused = FocusedInfo.View;
    if (focused && focused->IsSheetView()) return focused->AsSheetView()->ActivePage();
    return focused;
}

// ---------------------------------------------------------------------------------------------
// Prompts

void TAttributesMask::DoPageChangeName() {
    // DesignPage does not look at fIsDesigner, so it is tested here. The lambda may hold the plain
    // page pointer because Prompt calls it before returning and does not keep it.
    if (TAttributesMask_PanelView* page = fIsDesigner ? DesignPage() : nullptr)
        Prompt(*this, QStringLiteral("Change Page Name..."), page->PanelName(), [page](const QString& AText) { page->SetPanelName(AText); });
}

void TAttributesMask::DoPageChangeCaption() {
    if (TAttributesMask_PanelView* page = fIsDesigner ? DesignPage() : nullptr)
        Prompt(*this, QStringLiteral("Change Page Caption..."), page->Caption(), [page](const QString& AText) { page->SetCaption(AText); });
}

void TAttributesMask::DoPanelChangeName() {
    if (TAttributesMask_PanelView* panel = FocusedDesignPanel())
        Prompt(*this, QStringLiteral("Change Panel Name..."), panel->PanelName(), [panel](const QString& AText) { panel->SetPanelName(AText); });
}

void TAttributesMask::DoPanelChangeCaption() {
    if (TAttributesMask_PanelView* panel = FocusedDesignPanel())
        Prompt(*this, QStringLiteral("Change Panel Caption..."), panel->Caption(), [panel](const QString& AText) { panel->SetCaption(AText); });
}

void TAttributesMask::DoSpaceRename() {
    TView* focused = FocusedInfo.View;
    // The kind must be checked before AsSpaceView is used; with another view focused the command
    // does nothing.
    if (!fIsDesigner || !focused || !focused->IsSpaceView()) return;
    TAttributesMask_SpaceView* space = focused->AsSpaceView();
    Prompt(*this, QStringLiteral("Rename"), space->Text(), [space](const QString& AText) { space->SetText(AText); });
}

void TAttributesMask::DoChangeHint() {
    // The hint goes into the layout attribute; nothing to repaint.
    if (TAttributesMask_PanelView* panel = FocusedDesignPanel())
        Prompt(*this, QStringLiteral("Change Hint..."), panel->GetHint(), [panel](const QString& AText) { panel->SetHint(AText); }, false);
}

void TAttributesMask::DoSplitChangeChildSize() {
    if (!fIsDesigner) return;
    // The split's own column that holds the focused view.
    TView* column = FocusedInfo.View;
    // Climbs until the parent is a split, so with nested splits the innermost one counts. For a
    // field in a panel that is a split's column, the walk goes from the field to the panel and
    // stops there. Without a split above, it ends at null and the command does nothing.
    while (column && !(column->Parent() && column->Parent()->IsHSplitView()))
        column = column->Parent();
    if (!column) return;
    QString width = WidthText(column->GetWidth());
    if (!InputQuery(this, QStringLiteral("Change Width..."), width)) return;
    // The open value editor is closed only after OK, so cancelling leaves it alone. If it refuses
    // to close, the typed width is dropped and nothing is marked modified.
    if (!ValueEditorHide(true)) return;
    // The width is stored as the typed text, without a check for a number; WidthText turns it back
    // into text for the next prompt.
    column->SetWidth(TVariant(width));
    SetModified(true);
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Toggles

TAttributesMask_PanelView* TAttributesMask::DesignPanel() const {
    // Without a focus the root is used. A focused panel is taken itself, another view gives the
    // panel around it, and the result can be null when there is none.
    TView* focused = FocusedInfo.View ? FocusedInfo.View : fRoot.get();
    return focused->IsPanelView() ? focused->AsPanelView() : focused->ParentPanel();
}

// The common part of the header and border commands: AHeader chooses which flag is flipped, the
// other one stays as it is.
void TAttributesMask::DoTogglePanelFlag(bool AHeader) {
    TAttributesMask_PanelView* panel = fIsDesigner ? DesignPanel() : nullptr;
    if (!panel) return;
    if (AHeader)
        panel->SetShowHeader(!panel->ShowHeader());
    else
        panel->SetShowBorder(!panel->ShowBorder());
    // The focus moves into the panel that was changed; if that has no focusable view, the focus
    // stays where it was.
    if (TView* first = panel->GetFirstFocusableView()) FocusView(first, 0, true);
    SetModified(true);
    UpdateDisplay();
}

void TAttributesMask::DoToglePanelHeader() {
    DoTogglePanelFlag(true);
}

void TAttributesMask::DoToglePanelBorder() {
    DoTogglePanelFlag(false);
}

void TAttributesMask::DoTogleFiledName() {
    TView* focused = FocusedInfo.View;
    if (!fIsDesigner || !focused || !focused->IsFieldView()) return;
    // The editor is closed before the field changes its look; if it refuses, the label setting
    // stays as it was.
    if (!ValueEditorHide(true)) return;
    TAttributesMask_FieldView* field = focused->AsFieldView();
    field->SetShowFieldName(!field->GetShowFieldName());
    SetModified(true);
    UpdateDisplay();
}

void TAttributesMask::DoResetFieldLabel() {
    TView* focused = FocusedInfo.View;
    if (!fIsDesigner || !focused || !focused->IsFieldView()) return;
    if (!ValueEditorHide(true)) return;
    TAttributesMask_FieldView* field = focused->AsFieldView();
    // FieldLabel's text is written over the label in the layout attribute. A field without a
    // layout skips this step but still gets its name shown.
    if (IUIAttribute* layout = field->Layout()) layout->SetLabel(field->FieldLabel());
    // Turned on rather than toggled, so the reset label is visible even if it was hidden before.
    field->SetShowFieldName(true);
    SetModified(true);
    UpdateDisplay();
}

// The info pane belongs to the form's options and not to the layout, so there is no designer check
// and the form is not marked modified.
void TAttributesMask::DoToggleInfoPanel() {
    if (!ValueEditorHide(true)) return;
    Options().SetInfoPane(!Options().InfoPane());
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void TAttributesMask::DoChangeColor() {
    TView* element = fIsDesigner ? DesignColorElement() : nullptr;
    if (!element) return;
    // Starts from the effective colour, the one in force for the element. Nothing is written
    // unless the dialog is accepted.
    QColorDialog dialog(TStyleColors::ToQColor(element->EffectiveBgColor()), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!ValueEditorHide(true)) return;
    element->SetBgColor(TStyleColors::FromQColor(dialog.currentColor()));
    // Has to follow SetBgColor, so that the element reacts to the new colour and not to the old
    // one.
    element->DoColorChange();
    viewport()->update();
    SetModified(true);
}

void TAttributesMask::DoChangeFont() {
    TView* element = fIsDesigner ? DesignColorElement() : nullptr;
    if (!element) return;
    // Null when the element has no layout attribute or the attribute has no font; the dialog then
    // starts from the effective font.
    TUIFont* own = element->Layout() ? element->Layout()->GetFont() : nullptr;
    QFont initial = font();
    TFontHelper::Init(initial, own ? own : element->EffectiveFont());
    // The font with its colour, the element's foreground.
    const QColor colour = TStyleColors::ToQColor(element->EffectiveFgColor());
    TFontColorDialog dialog(initial, colour, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!ValueEditorHide(true)) return;
    const QFont chosen = dialog.SelectedFont();
    element->SetFont(chosen);
    // A font the attribute already had when the dialog opened is updated in place as well; without
    // one, SetFont alone carries the choice.
    if (own) TUIFontHelper::Init(own, &chosen);
    // The foreground is written only if another colour was picked, so choosing just a font does
    // not fix the effective colour on the element.
    if (dialog.SelectedColor() != colour) {
        element->SetFgColor(TStyleColors::FromQColor(dialog.SelectedColor()));
        element->DoColorChange();
    }
    viewport()->update();
    SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// The design API

void TAttributesMask::AddField(TClassField* AField, bool ABefore, bool AsSibling) {
    // A null field is turned away here because DoFieldAdd would take it as a request to choose a
    // field by itself.
    if (fIsDesigner && AField) DoFieldAdd(false, AField, ABefore, AsSibling);
}

// The designer check for this and the calls below is in DesignAdd, which returns null outside the
// designer, and DoDesignAdd then stops. The false means the element joins a container and does not
// become a sub view of the focused one.
void TAttributesMask::AddPanel(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkPanel, false, ABefore, AsSibling);
}

// DoDesignAdd also gives the new sheet its first page, so one call changes the layout by two
// elements.
void TAttributesMask::AddSheet(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkSheet, false, ABefore, AsSibling);
}

void TAttributesMask::AddSpace(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkSpace, false, ABefore, AsSibling);
}

void TAttributesMask::AddButton(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkButton, false, ABefore, AsSibling);
}

void TAttributesMask::AddImage(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkImage, false, ABefore, AsSibling);
}

// ABefore and AsSibling place the split itself; the field columns that DoDesignAdd puts into it do
// not use them.
void TAttributesMask::AddSplit(bool ABefore, bool AsSibling) {
    DoDesignAdd(vkHorizontalSplit, false, ABefore, AsSibling);
}
