// The records view: a panel that shows record sets of data classes, lists of attribute rows or
// plain value rows in a grid, one table view per view; top-level views are tabs. It is given its
// records (Source), its columns (Fields) and its tab captions (Captions), tells registered record
// targets its focused record, raises its own events after bursts of grid events have settled,
// and passes its warnings to its script view.
//
// Its parts: the options and styles (UI.RecordsView.Options.cpp); the view structures and their
// columns, which answer every question the grid asks about a field (.Structure.cpp); the level
// tree, whose root level's sub-levels are the top-level views, and the data views, which read a
// view's rows from its records in place through an item model that hands rows to the table view
// a page at a time (.Levels.cpp); the model's arranged rows, group rows and summaries
// (.Model.cpp); the grouping, sorting, summary and filter trees and how a level applies them
// (.Settings.cpp); selection and deletion of the selected rows, editing cells in place
// and the view's own keys (.Editing.cpp).
#pragma once

#include "desktop/ui/framework/UI.DragAndDrop.h"
#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Interfaces.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/framework/UI.VisualPanel.h"
#include "desktop/ui/records/UI.RecordsView.Grid.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.Data.EventDispatcher.h"
#include "Client/model/Client.DataRecord.EventDispatcher.h"

#include "Common/Common.Filtering.h"
#include "Common/Common.Grouping.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Summary.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Types.h"
#include "Common/Common.Variant.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class IDataClass;
class QStackedWidget;
class QTabBar;
class TClassField;
class TClassFieldLookupDefinition;
class TClassFields;
class TDataRecordsView;
class TDataRecordsView_DataView;
class TDataRecordsView_Level;
class TRecordsView_Column;
class QToolButton;
class TIconsImageList;
class TDataRecord;
class TRecord;
class QAction;
class QKeyEvent;
class QMenu;
class QPainter;
class TDocumentFile;
class TDocumentFiles;
class TRecords;
class TUIView;
class TYRClient;

class TDataRecordsViewOptions {
public:
    explicit TDataRecordsViewOptions(TDataRecordsView* AControl) : fDataControl(AControl) {}

    bool BuiltinContextMenu() const { return fBuiltinContextMenu; }
    void SetBuiltinContextMenu(bool AValue);
    bool BuiltinContextMenuWithJustCommands() const { return fBuiltinContextMenuWithJustCommands; }
    void SetBuiltinContextMenuWithJustCommands(bool AValue);
    bool Multiline() const { return fMultiline; }
    void SetMultiline(bool AValue);
    bool Indicator() const { return fIndicator; }
    void SetIndicator(bool AValue);
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool AValue);
    bool PersistMultiSelect() const { return fPersistMultiSelect; }
    void SetPersistMultiSelect(bool AValue);
    bool CellSelect() const { return fCellSelect; }
    void SetCellSelect(bool AValue);
    bool CellMultiSelect() const { return fCellMultiSelect; }
    void SetCellMultiSelect(bool AValue);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool AValue);
    bool AlwaysShowEditor() const { return fAlwaysShowEditor; }
    void SetAlwaysShowEditor(bool AValue);
    bool SingleExpand() const { return fSingleExpand; }
    void SetSingleExpand(bool AValue) { fSingleExpand = AValue; }
    bool ShowDetails() const { return fShowDetails; }
    void SetShowDetails(bool AValue);
    int32_t MaxDetailsDepth() const { return fMaxDetailsDepth; }
    void SetMaxDetailsDepth(int32_t AValue);
    bool ShowHeader() const { return fShowHeader; }
    void SetShowHeader(bool AValue);
    bool CanDelete() const { return fCanDelete; }
    void SetCanDelete(bool AValue);
    bool CanRemove() const { return fCanRemove; }
    void SetCanRemove(bool AValue);
    bool SelectionDelay() const { return fSelectionDelay; }
    void SetSelectionDelay(bool AValue) { fSelectionDelay = AValue; }
    bool SelectionWithCheckbox() const { return fSelectionWithCheckbox; }
    void SetSelectionWithCheckbox(bool AValue);
    bool EnableUserAccess() const { return fEnableUserAccess; }
    void SetEnableUserAccess(bool AValue);
    bool GridLines() const { return fGridLines; }
    void SetGridLines(bool AValue);
    // A boolean, a boolean text or a script function.
    const TVariant& ShowLookupButtons() const { return fShowLookupButtons; }
    void SetShowLookupButtons(const TVariant& AValue);
    bool ShowStateIndicatorImage() const { return fShowStateIndicatorImage; }
    void SetShowStateIndicatorImage(bool AValue);

    // Copies the fields of another options object directly: no checks, no exclusive pairs; the
    // commands-only menu, single expand and remove stay.
    void Assign(const TDataRecordsViewOptions& ASource);

private:
    // Warns through the view when its source, then when its fields, are already set: views that
    // exist keep the option they were built with. The value is stored all the same.
    void CheckSetOption(const char* AKey) const;

    TDataRecordsView* fDataControl;
    bool fMultiline = false;
    bool fIndicator = false;
    bool fMultiSelect = true;
    bool fPersistMultiSelect = false;
    bool fCellSelect = false;
    bool fCellMultiSelect = false;
    bool fBuiltinContextMenu = true;
    bool fBuiltinContextMenuWithJustCommands = false;
    bool fReadOnly = true;
    bool fAlwaysShowEditor = true;
    bool fSingleExpand = false;
    bool fShowDetails = true;
    int32_t fMaxDetailsDepth = 5;
    bool fShowHeader = true;
    bool fCanDelete = true;
    bool fCanRemove = false;
    bool fSelectionDelay = true;
    bool fSelectionWithCheckbox = false;
    bool fEnableUserAccess = false;
    bool fGridLines = true;
    TVariant fShowLookupButtons = true;
    bool fShowStateIndicatorImage = true;
};

// A cell style with the colours as they were given (system colour codes stay codes) beside the
// colours they resolve to.
struct TcxStyleEx {
    QFont Font;
    // The font's character set code (1: the default set).
    int Charset = 1;
    QColor Color;
    QColor TextColor;
    TColor OriginalColor = clDefault;
    TColor OriginalTextColor = clDefault;
    // Colour and text colour given as they are: resolved now, kept as given.
    void SetColors(TColor AColor, TColor ATextColor);
};

class TDataRecordsViewStyles {
public:
    TDataRecordsViewStyles();

    TcxStyleEx& ContentStyle() { return fContentStyle; }
    TcxStyleEx& BackgroundStyle() { return fBackgroundStyle; }
    TcxStyleEx& TabsStyle() { return fTabsStyle; }
    TcxStyleEx& TabsBackgroundStyle() { return fTabsBackgroundStyle; }
    const std::vector<std::unique_ptr<TcxStyleEx>>& ContentStyles() const { return fContentStyles; }

    // The cached content style of that font (name ignoring case, style bits, charset) and those
    // colours as given; made from the content style on first use.
    TcxStyleEx* GetContentStyle(const QString& AFontName, int AFontStyle, int ACharset, TColor ATextColor,
                                TColor AColor);
    void Assign(const TDataRecordsViewStyles& ASource);

private:
    TcxStyleEx fContentStyle;
    std::vector<std::unique_ptr<TcxStyleEx>> fContentStyles;
    TcxStyleEx fTabsStyle;
    TcxStyleEx fTabsBackgroundStyle;
    TcxStyleEx fBackgroundStyle;
};

// The grouping, sorting, summaries and filters a records view is given, as trees of setting
// nodes alongside its tree of views: top-level view i takes sub-node i of the root node, detail
// view j of a view sub-node j of that view's node.
class TRecordsViewGrouping : public TGrouping {
public:
    std::vector<TRef<TRecordsViewGrouping>> SubGroupings;
};
class TRecordsViewSorting : public TSorting {
public:
    std::vector<TRef<TRecordsViewSorting>> SubSortings;
};
class TRecordsViewSummary : public TSummary {
public:
    std::vector<TRef<TRecordsViewSummary>> SubSummaries;
};
class TRecordsViewFiltering : public TFiltering {
public:
    std::vector<TRef<TFiltering>> SubFilters;
    // No field, an unassigned value and no sub-filters.
    void Clear();
    // A script-visible filter itself, or one made from a script object whose "field" is set (a
    // field object's name or a text; "operator" as a number, like when missing; "value").
    static bool IsFilteringObject(const TVariant& AValue, TRef<TFiltering>& AFilter);
};

// Bold 1, italic 2, underline 4, strike-out 8.
int FontStyleBits(const QFont& AFont);

// A button inside a lookup or image cell: a built-in one (search, add, edit, refresh, open) runs
// its Click while its Enabled allows and shows while its Visible says so; a command button runs
// its attribute command with the focused record.
class TRecordsView_CellButton {
public:
    // The records view's option allows buttons and the button's Visible (when it has one) says so.
    bool IsVisible() const;
    // A command button: its command's answer for the focused record; else its Enabled, or true.
    bool IsEnabled() const;
    // Runs only while Enabled (when it has one) allows.
    void DoClick();

    TDataRecordsView* Control = nullptr;
    TRecordsView_Column* Column = nullptr;
    std::function<void()> Click;
    std::function<bool()> Enabled;
    std::function<bool()> Visible;
    TRef<IUIAttributeCommand> Command;
    // Index in the records view's icons (-1 for none); the name it was looked up by.
    int32_t Icon = -1;
    QString IconName;
    // The key (with its modifiers) that clicks the button while its cell is edited; 0 for none.
    int ShortCut = 0;
    QString Name;
    QString Label;
    // The button's place among the buttons of the cells not edited and among the editor's
    // buttons; -1 when not there.
    int32_t DisplayIndex = -1;
    int32_t EditIndex = -1;
    // How the cells not edited show it, as UpdateButtons last found for the focused record.
    bool DisplayVisible = false;
    bool DisplayEnabled = false;
};

class TRecordsView_Column {
public:
    TRecordsView_Column(TDataRecordsView* AControl, int32_t AIndex, TClassField* AField, IUIAttribute* ALayout,
                        bool AVisible);

    // The attribute's name, else the field's.
    QString Name() const;
    QString jsName() const;
    // The field's label, else the attribute's.
    QString Label() const;
    // The header's text: the label, or the name for a column without one.
    QString Caption() const;
    TDataClassField::DataType DataType() const;
    int32_t Size() const;
    // The field's display width text, else the attribute's width, else unassigned.
    TVariant DisplayWidth() const;
    bool IsVisible() const { return fVisible; }
    void SetVisible(bool AValue) { fVisible = AValue; }

    bool IsLookup() const;
    bool IsCalculated() const;
    bool IsOverridden() const;
    bool IsListLookup() const;
    bool IsSearchLookup() const;
    bool IsMasterLookup() const;
    bool IsDataLinkLookup() const;
    bool IsReferenceLookup() const;
    bool IsStaticLookup() const;
    bool PossibleValuesExist() const { return IsStaticLookup(); }
    bool CanLookupAdd() const;
    bool CanLookupEdit() const;
    bool CanLookupSearch() const;
    bool CanLookupRefresh() const;
    // A static lookup whose values (for no row) all have icons and none a label.
    bool IsStaticLookupOnlyImages() const;
    TClassFieldLookupDefinition* LookUp() const;
    QString LookupKeyField() const;

    TUIScriptFunction ValueGetter() const;
    TUIScriptFunction ValueSetter() const;
    TUIScriptFunction PossibleValuesGetter() const;
    // The getter's values for the row, else the attribute's, else the field's static lookup.
    TRef<IUIAttributeValues> PossibleValues(const TVariant& ARow) const;

    bool IsEnabled(const TVariant& ARow) const;
    bool IsReadOnly(const TVariant& ARow) const;
    Qt::Alignment Alignment() const;
    QString FormatDisplay() const;
    QString FormatEdit() const;
    // The view's colour on even rows and its even-row colour on odd ones, unless the attribute
    // names a colour (a text or a getter's result).
    TColor Background(const TVariant& ARow, int32_t AVisualIndex) const;
    TColor Foreground(const TVariant& ARow, int32_t AVisualIndex) const;
    // The text of a value: a date-time in local time in the display format ("" for a blank,
    // the no-date value and what is no date); "" for blanks, objects and arrays.
    QString ValueToStr(const TVariant& AValue) const;

    TDataRecordsView* Control = nullptr;
    // The field's position in a row; -1 until known.
    int32_t Index = -1;
    // The grid column's index; -1 until the level makes it.
    int32_t ColumnIndex = -1;
    TClassField* Field = nullptr;
    TRef<IUIAttribute> Layout;
    // The open in-place editor and the record it edits; none and -1 while none is open.
    QWidget* EditControl = nullptr;
    int32_t EditingRecordIndex = -1;
    // The cell's value the open editor was last given and what the editor then held: an editor
    // left as it was given writes nothing, and a cell changed under it gives it the new value.
    TVariant EditInitValue;
    TVariant EditStartValue;
    QString EditStartText;
    // The editor definition of the column's data type (a static lookup's is refilled per row, a
    // list lookup's from its lookup records when editing starts).
    TEditProperties* EditProperties();

    // ----- cell buttons (UI.RecordsView.Buttons.cpp) -----
    // The built-in buttons the column's lookup or data type asks for, then one per command of its
    // attribute.
    void InitButtons();
    const std::vector<std::unique_ptr<TRecordsView_CellButton>>& Buttons() const { return fButtons; }
    // Tool buttons inside the open editor, one per cell button in order, the first the default.
    void CreateButtons(QWidget* AEditor);
    // The editor's buttons and those of the cells not edited show and enable as their cell
    // buttons say now.
    void UpdateButtons();
    // The buttons the cells not edited show, in order; found first on first use.
    std::vector<TRecordsView_CellButton*> DisplayButtons();
    // The focused record changed: the buttons of the cells not edited are asked again.
    void ForgetButtonStates() { fDisplayStatesKnown = false; }
    // A click on the editor's button AIndex; other indexes do nothing.
    void OnButtonClick(int32_t AIndex);
    // The first visible, enabled button with that key clicks; false when none did.
    bool CheckButtonShortcut(int AKey);
    // The editor's tool button of cell button AIndex; none while no editor shows it.
    QToolButton* EditButton(int32_t AIndex) const;

private:
    std::unique_ptr<TEditProperties> fEditProperties;
    std::unique_ptr<TIconsImageListSource> fIconSource;
    bool fDisplayStatesKnown = false;

public:

private:
    bool AttributeReadOnly(const TVariant& ARow) const;
    TRecordsView_CellButton* AddButton(const QString& AName, const QString& ALabel, int AShortCut,
                                       const QString& AIcon, std::function<void()> AClick);
    bool fVisible;
    std::vector<std::unique_ptr<TRecordsView_CellButton>> fButtons;
    std::vector<QPointer<QToolButton>> fEditButtons;
};

class TRecordsViewStructure : public TInterfacedObject {
public:
    // A structure without columns (the root structure of a records view with fields).
    TRecordsViewStructure(TDataRecordsView* AControl, TRecordsViewStructure* AParent, ISorting* ASorting,
                          IGrouping* AGrouping, ISummary* ASummary, IFiltering* AFilter, int32_t ADetailIndex);
    // From a data class, with its detail classes while the options allow.
    static TRef<TRecordsViewStructure> FromDataClass(TDataRecordsView* AControl, TRecordsViewStructure* AParent,
                                                     ISorting* ASorting, IGrouping* AGrouping, ISummary* ASummary,
                                                     IFiltering* AFilter, IDataClass* ADataClass,
                                                     int32_t ADetailIndex);
    // From a field collection (a record set without data class).
    static TRef<TRecordsViewStructure> FromFields(TDataRecordsView* AControl, TRecordsViewStructure* AParent,
                                                  ISorting* ASorting, IGrouping* AGrouping, ISummary* ASummary,
                                                  IFiltering* AFilter, TClassFields* AFields);
    // From a script's field list: attributes and class fields become columns, nested arrays
    // detail structures; other elements are skipped.
    static TRef<TRecordsViewStructure> FromFieldList(TDataRecordsView* AControl, TRecordsViewStructure* AParent,
                                                     ISorting* ASorting, IGrouping* AGrouping, ISummary* ASummary,
                                                     IFiltering* AFilter, const TVariant& AFieldList,
                                                     int32_t ADetailIndex);

    int32_t Depth() const;
    bool Initialized() const { return !Columns.empty(); }
    // Case-sensitive; none when no column has the name.
    TRecordsView_Column* ColumnsByName(const QString& AName) const;
    // Matches the columns' field indexes against the first client record or attribute list.
    void SyncIndexes(const TVariant& ARow);
    void AddColumn(IUIAttribute* AAttribute);
    // The structure takes the setting nodes, and its sub-structure j their sub-nodes j.
    void TakeNodes(TRecordsViewGrouping* AGrouping, TRecordsViewSorting* ASorting, TRecordsViewSummary* ASummary);
    void AddColumn(int32_t AFieldIndex, TClassField* AField, bool AFilter, bool ATopLevelOnly);

    bool IndexesSynced = false;
    TDataRecordsView* Control;
    std::vector<std::unique_ptr<TRecordsView_Column>> Columns;
    QString Name;
    QString Caption;
    bool MonitorUserAccess = false;
    TRecordsViewStructure* Parent;
    std::vector<TRef<TRecordsViewStructure>> SubLevels;
    int32_t DetailIndex;
    bool ReloadAlways = false;
    TRef<IGrouping> Grouping;
    TRef<ISummary> Summary;
    TRef<ISorting> Sorting;
    TRef<IFiltering> Filter;

private:
    void Append(std::unique_ptr<TRecordsView_Column> AColumn);
};

// The rows of one data view: row i is record (element) i of the view's records. While the view
// has no grouping, sorting or filter the rows are the records in order, handed to the view a page
// at a time; otherwise the model arranges them: the records that pass the filter, sorted by the
// sorted columns' display texts (ignoring case), beneath one group row per distinct group text of
// the grouped columns, with group-footer rows and footer texts for the summaries. A record keeps
// its record index whatever row shows it.
class TRecordsViewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Rows handed to the view at a time.
    static constexpr int PageSize = 256;

    explicit TRecordsViewModel(TDataRecordsView_DataView* ADataView);

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& AIndex) const override;
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    // The roles a cell is painted with at once: a record cell's font, text and background colours
    // come from one reading of its style.
    void multiData(const QModelIndex& AIndex, QModelRoleDataSpan ARoleDataSpan) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
    bool canFetchMore(const QModelIndex& AParent) const override;
    void fetchMore(const QModelIndex& AParent) override;

    // Starts over with ACount rows (the first page handed out, or all of them arranged).
    void Reset(int32_t ACount);
    // Hands out every row up to AIndex.
    void FetchTo(int32_t AIndex);
    void RowChanged(int32_t ARow);
    void CellChanged(int32_t ARow, int32_t AColumn);
    // A row came or went at ARow: rows handed out move, the rest follow in their pages.
    void RowInserted(int32_t ARow);
    void RowRemoved(int32_t ARow);
    int32_t Fetched() const { return fFetched; }
    int32_t Total() const { return fTotal; }
    // The grid's text of a cell: "" for blanks, date-times in local time in the display format.
    QString DisplayText(int32_t ARow, TRecordsView_Column* AColumn) const;
    // What a value getter gave for the cell, kept once asked.
    TVariant GetterValue(int32_t ARow, TRecordsView_Column* AColumn, const TVariant& AElement) const;
    void ClearGetterValues() { fGetterValues.clear(); }

    // Reads the grid view's grouping, sorting, summaries and filter again and rebuilds the rows.
    void Arrange();
    bool Arranged() const { return fArranged; }
    // The record a row shows (-1 for group and group-footer rows and for none).
    int32_t RecordOf(const QModelIndex& AIndex) const;
    // The row that shows a record; invalid when the filter hides it or it is beyond the rows.
    QModelIndex IndexOfRecord(int32_t ARecord, int AColumn = 0);
    // The records the rows show, in row order (all of them while not arranged).
    std::vector<int32_t> VisibleRecords() const;
    // The footer's text under a grid column.
    QString FooterText(int AColumn) const;
    Qt::Alignment ColumnAlignment(int AColumn) const;
    // The group rows, outermost first, each with its child groups expanded.
    int32_t GroupCount() const { return int32_t(fGroups.size()); }
    // The records beneath a group row (none for other rows).
    std::vector<int32_t> GroupRecords(const QModelIndex& AIndex) const;
    // Whether a record passes the view's filter.
    bool Passes(int32_t ARecord) const;

private:
    struct TGroup {
        int32_t Parent = -1;
        int32_t Row = 0;
        int32_t Column = -1;
        QString Text;
        std::vector<int32_t> Groups;
        std::vector<int32_t> Records;
    };
    TRecordsView_Column* Column(int ASection) const;
    TcxGridTableViewEx* View() const;
    QString GroupText(int32_t ARecord, int AColumn) const;
    QString SummaryText(const std::vector<int32_t>& ARecords, int AColumn, const TcxSummarySetting& ASetting) const;
    void CollectRecords(int32_t AGroup, std::vector<int32_t>& ARecords) const;
    bool HasGroupFooter(int32_t AGroup) const;
    void Restore(int32_t ACurrent, const std::vector<int32_t>& ASelected);

    TDataRecordsView_DataView* fDataView;
    int32_t fTotal = 0;
    int32_t fFetched = 0;
    mutable std::unordered_map<int64_t, TVariant> fGetterValues;
    bool fArranged = false;
    // Arranged: the top rows' records without grouping, the groups and top groups with it.
    std::vector<int32_t> fRows;
    std::vector<TGroup> fGroups;
    std::vector<int32_t> fTopGroups;
    // Arranged: each record's group (-1: top level) and row; row -1 when filtered out.
    std::vector<int32_t> fGroupOf;
    std::vector<int32_t> fRowOf;
};

class TDataRecordsView_DataView : public virtual IOnDocumentAfterCheckOut,
                                  public virtual IOnDocumentBeforeCheckOut,
                                  public virtual IOnRecordUserAccessChanged,
                                  public virtual IOnRecordUpdateStatusChanged,
                                  public virtual IOnRecordAfterCancel,
                                  public virtual IOnRecordBeforeCancel,
                                  public virtual IOnRecordAfterDelete,
                                  public virtual IOnRecordBeforeDelete,
                                  public virtual IOnRecordAfterChange,
                                  public virtual IOnRecordAfterEdit,
                                  public virtual IOnRecordsAfterInsert,
                                  public virtual IOnRecordsSort,
                                  public virtual IOnRecordsClose,
                                  public virtual IOnRecordsClear,
                                  public virtual IOnRecordsDestroy,
                                  public virtual IOnRecordsOpen,
                                  public virtual IOnRecordAfterSave,
                                  public TcxGridViewData {
public:
    TDataRecordsView_DataView(TDataRecordsView* APanel, TDataRecordsView_Level* ALevel);
    ~TDataRecordsView_DataView() override;
    TDataRecordsView_DataView(const TDataRecordsView_DataView&) = delete;
    TDataRecordsView_DataView& operator=(const TDataRecordsView_DataView&) = delete;

    // Takes the records (a record set is followed through its events) and the table view.
    void InitDataView(TDataRecordsView_DataView* AMaster, TcxGridTableViewEx* AGridView, const TVariant& ARecords);
    void LoadData();
    void ReloadData();
    void ClearData();

    // The value of a cell by the rules of the view's columns; ARecord is the row when the caller
    // has it (the element at ARow otherwise).
    TVariant CellValue(int32_t ARow, TRecordsView_Column* AColumn) const;
    // Records count of the source: a set's count, an array's length, else 0.
    int32_t RecordCount() const;
    const TVariant& Records() const { return fRecords; }
    // The row at AIndex as a record reference.
    TVariant Record(int32_t AIndex) const;
    // The rows the grid holds (all rows once loaded, whether handed out yet or not).
    int32_t GetRecordCount() const;
    TVariant FocusedRecord() const;
    int32_t GetFocusedRecordIndex() const;
    // Focuses the row of the record; the selection follows unless the check boxes hold it.
    void SetFocusedRecordIndex(int32_t AIndex);
    // The focused row alone is selected, except with the selection check boxes.
    void SmartSynchronizeSelectionAndFocus();
    // Moves by code to the first, previous, next or last row as the grid shows them; the focus
    // and the selection it gives are told at once.
    enum class TGotoRow { First, Prev, Next, Last };
    void GotoRow(TGotoRow AWhere);
    // The selected rows as an array of record references.
    TVariant SelectedRecords() const;
    void ClearSelection();
    void SelectAll();
    // The selected rows' record indexes, ascending; a selected group row gives all its records,
    // so a record of a selected group that is selected itself comes twice.
    std::vector<int32_t> GetSelectedRecordsIndexes() const;
    // The nearest visible sibling level after (ANext) or before this one becomes the active one
    // and takes the focus.
    void ActiveteView(bool ANext);
    // Deletes (CanDelete) or removes (CanRemove) the selected records, asking the panel's delete
    // handler first when it has one: its answer true leaves the records to it, and the view only
    // takes them out of its list. The view stays update- and data-locked until the handler goes.
    void DeleteSelection();
    // The selected records read or unread (a server request each, for classes that follow reading).
    void MarkAsRead();
    void MarkAsUnRead();
    // Signs every signable file of the selected documents with a certificate of the user: the
    // documents not checked out or not in edit are checked out and put in edit first and, once
    // every file has answered, checked in and saved or, reverted, given back and cancelled
    // (UI.RecordsView.Files.cpp).
    void Sign();
    // The keys the view handles itself; true when the key was used.
    bool KeyDown(QKeyEvent* AEvent);
    // Whether the focused record's cell of the column may be edited; a static lookup's editor
    // definition is filled for that record.
    bool OnGridViewEditing(TRecordsView_Column* AColumn);
    // The value an editor opens with: a date-time in local time, a blank one as the no-date value.
    TVariant OnGridViewInitEditValue(TRecordsView_Column* AColumn, QWidget* AEditor);
    // Writes the editor's value into the focused record (through the column's value setter when it
    // has one) and raises the panel's records change. A value the column's type refuses raises
    // "Invalid Value" and nothing is written.
    void OnGridViewEditValueChanged(TRecordsView_Column* AColumn, QWidget* AEditor);
    void OnGridViewEditorExit(QWidget* AEditor);
    // ----- the write path of cell edits -----
    // The record a cell edit changed is saved (its own Save, the server's for a data record) once
    // the focus leaves its row: another row focused, or the focus out of the view. A refusal stays
    // on the row (its indicator, its cells' tool tip, the panel's save error) with the edit, and
    // the focus goes back to it; leaving it for another row tries again, and so does leaving the
    // view once the row was edited again. False on a refusal.
    bool PostEditedRecord();
    // The record whose cell edits wait for their save; none.
    const TVariant& EditedRecord() const { return fEditedRecord; }
    // The server's text of the row's refused save; empty for none.
    QString RowSaveError(int32_t ARecordIndex) const;
    // The value goes into the column's open editor as what it was given.
    void SetEditorValue(TRecordsView_Column* AColumn, QWidget* AEditor, const TVariant& AValue);
    // Whether the editor holds something other than what it was last given.
    bool IsEditorChanged(TRecordsView_Column* AColumn, QWidget* AEditor) const;
    // The open editor of the row (of that column only, when one is given) whose cell changed
    // under it takes the cell's new value.
    void UpdateActiveEditorValue(int32_t ARecordIndex, TRecordsView_Column* AColumn = nullptr);
    // Opens the editor of the focused cell; nothing under the read-only option.
    void ActivateEditor();
    // The column of the focused grid column; none.
    TRecordsView_Column* GetFocusedColumn() const;
    // The path's first record is focused (TrySelectedRecord: selected too); a longer path expands
    // every master row and goes on in the first record's detail views. False when the first is
    // not in the list.
    bool TryFocusRecord(const std::vector<TVariant>& APath);
    bool TrySelectedRecord(const std::vector<TVariant>& APath);

    // ----- detail rows (UI.RecordsView.Details.cpp) -----
    // Expands every master row by code, and with ARecursive the rows of the details beneath.
    void Expand(bool ARecursive);
    // Expands or collapses the focused row by code.
    void ExpandCurrent(bool AExpand);
    // Whether the row of record ARecordIndex may expand; its detail views are made and bound (or
    // asked of the panel's owner) on the way.
    bool OnGridViewDetailExpanding(int32_t ARecordIndex);
    void OnGridViewDetailExpanded(int32_t ARecordIndex);
    // Frees the row's detail views: expanding again asks for their records anew.
    void OnGridViewDetailCollapsed(int32_t ARecordIndex);
    // Expands (by the same rules as a click on its button) or collapses a row; whether it is
    // expanded afterwards.
    bool ExpandRow(int32_t ARecordIndex, bool AExpand);
    bool IsRowExpanded(int32_t ARecordIndex) const;
    // The detail views of an expanded row, in the order of the detail levels; empty.
    std::vector<TDataRecordsView_DataView*> DetailViews(int32_t ARecordIndex) const;
    // The tab of detail level AIndex shows in the expanded row's detail area.
    void ShowDetailTab(int32_t ARecordIndex, int32_t AIndex);
    // The detail tab the row shows; -1 when it is not expanded.
    int32_t DetailTab(int32_t ARecordIndex) const;
    // Every expanded row's details go (their rows are read anew when the row expands again).
    void DropDetails();
    int32_t LastExpandedRecord() const { return fLastExpandedRecord; }
    TDataRecordsView_DataView* Master() const { return fMaster; }
    // Whether the level has detail levels whose rows a master row can expand into.
    bool HasDetails() const;

    void BeginUpdate();
    void EndUpdate();
    void ApplyBestFit();

    // A new row at the end for a record the source gained; its index (-1 without table view).
    int32_t AppendViewRecord();
    // The row again, or one cell of it.
    void LoadRecordData(int32_t ARecordIndex);
    void LoadRecordFieldData(int32_t ARecordIndex, const QString& AFieldName);
    void LoadFieldData(int32_t ARecordIndex, int32_t AFieldIndex, const QString& AFieldName);
    // Reloads a data record set from the server and focuses the record of the same id again.
    void RefreshData();
    // The level's filter on the rows, or none.
    void FilterApply();
    void FilterClear();
    bool Modified() const { return fModified; }
    bool GetDataLock() const { return fDataLock > 0; }
    // Raises (true) or lowers the data lock: the view's own row changes raise no notifications.
    void SetDataLock(bool AValue) { fDataLock += AValue ? 1 : -1; }
    // Whether the view runs a deletion of its own (its rows then go with the records).
    bool Deleting() const { return fDeleting; }
    void SetDeleting(bool AValue) { fDeleting = AValue; }
    bool IsDetail() const { return fMaster != nullptr; }
    // Expires with the view: what answers later checks it first.
    std::weak_ptr<bool> Alive() const { return fAlive; }

    // The row-state image of a record: an index into the panel's indicator images, -1 for none.
    int32_t StateImageIndex(int32_t ARecordIndex) const;
    // Paints the indicator cell of a record's row.
    void DrawIndicatorCell(QPainter* APainter, const QRect& ARect, int32_t ARecordIndex) const override;
    int CellButtonCount(int AColumn) const override;
    void DrawCellButton(QPainter* APainter, const QRect& ARect, int AColumn, int AButton) const override;
    void ClickCellButton(int AColumn, int AButton) override;
    QString FooterText(int AColumn) const override;
    Qt::Alignment ColumnAlignment(int AColumn) const override;
    // A cell's font, text or background colour (Qt's roles), or none for the view's own.
    QVariant CellStyle(int32_t ARecordIndex, TRecordsView_Column* AColumn, int32_t AVisualIndex, int ARole) const;
    // A cell's font, text colour and background (Qt::FontRole, Qt::ForegroundRole and
    // Qt::BackgroundRole, in that order) from one reading of its style.
    std::array<QVariant, 3> CellStyles(int32_t ARecordIndex, TRecordsView_Column* AColumn, int32_t AVisualIndex) const;

    TRecordsViewStructure* GetViewStructure() const;
    TDataRecordsView_Level* Level() const { return fLevel; }
    TcxGridTableViewEx* GridView() const { return fGridView; }
    TRecordsViewModel* Model() const { return fModel.get(); }
    TDataRecordsView* Panel() const { return fPanel; }
    bool DataLoaded() const { return fDataLoaded; }
    bool Visible() const { return fVisible; }

    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void OnDocumentAfterCheckOut(TDataRecord* ARecord, uint16_t AOperation) override;
    void OnDocumentBeforeCheckOut(TDataRecord*, uint16_t) override {}
    void OnRecordUserAccessChanged(TDataRecord* ARecord, uint16_t APrevState, uint16_t ANewState) override;
    void OnRecordUpdateStatusChanged(TRecord* ARecord, TRecordStatus APrevStatus, TRecordStatus ANewStatus) override;
    void OnRecordAfterCancel(TRecord* ARecord) override;
    void OnRecordBeforeCancel(TRecord*) override {}
    void OnRecordAfterSave(TRecord* ARecord) override;
    void OnRecordAfterEdit(TRecord*) override {}
    void OnRecordsAfterInsert(TRecords* ARecords, TRecord* ARecord) override;
    void OnRecordBeforeDelete(TRecord* ARecord) override;
    void OnRecordAfterDelete(TRecord* ARecord) override;
    void OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) override;
    void OnRecordsClear(TRecords* ARecords) override;
    void OnRecordsClose(TRecords* ARecords) override;
    void OnRecordsOpen(TRecords* ARecords) override;
    void OnRecordsBeforeSort(TRecords* ARecords) override;
    void OnRecordsAfterSort(TRecords* ARecords) override;
    void OnRecordsDestroy(TRecords* ARecords) override;

private:
    // The edited record's save after the focus left its row, once the current event is over.
    void QueuePostEditedRecord();
    // Repaints a record's row.
    void RepaintRecord(int32_t ARecordIndex);
    int32_t IndexOfSetRecord(TRecord* ARecord) const;
    void CalcVisibility();
    void Unsubscribe();
    void ConnectView();
    TVariant RecordValue(TRecord* ARecord, TRecordsView_Column* AColumn) const;
    TVariant LookupValue(TRecord* ARecord, TRecordsView_Column* AColumn) const;
    // Enter or a double click: the focused record is read at once (when the view follows reading)
    // and its activation follows after the delay.
    void RecordActivated();
    // The value an editor of the column opens with on the row.
    TVariant EditValueOf(TRecordsView_Column* AColumn, int32_t ARecordIndex) const;
    // Writes an edited value into the row at AIndex, where CellValue reads it from.
    void WriteCellValue(int32_t AIndex, TVariant& ARecord, TRecordsView_Column* AColumn, const TVariant& AValue);
    // The row changed in the view: focus and selection follow after the delays.
    void FocusedRowChanged();
    void SelectionChanged(bool AImmediate = false);

    TDataRecordsView* fPanel;
    TDataRecordsView_Level* fLevel;
    TDataRecordsView_DataView* fMaster = nullptr;
    TcxGridTableViewEx* fGridView = nullptr;
    std::unique_ptr<TRecordsViewModel> fModel;
    TVariant fRecords;
    TRecords* fSet = nullptr; // the subscribed set, held through fRecords
    // The row of the record being deleted, between the set's two delete events.
    int32_t fDeletingRow = -1;
    bool fVisible = true;
    bool fDataLoaded = false;
    bool fApplyBestFitRequried = false;
    int32_t fUpdateLock = 0;
    int32_t fDataLock = 0;
    bool fEnableSelectionDelay = true;
    bool fForceSelection = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    bool fModified = false;
    bool fDeleting = false;
    // The record a cell edit changed, until its save; the records whose save was refused, with
    // the server's text, held while they show it.
    TVariant fEditedRecord;
    std::vector<std::pair<TRef<TRecord>, QString>> fSaveErrors;
    bool fPosting = false;
    bool fPostQueued = false;
    std::vector<QMetaObject::Connection> fConnections;
    // An expanded row's detail area and views, under the master record's id.
    struct TDetailRow {
        int32_t RecordIndex = -1;
        // The area in the spanned row beneath the master row.
        QPointer<QWidget> Site;
        // One per detail level, in the level's order.
        std::vector<std::unique_ptr<TDataRecordsView_DataView>> Views;
    };
    std::map<QString, std::unique_ptr<TDetailRow>> fDetailViews;
    TDetailRow* DetailRowOf(int32_t ARecordIndex) const;
    void FreeDetailRow(const QString& AId);
    int32_t fLastExpandedRecord = -1;
    int32_t fManualExpanding = 0;
};

// The in-place editors of a table view: the editor of a column's definition, opened only where
// the data view allows editing, given its value by the data view and written back through it.
class TRecordsView_EditDelegate : public TcxGridCellDelegate {
    Q_OBJECT
public:
    explicit TRecordsView_EditDelegate(TcxGridTableViewEx* AView);

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override;
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override;
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override;
    void destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TRecordsView_Column* Column(const QModelIndex& AIndex) const;
    TcxGridTableViewEx* fView;
};

class TDataRecordsView_Levels {
public:
    explicit TDataRecordsView_Levels(TDataRecordsView_Level* AParent) : fParent(AParent) {}

    // A level for a structure (sub-levels, and top levels made from field lists).
    TDataRecordsView_Level* Add(TRecordsViewStructure* AStructure);
    // A level for records: its structure from the set's data class or fields, or the parent
    // structure's matching sub-structure.
    TDataRecordsView_Level* Add(const TVariant& ARecords);
    int32_t Count() const { return int32_t(fItems.size()); }
    TDataRecordsView_Level* Get(int32_t AIndex) const { return fItems[size_t(AIndex)].get(); }
    void Clear();

private:
    TDataRecordsView_Level* fParent;
    std::vector<std::unique_ptr<TDataRecordsView_Level>> fItems;
};

class TDataRecordsView_Level {
public:
    // The root level.
    explicit TDataRecordsView_Level(TDataRecordsView* APanel);
    TDataRecordsView_Level(TDataRecordsView* APanel, TDataRecordsView_Level* AParent, TRecordsViewStructure* AStructure,
                           const TVariant& ARecords = TVariant());
    ~TDataRecordsView_Level();
    TDataRecordsView_Level(const TDataRecordsView_Level&) = delete;
    TDataRecordsView_Level& operator=(const TDataRecordsView_Level&) = delete;

    void InitView(const TVariant& ARecords);
    // The level's tab becomes the active one.
    void Activate();
    void SetActiveLevelIndex(int32_t AIndex);
    int32_t ActiveLevelIndex() const { return fActiveLevelIndex; }
    void SetActiveLevelIndexQuietly(int32_t AIndex) { fActiveLevelIndex = AIndex; }
    // Shows the sub-levels' tabs unless there is at most one (and tabs are not always shown) or
    // none has a caption.
    void CalcTabApperance();
    bool TabsVisible() const { return fTabsVisible; }
    void ApplyBestFit();

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& AValue);
    TRecordsViewStructure* Structure() const { return fStructure.get(); }
    void SetStructure(TRecordsViewStructure* AValue) { fStructure = TRef<TRecordsViewStructure>(AValue); }
    TDataRecordsView_Level* Parent() const { return fParent; }
    TDataRecordsView_Levels& SubLevels() { return fSubLevels; }
    TcxGridTableViewEx* GridView() const { return fGridView; }
    TDataRecordsView_DataView* DataView() const { return fDataView.get(); }
    TDataRecordsView* Panel() const { return fPanel; }
    // The level's position among its parent's sub-levels.
    int32_t LevelIndex() const { return fLevelIndex; }
    // A table view set up as this level's: the detail area of an expanded row shows one per
    // detail level.
    TcxGridTableViewEx* CloneGridView(QWidget* AParent) const;
    void CreateSubLevelGridViews();
    bool IsTopLevel() const;
    bool IsRootLevel() const { return fParent == nullptr; }
    // Every level is level 0 of its tree.
    int32_t Level() const;
    // "RecordView" for the root, else the parent's id, the level number and the level index.
    QString LevelID() const;
    // The grid name of a column: the grid view's name and the column's.
    QString ColumnName(int32_t AColumn) const;
    bool IsVisible() const { return fGridView != nullptr; }
    // The nearest sibling from this one onward (ANext) or backward whose view is visible; the
    // last one reached when the steps leave the list.
    TDataRecordsView_Level* GetNearestVisibleSibling(bool ANext) const;
    // The structure's grouping, summaries and sorting on the grid view.
    void PerformGrouping();
    void PerformSummary();
    void PerformSorting();

private:
    void CreateGridView();
    // The options' settings on a table view of the level.
    void ConfigureGridView(TcxGridTableViewEx* AView) const;
    void CreateGridViewFields();
    // The grid column of a field, or -1; AKnown tells whether the structure has the field at all.
    int32_t GridColumnOf(const QString& AField, bool& AKnown) const;
    void GroupBy(int32_t AColumn, int32_t& ACounter);
    // Warns through the panel, the field in single quotes.
    void FieldWarning(const char* AWhat, const QString& AField) const;

    TDataRecordsView* fPanel;
    TDataRecordsView_Level* fParent = nullptr;
    TRef<TRecordsViewStructure> fStructure;
    TDataRecordsView_Levels fSubLevels;
    TcxGridTableViewEx* fGridView = nullptr; // owned
    std::unique_ptr<TDataRecordsView_DataView> fDataView;
    QString fCaption;
    int32_t fActiveLevelIndex = 0;
    int32_t fLevelIndex = -1;
    bool fTabsVisible = false;
    bool fSubLevelsCreated = false;
};

class TDataRecordsView : public TVisualPanel, public virtual IRecordSource {
    Q_OBJECT
public:
    using TLevelSelectEvent = std::function<void(TDataRecordsView* ASender, TDataRecordsView_Level* ALevel,
                                                 TDataRecordsView_DataView* ADataView, const TVariant& ARecords,
                                                 const TVariant& ARecord)>;
    using TRecordEvent =
        std::function<void(TDataRecordsView* ASender, TDataRecordsView_DataView* ADataView, const TVariant& ARecord)>;

    // Messages to the script view: information, warning, error.
    enum TMessageKind { mkInfo, mkWarning, mkError };

    explicit TDataRecordsView(QWidget* AParent = nullptr);
    ~TDataRecordsView() override;

    TYRClient* Client() const { return fClient; }
    // Makes the drop target for the client anew (none without a client).
    void SetClient(TYRClient* AClient);
    TIconsImageList* Icons() const { return fIcons; }
    void SetIcons(TIconsImageList* AIcons);
    // The row-state images by name: new, modified, locked by others, locked, locked new, locked
    // modified, finalized.
    const std::vector<int>& IndicatorImages() const { return fIndicatorImages; }
    TUIView* UIView() const { return fUIView; }
    void SetUIView(TUIView* AView) { fUIView = AView; }

    // Design mode hides the grid and paints the name of the control.
    void SetDesignMode(bool AValue) override;
    void SetFocus();

    TDataRecordsViewOptions& Options() { return *fOptions; }
    TDataRecordsViewStyles& Styles() { return *fStyles; }
    void SetStyles(const TDataRecordsViewStyles& AStyles) { fStyles->Assign(AStyles); }
    bool ContentLikeTabsBackgroundStyle() const { return fContentLikeTabsBackgroundStyle; }
    void SetContentLikeTabsBackgroundStyle(bool AValue);
    bool ShowLevelTabsAlways() const { return fShowLevelTabsAlways; }
    void SetShowLevelTabsAlways(bool AValue) { fShowLevelTabsAlways = AValue; }
    TColor EvenColor() const { return fEvenColor; }
    void SetEvenColor(TColor AValue) { fEvenColor = AValue; }

    // ----- data -----
    const TVariant& Source() const { return fSource; }
    // A set (or array of sets) re-initialises the existing top-level views in order and adds the
    // missing ones; without fields it rebuilds them. Null or unassigned changes no view.
    void SetSource(const TVariant& AValue);
    const TVariant& Fields() const { return fFields; }
    // One field list or a list of them; raises once top-level views exist.
    void SetFields(const TVariant& AValue);
    const TVariant& Captions() const { return fCaptions; }
    // A text names the first view; an array names views and, nested, their details.
    void SetCaptions(const TVariant& AValue);
    // Removes every top-level view; source, fields and the rest stay.
    void Clear();

    // ----- grouping, sorting, summaries, filter -----
    // Each a list (or one item) for the first top-level view, or a list of lists for one view
    // each and, nested further, their details. Every existing view is brought up to date.
    const TVariant& Grouping() const { return fGrouping; }
    void SetGrouping(const TVariant& AValue);
    const TVariant& Sorting() const { return fSorting; }
    void SetSorting(const TVariant& AValue);
    const TVariant& Summary() const { return fSummary; }
    void SetSummary(const TVariant& AValue);
    // One filter object per top-level view, by index.
    const TVariant& Filter() const { return fFilter; }
    void SetFilter(const TVariant& AValue);
    TRecordsViewGrouping* ViewGrouping() const { return fViewGrouping.get(); }
    TRecordsViewSorting* ViewSorting() const { return fViewSorting.get(); }
    TRecordsViewSummary* ViewSummary() const { return fViewSummary.get(); }
    TRecordsViewFiltering* ViewFilter() const { return fViewFilter.get(); }

    // ----- the rows' cell edits that wait for their save -----
    // A row of a top-level view or of the focused view holds cell edits not saved yet.
    bool HasUnsavedRowEdits() const;
    // Those rows saved; false at the first refusal, which stays on its row.
    bool SaveRowEdits();
    // Those rows' edits undone.
    void DiscardRowEdits();

    // ----- focus, selection, navigation -----
    TDataRecordsView_DataView* GetFocusedDataView() const;
    TDataRecordsView_Level* GetFocusedLevel() const;
    TVariant GetFocusedRecord() const;
    TVariant FocusedRecords() const;
    TVariant GetSelectedRecords() const;
    void SetFocusedRecord(const TVariant& ARecord);
    void SetSelectedRecords(const TVariant& ARecords);
    void GotoFirst();
    void GotoLast();
    void GotoNext();
    void GotoPrev();
    void ClearSelection();
    // Every top-level view expands one level of detail rows, inside one update of the grid.
    void Expand();
    void RefreshFocusedData();
    void ReloadFocusedData();

    void BeginUpdate();
    void EndUpdate();
    bool UpdateLocked() const { return fUpdateLock > 0; }

    void Info(const QString& AText, int32_t ACallStackSize) { Message(mkInfo, AText, ACallStackSize); }
    void Warning(const QString& AText, int32_t ACallStackSize) { Message(mkWarning, AText, ACallStackSize); }
    void Error(const QString& AText, int32_t ACallStackSize) { Message(mkError, AText, ACallStackSize); }

    // ----- raised for the data views -----
    void DoFocusRecord(TDataRecordsView_DataView* ADataView);
    void DoUnFocusRecord(TDataRecordsView_DataView* ADataView);
    void DoSelectedRecord(TDataRecordsView_DataView* ADataView);
    void DoUnSelectedRecord(TDataRecordsView_DataView* ADataView);
    // DoSelectedRecord from the event loop, after the current handling.
    void DoSelectedRecordSafe(TDataRecordsView_DataView* ADataView);
    void DoClearRecords(TDataRecordsView_DataView* ADataView, const TVariant& ARecords);
    void DoRecordActivate(TDataRecordsView_DataView* ADataView);
    void DoRecordsInsert(TDataRecordsView_DataView* ADataView, const TVariant& ARecord);
    // Hands the deletion to the delete handler; false when there is none.
    bool DoRecordsDelete(TDataRecordsView_DataView* ADataView, const TVariant& ARecords,
                         const TRef<IAsyncHandler<bool>>& AHandler);
    void DoRecordsDeleted(TDataRecordsView_DataView* ADataView, const TVariant& ARecords);
    void DoRecordSaveError(TDataRecordsView_DataView* ADataView, const TVariant& ARecord, const QString& AError);
    void DoRecordsChange(TDataRecordsView_DataView* ADataView, const TVariant& ARecord, const QString& AFieldName,
                         const TVariant& AValue);
    void DoRecordUserAccessChanged(TDataRecordsView_DataView* ADataView, const TVariant& ARecord, int32_t APrevStatus,
                                   int32_t ANewStatus);

    // ----- lookup actions of the focused cell (UI.RecordsView.Buttons.cpp) -----
    // Each acts on the focused data view's focused column and does nothing without one or for a
    // column without field index. A chosen or new lookup record goes into the record that was
    // focused when the action began (nothing when it has left the list), and OnRecordsChange
    // names it.
    void DoSearchLookup();
    // Raises without the right "c" on the lookup class, before any record is made.
    void DoAddLookup();
    void DoEditLookup();
    void DoRefreshLookup();
    void DoLoadImage();
    // A plain column edits its cell, a list lookup drops its list down, a search or master lookup
    // searches.
    void ActivateEditor();
    // The option "lookupButtons" for a button of a column: a boolean, a boolean text, or a script
    // function asked with the focused record, the column's name and the button's name.
    bool LookupButtonsAllowed(TRecordsView_Column* AColumn, const QString& AButton);

    // ----- the context menu (UI.RecordsView.Menu.cpp) -----
    // The tags of the built-in items; a command's item carries its command instead.
    static constexpr int32_t PropertiesTag = -1802;
    static constexpr int32_t MarkAsReadTag = -1803;
    static constexpr int32_t MarkAsUnreadTag = -1804;
    // The one menu of the view's table views, rebuilt each time it opens.
    QMenu* PopupMenu() const { return fPopupMenu; }
    // The focused record's commands as the last build took them.
    const TCommandArray& ContextMenuCommands() const { return fContextMenuCommands; }
    // The focused record's commands (with either built-in option), what OnMenuPopup adds, then
    // (the full menu only) the mark items on a view that follows reading and "&Properties..." for
    // a focused client record. Nothing while the view initializes.
    void InitializePopupMenu();
    // Runs the item's action: a built-in's, or its command's while that is still enabled.
    void OnGridPopupMenuClick(QAction* AItem);
    // The focused client record's properties window; nothing for other rows.
    void ShowProperties();
    // The item's built-in tag, or 0 (separators and commands).
    static int32_t TagOf(const QAction* AItem);
    // The command of an item while the last build's commands still hold it.
    ICommand* CommandOf(const QAction* AItem) const;

    // ----- files (UI.RecordsView.Files.cpp) -----
    TDropTarget* DropTarget() const { return fDropTarget.get(); }
    // A drop at the view's point (X, Y): the row there is focused and the files go to its
    // document, through OnDrop first when there is one; the drag's source never moves them.
    void DropTarget_OnDragDrop(TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y);
    // The focused data record or the nearest of its masters that is a document; none.
    TDataRecord* GetFocusedDocument() const;
    // Adds the files and folders to the focused document (checked out, checked in and saved
    // around the change when it was not before). Raises without the right "fc".
    void PasteFiles(const QStringList& APaths);
    // The files and folders at APaths under AFiles: a folder with its own files, no subfolders; a
    // name already there asks whether to replace it, keep both, or skip the file.
    static void _ProcessPaths(TDocumentFiles* AFiles, const QStringList& APaths);
    // The question for a name already there: 0 replace, 1 rename, 2 skip (also when closed).
    static int _AskRenameReplace(const QString& AFileName);
    // The focused data view signs its selection.
    void Sign();
    void SetCleaning(bool AValue) { fCleaning += AValue ? 1 : -1; }
    void SetInitializing(bool AValue) { fInitializing += AValue ? 1 : -1; }
    bool GetCleaning() const { return fCleaning > 0; }
    bool GetInitializing() const { return fInitializing > 0; }

    // ----- IRecordSource -----
    void RegisterTarget(IRecordTarget* ATarget) override;
    void UnregisterTarget(IRecordTarget* ATarget) override;
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    // ----- the grid -----
    TDataRecordsView_Level* RootLevel() const { return fRootLevel.get(); }
    QWidget* Grid() const { return fGrid; }
    QTabBar* LevelTabs() const { return fTabs; }
    QStackedWidget* Views() const { return fViews; }
    // A top-level view's table view joins the grid as a page and a tab.
    void AddTopLevelView(TDataRecordsView_Level* ALevel);
    void RemoveTopLevelView(TDataRecordsView_Level* ALevel);
    void SetTopLevelCaption(TDataRecordsView_Level* ALevel);
    void ShowTopLevelTabs(bool AValue);
    // The tab and page of top-level view AIndex become the shown ones.
    void SetActiveTopLevel(int32_t AIndex);
    // The table view the grid shows, or the detail table view in it that took the focus last.
    TcxGridTableViewEx* FocusedGridView() const;
    void SetFocusedGridView(TcxGridTableViewEx* AView) { fFocusedDetailView = AView; }
    // Raised while rows expand by code: expansion then ignores the update locks.
    bool ManualExpanding() const { return fManualExpanding > 0; }
    void SetManualExpanding(bool AValue) { fManualExpanding += AValue ? 1 : -1; }

    TRecordsView_DelayAction ViewChangeDelayTimer{300};
    TRecordsView_DelayAction ActivateDelayTimer{50};
    TRecordsView_DelayAction SelectionDelayTimer{500};
    TRecordsView_DelayAction FocusDelayTimer{500};
    TRecordsView_DelayAction AccessDelayTimer{1000};

    TLevelSelectEvent OnLevelSelect;
    TRecordEvent OnRecordSelect;
    TRecordEvent OnRecordFocus;
    TRecordEvent OnRecordActivate;
    TRecordEvent OnRecordsClear;
    TRecordEvent OnRecordInsert;
    // Given the records and a handler: Initialize it, then Process the answer (true: the records
    // are the owner's business and leave only the view's list).
    std::function<void(TDataRecordsView* ASender, TDataRecordsView_DataView* ADataView, const TVariant& ARecords,
                       const TRef<IAsyncHandler<bool>>& AHandler)>
        OnRecordsDelete;
    TRecordEvent OnRecordsDeleted;
    // A master row expands: given its record and the detail level's detail index, the owner may
    // take the request (AHandled := true), Initialize the handler and Process the detail records.
    std::function<void(TDataRecordsView* ASender, const TVariant& ARecord, int32_t ADetailIndex,
                       const TRef<IAsyncHandler<TVariant>>& AHandler, bool& AHandled)>
        OnGetDetailRecords;
    // The menu is being built: the handler may add items (the records and focused record of the
    // focused data view).
    std::function<void(TDataRecordsView* ASender, QMenu* AMenu, const TVariant& ARecords, const TVariant& ARecord)>
        OnMenuPopup;
    // Files were dropped: given their paths, whether Ctrl is down and a handler to Initialize and
    // Process (true: the owner took care of them; false: the view adds them itself).
    std::function<void(TDataRecordsView* ASender, const TVariant& AFiles, bool ACtrl,
                       const TRef<IAsyncHandler<bool>>& AHandler)>
        OnDrop;
    // A cell was edited: the record, the column's name and the value written.
    std::function<void(TDataRecordsView* ASender, TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                       const QString& AFieldName, const TVariant& AValue)>
        OnRecordsChange;
    // The save of a row whose cells were edited was refused: the record and the refusal's text.
    std::function<void(TDataRecordsView* ASender, TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                       const QString& AError)>
        OnRecordSaveError;
    std::function<void(TDataRecordsView* ASender, TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                       int32_t APrevStatus, int32_t ANewStatus)>
        OnRecordUserAccessChanged;

protected:
    // To the script view (none: dropped).
    virtual void Message(TMessageKind AKind, const QString& AText, int32_t ACallStackSize);
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void CreateGrid();
    void AddLevel(int32_t AIndex, const TVariant& AFieldList);
    // Every existing level's structure takes its nodes again and its grid view shows them.
    void UpdateLevelSettings();
    void ApplyCaptions(TDataRecordsView_Level* ALevel, const TVariant& ACaptions);
    // The grid shows another table view: the level select follows after the delay.
    void OnGridFocusedViewChanged(TcxGridTableViewEx* APrevious, TcxGridTableViewEx* AView);
    void OnGridActiveTabChanged(int AIndex);
    bool TryFocus(std::vector<TVariant> APath, bool ASelect);

    QWidget* fGrid = nullptr;
    QTabBar* fTabs = nullptr;
    QStackedWidget* fViews = nullptr;
    TcxGridTableViewEx* fShownView = nullptr;
    QPointer<TcxGridTableViewEx> fFocusedDetailView;
    int32_t fManualExpanding = 0;
    std::unique_ptr<TDataRecordsView_Level> fRootLevel;
    int32_t fCleaning = 0;
    int32_t fUpdateLock = 0;
    int32_t fInitializing = 0;
    bool fDestroying = false;
    std::unique_ptr<TDataRecordsViewOptions> fOptions;
    std::unique_ptr<TDataRecordsViewStyles> fStyles;
    TIconsImageList* fIcons = nullptr;
    std::vector<int> fIndicatorImages;
    TYRClient* fClient = nullptr;
    TUIView* fUIView = nullptr;
    bool fContentLikeTabsBackgroundStyle = true;
    bool fShowLevelTabsAlways = false;
    TVariant fSource;
    std::vector<IRecordTarget*> fRecordTargets;
    TVariant fFields;
    TVariant fCaptions;
    TColor fEvenColor;
    TVariant fGrouping;
    TVariant fSorting;
    TVariant fSummary;
    TVariant fFilter;
    QMenu* fPopupMenu = nullptr;
    TCommandArray fContextMenuCommands;
    std::unique_ptr<TDropTarget> fDropTarget;
    TRef<TRecordsViewGrouping> fViewGrouping;
    TRef<TRecordsViewSorting> fViewSorting;
    TRef<TRecordsViewSummary> fViewSummary;
    TRef<TRecordsViewFiltering> fViewFilter;
};
