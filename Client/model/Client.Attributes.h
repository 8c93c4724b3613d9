// The attribute objects of record forms: one attribute is a named, typed value with everything a
// form needs to show and edit it (label, sizes, colours, font, margins, formats, flags), the script
// functions that compute some of those settings or react to the user, and the nested lists of
// containers and expandable rows. Panels, sheets, horizontal splits, spaces, buttons and images
// are attributes of their own kinds; possible values, commands and the event objects handed to
// script handlers belong here too. Forms, grids, the layout designer and scripts share these
// objects: every change a form must show is reported to the listeners as a numbered code, and a
// list writes itself as layout code that evaluates back into equal attributes.
//
// Script functions are held as counted callable references and called through ScriptBinding();
// nothing here includes the engine. Main thread only.
#pragma once

#include "Client/model/Client.UIFont.h"

#include "Common/Common.Attributes.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

class TClassField;
class TSession;
class TUIAttribute;
class TUIAttributes;
class TUIAttributeValues;
class IUIAttribute;
class IUIAttributes;
class IUIAttributeValues;
class IUIAttributeCommand;

// Change codes of form attributes beyond those of Common.Attributes.
inline constexpr int32_t acVisibleChanged = 10;
inline constexpr int32_t acReadOnlyChanged = 11;
inline constexpr int32_t acAppearanceChanged = 12;
inline constexpr int32_t acForegroundChanged = 13;
inline constexpr int32_t acHintChanged = 14;
inline constexpr int32_t acPossibleValuesChanged = 15;
inline constexpr int32_t acAttributesChanged = 16;
inline constexpr int32_t acSubAttributesChanged = 17;
inline constexpr int32_t acAlignmentChanged = 18;
inline constexpr int32_t acEnabledChanged = 19;
inline constexpr int32_t acFontChanged = 20;
inline constexpr int32_t acSizeChanged = 21;
inline constexpr int32_t acMarginsChanged = 22;
inline constexpr int32_t acButtonIconChanged = 23;
inline constexpr int32_t acExpandedChanged = 25;
inline constexpr int32_t acEditorUnderlinedChanged = 26;
inline constexpr int32_t acEditorButtonsChanged = 27;
inline constexpr int32_t acUndefinedTextChanged = 28;

// The kinds of attributes (the script enumeration AttributeKind).
enum class TUIAttributeKind : int32_t { Field = 0, Panel = 1, Sheet = 2, Space = 3, Button = 4, Image = 5, HorizontalSplit = 6 };

// The field object of a data class as scripts hand it in place of a name (the field wrapper
// implements it): the field's name and its definition, none when the wrapper has none.
class IAttributeField {
public:
    virtual ~IAttributeField() = default;
    virtual QString AttributeFieldName() = 0;
    virtual TClassField* AttributeFieldDefinition() = 0;
};

// A counted reference to a script function; empty for none.
class TUIScriptFunction {
public:
    TUIScriptFunction() = default;
    // The function the value holds; empty for any other value.
    explicit TUIScriptFunction(const TVariant& AValue);

    explicit operator bool() const { return bool(fCallable); }
    // Plain copies: the proxy holds the function strongly while anybody holds the proxy.
    bool operator==(const TUIScriptFunction& AOther) const { return fCallable.get() == AOther.fCallable.get(); }
    ICallable* get() const { return fCallable.get(); }
    Tv8Object* Object() const;
    TVariant AsVariant() const;
    // The function's own source text.
    QString Text() const;
    // Calls it with AThis as this; a returned promise comes back as it is.
    TVariant Call(Tv8Object* AThis, const TVariantArray& AArguments) const;
    // Calls it with AThis as this and hands the outcome to the callbacks (a promise settled).
    void CallAsync(Tv8Object* AThis, const TVariantArray& AArguments, TSuccessCallback<TVariant> AOnSuccess,
                   TErrorCallback AOnError) const;

    // True for a value that holds a script function.
    static bool IsFunction(const TVariant& AValue);

private:
    TRef<ICallable> fCallable;
};

// ---------------------------------------------------------------------------------------------
// Interfaces

// GUID {DCC9E7CF-181B-48A4-A06A-521B091494E4}
class IUIAttribute : public virtual IAttribute {
public:
    virtual int32_t GetKind() = 0;
    virtual TVariant GetData() = 0;
    virtual void SetData(const TVariant& Value) = 0;
    virtual void* GetDataPtr() = 0;
    virtual void SetDataPtr(void* Value) = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool Value) = 0;
    virtual TUIScriptFunction GetReadOnlyGetter() = 0;
    virtual void SetReadOnlyGetter(const TUIScriptFunction& Value) = 0;
    virtual bool GetShowLabel() = 0;
    virtual void SetShowLabel(bool Value) = 0;
    virtual TVariant GetLabelWidth() = 0;
    virtual void SetLabelWidth(const TVariant& Value) = 0;
    virtual int32_t GetLabelAlignment() = 0;
    virtual void SetLabelAlignment(int32_t Value) = 0;
    virtual TVariant GetDefaultValue() = 0;
    virtual void SetDefaultValue(const TVariant& Value) = 0;
    virtual TRef<IUIAttributeValues> GetPossibleValues() = 0;
    virtual void SetPossibleValues(IUIAttributeValues* Value) = 0;
    virtual TUIScriptFunction GetPossibleValuesGetter() = 0;
    virtual void SetPossibleValuesGetter(const TUIScriptFunction& Value) = 0;
    virtual TRef<IUIAttributes> GetAttributes() = 0;
    virtual void SetAttributes(IUIAttributes* Value) = 0;
    virtual TRef<IUIAttributes> GetSubAttributes() = 0;
    virtual void SetSubAttributes(IUIAttributes* Value) = 0;
    virtual TUIScriptFunction GetSubAttributesGetter() = 0;
    virtual void SetSubAttributesGetter(const TUIScriptFunction& Value) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual TUIScriptFunction GetVisibleGetter() = 0;
    virtual void SetVisibleGetter(const TUIScriptFunction& Value) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool Value) = 0;
    virtual TUIScriptFunction GetEnabledGetter() = 0;
    virtual void SetEnabledGetter(const TUIScriptFunction& Value) = 0;
    virtual int32_t GetAlignment() = 0;
    virtual void SetAlignment(int32_t Value) = 0;
    virtual TUIScriptFunction GetValueGetter() = 0;
    virtual void SetValueGetter(const TUIScriptFunction& Value) = 0;
    virtual TUIScriptFunction GetValueSetter() = 0;
    virtual void SetValueSetter(const TUIScriptFunction& Value) = 0;
    virtual void SetValueAsync(const TVariant& Value, TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) = 0;
    virtual TUIFont* GetFont() = 0;
    virtual void SetFont(TUIFont* Value) = 0;
    virtual TUIMargins* GetMargins() = 0;
    virtual void SetMargins(TUIMargins* Value) = 0;
    virtual TUIScriptFunction GetClick() = 0;
    virtual void SetClick(const TUIScriptFunction& Value) = 0;
    virtual TUIScriptFunction GetDoubleClick() = 0;
    virtual void SetDoubleClick(const TUIScriptFunction& Value) = 0;
    virtual TUIScriptFunction GetButtonClick() = 0;
    virtual void SetButtonClick(const TUIScriptFunction& Value) = 0;
    virtual TUIScriptFunction GetChange() = 0;
    virtual void SetChange(const TUIScriptFunction& Value) = 0;
    virtual TUIScriptFunction GetKeyDown() = 0;
    virtual void SetKeyDown(const TUIScriptFunction& Value) = 0;
    virtual QString GetShortcut() = 0;
    virtual void SetShortcut(const QString& Value) = 0;
    virtual std::vector<TRef<IUIAttributeCommand>> GetCommands() = 0;
    virtual void SetCommands(const std::vector<TRef<IUIAttributeCommand>>& Value) = 0;
    virtual TRef<IUIAttribute> GetParentAttribute() = 0;
    virtual bool GetExpanded() = 0;
    virtual void SetExpanded(bool Value) = 0;
    virtual QString GetFormatDisplay() = 0;
    virtual void SetFormatDisplay(const QString& Value) = 0;
    virtual QString GetFormatEdit() = 0;
    virtual void SetFormatEdit(const QString& Value) = 0;
    virtual TVariant GetOptions() = 0;
    virtual void SetOptions(const TVariant& Value) = 0;
    virtual void SetEditorUnderlined(const TVariant& Value) = 0;
    virtual TVariant GetEditorUnderlined() = 0;
    virtual TVariant GetButtonsAlwaysVisible() = 0;
    virtual void SetButtonsAlwaysVisible(const TVariant& Value) = 0;
    virtual TVariant GetLabelStyled() = 0;
    virtual void SetLabelStyled(const TVariant& Value) = 0;
    virtual TVariant GetLabelSuffix() = 0;
    virtual void SetLabelSuffix(const TVariant& Value) = 0;
    virtual TVariant GetLabelRequiredText() = 0;
    virtual void SetLabelRequiredText(const TVariant& Value) = 0;
    virtual TVariant GetLabelOptionalText() = 0;
    virtual void SetLabelOptionalText(const TVariant& Value) = 0;
    virtual TVariant GetLookupButtons() = 0;
    virtual void SetLookupButtons(const TVariant& Value) = 0;
    virtual TVariant GetStatus() = 0;
    virtual void SetStatus(const TVariant& Value) = 0;
    virtual TVariant GetChangeOnTyping() = 0;
    virtual void SetChangeOnTyping(const TVariant& Value) = 0;
    virtual TVariant GetUndefinedText() = 0;
    virtual void SetUndefinedText(const TVariant& Value) = 0;
    virtual TVariant GetGridLines() = 0;
    virtual void SetGridLines(const TVariant& Value) = 0;
    virtual QString GetBackground() = 0;
    virtual void SetBackground(const QString& Value) = 0;
    virtual TUIScriptFunction GetBackgroundGetter() = 0;
    virtual void SetBackgroundGetter(const TUIScriptFunction& Value) = 0;
    virtual QString GetForeground() = 0;
    virtual void SetForeground(const QString& Value) = 0;
    virtual TUIScriptFunction GetForegroundGetter() = 0;
    virtual void SetForegroundGetter(const TUIScriptFunction& Value) = 0;
    virtual QString GetHint() = 0;
    virtual void SetHint(const QString& Value) = 0;
    virtual TVariant GetWidth() = 0;
    virtual void SetWidth(const TVariant& Value) = 0;
    virtual TVariant GetHeight() = 0;
    virtual void SetHeight(const TVariant& Value) = 0;
    virtual void Delete() = 0;
    virtual QString JavascriptCode() = 0;
    virtual bool HasHandlers() = 0;
    virtual void Expand(bool ARecursive) = 0;
    virtual void Collapse(bool ARecursive) = 0;
    virtual void Invalidate(bool AWithChildren) = 0;
};

// A predicate over one attribute (Find).
using IUIAttributeIs = std::function<bool(IUIAttribute*)>;

// GUID {DCC9E7CF-181B-48A4-A06A-521B091494F0}
class IUIAttributes : public virtual IAttributes {
public:
    virtual bool HasHandlers() = 0;
    virtual QString JavascriptCode() = 0;
    virtual TRef<IUIAttribute> Find(const IUIAttributeIs& APredicate) = 0;
};

class IUIAttributeValue : public virtual IBaseInterface {
public:
    virtual QString GetLabel() = 0;
    virtual TVariant GetValue() = 0;
    virtual void SetLabel(const QString& Value) = 0;
    virtual void SetValue(const TVariant& Value) = 0;
    virtual QString GetIcon() = 0;
    virtual void SetIcon(const QString& Value) = 0;
    virtual QString JavascriptCode() = 0;
};

class IUIDesignPropertyValue : public virtual IUIAttributeValue {
public:
    virtual QString GetJSIdentifier() = 0;
    virtual void SetJSIdentifier(const QString& Value) = 0;
};

class IUIAttributeValues : public virtual IBaseInterface {
public:
    virtual TRef<IUIAttributeValue> Add(IUIAttributeValue* AValue) = 0;
    virtual TRef<IUIAttributeValue> Add(const TVariant& AValue, const QString& ALabel) = 0;
    virtual void Delete(const TVariant& AValue) = 0;
    virtual void Delete(int32_t AIndex) = 0;
    virtual void Clear() = 0;
    virtual int32_t Count() = 0;
    virtual TRef<IUIAttributeValue> Get(int32_t AIndex) = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool Value) = 0;
    virtual TRef<IUIAttribute> GetParent() = 0;
    virtual bool HaveLabels() = 0;
    virtual bool HaveIcons() = 0;
    virtual QString JavascriptCode() = 0;
};

class IUIAttributeCommand : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    virtual QString Label() = 0;
    virtual QString Icon() = 0;
    virtual TUIScriptFunction Command() = 0;
    virtual QString Shortcut() = 0;
    virtual bool IsEnabled(const TVariant& AArgument) = 0;
    virtual void Execute(const TVariant& AArgument) = 0;
    virtual void Execute(const TVariant& AArgument, TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) = 0;
};

using TUIAttributeCommands = std::vector<TRef<IUIAttributeCommand>>;

// Where an attribute's value lives while a form shows its row over a record: the form reads and
// writes the record's value in place of the attribute's own.
class IUIAttributeValueSource {
public:
    virtual ~IUIAttributeValueSource() = default;
    // True, with the value, while the attribute's row shows a record's value.
    virtual bool ReadAttributeValue(IUIAttribute* AAttribute, TVariant& AValue) = 0;
    // True when the value went to the record.
    virtual bool WriteAttributeValue(IUIAttribute* AAttribute, const TVariant& AValue) = 0;
};

// ---------------------------------------------------------------------------------------------
// The attribute

class TUIAttribute : public TAttribute, public virtual IUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttribute)
public:
    // A field attribute: no name, unassigned value, dtSpec.
    TUIAttribute();
    // dtSpec takes the type from the value.
    TUIAttribute(const QString& AName, const TVariant& AValue, TDataClassField::DataType AType);
    // The lists forget their owner before the base goes.
    ~TUIAttribute() override;

    TRef<TAttribute> Create() const override { return MakeRef<TUIAttribute>(); }

    // IAttribute
    using TAttribute::GetLabel;
    using TAttribute::GetName;
    using TAttribute::GetType;
    using TAttribute::SetLabel;
    using TAttribute::SetName;
    using TAttribute::SetType;
    // With a value function its result, not stored.
    TVariant GetValue() override;
    void SetValue(const TVariant& Value) override { SetValueAsync(Value, {}, {}); }
    void Assign(IAttribute* ASource) override;
    // The source of the value from now on, besides a value function (none: the attribute's own);
    // it ends with its owner object.
    void SetValueSource(QObject* AOwner, IUIAttributeValueSource* ASource) {
        fValueSourceOwner = AOwner;
        fValueSource = ASource;
    }

    int32_t GetKind() override { return fKind; }
    TVariant GetData() override { return fData; }
    void SetData(const TVariant& Value) override { fData = Value; }
    void* GetDataPtr() override { return fDataPtr; }
    void SetDataPtr(void* Value) override { fDataPtr = Value; }
    bool GetReadOnly() override;
    void SetReadOnly(bool Value) override;
    TUIScriptFunction GetReadOnlyGetter() override { return fReadOnlyGetter; }
    void SetReadOnlyGetter(const TUIScriptFunction& Value) override { fReadOnlyGetter = Value; }
    bool GetShowLabel() override { return fShowLabel; }
    void SetShowLabel(bool Value) override;
    TVariant GetLabelWidth() override { return fLabelWidth; }
    void SetLabelWidth(const TVariant& Value) override;
    int32_t GetLabelAlignment() override { return fLabelAlignment; }
    void SetLabelAlignment(int32_t Value) override;
    TVariant GetDefaultValue() override { return fDefaultValue; }
    void SetDefaultValue(const TVariant& Value) override { fDefaultValue = Value; }
    TRef<IUIAttributeValues> GetPossibleValues() override;
    void SetPossibleValues(IUIAttributeValues* Value) override;
    TUIScriptFunction GetPossibleValuesGetter() override { return fPossibleValuesGetter; }
    void SetPossibleValuesGetter(const TUIScriptFunction& Value) override { fPossibleValuesGetter = Value; }
    TRef<IUIAttributes> GetAttributes() override;
    void SetAttributes(IUIAttributes* Value) override;
    TRef<IUIAttributes> GetSubAttributes() override;
    void SetSubAttributes(IUIAttributes* Value) override;
    TUIScriptFunction GetSubAttributesGetter() override { return fSubAttributesGetter; }
    void SetSubAttributesGetter(const TUIScriptFunction& Value) override { fSubAttributesGetter = Value; }
    bool GetVisible() override;
    void SetVisible(bool Value) override;
    TUIScriptFunction GetVisibleGetter() override { return fVisibleGetter; }
    void SetVisibleGetter(const TUIScriptFunction& Value) override { fVisibleGetter = Value; }
    bool GetEnabled() override;
    void SetEnabled(bool Value) override;
    TUIScriptFunction GetEnabledGetter() override { return fEnabledGetter; }
    void SetEnabledGetter(const TUIScriptFunction& Value) override { fEnabledGetter = Value; }
    int32_t GetAlignment() override { return fAlignment; }
    void SetAlignment(int32_t Value) override;
    TUIScriptFunction GetValueGetter() override { return fValueGetter; }
    void SetValueGetter(const TUIScriptFunction& Value) override { fValueGetter = Value; }
    TUIScriptFunction GetValueSetter() override { return fValueSetter; }
    void SetValueSetter(const TUIScriptFunction& Value) override { fValueSetter = Value; }
    void SetValueAsync(const TVariant& Value, TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) override;
    // Made on first read.
    TUIFont* GetFont() override;
    void SetFont(TUIFont* Value) override;
    TUIMargins* GetMargins() override;
    void SetMargins(TUIMargins* Value) override;
    TUIScriptFunction GetClick() override { return fClick; }
    void SetClick(const TUIScriptFunction& Value) override { fClick = Value; }
    TUIScriptFunction GetDoubleClick() override { return fDoubleClick; }
    void SetDoubleClick(const TUIScriptFunction& Value) override { fDoubleClick = Value; }
    TUIScriptFunction GetButtonClick() override { return fButtonClick; }
    void SetButtonClick(const TUIScriptFunction& Value) override { fButtonClick = Value; }
    TUIScriptFunction GetChange() override { return fChange; }
    void SetChange(const TUIScriptFunction& Value) override { fChange = Value; }
    TUIScriptFunction GetKeyDown() override { return fKeyDown; }
    void SetKeyDown(const TUIScriptFunction& Value) override { fKeyDown = Value; }
    QString GetShortcut() override { return fShortcut; }
    void SetShortcut(const QString& Value) override { fShortcut = Value; }
    TUIAttributeCommands GetCommands() override { return fCommands; }
    void SetCommands(const TUIAttributeCommands& Value) override { fCommands = Value; }
    TRef<IUIAttribute> GetParentAttribute() override;
    bool GetExpanded() override { return fExpanded; }
    void SetExpanded(bool Value) override;
    QString GetFormatDisplay() override { return fFormatDisplay; }
    void SetFormatDisplay(const QString& Value) override { fFormatDisplay = Value; }
    QString GetFormatEdit() override { return fFormatEdit; }
    void SetFormatEdit(const QString& Value) override { fFormatEdit = Value; }
    TVariant GetOptions() override { return fOptions; }
    void SetOptions(const TVariant& Value) override { fOptions = Value; }
    void SetEditorUnderlined(const TVariant& Value) override;
    TVariant GetEditorUnderlined() override { return fEditorUnderlined; }
    TVariant GetButtonsAlwaysVisible() override { return fButtonsAlwaysVisible; }
    void SetButtonsAlwaysVisible(const TVariant& Value) override;
    TVariant GetLabelStyled() override { return fLabelStyled; }
    void SetLabelStyled(const TVariant& Value) override;
    TVariant GetLabelSuffix() override { return fLabelSuffix; }
    void SetLabelSuffix(const TVariant& Value) override;
    TVariant GetLabelRequiredText() override { return fLabelRequiredText; }
    void SetLabelRequiredText(const TVariant& Value) override;
    TVariant GetLabelOptionalText() override { return fLabelOptionalText; }
    void SetLabelOptionalText(const TVariant& Value) override;
    TVariant GetLookupButtons() override { return fLookupButtons; }
    void SetLookupButtons(const TVariant& Value) override;
    TVariant GetStatus() override { return fStatus; }
    void SetStatus(const TVariant& Value) override;
    TVariant GetChangeOnTyping() override { return fChangeOnTyping; }
    void SetChangeOnTyping(const TVariant& Value) override { fChangeOnTyping = Value; }
    TVariant GetUndefinedText() override { return fUndefinedText; }
    void SetUndefinedText(const TVariant& Value) override;
    TVariant GetGridLines() override { return fGridLines; }
    void SetGridLines(const TVariant& Value) override;
    QString GetBackground() override;
    void SetBackground(const QString& Value) override;
    TUIScriptFunction GetBackgroundGetter() override { return fBackgroundGetter; }
    void SetBackgroundGetter(const TUIScriptFunction& Value) override { fBackgroundGetter = Value; }
    QString GetForeground() override;
    void SetForeground(const QString& Value) override;
    TUIScriptFunction GetForegroundGetter() override { return fForegroundGetter; }
    void SetForegroundGetter(const TUIScriptFunction& Value) override { fForegroundGetter = Value; }
    QString GetHint() override { return fHint; }
    void SetHint(const QString& Value) override;
    TVariant GetWidth() override { return fWidth; }
    void SetWidth(const TVariant& Value) override;
    TVariant GetHeight() override { return fHeight; }
    void SetHeight(const TVariant& Value) override;
    void Delete() override;
    // "new Attribute( { ... } )"; the family writes its own constructors.
    QString JavascriptCode() override;
    bool HasHandlers() override;
    void Expand(bool ARecursive) override;
    void Collapse(bool ARecursive) override;
    // Reports 4, 10 and 19; with children the stored lists' attributes too.
    void Invalidate(bool AWithChildren) override;

    // The property list of the layout code.
    virtual QString JavascriptProperites();
    // Steps up to the top through the owners of the holding lists.
    int32_t Level();
    // The lists as stored; no function is called.
    TUIAttributes* StoredAttributes() const { return fAttributes.get(); }
    TUIAttributes* StoredSubAttributes() const { return fSubAttributes.get(); }
    TUIAttributeValues* StoredPossibleValues() const { return fPossibleValues.get(); }
    // The flags and colour texts as stored (a getter's last answer once it ran); no function is
    // called: the form's designer shows an attribute without running its script.
    bool StoredVisible() const { return fVisible; }
    bool StoredEnabled() const { return fEnabled; }
    const QString& StoredBackground() const { return fBackground; }
    const QString& StoredForeground() const { return fForeground; }
    bool HasFont() const { return bool(fFont); }
    bool HasMargins() const { return bool(fMargins); }

    // Reports a code to the listeners (the family and the lists of this unit).
    void Changed(int32_t ACode, IAttribute* AOther = nullptr) { DoChange(ACode, AOther); }

    // The script calls that forms and grids make; the variant forms take a record or other host
    // object as receiver. The getters refuse a promise ("Value getter cannot return a promise.").
    static TVariant CallGetter(const TUIScriptFunction& AGetter, IUIAttribute* AAttribute);
    static TVariant CallGetter(const TUIScriptFunction& AGetter, const TVariant& AReceiver);
    static void CallSetter(const TUIScriptFunction& ASetter, IUIAttribute* AAttribute, const TVariant& AValue,
                           TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError);
    static void CallSetter(const TUIScriptFunction& ASetter, const TVariant& AReceiver, const TVariant& AValue,
                           TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError);
    static void CallClick(const TUIScriptFunction& AHandler, IUIAttribute* AAttribute, const TVariant& AEvent,
                          TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError);
    static void CallClick(const TUIScriptFunction& AHandler, const TVariant& AReceiver, const TVariant& AEvent,
                          TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError);
    static void CallKeyDown(const TUIScriptFunction& AHandler, IUIAttribute* AAttribute, const TVariant& AEvent,
                            TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError);

    // The attribute a script value stands for: an attribute of class T itself, or a new one made
    // from a plain script object that describes one (false otherwise). Raises the kind text for a
    // kind outside 0 to 6 or naming a class that is not T nor derived from it.
    template <class T> static bool IsAttributeObject(TSessionBase* ASession, const TVariant& AValue, TRef<T>& AObject);
    static bool IsAttributeObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttribute>& AObject);
    // ----- the script constructors of the layout classes -----
    // As IsAttributeObject<T>, except that a numeric kind selects its class whatever T is.
    template <class T>
    static bool IsAttributeObjectOfKind(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttribute>& AObject);
    // True when the value already holds an attribute; no conversion.
    static bool IsAttributeObjectExplicit(const TVariant& AValue, TRef<IUIAttribute>& AObject);

    static const QString SValueGetterPromise;
    static const QString SKindInvalid;

protected:
    // A new attribute of the kind's class (field 0 ... horizontal split 6); none for other kinds.
    static TRef<TUIAttribute> NewOfKind(int32_t AKind);
    // Reads the description keys into a new attribute of the given class (ADefault) or of the kind.
    static TRef<TUIAttribute> FromDescription(TSessionBase* ASession, Tv8Object* ADescription,
                                              const std::function<TRef<TUIAttribute>(int32_t)>& AMake);
    // Sets the owner of a stored list.
    void Own(TUIAttributes* AList);
    // The property list entries and the constructor around it.
    static QString JoinEntries(const QStringList& AEntries);

    int32_t fKind = 0;

private:
    // The steps of reading a script description into the fields (Client.Attributes.Conversion.cpp).
    struct TDescription;

    // A flag, computed first by its getter when there is one (stored without a report).
    bool ReadFlag(bool& AField, const TUIScriptFunction& AGetter, bool ADefault);
    QString ReadColour(QString& AField, const TUIScriptFunction& AGetter);
    void SetVariant(TVariant& AField, const TVariant& AValue, int32_t ACode);
    void SetFlag(bool& AField, TUIScriptFunction& AGetter, bool AValue, int32_t ACode);

    TVariant fData;
    void* fDataPtr = nullptr;
    bool fReadOnly = false;
    TUIScriptFunction fReadOnlyGetter;
    bool fVisible = true;
    TUIScriptFunction fVisibleGetter;
    bool fEnabled = true;
    TUIScriptFunction fEnabledGetter;
    bool fShowLabel = true;
    int32_t fLabelAlignment = -1;
    TVariant fLabelWidth;
    TVariant fLabelSuffix;
    TVariant fLabelRequiredText;
    TVariant fLabelOptionalText;
    TVariant fLabelStyled;
    bool fExpanded = false;
    TVariant fDefaultValue;
    TRef<TUIAttributeValues> fPossibleValues;
    TUIScriptFunction fPossibleValuesGetter;
    TRef<TUIAttributes> fAttributes;
    TRef<TUIAttributes> fSubAttributes;
    TUIScriptFunction fSubAttributesGetter;
    TUIScriptFunction fValueGetter;
    TUIScriptFunction fValueSetter;
    QPointer<QObject> fValueSourceOwner;
    IUIAttributeValueSource* fValueSource = nullptr;
    TUIScriptFunction fClick;
    TUIScriptFunction fDoubleClick;
    TUIScriptFunction fButtonClick;
    TUIScriptFunction fKeyDown;
    TUIScriptFunction fChange;
    QString fShortcut;
    TRef<TUIFont> fFont;
    TRef<TUIMargins> fMargins;
    TUIAttributeCommands fCommands;
    QString fBackground;
    TUIScriptFunction fBackgroundGetter;
    QString fForeground;
    TUIScriptFunction fForegroundGetter;
    QString fHint;
    TVariant fWidth;
    TVariant fHeight;
    int32_t fAlignment = -1;
    QString fFormatDisplay;
    QString fFormatEdit;
    TVariant fStatus;
    TVariant fUndefinedText;
    TVariant fChangeOnTyping;
    TVariant fLookupButtons;
    TVariant fButtonsAlwaysVisible;
    TVariant fEditorUnderlined;
    TVariant fGridLines;
    TVariant fOptions;
};

// ---------------------------------------------------------------------------------------------
// Attribute lists

class TUIAttributes : public TAttributes, public virtual IUIAttributes {
    Q_GADGET
    QV_OBJECT(TUIAttributes)
public:
    TUIAttributes() = default;
    explicit TUIAttributes(const std::vector<TRef<IUIAttribute>>& AAttributes);

    TRef<TAttributes> Create() const override { return MakeRef<TUIAttributes>(); }

    using TAttributes::IsModified;
    // A raised flag travels up through the owners' lists.
    void IsModified(bool Value) override;
    bool HasHandlers() override;
    QString JavascriptCode() override;
    TRef<IUIAttribute> Find(const IUIAttributeIs& APredicate) override;

    TUIAttribute* Owner() const;
    TUIAttribute* Attribute(int32_t AIndex) const;

    // The list a script value stands for: a list itself, or a new one converted from an array
    // (elements that are neither attributes nor field objects are skipped).
    static bool IsAttributesObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttributes>& AList);
    static bool IsAttributesObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttributes>& AList);
    static bool IsAttributesObjectExplicit(const TVariant& AValue, TRef<IUIAttributes>& AList);
    static bool IsAttributesObjectExplicit(const TVariant& AValue, TRef<TUIAttributes>& AList);
    // Calls the getter and converts its result; none when it does not convert, and
    // "Attributes getter cannot return a promise." for a promise.
    static TRef<TUIAttributes> CallAttributesGetter(const TUIScriptFunction& AGetter, IUIAttribute* AAttribute);
    static TRef<TUIAttributes> CallAttributesGetter(const TUIScriptFunction& AGetter, const TVariant& AReceiver);

    static const QString SAttributesGetterPromise;
};

// ---------------------------------------------------------------------------------------------
// Possible values

class TUIAttributeValue : public Tv8Object, public virtual IUIAttributeValue {
    Q_GADGET
    QV_OBJECT(TUIAttributeValue)
public:
    TUIAttributeValue() = default;
    // A script dictionary as value gives value, label and icon from its keys (the others ignored).
    TUIAttributeValue(const TVariant& AValue, const QString& ALabel, const QString& AIcon);

    QString GetLabel() override { return fLabel; }
    TVariant GetValue() override { return fValue; }
    void SetLabel(const QString& Value) override { fLabel = Value; }
    void SetValue(const TVariant& Value) override { fValue = Value; }
    QString GetIcon() override { return fIcon; }
    void SetIcon(const QString& Value) override { fIcon = Value; }
    QString JavascriptCode() override;
    virtual void Assign(IUIAttributeValue* ASource);

    static bool IsAttributeValueObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttributeValue>& AObject);
    static bool IsAttributeValueObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttributeValue>& AObject);

protected:
    TVariant fValue;
    QString fLabel;
    QString fIcon;
};

class TUIDesignPropertyValue : public TUIAttributeValue, public virtual IUIDesignPropertyValue {
    Q_GADGET
    QV_OBJECT(TUIDesignPropertyValue)
public:
    TUIDesignPropertyValue() = default;
    TUIDesignPropertyValue(const TVariant& AValue, const QString& ALabel, const QString& AIcon,
                           const QString& AIdentifier);

    using TUIAttributeValue::GetLabel;
    QString GetJSIdentifier() override { return fJSIdentifier; }
    void SetJSIdentifier(const QString& Value) override { fJSIdentifier = Value; }
    void Assign(IUIAttributeValue* ASource) override;

    // A design-property value itself, or a new one from a dictionary with "value" and "label".
    static bool IsDesignPropertyValueObject(TSessionBase* ASession, const TVariant& AValue,
                                            TRef<TUIDesignPropertyValue>& AObject);

private:
    QString fJSIdentifier;
};

class TUIAttributeValues : public Tv8Object, public virtual IUIAttributeValues {
    Q_GADGET
    QV_OBJECT(TUIAttributeValues)
public:
    TUIAttributeValues() = default;

    TRef<IUIAttributeValue> Add(IUIAttributeValue* AValue) override;
    // A new value in the list's script context.
    TRef<IUIAttributeValue> Add(const TVariant& AValue, const QString& ALabel) override;
    void Delete(const TVariant& AValue) override;
    void Delete(int32_t AIndex) override;
    void Clear() override;
    int32_t Count() override { return int32_t(fList.size()); }
    TRef<IUIAttributeValue> Get(int32_t AIndex) override;
    bool GetReadOnly() override { return fReadOnly; }
    void SetReadOnly(bool Value) override { fReadOnly = Value; }
    TRef<IUIAttribute> GetParent() override;
    bool HaveLabels() override;
    bool HaveIcons() override;
    QString JavascriptCode() override;
    // A copy of every value (no script context) and the read-only flag.
    void Assign(IUIAttributeValues* ASource);
    // Raises the mismatch text at the first value whose type is not the expected one.
    void CheckValuesType(const QString& AName, TDataClassField::DataType AType);

    TUIAttribute* Parent() const { return fParent; }
    void SetParent(TUIAttribute* AParent) { fParent = AParent; }
    TUIAttributeValue* Item(int32_t AIndex) const { return fList.at(size_t(AIndex)).get(); }

    static bool IsAttributeValuesObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttributeValues>& AList);
    static bool IsAttributeValuesObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttributeValues>& AList);
    static TRef<TUIAttributeValues> CallValuesGetter(const TUIScriptFunction& AGetter, const TVariant& AArgument);
    static TRef<TUIAttributeValues> CallValuesGetter(const TUIScriptFunction& AGetter, IBaseInterface* AArgument);

    static const QString SReadOnly;
    static const QString SGetterPromise;
    static const QString SInvalidType;

private:
    void Changed();
    void CheckIndex(int32_t AIndex) const;

    TUIAttribute* fParent = nullptr;
    std::vector<TRef<TUIAttributeValue>> fList;
    bool fReadOnly = false;
};

// ---------------------------------------------------------------------------------------------
// Containers

class TUIAttributePanel : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributePanel)
public:
    TUIAttributePanel() : TUIAttributePanel(QString()) {}
    explicit TUIAttributePanel(const QString& ACaption);
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributePanel>(); }

    bool GetBorder() const { return fBorder; }
    void SetBorder(bool Value);
    QString GetBorderColor() const { return fBorderColor; }
    void SetBorderColor(const QString& Value);
    int32_t GetBorderRadius() const { return fBorderRadius; }
    void SetBorderRadius(int32_t Value);
    bool GetHeader() const { return fHeader; }
    void SetHeader(bool Value);
    QString GetHeaderBackground() const { return fHeaderBackground; }
    void SetHeaderBackground(const QString& Value);

    void Assign(IAttribute* ASource) override;
    QString JavascriptProperites() override;
    QString JavascriptCode() override;

private:
    bool fHeader = true;
    QString fHeaderBackground;
    bool fBorder = true;
    QString fBorderColor;
    int32_t fBorderRadius = 0;
};

class TUIAttributeSheet : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributeSheet)
public:
    TUIAttributeSheet() : TUIAttributeSheet(static_cast<IUIAttributes*>(nullptr)) {}
    explicit TUIAttributeSheet(IUIAttributes* APages);
    // A new page list in the session of the sheet's context.
    TUIAttributeSheet(TSessionBase* ASession, const std::vector<TRef<IUIAttribute>>& APages);
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributeSheet>(); }

    QString GetBorderColor() const { return fBorderColor; }
    void SetBorderColor(const QString& Value);
    int32_t GetActivePage() const { return fActivePage; }
    void SetActivePage(int32_t Value) { fActivePage = Value; }

    void Assign(IAttribute* ASource) override;
    QString JavascriptProperites() override;
    QString JavascriptCode() override;

private:
    int32_t fActivePage = 0;
    QString fBorderColor;
};

class TUIAttributeHorizontalSplit : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributeHorizontalSplit)
public:
    TUIAttributeHorizontalSplit() : TUIAttributeHorizontalSplit(static_cast<IUIAttributes*>(nullptr)) {}
    explicit TUIAttributeHorizontalSplit(IUIAttributes* AChildren);
    TUIAttributeHorizontalSplit(TSessionBase* ASession, const std::vector<TRef<IUIAttribute>>& AChildren);
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributeHorizontalSplit>(); }

    QString JavascriptCode() override;
};

class TUIAttributeSpace : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributeSpace)
public:
    TUIAttributeSpace() : TUIAttributeSpace(QString()) {}
    explicit TUIAttributeSpace(const QString& AName);
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributeSpace>(); }

    QString JavascriptCode() override;
};

// ---------------------------------------------------------------------------------------------
// Buttons and images

class TUIAttributeButton : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributeButton)
public:
    explicit TUIAttributeButton(const QString& AIcon = QString());
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributeButton>(); }

    QString GetIcon() const { return fIcon; }
    void SetIcon(const QString& Value);

    void Assign(IAttribute* ASource) override;
    QString JavascriptProperites() override;
    QString JavascriptCode() override;

private:
    QString fIcon;
};

// How an image's value is read.
enum class TUIImageKind : int32_t { Binary = 0, Base64 = 1, File = 2, Url = 3, Icon = 4 };

class TUIAttributeImage : public TUIAttribute {
    Q_GADGET
    QV_OBJECT(TUIAttributeImage)
public:
    TUIAttributeImage() : TUIAttributeImage(TVariant()) {}
    explicit TUIAttributeImage(const TVariant& AImage);
    TRef<TAttribute> Create() const override { return MakeRef<TUIAttributeImage>(); }

    int32_t GetImageKind() const { return fImageKind; }
    void SetImageKind(int32_t Value);
    bool GetProportional() const { return fProportional; }
    void SetProportional(bool Value);
    bool GetStretch() const { return fStretch; }
    void SetStretch(bool Value);
    bool GetTransparent() const { return fTransparent; }
    void SetTransparent(bool Value);

    void Assign(IAttribute* ASource) override;
    QString JavascriptProperites() override;
    QString JavascriptCode() override;

private:
    int32_t fImageKind = int32_t(TUIImageKind::Icon);
    bool fProportional = false;
    bool fStretch = false;
    bool fTransparent = false;
};

// ---------------------------------------------------------------------------------------------
// Commands

class TUIAttributeCommand : public Tv8Object, public virtual IUIAttributeCommand {
    Q_GADGET
    QV_OBJECT(TUIAttributeCommand)
public:
    TUIAttributeCommand() = default;
    TUIAttributeCommand(TSessionBase* ASession, Tv8Object* ATarget, const QString& ALabel, const QString& AIcon,
                        const QString& AShortcut, const TUIScriptFunction& AFunction);
    // From a script dictionary; raises SCommandNotFunction for a label without a function.
    TUIAttributeCommand(TSessionBase* ASession, Tv8Object* ATarget, const TVariant& ADictionary);

    QString Name() override { return _name; }
    QString Label() override { return _label; }
    QString Icon() override { return _icon; }
    TUIScriptFunction Command() override { return _funcExecute; }
    QString Shortcut() override { return _shortcut; }
    bool IsEnabled(const TVariant& AArgument) override;
    void Execute(const TVariant& AArgument) override;
    void Execute(const TVariant& AArgument, TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) override;
    void Assign(IUIAttributeCommand* ASource);

    Tv8Object* Target() const { return _this; }
    void SetTarget(Tv8Object* ATarget) { _this = ATarget; }

    // The commands of a commands handler's result: one slot per element, nil where an element is
    // neither a command nor a dictionary; none for null or unassigned.
    static TUIAttributeCommands From(TSessionBase* ASession, Tv8Object* ATarget, const TVariant& ACommands);

    static const QString SCommandNotFunction;
    static const QString SNotAnArray;

private:
    Tv8Object* _this = nullptr;
    QString _name;
    QString _label;
    QString _icon;
    TUIScriptFunction _funcExecute;
    bool _isEnabled = true;
    TUIScriptFunction _funcIsEnabled;
    QString _shortcut;
};

// ---------------------------------------------------------------------------------------------
// Event objects handed to script handlers: host handles of a script object whose properties are
// set by name. Clear resets what was set, so that a kept event holds no target.

class TUIAttributeEvent {
public:
    // AObject: the script object (a value the binding gave), kept while the event lives.
    explicit TUIAttributeEvent(const TVariant& AObject);
    virtual ~TUIAttributeEvent();
    TUIAttributeEvent(const TUIAttributeEvent&) = delete;
    TUIAttributeEvent& operator=(const TUIAttributeEvent&) = delete;

    void Target(const TVariant& AValue);
    void Target(IBaseInterface* AValue);
    void OriginalTarget(const TVariant& AValue);
    void KeepReference(IBaseInterface* AReference) { _reference = AReference; }
    virtual void Clear();

    TVariant Object() const { return fObject; }

protected:
    void Set(const QString& AName, const TVariant& AValue);
    TVariant Get(const QString& AName);

private:
    TVariant fObject;
    bool _hasTargetV = false;
    bool _hasTargetI = false;
    bool _hasOriginalTarget = false;
    TRef<IBaseInterface> _reference;
};

class TUIAttributeMouseEvent : public TUIAttributeEvent {
public:
    using TUIAttributeEvent::TUIAttributeEvent;
    void Init(int32_t x, int32_t y, bool left, bool middle, bool right, bool ctrl, bool alt, bool shift);
};

class TUIAttributeButtonClickEvent : public TUIAttributeMouseEvent {
public:
    using TUIAttributeMouseEvent::TUIAttributeMouseEvent;
    void Button(const QString& AName);
    bool Handled();
    void Handled(bool AValue);
};

class TUIAttributeKeyEvent : public TUIAttributeEvent {
public:
    using TUIAttributeEvent::TUIAttributeEvent;
    void Init(int32_t keyCode, const QString& key, bool ctrl, bool alt, bool shift);
};

// ---------------------------------------------------------------------------------------------

template <class T> bool TUIAttribute::IsAttributeObject(TSessionBase* ASession, const TVariant& AValue, TRef<T>& AObject) {
    static_assert(std::is_base_of_v<TUIAttribute, T>);
    AObject = nullptr;
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* attribute = dynamic_cast<T*>(object)) {
        AObject = TRef<T>(attribute);
        return true;
    }
    TRef<TUIAttribute> made = FromDescription(ASession, object, [](int32_t AKind) -> TRef<TUIAttribute> {
        if (AKind < 0) return MakeRef<T>();
        TRef<TUIAttribute> ofKind = NewOfKind(AKind);
        if (!ofKind || !dynamic_cast<T*>(ofKind.get())) throw Exception(SKindInvalid);
        return ofKind;
    });
    if (!made) return false;
    AObject = TRef<T>(static_cast<T*>(made.get()));
    return true;
}

template <class T>
bool TUIAttribute::IsAttributeObjectOfKind(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttribute>& AObject) {
    static_assert(std::is_base_of_v<TUIAttribute, T>);
    AObject = nullptr;
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* attribute = dynamic_cast<T*>(object)) {
        AObject = TRef<TUIAttribute>(attribute);
        return true;
    }
    AObject = FromDescription(ASession, object, [](int32_t AKind) -> TRef<TUIAttribute> {
        if (AKind < 0) return MakeRef<T>();
        TRef<TUIAttribute> ofKind = NewOfKind(AKind);
        if (!ofKind) throw Exception(SKindInvalid);
        return ofKind;
    });
    return bool(AObject);
}
