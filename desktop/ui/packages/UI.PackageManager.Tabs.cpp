// The package window's content tabs: what each tab shows for the selected entry and the mode, the
// package information and its editing, the "Definition" grid, the side-by-side editors, the DDL of
// the focused storage, the storages list and the structure validation with its findings.
#include "desktop/ui/packages/UI.PackageManager.h"

#include "desktop/ui/documents/UI.Diff.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QThreadPool>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString SWarning = QStringLiteral("warning");

// The class entry of a class entry or of one of its parts; none for any other entry.
TPackageChangeInfo* ClassOf(TPackageChangeInfo* AEntry) {
    if (!AEntry) return nullptr;
    if (AEntry->Type == ContentType::Class) return AEntry;
    // Relies on the order of the ContentType values: the parts of a class follow Class, up to
    // ClassData. A new type placed between them would be taken for a part of a class.
    if (AEntry->Type > ContentType::Class && AEntry->Type <= ContentType::ClassData && AEntry->Parent &&
        AEntry->Parent->Type == ContentType::Class)
        return AEntry->Parent;
    return nullptr;
}

// A field's data type as the grid shows it.
QString TypeText(TClassField* AField) {
    // Numeric types show their scale and sized types their length: a scale of 2 ends in "(scale
    // 2)", a string of 50 in "(50)".
    const auto type = AField->DataType();
    const QString name = DataTypeToStr(type);
    switch (type) {
    case TDataClassField::dtNumeric:
    case TDataClassField::dtCurrency:
        return QStringLiteral("%1(scale %2)").arg(name).arg(AField->GetScale());
    case TDataClassField::dtFixString:
    case TDataClassField::dtVarString:
    case TDataClassField::dtPassword:
    case TDataClassField::dtHyperLink:
        return QStringLiteral("%1(%2)").arg(name).arg(AField->GetSize());
    case TDataClassField::dtSpec:
    case TDataClassField::dtFMTBcd:
    case TDataClassField::dtObject:
        return QStringLiteral("Unknown %1").arg(name);
    default:
        // Types that come after dtObject in the enumeration are reported as unknown too.
        return int(type) > int(TDataClassField::dtObject) ? QStringLiteral("Unknown %1").arg(name) : name;
    }
}

QString FieldText(TClassField* AField) {
    // A missing side gives an empty cell. The call with several arguments replaces the markers in
    // one go, so a percent sign within a label isn't taken for a marker.
    return AField ? QStringLiteral("%1 (%2: %3)").arg(AField->GetLabel(), AField->GetName(), TypeText(AField)) : QString();
}

// Two fields A and B in a unique index IX1 read "Unique Index IX1 on (A,B)"; a missing index gives
// an empty cell.
QString IndexText(TClassIndex* AIndex) {
    if (!AIndex) return {};
    return (AIndex->GetUnique() ? QStringLiteral("Unique Index %1 on (%2)") : QStringLiteral("Index %1 on (%2)"))
        .arg(AIndex->GetName(), AIndex->GetFields().join(u','));
}

// The order of the fields counts: A,B against B,A is a conflict. The names of the indices aren't
// compared. Neither pointer may be null, which the caller checks.
bool IndexConflicted(TClassIndex* ANew, TClassIndex* AExisting) {
    return ANew->GetFields().join(u',') != AExisting->GetFields().join(u',') || ANew->GetUnique() != AExisting->GetUnique();
}

// The icon of a schema finding; none for a finding of no kind.
QString FindingIcon(TSchemaVerifyError AKind) {
    switch (AKind) {
    case mdvMissingTable:
    case mdvMissingVersionTable:
    case mdvMissingAccessTable:
    case mdvMissingField:
    case mdvMismatchedFieldType:
    case mdvMismatchedFieldMust:
        return QStringLiteral("error");
    case mdvNone:
        return {};
    default:
        return SWarning;
    }
}

bool IsEmptyText(const TVariant& AValue) {
    return VarIsNullOrEmptyOrClear(AValue) || (AValue.IsString() && V2Str(AValue).isEmpty());
}

} // namespace

// ----- the "Definition" grid's model -----

TPackageFieldsModel::TPackageFieldsModel(TPackageManager* AManager) : QAbstractTableModel(AManager), fManager(AManager) {}

// The reset makes the view forget its current row, which is why FillClassFieldsTab sets one again
// afterwards.
void TPackageFieldsModel::SetRows(std::vector<TPackageFieldRow> ARows) {
    beginResetModel();
    fRows = std::move(ARows);
    endResetModel();
}

int TPackageFieldsModel::rowCount(const QModelIndex& AParent) const {
    // The table is flat, so a valid parent has no rows.
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TPackageFieldsModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : ColCount;
}

QVariant TPackageFieldsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= int(fRows.size())) return {};
    const TPackageFieldRow& row = fRows[size_t(AIndex.row())];
    const bool header = row.RowKind == QLatin1String("header");
    switch (ARole) {
    case Qt::DisplayRole:
        if (AIndex.column() == ColNew) return row.NewLabel;
        if (AIndex.column() == ColOld) return row.OldLabel;
        break;
    case Qt::CheckStateRole:
        // A header row returns nothing here, and the view therefore draws no check box on it.
        if (AIndex.column() == ColSel && !header) return row.Sel ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::BackgroundRole:
        // Header rows come first, as their colour covers the selector column too. After that a
        // conflict colours the two name columns, green for the new side and red for the existing
        // one, and the selector stays plain.
        if (header) return TStyleColors::ToQColor(TStyleColors::EffectiveStyleColor(TStyleColors::BtnFace));
        if (AIndex.column() == ColSel) break;
        if (row.Conflicted && AIndex.column() == ColNew) return QColor(170, 255, 170);
        if (row.Conflicted && AIndex.column() == ColOld) return QColor(255, 170, 170);
        break;
    case Qt::FontRole:
        if (header) {
            QFont font;
            font.setBold(true);
            return font;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant TPackageFieldsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    if (ASection == ColNew) return QStringLiteral("Field Name");
    if (ASection == ColOld) return QStringLiteral("Existing Field Name");
    return {};
}

bool TPackageFieldsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    if (!AIndex.isValid() || ARole != Qt::CheckStateRole || AIndex.column() != ColSel) return false;
    // The model doesn't store the tick itself. FieldSelChanged decides whether it is allowed,
    // writes it to the change entry and the row, and has the cell redrawn.
    fManager->FieldSelChanged(AIndex.row(), AValue.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TPackageFieldsModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (AIndex.column() == ColSel && fRows[size_t(AIndex.row())].RowKind != QLatin1String("header"))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// ----- building the tabs -----

QsciScintilla* TPackageManager::NewEditor(QWidget* AParent, const char* AName, bool ASql) {
    // The object name matters, as Editor() finds the widget by it. The editor is read-only for
    // code as well as for the user, so whoever fills it must lift that state first.
    auto* editor = new QsciScintilla(AParent);
    editor->setObjectName(QString::fromLatin1(AName));
    editor->setReadOnly(true);
    editor->setUtf8(true);
    // The editor is the lexer's parent and frees it.
    QsciLexer* lexer = ASql ? static_cast<QsciLexer*>(new QsciLexerSQL(editor)) : new QsciLexerJavaScript(editor);
    editor->setLexer(lexer);
    // One background marker per line colour.
    editor->markerDefine(QsciScintilla::Background, 0);
    // Marker 0 stands for added, 1 for modified and 2 for deleted lines; ClearContent takes them
    // off again.
    editor->setMarkerBackgroundColor(QColor::fromRgba(SDiffAdded), 0);
    editor->markerDefine(QsciScintilla::Background, 1);
    editor->setMarkerBackgroundColor(QColor::fromRgba(SDiffModified), 1);
    editor->markerDefine(QsciScintilla::Background, 2);
    editor->setMarkerBackgroundColor(QColor::fromRgba(SDiffDeleted), 2);
    // Margin 1 is the one for marker symbols by default; a width of 0 hides it.
    editor->setMarginWidth(1, 0);
    return editor;
}

QWidget* TPackageManager::EditorPair(TTabSheetEx* APage, const char* ANew, const char* AOld) {
    auto* panel = new QWidget(APage);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    QsciScintilla* left = NewEditor(panel, ANew, false);
    QsciScintilla* right = NewEditor(panel, AOld, false);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    // The right half stays hidden until SetPairColumns finds an existing side to show; till then
    // the left half has the full width.
    right->hide();
    for (QsciScintilla* editor : {left, right}) {
        QsciScintilla* other = editor == left ? right : left;
        connect(editor, &QsciScintilla::SCN_UPDATEUI, this, [this, editor, other](int AUpdated) {
            // The signal also comes for changes of text or selection, so the scroll flag is
            // tested. A hidden partner needn't follow.
            if ((AUpdated & QsciScintillaBase::SC_UPDATE_V_SCROLL) && other->isVisible()) ScrollFollow(editor);
        });
    }
    auto* layout = new QVBoxLayout(APage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

void TPackageManager::SetPairColumns(QsciScintilla* AOld, bool AShowOld) {
    AOld->setVisible(AShowOld);
}

// Builds the content of the tabs once. The tab sheets, the storages panel with its layout, and the
// tree with its model must exist already, since they are used here without a test.
void TPackageManager::BuildEditors() {
    fDiff = new TDiff(this);
    TTabSheetEx* general = Tab("tsGeneral");
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(0, 0, 0, 0);
    fAttributesView = new TAttributesMask(general);
    fAttributesView->setObjectName(QStringLiteral("AttributesView"));
    fAttributesView->Options().SetLabelMaxWidth(TVariant(QStringLiteral("15ch")));
    fAttributesView->OnAttributeValueChange = [this](TAttributesMask*, IUIAttributes*, IUIAttribute* AAttribute,
                                                     const TVariant& AValue) {
        if (AAttribute) AttributeValueChange(AAttribute->GetName(), AValue);
    };
    generalLayout->addWidget(fAttributesView);

    TTabSheetEx* fields = Tab("tsFields");
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fFieldsView = new QTableView(fields);
    fFieldsView->setObjectName(QStringLiteral("gFieldsView"));
    fFieldsModel = new TPackageFieldsModel(this);
    fFieldsView->setModel(fFieldsModel);
    fFieldsView->verticalHeader()->hide();
    fFieldsView->horizontalHeader()->hide();
    fFieldsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fFieldsView->setSelectionMode(QAbstractItemView::SingleSelection);
    fFieldsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fFieldsView->setWordWrap(true);
    fFieldsView->horizontalHeader()->setSectionResizeMode(TPackageFieldsModel::ColNew, QHeaderView::Stretch);
    fFieldsView->horizontalHeader()->setSectionResizeMode(TPackageFieldsModel::ColOld, QHeaderView::Stretch);
    fFieldsView->horizontalHeader()->setSectionResizeMode(TPackageFieldsModel::ColSel, QHeaderView::Fixed);
    fFieldsView->horizontalHeader()->resizeSection(TPackageFieldsModel::ColSel, 25);
    fFieldsView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fFieldsView->installEventFilter(this);
    // The selection model belongs to the model set above; setting another model later would
    // replace it and lose this connection.
    connect(fFieldsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid()) FieldFocused(ACurrent.row());
            });
    fieldsLayout->addWidget(fFieldsView);

    TTabSheetEx* ddl = Tab("tsDDL");
    auto* ddlLayout = new QVBoxLayout(ddl);
    ddlLayout->setContentsMargins(0, 0, 0, 0);
    ddlLayout->addWidget(NewEditor(ddl, "DDLEditor", true));

    EditorPair(Tab("tsScript"), "ScriptEditor", "ScriptEditorOld");
    EditorPair(Tab("tsLayout"), "LayoutEditor", "LayoutEditorOld");
    EditorPair(Tab("tsCode"), "CodeEditor", "CodeEditorOld");
    // Line numbers, with room for five digits, are given to the new side of the code tab alone.
    Editor("CodeEditor")->setMarginType(0, QsciScintilla::NumberMargin);
    Editor("CodeEditor")->setMarginWidth(0, QStringLiteral("00000"));

    TTabSheetEx* data = Tab("tsData");
    auto* dataLayout = new QVBoxLayout(data);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    fDataEditor = new TDataRecordsView(data);
    fDataEditor->setObjectName(QStringLiteral("DataEditor"));
    fDataEditor->Options().SetReadOnly(true);
    // Deleting records in the data tab changes the package, although the view is otherwise
    // read-only.
    fDataEditor->OnRecordsDeleted = [this](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&) {
        fIsModified = true;
    };
    dataLayout->addWidget(fDataEditor);

    // The storages list above the tabs.
    fStoragesView = new QTableView(fStoragesPanel);
    fStoragesView->setObjectName(QStringLiteral("gStoragesView"));
    fStoragesModel = new QStandardItemModel(0, 2, this);
    fStoragesView->setModel(fStoragesModel);
    fStoragesView->verticalHeader()->hide();
    fStoragesView->horizontalHeader()->hide();
    fStoragesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fStoragesView->setSelectionMode(QAbstractItemView::SingleSelection);
    fStoragesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fStoragesView->horizontalHeader()->setStretchLastSection(true);
    fStoragesView->setMaximumHeight(90);
    // The DDL is made for the focused storage, so a change of row has to fill the tabs again.
    connect(fStoragesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FillContentData(); });
    fStoragesPanel->layout()->addWidget(fStoragesView);
    fStoragesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* addStorages = new QAction(QStringLiteral("Add Working Storages..."), fStoragesView);
    addStorages->setObjectName(QStringLiteral("PopupMenu_Storages_Add"));
    connect(addStorages, &QAction::triggered, this, [this] { AddWorkingStorages(); });
    auto* removeStorage = new QAction(QStringLiteral("Remove Storage"), fStoragesView);
    removeStorage->setObjectName(QStringLiteral("PopupMenu_Storages_Delete"));
    connect(removeStorage, &QAction::triggered, this, [this] { RemoveStorage(); });
    fStoragesView->addActions({addStorages, removeStorage});

    // The floating panels over the tab row.
    QWidget* host = fEditors->parentWidget();
    // These panels are children of the editors' parent and not of the editors, so they can lie
    // over the tab row. Their positions therefore have to include the editors' own offset.
    fCheckBoxes = new QWidget(host);
    fCheckBoxes->setObjectName(QStringLiteral("pcEditors_CheckBoxes"));
    auto* boxes = new QHBoxLayout(fCheckBoxes);
    boxes->setContentsMargins(2, 0, 2, 0);
    fIgnoreMismatch = new QCheckBox(QStringLiteral("Ignore Mismatches "), fCheckBoxes);
    fIgnoreMismatch->setObjectName(QStringLiteral("ddlIgnoreMismatch"));
    fIgnoreMismatch->setToolTip(QStringLiteral("Do not create DROP/ADD DDL statements for missmatched items \r\nas they "
                                               "might be in use and it's not possible to DROP them. "));
    fIgnoreConstraints = new QCheckBox(QStringLiteral("Skip Indices/Constraints"), fCheckBoxes);
    fIgnoreConstraints->setObjectName(QStringLiteral("ddlIgnoreConstraints"));
    fIgnoreConstraints->setToolTip(QStringLiteral("Do not create DROP/ADD statements for indices and constraints. Just "
                                                  "generate DROP/ALTER table fields statements."));
    boxes->addWidget(fIgnoreMismatch);
    boxes->addWidget(fIgnoreConstraints);
    // Both options change the DDL. The clicked signal comes from the user's clicks and not from
    // setChecked, so setting a box in code doesn't refill the tabs.
    for (QCheckBox* box : {fIgnoreMismatch, fIgnoreConstraints})
        connect(box, &QCheckBox::clicked, this, [this] { FillContentData(); });
    fCheckBoxes->hide();
    fSecondaryTab = new QLabel(host);
    fSecondaryTab->setObjectName(QStringLiteral("pcEditors_SecondaryTab"));
    fSecondaryTab->setAlignment(Qt::AlignCenter);
    fSecondaryTab->hide();

    // Changing the page moves the floating panels and works out the changes again, but loads
    // nothing: the tabs were filled when the entry was selected.
    fEditors->OnChange = [this](QObject*) {
        Editors_SecondaryTabShow();
        Editors_CheckBoxesShow();
        Editors_CalcChanges();
    };
    connect(fTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { FillContentData(); });
}

TTabSheetEx* TPackageManager::Tab(const char* AName) const {
    // Found by object name, with null for an unknown one. Most callers use the result untested, so
    // a renamed sheet has to be renamed in the strings here as well.
    return fEditors->findChild<TTabSheetEx*>(QString::fromLatin1(AName));
}

QsciScintilla* TPackageManager::Editor(const char* AName) const {
    return fEditors->findChild<QsciScintilla*>(QString::fromLatin1(AName));
}

// ----- filling -----

TPackageChangeInfo* TPackageManager::SingleSelected() const {
    // With no row or with several rows selected there is no entry to show, and the tabs stay
    // empty.
    const QModelIndexList rows = fTree->selectionModel()->selectedRows(TPackageChangeModel::ColName);
    return rows.size() == 1 ? fModel->Entry(rows.front()) : nullptr;
}

void TPackageManager::SetTabWarning(TTabSheetEx* APage, bool AWarning) {
    if (APage) APage->SetTabIcon(AWarning ? SWarning : QString());
}

// Puts the tabs back to empty before each fill. The script, layout, DDL and code tabs only ever
// switch their warning on, so this is where it goes off again.
void TPackageManager::ClearContent() {
    for (const char* name : {"tsFields", "tsDDL", "tsScript", "tsLayout", "tsCode", "tsData"})
        SetTabWarning(Tab(name), false);
    // The cast picks the overload that takes a record.
    fAttributesView->SetRecord(static_cast<TRecord*>(nullptr));
    fAttributesView->SetAttributes(nullptr);
    fFieldsModel->SetRows({});
    fSourceHashListNew.clear();
    fSourceHashListOld.clear();
    for (const char* name : {"ScriptEditor", "ScriptEditorOld", "LayoutEditor", "LayoutEditorOld", "CodeEditor",
                             "CodeEditorOld", "DDLEditor"})
        if (QsciScintilla* editor = Editor(name)) {
            // Scintilla ignores changes to a read-only text, the clearing included.
            editor->setReadOnly(false);
            editor->clear();
            editor->markerDeleteAll();
            editor->setReadOnly(true);
        }
    fDataEditor->SetSource(TVariant());
    fSecondaryTab->hide();
    fCheckBoxes->hide();
}

// The flags stand for the tabs in the order package, definition, DDL, script, layout, data and
// code, as the calls in FillContentData pass them.
void TPackageManager::ShowContentDataTabs(bool APackage, bool ADefinition, bool ADDL, bool AScript, bool ALayout,
                                          bool AData, bool ACode, TTabSheetEx* AActive) {
    const std::pair<const char*, bool> tabs[] = {{"tsGeneral", APackage}, {"tsFields", ADefinition}, {"tsDDL", ADDL},
                                                 {"tsScript", AScript},   {"tsLayout", ALayout},     {"tsData", AData},
                                                 {"tsCode", ACode}};
    for (const auto& [name, visible] : tabs)
        Tab(name)->SetTabVisible(visible);
    // The page is activated after the visibility is set, so that it is already shown. A null page
    // leaves the choice as it is.
    if (AActive) fEditors->SetActivePage(AActive);
}

// The central refill, called on a change of the selected entry, the focused storage or a DDL
// option, and at the end of a read. It clears the tabs, fills those that suit the entry and the
// mode, and then places the floating panels.
void TPackageManager::FillContentData() {
    // Filling moves current rows, whose signals can lead back here; the flag stops that. The
    // second test covers signals that arrive before the tabs are built.
    if (fFillContentData || !fAttributesView) return;
    const TValueScope done(fFillContentData, true);
    ClearContent();
    const bool install = fMode == PackageModes::Install;
    const bool create = fMode == PackageModes::Create;
    if (TPackageChangeInfo* entry = SingleSelected()) {
        switch (entry->Type) {
        case ContentType::Package:
            // In create mode the package's attributes can be edited, in install mode they are
            // read-only.
            FillGeneralTab(false, install);
            ShowContentDataTabs(true, false, false, false, false, false, false, Tab("tsGeneral"));
            break;
        case ContentType::Class:
            if (create) {
                FillClassGeneralTab(true, true, entry->DataClass.New ? TVariant(static_cast<IBaseInterface*>(entry->DataClass.New.get())) : TVariant());
                const bool data = FillClassDataTab(entry);
                ShowContentDataTabs(true, false, false, false, false, data, false, Tab("tsGeneral"));
            } else if (install) {
                // Each fill reports whether its tab has something to show, and these answers
                // decide below which tabs are visible. The definition tab is shown in any case.
                FillClassFieldsTab(entry);
                const bool script = FillClassScriptTab(entry);
                const bool ddl = FillClassDDLTab(entry);
                const bool layout = FillClassLayoutTab(entry);
                const bool data = FillClassDataTab(entry);
                // Filling the grid has set its current row, and FieldFocused has put that row's
                // message in the list. It is replaced here by the message for the whole class.
                ClearMessages();
                if (!entry->DiffsMessages.isEmpty()) AddMessage(SWarning, entry->DiffsMessages);
                ShowContentDataTabs(false, true, ddl, script, layout, data, false, Tab("tsFields"));
            }
            break;
        case ContentType::ClassDefinition:
            // ReadClass creates the parts of a class in install mode alone, so the other mode has
            // nothing to fill here.
            if (!install) break;
            FillClassFieldsTab(entry);
            ShowContentDataTabs(false, true, false, false, false, false, false, Tab("tsFields"));
            break;
        case ContentType::ClassLayout:
            if (!install) break;
            FillClassLayoutTab(entry);
            ShowContentDataTabs(false, false, false, false, true, false, false, Tab("tsLayout"));
            break;
        case ContentType::ClassScript:
            if (!install) break;
            FillClassScriptTab(entry);
            ShowContentDataTabs(false, false, false, true, false, false, false, Tab("tsScript"));
            break;
        case ContentType::ClassData:
            if (!install) break;
            FillClassDataTab(entry);
            ShowContentDataTabs(false, false, false, false, false, true, false, Tab("tsData"));
            break;
        case ContentType::App:
            if (create) {
                FillAppGeneralTab(true, true, entry->App.New ? TVariant(static_cast<IBaseInterface*>(entry->App.New.get())) : TVariant());
                ShowContentDataTabs(true, false, false, false, false, false, false, Tab("tsGeneral"));
            } else if (install) {
                FillAppCodeTab(entry);
                ShowContentDataTabs(false, false, false, false, false, false, true, Tab("tsCode"));
            }
            break;
        case ContentType::AppFile:
            // Serves both modes: in create mode the entry has no existing path, and the right half
            // stays hidden.
            FillAppFileTab(entry);
            ShowContentDataTabs(false, false, false, false, false, false, true, Tab("tsCode"));
            break;
        default:
            // Folder entries end up here, with the tabs cleared and their visibility unchanged.
            break;
        }
    }
    // Run even when nothing is selected, and after the page has been chosen, because both panels
    // depend on the active page.
    Editors_CheckBoxesShow();
    Editors_SecondaryTabShow();
    Editors_CalcChanges();
}

// Builds the attributes with their values from the app record. A package loaded from a folder has
// no record, and its list stays empty. AttributeValueChange recognises the same names, so a new
// attribute has to be added there too.
void TPackageManager::FillGeneralTab(bool AWithLabel, bool AReadOnly) {
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    if (app) {
        const auto add = [&](const char* AName, const char* ACaption, const QString& AValue) {
            TRef<TUIAttribute> attribute = MakeRef<TUIAttribute>(QString::fromLatin1(AName), TVariant(AValue), TDataClassField::dtVarString);
            attribute->SetLabel(QString::fromLatin1(ACaption));
            list->Add(static_cast<IAttribute*>(attribute.get()));
        };
        add("NAME", "Name", app->GetName());
        // The version is kept by the package and not by the record.
        add("VERSION", "Version", fPackage ? fPackage->GetVersion() : QString());
        if (AWithLabel) add("LABEL", "Label", app->GetLabel());
        add("DESC", "Description", app->GetDescription());
        add("URL", "Url", app->GetUrl());
    }
    fAttributesView->SetReadOnly(AReadOnly);
    fAttributesView->SetAttributes(list.get());
}

namespace {

// Describes which attributes to show and leaves their values empty: these come from the object
// that the callers pass to SetSource.
TRef<TUIAttributes> GeneralLayout(bool AWithLabel, bool AUrl) {
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    const auto add = [&](const char* AName, const char* ACaption, TDataClassField::DataType AType) {
        TRef<TUIAttribute> attribute = MakeRef<TUIAttribute>(QString::fromLatin1(AName), TVariant(), AType);
        attribute->SetLabel(QString::fromLatin1(ACaption));
        list->Add(static_cast<IAttribute*>(attribute.get()));
    };
    add("NAME", "Name", TDataClassField::dtVarString);
    if (AWithLabel) add("LABEL", "Label", TDataClassField::dtVarString);
    add("DESCRIPTION", "Description", TDataClassField::dtMemo);
    if (AUrl) add("URL", "Url", TDataClassField::dtVarString);
    return list;
}

} // namespace

void TPackageManager::FillClassGeneralTab(bool AWithLabel, bool AReadOnly, const TVariant& AObject) {
    fAttributesView->SetReadOnly(AReadOnly);
    // The layout is set before the source. Classes are shown without a url, apps with one.
    fAttributesView->SetLayout(TVariant(static_cast<IBaseInterface*>(static_cast<IUIAttributes*>(GeneralLayout(AWithLabel, false).get()))));
    fAttributesView->SetSource(AObject);
}

void TPackageManager::FillAppGeneralTab(bool AWithLabel, bool AReadOnly, const TVariant& AObject) {
    fAttributesView->SetReadOnly(AReadOnly);
    fAttributesView->SetLayout(TVariant(static_cast<IBaseInterface*>(static_cast<IUIAttributes*>(GeneralLayout(AWithLabel, true).get()))));
    fAttributesView->SetSource(AObject);
}

// Writes an edited attribute to the record and, where the package has it too, to the package, so
// that both stay in step. Without a record, or for an unknown name, it returns before the modified
// mark is set.
void TPackageManager::AttributeValueChange(const QString& AName, const TVariant& AValue) {
    auto* app = dynamic_cast<TApplication*>(TRecord::FromVariant(fSource));
    if (!app) return;
    const QString value = IsEmptyText(AValue) ? QString() : V2Str(AValue);
    const QString name = AName.toUpper();
    if (name == QLatin1String("NAME")) {
        app->SetName(value);
        // The label follows the name, and is read back from the record so that it matches what the
        // record has stored. A label edited earlier is overwritten by this.
        app->SetLabel(app->GetName());
        if (fPackage) fPackage->SetName(app->GetName());
        if (TPackageChangeInfo* root = Root()) {
            root->Name = value;
            const QModelIndex index = fModel->IndexOf(root);
            // Renaming the root just redraws its cell; reloading the model would upset the
            // selection.
            emit fModel->dataChanged(index, index, {Qt::DisplayRole});
        }
        if (QWidget* holder = parentWidget()) holder->setWindowTitle(value);
    } else if (name == QLatin1String("VERSION")) {
        if (fPackage) fPackage->SetVersion(value);
    } else if (name == QLatin1String("LABEL")) {
        app->SetLabel(value);
    } else if (name == QLatin1String("DESC")) {
        app->SetDescription(value);
        if (fPackage) fPackage->SetDescription(app->GetDescription());
    } else if (name == QLatin1String("URL")) {
        app->SetUrl(value);
        if (fPackage) fPackage->SetUrl(app->GetUrl());
    } else {
        return;
    }
    fIsModified = true;
}

// Fills the grid from the class entry even when one of its parts is selected, and returns whether
// a field or an index is in conflict.
bool TPackageManager::FillClassFieldsTab(TPackageChangeInfo* AEntry) {
    TPackageChangeInfo* cls = ClassOf(AEntry);
    if (!cls) return false;
    std::vector<TPackageFieldRow> rows;
    // The header row comes first, so row 0 exists even for a class without fields.
    rows.push_back({QString(), QStringLiteral("Fields"), QStringLiteral("Existing Fields"), false, false, false,
                    QStringLiteral("header"), QString()});
    bool conflicted = false;
    for (const TPackageChangeField& field : cls->Fields) {
        TPackageFieldRow row;
        row.RowKind = QStringLiteral("field");
        // The name of the new side is the key by which FieldSelChanged finds the field again.
        row.Name = field.New ? field.New->GetName() : QString();
        row.NewLabel = FieldText(field.New);
        row.OldLabel = FieldText(field.Existing);
        row.Sel = field.Selected;
        row.New = !field.Existing;
        // A conflict needs an existing field and a message; a field that is new to the class is
        // marked as new instead.
        row.Conflicted = field.Existing && !field.DiffsMessages.isEmpty();
        row.DiffMessage = field.DiffsMessages;
        conflicted = conflicted || row.Conflicted;
        rows.push_back(row);
    }
    if (!cls->Indices.empty()) {
        rows.push_back({QString(), QStringLiteral("Indices"), QStringLiteral("Existing Indices"), false, false, false,
                        QStringLiteral("header"), QString()});
        for (const TPackageChangeIndex& index : cls->Indices) {
            TPackageFieldRow row;
            row.RowKind = QStringLiteral("index");
            row.Name = index.New ? index.New->GetName() : QString();
            row.NewLabel = IndexText(index.New);
            row.OldLabel = IndexText(index.Existing);
            row.Sel = index.Selected;
            row.New = !index.Existing;
            // Both sides are tested first, because IndexConflicted reads them without a check.
            row.Conflicted = index.New && index.Existing && IndexConflicted(index.New, index.Existing);
            conflicted = conflicted || row.Conflicted;
            rows.push_back(row);
        }
    }
    fFieldsModel->SetRows(std::move(rows));
    // The reset in SetRows has dropped the current row. Setting it again calls FieldFocused for
    // row 0.
    fFieldsView->setCurrentIndex(fFieldsModel->index(0, TPackageFieldsModel::ColNew));
    SetTabWarning(Tab("tsFields"), conflicted);
    return conflicted;
}

// Replaces the messages with the one for the focused row. The row is tested against the model,
// which may have been refilled with fewer rows.
void TPackageManager::FieldFocused(int ARow) {
    if (ARow < 0 || ARow >= fFieldsModel->rowCount()) return;
    ClearMessages();
    AddMessage(SWarning, fFieldsModel->Row(ARow).DiffMessage);
}

void TPackageManager::FieldSelChanged(int ARow, bool AChecked) {
    if (ARow < 0 || ARow >= fFieldsModel->rowCount()) return;
    // The class is taken from the tree's current row, and a tick is accepted just for a class or
    // its definition part, the two entries that show this grid.
    TPackageChangeInfo* focused = fModel->Entry(fTree->currentIndex());
    TPackageChangeInfo* cls = focused && (focused->Type == ContentType::Class || focused->Type == ContentType::ClassDefinition)
                                  ? ClassOf(focused)
                                  : nullptr;
    if (!cls) return;
    TPackageFieldRow& row = fFieldsModel->Row(ARow);
    // A tick needs rights to the class, while taking one off is free. Without rights, a click
    // gives true and false, thus false, and the redraw below shows the box empty again.
    const bool value = AChecked && cls->HaveRights;
    // A field and an index may bear the same name, so the kind of the row decides which list is
    // searched.
    if (row.RowKind == QLatin1String("index")) {
        for (TPackageChangeIndex& index : cls->Indices)
            if (index.New && index.New->GetName() == row.Name) {
                index.Selected = value;
                break;
            }
    } else {
        for (TPackageChangeField& field : cls->Fields)
            if (field.New && field.New->GetName() == row.Name) {
                field.Selected = value;
                break;
            }
    }
    row.Sel = value;
    const QModelIndex index = fFieldsModel->index(ARow, TPackageFieldsModel::ColSel);
    emit fFieldsModel->dataChanged(index, index, {Qt::CheckStateRole});
}

// Replaces the text, or appends it on a new line: "a" followed by "b" gives "a" and "b" on two
// lines. The read-only state is lifted for the change and then put back as it was found.
void TPackageManager::LoadEditorLines(QsciScintilla* AEditor, const QString& AText, bool AClear) {
    if (!AEditor) return;
    const bool readOnly = AEditor->isReadOnly();
    AEditor->setReadOnly(false);
    QString text = AText;
    // With one kind of line end in both editors, the code tabs can compare their texts without
    // finding a difference on each line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (AClear || AEditor->text().isEmpty()) {
        AEditor->setText(text);
    } else {
        AEditor->append(QStringLiteral("\n") + text);
    }
    AEditor->setModified(false);
    AEditor->setReadOnly(readOnly);
}

namespace {

// Both editors get as many lines as the longer text has.
void EqualLines(QsciScintilla* ANew, QsciScintilla* AOld) {
    // With 10 lines on one side and 7 on the other, three line ends are added to the shorter, so
    // that both halves can scroll over the same range.
    const int lines = std::max(ANew->lines(), AOld->lines());
    for (QsciScintilla* editor : {ANew, AOld}) {
        const bool readOnly = editor->isReadOnly();
        editor->setReadOnly(false);
        if (editor->lines() < lines) editor->append(QString(qsizetype(lines - editor->lines()), u'\n'));
        editor->setReadOnly(readOnly);
    }
}

} // namespace

// Shared by the script and layout tabs; the member pointer picks the text to fetch. Returns
// whether either side has text, by which the caller decides if the tab is visible.
bool TPackageManager::FillClassTextTab(TPackageChangeInfo* AEntry, const char* ATab, const char* ANew, const char* AOld,
                                       QString (IDataClass::*AText)()) {
    TPackageChangeInfo* cls = ClassOf(AEntry);
    if (!cls || !cls->DataClass.New) return false;
    QsciScintilla* left = Editor(ANew);
    QsciScintilla* right = Editor(AOld);
    const QString text = (cls->DataClass.New.get()->*AText)();
    LoadEditorLines(left, text, true);
    QString old;
    if (cls->DataClass.Existing) {
        SetPairColumns(right, true);
        old = (cls->DataClass.Existing.get()->*AText)();
        LoadEditorLines(right, old, true);
        EqualLines(left, right);
        // The fetched texts are compared and not the editors', because EqualLines may have padded
        // one of those.
        if (old != text) SetTabWarning(Tab(ATab), true);
    } else {
        SetPairColumns(right, false);
    }
    return !text.isEmpty() || !old.isEmpty();
}

bool TPackageManager::FillClassScriptTab(TPackageChangeInfo* AEntry) {
    return FillClassTextTab(AEntry, "tsScript", "ScriptEditor", "ScriptEditorOld", &IDataClass::GetScript);
}

bool TPackageManager::FillClassLayoutTab(TPackageChangeInfo* AEntry) {
    return FillClassTextTab(AEntry, "tsLayout", "LayoutEditor", "LayoutEditorOld", &IDataClass::GetAttributesLayoutCode);
}

bool TPackageManager::FillClassDataTab(TPackageChangeInfo* AEntry) {
    TPackageChangeInfo* cls = ClassOf(AEntry);
    if (!cls) return false;
    TDataRecords* data = cls->Data();
    // With no data the view keeps the empty source set by ClearContent, and the tab is hidden when
    // the whole class is selected.
    if (!data || data->Count() <= 0) return false;
    fDataEditor->SetSource(UIScript::VariantOf(data));
    return true;
}

// Shows the statements that would bring the focused storage in line with the package's class. It
// needs a client, a storage and the findings for that storage; if one is missing it returns false
// and the tab stays hidden. An empty difference still counts as filled.
bool TPackageManager::FillClassDDLTab(TPackageChangeInfo* AEntry) {
    TPackageChangeInfo* cls = ClassOf(AEntry);
    if (!cls || !cls->DataClass.New || !fClient) return false;
    IStorage* storage = FocusedStorage();
    if (!storage) return false;
    const TRef<ISchemaVerifies> verifies = cls->SchemaVerify(storage);
    if (!verifies) return false;
    // Declared before the schemas, so that this reference is released after theirs.
    const TRef<ITransaction> transaction = fClient->AcquireTransaction();
    const TRef<ISchema> schema = transaction->Schema(storage, cls->DataClass.New.get());
    // With constraints skipped, the difference covers the tables alone; otherwise keys,
    // constraints and indices are included.
    const TSchemaKinds kinds = fIgnoreConstraints->isChecked()
                                   ? SetOf<TSchemaKinds>({sdkTable})
                                   : SetOf<TSchemaKinds>({sdkTable, sdkPrimaryKeys, sdkForeignKeys, sdkUniqueKeys,
                                                          sdkConstraints, sdkIndices});
    const TRef<ISchema> difference = schema->Difference(verifies.get(), kinds, fIgnoreMismatch->isChecked());
    const QString ddl = difference ? difference->DDL() : QString();
    QsciScintilla* editor = Editor("DDLEditor");
    if (!ddl.isEmpty()) {
        // The heading replaces the old text and the statements are appended to it, so these two
        // calls can't change places.
        LoadEditorLines(editor,
                        QStringLiteral("--------------------------Document class %1 DDL----------------------------------------")
                            .arg(cls->DataClass.New->GetName()),
                        true);
        LoadEditorLines(editor, ddl, false);
    }
    // Findings raise the warning for a class that exists already; for a new class they don't.
    if (verifies->Count() > 0 && cls->DataClass.Existing) SetTabWarning(Tab("tsDDL"), true);
    return true;
}

bool TPackageManager::FillAppCodeTab(TPackageChangeInfo* AEntry) {
    if (!AEntry || AEntry->Type != ContentType::App) return false;
    QsciScintilla* left = Editor("CodeEditor");
    QsciScintilla* right = Editor("CodeEditorOld");
    // AFound tells an app without a main file from one whose main file is empty. The file is
    // fetched before its path is read, and a text that can't be had counts as empty.
    const auto mainText = [this](IApplication* AApp, bool& AFound) {
        AFound = false;
        auto* app = AApp ? dynamic_cast<TApplication*>(AApp->_obj()) : nullptr;
        if (!app) return QString();
        TDocumentFile* main = app->Main();
        if (!main) return QString();
        AFound = true;
        main->Retrieve();
        return PackageFileText(fClient, main->Path()).value_or(QString());
    };
    bool found = false;
    const QString text = mainText(AEntry->App.New.get(), found);
    if (found) LoadEditorLines(left, text, true);
    bool existing = false;
    const QString old = mainText(AEntry->App.Existing.get(), existing);
    // The right half depends on the existing app having a main file, and not just on there being
    // an existing app.
    SetPairColumns(right, existing);
    if (existing) {
        LoadEditorLines(right, old, true);
        // The editors' texts are compared because both have had their line ends unified. If the
        // new app has no main file, the left side is still empty from ClearContent.
        if (left->text() != right->text()) SetTabWarning(Tab("tsCode"), true);
    }
    return true;
}

bool TPackageManager::FillAppFileTab(TPackageChangeInfo* AEntry) {
    if (!AEntry || AEntry->Type != ContentType::AppFile) return false;
    QsciScintilla* left = Editor("CodeEditor");
    QsciScintilla* right = Editor("CodeEditorOld");
    // The path of a compressed file may be a folder, which has no text to load; the left side then
    // stays empty.
    if (QFileInfo(AEntry->AppFilePath.New).isFile()) LoadEditorLines(left, PackageFileText(fClient, AEntry->AppFilePath.New).value_or(QString()), true);
    // Decided by the path and not by the document file, because entries read from a folder have a
    // path alone.
    const bool existing = !AEntry->AppFilePath.Existing.isEmpty();
    SetPairColumns(right, existing);
    if (existing) {
        LoadEditorLines(right, PackageFileText(fClient, AEntry->AppFilePath.Existing).value_or(QString()), true);
        if (left->text() != right->text()) SetTabWarning(Tab("tsCode"), true);
    }
    return true;
}

// ----- floating panels -----

void TPackageManager::Editors_CheckBoxesShow() {
    bool anyVisible = false;
    for (const char* name : {"tsGeneral", "tsFields", "tsDDL", "tsScript", "tsLayout", "tsCode", "tsData"})
        anyVisible = anyVisible || Tab(name)->TabVisible();
    // The boxes affect the DDL alone, so they are shown in install mode while that tab is active.
    const bool show = fMode == PackageModes::Install && anyVisible && fEditors->ActivePage() == Tab("tsDDL");
    if (show) {
        // The size is settled first, as the position depends on it. For an area from 0 to 799 and
        // boxes 200 wide, the left edge is at 599.
        fCheckBoxes->adjustSize();
        const QRect area = fEditors->geometry();
        fCheckBoxes->move(area.right() - fCheckBoxes->width(), area.top());
        fCheckBoxes->raise();
    }
    fCheckBoxes->setVisible(show);
}

// Places a caption above the existing side, as if it were a second tab. The early returns need not
// hide it when called from FillContentData, since ClearContent has done so.
void TPackageManager::Editors_SecondaryTabShow() {
    if (fMode != PackageModes::Install) return;
    TPackageChangeInfo* entry = SingleSelected();
    if (!entry) return;
    QString caption;
    int left = 0;
    QWidget* active = fEditors->ActivePage();
    const TPackageChangeInfo* cls = ClassOf(entry);
    // The data tab has no existing side, so its entry gets no caption.
    if (cls && entry->Type != ContentType::ClassData && cls->DataClass.Existing) {
        if (active == Tab("tsFields")) {
            caption = QStringLiteral("Existing Definition");
            // The two name columns share what the selector column leaves: 825 with a selector of
            // 25 gives an offset of 400.
            left = (fEditors->width() - fFieldsView->columnWidth(TPackageFieldsModel::ColSel)) / 2;
        } else if (active == Tab("tsScript")) {
            caption = QStringLiteral("Existing Script");
            // The left edge of the right-hand editor, converted to the coordinates of the tab
            // control.
            left = Editor("ScriptEditorOld")->mapTo(fEditors, QPoint()).x();
        } else if (active == Tab("tsLayout")) {
            caption = QStringLiteral("Existing Layout");
            left = Editor("LayoutEditorOld")->mapTo(fEditors, QPoint()).x();
        }
    } else if ((entry->Type == ContentType::App && entry->App.Existing) ||
               (entry->Type == ContentType::AppFile && (entry->AppFile.Existing || !entry->AppFilePath.Existing.isEmpty()))) {
        caption = QStringLiteral("Existing Code");
        left = Editor("CodeEditorOld")->mapTo(fEditors, QPoint()).x();
    }
    fSecondaryTab->setText(caption);
    // The extra characters give the caption some room at its sides.
    fSecondaryTab->setFixedWidth(fSecondaryTab->fontMetrics().horizontalAdvance(caption + QStringLiteral("    !")));
    if (caption.isEmpty()) {
        fSecondaryTab->hide();
        return;
    }
    // The label is a child of the editors' parent, so the editors' own position is added to the
    // offset.
    fSecondaryTab->move(fEditors->geometry().left() + left, fEditors->geometry().top());
    fSecondaryTab->raise();
    fSecondaryTab->show();
}

// ----- storages and the structure validation -----

void TPackageManager::LoadStorages() {
    // Rows are added in the order of fStorages, and FocusedStorage uses the row number as the
    // index into that list. Sorting the view's model would break this link.
    fStoragesModel->removeRows(0, fStoragesModel->rowCount());
    static const QHash<QString, QString> types{{QStringLiteral("P"), QStringLiteral("Primary")},
                                               {QStringLiteral("W"), QStringLiteral("Working")},
                                               {QStringLiteral("A"), QStringLiteral("Archive")},
                                               {QStringLiteral("B"), QStringLiteral("Baskup")}};
    for (size_t i = 0; i < fStorages.size(); ++i) {
        IStorage* storage = fStorages[i].get();
        auto* label = new QStandardItem(storage->GetLabel());
        label->setData(storage->GetName(), Qt::UserRole);
        // The first storage is shown as the primary one, whatever its own type says. A code that
        // isn't in the table is shown as it stands.
        const QString type = i == 0 ? QStringLiteral("P") : QString(QChar(storage->GetType().Code()));
        auto* kind = new QStandardItem(types.value(type, type));
        kind->setData(type, Qt::UserRole);
        fStoragesModel->appendRow({label, kind});
    }
    // Setting the row fires the signal that refills the tabs, unless a fill is already under way.
    if (fStoragesModel->rowCount() > 0) fStoragesView->setCurrentIndex(fStoragesModel->index(0, 0));
}

IStorage* TPackageManager::FocusedStorage() const {
    const QModelIndex current = fStoragesView->currentIndex();
    // The view may still hold old rows while fStorages has been emptied, as in LoadPackage before
    // the list is loaded again. The pointer returned is owned by fStorages.
    if (!current.isValid() || current.row() >= int(fStorages.size())) return nullptr;
    return fStorages[size_t(current.row())].get();
}

void TPackageManager::FillSchemas() {
    // The index of the last storage: 2 for three storages, and -1 when there are none.
    const int32_t high = int32_t(fStorages.size()) - 1;
    for (const auto& entry : fChanges)
        entry->FillSchema(fStorages, high);
}

// Checks the classes against the storages without holding up the caller. One check runs at a time,
// and none during an installation.
void TPackageManager::ValidateStructure() {
    if (fIsInstalling || fValidating->load()) return;
    fValidating->store(true);
    QPointer<TPackageManager> manager(this);
    // The flag is shared and not a plain member, so that the task can take it down even after the
    // window has gone.
    std::shared_ptr<std::atomic<bool>> validating = fValidating;
    QThreadPool::globalInstance()->start([manager, validating] {
        // Stays false when the window has gone or the schema read has thrown; the messages on show
        // are then left alone.
        bool done = false;
        // The schema reads go through the client's transaction, which is the main thread's.
        TMainThread::Synchronize([&] {
            if (!manager) return;
            try {
                manager->FillSchemas();
                done = true;
            } catch (const std::exception&) {
            }
        });
        // Runs later, on the main thread, when the blocking call is over. Everything is captured
        // by value, as the task's locals may be gone by then. The flag goes down first, so that a
        // new check is possible whether or not there is something to show.
        TMainThread::Queue([manager, validating, done] {
            validating->store(false);
            if (manager && done) manager->FillSchemaErrors();
        });
    });
}

void TPackageManager::FillSchemaErrors() {
    // Repainting is held back until the rows are in, so the list is drawn once and not for each
    // finding.
    fMessages->setUpdatesEnabled(false);
    ClearMessages();
    for (const auto& entry : fChanges) {
        // Limits the list to the selected classes, though FillSchemas has handled every entry.
        if (!isClassOrClassPartSelected(entry.get()) || !entry->DataClass.New) continue;
        for (const auto& [storage, verifies] : entry->SchemaVerifies) {
            for (int32_t i = 0; verifies && i < verifies->Count(); ++i) {
                const TRef<ISchemaVerify> finding = verifies->ByIndex(i);
                auto* row = new QTreeWidgetItem(fMessages);
                // Column 0 carries the name of the icon as data and no text.
                row->setData(0, Qt::UserRole, FindingIcon(finding->Kind()));
                // The text joins class, storage and finding, as in "ORDERS@MAIN: " followed by the
                // description, so that the same finding in two storages can be told apart.
                row->setText(1, entry->DataClass.New->GetName() + u'@' + storage->GetName() + QStringLiteral(": ") +
                                    finding->Description());
            }
        }
    }
    fMessages->setUpdatesEnabled(true);
}
