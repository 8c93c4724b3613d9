// The data-classes view: data classes in a grid grouped by category and sub-category, the
// "Unclassified" groups first.
#include "desktop/ui/framework/UI.ClassesView.h"

#include "desktop/ui/framework/UI.FindTextDlg.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Resources.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString& Unclassified() {
    return UIResources::Text(UIResources::TUIText::Unclassified);
}

QString NoDataClassText() {
    return QStringLiteral("<No Data Class>");
}

// The document classes are the classes with files.
constexpr int32_t HasFilesFlag = 0x200;

} // namespace

// The tests run in order and the first set bit wins: flags 0x900000 carry both 0x100000 and
// 0x800000 and give 0. With none of the four bits the result is 4. The numbers are the positions
// in the text table of DataClassValidityText.
int DataClassValidity(int32_t AFlags) {
    if (AFlags & 0x100000) return 0;
    if (AFlags & 0x800000) return 1;
    if (AFlags & 0x1000000) return 2;
    if (AFlags & 0x2000000) return 3;
    return 4;
}

QString DataClassValidityText(int AValidity) {
    static const char* const texts[] = {"For Deleate", "Validated", "Problematic", "To do", "Unknown"};
    // The clamp keeps the index inside the table: -1 reads the first text and 7 reads "Unknown".
    return QString::fromUtf8(texts[std::clamp(AValidity, 0, 4)]);
}

// ----- TDataClassesModel -----

TDataClassesModel::TDataClassesModel(QObject* AOwner) : QAbstractItemModel(AOwner) {}

// A strict ordering for the sorts in Load. Equality is tested first, so "Unclassified" is not less
// than itself, which std::stable_sort requires; after that it precedes every other text.
bool TDataClassesModel::Less(const QString& A, const QString& B) {
    const int order = A.compare(B, Qt::CaseInsensitive);
    if (order == 0) return false;
    if (A == Unclassified()) return true;
    if (B == Unclassified()) return false;
    return order < 0;
}

// The first two pieces of the category, split at " - ": "Sales - Orders - Old" gives {"Sales",
// "Orders"} and drops the rest, "Sales" gives {"Sales", Unclassified}, and an empty category gives
// Unclassified twice. A null class stands for the "<No Data Class>" row and goes under "System".
std::pair<QString, QString> TDataClassesModel::Groups(TDataClass* AClass) {
    if (!AClass) return {QStringLiteral("System"), Unclassified()};
    const QStringList parts = AClass->GetCategory().split(QStringLiteral(" - "));
    const auto piece = [&](int AAt) {
        const QString text = AAt < parts.size() ? parts[AAt] : QString();
        return text.isEmpty() ? Unclassified() : text;
    };
    return {piece(0), piece(1)};
}

// Rebuilds the whole tree as category, sub-category, class row. Every TNode pointer and model
// index obtained earlier is invalid afterwards, so callers carry a class ID across a load instead
// of a node.
void TDataClassesModel::Load(const std::vector<TRef<TDataClass>>& AClasses, TDataClassesViewDisplayOptions AOptions) {
    beginResetModel();
    fRoot.Children.clear();
    // Finds or creates the group under AParent. Case is ignored, so "Sales" and "SALES" share one
    // group that shows the spelling met first. Nodes live in unique_ptrs, so their addresses
    // survive the growth and sorting of the vector; Parent and the indexes' internal pointers
    // depend on that.
    const auto child = [](TNode* AParent, const QString& AText) {
        for (const auto& node : AParent->Children)
            if (node->Group.compare(AText, Qt::CaseInsensitive) == 0) return node.get();
        auto node = std::make_unique<TNode>();
        node->Group = AText;
        node->Parent = AParent;
        AParent->Children.push_back(std::move(node));
        return AParent->Children.back().get();
    };
    for (const TRef<TDataClass>& entry : AClasses) {
        TDataClass* cls = entry.get();
        // A null entry skips the filter and gets its row whatever the options are.
        if (cls) {
            const bool document = (cls->GetFlags() & HasFilesFlag) != 0;
            if (!document && !(AOptions & cndoShowDataClasses)) continue;
            if (document && !(AOptions & cndoShowDocumentClasses)) continue;
        }
        const auto [category, sub] = Groups(cls);
        // The groups are made after the filter has passed the class, so a category whose classes
        // are all filtered out does not appear.
        TNode* group = child(child(&fRoot, category), sub);
        auto row = std::make_unique<TNode>();
        row->IsClass = true;
        row->Class = cls;
        row->Parent = group;
        group->Children.push_back(std::move(row));
    }
    // Sorting moves the owning pointers and not the nodes, so the Parent links stay valid. The
    // sort is stable: classes with equal labels keep the order of the list.
    const auto byGroup = [](const auto& A, const auto& B) { return Less(A->Group, B->Group); };
    const auto byLabel = [](const auto& A, const auto& B) {
        const QString a = A->Class ? A->Class->GetLabel() : NoDataClassText();
        const QString b = B->Class ? B->Class->GetLabel() : NoDataClassText();
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(fRoot.Children.begin(), fRoot.Children.end(), byGroup);
    for (const auto& category : fRoot.Children) {
        std::stable_sort(category->Children.begin(), category->Children.end(), byGroup);
        for (const auto& sub : category->Children)
            std::stable_sort(sub->Children.begin(), sub->Children.end(), byLabel);
    }
    endResetModel();
}

void TDataClassesModel::Clear() {
    beginResetModel();
    fRoot.Children.clear();
    endResetModel();
}

// Class rows in display order, including those inside collapsed groups. Stepping, searching and
// the lookup by ID all work on this flat list and so skip the group rows.
std::vector<TDataClassesModel::TNode*> TDataClassesModel::Rows() const {
    std::vector<TNode*> rows;
    for (const auto& category : fRoot.Children)
        for (const auto& sub : category->Children)
            for (const auto& row : sub->Children) rows.push_back(row.get());
    return rows;
}

// An empty ID stands for "no class". RowByID with an empty text therefore finds the "<No Data
// Class>" row when there is one, and null otherwise.
QString TDataClassesModel::IDOf(const TNode* ANode) {
    return ANode && ANode->Class ? ANode->Class->GetIDText() : QString();
}

TDataClassesModel::TNode* TDataClassesModel::RowByID(const QString& AID) const {
    for (TNode* row : Rows())
        if (IDOf(row) == AID) return row;
    return nullptr;
}

QModelIndex TDataClassesModel::IndexOf(const TNode* ANode, int AColumn) const {
    // The root has no index of its own. Returning an invalid one makes parent() correct for the
    // categories, whose Parent is the root.
    if (!ANode || ANode == &fRoot) return {};
    const auto& list = ANode->Parent->Children;
    for (size_t row = 0; row < list.size(); ++row)
        if (list[row].get() == ANode) return createIndex(int(row), AColumn, const_cast<TNode*>(ANode));
    return {};
}

// The result is not null: an invalid index gives the root, which is no class row. Callers that
// need a class must test IsClass, not the pointer.
TDataClassesModel::TNode* TDataClassesModel::NodeOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TNode*>(AIndex.internalPointer()) : const_cast<TNode*>(&fRoot);
}

QModelIndex TDataClassesModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    const TNode* parent = NodeOf(AParent);
    if (ARow < 0 || AColumn < 0 || AColumn >= colCount || ARow >= int(parent->Children.size())) return {};
    return createIndex(ARow, AColumn, parent->Children[size_t(ARow)].get());
}

QModelIndex TDataClassesModel::parent(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return {};
    return IndexOf(NodeOf(AIndex)->Parent);
}

int TDataClassesModel::rowCount(const QModelIndex& AParent) const {
    // Children hang below the first column only, as Qt's tree models expect; an invalid index has
    // column -1 and passes on to the root.
    if (AParent.column() > 0) return 0;
    return int(NodeOf(AParent)->Children.size());
}

QVariant TDataClassesModel::data(const QModelIndex& AIndex, int ARole) const {
    const TNode* node = NodeOf(AIndex);
    if (!AIndex.isValid()) return {};
    if (!node->IsClass) {
        if (ARole == Qt::DisplayRole && AIndex.column() == 0) return node->Group;
        if (ARole == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }
    TDataClass* cls = node->Class;
    if (ARole == Qt::FontRole) {
        // An unset fExecutedID means that no row is marked, while a set but empty one marks the
        // "<No Data Class>" row. That is why it is an optional and not a plain string.
        if (!fExecutedID || *fExecutedID != IDOf(node)) return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    if (ARole == Qt::ForegroundRole && cls && cls->IsNew())
        return TStyleUtils::IsThemeLight ? QColor(Qt::darkGreen) : QColor(0x6C, 0xD0, 0x6C);
    if (ARole == Qt::DecorationRole && AIndex.column() == colIcon && cls) {
        const TRef<IIcon> icon = cls->GetIcon();
        if (!icon) return {};
        QPixmap picture;
        // The picture's bytes, as a byte array from the server or as text.
        if (!picture.loadFromData(TVarUtils::VariantToAnsiString(icon->IconData()))) return {};
        return picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (ARole != Qt::DisplayRole) return {};
    if (!cls) return AIndex.column() == colDisplayName ? NoDataClassText() : QString();
    switch (AIndex.column()) {
    case colValidity: return DataClassValidityText(DataClassValidity(cls->GetFlags()));
    case colName: return cls->GetName();
    case colDisplayName: return cls->GetLabel();
    case colJSName: return cls->GetJSName();
    case colDescription: return cls->GetDescription();
    default: return {};
    }
}

void TDataClassesModel::SetExecuted(const std::optional<QString>& AID) {
    // The old row must be looked up before the ID is replaced, because both rows need repainting:
    // one loses the bold font and the other gains it. An ID without a row is kept too and marks
    // its row once a load brings it in.
    const TNode* before = fExecutedID ? RowByID(*fExecutedID) : nullptr;
    fExecutedID = AID;
    for (const TNode* row : {before, AID ? static_cast<const TNode*>(RowByID(*AID)) : nullptr})
        if (row) emit dataChanged(IndexOf(row), IndexOf(row, colCount - 1), {Qt::FontRole});
}

QVariant TDataClassesModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    switch (ASection) {
    case colValidity: return QStringLiteral("Valid");
    case colName: return rsDataClasses;
    case colDisplayName: return rsLabel;
    case colJSName: return rsJavascriptName;
    case colDescription: return rsDescription;
    default: return QString();
    }
}

Qt::ItemFlags TDataClassesModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    // Group rows can be selected as well, so the grid's current index may be a group and must be
    // checked before it is used as a class.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ----- TDataClassesView -----

TDataClassesView::TDataClassesView(QWidget* AParent)
    : QWidget(AParent), fModel(new TDataClassesModel(this)), fGrid(new QTreeView(this)), fPopupEdit(new QLineEdit(this)),
      fPopup(new QFrame(this, Qt::Popup)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    setPalette(palette);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fPopupEdit);
    layout->addWidget(fGrid, 1);
    fPopupEdit->hide();
    fPopupEdit->setFixedHeight(21);
    fPopupEdit->setCursor(Qt::PointingHandCursor);
    // The edit acts as the closed face of a drop-down: eventFilter turns a click or Enter on it
    // into opening the popup.
    fPopupEdit->installEventFilter(this);
    auto* popupLayout = new QVBoxLayout(fPopup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    fPopup->setMinimumSize(400, 300);
    fPopup->installEventFilter(this);

    // The model comes first: the header sections sized below exist only with it, and setModel
    // installs a new selection model, so the connection to currentChanged has to follow.
    fGrid->setModel(fModel);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setTextElideMode(Qt::ElideRight);
    fGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fGrid->setAllColumnsShowFocus(true);
    fGrid->header()->setStretchLastSection(true);
    fGrid->header()->resizeSection(TDataClassesModel::colIcon, 40);
    fGrid->header()->resizeSection(TDataClassesModel::colValidity, 80);
    for (int column : {TDataClassesModel::colName, TDataClassesModel::colDisplayName, TDataClassesModel::colJSName})
        fGrid->header()->resizeSection(column, 150);
    fGrid->installEventFilter(this);
    fGrid->viewport()->installEventFilter(this);
    connect(fGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) { GridFocusChanged(ACurrent); });
    // On a group the double click is left to the tree, which expands or collapses it.
    connect(fGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (fModel->NodeOf(AIndex)->IsClass) DoActivate();
    });
    // Clicking the row that is already current raises no currentChanged, so without this handler
    // such a click in the popup would neither choose the class nor close the popup.
    connect(fGrid, &QTreeView::clicked, this, [this](const QModelIndex& AIndex) {
        if (!fPopup->isVisible()) return;
        TDataClassesModel::TNode* row = fModel->NodeOf(AIndex);
        if (row->IsClass) SynchronizeSelectionData(row, false);
    });
    // Each further move restarts the 300 ms, so running through the rows with the arrow keys
    // reports just the row where the focus comes to rest.
    fSelectionDelayTimer.setSingleShot(true);
    fSelectionDelayTimer.setInterval(300);
    connect(&fSelectionDelayTimer, &QTimer::timeout, this, &TDataClassesView::DetermineCurrent);
    SetExtendedDisplay(true);
}

TDataClassesView::~TDataClassesView() {
    // The find dialog goes first: it reaches its finder, this view, while it closes.
    if (fFindTextDialog) fFindTextDialog->SetTextFinder(nullptr);
    delete fFindTextDialog;
    fSelectionDelayTimer.stop();
    ClearView();
}

// Unsubscribes before the pointer is dropped, so the old set does not keep calling this view.
// fCurrentDataClass is not touched here; Load sets it again.
void TDataClassesView::ClearView() {
    if (fDataClasses) fDataClasses->Unsubscribe(static_cast<IOnRecordsDestroy*>(this));
    fDataClasses = nullptr;
    fDataClassList.clear();
    fModel->SetExecuted(std::nullopt);
    fModel->Clear();
    fInitialized = false;
}

// The view subscribes to the set to learn of its changes and its destruction. With null the grid
// is emptied and the view stays uninitialized, so a later change of the display options loads
// nothing.
void TDataClassesView::Init(TDataClasses* ADataClasses) {
    ClearView();
    if (ADataClasses) {
        fDataClasses = ADataClasses;
        fDataClasses->Subscribe(static_cast<IOnRecordsDestroy*>(this), false);
        for (int32_t i = 0; i < ADataClasses->Count(); ++i) fDataClassList.emplace_back(ADataClasses->ClassAt(i));
        fInitialized = true;
    }
    Load();
}

// A fixed list without a record set: no record events arrive for it. An empty reference in the
// list becomes the "<No Data Class>" row.
void TDataClassesView::Init(const std::vector<TRef<TDataClass>>& ADataClasses) {
    ClearView();
    fDataClassList = ADataClasses;
    fInitialized = true;
    Load();
}

void TDataClassesView::Load() {
    // While the counter is above zero GridFocusChanged ignores the moves of the current index, and
    // DetermineCurrent raises no OnSelected.
    ++fInitializing;
    QString first;
    bool found = false;
    // Picks the first class that passes the filter in the order of the list, which need not be the
    // top row of the sorted grid. The condition must match the one in TDataClassesModel::Load, or
    // the ID would have no row.
    for (const TRef<TDataClass>& entry : fDataClassList) {
        if (!entry) continue;
        const bool document = (entry->GetFlags() & HasFilesFlag) != 0;
        if ((!document && (fDisplayOptions & cndoShowDataClasses)) || (document && (fDisplayOptions & cndoShowDocumentClasses))) {
            first = entry->GetIDText();
            found = true;
            break;
        }
    }
    fModel->SetExecuted(std::nullopt);
    fModel->Load(fDataClassList, fDisplayOptions);
    // The reset in the model's Load makes the tree view forget its spanned and expanded rows, so
    // the spans are set again after each load. FocusRow then opens just the two groups above the
    // focused row.
    SpanGroupRows();
    fGrid->collapseAll();
    // With no class to show, the empty ID looks for the "<No Data Class>" row; without that row
    // either, the view ends up with no current class and raises no event.
    TDataClassesModel::TNode* row = fModel->RowByID(found ? first : QString());
    FocusRow(row);
    --fInitializing;
    if (!row) {
        fCurrentDataClass = nullptr;
        fPopupEdit->clear();
        return;
    }
    // Runs after the counter is back down, so the initial selection does reach OnSelected.
    SynchronizeSelectionData(row, false);
    fPopupEdit->setText(fCurrentDataClass ? fCurrentDataClass->GetLabel() : QString());
}

// Unlike Load it keeps the executed mark, leaves fCurrentDataClass alone and reports nothing;
// callers that want a new selection make it themselves. An ID without a row leaves no row focused.
void TDataClassesView::Reload(const QString& AFocusID) {
    ++fInitializing;
    fModel->Load(fDataClassList, fDisplayOptions);
    SpanGroupRows();
    fGrid->collapseAll();
    FocusRow(fModel->RowByID(AFocusID));
    --fInitializing;
}

// A group row's text runs over all columns.
void TDataClassesView::SpanGroupRows() {
    for (int category = 0; category < fModel->rowCount(); ++category) {
        const QModelIndex at = fModel->index(category, 0);
        fGrid->setFirstColumnSpanned(category, {}, true);
        for (int sub = 0; sub < fModel->rowCount(at); ++sub) fGrid->setFirstColumnSpanned(sub, at, true);
    }
}

// A null row changes nothing. The category is opened before the sub-category so that the row is
// visible when it is scrolled to. Setting the current index runs GridFocusChanged, so outside a
// load this also selects the class.
void TDataClassesView::FocusRow(TDataClassesModel::TNode* ARow) {
    const QModelIndex at = fModel->IndexOf(ARow);
    if (!at.isValid()) return;
    fGrid->expand(at.parent().parent());
    fGrid->expand(at.parent());
    fGrid->setCurrentIndex(at);
    fGrid->scrollTo(at);
}

void TDataClassesView::SetCurrentDataClass(TDataClass* AClass) {
    // Set at once so that CurrentDataClass() is right even while the selection made by FocusRow
    // still waits for the delay timer.
    fCurrentDataClass = AClass;
    FocusRow(fModel->RowByID(AClass ? AClass->GetIDText() : QString()));
}

void TDataClassesView::SetDisplayOptions(TDataClassesViewDisplayOptions AValue) {
    if (AValue == fDisplayOptions) return;
    fDisplayOptions = AValue;
    // Before Init the value is just stored. Afterwards Load runs in full, so the focus returns to
    // the first class that passes.
    if (fInitialized) Load();
}

void TDataClassesView::SetExtendedDisplay(bool AValue) {
    fExtendedDisplay = AValue;
    fGrid->setHeaderHidden(!AValue);
    // Hidden columns also drop out of the text search, which looks at visible cells only.
    for (int column : {TDataClassesModel::colName, TDataClassesModel::colValidity, TDataClassesModel::colDescription})
        fGrid->setColumnHidden(column, !AValue);
}

// Moves the one grid between the popup and the view itself, so its model, focus and connections
// are the same in both modes. A read-only view has no use for the popup and keeps the grid as its
// own hidden child.
void TDataClassesView::SetShowAsPopup(bool AValue) {
    fShowAsPopup = AValue;
    if (AValue) {
        fPopupEdit->show();
        fGrid->setParent(fReadOnly ? static_cast<QWidget*>(this) : fPopup);
        if (!fReadOnly) fPopup->layout()->addWidget(fGrid);
        fGrid->hide();
        fGrid->setFrameShape(QFrame::NoFrame);
    } else {
        fPopup->hide();
        fGrid->setParent(this);
        static_cast<QVBoxLayout*>(layout())->addWidget(fGrid, 1);
        fGrid->setFrameShape(QFrame::StyledPanel);
        // setParent hides a widget, so the grid has to be shown again explicitly.
        fGrid->show();
        fPopupEdit->hide();
    }
}

void TDataClassesView::SetReadOnly(bool AValue) {
    if (AValue == fReadOnly) return;
    fReadOnly = AValue;
    fPopupEdit->setReadOnly(AValue);
    // Run again because the read-only state decides which parent the grid has in popup mode.
    SetShowAsPopup(fShowAsPopup);
}

bool TDataClassesView::PopupDroppedDown() const {
    return fPopupEdit->isVisible() && fPopup->isVisible();
}

void TDataClassesView::SetPopupDroppedDown(bool AValue) {
    if (fReadOnly || !fPopupEdit->isVisible()) return;
    if (!AValue) {
        fPopup->hide();
        return;
    }
    if (fPopup->isVisible()) return;
    // The minimum width follows the screen's scaling: at 144 dpi the scale is 1.5 and the popup is
    // at least 900 pixels wide, or as wide as the view if that is more.
    const qreal scale = fPopupEdit->screen() ? fPopupEdit->screen()->logicalDotsPerInch() / 96.0 : 1.0;
    const int width = std::max(this->width(), int(600 * scale));
    fPopup->setMinimumWidth(width);
    fPopup->resize(width, std::max(300, fPopup->height()));
    fPopup->move(fPopupEdit->mapToGlobal(QPoint(0, fPopupEdit->height())));
    // The grid was hidden when popup mode was set and would leave the popup blank. It takes the
    // focus last, so that the keys reach GridKey.
    fGrid->show();
    fPopup->show();
    fGrid->setFocus();
}

void TDataClassesView::First() {
    const auto rows = fModel->Rows();
    if (!rows.empty()) FocusRow(rows.front());
}

void TDataClassesView::Last() {
    const auto rows = fModel->Rows();
    if (!rows.empty()) FocusRow(rows.back());
}

// Steps over group borders and opens collapsed groups through FocusRow. Nothing happens on the
// last row, or when the current index is a group or none, since neither is found among the rows.
void TDataClassesView::Next() {
    const auto rows = fModel->Rows();
    const auto at = std::find(rows.begin(), rows.end(), fModel->NodeOf(fGrid->currentIndex()));
    if (at != rows.end() && at + 1 != rows.end()) FocusRow(*(at + 1));
}

void TDataClassesView::Previous() {
    const auto rows = fModel->Rows();
    const auto at = std::find(rows.begin(), rows.end(), fModel->NodeOf(fGrid->currentIndex()));
    if (at != rows.end() && at != rows.begin()) FocusRow(*(at - 1));
}

// Settles a selection still waiting for the timer, so OnActivate gets the focused class and not
// the one before it. OnSelected is raised first. When a group is focused, the class chosen last is
// passed, which may be null.
void TDataClassesView::DoActivate() {
    TDataClassesModel::TNode* row = fModel->NodeOf(fGrid->currentIndex());
    if (row->IsClass) {
        fSelectionDelayTimer.stop();
        fSelectionFocused = true;
        fSelectionFocusedID = TDataClassesModel::IDOf(row);
        DetermineCurrent();
    }
    if (OnActivate) OnActivate(this, fCurrentDataClass.get());
}

void TDataClassesView::MarkCurrentAsExecuted() {
    const TDataClassesModel::TNode* row = fModel->NodeOf(fGrid->currentIndex());
    fModel->SetExecuted(row->IsClass ? std::optional(TDataClassesModel::IDOf(row)) : std::nullopt);
    fGrid->viewport()->update();
}

// ----- selection -----

void TDataClassesView::GridFocusChanged(const QModelIndex& ACurrent) {
    // Skips moves made by a load and those that happen while DetermineCurrent is at work.
    if (fInitializing > 0 || fSelecting) return;
    TDataClassesModel::TNode* row = fModel->NodeOf(ACurrent);
    // Moving onto a group keeps the class chosen before.
    if (ACurrent.isValid() && !row->IsClass) return;
    // In the open popup the arrow keys only move the focus; a class is taken by a mouse press or
    // by Enter. Without this the first arrow key would choose a class and close the popup.
    if (fPopup->isVisible() && QApplication::mouseButtons() == Qt::NoButton) return;
    SynchronizeSelectionData(ACurrent.isValid() ? row : nullptr, true);
}

void TDataClassesView::SynchronizeSelectionData(TDataClassesModel::TNode* ARow, bool ADelayed) {
    if (fSelecting) return;
    fSelectionDelayTimer.stop();
    fSelectionFocused = ARow != nullptr;
    // The ID is kept rather than the node, because a reload during the delay destroys the nodes.
    fSelectionFocusedID = TDataClassesModel::IDOf(ARow);
    // Only moves by keyboard or by code in the plain grid wait for the timer. A held mouse button
    // or the popup mode counts as a deliberate choice and takes effect at once.
    const bool mouse = QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton);
    if (!ADelayed || !fEnableSelectionDelay || fPopupEdit->isVisible() || mouse)
        DetermineCurrent();
    else
        fSelectionDelayTimer.start();
    if (fPopup->isVisible()) SetPopupDroppedDown(false);
}

void TDataClassesView::DetermineCurrent() {
    fSelectionDelayTimer.stop();
    // Blocks GridFocusChanged and SynchronizeSelectionData until the new class is settled. It is
    // released before OnSelected is raised, so a handler may itself change the selection.
    fSelecting = true;
    fCurrentDataClass = nullptr;
    if (fSelectionFocused) {
        // An empty ID matches a null entry of the list, so choosing "<No Data Class>" ends with no
        // current class, the same as no selection.
        for (const TRef<TDataClass>& entry : fDataClassList)
            if ((entry ? entry->GetIDText() : QString()) == fSelectionFocusedID) {
                fCurrentDataClass = entry;
                break;
            }
        fGrid->scrollTo(fGrid->currentIndex());
    }
    if (fShowAsPopup) fPopupEdit->setText(fCurrentDataClass ? fCurrentDataClass->GetLabel() : QString());
    fSelecting = false;
    if (fInitializing == 0) RaiseSelected();
}

void TDataClassesView::RaiseSelected() {
    // Handlers are called for real classes only; a cleared selection or "<No Data Class>" passes
    // silently.
    if (OnSelected && fCurrentDataClass) OnSelected(fCurrentDataClass.get());
}

// ----- keys -----

bool TDataClassesView::GridKey(QKeyEvent* AEvent) {
    // The result goes back to Qt from eventFilter: true swallows the key, false lets the grid
    // handle it.
    const bool shift = AEvent->modifiers() & Qt::ShiftModifier;
    switch (AEvent->key()) {
    case Qt::Key_Escape:
        // Outside popup mode Escape is passed on, so a dialog around the view can close on it.
        if (!fPopupEdit->isVisible()) return false;
        SetPopupDroppedDown(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!fModel->NodeOf(fGrid->currentIndex())->IsClass) return false;
        DoActivate();
        return true;
    case Qt::Key_F:
        // A plain F is left to the grid's own search by typing.
        if (!(AEvent->modifiers() & Qt::ControlModifier)) return false;
        if (!fShowAsPopup) Find();
        return true;
    case Qt::Key_F3:
        if (fTextToFind.isEmpty()) {
            if (!fShowAsPopup) Find();
            return true;
        }
        // F3 searches forward and Shift+F3 backward for the text that Search remembered last.
        if (!(shift ? FindPrev(fTextToFind) : FindNext(fTextToFind)))
            ShowMessage(fTextToFind + QStringLiteral(" not found"), {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
        return true;
    default: return false;
    }
}

bool TDataClassesView::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == fGrid && AEvent->type() == QEvent::KeyPress) return GridKey(static_cast<QKeyEvent*>(AEvent));
    if (AWatched == fPopupEdit && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !fReadOnly && !fPopup->isVisible()) {
            SetPopupDroppedDown(true);
            return true;
        }
    }
    // The press is swallowed even when a read-only view refuses to open, so the edit does not
    // react to it either way.
    if (AWatched == fPopupEdit && AEvent->type() == QEvent::MouseButtonPress && !fPopup->isVisible()) {
        SetPopupDroppedDown(true);
        return true;
    }
    // Hooked to the hide event because Qt closes a popup by itself on a click outside, without
    // passing through SetPopupDroppedDown.
    if (AWatched == fPopup && AEvent->type() == QEvent::Hide && OnPopupClose) OnPopupClose(this);
    if (AWatched == fGrid && AEvent->type() == QEvent::FocusIn && fReadOnly && !fCurrentDataClass) fGrid->clearFocus();
    return QWidget::eventFilter(AWatched, AEvent);
}

// ----- search -----

void TDataClassesView::Find() {
    // Created on first use and reused afterwards; FindClose just hides it.
    if (!fFindTextDialog) {
        fFindTextDialog = new TFindTextDialog(this);
        fFindTextDialog->setWindowTitle(QStringLiteral("Pronađi klasu"));
    }
    fFindTextDialog->SetTextFinder(this);
    fFindTextDialog->show();
}

void TDataClassesView::FindClose() {
    if (fFindTextDialog) fFindTextDialog->hide();
}

bool TDataClassesView::Matches(const QString& ACell, const QString& AText) const {
    const Qt::CaseSensitivity sensitivity = fMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // With fWholeWord the entire cell has to equal the text: "Order" matches "Order" but not
    // "Order Item".
    if (fWholeWord) return ACell.compare(AText, sensitivity) == 0;
    return ACell.contains(AText, sensitivity);
}

bool TDataClassesView::Search(const QString& AText, bool AForward) {
    fTextToFind = AText;
    const auto rows = fModel->Rows();
    if (rows.empty()) return false;
    const auto at = std::find(rows.begin(), rows.end(), fModel->NodeOf(fGrid->currentIndex()));
    // The search starts next to the focused row, not on it, so repeated calls move on. With 5
    // rows, forward from row 4 starts at 5 and finds nothing, while backward from row 0 starts at
    // 4. With no class row focused, forward starts at 0 and backward at the last row.
    const int focused = at == rows.end() ? -1 : int(at - rows.begin());
    int from;
    if (AForward)
        from = focused + 1;
    else
        from = focused <= 0 ? int(rows.size()) - 1 : focused - 1;
    std::vector<int> columns;
    for (int column = 0; column < TDataClassesModel::colCount; ++column)
        if (!fGrid->isColumnHidden(column)) columns.push_back(column);
    // Backward also reads the cells from right to left. One hit per row is reported, since the
    // next search begins in another row.
    if (!AForward) std::reverse(columns.begin(), columns.end());
    for (int row = from; row >= 0 && row < int(rows.size()); row += AForward ? 1 : -1)
        for (int column : columns) {
            if (!Matches(fModel->IndexOf(rows[size_t(row)], column).data().toString(), AText)) continue;
            fGrid->clearSelection();
            FocusRow(rows[size_t(row)]);
            // FocusRow opens the groups and goes to the first column; this moves the focus on to
            // the cell that matched.
            fGrid->setCurrentIndex(fModel->IndexOf(rows[size_t(row)], column));
            return true;
        }
    return false;
}

bool TDataClassesView::FindNext(const QString& AText) {
    return Search(AText, true);
}

bool TDataClassesView::FindPrev(const QString& AText) {
    return Search(AText, false);
}

// ----- the record set's events -----

void TDataClassesView::OnRecordsDestroy(TRecords*) {
    // Dropped first so that ClearView does not unsubscribe from a set that is being destroyed.
    fDataClasses = nullptr;
    ClearView();
}

void TDataClassesView::OnRecordsClose(TRecords*) {
    // Just the rows go; the class list and the subscription stay.
    fModel->Clear();
}

void TDataClassesView::OnRecordsAfterInsert(TRecords*, TRecord* ARecord) {
    auto* cls = dynamic_cast<TDataClass*>(ARecord);
    if (!cls) return;
    // A new class joins the list, so that its row can be made current.
    fDataClassList.emplace_back(cls);
    Reload(cls->GetIDText());
    // Reload moves the focus without reporting it, so the selection is set by hand and settled at
    // once, which raises OnSelected for the new class.
    fSelectionFocused = true;
    fSelectionFocusedID = cls->GetIDText();
    DetermineCurrent();
}

void TDataClassesView::OnRecordAfterChange(TRecord* ARecord, int32_t, const QString& AFieldName) {
    if (fInitializing > 0 || fSelecting) return;
    static const QStringList shown = {QStringLiteral("ID"),    QStringLiteral("CAT"),         QStringLiteral("NAME"),
                                      QStringLiteral("LABEL"), QStringLiteral("DESCRIPTION"), QStringLiteral("ICON"),
                                      QStringLiteral("FLAGS")};
    // An empty field name is treated as a change that may concern any column; a field the grid
    // does not depend on causes no work.
    if (!AFieldName.isEmpty() && !shown.contains(AFieldName, Qt::CaseInsensitive)) return;
    auto* cls = dynamic_cast<TDataClass*>(ARecord);
    TDataClassesModel::TNode* row = cls ? fModel->RowByID(cls->GetIDText()) : nullptr;
    if (!row) return;
    const QModelIndex at = fModel->IndexOf(row);
    // A change of category, say from "Sales - Orders" to "Sales - Offers", moves the row to
    // another group and needs a rebuild, with the focus kept by ID. Other changes just repaint the
    // row where it stands.
    if (TDataClassesModel::Groups(cls) != std::make_pair(row->Parent->Parent->Group, row->Parent->Group)) {
        Reload(TDataClassesModel::IDOf(fModel->NodeOf(fGrid->currentIndex())));
        return;
    }
    emit fModel->dataChanged(at, fModel->IndexOf(row, TDataClassesModel::colCount - 1));
}

void TDataClassesView::OnRecordAfterDelete(TRecord* ARecord) {
    auto* cls = dynamic_cast<TDataClass*>(ARecord);
    if (!cls || !fModel->RowByID(cls->GetIDText())) return;
    std::erase_if(fDataClassList, [cls](const TRef<TDataClass>& AEntry) { return AEntry.get() == cls; });
    const TDataClassesModel::TNode* focused = fModel->NodeOf(fGrid->currentIndex());
    // The focused ID is read before the rebuild destroys the node. If the deleted class had the
    // focus, the empty ID focuses the "<No Data Class>" row, or nothing.
    Reload(focused && focused->Class != cls ? TDataClassesModel::IDOf(focused) : QString());
}

void TDataClassesView::OnRecordBeforeCancel(TRecord* ARecord) {
    auto* cls = dynamic_cast<TDataClass*>(ARecord);
    // A new class exists only until the cancel, so it leaves the list and the grid; an existing
    // class keeps its row.
    if (cls && cls->IsNew() && fModel->RowByID(cls->GetIDText())) {
        std::erase_if(fDataClassList, [cls](const TRef<TDataClass>& AEntry) { return AEntry.get() == cls; });
        Reload(QString());
    }
    // Read after the possible reload, since a node taken earlier would be gone. The selection is
    // then settled without delay, so the current class matches the focused row.
    TDataClassesModel::TNode* row = fModel->NodeOf(fGrid->currentIndex());
    SynchronizeSelectionData(row && row->IsClass ? row : nullptr, false);
    fGrid->scrollTo(fGrid->currentIndex());
}
