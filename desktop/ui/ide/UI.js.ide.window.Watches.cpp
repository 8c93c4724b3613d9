// The IDE window's watches: the scopes of the paused frame and the user's expressions, evaluated
// on the innermost frame, expanded into their properties, mirrored by the watch tree, edited
// through its menu and keys, and kept in the debugger folder's "watches" file.
#include "desktop/ui/ide/UI.js.ide.window.h"

#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <set>

using namespace DebuggerMessages;
using namespace DebuggerJson;

namespace {

// Each entry goes through request, answer and redraw: an expression or object id is sent under a
// message id, the answer fills the entry, and the tree is matched to the entries again, reusing
// nodes. Two flags steer the children: one says that the entry is open, the other that its
// properties were fetched. Opening requests them if they were not fetched, closing clears both
// flags. A counter above zero marks changes to the tree made by code, which the expand and
// collapse handlers ignore. Fixed entries belong to the paused frame; the others are the user's,
// to be edited, saved and loaded.
bool IsTypeOf(const TWatchExpression* AEntry, const char* AType) {
    return AEntry->type.compare(QLatin1String(AType), Qt::CaseInsensitive) == 0;
}

bool Expandable(const TWatchExpression* AEntry) {
    // An accessor is of type "property": it opens like an object, to show what its getter returns.
    return IsTypeOf(AEntry, "object") || IsTypeOf(AEntry, "property");
}

bool IsPlaceholder(const QTreeWidgetItem* AItem) {
    const auto* node = dynamic_cast<const TWatchTreeNode*>(AItem);
    // A node without an entry is the "..." child; an item of another class counts as one too.
    return !node || !node->Entry;
}

TWatchExpression* EntryOf(QTreeWidgetItem* AItem) {
    auto* node = dynamic_cast<TWatchTreeNode*>(AItem);
    return node ? node->Entry.get() : nullptr;
}

QTreeWidgetItem* NewPlaceholder() {
    // Its sole use is to be a child: the tree draws an expand arrow just for a node that has one,
    // and the real properties are not known yet.
    auto* placeholder = new TWatchTreeNode(nullptr);
    placeholder->setText(0, QStringLiteral("..."));
    return placeholder;
}

// An evaluation's remote object into the entry: its id, type and shown value.
void TakeRemoteObject(TWatchExpression* AEntry, const TValue& AResult) {
    AEntry->objectId = Text(AResult, "objectId");
    AEntry->type = Text(AResult, "type");
    bool any = true;
    // The first member present wins. A number 5 has a value and shows "5"; an object without one
    // shows its description, then its class name, then its bare type.
    if (Member(AResult, "value"))
        AEntry->value = ValueText(AResult, "value");
    else if (Member(AResult, "description"))
        AEntry->value = ValueText(AResult, "description");
    else if (Member(AResult, "className"))
        AEntry->value = ValueText(AResult, "className");
    else if (Member(AResult, "type"))
        AEntry->value = ValueText(AResult, "type");
    else
        any = false;
    // An answer with nothing but an object id still becomes an object, so that it can be opened.
    if (!any && !AEntry->objectId.isEmpty() && AEntry->type.isEmpty()) AEntry->type = QStringLiteral("object");
}

} // namespace

QString TIDEWindow::WatchesFileName() {
    return Environment().fDebuggerDataDir + QStringLiteral("watches");
}

// ---------------------------------------------------------------------------------------------
// Requests and answers

void TIDEWindow::Process_Watch(TStackFrame* AFrame, TWatchExpression* AEntry) {
    const TRef<IWebSocketClient> worker = fLink->WebClientWorker();
    // Without a connection or a pause nothing is sent, and the entry keeps its last value until a
    // later pause evaluates it.
    if (!TIDEDebuggerLink::IsConnected(worker) || !_paused || _paused_stack->Count() == 0 || !AFrame) return;
    const int32_t id = fLink->NextId();
    fLink->_requests->evaluateOnCallFrameAdd(id, AEntry);
    SendLater(worker, Message(kEvaluateOnCallFrame, id,
                            {{"callFrameId", JsonEscape(AFrame->callFrameId)}, {"expression", JsonEscape(AEntry->expression)}}));
}

bool TIDEWindow::Process_Watch_Eval(int32_t AId, const QString& AMessage) {
    const TRef<TWatchExpression> entry = fLink->_requests->evaluateOnCallFrame(AId);
    if (!entry) return false;
    TDocument message;
    Parse(AMessage, message);
    const TValue* outer = Object(message, "result");
    // The remote object lies one level deeper, in the "result" of the message's own "result". An
    // error answer lacks it, so the entry keeps its former value and is just redrawn.
    if (const TValue* result = outer ? Object(*outer, "result") : nullptr) {
        entry->valid = true;
        TakeRemoteObject(entry.get(), *result);
        // This also opens watches loaded from the file as expanded: they have no object id until
        // their first evaluation.
        if (entry->expandProperties) Process_WatchObjectProperties(entry.get());
    }
    Process_Watches();
    return true;
}

void TIDEWindow::Process_WatchObjectProperties(TWatchExpression* AEntry) {
    const TRef<IWebSocketClient> worker = fLink->WebClientWorker();
    if (!TIDEDebuggerLink::IsConnected(worker) || !_paused || _paused_stack->Count() == 0) return;
    const int32_t id = fLink->NextId();
    // An accessor is read by calling a function on its owner: the entry's expression is the
    // property's name and its object id is the owner's. The getter therefore runs when the entry
    // is opened, not when it is listed.
    if (!IsTypeOf(AEntry, "property")) {
        fLink->_requests->getPropertiesAdd(id, AEntry);
        SendLater(worker, Message(kGetProperties, id, {{"objectId", JsonEscape(AEntry->objectId)}}));
    } else {
        fLink->_requests->getPropertyAdd(id, AEntry);
        SendLater(worker, Message(kCallFunctionOn, id,
                                {{"property", JsonEscape(AEntry->expression)}, {"objectId", JsonEscape(AEntry->objectId)}}));
    }
}

bool TIDEWindow::Process_Watch_EvalObjectProperties(int32_t AId, const QString& AMessage) {
    const TRef<TWatchExpression> entry = fLink->_requests->getProperties(AId);
    if (!entry) return false;
    TWatchExpressions* children = entry->properties;
    // The old children are marked first, and those the answer names become valid again. Keeping
    // the objects preserves which of them were open.
    children->SetInvalid();
    entry->evaluatedProperties = true;
    const bool local = entry->expression.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0;
    bool sawThis = false;
    TDocument message;
    Parse(AMessage, message);
    const TValue* outer = Object(message, "result");
    if (const TValue* descriptors = outer ? Array(*outer, "result") : nullptr) {
        // Counts accepted names, so a skipped private one leaves no gap in the order.
        int32_t position = 0;
        for (const TValue& descriptor : descriptors->GetArray()) {
            const QString name = Text(descriptor, "name");
            if (!_showPrivateProperites && name.startsWith(QLatin1String("__"))) continue;
            TWatchExpression* child = children->FindByExpression(name);
            if (child) {
                // The children follow the order of the answer. With a, b, c present and c, a
                // received, c moves from 2 to 0, a is then already at 1, and b ends up last, still
                // marked invalid.
                const int32_t at = children->IndexOf(child);
                if (at != position) children->Move(at, position);
            } else {
                child = children->InsertSelf(position, new TWatchExpression(name));
            }
            ++position;
            // Children inherit this from their parent, so the properties of a scope are swept and
            // greyed like the scope, and those of a user's watch are not.
            child->fixed = entry->fixed;
            child->valid = true;
            // A descriptor without a value, as an accessor has, must not show the value of the
            // previous pause.
            child->value.clear();
            child->type = Text(descriptor, "type");
            if (const TValue* value = Object(descriptor, "value")) {
                child->type = Text(*value, "type");
                child->objectId = Text(*value, "objectId");
                if (Member(*value, "value"))
                    child->value = ValueText(*value, "value");
                else if (Member(*value, "className"))
                    child->value = ValueText(*value, "className");
                else
                    child->value = ValueText(*value, "type");
            }
            const bool getter = Object(descriptor, "get") != nullptr;
            const bool setter = Object(descriptor, "set") != nullptr;
            // The getter is called on the object that owns it, so the child takes the owner's id.
            if (getter) child->objectId = entry->objectId;
            if (getter || setter) {
                child->type = QStringLiteral("property");
                child->value += getter && setter ? QStringLiteral("(get, set)")
                                                 : (getter ? QStringLiteral("(get)") : QStringLiteral("(set)"));
            }
            if (name.compare(QLatin1String("this"), Qt::CaseInsensitive) == 0) sawThis = true;
            // A child fetched before has a new object id now and is asked for again; each answer
            // renews one level further down.
            if (child->evaluatedProperties) Process_WatchObjectProperties(child);
        }
    }
    // The engine does not list "this" among the local variables, so it is evaluated as an
    // expression on the innermost frame. It has to be valid before the sweep below, and it is
    // read-only because it is no expression of the user's.
    if (local && !sawThis && _paused_stack->Count() > 0) {
        TWatchExpression* self = children->FindByExpression(QStringLiteral("this"));
        if (!self) self = children->AddSelf(new TWatchExpression(QStringLiteral("this")));
        self->valid = true;
        self->fixed = true;
        self->readOnly = true;
        Process_Watch(_paused_stack->GetObject(0), self);
    }
    children->DeleteFixedInvalid();
    Process_Watches();
    return true;
}

bool TIDEWindow::Process_Watch_EvalObjectProperty(int32_t AId, const QString& AMessage) {
    const TRef<TWatchExpression> entry = fLink->_requests->getProperty(AId);
    if (!entry) return false;
    entry->evaluatedProperties = true;
    TDocument message;
    Parse(AMessage, message);
    const TValue* outer = Object(message, "result");
    if (const TValue* result = outer ? Object(*outer, "result") : nullptr) {
        // The result of the getter is shown as a single child named "Value", which is reused each
        // time the property is read again.
        TWatchExpression* child = entry->properties->FindByExpression(QStringLiteral("Value"));
        if (!child) child = entry->properties->AddSelf(new TWatchExpression(QStringLiteral("Value")));
        child->fixed = entry->fixed;
        child->valid = true;
        TakeRemoteObject(child, *result);
        Process_Watches();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The tree

TWatchTreeNode* TIDEWindow::FindWatchNode(TWatchExpression* AEntry) const {
    // Top-level nodes are matched by entry, not by text, so two watches with the same expression
    // keep separate nodes.
    for (int i = 0; i < WatchTreeView_->topLevelItemCount(); ++i) {
        auto* node = dynamic_cast<TWatchTreeNode*>(WatchTreeView_->topLevelItem(i));
        if (node && node->Entry.get() == AEntry) return node;
    }
    return nullptr;
}

void TIDEWindow::Process_Watches() {
    // A counter and not a flag, because Process_WatchProperties raises it again inside and calls
    // itself.
    ++fWatchTreeUpdating;
    const TScopeGuard done([this] { --fWatchTreeUpdating; });
    WatchTreeView_->setUpdatesEnabled(false);
    std::set<QTreeWidgetItem*> kept;
    // The place for the next scope. With two scopes already placed, a new one is inserted at 2,
    // above the user's watches.
    int fixedPlace = 0;
    const auto place = [&](TWatchExpression* AEntry, bool AFixed) {
        TWatchTreeNode* node = FindWatchNode(AEntry);
        if (!node) {
            node = new TWatchTreeNode(AEntry);
            if (AFixed)
                WatchTreeView_->insertTopLevelItem(fixedPlace, node);
            else
                WatchTreeView_->addTopLevelItem(node);
        }
        if (AFixed) ++fixedPlace;
        kept.insert(node);
        node->setText(0, AEntry->DisplayText());
        Process_WatchProperties(node, AEntry);
    };
    // Two passes, so the scopes have their places before the user's watches are appended.
    for (TWatchExpression* entry : *_watches)
        if (entry->fixed) place(entry, true);
    for (TWatchExpression* entry : *_watches)
        if (!entry->fixed) place(entry, false);
    // Backwards, because a deletion shifts the items behind it.
    for (int i = WatchTreeView_->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = WatchTreeView_->topLevelItem(i);
        if (kept.count(item) == 0) {
            // The edited node is remembered by plain pointer, which must not outlive the node.
            if (item == fEditingWatch) fEditingWatch = nullptr;
            delete item;
        }
    }
    ColorWatchNodes();
    WatchTreeView_->setUpdatesEnabled(true);
}

void TIDEWindow::Process_WatchProperties(QTreeWidgetItem* ANode, TWatchExpression* AEntry) {
    ++fWatchTreeUpdating;
    const TScopeGuard done([this] { --fWatchTreeUpdating; });
    if (ANode->childCount() > 0 && IsPlaceholder(ANode->child(0))) {
        // Still closed and showing "...": there is nothing to mirror.
        if (!AEntry->expandProperties) return;
        delete ANode->takeChild(0);
    }
    // Stays empty for a closed entry, so the loop at the end removes its children and the
    // placeholder comes back.
    std::set<QTreeWidgetItem*> kept;
    if (AEntry->expandProperties) {
        int32_t i = 0;
        for (TWatchExpression* property : *AEntry->properties) {
            TWatchTreeNode* node = nullptr;
            for (int c = 0; c < ANode->childCount(); ++c) {
                auto* child = dynamic_cast<TWatchTreeNode*>(ANode->child(c));
                if (child && child->Entry.get() == property) {
                    node = child;
                    // The places before i are already filled, so c is never smaller than i and
                    // taking the node out does not move them. Qt forgets that a node taken out was
                    // open; the recursive call opens it again.
                    if (c != i) {
                        ANode->takeChild(c);
                        ANode->insertChild(i, node);
                    }
                    break;
                }
            }
            if (!node) {
                node = new TWatchTreeNode(property);
                ANode->insertChild(i, node);
            }
            kept.insert(node);
            node->setText(0, property->DisplayText());
            Process_WatchProperties(node, property);
            ++i;
        }
        // This raises the expanded signal, which the counter makes the handler ignore.
        ANode->setExpanded(true);
    }
    for (int c = ANode->childCount() - 1; c >= 0; --c) {
        if (kept.count(ANode->child(c)) != 0) continue;
        QTreeWidgetItem* gone = ANode->takeChild(c);
        if (gone == fEditingWatch) fEditingWatch = nullptr;
        delete gone;
    }
    // A property that was not opened yet gets its expand arrow this way.
    if (ANode->childCount() == 0 && Expandable(AEntry)) ANode->addChild(NewPlaceholder());
}

void TIDEWindow::ColorWatchNodes() {
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* AItem) {
        const TWatchExpression* entry = EntryOf(AItem);
        // The scopes' values date from the last pause, so they are grey while the application
        // runs; a user's expression is not.
        AItem->setForeground(0, entry && entry->fixed && !_paused ? grey : text);
        for (int c = 0; c < AItem->childCount(); ++c)
            paint(AItem->child(c));
    };
    ++fWatchTreeUpdating;
    for (int i = 0; i < WatchTreeView_->topLevelItemCount(); ++i)
        paint(WatchTreeView_->topLevelItem(i));
    --fWatchTreeUpdating;
}

bool TIDEWindow::WatchExpansionRefused(QTreeWidgetItem* AItem) const {
    // Applies to a closed node with children: opening it needs a paused application that can still
    // answer for its objects.
    return AItem && !AItem->isExpanded() && AItem->childCount() > 0 && (!_paused || !EntryOf(AItem));
}

bool TIDEWindow::WatchTreeMouse(QObject* AViewport, QEvent* AEvent) {
    // The event sent again below passes through here a second time and has to go on to the tree.
    if (fWatchMouseForwarding) return false;
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    if (!WatchExpansionRefused(WatchTreeView_->itemAt(mouse->position().toPoint()))) return false;
    // The click still selects and edits; only its expansion is refused.
    fWatchMouseForwarding = true;
    WatchTreeView_->setItemsExpandable(false);
    // Delivered at once, so the tree can be made expandable again right after. Returning true then
    // holds back the original event, which would otherwise act twice.
    QCoreApplication::sendEvent(AViewport, AEvent);
    WatchTreeView_->setItemsExpandable(true);
    fWatchMouseForwarding = false;
    return true;
}

void TIDEWindow::WatchTree_ItemExpanded(QTreeWidgetItem* AItem) {
    if (fWatchTreeUpdating > 0) return;
    TWatchExpression* entry = EntryOf(AItem);
    if (!_paused || !entry) {
        // The mouse and the keys are refused beforehand (WatchTreeMouse, WatchTreeKey); an
        // expansion by code is taken back.
        ++fWatchTreeUpdating;
        AItem->setExpanded(false);
        --fWatchTreeUpdating;
        return;
    }
    entry->expandProperties = true;
    // A first opening just sends the request, and the answer redraws the tree. Properties already
    // fetched are shown at once.
    if (!entry->evaluatedProperties)
        Process_WatchObjectProperties(entry);
    else
        Process_WatchProperties(AItem, entry);
}

void TIDEWindow::WatchTree_ItemCollapsed(QTreeWidgetItem* AItem) {
    // Closed while the application runs, an entry keeps its flags, so the next redraw opens its
    // node again.
    if (fWatchTreeUpdating > 0 || !_paused) return;
    TWatchExpression* entry = EntryOf(AItem);
    if (!entry) return;
    entry->expandProperties = false;
    // Forgotten so that the next opening fetches current values.
    entry->evaluatedProperties = false;
}

void TIDEWindow::WatchTree_ItemChanged(QTreeWidgetItem*) {
    // An edit ends when its editor closes (EditWatchNode).
}

// ---------------------------------------------------------------------------------------------
// Editing and the commands

bool TIDEWindow::WatchEditing() const {
    return fEditingWatch != nullptr;
}

TWatchTreeNode* TIDEWindow::SelectedWatchNode() const {
    return dynamic_cast<TWatchTreeNode*>(WatchTreeView_->currentItem());
}

bool TIDEWindow::IsUserWatch(const TWatchExpression* AEntry) const {
    // Children of a user's watch are not fixed either, but they are absent from the top list and
    // so cannot be edited or removed.
    return AEntry && !AEntry->fixed && _watches->IndexOf(const_cast<TWatchExpression*>(AEntry)) >= 0;
}

void TIDEWindow::EditWatchNode(TWatchTreeNode* ANode) {
    if (!ANode || !ANode->Entry || !_paused || ANode->Entry->readOnly) return;
    ++fWatchTreeUpdating;
    ANode->setFlags(ANode->flags() | Qt::ItemIsEditable);
    // The cell editor starts from the node's text, so the bare expression replaces the display
    // text before it opens.
    ANode->setText(0, ANode->Entry->expression);
    --fWatchTreeUpdating;
    fEditingWatch = ANode;
    WatchTreeView_->editItem(ANode, 0);
}

void TIDEWindow::WatchEditDone() {
    auto* node = dynamic_cast<TWatchTreeNode*>(fEditingWatch);
    // Cleared at once, because the node may be deleted below.
    fEditingWatch = nullptr;
    if (!node || !node->Entry) return;
    ++fWatchTreeUpdating;
    // A node is editable just for the length of one edit, so the tree does not open an editor of
    // its own accord.
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    --fWatchTreeUpdating;
    const QString text = node->text(0).trimmed();
    const TRef<TWatchExpression> entry = node->Entry;
    // Emptying the expression removes the watch.
    if (text.isEmpty()) {
        _watches->Remove(entry.get());
        delete node;
        return;
    }
    entry->expression = text;
    if (_paused && _paused_stack->Count() > 0) Process_Watch(_paused_stack->GetObject(0), entry.get());
    ++fWatchTreeUpdating;
    node->setText(0, entry->DisplayText());
    --fWatchTreeUpdating;
}

TWatchTreeNode* TIDEWindow::AddUserWatch(const QString& AExpression) {
    auto* entry = _watches->AddSelf(new TWatchExpression(AExpression));
    entry->readOnly = false;
    auto* node = new TWatchTreeNode(entry);
    ++fWatchTreeUpdating;
    node->setText(0, entry->DisplayText());
    // Process_Watches later finds this node by its entry and adds no second one.
    WatchTreeView_->addTopLevelItem(node);
    WatchTreeView_->setCurrentItem(node);
    --fWatchTreeUpdating;
    return node;
}

void TIDEWindow::RemoveUserWatch(TWatchTreeNode* ANode) {
    const TRef<TWatchExpression> entry = ANode->Entry;
    // The callers have checked with IsUserWatch that the entry is in this list.
    _watches->Remove(entry.get());
    delete ANode;
}

void TIDEWindow::UpdatePopupMenu_Watch() {
    const TWatchTreeNode* node = SelectedWatchNode();
    // With nothing selected the items stay enabled; the commands test the selection themselves.
    const bool editable = !node || !node->Entry || !node->Entry->readOnly;
    for (const char* name : {"Watch_Edit", "Watch_Delete", "Watch_Cut"})
        if (auto* action = PopupMenu_Watch_->findChild<QAction*>(QLatin1String(name))) action->setEnabled(editable);
}

void TIDEWindow::PopupMenu_WatchPopup(const QPoint& APos) {
    // A right click selects the node under it before the menu is updated; on empty space the
    // earlier selection stays.
    if (QTreeWidgetItem* item = WatchTreeView_->itemAt(APos)) WatchTreeView_->setCurrentItem(item);
    UpdatePopupMenu_Watch();
    PopupMenu_Watch_->popup(WatchTreeView_->viewport()->mapToGlobal(APos));
}

void TIDEWindow::WatchAdd() {
    // "variable" is a starting text to be overwritten. EditWatchNode does nothing unless paused,
    // and then the watch keeps this expression until it is edited.
    EditWatchNode(AddUserWatch(QStringLiteral("variable")));
}

void TIDEWindow::WatchEdit() {
    if (WatchEditing()) return;
    TWatchTreeNode* node = SelectedWatchNode();
    if (node && IsUserWatch(node->Entry.get())) EditWatchNode(node);
}

void TIDEWindow::WatchDelete() {
    if (WatchEditing()) return;
    TWatchTreeNode* node = SelectedWatchNode();
    if (node && IsUserWatch(node->Entry.get()) && !node->Entry->readOnly) RemoveUserWatch(node);
}

void TIDEWindow::WatchCut() {
    if (WatchEditing()) return;
    TWatchTreeNode* node = SelectedWatchNode();
    if (!node || !node->Entry) return;
    // Scopes and properties can be cut as well, but for them it amounts to a copy: the removal is
    // limited to the user's own watches.
    QGuiApplication::clipboard()->setText(node->Entry->expression);
    if (IsUserWatch(node->Entry.get()) && !node->Entry->readOnly) RemoveUserWatch(node);
}

void TIDEWindow::WatchCopy() {
    if (WatchEditing()) return;
    if (const TWatchTreeNode* node = SelectedWatchNode(); node && node->Entry)
        QGuiApplication::clipboard()->setText(node->Entry->DisplayText());
}

void TIDEWindow::WatchCopyValue() {
    if (WatchEditing()) return;
    if (const TWatchTreeNode* node = SelectedWatchNode(); node && node->Entry)
        QGuiApplication::clipboard()->setText(node->Entry->value);
}

void TIDEWindow::WatchPaste() {
    if (WatchEditing()) return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    TWatchTreeNode* node = AddUserWatch(text);
    // While the application runs the watch is just listed, and the next pause evaluates it.
    if (_paused && _paused_stack->Count() > 0) Process_Watch(_paused_stack->GetObject(0), node->Entry.get());
}

bool TIDEWindow::WatchTreeKey(QKeyEvent* AEvent) {
    // During an edit the keys belong to the cell editor.
    if (WatchEditing()) return false;
    // Qt adds the keypad modifier for keys of the number pad, so it is masked out. Ctrl has to be
    // alone: Ctrl+Shift+C is no copy.
    const bool ctrl = (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    switch (AEvent->key()) {
    case Qt::Key_Right:
    // True swallows the key where the expansion is refused; otherwise the tree handles it.
    case Qt::Key_Plus: return WatchExpansionRefused(WatchTreeView_->currentItem());
    // This key opens the whole branch in Qt, so it is held back entirely while running.
    case Qt::Key_Asterisk: return !_paused;
    case Qt::Key_F2:
        // Ctrl+F2 and the like are the app's commands (Stop), not Edit Watch.
        if ((AEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        WatchEdit();
        return true;
    case Qt::Key_Delete: WatchDelete(); return true;
    case Qt::Key_X:
        if (!ctrl) return false;
        WatchCut();
        return true;
    case Qt::Key_C:
        if (!ctrl) return false;
        WatchCopy();
        return true;
    case Qt::Key_V:
        if (!ctrl) return false;
        WatchPaste();
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The watches file

void TIDEWindow::SaveWatches() {
    // Starts from an emptied file, so sections of watches removed since the last save do not come
    // back.
    TIniFile ini = DebuggerFiles::EmptiedIni(WatchesFileName());
    int32_t number = 0;
    for (const TWatchExpression* entry : *_watches) {
        if (entry->fixed) continue;
        // Skipped scopes use up no number: the user's watches are watch1, watch2 and so on without
        // gaps.
        const QString section = QStringLiteral("watch%1").arg(++number);
        ini.WriteString(section, QStringLiteral("Expression"), DebuggerFiles::EncodeValue(entry->expression));
        ini.WriteBool(section, QStringLiteral("Expand"), entry->expandProperties);
    }
}

void TIDEWindow::LoadWatches() {
    if (!QFileInfo::exists(WatchesFileName())) return;
    const TIniFile ini(WatchesFileName());
    for (const QString& section : ini.ReadSections()) {
        if (section.isEmpty()) continue;
        const QString expression =
            DebuggerFiles::DecodeValue(ini.ReadString(section, QStringLiteral("Expression"), QString()));
        // An expression already in the list is updated, so a second session in the same window
        // does not double the watches.
        TWatchExpression* entry = _watches->FindByExpression(expression);
        if (!entry) entry = _watches->AddSelf(new TWatchExpression(expression));
        // Takes effect at the first evaluation, which then requests the properties.
        entry->expandProperties = ini.ReadBool(section, QStringLiteral("Expand"), false);
        entry->readOnly = false;
    }
    Process_Watches();
}
