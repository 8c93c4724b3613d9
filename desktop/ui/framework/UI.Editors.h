// The value editors of data-class fields: the data type of a field gives an editor definition
// (TEditProperties, one descriptor that grid columns, form cells and condition rows share) and a
// value type that checks what the editor holds; CreateValueEditor makes the Qt widget from the
// definition. Lookup editors are filled from static value lists or from the records of a lookup
// class; values move between editors and records, date-times stored in UTC and edited in local
// time. Qt lacks some editors, so a 64-bit spin edit, a currency edit, a hyperlink edit, a popup
// edit for blobs and an image editor are ours; the string editors are the mask edits of
// UI.MaskEdit. GUI thread only.
#pragma once

#include "desktop/ui/framework/UI.IconSource.h"
#include "desktop/ui/framework/UI.MaskEdit.h"

#include "Common/Common.Types.h"
#include "Common/Common.Variant.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class IUIAttributeValues;
class TClassField;
class TDataRecord;
class TDataRecords;
class TRecord;

// What a value type accepts; the editor's value is checked against it before it is stored.
enum class TEditValueType : uint8_t {
    Boolean,
    Text,
    Integer,
    LargeInt,
    Currency,
    Single,
    Double,
    DateTime,
    Variant
};

// With ABooleansAsText a Boolean field's value type is the text.
TEditValueType FieldDataTypeToValueTypeClass(TDataClassField::DataType AType, bool ABooleansAsText);
bool IsValueValid(TEditValueType AType, const TVariant& AValue);

enum class TEditorKind : uint8_t {
    CheckBox,
    SpinEdit,
    CurrencyEdit,
    DateEdit,
    TimeEdit,
    MaskEdit,
    TextEdit,
    HyperLinkEdit,
    Memo,
    RichEdit,
    PopupEdit,
    Image,
    ComboBox,
    ImageComboBox,
};

struct TImageComboItem {
    TVariant Value;
    QString Description;
    int ImageIndex = -1;
};

// Every setting an editor of a field type is built with.
struct TEditProperties {
    TEditorKind Kind = TEditorKind::TextEdit;
    // Common settings.
    bool ImmediatePost = false;
    bool UseNullString = false;
    bool UseLeftAlignmentOnEditing = true;
    Qt::Alignment HorzAlignment = Qt::AlignLeft;
    bool VertCentered = false;
    QString EditFormat;
    QString DisplayFormat;
    // Check box: a grayed third state; the value last given was no Boolean (writes "T" and "F").
    bool AllowGrayed = true;
    bool PreferString = false;
    bool AlignInPlace = false;
    // Spin edit.
    bool IntegerValues = true;
    bool LargeIntegers = false;
    bool UseCtrlIncrement = false;
    bool UseMouseWheel = true;
    bool SpinButtonsVisible = true;
    // Currency edit: 1 to 4 decimal places.
    int DecimalPlaces = 2;
    bool ThousandSeparators = false;
    // Date and time edits.
    bool ShowTime = false;
    bool ShowDate = true;
    bool DateTimeCalendar = false;
    bool DropDownOnActivation = true;
    bool InputByRegExpr = false;
    // Text edits.
    int MaxLength = 0;
    bool RegExprMask = false;
    QString EditMask;
    QChar EchoChar;
    bool AutoSelect = false;
    // Hyperlink edit: a single click opens the link; the key that does; the prefix put before it.
    bool SingleClick = true;
    QKeyCombination StartKey{};
    QString Prefix;
    // Memo and rich edit.
    bool WantReturns = false;
    bool WordWrap = true;
    Qt::ScrollBarPolicy VerticalScrollBar = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy HorizontalScrollBar = Qt::ScrollBarAsNeeded;
    bool AllowObjects = false;
    bool PlainText = true;
    bool MemoMode = true;
    // Image.
    bool Transparent = false;
    bool Stretch = true;
    bool Center = true;
    // Combo boxes.
    bool Editable = true;
    bool FixedList = false;
    bool DropDownAutoWidth = false;
    bool DropDownSizeable = false;
    int DropDownRows = 8;
    bool DropDownOnKey = true;
    int PopupHeight = 0;
    bool F4OpensDropDown = true;
    bool DeleteClears = false;
    bool MultiLineText = false;
    bool ShowDescriptions = false;
    QStringList Items;
    QVector<TImageComboItem> ImageItems;
    IIconSource* Images = nullptr;

    // The image combo's description of the value; the value's text for other editors.
    QString DisplayText(const TVariant& AValue) const;
    // Where an editor puts its text while it edits: left when editing switches to it.
    Qt::Alignment EditingAlignment() const;
};

using TEditorErrorProc = std::function<void(const QString&)>;

// None for dtSpec, dtFMTBcd and dtObject. An error of the class library while the definition is
// built goes to AOnError as its message, and what exists so far is returned.
std::unique_ptr<TEditProperties> CreateEditorControl(TDataClassField::DataType AType, int ASize,
                                                     Qt::Alignment AAlignment, const QString& AFormat,
                                                     const TEditorErrorProc& AOnError);
// The editor the definition names, hidden, on the parent, holding its own copy of the definition.
QWidget* CreateValueEditor(QWidget* AParent, const TEditProperties& AProperties);
// The definition an editor of CreateValueEditor holds; none for other widgets.
TEditProperties* EditorProperties(QWidget* AEditor);

// An image combo box when the values have labels or icons, else an editable combo of their texts.
std::unique_ptr<TEditProperties>
CreateStaticLookupEditorControl(TDataClassField::DataType AType, int ASize, Qt::Alignment AAlignment,
                                const QString& AMask, IUIAttributeValues* AValues, IIconSource* AIcons,
                                const TEditorErrorProc& AOnError);
void InitStaticLookupEditorControl(TEditProperties& AProperties, IUIAttributeValues* AValues,
                                   IIconSource* AIcons);
std::unique_ptr<TEditProperties> CreateListLookupEditorControl(Qt::Alignment AAlignment);
// One item per record: the lookup's key value, described by the lookup's fields of that
// visibility.
void InitListLookupEditorControlData(TEditProperties& AProperties, TClassField* AField,
                                     TDataClassField::VisibilityFlag AVisibility, TDataRecords* ARecords);
QString GetListLookupRecordValue(TRecord* ARecord, TClassField* AField);
// The texts joined with single blanks; an empty text before any other adds none.
QString JoinLookupDescription(const QStringList& ATexts);

void SetEditorControlValue(QWidget* AEditor, const TEditProperties& AProperties, const TVariant& AValue,
                           TDataClassField::DataType AType);
void GetEditorControlValue(QWidget* AEditor, const TEditProperties& AProperties, TVariant& AValue,
                           QString& ADisplayText, TDataClassField::DataType AType);
// With a value type that refuses the value: the editor is marked modified and focused, and a plain
// Exception "Invalid Value" (its current translation) is raised.
void ValidateGetEditorControlValue(QWidget* AEditor, TVariant& AValue, const TEditValueType* AValueType);
void ToggleCheckBox(QWidget* AEditor);
// A money amount as its editor shows it: the places a format such as "#,##0.00" names (2 without
// one), with thousands separators unless told otherwise.
int CurrencyDecimalPlaces(const QString& AFormat, int ADefault = 2);
QString CurrencyText(const TVariant& AValue, int APlaces, bool AThousands = true);
// Lines of a name, a tab and a number: the number is the value and the image index.
void FillImageComboBoxItemValue(QVector<TImageComboItem>& AItems, const QStringList& ALines);

// UTC to the local time zone and back. A local time that occurs twice is the earlier instant, one
// in the spring gap the first instant after the gap.
TDateTime UniversalTimeToLocal(TDateTime AValue);
TDateTime LocalTimeToUniversal(TDateTime AValue);

// What every editor of CreateValueEditor offers: its definition, its value and whether it changed.
class TValueEditor {
public:
    virtual ~TValueEditor() = default;
    TEditProperties& Properties() { return fProperties; }
    virtual TVariant EditValue() const = 0;
    virtual void SetEditValue(const TVariant& AValue) = 0;
    virtual bool Modified() const { return fModified; }
    virtual void SetModified(bool AValue) { fModified = AValue; }

protected:
    TEditProperties fProperties;
    bool fModified = false;
};

// The check box with the value rules of TcxCheckBoxPropertiesEx: a value that is no Boolean makes
// it write its state back as "T" and "F".
class TcxCheckBoxEx : public QCheckBox, public TValueEditor {
    Q_OBJECT
public:
    explicit TcxCheckBoxEx(QWidget* AParent = nullptr);
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
};

// A spin edit over 64-bit integers or doubles; Up and Down step only with Ctrl when asked, the
// wheel only when asked.
class TSpinEditEx : public QAbstractSpinBox, public TValueEditor {
    Q_OBJECT
public:
    explicit TSpinEditEx(QWidget* AParent = nullptr);
    void Apply();
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
    void stepBy(int ASteps) override;
    QValidator::State validate(QString& AInput, int& APos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
};

// A currency value (four decimals kept) shown with the definition's decimal places and, when
// asked, thousands separators.
class TCurrencyEdit : public QLineEdit, public TValueEditor {
    Q_OBJECT
public:
    explicit TCurrencyEdit(QWidget* AParent = nullptr);
    void Apply() { setAlignment(fProperties.EditingAlignment()); }
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
};

// A date, a time or both as text in the edit format (Qt's date-time format letters); an empty
// text is the no-date value, a text that does not read stays a text (which the value type then
// refuses).
class TDateEditEx : public QLineEdit, public TValueEditor {
    Q_OBJECT
public:
    explicit TDateEditEx(QWidget* AParent = nullptr);
    void Apply() { setAlignment(fProperties.EditingAlignment()); }
    QString Format() const;
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
};

// Line edits for texts: the mask edit of strings (an extended regular expression), the password
// edit and the hyperlink edit (Alt+Enter opens the link through xdg-open).
class TTextEditEx : public TRegExprMaskEdit, public TValueEditor {
    Q_OBJECT
public:
    explicit TTextEditEx(QWidget* AParent = nullptr);
    void Apply();
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
    bool Modified() const override { return isModified(); }
    void SetModified(bool AValue) override { setModified(AValue); }
    // Opens the text with the desktop's handler for it.
    static bool OpenHyperLink(const QString& ALink);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
};

// A blob shown by its size; the value is kept as it was given.
class TPopupEditEx : public QLineEdit, public TValueEditor {
    Q_OBJECT
public:
    explicit TPopupEditEx(QWidget* AParent = nullptr);
    TVariant EditValue() const override { return fValue; }
    void SetEditValue(const TVariant& AValue) override;

private:
    TVariant fValue;
};

// A picture from a blob value (a text or a byte array).
class TImageEditEx : public QLabel, public TValueEditor {
    Q_OBJECT
public:
    explicit TImageEditEx(QWidget* AParent = nullptr);
    TVariant EditValue() const override { return fValue; }
    void SetEditValue(const TVariant& AValue) override;

private:
    TVariant fValue;
};

// The combo boxes: the plain one of texts (free text when editable) and the image combo of
// values with descriptions and icons.
class TComboBoxEx : public QComboBox, public TValueEditor {
    Q_OBJECT
public:
    explicit TComboBoxEx(QWidget* AParent = nullptr);
    void Apply();
    TVariant EditValue() const override;
    void SetEditValue(const TVariant& AValue) override;
    // Whether the item is being changed by a key on the closed combo (Up, Down, a first letter),
    // not chosen from its open list.
    bool Stepping() const { return fStepping; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    bool fStepping = false;
};
