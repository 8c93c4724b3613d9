// The class designer: the view in which one data class is read or changed.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Runs during static initialisation, when this translation unit's globals are set up; the bool
// exists so that the registering call has an initialiser to run in.
const bool SRegistered = [] {
    // The designer builds its controls in its constructor.
    TVisualControl::RegisterResource(QStringLiteral("TClassDesigner"), [](TVisualControl*) {});
    return true;
}();

// Names the settings group that remembers the last used tab: MainPageControl_OnChange writes
// "ActivePage" into it and SetDataClass reads it back on the next load.
const QString SClassDesignerSettings = QStringLiteral("ClassDesigner");

// Matches whole names, ignoring case, so "ver" counts and "VERX" does not. Both callers also
// require the Has Files box to be checked: LoadFields then makes such a field read-only, and
// IsSystemField makes its deletion ask first.
bool IsVersioningField(const QString& AName) {
    static const QStringList names{QStringLiteral("VER"),   QStringLiteral("VERC"),  QStringLiteral("VERD"),
                                   QStringLiteral("WVER"),  QStringLiteral("WVERC"), QStringLiteral("WVERD"),
                                   QStringLiteral("MAJOR"), QStringLiteral("MINOR")};
    return names.contains(AName, Qt::CaseInsensitive);
}

// The six styles of the tree's cells, as the theme's colours.
struct TCellStyle {
    TColor Background;
    TColor Text;
};

// The lookup status is a set of bits, tested in order of weight: a node that is both missing and
// redundant gets the missing colour. Being read-only decides the background in all three cases,
// but the text colour just when neither bit is set.
TCellStyle CellStyle(bool AReadOnly, int ALookupStatus) {
    const TColor background = AReadOnly ? TStyleColors::BtnFace : TStyleColors::Window;
    if (ALookupStatus & TClassFieldsModel::lsMissing) return {background, TColor(0x0000FF)};
    if (ALookupStatus & TClassFieldsModel::lsRedundant) return {background, TStyleColors::GrayText};
    return {background, AReadOnly ? TStyleColors::GrayText : TStyleColors::WindowText};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The field tree's model

int TClassFieldsModel::TNode::Row() const {
    // The position is searched among the siblings and not stored, so inserting or erasing a node
    // needs no renumbering of the others. The root has no parent and answers 0.
    if (!Parent) return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return int(i);
    return 0;
}

// The designer is also the model's QObject parent, so Qt deletes the model with the designer's
// other children, after the designer's own members are gone. That is why the destructor empties
// the model early.
TClassFieldsModel::TClassFieldsModel(TClassDesigner* ADesigner) : QAbstractItemModel(ADesigner), fDesigner(ADesigner) {}

// Frees the whole tree of nodes, but not the fields they point at, which the nodes do not own. The
// reset signals make attached views drop their indexes; those carry node addresses that would
// otherwise dangle.
void TClassFieldsModel::Clear() {
    beginResetModel();
    fRoot.Children.clear();
    endResetModel();
}

// A null parent means the top level. The row is announced while the node is still blank, so the
// caller fills it and then calls NodeChanged. The returned pointer stays good while siblings are
// added, because the vector holds owning pointers and not the nodes themselves.
TClassFieldsModel::TNode* TClassFieldsModel::AddNode(TNode* AParent) {
    TNode* parent = AParent ? AParent : &fRoot;
    const int row = int(parent->Children.size());
    // Qt wants the insertion announced before the data changes. The new row goes last: with three
    // children present, the first and last inserted row are both 3.
    beginInsertRows(parent == &fRoot ? QModelIndex() : IndexOf(parent), row, row);
    auto node = std::make_unique<TNode>();
    node->Parent = parent;
    TNode* added = node.get();
    parent->Children.push_back(std::move(node));
    endInsertRows();
    return added;
}

// The node's whole subtree goes with it, and the caller's pointer is invalid afterwards. Null and
// the root are ignored.
void TClassFieldsModel::DeleteNode(TNode* ANode) {
    if (!ANode || !ANode->Parent) return;
    TNode* parent = ANode->Parent;
    // The row must be taken before the erase, since Row() looks for the node in its parent's list.
    const int row = ANode->Row();
    beginRemoveRows(parent == &fRoot ? QModelIndex() : IndexOf(parent), row, row);
    parent->Children.erase(parent->Children.begin() + row);
    endRemoveRows();
}

// The node itself stays. The early return on an empty list is needed because the last row would
// otherwise be -1; with four children the range announced is 0 to 3.
void TClassFieldsModel::DeleteChildren(TNode* ANode) {
    if (!ANode || ANode->Children.empty()) return;
    beginRemoveRows(IndexOf(ANode), 0, int(ANode->Children.size()) - 1);
    ANode->Children.clear();
    endRemoveRows();
}

// Repaints one row over all its columns. The root has no row of its own, so it is passed over.
void TClassFieldsModel::NodeChanged(TNode* ANode) {
    if (!ANode || ANode == &fRoot) return;
    emit dataChanged(IndexOf(ANode, 0), IndexOf(ANode, colCount - 1));
}

// Each valid index of this model carries its node's address, put there by index() and IndexOf().
// Passing an index of another model, or one kept after its node was removed, would yield a bad
// pointer.
TClassFieldsModel::TNode* TClassFieldsModel::NodeOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TNode*>(AIndex.internalPointer()) : nullptr;
}

// The root maps to the invalid index, which is how Qt names the top level. Any other node costs a
// search of its siblings through Row().
QModelIndex TClassFieldsModel::IndexOf(const TNode* ANode, int AColumn) const {
    if (!ANode || ANode == &fRoot) return {};
    return createIndex(ANode->Row(), AColumn, const_cast<TNode*>(ANode));
}

namespace {
// Visits a node, then its whole subtree, then the next sibling, and stops at the first match. A
// parent is therefore found before a child that would match as well.
template <class P>
TClassFieldsModel::TNode* FindDepthFirst(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>& ANodes,
                                         const P& APredicate) {
    for (const auto& node : ANodes) {
        if (APredicate(node.get())) return node.get();
        if (TClassFieldsModel::TNode* found = FindDepthFirst(node->Children, APredicate)) return found;
    }
    return nullptr;
}
} // namespace

// Compares addresses and not names, so a base class's field and an own field with the same name
// stay apart.
TClassFieldsModel::TNode* TClassFieldsModel::FindNode(const TClassField* AField) const {
    return FindDepthFirst(fRoot.Children, [AField](const TNode* ANode) { return ANode->Field == AField; });
}

// Compares the text the column displays, exactly and with regard to case. The state icon column
// has no text, so an empty value searched there matches the first node of the tree.
TClassFieldsModel::TNode* TClassFieldsModel::FindNode(int AColumn, const QString& AValue) const {
    return FindDepthFirst(fRoot.Children,
                          [this, AColumn, &AValue](const TNode* ANode) { return CellText(ANode, AColumn) == AValue; });
}

// One source of text for the view, for FindNode and for the copy key. The type is worked out from
// the field at each call, while the other columns are strings kept in the node; so a node must not
// outlive its field.
QString TClassFieldsModel::CellText(const TNode* ANode, int AColumn) const {
    if (!ANode) return {};
    switch (AColumn) {
    case colName:
        return ANode->Name;
    case colJSName:
        return ANode->JSName;
    case colLabel:
        return ANode->Label;
    case colKind:
        return ANode->Kind;
    case colDataType:
        return TClassDesigner::GetDataTypeDisplayText(ANode->Field);
    default:
        return {};
    }
}

// Two columns have hints: the name and the state icon. For the icon, an error text hides a
// warning, and either of them hides the lookup texts. With both lookup bits set, the missing text
// comes first, then a blank line, then the redundant one.
QString TClassFieldsModel::CellHint(const TNode* ANode, int AColumn) {
    if (!ANode) return {};
    if (AColumn == colName) return ANode->AutoFilledSystemFieldMessage;
    if (AColumn != colStateIcon) return {};
    if (!ANode->Error.isEmpty()) return ANode->Error;
    if (!ANode->Warning.isEmpty()) return ANode->Warning;
    QString hint;
    if (ANode->LookupStatus & lsMissing)
        hint = QStringLiteral("There is no field in the lookup class.\r\nThere is a chance this field will not be "
                              "initialized on lookup value setting!");
    if (ANode->LookupStatus & lsRedundant) {
        if (!hint.isEmpty()) hint += QStringLiteral("\r\n\r\n");
        hint += QStringLiteral("The field is obsolete. The value of this field is already in the fild of lookup "
                               "itself.\r\n") +
                QStringLiteral("Example: field TYP is lookup by refec=rence on key field COD,\n\r") +
                QStringLiteral("Then TYPCOD is obsolete field because it contains the same value as field TYP");
    }
    return hint;
}

// Views may ask for positions that do not exist, so row and column are checked before the child is
// fetched. The child's address goes into the index, from which NodeOf reads it back.
QModelIndex TClassFieldsModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    const TNode* parent = AParent.isValid() ? NodeOf(AParent) : &fRoot;
    if (!parent || ARow < 0 || ARow >= int(parent->Children.size()) || AColumn < 0 || AColumn >= colCount) return {};
    return createIndex(ARow, AColumn, parent->Children[size_t(ARow)].get());
}

// A top-level node does have a parent node, the hidden root, but the views must not see it; it is
// reported as no parent.
QModelIndex TClassFieldsModel::parent(const QModelIndex& AChild) const {
    const TNode* node = NodeOf(AChild);
    if (!node || !node->Parent || node->Parent == &fRoot) return {};
    return IndexOf(node->Parent);
}

int TClassFieldsModel::rowCount(const QModelIndex& AParent) const {
    // By Qt's convention children hang on column 0. Without this test the same children would be
    // offered again under the other columns of the row.
    if (AParent.isValid() && AParent.column() != 0) return 0;
    const TNode* parent = AParent.isValid() ? NodeOf(AParent) : &fRoot;
    return parent ? int(parent->Children.size()) : 0;
}

int TClassFieldsModel::columnCount(const QModelIndex&) const {
    return colCount;
}

// Roles not handled here give an empty value, which leaves the view to its defaults. The colours
// depend on the node and not on the column, so a row is coloured as a whole.
QVariant TClassFieldsModel::data(const QModelIndex& AIndex, int ARole) const {
    const TNode* node = NodeOf(AIndex);
    if (!node) return {};
    const int column = AIndex.column();
    switch (ARole) {
    case Qt::DisplayRole:
        return CellText(node, column);
    case Qt::ToolTipRole: {
        const QString hint = CellHint(node, column);
        // An empty hint is answered as "no data" and not as an empty string.
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::ForegroundRole:
        return TStyleColors::ToQColor(CellStyle(node->ReadOnly, node->LookupStatus).Text);
    case Qt::BackgroundRole:
        return TStyleColors::ToQColor(CellStyle(node->ReadOnly, node->LookupStatus).Background);
    case Qt::DecorationRole:
        if (column == colStateIcon) {
            QStyle* style = QApplication::style();
            if (!node->Warning.isEmpty()) return style->standardIcon(QStyle::SP_MessageBoxWarning);
            if (!node->Error.isEmpty()) return style->standardIcon(QStyle::SP_MessageBoxCritical);
        }
        // The info icon stands exactly where CellHint has a text for the name column, so it tells
        // the user that there is a tooltip to read.
        if (column == colName && !node->AutoFilledSystemFieldMessage.isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView);
        return {};
    default:
        return {};
    }
}

QVariant TClassFieldsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    // Indexed by the column number, so the order must follow the col constants. The last column
    // shows icons and has no caption.
    static const char* const captions[colCount] = {"Name", "JavaScript Name", "Label", "Kind", "Type", ""};
    return ASection >= 0 && ASection < colCount ? QString::fromLatin1(captions[ASection]) : QString();
}

Qt::ItemFlags TClassFieldsModel::flags(const QModelIndex& AIndex) const {
    // Browsed and focused, never edited in place.
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// Construction

TClassDesigner::TClassDesigner(QWidget* AParent)
    : TVisualControl(AParent), fClassDefinition(std::make_unique<TClassDefinition>()) {
    setObjectName(QStringLiteral("ClassDesigner"));
    // Comes before the timers and the first UpdateUI, which uses the controls without testing them
    // for null.
    BuildControls();
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // Besides the direct calls, the enabled states are refreshed every 1000 ms. A change in the
    // class that sends the designer no signal thus shows within about a second.
    connect(Timer1, &QTimer::timeout, this, [this] { UpdateUI(); });
    Timer1->start();
    SchemaPromptTimer = new QTimer(this);
    // Fires once per start. SetDataClass starts it after a load, so the question comes a second
    // later, and Clear stops it when another class is loaded in the meantime.
    SchemaPromptTimer->setSingleShot(true);
    SchemaPromptTimer->setInterval(1000);
    connect(SchemaPromptTimer, &QTimer::timeout, this, [this] { AskToAddOrUpdateSchema(); });
    // A filter on the application sees the events of all its widgets, not just the designer's;
    // eventFilter sorts out the foreign ones. The destructor removes it.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
        // The new focus widget is null when the application loses the focus, and the pane then
        // keeps its text.
        if (ANow && isAncestorOf(ANow)) UpdateInfoPane(ANow);
    });
    UpdateUI();
}

TClassDesigner::~TClassDesigner() {
    // From here on IsLoading() is true, so clearing the controls is not taken for an edit, and
    // SetSource stops after letting go of the old source without loading an empty class.
    fDestroying = true;
    SchemaPromptTimer->stop();
    Timer1->stop();
    qApp->removeEventFilter(this);
    // Unregisters the designer from its record source, which would otherwise still list it as a
    // target.
    SetSource(TVariant());
    // The field tree points into the working definition, which goes before the widgets do.
    FieldsModel->Clear();
    fLookupDataClasses.clear();
    // The views that read the working definition in place let go of it before it goes: the child
    // widgets are closed after the members are freed, and a closing tree lays its rows out again.
    hide();
    ShowField(nullptr);
    FieldsModel->Clear();
    tlFields->setModel(nullptr);
    gIndicesView->setModel(nullptr);
}

void TClassDesigner::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without a hint the caption serves as the tooltip while the status tip stays empty, as for
    // the "ID" button.
    const auto button = [this](const char* AName, const QString& AHint, const QString& ACaption = {}) {
        QAction* action = ToolBar->addAction(ACaption);
        action->setObjectName(QLatin1String(AName));
        action->setToolTip(AHint.isEmpty() ? ACaption : AHint);
        action->setStatusTip(AHint);
        return action;
    };
    // Qt does not support exceptions that leave a slot, so they are caught here and shown.
    // EditMode and DeleteField refuse by throwing, and this is how their message reaches the user.
    // The action is captured by value, since the wrapper outlives BuildControls.
    const auto guarded = [](const std::function<void()>& AAction) {
        return [AAction] {
            try {
                AAction();
            } catch (const std::exception& e) {
                ShowException(e);
            }
        };
    };
    ToolButton_Edit = button("ToolButton_Edit", QStringLiteral("Edit Data Class"), QStringLiteral("Edit"));
    ToolButton_Save = button("ToolButton_Save", QStringLiteral("Save"), QStringLiteral("Save"));
    ToolBar->addSeparator();
    ToolButton_Import = button("ToolButton_Import", QStringLiteral("Import class defiinition from a file..."),
                               QStringLiteral("Import"));
    ToolButton_Export = button("ToolButton_Export", QStringLiteral("Export class defiinition to a file..."),
                               QStringLiteral("Export"));
    ToolBar->addSeparator();
    ToolButton_Add = button("ToolButton_Add", QStringLiteral("Add Field/Index"), QStringLiteral("Add"));
    ToolButton_Delete = button("ToolButton_Delete", QStringLiteral("Delete Field/Index"), QStringLiteral("Delete"));
    ToolBar->addSeparator();
    ToolButton_Find = button("ToolButton_Find", QStringLiteral("Find text within class definition..."),
                             QStringLiteral("Find"));
    ToolBar->addSeparator();
    ToolButton_Verify = button("ToolButton_Verify", QStringLiteral("Verify definition against storage metadata"),
                               QStringLiteral("Verify"));
    ToolButton_BuildFromScheme = button(
        "ToolButton_BuildFromScheme",
        QStringLiteral("Initialize data class definition from database scheme (reading scheme for the table "
                       "matching \"Internal (DB) Name\")"),
        QStringLiteral("Build"));
    ToolButton_SetID_Separator = ToolBar->addSeparator();
    ToolButton_SetID = button("ToolButton_SetID", QString(), QStringLiteral("ID"));
    ToolButton_AddStorage_Separator = ToolBar->addSeparator();
    ToolButton_AddStorage = button("ToolButton_AddStorage", QString(), QStringLiteral("Add Working Storage"));
    // Save and Add take their keys wherever the focus is in the designer.
    ToolButton_Save->setShortcut(QKeySequence::Save);
    ToolButton_Add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    for (QAction* action : {ToolButton_Save, ToolButton_Add}) {
        // Adds the key in the platform's own notation; on Windows the Save tip becomes "Save
        // (Ctrl+S)".
        action->setToolTip(action->toolTip() + QStringLiteral(" (") +
                           action->shortcut().toString(QKeySequence::NativeText) + u')');
        // This context looks at the widgets the action belongs to. On the toolbar alone the keys
        // would need the focus inside the toolbar, which is why the action is also added to the
        // designer itself.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(ToolButton_Edit, &QAction::triggered, this, guarded([this] { EditMode(); }));
    connect(ToolButton_Save, &QAction::triggered, this, [this] { ToolButton_Save_OnClick(); });
    connect(ToolButton_Add, &QAction::triggered, this, guarded([this] { AddClicked(); }));
    connect(ToolButton_Delete, &QAction::triggered, this, guarded([this] { DeleteClicked(); }));
    connect(ToolButton_SetID, &QAction::triggered, this, guarded([this] { SetIDClicked(); }));
    connect(ToolButton_Verify, &QAction::triggered, this, guarded([this] { ToolButton_VerifyClick(); }));
    connect(ToolButton_Find, &QAction::triggered, this, guarded([this] { ShowFindDialog(); }));
    connect(ToolButton_Import, &QAction::triggered, this, guarded([this] { ToolButton_Import_OnClick(); }));
    connect(ToolButton_Export, &QAction::triggered, this, guarded([this] { ToolButton_Export_OnClick(); }));
    connect(ToolButton_BuildFromScheme, &QAction::triggered, this, guarded([this] { ToolButton_BuildFromSchemeClick(); }));
    layout->addWidget(ToolBar);

    MainPageControl = new TPageControlEx(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    const auto tab = [this](const char* AName, const char* ACaption) {
        auto* sheet = new TTabSheetEx(MainPageControl);
        sheet->setObjectName(QLatin1String(AName));
        sheet->SetCaption(QLatin1String(ACaption));
        return sheet;
    };
    tsDataClassGeneral = tab("tsDataClassGeneral", "Class");
    tsFields = tab("tsFields", "Fields");
    tsIndices = tab("tsIndices", "Indices");
    tsDependance = tab("tsDependance", "Dependences");
    tsLayout = tab("tsLayout", "Layout");
    tsScript = tab("tsScript", "Script");
    tsSQL = tab("tsSQL", "SQL");
    tsDDL = tab("tsDDL", "DDL");
    tsSecurity = tab("tsSecurity", "Securty");
    tsStorages = tab("tsStorages", "Storages");
    // The builders put their controls onto the tab sheets made above, so the sheets must exist
    // first.
    BuildGeneralTab();
    BuildFieldsTab();
    BuildStoragesTab();
    BuildDependencesTab();
    BuildSchemaErrorsView();
    BuildIndicesTab();
    BuildScriptTab();
    BuildSecurityTab();
    // The start page is set before OnChange is assigned, so building the designer neither runs
    // MainPageControl_OnChange nor overwrites the remembered tab.
    MainPageControl->SetActivePage(tsFields);
    MainPageControl->OnChange = [this](QObject*) { MainPageControl_OnChange(); };
    MainPageControl->OnChanging = [this](QObject*, QWidget* ANext, bool& AAllow) { MainPageControl_OnChanging(ANext, AAllow); };
    layout->addWidget(MainPageControl, 1);

    auto* pnlInfoPane = new QWidget(this);
    pnlInfoPane->setObjectName(QStringLiteral("pnlInfoPane"));
    pnlInfoPane->setFixedHeight(62);
    auto* infoLayout = new QVBoxLayout(pnlInfoPane);
    infoLayout->setContentsMargins(2, 2, 2, 2);
    InfoPane = new QTextBrowser(pnlInfoPane);
    InfoPane->setObjectName(QStringLiteral("InfoPane"));
    // The browser must not follow links itself, or it would try to load the target into the pane.
    // It just reports the click, and the handler below passes the address on.
    InfoPane->setOpenLinks(false);
    InfoPane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    InfoPane->setFont(font());
    QPalette colors = InfoPane->palette();
    colors.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::InfoBk));
    colors.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::InfoText));
    InfoPane->setPalette(colors);
    // Links open with the desktop's handler.
    connect(InfoPane, &QTextBrowser::anchorClicked, this, [](const QUrl& AUrl) { QDesktopServices::openUrl(AUrl); });
    infoLayout->addWidget(InfoPane);
    layout->addWidget(pnlInfoPane);
}

void TClassDesigner::BuildGeneralTab() {
    auto* form = new QFormLayout(tsDataClassGeneral);
    // The three helpers make a control, name it and append it to the form at once, so the order of
    // the calls below is the order of the rows on screen.
    const auto edit = [this, form](const char* AName, const char* ALabel) {
        auto* box = new QLineEdit(tsDataClassGeneral);
        box->setObjectName(QLatin1String(AName));
        form->addRow(QLatin1String(ALabel), box);
        return box;
    };
    const auto combo = [this, form](const char* AName, const char* ALabel) {
        auto* box = new QComboBox(tsDataClassGeneral);
        box->setObjectName(QLatin1String(AName));
        form->addRow(QLatin1String(ALabel), box);
        return box;
    };
    const auto check = [this, form](const char* AName, const char* ACaption) {
        auto* box = new QCheckBox(QLatin1String(ACaption), tsDataClassGeneral);
        box->setObjectName(QLatin1String(AName));
        form->addRow(box);
        return box;
    };
    edBaseClass = edit("edBaseClass", "Base Class:");
    // The text is composed by LoadDataClassDetails as "name (label)" and is for display; UpdateUI
    // leaves this box out when it opens the name boxes for editing.
    edBaseClass->setReadOnly(true);
    cbIcon = combo("cbIcon", "Icon:");
    edClassName = edit("edClassName", "Internal (DB) Name:");
    edJSName = edit("edJSName", "Javascript Name:");
    edLabel = edit("edLabel", "Name (Label):");
    cbCategory = combo("cbCategory", "Category:");
    mmClassDesc = new QPlainTextEdit(tsDataClassGeneral);
    mmClassDesc->setObjectName(QStringLiteral("mmClassDesc"));
    // The description is one box of the form: Tab goes on to the next.
    mmClassDesc->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Description:"), mmClassDesc);
    // The signal also fires when the box is filled by a load or emptied by Clear.
    // DoOnDefinitionChanged ignores those, since fLoading is raised at the time.
    connect(mmClassDesc, &QPlainTextEdit::textChanged, this, [this] { DoOnDefinitionChanged(); });
    cbValidity = combo("cbValidity", "Validity:");
    chkFlagHasFiles = check("chkFlagHasFiles", "Has Files (Document/Versioning Support)");
    chkFlagHashCheckFiles = check("chkFlagHashCheckFiles", "Files Integrity Check");
    chkFlagCompressFiles = check("chkFlagCompressFiles", "Compress Files");
    chkFlagEncryptFiles = check("chkFlagEncryptFiles", "Encrypt Files");
    chkFlagHashCheckRecord = check("chkFlagHashCheckRecord", "Record Integrity Check");
    chkFlagAsCustomClass = check("chkFlagAsCustomClass", "Custom Class");
    chkFlagDontCheckSQL = check("chkFlagDontCheckSQL", "Don't Check SQL");
    chkFlagAsMemoryClass = check("chkFlagAsMemoryClass", "Memory Class");
    chkFlagDataClassUseRecycleBin = check("chkFlagDataClassUseRecycleBin", "Use Recycle Bin");
    chkFlagHasDetails = check("chkFlagHasDetails", "Has Details");
    chkFlagHasSecurity = check("chkFlagHasSecurity", "Has Security");
    chkFlagDataclassAccessMonitoring = check("chkFlagDataclassAccessMonitoring", "Monitor User Access");
    edDataclassAccessMonitoringPeriod = edit("edDataclassAccessMonitoringPeriod", "Monitoring Period (days):");
    chkFlagLogChanges = check("chkFlagLogChanges", "Log Attribute Chages To:");
    cbLogClass = combo("cbLogClass", "Log Class:");
    edEditorApp = edit("edEditorApp", "Editor App:");
    edSearchApp = edit("edSearchApp", "Search App:");
    BindGeneralTab();
}

void TClassDesigner::BuildFieldsTab() {
    auto* layout = new QHBoxLayout(tsFields);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, tsFields);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    tlFields = new QTreeView(left);
    tlFields->setObjectName(QStringLiteral("tlFields"));
    FieldsModel = new TClassFieldsModel(this);
    tlFields->setModel(FieldsModel);
    tlFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlFields->setSelectionMode(QAbstractItemView::SingleSelection);
    tlFields->setSortingEnabled(false);
    tlFields->setRootIsDecorated(true);
    tlFields->setUniformRowHeights(true);
    tlFields->header()->setSectionsMovable(false);
    tlFields->header()->setStretchLastSection(false);
    tlFields->header()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call above, which sets the mode of all sections at once; in the other order
    // the icon column would stretch too and lose its 17 pixels.
    tlFields->header()->setSectionResizeMode(TClassFieldsModel::colStateIcon, QHeaderView::Fixed);
    tlFields->header()->resizeSection(TClassFieldsModel::colStateIcon, 17);
    // Hidden from the user, yet the column stays in the model, so the numbers of the other columns
    // hold and FindNode can still search it.
    tlFields->setColumnHidden(TClassFieldsModel::colKind, true);
    tlFields->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection has to come after it, and
    // would have to be made again if another model were set.
    connect(tlFields->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) {
                TClassFieldsModel::TNode* node = FieldsModel->NodeOf(ACurrent);
                // The current row drives the property grid. A cleared selection has no node, and
                // the grid is then emptied.
                ShowField(node ? node->Field : nullptr);
            });
    leftLayout->addWidget(tlFields, 1);
    auto* buttons = new QHBoxLayout();
    btnFieldUp = new QToolButton(left);
    btnFieldUp->setObjectName(QStringLiteral("btnFieldUp"));
    btnFieldUp->setArrowType(Qt::UpArrow);
    btnFieldDown = new QToolButton(left);
    btnFieldDown->setObjectName(QStringLiteral("btnFieldDown"));
    btnFieldDown->setArrowType(Qt::DownArrow);
    buttons->addWidget(btnFieldUp);
    buttons->addWidget(btnFieldDown);
    buttons->addStretch(1);
    leftLayout->addLayout(buttons);
    vgFields = new TFieldPropertyGrid(splitter);
    vgFields->setObjectName(QStringLiteral("vgFields"));
    // Errors thrown while a value is stored end here as a message, so they do not travel back into
    // the grid's event code. The format rows rely on this to report a type that takes no format.
    vgFields->OnValueChanged = [this](TFieldRow ARow, const TVariant& AValue) {
        try {
            vgFields_OnValueChanged(ARow, AValue);
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    vgFields->OnFocusedRowChanged = [this](TFieldRow) { UpdateInfoPane(vgFields); };
    // ShowField makes the warning row visible when dependent classes use the field; a double click
    // then goes to vgFields_OnDblClick. In all other cases the lookup rows get it.
    vgFields->OnDoubleClick = [this] {
        if (vgFields->IsRowHidden(TFieldRow::UsageWarning))
            vgFieldsLookupRows_OnDblClick();
        else
            vgFields_OnDblClick();
    };
    ConnectLookupRows();
    BuildFieldsMenus();
    splitter->addWidget(left);
    splitter->addWidget(vgFields);
    layout->addWidget(splitter);
}

void TClassDesigner::BuildStoragesTab() {
    auto* layout = new QVBoxLayout(tsStorages);
    StoragesModel = new TStorageRowsModel(this);
    grdStorages = TClassDesignerUtils::EmptyTextTableView(QStringLiteral("no storages"), tsStorages);
    grdStorages->setObjectName(QStringLiteral("gStoragesTableView"));
    grdStorages->setModel(StoragesModel);
    // The hidden columns still carry data for the code: GetFocusedStorage finds the storage by the
    // row's name.
    for (const int hidden : {TStorageRowsModel::colSel, TStorageRowsModel::colName, TStorageRowsModel::colError})
        grdStorages->setColumnHidden(hidden, true);
    grdStorages->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdStorages->setSelectionMode(QAbstractItemView::SingleSelection);
    grdStorages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStorages->verticalHeader()->hide();
    grdStorages->horizontalHeader()->setSectionResizeMode(TStorageRowsModel::colLabel, QHeaderView::Stretch);
    grdStorages->setColumnWidth(TStorageRowsModel::colIcon, 22);
    grdStorages->setContextMenuPolicy(Qt::ActionsContextMenu);
    StoragesPopup_Detach = new QAction(QStringLiteral("Detach Storage"), grdStorages);
    StoragesPopup_Detach->setObjectName(QStringLiteral("StoragesPopup_Detach"));
    grdStorages->addAction(StoragesPopup_Detach);
    // The focused row decides whether Detach can be chosen and, for a class with no primary
    // storage, whether Build can be. The connection needs the selection model that setModel made
    // above.
    connect(grdStorages->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateUI(); });
    layout->addWidget(grdStorages);
    auto* addStorage = new QMenu(this);
    addStorage->setObjectName(QStringLiteral("AddStoragePopupMenu"));
    AddStoragePopup_Archive = addStorage->addAction(QStringLiteral("Add Archive Storage..."));
    AddStoragePopup_Backup = addStorage->addAction(QStringLiteral("Add Backup Storage..."));
    ToolButton_AddStorage->setMenu(addStorage);
    BindStoragesTab();
}

// Lists the working storages first and the archive ones after them, in one table. Because two
// lists are joined, a row number says nothing about a position in either list.
void TClassDesigner::LoadStorages() {
    std::vector<TStorageRowsModel::TRow> rows;
    const auto add = [&rows](const TRef<IStorages>& AStorages, bool AWorking) {
        // A class may have no list at all; the test inside the loop condition covers that.
        for (int32_t i = 0; AStorages && i < AStorages->Count(); ++i) {
            TRef<IStorage> storage = AStorages->Get(i);
            // The first working storage is marked "P", whatever its type; the rest show the
            // character of their type code. Two working storages and one archive storage give "P",
            // a code and a code.
            const QString type = AWorking && i == 0 ? QStringLiteral("P") : QString(QChar(storage->GetType().Code()));
            rows.push_back({storage->GetName(), storage->GetLabel(), type, QString(), TStorageState::None});
        }
    };
    add(fDataClass->GetWorkingStorages(), true);
    add(fDataClass->GetArchiveStorages(), false);
    StoragesModel->SetRows(std::move(rows));
    for (int i = 0; i < StoragesModel->rowCount(); ++i)
        SetStorageAction(i, QString());
    AddStoragePopup_Archive->setEnabled(false);
    AddStoragePopup_Backup->setEnabled(false);
}

// Looks the storage up by name and not by row, as the table joins two lists. Without a focused row
// or without a class the result is null.
TRef<IStorage> TClassDesigner::GetFocusedStorage() const {
    const int row = FocusedStorageRow();
    return row >= 0 && fDataClass ? fDataClass->GetStorageByName(StoragesModel->Rows()[size_t(row)].Name)
                                  : TRef<IStorage>();
}

// ---------------------------------------------------------------------------------------------
// Binding

void TClassDesigner::SetClient(TYRClient* AClient) {
    fClient = AClient;
    // Reset first, so a client without a logged user leaves no list of the previous one behind.
    // While it is null, SetDataClass and GetLookupDataClass use the class list of the session.
    fDataClasses = nullptr;
    LoadSystemGenerators();
    if (!fClient) return;
    if (auto* user = dynamic_cast<TGrantee*>(fClient->GetLoggedUser())) fDataClasses = user->GetDataClasses();
}

void TClassDesigner::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
}

namespace {
// Null unless the value is a view whose implementation is a record source. SetSource uses this to
// tell a view it must register with from a record it can load directly.
IRecordSource* RecordSourceOf(const TVariant& AValue) {
    auto* view = dynamic_cast<TUIView*>(UIScript::ObjectOf(AValue));
    return view ? dynamic_cast<IRecordSource*>(view->Implementation()) : nullptr;
}
} // namespace

// The old source is let go before fSource is replaced, as it can be reached just through that
// value. With a view as the source nothing is loaded here: the designer registers as its target
// and returns. Any other value goes straight to SetRecord.
void TClassDesigner::SetSource(const TVariant& AValue) {
    if (IRecordSource* previous = RecordSourceOf(fSource)) previous->UnregisterTarget(this);
    fSource = AValue;
    if (IRecordSource* source = RecordSourceOf(fSource)) {
        source->RegisterTarget(this);
        return;
    }
    if (fDestroying) return;
    SetRecord(fSource);
}

// Takes three kinds of value: an empty one, which clears the designer; a class object; and a
// record of the class of classes, which NewClassOf turns into a class. Anything else throws. The
// schema question is allowed for the last two.
void TClassDesigner::SetRecord(const TVariant& AValue) {
    if (AValue.IsEmpty()) {
        SetDataClass(nullptr, false);
        return;
    }
    TDataClass* cls = nullptr;
    // Keeps a class made by NewClassOf alive until SetDataClass has taken its own reference; cls
    // alone is a plain pointer.
    TRef<TDataClass> made;
    if (!TDataClass::IsDataClassObject(AValue, cls) || !cls) {
        made = NewClassOf(dynamic_cast<TDataRecord*>(TRecord::FromVariant(AValue)));
        if (!made) throw Exception(QStringLiteral("DataClassView.Source accepts only DataClass or RecordsView objects!"));
        cls = made.get();
    }
    SetDataClass(cls, true);
}

// Null for a missing record or one that is not of SYS$CLASS, and SetRecord turns that into its
// exception.
TRef<TDataClass> TClassDesigner::NewClassOf(TDataRecord* ARecord) {
    auto* classes = ARecord ? dynamic_cast<TDataClass*>(ARecord->GetDataClass()) : nullptr;
    if (!classes || classes->GetName() != QLatin1String("SYS$CLASS")) return {};
    // A stored record of the class of classes (a row of a list of classes) is the session's class
    // of that name.
    if (!ARecord->IsNew())
        return TRef<TDataClass>(ARecord->ClientSession()->GetDataClasses()->ClassByName(
            V2Str(ARecord->GetValueByName(QStringLiteral("NAME"))).trimmed()));
    // A new record of the class of classes (a script's "new sysClass()") becomes a new class with
    // the values the record was given. The class is one of the session's class list, over its
    // fields: the list finds it by name once it is saved. The script's class of classes may order
    // its fields otherwise, so the values go by name.
    const TRef<TRecord> record = ARecord->ClientSession()->GetDataClasses()->CreateRecord();
    TRef<TDataClass> made(static_cast<TDataClass*>(record.get()));
    // The defaults come first, so a value the script gave replaces a default and not the other way
    // round.
    made->InitDefaultValues();
    // Empty values are skipped, which leaves the default in place, and so are fields the new class
    // does not have.
    for (int32_t i = 0; i < ARecord->FieldCount(); ++i)
        if (const TVariant value = ARecord->GetValueByIndex(i); !VarIsNullOrEmpty(value))
            if (const int32_t at = made->IndexOfField(ARecord->NameOfField(i)); at >= 0) made->SetValueByIndex(at, value);
    return made;
}

void TClassDesigner::Disconnect() {
    SetSource(TVariant());
}

// ---------------------------------------------------------------------------------------------
// Loading

QStringList TClassDesigner::BuiltInCategories() {
    return {QStringLiteral("Analitycs"), QStringLiteral("CRM"), QStringLiteral("ERP"),
            QStringLiteral("Mail"), QStringLiteral("Finance"), QStringLiteral("HR"),
            QStringLiteral("Reports"), QStringLiteral("Material Management"), QStringLiteral("Sales & Marketing"),
            QStringLiteral("Production Planing"), QStringLiteral("QMS"), QStringLiteral("System"),
            QStringLiteral("Project Management"), QStringLiteral("Documentation"), QStringLiteral("Test"),
            QStringLiteral("Other")};
}

// Empties the designer, then loads the class into the controls and the working definition. A null
// class just clears. An exception on the way is shown as a message, and the tab choice and the
// schema question are then skipped.
void TClassDesigner::SetDataClass(TDataClass* ADataClass, bool AAskSchema) {
    // While the counter is up, filled controls do not count as edits. Both ways out, the catch and
    // the normal end, must lower it again, or the designer would ignore edits from then on.
    ++fLoading;
    BeginUpdate();
    try {
        Clear();
        fDataClass = TRef<TDataClass>(ADataClass);
        if (fDataClass) {
            // The icon and validity lists are filled once and kept. The category and log class
            // lists are rebuilt at each load, because they depend on the classes that exist.
            if (cbIcon->count() == 0 && fIcons)
                for (int i = 0; i < fIcons->Count(); ++i)
                    TClassDesignerUtils::AddComboItem(cbIcon, fIcons, fIcons->Name(i), fIcons->Name(i));
            // The order matters: LoadDataClassDetails selects an item by its position, 0 for
            // "Valid" up to 4 for the last one.
            if (cbValidity->count() == 0)
                for (const char* caption : {"Valid", "Working Progress", "Questionable", "Invalid", "For Deletition"})
                    cbValidity->addItem(QLatin1String(caption));
            // Each category once: the built-in ones and those of the visible classes.
            QStringList categories = BuiltInCategories();
            TDataClasses* classes = fDataClasses ? fDataClasses : fDataClass->ClientSession()->GetDataClasses();
            for (int i = 0; classes && i < classes->Count(); ++i) {
                const QString category = classes->ClassAt(i)->GetCategory();
                if (!category.isEmpty() && !categories.contains(category)) categories << category;
            }
            categories.sort();
            cbCategory->clear();
            // The icon is looked up under the category without its spaces: "Project Management"
            // asks for "ProjectManagement".
            for (const QString& category : categories)
                TClassDesignerUtils::AddComboItem(cbCategory, fIcons, category,
                                                  QString(category).remove(u' '));
            // Editing works on fClassDefinition, filled here from the class's own definition. Its
            // modified flag is cleared afterwards, so a freshly loaded class does not already
            // count as changed in IsModified.
            fClassDefinition->Assign(fDataClass->GetDefinition());
            fClassDefinition->SetIsModified(false);
            LoadStorages();
            cbLogClass->clear();
            // The empty first item stands for "no log class" and is also the fallback of the
            // selection below.
            cbLogClass->addItem(QString());
            for (int i = 0; classes && i < classes->Count(); ++i) {
                TDataClass* cls = classes->ClassAt(i);
                if (cls->GetName().startsWith(QLatin1String("LOG$")))
                    TClassDesignerUtils::AddComboItem(cbLogClass, fIcons, cls->GetName(), cls->GetIconName());
            }
            const QString logClass = fClassDefinition->GetLogClass();
            // The class may name a log class that is not in the list, for instance one this user's
            // class list does not hold. It is added, so the box shows the stored name instead of
            // the empty item.
            if (!logClass.isEmpty() && cbLogClass->findText(logClass, Qt::MatchExactly) < 0)
                TClassDesignerUtils::AddComboItem(cbLogClass, fIcons, logClass, QStringLiteral("log"));
            // findText gives -1 when nothing matches, and the maximum turns that into item 0, the
            // empty one.
            cbLogClass->setCurrentIndex(std::max(0, cbLogClass->findText(logClass, Qt::MatchExactly)));
            // Must run before LoadFields: it sets fBaseClass, the class name box and the Has Files
            // box, and LoadFields and FillFieldNode read all three.
            LoadDataClassDetails(fDataClass.get());
            LoadFields();
            LoadIndices();
            LoadSecurityBoxes();
        }
    } catch (const std::exception& e) {
        // Painting and the load counter are restored before the message is shown, so the tree is
        // not left frozen behind it.
        EndUpdate();
        --fLoading;
        ShowMessage(ErrorText(e), {QStringLiteral("OK")}, 0, 0, QString());
        UpdateUI();
        return;
    }
    EndUpdate();
    --fLoading;
    UpdateUI();
    if (fDataClass) {
        // A new class opens on the tab where it gets its name; a stored one opens on the tab used
        // last.
        if (fDataClass->IsNew()) {
            ActivateTab(tsDataClassGeneral);
        } else {
            int active = Settings()->GetSettings(SClassDesignerSettings)->ValueDefault(QStringLiteral("ActivePage"), 0).AsInteger();
            // The remembered index may be too high for this class, as some tabs can be hidden: 9
            // with eight visible pages becomes 7. The inner maximum keeps the upper bound from
            // being -1, since std::clamp needs its bounds in order.
            active = std::clamp(active, 0, std::max(0, MainPageControl->VisiblePageCount() - 1));
            ActivateTab(dynamic_cast<TTabSheetEx*>(MainPageControl->Pages(active)));
        }
        // A class that was never saved is not asked about. The timer delays the question until the
        // loaded class is on screen.
        if (AAskSchema && !fDataClass->IsNew()) SchemaPromptTimer->start();
    }
}

// A tab that is already active is not switched to, so its handler is called directly; otherwise
// its contents would not be set up for the newly loaded class. Null, from a page of another type,
// is ignored.
void TClassDesigner::ActivateTab(TTabSheetEx* ATab) {
    if (!ATab) return;
    if (MainPageControl->ActivePage() == ATab)
        MainPageControl_OnChange();
    else
        MainPageControl->SetActivePage(ATab);
}

void TClassDesigner::MainPageControl_OnChange() {
    InfoPane->clear();
    if (MainPageControl->ActivePage() == tsDependance) FillDependences();
    // When the layout designer cannot start, the handler ends here: the tab is not remembered and
    // the states are not updated by this call.
    if (MainPageControl->ActivePage() == tsLayout && !LayoutDesigner_Init(fDataClass.get())) return;
    SetUpOwnTab(MainPageControl->ActivePage());
    // Remembered just for a loaded class and outside a load, so page changes made while controls
    // are being filled do not replace the user's choice.
    if (!IsLoading() && fDataClass)
        Settings()->GetSettings(SClassDesignerSettings)->SetValue(QStringLiteral("ActivePage"),
                                                                  MainPageControl->ActivePageIndex());
    UpdateUI();
}

// Loads the same class anew, without the schema question. Clear cancels a running edit on the way,
// so unsaved changes are lost.
void TClassDesigner::Refresh() {
    SetDataClass(fDataClass.get(), false);
}

// Takes the designer back to the state without a class. The views let go first, then the working
// definition is emptied, and the class with its lock and edit goes last. It raises fLoading
// itself, since it need not be called from within a load.
void TClassDesigner::Clear() {
    ++fLoading;
    LayoutDesigner_Uninit();
    fImportedClass = nullptr;
    ReleaseOwnTabs();
    // The next load asks about its own schema.
    SchemaPromptTimer->stop();
    cbIcon->setCurrentIndex(-1);
    cbCategory->setCurrentIndex(-1);
    cbLogClass->setCurrentIndex(-1);
    edBaseClass->clear();
    edClassName->clear();
    edJSName->clear();
    edLabel->clear();
    mmClassDesc->clear();
    edEditorApp->clear();
    edSearchApp->clear();
    chkFlagHasFiles->setChecked(false);
    StoragesModel->SetRows({});
    // The grid and the tree hold plain pointers to fields of the working definition, so both are
    // emptied before the definition is cleared below.
    ShowField(nullptr);
    FieldsModel->Clear();
    fClassDefinition->Clear();
    fClassDefinition->GetFields()->Clear();
    fClassDefinition->GetIndices()->Clear();
    // The indices are gone by now; the reload keeps their view from showing rows for them.
    IndicesModel->Reload();
    ShowIndex(nullptr);
    fLookupDataClasses.clear();
    fAlowedEditsList.clear();
    if (fDataClass) {
        try {
            if (fDataClass->IsExclusivelyLocked()) fDataClass->ExclusiveUnlock();
        } catch (const std::exception&) {
            // The lock goes with the session in the end; the class is let go all the same.
        }
        // An edit still open is dropped without a question. Code that wants to keep the changes
        // has to save before another class is loaded.
        if (fDataClass->IsEditing()) fDataClass->Cancel();
    }
    fDataClass = nullptr;
    fBaseClass = nullptr;
    // A forced ID belongs to the class being left and must not pass to the next one.
    fDataClass_ForcedID.clear();
    --fLoading;
}

// The program's own exceptions carry their text as a QString; for any other, the bytes of what()
// are read as UTF-8.
QString TClassDesigner::ErrorText(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

// Walks up the base classes and returns the first editor app that is set, so the nearest ancestor
// wins. The class's own app is not looked at. SYS$APP itself gets none.
QString TClassDesigner::GetBaseEditorApp(TDataClass* ADataClass) {
    if (!ADataClass || ADataClass->GetName() == QLatin1String("SYS$APP")) return {};
    for (TRef<IDataClass> cls = ADataClass->GetBaseClass(); cls; cls = cls->GetBaseClass())
        if (!cls->EditorApp().isEmpty()) return cls->EditorApp();
    return {};
}

// The same walk for the search app, without the exception for SYS$APP.
QString TClassDesigner::GetBaseSearchApp(TDataClass* ADataClass) {
    if (!ADataClass) return {};
    for (TRef<IDataClass> cls = ADataClass->GetBaseClass(); cls; cls = cls->GetBaseClass())
        if (!cls->SearchApp().isEmpty()) return cls->SearchApp();
    return {};
}

// Copies the class into the General tab. fBaseClass is set first, as FieldExists and LoadFields
// start their way up the base classes from it.
void TClassDesigner::LoadDataClassDetails(TDataClass* ADataClass) {
    fBaseClass = ADataClass->GetBaseClass();
    edBaseClass->setText(fBaseClass ? QStringLiteral("%1 (%2)").arg(fBaseClass->GetName(), fBaseClass->GetLabel())
                                    : QString());
    edClassName->setText(ADataClass->GetName());
    edJSName->setText(ADataClass->GetJSName());
    edLabel->setText(ADataClass->GetLabel());
    mmClassDesc->setPlainText(ADataClass->GetDescription());
    // An icon name that is not in the list gives -1, which leaves the box without a selection; the
    // category below works the same way.
    cbIcon->setCurrentIndex(cbIcon->findText(ADataClass->GetIconName(), Qt::MatchExactly));
    cbCategory->setCurrentIndex(cbCategory->findText(ADataClass->GetCategory(), Qt::MatchExactly));
    edDataclassAccessMonitoringPeriod->setText(QString::number(fClassDefinition->GetAccessMonitoringPeriod()));
    edEditorApp->setText(ADataClass->EditorApp());
    // While the box is empty, the inherited app shows through as grey placeholder text, so the
    // user sees a value that is not stored in this class.
    edEditorApp->setPlaceholderText(GetBaseEditorApp(ADataClass));
    edSearchApp->setText(ADataClass->SearchApp());
    edSearchApp->setPlaceholderText(GetBaseSearchApp(ADataClass));
    const int32_t flags = ADataClass->GetFlags();
    // Takes a bit number, not a mask: bit(9) tests 1 << 9, which is 512.
    const auto bit = [flags](int ABit) { return (flags & (1 << ABit)) != 0; };
    chkFlagHasFiles->setChecked(bit(9));
    chkFlagAsCustomClass->setChecked(bit(13));
    chkFlagAsMemoryClass->setChecked(bit(14));
    chkFlagHasSecurity->setChecked(bit(10));
    chkFlagDataClassUseRecycleBin->setChecked(bit(22));
    chkFlagDataclassAccessMonitoring->setChecked(bit(12));
    chkFlagCompressFiles->setChecked(bit(16));
    chkFlagEncryptFiles->setChecked(bit(17));
    chkFlagHashCheckRecord->setChecked(bit(11));
    chkFlagHashCheckFiles->setChecked(bit(18));
    chkFlagHasDetails->setChecked(bit(15));
    chkFlagLogChanges->setChecked(bit(19));
    chkFlagDontCheckSQL->setChecked(bit(21));
    // The validity items: Valid 0, Working Progress 1, Questionable 2, Invalid 3, For Deletition 4.
    int validity = 0;
    // The class has one flag per state while the box shows a single one, so the tests run from the
    // gravest state down. With bits 23 and 25 both set, the result is 3, Invalid. With none set it
    // stays 0, Valid.
    if (bit(20))
        validity = 4;
    else if (bit(23))
        validity = 3;
    else if (bit(24))
        validity = 2;
    else if (bit(25))
        validity = 1;
    cbValidity->setCurrentIndex(validity);
}

// A counter and not a flag, because the loading steps nest: SetDataClass raises it to 1, Clear to
// 2 and ShowField inside Clear to 3. Just the outermost step ends the loading state.
bool TClassDesigner::IsLoading() const {
    return fLoading > 0 || fDestroying;
}

// A new class counts as being edited from the start, without a lock or a call of Edit().
bool TClassDesigner::IsEditing() const {
    return fDataClass && (fDataClass->IsNew() || fDataClass->IsEditing());
}

// A new class counts as modified even when nothing was typed. For a stored one, the changes are
// spread over the class, the working definition, the script, the layout and the SQL panel, which
// may not exist yet, so each is asked.
bool TClassDesigner::IsModified() const {
    if (!fDataClass) return false;
    if (fDataClass->IsNew()) return true;
    return fDataClass->IsModified() || fClassDefinition->IsModified() || ScriptModified() || LayoutModified() ||
           (sqlPanel && sqlPanel->Modified());
}

// The handlers of the controls can call this freely: changes made by a load, or outside edit mode,
// are ignored here. Calls that pass mark the working definition and then tell the owner.
void TClassDesigner::DoOnDefinitionChanged() {
    if (IsLoading() || !IsEditing()) return;
    fClassDefinition->SetIsModified(true);
    if (OnDefinitionChanged) OnDefinitionChanged(this);
}

// Calls may nest, as when SetDataClass calls LoadFields. Painting of the tree stops at the first
// BeginUpdate and resumes at the matching last EndUpdate.
void TClassDesigner::BeginUpdate() {
    if (fUpdating++ == 0) tlFields->setUpdatesEnabled(false);
}

void TClassDesigner::EndUpdate() {
    // The first test keeps an EndUpdate without its BeginUpdate from taking the counter below
    // zero, after which the next pair would no longer stop the painting.
    if (fUpdating > 0 && --fUpdating == 0) tlFields->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Enabled states

void TClassDesigner::UpdateUI() {
    const bool E = IsEditing();
    const bool C = fDataClass != nullptr;
    const bool N = C && fDataClass->IsNew();
    // Zero without a class, so the tests on custom and memory classes below need no null check.
    const int32_t F = C ? fDataClass->GetFlags() : 0;
    const bool RO = GetFocusedFieldReadOnly();
    const bool customOrMemory = (F & (DataClassFlags::CustomClass | DataClassFlags::MemoryClass)) != 0;
    QWidget* active = MainPageControl->ActivePage();
    const bool onFieldsOrIndices = active == tsFields || active == tsIndices;
    if (fLayoutDesigner) fLayoutDesigner->SetReadOnly(!E);
    UpdateIndicesUI();
    UpdateOwnTabsUI(E);

    UpdateGeneralTabUI();
    // The ID can be chosen just while the class is new; the separator goes with the button, so no
    // double line remains.
    ToolButton_SetID->setVisible(C && N);
    ToolButton_SetID_Separator->setVisible(C && N);
    for (QLineEdit* box : {edClassName, edJSName, edLabel})
        box->setReadOnly(!E);
    mmClassDesc->setReadOnly(!E);
    for (QCheckBox* box : {chkFlagHasFiles, chkFlagHashCheckRecord, chkFlagAsMemoryClass, chkFlagAsCustomClass,
                           chkFlagDataClassUseRecycleBin, chkFlagDataclassAccessMonitoring, chkFlagHasDetails,
                           chkFlagHasSecurity})
        box->setEnabled(E);
    // These three depend on Has Files. They are just disabled when it is off, and their check
    // marks stay as they were.
    for (QCheckBox* box : {chkFlagHashCheckFiles, chkFlagCompressFiles, chkFlagEncryptFiles})
        box->setEnabled(E && chkFlagHasFiles->isChecked());
    edDataclassAccessMonitoringPeriod->setEnabled(E && chkFlagDataclassAccessMonitoring->isChecked());
    chkFlagDontCheckSQL->setEnabled(E && chkFlagAsCustomClass->isChecked());
    // Reads the name from the box and not from the class, so a name typed as "LOG$..." takes
    // effect at once: a log class does not log to another one.
    chkFlagLogChanges->setEnabled(E && C && !edClassName->text().startsWith(QLatin1String("LOG$")));
    // Relies on the state set in the line above, so the two lines must keep their order.
    cbLogClass->setEnabled(chkFlagLogChanges->isEnabled() && chkFlagLogChanges->isChecked());
    ToolButton_AddStorage->setEnabled(!chkFlagAsMemoryClass->isChecked());
    grdStorages->setEnabled(!chkFlagAsMemoryClass->isChecked());
    const int storageRow = FocusedStorageRow();
    // Just one pair is refused: a system class and the storage SYSTEM. A system class can be
    // detached from other storages, and other classes from SYSTEM.
    StoragesPopup_Detach->setEnabled(C && storageRow >= 0 &&
                                     !(edClassName->text().startsWith(QLatin1String("SYS$")) &&
                                       StoragesModel->Rows()[size_t(storageRow)].Name == QLatin1String("SYSTEM")));
    tsIndices->setEnabled(C && !customOrMemory);
    // Base class fields cannot be moved from here, so the arrows hide on their rows. With no row
    // focused RO is false and the arrows stay visible in edit mode.
    btnFieldUp->setVisible(E && !RO);
    btnFieldDown->setVisible(E && !RO);
    UpdateFieldsMenusUI(E, RO);
    tsDDL->SetTabVisible(C && !customOrMemory);
    tsSecurity->SetTabVisible(C);
    ToolButton_Save->setEnabled(E);
    ToolButton_Import->setEnabled(E);
    ToolButton_Add->setEnabled(onFieldsOrIndices);
    ToolButton_Delete->setEnabled(onFieldsOrIndices);
    ToolButton_Find->setEnabled(onFieldsOrIndices || active == tsLayout || active == tsScript || active == tsSQL);
    // Building reads a table's scheme, so it needs a storage to read from: the class's primary one
    // or the row focused in the storages list.
    ToolButton_BuildFromScheme->setEnabled(E && C && !customOrMemory &&
                                           (fDataClass->GetPrimaryStorage() || storageRow >= 0));
}

// ---------------------------------------------------------------------------------------------
// Edit mode and commands

bool TClassDesigner::HasLockedRecordsAccess() {
    if (!fClient) return false;
    try {
        const TVariant apps = fClient->JSEval<TVariant>(
            QStringLiteral("App.where( App.name, WhereOperator.Equal, 'System.Management.LockedRecords' ).select()"),
            QStringLiteral("__lockedRecords.js"));
        // The select gives a record set; a plain array of records serves as well.
        TRecord* app = nullptr;
        // For a plain array, the bounds are compared before the first element is taken, as an
        // empty array has its high bound below its low one.
        if (TRecords* found = TRecords::FromVariant(apps))
            app = found->Count() > 0 ? found->First() : nullptr;
        else if (apps.IsArray() && apps.ArrayHighBound() >= apps.ArrayLowBound())
            app = TRecord::FromVariant(apps.GetElement(apps.ArrayLowBound()));
        return app && app->CheckRightSilent(QStringLiteral("x"), false);
    } catch (const std::exception&) {
        return false;
    }
}

// Refuses by throwing when the class may not be edited at all. It returns silently when the user
// declines a question or the lock cannot be had, so callers must test IsEditing() afterwards, as
// AddClicked and DeleteClicked do.
void TClassDesigner::EditMode() {
    if (fDataClass) {
        const QString name = edClassName->text();
        if (name == QLatin1String("SYS$CLASS"))
            throw Exception(QStringLiteral("SYS$CLASS is a system class and cannot be modified!"));
        if (fDataClass->IsCheckedOutNOTByMe())
            throw Exception(
                QStringLiteral("Data class is locked by another user and cannot be modified at the moment!"));
        if (name.startsWith(QLatin1String("SYS$")) &&
            ShowMessage(QStringLiteral("Data class %1 is a system class. Modifying it might cause the system to "
                                       "stop working.\r\nAre you sure you want to continue?")
                            .arg(name),
                        {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_WARNING, 1, QString()) != 0)
            return;
        // A new class has nothing stored that could be locked, and one already in edit mode was
        // locked when the edit began.
        if (!fDataClass->IsNew() && !fDataClass->IsEditing()) {
            try {
                // The lock is taken before Edit(), so a class held by someone else does not enter
                // edit mode.
                fDataClass->ExclusiveLock(true);
            } catch (const EExclusivelyLockError& e) {
                IGrantee* user = fClient ? fClient->GetLoggedUser() : nullptr;
                // Tests the role first: the access check runs a script on the client, and the &&
                // spares it for users who could not unlock anyway.
                const bool mayUnlock =
                    user && (user->IsAdministrator() || user->IsDeveloper()) && HasLockedRecordsAccess();
                if (!mayUnlock) {
                    ShowMessage(ErrorText(e), {QStringLiteral("OK")}, IDI_WARNING, 0, QString());
                    return;
                }
                if (ShowMessage(ErrorText(e), {QStringLiteral("Unlock"), QStringLiteral("OK")}, IDI_WARNING, 1,
                                QString()) != 0)
                    return;
                QString id = fDataClass->GetIDText();
                // The ID goes into a script literal in single quotes. Backslashes are doubled
                // first; in the other order, the one added before a quote would be doubled as
                // well. Thus a\b'c becomes a\\b\'c.
                id.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
                fClient->JSEval<TVariant>(QStringLiteral("env.unlockRecord('%1')").arg(id),
                                          QStringLiteral("__unlockRecord.js"));
                // The broken lock is this designer's now; without it the class stays read-only.
                fDataClass->ExclusiveLock(true);
            }
        }
        fDataClass->Edit();
        fAlowedEditsList.clear();
    }
    // ShowField works out the rows' states from IsEditing(), so the focused field is shown again
    // for its rows to open.
    ShowField(GetFocusedField());
    UpdateUI();
}

void TClassDesigner::Add() {
    if (MainPageControl->ActivePage() == tsFields) AddField();
    if (MainPageControl->ActivePage() == tsIndices) AddIndex();
}

void TClassDesigner::Delete() {
    if (MainPageControl->ActivePage() == tsFields) DeleteField();
    if (MainPageControl->ActivePage() == tsIndices) DeleteIndex();
}

// Pressing Add in read mode first switches to edit mode. That can be refused or declined, hence
// the second test before anything is added.
void TClassDesigner::AddClicked() {
    if (!IsEditing()) EditMode();
    if (!IsEditing()) return;
    Add();
    // A field added by the command has its name typed first.
    if (MainPageControl->ActivePage() == tsFields) vgFields->FocusRow(TFieldRow::Name);
}

void TClassDesigner::DeleteClicked() {
    if (!IsEditing()) EditMode();
    if (IsEditing()) Delete();
}

void TClassDesigner::SetIDClicked() {
    if (!fDataClass) return;
    bool ok = false;
    const QString current = fDataClass_ForcedID.isEmpty() ? fDataClass->GetIDText() : fDataClass_ForcedID;
    const QString id = QInputDialog::getText(this, QStringLiteral("Change DataClass ID"), QStringLiteral("ID:"),
                                             QLineEdit::Normal, fDataClass->GetIDText(), &ok);
    if (ok && id != current) fDataClass_ForcedID = id;
}

// ---------------------------------------------------------------------------------------------
// Fields

TDataClass* TClassDesigner::GetLookupDataClass(const QString& AName) const {
    TDataClasses* classes =
        fDataClasses ? fDataClasses : (fDataClass ? fDataClass->ClientSession()->GetDataClasses() : nullptr);
    if (classes)
        if (TDataClass* cls = classes->ClassByName(AName)) return cls;
    for (const TRef<TDataClass>& cls : fLookupDataClasses)
        if (cls->GetName() == AName) return cls.get();
    return nullptr;
}

// Just the two string types show their size: a variable string of 100 gives its type name followed
// by "(100)". Null gives an empty text.
QString TClassDesigner::GetDataTypeDisplayText(const TClassField* AField) {
    if (!AField) return {};
    if (AField->DataType() == dtFixString || AField->DataType() == dtVarString)
        return QStringLiteral("%1(%2)").arg(DataTypeToStr(AField->DataType())).arg(AField->GetSize());
    return DataTypeToStr(AField->DataType());
}

void TClassDesigner::LoadFields() {
    if (!fDataClass) return;
    BeginUpdate();
    // The tree's nodes may point at fields the definition no longer holds: they go first.
    FieldsModel->Clear();
    ShowField(nullptr);
    // The base classes make up one read-only branch at the top of the tree, with the class's own
    // fields after it.
    if (fBaseClass) LoadClassFields(FieldsModel->AddNode(nullptr), fBaseClass.get());
    // Own fields can be edited, except the versioning fields of a class with files, which are
    // shown read-only like inherited ones.
    for (TClassField* field : *fClassDefinition->GetFields())
        FillFieldNode(FieldsModel->AddNode(nullptr), field,
                      chkFlagHasFiles->isChecked() && IsVersioningField(field->GetName()));
    EndUpdate();
}

// Calls itself for the base of the base before it adds the fields. For C derived from B derived
// from A, the branch is B, holding first the branch A and then B's own fields.
void TClassDesigner::LoadClassFields(TClassFieldsModel::TNode* ANode, IDataClass* AClass) {
    ANode->Name = QStringLiteral("%1 (%2)").arg(AClass->GetName(), AClass->GetLabel());
    ANode->ReadOnly = true;
    if (TRef<IDataClass> base = AClass->GetBaseClass()) LoadClassFields(FieldsModel->AddNode(ANode), base.get());
    if (TClassFields* fields = AClass->GetFields())
        for (TClassField* field : *fields)
            FillFieldNode(FieldsModel->AddNode(ANode), field, true);
    FieldsModel->NodeChanged(ANode);
}

// Sets all the display data of a node from its field, so it serves for a new node and equally for
// one whose field has changed. For a top-level lookup it also rebuilds the children.
void TClassDesigner::FillFieldNode(TClassFieldsModel::TNode* ANode, TClassField* AField, bool AReadOnly) {
    if (!ANode) return;
    ANode->Field = AField;
    ANode->Name = _calcFieldName(AField);
    ANode->JSName = _calcFieldJSName(AField);
    ANode->Label = _calcFieldLabel(AField);
    ANode->Kind = AField ? FieldKindToStr(AField->GetKind()) : QString();
    ANode->LookupStatus = 0;
    ANode->ReadOnly = AReadOnly;
    // Tests the composed name, so it must come after Name is set. A field ID inside the lookup TYP
    // is called TYP_ID here and does not count as the reserved field ID.
    ANode->AutoFilledSystemFieldMessage =
        _ifAutoSystemFieldMessage(edClassName->text(), chkFlagHasFiles->isChecked(), ANode->Name);
    if (!AField) {
        FieldsModel->NodeChanged(ANode);
        return;
    }
    TClassField* parent = AField->GetParentField();
    // Just fields inside a lookup get a status. It compares them with the class the lookup points
    // to, so fields at the top level keep 0.
    if (parent && parent->IsLookup()) {
        TClassFieldLookupDefinition* lookup = parent->GetLookUp();
        // A lookup's own value already is the key, so a child field that repeats the key field
        // adds nothing: with TYP looked up by COD, the child COD is marked redundant.
        if (AField->GetName().compare(lookup->GetKeyField(), Qt::CaseInsensitive) == 0)
            ANode->LookupStatus = TClassFieldsModel::lsRedundant;
        // If the lookup class cannot be found, nothing is known about its fields, and the node is
        // not marked as missing.
        if (TDataClass* cls = GetLookupDataClass(lookup->GetDataClass())) {
            if (cls->GetFields()->IndexOfName(AField->GetName()) >= 0)
                ANode->LookupStatus &= ~TClassFieldsModel::lsMissing;
            else
                ANode->LookupStatus |= TClassFieldsModel::lsMissing;
        }
    }
    FieldsModel->NodeChanged(ANode);
    // A nested lookup has a parent and is left out here, because the recursion in ProcessLookup
    // fills its children; otherwise they would be added twice.
    if (AField->IsLookup() && !parent) ProcessLookup(ANode, AField, AReadOnly);
}

void TClassDesigner::ProcessLookup(TClassFieldsModel::TNode* ANode, TClassField* AField, bool AReadOnly) {
    const QModelIndex at = FieldsModel->IndexOf(ANode);
    // Removing the children also loses the branch's expanded state, so it is noted here and
    // restored at the end. The index stays usable in between, as just rows below the node change.
    const bool expanded = !ANode->Children.empty() && tlFields->isExpanded(at);
    FieldsModel->DeleteChildren(ANode);
    // A lookup of a lookup carries its own children, to any depth.
    std::function<void(TClassFieldsModel::TNode*, TClassField*)> fill = [&](TClassFieldsModel::TNode* ANode2,
                                                                            TClassField* ALookup) {
        // A lookup without a definition or without fields simply stays a leaf.
        TClassFields* fields = ALookup->GetLookUp() ? ALookup->GetLookUp()->GetFields() : nullptr;
        if (!fields) return;
        for (TClassField* field : *fields) {
            TClassFieldsModel::TNode* child = FieldsModel->AddNode(ANode2);
            FillFieldNode(child, field, AReadOnly);
            if (field->IsLookup()) fill(child, field);
        }
    };
    fill(ANode, AField);
    tlFields->setExpanded(at, expanded);
}

// Looks in the working definition first and then up the whole chain of base classes, so a new
// field cannot take an inherited name either.
bool TClassDesigner::FieldExists(const QString& AName) const {
    if (fClassDefinition->GetFields()->IndexOfName(AName) >= 0) return true;
    for (TRef<IDataClass> cls = fBaseClass; cls; cls = cls->GetBaseClass())
        if (cls->GetFields() && cls->GetFields()->IndexOfName(AName) >= 0) return true;
    return false;
}

// Tries the bare name when the start is 0, and then numbers: with FIELD_ and FIELD_1 taken, the
// result is FIELD_2. An empty name comes back empty and gets no number.
QString TClassDesigner::CheckUniqueFieldName(const QString& AName, int AStart) const {
    if (AName.isEmpty()) return {};
    for (int n = AStart;; ++n) {
        QString candidate = n == 0 ? AName : AName + QString::number(n);
        if (!FieldExists(candidate)) return candidate;
    }
}

// Making the row current also fires the connection that calls ShowField, so the node must have its
// field before it is focused. Both AddField methods fill it first.
void TClassDesigner::FocusNode(TClassFieldsModel::TNode* ANode) {
    const QModelIndex at = FieldsModel->IndexOf(ANode);
    tlFields->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    tlFields->scrollTo(at);
}

void TClassDesigner::AddField() {
    // The Insert key in the tree comes here directly, without the switch to edit mode that the
    // toolbar button makes, so in read mode the key adds nothing.
    if (!IsEditing()) return;
    MainPageControl->SetActivePage(tsFields);
    TClassField* field = fClassDefinition->GetFields()->Add();
    field->SetName(CheckUniqueFieldName(QStringLiteral("FIELD_"), 0));
    field->SetKind(TDataClassField::Data);
    field->SetDataType(dtVarString);
    field->SetSize(100);
    field->SetVisibilityFlags(TDataClassField::VisibilityBit::inResult | TDataClassField::VisibilityBit::inAttribute);
    field->SetAttributesFlags(TClassFieldAttributeBit::faValue);
    TClassFieldsModel::TNode* node = FieldsModel->AddNode(nullptr);
    FillFieldNode(node, field, false);
    FocusNode(node);
    vgFields->setFocus();
    DoOnDefinitionChanged();
}

void TClassDesigner::AddField(const QString& AName, const QString& AJsName, const QString& ALabel,
                              const QString& ADesc, TDataClassField::DataType ADataType, int32_t ASize,
                              int32_t AScale, bool AMust, const QStringList& AValues, const QString& ALookup,
                              const QString& ALookupType, TDataClass* ALookupClass) {
    if (!IsEditing()) return;
    MainPageControl->SetActivePage(tsFields);
    // Kept so that GetLookupDataClass finds the class when FillFieldNode asks for it further down,
    // even if no class list holds it.
    if (ALookupClass) fLookupDataClasses.emplace_back(ALookupClass);
    TClassField* field = fClassDefinition->GetFields()->Add();
    field->SetName(CheckUniqueFieldName(AName, 0));
    // The calculated defaults come first, so that the values passed in replace them.
    field->CalcDefaultFieldAttributes();
    field->SetJavaScriptName(AJsName);
    field->SetLabel(ALabel);
    field->SetDescription(ADesc);
    field->SetKind(TDataClassField::Data);
    if (!ALookup.isEmpty()) {
        // The caller's words are translated: "lookup" becomes the type "list" and "detail" becomes
        // "master". With any other word the field stays plain data, and the lookup class name is
        // not used.
        const bool list = ALookupType.compare(QLatin1String("lookup"), Qt::CaseInsensitive) == 0;
        const bool master = ALookupType.compare(QLatin1String("detail"), Qt::CaseInsensitive) == 0;
        if (list || master) {
            field->SetKind(TDataClassField::LookUp);
            TClassFieldLookupDefinition* lookup = field->GetLookUp();
            lookup->SetDataClass(ALookup.toUpper());
            lookup->SetDataClassObject(ALookupClass ? static_cast<IDataClass*>(ALookupClass) : nullptr);
            lookup->SetKeyField(QStringLiteral("ID"));
            lookup->SetType(list ? QStringLiteral("list") : QStringLiteral("master"));
            lookup->SetByReference(true);
        }
    }
    field->SetDataType(ADataType);
    field->SetSize(ASize);
    field->SetScale(AScale);
    field->SetMust(AMust);
    field->SetVisibilityFlags(TDataClassField::VisibilityBit::inResult | TDataClassField::VisibilityBit::inAttribute);
    // A list of values outranks what was set above: kind and data type are replaced, and the
    // stored value is the position in the list. "Open" and "Closed" become 0 and 1 with those
    // labels.
    if (!AValues.isEmpty()) {
        field->SetKind(TDataClassField::StaticLookUp);
        field->SetDataType(dtInteger);
        TClassFieldStaticLookupItems* values = field->GetStaticLookUp()->GetValues();
        for (int i = 0; i < AValues.size(); ++i) {
            TClassFieldStaticLookupItem* item = values->Add();
            item->SetValue(TVariant(int32_t(i)));
            item->SetLabel(AValues[i]);
        }
    }
    if (fDataClass->IsNew()) fDataClass->GetDefinition()->GetFields()->Add(field);
    TClassFieldsModel::TNode* node = FieldsModel->AddNode(nullptr);
    FillFieldNode(node, field, false);
    FocusNode(node);
    if (vgFields->isVisible() && vgFields->isEnabled()) vgFields->setFocus();
    DoOnDefinitionChanged();
}

// Three groups with different conditions: the record's own fields in any class, the versioning
// fields while the Has Files box is checked, and the access fields when the class itself is
// monitored. Names compare without regard to case.
bool TClassDesigner::IsSystemField(const QString& AName) const {
    static const QStringList record{QStringLiteral("ID"),   QStringLiteral("CLS"),  QStringLiteral("OUSR"),
                                    QStringLiteral("CUSR"), QStringLiteral("MUSR"), QStringLiteral("CDAT"),
                                    QStringLiteral("MDAT"), QStringLiteral("STATUS")};
    static const QStringList access{QStringLiteral("ACSUSR"), QStringLiteral("ACSDAT"), QStringLiteral("ACSSTAT")};
    if (record.contains(AName, Qt::CaseInsensitive)) return true;
    if (chkFlagHasFiles->isChecked() && IsVersioningField(AName)) return true;
    return fDataClass && fDataClass->IsMonitoredUserAccess() && access.contains(AName, Qt::CaseInsensitive);
}

// Searches the entries of the dependent classes for one that points at this class and this field.
// AClassName is set just when the result is true, and then names the first class found.
bool TClassDesigner::IsFieldUsedForLookup(const QString& AFieldName, QString& AClassName) {
    if (!fDataClass) return false;
    TRef<IDataClassDependencies> dependants = fDataClass->GetClassesDependOnMe();
    for (int32_t i = 0; dependants && i < dependants->Count(); ++i) {
        TRef<IDataClassDependency> entry = dependants->Get(i);
        if (entry->GetSrcDataClass().compare(edClassName->text(), Qt::CaseInsensitive) == 0 &&
            entry->GetSrcField().compare(AFieldName, Qt::CaseInsensitive) == 0) {
            AClassName = entry->GetRefDataClass();
            return true;
        }
    }
    return false;
}

// Deletes the focused field after its checks. A system field asks twice, once about its being one
// and once as any other field. A field that another class looks up is refused with an exception
// and no question.
void TClassDesigner::DeleteField() {
    TClassFieldsModel::TNode* node = FieldsModel->NodeOf(tlFields->currentIndex());
    TClassField* field = node ? node->Field : nullptr;
    if (!field || !IsEditing()) return;
    // A base class's field belongs to that class's cached definition, not to the one designed here.
    const TClassField* outer = field;
    // Climbs from a field inside a lookup to the top-level field around it. That one decides who
    // owns the whole, so children of an own lookup can be deleted and those of an inherited one
    // cannot.
    while (outer->GetParentField())
        outer = outer->GetParentField();
    bool own = false;
    for (TClassField* candidate : *fClassDefinition->GetFields())
        own = own || candidate == outer;
    if (!own) return;
    const QString name = field->GetName();
    if (IsSystemField(name) &&
        ShowMessage(QStringLiteral("Field %1 is a system field and should not be deleted.\r\nAre you sure?").arg(name),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    QString usedBy;
    if (IsFieldUsedForLookup(name, usedBy))
        throw Exception(QStringLiteral("Field %1 is used as lookup in class %2").arg(name, usedBy));
    if (ShowMessage(QStringLiteral("Delete field %1?").arg(name), {QStringLiteral("Yes"), QStringLiteral("No")},
                    IDI_QUESTION, 0, QString()) != 0)
        return;
    // The order is essential: the selection, the grid and the node all point at the field and must
    // let go before it is freed. A repaint of a node left behind would read the deleted field for
    // its type text.
    tlFields->selectionModel()->clearCurrentIndex();
    ShowField(nullptr);
    FieldsModel->DeleteNode(node);
    delete field;
    DoOnDefinitionChanged();
}

TClassField* TClassDesigner::GetFocusedField() const {
    TClassFieldsModel::TNode* node = FieldsModel->NodeOf(tlFields->currentIndex());
    return node ? node->Field : nullptr;
}

// False when no row is focused, so "nothing chosen" does not count as read-only.
bool TClassDesigner::GetFocusedFieldReadOnly() const {
    TClassFieldsModel::TNode* node = FieldsModel->NodeOf(tlFields->currentIndex());
    return node && node->ReadOnly;
}

// Fills the whole grid from one field, or empties it for null, and then sets which rows show and
// can be edited. It also serves as the undo: after a declined change it puts the stored values
// back. The raised fLoading keeps the values shown from counting as edits.
void TClassDesigner::ShowField(TClassField* AField) {
    ++fLoading;
    fShownField = AField;
    using R = TFieldRow;
    const auto show = [this](R ARow, const TVariant& AValue) { vgFields->ShowValue(ARow, AValue); };
    if (AField) {
        show(R::FullName, _calcFieldName(AField));
        show(R::Name, AField->GetName());
        show(R::JSName, AField->GetJavaScriptName());
        show(R::Label, AField->GetLabel());
        show(R::CaptionField, AField->GetCaptionField());
        // Kind and data type travel as integers; vgFields_OnValueChanged casts them back to their
        // enumerations.
        show(R::Kind, int32_t(AField->GetKind()));
        show(R::DataType, int32_t(AField->DataType()));
        show(R::Size, AField->GetSize());
        show(R::Scale, AField->GetScale());
        show(R::Must, AField->IsMust());
        show(R::Unique, AField->IsUnique());
        show(R::Overridden, AField->IsOverridden());
        show(R::DefaultValue, AField->GetDefaultValue().IsEmpty() ? TVariant() : AField->GetDefaultValue());
        const TDataClassField::Visibility visibility = AField->VisibilityFlags();
        show(R::VisibilitySearch, visibility.testFlag(TDataClassField::VisibilityBit::inSearch));
        show(R::VisibilityResult, visibility.testFlag(TDataClassField::VisibilityBit::inResult));
        show(R::VisibilityAttribute, visibility.testFlag(TDataClassField::VisibilityBit::inAttribute));
        show(R::DisplayWidth, AField->GetDisplayWidth());
        show(R::DisplayHeight, AField->GetDisplayHeight());
        show(R::FormatDisplaying, AField->GetFormatDisplay());
        show(R::FormatEditing, AField->GetFormatEdit());
        show(R::Generator, AField->GetGeneratorName());
        show(R::Description, AField->GetDescription());
        show(R::Hint, AField->GetHint());
    } else {
        for (int i = 0; i < int(R::Count); ++i)
            show(R(i), TVariant());
    }
    // Comes from the focused tree row and not from AField, so the field shown is expected to be
    // the focused one.
    const bool readOnly = GetFocusedFieldReadOnly();
    ShowLookUp(AField);
    ShowStaticLookUp(AField);
    std::vector<TFieldRowState> states = FieldRowStates(AField, readOnly, IsEditing());
    // A field that dependent classes use takes no edits until the warning is confirmed.
    const bool used = !ValidateFieldUsedInDependencies().isEmpty();
    // Set between working out the states and handing them over, since the grid takes the whole
    // list at once.
    states[size_t(TFieldRow::UsageWarning)].Visible = used;
    vgFields->SetStates(states);
    vgFields->SetAcceptsEditing(IsEditing() && !used);
    // A system field keeps its locked look until editing it has been allowed by name.
    vgFields->SetLockedLook(AField && AField->IsSystem() && !IsFieldEditAlowed(AField->GetName()));
    ValidateDefaultValueMask();
    --fLoading;
}

void TClassDesigner::vgFields_OnValueChanged(TFieldRow ARow, const TVariant& AValue) {
    using R = TFieldRow;
    TClassField* field = GetFocusedField();
    // The lookup rows get the first chance, and a true result means that the change is dealt with.
    if (vgFieldsLookupRows_OnValueChanged(ARow, AValue)) return;
    // The rows with handlers of their own; a declined change shows the field again.
    switch (ARow) {
    case R::Name:
        vgFieldsName_OnEditValueChanged(AValue);
        return;
    case R::JSName:
        vgFieldsJSName_OnEditValueChanged(AValue);
        return;
    case R::Label:
        vgFieldsLabel_OnEditValueChanged(AValue);
        return;
    case R::CaptionField:
        vgFieldsCaptionField_OnEditValueChanged(V2Bool(AValue, false));
        return;
    case R::Kind:
        // False means that the change was declined. The grid already displays the new choice then,
        // so the field is shown again to bring back the old one.
        if (!vgFieldsKind_OnEditValueChanged(TDataClassField::Kind(V2Int(AValue)))) ShowField(field);
        return;
    case R::DataType:
        if (!vgFieldsDataType_OnEditPropertiesChange(TDataClassField::DataType(V2Int(AValue)))) ShowField(field);
        return;
    default:
        break;
    }
    // The rows below write straight into the field, so changes stop here during a load, in read
    // mode or without a focused field.
    if (IsLoading() || !IsEditing() || !field) return;
    // Changes one flag and writes the whole set back, so the other two keep their state.
    const auto visibility = [field, &AValue](TDataClassField::VisibilityBit ABit) {
        TDataClassField::Visibility flags = field->VisibilityFlags();
        flags.setFlag(ABit, V2Bool(AValue, false));
        field->SetVisibilityFlags(flags);
    };
    switch (ARow) {
    case R::Size:
        // An unchanged size, or a change the user does not confirm, restores the grid and returns
        // before the class is marked as modified.
        if (V2Int(AValue) == field->GetSize() || !ConfirmSystemFieldChange(field, true)) {
            ShowField(field);
            return;
        }
        field->SetSize(V2Int(AValue));
        // The size is part of the type text of string fields in the tree, so the row has to be
        // refreshed as well.
        RefillFocusedNode();
        break;
    case R::Scale:
        field->SetScale(V2Int(AValue));
        break;
    case R::Must:
        field->SetMust(V2Bool(AValue, false));
        break;
    case R::Unique:
        field->SetUnique(V2Bool(AValue, false));
        break;
    case R::VisibilitySearch:
        visibility(TDataClassField::VisibilityBit::inSearch);
        break;
    case R::VisibilityResult:
        visibility(TDataClassField::VisibilityBit::inResult);
        break;
    case R::VisibilityAttribute:
        visibility(TDataClassField::VisibilityBit::inAttribute);
        break;
    case R::DisplayWidth:
        field->SetDisplayWidth(V2Str(AValue));
        break;
    case R::DisplayHeight:
        field->SetDisplayHeight(V2Str(AValue));
        break;
    case R::FormatDisplaying:
    case R::FormatEditing:
        // A type without formats refuses before anything is stored.
        {
            // If the check throws, the guard shows the stored format again while the exception
            // travels on to the OnValueChanged handler, which displays it. Dismiss switches the
            // guard off once the check has passed.
            TScopeGuard undo([&] { ShowField(field); });
            TClassDesignerUtils::CheckClassFieldFormatting(field, V2Str(AValue));
            undo.Dismiss();
        }
        if (ARow == R::FormatDisplaying)
            field->SetFormatDisplay(V2Str(AValue));
        else
            field->SetFormatEdit(V2Str(AValue));
        break;
    case R::Generator:
        field->SetGeneratorName(V2Str(AValue));
        break;
    case R::Description:
        field->SetDescription(V2Str(AValue));
        break;
    case R::Hint:
        field->SetHint(V2Str(AValue));
        break;
    default:
        // A row without a case here changed nothing, so it returns before DoOnDefinitionChanged.
        return;
    }
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// Keys and the info pane

void TClassDesigner::tlFields_OnKeyDown(QKeyEvent* AEvent, bool& AHandled) {
    // Keys of the numeric pad carry this extra modifier, and on macOS the arrow keys do too.
    // Without removing it, the exact comparison with Ctrl would fail for them.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool ctrlAlone = mods == Qt::ControlModifier;
    const QModelIndex current = tlFields->currentIndex();
    switch (AEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!ctrl) return;
        // Children hang on column 0, while the current cell may be in any column of the row.
        tlFields->setExpanded(current.siblingAtColumn(0), AEvent->key() == Qt::Key_Right);
        AHandled = true;
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!ctrl) return;
        MoveFocusedField(AEvent->key() == Qt::Key_Up);
        AHandled = true;
        return;
    case Qt::Key_V:
        if (!ctrlAlone) return;
        OnFieldsPopup_PasteClick();
        AHandled = true;
        return;
    case Qt::Key_Insert:
        AddField();
        AHandled = true;
        return;
    case Qt::Key_Delete:
        AHandled = true;
        DeleteField();
        return;
    case Qt::Key_C:
        // Copies the text of the current cell and not of the row. Ctrl must be the single
        // modifier, so Ctrl+Shift+C is not taken.
        if (ctrlAlone && current.isValid())
            QApplication::clipboard()->setText(FieldsModel->CellText(FieldsModel->NodeOf(current), current.column()));
        return;
    default:
        return;
    }
}

// Reached for keys that the focused control did not use. Ctrl+Tab goes a page forward. Shift or
// the Backtab key, which Qt commonly sends for Shift+Tab, goes back.
void TClassDesigner::keyPressEvent(QKeyEvent* AEvent) {
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    if ((AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Backtab) && mods.testFlag(Qt::ControlModifier)) {
        MainPageControl->SelectNextPage(!mods.testFlag(Qt::ShiftModifier) && AEvent->key() == Qt::Key_Tab, true);
        AEvent->accept();
        return;
    }
    TVisualControl::keyPressEvent(AEvent);
}

// Offers each key press in the designer to its takers in turn: the copy key of the indices, the
// field tree, the script overrides, the search and the page switch. The first one that takes it
// returns true, and the key goes no further.
bool TClassDesigner::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress) return TVisualControl::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    auto* widget = qobject_cast<QWidget*>(AWatched);
    // The filter sits on the application, so keys typed in other windows arrive here too; false
    // lets them pass untouched.
    if (!widget || !(widget == this || isAncestorOf(widget))) return false;
    if (IndicesCopyKey(AWatched, AEvent)) return true;
    if (AWatched == tlFields || AWatched == tlFields->viewport()) {
        bool handled = false;
        try {
            tlFields_OnKeyDown(key, handled);
        } catch (const std::exception& e) {
            ShowException(e);
            // A key that failed still counts as used, so that the tree does not act on it as well
            // after the message.
            handled = true;
        }
        if (handled) return true;
    }
    if (AWatched == ScriptEditorOverrides && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        ScriptEditorOverrides_OnDblClick();
        return true;
    }
    if (FindShortcut(key)) return true;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Forward just for Ctrl with the Tab key; Ctrl+Shift, and Backtab, go backward.
        MainPageControl->SelectNextPage(mods == Qt::ControlModifier && key->key() == Qt::Key_Tab, true);
        // The keys go on to the page that shows, to its first control that takes them.
        if (QWidget* page = MainPageControl->ActivePage(); page && !page->isAncestorOf(QApplication::focusWidget()))
            for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain())
                if (page->isAncestorOf(next) && next->isVisibleTo(page) && next->isEnabled() &&
                    (next->focusPolicy() & Qt::TabFocus) != 0) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
        return true;
    }
    return false;
}

void TClassDesigner::UpdateInfoPane(QWidget* AFocused) {
    // Focus moving into the pane itself is ignored; otherwise a click on its link or a selection
    // in its text would wipe what the user is reading.
    if (!InfoPane || !AFocused || AFocused == InfoPane || InfoPane->isAncestorOf(AFocused)) return;
    InfoPane->clear();
    // On the fields tab the grid's focused row tells; elsewhere the control's hint.
    if (MainPageControl->ActivePage() != tsFields) {
        InfoPane->setPlainText(AFocused->toolTip());
    } else if (TClassField* field = GetFocusedField()) {
        const TFieldRow row = vgFields->FocusedRow();
        QString text;
        // The two format rows have a text that depends on the field's data type; other rows show
        // their fixed hint. Count stands for no focused row and leaves the text empty.
        if (row == TFieldRow::FormatDisplaying || row == TFieldRow::FormatEditing)
            text = FormatInfoText(field->DataType(), row == TFieldRow::FormatEditing);
        else if (row != TFieldRow::Count)
            text = vgFields->Row(row).Hint;
        // The reference page's line is a link.
        const qsizetype lineEnd = text.indexOf(u'\n');
        // Without a line break the text is shown plain. With one, the part before it is the text
        // and all that follows becomes the link, used as both target and caption. Both parts are
        // escaped, because they are put into HTML.
        if (lineEnd < 0)
            InfoPane->setPlainText(text);
        else
            InfoPane->setHtml(text.left(lineEnd).toHtmlEscaped() + QStringLiteral("<br><a href=\"%1\">%1</a>")
                                                                     .arg(text.mid(lineEnd + 1).toHtmlEscaped()));
    }
    if (!InfoPane->toPlainText().isEmpty()) InfoPane->moveCursor(QTextCursor::Start);
}
