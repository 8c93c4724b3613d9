// The files view's commands: the context menu and its update, the keyboard, new folder, delete,
// rename, edit, mark as changed, activation, the check-out commands, open, show in the file
// manager, save as, cut, copy and paste, and the question a paste asks for a name that exists.
#include "desktop/ui/documents/UI.DocumentChange.h"
#include "desktop/ui/documents/UI.FilesView.h"

#include "desktop/ui/framework/UI.DragAndDrop.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.FileTemplates.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"

#include "Common/Common.Utils.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <map>
#include <optional>

using UIResources::TUIText;

namespace {

// The application's display of a failed command: its text in an error box.
void ShowError(const Exception& AError) {
    ShowMessage(AError.Message(), {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
}

// The answer is the index of the pressed button in the list, so 0 is Yes. Anything else, No
// included, counts as a refusal, and callers go on only after a plain Yes.
bool AskYesNo(const QString& AQuestion) {
    return ShowMessage(AQuestion, {Text(TUIText::Yes), Text(TUIText::No)}, IDI_QUESTION, 0, QString()) == 0;
}

// Runs a command the user started; false when it failed and its error was shown.
template <class F> bool Guarded(F&& ACommand) {
    // Only a thrown Exception makes this false. A command that returns early, because a
    // precondition fails or the user says No, still gives true. DeleteFile depends on that: it
    // reloads the tree after a failure but not after a refused question.
    try {
        ACommand();
        return true;
    } catch (const Exception& e) {
        ShowError(e);
        return false;
    }
}

// A null record gives false, as dynamic_cast of a null pointer is null. ContextMenuUpdateUI relies
// on this when it passes the focused document without testing it first.
bool IsVersionRecord(TRecord* ARecord) {
    return dynamic_cast<TDataRecordVersion*>(ARecord) != nullptr;
}

// Used to find a template again by the text of its menu item: a text such as "&Letter" is looked
// up as "Letter", since the '&' only marks the item's access key.
QString WithoutAccelerators(QString AText) {
    AText.remove(u'&');
    return AText;
}

// Starts the program with its arguments, never through a shell.
void Start(const QString& AProgram, const QStringList& AArguments) {
    // The arguments go over as a list, so a path with spaces stays one argument and needs no
    // quoting. The started program is detached and keeps running when this application ends.
    QProcess::startDetached(AProgram, AArguments);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The context menu

void TFilesView::CreateContextMenu() {
    // The built-in items are made once here and afterwards only shown, hidden, enabled or disabled
    // by ContextMenuUpdateUI. Items from the OnContext handler and from the document's commands
    // are put between them at each opening by OnContextMenuPopup and taken out at the next one.
    // The separators' names let them be found as child objects.
    ContextMenu = new QMenu(this);
    ContextMenu->setObjectName(QStringLiteral("ContextMenu"));
    const auto item = [this](const char* AName, TUIText ACaption, const QKeySequence& AShortcut = {}) {
        QAction* action = ContextMenu->addAction(Text(ACaption));
        action->setObjectName(QLatin1String(AName));
        action->setShortcut(AShortcut);
        // The tree's key handling runs these commands; the menu only shows the keys.
        action->setShortcutContext(Qt::WidgetShortcut);
        // All items made here share one handler, which tells them apart by comparing the pointer
        // with the ContextMenu_ members. A new item therefore needs its member set here and its
        // own line in OnContextMenuOpertion; without that line a click on it does nothing.
        connect(action, &QAction::triggered, this, [this, action] { OnContextMenuOpertion(action); });
        return action;
    };
    const auto separator = [this](const char* AName) { ContextMenu->addSeparator()->setObjectName(QLatin1String(AName)); };
    ContextMenu_Open = item("ContextMenu_Open", TUIText::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    ContextMenu_Edit = item("ContextMenu_Edit", TUIText::Edit, QKeySequence(Qt::CTRL | Qt::Key_E));
    ContextMenu_ExploreTo = item("ContextMenu_ExploreTo", TUIText::ShowInFileExplorer);
    ContextMenu_Sign = item("ContextMenu_Sign", TUIText::Sign);
    separator("N4");
    ContextMenu_CheckOut = item("ContextMenu_CheckOut", TUIText::CheckOut);
    ContextMenu_CheckIn = item("ContextMenu_CheckIn", TUIText::CheckIn);
    ContextMenu_UndoCheckOut = item("ContextMenu_UndoCheckOut", TUIText::UndoCheckOut);
    separator("N3");
    ContextMenu_NewFolder = item("ContextMenu_NewFolder", TUIText::NewFolder, QKeySequence(Qt::CTRL | Qt::Key_D));
    separator("N6");
    ContextMenu_SaveAs = item("ContextMenu_SaveAs", TUIText::SaveAs, QKeySequence(Qt::ALT | Qt::Key_S));
    ContextMenu_SaveAsWithConvert = item("ContextMenu_SaveAsWithConvert", TUIText::SaveAsWithConversion);
    // The three items that open a sub-menu (this one, Convert and New) get their menu right away,
    // empty. OnContextMenuPopup and ContextMenuUpdateUI use AItem->menu() without a null test, so
    // the menus must exist before the first opening.
    ContextMenu_SaveAsWithConvert->setMenu(new QMenu(ContextMenu));
    separator("N1");
    ContextMenu_Convert = item("ContextMenu_Convert", TUIText::ConvertTo);
    ContextMenu_Convert->setMenu(new QMenu(ContextMenu));
    separator("N8");
    ContextMenu_Refresh = item("ContextMenu_Refresh", TUIText::Refresh);
    separator("N2");
    ContextMenu_Cut = item("ContextMenu_Cut", TUIText::Cut, QKeySequence(Qt::CTRL | Qt::Key_X));
    ContextMenu_Copy = item("ContextMenu_Copy", TUIText::Copy2, QKeySequence(Qt::CTRL | Qt::Key_C));
    ContextMenu_Paste = item("ContextMenu_Paste", TUIText::Paste, QKeySequence(Qt::CTRL | Qt::Key_V));
    ContextMenu_PasteAsLink = item("ContextMenu_PasteAsLink", TUIText::PasteAsLink);
    ContextMenu_Rename = item("ContextMenu_Rename", TUIText::Rename2, QKeySequence(Qt::Key_F2));
    ContextMenu_Delete = item("ContextMenu_Delete", TUIText::DeleteMenu, QKeySequence(Qt::Key_Delete));
    // Stays disabled until an update enables it. ContextMenuUpdateUI leaves at once when the view
    // has no document, so the state set here is what such a view shows.
    ContextMenu_Delete->setEnabled(false);
    ContextMenu_MarkAsChanged = item("ContextMenu_MarkAsChanged", TUIText::MarkAsChanged);
    ContextMenu_RevertToVersion = item("ContextMenu_RevertToVersion", TUIText::RevertToVersion);
    ContextMenu_Print = item("ContextMenu_Print", TUIText::Print, QKeySequence(Qt::CTRL | Qt::Key_P));
    separator("N7");
    ContextMenu_New = item("ContextMenu_New", TUIText::New);
    ContextMenu_New->setMenu(new QMenu(ContextMenu));
    separator("N5");
    ContextMenu_ShowProperties = item("ContextMenu_ShowProperties", TUIText::Properties2);

    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position of this signal is in the coordinates of the viewport, not of the tree widget
    // with its header, so the viewport does the mapping. The menu is rebuilt on each request, and
    // nothing opens when OnContextMenuPopup refuses.
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        if (OnContextMenuPopup()) ContextMenu->popup(Tree->viewport()->mapToGlobal(APoint));
    });
    connect(Tree, &QAbstractItemView::doubleClicked, this, [this] { DoActivate(); });
    // The end of a rename is handled after the delegate has finished closing its editor: the
    // queued call runs from the event loop, where OnTree_Edited may ask a question and change the
    // tree. The signal also comes when the edit is cancelled, which matters because OnTree_Edited
    // clears fAllowRenaiming; while that stays set, OnTree_KeyDown leaves the keys alone.
    connect(Tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { QMetaObject::invokeMethod(this, [this] { OnTree_Edited(Tree_Name); }, Qt::QueuedConnection); });
    Tree->installEventFilter(this);
}

// Rebuilds the changing parts of the menu and answers whether it may be shown. The order counts:
// last time's items go first, then the templates and the handler's items are filled in, then the
// conversion sub-menus, and ContextMenuUpdateUI comes last as it reads all of these. RunMenuKey
// calls this too, without showing the menu. A view without a document gets true.
bool TFilesView::OnContextMenuPopup() {
    if (fDocument && fDocument->GetDataClass() && !fDocument->GetDataClass()->IsDocumentClass()) return false;
    // Deleting a QAction also removes it from the menu, and an original action that was made the
    // child of its copy goes with it. The list must be emptied straight after, since it holds
    // plain pointers. Only items placed directly in ContextMenu are listed; those of sub-menus go
    // with their menu.
    for (auto item = fCustomContextMenuItems.rbegin(); item != fCustomContextMenuItems.rend(); ++item)
        delete *item;
    fCustomContextMenuItems.clear();
    fContextMenuCommands.clear();
    QMenu* templatesMenu = ContextMenu_New->menu();
    templatesMenu->clear();
    if (TNewFileTemplates* templates = fClient ? fClient->GetNewFileTemplates() : nullptr) {
        const TWaitCursor wait;
        // Runs when this block is left, also by an exception: a list that got no template keeps
        // one blank entry without a handler, so the sub-menu isn't empty.
        const TScopeGuard placeholder([templatesMenu] {
            if (templatesMenu->actions().isEmpty()) templatesMenu->addAction(QString());
        });
        for (int32_t i = 0; i < templates->Count(); ++i) {
            TNewFileTemplate* entry = templates->Get(i);
            QAction* action = templatesMenu->addAction(entry->GetFileTypeLabel());
            // The picture is loaded from the icon's raw bytes. An entry without an icon, or with
            // bytes QPixmap can't read, keeps its text only.
            QPixmap picture;
            if (IIcon* icon = entry->GetIcon();
                icon && picture.loadFromData(TVarUtils::VariantToAnsiString(icon->IconData())))
                action->setIcon(QIcon(picture));
            connect(action, &QAction::triggered, this, [this, action] { OnContextMenuNewClick(action); });
        }
    }
    // The entries before the handler adds its own. The list serves twice: to find the place after
    // Refresh, and below to tell which actions are new and have to be deleted at the next opening.
    const QList<QAction*> noted = ContextMenu->actions();
    if (OnContext) {
        // The handler fills a menu of its own that ends with this block, so its entries are copied
        // into the real one. A handler that adds nothing leaves no stray separator, as the line is
        // only made when there is something to follow it.
        QMenu temporary;
        OnContext(this, &temporary);
        if (!temporary.actions().isEmpty()) {
            // The handler's items go between Refresh and the entry that follows it. Each insertion
            // is made before that same fixed entry, so the order is kept: for items A and B the
            // menu reads Refresh, line, A, B, and then the old successor. A null successor means
            // the end of the menu.
            const qsizetype refresh = noted.indexOf(ContextMenu_Refresh);
            QAction* before = refresh + 1 < noted.size() ? noted[refresh + 1] : nullptr;
            QAction* line = new QAction(ContextMenu);
            line->setSeparator(true);
            ContextMenu->insertAction(before, line);
            for (QAction* source : temporary.actions()) {
                auto* copy = new QAction(source->icon(), source->text(), ContextMenu);
                copy->setEnabled(source->isEnabled());
                copy->setData(source->data());
                copy->setSeparator(source->isSeparator());
                // The copy runs what the script's item runs: a click on it triggers the original,
                // which the handler's menu no longer holds.
                source->setParent(copy);
                connect(copy, &QAction::triggered, source, &QAction::trigger);
                ContextMenu->insertAction(before, copy);
            }
        }
    }
    // Everything that wasn't there before is listed for deletion, the added line included. This
    // must come before ContextMenuUpdateUI, which takes the items in this list for the added ones
    // when it hides the built-in items.
    for (QAction* action : ContextMenu->actions())
        if (!noted.contains(action)) fCustomContextMenuItems.push_back(action);
    InitContextMenuWithConvertion(ContextMenu_Convert);
    InitContextMenuWithConvertion(ContextMenu_SaveAsWithConvert);
    ContextMenuUpdateUI();
    return true;
}

// Makes one menu item for a command and calls itself for the command's children. A null AAfter
// means the end of the menu. Only an item whose parent is ContextMenu itself enters
// fCustomContextMenuItems, and it is the only one entered per call from ContextMenuUpdateUI, which
// therefore finds it with back().
void TFilesView::AddCommandItem(QWidget* AParent, QAction* AAfter, ICommand* ACommand) {
    auto* item = new QAction(AParent);
    if (AParent == ContextMenu) fCustomContextMenuItems.push_back(item);
    // A command without a label stands for a separator: it gets no text, shortcut, icon or
    // handler, only its visibility.
    if (ACommand->Label().isEmpty()) {
        item->setSeparator(true);
        item->setVisible(ACommand->IsVisible());
    } else {
        item->setText(ACommand->Label());
        item->setShortcut(QKeySequence(ACommand->Shortcut()));
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setEnabled(ACommand->IsEnabled());
        // An item is made checkable only when its command is checked, so other items show no empty
        // box. This has to precede setChecked, which Qt ignores on an item that can't be checked.
        item->setCheckable(ACommand->IsChecked());
        item->setChecked(ACommand->IsChecked());
        item->setVisible(ACommand->IsVisible());
        if (TRef<IIcon> icon = ACommand->Icon(); icon && fIcons && icon->IconIndex() >= 0)
            item->setIcon(QIcon(fIcons->Pixmap(icon->IconIndex())));
        // The item holds its own reference, so the command outlives the clearing of
        // fContextMenuCommands for as long as the item exists. Whether it is enabled is asked
        // again at the click, as that may have changed since the menu was built.
        TRef<ICommand> keep(ACommand);
        connect(item, &QAction::triggered, this, [keep] {
            if (keep->IsEnabled()) keep->Execute();
        });
    }
    auto* menu = qobject_cast<QMenu*>(AParent);
    const QList<QAction*> actions = menu->actions();
    // The new item isn't in the list yet. With seven entries and AAfter at index 5 it goes before
    // the entry at 6. With a null AAfter the index is 6, there is no entry at 7, and the null
    // pointer makes insertAction append it.
    const qsizetype at = AAfter ? actions.indexOf(AAfter) : actions.size() - 1;
    menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, item);
    const TCommandArray children = ACommand->Commands();
    if (children.empty()) return;
    auto* sub = new QMenu(menu);
    item->setMenu(sub);
    // The next opening frees the item; its sub-menu goes with it.
    connect(item, &QObject::destroyed, sub, &QObject::deleteLater);
    // Children are appended in their order, null ones are skipped, and a child with children of
    // its own gets a further sub-menu.
    for (const TRef<ICommand>& child : children)
        if (child) AddCommandItem(sub, nullptr, child.get());
}

// Decides from the document, the rights and the selection which items are shown and which are
// enabled. Showing mostly depends on whether an item makes sense for the selection, enabling on
// whether the command could run now. The items keep their last state when there is no document,
// and an exception on the way leaves the remaining items as they were.
void TFilesView::ContextMenuUpdateUI() {
    if (!fDocument) return;
    try {
        const bool B = fBuiltinContextMenu, J = fBuiltinContextMenuWithJustCommands;
        const QModelIndexList rows = Tree->selectionModel()->selectedRows();
        const bool S = !rows.isEmpty();
        const bool N = fDocument->IsNew(), M = fDocument->IsCheckedOutByMe();
        const bool canCheckOut = fDocument->CanCheckOut();
        // True when the document can be changed at once (new, or checked out by this user) or
        // after a check-out. Commands such as Rename and New make that check-out themselves, so
        // their items are enabled for a document that is still free.
        const bool E = N || M || canCheckOut;
        // Both the view and the document must allow changes. Together with E this is the condition
        // for nearly all the changing commands.
        const bool W = !fReadOnly && !fDocument->ReadOnly();
        const auto right = [this](const char* ARight) { return fDocument->CheckRightSilent(QLatin1String(ARight), true); };
        const bool Rc = right("fc"), Rd = right("fd"), Re = right("fe"), Rp = right("fp");
        // Each of these becomes true as soon as one selected row fits: F for a file that isn't a
        // folder, U for a node that may be changed, G for a file that may be changed, isn't a link
        // and has a signer. A mixed selection can therefore set all three from different rows.
        // With W false no row is looked at and they stay false.
        bool F = false, U = false, G = false;
        if (W)
            for (const QModelIndex& row : rows) {
                TFilesNode* node = Model->NodeOf(row);
                TDocumentFile* file = GetDocumentFile(node);
                F = F || (file && !file->GetIsFolder());
                U = U || !IsReadOnly(node);
                G = G || (file && !IsReadOnly(node) && !file->IsLink() && file->GetSigner());
            }
        const bool CI = fDocument->CanCheckIn();
        // Tells whether a conversion sub-menu has something to offer. Two or more entries count,
        // and so does a single one unless its object name ends in "_Dummy", which marks a
        // placeholder. An empty menu gives false, and the item is hidden.
        // InitContextMenuWithConvertion must have run before.
        const auto K = [](QAction* AItem) {
            const QList<QAction*> entries = AItem->menu()->actions();
            return entries.size() > 1 ||
                   (entries.size() == 1 && !entries[0]->objectName().endsWith(QLatin1String("_Dummy"), Qt::CaseInsensitive));
        };
        // An empty AEnabled changes the visibility only and leaves the enabled state as it is.
        const auto set = [](QAction* AItem, bool AVisible, std::optional<bool> AEnabled) {
            AItem->setVisible(AVisible);
            if (AEnabled) AItem->setEnabled(*AEnabled);
        };
        set(ContextMenu_CheckOut, B && !N && canCheckOut, B && !N && canCheckOut);
        set(ContextMenu_CheckIn, B && !N && CI, B && !N && CI);
        set(ContextMenu_UndoCheckOut, B && !N && CI, B && !N && CI);
        set(ContextMenu_Open, B && S && F, B && S && F && S);
        set(ContextMenu_Edit, B && S && F, B && S && F && E && W && U);
        set(ContextMenu_Refresh, B, std::nullopt);
        set(ContextMenu_Cut, B && S, B && S && E && W && Rd);
        set(ContextMenu_Copy, B && S, std::nullopt);
        set(ContextMenu_Paste, B, B && E && W && Rc);
        set(ContextMenu_PasteAsLink, B,
            B && E && W && Rc && fDocument && ClipboardHasDocumentFiles(fDocument->GetIDText()));
        set(ContextMenu_Delete, B && S, B && S && E && W && Rd);
        set(ContextMenu_NewFolder, B, B && E && W && Rc);
        // The commands of the focused file are offered with the built-in menu and also when only
        // commands are wanted. Without a focused file there are none.
        if (B || J) {
            TDocumentFile* focused = GetFocusedFile();
            // A document whose script offers no commands (or fails to) adds none; the items
            // below are still set.
            try {
                fContextMenuCommands = focused ? focused->Commands() : TCommandArray();
            } catch (const std::exception&) {
                fContextMenuCommands.clear();
            }
            // The first command goes after New Folder and each further one after the item just
            // made, so commands A and B read New Folder, A, B. Using back() is right only while
            // AddCommandItem lists the top item alone and not the items of its sub-menu.
            QAction* after = ContextMenu_NewFolder;
            for (const TRef<ICommand>& command : fContextMenuCommands) {
                if (!command) continue;
                AddCommandItem(ContextMenu, after, command.get());
                after = fCustomContextMenuItems.back();
            }
        }
        TNewFileTemplates* templates = fClient ? fClient->GetNewFileTemplates() : nullptr;
        const bool hasTemplates = templates && templates->Count() > 0;
        set(ContextMenu_New, B && hasTemplates, B && hasTemplates && E && W && Rc);
        set(ContextMenu_Rename, B && S, B && S && E && W && U);
        set(ContextMenu_RevertToVersion, B && W && IsVersionRecord(GetFocusedDocument()), std::nullopt);
        set(ContextMenu_MarkAsChanged, B && S, B && S && M && W && F && U);
        set(ContextMenu_Print, false, false);
        set(ContextMenu_Sign, B && S && G, B && S && G && E && W && F && U);
        set(ContextMenu_SaveAs, B && S, B && S && F && Re);
        const bool saveAsConvert = B && S && K(ContextMenu_SaveAsWithConvert);
        set(ContextMenu_SaveAsWithConvert, saveAsConvert, saveAsConvert && F && Re);
        const bool convert = B && S && K(ContextMenu_Convert);
        set(ContextMenu_Convert, convert, convert && E && W && F && Rc && U);
        set(ContextMenu_ExploreTo, B && S, B && S);
        set(ContextMenu_ShowProperties, B && S, B && GetFocusedFile() != nullptr);
        (void)Rp;
        // With commands only, every item that isn't in fCustomContextMenuItems is hidden again,
        // whatever was set for it above. This must stay last: an item added to the menu but not to
        // that list would vanish here too.
        if (J && !B)
            for (QAction* action : ContextMenu->actions())
                if (std::find(fCustomContextMenuItems.begin(), fCustomContextMenuItems.end(), action) ==
                    fCustomContextMenuItems.end())
                    action->setVisible(false);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the menu shows what was set until then
    }
}

// Runs the command of a menu item, whether clicked or reached by its key through RunMenuKey. The
// guard shows the error of commands that have none of their own, such as OpenFile, EditFile,
// CheckOut and SaveAsFile. The entries of the New sub-menu don't come through here but through
// OnContextMenuNewClick.
void TFilesView::OnContextMenuOpertion(QAction* AItem) {
    Guarded([&] {
        if (AItem == ContextMenu_Open) return OpenFile();
        if (AItem == ContextMenu_Edit) return EditFile();
        if (AItem == ContextMenu_ExploreTo) return ExploreTo();
        if (AItem == ContextMenu_CheckOut) return CheckOut();
        if (AItem == ContextMenu_CheckIn) return CheckIn();
        if (AItem == ContextMenu_UndoCheckOut) return UndoCheckOut();
        if (AItem == ContextMenu_NewFolder) return NewFolder();
        if (AItem == ContextMenu_SaveAs) return SaveAsFile(false, QString());
        if (AItem == ContextMenu_Refresh) return Reload(true);
        if (AItem == ContextMenu_Rename) return Rename();
        if (AItem == ContextMenu_Delete) return DeleteFile();
        if (AItem == ContextMenu_MarkAsChanged) return MarkAsChanged();
        if (AItem == ContextMenu_Cut) return Cut();
        if (AItem == ContextMenu_Copy) return Copy();
        if (AItem == ContextMenu_Paste) return Paste();
        if (AItem == ContextMenu_PasteAsLink) return PasteDocumentFilesFromClipboard(true);
        if (AItem == ContextMenu_Sign) return Sign();
        if (AItem == ContextMenu_Print) return PrintFile();
        if (AItem == ContextMenu_ShowProperties) return ShowProperties();
        if (AItem == ContextMenu_RevertToVersion) return RevertToVersion();
    });
}

// Adds the files of the chosen template to the focused folder. The template is looked up again by
// its label at the click, not kept from when the menu was built, so a template that has gone by
// then simply does nothing.
void TFilesView::OnContextMenuNewClick(QAction* AItem) {
    TNewFileTemplates* templates = fClient ? fClient->GetNewFileTemplates() : nullptr;
    TDocumentFiles* files = GetFocusedFiles();
    TFilesNode* target = GetFocusedFilesNode();
    if (!fDocument || fDocument->IsCheckedOutNOTByMe() || !files || !target || !templates) return;
    TNewFileTemplate* entry = templates->GetByFileTypeLabel(WithoutAccelerators(AItem->text()));
    if (!entry) return;
    // Its result isn't used, so a refusal can only come as an exception. Asking before the
    // check-out means that a user without the right doesn't leave the document checked out.
    fDocument->CheckRight(QStringLiteral("fc"), true);
    const TDispatchingOff quiet(fDocument);
    // A new document needs no check-out. For others the state is tested again after CheckOut, and
    // nothing is added unless this user holds the document by then.
    if (!fDocument->IsNew() && !fDocument->IsCheckedOut()) fDocument->CheckOut();
    if (!fDocument->IsNew() && !fDocument->IsCheckedOutByMe()) return;
    QString first;
    TDocumentFiles* sources = entry->Files();
    for (int32_t i = 0; sources && i < sources->Count(); ++i) {
        TDocumentFile* source = sources->Get(i);
        // The template's file is fetched first, because the test of its path and the adding both
        // work on the local copy. One that still isn't there is skipped and the others are added.
        source->Retrieve();
        if (!source->PathExists()) continue;
        TDocumentFile* added = files->Add(source->GetShortName(), source->Path());
        FillFileNodeData(Model->Append(target), added, false);
        // Remembers the path of the first file that was added, which gets the focus at the end.
        // While it is empty nothing was added, and the tree is left as it is.
        if (first.isEmpty()) first = added->Path();
    }
    if (first.isEmpty()) return;
    Tree->expand(Model->IndexOf(target));
    Focus(first);
}

// ---------------------------------------------------------------------------------------------
// The keyboard

bool TFilesView::OnTree_KeyDown(int AKey, Qt::KeyboardModifiers AShift) {
    // The rename's editor has the keys while it is open.
    if (fAllowRenaiming) return false;
    // True from this method means that the key is used up, false that the tree gets it as well.
    // Letters without their modifier give false, so plain typing still reaches the tree.
    const bool ctrl = AShift.testFlag(Qt::ControlModifier);
    const QModelIndex current = Tree->currentIndex();
    switch (AKey) {
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
        if (!ctrl) return false;
        if (AKey == Qt::Key_X) Cut();
        if (AKey == Qt::Key_C) Copy();
        if (AKey == Qt::Key_V) Paste();
        return true;
    case Qt::Key_F2:
        Rename();
        return true;
    case Qt::Key_P:
        if (!ctrl) return false;
        Guarded([this] { PrintFile(); });
        return true;
    case Qt::Key_A:
        if (!ctrl) return false;
        Tree->selectAll();
        return true;
    // An open node with children is closed; otherwise the current row moves to the parent. Column
    // 0 is used throughout, since the current cell may be in another column while expansion and
    // children belong to the first one.
    case Qt::Key_Left:
        if (!current.isValid()) return false;
        if (Tree->isExpanded(current.siblingAtColumn(0)) && Model->hasChildren(current.siblingAtColumn(0)))
            Tree->collapse(current.siblingAtColumn(0));
        else if (current.parent().isValid())
            Tree->setCurrentIndex(current.parent());
        // The tree handles the key as well.
        return false;
    case Qt::Key_Right:
        if (!current.isValid()) return false;
        Tree->expand(current.siblingAtColumn(0));
        return true;
    case Qt::Key_Delete:
        if (!current.isValid()) return false;
        DeleteFile();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        DoActivate();
        return true;
    case Qt::Key_O:
    case Qt::Key_E:
    case Qt::Key_D:
        if (!ctrl) return false;
        // Ctrl+O, Ctrl+E and Ctrl+D run through the menu's own conditions instead of calling the
        // commands directly, so a key can't start what the menu would show as disabled.
        return RunMenuKey(AKey == Qt::Key_O ? ContextMenu_Open : AKey == Qt::Key_E ? ContextMenu_Edit
                                                                                  : ContextMenu_NewFolder);
    case Qt::Key_S:
        if (!AShift.testFlag(Qt::AltModifier)) return false;
        return RunMenuKey(ContextMenu_SaveAs);
    default:
        return false;
    }
}

// The key a context menu item shows runs it when the menu would offer it now.
bool TFilesView::RunMenuKey(QAction* AItem) {
    // The menu is rebuilt first, as its items still carry the state of the last opening. On a
    // QAction isVisible is the flag set by the update, not whether the menu is on the screen. The
    // key counts as used even when nothing ran, so it doesn't fall through to the tree.
    if (OnContextMenuPopup() && AItem->isVisible() && AItem->isEnabled()) OnContextMenuOpertion(AItem);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The commands that change the tree

void TFilesView::NewFolder() {
    // Adds a folder under the focused one and puts the focus on it. The checks and the right come
    // before the change is opened, and Commit is the last step, so an exception on the way leaves
    // the change uncommitted and its text is shown by the guard.
    Guarded([&] {
        TDataRecord* document = GetFocusedDocumentSafe();
        if (fReadOnly || !document || IsVersionRecord(document) || document->IsCheckedOutNOTByMe()) return;
        TDocumentFiles* files = GetFocusedFiles();
        TFilesNode* target = GetFocusedFilesNode();
        if (!files || !target) return;
        document->CheckRight(QStringLiteral("fc"), true);
        const TDispatchingOff quiet(document);
        TDocumentChange change(document);
        // A closed node that has children is filled while the list still lacks the new folder,
        // which then gets its one node from Append below. The root is left out, as it has no row
        // of its own to expand.
        if (target != Model->Root() && target->HasChildren && !IsExpanded(target)) {
            FillExpandedNode(target);
            Tree->expand(Model->IndexOf(target));
        }
        // The entry is first added without a source path and only then marked as a folder; its
        // node is filled after that, so it is shown as one.
        TDocumentFile* folder = files->Add(Text(TUIText::NewFolder2), QString());
        folder->SetIsFolder(true);
        TFilesNode* node = Model->Append(target);
        FillFileNodeData(node, folder, false);
        ValidateNodeAperiance();
        FocusNode(node);
        change.Commit();
    });
}

void TFilesView::DeleteFile() {
    // Deletes the selected files after a question. The steps follow a fixed order: the selection
    // is narrowed, the right is checked, the user is asked, the nodes go, the selection is
    // reported empty, and only then are the files deleted and the change committed.
    if (fReadOnly || !fDocument || fDocument->IsCheckedOutNOTByMe()) return;
    const bool done = Guarded([&] {
        std::vector<TDocumentFile*> files;
        {
            // The guard ends the update on every way out: nothing selected, a No, or an exception.
            // ValidateNodeAperiance runs after EndUpdate.
            BeginUpdate();
            const TScopeGuard updated([this] {
                EndUpdate();
                ValidateNodeAperiance();
            });
            // Rows of older versions are taken out of the selection, so only latest versions are
            // deleted. selectedRows returns a list of its own, which stays valid while the
            // selection changes in the loop.
            for (const QModelIndex& row : Tree->selectionModel()->selectedRows())
                if (!IsLatestVersion(Model->NodeOf(row)))
                    Tree->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            files = GetSelectedDocumentFileList(true, false, true, true);
            if (files.empty()) return;
            fDocument->CheckRight(QStringLiteral("fd"), true);
            if (!AskYesNo(Text(TUIText::DeleteQuestion))) return;
            TDocumentChange change(fDocument);
            // The nodes go first: a folder's node holds no pointer to a file that is gone.
            for (TDocumentFile* file : files)
                if (TFilesNode* node = GetNode(file)) Model->Delete(node);
            // The empty selection is reported while the files still exist, so whoever reacts to it
            // doesn't meet a deleted one.
            ClearSelection();
            DoOnSelect(false, false);
            // Goes through the list backwards, so files listed after their folder are deleted
            // before the folder itself. OnDelete is told ahead of each deletion, while the file
            // can still be read, and is left out during loading or silent focusing.
            for (auto file = files.rbegin(); file != files.rend(); ++file) {
                if (OnDelete && !fFocusingSilent && fLoading == 0) OnDelete(this, fDocument, *file);
                (*file)->Delete();
            }
            change.Commit();
        }
    });
    // A failed step left the document as it was; the tree shows it again.
    if (!done) Reload(false);
}

void TFilesView::Rename() {
    // Opens the editor on the name cell; the new name is taken over later in OnTree_Edited. The
    // document is checked out already here when it is neither new nor checked out.
    TDataRecord* document = GetFocusedDocumentSafe();
    TFilesNode* node = GetFocusedFileNode();
    if (fReadOnly || !document || document->IsCheckedOutNOTByMe() || !GetFocusedFile() || !node || IsReadOnly(node))
        return;
    document->CheckRight(QStringLiteral("fw"), true);
    if (!document->IsNew() && !document->IsCheckedOut()) document->CheckOut();
    // The flag must be set before OnTree_Editing, which refuses without it. From here until the
    // editor closes it also keeps OnTree_KeyDown away from the keys. If editing is refused it is
    // cleared again at once, as no editor will close to do that.
    fAllowRenaiming = true;
    if (!OnTree_Editing(Tree_Name)) {
        fAllowRenaiming = false;
        return;
    }
    Tree->edit(Model->IndexOf(node, Tree_Name));
}

bool TFilesView::OnTree_Editing(int AColumn) const {
    // The test whether a name may be edited now. Without the flag set by Rename the answer is no,
    // so an edit the tree would start on its own is refused. Versions and nodes marked read-only
    // are refused too.
    if (!fAllowRenaiming || fReadOnly || AColumn != Tree_Name) return false;
    TDataRecord* document = GetFocusedDocument();
    if (!document || IsVersionRecord(document)) return false;
    if (!document->IsNew() && !document->IsCheckedOutByMe() && !document->CanCheckOut()) return false;
    TFilesNode* node = GetFocusedFileNode();
    return node && !IsReadOnly(node);
}

void TFilesView::OnTree_Edited(int AColumn) {
    // The flag is cleared before anything else. The keys work again whatever happens below, and a
    // second call for the same edit finds it cleared and does nothing.
    if (!fAllowRenaiming) return;
    fAllowRenaiming = false;
    Guarded([&] {
        TDataRecord* document = GetFocusedDocumentSafe();
        TDocumentFile* file = GetFocusedFile();
        TFilesNode* node = GetFocusedFileNode();
        if (fReadOnly || !document || !IsLatestVersion(file) || !node || IsReadOnly(node) || AColumn != Tree_Name)
            return;
        const QString oldName = file->GetShortNameWithoutExtension(), oldExt = file->GetExt().toLower();
        const QString text = V2Str(node->Cells[Tree_Name]);
        QString newName = text, newExt = file->GetExt();
        if (fShowExtension) {
            // With extensions shown, the typed text is split at its last dot: "report.v2.pdf"
            // gives "report.v2" and ".pdf", while "notes" has no extension at all. With extensions
            // hidden the text is the bare name and the file keeps its extension.
            const qsizetype dot = text.lastIndexOf(u'.');
            newExt = dot >= 0 ? text.mid(dot) : QString();
            newName = dot >= 0 ? text.left(dot) : text;
        }
        // Writes the cell anew from the file itself. It serves both outcomes: after a refusal or
        // an error it brings the old name back, after a rename it shows the name the file really
        // got.
        const auto restore = [&] {
            SetCell(node, Tree_Name, TVariant(FileName(file)));
            Model->Changed(node);
        };
        if (newName == oldName && newExt == oldExt) return restore();
        if (!AskYesNo(Text(TUIText::RenameQuestion))) return restore();
        // Asked before the name changes. A document that was already being edited isn't saved
        // here, so a rename doesn't save the user's other open changes along with it.
        const bool editing = document->IsEditing();
        try {
            file->SetShortName(newName + newExt);
        } catch (const Exception&) {
            // The cell is put right first, then the error goes on to the guard, which shows it.
            restore();
            throw;
        }
        // Taken before Save, so that the renamed file can be found again by its path afterwards
        // and not by a node held across the saving.
        const QString path = file->Path();
        restore();
        if (editing) return;
        document->Save();
        if (!path.isEmpty()) Focus(path);
    });
}

void TFilesView::MarkAsChanged() {
    // Unlike Rename, this makes no check-out: the document must be new or already checked out by
    // this user.
    if (fReadOnly || !fDocument || (!fDocument->IsNew() && !fDocument->IsCheckedOutByMe())) return;
    Guarded([&] {
        for (TDocumentFile* file : GetSelectedDocumentFileList(true, true, false, false)) {
            file->SetChanged(true);
            if (TFilesNode* node = GetNode(file)) {
                // The cell shows what the file answers after the call, not simply true.
                SetCell(node, Tree_IsChanged, TVariant(file->IsChanged()));
                Model->Changed(node);
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Handing files to other programs

QString TFilesView::HandablePath(TDocumentFile* AFile) {
    // Answers the file's local path for another program to open, or throws. Callers must run
    // Retrieve first, because the tests look at the local file. In a selection of several files
    // the exception ends the caller's loop, so those after it aren't opened.
    QString path = AFile->Path();
    const QFileInfo info(path);
    // A program among a document's files is never started from the view: an executable, a desktop
    // entry, or a script that names its interpreter (its mode may be lost on the way through the
    // server, and the file manager would run it).
    const auto script = [&] {
        // Reads just the first two bytes, and only when the cheaper tests of mode and name have
        // found nothing. Folders are left out of both tests by isFile, as they normally carry the
        // execute bit too.
        QFile file(path);
        return info.isFile() && file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
    };
    if ((info.isFile() && info.isExecutable()) || path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) ||
        script())
        throw EClientError(QStringLiteral("TFilesView"), QStringLiteral("Open"), -1, esWarning,
                           Format(QStringLiteral("%s is a program and is not opened."), AFile->GetShortName()));
    return path;
}

void TFilesView::EditFile() {
    const std::vector<TDocumentFile*> files = GetSelectedDocumentFileList(true, false, false, false);
    if (files.empty()) return;
    // The question is asked once for the whole selection, and only when a check-out is possible.
    // After a No the files are still opened, without a check-out.
    if (fDocument && !fDocument->IsNew() && fDocument->CanCheckOut() &&
        AskYesNo(Text(TUIText::EditingAFileRequiresToCheck))) {
        fDocument->CheckOut();
        DoOnSelect(false, false);
    }
    for (TDocumentFile* file : files) {
        // Done after the check-out, so the files are fetched in the state the document has then.
        file->Retrieve();
        Start(QStringLiteral("xdg-open"), {HandablePath(file)});
    }
}

void TFilesView::DoActivate() {
    // The handler gets the variable by reference and sets it when it has dealt with the activation
    // itself. Without a handler, or when it leaves the variable false, the file is opened.
    bool handled = false;
    if (OnActivate) OnActivate(this, GetFocusedDocument(), GetFocusedFile(), handled);
    if (!handled) OpenFile();
}

void TFilesView::OpenFile() {
    for (TDocumentFile* file : GetSelectedDocumentFileList(false, false, false, false)) {
        file->Retrieve();
        Start(QStringLiteral("xdg-open"), {HandablePath(file)});
    }
}

void TFilesView::ExploreTo() {
    TDocumentFile* file = GetFocusedFile();
    if (!file) return;
    // A folder is opened itself. A file has to be fetched first, since a file manager can only
    // show what is on the disk.
    if (file->GetIsFolder()) return Start(QStringLiteral("xdg-open"), {file->Path()});
    file->Retrieve();
    // The file manager shows the file selected in its folder; without one, the folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // The first argument is a list of file URIs, not paths. The second is the startup id, which is
    // left empty.
    call << QStringList{QUrl::fromLocalFile(file->Path()).toString()} << QString();
    // Waits up to five seconds for the answer. An error, a missing service or a timeout all come
    // back as something other than a reply message, and then the folder is opened without a
    // selected file.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (answer.type() != QDBusMessage::ReplyMessage)
        Start(QStringLiteral("xdg-open"), {QFileInfo(file->Path()).absolutePath()});
}

// ---------------------------------------------------------------------------------------------
// The check-out commands

void TFilesView::CheckOut() {
    // Does nothing when the document is already checked out, no matter by whom.
    if (fDocument && !fDocument->IsCheckedOut()) fDocument->CheckOut();
}

void TFilesView::CheckIn() {
    if (fDocument && fDocument->IsCheckedOutByMe()) fDocument->CheckIn(-1, -1, QString());
}

void TFilesView::UndoCheckOut() {
    // Asks first, since undoing gives up the changes made since the check-out. The tree is
    // reloaded afterwards, because its nodes still show those changes.
    if (!fDocument || !fDocument->IsCheckedOutByMe()) return;
    if (!AskYesNo(Text(TUIText::UndoCheckOutWillUndoAll))) return;
    fDocument->UndoCheckOut();
    Reload(true);
}

// ---------------------------------------------------------------------------------------------
// Save as

QString TFilesView::CleanFileName(const QString& AName, bool ASetB) {
    // Turns a name into one that can be used for a saved file; ASetB says whether '/' is replaced
    // as well. With it "a/b:c?.txt" becomes "a_b_c_.txt", without it "a/b_c_.txt". Callers that
    // save into a chosen folder must pass true, so that the name stays a single part.
    QString name = AName;
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringView(u"\"*:<>?\\|").contains(c) || (ASetB && c == u'/')) c = u'_';
    // Control characters have become '_' by now, so what is cut off at both ends is spaces. A name
    // of nothing but spaces ends up empty, and callers have to deal with that.
    qsizetype from = 0, to = name.size();
    while (from < to && name[from].unicode() <= 32)
        ++from;
    while (to > from && name[to - 1].unicode() <= 32)
        --to;
    return name.mid(from, to - from);
}

void TFilesView::SaveAsFile(bool AWithConversion, const QString& AFormat) {
    // Saves the selected files, converted or as they are. One file gets a dialog for its full
    // path, several get one for a folder. From then on an empty path means the folder case, and
    // both the conversion's callback and the plain copying below decide by it.
    if (!fDocument) return;
    fDocument->CheckRight(QStringLiteral("fe"), true);
    const std::vector<TDocumentFile*> files = GetSelectedDocumentFileList(false, true, false, false);
    if (files.empty()) return;
    QString path;
    QString folder = V2Str(GetSettingValue(QStringLiteral("saveAsDirectory"), TVariant(QString())));
    if (files.size() == 1) {
        TDocumentFile* file = files.front();
        const QString proposed = AWithConversion ? CleanFileName(file->GetNameWithoutExtension() + u'.' + AFormat.toLower(), false)
                                                 : CleanFileName(file->GetName(), false);
        QFileDialog dialog(this, Text(TUIText::SaveAs2), folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Drops the dot that GetExt includes: ".pdf" gives "pdf". A file without an extension
        // gives an empty suffix, and the dialog then adds none.
        dialog.setDefaultSuffix(AWithConversion ? AFormat.toLower() : file->GetExt().mid(1));
        dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        path = dialog.selectedFiles().front();
        folder = QFileInfo(path).absolutePath();
    } else {
        QFileDialog dialog(this, Text(TUIText::SaveIn), folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        folder = dialog.selectedFiles().front();
    }
    // Remembered only after the dialog was accepted, and offered as the starting folder next time.
    // For a single file it is the folder of the chosen path.
    SetSettingValue(QStringLiteral("saveAsDirectory"), TVariant(folder));
    // Used for plain and for converted files. A source that isn't on the disk is passed over
    // without an error.
    const auto copy = [](const QString& ASource, const QString& ATarget) {
        if (!QFileInfo::exists(ASource)) return;
        TDocumentFile::PathCopy(ASource, ATarget);
        // A saved copy is the user's: writable, never executable.
        QFile::setPermissions(ATarget, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    };
    if (AWithConversion) {
        std::vector<TDocumentFile*> convertible;
        // Files that can't be converted to this format are left out. When none is left, the method
        // ends before the view is disabled.
        for (TDocumentFile* file : files)
            if (file->CanConvert(AFormat)) convertible.push_back(file);
        if (convertible.empty()) return;
        // The conversion answers through callbacks, so the view is disabled until the last one
        // enables it again. The view may be closed meanwhile, hence the QPointer for that
        // callback; the callback for each file captures only values and doesn't need the view.
        setEnabled(false);
        const QPointer<TFilesView> self(this);
        InternalConvertTo(
            convertible, AFormat,
            [path, folder, copy](TDocumentFile* ASource, const QString& AConverted, const QString& AOutput) {
                if (!QFileInfo::exists(AOutput)) return;
                // The converted file is temporary: it is removed on every way out, whether it was
                // copied, had no usable name, or the copying threw.
                const TScopeGuard removed([AOutput] { QFile::remove(AOutput); });
                if (!path.isEmpty()) return copy(AOutput, path);
                // Slashes are replaced here, so the file lands directly in the chosen folder.
                // Empty names and the two dot names, which stand for folders, are left out.
                const QString name = CleanFileName(ASource->GetShortNameWithoutExtension() + u'.' + AConverted, true);
                if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
                    copy(AOutput, TPathHelper::ResolveUnderRoot(folder, name));
            },
            [self] {
                if (!self) return;
                self->setEnabled(true);
                // The files that were not saved are named.
                if (!self->ConvertingErrors().isEmpty())
                    ShowMessage(self->ConvertingErrors(), {Text(TUIText::OK)}, IDI_ERROR, 0, QString());
            });
        return;
    }
    // A single file goes to exactly the path the user chose. Several go below the chosen folder
    // under their short names, with the same rules as for converted files.
    if (!path.isEmpty()) return copy(files.front()->Path(), path);
    for (TDocumentFile* file : files) {
        const QString name = CleanFileName(file->GetShortName(), true);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
        copy(file->Path(), TPathHelper::ResolveUnderRoot(folder, name));
    }
}

// ---------------------------------------------------------------------------------------------
// The paste operations' question

int TFilesView::_AskRenameReplace(const QString& AFileName) {
    // The answers are 0 for replace, 1 for rename and 2 for skip. Anything else, such as a closed
    // box, also becomes 2, so nothing is replaced without a plain choice.
    const int8_t answer = ShowMessage(AFileName + QStringLiteral("\r\n\r\n") + Text(TUIText::FileAlreadyExists),
                                      {Text(TUIText::Replace), Text(TUIText::Rename2), Text(TUIText::Skip)},
                                      IDI_QUESTION, 0, QString());
    return answer == 0 || answer == 1 ? answer : 2;
}

// ---------------------------------------------------------------------------------------------
// Cut, copy and paste

namespace {

// Looks through all the folders above the file, at any depth. A file isn't inside itself, so a
// folder that is tested against itself stays in a list.
bool IsInside(TDocumentFile* AFile, TDocumentFile* AFolder) {
    for (TDocumentFile* parent = AFile->Parent(); parent; parent = parent->Parent())
        if (parent == AFolder) return true;
    return false;
}

QString Member(const rapidjson::Value& AObject, const char* AName) {
    // A member that is missing or isn't a string gives an empty string, so callers test for
    // emptiness instead of handling errors in the clipboard's data.
    const auto member = AObject.FindMember(AName);
    return member != AObject.MemberEnd() && member->value.IsString() ? QString::fromUtf8(member->value.GetString())
                                                                      : QString();
}

int64_t NumberMember(const rapidjson::Value& AObject, const char* AName) {
    const auto member = AObject.FindMember(AName);
    return member != AObject.MemberEnd() && member->value.IsNumber() ? member->value.GetInt64() : 0;
}

// A new link in the list from a clipboard's document-file object, with its local copy.
void AddLinkFromObject(TDocumentFiles* ADestination, const QString& AShortName, const rapidjson::Value& AObject) {
    // The link is added without a source file, and its fields are then set by name from the
    // object. The local copy is made last, and the link remains without one when its source can't
    // be copied.
    TDocumentFile* link = ADestination->Add(AShortName, QString());
    const auto date = [&](const char* AName) {
        // A date that is missing or can't be read becomes a null value and not some default day.
        // The write time below is therefore only set when there is one.
        TDateTime value = NoDate;
        return TryISO8601ToDate(Member(AObject, AName), value) ? TVariant(value) : TVariant::Null();
    };
    const TVariant written = date("LWT");
    link->SetValueByName(QStringLiteral("ID"), Member(AObject, "ID"));
    link->SetValueByName(QStringLiteral("ARCHID"), Member(AObject, "ARCHID"));
    link->SetValueByName(QStringLiteral("BUILD"), TVariant(int32_t(NumberMember(AObject, "BUILD"))));
    link->SetValueByName(QStringLiteral("FSIZE"), TVariant(NumberMember(AObject, "SIZE")));
    link->SetValueByName(QStringLiteral("FLAG"), TVariant(int32_t(NumberMember(AObject, "FLAGS"))));
    link->SetValueByName(QStringLiteral("LINKC"), Member(AObject, "LINKC"));
    link->SetValueByName(QStringLiteral("LINKD"), Member(AObject, "LINKD"));
    link->SetValueByName(QStringLiteral("FHASH"), Member(AObject, "HASH"));
    link->SetValueByName(QStringLiteral("LWT"), written);
    link->SetValueByName(QStringLiteral("SDAT"), date("SDAT"));
    link->SetValueByName(QStringLiteral("SHASH"), Member(AObject, "SHASH"));
    // A link to a plain file points at its document; a link to a link keeps where that one points.
    if (link->LinkID().isEmpty()) {
        link->SetValueByName(QStringLiteral("LINKC"), Member(AObject, "CLS"));
        link->SetValueByName(QStringLiteral("LINKD"), Member(AObject, "DOC"));
    }
    // The local copy: the source's content, read-only, with the source's write time.
    const QString local = link->Path();
    if (local.isEmpty()) return;
    QDir().mkpath(QFileInfo(local).absolutePath());
    // An old copy was left read-only by an earlier run, and QFile::copy doesn't overwrite an
    // existing file, so it is made writable and removed first.
    if (QFileInfo::exists(local)) {
        SetFileOwnerWritable(local, true);
        QFile::remove(local);
    }
    const QString source = Member(AObject, "PATH");
    if (source.isEmpty() || !QFileInfo(source).isFile() || !QFile::copy(source, local)) return;
    // QFile::copy takes the permissions over as well, so a read-only source gives a read-only
    // copy. It is made writable for setting the time, and taking the write permission away has to
    // be the last step.
    SetFileOwnerWritable(local, true);
    if (!written.IsNull()) link->SetPathLastWriteTime(V2DateTime(written));
    SetFileOwnerWritable(local, false);
}

} // namespace

void TFilesView::CutInternal() {
    // fClipBoard marks that Paste should take the view's own remembered items, and fClipBoardCopy
    // whether they are to be copied or moved. The items are plain pointers to the selected files,
    // taken now and not at the paste.
    fClipBoard = true;
    fClipBoardCopy = false;
    fClipBoardItems = GetSelectedDocumentFileList(true, true, true, false);
}

void TFilesView::CopyInternal() {
    fClipBoard = true;
    fClipBoardCopy = true;
    fClipBoardItems = GetSelectedDocumentFileList(false, true, true, false);
}

void TFilesView::Cut() {
    CutInternal();
    PutOnClipboard();
}

void TFilesView::Copy() {
    CopyInternal();
    PutOnClipboard();
}

void TFilesView::PutOnClipboard() {
    // Lets go of the previous data object but keeps the internal items that Cut or Copy has just
    // stored, hence false. The clipboard takes ownership of the new object; the view only
    // remembers it so that it can detach it later.
    ReleaseClipboard(false);
    TFilesDragAndDropDataObject* data = NewFilesDataObject();
    fClipboardDataObject = data;
    QGuiApplication::clipboard()->setMimeData(data);
}

TFilesDragAndDropDataObject* TFilesView::NewFilesDataObject() {
    // Both callbacks read the selection at the time they run. They use the view through this, so
    // the object has to be detached before the view goes, which is what ReleaseClipboard does.
    return new TFilesDragAndDropDataObject(
        Tree,
        [this](TDocumentFileObjects& AArray) {
            // Each file once: a folder brings its contents, so what lies inside a listed folder goes.
            std::vector<TDocumentFile*> files = GetSelectedDocumentFileList(false, true, true, true);
            // A selection of folder A, its file A/x and file B gives A and B. A file is compared
            // with those already taken, so this counts on a folder coming before its contents in
            // the list.
            std::vector<TDocumentFile*> tops;
            for (TDocumentFile* file : files)
                if (std::none_of(tops.begin(), tops.end(), [file](TDocumentFile* ATop) { return IsInside(file, ATop); }))
                    tops.push_back(file);
            AddDocumentFileObjects(tops, AArray);
        },
        [this] {
            for (TDocumentFile* file : GetSelectedDocumentFileList(false, true, true, false))
                file->Retrieve();
        });
}

void TFilesView::ReleaseClipboard(bool AInternalToo) {
    // With true the remembered items are forgotten as well; with false only the tie to the
    // clipboard's object is cut.
    if (AInternalToo) {
        fClipBoard = false;
        fClipBoardItems.clear();
    }
    // The clipboard keeps the files it was given; the view is never called again.
    if (auto* data = qobject_cast<TFilesDragAndDropDataObject*>(fClipboardDataObject.data())) data->DetachEvents();
    fClipboardDataObject = nullptr;
}

void TFilesView::Paste() {
    // Whatever happens, the next paste no longer takes the internal items but looks at the system
    // clipboard. The items themselves stay in fClipBoardItems, as a handler asked by OfferPaste
    // may answer after this method has returned.
    const TScopeGuard cleared([this] { fClipBoard = false; });
    // The order is by how much is known: the view's own items first, then document files with
    // their data on the clipboard, and last plain files.
    if (fClipBoard) return PasteClipBoardItems();
    if (ClipboardHasDocumentFiles()) return PasteDocumentFilesFromClipboard(false);
    PasteFiles(CopyFilesFromClipboard());
}

void TFilesView::PasteFrame(TDataRecord* ATarget,
                            const std::function<std::vector<TFilesNode*>(TDocumentFiles*, TFilesNode*)>& AWork) {
    // The common frame of the pastes: it checks the target, opens its node, runs AWork inside one
    // change of the document and selects the nodes AWork returns. It catches nothing, so an
    // exception skips Commit and goes to the caller.
    TDocumentFiles* files = GetFocusedFiles();
    TFilesNode* node = GetFocusedFilesNode();
    if (fReadOnly || !ATarget || IsVersionRecord(ATarget) || ATarget->IsCheckedOutNOTByMe() || !files || !node) return;
    ATarget->CheckRight(QStringLiteral("fc"), true);
    // Filled before AWork adds anything, so the nodes of the new files come on top of a complete
    // list.
    if (node != Model->Root() && node->HasChildren && !IsExpanded(node)) {
        FillExpandedNode(node);
        Tree->expand(Model->IndexOf(node));
    }
    std::vector<TFilesNode*> added;
    {
        // These scopes end in reverse order: first the change, then the update with its
        // validation, then the quiet time of the document. The nodes are selected only after all
        // three have ended.
        const TDispatchingOff quiet(ATarget);
        BeginUpdate();
        const TScopeGuard updated([this] {
            EndUpdate();
            ValidateNodeAperiance();
        });
        TDocumentChange change(ATarget);
        added = AWork(files, node);
        change.Commit();
    }
    if (added.empty()) return;
    ClearSelection();
    for (TFilesNode* made : added)
        Tree->selectionModel()->select(Model->IndexOf(made), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection, which would otherwise shrink
    // to this one row.
    Tree->selectionModel()->setCurrentIndex(Model->IndexOf(added.front()), QItemSelectionModel::NoUpdate);
}

int TFilesView::ReplaceAsked(TDocumentFile* AExisting) {
    // Asks, and for replace also removes the existing file, its node first because it refers to
    // the file. For rename and skip nothing is changed here. Callers leave the file out on 2 and
    // otherwise go on adding it.
    const int answer = _AskRenameReplace(AExisting->GetName());
    if (answer != 0) return answer;
    if (TFilesNode* node = GetNode(AExisting)) Model->Delete(node);
    AExisting->Delete();
    return answer;
}

void TFilesView::OfferPaste(const QStringList& APaths, std::function<void()> APaste, bool AInternal) {
    // Without a handler the paste runs at once. With one, it runs only when the handler answers
    // that it has not dealt with the paths itself, which may be after this method has returned.
    if (!OnDrop) return APaste();
    const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    const QPointer<TFilesView> self(this);
    // Shared with the callback so that only the first answer counts; a second one would paste
    // twice.
    auto answered = std::make_shared<bool>(false);
    TAsyncHandler<bool>::TProc raise, lower;
    // For a paste of the view's own items fDragging is raised and lowered by a pair of callbacks,
    // which test that the view still exists. Other pastes pass two empty ones.
    if (AInternal) {
        raise = [self] {
            if (self) ++self->fDragging;
        };
        lower = [self] {
            if (self) --self->fDragging;
        };
    }
    OnDrop(this, APaths, ctrl,
           TAsyncHandler<bool>::New(
               [self, answered, APaste = std::move(APaste)](const bool& AHandled) {
                   // APaste uses the view, so an answer that comes after the view has gone is
                   // dropped here.
                   if (*answered || !self) return;
                   *answered = true;
                   if (!AHandled) APaste();
               },
               std::move(raise), std::move(lower)));
}

void TFilesView::PasteClipBoardItems() {
    if (fClipBoardItems.empty()) return;
    TDataRecord* target = GetFocusedDocumentSafe();
    if (!OnDrop) return InternalPasteClipBoardItems(target);
    QStringList paths;
    for (TDocumentFile* item : fClipBoardItems) {
        // Folders aren't offered to the handler, only files, and these are fetched first so that
        // each path leads to an existing file.
        if (item->GetIsFolder()) continue;
        item->Retrieve();
        paths << item->Path();
    }
    // The paste goes into the document focused when it was offered; a view showing another one by
    // the time the handler answers pastes nothing.
    const TRef<TDataRecord> held(target);
    OfferPaste(
        paths,
        [this, held] {
            if (GetFocusedDocumentSafe() == held.get()) InternalPasteClipBoardItems(held.get());
        },
        true);
}

void TFilesView::InternalPasteClipBoardItems(TDataRecord* ATarget) {
    // Tested again because this may run later, from the handler's answer.
    if (fClipBoardItems.empty()) return;
    fClipBoard = false;
    // Stays true when PasteFrame throws. Nodes may have been taken out of the tree by then, so the
    // tree is loaded again from the document while the exception goes on to the caller.
    bool failed = true;
    const TScopeGuard reloadOnFailure([&] {
        if (failed) Reload(false);
    });
    PasteFrame(ATarget, [this](TDocumentFiles* ATargetFiles, TFilesNode* ANode) {
        // A copy that is used up below, so the remembered items stay complete.
        std::vector<TDocumentFile*> work = fClipBoardItems;
        // No folder goes into itself or below itself.
        for (TDocumentFile* folder = ATargetFiles->Parent(); folder; folder = folder->Parent())
            std::erase(work, folder);
        // A folder's name sorts before the longer names that begin with it, so "docs" comes up
        // before "docs/a.txt". That is needed for carried, which drops the contents once their
        // folder has been handled.
        std::stable_sort(work.begin(), work.end(), [](TDocumentFile* A, TDocumentFile* B) {
            return A->GetName().compare(B->GetName(), Qt::CaseInsensitive) < 0;
        });
        std::vector<TFilesNode*> added;
        while (!work.empty()) {
            TDocumentFile* item = work.front();
            work.erase(work.begin());
            const auto carried = [&] { std::erase_if(work, [item](TDocumentFile* AFile) { return IsInside(AFile, item); }); };
            bool renamed = false;
            if (TDocumentFile* existing = ATargetFiles->GetByShortName(item->GetShortName(), false)) {
                // When the item already lies in the target folder, existing is the item itself.
                // ReplaceAsked would delete it, so only the question is asked: replace then leaves
                // it where it is, and rename makes a second one.
                const int answer = existing == item ? _AskRenameReplace(existing->GetName()) : ReplaceAsked(existing);
                if (answer == 2) continue;
                if (answer == 0 && existing == item) {
                    carried();
                    continue;
                }
                renamed = answer == 1;
            }
            // Only a cut of a latest version that needn't be renamed is a real move: the old node
            // goes, the file changes its list and gets a new node. In all other cases, a cut with
            // rename included, a new entry is made and the item stays. Only new entries are
            // selected afterwards.
            if (!fClipBoardCopy && IsLatestVersion(item) && !renamed) {
                if (TFilesNode* node = GetNode(item)) Model->Delete(node);
                ATargetFiles->Move(item);
                FillFileNodeData(Model->Append(ANode), item, false);
            } else {
                // A link that was cut but can't be moved is added again as a link; everything else
                // is added as a file.
                TDocumentFile* copy = !fClipBoardCopy && item->IsLink() ? ATargetFiles->AddLink(item) : ATargetFiles->Add(item);
                TFilesNode* node = Model->Append(ANode);
                FillFileNodeData(node, copy, copy->ReadOnly() || copy->IsLink());
                added.push_back(node);
            }
            carried();
        }
        return added;
    });
    failed = false;
}

void TFilesView::PasteDocumentFilesFromClipboard(bool AAsLink) {
    // Pastes files described by the clipboard's objects, either as files with their content or as
    // links. Nothing happens when there are no objects or no folder has the focus.
    if (!ClipboardHasDocumentFiles()) return;
    const std::shared_ptr<TDocumentFileObjects> objects = GetDocumentFilesFromClipboard();
    if (!objects || !objects->IsArray() || objects->Empty() || !GetFocusedFiles()) return;
    QStringList paths;
    // Only objects with a local path are shown to the handler. Those without one still take part
    // in the paste and may become links.
    for (const rapidjson::Value& object : objects->GetArray())
        if (const QString path = Member(object, "PATH"); !path.isEmpty()) paths << path;
    // The file objects live until the paste ran or its handler went.
    const TRef<TDataRecord> target(GetFocusedDocumentSafe());
    OfferPaste(
        paths,
        [this, objects, target, AAsLink] {
            if (GetFocusedDocumentSafe() == target.get()) InternalPasteDocumentFilesFromClipboard(*objects, target.get(), AAsLink);
        },
        false);
}

void TFilesView::InternalPasteDocumentFilesFromClipboard(const TDocumentFileObjects& AObjects, TDataRecord* ATarget,
                                                         bool AAsLink) {
    const TDocumentFileObjects* objects = &AObjects;
    QStringList skipped;
    Guarded([&] {
        // Links into the document the files come from would point at themselves.
        if (AAsLink && fDocument && Member(objects->GetArray()[0], "DOC") == fDocument->GetIDText())
            throw Exception(QStringLiteral("Cannot paste files as links to the origin document!"));
        PasteFrame(ATarget, [&](TDocumentFiles* ATargetFiles, TFilesNode* ANode) {
            // The folders the names share are left out: a lone file brings its folders along.
            QStringList names;
            for (const rapidjson::Value& object : objects->GetArray())
                names << Member(object, "NAME");
            QString prefix;
            // Finds the folders that all names start with. "a/b/x" and "a/c/y" share "a/"; "a/b/x"
            // and "a/b/y" share "a/b/". The last part of the name is never counted, being the file
            // itself, and the slash at the end keeps "a/" from fitting "ab/x".
            if (names.size() >= 2) {
                const QStringList parts = names.front().split(u'/');
                for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                    const QString longer = prefix + parts[i] + u'/';
                    if (!std::all_of(names.begin(), names.end(), [&](const QString& AName) { return AName.startsWith(longer); }))
                        break;
                    prefix = longer;
                }
            }
            std::map<QString, TDocumentFile*> folders;
            // Finds or makes all folders of a path below the target and answers the last one, or
            // null for an empty path. For "a/b" the keys are "a" and then "a/b"; the map saves
            // looking up the same folder for each of its files.
            const auto ensureFolder = [&](const QString& APath) -> TDocumentFile* {
                TDocumentFile* folder = nullptr;
                TDocumentFiles* list = ATargetFiles;
                QString key;
                for (const QString& part : APath.split(u'/', Qt::SkipEmptyParts)) {
                    key += (key.isEmpty() ? QString() : QStringLiteral("/")) + part;
                    if (auto found = folders.find(key); found != folders.end()) {
                        folder = found->second;
                    } else {
                        folder = list->GetByShortName(part, false);
                        if (!folder) {
                            folder = list->Add(part, QString());
                            folder->SetIsFolder(true);
                        }
                        folders[key] = folder;
                    }
                    list = folder->Files();
                }
                return folder;
            };
            for (const rapidjson::Value& object : objects->GetArray()) {
                QString name = Member(object, "NAME");
                if (name.startsWith(prefix)) name = name.mid(prefix.size());
                // The names come from the clipboard's data, so each is tested before a folder or
                // file is made from it. One that fails is left out without being listed in the
                // message.
                if (!IsSafeFileName(name)) continue;
                // The lowest bit of FLAGS marks a folder: 5 has it, 4 doesn't. Such an object only
                // makes sure the folder exists; its files come as objects of their own.
                if (NumberMember(object, "FLAGS") & 1) {
                    ensureFolder(name);
                    continue;
                }
                // A link to a file the document holds already is not made twice.
                if (AAsLink && fDocument && fDocument->Files()->GetByID(Member(object, "ID"), true)) {
                    skipped << name;
                    continue;
                }
                // "docs/a.txt" has the slash at 4, which gives folder "docs" and name "a.txt".
                // Without a slash the index is -1, so mid(0) keeps the whole name and the file
                // goes directly into the target.
                const qsizetype slash = name.lastIndexOf(u'/');
                TDocumentFile* folder = slash > 0 ? ensureFolder(name.left(slash)) : nullptr;
                TDocumentFiles* destination = folder ? folder->Files() : ATargetFiles;
                const QString shortName = name.mid(slash + 1), path = Member(object, "PATH");
                // Links are dealt with before the test of the local path, because a link can be
                // made without one.
                if (AAsLink) {
                    if (TDocumentFile* existing = destination->GetByShortName(shortName, false)) {
                        if (ReplaceAsked(existing) == 2) continue;
                    }
                    AddLinkFromObject(destination, shortName, object);
                    continue;
                }
                // A file whose content isn't on this computer can't be added, so it is named in
                // the message at the end.
                if (path.isEmpty() || !QFileInfo(path).isFile()) {
                    skipped << name;
                    continue;
                }
                if (TDocumentFile* existing = destination->GetByShortName(shortName, false)) {
                    if (ReplaceAsked(existing) == 2) continue;
                }
                destination->Add(shortName, path);
            }
            // The new files may lie in several folders below the target, so its nodes are loaded
            // anew instead of being appended one by one. No nodes are returned, and so none are
            // selected.
            LoadFiles(ANode, ATargetFiles);
            return std::vector<TFilesNode*>();
        });
    });
    if (!skipped.isEmpty())
        ShowMessage(Text(TUIText::CannotAddTheFolowingLinksBecause) + QStringLiteral("\r\n") + skipped.join(QStringLiteral("\r\n")),
                    {Text(TUIText::OK)}, IDI_INFORMATION, 0, QString());
}

void TFilesView::PasteFiles(const QStringList& AFilePaths) {
    if (AFilePaths.isEmpty()) return;
    // The paste goes into the folder focused when the handler answers.
    OfferPaste(AFilePaths, [this, AFilePaths] { InternalPasteFiles(AFilePaths); }, false);
}

void TFilesView::InternalPasteFiles(const QStringList& AFilePaths) {
    Guarded([&] {
        PasteFrame(GetFocusedDocumentSafe(), [&](TDocumentFiles* ATargetFiles, TFilesNode* ANode) {
            std::vector<TFilesNode*> added;
            // Calls itself for each folder with that folder's files. A null AParent means that
            // there is no filled node to append to: files are still added to the document, but get
            // no node now.
            std::function<void(TFilesNode*, TDocumentFiles*, const QStringList&)> process =
                [&](TFilesNode* AParent, TDocumentFiles* AFiles, const QStringList& APaths) {
                    for (const QString& path : APaths) {
                        const QString name = DroppedName(path);
                        if (name.isEmpty()) continue;
                        if (QFileInfo(path).isDir()) {
                            bool made = false;
                            // A folder that exists already is merged with the dropped one: its
                            // node is looked up instead of made, and only files whose names clash
                            // lead to a question.
                            TDocumentFile* folder = FolderEntry(AFiles, name, made);
                            TFilesNode* node = made ? nullptr : GetNode(folder);
                            if (made && AParent) {
                                node = Model->Append(AParent);
                                FillFileNodeData(node, folder, false);
                                added.push_back(node);
                            }
                            // Files of a folder whose node is not filled yet show when it opens.
                            process(node && (!node->Children.empty() || !node->HasChildren) ? node : nullptr,
                                    folder->Files(), LocalFolderFiles(path));
                            continue;
                        }
                        if (TDocumentFile* existing = AFiles->GetByShortName(name, false)) {
                            if (ReplaceAsked(existing) == 2) continue;
                        }
                        TDocumentFile* file = AFiles->Add(name, path);
                        if (AParent) {
                            TFilesNode* node = Model->Append(AParent);
                            FillFileNodeData(node, file, false);
                            added.push_back(node);
                        }
                    }
                };
            process(ANode, ATargetFiles, AFilePaths);
            return added;
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Dropping into the tree

void TFilesView::SetClient(TYRClient* AClient) {
    fClient = AClient;
    // The old drop target goes first, as it was made for the previous client. Without a client the
    // tree takes no drops.
    fDropTarget.reset();
    if (!AClient) return;
    fDropTarget = std::make_unique<TDropTarget>(
        AClient, Tree->viewport(),
        [this](TDropTarget*, TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y) {
            DropTarget_OnDragDrop(AEffect, AShift, X, Y);
        },
        TDragAcceptHandler(), TDragHandler(),
        [this](TDropTarget*, TDropEffect& AEffect, int X, int Y) {
            // Called while something is dragged over the tree. A position below the last row
            // counts as the root, and during loading every drop is refused.
            const QModelIndex at = Tree->indexAt(QPoint(X, Y));
            if (fLoading > 0 || !AcceptDragDrop(at.isValid() ? Model->NodeOf(at) : Model->Root()))
                AEffect = TDropEffect::deNone;
        });
    fDropTarget->RegisterControl();
}

bool TFilesView::AcceptDragDrop(TFilesNode* ANode) const {
    if (fReadOnly || !fDocument) return false;
    try {
        TDataRecord* document = GetDocument(ANode);
        if (!document) document = fDocument;
        TFilesNode* node = ANode;
        // Dropping on a file means dropping into the folder it lies in, so that folder decides.
        if (TDocumentFile* file = GetDocumentFile(node); file && !file->GetIsFolder()) node = node->Parent;
        if (IsReadOnly(node)) return false;
        return !IsVersionRecord(document) && !document->IsCheckedOutNOTByMe();
    } catch (const std::exception&) {
        // An error counts as a refusal, as a message box in the middle of a drag would get in the
        // way.
        return false;
    }
}

void TFilesView::DropTarget_OnDragDrop(TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y) {
    // Looked up before the selection or the tree changes, and used afterwards by focusDropNode to
    // make the place of the drop the target of the paste.
    const QModelIndex at = Tree->indexAt(QPoint(X, Y));
    const auto focusDropNode = [&] {
        if (at.isValid())
            Tree->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            ClearSelection();
    };
    // No source of a drag deletes anything itself.
    AEffect = TDropEffect::deNone;
    TDocumentFileObjects* own = nullptr;
    if (TDocumentFileObjects* objects = fDropTarget->GetFiles(); objects && fDocument)
        for (const rapidjson::Value& object : objects->GetArray())
            if (Member(object, "DOC") == fDocument->GetIDText()) own = objects;
    if (own) {
        // The view's own files: moved inside the document, or copied with Ctrl.
        ++fDragging;
        const TScopeGuard done([this] { --fDragging; });
        // The selection still holds the dragged files here, and this call remembers them.
        // focusDropNode then replaces the selection with the target, so the two must not change
        // places. Paste finds fClipBoard set and takes the remembered items.
        if (AShift.testFlag(Qt::ControlModifier))
            CopyInternal();
        else
            CutInternal();
        focusDropNode();
        Guarded([this] { Paste(); });
        return;
    }
    // Files from elsewhere. The target has to be focused before PasteFiles, which pastes into the
    // folder that has the focus.
    const QStringList paths = fDropTarget->GetFileNames();
    focusDropNode();
    PasteFiles(paths);
}
