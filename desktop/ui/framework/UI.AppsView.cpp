// The apps view: the navigation tree of apps with an optional search box on top.
#include "desktop/ui/framework/UI.AppsView.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.UIManager.h"
#include "Client/script/Client.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The -1 matters because 0 is a valid image: the model and the delegate take a negative index as
// no image, while an empty value read as a number would select the first one.
int IndexOfIcon(const TRef<IIcon>& AIcon) {
    return AIcon ? AIcon->IconIndex() : -1;
}

// Uses the user's locale, so both sides of a comparison must go through here; the search compares
// labels, class names and typed text this way.
QString Lower(const QString& AText) {
    return QLocale::system().toLower(AText);
}

// The kinds an app is offered as outside the IDE, and the kinds FindApplication looks at.
bool IsShownKind(TApplication* AApp) {
    const QString kind = AApp->GetKind();
    return kind == u"A" || kind == u"C" || kind == u"W";
}

} // namespace

// ----- TAppsViewModel -----

TAppsViewModel::TAppsViewModel(QObject* AOwner) : QAbstractItemModel(AOwner) {}

TAppsViewModel::~TAppsViewModel() = default;

// A null parent means the top level. The item is appended, so with three children already there
// the new row is 3, and the begin and end calls must enclose the change for the view to follow.
// The model owns the item through its parent's list; the returned pointer stays good until Remove
// or Clear, because a growing list moves only the owning pointers.
TAppsViewItem* TAppsViewModel::Add(TAppsViewItem* AParent, TUINavigationNode* ANode) {
    TAppsViewItem* parent = AParent ? AParent : &fRoot;
    const int row = int(parent->Children.size());
    beginInsertRows(IndexOf(parent), row, row);
    auto item = std::make_unique<TAppsViewItem>();
    item->Node = ANode;
    item->Parent = parent;
    TAppsViewItem* added = item.get();
    parent->Children.push_back(std::move(item));
    endInsertRows();
    return added;
}

// Takes the whole subtree along, since each item owns its children. AItem must be an item made by
// Add, not null, because its Parent is read first.
void TAppsViewModel::Remove(TAppsViewItem* AItem) {
    TAppsViewItem* parent = AItem->Parent;
    auto& list = parent->Children;
    const auto at = std::find_if(list.begin(), list.end(), [AItem](const auto& AChild) { return AChild.get() == AItem; });
    if (at == list.end()) return;
    const int row = int(at - list.begin());
    beginRemoveRows(IndexOf(parent), row, row);
    list.erase(at);
    endRemoveRows();
}

// A reset makes the view drop the indexes it holds, which carry raw item pointers that would
// otherwise outlive their items.
void TAppsViewModel::Clear() {
    beginResetModel();
    fRoot.Children.clear();
    endResetModel();
}

void TAppsViewModel::Updated(TAppsViewItem* AItem) {
    const QModelIndex at = IndexOf(AItem);
    // One index covers the item, as index() answers only for column 0.
    emit dataChanged(at, at);
}

// Searches depth first, a parent before its children, and stops at the first match. The hidden
// root is not offered to the predicate. The predicate must not add or remove items, since the
// lists are being walked; one that returns false throughout serves as a plain visit of the tree.
TAppsViewItem* TAppsViewModel::Find(const std::function<bool(TAppsViewItem*)>& APredicate) {
    std::function<TAppsViewItem*(TAppsViewItem*)> walk = [&](TAppsViewItem* AParent) -> TAppsViewItem* {
        for (const auto& child : AParent->Children) {
            if (APredicate(child.get())) return child.get();
            if (TAppsViewItem* found = walk(child.get())) return found;
        }
        return nullptr;
    };
    return walk(&fRoot);
}

// Null and the hidden root both give the invalid index, which is how Qt names the top level. The
// row is not stored but looked up among the siblings, so it stays right after a removal, at the
// price of a linear search.
QModelIndex TAppsViewModel::IndexOf(TAppsViewItem* AItem) const {
    if (!AItem || AItem == &fRoot) return {};
    const auto& list = AItem->Parent->Children;
    for (size_t row = 0; row < list.size(); ++row)
        if (list[row].get() == AItem) return createIndex(int(row), 0, AItem);
    return {};
}

// The reverse of IndexOf: an invalid index stands for the hidden root, so index() and rowCount()
// need no special case for the top level. NodeOf differs and gives null there.
TAppsViewItem* TAppsViewModel::ItemOf(const QModelIndex& AIndex) const {
    return AIndex.isValid() ? static_cast<TAppsViewItem*>(AIndex.internalPointer()) : const_cast<TAppsViewItem*>(&fRoot);
}

TUINavigationNode* TAppsViewModel::NodeOf(const QModelIndex& AIndex) {
    return AIndex.isValid() ? static_cast<TAppsViewItem*>(AIndex.internalPointer())->Node : nullptr;
}

QModelIndex TAppsViewModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    const TAppsViewItem* parent = ItemOf(AParent);
    if (AColumn != 0 || ARow < 0 || ARow >= int(parent->Children.size())) return {};
    return createIndex(ARow, 0, parent->Children[size_t(ARow)].get());
}

// A top-level item has the hidden root as its Parent, for which IndexOf gives the invalid index Qt
// expects.
QModelIndex TAppsViewModel::parent(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return {};
    return IndexOf(static_cast<TAppsViewItem*>(AIndex.internalPointer())->Parent);
}

int TAppsViewModel::rowCount(const QModelIndex& AParent) const {
    // By Qt's convention only the first column has children.
    if (AParent.column() > 0) return 0;
    return int(ItemOf(AParent)->Children.size());
}

QVariant TAppsViewModel::data(const QModelIndex& AIndex, int ARole) const {
    TUINavigationNode* node = NodeOf(AIndex);
    if (!node) return {};
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::EditRole: return node->Text();
    case Qt::DecorationRole: {
        const int image = IndexOfIcon(node->Icon());
        // An index outside the list gives no decoration instead of asking the list for an image it
        // does not have.
        if (!fIcons || image < 0 || image >= fIcons->Count()) return {};
        return fIcons->Pixmap(image);
    }
    case ImageIndexRole: return IndexOfIcon(node->Icon());
    case OverlayIndexRole: return IndexOfIcon(node->OverlayIcon());
    case StateIndexRole: return IndexOfIcon(node->StateIcon());
    default: return {};
    }
}

Qt::ItemFlags TAppsViewModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TUINavigationNode* node = NodeOf(AIndex);
    // Only a file of an app can be renamed, and not the app's main file. setData relies on this
    // test before it uses the node's file and app.
    if (node->App() && node->File() && node->File() != node->App()->Main()) flags |= Qt::ItemIsEditable;
    return flags;
}

bool TAppsViewModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    TUINavigationNode* node = NodeOf(AIndex);
    // An invalid index ends here too, because flags() gives it no flags, so the null node is not
    // used.
    if (ARole != Qt::EditRole || !(flags(AIndex) & Qt::ItemIsEditable)) return false;
    const QString name = AValue.toString();
    TDocumentFile* file = node->File();
    TDocumentFile* main = node->App()->Main();
    // A file may not take the name of the app's main file, and case does not count: with a main
    // file "Main", the name "main" is refused without a message.
    if (main && name.compare(main->GetName(), Qt::CaseInsensitive) == 0) return false;
    try {
        // The file is renamed first; the node's text and icon follow only when that did not throw,
        // so the label and the file keep the same name.
        file->SetName(name);
    } catch (const std::exception& error) {
        // The label stays the file's name. The user is shown the refusal once the edit has ended:
        // a box opened while the editor commits would take its focus and commit it again.
        const QString message = QString::fromUtf8(error.what());
        QMetaObject::invokeMethod(
            this,
            [message] {
                ShowMessage(message, {UIResources::Text(UIResources::TUIText::OK)}, IDI_ERROR, 0, QString());
            },
            Qt::QueuedConnection);
        return false;
    }
    node->Text(name);
    node->Icon(static_cast<IIcon*>(file->GetIcon()));
    return true;
}

// ----- TAppsViewDelegate -----

void TAppsViewDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    if (!fIcons) return;
    const int overlay = AIndex.data(TAppsViewModel::OverlayIndexRole).toInt();
    const int state = AIndex.data(TAppsViewModel::StateIndexRole).toInt();
    if (overlay < 0 && state < 0) return;
    QStyleOptionViewItem option = AOption;
    // The option passed in does not yet hold this item's text; initStyleOption fills it from the
    // model, and both the text rectangle and the text width below need it.
    initStyleOption(&option, AIndex);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The rectangle of the text alone: the item's text area starts a margin before the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect text(area.left(), area.top(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin,
                     area.height());
    const auto draw = [&](int AImage, int AX) {
        if (AImage < 0 || AImage >= fIcons->Count()) return;
        APainter->drawPixmap(AX, text.top(), fIcons->Pixmap(AImage));
    };
    // The overlay ends where the text area begins, and the state image follows the text. With a
    // text area at 20, a margin of 3, text 50 wide and images 16 wide, the rectangle covers 20 to
    // 75, so the overlay goes to 4 and the state image to 78.
    draw(overlay, text.left() - fIcons->Size().width());
    draw(state, text.right() + 3);
}

// ----- TAppsView_TreeView -----

TAppsView_TreeView::TAppsView_TreeView(QWidget* AParent) : QTreeView(AParent), fModel(new TAppsViewModel(this)) {
    setModel(fModel);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    // No gesture starts an edit by itself; keyPressEvent opens the editor on F2 after checking the
    // flags.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // Makes Qt emit customContextMenuRequested, which TAppsView answers in TreeContextPopup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Moves without a button held are passed on too.
    viewport()->setMouseTracking(true);
}

// Null for a node that has no item, such as the navigation root when it is not shown. Add takes
// that null as the top level, so OnNodeAdd can pass the result straight on.
TAppsViewItem* TAppsView_TreeView::GetNode(TUINavigationNode* ANode) const {
    if (!ANode) return nullptr;
    return fModel->Find([ANode](TAppsViewItem* AItem) { return AItem->Node == ANode; });
}

// Finds the first item with this app in depth-first order, so an app's node is found before file
// nodes below it that carry the same app.
TAppsViewItem* TAppsView_TreeView::GetNode(TApplication* AApp) const {
    if (!AApp) return nullptr;
    return fModel->Find([AApp](TAppsViewItem* AItem) { return AItem->Node && AItem->Node->App() == AApp; });
}

TAppsViewItem* TAppsView_TreeView::Selected() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : fModel->ItemOf(selected.first());
}

// With null, or an item not in the tree, nothing stays selected. The selection and the current
// index are separate states in Qt, so both are cleared.
void TAppsView_TreeView::Select(TAppsViewItem* AItem) {
    const QModelIndex at = fModel->IndexOf(AItem);
    if (at.isValid())
        setCurrentIndex(at);
    else {
        clearSelection();
        setCurrentIndex({});
    }
}

void TAppsView_TreeView::keyPressEvent(QKeyEvent* AEvent) {
    int key = AEvent->key();
    // The key goes out by reference: a handler that sets it to 0 swallows the key. Other changes
    // have no effect, because the code below reads the event again. The handler must therefore run
    // directly, not queued.
    emit KeyDown(key, AEvent->modifiers());
    if (key == 0) {
        AEvent->accept();
        return;
    }
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes the same path as a double click and so activates the selected node.
        emit DblClicked();
        AEvent->accept();
        return;
    case Qt::Key_F2:
        if (TAppsViewItem* item = Selected()) {
            const QModelIndex at = fModel->IndexOf(item);
            if (fModel->flags(at) & Qt::ItemIsEditable) edit(at);
            // F2 on a selected item is used up even when the item cannot be edited.
            AEvent->accept();
            return;
        }
        break;
    default: break;
    }
    QTreeView::keyPressEvent(AEvent);
}

// Activates without toggling the node: expanding on a double click is off.
void TAppsView_TreeView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    QTreeView::mouseDoubleClickEvent(AEvent);
    emit DblClicked();
}

// The base class runs first, so the selection has already moved when MouseDown is emitted; the
// release and move handlers keep the same order.
void TAppsView_TreeView::mousePressEvent(QMouseEvent* AEvent) {
    QTreeView::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton) fLeftPressed = true;
    emit MouseDown(AEvent->button(), AEvent->modifiers(), AEvent->position().toPoint());
}

void TAppsView_TreeView::mouseReleaseEvent(QMouseEvent* AEvent) {
    QTreeView::mouseReleaseEvent(AEvent);
    const QPoint at = AEvent->position().toPoint();
    emit MouseUp(AEvent->button(), AEvent->modifiers(), at);
    if (AEvent->button() != Qt::LeftButton) return;
    // A click needs the left press and the release both here, with the release inside the
    // viewport. The second press of a double click on the same item arrives as a double-click
    // event and does not set fLeftPressed, so its release emits no second Clicked.
    const bool click = fLeftPressed && viewport()->rect().contains(at);
    fLeftPressed = false;
    if (click) emit Clicked();
}

void TAppsView_TreeView::mouseMoveEvent(QMouseEvent* AEvent) {
    QTreeView::mouseMoveEvent(AEvent);
    emit MouseMove(AEvent->buttons(), AEvent->modifiers(), AEvent->position().toPoint());
}

// ----- TAppsView_SearchComboBox -----

TAppsView_SearchComboBox::TAppsView_SearchComboBox(QWidget* AParent) : QComboBox(AParent) {
    setEditable(true);
    // The built-in completer would compete with SelectItem, which completes the text itself.
    setCompleter(nullptr);
    // Keeps the box from adding typed text as an item, which would break the match between item
    // rows and fFiltered.
    setInsertPolicy(QComboBox::NoInsert);
}

// Rebuilds the list for AFilter while text, caret and selection stay as the user had them. Each
// app in fFiltered gives exactly one item in the same order, so an item's row is also its index in
// fFiltered; the Enter key depends on this.
void TAppsView_SearchComboBox::FilterItems(const QString& AFilter) {
    if (!OnFilter) return;
    // Clearing the items of an editable box clears its text: the typed text stays.
    const QString text = currentText();
    QLineEdit* edit = lineEdit();
    // selectionStart is -1 when nothing is selected; the caret is kept then, with a length of 0.
    const int start = edit->selectionStart() < 0 ? edit->cursorPosition() : edit->selectionStart();
    const int length = edit->selectedText().length();
    {
        // Without the blocker, listeners would see the box's index and text change while the list
        // is being rebuilt.
        const QSignalBlocker quiet(this);
        clear();
        fFiltered.clear();
        OnFilter(this, AFilter, fFiltered);
        const QString filter = Lower(AFilter);
        for (const TRef<TApplication>& app : fFiltered) {
            const QString label = app->GetLabel();
            if (Lower(label).contains(filter))
                addItem(label);
            else
                addItem(app->GetAppClassName() + QStringLiteral(" (") + label + u')');
        }
        // The first item added to an empty box becomes current and replaces the text, so the index
        // is reset first and the text put back after it.
        setCurrentIndex(-1);
        setEditText(text);
    }
    edit->setSelection(start, length);
}

// Takes the first item that contains the text anywhere and selects what follows the match, so the
// next key replaces the completion. Typing "rep" with the item "Stock Report" matches at 6 and
// selects from 9 the last three letters, "ort". Returns false when nothing matches, leaving the
// text as it was.
bool TAppsView_SearchComboBox::SelectItem(const QString& AText) {
    if (AText.isEmpty()) {
        setCurrentIndex(-1);
        return false;
    }
    const QString text = Lower(AText);
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        const int at = Lower(item).indexOf(text);
        if (at < 0) continue;
        setCurrentIndex(i);
        setEditText(item);
        const int from = at + int(AText.length());
        lineEdit()->setSelection(from, int(item.length()) - from);
        return true;
    }
    return false;
}

// fFilter holds what the user typed, while the edit may show a longer completed item; the list is
// filtered by fFilter. Each key below either keeps the two in step or clears fFilter to start a
// new search.
void TAppsView_SearchComboBox::keyPressEvent(QKeyEvent* AEvent) {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? start + int(edit->selectedText().length()) : start;
    switch (AEvent->key()) {
    case Qt::Key_Backspace:
        // Backspace on a selection removes only that part, usually the completed tail, so fFilter
        // stays: "Stock Report" with "ort" selected becomes "Stock Rep". Resetting the index
        // clears the text, hence the rest is set afterwards.
        if (end > start) {
            const QString rest = text.left(start) + text.mid(end);
            setCurrentIndex(-1);
            setEditText(rest);
            edit->setCursorPosition(start);
            AEvent->accept();
        } else {
            // Worked out before the base class deletes the character: "Stock Rep" with the caret
            // at the end makes the filter "Stock Re". At position 0 there is nothing to drop and
            // the filter becomes empty.
            if (!fFilter.isEmpty()) fFilter = text.left(start).chopped(start > 0 ? 1 : 0);
            QComboBox::keyPressEvent(AEvent);
        }
        if (edit->text().isEmpty()) fFilter.clear();
        return;
    case Qt::Key_Tab:
        fFilter.clear();
        QComboBox::keyPressEvent(AEvent);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // While the list is open, Enter belongs to it and picks the highlighted item.
        if (view()->isVisible()) break;
        // The index is -1 when no item was matched; Enter then activates nothing but still empties
        // the box.
        if (OnActivate && currentIndex() >= 0 && currentIndex() < int(fFiltered.size()))
            OnActivate(this, fFiltered[size_t(currentIndex())].get());
        clear();
        fFiltered.clear();
        fFilter.clear();
        clearEditText();
        AEvent->accept();
        return;
    case Qt::Key_Escape:
        fFilter.clear();
        break;
    default: {
        const QString typed = AEvent->text();
        // Arrows, function keys and other keys without printable text go to the base class and
        // leave the filter alone.
        if (typed.isEmpty() || !typed.at(0).isPrint()) break;
        // Typing over a fully selected text starts a new search instead of extending the old
        // filter.
        if (start == 0 && end == text.length() && !text.isEmpty()) {
            fFilter.clear();
            setEditText(QString());
        }
        fFilter += typed;
        FilterItems(fFilter);
        // On a match SelectItem has already put the typed character into the text, so passing the
        // key on would insert it twice. Without a match the base class inserts it.
        if (SelectItem(fFilter)) {
            AEvent->accept();
            return;
        }
        break;
    }
    }
    QComboBox::keyPressEvent(AEvent);
}

// ----- TAppsView -----

TAppsView::TAppsView(QWidget* AParent)
    : QWidget(AParent), fSearchComboPanel(new TVisualPanel(this)), fSearchCombo(new TAppsView_SearchComboBox(fSearchComboPanel)),
      fTreePanel(new TVisualPanel(this)), fTree(new TAppsView_TreeView(fTreePanel)), fContextMenu(new QMenu(fTree)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    fSearchComboPanel->setFixedHeight(22);
    fSearchComboPanel->SetParentColor(false);
    fSearchComboPanel->SetColor(TStyleColors::Window);
    auto* searchLayout = new QVBoxLayout(fSearchComboPanel);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(fSearchCombo);
    // Hidden until OnShowSearchBox asks for it.
    fSearchComboPanel->hide();
    layout->addWidget(fSearchComboPanel);

    fTreePanel->SetShowBorder(true);
    fTreePanel->SetParentColor(false);
    fTreePanel->SetColor(TStyleColors::Window);
    auto* treeLayout = new QVBoxLayout(fTreePanel);
    treeLayout->setContentsMargins(1, 1, 1, 1);
    treeLayout->addWidget(fTree);
    layout->addWidget(fTreePanel, 1);

    auto* delegate = new TAppsViewDelegate(fTree);
    fTree->setItemDelegate(delegate);

    connect(fTree, &TAppsView_TreeView::DblClicked, this, [this] {
        // Handlers of DblClicked run after the node has been activated. Without a selection only
        // the signal goes out.
        if (TAppsViewItem* item = fTree->Selected()) ActivateNode(item->Node);
        emit DblClicked();
    });
    connect(fTree, &TAppsView_TreeView::Clicked, this, &TAppsView::Clicked);
    // AKey stays a reference all the way, so a handler outside the view can set it to 0 and the
    // tree will drop the key.
    connect(fTree, &TAppsView_TreeView::KeyDown, this, [this](int& AKey, Qt::KeyboardModifiers AShift) { emit KeyDown(AKey, AShift); });
    // The tree reports positions in its viewport; listeners of this view get them in the view's
    // own coordinates.
    const auto inView = [this](const QPoint& APos) { return fTree->viewport()->mapTo(this, APos); };
    connect(fTree, &TAppsView_TreeView::MouseDown, this,
            [this, inView](Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos) {
                emit MouseDown(AButton, AShift, inView(APos));
            });
    connect(fTree, &TAppsView_TreeView::MouseUp, this,
            [this, inView](Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos) {
                emit MouseUp(AButton, AShift, inView(APos));
            });
    connect(fTree, &TAppsView_TreeView::MouseMove, this,
            [this, inView](Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, const QPoint& APos) {
                emit MouseMove(AButtons, AShift, inView(APos));
            });
    connect(fTree, &QTreeView::expanded, this, &TAppsView::TreeExpanded);
    connect(fTree, &QWidget::customContextMenuRequested, this, &TAppsView::TreeContextPopup);
    // OnSelect gets null when the selection becomes empty. It is read at the time of the change,
    // so it may be set after construction.
    connect(fTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!OnSelect) return;
        TAppsViewItem* item = fTree->Selected();
        OnSelect(this, item ? item->Node : nullptr);
    });
    fSearchCombo->OnFilter = [this](TAppsView_SearchComboBox*, const QString& AFilter,
                                    std::vector<TRef<TApplication>>& AApps) { SearchComboFilter(AFilter, AApps); };
    fSearchCombo->OnActivate = [this](TAppsView_SearchComboBox*, TApplication* AApp) { SearchComboActivate(AApp); };
}

TAppsView::~TAppsView() {
    // The tree's items point at the nodes held here, which go before the tree.
    fTree->Model()->Clear();
    // Detaches only if this view is still the navigation host; when another host has taken over,
    // its connection is left alone.
    if (fClient && fClient->GetUIManager() && fClient->GetUIManager()->NavigationHost() == this)
        fClient->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(nullptr));
}

// Starts over for a client, or empties the view for null. The model is cleared before
// fRootAppNodes lets its nodes go, because items keep plain pointers to them. Apps added by
// AddRootApps are dropped and must be added again. The IDE flag and the filter have to be set
// beforehand, as Load reads both.
void TAppsView::Initialize(TYRClient* AClient) {
    fContextMenuCommands.clear();
    fClient = AClient;
    fTree->Model()->Clear();
    fRootAppNodes.clear();
    fRootApps = nullptr;
    if (!fClient) {
        fNavigation = nullptr;
        return;
    }
    fNavigation = fClient->GetUIManager()->Navigation();
    // Outside developer mode the selection shows only while the tree has the focus.
    QPalette palette = fTree->palette();
    // Colours come from the application's palette rather than the tree's own, which an earlier
    // call may have changed, so switching between clients gives the right result each time.
    const QPalette normal = QApplication::palette(fTree);
    // In developer mode an unfocused tree keeps the active highlight; otherwise highlight and text
    // take the plain background and text colours, which makes the selection disappear.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     fClient->GetIsDeveloperMode() ? normal.color(QPalette::Active, QPalette::Highlight)
                                                   : normal.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     fClient->GetIsDeveloperMode() ? normal.color(QPalette::Active, QPalette::HighlightedText)
                                                   : normal.color(QPalette::Inactive, QPalette::Text));
    fTree->setPalette(palette);
    // The root node gets an item of its own only in the IDE; elsewhere its children form the top
    // level.
    Load(nullptr, fNavigation->Root(), fIsIDE);
}

// Adds ANode and everything below it. With AAdd false the node gets no item and its children go
// under AParent instead. An app the filter refuses is left out together with its whole subtree;
// nodes without an app pass the filter.
void TAppsView::Load(TAppsViewItem* AParent, TUINavigationNode* ANode, bool AAdd) {
    if (!ANode) return;
    if (fFilter && ANode->App() && !fFilter(ANode->App())) return;
    TAppsViewItem* item = AParent;
    if (AAdd) item = fTree->Model()->Add(AParent, ANode);
    TUINavigationNodes* children = ANode->Nodes();
    for (int32_t i = 0; i < children->Count(); ++i) Load(item, children->Get(i), true);
}

// Adds the session's top-level apps that the navigation tree does not list yet. Must follow
// Initialize, which sets the client and navigation and clears what was added here. Skipped are
// apps with a parent app, kinds not shown outside the IDE, apps the filter refuses and those
// already in the tree.
void TAppsView::AddRootApps() {
    if (!fClient || !fNavigation) return;
    fRootApps = TRef<TApplications>(new TApplications(fClient->Session()));
    fRootApps->Open();
    for (int32_t i = 0; i < fRootApps->Count(); ++i) {
        TApplication* app = fRootApps->Get(i);
        if (app->GetParentApp() || !IsShownKind(app) || (fFilter && !fFilter(app))) continue;
        const QString name = app->GetName();
        // Compared by name, so an app counts as listed even when the tree holds a different object
        // for it. Items added in this loop are found too, so a repeated name is added once.
        const bool listed = fTree->Model()->Find([&](TAppsViewItem* AItem) {
            return AItem->Node && AItem->Node->App() && AItem->Node->App()->GetName() == name;
        });
        if (listed) continue;
        TRef<TUINavigationNode> node(new TUINavigationNode(fNavigation, nullptr));
        node->App(app, false);
        fTree->Model()->Add(nullptr, node.get());
        // The item has only a plain pointer to the node; this list holds the reference that keeps
        // the node alive.
        fRootAppNodes.push_back(node);
    }
}

// Rebuilds the tree at once when there is a client, which also drops apps added by AddRootApps.
// Without one the filter is only stored for the next Initialize.
void TAppsView::Filter(TAppsFilter AFilter) {
    fFilter = std::move(AFilter);
    if (fClient) Initialize(fClient);
}

// Locks nest: only the first turns painting off and only the last unlock turns it on. After two
// locks and one unlock the counter is 1 and the tree stays frozen.
void TAppsView::UILock() {
    if (++fUILockCounter == 1) fTree->setUpdatesEnabled(false);
}

void TAppsView::UIUnlock() {
    // An unlock without a lock is ignored; a negative counter would make the next lock fail to
    // turn painting off.
    if (fUILockCounter <= 0) return;
    if (--fUILockCounter == 0) fTree->setUpdatesEnabled(true);
}

void TAppsView::ActivateNode(TUINavigationNode* ANode) {
    if (OnActivate) OnActivate(this, ANode);
}

void TAppsView::ShowSearchBox(bool AShow) {
    // Changes only the navigation's setting; the panel itself is shown or hidden in
    // OnShowSearchBox.
    if (fNavigation) fNavigation->ShowSearchBox(AShow);
}

bool TAppsView::ShowSearchBox() const {
    return fNavigation && fNavigation->ShowSearchBox();
}

// Null when nothing is selected or the selected node has no app. For a file node it is the app the
// node belongs to.
TApplication* TAppsView::FocusedApplication() {
    TUINavigationNode* node = OnGetFocused();
    return node ? node->App() : nullptr;
}

// Leaves the selection as it is when the app is not in the tree or is of a kind not shown outside
// the IDE.
void TAppsView::FindApplication(TApplication* AApp) {
    TAppsViewItem* item = fTree->Model()->Find([AApp](TAppsViewItem* AItem) {
        TApplication* app = AItem->Node ? AItem->Node->App() : nullptr;
        return app && IsShownKind(app) && app == AApp;
    });
    if (item) fTree->Select(item);
}

void TAppsView::FindApplication(const QString& AAppName) {
    TAppsViewItem* item = fTree->Model()->Find([&AAppName](TAppsViewItem* AItem) {
        TApplication* app = AItem->Node ? AItem->Node->App() : nullptr;
        // The name must match exactly, case included.
        return app && IsShownKind(app) && app->GetName() == AAppName;
    });
    if (item) fTree->Select(item);
}

// The list goes to three users: the model for the node icons, the delegate for overlays and state
// images, and this view for menu icons. Null turns the images off and leaves the icon size as it
// was. The cast relies on the delegate set in the constructor.
void TAppsView::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
    fTree->Model()->SetIcons(AIcons);
    static_cast<TAppsViewDelegate*>(fTree->itemDelegate())->SetIcons(AIcons);
    if (AIcons) fTree->setIconSize(AIcons->Size());
    fTree->viewport()->update();
}

// ----- IUINavigationEvents -----

void TAppsView::OnNodeAdd(TUINavigationNode* AParent, TUINavigationNode* ANode) {
    if (!ANode) return;
    // A parent without an item, such as the root outside the IDE, puts the new node at the top
    // level.
    fTree->Model()->Add(fTree->GetNode(AParent), ANode);
}

void TAppsView::OnNodeUpdate(TUINavigationNode* ANode) {
    TAppsViewItem* item = fTree->GetNode(ANode);
    if (!item) return;
    fTree->Model()->Updated(item);
    fTree->viewport()->update();
}

void TAppsView::OnNodeDelete(TUINavigationNode*, TUINavigationNode* ANode) {
    // The parent argument is not needed, since the item knows its own parent. Items below it go as
    // well.
    if (TAppsViewItem* item = fTree->GetNode(ANode)) fTree->Model()->Remove(item);
}

void TAppsView::OnNodeExpand(TUINavigationNode* ANode, bool AExpand, bool ARecursive) {
    // Expanding in the tree emits a signal that leads to TreeExpanded, and expanding a node there
    // may call back here. The shared flag stops the circle from either side.
    if (fNavigationNodeExpanding) return;
    fNavigationNodeExpanding = true;
    // Handled apart from other nodes because the root has no item outside the IDE, so GetNode
    // would find nothing to expand.
    if (ANode && ANode->IsRoot() && ARecursive) {
        if (AExpand)
            fTree->expandAll();
        else
            fTree->collapseAll();
    } else if (TAppsViewItem* item = fTree->GetNode(ANode)) {
        const QModelIndex at = fTree->Model()->IndexOf(item);
        if (AExpand && ARecursive)
            fTree->expandRecursively(at);
        else if (AExpand)
            fTree->expand(at);
        else {
            std::function<void(TAppsViewItem*)> collapse = [&](TAppsViewItem* AItem) {
                // Children are collapsed before their parent, so opening the parent later shows
                // them closed.
                if (ARecursive)
                    for (const auto& child : AItem->Children) collapse(child.get());
                fTree->collapse(fTree->Model()->IndexOf(AItem));
            };
            collapse(item);
        }
    }
    fNavigationNodeExpanding = false;
}

bool TAppsView::OnGetNodeExpanded(TUINavigationNode* ANode) {
    TAppsViewItem* item = fTree->GetNode(ANode);
    return item && fTree->isExpanded(fTree->Model()->IndexOf(item));
}

void TAppsView::OnShowSearchBox(TUINavigation*, bool AValue) {
    // The focus moves before the panel hides; otherwise Qt would pass it to whatever widget comes
    // next in the tab order.
    if (!AValue && fSearchCombo->hasFocus()) fTree->setFocus();
    fSearchComboPanel->setVisible(AValue);
}

TUINavigationNode* TAppsView::OnGetFocused() {
    TAppsViewItem* item = fTree->Selected();
    return item ? item->Node : nullptr;
}

void TAppsView::OnSetFocused(TUINavigationNode* ANode) {
    // A node without an item leaves the present selection alone.
    if (TAppsViewItem* item = fTree->GetNode(ANode)) fTree->Select(item);
}

void TAppsView::OnSetSource(TApplications* ASource) {
    if (OnSource) OnSource(this, ASource);
}

// ----- expanding, menus and search -----

void TAppsView::TreeExpanded(const QModelIndex& AIndex) {
    if (fNavigationNodeExpanding) return;
    TUINavigationNode* node = TAppsViewModel::NodeOf(AIndex);
    if (!node) return;
    // Set while the node expands, so that a request coming back through OnNodeExpand is ignored.
    fNavigationNodeExpanding = true;
    fTree->setUpdatesEnabled(false);
    if (!node->Expanded()) node->Expand(false, false);
    // Painting returns to what the lock counter says, not simply to on: inside a UILock the tree
    // stays frozen.
    fTree->setUpdatesEnabled(fUILockCounter == 0);
    fNavigationNodeExpanding = false;
}

// The fallback fits TreeContextPopup, which clears the selection on a click beside the items and
// builds the menu for the root.
TUINavigationNode* TAppsView::SelectedOrRoot() {
    TAppsViewItem* item = fTree->Selected();
    if (item) return item->Node;
    return fNavigation ? fNavigation->Root() : nullptr;
}

// Joins the root's commands with the node's own, root first. Each set is fetched under its own
// try, so an error in one is recorded and the other still appears. Needs fNavigation to be set.
TCommandArray TAppsView::CollectContextMenuCommands(TUINavigationNode* ANode) {
    TCommandArray root;
    TUINavigationNode* rootNode = fNavigation->Root();
    try {
        root = rootNode->ContextMenu();
    } catch (const std::exception& error) {
        AddError(error);
        root.clear();
    }
    // For the root both sets are the same, so joining them would list each command twice.
    if (ANode == rootNode) return root;
    TCommandArray own;
    try {
        own = ANode->ContextMenu();
    } catch (const std::exception& error) {
        AddError(error);
        own.clear();
    }
    if (root.empty()) return own;
    // An empty reference marks the border, and AddMenuItem draws it as a separator: two root
    // commands and three own ones give six entries.
    root.emplace_back();
    root.insert(root.end(), own.begin(), own.end());
    return root;
}

// Three shapes come out of one command tree. Null gives a separator; a command without a label
// gives a separator followed by its children in the same menu; a labelled one becomes a submenu
// when it has children, else an action that runs it. An invisible command is left out with all its
// children.
void TAppsView::AddMenuItem(QMenu* AParent, ICommand* ACommand) {
    if (ACommand && !ACommand->IsVisible()) return;
    if (!ACommand || ACommand->Label().isEmpty()) {
        AParent->addSeparator();
        if (!ACommand) return;
    }
    const TCommandArray children = ACommand->Commands();
    if (ACommand->Label().isEmpty()) {
        for (const TRef<ICommand>& child : children) AddMenuItem(AParent, child.get());
        return;
    }
    QAction* action;
    if (!children.empty()) {
        QMenu* sub = AParent->addMenu(ACommand->Label());
        // The submenu's own action stands for the command, so the enabled state, check mark and
        // icon set below apply to submenus as well.
        action = sub->menuAction();
        for (const TRef<ICommand>& child : children) AddMenuItem(sub, child.get());
    } else {
        action = AParent->addAction(ACommand->Label());
        connect(action, &QAction::triggered, this, [this, ACommand] { TreeContextClick(ACommand); });
    }
    action->setEnabled(ACommand->IsEnabled());
    // Only checked commands are made checkable, so an unchecked one looks like a plain entry.
    if (ACommand->IsChecked()) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    action->setData(QVariant::fromValue(quintptr(ACommand)));
    const TRef<IIcon> icon = ACommand->Icon();
    if (icon && fIcons && icon->IconIndex() >= 0 && icon->IconIndex() < fIcons->Count())
        action->setIcon(fIcons->Pixmap(icon->IconIndex()));
}

void TAppsView::TreeContextPopup(const QPoint& APos) {
    // With the own menu switched off, the request goes to whoever listens to ContextPopup.
    if (!fEnableContextMenu) {
        emit ContextPopup(APos);
        return;
    }
    if (!fNavigation) return;
    const QModelIndex at = fTree->indexAt(APos);
    TUINavigationNode* node;
    if (at.isValid()) {
        // Selects the node under the mouse first, because TreeContextClick later works from the
        // selection, not from the click position.
        fTree->setCurrentIndex(at);
        node = TAppsViewModel::NodeOf(at);
    } else {
        fTree->clearSelection();
        fTree->setCurrentIndex({});
        node = fNavigation->Root();
    }
    if (!node || !node->App()) return;
    // The old actions hold plain pointers to the old commands, so they go before the command list
    // is replaced.
    fContextMenu->clear();
    // Kept in a member because popup returns at once, while the menu's actions still point at
    // these commands.
    fContextMenuCommands = CollectContextMenuCommands(node);
    for (const TRef<ICommand>& command : fContextMenuCommands) AddMenuItem(fContextMenu, command.get());
    fContextMenu->popup(fTree->viewport()->mapToGlobal(APos));
}

void TAppsView::TreeContextClick(ICommand* ACommand) {
    TUINavigationNode* node = SelectedOrRoot();
    if (!node || !node->App()) return;
    const TCommandArray held = CollectContextMenuCommands(node);
    // The enabled state is asked again, as it may have changed since the menu was built.
    if (ACommand && ACommand->IsEnabled()) ACommand->Execute([] {}, [](TErrorData*) {});
}

// Searches only the apps present in the tree, by label or class name. Two characters or fewer give
// no result: "in" finds nothing, "inv" searches.
void TAppsView::SearchComboFilter(const QString& AFilter, std::vector<TRef<TApplication>>& AApps) {
    if (AFilter.length() <= 2) return;
    const QString filter = Lower(AFilter);
    // The predicate returns false each time, which makes Find visit every item; matches are
    // collected on the side in tree order.
    fTree->Model()->Find([&](TAppsViewItem* AItem) {
        TUINavigationNode* node = AItem->Node;
        TApplication* app = node ? node->App() : nullptr;
        // File nodes are skipped, so an app is offered through its own node and not once more for
        // each of its files.
        if (!app || node->File() || (!fIsIDE && !IsShownKind(app))) return false;
        if (Lower(app->GetLabel()).contains(filter) || Lower(app->GetAppClassName()).contains(filter))
            AApps.emplace_back(app);
        return false;
    });
}

void TAppsView::SearchComboActivate(TApplication* AApp) {
    if (!fTree->GetNode(AApp)) return;
    // After the key that asked for it.
    QMetaObject::invokeMethod(
        this,
        [this, app = TRef<TApplication>(AApp)] {
            TAppsViewItem* item = fTree->GetNode(app.get());
            if (!item) return;
            fTree->Select(item);
            ActivateNode(item->Node);
        },
        Qt::QueuedConnection);
}

// ----- TAppsDialog -----

TAppsDialog::TAppsDialog(QWidget* AParent) : TSelectForm(AParent, QStringLiteral("Apps")), AppsView(new TAppsView(this)) {
    setWindowTitle(QStringLiteral("Choose Application..."));
    resize(380, 595);
    // Must come before Initialize, which decides from this flag whether the root gets an item.
    AppsView->SetIsIDE(false);
    AppsView->SetEnableContextMenu(false);
    SetContent(AppsView);
    // Goes through the OK button, so a double click, Enter and the button all end in done() with
    // its check.
    AppsView->OnActivate = [this](TAppsView*, TUINavigationNode*) { btnOK->click(); };
}

// The order of the calls matters: the filter is stored before Initialize loads the tree,
// AddRootApps adds to what is loaded, and FindApplication comes after both so that it can find any
// app listed. An empty reference is returned when the user cancels.
TRef<IApplication> TAppsDialog::Select(TYRClient* AClient, TIconsImageList* AIcons, const QString& ASelectAppName,
                                       TAppsFilter AFilter, TAppsFilter AOnSelect) {
    TAppsDialog dialog(QApplication::activeWindow());
    dialog.OnSelect = std::move(AOnSelect);
    dialog.AppsView->Filter(std::move(AFilter));
    dialog.AppsView->Initialize(AClient);
    dialog.AppsView->AddRootApps();
    dialog.AppsView->SetIcons(AIcons);
    dialog.AppsView->FindApplication(ASelectAppName);
    if (dialog.exec() != QDialog::Accepted) return {};
    // The reference is taken while the dialog still exists; its view and the app list it holds go
    // when this function returns.
    return TRef<IApplication>(dialog.AppsView->FocusedApplication());
}

// OnSelect can refuse an accepted choice, and the dialog then stays open; it is not asked on
// cancel. It may be handed null when no app is selected. The bounds are stored in either case,
// even after a refusal.
void TAppsDialog::done(int AResult) {
    const bool allowed = AResult != QDialog::Accepted || !OnSelect || OnSelect(AppsView->FocusedApplication());
    StoreBounds();
    if (allowed) TSelectForm::done(AResult);
}
