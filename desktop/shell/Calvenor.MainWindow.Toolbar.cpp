// The main window's app commands: tool bar buttons, command menus and their shortcuts, the
// single-shot timers that rebuild and refresh them, and the caption that follows the active view.
#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.UIView.h"

#include "Common/Common.Exception.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

namespace {

// What a button, an action or a pop-up item carries: its command, as a child that goes with it.
class TCommandTag : public QObject {
public:
    TCommandTag(QObject* AOwner, ICommand* ACommand) : QObject(AOwner), Command(ACommand) {}
    TRef<ICommand> Command;
};

TCommandTag* TagOf(const QObject* AObject) {
    if (!AObject) return nullptr;
    for (QObject* child : AObject->children())
        if (auto* tag = dynamic_cast<TCommandTag*>(child)) return tag;
    return nullptr;
}

void SetCommand(QObject* AObject, ICommand* ACommand) {
    if (TCommandTag* tag = TagOf(AObject))
        tag->Command = ACommand;
    else if (ACommand)
        new TCommandTag(AObject, ACommand);
}

QString WithoutAmpersands(QString AText) {
    return AText.remove(u'&');
}

QString Message(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

QIcon IconOf(TIconsImageList* AIcons, ICommand* ACommand) {
    const TRef<IIcon> icon = ACommand->Icon();
    if (!icon || !AIcons) return {};
    const int index = icon->IconIndex();
    return index >= 0 && index < AIcons->Count() ? QIcon(AIcons->Pixmap(index)) : QIcon();
}

// An item's shortcut, states and icon from its command. The shortcut is only shown: the window
// runs it (FormShortCut), so no second shortcut of Qt's fires.
void ShowCommand(QAction* AItem, ICommand* ACommand, TIconsImageList* AIcons) {
    AItem->setShortcut(QKeySequence::fromString(ACommand->Shortcut(), QKeySequence::PortableText));
    AItem->setShortcutContext(Qt::WidgetShortcut);
    AItem->setVisible(ACommand->IsVisible());
    AItem->setEnabled(ACommand->IsEnabled());
    const bool checked = ACommand->IsChecked();
    AItem->setCheckable(checked);
    AItem->setChecked(checked);
    AItem->setIcon(IconOf(AIcons, ACommand));
}

// The portable form of a shortcut text; empty for none or one that names no key.
QString ShortcutKey(const QString& AShortcut) {
    return QKeySequence::fromString(AShortcut, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

} // namespace

TRef<ICommand> TMainWindow::CommandOf(const QObject* AObject) {
    const TCommandTag* tag = TagOf(AObject);
    return tag ? tag->Command : TRef<ICommand>();
}

void TMainWindow::ReportCommandError(const char* AWhat, ICommand* ACommand, const std::exception& AError) {
    QString label;
    if (ACommand) {
        try {
            label = ACommand->Label();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the message goes without the label
        }
    }
    const QString what = QString::fromLatin1(AWhat);
    fMessagesView->AddError(ACommand ? what + u' ' + label + QStringLiteral(" error: ") + Message(AError)
                                     : what + QStringLiteral(" error: ") + Message(AError));
}

void TMainWindow::AppToolbarInit(IApplication* AApp, TUIView* AView, bool AFixed) {
    try {
        TCommandArray commands;
        // The start app's own commands are the fixed ones already: a page of it adds only its own.
        if (AApp && (AFixed || AApp != fStartApplication.get())) commands = AApp->InstanceCommands();
        if (AView) {
            const TCommandArray own = AView->Commands();
            commands.insert(commands.end(), own.begin(), own.end());
        }
        AppToolbarInitCommands(commands, AView, AFixed);
    } catch (const std::exception& e) {
        fMessagesView->AddError(Message(e));
    }
}

void TMainWindow::AppToolbarInitCommands(const TCommandArray& ACommands, TUIView* AView, bool AFixed) {
    try {
        // A new set of fixed commands replaces the old one; otherwise the fixed ones stay.
        AppToolbarUnInit(AFixed);
        const int offset = AFixed ? 0 : int(fMainToolbar_FixedCommands.size());
        QString menuName = UIResources::Text(UIResources::TUIText::Commands);
        for (size_t i = 0; i < ACommands.size(); ++i) {
            ICommand* command = ACommands[i].get();
            try {
                if (!command) throw Exception(QStringLiteral("no command"));
                const QString group = command->Group();
                if (!group.isEmpty()) menuName = group;
                AddToolbarButton(offset + int(i), command);
                AddMenuItem(FindOrCreateMenu(menuName), command);
            } catch (const std::exception& e) {
                ReportCommandError("Toolbar command", command, e);
            }
        }
        // The command menus show when they hold something other than separators.
        const QList<QAction*> menus = menuBar()->actions();
        for (qsizetype m = 1; m < menus.size() - 2; ++m) {
            bool shown = false;
            if (QMenu* menu = menus[m]->menu())
                for (const QAction* item : menu->actions())
                    shown = shown || (!item->text().isEmpty() && item->text() != QLatin1String("-"));
            menus[m]->setVisible(shown);
        }
        // The window's one close button: an app other than the dashboard is active in the host.
        TApplication* active = fMainViewHost->ActiveApplication();
        fMainToolBar->SetShowCloseButton(
            !(gMainWindowManager && gMainWindowManager->IsIDE()) && active &&
            active->GetName() != QLatin1String("System.Dashboard") && fNavigationView->isVisibleTo(this));
        for (int i = int(fToolbarButtons.size()) - 1; i >= offset; --i)
            if (CommandOf(fToolbarButtons[i]) == nullptr) fToolbarButtons[i]->setFixedWidth(8);
        if (AFixed)
            fMainToolbar_FixedCommands = ACommands;
        else
            fMainToolbar_Commands = ACommands;
        fMainToolbar_ActiveView = AView;
        QueueAppToolbarUpdate(100);
    } catch (const std::exception& e) {
        fMessagesView->AddError(Message(e));
    }
}

void TMainWindow::AddToolbarButton(int AIndex, ICommand* ACommand) {
    QToolButton* button = nullptr;
    QAction* place = nullptr;
    if (AIndex < fToolbarButtons.size()) {
        button = fToolbarButtons[AIndex];
        place = fToolbarButtonActions[AIndex];
    } else {
        button = new QToolButton(fMainToolBar);
        button->setAutoRaise(true);
        place = fMainToolBar->addWidget(button);
        fToolbarButtons << button;
        fToolbarButtonActions << place;
        connect(button, &QToolButton::clicked, this, [this, button] { OnToolbarButton_Click(button); });
    }
    delete button->menu();
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    const QString label = ACommand->Label();
    if (label.isEmpty()) {
        // A separator: no caption, no hint, no image, no command.
        SetCommand(button, nullptr);
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setText(QString());
        button->setToolTip(QString());
        button->setIcon(QIcon());
        button->setEnabled(true);
        button->setCheckable(false);
        place->setVisible(ACommand->IsVisible());
        return;
    }
    const TCommandArray subCommands = ACommand->Commands();
    const QString shortcut = ACommand->Shortcut();
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(label);
    button->setToolTip(WithoutAmpersands(label) +
                       (shortcut.isEmpty() ? QString() : QStringLiteral(" (") + shortcut + u')'));
    button->setIcon(IconOf(fIcons, ACommand));
    button->setEnabled(ACommand->IsEnabled());
    const bool checked = ACommand->IsChecked();
    button->setCheckable(checked);
    button->setChecked(checked);
    SetCommand(button, ACommand);
    if (!subCommands.empty()) {
        auto* popup = new QMenu(button);
        for (const TRef<ICommand>& sub : subCommands)
            if (sub) AddPopupItem(popup, sub.get());
        button->setMenu(popup);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        button->setPopupMode(QToolButton::DelayedPopup);
    }
    place->setVisible(ACommand->IsVisible() && !ACommand->IconName().isEmpty());
}

void TMainWindow::AddPopupItem(QMenu* AParent, ICommand* ACommand) {
    auto* item = new QAction(AParent);
    const QString label = ACommand->Label();
    if (label.isEmpty()) {
        item->setSeparator(true);
        item->setText(QStringLiteral("-"));
        item->setVisible(ACommand->IsVisible());
    } else {
        item->setText(label);
        ShowCommand(item, ACommand, fIcons);
        connect(item, &QAction::triggered, this, [this, item] { OnToolbarButton_Click(item); });
    }
    SetCommand(item, ACommand);
    AParent->addAction(item);
    const TCommandArray subCommands = ACommand->Commands();
    if (subCommands.empty()) return;
    auto* menu = new QMenu(AParent);
    for (const TRef<ICommand>& sub : subCommands)
        if (sub) AddPopupItem(menu, sub.get());
    item->setMenu(menu);
}

QMenu* TMainWindow::FindOrCreateMenu(const QString& AName) {
    const QList<QAction*> menus = menuBar()->actions();
    const QString name = WithoutAmpersands(AName);
    for (qsizetype m = 0; m < menus.size() - 2; ++m)
        if (menus[m]->menu() && WithoutAmpersands(menus[m]->text()) == name) return menus[m]->menu();
    auto* menu = new QMenu(AName, menuBar());
    menuBar()->insertMenu(Action_Dev, menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* item : menu->actions())
            OnToolbarButton_Update(item);
    });
    return menu;
}

void TMainWindow::AddMenuItem(QMenu* AParent, ICommand* ACommand, QObject* AOwner) {
    auto* action = new QAction(AOwner ? AOwner : this);
    const QString label = ACommand->Label();
    SetCommand(action, ACommand);
    if (label.isEmpty()) {
        action->setText(QStringLiteral("-"));
        action->setSeparator(true);
        AParent->addAction(action);
        return;
    }
    action->setText(label + QStringLiteral("   "));
    const QString shortcut = ACommand->Shortcut();
    ShowCommand(action, ACommand, fIcons);
    connect(action, &QAction::triggered, this, [this, action] { OnToolbarButton_Click(action); });
    AParent->addAction(action);
    if (!shortcut.isEmpty()) {
        const QString key = ShortcutKey(shortcut);
        if (fActionShortcuts.count(key) != 0)
            fMessagesView->AddWarning(
                QStringLiteral("Toolbar command `%1`: shortcut %2 is already used!").arg(label, shortcut));
        else if (!key.isEmpty())
            fActionShortcuts[key] = action;
    }
    const TCommandArray subCommands = ACommand->Commands();
    if (subCommands.empty()) return;
    auto* menu = new QMenu(AParent);
    connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    action->setMenu(menu);
    for (const TRef<ICommand>& sub : subCommands)
        if (sub) AddMenuItem(menu, sub.get(), action);
}

void TMainWindow::AppToolbarUnInit(bool AClearFixed) {
    const auto fixed = [this](const ICommand* ACommand) {
        for (const TRef<ICommand>& command : fMainToolbar_FixedCommands)
            if (command.get() == ACommand) return true;
        return false;
    };
    if (AClearFixed) fActionShortcuts.clear();
    ToolbarTimerInit->stop();
    ToolbarTimerUpdate->stop();
    const int keep = AClearFixed ? 0 : int(fMainToolbar_FixedCommands.size());
    while (fToolbarButtons.size() > keep) {
        // The tool bar's action owns its button.
        fToolbarButtons.removeLast();
        delete fToolbarButtonActions.takeLast();
    }
    const QList<QAction*> menus = menuBar()->actions();
    for (qsizetype m = menus.size() - 1; m >= 0; --m) {
        QMenu* menu = menus[m]->menu();
        if (!menu) continue;
        bool left = false;
        for (QAction* item : menu->actions()) {
            const TRef<ICommand> command = CommandOf(item);
            // The window's own items carry no command and stay.
            if (command && (AClearFixed || !fixed(command.get()))) {
                menu->removeAction(item);
                delete item;
                continue;
            }
            left = left || (!item->text().isEmpty() && item->text() != QLatin1String("-"));
        }
        const bool own = menus[m] == Action_App || menus[m] == Action_Dev || menus[m] == Action_Help;
        if (left || own) continue;
        menuBar()->removeAction(menus[m]);
        menu->deleteLater();
    }
    // The fixed items stay, and so do their shortcuts (theirs and their sub-items').
    std::erase_if(fActionShortcuts, [](const auto& AEntry) { return AEntry.second.isNull(); });
    fMainToolbar_Commands.clear();
    if (AClearFixed) fMainToolbar_FixedCommands.clear();
    fMainToolbar_ActiveView = nullptr;
}

void TMainWindow::AppToolbarUpdate() {
    if (fMainViewHost->ActivePageView() == fMainToolbar_ActiveView) {
        for (int i = 0; i < fToolbarButtons.size(); ++i) {
            QToolButton* button = fToolbarButtons[i];
            const TRef<ICommand> command = CommandOf(button);
            if (!command) continue;
            try {
                button->setText(command->Label());
                fToolbarButtonActions[i]->setVisible(command->IsVisible());
                button->setEnabled(command->IsEnabled());
                const bool checked = command->IsChecked();
                button->setCheckable(checked || button->isCheckable());
                button->setChecked(checked);
            } catch (const std::exception& e) {
                SetCommand(button, nullptr);
                ReportCommandError("Toolbar command", command.get(), e);
            }
        }
    }
    for (QAction* menu : menuBar()->actions())
        if (menu->menu() && menu != Action_App && menu != Action_Dev && menu != Action_Help)
            for (QAction* item : menu->menu()->actions())
                OnToolbarButton_Update(item);
}

void TMainWindow::OnToolbarButton_Update(QAction* AAction) {
    const TRef<ICommand> command = CommandOf(AAction);
    if (!command || AAction->isSeparator()) return;
    try {
        AAction->setVisible(command->IsVisible());
        AAction->setEnabled(command->IsEnabled());
        const bool checked = command->IsChecked();
        AAction->setCheckable(checked || AAction->isCheckable());
        AAction->setChecked(checked);
    } catch (const std::exception& e) {
        SetCommand(AAction, nullptr);
        ReportCommandError("Menu command", command.get(), e);
    }
}

void TMainWindow::OnToolbarButton_Click(QObject* ASender) {
    const TRef<ICommand> command = CommandOf(ASender);
    if (!command) return;
    try {
        if (!command->IsEnabled()) return;
        const QPointer<TMainWindow> self(this);
        command->Execute(
            [self] {
                if (self) self->QueueAppToolbarUpdate(100);
            },
            [self](TErrorData*) {
                if (self) self->QueueAppToolbarUpdate(100);
            });
    } catch (const std::exception& e) {
        ReportCommandError("Toolbar command", command.get(), e);
    }
}

bool TMainWindow::FormShortCut(const QKeySequence& AKey) {
    // A key pressed while the tool bar waits to be built for the active page (just after the page
    // or the window changed) is meant for that page's commands: they are built now.
    if (ToolbarTimerInit->isActive()) ToolbarTimerInit_Timer();
    auto found = fActionShortcuts.find(AKey.toString(QKeySequence::PortableText));
    // Enter in a shortcut ("Alt+Enter") is either Enter key, the main keyboard's (Return) and the
    // keypad's, whichever of the two the command names.
    if (found == fActionShortcuts.end() && AKey.count() == 1 &&
        (AKey[0].key() == Qt::Key_Return || AKey[0].key() == Qt::Key_Enter)) {
        const Qt::KeyboardModifiers modifiers = AKey[0].keyboardModifiers() & ~Qt::KeypadModifier;
        for (const Qt::Key key : {Qt::Key_Enter, Qt::Key_Return}) {
            const QKeySequence other(QKeyCombination(modifiers, key));
            found = fActionShortcuts.find(other.toString(QKeySequence::PortableText));
            if (found != fActionShortcuts.end()) break;
        }
    }
    if (found == fActionShortcuts.end()) return false;
    QAction* action = found->second;
    if (!action) return false;
    OnToolbarButton_Update(action);
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

void TMainWindow::QueueAppToolbarInit(int32_t ATimeout) {
    fMainToolbar_ActiveView = nullptr;
    ToolbarTimerInit->stop();
    ToolbarTimerUpdate->stop();
    ToolbarTimerInit->start(ATimeout);
}

void TMainWindow::QueueAppToolbarUpdate(int32_t ATimeout) {
    ToolbarTimerUpdate->start(ATimeout);
}

void TMainWindow::ToolbarTimerInit_Timer() {
    ToolbarTimerInit->stop();
    ToolbarTimerInit->setInterval(fToolbarTimerInitInterval);
    AppToolbarInit(fMainViewHost->ActiveApplication(), fMainViewHost->ActivePageView(), false);
}

void TMainWindow::ToolbarTimerUpdate_Timer() {
    ToolbarTimerUpdate->stop();
    ToolbarTimerUpdate->setInterval(fToolbarTimerUpdateInterval);
    AppToolbarUpdate();
}

QString TMainWindow::CaptionFor(const QString& ACurrent, const QString& AViewCaption) {
    const qsizetype dash = ACurrent.indexOf(QLatin1String(" - "));
    const QString base = dash >= 0 ? ACurrent.left(dash) : ACurrent;
    return AViewCaption.isEmpty() ? base : base + QStringLiteral(" - ") + AViewCaption;
}

void TMainWindow::CaptionUpdate(TApplication*, TUIView* AView) {
    setWindowTitle(CaptionFor(windowTitle(), AView ? AView->GetCaption() : QString()));
}
