// The value editors of data-class fields.
#include "desktop/ui/framework/UI.Editors.h"

#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// How far LocalTimeToUniversal looks to either side of a local time to find the offsets in force
// before and after a clock change near it.
constexpr int64_t MSecsPerHalfDay = MSecsPerDay / 2;

// Runs a conversion just to learn whether it raises. The result is thrown away, and an exception
// that is not an Exception passes through to the caller.
template <class F> bool Converts(F&& AConvert) {
    try {
        AConvert();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// The character a password edit shows for each of its characters.
class TEchoCharStyle : public QProxyStyle {
public:
    // Without a base style given, QProxyStyle falls back on the application's style, so everything
    // but the echo character keeps its usual look.
    explicit TEchoCharStyle(QChar AChar) : fChar(AChar) {}
    int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                  QStyleHintReturn* AReturn) const override {
        if (AHint == SH_LineEdit_PasswordCharacter) return fChar.unicode();
        return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
    }

private:
    QChar fChar;
};

// Widget and TValueEditor in one object. fProperties comes from the second base, and ValueEditor
// finds that base again from a plain QWidget pointer.
class TMemoEx : public QPlainTextEdit, public TValueEditor {
public:
    explicit TMemoEx(QWidget* AParent) : QPlainTextEdit(AParent) {}
    void Apply() {
        setLineWrapMode(fProperties.WordWrap ? WidgetWidth : NoWrap);
        setVerticalScrollBarPolicy(fProperties.VerticalScrollBar);
        setHorizontalScrollBarPolicy(fProperties.HorizontalScrollBar);
        // WantReturns also decides about Tab: when it is set, Tab is typed into the text; when it
        // is not, Tab moves the focus on.
        setTabChangesFocus(!fProperties.WantReturns);
    }
    TVariant EditValue() const override { return toPlainText(); }
    void SetEditValue(const TVariant& AValue) override { setPlainText(V2Str(AValue)); }
};

class TRichEditEx : public QTextEdit, public TValueEditor {
public:
    explicit TRichEditEx(QWidget* AParent) : QTextEdit(AParent) {}
    void Apply() {
        setAcceptRichText(!fProperties.PlainText);
        setLineWrapMode(fProperties.WordWrap ? WidgetWidth : NoWrap);
        setVerticalScrollBarPolicy(fProperties.VerticalScrollBar);
        setHorizontalScrollBarPolicy(fProperties.HorizontalScrollBar);
        setAlignment(fProperties.HorzAlignment);
    }
    // Untouched, the editor gives back the text it was fed: a stored plain text shown as rich
    // text would otherwise come back as a whole HTML document and be written over the value.
    TVariant EditValue() const override {
        if (!document()->isModified()) return fFed;
        return fProperties.PlainText ? toPlainText() : toHtml();
    }
    void SetEditValue(const TVariant& AValue) override {
        fFed = V2Str(AValue);
        if (fProperties.PlainText)
            setPlainText(fFed);
        else
            setHtml(fFed);
        // Must come after the text is loaded. From here until the user changes something,
        // EditValue answers with fFed rather than with text taken from the document.
        document()->setModified(false);
    }

private:
    QString fFed;
};

// The common settings of editors by field type.
void Common(TEditProperties& AProperties, Qt::Alignment AAlignment) {
    AProperties.ImmediatePost = true;
    AProperties.UseNullString = true;
    AProperties.UseLeftAlignmentOnEditing = false;
    AProperties.HorzAlignment = AAlignment;
    AProperties.VertCentered = true;
}

// An empty format leaves both settings as they were. While EditFormat is empty,
// TDateEditEx::Format picks a pattern from ShowDate and ShowTime instead.
void Format(TEditProperties& AProperties, const QString& AFormat) {
    if (AFormat.isEmpty()) return;
    AProperties.EditFormat = AFormat;
    AProperties.DisplayFormat = AFormat;
}

void Spin(TEditProperties& AProperties, Qt::Alignment AAlignment, const QString& AFormat, bool AIntegers) {
    AProperties.Kind = TEditorKind::SpinEdit;
    Common(AProperties, AAlignment);
    AProperties.IntegerValues = AIntegers;
    // With this set and the wheel off, TSpinEditEx steps on Ctrl+Up and Ctrl+Down, while plain
    // arrows and the wheel are ignored and go on to the parent widget.
    AProperties.UseCtrlIncrement = true;
    AProperties.UseMouseWheel = false;
    AProperties.SpinButtonsVisible = false;
    Format(AProperties, AFormat);
}

// Step 2 of both static-lookup editors.
void StaticLookupCommon(TEditProperties& AProperties, Qt::Alignment AAlignment, int ASize) {
    AProperties.HorzAlignment = AAlignment;
    AProperties.AutoSelect = true;
    AProperties.DropDownAutoWidth = true;
    AProperties.DropDownRows = 16;
    AProperties.DropDownOnKey = false;
    AProperties.DropDownOnActivation = false;
    AProperties.ImmediatePost = true;
    AProperties.PopupHeight = 0;
    AProperties.Editable = true;
    AProperties.F4OpensDropDown = true;
    AProperties.DeleteClears = true;
    // Zero or less means no limit: TComboBoxEx::Apply sets a length only when it is positive, and
    // only in the plain combo box, where there may be a line to type in.
    AProperties.MaxLength = ASize;
}

// The mask as given; EMaskError when it does not compile, so that no editor is built with it.
QString CheckedRegExprMask(const QString& AMask) {
    // Called for its exception alone; the translated mask is dropped, and TComboBoxEx::Apply
    // translates the text again when it builds the validator. An empty mask means no restriction
    // and is not checked.
    if (!AMask.isEmpty()) TranslateRegExprMask(AMask);
    return AMask;
}

// A cross cast from the widget to its other base. Null for a null pointer and for a widget that is
// no TValueEditor, which the callers here take as nothing to do.
TValueEditor* ValueEditor(QWidget* AEditor) {
    return dynamic_cast<TValueEditor*>(AEditor);
}

// Milliseconds to add to a universal instant to get local time, 3,600,000 at UTC+1. The argument
// has to be universal: the offset for a local reading is not known beforehand, which is why
// LocalTimeToUniversal has to try candidates.
int64_t LocalOffsetAt(int64_t AUniversalMSecs) {
    return int64_t(QDateTime::fromMSecsSinceEpoch(AUniversalMSecs, Qt::UTC).toLocalTime().offsetFromUtc()) *
           1000;
}

} // namespace

// Picks the check that IsValueValid makes for a field. With ABooleansAsText a boolean field is
// checked as text. A type without a case becomes Variant, which accepts every value.
TEditValueType FieldDataTypeToValueTypeClass(TDataClassField::DataType AType, bool ABooleansAsText) {
    switch (AType) {
    case dtBoolean:
        return ABooleansAsText ? TEditValueType::Text : TEditValueType::Boolean;
    case dtInteger:
        return TEditValueType::Integer;
    case dtLargeint:
        return TEditValueType::LargeInt;
    // Both go through the currency conversion, although CreateEditorControl gives dtNumeric a spin
    // editor that delivers a double. A number the currency type cannot hold is therefore refused
    // for either.
    case dtNumeric:
    case dtCurrency:
        return TEditValueType::Currency;
    case dtFloat:
        return TEditValueType::Single;
    case dtDouble:
        return TEditValueType::Double;
    case dtDate:
    case dtTime:
    case dtDateTime:
        return TEditValueType::DateTime;
    case dtFixString:
    case dtVarString:
    case dtPassword:
    case dtHyperLink:
    case dtMemo:
    case dtRichText:
        return TEditValueType::Text;
    default:
        return TEditValueType::Variant;
    }
}

// The counterpart of the editors' EditValue methods: several of them return input they cannot read
// as plain text, and the conversion tried here is what turns it down.
bool IsValueValid(TEditValueType AType, const TVariant& AValue) {
    // Empty passes for every type; whether a field may stay empty is not decided here.
    if (VarIsNullOrEmpty(AValue)) return true;
    switch (AType) {
    case TEditValueType::Variant:
        return true;
    case TEditValueType::Boolean:
        return VarIsBool(AValue, true) || VarTypeIsNumeric(AValue.VType());
    case TEditValueType::Text:
        // Anything but an interface or an object counts as text, numbers and dates included.
        return !AValue.IsInterface() && AValue.VType() != varObject;
    case TEditValueType::Integer:
        return Converts([&] { AValue.AsInteger(); });
    case TEditValueType::LargeInt:
        return Converts([&] { AValue.AsInt64(); });
    case TEditValueType::Currency:
        return Converts([&] { AValue.AsCurrency(); });
    case TEditValueType::Single:
    case TEditValueType::Double:
        return Converts([&] { AValue.AsDouble(); });
    case TEditValueType::DateTime:
        return Converts([&] { AValue.AsDateTime(); });
    }
    return false;
}

// For an image combo box the description of the first item with the same value. A value that
// matches no item is shown as its own text, as in the other kinds.
QString TEditProperties::DisplayText(const TVariant& AValue) const {
    if (Kind == TEditorKind::ImageComboBox)
        for (const TImageComboItem& item : ImageItems)
            if (TVarUtils::IsSame(item.Value, AValue)) return item.Description;
    return V2Str(AValue);
}

// Joins one horizontal and at most one vertical flag. UseLeftAlignmentOnEditing overrides the
// field's own alignment, so a right-aligned text column is still typed from the left.
Qt::Alignment TEditProperties::EditingAlignment() const {
    return (UseLeftAlignmentOnEditing ? Qt::AlignLeft : HorzAlignment) |
           (VertCentered ? Qt::AlignVCenter : Qt::Alignment());
}

// Builds settings only; CreateValueEditor makes the widget from them later. ASize matters to the
// string types alone, and AFormat is a number or date format or, for strings, the mask.
std::unique_ptr<TEditProperties> CreateEditorControl(TDataClassField::DataType AType, int ASize,
                                                     Qt::Alignment AAlignment, const QString& AFormat,
                                                     const TEditorErrorProc& AOnError) {
    // Null means that the field has no editor. An error further down does not give null, so
    // callers have to tell the two apart through AOnError.
    if (AType == dtSpec || AType == dtFMTBcd || AType == dtObject) return nullptr;
    auto properties = std::make_unique<TEditProperties>();
    TEditProperties& p = *properties;
    try {
        switch (AType) {
        case dtBoolean:
            p.Kind = TEditorKind::CheckBox;
            p.ImmediatePost = true;
            p.AllowGrayed = false;
            p.AlignInPlace = true;
            p.HorzAlignment = AAlignment;
            break;
        case dtInteger:
        case dtLargeint:
            Spin(p, AAlignment, AFormat, true);
            // Decides the width TSpinEditEx::EditValue accepts. In a dtInteger field, 3000000000
            // does not fit 32 bits and comes back as text; in a dtLargeint field it comes back as
            // a number.
            p.LargeIntegers = AType == dtLargeint;
            break;
        case dtNumeric:
        case dtFloat:
        case dtDouble:
            Spin(p, AAlignment, AFormat, false);
            break;
        case dtCurrency:
            p.Kind = TEditorKind::CurrencyEdit;
            p.ImmediatePost = true;
            p.ThousandSeparators = true;
            p.UseLeftAlignmentOnEditing = false;
            p.HorzAlignment = AAlignment;
            p.VertCentered = true;
            Format(p, AFormat);
            // Without a recognised ending in the format, the number of places stays as the fresh
            // properties had it.
            p.DecimalPlaces = CurrencyDecimalPlaces(AFormat, p.DecimalPlaces);
            break;
        case dtDate:
        case dtDateTime:
            p.Kind = TEditorKind::DateEdit;
            Common(p, AAlignment);
            p.ShowTime = AType == dtDateTime;
            p.DateTimeCalendar = AType == dtDateTime;
            p.DropDownOnActivation = false;
            p.InputByRegExpr = true;
            Format(p, AFormat);
            break;
        case dtTime:
            p.Kind = TEditorKind::TimeEdit;
            Common(p, AAlignment);
            // Makes TDateEditEx drop the day part when it reads the text, and choose a time
            // pattern when no format is given.
            p.ShowDate = false;
            p.ShowTime = true;
            Format(p, AFormat);
            break;
        case dtFixString:
        case dtVarString:
            p.Kind = TEditorKind::MaskEdit;
            Common(p, AAlignment);
            // Has to follow Common, which switches it off.
            p.UseLeftAlignmentOnEditing = true;
            p.MaxLength = ASize;
            p.RegExprMask = true;
            // Comes last because it can raise: by then kind, alignment and length are set, and
            // EditMask keeps its initial value, so a bad mask never reaches an editor.
            p.EditMask = CheckedRegExprMask(AFormat);
            break;
        case dtPassword:
            p.Kind = TEditorKind::TextEdit;
            p.ImmediatePost = true;
            // A character other than null is what makes TTextEditEx::Apply turn on password mode.
            p.EchoChar = u'*';
            p.HorzAlignment = AAlignment;
            p.VertCentered = true;
            break;
        case dtHyperLink:
            p.Kind = TEditorKind::HyperLinkEdit;
            p.ImmediatePost = true;
            p.AutoSelect = true;
            p.SingleClick = false;
            // Compared as a whole, modifier included, in TTextEditEx::keyPressEvent. Return
            // without Alt keeps its normal meaning.
            p.StartKey = QKeyCombination(Qt::AltModifier, Qt::Key_Return);
            p.HorzAlignment = AAlignment;
            p.VertCentered = true;
            break;
        case dtMemo:
            p.Kind = TEditorKind::Memo;
            p.WantReturns = true;
            p.WordWrap = true;
            p.VerticalScrollBar = Qt::ScrollBarAlwaysOn;
            p.HorizontalScrollBar = Qt::ScrollBarAlwaysOff;
            // A memo is left-aligned whatever alignment the field asks for.
            p.HorzAlignment = Qt::AlignLeft;
            break;
        case dtRichText:
            p.Kind = TEditorKind::RichEdit;
            p.AllowObjects = true;
            p.WantReturns = true;
            // Lines do not wrap, so the horizontal scroll bar below is needed to reach the end of
            // long ones.
            p.WordWrap = false;
            p.PlainText = false;
            p.MemoMode = false;
            p.VerticalScrollBar = Qt::ScrollBarAlwaysOn;
            p.HorizontalScrollBar = Qt::ScrollBarAlwaysOn;
            p.HorzAlignment = AAlignment;
            break;
        case dtBlob:
            p.Kind = TEditorKind::PopupEdit;
            break;
        case dtImage:
            p.Kind = TEditorKind::Image;
            p.ImmediatePost = true;
            p.Transparent = true;
            p.Stretch = false;
            p.Center = false;
            p.HorzAlignment = AAlignment;
            p.VertCentered = true;
            break;
        // The remaining types keep the kind and settings of freshly made properties.
        default:
            break;
        }
    } catch (const Exception& e) {
        // The error goes to the caller's procedure, if there is one, and the settings made so far
        // are still returned. A mask that does not compile thus gives an editor without a mask,
        // not a missing editor.
        if (AOnError) AOnError(e.Message());
    }
    return properties;
}

// The widget belongs to AParent in the usual Qt way and is returned hidden and without a value.
// The caller places it, fills it through SetEditorControlValue and shows it.
QWidget* CreateValueEditor(QWidget* AParent, const TEditProperties& AProperties) {
    QWidget* editor = nullptr;
    auto make = [&](auto* AEditor) {
        // An explicitly hidden child does not appear when its parent is shown, so a half-prepared
        // editor is not seen.
        AEditor->hide();
        // Filling a combo box makes its first item current and emits currentIndexChanged.
        // Unblocked, that signal would mark the new editor as modified before anyone touched it.
        const QSignalBlocker locked(AEditor);
        // A copy, made before Apply because Apply reads it. Classes without an Apply use their
        // properties when a value is set or read.
        AEditor->Properties() = AProperties;
        if constexpr (requires { AEditor->Apply(); }) AEditor->Apply();
        editor = AEditor;
    };
    switch (AProperties.Kind) {
    case TEditorKind::CheckBox:
        make(new TcxCheckBoxEx(AParent));
        break;
    case TEditorKind::SpinEdit:
        make(new TSpinEditEx(AParent));
        break;
    case TEditorKind::CurrencyEdit:
        make(new TCurrencyEdit(AParent));
        break;
    case TEditorKind::DateEdit:
    case TEditorKind::TimeEdit:
        make(new TDateEditEx(AParent));
        break;
    case TEditorKind::MaskEdit:
    case TEditorKind::TextEdit:
    case TEditorKind::HyperLinkEdit:
        make(new TTextEditEx(AParent));
        break;
    case TEditorKind::Memo:
        make(new TMemoEx(AParent));
        break;
    case TEditorKind::RichEdit:
        make(new TRichEditEx(AParent));
        break;
    case TEditorKind::PopupEdit:
        make(new TPopupEditEx(AParent));
        break;
    case TEditorKind::Image:
        make(new TImageEditEx(AParent));
        break;
    case TEditorKind::ComboBox:
    case TEditorKind::ImageComboBox:
        make(new TComboBoxEx(AParent));
        break;
    }
    return editor;
}

// The editor's own copy. A change to it does not reach the settings the editor was made from, and
// whatever Apply has already passed to the widget changes only when Apply runs again.
TEditProperties* EditorProperties(QWidget* AEditor) {
    TValueEditor* editor = ValueEditor(AEditor);
    return editor ? &editor->Properties() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lookups

std::unique_ptr<TEditProperties>
CreateStaticLookupEditorControl(TDataClassField::DataType, int ASize, Qt::Alignment AAlignment,
                                const QString& AMask, IUIAttributeValues* AValues, IIconSource* AIcons,
                                const TEditorErrorProc& AOnError) {
    auto properties = std::make_unique<TEditProperties>();
    try {
        // Labels or icons need a list that shows something other than the value, hence the image
        // combo box. Bare values get the plain one, which shows the values themselves and lets
        // others be typed, subject to the mask.
        const bool image = AValues && (AValues->HaveLabels() || AValues->HaveIcons());
        properties->Kind = image ? TEditorKind::ImageComboBox : TEditorKind::ComboBox;
        StaticLookupCommon(*properties, AAlignment, ASize);
        if (image) {
            properties->MultiLineText = true;
            properties->ShowDescriptions = true;
        } else {
            properties->RegExprMask = true;
            // A mask that does not compile jumps to the handler below, past the filling of the
            // list: the error is reported and the settings come back without items.
            properties->EditMask = CheckedRegExprMask(AMask);
            properties->FixedList = false;
        }
        InitStaticLookupEditorControl(*properties, AValues, AIcons);
    } catch (const Exception& e) {
        if (AOnError) AOnError(e.Message());
    }
    return properties;
}

// Fills the list for whichever kind is already set, so Kind must be chosen first; other kinds are
// left alone. Each list is cleared before filling, so the call can be repeated. Null AValues gives
// an empty list.
void InitStaticLookupEditorControl(TEditProperties& AProperties, IUIAttributeValues* AValues,
                                   IIconSource* AIcons) {
    const int32_t count = AValues ? AValues->Count() : 0;
    if (AProperties.Kind == TEditorKind::ImageComboBox) {
        AProperties.Images = AValues && AValues->HaveIcons() ? AIcons : nullptr;
        AProperties.ImageItems.clear();
        for (int32_t i = 0; i < count; ++i) {
            const TRef<IUIAttributeValue> value = AValues->Get(i);
            // An index of -1 means no icon. TComboBoxEx::Apply draws one only when Images is set
            // and the index is not negative, so indexes found for values without icons do no harm.
            AProperties.ImageItems.append({value->GetValue(), value->GetLabel(),
                                           AIcons ? AIcons->GetIndexByName(value->GetIcon()) : -1});
        }
    } else if (AProperties.Kind == TEditorKind::ComboBox) {
        AProperties.Items.clear();
        for (int32_t i = 0; i < count; ++i)
            AProperties.Items << V2Str(AValues->Get(i)->GetValue());
    }
}

// Settings without items. InitListLookupEditorControlData adds those from the looked-up records,
// and needs to run before the editor is built, since Apply copies the items into the widget.
std::unique_ptr<TEditProperties> CreateListLookupEditorControl(Qt::Alignment AAlignment) {
    auto properties = std::make_unique<TEditProperties>();
    properties->Kind = TEditorKind::ImageComboBox;
    properties->AutoSelect = true;
    properties->FixedList = true;
    properties->DropDownSizeable = true;
    properties->DropDownRows = 16;
    properties->DropDownOnKey = false;
    properties->DropDownOnActivation = false;
    properties->PopupHeight = 0;
    properties->Editable = true;
    properties->ImmediatePost = true;
    properties->F4OpensDropDown = true;
    properties->HorzAlignment = AAlignment;
    return properties;
}

// Empty texts before the first filled one are skipped, so the description does not begin with a
// space. Later ones still add their separator: "", "A", "", "B" gives "A", two spaces, "B". If all
// are empty, so is the result.
QString JoinLookupDescription(const QStringList& ATexts) {
    QString result;
    bool started = false;
    for (const QString& text : ATexts) {
        if (!started) {
            if (text.isEmpty()) continue;
            started = true;
            result = text;
            continue;
        }
        result += u' ' + text;
    }
    return result;
}

// The order of the tests counts. A static lookup shows the label of its value, even if the field
// also has a JavaScript name; next comes the JavaScript value, and the stored value is used when
// neither applies.
QString GetListLookupRecordValue(TRecord* ARecord, TClassField* AField) {
    if (AField->GetKind() == TDataClassField::StaticLookUp) {
        const TVariant value = ARecord->GetValueByName(AField->GetName());
        return AField->GetStaticLookUp()->ValueLabel(value, V2Str(value));
    }
    if (!AField->GetJavaScriptName().isEmpty())
        return V2Str(ARecord->GetJSValueByName(AField->GetJavaScriptName()));
    return V2Str(ARecord->GetValueByName(AField->GetName()));
}

void InitListLookupEditorControlData(TEditProperties& AProperties, TClassField* AField,
                                     TDataClassField::VisibilityFlag AVisibility, TDataRecords* ARecords) {
    // Cleared before the test for records, so that without records the list ends up empty and does
    // not keep old items.
    AProperties.ImageItems.clear();
    if (!ARecords) return;
    // AField must be a lookup field whenever records are given: the definition is used without a
    // test for null.
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    const QString keyField = lookup->GetKeyField();
    QVector<TClassField*> shown;
    if (TClassFields* fields = lookup->GetFields())
        for (TClassField* field : *fields)
            if (field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit(1 << AVisibility)))
                shown << field;
    AProperties.ImageItems.reserve(ARecords->Count());
    QStringList texts;
    for (int32_t r = 0; r < ARecords->Count(); ++r) {
        TRecord* record = ARecords->Get(r);
        texts.clear();
        for (TClassField* field : shown)
            texts << GetListLookupRecordValue(record, field);
        // The key is what the editor delivers and the joined texts are what the user sees. List
        // lookups have no icons, hence -1.
        AProperties.ImageItems.append({record->GetValueByName(keyField), JoinLookupDescription(texts), -1});
    }
}

// Each line is a label, a tab and an integer that serves as both value and image index: "High",
// tab, "3" gives value 3, label "High", image 3. The first tab separates; a second one would
// become part of the number and fail.
void FillImageComboBoxItemValue(QVector<TImageComboItem>& AItems, const QStringList& ALines) {
    AItems.clear();
    for (const QString& line : ALines) {
        const qsizetype tab = line.indexOf(u'\t');
        const QString number = tab < 0 ? QString() : line.mid(tab + 1);
        bool ok = false;
        const int value = number.toInt(&ok);
        // A line without a tab has an empty number and ends here too, so the label below is always
        // cut at a real tab. The items of earlier lines stay in the list when this raises.
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(number));
        AItems.append({TVariant(value), line.left(tab), value});
    }
}

// ---------------------------------------------------------------------------------------------
// Values

TDateTime UniversalTimeToLocal(TDateTime AValue) {
    // A universal instant has exactly one local reading, so no case needs choosing here, unlike on
    // the way back. The result carries no mark of being local; converting it twice would shift it
    // twice.
    return QDateTimeToDateTime(
        QDateTime::fromMSecsSinceEpoch(DateTimeToUnixMilliseconds(AValue), Qt::UTC).toLocalTime());
}

// Tries the offsets of half a day earlier and later and keeps a candidate that reads back as the
// given local time. On most days both are the same. When clocks go back from UTC+2 to UTC+1 at
// 03:00, 02:30 occurs twice: the candidates are 00:30 and 01:30 universal, both read back, and the
// earlier one is taken.
TDateTime LocalTimeToUniversal(TDateTime AValue) {
    const int64_t local = DateTimeToUnixMilliseconds(AValue);
    const int64_t before = local - LocalOffsetAt(local - MSecsPerHalfDay);
    const int64_t after = local - LocalOffsetAt(local + MSecsPerHalfDay);
    auto reads = [local](int64_t AUniversal) { return AUniversal + LocalOffsetAt(AUniversal) == local; };
    if (reads(before) && reads(after)) return UnixMillisecondsToDateTime(std::min(before, after));
    if (reads(before)) return UnixMillisecondsToDateTime(before);
    if (reads(after)) return UnixMillisecondsToDateTime(after);
    // In the gap: the offset changes between the two; the first instant with the new offset.
    int64_t low = std::min(before, after);
    int64_t high = std::max(before, after);
    const int64_t lowOffset = LocalOffsetAt(low);
    // low keeps the old offset and high does not, so the search closes in on the change. With
    // clocks going from 02:00 to 03:00 at UTC+1, a typed 02:30 gives 00:30 and 01:30 universal as
    // bounds and ends at 01:00, which reads 03:00. An hour takes about 22 steps.
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (LocalOffsetAt(middle) == lowOffset ? low : high) = middle;
    }
    return UnixMillisecondsToDateTime(high);
}

void SetEditorControlValue(QWidget* AEditor, const TEditProperties&, const TVariant& AValue,
                           TDataClassField::DataType AType) {
    TValueEditor* editor = ValueEditor(AEditor);
    if (!editor) return;
    // Only a date with a time is stored as universal time and shown as local. A date or a time
    // alone names no instant and is passed on unchanged.
    if (AType != dtDateTime) {
        editor->SetEditValue(AValue);
        return;
    }
    // Null, a zero date and a value that does not convert all end as NoDate, which TDateEditEx
    // shows as an empty line. Shifting a zero date by the local offset would make it look like a
    // real one.
    TDateTime value = NoDate;
    if (VarHasValue(AValue) && !VarIsNullOrZeroDate(AValue)) {
        try {
            value = UniversalTimeToLocal(AValue.AsDateTime());
        } catch (const Exception&) {
            value = NoDate;
        }
    }
    editor->SetEditValue(TVariant::FromDate(value));
}

// Reads the editor once and gives the value to store and the text to show, which may differ in
// form. A widget that is no value editor leaves both results as they were.
void GetEditorControlValue(QWidget* AEditor, const TEditProperties& AProperties, TVariant& AValue,
                           QString& ADisplayText, TDataClassField::DataType AType) {
    TValueEditor* editor = ValueEditor(AEditor);
    if (!editor) return;
    const TVariant value = editor->EditValue();
    switch (AProperties.Kind) {
    case TEditorKind::ImageComboBox:
        AValue = value;
        ADisplayText = AProperties.DisplayText(value);
        return;
    case TEditorKind::ComboBox:
        AValue = value;
        ADisplayText = V2Str(value);
        return;
    case TEditorKind::RichEdit:
        // White space around the text is not stored, and the display text is made from the trimmed
        // form.
        AValue = V2Str(value).trimmed();
        ADisplayText = AProperties.DisplayText(AValue);
        return;
    case TEditorKind::TimeEdit: {
        const TDateTime time = V2DateTime(value);
        // Stores the fraction of the day without the date: 18:00 gives 0.75. An editor left empty
        // delivers NoDate and is stored as an empty value.
        AValue = IsNoDate(time) ? TVariant() : TVariant(time - std::floor(time));
        ADisplayText = AProperties.DisplayText(value);
        return;
    }
    case TEditorKind::Image:
        // Whatever cannot be a blob is stored as null with an empty text.
        AValue = TVarUtils::VarCanBeBlob(value) ? value : TVariant::Null();
        ADisplayText = TVarUtils::VarCanBeBlob(value) ? AProperties.DisplayText(value) : QString();
        return;
    default:
        break;
    }
    // The display text is taken before the conversion below and so stays in local time, while the
    // stored value becomes universal. Input that was no readable date is still text, not varDate,
    // and passes unchanged for ValidateGetEditorControlValue to refuse.
    AValue = value;
    ADisplayText = AProperties.DisplayText(value);
    if (AType == dtDateTime && value.VType() == varDate && VarHasValue(value))
        AValue = TVariant::FromDate(LocalTimeToUniversal(value.RawDouble()));
}

// Raises when the value does not fit the type; AValue itself is not altered. A null AValueType
// means that nothing is checked.
void ValidateGetEditorControlValue(QWidget* AEditor, TVariant& AValue, const TEditValueType* AValueType) {
    if (!AValueType || IsValueValid(*AValueType, AValue)) return;
    // Qt's modified flag and that of TValueEditor are separate, so both are set: the refused input
    // still counts as an edit. This and the return of the focus must happen before the exception
    // leaves.
    if (auto* line = qobject_cast<QLineEdit*>(AEditor)) line->setModified(true);
    if (TValueEditor* editor = ValueEditor(AEditor)) editor->SetModified(true);
    if (AEditor->isEnabled() && AEditor->isVisible() && AEditor->focusPolicy() != Qt::NoFocus)
        AEditor->setFocus();
    throw Exception(UIResources::Text(UIResources::TUIText::InvalidValue));
}

// Reads the number of decimals from the zeros that end the format: "#,##0.000" fails for one and
// two places and matches ".000", giving 3. Five zeros, or any text after them, match nothing and
// give ADefault.
int CurrencyDecimalPlaces(const QString& AFormat, int ADefault) {
    for (int places = 1; places <= 4 && !AFormat.isEmpty(); ++places)
        if (AFormat.endsWith(u'.' + QString(places, u'0'))) return places;
    return ADefault;
}

QString CurrencyText(const TVariant& AValue, int APlaces, bool AThousands) {
    if (!VarHasValue(AValue)) return QString();
    QLocale locale = TVariant::ConversionLocale();
    locale.setNumberOptions(AThousands ? QLocale::NumberOptions() : QLocale::OmitGroupSeparator);
    // At least one decimal is shown, and at most four, as in TCurrencyEdit::SetEditValue: 0 places
    // are treated as 1.
    return locale.toString(V2Float(AValue), 'f', std::clamp(APlaces, 1, 4));
}

// Goes from unchecked through grey to checked and back to unchecked, leaving out grey when it is
// not allowed. Does nothing for a widget that is no TcxCheckBoxEx.
void ToggleCheckBox(QWidget* AEditor) {
    auto* box = qobject_cast<TcxCheckBoxEx*>(AEditor);
    if (!box) return;
    switch (box->checkState()) {
    case Qt::Unchecked:
        box->setCheckState(box->Properties().AllowGrayed ? Qt::PartiallyChecked : Qt::Checked);
        break;
    case Qt::Checked:
        box->setCheckState(Qt::Unchecked);
        break;
    case Qt::PartiallyChecked:
        box->setCheckState(Qt::Checked);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Editors

TcxCheckBoxEx::TcxCheckBoxEx(QWidget* AParent) : QCheckBox(AParent) {
    // The signal also follows a setCheckState made by code, unlike textEdited in the spin editor.
    // A caller that loads a value and wants the mark clear has to clear it afterwards.
    connect(this, &QCheckBox::stateChanged, this, [this] { fModified = true; });
}

// Answers in the form the last value had, "T" and "F" or a boolean. The grey state is an empty
// value in either form.
TVariant TcxCheckBoxEx::EditValue() const {
    switch (checkState()) {
    case Qt::Unchecked:
        return fProperties.PreferString ? TVariant(QStringLiteral("F")) : TVariant(false);
    case Qt::Checked:
        return fProperties.PreferString ? TVariant(QStringLiteral("T")) : TVariant(true);
    case Qt::PartiallyChecked:
        break;
    }
    return TVariant();
}

void TcxCheckBoxEx::SetEditValue(const TVariant& AValue) {
    // Remembers the form for EditValue. Everything but a real boolean selects text, a null
    // included, so a box loaded with null and then ticked gives "T".
    fProperties.PreferString = AValue.VType() != varBoolean;
    setTristate(fProperties.AllowGrayed);
    setCheckState(V2Bool(AValue) ? Qt::Checked : Qt::Unchecked);
}

TSpinEditEx::TSpinEditEx(QWidget* AParent) : QAbstractSpinBox(AParent) {
    // textEdited follows typing but not setText, so loading a value leaves the mark alone.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { fModified = true; });
}

void TSpinEditEx::Apply() {
    setButtonSymbols(fProperties.SpinButtonsVisible ? UpDownArrows : NoButtons);
    setAlignment(fProperties.EditingAlignment());
}

// Input that is not a number of the wanted kind is returned as the text itself, not dropped, so
// that validation can refuse it and the user keeps what was typed.
TVariant TSpinEditEx::EditValue() const {
    const QString text = lineEdit()->text().trimmed();
    if (text.isEmpty()) return TVariant();
    bool ok = false;
    if (fProperties.IntegerValues) {
        const qlonglong value = text.toLongLong(&ok);
        // The cast there and back shows whether the number fits 32 bits: 3000000000 becomes
        // -1294967296, differs, and is returned as text below.
        if (ok && !fProperties.LargeIntegers && value == qlonglong(int32_t(value)))
            return TVariant(int32_t(value));
        if (ok && fProperties.LargeIntegers) return TVariant(int64_t(value));
        return TVariant(text);
    }
    const double value = TVariant::ConversionLocale().toDouble(text, &ok);
    return ok ? TVariant(value) : TVariant(text);
}

void TSpinEditEx::SetEditValue(const TVariant& AValue) {
    // Real numbers are written with 15 significant digits, which hides the binary remainder of a
    // double: 0.1 + 0.2 shows as 0.3. They use the same conversion locale that EditValue reads
    // with.
    if (!VarHasValue(AValue))
        lineEdit()->clear();
    else if (fProperties.IntegerValues)
        lineEdit()->setText(QString::number(V2Int64(AValue)));
    else
        lineEdit()->setText(TVariant::ConversionLocale().toString(V2Float(AValue), 'g', 15));
}

void TSpinEditEx::stepBy(int ASteps) {
    const TVariant value = EditValue();
    if (fProperties.IntegerValues)
        SetEditValue(TVariant(int64_t(V2Int64(value) + ASteps)));
    else
        SetEditValue(TVariant(V2Float(value) + ASteps));
    // SetEditValue writes with setText, which does not emit textEdited, so a step has to set the
    // mark itself.
    fModified = true;
}

// Unfinished input such as an empty line, "-" or "3" with a decimal point is let through, since it
// occurs while typing; only characters that cannot belong to a number are stopped. Whether the
// whole is a number is found out in EditValue.
QValidator::State TSpinEditEx::validate(QString& AInput, int&) const {
    // Escaped because a point would otherwise stand for any character in the pattern. It depends
    // on the locale, so the second pattern is built on each call while the integer one is kept.
    const QString point = QRegularExpression::escape(TVariant::ConversionLocale().decimalPoint());
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d*$"));
    const QRegularExpression number(QStringLiteral("^[+-]?\\d*(") + point + QStringLiteral("\\d*)?$"));
    const bool partial = (fProperties.IntegerValues ? integer : number).match(AInput.trimmed()).hasMatch();
    return partial ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TSpinEditEx::stepEnabled() const {
    // There is no lower or upper limit, so both directions stay available.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEditEx::keyPressEvent(QKeyEvent* AEvent) {
    const bool step = AEvent->key() == Qt::Key_Up || AEvent->key() == Qt::Key_Down;
    if (step && fProperties.UseCtrlIncrement) {
        // Ctrl steps by one here, not by Qt's tenfold step; without it the key is the caller's.
        if (!(AEvent->modifiers() & Qt::ControlModifier)) {
            AEvent->ignore();
            return;
        }
        stepBy(AEvent->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QAbstractSpinBox::keyPressEvent(AEvent);
}

void TSpinEditEx::wheelEvent(QWheelEvent* AEvent) {
    if (fProperties.UseMouseWheel)
        QAbstractSpinBox::wheelEvent(AEvent);
    else
        AEvent->ignore();
}

TCurrencyEdit::TCurrencyEdit(QWidget* AParent) : QLineEdit(AParent) {}

TVariant TCurrencyEdit::EditValue() const {
    const QString typed = text().trimmed();
    if (typed.isEmpty()) return TVariant();
    QLocale locale = TVariant::ConversionLocale();
    bool ok = false;
    const double value = locale.toDouble(typed, &ok);
    // As in the spin editor, what cannot be read stays text. The same happens below to a number
    // too large for the currency type, whose conversion raises.
    if (!ok) return TVariant(typed);
    try {
        return TVariant(TCurrency::FromDouble(value));
    } catch (const Exception&) {
        return TVariant(typed);
    }
}

void TCurrencyEdit::SetEditValue(const TVariant& AValue) {
    if (!VarHasValue(AValue)) {
        clear();
        return;
    }
    QLocale locale = TVariant::ConversionLocale();
    locale.setNumberOptions(fProperties.ThousandSeparators ? QLocale::NumberOptions()
                                                           : QLocale::OmitGroupSeparator);
    setText(locale.toString(V2Float(AValue), 'f', std::clamp(fProperties.DecimalPlaces, 1, 4)));
}

TDateEditEx::TDateEditEx(QWidget* AParent) : QLineEdit(AParent) {}

// Used for reading and for writing, so the editor can read its own text. A given format wins over
// the Show settings. The pattern for date and time has no seconds, so under it the editor delivers
// whole minutes.
QString TDateEditEx::Format() const {
    if (!fProperties.EditFormat.isEmpty()) return fProperties.EditFormat;
    if (!fProperties.ShowDate) return QStringLiteral("HH:mm:ss");
    return fProperties.ShowTime ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");
}

TVariant TDateEditEx::EditValue() const {
    const QString typed = text().trimmed();
    // An empty line is a date value holding NoDate, not an empty variant; GetEditorControlValue
    // turns it into an empty value for a time field.
    if (typed.isEmpty()) return TVariant::FromDate(NoDate);
    QDateTime read = QDateTime::fromString(typed, Format());
    if (!read.isValid()) return TVariant(typed);
    // Changes the label from local to universal and leaves the digits alone, so that the value
    // holds what was typed. The real conversion to universal time is left to
    // GetEditorControlValue.
    read.setTimeSpec(Qt::UTC);
    TDateTime value = QDateTimeToDateTime(read);
    // Whole days stand before the decimal point and the time of day after it. Taking off the whole
    // part removes the default date Qt puts in when the text has only a time.
    if (!fProperties.ShowDate) value -= std::floor(value);
    if (!fProperties.ShowTime) value = std::floor(value);
    return TVariant::FromDate(value);
}

void TDateEditEx::SetEditValue(const TVariant& AValue) {
    const TDateTime value = V2DateTime(AValue);
    // NoDate empties the line only where a date is shown; an editor for times alone still shows
    // its time of day.
    if (!VarHasValue(AValue) || (IsNoDate(value) && fProperties.ShowDate)) {
        clear();
        return;
    }
    setText(DateTimeToQDateTime(value, Qt::UTC).toString(Format()));
}

TTextEditEx::TTextEditEx(QWidget* AParent) : TRegExprMaskEdit(AParent) {}

void TTextEditEx::Apply() {
    if (fProperties.MaxLength > 0) setMaxLength(fProperties.MaxLength);
    if (fProperties.RegExprMask) SetEditMask(fProperties.EditMask);
    if (!fProperties.EchoChar.isNull()) {
        auto* style = new TEchoCharStyle(fProperties.EchoChar);
        // setStyle does not take ownership of the style, so the editor becomes its parent and
        // deletes it.
        style->setParent(this);
        setStyle(style);
        setEchoMode(Password);
    }
    setAlignment(fProperties.EditingAlignment());
}

// The text as typed, not trimmed. An empty line gives an empty string here, where the spin and
// currency editors give an empty value.
TVariant TTextEditEx::EditValue() const {
    return text();
}

void TTextEditEx::SetEditValue(const TVariant& AValue) {
    setText(V2Str(AValue));
}

// True means that the program was started, not that the link could be opened. A blank link is
// refused, but any other is passed on with its spaces.
bool TTextEditEx::OpenHyperLink(const QString& ALink) {
    if (ALink.trimmed().isEmpty()) return false;
    // The link is one argument of the program, never a command line.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {ALink});
}

void TTextEditEx::keyPressEvent(QKeyEvent* AEvent) {
    // The class also serves mask and plain text editors, so the kind is tested first. The key is
    // consumed even when the link could not be opened.
    if (fProperties.Kind == TEditorKind::HyperLinkEdit && AEvent->keyCombination() == fProperties.StartKey) {
        OpenHyperLink(fProperties.Prefix + text());
        AEvent->accept();
        return;
    }
    TRegExprMaskEdit::keyPressEvent(AEvent);
}

void TTextEditEx::focusInEvent(QFocusEvent* AEvent) {
    TRegExprMaskEdit::focusInEvent(AEvent);
    // After the base class, whose own focus handling could otherwise change the selection again.
    if (fProperties.AutoSelect) selectAll();
}

TPopupEditEx::TPopupEditEx(QWidget* AParent) : QLineEdit(AParent) {
    setReadOnly(true);
}

void TPopupEditEx::SetEditValue(const TVariant& AValue) {
    // Kept apart from the line, which is just a rendering: for an array it shows the size, such as
    // "(2048 bytes)", from which the value could not be recovered.
    fValue = AValue;
    setText(AValue.IsArray() ? QStringLiteral("(%1 bytes)").arg(GetVarTypeSize(AValue)) : V2Str(AValue));
}

TImageEditEx::TImageEditEx(QWidget* AParent) : QLabel(AParent) {}

void TImageEditEx::SetEditValue(const TVariant& AValue) {
    fValue = AValue;
    // An array is taken byte by byte; any other value is read as text and its UTF-8 bytes are
    // tried as an image.
    const QByteArray bytes =
        AValue.IsArray() ? TVarUtils::VariantArrayToBytes(AValue) : V2Str(AValue).toUtf8();
    QImage image;
    // Qt recognises the format from the bytes. If they are no image, the result is null and the
    // label shows an empty picture, while fValue still holds the value.
    image.loadFromData(bytes);
    setPixmap(QPixmap::fromImage(image));
    setScaledContents(fProperties.Stretch);
    setAlignment(fProperties.Center ? Qt::AlignCenter : (fProperties.HorzAlignment | Qt::AlignVCenter));
}

TComboBoxEx::TComboBoxEx(QWidget* AParent) : QComboBox(AParent) {
    // Also emitted when code changes the index, as in SetEditValue, so a caller that needs a clear
    // mark after loading has to reset it.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { fModified = true; });
}

// Copies the lists of fProperties into the widget. Later changes to Items or ImageItems show only
// after another call, which starts from an empty box and leaves nothing chosen.
void TComboBoxEx::Apply() {
    clear();
    setMaxVisibleItems(fProperties.DropDownRows);
    if (fProperties.Kind == TEditorKind::ImageComboBox) {
        setEditable(false);
        // One entry for each item, in the same order: EditValue and SetEditValue use the box's
        // index as an index into ImageItems, so leaving out or sorting entries here would deliver
        // wrong values.
        for (const TImageComboItem& item : std::as_const(fProperties.ImageItems)) {
            const QPixmap icon = fProperties.Images && item.ImageIndex >= 0
                                     ? fProperties.Images->Pixmap(item.ImageIndex)
                                     : QPixmap();
            addItem(QIcon(icon), item.Description);
        }
    } else {
        setEditable(!fProperties.FixedList);
        addItems(fProperties.Items);
        // A line edit exists only after setEditable(true); with a fixed list there is none, and
        // length and mask do not apply. The validator belongs to that line edit and goes with it.
        if (lineEdit() && fProperties.MaxLength > 0) lineEdit()->setMaxLength(fProperties.MaxLength);
        if (lineEdit() && fProperties.RegExprMask && !fProperties.EditMask.isEmpty())
            lineEdit()->setValidator(
                new TRegExprMaskValidator(TranslateRegExprMask(fProperties.EditMask), lineEdit()));
    }
    // Measured after the items are in, so that the popup is wide enough for them.
    if (fProperties.DropDownAutoWidth) view()->setMinimumWidth(view()->sizeHintForColumn(0));
    // Qt makes the first added item current; without this, an editor never given a value would
    // seem to hold that item.
    setCurrentIndex(-1);
}

// The image combo box gives the item's value in its original type, the plain one the text. No
// choice and an empty text both give an empty value.
TVariant TComboBoxEx::EditValue() const {
    if (fProperties.Kind == TEditorKind::ImageComboBox)
        return currentIndex() >= 0 ? fProperties.ImageItems[currentIndex()].Value : TVariant();
    const QString text = currentText();
    return text.isEmpty() ? TVariant() : TVariant(text);
}

void TComboBoxEx::SetEditValue(const TVariant& AValue) {
    if (fProperties.Kind != TEditorKind::ImageComboBox) {
        // An editable box shows any text, in the list or not. A fixed list can show its own
        // entries only, and a text that is not found leaves nothing chosen.
        if (isEditable())
            setEditText(V2Str(AValue));
        else
            setCurrentIndex(findText(V2Str(AValue)));
        return;
    }
    for (int i = 0; i < fProperties.ImageItems.size(); ++i)
        if (TVarUtils::IsSame(fProperties.ImageItems[i].Value, AValue)) {
            setCurrentIndex(i);
            return;
        }
    // A value that no item has is shown as no choice, so an old selection does not stay visible
    // for it.
    setCurrentIndex(-1);
}

void TComboBoxEx::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_F4 && fProperties.F4OpensDropDown) {
        showPopup();
        return;
    }
    // Without modifiers, Delete empties the whole value and not one character, typed text
    // included. With a modifier the key goes on to Qt's handling.
    if (AEvent->key() == Qt::Key_Delete && fProperties.DeleteClears &&
        AEvent->modifiers() == Qt::NoModifier) {
        setCurrentIndex(-1);
        if (isEditable()) clearEditText();
        return;
    }
    // Set while the base class handles the key, so that code run from there can tell. The former
    // value returns on every way out, exceptions included.
    const QScopedValueRollback stepping(fStepping, true);
    QComboBox::keyPressEvent(AEvent);
}
