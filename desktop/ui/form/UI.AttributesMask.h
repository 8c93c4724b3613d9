// The record form: one control (TAttributesMask) that shows one record, or one collection of UI
// attributes, as a tree of views under a root panel. Every view holds up to two attributes, its
// layout attribute (structure and appearance) and its data attribute (value and events), follows
// their change codes, and resolves its visual properties and the form options through them, its
// parent and the form's options object. The form binds a record (subscribing to its events and
// keeping its script twin strong while shown), a collection, a layout given by a script or a
// fields list, and builds the tree from what it was given.
//
// This header holds the control; its parts have headers of their own: .Types.h (hit codes, the
// rectangle, kinds, the hit record), .Options.h, .Field.h (the field descriptor), .BaseView.h,
// .Containers.h (panel, root, sheet, space, split), .ButtonView.h, .ImageView.h, .FieldView.h,
// .ValueViewInfo.h, .FormView.h (metrics, layout pass, paint cycle) and .Painter.h.
// Sources by topic: .cpp the control, .Views.cpp the view tree, .Properties.cpp the property and
// option resolution with the options object, .Binding.cpp binding and building, .Field.cpp the
// field descriptor and the field view. Geometry, painting, input and editing extend the classes
// of those headers. Views and the control live on the GUI thread; nothing is locked.
#pragma once

#include "desktop/ui/form/UI.AttributesMask.Field.h"
#include "desktop/ui/form/UI.AttributesMask.Options.h"
#include "desktop/ui/form/UI.AttributesMask.Types.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.EventDispatcher.h"

#include "Common/Common.Containers.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The control

class TAttributesMask : public QAbstractScrollArea,
                        public virtual IOnRecordDestroy,
                        public virtual IOnRecordAfterDelete,
                        public virtual IOnRecordAfterCancel,
                        public virtual IOnRecordAfterChange,
                        public virtual IRecordTarget,
                        public IUIAttributeValueSource {
    Q_OBJECT
public:
    explicit TAttributesMask(QWidget* AParent = nullptr);
    ~TAttributesMask() override;

    // The widget belongs to its Qt parent; interface references do not count.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    // ----- binding -----
    const TVariant& Source() const { return fSource; }
    const TVariant& LayoutSource() const { return fLayoutSource; }
    const TVariant& FieldsSource() const { return fFieldsSource; }
    const TVariant& Focused() const { return fFocused; }
    // A script view whose native control is a record source is followed; anything else is bound.
    void SetSource(const TVariant& AValue);
    // IRecordTarget: unassigned, a record, a collection or an array, one attribute, or a list of
    // plain values.
    void SetRecord(const TVariant& AValue) override;
    void Disconnect() override;
    void SetRecord(TRecord* ARecord);
    void SetAttributes(IUIAttributes* AAttributes);
    // Refused while something is bound.
    void SetLayout(const TVariant& AValue);
    // Never raises.
    void SetFields(const TVariant& AValue);
    bool ShowAllFields() const { return fShowAllFields; }
    void SetShowAllFields(bool AValue);
    TAttributesMaskOptions& Options() { return *fOptions; }
    void SetOptions(const TAttributesMaskOptions& AValue) { fOptions->Assign(AValue); }
    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AValue);
    // The script view this control implements (the view host sets it); none for a form no script
    // view owns.
    TUIView* UIView() const { return fUIView; }
    void SetUIView(TUIView* AValue) { fUIView = AValue; }
    virtual void SetDesignMode(bool AValue) { fDesignMode = AValue; }
    virtual bool IsDesignMode() const { return fDesignMode; }
    bool IsDesigner() const { return fIsDesigner; }
    void SetIsDesigner(bool AValue) { fIsDesigner = AValue; }
    bool GetReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);

    TRecord* Record() const { return fRecord; }
    TDataRecord* DataRecord() const { return fDataRecord; }
    IUIAttributes* Attributes() const { return fAttributes.get(); }
    bool CanChangeDataRecord() const { return fCanChangeDataRecord; }
    bool ShowFieldNameInHint() const { return fShowFieldNameInHint; }
    bool IsDestroying() const { return fIsDestroying; }
    TAttributesMask_RootView* Root() const { return fRoot.get(); }
    TInterfacedObjectList<TAttributesMask_Field>& DesignFieldInfos() { return fDesignFieldInfos; }
    // The designed layout's own list (the root's attributes); none before a layout is set.
    IUIAttributes* DesignLayout() const { return RootAttributes(); }
    int32_t FieldViewCount() const { return fFieldViewCount; }
    void CountFieldView() { ++fFieldViewCount; }
    bool IsSingleValued() const { return fFieldViewCount < 2; }
    bool GetLoading() const { return fLoading > 0; }
    bool Locked() const { return fLockCount > 0; }
    bool HasItems() const { return fRecord || fAttributes; }

    // ----- building -----
    // New attribute objects of the client's script context (plain ones for a form without client).
    TRef<IUIAttribute> NewAttribute();
    TRef<IUIAttributes> NewAttributes();
    void BuildViewsFromAttributes(IUIAttributes* AAttributes, bool AIsLayout);
    void ProccessAttributes(TAttributesMask_BaseView* AParent, IUIAttributes* AAttributes, bool AIsLayout,
                            bool AsSubViews);
    void InitViewsDataFromAttributes(IUIAttributes* AAttributes);
    void SyncViewsFieldsFromRecord(TAttributesMask_BaseView* AView);
    // The attributes of a field row read and write the value of the record the row shows.
    bool ReadAttributeValue(IUIAttribute* AAttribute, TVariant& AValue) override;
    bool WriteAttributeValue(IUIAttribute* AAttribute, const TVariant& AValue) override;
    // The value written to the field of the bound record the view shows; false when the view
    // shows none.
    bool WriteFieldValue(TAttributesMask_FieldView* AView, const TVariant& AValue);
    // The first design field descriptor of that class field name (exact); none when missing.
    TAttributesMask_Field* DesignFieldInfoByName(const QString& AName);

    // ----- data -----
    void RefreshData(const QString& AFieldName, bool AInvalidate);
    void RefreshData(IUIAttribute* AAttribute, bool AInvalidate);
    void RefreshData(bool AInvalidate);
    void SetModified(bool AValue);
    bool GetModified() const { return fModified; }

    // ----- record events -----
    void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) override;
    void OnRecordAfterCancel(TRecord* ARecord) override;
    void OnRecordAfterDelete(TRecord* ARecord) override;
    void OnRecordDestroy(TRecord* ARecord) override;

    // ----- the control -----
    void Clear();
    void ClearRows();
    void BeginUpdate() { ++fLockCount; }
    void EndUpdate();
    // The same where a raise cannot go (a release on the way out): a failed pass only stops.
    void EndUpdateQuietly();
    void UpdateDisplay();
    void RemoveView(TAttributesMask_BaseView* AView);
    TAttributesMask_BaseView* GetFocusedView() const { return FocusedInfo.View; }
    // Focuses the view on the hit code; with AClearPrevious the hot and focused places go first.
    void FocusView(TAttributesMask_BaseView* AView, int32_t AHitTest, bool AClearPrevious);
    // The form's own colour and font colour as 32-bit colours.
    TColor Color() const { return fColor; }
    void SetColor(TColor AValue);
    TColor FontColor() const { return fFontColor; }
    // The control font as a UI font: what a view without a font of its own shows.
    TUIFont* DefaultFont() const { return fDefaultFont.get(); }
    // The icon list of the buttons and menus (not owned); none at creation.
    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AValue);
    // -1 without an icon list or for a name it lacks.
    int32_t IconIndex(const QString& AName) const;
    // The kept answer of an image address: null until it has come (the old one while a new fetch
    // runs). Without an answer, or with ARefetch, it is fetched; its arrival lays the form out
    // again. A failed fetch is an answer without image.
    TVariant UrlImage(const QString& AUrl, bool ARefetch);
    // Image addresses being fetched.
    int PendingUrlImages() const;
    // The key and modifiers of a shortcut text ("Ctrl+K"), 0 for none.
    static int32_t TextToShortCut(const QString& AText);
    // ----- the in-place value editor -----
    // Opens the editor of the focused field row (typing gives the character of aveKey).
    virtual void ValueEditorShow(TAttributesMaskActivateEditKind AKind, QChar AKey);
    // Writes the open editor's value when it differs from the row's; raises the value type's
    // refusal with the error flag set.
    void ValueEditorSaveValue(bool AInvalidate);
    // Closes the open editor, saving or not. An editor that keeps what it holds (an incomplete
    // entry) stays open and false is answered: the caller stops there.
    bool ValueEditorHide(bool ASave);
    // The open editor of the focused row; none.
    QWidget* ActiveValueEditor() const;
    // The open editor holds a value other than its row's.
    bool ValueEditorHoldsChange() const;
    // ----- unsaved changes -----
    // A change typed into the open editor, or changes of the shown record (a new one counts once
    // a value of it was set); never in design mode or read-only.
    bool HasUnsavedChanges() const;
    // The open editor's value taken, then the record saved (its refusal raises); false when the
    // editor keeps an incomplete entry.
    bool SaveChanges();
    // The open editor closed without its value, the record's changes cancelled.
    void DiscardChanges();
    // The open editor laid on its row's value again (after a layout pass).
    void PlaceValueEditor();
    // The focused view as a field row; none.
    TAttributesMask_FieldView* FocusedFieldView() const;
    // The editor of the focused row opened for input; a drop-down one drops down.
    void ActivateEditor();
    // The editor of the focused value opened with its whole text selected: typing replaces it.
    void ActivateEditorSelected();
    void ClearFocusedValue();
    // The view a failed mandatory check marked; nothing draws it differently.
    TAttributesMask_BaseView* HighlightedView() const { return fHighlightedView; }
    // Repaints that view, or the whole form for none.
    void SetHighlightedView(TAttributesMask_BaseView* AView);

    // ----- focus order and hit processing -----
    int32_t FocusedHitTest() const { return FocusedInfo.HitTest; }
    int32_t GetFocusedActivePageIndex() const { return FocusedInfo.ActivePageIndex; }
    void SetFocusedActivePageIndex(int32_t AValue) { FocusedInfo.ActivePageIndex = AValue; }
    // The visible field view of that name (without regard to case), depth first.
    void FocusField(const QString& AName);
    void FocusFirstFocusable();
    void FocusLastFocusable();
    // The script property "focused": an attribute, a data-class field or a name focuses its view
    // (none found: the focus stays); an empty value removes the focus; anything else raises. The
    // value is kept in any case.
    void SetFocused(const TVariant& AValue);
    // Where the design operations add: the nearest active page, panel or split upwards.
    TAttributesMask_BaseView* FocusedContainerView() const;
    TAttributesMask_BaseView* FocusedParentContainerView() const;
    // The next focusable place in a direction from the current one, found by probing lines.
    bool GetNextDownFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext, bool APage);
    bool GetNextUpFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext, bool APage);
    bool GetNextLeftFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext);
    bool GetNextRightFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext);
    // Reading order (top, then left) per level, a view before its views, expanded sub-views after
    // them; built on first use.
    const std::vector<TAttributesMask_BaseView*>& TabOrderList();
    // The nearest visible and enabled view after (before) the view; none past either end.
    TAttributesMask_BaseView* GetNextInTabOrderList(TAttributesMask_BaseView* AView, bool ABackwards);
    void ResetTabOrderList() { fTabOrderList.reset(); }
    // Acts on a click or an activation key on the place; answers whether it was consumed.
    bool ProcessHitTest(TAttributesMaskHitTestInfo& AInfo, bool AByMouse);
    // A read-only hyperlink value opens on Ctrl+click and on a double click.
    void ProcessValueClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo);
    void ProcessValueDblClick(Qt::MouseButton AButton, const TAttributesMaskHitTestInfo& AInfo);
    void HavigateHyperlink(const TAttributesMaskHitTestInfo& AInfo);
    // With the cycle flag an index past either end wraps; else it changes nothing.
    void ActivatePage(TAttributesMask_SheetView* ASheet, int32_t AIndex, bool ACycle);
    void DoActivatePage();
    void DoExpand();
    void SetScrollPosX(int32_t AValue);
    void SetScrollPosY(int32_t AValue);

    // ----- focus commands -----
    // Each answers false while a value failed to save.
    bool FocusUp();
    bool FocusDown();
    bool FocusNext();
    bool FocusPrev();
    void FocusPageUp();
    void FocusPageDown();
    void FocusNextPage(bool ACycle);
    void FocusPrevPage(bool ACycle);
    bool IsFocusedLastFocusable();
    // Stores the code, scrolls its row into view and repaints the view.
    void RowNavigate(int32_t AHitTest);
    void EnsureRowVisible();
    // The input focus without opening the value editor.
    void SetSmartFocus();
    bool WasError() const { return fWasError; }
    void SetWasError(bool AValue) { fWasError = AValue; }
    // The mandatory check over every view in tree order, stopping at the first empty field.
    bool CheckMustField();
    // The same, raising "Must field '<label>' (<name>) is empty" at it.
    void CheckMustFieldWithException();

    // ----- input -----
    // The key map of the form; answers whether the key was consumed.
    bool KeyDownInternal(int32_t AKey, Qt::KeyboardModifiers AShift);
    // The next sheet page on Enter; answers whether the page changed.
    bool FocusNextSheetPageOnEnter(bool AContinue);
    // The displayed text of the focused view (its image for an image view of bytes).
    void CopyToClipboard();
    // The tooltip of a place: the view's hint, with field names for administrators, the echo of a
    // password, the shortcut of a button.
    QString HintText(const TAttributesMaskHitTestInfo& AInfo);
    // The form's button event: the record's with the attribute (the layout without one), else the
    // collection's with the data attribute.
    void DoButtonClick(TRecord* ARecord, IUIAttribute* AAttributeOrLayout, IUIAttribute* AAttribute, const QString& AName);

    // ----- the context menu -----
    // Made on first use, owned by the control; rebuilt each time it opens.
    QMenu* ButtonMenu();
    QMenu* ButtonMenuAddSubView() const { return fButtonMenu_AddSubView; }
    void OnButtonMenuPopup();
    // At the mouse, else under the focused view; the state says the menu is open meanwhile.
    void DoPopupMenu(bool AAtMouse);
    // The command of the item's code; an adding item of the sub-element menu adds under the view.
    void DoButtonPopupMenuClick(int32_t AAction, bool AsSubView = false);
    // ----- the layout designer's commands -----
    // A field row for the class field (the design list's first one for forms, else its first,
    // without one) before or after the focused view, or under it.
    void DoFieldAdd(bool AsSubView, TClassField* AField, bool ABefore, bool AsSibling);
    // A sheet (with its first page), panel, split (with two fields), space, button or image.
    void DoDesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling = false);
    // A page "Page <n>" on the focused sheet, shown and focused.
    void DoPageAdd();
    // After "Delete <element>?": the focused view, or the split or sheet it alone fills.
    void DoRemoveFocusedView();
    // A sheet's page after "Delete sheet page '<caption>'?"; the last page stays.
    void DoPageRemove();
    // The view out of the layout and the tree; the focus goes to the place above it.
    void DesignRemoveView(TAttributesMask_BaseView* AView);
    // Prompts with the current value; only OK applies (UI.AttributesMask.DesignEdit.cpp).
    void DoPageChangeName();
    void DoPageChangeCaption();
    void DoPanelChangeName();
    void DoPanelChangeCaption();
    void DoSpaceRename();
    // A focused panel's hint into its layout attribute.
    void DoChangeHint();
    // The width of the split column holding the focused view, as text.
    void DoSplitChangeChildSize();
    // The focused panel's (or its enclosing panel's) header or border shown or hidden.
    void DoToglePanelHeader();
    void DoToglePanelBorder();
    void DoTogleFiledName();
    // The label the row shows becomes its layout attribute's own, and is shown.
    void DoResetFieldLabel();
    void DoToggleInfoPanel();
    // The focused element's background and font (a sheet stands for its active page).
    void DoChangeColor();
    void DoChangeFont();
    // ----- the field chooser (UI.AttributesMask.FieldChooser.cpp) -----
    // A descriptor for the field, appended to the design field list (no check for one there).
    TAttributesMask_Field* AddFieldInfo(TClassField* AField);
    // "<label> ${<name>}" per descriptor, in list order.
    void FillFieldItemsList(QComboBox* ACombo);
    QComboBox* CreateComboBox();
    QComboBox* FieldsComboBox() const { return fFieldsComboBox; }
    // The chooser over the focused field row; its choice gives the row that field at once.
    void DoSelectField();
    void DoComboDropDown(const QRect& ARect, TAttributesMask_Field* AField);
    // The row shows another field: the old lookup's sub-rows go, the layout attribute is refilled.
    void UpdateFieldViewField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo);
    void OnFieldsComboBoxCloseUp();
    void OnFieldsComboBoxExit();
    void OnFieldsComboBoxPopup();
    void OnFieldsComboBoxChange();
    // Raised when the chooser opens, with the focused row's field name.
    std::function<void(TAttributesMask*, const QString&)> OnSelectField;
    // ----- the design API: the designers add elements beside the focused view -----
    void AddField(TClassField* AField, bool ABefore, bool AsSibling);
    void AddPanel(bool ABefore, bool AsSibling);
    void AddSheet(bool ABefore, bool AsSibling);
    void AddSpace(bool ABefore, bool AsSibling);
    void AddButton(bool ABefore, bool AsSibling);
    void AddImage(bool ABefore, bool AsSibling);
    void AddSplit(bool ABefore, bool AsSibling);
    // ----- layout code -----
    // The layout's own code, else one derived from the views; empty without views.
    QString GetLayoutCode();
    // The layout code on the clipboard as plain text.
    void DoCopyLayoutCode();
    // The mandatory check raises instead of answering false.
    bool MustFieldRaises() const { return fCheckMustFieldWithException; }
    void SetCheckMustFieldWithException(bool AValue) { fCheckMustFieldWithException = AValue; }
    TAttributesMaskControlState State() const { return fState; }
    void SetState(TAttributesMaskControlState AValue) { fState = AValue; }
    // ----- the lookup commands -----
    // The lookup class's search; the chosen record fills the focused row.
    void DoSearchLookup();
    // The typed text of the focused search lookup resolved to a record of the lookup class; a
    // silent end (false) where the question or the search took over.
    bool DoSearchLookupAutoQuery(bool AForce);
    // A new record of the lookup class in its editor; saved, it fills the focused row.
    void DoAddLookup();
    // The looked-up record in its editor.
    void DoEditLookup();
    // The static values or the list lookup's records read again.
    void DoRefreshLookup();
    // A picture file into the focused image row's editor.
    void DoLoadImage();
    // The value events of the focused field row with its new value: the record's, else the
    // collection's; nothing while the form goes.
    void DoAttributeValueChange(const TVariant& AValue);
    void DoAttributeValueChanging(const TVariant& AValue);
    // The text editor's definition: what a value without one of its own shows through.
    TEditProperties* GetDefaultProperties();
    // The icon list as the editors' icon source; none without an icon list.
    IIconSource* IconSource();
    // Frees the object no sooner than the delay (milliseconds) from now, at the earliest on a
    // later call: what is due goes first.
    void Garbage(std::unique_ptr<QObject> AObject, int32_t ADelay);
    // Frees what is due, or everything.
    void GarbageCollect(bool AAll);
    int32_t GarbageCount() const { return int32_t(fGarbage.size()); }

    // ----- metrics, layout and painting -----
    TAttributesMask_View* View() const { return fView.get(); }
    // A frame in the style's look around the viewport (PE_Frame); its width is the border size.
    bool ShowBorder() const { return fShowBorder; }
    void SetShowBorder(bool AValue);
    int32_t BorderSize() const { return frameWidth(); }
    // The viewport's rectangle: the scroll bar's column is outside it while the bar shows.
    TAttributesMaskRect ClientBounds() const;
    // The client rectangle less the info pane at the bottom.
    TAttributesMaskRect InnerClientBounds() const;
    int32_t ScrollPosX() const { return fScrollPosX; }
    int32_t ScrollPosY() const { return fScrollPosY; }
    // The views' scale, logical DPI over 96 unless set; S(n) and V(n) of the layout multiply by it
    // and divide, rounding halves away from zero.
    void SetScaleFactor(int32_t ANumerator, int32_t ADenominator);
    int32_t ScaleNumerator() const;
    int32_t ScaleDenominator() const;
    int32_t S(int32_t AValue) const;
    int32_t V(int32_t AValue) const;
    double Scale(double AValue) const;
    double Unscale(double AValue) const;
    // Enabled, not read-only, and focused unless hot tracking also runs unfocused.
    bool HasHotTrack() const;
    bool EnableHotTrack() const { return fEnableHotTrack; }
    // The control or its open value editor has the keyboard focus.
    bool HasFocus() const;
    // The view on its lowest focusable code, the previous places cleared.
    void SetFocusedView(TAttributesMask_BaseView* AView);
    // The designer's drop-site marker: shown, and the side of the hot view it marks.
    bool GetDrawDropSite() const { return fDrawDropSite; }
    TAttributesMask_ViewArea DropSiteViewArea() const { return fDropSiteViewArea; }
    void SetDropSite(bool ADraw, TAttributesMask_ViewArea AArea);
    // The window exists: before that no layout pass runs.
    bool HandleAllocated() const { return testAttribute(Qt::WA_WState_Created); }
    // Suppresses the focus events while a sheet changes its page.
    int32_t DisableOnFocusView() const { return fDisableOnFocusView; }

    // Expanded field views by path, kept across rebinding.
    void SaveExpanded();
    void RestoreExpanded();
    const QStringList& ExpandedViews() const { return fExpandedViews; }

    TAttributesMaskHitTestInfo FocusedInfo;
    TAttributesMaskHitTestInfo HotTrack;

    std::function<void(TAttributesMask*)> OnChange;
    // Enter on the last field: a handler that sets the flag sends the focus to the first field.
    std::function<void(TAttributesMask*, bool&)> OnLastRowEnter;
    // The host adds its items to the context menu before the focused view adds its own.
    std::function<void(TAttributesMask*, QMenu*)> OnContextMenu;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&)> OnRecordValueButtonClick;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString&)> OnAttributeValueButtonClick;
    std::function<void(TAttributesMask*, TAttributesMask_BaseView*)> OnFocusView;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&)> OnRecordFocusView;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const QString&)> OnAttributeFocusView;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&, const TVariant&)> OnRecordValueChange;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const TVariant&)> OnAttributeValueChange;
    std::function<void(TAttributesMask*, TRecord*, IUIAttribute*, const QString&, const TVariant&)> OnRecordValueChanging;
    std::function<void(TAttributesMask*, IUIAttributes*, IUIAttribute*, const TVariant&)> OnAttributeValueChanging;
    // A click opened the value editor of the field of that name.
    std::function<void(TAttributesMask*, const QString&)> OnSelectValue;
    // The picture file of the image button and F4; the test answers it. Empty: none chosen.
    std::function<QString(TAttributesMask*)> OnOpenPicture;

protected:
    void changeEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    // With tab navigation on, Tab and Shift+Tab stay with the form.
    bool focusNextPrevChild(bool ANext) override;
    // Tab and Shift+Tab are the form's own while tab navigation is on.
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    // The recalculation and repaint that UpdateDisplay runs under the lock.
    virtual void DoUpdateDisplay();
    // The open value editor's keys, clicks and focus loss.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TAttributesMask_BaseView;
    friend class TAttributesMask_SheetView;

    // The display update of a Qt event: a failure of the layout pass stops that pass only.
    void UpdateDisplayQuietly();

    // A script view's native record source, or none.
    static IRecordSource* RecordSourceOf(const TVariant& AValue);
    // The root's layout list replaced with its listener detached.
    void SetRootAttributes(IUIAttributes* AAttributes);
    IUIAttributes* RootAttributes() const;
    bool RootHasViews() const;
    // Algorithms of choosing what to show for a record.
    void BuildForRecord(bool ASameClass);
    // The rows of a fields list; raises at an element that is neither a field nor an attribute.
    TRef<IUIAttributes> FieldsAttributes(const TVariant& AFields);
    // A record that is being destroyed is let go without unsubscribing.
    void SetRecordOf(TRecord* ARecord, bool ADying);
    void UnbindRecord(bool ADying);
    // Binds again what is bound.
    void Rebind();
    QString FocusedPath() const;
    // Restores expansion and focus after a binding.
    void FocusAfterBinding(const QString& APath);
    void CheckHorizontalSplitLabelsWidth(TAttributesMask_BaseView* ASplit);
    void DoFocusView(TAttributesMask_BaseView* APrevious);
    // Moves to a place a focus command found.
    bool MoveToFound(const TAttributesMaskHitTestInfo& AFound);
    bool FocusVertically(bool ADown, bool APage);
    void FocusSheetPage(bool ANext, bool ACycle);
    // One step of a directional search: a candidate on the line, or none.
    bool ProbeCandidate(const TAttributesMaskRect& ALine, const TAttributesMaskHitTestInfo& ACurrent,
                        TAttributesMaskHitTestInfo& ANext, bool ASideways);
    void AppendTabOrder(TAttributesMask_BaseView* AParent, bool ASubViews);
    bool GetNextSidewaysFocusable(const TAttributesMaskHitTestInfo& ACurrent, TAttributesMaskHitTestInfo& ANext,
                                  bool ARight);
    // The own vertical bar: shown while the content is taller than the inner client area and the
    // option allows it.
    void InitScrollBarsParameters();
    bool VScrollBarVisible() const;
    void DoMoveNextOnLastRowEnter();
    void EnterOnRow(Qt::KeyboardModifiers AShift);
    // Character input: space activates the place, "+" and "-" expand and collapse.
    void KeyPress(QChar AChar);
    // A mouse press or double click on the viewport.
    void MouseDown(QMouseEvent* AEvent, bool ADouble);
    // The value editor's handlers; each answers whether the event is used up.
    bool ValueEditorKeyDown(QWidget* AEditor, QKeyEvent* AEvent);
    void ValueEditorAfterKeyDown(QKeyEvent* AEvent);
    bool ValueEditorKeyPress(QWidget* AEditor, QKeyEvent* AEvent);
    bool ValueEditorMouseDown(QWidget* AEditor, QWidget* AWatched, QMouseEvent* AEvent);
    void ValueEditorExit(QWidget* AEditor);
    void ValueEditorPropertiesChange(QWidget* AEditor);
    // The row's value bounds in the control's coordinates.
    QRect ValueEditorRect(TAttributesMask_FieldView* AView) const;
    // Hooks the handlers to a new editor and every widget inside it.
    void AttachValueEditor(QWidget* AEditor);
    // The check box's mark widened by 2 scaled pixels holds the point (form coordinates).
    bool InCheckBoxMark(QWidget* AEditor, const QPoint& APoint) const;
    // Opens on a field value the focus reached; a check box closes again at once.
    void OpenEditorOnFocus();
    // A picture file loaded into an image editor; false when none was chosen.
    bool LoadPictureIntoEditor(QWidget* AEditor);
    TAttributesMask_BaseView* DesignParent(bool AsSubView, bool AsSibling);
    // The new view and its layout attribute moved next to the focused view among its siblings.
    void PlaceNextToFocused(TAttributesMask_BaseView* AView, TAttributesMask_BaseView* AFocused, bool ABefore);
    // The page a page command edits, the element a colour or font command edits, the panel a
    // panel toggle flips.
    TAttributesMask_PanelView* DesignPage() const;
    TAttributesMask_PanelView* FocusedDesignPanel() const;
    TAttributesMask_BaseView* DesignColorElement() const;
    TAttributesMask_PanelView* DesignPanel() const;
    void DoTogglePanelFlag(bool AHeader);
    // Whether the descriptor is one of the row's lookup sub-fields ("<name>_<sub-field>").
    bool IsLookupSubField(TAttributesMask_FieldView* AView, TAttributesMask_Field* AInfo);
    // The layout attribute out of its parent's lists (UI.AttributesMask.Designer.cpp).
    void DetachLayout(TAttributesMask_BaseView* AView);
    // The gestures' starts, steps and ends (UI.AttributesMask.DesignMove.cpp); a step answers
    // whether it took the move.
    void DesignMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APoint,
                         const TAttributesMaskHitTestInfo& AHit);
    bool DesignMouseMove(const QPoint& APoint);
    void DesignMouseUp(const QPoint& APoint);
    void PaintDesignFrames();
    // The moved view to the drop site under the mouse; the split columns' widths after a border drag.
    void MoveViewToDropSite();
    void ResizeSplitColumns(int32_t ADelta);
    TAttributesMask_BaseView* DesignAdd(uint16_t AKind, bool AsSubView, bool ABefore, bool AsSibling,
                                        TAttributesMask_Field* AField);
    // A new attribute of the class in the client's script context (a plain one without client).
    template <class T> TRef<IUIAttribute> NewLayoutAttribute();
    // A new layout attribute of the class for the view kind (a value attribute for fields).
    TRef<IUIAttribute> NewKindAttribute(uint16_t AKind);
    // The derived attribute of the view and its descendants appended to the list.
    void ProcessLayoutView(IUIAttributes* AList, TAttributesMask_BaseView* AView);
    // The looked-up record written into the bound record for the row.
    void TakeLookupRecord(TAttributesMask_FieldView* AView, TDataRecord* ARecord);
    // How many records of the row's lookup query show the text (letter case aside); the last of
    // them in ATaken.
    int32_t LookupCandidates(TAttributesMask_FieldView* AView, const QString& AText, TRef<TDataRecord>& ATaken);
    void FireLookupChanged(TAttributesMask_FieldView* AView);

    std::unique_ptr<TAttributesMask_View> fView;
    std::unique_ptr<TAttributesMaskOptions> fOptions;
    bool fShowBorder = true;
    bool fEnableHotTrack = true;
    bool fHotTrackOnUnfocused = true;
    int32_t fScrollPosX = 0;
    int32_t fScrollPosY = 0;
    int32_t fScaleNumerator = 0;
    int32_t fScaleDenominator = 0;
    bool fDrawDropSite = false;
    // The layout designer's gestures: a split border dragged (the band drawn last), a view moved
    // by Ctrl+drag (its offset under the mouse, the frame drawn last).
    bool fSizing = false;
    QPoint fSizingOrigin;
    QRect fSizingOldRect;
    bool fMoving = false;
    TAttributesMask_BaseView* fMovingView = nullptr;
    QComboBox* fFieldsComboBox = nullptr; // a child of the form, made on first use
    QPoint fMovingOrigin;
    QRect fMovingOldRect;
    TAttributesMask_ViewArea fDropSiteViewArea = vaNone;
    int32_t fDisableOnFocusView = 0;
    TColor fColor = TStyleColors::Window;
    TColor fFontColor = TStyleColors::WindowText;
    TRef<TUIFont> fDefaultFont;
    TVariant fSource;
    TRecord* fRecord = nullptr;
    TDataRecord* fDataRecord = nullptr;
    TRef<IUIAttributes> fAttributes;
    TVariant fLayoutSource;
    TVariant fLayoutData;
    TVariant fFieldsSource;
    TVariant fFieldsData;
    bool fShowAllFields = false;
    bool fCanChangeDataRecord = false;
    bool fViewFieldsSyncedWithRecord = false;
    int32_t fFieldViewCount = 0;
    int32_t fLoading = 0;
    int32_t fLockCount = 0;
    bool fModified = false;
    TYRClient* fClient = nullptr;
    TUIView* fUIView = nullptr;
    TIconsImageList* fIcons = nullptr;
    struct TUrlImage {
        TVariant Data;
        bool Pending = false;
    };
    QHash<QString, TUrlImage> fUrlImages;
    std::unique_ptr<TUrlFetcher> fUrlFetcher;
    bool fShowFieldNameInHint = false;
    bool fDesignMode = false;
    bool fIsDesigner = false;
    bool fIsDestroying = false;
    TAttributesMask_BaseView* fHighlightedView = nullptr;
    bool fCheckMustFieldWithException = false;
    TAttributesMaskControlState fState = TAttributesMaskControlState::fcsNormal;
    std::unique_ptr<TEditProperties> fTextEditProperties;
    std::unique_ptr<IIconSource> fIconSource;
    // Objects to free with the time they are due (milliseconds of fGarbageClock).
    std::vector<std::pair<std::unique_ptr<QObject>, qint64>> fGarbage;
    QElapsedTimer fGarbageClock;
    bool fReadOnly = false;
    TRef<TAttributesMask_RootView> fRoot;
    TVariant fFocused;
    TInterfacedObjectList<TAttributesMask_Field> fDesignFieldInfos;
    QStringList fExpandedViews;
    std::unique_ptr<std::vector<TAttributesMask_BaseView*>> fTabOrderList;
    bool fWasError = false;
    bool fDisableActivateOnFocus = false;
    // A close of the value editor runs: its focus loss is not a leaving.
    bool fClosingEditor = false;
    // The key the value editor left to its parents after the form had raised it: Qt hands the
    // same event on to the form, which must not raise it again.
    const QKeyEvent* fKeyLeftByEditor = nullptr;
    ulong fKeyLeftByEditorTime = 0;
    QMenu* fButtonMenu = nullptr;
    QMenu* fButtonMenu_AddSubView = nullptr;
};
