// The class designer: the view in which one data class is read or changed. A toolbar above a page
// control of ten tabs and an info pane below them; the working copy of the class definition that
// every tab edits; the edit mode with its exclusive server lock; the enabled states, refreshed
// every second; the field tree over a model of our own that reads the working definition in place.
// Everything runs on the GUI thread.
#pragma once

#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.VisualControl.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Variant.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QTreeView>

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QTableView;
class QTableWidget;
class IDataClassDependency;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;
class QTreeWidget;
template <class T> class TNamedTopologicalSort;
class IStorage;
class QTimer;
class QToolBar;
class QToolButton;
class QAction;
class TClassField;
class TDataClass;
class TDataClasses;
class TIconsImageList;
class TPageControlEx;
class TTabSheetEx;
class TYRClient;
class TLayoutDesigner;
class TDataRecord;
struct TEditProperties;
class IDataClass;
class IApplication;
class TUIView;
class ISchema;
class ISchemaVerifies;
class TClassDesigner;
class TClassDesignerSQL;
class TClassDesignerDDL;
class TClassDesignerFindDialog;
class TAttributesMask;
class QsciScintilla;
class QTreeWidgetItem;
class QPushButton;
class QKeyEvent;
class QMenu;
class TSchemaTable;
class IUIAttribute;
class IUIAttributes;

// The field tree's rows: one node per field (a header node for each base class carries none),
// with the columns written by FillFieldNode.
class TClassFieldsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn { colName, colJSName, colLabel, colKind, colDataType, colStateIcon, colCount };
    enum TLookupStatus { lsRedundant = 1, lsMissing = 2 };

    struct TNode {
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
        TClassField* Field = nullptr;
        QString Name, JSName, Label, Kind;
        int LookupStatus = 0;
        bool ReadOnly = false;
        QString Error, Warning, AutoFilledSystemFieldMessage;
        int Row() const;
    };

    explicit TClassFieldsModel(TClassDesigner* ADesigner);

    void Clear();
    TNode* AddNode(TNode* AParent);
    // Deletes the node and everything below it.
    void DeleteNode(TNode* ANode);
    // Deletes the node's children (the node stays).
    void DeleteChildren(TNode* ANode);
    // Tells the views that the node's columns changed.
    void NodeChanged(TNode* ANode);
    TNode* NodeOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(const TNode* ANode, int AColumn = colName) const;
    const std::vector<std::unique_ptr<TNode>>& Roots() const { return fRoot.Children; }
    // The first node, depth first, whose data is the field; none.
    TNode* FindNode(const TClassField* AField) const;
    // The first node whose text in the column equals the value; none.
    TNode* FindNode(int AColumn, const QString& AValue) const;
    // The display text of a cell.
    QString CellText(const TNode* ANode, int AColumn) const;
    // The hint of a cell; empty for none.
    static QString CellHint(const TNode* ANode, int AColumn);

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AChild) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TClassDesigner* fDesigner;
    TNode fRoot;
};

// The rows of the field property grid, by the names of the form.
enum class TFieldRow {
    UsageWarning, FullName, Name, JSName, Label, CaptionField, Kind, DataType, Size, Scale, Must, Unique,
    Overridden, DefaultValue, VisibilitySearch, VisibilityResult, VisibilityAttribute, DisplayWidth,
    DisplayHeight, FormatDisplaying, FormatEditing, Generator, Description, Hint, StaticLookup, CategoryLookup,
    // The rows beneath "Lookup".
    LookupType, LookupSource, LookupByRef, LookupListFields, LookupKeyField, LookupDisplayField, LookupSort,
    LookupSortOrder, LookupCondition, LookupCanAdd, LookupCanEdit, LookupCanSearch, LookupCanRefresh,
    Count
};
// The first of the rows beneath "Lookup".
constexpr TFieldRow FirstLookupRow = TFieldRow::LookupType;

// What the grid makes of one row for the shown field.
struct TFieldRowState {
    bool Visible = false;
    bool ReadOnly = true;
    // The row's drop-down or ellipsis button.
    bool Button = false;
};

// The rows' states for a field (none hides every row): RO the node's read-only mark, AEditing the
// designer's edit mode.
std::vector<TFieldRowState> FieldRowStates(const TClassField* AField, bool ARO, bool AEditing);
// The states of the rows beneath "Lookup" (UI.ClassDesigner.Lookup.cpp).
void LookupRowStates(std::vector<TFieldRowState>& ARows, const TClassField* AField, bool ARO, bool AEditing);
// The caption of a fixed-lookup entry under "Fixed Lookups": its value, and ": " and its label
// for a fixed definition.
QString StaticLookupCaption(const TVariant& AValue, const QString& ALabel, bool AFixed);
// The info pane's text for a format row of a field of that type ("display" or "edit"); empty for
// types without one.
QString FormatInfoText(TDataClassField::DataType AType, bool AEditing);

// The field property grid: a caption column and a value column, one row per property of the shown
// field; each row is shown, hidden, read-only or editable as the designer sets it, and a value
// entered is posted at once to OnValueChanged. Check rows toggle with a click or Space.
class TFieldPropertyGrid : public QTreeView {
    Q_OBJECT
public:
    struct TRow {
        QString Caption, Hint;
        bool Check = false;
        TFieldRowState State;
        TVariant Value;
        // The items of a combo row: value and text.
        QVector<QPair<int, QString>> Items;
        // The items of a combo row of texts: value and description.
        QVector<QPair<QString, QString>> TextItems;
        // The captions of the row's buttons (the first is the default one, which F4 presses), and
        // the pictures that take a caption's place.
        QStringList Buttons;
        QMap<int, QPixmap> ButtonImages;
        // The text takes no typing; only the buttons edit the row.
        bool NoCaret = false;
        // The regular expression a typed text must match (empty: any text), and letters typed in
        // capitals.
        QString Mask;
        bool UpperCase = false;
        // The editor of a row edited by a value editor of a field type, and that type.
        const TEditProperties* Editor = nullptr;
        TDataClassField::DataType EditorType = dtSpec;
    };

    explicit TFieldPropertyGrid(QWidget* AParent = nullptr);

    TRow& Row(TFieldRow ARow) { return fRows[size_t(ARow)]; }
    // Sets the row's value without telling anyone.
    void ShowValue(TFieldRow ARow, const TVariant& AValue);
    // Sets the row's value and tells OnValueChanged, as an edit does.
    void PostValue(TFieldRow ARow, const TVariant& AValue);
    void SetStates(const std::vector<TFieldRowState>& AStates);
    QString DisplayText(TFieldRow ARow) const;
    // The row's index in the given column (a lookup row beneath "Lookup").
    QModelIndex RowIndex(TFieldRow ARow, int AColumn = 1) const;
    // The row a model index stands for; Count for an entry under "Fixed Lookups" or none.
    static TFieldRow RowOf(const QModelIndex& AIndex);
    bool IsRowHidden(TFieldRow ARow) const;
    // Presses one of the row's buttons, as a click does.
    void ClickButton(TFieldRow ARow, int AButton);
    // Closes an open editor without posting it.
    void CloseEditor();
    // The row of the current index; Count for none.
    TFieldRow FocusedRow() const;
    void FocusRow(TFieldRow ARow);
    bool AcceptsEditing() const { return fAcceptsEditing; }
    void SetAcceptsEditing(bool AValue) { fAcceptsEditing = AValue; }
    // The captions of the entries listed under "Fixed Lookups".
    const QStringList& StaticLookupEntries() const { return fStaticLookupEntries; }
    void SetStaticLookupEntries(const QStringList& AEntries);
    // Every cell in the read-only style (a system field before its first confirmed change).
    bool LockedLook() const { return fLockedLook; }
    void SetLockedLook(bool AValue) { fLockedLook = AValue; }

    std::function<void(TFieldRow, const TVariant&)> OnValueChanged;
    std::function<void(TFieldRow)> OnFocusedRowChanged;
    std::function<void()> OnDoubleClick;
    // A button of a row pressed (its index among the row's buttons).
    std::function<void(TFieldRow, int)> OnButtonClick;
    // A row's display text of the designer's; false keeps the grid's.
    std::function<bool(TFieldRow, QString&)> OnGetDisplayText;
    // A key on the grid; true when it was handled.
    std::function<bool(QKeyEvent*)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    friend class TFieldPropertyGridModel;
    std::vector<TRow> fRows;
    bool fAcceptsEditing = false;
    bool fLockedLook = false;
    QStringList fStaticLookupEntries;
};

// The rows of one of the Dependences tab's grids, rebuilt from the class's dependency lists;
// AUsers the lower grid (the classes that use the class, with the position buttons).
class TDependencyRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colField, colRef, colDependency, colType, colJSName, colLabel, colPos, colCount };
    struct TRow {
        // The source field, "class.field" of the referenced side (a bare class name for base and
        // derived classes), the display text.
        QString Field, Ref, Dependency;
        TDataClassTypes::DependencyType Type = TDataClassTypes::LookupDependency;
        QString JSName, Label;
    };

    TDependencyRowsModel(TClassDesigner* ADesigner, bool AUsers);
    void SetRows(std::vector<TRow> ARows);
    const std::vector<TRow>& Rows() const { return fRows; }
    QString CellText(int ARow, int AColumn) const;
    // A row of a detail relation that has its dependency: its names and position are edited.
    bool IsDetailRow(int ARow) const;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    // Validates and stores an edited script name or label; a refusal is shown and nothing stored.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;

private:
    TClassDesigner* fDesigner;
    bool fUsers;
    std::vector<TRow> fRows;
};

class TClassIndex;
class TClassIndices;

// The Indices tab's list: one row per index of the working definition, read from it in place
// (name, the fields' comma text, unique, the mark of the last verification).
class TClassIndicesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colFields, colUnique, colIcon, colCount };
    explicit TClassIndicesModel(TClassDesigner* ADesigner);
    // Tells the view that the definition's list changed.
    void Reload();
    // Tells the view that the rows' texts or marks changed (the rows and the focus stay).
    void RowsChanged();
    // "error" when the row's index has an error text, "warning" for a warning text, else empty.
    QString MarkIcon(int ARow) const;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TClassIndices* Indices() const;
    TClassDesigner* fDesigner;
};

// The state of a storage row after a verification.
namespace TStorageState {
enum { None = 0, Warning = 1, Error = 2, Info = 3 };
}

// The storage grid of the Storages tab: one row per storage the class is attached to, the
// working storages first (the first shown as primary), then the archive ones; each row with its
// action ("Create", "Update" or none) and state after the last verification.
class TStorageRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colSel, colName, colLabel, colType, colAction, colIcon, colError, colCount };
    struct TRow {
        QString Name, Label;
        // "P", "W", "A" or "B".
        QString Type;
        QString Action;
        int State = TStorageState::None;
    };
    explicit TStorageRowsModel(TClassDesigner* ADesigner);
    void SetRows(std::vector<TRow> ARows);
    const std::vector<TRow>& Rows() const { return fRows; }
    // The row of the storage (its name compared without regard to case); -1 for none.
    int RowOf(const QString& AName) const;
    void SetAction(int ARow, const QString& AAction);
    void SetState(int ARow, int AState);

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TClassDesigner* fDesigner;
    std::vector<TRow> fRows;
};

// The errors grid of the Storages tab: one row per mismatch of the designer's verification
// results, read from them in place (icon = kind, "<storage>: <description>", the name concerned).
class TSchemaErrorsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colIcon, colDescription, colName, colCount };
    explicit TSchemaErrorsModel(TClassDesigner* ADesigner);
    ~TSchemaErrorsModel() override;
    // Takes the designer's current verification results.
    void Reload();
    QString CellText(int ARow, int AColumn) const;

    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;

private:
    TClassDesigner* fDesigner;
    std::vector<std::pair<TRef<ISchemaVerifies>, int32_t>> fEntries;
    QStringList fExtra;
};

class TClassDesigner : public TVisualControl, public virtual IRecordTarget {
    Q_OBJECT
public:
    explicit TClassDesigner(QWidget* AParent = nullptr);
    ~TClassDesigner() override;

    // The widget belongs to its Qt parent; interface references do not count.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    // ----- state and binding -----
    TYRClient* Client() const { return fClient; }
    void SetClient(TYRClient* AClient);
    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AIcons);
    // The script view this designer is the control of: a save that closes the app running it
    // keeps the view's page until the save is over.
    void SetHostView(TUIView* AView) { fHostView = AView; }
    const TVariant& Source() const { return fSource; }
    // A script view whose native control is a record source is followed; anything else is loaded.
    void SetSource(const TVariant& AValue);
    void SetRecord(const TVariant& AValue) override;
    void Disconnect() override;
    TDataClass* DataClass() const { return fDataClass.get(); }
    void SetDataClass(TDataClass* ADataClass, bool AAskSchema);
    void Refresh();
    void Clear();
    TClassDefinition* ClassDefinition() const { return fClassDefinition.get(); }
    IDataClass* BaseClass() const { return fBaseClass.get(); }

    bool IsLoading() const;
    bool IsEditing() const;
    bool IsModified() const;
    void DoOnDefinitionChanged();
    void UpdateUI();
    void BeginUpdate();
    void EndUpdate();

    // ----- commands -----
    // Enters edit mode: raises for SYS$CLASS and a class checked out by another user, asks for
    // other system classes, takes the server's exclusive lock (or breaks another's with Unlock).
    void EditMode();
    void Add();
    void Delete();
    // The toolbar's add and delete: edit mode first when not editing.
    void AddClicked();
    void DeleteClicked();
    // Asks for a forced ID of a new class.
    void SetIDClicked();
    const QString& ForcedID() const { return fDataClass_ForcedID; }

    // ----- fields -----
    void LoadFields();
    void FillFieldNode(TClassFieldsModel::TNode* ANode, TClassField* AField, bool AReadOnly);
    // A new default field (FIELD_, FIELD_1, ...).
    void AddField();
    // A described field; nothing outside edit mode.
    void AddField(const QString& AName, const QString& AJsName, const QString& ALabel, const QString& ADesc,
                  TDataClassField::DataType ADataType, int32_t ASize, int32_t AScale, bool AMust,
                  const QStringList& AValues, const QString& ALookup, const QString& ALookupType,
                  TDataClass* ALookupClass);
    QString CheckUniqueFieldName(const QString& AName, int AStart) const;
    void DeleteField();
    bool IsFieldUsedForLookup(const QString& AFieldName, QString& AClassName);
    TClassField* GetFocusedField() const;
    // The class's storage of the focused storages row; none.
    TRef<IStorage> GetFocusedStorage() const;
    bool GetFocusedFieldReadOnly() const;
    // Shows the field in the property grid (none empties it).
    void ShowField(TClassField* AField);
    TClassField* ShownField() const { return fShownField; }

    // ----- the Fields tab's popup menus (UI.ClassDesigner.Transfer.cpp) -----
    enum class TColumnOperation { Alter, Drop, Rebuild };
    // "##FIELD##" and the focused field's JSON.
    void OnFieldsPopup_CopyClick();
    // "##FIELD##", the JSON and CR LF for every own field.
    void OnFieldsPopup_CopyAllClick();
    // In edit mode, after the question: every field of the clipboard appended under a unique name.
    void OnFieldsPopup_PasteClick();
    void OnFieldsPopup_ExportFieldClick();
    void OnFieldsPopup_ExportFieldsClick();
    // The focused field read in place from a ".field" file; raises outside edit mode.
    void OnFieldsPopup_ImportFieldClick();
    // The field list read from a ".fields" file (an empty one changes nothing); raises outside edit mode.
    void OnFieldsPopup_ImportFieldsClick();
    // The focused field's column altered, dropped or rebuilt in each working, then archive storage;
    // drop and rebuild ask first.
    void OnFieldsPopup_ColumnClick(TColumnOperation AOperation);
    // Swaps the focused field with its neighbour among its siblings; expanded rows stay expanded.
    void MoveFocusedField(bool AUp);
    // The focused date or time field's default becomes "NOW".
    void FieldDetailsPopupMenuSetDateTimeNow_OnClick();
    // Shows the "NOW" item only on the default-value row of a date or time field.
    void PopupMenuFieldPopup();
    QMenu *FieldsPopupMenu = nullptr, *PopupMenuField = nullptr;
    QAction *FieldsPopup_Add = nullptr, *FieldsPopup_Copy = nullptr, *FieldsPopup_CopyAll = nullptr,
            *FieldsPopup_Paste = nullptr, *FieldsPopup_ImportField = nullptr, *FieldsPopup_ImportFields = nullptr,
            *FieldsPopup_ExportField = nullptr, *FieldsPopup_ExportFields = nullptr, *FieldsPopup_Alter = nullptr,
            *FieldsPopup_Drop = nullptr, *FieldsPopup_Rebuild = nullptr, *FieldsPopup_MoveUp = nullptr,
            *FieldsPopup_MoveDown = nullptr;
    QAction *FieldDetailsPopupMenuSetDateTimeNow = nullptr, *PopupMenuFieldResetProps = nullptr,
            *PopupMenuFieldCopyToClipboardFieldDefinition = nullptr,
            *PopupMenuFieldCopyFromClipboardFieldDefinition = nullptr,
            *PopupMenuFieldExportFieldDefinition = nullptr, *PopupMenuFieldImportFieldDefinition = nullptr;

    // ----- build from schema (UI.ClassDesigner.BuildFromSchema.cpp) -----
    // Asks, then reads the schema of the focused storage (else the primary one) and builds from it.
    void ToolButton_BuildFromSchemeClick();
    // Merges the schema's table of the internal name into the working definition: its columns as
    // fields in the table's order, its indices, and its foreign keys to a class's field as lookups.
    void BuildFromSchema(ISchema* ASchema, TSchemaKinds AKinds);
    // Whether the table has a unique key on a field of that name (any case).
    static bool _FieldIsUnique(TSchemaTable* ATable, const QString& AFieldName);

    // ----- import and export (UI.ClassDesigner.Export.cpp) -----
    // Writes the saved class as a one-class ".qvpkg" file; raises for a new or edited class.
    void ToolButton_Export_OnClick();
    // Reads a ".qvpkg" file and puts one of its classes (chosen by label when there are several)
    // in place of the working definition, script and layout; the class keeps its identity and the
    // next save stores them. Raises outside edit mode, and EPathOutsideRoot, before anything is
    // written, for an archive with a rooted entry, a ".." part or a symbolic link.
    void ToolButton_Import_OnClick();
    // The import's working folder for a package file: "Import/<file name without extension>"
    // under the temporary folder.
    static QString ImportFolder(const QString& AFile);

    // ----- lookups shared by the tabs -----
    TDataClass* GetLookupDataClass(const QString& AName) const;
    static QString GetDataTypeDisplayText(const TClassField* AField);
    bool IsFieldEditAlowed(const QString& AName) const { return fAlowedEditsList.contains(AName); }
    void AddFieldEditAlowed(const QString& AName) { fAlowedEditsList << AName; }
    static QString GetBaseEditorApp(TDataClass* ADataClass);
    static QString GetBaseSearchApp(TDataClass* ADataClass);
    static QStringList BuiltInCategories();
    // The message of an error as the designer shows it.
    static QString ErrorText(const std::exception& AError);

    // ----- the field property grid's row handlers: each acts on a value change of its row (a
    // program's included) unless the designer is loading, not editing or has no focused field -----
    // The text, or the text with the first free number, that no node of the list shows in the
    // column (the focused node left out when asked), after telling of a reserved name.
    QString ValidateFieldUnique(const QString& AText, int AColumn, bool ASkipFocused);
    // Whether a change of a system field may go on (asked once per field while the designer is open).
    bool ConfirmSystemFieldChange(TClassField* AField, bool AChanged, const QString& ANewName = {});
    void vgFieldsName_OnEditValueChanged(const TVariant& AValue);
    void vgFieldsJSName_OnEditValueChanged(const TVariant& AValue);
    void vgFieldsLabel_OnEditValueChanged(const TVariant& AValue);
    void vgFieldsCaptionField_OnEditValueChanged(bool AValue);
    // False when the system-field question was declined (the row then shows the old value).
    bool vgFieldsKind_OnEditValueChanged(TDataClassField::Kind AValue);
    bool vgFieldsDataType_OnEditPropertiesChange(TDataClassField::DataType AValue);
    // The first label of each field renamed while the designer is open, to its newest one.
    const QMap<QString, QString>& ChangedFieldLocalizations() const { return fChangedFieldLocalizations; }
    // The classes whose lookups use the field (by key or by a list field), each once; shows or
    // hides the usage warning row.
    QStringList ValidateFieldUsedInDependencies();
    // A double click on the grid: asks before the warned field may be changed.
    void vgFields_OnDblClick();
    // Lists a fixed-lookup field's entries under "Fixed Lookups" (none for other fields).
    void ShowStaticLookUp(TClassField* AField);
    // A format row's button: the mask editor on the row's text; a confirmed mask that passes the
    // format check is posted to the row.
    void vgFieldsFormat_OnEditPropertiesButtonClick(TFieldRow ARow);
    // The "Generator" row's choices: the names of the system generators.
    void LoadSystemGenerators();
    // "Has Files" checked, or a document class up the base chain.
    bool IsDocumentClass() const;

    // ----- lookups, default values and fixed lookups (UI.ClassDesigner.Lookup.cpp) -----
    using TTextItems = QVector<QPair<QString, QString>>;
    // Fills the lookup rows from a lookup field (another field or none resets them).
    void ShowLookUp(TClassField* AField);
    // The key-field choices: the lookup class's fields up its base chain and an empty one, sorted.
    void FillLookupIdCombo(TClassField* AField, TTextItems& AItems, bool AAddEmpty);
    // The sort-field choices: the focused lookup's list fields, nested ones prefixed.
    void FillLookupListFieldsCombo(TTextItems& AItems, bool AAddPlaceholder, bool AIncludeLookupListFields);
    // The focused lookup field takes the type, size and scale of its lookup class's key field.
    void InitLookupDataType();
    // The lookup class's name with its label, or with the note that it is missing.
    QString LookupSourceDisplayText(const QString& AValue) const;
    // The client's data classes followed by the classes a script handed in.
    std::vector<TRef<TDataClass>> LookupTargetClasses() const;
    TDataClasses* ClientDataClasses() const;
    bool IsUnsavedLookupClass(const QString& AName) const;
    void vgFieldsLookUpType_OnEditValueChanged(const QString& AValue);
    void vgFieldsLookupSource_OnEditPropertiesButtonClick();
    void vgFieldsLookupSource_OnEditPropertiesChanged(const QString& AValue);
    // "By Reference" and the four "Can" rows.
    void vgFieldsLookUpFlag_OnEditValueChanged(TFieldRow ARow, bool AValue);
    void vgFieldsLookUpListFields_OnEditPropertiesButtonClick();
    void vgFieldsLookUpKeyField_OnEditValueChanged(const QString& AValue);
    void vgFieldsLookUpSort_OnEditValueChanged(const QString& AValue);
    void vgFieldsSortOrder_OnEditValueChanged(const QString& AValue);
    // 0 edits the condition, 1 ("Del") deletes it.
    void vgFieldsLookUpCondition_OnButtonClick(int AButton);
    void vgFieldsStaticLookup_OnEditClick();
    // Rebuilds the "Default Value" editor for the focused field.
    void ValidateDefaultValueMask();
    const TEditProperties* DefaultValueProperties() const { return fDefaultValueProperties.get(); }
    void OnFieldsDefaultValueEditPropertiesEditValueChanged(const TVariant& AValue);
    bool vgFieldsDefaultValue_OnPropertiesGetDisplayText(QString& AText);
    // The lookup search of a lookup field's default value: the chosen record's key becomes the
    // default of the field focused at the click.
    void OnDefaultValueLookup_OnClick(int AButton);
    // Delete on "Default Value".
    void ClearDefaultValue();
    // The rich-text dialog of a rich-text field's default value.
    void EditRichTextDefaultValue();
    // A double click on "Lookup On Class" calls it with the lookup class's name.
    std::function<void(const QString&)> LookupSourceDblClick;

    // The info pane shows the hint of the newly focused control.
    void UpdateInfoPane(QWidget* AFocused);

    // ----- saving (UI.ClassDesigner.Save.cpp) -----
    // Asks "Save changes?" when there are changes: true when saved, when the changes were let go or
    // when there were none; false when cancelled or the save stopped.
    bool Save();
    // Checks and saves without asking; false when a question was cancelled or a check stopped it.
    // Refusals of the general properties and server errors are raised, the class still editing.
    bool InternalSave();
    // The toolbar's Save: shows what InternalSave raises.
    void ToolButton_Save_OnClick();
    // After a save: offers to bring the storages' schema up to date, or to attach the class to a
    // working storage when it has none.
    void AskToAddOrUpdateSchema();
    // InternalSave and, when it saved, the storages' question; OnSaved then hears of it.
    bool SaveAndAskForSchema();
    // A name the storages' SQL keeps for itself, in any case (the shared list of the data-class
    // model, which the server and the installer check too).
    static bool IsReservedName(const QString& AName);

    // ----- the schema in the storages -----
    // Verifies the class against each storage it is attached to (working, then archive), each
    // storage's own server check first when asked; the results land in SchemaVerifies. Unsaved
    // changes of the record are offered to be saved first; false when that was cancelled or failed.
    bool CheckSchemaErrors(bool AStructureVerify);
    // Whether a verification result holds a mismatch.
    bool SchemaDiffers() const;
    // The toolbar's Verify: asks, verifies, then shows the Storages tab or that all is valid.
    void ToolButton_VerifyClick();
    // The focused storage row's Create/Update: offers to save first, asks, updates and verifies.
    void StorageUpdateSchema_OnClick();
    // Brings the storage's tables in line with the saved definition, asking before columns are
    // recreated or the version and access tables are made.
    void DataClass_UpdateSchema(IStorage* AStorage);
    const std::vector<TRef<ISchemaVerifies>>& SchemaVerifies() const { return fSchemaVerifies; }
    // Marks the storage rows, the errors grid and the fields from the verification results
    // (UI.ClassDesigner.Storages.cpp); a verification runs it at its end.
    void MarkSchemaErrors();
    // Takes verification results made elsewhere (the DDL tab's, a test's) and marks them.
    void SetSchemaVerifies(std::vector<TRef<ISchemaVerifies>> AResults);
    // A storage row's action after the last verification: "Create", "Update" or empty.
    QString StorageAction(const QString& AStorage) const;
    // A storage row's TStorageState.
    int StorageState(const QString& AStorage) const;
    // The row's action and its button: "Create" and "Update" update the row's storage, an empty
    // one does nothing.
    void SetStorageAction(int ARow, const QString& AAction);
    // The focused storage row; -1 for none.
    int FocusedStorageRow() const;
    void FocusStorageRow(int ARow);
    // The errors grid's double click: a field's mismatch shows its field, an index's its index.
    void gErrorsView_OnCellDblClick(int ARow);
    // The refresh button beside the errors grid: asks, then verifies with the storages' own checks.
    void btnWarningErrorsRefresh_OnClick();
    // ----- attaching and detaching (UI.ClassDesigner.Attach.cpp) -----
    // The client's storages but "DS".
    QVector<TRef<IStorage>> OfferedStorages() const;
    // Picks a working storage (the only one offered, when the class has none, without asking).
    void AddStoragePopupMenu_AddWorking_OnClick();
    // The Storages tab with the working storage the user chooses added.
    void AttachToWorkingStorage();
    // A new class made from a new record of the class of classes; none for any other value.
    static TRef<TDataClass> NewClassOf(TDataRecord* ARecord);
    void AddStoragePopupMenu_AddArchive_OnClick();
    // Attaches the saved class and the classes it depends on that are not on the storage yet
    // (asking when there are others), then offers the structure update; the attached names come
    // back in the order attached.
    QStringList DataClass_AttachStorage(IStorage* AStorage);
    // The classes on the storage that depend on the designed one or derive from it.
    QStringList ClassesBlockingDetach(const QString& AStorage);
    // Detaches the focused storage after the questions, unless classes on it depend on the class.
    void StoragePopupMenu_Detach_OnClick();
    void FocusFirstStorageColumn();
    QAction* AddStoragePopup_Working = nullptr;
    TClassFieldsModel::TNode* FindFieldNode(const QString& AName) const;
    // ----- the Indices tab (UI.ClassDesigner.Indices.cpp) -----
    // The internal name without "SYS$", "$" made "_", in capitals.
    QString IndexNameStem() const;
    TClassIndex* GetFocusedIndex() const;
    void LoadIndices();
    // The name, or the name with the first free number from ACounter on, that no index has.
    QString CheckUniqueIndexName(const QString& AName, int ACounter) const;
    // The first own must field that no index holds.
    TClassField* FindFieldUnusedInIndices() const;
    // A new index "IX_<stem>_<field>" on the first must field no index holds (else the first
    // field), focused; none outside edit mode or without own fields.
    TClassIndex* AddIndex();
    // Adds the first must field the focused index lacks at the end (APosition < 0) or before
    // APosition (at most before its last field); false when there is none.
    bool AddIndexField(int APosition);
    // Renames the focused index; raises when the name lacks the class's prefix.
    void SetIndexName(const QString& AName);
    // Deletes the focused index after the question.
    void DeleteIndex();
    // An index's warning and error text from the last verification.
    std::pair<QString, QString> IndexMark(const QString& AName) const;
    void SetIndexMark(const QString& AName, const QString& AWarning, const QString& AError);
    // Shows the index (none empties them) in the property rows and the index-field list.
    void ShowIndex(TClassIndex* AIndex);
    // The index-field column's choices: the own must fields, in field order.
    QStringList IndexFieldChoices() const;
    // The values of the index-field rows, in order.
    QStringList IndexFieldRows() const;
    // The focused index's fields rebuilt from the rows (an index of one field named after it).
    void gIndexFields_Field_OnChange();
    // Deletes the selected index-field rows after the question.
    void PopupMenuIndexField_Delete_OnClick();
    void vgIndex_Name_OnEditValueChanged();
    void vgIndex_Unique_OnEditValueChanged(bool AValue);
    // The menus and editors of the tab by the edit mode and the focused index.
    void UpdateIndicesUI();
    QTableView* gIndicesView = nullptr;
    TClassIndicesModel* IndicesModel = nullptr;
    QLineEdit* vgIndex_Name = nullptr;
    QCheckBox* vgIndex_Unique = nullptr;
    QTableWidget* gIndexFieldsView = nullptr;
    QAction *PopupMenuIndices_Add = nullptr, *PopupMenuIndices_Delete = nullptr, *PopupMenuIndexField_Add = nullptr,
            *PopupMenuIndexField_Insert = nullptr, *PopupMenuIndexField_Delete = nullptr;

    QTableView* gErrorsView = nullptr;
    TSchemaErrorsModel* SchemaErrorsModel = nullptr;

    // ----- the Class tab's handlers (UI.ClassDesigner.General.cpp); each does nothing while
    // loading or outside edit mode unless told -----
    // Raises the circular-dependency error when the class is the designed one or has it among its
    // ancestors (by name, any case).
    void CheckRecursion(IDataClass* AClass);
    // Takes a chosen class as the base class after the ancestor check; false when nothing changed.
    bool SetChosenBaseClass(TDataClass* AClass);
    void edBaseDataClassSelect_OnClick();
    // Empties the base class, adding an ID field first when the class has none.
    void edBaseDataClassClear_OnClick();
    // The app picker for the editor (search) app; also outside edit mode.
    void AppSelect_OnClick(bool ASearch);
    void AppClear_OnClick(bool ASearch);
    void cbValidity_OnChange();
    // The flag of the box and what goes with it.
    void OptionChanged(QCheckBox* ABox);
    void chkFlagHasFiles_OnChange();
    // Whether an ancestor of the designed class has files.
    bool BaseClassIsDocumentClass() const;
    // VER, VERC, VERD, MAJOR, MINOR, WVER, WVERC, WVERD.
    static QStringList VersioningFieldNames();
    // ----- the Dependences tab (UI.ClassDesigner.Dependences.cpp): edits go to the server at once,
    // whatever the edit mode -----
    // Fills both grids and their captions from the class's dependency lists.
    void FillDependences();
    // The dependency of a grid's row (by its hidden columns, any case); none for base and derived
    // class rows.
    TRef<IDataClassDependency> RowDependency(bool AUsers, int ARow) const;
    // Raises when a detail relation's new label or script name is another relation's.
    void ValidateDetailRelation(bool AUsers, int ARow, bool ALabel, const QString& AValue);
    // Validates, saves the row's dependency with the new value and fills the grids again.
    bool PostDependencyRow(bool AUsers, int ARow, bool ALabel, const QString& AValue);
    // Moves the lower grid's detail relation up or down, the positions made dense first.
    void gClassesDOn_POS_OnButtonClick(int ARow, bool AUp);
    QLabel *lblDOnClasses = nullptr, *lblClassesDOn = nullptr;
    QTableView *gDOnClasses = nullptr, *gClassesDOn = nullptr;
    TDependencyRowsModel *DOnClassesModel = nullptr, *ClassesDOnModel = nullptr;
    // A double click on a row that is not edited: its "class.field" (or class) text.
    std::function<void(const QString&)> IDependOnClassesOnDblClick, ClassesDependOnMeDblClick;

    QToolButton *edBaseDataClassSelect = nullptr, *edBaseDataClassClear = nullptr, *edEditorAppSelect = nullptr,
                *edEditorAppClear = nullptr, *edSearchAppSelect = nullptr, *edSearchAppClear = nullptr;

    std::function<void(QObject*)> OnDefinitionChanged;
    // A save of the class has ended on the server (the storages' question answered), whoever asked.
    std::function<void(QObject*)> OnSaved;

    // ----- the controls -----
    QToolBar* ToolBar = nullptr;
    QAction *ToolButton_Edit = nullptr, *ToolButton_Save = nullptr, *ToolButton_Import = nullptr,
            *ToolButton_Export = nullptr, *ToolButton_Add = nullptr, *ToolButton_Delete = nullptr,
            *ToolButton_Find = nullptr, *ToolButton_Verify = nullptr, *ToolButton_BuildFromScheme = nullptr,
            *ToolButton_SetID_Separator = nullptr, *ToolButton_SetID = nullptr,
            *ToolButton_AddStorage_Separator = nullptr, *ToolButton_AddStorage = nullptr;
    TPageControlEx* MainPageControl = nullptr;
    TTabSheetEx *tsDataClassGeneral = nullptr, *tsFields = nullptr, *tsIndices = nullptr, *tsDependance = nullptr,
                *tsLayout = nullptr, *tsScript = nullptr, *tsSQL = nullptr, *tsDDL = nullptr,
                *tsSecurity = nullptr, *tsStorages = nullptr;
    QTextBrowser* InfoPane = nullptr;
    // The general tab's boxes that loading fills.
    QLineEdit *edBaseClass = nullptr, *edClassName = nullptr, *edJSName = nullptr, *edLabel = nullptr,
              *edEditorApp = nullptr, *edSearchApp = nullptr, *edDataclassAccessMonitoringPeriod = nullptr;
    QPlainTextEdit* mmClassDesc = nullptr;
    QComboBox *cbIcon = nullptr, *cbCategory = nullptr, *cbLogClass = nullptr, *cbValidity = nullptr;
    QCheckBox *chkFlagHasFiles = nullptr, *chkFlagAsCustomClass = nullptr, *chkFlagAsMemoryClass = nullptr,
              *chkFlagHasSecurity = nullptr, *chkFlagDataClassUseRecycleBin = nullptr,
              *chkFlagDataclassAccessMonitoring = nullptr, *chkFlagCompressFiles = nullptr,
              *chkFlagEncryptFiles = nullptr, *chkFlagHashCheckRecord = nullptr, *chkFlagHashCheckFiles = nullptr,
              *chkFlagHasDetails = nullptr, *chkFlagLogChanges = nullptr, *chkFlagDontCheckSQL = nullptr;
    QTreeView* tlFields = nullptr;
    TClassFieldsModel* FieldsModel = nullptr;
    QToolButton *btnFieldUp = nullptr, *btnFieldDown = nullptr;
    // The field property grid.
    TFieldPropertyGrid* vgFields = nullptr;
    // The storages of the class: a row per working storage (the first "P"), then per archive one.
    QTableView* grdStorages = nullptr;
    TStorageRowsModel* StoragesModel = nullptr;
    QAction *StoragesPopup_Detach = nullptr, *AddStoragePopup_Archive = nullptr, *AddStoragePopup_Backup = nullptr;
    QTimer* Timer1 = nullptr;
    // The delayed schema prompt of a loaded class.
    QTimer* SchemaPromptTimer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildControls();
    void BuildGeneralTab();
    // The Class tab's filters, buttons and handlers.
    void BindGeneralTab();
    void BuildDependencesTab();
    void BuildSchemaErrorsView();
    void BuildIndicesTab();
    // Ctrl+C on the index list, the index-field list or the name row, Delete on the index list;
    // true when the key was taken.
    bool IndicesCopyKey(QObject* AWatched, QEvent* AEvent);
    std::map<QString, std::pair<QString, QString>> fIndexMarks;
    void UpdateGeneralTabUI();
    TRef<TDataClass> PickBaseClass(int AOptions);
    void SetClassFlags(int32_t ASet, int32_t AClear);
    // Sets the box under the loading counter, so that its handler does nothing.
    void SetBoxQuietly(QCheckBox* ABox, bool AChecked);
    void ClearIndicesAndSQL();
    void BuildFieldsTab();
    void BuildFieldsMenus();
    void UpdateFieldsMenusUI(bool AEditing, bool AReadOnly);
    void BuildStoragesTab();
    void BindStoragesTab();
    TDataClass* ClientClassNamed(const QString& AName) const;
    void CollectClassesIDependOn(TNamedTopologicalSort<TDataClass*>& ASorter, TDataClass* AClass);
    void CollectClassesDependOnMe(TNamedTopologicalSort<TDataClass*>& ASorter, TDataClass* AClass,
                                  const QString& AStorage);
    void LoadStorages();
    void LoadDataClassDetails(TDataClass* ADataClass);
    void LoadClassFields(TClassFieldsModel::TNode* ANode, IDataClass* AClass);
    void ProcessLookup(TClassFieldsModel::TNode* ANode, TClassField* AField, bool AReadOnly);
    bool FieldExists(const QString& AName) const;
    bool IsSystemField(const QString& AName) const;
    // Whether the user may break a lock through the locked-records app.
    bool HasLockedRecordsAccess();
    void ActivateTab(TTabSheetEx* ATab);
    void MainPageControl_OnChange();
    void tlFields_OnKeyDown(QKeyEvent* AEvent, bool& AHandled);
    void FocusNode(TClassFieldsModel::TNode* ANode);

    TYRClient* fClient = nullptr;
    TDataClasses* fDataClasses = nullptr;
    TVariant fSource;
    TRef<TDataClass> fDataClass;
    TRef<IDataClass> fBaseClass;
    std::unique_ptr<TClassDefinition> fClassDefinition;
    int fLoading = 0;
    int fUpdating = 0;
    bool fDestroying = false;
    TIconsImageList* fIcons = nullptr;
    std::vector<TRef<TDataClass>> fLookupDataClasses;
    QStringList fAlowedEditsList;
    QMap<QString, QString> fChangedFieldLocalizations;
    TClassFieldsModel::TNode* FocusedNode() const;
    void RefillFocusedNode();
    void vgFields_OnValueChanged(TFieldRow ARow, const TVariant& AValue);
    // The lookup and default-value rows' share of the grid: its hooks, and whether a value change
    // was theirs.
    void ConnectLookupRows();
    bool vgFieldsLookupRows_OnValueChanged(TFieldRow ARow, const TVariant& AValue);
    bool vgFieldsLookupRows_OnDblClick();
    std::shared_ptr<TEditProperties> fDefaultValueProperties;
    int fDefaultValueLookupButtonIndex = -1;
    QString fDataClass_ForcedID;
    TClassField* fShownField = nullptr;

    // ----- saving -----
    bool ClassHasDetails();
    QString ScriptText();
    // One message per fault found; master lookup classes without details are collected.
    QStringList VerifyFields(std::vector<TRef<TDataClass>>& AMasterClasses);
    bool VerifySearchFields();
    bool VerifyRequiredIndices();
    std::vector<TRef<IApplication>> RunningApps();
    bool CheckRunningApps();
    // The top-most view holding this designer is kept while a save runs; its UI goes after.
    void HoldHostPage();
    void ReleaseHostPageLater();
    TUIView* fHostView = nullptr;
    TUIView* fHeldPage = nullptr;
    void CheckIDField();
    void ProcessMasterLookupClasses(const std::vector<TRef<TDataClass>>& AMasterClasses);
    // The steps of InternalSave. The class is not locked by another user and the general tab's
    // names are filled; a refusal focuses the empty one and raises.
    void CheckGeneralNames();
    // Without an editor or search app (own or inherited) the user may take the default apps;
    // false when cancelled.
    bool AskForDefaultApps(const QString& AName);
    // Raises when another class has the name or the script name.
    void CheckNamesUnique(const QString& AName);
    // The general tab into the class and its definition.
    void StoreGeneralProperties(const QString& AName);
    // The fields' checks (a failure asks whether to save anyway), the search fields and the
    // required indices; false when the save stops. Master lookup classes without details are
    // collected.
    bool VerifyBeforeSave(std::vector<TRef<TDataClass>>& AMasterClasses);
    // The layout, SQL and script editors into the class, then the save with check-out and
    // check-in, the translations and the schema errors.
    void StoreEditorsAndSave();
    std::vector<TRef<IStorage>> AttachedStorages() const;
    static bool RecreatesColumns(ISchema* ADifference);
    std::vector<TRef<ISchemaVerifies>> fSchemaVerifies;
    bool fDontAskToAttachToStorage = false;

    // ----- translations (UI.ClassDesigner.Translations.cpp) -----
public:
    // The (old label, new label) pairs a save translates: every label of a new class; of a changed
    // class its renamed label, the renamed fields' and the labels without a translation. An old
    // label is empty for a text that is new.
    std::vector<std::pair<QString, QString>> PrepareTranslations();
    // Writes the pairs' localization records; each pair's failure comes back as a text.
    QStringList ProcessTranslations(const std::vector<std::pair<QString, QString>>& APairs);
    // The languages of the localization class, "en-US" first; read once.
    const QStringList& Languages() const { return fLanguages; }
    // The translation failures of the last save, shown in the errors grid after its rows.
    const QStringList& TranslationErrors() const { return fTranslationErrors; }

private:
    void InitLanguages();
    void ProcessTranslation(const QString& AOld, const QString& ANew);
    QStringList fLanguages;
    QStringList fTranslationErrors;

    // ----- the Script tab (UI.ClassDesigner.Script.cpp) -----
public:
    // Loads the class script and the overrides tree once per class.
    void ScriptEditor_Init(TDataClass* ADataClass);
    void ScriptEditor_OverridesInit(TDataClass* ADataClass);
    void ScriptEditor_Uninit();
    bool ScriptEditorInitialized() const { return fScriptEditor_Initialized; }
    // The script editor is set up and holds changes.
    bool ScriptModified() const;
    // Inserts the template of the selected member, or moves the caret to its code.
    void ScriptEditorOverrides_OnDblClick();
    QsciScintilla* ScriptEditor = nullptr;
    QTreeWidget* ScriptEditorOverrides = nullptr;

private:
    void BuildScriptTab();
    void _LoadClassFields(QTreeWidgetItem* AParent, IDataClass* AClass, bool AWithConstructor, bool AWithCommands);
    // The first script line that holds the text; -1.
    int _Exists(const QString& AText) const;
    QString ScriptClassJSName() const;
    bool fScriptEditor_Initialized = false;

    // ----- the Security tab (UI.ClassDesigner.Security.cpp) -----
public:
    // The cells of one rights row.
    struct TRightOverride {
        TRef<IUIAttribute> Name, Right, Effective, Button, Split;
    };
    void Security_Init(TDataClass* ADataClass);
    void Security_Save();
    void Security_Uninit() { fSecurityPanel_Initialized = false; }
    // The two boxes as the loaded definition's lists say.
    void LoadSecurityBoxes();
    bool SecurityInitialized() const { return fSecurityPanel_Initialized; }
    TRightOverride Security_AddRight(IUIAttributes* AAttributes, const QString& ARight, const QString& ALabel,
                                     bool AEnabled, bool ALabelReadOnly, bool ARightReadOnly,
                                     const QString& ALabelColor, const QString& ARightColor,
                                     const QString& ABackground);
    TRightOverride Security_AddRightGroup(IUIAttributes* AAttributes, const QString& ARight, const QString& AEffective,
                                          const QString& ALabel, bool AEnabled, bool AReadOnly, const QString& AColor,
                                          const QString& ABackground);
    void chkOverrideAllRights_OnClick();
    void chkDefineAdditionalRights_OnClick();
    void btnAddRight_OnClick();
    void btnAddRightGroup_OnClick();
    // Deletes the row whose delete button this is.
    void amRightsOverrideAttributeValueButton_onClick(IUIAttribute* AButton);
    // Corrects a typed code's case after telling.
    void amRightsOverrideAttribute_OnValueChange(IUIAttribute* AAttribute, const TVariant& AValue);
    const std::vector<TRightOverride>& RightsOverrides() const { return fRightsOverrides; }
    // Every row of the page, the header and caption rows included.
    IUIAttributes* RightsAttributes() const { return fRightsAttributes.get(); }
    TAttributesMask* amRightsOverride = nullptr;
    QCheckBox *chkOverrideAllRights = nullptr, *chkDefineAdditionalRights = nullptr;
    QPushButton *btnAddRight = nullptr, *btnAddRightGroup = nullptr;
    QWidget* pnlSecurityTools = nullptr;

private:
    void BuildSecurityTab();
    std::vector<TRightOverride> fRightsOverrides;
    TRef<IUIAttributes> fRightsAttributes;
    bool fSecurityPanel_Initialized = false;

    // ----- the SQL and DDL frames (UI.ClassDesigner.Frames.cpp) -----
public:
    TClassDesignerSQL* SqlPanel() const { return sqlPanel; }
    TClassDesignerDDL* DdlPanel() const { return ddlPanel; }
    // The set-up of the Script, SQL, DDL and security tabs when shown, their release by Clear,
    // their states by UpdateUI, the alter side after a verification.
    void SetUpOwnTab(QWidget* ATab);
    void ReleaseOwnTabs();
    void UpdateOwnTabsUI(bool AEditing);
    void RefillDdlAlterSide();
    void SqlEditor_Prepare();
    bool SqlEditors_Initialized() const { return sqlPanel != nullptr; }
    void SqlEditor_Init();
    void SqlEditor_Clear();
    void SqlEditor_Uninit();
    void DdlEditor_Prepare();
    bool DdlEditors_Initialized() const;
    void DdlEditor_Init();
    void DdlEditor_Uninit();

private:
    TClassDesignerSQL* sqlPanel = nullptr;
    TClassDesignerDDL* ddlPanel = nullptr;

    // ----- the find (UI.ClassDesigner.Find.cpp) -----
public:
    void ShowFindDialog();
    void FindDialog_OnFind();
    void FindDialog_OnClose();
    // Searches the field list's cells from the focused one; true when a cell was found and focused.
    bool Fields_FindNext(const QString& AText, bool AMatchCase);
    bool Fields_FindPrev(const QString& AText, bool AMatchCase);
    bool Indices_FindNext(const QString& AText, bool AMatchCase);
    bool Indices_FindPrev(const QString& AText, bool AMatchCase);
    // The text a search compares for a stored value: empty for empty and unconvertible values.
    static QString FindCellText(const TVariant& AValue);
    TClassDesignerFindDialog* FindDialog = nullptr;
    QsciScintilla* SQLEditorForFindDialog() const { return fSQLEditorForFindDialog; }

private:
    // Ctrl+F and F3; true when the key is consumed.
    bool FindShortcut(QKeyEvent* AKey);
    QsciScintilla* fSQLEditorForFindDialog = nullptr;

    // ----- the Layout tab (UI.ClassDesigner.Layout.cpp) -----
public:
    // The layout designer of the Layout tab; none before the tab was first set up.
    TLayoutDesigner* LayoutDesigner() const { return fLayoutDesigner; }
    bool LayoutDesignerInitialized() const { return fLayoutDesigner_Initialized; }
    // The layout designer is set up and holds changes.
    bool LayoutModified() const;

private:
    // Sets the designer up for the class; false when the class must be saved first (told).
    bool LayoutDesigner_Init(TDataClass* ADataClass);
    void LayoutDesigner_Uninit();
    void MainPageControl_OnChanging(QWidget* ANextPage, bool& AAllow);
    TLayoutDesigner* fLayoutDesigner = nullptr;
    bool fLayoutDesigner_Initialized = false;

    // ----- import (UI.ClassDesigner.Export.cpp) -----
    // The class taken from the last import: the layout designer works on its fields until the
    // next load.
    TRef<TDataClass> fImportedClass;
    void LoadImportedClass(TDataClass* AClass);
};
