// The UI manager and the main window's parts over the recording hosts, and without them; the
// session's UI object.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Environment.h"

#include <gtest/gtest.h>

using namespace ClientUITests;

namespace {

// Each test gets a manager without a session and two recording hosts that are not installed yet;
// Install() and Remove() switch them on and off. The order of the members matters: they are
// destroyed from the last to the first, so the manager goes while the hosts and the script binding
// are still alive.
class UIManagerTest : public ::testing::Test {
protected:
    TFakeScriptBinding binding;
    TRecordingViewHost views;
    TRecordingSessionHost window;
    TRef<TUIManager> ui{new TUIManager(nullptr)};

    // The pointer's type picks the overload of Sync, one for the views' host and one for the main
    // window's, so the two are installed independently of each other.
    void Install() {
        ui->Sync(&views);
        ui->Sync(&window);
    }
    // A null host removes the installed one. The casts pick the overload; a bare nullptr would fit
    // both and not compile.
    void Remove() {
        ui->Sync(static_cast<IUIViewEvents*>(nullptr));
        ui->Sync(static_cast<IUISessionEvents*>(nullptr));
    }
    // Every neutral answer at once, so that a missing host shows in one line.
    QString Answers() {
        // An array gives its count and anything else gives -1, so a main window without sessions
        // (0) can be told from no main window at all (-1).
        const TVariant sessions = ui->Sessions();
        // Each arg() is finished before the next one in the chain is worked out, so the host is
        // asked in the order confirm, selectPrinter, prompt, printers; the call log expected in
        // the test below relies on it. A window handle with all bits set is written as -1, any
        // other in base 16, so hwnd=1234 means 0x1234.
        return QStringLiteral("hwnd=%1 cursor=%2 confirm=%3 sessions=%4 printer='%5' prompt=%6 printers=%7")
            .arg(ui->HWND() == ~uint64_t(0) ? QStringLiteral("-1") : QString::number(ui->HWND(), 16))
            .arg(ui->Cursor())
            .arg(ui->Confirm(QStringLiteral("Sure?")))
            .arg(sessions.IsArray() ? sessions.ArrayCount() : -1)
            .arg(ui->SelectPrinter())
            .arg(ui->Prompt(QStringLiteral("Name"), QStringLiteral("Ann")).IsEmpty() ? QStringLiteral("none")
                                                                                     : QStringLiteral("some"))
            .arg(ui->Printers().IsEmpty() ? QStringLiteral("none") : QStringLiteral("some"));
    }
};

TEST_F(UIManagerTest, WithoutHostsEveryOperationAnswersItsNeutralValue) {
    const QString neutral =
        QStringLiteral("hwnd=-1 cursor=0 confirm=0 sessions=-1 printer='' prompt=none printers=none");
    EXPECT_EQ(Answers(), neutral);
    // Commands without a host must simply return. The printer set here is not remembered either:
    // the query after it still gives an empty text.
    ui->Alert(QStringLiteral("Hello"));
    ui->LockUI();
    ui->Cursor(5);
    ui->SetDefaultPrinter(QStringLiteral("Laser"));
    EXPECT_EQ(ui->GetDefaultPrinter(), QString());

    Install();
    // The host answers in text and the manager turns it into what its caller expects: "true"
    // becomes confirm=1 below. Methods not named here, such as alert, get an empty value.
    views.OnCallAnswer = [](const QString& AMethod, const TVariantArray&) -> TVariant {
        if (AMethod == u"confirm") return TVariant(QStringLiteral("true"));
        if (AMethod == u"selectPrinter") return TVariant(QStringLiteral("Laser"));
        if (AMethod == u"printers") return TVariant(QStringLiteral("Laser,Ink"));
        if (AMethod == u"prompt") return TVariant(QStringLiteral("Bob"));
        return TVariant();
    };
    window.Sessions = {7, 9};
    EXPECT_EQ(
        Answers(),
        QStringLiteral("hwnd=1234 cursor=3 confirm=1 sessions=2 printer='Laser' prompt=some printers=some"));
    ui->Alert(QStringLiteral("Hello"));
    ui->ToastNotify(QStringLiteral("Caption"), QStringLiteral("Text"), QStringLiteral("launch"),
                    QStringLiteral("img"));
    ui->SetDefaultPrinter(QStringLiteral("Ink"));
    ui->Cursor(5);
    // Four entries come from Answers() and four from the commands after it. Reading the handle and
    // the cursor leaves no entry, while setting the cursor arrives as a notification of its own
    // and not through OnCall.
    EXPECT_EQ(
        views.Calls,
        (QStringList{QStringLiteral("OnCall - confirm(Sure?)"), QStringLiteral("OnCall - selectPrinter()"),
                     QStringLiteral("OnCall - prompt(Name,Ann)"), QStringLiteral("OnCall - printers()"),
                     QStringLiteral("OnCall - alert(Hello)"),
                     QStringLiteral("OnCall - toastNotify(Caption,Text,launch,img)"),
                     QStringLiteral("OnCall - setDefaultPrinter(Ink)"), QStringLiteral("OnSetCursor - 5")}));
    views.OnCallAnswer = [](const QString&, const TVariantArray&) {
        return TVariant(QStringLiteral("maybe"));
    };
    EXPECT_FALSE(ui->Confirm(QStringLiteral("Sure?"))) << "an answer that is no Boolean is false";

    // Removed again, the answers are neutral again.
    Remove();
    // Emptied so that a call still reaching the removed host would show.
    views.Calls.clear();
    EXPECT_EQ(Answers(), neutral);
    EXPECT_TRUE(views.Calls.isEmpty());
}

TEST_F(UIManagerTest, SessionsFollowTheMainWindowsOrderAndSendWhileItIsThere) {
    Install();
    // Neither ascending nor descending, so a sorted list would fail the comparison.
    window.Sessions = {30, 10, 20};
    const TVariant sessions = ui->Sessions();
    ASSERT_EQ(sessions.ArrayCount(), 3);
    QList<uint64_t> ids;
    for (int32_t i = 0; i < 3; ++i)
        ids << TUIView::VariantAsObject<TUISession>(sessions.GetElement(i))->ID();
    EXPECT_EQ(ids, (QList<uint64_t>{30, 10, 20}));
    // This object is used on both sides of Remove(): with the window it passes the message on
    // together with its ID, without it the message is dropped and not kept for later.
    TUISession* first = TUIView::VariantAsObject<TUISession>(sessions.GetElement(0));
    first->SendMessage(QStringLiteral("hello"));
    Remove();
    first->SendMessage(QStringLiteral("lost"));
    EXPECT_EQ(window.Calls, QStringList{QStringLiteral("OnSendMessage 30 hello")});
    window.Sessions.clear();
    ui->Sync(&window);
    EXPECT_EQ(ui->Sessions().ArrayCount(), 0);
}

TEST_F(UIManagerTest, BarsTellTheMainWindowOfChangesOnly) {
    Install();
    struct TCase {
        TUIBar* Bar;
        QString Shown;
    };
    const TCase cases[] = {
        {ui->Toolbar(), QStringLiteral("OnToolbarShow")},
        {ui->MainMenu(), QStringLiteral("OnMainMenuShow")},
        {ui->Messages(), QStringLiteral("OnMessagesShow")},
    };
    // The bars start visible, so the first call changes nothing. Of the three calls after it the
    // repeated false is no change, which leaves two notifications: 0, then 1.
    for (const TCase& c : cases) {
        window.Calls.clear();
        EXPECT_TRUE(c.Bar->Visible());
        c.Bar->Visible(true);
        EXPECT_TRUE(window.Calls.isEmpty()) << c.Shown.toStdString();
        c.Bar->Visible(false);
        c.Bar->Visible(false);
        c.Bar->Visible(true);
        EXPECT_EQ(window.Calls,
                  (QStringList{c.Shown + QStringLiteral(" 0"), c.Shown + QStringLiteral(" 1")}));
    }
    EXPECT_EQ(ui->Toolbar(), ui->Toolbar()) << "one of each per manager";

    // The status bar: a change of visibility empties the text; a text keeps the visibility.
    window.Calls.clear();
    TUIStatusBar* status = ui->StatusBar();
    // Each notification carries visibility and text together. Hiding after "Saved" therefore sends
    // 0 with an empty text, and a text set while hidden sends 0 with that text.
    status->Visible(false);
    status->Visible(true);
    status->Status(QStringLiteral("Saved"));
    status->Visible(false);
    status->Status(QStringLiteral("Hidden text"));
    EXPECT_EQ(window.Calls,
              (QStringList{QStringLiteral("OnStatusShow 0 ''"), QStringLiteral("OnStatusShow 1 ''"),
                           QStringLiteral("OnStatusShow 1 'Saved'"), QStringLiteral("OnStatusShow 0 ''"),
                           QStringLiteral("OnStatusShow 0 'Hidden text'")}));
    EXPECT_FALSE(status->Visible());

    // The main view passes every lock on as it comes; so does the manager.
    window.Calls.clear();
    // Locks are neither counted nor paired here: two locks and one unlock give three
    // notifications. The manager's own lock reaches the window under another name than the main
    // view's.
    ui->MainView()->LockUI();
    ui->MainView()->LockUI();
    ui->MainView()->UnlockUI();
    ui->LockUI();
    ui->UnlockUI();
    EXPECT_EQ(window.Calls, (QStringList{QStringLiteral("OnMainViewLock"), QStringLiteral("OnMainViewLock"),
                                         QStringLiteral("OnMainViewUnlock"), QStringLiteral("OnUILock"),
                                         QStringLiteral("OnUIUnlock")}));

    // Without the main window the flag still changes.
    Remove();
    window.Calls.clear();
    ui->Toolbar()->Visible(false);
    EXPECT_FALSE(ui->Toolbar()->Visible());
    ui->StatusBar()->Status(QStringLiteral("nobody"));
    EXPECT_TRUE(window.Calls.isEmpty());
}

TEST_F(UIManagerTest, ABarKeptByAScriptOutlivesItsManagerQuietly) {
    Install();
    TRef<TUIToolbar> toolbar(ui->Toolbar());
    // The window host is still installed and yet hears nothing, because the bar loses its way to
    // it together with the manager. The reference above keeps the bar alive, and the flag lives in
    // the bar itself, so it still changes.
    ui = nullptr;
    toolbar->Visible(false);
    EXPECT_FALSE(toolbar->Visible());
    EXPECT_TRUE(window.Calls.isEmpty());
}

TEST_F(UIManagerTest, ObjectPropertiesRunTheRecordOrTheFilePropertiesApp) {
    TRef<ClientModelTests::TRecordingSession> server(new ClientModelTests::TRecordingSession());
    TSession session(server.get());
    TUIManager* manager = session.GetUI();
    EXPECT_EQ(manager, session.GetUI()) << "one manager per session";
    EXPECT_EQ(manager->Session(), &session);

    manager->ShowObjectProperties(nullptr);
    EXPECT_TRUE(binding.Evaluated.isEmpty()) << "nothing for no record";

    TRef<ClientDataTests::TTestRecords> set = ClientDataTests::NewSet();
    TRecord* record = set->Add();
    Tv8Object* argument = nullptr;
    // Evaluating the script yields this function, and the manager then calls it with the object to
    // show. Keeping the argument proves that the very same record arrives.
    TVariant app = binding.Function([&](Tv8Object*, const TVariantArray& AArguments) {
        argument = UIScript::ObjectOf(AArguments.value(0));
        return TVariant();
    });
    binding.OnEval = [&](const QString&, const QString&) { return app; };
    // A document file has properties of its own: the file-properties app shows them.
    const TRef<TDocumentFile> file = TDocumentFile::Detached(&session);
    // Both pointers are passed as TRecord*, so the manager has to recognise a document file by the
    // object itself and not by the type at the call.
    for (const auto& [shown, name] : {std::pair<TRecord*, QString>{record, QStringLiteral("PropertiesApp")},
                                      std::pair<TRecord*, QString>{file.get(), QStringLiteral("FilePropertiesApp")}}) {
        binding.Evaluated.clear();
        manager->ShowObjectProperties(shown);
        ASSERT_EQ(binding.Evaluated.size(), 1);
        // One arg() fills both places of %1, in the import and in the constructor. It applies to
        // the literal only, so a percent sign in the root directory stays as it is.
        EXPECT_EQ(binding.Evaluated[0],
                  Environment().fAppsRootDir +
                      QStringLiteral("_showProperties.js|async (obj)=> {  let module = await "
                                     "import(\"quorvane:System.Internals.%1\");  let app = new "
                                     "module.%1(obj);  app.run();}")
                          .arg(name));
        EXPECT_EQ(argument, shown);
    }
}

TEST_F(UIManagerTest, LogoutRemovesTheHostsAndReleasesTheManager) {
    TRef<ClientModelTests::TRecordingSession> server(new ClientModelTests::TRecordingSession());
    TSession session(server.get());
    // A reference of the test's own, as a script might hold one: Clear() drops the session's, and
    // the manager must still be there to be asked.
    TRef<TUIManager> manager(session.GetUI());
    manager->Sync(&views);
    manager->Sync(&window);
    TRef<TUIView> view(new TUIView(nullptr, nullptr, manager.get(), QString(), QString(), QString(), nullptr,
                                   nullptr, false, true));
    TRef<TUIViewFont> font(view->GetFont());
    EXPECT_EQ(font->js_session(), &session);
    // The hosts are still installed here and nobody removes them by hand; the neutral handle and
    // tab order below show that clearing the session did it.
    session.Clear();
    EXPECT_EQ(session.UIIfCreated(), nullptr);
    EXPECT_EQ(manager->Session(), nullptr) << "what scripts still hold no longer reaches the session";
    EXPECT_EQ(view->js_session(), nullptr);
    EXPECT_EQ(font->js_session(), nullptr);
    EXPECT_EQ(manager->Toolbar()->js_session(), nullptr);
    EXPECT_EQ(manager->HWND(), ~uint64_t(0));
    EXPECT_EQ(view->GetTabOrder(), -1) << "a view kept by a script answers without the host";
    EXPECT_NE(session.GetUI(), nullptr) << "the next login makes a new one";
}

} // namespace
