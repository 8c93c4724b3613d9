// How a view of the record form resolves its properties: from its data attribute, then its layout
// attribute, then its own fields or defaults; and each form option from the two attributes' own
// properties, their options objects, the parent view and last the form's options object. Nothing
// is cached: every reader computes its answer anew, and a script getter's error reaches the reader's
// caller. Also the options object itself, the font helpers and the button states.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Utils.h"

namespace {

// Finds the model object behind the interface. A null attribute and an attribute implemented by
// another class both give null, so callers test the result before reaching for the stored values,
// margins or font.
TUIAttribute* AsModel(IUIAttribute* AAttribute) {
    return AAttribute ? dynamic_cast<TUIAttribute*>(AAttribute) : nullptr;
}

// The four Usable tests decide where ResolveOption stops: a value that fails its test counts as
// not set and the search goes on to the next source.
bool UsableBoolean(const TVariant& AValue) {
    return VarIsBool(AValue, true);
}
// Only the type is tested, not the content. A number stored under a text option such as
// "labelsSuffix" is passed over rather than turned into text.
bool UsableText(const TVariant& AValue) {
    return AValue.IsString();
}
// Accepts a value of whatever type as long as it holds something, for options that may be given in
// several forms, such as "lookupButtons".
bool UsableVariant(const TVariant& AValue) {
    return !VarIsNullOrEmptyOrClear(AValue);
}
// Judged by the variant's type alone; no conversion is tried here, so the conversion in ToInteger
// runs only on values already known to be ordinal.
bool UsableInteger(const TVariant& AValue) {
    return VarTypeIsOrdinal(AValue.VType());
}
bool ToBoolean(const TVariant& AValue) {
    return V2Bool(AValue, false);
}
QString ToText(const TVariant& AValue) {
    return V2Str(AValue);
}
// Stands in as the converter for options whose reader has to see the original variant, since
// ResolveOption needs a converter for each result type.
TVariant AsIs(const TVariant& AValue) {
    return AValue;
}
int32_t ToInteger(const TVariant& AValue) {
    return V2Int(AValue, 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Simple properties

TVariant TAttributesMask_BaseView::GetterReceiver() {
    // The object handed to a script getter: the form's current record when there is one, otherwise
    // the model of the data attribute. The layout attribute's getters get the same receiver, so
    // they too work on the data and not on the layout.
    if (TRecord* record = fControl->Record()) return UIScript::VariantOf(record);
    return UIScript::VariantOf(AsModel(fAttribute.get()));
}

// The loop goes from the weaker source to the stronger one and the last non-empty hint wins. With
// "A" in the layout and "B" in the data attribute the result is "B"; with nothing in the data
// attribute it stays "A". The property getters below use the same order.
QString TAttributesMask_BaseView::GetHint() {
    QString hint;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !attribute->GetHint().isEmpty()) hint = attribute->GetHint();
    return hint;
}

QString TAttributesMask_BaseView::GetShortcut() {
    QString shortcut = fLayout ? fLayout->GetShortcut() : QString();
    if (fAttribute && !fAttribute->GetShortcut().isEmpty()) shortcut = fAttribute->GetShortcut();
    return shortcut;
}

// Null, empty and cleared values are passed over, so a data attribute without a width does not
// erase the layout's. If neither source has one, the result is a default-constructed variant and
// the caller has to handle that.
TVariant TAttributesMask_BaseView::GetWidth() {
    TVariant width;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !VarIsNullOrEmptyOrClear(attribute->GetWidth())) width = attribute->GetWidth();
    return width;
}

TVariant TAttributesMask_BaseView::GetHeight() {
    TVariant height;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && !VarIsNullOrEmptyOrClear(attribute->GetHeight())) height = attribute->GetHeight();
    return height;
}

// -1 means not set, while 0 is a real value. A layout with 2 and a data attribute with -1 give 2;
// a data attribute with 0 gives 0. The result is also 0 when both are unset.
int32_t TAttributesMask_BaseView::Alignment() {
    int32_t alignment = 0;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetAlignment() != -1) alignment = attribute->GetAlignment();
    return alignment;
}

// HasMargins is asked before GetMargins, so a model without margins leaves the weaker source in
// place. Margins are taken whole from one source; the sides of two sources are not mixed.
TUIMargins* TAttributesMask_BaseView::EffectiveMargins() {
    TUIMargins* margins = fMargins.get();
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttribute* model = AsModel(attribute); model && model->HasMargins()) margins = model->GetMargins();
    return margins;
}

// Four levels, weakest first: the form's default font, the view's own font, the layout's, the data
// attribute's. The strongest one present replaces the others as a whole; name, size and style are
// not merged here.
TUIFont* TAttributesMask_BaseView::EffectiveFont() {
    TUIFont* font = fControl->DefaultFont();
    if (fFont) font = fFont.get();
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (TUIAttribute* model = AsModel(attribute); model && model->HasFont()) font = model->GetFont();
    return font;
}

void TAttributesMask_BaseView::SetFont(const QFont& AValue) {
    // The font object is created on the first call only, because its mere presence makes
    // EffectiveFont prefer it to the form's default font. Later calls overwrite the same object.
    if (!fFont) fFont = MakeRef<TUIFont>(nullptr);
    TUIFontHelper::Init(fFont.get(), &AValue);
}

// A handler is tested by converting it to bool. When neither attribute has one the result is an
// empty function, which the caller must test before calling.
TUIScriptFunction TAttributesMask_BaseView::GetClick() {
    TUIScriptFunction handler;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetClick()) handler = attribute->GetClick();
    return handler;
}

TUIScriptFunction TAttributesMask_BaseView::GetDoubleClick() {
    TUIScriptFunction handler;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetDoubleClick()) handler = attribute->GetDoubleClick();
    return handler;
}

TUIScriptFunction TAttributesMask_BaseView::GetKeyDown() {
    TUIScriptFunction handler;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && attribute->GetKeyDown()) handler = attribute->GetKeyDown();
    return handler;
}

// This and the two setters below write to the layout attribute only. Without a layout the call
// does nothing, and a value in the data attribute still wins when the property is read back.
void TAttributesMask_BaseView::SetHint(const QString& AValue) {
    if (fLayout) fLayout->SetHint(AValue);
}

void TAttributesMask_BaseView::SetWidth(const TVariant& AValue) {
    if (fLayout) fLayout->SetWidth(AValue);
}

void TAttributesMask_BaseView::SetHeight(const TVariant& AValue) {
    if (fLayout) fLayout->SetHeight(AValue);
}

// Copies into the view's existing margins object, the weakest source in EffectiveMargins, so
// margins on the layout or data attribute keep hiding what is set here.
void TAttributesMask_BaseView::SetMargins(TUIMargins* AValue) {
    fMargins->Assign(AValue);
}

// ---------------------------------------------------------------------------------------------
// Colours

TColor TAttributesMask_BaseView::GetDefaultBgColor() {
    // Transparent doubles as the sign for "take the parent's background" in EffectiveBgColor, so a
    // view left at this default shows the colour of its nearest coloured ancestor.
    return TStyleColors::Transparent;
}

TColor TAttributesMask_BaseView::GetDefaultFgColor() {
    return TStyleColors::WindowText;
}

// The colour goes into the field and, as text, into the layout. Both are needed: EffectiveBgColor
// reads the layout's text first and passes the field as the fallback, so an older layout colour
// would hide a change made to the field alone.
void TAttributesMask_BaseView::SetBgColor(TColor AValue) {
    fBgColor = AValue;
    if (fLayout) fLayout->SetBackground(ColorToString(AValue));
}

void TAttributesMask_BaseView::SetFgColor(TColor AValue) {
    fFgColor = AValue;
    if (fLayout) fLayout->SetForeground(ColorToString(AValue));
}

// The attribute must not be null; the callers make sure of that with HasColour. The flag selects
// background or foreground for both the getter and the stored text.
QString TAttributesMask_BaseView::AttributeColourText(IUIAttribute* AAttribute, bool ABackground) {
    TUIAttribute* model = AsModel(AAttribute);
    const TUIScriptFunction getter = ABackground ? AAttribute->GetBackgroundGetter() : AAttribute->GetForegroundGetter();
    // In the designer a getter is not run and the stored text is used instead. The model's stored
    // value is preferred; the interface's property is read only when the attribute is not a
    // TUIAttribute.
    if (fControl->IsDesigner() || !getter) {
        if (model) return ABackground ? model->StoredBackground() : model->StoredForeground();
        return ABackground ? AAttribute->GetBackground() : AAttribute->GetForeground();
    }
    return V2Str(TUIAttribute::CallGetter(getter, GetterReceiver()));
}

namespace {

// A getter counts as a colour by its presence, without being called. A data attribute with a
// getter therefore replaces the layout's colour whatever the getter later returns, and scripts do
// not run just for this test.
bool HasColour(IUIAttribute* AAttribute, bool ABackground) {
    if (!AAttribute) return false;
    if (ABackground ? bool(AAttribute->GetBackgroundGetter()) : bool(AAttribute->GetForegroundGetter())) return true;
    if (auto* model = dynamic_cast<TUIAttribute*>(AAttribute))
        return !(ABackground ? model->StoredBackground() : model->StoredForeground()).isEmpty();
    return !(ABackground ? AAttribute->GetBackground() : AAttribute->GetForeground()).isEmpty();
}

} // namespace

// Picks the strongest source that has a colour and turns its text into a colour, with the view's
// own field as the fallback. For example, a transparent field view in a transparent panel inside a
// blue sheet asks the panel, which asks the sheet, and gets blue.
TColor TAttributesMask_BaseView::EffectiveBgColor() {
    QString text;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (HasColour(attribute, true)) text = AttributeColourText(attribute, true);
    TColor colour = StringToColor(text, fBgColor);
    // The root view takes the form's colour whatever was resolved above. This test must stay ahead
    // of the next line, which uses fParent without checking it and ends its climb here.
    if (!fParent) return fControl->Color();
    if (colour == TStyleColors::Transparent) colour = fParent->EffectiveBgColor();
    return colour;
}

TColor TAttributesMask_BaseView::EffectiveFgColor() {
    QString text;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (HasColour(attribute, false)) text = AttributeColourText(attribute, false);
    TColor colour = StringToColor(text, fFgColor);
    if (!fParent) return fControl->FontColor();
    // The default foreground plays the part that transparent plays for backgrounds: a view whose
    // colour equals it takes the parent's. At the root the form's font colour has already been
    // returned.
    if (colour == GetDefaultFgColor()) colour = fParent->EffectiveFgColor();
    return colour;
}

// ---------------------------------------------------------------------------------------------
// Enabled and visible

bool TAttributesMask_BaseView::AttributeFlag(IUIAttribute* AAttribute, bool (IUIAttribute::*AStatic)(),
                                             TUIScriptFunction (IUIAttribute::*AGetter)(), bool ADesignerStatic) {
    // The attribute must not be null. The getter is fetched through a member pointer so that
    // enabled and visible share one path, with the static value and the script getter as the two
    // possible sources.
    const TUIScriptFunction getter = (AAttribute->*AGetter)();
    // ADesignerStatic makes the designer ignore the getter. GetEnabled asks for that; GetVisible
    // passes false because it has already returned in the designer.
    if ((ADesignerStatic && fControl->IsDesigner()) || !getter) {
        // For a model the member pointer serves only to tell visible from enabled: whatever is not
        // GetVisible reads the stored enabled flag. A third flag would need its own case here.
        if (TUIAttribute* model = AsModel(AAttribute))
            return AStatic == &IUIAttribute::GetVisible ? model->StoredVisible() : model->StoredEnabled();
        return (AAttribute->*AStatic)();
    }
    return UIScript::ToBoolean(TUIAttribute::CallGetter(getter, GetterReceiver()), false);
}

// Enabled is an "and" over the form's widget, the view's field, the layout and the data attribute:
// one false settles it, and the getters after it are not run. A data attribute can disable what
// the layout enables but cannot enable what the layout disables.
bool TAttributesMask_BaseView::GetEnabled() {
    bool enabled = fControl->isEnabled() && fEnabled;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (enabled && attribute)
            enabled = AttributeFlag(attribute, &IUIAttribute::GetEnabled, &IUIAttribute::GetEnabledGetter, true);
    // Reading the property has a side effect. A script getter can change its answer without a
    // setter being called, so the change is noticed here, against the last answer, and the form's
    // tab order list is reset. Storing the new answer keeps the next equal read from resetting it
    // again.
    if (enabled != fEnabledPrevious) {
        fControl->ResetTabOrderList();
        fEnabledPrevious = enabled;
    }
    return enabled;
}

void TAttributesMask_BaseView::SetEnabled(bool AValue) {
    // The layout gets the flag as well, since GetEnabled requires both the field and the layout to
    // be true; setting only one of them to true would leave the view disabled.
    fEnabled = AValue;
    if (fLayout) fLayout->SetEnabled(AValue);
}

// A view counts as enabled only if its whole chain of ancestors is. The view itself is asked
// first, so a disabled view ends the climb at once.
bool TAttributesMask_BaseView::EffectiveEnabled() {
    return GetEnabled() && (!fParent || fParent->EffectiveEnabled());
}

bool TAttributesMask_BaseView::GetVisible() {
    // In the designer hidden views count as visible too. Returning here also leaves
    // fVisiblePrevious and the tab order list untouched.
    if (fControl->IsDesigner()) return true;
    // The field counts only when the view has neither attribute. With fVisible false and a layout
    // that says true the view is visible, which is why SetVisible writes to the layout as well.
    bool visible = fVisible;
    // The data attribute overrides the layout both ways.
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute)
            visible = AttributeFlag(attribute, &IUIAttribute::GetVisible, &IUIAttribute::GetVisibleGetter, false);
    if (visible != fVisiblePrevious) {
        fControl->ResetTabOrderList();
        fVisiblePrevious = visible;
    }
    return visible;
}

void TAttributesMask_BaseView::SetVisible(bool AValue) {
    fVisible = AValue;
    if (fLayout) fLayout->SetVisible(AValue);
}

// A visible view inside a hidden one is not effectively visible; the parents are asked only after
// the view itself has said yes.
bool TAttributesMask_BaseView::EffectiveVisible() {
    return GetVisible() && (!fParent || fParent->EffectiveVisible());
}

// ---------------------------------------------------------------------------------------------
// Form options

TVariant TAttributesMask_BaseView::OptionsEntry(IUIAttribute* AAttribute, const QString& AKey) {
    // Looks up one key in the attribute's options object. A null attribute is allowed, and like
    // options that yield no object it gives a default variant for the caller's usability test.
    Tv8Object* options = AAttribute ? UIScript::ObjectOf(AAttribute->GetOptions()) : nullptr;
    if (!options) return TVariant();
    return ScriptBinding()->Get(options, AKey);
}

// Here the data attribute comes first because the first usable value is returned; the precedence
// is the same as in the getters above, where the last one wins. The own properties of both
// attributes are tried before either options object: if the layout's own status is false and the
// data attribute's options hold status true, the result is false.
template <class R>
R TAttributesMask_BaseView::ResolveOption(TVariant (IUIAttribute::*AOwn)(), const QString& AKey,
                                          bool (*AUsable)(const TVariant&), R (*AConvert)(const TVariant&),
                                          R (TAttributesMask_BaseView::*AParentOption)(),
                                          const std::function<R()>& AFormOption) {
    // A null AOwn marks an option that has no property on the attributes and can be set only
    // through the options objects.
    if (AOwn)
        for (IUIAttribute* attribute : {fAttribute.get(), fLayout.get()})
            if (attribute)
                if (const TVariant own = (attribute->*AOwn)(); AUsable(own)) return AConvert(own);
    for (IUIAttribute* attribute : {fAttribute.get(), fLayout.get()})
        if (const TVariant entry = OptionsEntry(attribute, AKey); AUsable(entry)) return AConvert(entry);
    // The parent runs its own full resolution, so the nearest ancestor with a usable value
    // decides. The form's options are read only by the root view, after the climb has found
    // nothing.
    if (fParent) return (fParent->*AParentOption)();
    return AFormOption();
}

// Each use defines one option method that passes a pointer to itself as the parent option, so the
// climb asks every ancestor for the same option. The lambda puts off reading the form's value
// until the root needs it.
#define QV_OPTION(Type, Name, Own, Key, Usable, Convert, Form)                                                \
    Type TAttributesMask_BaseView::Name() {                                                                   \
        return ResolveOption<Type>(Own, QStringLiteral(Key), &Usable, &Convert, &TAttributesMask_BaseView::Name, \
                                   [this]() -> Type { return Form; });                                        \
    }

QV_OPTION(bool, Option_ShowLabels, nullptr, "labels", UsableBoolean, ToBoolean, fControl->Options().ShowLabels())
QV_OPTION(TVariant, Option_LabelMaxWidth, nullptr, "labelsWidth", UsableVariant, AsIs,
          fControl->Options().GetLabelMaxWidth())
QV_OPTION(bool, Option_StyledLabels, &IUIAttribute::GetLabelStyled, "labelsStyled", UsableBoolean, ToBoolean,
          fControl->Options().StyledLabels())
QV_OPTION(QString, Option_LabelSuffix, &IUIAttribute::GetLabelSuffix, "labelsSuffix", UsableText, ToText,
          fControl->Options().LabelSuffix())
QV_OPTION(QString, Option_LabelRequiredText, &IUIAttribute::GetLabelRequiredText, "labelRequiredText", UsableText,
          ToText, fControl->Options().LabelRequiredText())
QV_OPTION(QString, Option_LabelOptionalText, &IUIAttribute::GetLabelOptionalText, "labelOptionalText", UsableText,
          ToText, fControl->Options().LabelOptionalText())
QV_OPTION(int32_t, Option_LabelAlignment, nullptr, "labelsAlignment", UsableInteger, ToInteger,
          fControl->Options().LabelAlignment())
QV_OPTION(int32_t, Option_ValueAlignment, nullptr, "valuesAlignment", UsableInteger, ToInteger,
          fControl->Options().ValueAlignment())
QV_OPTION(bool, Option_Status, &IUIAttribute::GetStatus, "status", UsableBoolean, ToBoolean,
          fControl->Options().Status())
QV_OPTION(bool, Option_GridLines, &IUIAttribute::GetGridLines, "gridLines", UsableBoolean, ToBoolean,
          fControl->Options().GridLines())
QV_OPTION(bool, Option_EditorUnderlined, &IUIAttribute::GetEditorUnderlined, "editorUnderlined", UsableBoolean,
          ToBoolean, fControl->Options().EditorUnderlined())
// The data attribute's entry over the layout's over the parent's: the same order as the rest.
QV_OPTION(bool, Option_Hints, nullptr, "hints", UsableBoolean, ToBoolean, fControl->Options().fHints)
QV_OPTION(bool, Option_ChangeOnTyping, &IUIAttribute::GetChangeOnTyping, "changeOnTyping", UsableBoolean, ToBoolean,
          fControl->Options().fChangeOnTyping)
QV_OPTION(QString, Option_NullString, &IUIAttribute::GetUndefinedText, "undefinedText", UsableText, ToText,
          fControl->Options().NullString())
QV_OPTION(bool, Option_ButtonsAlwaysVisible, &IUIAttribute::GetButtonsAlwaysVisible, "buttonsAlwaysVisible",
          UsableBoolean, ToBoolean, fControl->Options().ButtonsAlwaysVisible())
QV_OPTION(TVariant, Option_ShowLookupButtons, &IUIAttribute::GetLookupButtons, "lookupButtons", UsableVariant, AsIs,
          fControl->Options().ShowLookupButtons())
#undef QV_OPTION

// ---------------------------------------------------------------------------------------------
// The options object

void TAttributesMaskOptions::Assign(const TAttributesMaskOptions& ASource) {
    // The fields are copied directly, so no setter runs and the display is not updated. The link
    // to the form is not copied: the target stays with its own form. A new option has to be added
    // here too, or it is lost on assignment.
    fStatus = ASource.fStatus;
    fLabelMaxWidth = ASource.fLabelMaxWidth;
    fGridLines = ASource.fGridLines;
    fEditorUnderlined = ASource.fEditorUnderlined;
    fChangeOnTyping = ASource.fChangeOnTyping;
    fNullString = ASource.fNullString;
    fStyledLabels = ASource.fStyledLabels;
    fShowLookupButtons = ASource.fShowLookupButtons;
    fHints = ASource.fHints;
    fInfoPane = ASource.fInfoPane;
    fShowLabels = ASource.fShowLabels;
    fButtonsAlwaysVisible = ASource.fButtonsAlwaysVisible;
    fLabelSuffix = ASource.fLabelSuffix;
    fLabelRequiredText = ASource.fLabelRequiredText;
    fLabelOptionalText = ASource.fLabelOptionalText;
    fLabelAlignment = ASource.fLabelAlignment;
    fValueAlignment = ASource.fValueAlignment;
    fVerticalScroll = ASource.fVerticalScroll;
    fTabNavigation = ASource.fTabNavigation;
}

// Null is the stored form of automatic width, and readers get the text "Auto" for it.
// SetLabelMaxWidth does the reverse.
TVariant TAttributesMaskOptions::GetLabelMaxWidth() const {
    return fLabelMaxWidth.IsNull() ? TVariant(QStringLiteral("Auto")) : fLabelMaxWidth;
}

// Options of no form (a copy to assign from) update nothing.
void TAttributesMaskOptions::UpdateDisplay() {
    if (fAttributesMask) fAttributesMask->UpdateDisplay();
}

// Used by setters whose change matters only once the form has items; before that the new value is
// just stored.
void TAttributesMaskOptions::UpdateDisplayWithData() {
    if (fAttributesMask && fAttributesMask->HasItems()) fAttributesMask->UpdateDisplay();
}

void TAttributesMaskOptions::SetShowLabels(bool AValue) {
    fShowLabels = AValue;
    UpdateDisplayWithData();
}

void TAttributesMaskOptions::SetLabelMaxWidth(const TVariant& AValue) {
    // The comparison ignores case, so "AUTO" is stored as null and read back as "Auto". Other
    // values are kept unchanged; 120 stays 120.
    fLabelMaxWidth = V2Str(AValue).toLower() == QLatin1String("auto") ? TVariant::Null() : AValue;
    UpdateDisplayWithData();
}

void TAttributesMaskOptions::SetStatus(bool AValue) {
    fStatus = AValue;
    UpdateDisplayWithData();
}

void TAttributesMaskOptions::SetGridLines(bool AValue) {
    fGridLines = AValue;
    // Grid lines and underlined editors exclude each other: turning one on turns the other off.
    // Turning one off leaves the other as it is, so both may be off.
    if (AValue) fEditorUnderlined = false;
}

void TAttributesMaskOptions::SetEditorUnderlined(bool AValue) {
    fEditorUnderlined = AValue;
    if (AValue) fGridLines = false;
}

// Updates the display even when the form has no items, unlike the setters that go through
// UpdateDisplayWithData.
void TAttributesMaskOptions::SetInfoPane(bool AValue) {
    fInfoPane = AValue;
    UpdateDisplay();
}

// A text or flag whose change updates the display.
#define QV_DISPLAY_SETTER(Name, Type, Field)                                                                  \
    void TAttributesMaskOptions::Name(Type AValue) {                                                          \
        if (Field == AValue) return;                                                                          \
        Field = AValue;                                                                                       \
        UpdateDisplay();                                                                                      \
    }
// The setters made by this macro return early when the value is unchanged, so setting the same
// text twice updates the display once. They do not ask whether the form has items.
QV_DISPLAY_SETTER(SetNullString, const QString&, fNullString)
QV_DISPLAY_SETTER(SetLabelSuffix, const QString&, fLabelSuffix)
QV_DISPLAY_SETTER(SetLabelRequiredText, const QString&, fLabelRequiredText)
QV_DISPLAY_SETTER(SetLabelOptionalText, const QString&, fLabelOptionalText)
QV_DISPLAY_SETTER(SetStyledLabels, bool, fStyledLabels)
QV_DISPLAY_SETTER(SetLabelAlignment, int32_t, fLabelAlignment)
QV_DISPLAY_SETTER(SetValueAlignment, int32_t, fValueAlignment)
QV_DISPLAY_SETTER(SetVerticalScroll, bool, fVerticalScroll)
#undef QV_DISPLAY_SETTER

void TAttributesMaskOptions::SetButtonsAlwaysVisible(bool AValue) {
    if (fButtonsAlwaysVisible == AValue) return;
    fButtonsAlwaysVisible = AValue;
    // Only a repaint of the viewport is requested; the display is not rebuilt through
    // UpdateDisplay. Options that belong to no form have nothing to repaint.
    if (fAttributesMask) fAttributesMask->viewport()->update();
}

// The value is kept as a variant because TAttributesMask_ButtonInfo::Visible accepts either a
// boolean or a script function here.
void TAttributesMaskOptions::SetShowLookupButtons(const TVariant& AValue) {
    fShowLookupButtons = AValue;
    UpdateDisplayWithData();
}

void TAttributesMaskOptions::SetTabNavigation(bool AValue) {
    if (fTabNavigation == AValue) return;
    // Off, the dialog around the form keeps Tab for its own focus movement (focusNextPrevChild).
    fTabNavigation = AValue;
}

// ---------------------------------------------------------------------------------------------
// Fonts

void TFontHelper::Init(QFont& AFont, TUIFont* AUIFont) {
    // Applies the UI font on top of a QFont. An empty name and a size of 0 mean "keep what the
    // font has", whereas the four style flags are always taken over: a bold font becomes regular
    // if the UI font is not bold.
    if (!AUIFont) return;
    const QString name = AUIFont->GetName();
    // Each setter is called only on a real difference. QFont remembers which properties were set
    // explicitly, and an untouched one can still be inherited from the widget's or application's
    // font.
    if (!name.isEmpty() && name.compare(AFont.family(), Qt::CaseInsensitive) != 0) AFont.setFamily(name);
    if (const int32_t size = AUIFont->GetSize(); size != 0 && size != AFont.pointSize()) AFont.setPointSize(size);
    TUIFontStyle* style = AUIFont->GetStyle();
    if (AFont.bold() != style->GetBold()) AFont.setBold(style->GetBold());
    if (AFont.italic() != style->GetItalic()) AFont.setItalic(style->GetItalic());
    if (AFont.underline() != style->GetUnderline()) AFont.setUnderline(style->GetUnderline());
    if (AFont.strikeOut() != style->GetStrikeout()) AFont.setStrikeOut(style->GetStrikeout());
}

// The opposite direction: family, size and the four flags are all overwritten, with nothing kept
// from before. If either side is null, nothing happens.
void TUIFontHelper::Init(TUIFont* AUIFont, const QFont* AFont) {
    if (!AFont || !AUIFont) return;
    AUIFont->SetName(AFont->family());
    AUIFont->SetSize(AFont->pointSize());
    TUIFontStyle* style = AUIFont->GetStyle();
    style->SetBold(AFont->bold());
    style->SetItalic(AFont->italic());
    style->SetUnderline(AFont->underline());
    style->SetStrikeout(AFont->strikeOut());
}

// ---------------------------------------------------------------------------------------------
// Buttons

TAttributesMask_ButtonInfo::TAttributesMask_ButtonInfo(TAttributesMask* AControl, TAttributesMask_BaseView* AView,
                                                       const QString& AName, const QString& ALabel,
                                                       const TAttributesMaskRect& ABounds, std::function<bool()> AEnabled,
                                                       int32_t AIcon, TRef<IUIAttributeCommand> ACommand,
                                                       std::function<void()> AClick, int32_t AShortCut,
                                                       std::function<bool()> AVisible)
    : fControl(AControl), fView(AView), fName(AName), fLabel(ALabel), fBounds(ABounds), fIcon(AIcon),
      fClick(std::move(AClick)), fCommand(std::move(ACommand)), fShortCut(AShortCut), fEnabled(std::move(AEnabled)),
      fVisible(std::move(AVisible)) {}

bool TAttributesMask_ButtonInfo::Enabled() const {
    // A command decides alone as long as there is something to ask it about: the form's record, or
    // else the view's data attribute. fEnabled is then not consulted; it decides when there is no
    // command or neither object exists.
    if (fCommand) {
        if (TRecord* record = fControl->Record()) return fCommand->IsEnabled(UIScript::VariantOf(record));
        if (IUIAttribute* attribute = fView->Attribute())
            return fCommand->IsEnabled(UIScript::VariantOf(dynamic_cast<Tv8Object*>(attribute)));
    }
    // A button without a predicate counts as enabled.
    return !fEnabled || fEnabled();
}

bool TAttributesMask_ButtonInfo::Visible() const {
    // The option can be a boolean that shows or hides the lookup buttons, or a script function
    // that decides button by button. Anything else leaves them allowed.
    const TVariant option = fView->Option_ShowLookupButtons();
    bool allowed = true;
    if (VarIsBool(option, true)) {
        allowed = V2Bool(option, false);
    } else if (const TUIScriptFunction decide(option); decide) {
        // The function's first argument is the current record or, without one, the form's
        // attributes. With neither it stays a default variant and the function is called all the
        // same.
        TVariant shown;
        if (TRecord* record = fControl->Record())
            shown = UIScript::VariantOf(record);
        else if (IUIAttributes* attributes = fControl->Attributes())
            shown = UIScript::VariantOf(dynamic_cast<Tv8Object*>(attributes));
        // The cast relies on IsFieldView being true only for TAttributesMask_FieldView objects.
        // For other views the script gets an empty field name.
        const QString field =
            fView->IsFieldView() ? static_cast<TAttributesMask_FieldView*>(fView)->FieldName() : QString();
        // With the field name and the button's name among its arguments, the script can hide a
        // single button of a single field.
        allowed = UIScript::ToBoolean(
            decide.Call(fControl->UIView(), {shown, TVariant(field), TVariant(fName)}), false);
    }
    // The button's own predicate can only restrict further: it cannot show a button the option has
    // refused, and in that case it is not even called. No predicate counts as visible.
    return allowed && (!fVisible || fVisible());
}
