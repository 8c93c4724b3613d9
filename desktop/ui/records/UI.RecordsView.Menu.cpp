// The records view's context menu: one menu for all its table views, rebuilt each time it opens
// from the focused record's commands, what the view's owner adds and the built-in items (mark as
// read or unread, properties); and what its items do.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.UIManager.h"
#include "Client/script/Client.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

using UIResources::TUIText;

namespace {

using namespace TRecordsViewRecordHelper;

// Compares addresses down the whole command tree and never dereferences ACommand, so it can be
// asked about a pointer whose command may be gone. Null entries are skipped.
bool Holds(const TCommandArray& ACommands, const ICommand* ACommand) {
    for (const TRef<ICommand>& command : ACommands)
        if (command && (command.get() == ACommand || Holds(command->Commands(), ACommand))) return true;
    return false;
}

// A separator only below items.
void SeparatorIfItems(QMenu* AMenu) {
    if (!AMenu->actions().isEmpty()) AMenu->addSeparator()->setData(0);
}

} // namespace

// 0 stands for "no tag": a null item, a separator, or an item whose data is a command pointer
// rather than an int.
int32_t TDataRecordsView::TagOf(const QAction* AItem) {
    return AItem && AItem->data().typeId() == QMetaType::Int ? AItem->data().toInt() : 0;
}

// An item carries a bare pointer that keeps nothing alive, so it is handed out only while
// fContextMenuCommands still holds that command at some depth. An item left from an earlier list
// gives null.
ICommand* TDataRecordsView::CommandOf(const QAction* AItem) const {
    if (!AItem || AItem->data().typeId() != QMetaType::VoidStar) return nullptr;
    auto* command = static_cast<ICommand*>(AItem->data().value<void*>());
    return Holds(fContextMenuCommands, command) ? command : nullptr;
}

void TDataRecordsView::InitializePopupMenu() {
    if (GetInitializing() || !fPopupMenu) return;
    fPopupMenu->clear();
    TDataRecordsView_DataView* dataView = GetFocusedDataView();
    const TVariant focused = dataView ? dataView->FocusedRecord() : TVariant();

    // One item per command, its sub-commands in a menu of its own; a command without a label is a
    // separator.
    std::function<void(QMenu*, ICommand*)> addCommand = [&](QMenu* AParent, ICommand* ACommand) {
        // The separator follows its command's visibility, and its int 0 reads as neither a tag nor
        // a command. Sub-commands of a command without a label are not looked at.
        if (ACommand->Label().isEmpty()) {
            QAction* separator = AParent->addSeparator();
            separator->setData(0);
            separator->setVisible(ACommand->IsVisible());
            return;
        }
        auto* item = new QAction(ACommand->Label(), AParent);
        item->setShortcut(QKeySequence::fromString(ACommand->Shortcut(), QKeySequence::PortableText));
        // The shortcut is tied to the menu widget's own focus, so showing it here does not make
        // the key act in the rest of the window.
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setEnabled(ACommand->IsEnabled());
        // Checkable follows the present state, so an unchecked command is a plain item and not one
        // with an empty box.
        item->setCheckable(ACommand->IsChecked());
        item->setChecked(ACommand->IsChecked());
        item->setVisible(ACommand->IsVisible());
        if (const TRef<IIcon> icon = ACommand->Icon(); icon && fIcons && icon->IconIndex() >= 0 &&
                                                        icon->IconIndex() < fIcons->Count())
            item->setIcon(QIcon(fIcons->Pixmap(icon->IconIndex())));
        // The void* type is what tells a command item from a built-in one: CommandOf accepts only
        // VoidStar data and TagOf only Int.
        item->setData(QVariant::fromValue(static_cast<void*>(ACommand)));
        connect(item, &QAction::triggered, this, [this, item] { OnGridPopupMenuClick(item); });
        AParent->addAction(item);
        const TCommandArray children = ACommand->Commands();
        if (children.empty()) return;
        auto* sub = new QMenu(AParent);
        item->setMenu(sub);
        for (const TRef<ICommand>& child : children)
            if (child) addCommand(sub, child.get());
    };

    const auto builtin = [this](TUIText AText, int32_t ATag) {
        QAction* item = fPopupMenu->addAction(UIResources::Text(AText));
        item->setData(ATag);
        connect(item, &QAction::triggered, this, [this, item] { OnGridPopupMenuClick(item); });
    };
    // With either option set the record's commands are listed; the built-in items need
    // BuiltinContextMenu without BuiltinContextMenuWithJustCommands. With neither, the menu holds
    // just what OnMenuPopup adds.
    const bool full = fOptions->BuiltinContextMenu(), justCommands = fOptions->BuiltinContextMenuWithJustCommands();
    // The old commands are let go only after the menu was cleared of the items pointing at them.
    // The new list has to stay in this member, since it holds the references behind the new items'
    // bare pointers.
    fContextMenuCommands.clear();
    if (full || justCommands) {
        if (TDataRecord* record = AsDataRecord(focused)) {
            // A record whose script fails to give its commands adds none; the rest of the menu
            // is still built (no error leaves the menu's opening).
            try {
                fContextMenuCommands = record->Commands();
            } catch (const std::exception&) {
                fContextMenuCommands.clear();
            }
            for (const TRef<ICommand>& command : fContextMenuCommands)
                if (command) addCommand(fPopupMenu, command.get());
        }
    }
    // Runs whatever the two options say, but only with a focused data view. Being called here puts
    // the owner's items below the commands and above the built-in ones.
    if (OnMenuPopup && dataView) OnMenuPopup(this, fPopupMenu, dataView->Records(), focused);
    if (!full || justCommands) return;
    if (TRecordsViewStructure* structure = dataView ? dataView->GetViewStructure() : nullptr;
        structure && structure->MonitorUserAccess) {
        SeparatorIfItems(fPopupMenu);
        builtin(TUIText::MarkAsRead, MarkAsReadTag);
        builtin(TUIText::MarkAsUnread, MarkAsUnreadTag);
    }
    if (dataView && AsRecord(focused)) {
        SeparatorIfItems(fPopupMenu);
        builtin(TUIText::Properties, PropertiesTag);
    }
}

// Built-in items are told by their tag, and a command item gives 0 and falls through to CommandOf.
// The focused view is asked for again at the click, not remembered from when the menu was built.
void TDataRecordsView::OnGridPopupMenuClick(QAction* AItem) {
    if (!AItem) return;
    switch (TagOf(AItem)) {
    case MarkAsUnreadTag:
        if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->MarkAsUnRead();
        return;
    case MarkAsReadTag:
        if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->MarkAsRead();
        return;
    case PropertiesTag:
        ShowProperties();
        return;
    default:
        break;
    }
    // A command that turned disabled since the menu opened does nothing.
    if (ICommand* command = CommandOf(AItem); command && command->IsEnabled()) {
        // Execute may lead to the menu being rebuilt, which empties fContextMenuCommands; this
        // reference keeps the command alive until the call returns.
        const TRef<ICommand> keep(command);
        keep->Execute([] {}, [](TErrorData*) {});
    }
}

void TDataRecordsView::ShowProperties() {
    TRecord* record = AsRecord(GetFocusedRecord());
    if (!record || !fClient) return;
    if (TUIManager* manager = fClient->GetUIManager()) manager->ShowObjectProperties(record);
}

// Goes over the whole selection, not just the focused record from which the menu was built.
void TDataRecordsView_DataView::MarkAsRead() {
    for (int32_t index : GetSelectedRecordsIndexes())
        TRecordsViewRecordHelper::MarkAsRead(Record(index));
}

void TDataRecordsView_DataView::MarkAsUnRead() {
    for (int32_t index : GetSelectedRecordsIndexes())
        TRecordsViewRecordHelper::MarkAsUnread(Record(index));
}
