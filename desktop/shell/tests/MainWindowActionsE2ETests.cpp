// The main window's commands and close against the real server program: the start app's commands
// in the bars and on their key, the Development menu's programs (recorded, and one real IDE
// instance that logs in with its token on a descriptor), and the close that asks the start app.
#include "desktop/shell/tests/CalvenorE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"

#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.ChangePassword.h"
#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace {

using namespace CalvenorE2E;

const QByteArray SCommandsApp =
    "export class Start extends App {\n"
    "  run() {\n"
    "    const app = new WeakRef(this);\n"
    "    Object.defineProperty(globalThis, 'deskApp', { get: () => app.deref(), configurable: true });\n"
    "    this.close(e => {\n"
    "      const refuse = serverStorage.getItem('desk.refuse', '');\n"
    "      if (refuse === 'throw') throw new Error('the close failed');\n"
    "      if (refuse === '1') e.cancel = true;\n"
    "    });\n"
    "  }\n"
    "  get commands() {\n"
    "    return [{ group: 'Desk', label: 'Hello', shortcut: 'Ctrl+H', icon: 'x',\n"
    "              command: () => serverStorage.setItem('desk.hello', 'ran') }];\n"
    "  }\n"
    "}\n";

struct TStarted {
    QString Program;
    QStringList Arguments;
    QByteArray Secret;
};

// Answers the modal dialogs the call opens, one answer each, in order.
void WithModals(const std::function<void()>& ACall, const std::vector<std::function<void(QDialog&)>>& AAnswers) {
    size_t next = 0;
    QPointer<QDialog> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last.data() || !dialog->isVisible() || next >= AAnswers.size()) return;
        last = dialog;
        AAnswers[next++](*dialog);
    });
    poll.start();
    ACall();
    EXPECT_EQ(next, AAnswers.size()) << "dialogs answered";
}

class MainWindowActionsE2ETest : public CalvenorWindowE2ETest {
protected:
    QByteArray StartAppSource() const override { return SCommandsApp; }
    void SetUp() override {
        fPrevious = UILauncher::SetProgramHandler(
            [this](const QString& AProgram, const QStringList& AArguments, const QByteArray& ASecret) {
                fStarted.push_back({AProgram, AArguments, ASecret});
                return true;
            });
        CalvenorWindowE2ETest::SetUp();
    }
    void TearDown() override {
        CalvenorWindowE2ETest::TearDown();
        UILauncher::SetProgramHandler(std::move(fPrevious));
    }
    bool SettingBecomes(const char* AName, const QString& AValue) {
        return QTest::qWaitFor([&] { return Setting(AName) == AValue; }, 20000);
    }

    UILauncher::TProgramHandler fPrevious;
    std::vector<TStarted> fStarted;
};

TEST_F(MainWindowActionsE2ETest, TheStartAppsCommandsRunAndItsRefusalKeepsTheWindowAndTheLogin) {
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 20000));
    // The start app's command is the first button and sits in its own menu; its key runs it.
    ASSERT_FALSE(fWindow->ToolbarButtons().isEmpty());
    EXPECT_EQ(fWindow->ToolbarButtons()[0]->text(), QStringLiteral("Hello"));
    EXPECT_EQ(fWindow->ToolbarButtons()[0]->toolTip(), QStringLiteral("Hello (Ctrl+H)"));
    QStringList menus;
    for (const QAction* menu : fWindow->MainMenu()->actions())
        menus << menu->text();
    EXPECT_TRUE(menus.contains(QStringLiteral("Desk"))) << menus.join(u',').toStdString();
    EXPECT_TRUE(fWindow->FormShortCut(QKeySequence(QStringLiteral("Ctrl+H"))));
    EXPECT_TRUE(SettingBecomes("desk.hello", QStringLiteral("ran")));
    // Refreshes come 200 ms after idle.
    EXPECT_EQ(fWindow->ToolbarUpdateInterval(), 200);

    // Server Logs opens the login's host at the web port the server announces (this one serves
    // plain HTTP only), not the socket port of the login; GC reports the counts.
    fWindow->Action_Dev_ServerLogs->trigger();
    ASSERT_EQ(fStarted.size(), 1u);
    EXPECT_EQ(fStarted[0].Program, QStringLiteral("xdg-open"));
    EXPECT_EQ(fStarted[0].Arguments,
              QStringList({QStringLiteral("http://127.0.0.1:%1/stats/logs").arg(Server->HttpPort)}));
    fWindow->Action_Dev_GC->trigger();
    EXPECT_FALSE(Rows().filter(QRegularExpression(QStringLiteral("^gc\\(\\): \\d+ => \\d+$"))).isEmpty())
        << Rows().join(u'\n').toStdString();

    // The language list leads with "en-US" and the current language; the current one again still
    // changes it and tells of the restart.
    const QString current = fWindow->yrClient()->GetLanguage();
    QStringList rows;
    QString told;
    WithModals([&] { fWindow->Action_Help_Language->trigger(); },
               {[&](QDialog& ADialog) {
                    auto& list = static_cast<TSimpleListSelectDialogBase&>(ADialog);
                    rows << list.windowTitle();
                    for (int i = 0; i < list.tlItems->topLevelItemCount(); ++i) {
                        const QTreeWidgetItem* row = list.tlItems->topLevelItem(i);
                        rows << row->text(TSimpleListSelectDialogBase::tlItems_Id) +
                                    (TSimpleListSelectDialogBase::RowChecked(row) ? QStringLiteral(" *") : QString());
                    }
                    list.btnOK->click();
                },
                [&](QDialog& ADialog) {
                    auto& box = static_cast<TMessageDialog&>(ADialog);
                    told = box.MessageLabel()->text();
                    box.Buttons().value(0)->click();
                }});
    ASSERT_GE(rows.size(), 2) << rows.join(u',').toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("Choose Language"));
    EXPECT_EQ(rows[1], current + QStringLiteral(" *")) << rows.join(u',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("en-US")) || current == QLatin1String("en-US"));
    EXPECT_EQ(told, QStringLiteral("Changing the language requires restarting the application to take effect!"));

    // Log Out while the start app refuses: the window stays and the remembered login is kept.
    TMainWindow::LoginSettings()->SetValue(QStringLiteral("server.rememberme"), true);
    TMainWindow::LoginSettings()->SetValue(QStringLiteral("server.logintoken"), QStringLiteral("kept"));
    Eval(QStringLiteral("serverStorage.setItem('desk.refuse', '1')"));
    fWindow->Action_App_LogOut->trigger();
    QTest::qWait(300);
    ASSERT_FALSE(fWindow.isNull());
    EXPECT_TRUE(fWindow->isVisible());
    EXPECT_FALSE(fWindow->ResetRememberMe());

    // Start IDE for real: the program logs in with its token on descriptor 3.
    UILauncher::SetProgramHandler({});
    fManager->SetProgram(Program());
    fWindow->Action_Dev_StartIDE->trigger();
    pid_t ide = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TAppInstance& entry : Windows())
                if (entry.IDE && entry.Pid != getpid()) ide = pid_t(entry.Pid);
            return ide != 0;
        },
        120000))
        << "the IDE instance did not log in";
    QList<QByteArray> argv = ProcFile(ide, "cmdline").split('\0');
    argv.removeFirst();
    if (!argv.isEmpty() && argv.back().isEmpty()) argv.removeLast();
    EXPECT_EQ(argv, (QList<QByteArray>{"-host", Host().toUtf8(), "-logintoken", "fd:3", "-ide"}));
    kill(ide, SIGKILL);

    // A failing close handler: its error is written and the user is asked; No keeps the window.
    Eval(QStringLiteral("serverStorage.setItem('desk.refuse', 'throw')"));
    QString question;
    UITests::WithModal<int>(
        [&] {
            fWindow->close();
            return 0;
        },
        [&](QDialog& ADialog) {
            auto& box = static_cast<TMessageDialog&>(ADialog);
            question = box.MessageLabel()->text();
            box.Buttons().value(1)->click();
        });
    EXPECT_TRUE(question.endsWith(QStringLiteral("\n\nForce Appplication Close?"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("the close failed"))) << question.toStdString();
    EXPECT_FALSE(Rows().filter(QStringLiteral("the close failed")).isEmpty());
    QTest::qWait(100);
    ASSERT_FALSE(fWindow.isNull());

    // Agreed: the app is asked, then the window closes in a second pass; no logout happened.
    Eval(QStringLiteral("serverStorage.setItem('desk.refuse', '0')"));
    fWindow->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000));
    EXPECT_EQ(V2Str(TMainWindow::LoginSettings()->ValueDefault(QStringLiteral("server.logintoken"), QString())),
              QStringLiteral("kept"));
}

TEST_F(MainWindowActionsE2ETest, APageBringsItsCaptionCommandsAndCloseButtonAndCloseAppTakesThemAway) {
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 20000));
    fWindow->setWindowTitle(QStringLiteral("Quorvane - Inbox"));
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); page.caption = 'Orders';"
                        "page.commands = [{ group: 'Orders', label: 'Ship', icon: 'x',"
                        "  command: () => serverStorage.setItem('desk.ship', '1') }];"
                        "page.show(); 0"));
    const auto texts = [&] {
        QStringList texts;
        for (const QToolButton* button : fWindow->ToolbarButtons())
            texts << button->text();
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts() == QStringList({QStringLiteral("Hello"), QStringLiteral("Ship")}); },
                                10000))
        << texts().join(u',').toStdString();
    // The host named the new page in the caption; with the caption the script gave it since:
    EXPECT_NE(fWindow->windowTitle(), QStringLiteral("Quorvane - Inbox"));
    ASSERT_NE(fWindow->MainViewHost()->ActivePageView(), nullptr);
    fWindow->CaptionUpdate(nullptr, fWindow->MainViewHost()->ActivePageView());
    EXPECT_EQ(fWindow->windowTitle(), QStringLiteral("Quorvane - Orders"));
    EXPECT_TRUE(fWindow->MainToolBar()->ShowCloseButton()) << "an app other than the dashboard is active";
    EXPECT_TRUE(fWindow->Action_App_CloseAppEnabled());
    QTest::mouseClick(fWindow->ToolbarButtons()[1], Qt::LeftButton);
    EXPECT_TRUE(SettingBecomes("desk.ship", QStringLiteral("1")));

    // Close App: the active app closes with its page; the start app's command stays.
    fWindow->Action_App_CloseApp->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts() == QStringList({QStringLiteral("Hello")}); }, 10000))
        << texts().join(u',').toStdString();
    EXPECT_EQ(fWindow->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_FALSE(fWindow->MainToolBar()->ShowCloseButton());
    EXPECT_FALSE(fWindow->UILocked()) << "the lock of the close is released";
}

// With no other session of the user the window's close clears the cache (the registry's other
// sessions keep it: the unit tests).
TEST_F(MainWindowActionsE2ETest, TheLastSessionOfTheUserClearsTheCache) {
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 20000));
    // A cached file in the folder of a class the clearing empties.
    auto* user = dynamic_cast<TUser*>(fWindow->yrClient()->GetLoggedUser());
    ASSERT_NE(user, nullptr);
    TDataClass* certificates = user->GetDataClasses()->ClassByName(QStringLiteral("SYS$CERT"));
    ASSERT_NE(certificates, nullptr);
    const QString marker = fWindow->yrClient()->Session()->fCacheRootDir +
                           AdjustForFileSystem(certificates->GetLabel()) + QStringLiteral("/marker.txt");
    WriteFile(marker, "cached");
    // A cached copy is read-only (a writable one is the user's own and stays).
    QFile::setPermissions(marker, QFile::ReadOwner);
    fWindow->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(MainWindowActionsE2ETest, ADebugDevelopersWindowWritesItsProjectAndANewPasswordServesTheNextLogins) {
    // Root is a developer from the set-up on.
    fManager = std::make_unique<TApplicationUIManager>(
        nullptr, QStringList({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                              QStringLiteral("-password"), Server->RootPassword}));
    fWindow = fManager->NewMainWindow(true);
    ASSERT_NE(fWindow.data(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 20000));
    ASSERT_TRUE(fWindow->yrClient()->GetIsDeveloperMode());
    // With "debug" the refresh comes 30000 ms after idle.
    EXPECT_EQ(fWindow->ToolbarUpdateInterval(), 30000);
    // After the build's queued refresh, the loop's idle restarts it with that interval.
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(fWindow->ToolbarTimerUpdate->isActive());
    EXPECT_EQ(fWindow->ToolbarTimerUpdate->interval(), 30000);

    // The project folder of the cache root, the tasks naming this login's host.
    QString root = ::Environment().fCacheRootDir;
    root.chop(1);
    EXPECT_EQ(QString::fromUtf8(ReadFile(root + QStringLiteral("/.vscode/launch.json"))), TMainWindow::LaunchJson(root));
    EXPECT_EQ(QString::fromUtf8(ReadFile(root + QStringLiteral("/.vscode/tasks.json"))),
              TMainWindow::TasksJson(root, ::Environment().fAppDir, Host()));
    EXPECT_TRUE(ReadFile(root + QStringLiteral("/.vscode/tasks.json")).contains("\"-host\", \"" + Host().toUtf8() + '"'));
    EXPECT_EQ(QString::fromUtf8(ReadFile(root + QStringLiteral("/jsconfig.json"))), TMainWindow::JsConfigJson());

    // A changed password: the lock screen compares with it, New Window logs in with it.
    const QString changed = Server->RootPassword + QStringLiteral("-2");
    UITests::WithModal<int>(
        [&] {
            fWindow->Action_Help_ChangePassword->trigger();
            return 0;
        },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<TChangePasswordDialog&>(ADialog);
            dialog.meOldPwd->setText(Server->RootPassword);
            dialog.mcNewPwd->setText(changed);
            dialog.mcNewPwdRetyped->setText(changed);
            dialog.btnChange->click();
        });
    EXPECT_EQ(fManager->LoginPassword(), changed);
    fWindow->Action_App_NewWindow->trigger();
    ASSERT_EQ(fStarted.size(), 1u);
    QString user;
    QString password;
    EXPECT_TRUE(DecodeLoginToken(QString::fromUtf8(fStarted[0].Secret), user, password, 2));
    EXPECT_EQ(password, changed);
    TYRClient probe([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    EXPECT_TRUE(probe.Login(Host(), QStringLiteral("root"), changed, QStringLiteral("quor.vane.cv"), false))
        << "the server took it";
}

// A main window whose start app shows a record form of a new translation record: the close asks
// for the unsaved edits before anything closes.
class UnsavedEditsE2ETest : public CalvenorWindowE2ETest {
protected:
    QByteArray StartAppSource() const override { return SFormApp; }
    TAttributesMask* OpenForm() {
        if (!Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                   QStringLiteral("-password"), Server->RootPassword}))
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible() && Setting("desk.started") == u"form"; }, 30000));
        const QList<TAttributesMask*> forms = fWindow->findChildren<TAttributesMask*>();
        EXPECT_EQ(forms.size(), 1);
        return forms.value(0);
    }
    // The text typed into the form's one field; its editor stays open.
    static QLineEdit* Type(TAttributesMask& AForm, const QString& AText) {
        AForm.FocusField(QStringLiteral("TEXTID"));
        if (!AForm.ActiveValueEditor()) AForm.ActivateEditor();
        auto* editor = qobject_cast<QLineEdit*>(AForm.ActiveValueEditor());
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        editor->selectAll();
        QTest::keyClicks(editor, AText);
        return editor;
    }
    // Closes the window; each prompt is answered by the button of its caption. The prompts' texts.
    QStringList CloseAnswering(const QStringList& AButtons) {
        QStringList asked;
        std::vector<std::function<void(QDialog&)>> answers;
        for (const QString& caption : AButtons)
            answers.emplace_back([&asked, caption](QDialog& ADialog) {
                auto& box = static_cast<TMessageDialog&>(ADialog);
                asked << box.MessageLabel()->text();
                for (QPushButton* button : box.Buttons())
                    if (button && button->isVisible() && QString(button->text()).remove(u'&') == caption)
                        return button->click();
                ADD_FAILURE() << "no button " << caption.toStdString();
                ADialog.reject();
            });
        WithModals([&] { fWindow->close(); }, answers);
        QTest::qWait(200);
        return asked;
    }
};

TEST_F(UnsavedEditsE2ETest, CancelKeepsTheTypedEditDiscardDropsItAndSaveWritesTheRecord) {
    TAttributesMask* form = OpenForm();
    ASSERT_NE(form, nullptr);
    QPointer<QLineEdit> editor = Type(*form, QStringLiteral("first"));
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(CloseAnswering({QStringLiteral("Cancel")}),
              QStringList({QStringLiteral("A record form of \"Desk\" holds unsaved changes.\n\nSave them before closing?")}));
    ASSERT_FALSE(fWindow.isNull()) << "Cancel keeps the window";
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->text(), QStringLiteral("first")) << "and the typed text in its editor";
    EXPECT_TRUE(SavedWalkTexts().isEmpty());

    EXPECT_EQ(CloseAnswering({QStringLiteral("Discard")}).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000)) << "Discard goes on closing";
    EXPECT_TRUE(SavedWalkTexts().isEmpty()) << "and saves nothing";

    form = OpenForm();
    ASSERT_NE(form, nullptr);
    Type(*form, QStringLiteral("second"));
    EXPECT_EQ(CloseAnswering({QStringLiteral("Save")}).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000));
    EXPECT_EQ(SavedWalkTexts(), QStringList({QStringLiteral("second")})) << "Save wrote the typed text";
}

// The app that says it is modified is asked first and saved through its own save; a refused save
// keeps everything open and asks no further. Asked once per close: the start app's second pass
// asks nothing again.
TEST_F(UnsavedEditsE2ETest, AModifiedAppSavesThroughItsOwnSaveAndARefusedSaveKeepsTheWindow) {
    ASSERT_NE(OpenForm(), nullptr);
    Eval(QStringLiteral("serverStorage.setItem('desk.modified', '1'); serverStorage.setItem('desk.refuse', '1')"));
    EXPECT_EQ(CloseAnswering({QStringLiteral("Save")}),
              QStringList({QStringLiteral("The app \"Desk\" holds unsaved changes.\n\nSave them before closing?")}));
    ASSERT_FALSE(fWindow.isNull());
    EXPECT_EQ(Setting("desk.saved"), QStringLiteral("1"));
    EXPECT_FALSE(Rows().filter(QStringLiteral("The app \"Desk\" did not save its changes")).isEmpty())
        << Rows().join(u'\n').toStdString();

    Eval(QStringLiteral("serverStorage.setItem('desk.refuse', '0')"));
    const QStringList asked = CloseAnswering({QStringLiteral("Save"), QStringLiteral("Discard")});
    ASSERT_EQ(asked.size(), 2) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("A record form of \"Desk\""))) << asked[1].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000));
    EXPECT_EQ(Setting("desk.saved"), QStringLiteral("2"));
    EXPECT_TRUE(SavedWalkTexts().isEmpty()) << "the form's record was dropped";
}

// Discarding a modified app's changes discards its forms' with them: nothing more is asked, and
// nothing is saved.
TEST_F(UnsavedEditsE2ETest, DiscardingAModifiedAppsChangesAsksNothingMoreOfItsForms) {
    TAttributesMask* form = OpenForm();
    ASSERT_NE(form, nullptr);
    Type(*form, QStringLiteral("third"));
    Eval(QStringLiteral("serverStorage.setItem('desk.modified', '1')"));
    EXPECT_EQ(CloseAnswering({QStringLiteral("Discard")}),
              QStringList({QStringLiteral("The app \"Desk\" holds unsaved changes.\n\nSave them before closing?")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 10000));
    EXPECT_TRUE(SavedWalkTexts().isEmpty());
    EXPECT_TRUE(Setting("desk.saved").isEmpty());
}

} // namespace
