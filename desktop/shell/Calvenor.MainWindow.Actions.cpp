// The main window's own menu commands (the app, Development and Help menus), its close in two
// passes when a start app runs, and Log Out.
#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/shell/Calvenor.MarkdownView.h"
#include "desktop/shell/Calvenor.Resources.h"

#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.About.h"
#include "desktop/ui/framework/UI.ChangePassword.h"
#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"
#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"
#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.UIViewEventsJS.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

using UIResources::Text;
using UIResources::TUIText;

// The program's own exceptions carry their text as a QString and give it as it is; what() of
// another exception is read as UTF-8. The cast works on a pointer, so a foreign type yields null
// and does not throw.
QString Message(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

// ShowMessage answers with the index of the pressed button: Yes is 0, No is 1. A result other than
// 0 counts as no, so callers go ahead on an explicit Yes alone.
bool Confirm(const QString& AQuestion) {
    return ShowMessage(AQuestion, {Text(TUIText::Yes), Text(TUIText::No)}, IDI_QUESTION, 0, QString()) == 0;
}

// The target travels as one argument of its own, so a path with spaces needs no quoting. The
// result tells whether the start succeeded; Action_Help_DocsExecute falls back to its own guide
// window on false.
bool OpenWithDesktop(const QString& ATarget) {
    return UILauncher::StartProgram(QStringLiteral("xdg-open"), {ATarget});
}

// The desktop's own guide in the documentation folder.
constexpr auto SGuideFile = "DESKTOP.md";

} // namespace

// Expects the timers, the tool bar, the actions and their menus to exist already. The handlers
// read fClient when a command runs, not here. To be called once: a second call would connect the
// lambdas again and run each command twice.
void TMainWindow::ConnectActions() {
    for (QTimer* timer : {ToolbarTimerInit, ToolbarTimerUpdate})
        timer->setSingleShot(true);
    connect(ToolbarTimerInit, &QTimer::timeout, this, &TMainWindow::ToolbarTimerInit_Timer);
    connect(ToolbarTimerUpdate, &QTimer::timeout, this, &TMainWindow::ToolbarTimerUpdate_Timer);
    fMainToolBar->fOnCloseClick = [this] { Action_App_CloseAppExecute(); };

    // The window is the context object of the connection, so Qt drops the handler when the window
    // is destroyed. The handlers take no argument; the checked flag of triggered is left out.
    const auto on = [this](QAction* AAction, auto AHandler) {
        connect(AAction, &QAction::triggered, this, AHandler);
    };
    on(Action_App_NewWindow, [] {
        if (gMainWindowManager) gMainWindowManager->LaunchNewInstance(false);
    });
    on(Action_App_CloseApp, [this] { Action_App_CloseAppExecute(); });
    on(Action_App_LogOut, [this] { Action_App_LogOutExecute(); });
    on(Action_Dev_StartIDE, [this] { Action_Dev_StartIDEExecute(false); });
    on(Action_Dev_DebugWithIDE, [this] { Action_Dev_StartIDEExecute(true); });
    on(Action_Dev_StartVSCode, [this] { StartVSCode(false); });
    // The debugger is started before the editor. When that throws, the error becomes a row of the
    // messages view and the editor is not started, as it would have nothing to attach to.
    on(Action_Dev_DebugWithVSCode, [this] {
        try {
            fClient->JSDebuggerStart(0);
        } catch (const std::exception& e) {
            fMessagesView->AddError(Message(e));
            return;
        }
        StartVSCode(true);
    });
    on(Action_Dev_DebugStop, [this] { Action_Dev_DebugStopExecute(); });
    on(Action_Dev_ComMonitor, [this] { Action_Dev_ComMonitorExecute(); });
    on(Action_Dev_ServerLogs, [this] { Action_Dev_ServerLogsExecute(); });
    on(Action_Dev_GC, [this] { Action_Dev_GCExecute(); });
    // The light theme is stored as an empty name, unlike the two below, which pass a name.
    on(Action_Help_Theme_Light, [this] {
        Action_Help_ThemeExecute(CalvenorResources::SChangeToLightTheme, QString());
    });
    on(Action_Help_Theme_Dark, [this] {
        Action_Help_ThemeExecute(CalvenorResources::SChangeToDarkTheme, QStringLiteral("Dark"));
    });
    on(Action_Help_Theme_System, [this] {
        Action_Help_ThemeExecute(
            QStringLiteral("Change theme to match the current Windows theme and restart application?"),
            QStringLiteral("Auto"));
    });
    on(Action_Help_ToolBar, [this] { Action_Help_ToolBarExecute(); });
    on(Action_Help_Language, [this] { Action_Help_LanguageExecute(); });
    on(Action_Help_ChangePassword, [this] { Action_Help_ChangePasswordExecute(); });
    on(Action_Help_Docs, [this] { Action_Help_DocsExecute(); });
    on(Action_Help_About, [this] { Action_Help_AboutExecute(); });
    // Close App follows the active app; the tool bar item follows the tool bar.
    if (QMenu* app = Action_App->menu()) {
        connect(app, &QMenu::aboutToShow, this,
                [this] { Action_App_CloseApp->setEnabled(Action_App_CloseAppEnabled()); });
        // Ctrl+F4 is the window's own key wherever the focus is; the command decides what it closes.
        connect(app, &QMenu::aboutToHide, this, [this] { Action_App_CloseApp->setEnabled(true); });
    }
    // Keeps the check mark right also when the tool bar is hidden by other means than its command.
    // setChecked does not emit triggered, so this cannot run Action_Help_ToolBarExecute again.
    connect(fMainToolBar, &QToolBar::visibilityChanged, Action_Help_ToolBar, &QAction::setChecked);
}

namespace {
// The dashboard stays open for the whole session; the pages its tiles open (a package's page) are
// closed on their own. The dashboard's own page carries its name.
bool IsDashboard(TApplication* AApp) {
    // No app counts as not the dashboard, so callers may pass the active app unchecked.
    return AApp && AApp->GetName() == QLatin1String("System.Dashboard");
}
bool IsDashboardsOwnPage(TUIView* AView) {
    // No page counts as the dashboard's own: there is nothing on top of it that could be closed.
    return !AView || AView->GetName() == QLatin1String("dashboard");
}
} // namespace

// True when closing has a target: a client, not the IDE, an active app, and the navigation view
// not hidden within the window. With the dashboard active the page decides: a page named
// "dashboard", or none, gives false; a page of another name gives true, and the command then
// closes that page alone. The view host must exist.
bool TMainWindow::Action_App_CloseAppEnabled() const {
    TApplication* active = fMainViewHost->ActiveApplication();
    return fClient && !(gMainWindowManager && gMainWindowManager->IsIDE()) && active &&
           (!IsDashboard(active) || !IsDashboardsOwnPage(fMainViewHost->ActivePageView())) &&
           fNavigationView->isVisibleTo(this);
}

void TMainWindow::Action_App_CloseAppExecute() {
    // Checked again because the action is enabled whenever its menu is closed, so the shortcut
    // gets here without the state set on aboutToShow.
    if (!Action_App_CloseAppEnabled()) return;
    // The active app is asked behind the current event; the host keeps the window locked until it
    // has answered.
    const QPointer<TMainWindow> self(this);
    // The window may be gone when the queued call runs; the QPointer is null then and the call
    // does nothing.
    TMainThread::Queue([self] {
        if (!self || !self->fMainViewHost) return;
        try {
            // The active app is looked up anew, since it may have changed between the command and
            // this call.
            if (IsDashboard(self->fMainViewHost->ActiveApplication())) {
                // Only the tool's page: its close handler may keep it.
                const TRef<TUIView> page(self->fMainViewHost->ActivePageView());
                // The reference keeps the page alive while its close handler runs. Without an
                // active page the dashboard itself is left alone, because the return below is
                // reached either way.
                if (page)
                    page->Close(TVariant(), {}, {}, [self](TErrorData* AError) {
                        // The text is taken from the error before the window is tested, so this
                        // happens even when the window has gone in the meantime.
                        const QString text = UIViewEvents::TakeError(AError);
                        if (self) self->fMessagesView->AddError(text);
                    });
                return;
            }
            self->fMainViewHost->CloseActive();
        } catch (const std::exception& e) {
            self->fMessagesView->AddError(Message(e));
        }
    });
}

// Unless the close is forced, FormCloseQuery refuses it while the window is locked, so the lock
// count is set to zero before close(). fResetRememberMe is set before it too; FormCloseQuery takes
// the flag back when the user cancels or the start app refuses.
void TMainWindow::Action_App_LogOutExecute() {
    fUILockCounter = 0;
    UIUnlock();
    fResetRememberMe = true;
    // The file names are appended directly, so the folder must end with a separator. Removing a
    // file that does not exist merely returns false.
    const QString home = Environment().fAppDataDir;
    for (const char* name : {"vscode.session", "vscode.token"})
        QFile::remove(home + QLatin1String(name));
    close();
}

// With the debugger asked for, it has to start first; if it fails, no IDE is launched and the
// error goes to the messages view. Without it the client is not touched.
void TMainWindow::Action_Dev_StartIDEExecute(bool ADebugger) {
    if (ADebugger) {
        try {
            fClient->JSDebuggerStart(0);
        } catch (const std::exception& e) {
            fMessagesView->AddError(Message(e));
            return;
        }
    }
    if (gMainWindowManager) gMainWindowManager->LaunchIDE(ADebugger);
}

void TMainWindow::Action_Dev_DebugStopExecute() {
    // Removed before the stop, so the session file goes even when JSDebuggerStop throws.
    QFile::remove(Environment().fDebuggerDataDir + QStringLiteral("vscode.session"));
    try {
        fClient->JSDebuggerStop();
    } catch (const std::exception& e) {
        fMessagesView->AddError(Message(e));
    }
}

void TMainWindow::Action_Dev_ComMonitorExecute() {
    // One monitor per window: while it is open, the command brings the same one to the front.
    // Closing deletes it, and the destroyed signal clears the pointer, which FormCloseQuery also
    // uses; a stale pointer would be used after the deletion.
    if (!fComMonitor) {
        fComMonitor = new TComunicationMonitorDialog(this);
        fComMonitor->setAttribute(Qt::WA_DeleteOnClose);
        fComMonitor->SetClient(fClient.get());
        connect(fComMonitor, &QObject::destroyed, this, [this] { fComMonitor = nullptr; });
    }
    fComMonitor->show();
    fComMonitor->raise();
}

void TMainWindow::Action_Dev_ServerLogsExecute() {
    // The logs are a page of the server's web front end: the login's host at the port and scheme
    // the server announces, HTTPS before HTTP. The socket port of the login serves no web pages.
    const auto port = [this](const char* AName) {
        // A value the server did not send becomes 0, which the code below reads as no such port.
        const TVariant value = fClient->Session()->ServerInformation(QLatin1String(AName));
        return value.IsEmpty() ? 0 : value.AsInteger();
    };
    const int32_t https = port("httpsPort");
    // For example, httpsPort 8443 makes this 0 and the address uses https at 8443; httpsPort 0
    // with httpPort 8080 gives http at 8080. With both 0 the error row below is written instead.
    const int32_t http = https > 0 ? 0 : port("httpPort");
    QUrl url;
    // The authority comes first because setAuthority also replaces the port; set after setPort, it
    // would discard the web port. Strict mode refuses a malformed host rather than repairing it.
    url.setAuthority(fClient->LoginHost(), QUrl::StrictMode);
    url.setScheme(https > 0 ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPort(https > 0 ? https : http);
    url.setPath(QStringLiteral("/stats/logs"));
    if ((https <= 0 && http <= 0) || !UILauncher::IsOpenableUrl(url)) {
        fMessagesView->AddError(QStringLiteral("The server has no web front end: its logs cannot be shown."));
        return;
    }
    OpenWithDesktop(url.toString(QUrl::FullyEncoded));
}

// Counts the engine's objects on both sides of a collection run by script, so the row reads like
// "gc(): 1200 => 950". If the script throws, an error row appears in its place.
void TMainWindow::Action_Dev_GCExecute() {
    try {
        const int32_t before = fClient->JSObjectCount();
        fClient->JSEval<TVariant>(QStringLiteral("gc();"), QStringLiteral("gc.js"));
        const int32_t after = fClient->JSObjectCount();
        fMessagesView->AddInfo(QStringLiteral("gc(): %1 => %2").arg(before).arg(after));
    } catch (const std::exception& e) {
        fMessagesView->AddError(Message(e));
    }
}

void TMainWindow::Action_Help_ThemeExecute(const QString& AQuestion, const QString& ATheme) {
    if (!Confirm(AQuestion)) return;
    TStyleUtils::SetTheme(ATheme);
    // FormClose reads this flag once the close is accepted and starts the next instance. A
    // cancelled close clears it in FormCloseQuery, while the theme set above stays set.
    fApplicationRestartRequired = true;
    close();
}

void TMainWindow::Action_Help_ToolBarExecute() {
    // isVisibleTo gives the tool bar's own state relative to the window, so the toggle is right
    // even when the window itself is not showing. The new state is stored in the window's
    // settings.
    const bool visible = !fMainToolBar->isVisibleTo(this);
    fMainToolBar->setVisible(visible);
    WindowSettings()->SetValue(QStringLiteral("main-toolbar.visible"), visible);
    Action_Help_ToolBar->setChecked(visible);
}

// Makes sure that en-US and the current language can be chosen even when no translation names
// them. {"de-DE"} with current "fr-FR" becomes {"fr-FR", "en-US", "de-DE"}. The comparison
// respects case, and an empty current code adds nothing.
QStringList TMainWindow::LanguageList(const QStringList& ALanguages, const QString& ACurrent) {
    QStringList list = ALanguages;
    if (!list.contains(QStringLiteral("en-US"))) list.prepend(QStringLiteral("en-US"));
    if (!ACurrent.isEmpty() && !list.contains(ACurrent)) list.prepend(ACurrent);
    return list;
}

// "pt-BR" is looked up as "pt_BR" and gives "Portuguese (Brazil)"; "de" gives "German". An empty
// code, or one that QLocale maps to its C locale, gives an empty name.
QString TMainWindow::LanguageName(const QString& ACode) {
    const QLocale locale(QString(ACode).replace(u'-', u'_'));
    if (ACode.isEmpty() || locale.language() == QLocale::C) return {};
    // A code QLocale does not know falls back to another language: not a name of this one.
    if (QLocale::languageToCode(locale.language()).compare(ACode.section(u'-', 0, 0), Qt::CaseInsensitive) != 0)
        return {};
    // QLocale fills in a likely territory for a bare language, so the territory is named when the
    // code itself has one; "de" would otherwise read as the German of Germany.
    const QString territory =
        ACode.contains(u'-') ? QLocale::territoryToString(locale.territory()) : QString();
    const QString language = QLocale::languageToString(locale.language());
    return territory.isEmpty() ? language : language + QStringLiteral(" (") + territory + u')';
}

void TMainWindow::Action_Help_LanguageExecute() {
    try {
        const TVariant found =
            fClient->JSEval<TVariant>(QStringLiteral("Localization.selectDistinct(Localization.language).map( l => "
                                                     "l.language )"),
                                      QStringLiteral("__languages"));
        // Stays empty when the script's result is not an array; LanguageList then still offers
        // en-US and the current language.
        QStringList languages;
        if (found.IsArray())
            for (int32_t i = found.ArrayLowBound(); i <= found.ArrayHighBound(); ++i)
                languages << found.GetElement(i).AsString();
        const QString current = fClient->GetLanguage();
        languages = LanguageList(languages, current);
        const QVector<QString> items(languages.begin(), languages.end());
        const QString chosen = TSimpleListSelectDialog<QString>::Execute(
            this, QStringLiteral("Choose Language"), QString(), items, {},
            [](const QString& ACode) { return TVariant(ACode); },
            [](const QString& ACode) { return LanguageName(ACode); },
            [current](const QString& ACode) { return ACode.compare(current, Qt::CaseInsensitive) == 0; });
        // An empty code means that nothing was chosen: the language stays and no restart notice
        // appears.
        if (chosen.isEmpty()) return;
        if (auto* user = dynamic_cast<TUser*>(fClient->GetLoggedUser())) user->ChangeLanguage(chosen);
        ShowMessage(QStringLiteral("Changing the language requires restarting the application to take effect!"),
                    {Text(TUIText::OK)}, IDI_INFORMATION, 0, QString());
    } catch (const std::exception& e) {
        fMessagesView->AddError(Message(e));
    }
}

void TMainWindow::Action_Help_ChangePasswordExecute() {
    TChangePasswordDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    QString old = dialog.OldPassword();
    QString changed = dialog.NewPassword();
    try {
        if (auto* user = dynamic_cast<TUser*>(fClient->GetLoggedUser())) {
            // Goes first because it throws when the change is refused: the manager's password and
            // the remembered token are then left as they were.
            user->ChangePassword(changed, old);
            // The lock screen, New Window and Start IDE log in with the new password from now on.
            if (gMainWindowManager) gMainWindowManager->SetPassword(changed);
            // The change ended the remembered token; a new one stands for the new password.
            TSettings* login = LoginSettings();
            // Without remember-me no token is written, so changing the password does not by itself
            // make the login a remembered one.
            if (V2Bool(login->ValueDefault(QStringLiteral("server.rememberme"), false), false))
                login->SetValue(QStringLiteral("server.logintoken"), RememberedLoginToken(*fClient, QString()));
        }
    } catch (const std::exception& e) {
        ShowException(e);
    }
    old.fill(u'\0');
    changed.fill(u'\0');
}

// Tries the places in order and takes the first that is a folder with something in it; an empty
// folder is passed over. The relative paths are appended directly, so the program folder must end
// with a separator: "/opt/x/bin/" with the second entry leads to a folder below
// "/opt/x/share/doc". The result has its ".." parts and links resolved; it is empty when no place
// fits.
QString TMainWindow::DocumentationFolder(const QString& AProgramFolder) {
    for (const char* relative : {"docs", "../share/doc/quorvane", "../../../docs"}) {
        const QFileInfo folder(AProgramFolder + QLatin1String(relative));
        if (folder.isDir() && !QDir(folder.filePath()).isEmpty()) return folder.canonicalFilePath();
    }
    return {};
}

void TMainWindow::Action_Help_DocsExecute() {
    const QString folder = DocumentationFolder(Environment().fAppDir);
    if (folder.isEmpty()) {
        fMessagesView->AddWarning(QStringLiteral("No documentation was found beside the program in %1")
                                      .arg(QDir::toNativeSeparators(Environment().fAppDir)));
        return;
    }
    const QString guide = QDir(folder).filePath(QLatin1String(SGuideFile));
    const bool hasGuide = QFileInfo(guide).isFile();
    // Without the guide file the folder itself is opened. If that fails as well, the warning with
    // the path is all the user gets, as there is no text to show.
    if (OpenWithDesktop(hasGuide ? guide : folder)) return;
    // No program takes it (a machine without a browser or xdg-open): the desktop shows the guide
    // itself, and says where the files are.
    fMessagesView->AddWarning(QStringLiteral("No program could open the documentation; it is in %1")
                                  .arg(QDir::toNativeSeparators(folder)));
    if (hasGuide) ShowGuide(guide);
}

void TMainWindow::ShowGuide(const QString& AFile) {
    // While a guide window exists it is shown again as it is, and AFile is not read a second time.
    if (!fGuideWindow) {
        auto* window = new QDialog(this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Documentation - ") + QFileInfo(AFile).fileName());
        auto* layout = new QVBoxLayout(window);
        auto* where = new QLabel(QStringLiteral("No program on this machine opens the guide; it is the file %1.")
                                     .arg(QDir::toNativeSeparators(AFile)),
                                 window);
        where->setObjectName(QStringLiteral("guideFile"));
        where->setWordWrap(true);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* viewer = new TMarkdownViewer(window);
        viewer->setObjectName(QStringLiteral("guide"));
        QFile file(AFile);
        // A file that cannot be read gives an empty text; the window still opens, and its label
        // names the path.
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        // The pictures are named relative to the guide's folder.
        viewer->SetBaseUrl(QUrl::fromLocalFile(QFileInfo(AFile).absolutePath() + u'/'));
        viewer->SetText(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
        // The Close button has the reject role, so it emits rejected and not accepted.
        connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
        layout->addWidget(where);
        layout->addWidget(viewer, 1);
        layout->addWidget(buttons);
        window->resize(900, 700);
        fGuideWindow = window;
    }
    fGuideWindow->show();
    fGuideWindow->raise();
    fGuideWindow->activateWindow();
    if (auto* viewer = fGuideWindow->findChild<TMarkdownViewer*>()) viewer->setFocus();
}

void TMainWindow::Action_Help_AboutExecute() {
    TAbout about(this, fClient.get());
    about.exec();
}

// True lets the close go on, false keeps the window open. Three passes ask in turn about apps,
// record forms and records views. What an earlier pass saved or discarded stays so when a later
// question is cancelled.
bool TMainWindow::QueryUnsavedChanges() {
    // The apps first: an app's own save may save its forms as well.
    std::vector<TRef<TApplication>> apps;
    // An app can be reached as the start app, through several pages and through its forms;
    // comparing pointers keeps it in the list once, so the user is asked once. Null is ignored.
    // The references keep the apps alive while the questions run their own event loops.
    const auto addApp = [&apps](TApplication* AApp) {
        if (AApp && std::none_of(apps.begin(), apps.end(), [AApp](const auto& AHad) { return AHad.get() == AApp; }))
            apps.emplace_back(AApp);
    };
    addApp(dynamic_cast<TApplication*>(fStartApplication.get()));
    if (TMainViewHostPageControl* pages = fMainViewHost ? fMainViewHost->PageControl() : nullptr)
        for (int i = 0; i < pages->PageCount(); ++i)
            if (IPageDesignerControl* page = CalvenorView::DesignerOf(dynamic_cast<TObject*>(pages->Pages(i))))
                if (TUIView* view = page->View()) addApp(view->App());
    // Guarded pointers, because a form may be destroyed while a question is open or an app's save
    // runs.
    QList<QPointer<TAttributesMask>> forms;
    for (TAttributesMask* form : findChildren<TAttributesMask*>()) {
        forms << form;
        if (TUIView* view = form->UIView()) addApp(view->App());
    }
    // Answers 0 for Save and 1 for Discard; the callers treat all other values as Cancel.
    const auto ask = [](const QString& AWhat) {
        return ShowMessage(AWhat + QStringLiteral(" holds unsaved changes.\n\nSave them before closing?"),
                           {QStringLiteral("&Save"), QStringLiteral("&Discard"), Text(TUIText::Cancel)}, IDI_QUESTION,
                           0, QString());
    };
    // Its constant false lets a caller return it directly and so keep the window open. The
    // messages view is brought up first so that the new row can be seen.
    const auto failed = [this](const std::exception& AError) {
        MessagesViewShow();
        fMessagesView->AddError(Message(AError));
        return false;
    };
    // An app whose changes the user discarded has its forms' changes discarded with them; after an
    // app's save, a form it did not save is asked about still.
    std::vector<TApplication*> discarded;
    for (const TRef<TApplication>& app : apps) {
        try {
            if (!V2Bool(app->Get(QStringLiteral("modified")), false)) continue;
        } catch (const std::exception& e) {
            Log()->LogError(Message(e)); // an app that cannot tell holds nothing to ask about
            continue;
        }
        const int8_t answer = ask(QStringLiteral("The app \"%1\"").arg(app->GetLabel()));
        if (answer == 1) {
            // The plain pointer stays valid because apps holds a reference until this method
            // returns.
            discarded.push_back(app.get());
            continue;
        }
        if (answer != 0) return false;
        try {
            // Only a boolean false counts as a refused save; a script that returns nothing or
            // another value has saved. The exception thrown for a refusal is caught just below, so
            // it takes the same path as an error from the script.
            const TVariant saved = app->Call(QStringLiteral("save"), {});
            if (saved.VType() == varBoolean && !saved.RawBool())
                throw Exception(QStringLiteral("The app \"%1\" did not save its changes").arg(app->GetLabel()));
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    // The records views' rows whose cell edits wait for their save (the focus never left them).
    QList<QPointer<::TDataRecordsView>> grids;
    for (::TDataRecordsView* grid : findChildren<::TDataRecordsView*>())
        grids << grid;
    for (const QPointer<TAttributesMask>& form : forms) {
        // Tested now and not when the list was made: a form that its app's save has just saved
        // drops out here.
        if (!form || !form->HasUnsavedChanges()) continue;
        TApplication* app = form->UIView() ? form->UIView()->App() : nullptr;
        // If an app with two changed forms was discarded, neither form is asked about. A form
        // without an app is never skipped here.
        if (app && std::find(discarded.begin(), discarded.end(), app) != discarded.end()) continue;
        const int8_t answer =
            ask(app ? QStringLiteral("A record form of \"%1\"").arg(app->GetLabel()) : QStringLiteral("A record form"));
        // The form may have gone while the question was open; there is nothing left to save or
        // discard then, whatever the answer.
        if (!form) continue;
        if (answer != 0 && answer != 1) return false;
        try {
            if (answer == 1)
                form->DiscardChanges();
            else if (!form->SaveChanges())
                return false; // the editor keeps an incomplete entry and has the focus
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    for (const QPointer<::TDataRecordsView>& grid : grids) {
        if (!grid || !grid->HasUnsavedRowEdits()) continue;
        const int8_t answer = ask(QStringLiteral("A records view"));
        if (!grid) continue;
        // On Cancel the second condition is already true, so SaveRowEdits is not called and the
        // close stops.
        if (answer == 1)
            grid->DiscardRowEdits();
        else if (answer != 0 || !grid->SaveRowEdits())
            return false; // a refused row keeps its edit, its text and the focus
    }
    return true;
}

// With a start app the first pass returns false after asking the app to close. The app's consent
// clears fStartApplication and calls close() again, and that second pass finds no start app and
// returns true. Without a start app one pass is enough.
bool TMainWindow::FormCloseQuery() {
    // fUnsavedChangesAnswered keeps the second pass from repeating the questions. A locked window
    // and a forced close skip them. On a cancel the restart and log-out flags are cleared, or a
    // later ordinary close would act on them.
    if (!fForceClose && !UILocked() && !fUnsavedChangesAnswered) {
        if (!QueryUnsavedChanges()) {
            fApplicationRestartRequired = false;
            fResetRememberMe = false;
            return false;
        }
        fUnsavedChangesAnswered = true;
    }
    bool canClose = !UILocked() || fForceClose;
    if (canClose) {
        if (fComMonitor) fComMonitor->close();
        UILayoutSave();
    }
    // A forced close does not ask the start app; the block further down lets go of it.
    if (fStartApplication && !fForceClose) {
        canClose = false;
        JSProcessMessagesTimer->stop();
        auto* app = dynamic_cast<TApplication*>(fStartApplication.get());
        const QPointer<TMainWindow> self(this);
        try {
            // A start object of another type takes the same path as a failing Close: the catch
            // below offers to close regardless.
            if (!app) throw Exception(QStringLiteral("The start app cannot be asked to close"));
            app->Close(
                [self] {
                    if (!self) return;
                    // The member is emptied before MakeWeak runs, so the next pass no longer sees
                    // a start app and does not ask it again.
                    if (const TRef<IApplication> start = std::exchange(self->fStartApplication, nullptr))
                        start->MakeWeak();
                    // The next close() waits for the event loop, so it begins after the app's
                    // callback has returned and not inside it.
                    QTimer::singleShot(0, self, [self] {
                        if (self) self->close();
                    });
                },
                [self] {
                    if (!self) return;
                    // The app refused: the window stays, the pending restart or log-out is
                    // dropped, and the next attempt asks about unsaved changes afresh.
                    self->fApplicationRestartRequired = false;
                    self->fResetRememberMe = false;
                    self->fUnsavedChangesAnswered = false;
                },
                [self](TErrorData* AError) {
                    // The app's close handler failed (the engine has written its error): the user
                    // decides.
                    if (!self) return;
                    self->fUnsavedChangesAnswered = false;
                    const QString text =
                        AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
                    if (Confirm(text + QStringLiteral("\n\nForce Appplication Close?"))) {
                        // Set before the queued close(), whose pass then skips the questions and
                        // the app's own close, and passes even a locked window.
                        self->fForceClose = true;
                        QTimer::singleShot(0, self, [self] {
                            if (self) self->close();
                        });
                    }
                });
        } catch (const std::exception& e) {
            fMessagesView->AddError(Message(e));
            // The answer counts in this same pass, with no second close queued. On No the unsaved
            // changes will be asked about again next time.
            canClose = Confirm(Message(e) + QStringLiteral("\n\nForce Appplication Close?"));
            fUnsavedChangesAnswered = canClose;
        }
    }
    if (fForceClose && fStartApplication) {
        const TRef<IApplication> start = std::exchange(fStartApplication, nullptr);
        try {
            start->MakeWeak();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): a forced close asks nothing
        }
    }
    return canClose;
}

// Runs after the close was accepted. The window leaves the manager's lists before a restart is
// launched, so the manager no longer holds a window that is about to be deleted.
void TMainWindow::FormClose() {
    if (gMainWindowManager) {
        gMainWindowManager->RemoveToastActivated(this);
        gMainWindowManager->RemoveMainWindow(this);
        if (fApplicationRestartRequired) gMainWindowManager->LaunchNewInstance(false);
    }
}

void TMainWindow::closeEvent(QCloseEvent* AEvent) {
    if (!FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    FormClose();
    // The window is still delivering this event, so it is deleted from the event loop later;
    // deleting it here would destroy the object under its running method.
    deleteLater();
}
