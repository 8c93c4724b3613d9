// The main window's messages panel.
#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/v8/v8.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using UIResources::TUIText;

// Turns reports into rows of a tree. AddMessage builds a TMessage, gives it to a top-level node
// that owns it, and adds a placeholder child when there is detail to show; Tree_OnExpanded later
// swaps that child for rows that point into the same TMessage without owning it. The row that
// waits to be selected is held in fNodeToSelect, so DeleteNode and Clear drop that pointer before
// the row dies. The lock counter holds back both painting and this selection. Apart from the tree,
// the last script error and its place are remembered for error boxes.
const QString SPlaceholder = QStringLiteral("...");
const QString SMessagePrefix = QStringLiteral("Message: ");
const QString SCallStackPrefix = QStringLiteral("Call-stack: ");
// As many blanks as SMessagePrefix has characters, so further lines of a message start below its
// first one.
const QString SLineIndent = QStringLiteral("         ");

// A null pointer in a stack frame becomes an empty text, so AddMessage can pass frame fields on
// unchecked.
QString Text(const char16_t* AText) {
    return AText ? QString::fromUtf16(AText) : QString();
}

// The module as the cache root sees it: a file URL is read as its path first (on this system a
// path is also a part of its own URL), then the cache root is removed.
QString RelativeModule(const QString& AModule) {
    // A script error raised outside any module names none: the binding hands that over as the
    // script's "undefined" (or "null").
    if (AModule == u"undefined" || AModule == u"null") return QString();
    // With the root "/cache/", the module "/cache/app/main.mjs" is shown as "app/main.mjs".
    // Without a root the whole path is shown.
    const QString root = Environment().fCacheRootDir;
    QString path = SmartUrlToFilePath(AModule);
    return root.isEmpty() ? path : path.remove(root);
}

// Null for a null node, for a plain text line and for the placeholder; callers use it both as a
// lookup and as a test.
TMessage* DataOf(QTreeWidgetItem* ANode) {
    const auto* node = dynamic_cast<TMessagesView_Node*>(ANode);
    return node ? node->Data() : nullptr;
}

// Counts the ancestors: 0 for a message row, 1 for its details, 2 for the further lines of a
// multi-line text. The node must not be null.
int Depth(const QTreeWidgetItem* ANode) {
    int depth = 0;
    for (const QTreeWidgetItem* parent = ANode->parent(); parent; parent = parent->parent())
        ++depth;
    return depth;
}

TMessagesView_Node* NewNode(const QString& AText, TMessage* AData, bool AOwns) {
    auto* node = new TMessagesView_Node(AData, AOwns);
    node->setText(0, AText);
    return node;
}

} // namespace

TMessagesView_Node::~TMessagesView_Node() {
    // This runs before the base class deletes the child rows, whose data pointers then lead into a
    // message already gone. That holds because a detail row is made with fOwns false and does not
    // touch its data when it dies.
    if (fOwns) delete fData;
}

// ---------------------------------------------------------------------------------------------
// TMessagesView_TreeView

TMessagesView_TreeView::TMessagesView_TreeView(TMessagesView* AOwner) : QTreeWidget(AOwner), fOwner(AOwner) {
    setObjectName(QStringLiteral("MessagesTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::ClickFocus);
    // Makes the tree emit customContextMenuRequested, which the view answers in
    // Tree_OnContextPopup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Holds because _FullMessage puts a message on one line and further lines get rows of their
    // own.
    setUniformRowHeights(true);
    // A double click is taken by Tree_DoubleClick; it would otherwise open or close the row as
    // well.
    setExpandsOnDoubleClick(false);
}

// Before a plain arrow key moves on, a multiple selection shrinks to the end it moves from. With
// rows 3 to 6 selected, Up keeps 3 and the base class then goes to 2; Down keeps 6 and goes to 7.
void TMessagesView_TreeView::keyPressEvent(QKeyEvent* AEvent) {
    // Just Shift and Ctrl are looked at, so an arrow key that carries the keypad modifier still
    // counts as plain.
    const Qt::KeyboardModifiers shift = AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (AEvent->key() == Qt::Key_Up && shift == Qt::NoModifier) {
        fOwner->UnselectAll(true, false);
    } else if (AEvent->key() == Qt::Key_Down && shift == Qt::NoModifier) {
        if (!selectedItems().isEmpty()) fOwner->UnselectAll(false, true);
    } else if (AEvent->modifiers() == Qt::ControlModifier && AEvent->key() == Qt::Key_A) {
        fOwner->SelectAll();
        AEvent->accept();
        // Returning here skips the tree's own select-all, which would take the detail rows too.
        // The copy branch likewise skips the built-in copy of the current cell.
        return;
    } else if (AEvent->modifiers() == Qt::ControlModifier && AEvent->key() == Qt::Key_C) {
        fOwner->Tree_OnContext_CopyClick();
        AEvent->accept();
        return;
    }
    QTreeWidget::keyPressEvent(AEvent);
}

void TMessagesView_TreeView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    // The base class finishes with the clicked row first, because the message's handler may lead
    // to that row being deleted.
    QTreeWidget::mouseDoubleClickEvent(AEvent);
    fOwner->Tree_DoubleClick();
}

// ---------------------------------------------------------------------------------------------
// TMessagesView

TMessagesView::TMessagesView(QWidget* AOwner)
    : QWidget(AOwner), fTree(new TMessagesView_TreeView(this)), fContextMenu(new QMenu(this)),
      fSelectionDelayTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("MessagesView"));
    // Without this a child widget does not paint the Window colour set in the palette below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    setPalette(palette);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(fTree);
    fTree->setFrameShape(QFrame::NoFrame);

    QAction* selectAll = fContextMenu->addAction(UIResources::Text(TUIText::SelectAll));
    // The tree's keyPressEvent also handles these two keys itself, so a change of shortcut has to
    // be made in both places.
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction* copy = fContextMenu->addAction(UIResources::Text(TUIText::Copy));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* clear = fContextMenu->addAction(UIResources::Text(TUIText::Clear));
    connect(selectAll, &QAction::triggered, this, &TMessagesView::Tree_OnContext_SelectAllClick);
    connect(copy, &QAction::triggered, this, &TMessagesView::Tree_OnContext_CopyClick);
    connect(clear, &QAction::triggered, this, &TMessagesView::Tree_OnContext_ClearClick);

    // The timer is not single-shot: it goes on ticking until stopped, which OnSelectionDelayTimer
    // uses to try again while the view is locked.
    fSelectionDelayTimer->setInterval(SelectionDelay);
    connect(fSelectionDelayTimer, &QTimer::timeout, this, &TMessagesView::OnSelectionDelayTimer);
    connect(fTree, &QTreeWidget::itemExpanded, this, &TMessagesView::Tree_OnExpanded);
    connect(fTree, &QWidget::customContextMenuRequested, this, &TMessagesView::Tree_OnContextPopup);
}

TMessagesView::~TMessagesView() {
    // The tree, menu and timer are child objects that go later, with the base class. Nothing may
    // be left pending on them by then.
    fNodeToSelect = nullptr;
    fSelectionDelayTimer->stop();
}

QString TMessagesView::_FullMessage(const QString& AMessage, const QString& AModule, int32_t ALine,
                                    int32_t AColumn) {
    QString text = RelativeModule(AModule);
    if (ALine != -1 && AColumn != -1) text += QStringLiteral("(%1:%2)").arg(ALine).arg(AColumn);
    if (!text.isEmpty()) text += QStringLiteral(": ");
    QString message = AMessage;
    // CR LF goes first so that it becomes one blank; replacing LF first would leave the CR behind.
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    return text + message;
}

QString TMessagesView::ScriptMessage(const QString& AText) {
    static const QLatin1String uncaught("Uncaught ");
    if (!AText.startsWith(uncaught)) return AText;
    // The name goes only if it ends in Error or Exception and a colon and blank follow: "Uncaught
    // TypeError: x is null" gives "x is null", while "Uncaught Note: x" keeps "Note: x".
    static const QRegularExpression errorName(QStringLiteral("^(?:[A-Za-z_$][\\w$]*)?(?:Error|Exception): "));
    QString message = AText.mid(uncaught.size());
    const QRegularExpressionMatch name = errorName.match(message);
    if (name.hasMatch()) message.remove(0, name.capturedLength());
    return message;
}

void TMessagesView::AddMessage(int32_t AMessageType, const QString& AText, const QString& ASourceModule,
                               const QString& ASourceLine, int32_t ALine, int32_t AColumn,
                               const TVariant& AHandler, const TStackFrameInfo* ACallStack,
                               int32_t ACallStackSize) {
    const QString shown = ScriptMessage(AText);
    // The nearest ancestor that implements the interface is told, and no other. A panel without
    // such an ancestor still records the message.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
        if (auto* window = dynamic_cast<IMessagesViewOwner*>(parent)) {
            window->MessageAdded();
            break;
        }
    // The icon indexes are looked up with the first message after SetIcons, not with each one.
    // Information has no icon, hence the fixed -1.
    if (!fTreeImageIndexesInit && fIcons) {
        fTreeImageIndexes = {-1, fIcons->GetIndexByName(QStringLiteral("warning")),
                             fIcons->GetIndexByName(QStringLiteral("error"))};
        fTreeImageIndexesInit = true;
    }

    auto message = std::make_unique<TMessage>();
    message->Message = QString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message->MessageIsMultiLine = message->Message.contains(u'\n');
    message->Source = {ASourceModule, ASourceLine, ALine, AColumn};
    message->Handler = AHandler;
    // A null stack gives no entries whatever its size says.
    for (int32_t i = 0; ACallStack && i < ACallStackSize; ++i) {
        const TStackFrameInfo& frame = ACallStack[i];
        auto entry = std::make_unique<TMessage>();
        const QString url = Text(frame._source_url);
        const QString line = Text(frame._source_line);
        // The frame's source line stands in for the message text, so an entry reads like
        // "app/main.mjs(3:1): run();". No handler is set on an entry, so a double click on its row
        // goes to the frame's own source.
        entry->Message = _FullMessage(line, url, frame._line, frame._column);
        entry->Source = {url, line, frame._line, frame._column};
        entry->NeedsFree = false;
        message->CallStack.push_back(std::move(entry));
    }

    // Taken before the new row is added; afterwards the last row would be the new one and the test
    // for a following user would fail.
    QTreeWidgetItem* previous =
        fTree->topLevelItemCount() > 0 ? fTree->topLevelItem(fTree->topLevelItemCount() - 1) : nullptr;
    // Worked out before message.release() below, which leaves the pointer null.
    const bool expandable = !message->Source.Module.isEmpty() || !message->Source.SourceLine.isEmpty() ||
                            !message->CallStack.empty() || message->MessageIsMultiLine;
    auto* node = NewNode(_FullMessage(shown, ASourceModule, ALine, AColumn), message.release(), true);
    // The message type is also the index into the icon array; a type outside 0 to 2 gets no icon.
    const int image = AMessageType >= 0 && AMessageType < 3 ? fTreeImageIndexes[size_t(AMessageType)] : -1;
    if (image >= 0 && fIcons) {
        const QPixmap pixmap = fIcons->Pixmap(image);
        QIcon icon(pixmap);
        // Given for the selected state too, since Qt would otherwise tint the icon of a selected
        // row.
        icon.addPixmap(pixmap, QIcon::Selected);
        node->setIcon(0, icon);
    }
    // The child gives the row its expand arrow. Its text and missing data are what Tree_OnExpanded
    // recognises, so both must stay as they are.
    if (expandable) node->addChild(NewNode(SPlaceholder, nullptr, false));
    fTree->addTopLevelItem(node);
    ++fCount;
    // Set even when the user has gone to an older row, so UIUnlock(true) selects the newest row in
    // that case as well.
    fNodeToSelect = node;

    // The user follows the log when nothing is selected or the last row was. Say row 5 is
    // selected: row 6 starts the timer, row 7 finds 6 unselected and leaves the timer running, and
    // the tick selects 7, as fNodeToSelect has moved on.
    if (fTree->selectedItems().isEmpty() || (previous && previous->isSelected())) {
        // Stopped in both cases: a restart begins a full delay, and an immediate selection leaves
        // no old tick behind.
        fSelectionDelayTimer->stop();
        if (fCount % SelectEvery == 0)
            ProccessNodeToSelect();
        else
            fSelectionDelayTimer->start();
    }

    // The 601st row makes 101 rows go at once, so trimming comes once in about a hundred messages
    // instead of with each one.
    if (fTree->topLevelItemCount() > MaxMessages) {
        const bool updates = fTree->updatesEnabled();
        fTree->setUpdatesEnabled(false);
        while (fTree->topLevelItemCount() > TrimmedMessages)
            DeleteNode(fTree->topLevelItem(0));
        // Painting comes back only if it was on before and no UILock is held.
        fTree->setUpdatesEnabled(updates && !UILocked());
    }
}

void TMessagesView::AddInfo(const QString& AMessage, const QString& ASourceModule, const QString& ASourceLine,
                            int32_t ALine, int32_t AColumn, const TVariant& AHandler,
                            const TStackFrameInfo* ACallStack, int32_t ACallStackSize) {
    // The number is the icon index as well as the type; AddWarning and AddError differ from this
    // method in nothing else.
    AddMessage(0, AMessage, ASourceModule, ASourceLine, ALine, AColumn, AHandler, ACallStack, ACallStackSize);
}

void TMessagesView::AddWarning(const QString& AMessage, const QString& ASourceModule,
                               const QString& ASourceLine, int32_t ALine, int32_t AColumn,
                               const TVariant& AHandler, const TStackFrameInfo* ACallStack,
                               int32_t ACallStackSize) {
    AddMessage(1, AMessage, ASourceModule, ASourceLine, ALine, AColumn, AHandler, ACallStack, ACallStackSize);
}

void TMessagesView::AddError(const QString& AMessage, const QString& ASourceModule,
                             const QString& ASourceLine, int32_t ALine, int32_t AColumn,
                             const TVariant& AHandler, const TStackFrameInfo* ACallStack,
                             int32_t ACallStackSize) {
    AddMessage(2, AMessage, ASourceModule, ASourceLine, ALine, AColumn, AHandler, ACallStack, ACallStackSize);
}

void TMessagesView::DeleteNode(QTreeWidgetItem* ANode) {
    if (!ANode) return;
    // The waiting row goes with its row; so does any waiting row below it.
    for (QTreeWidgetItem* node = fNodeToSelect; node; node = node->parent())
        if (node == ANode) fNodeToSelect = nullptr;
    // fCount counts message rows, so removing a detail row leaves it alone.
    if (!ANode->parent()) --fCount;
    // A QTreeWidgetItem takes itself out of the tree when deleted, together with its children.
    delete ANode;
}

void TMessagesView::Clear() {
    // Dropped before the rows are freed, so nothing can select a dead row.
    fNodeToSelect = nullptr;
    fSelectionDelayTimer->stop();
    fTree->clear();
    fCount = 0;
}

void TMessagesView::SetIcons(TIconsImageList* AValue) {
    fIcons = AValue;
    // The next message looks up its indexes in the new list; rows already shown keep the icon they
    // have. A null list means rows without icons.
    fTreeImageIndexesInit = false;
    if (fIcons) fTree->setIconSize(fIcons->Size());
}

void TMessagesView::UILock() {
    // Locks nest: the first one stops painting and the last UIUnlock starts it again.
    if (fUILockCounter++ == 0) fTree->setUpdatesEnabled(false);
}

void TMessagesView::UIUnlock(bool AProccessNodeToSelect) {
    // An unlock without a lock does not take the counter below zero, so the next UILock still
    // works.
    if (fUILockCounter > 0) --fUILockCounter;
    if (fUILockCounter == 0) fTree->setUpdatesEnabled(true);
    // Does nothing while an outer lock remains; the waiting row is then kept for a later call.
    if (AProccessNodeToSelect) ProccessNodeToSelect();
}

void TMessagesView::SelectAll() {
    // Message rows only. Detail rows keep the state they have.
    for (int i = 0; i < fTree->topLevelItemCount(); ++i)
        fTree->topLevelItem(i)->setSelected(true);
}

void TMessagesView::UnselectAll(bool AKeepFirst, bool AKeepLast) {
    UILock();
    QTreeWidgetItem* kept = nullptr;
    // Walks the tree from top to bottom. With rows 2, 4 and 7 selected, keep-first leaves 2 and
    // keep-last passes the place on from 2 to 4 to 7. With neither flag all are unselected; with
    // both, the last one wins.
    for (QTreeWidgetItemIterator it(fTree); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (!node->isSelected()) continue;
        if (AKeepFirst && !kept) {
            kept = node;
            continue;
        }
        if (AKeepLast) {
            if (kept) kept->setSelected(false);
            kept = node;
            continue;
        }
        node->setSelected(false);
    }
    // Moves the current row without touching the selection, so the next arrow key starts from the
    // kept row.
    if (kept) fTree->setCurrentItem(kept, 0, QItemSelectionModel::NoUpdate);
    UIUnlock(false);
}

void TMessagesView::ProccessNodeToSelect() {
    // A locked view keeps its waiting row.
    if (!fNodeToSelect || UILocked()) return;
    fTree->clearSelection();
    fTree->setCurrentItem(fNodeToSelect);
    fNodeToSelect->setSelected(true);
    fTree->scrollToItem(fNodeToSelect);
    fNodeToSelect = nullptr;
}

void TMessagesView::OnSelectionDelayTimer() {
    // Returns before the stop below, so during a lock the timer ticks again after each interval
    // until the row can be selected.
    if (!fNodeToSelect || UILocked()) return;
    fSelectionDelayTimer->stop();
    ProccessNodeToSelect();
}

void TMessagesView::Tree_OnExpanded(QTreeWidgetItem* ANode) {
    TMessage* message = DataOf(ANode);
    // Passes only for a row with data whose single child is still the placeholder. Real detail
    // rows begin with a prefix and never read "...", so a second expansion builds nothing again.
    if (!message || ANode->childCount() != 1 || DataOf(ANode->child(0)) ||
        ANode->child(0)->text(0) != SPlaceholder)
        return;
    const TSourceLocation& source = message->Source;
    if (source.Module.isEmpty() && source.Line < 0 && source.Column < 0 && !message->MessageIsMultiLine &&
        message->CallStack.empty())
        return;
    const bool updates = fTree->updatesEnabled();
    fTree->setUpdatesEnabled(false);
    delete ANode->takeChild(0);
    if (message->MessageIsMultiLine) {
        const QStringList lines = message->Message.split(u'\n');
        // "a\nb\nc" gives one row "Message: a" with the rows b and c, indented, below it.
        QTreeWidgetItem* first = NewNode(SMessagePrefix + lines.first(), nullptr, false);
        ANode->addChild(first);
        for (qsizetype i = 1; i < lines.size(); ++i)
            first->addChild(NewNode(SLineIndent + lines[i], nullptr, false));
    }
    if (message->CallStack.empty()) {
        QString location;
        if (!source.Module.isEmpty())
            location =
                RelativeModule(source.Module) + QStringLiteral("(%1:%2)").arg(source.Line).arg(source.Column);
        if (!source.SourceLine.isEmpty()) {
            if (!location.isEmpty()) location += QStringLiteral(": ");
            location += source.SourceLine;
        }
        // Carries the message itself, not owned, so a double click here acts as on the message
        // row.
        if (!location.isEmpty()) ANode->addChild(NewNode(SCallStackPrefix + location, message, false));
    } else {
        // The rows point into the message's own list, which must not change while they exist.
        for (const std::unique_ptr<TMessage>& entry : message->CallStack)
            ANode->addChild(NewNode(SCallStackPrefix + entry->Message, entry.get(), false));
    }
    if (ANode->childCount() == 0) ANode->setExpanded(false);
    fTree->setUpdatesEnabled(updates && !UILocked());
}

void TMessagesView::Tree_OnContextPopup(const QPoint& APos) {
    if (fTree->selectedItems().isEmpty()) return;
    // The position is relative to the viewport, not to the tree widget. popup returns at once, and
    // the chosen action comes back through its signal.
    fContextMenu->popup(fTree->viewport()->mapToGlobal(APos));
}

void TMessagesView::Tree_OnContext_SelectAllClick() {
    SelectAll();
}

void TMessagesView::Tree_OnContext_CopyClick() {
    QString text;
    for (QTreeWidgetItemIterator it(fTree, QTreeWidgetItemIterator::Selected); *it; ++it) {
        QTreeWidgetItem* node = *it;
        const TMessage* message = DataOf(node);
        // A row with data copies its stored text, line breaks included, rather than its one-line
        // form. A call-stack entry at depth 1 becomes a tab and "app/main.mjs(3:1): run();",
        // without the prefix.
        text += QString(Depth(node), u'\t') + (message ? message->Message : node->text(0)) +
                QStringLiteral("\r\n");
    }
    while (text.endsWith(u'\r') || text.endsWith(u'\n'))
        text.chop(1);
    QApplication::clipboard()->setText(text);
}

void TMessagesView::Tree_OnContext_ClearClick() {
    Clear();
}

void TMessagesView::Tree_DoubleClick() {
    QTreeWidgetItem* selected = fTree->currentItem();
    // The current row counts only if it is selected; otherwise the first selected row is used.
    if (!selected || !selected->isSelected()) {
        const QList<QTreeWidgetItem*> items = fTree->selectedItems();
        selected = items.isEmpty() ? nullptr : items.first();
    }
    TMessage* message = DataOf(selected);
    if (!message) return;
    if (message->Handler.IsEmpty()) {
        if (message->Source.Module.isEmpty()) return;
        const QString editor = Environment().GetVSCodePath();
        const QString file = SmartUrlToFilePath(message->Source.Module);
        // Without a usable editor or an existing file the double click does nothing and reports
        // nothing.
        if (editor.isEmpty() || !QFileInfo(editor).isExecutable() || !QFileInfo(file).isFile()) return;
        QString position = file;
        if (message->Source.Line != -1 && message->Source.Column != -1)
            position += QStringLiteral(":%1:%2").arg(message->Source.Line).arg(message->Source.Column);
        // An argument list: the module's path reaches the editor as one argument, never a shell.
        QString root = Environment().fCacheRootDir;
        // "/cache/" becomes "/cache", while a lone "/" stays.
        while (root.size() > 1 && root.endsWith(u'/'))
            root.chop(1);
        QProcess::startDetached(editor, {root, QStringLiteral("-g"), position});
        return;
    }
    Tv8Function* handler = TTypeHelper::VariantAsObject<Tv8Function>(message->Handler);
    if (!handler) return;
    // The result may arrive after the panel is gone; the pointer is then null and the callback
    // returns.
    const QPointer<TMessagesView> self(this);
    try {
        handler->CallAsFunction<bool>(
            nullptr,
            [self](const bool& AResult) {
                if (!self || !AResult) return;
                // A handler that returns true has its row removed. The row is looked up again here
                // because the clicked one may have been trimmed or cleared in the meantime.
                const QList<QTreeWidgetItem*> items = self->fTree->selectedItems();
                QTreeWidgetItem* current = self->fTree->currentItem();
                self->DeleteNode(current && current->isSelected() ? current
                                 : items.isEmpty()                ? nullptr
                                                                  : items.first());
            },
            [](TErrorData*) {});
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the engine reports the handler's error
                                      // itself
    }
}

namespace {

struct TScriptErrorPlace {
    QString Text;
    QString Place;
};

// One record for the whole process, created on first use and shared by the two functions below.
TScriptErrorPlace& LastScriptError() {
    static TScriptErrorPlace last;
    return last;
}

} // namespace

QString ScriptErrorBoxText(const QString& AMessage) {
    const TScriptErrorPlace& last = LastScriptError();
    // The text must match exactly. After "x is null" was remembered with "module: main.mjs", a box
    // for "x is null" shows both, a blank line apart; a box for another message shows that message
    // alone.
    if (last.Place.isEmpty() || last.Text != AMessage) return AMessage;
    return AMessage + QStringLiteral("\n\n") + last.Place;
}

void RememberScriptError(const QString& AText, const QString& APlace) {
    TScriptErrorPlace& last = LastScriptError();
    // The caller's report of the same error, after the engine's, knows no place.
    if (APlace.isEmpty() && AText == last.Text) return;
    // A different text without a place still replaces the record, so an old place is not shown
    // under a new error.
    last = {AText, APlace};
}
