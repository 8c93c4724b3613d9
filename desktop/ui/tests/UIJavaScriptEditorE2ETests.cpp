// The script editor on the cached files of an app saved on the real server program: a read-only
// app script offers the check-out, "&Yes" checks the app out on the server and the key goes in,
// "&No" changes nothing, and an app the clerk holds is refused with the clerk's label.
#include "desktop/ui/tests/UIJavaScriptEditorTestSupport.h"
#include "desktop/ui/tests/UIE2EClient.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"

#include "Common/Common.Utils.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace UITests;

class JavaScriptEditorE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        Client = LoggedInClient(*Server);
        TRef<TApplications> apps(new TApplications(Client->Session()));
        SaveAppOfThreeFiles(*apps, QStringLiteral("Sales"), Sources.path());
    }
    void TearDown() override {
        Sheet.reset();
        Apps = nullptr;
        Client.reset();
        TServerTest::TearDown();
    }
    // The app as the client reads it now, its main script retrieved to the cache (read-only, as
    // the app is not checked out by this user) and open in an editor.
    TApplication* OpenMainScript() {
        Apps = TRef<TApplications>(new TApplications(Client->Session()));
        Apps->Open();
        TApplication* app = Apps->GetByName(QStringLiteral("Sales"));
        EXPECT_NE(app, nullptr);
        if (!app) return nullptr;
        TDocumentFile* file = app->OpenedFiles()->GetByName(QStringLiteral("index.mjs"));
        EXPECT_NE(file, nullptr);
        if (!file) return nullptr;
        file->Retrieve();
        Path = file->Path();
        Sheet = std::make_unique<TEditorOnSheet>();
        TJavaScriptEditor& editor = *Sheet->Editor;
        editor.SetClient(Client.get());
        editor.SetApp(app);
        editor.SetFile(file);
        editor.SetScriptPath(Path);
        editor.SetScript(TFileHelper::ReadAllTextEx(Path, QStringConverter::Utf8, true));
        editor.Editor()->setCursorPosition(0, 0);
        return app;
    }
    // Whether the server holds the app checked out, read in a set of its own.
    bool CheckedOutOnTheServer() {
        TRef<TApplications> fresh(new TApplications(Client->Session()));
        fresh->Open();
        TApplication* app = fresh->GetByName(QStringLiteral("Sales"));
        return app && app->IsCheckedOut();
    }
    // The clerk, granted every right on the apps' class, the class list and the root class, checks
    // the app out in a session of the clerk's own.
    void ClerkChecksOut(const QString& AName) {
        TRef<TApplications> apps(new TApplications(Client->Session()));
        apps->Open();
        TApplication* app = apps->GetByName(AName);
        ASSERT_NE(app, nullptr);
        TDataClasses* classes = Client->Session()->GetDataClasses();
        const QList<IDataClass*> granted = {app->GetDataClass(), classes->GetDataClass(),
                                            classes->ClassByName(QStringLiteral("SYS$DATA"))};
        const QByteArray rights = e2e::SClerk.toUtf8() + ":Full";
        for (IDataClass* dataClass : granted)
            Client->Session()->Server()->RightsOnObjectGrant(dataClass, e2e::SClassObjectID, e2e::SClerkID, rights);
        TYRClient clerk([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
        ASSERT_TRUE(clerk.Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), e2e::SClerk,
                                e2e::SClerkPassword, QStringLiteral("quor.vane.cv"), false));
        clerk.Session()->DocumentCheckOut(nullptr, app->GetDataClass(), app->GetIDText(), app->VersionID(), NewGuid(),
                                          QString());
    }
    bool FileWritable() const { return QFileInfo(Path).permissions().testFlag(QFile::WriteOwner); }

    QTemporaryDir Sources;
    std::unique_ptr<TYRClient> Client;
    TRef<TApplications> Apps;
    std::unique_ptr<TEditorOnSheet> Sheet;
    QString Path;
};

TEST_F(JavaScriptEditorE2ETest, TypingIntoACachedScriptOffersTheCheckOut) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TApplication* app = OpenMainScript();
        ASSERT_NE(app, nullptr);
        TJavaScriptEditor& editor = *Sheet->Editor;
        ASSERT_TRUE(editor.GetReadOnly());
        ASSERT_TRUE(editor.GetCanChange());
        ASSERT_FALSE(FileWritable());
        EXPECT_EQ(Sheet->Sheet->Caption(), QStringLiteral("main.mjs(read-only)"));
        {
            TMessageAnswers answers({yes ? QStringLiteral("&Yes") : QStringLiteral("&No")});
            QTest::keyClicks(editor.Editor(), QStringLiteral("x"));
            EXPECT_EQ(answers.Asked, QStringList{SReadOnlyQuestion});
        }
        EXPECT_EQ(app->IsCheckedOutByMe(), yes);
        EXPECT_EQ(CheckedOutOnTheServer(), yes);
        EXPECT_EQ(FileWritable(), yes);
        EXPECT_EQ(editor.GetReadOnly(), !yes);
        EXPECT_EQ(editor.GetScript(), yes ? QStringLiteral("xexport {};\n") : QStringLiteral("export {};\n"));
        EXPECT_EQ(Sheet->Sheet->Caption(), yes ? QStringLiteral("main.mjs") : QStringLiteral("main.mjs(read-only)"));
    }
    // The checked-out script saves to its cached file.
    Sheet->Editor->Save();
    EXPECT_EQ(FileBytes(Path), QByteArray("\xEF\xBB\xBFxexport {};\n"));
}

TEST_F(JavaScriptEditorE2ETest, AnAppTheClerkHoldsIsRefusedWithTheClerksLabel) {
    ClerkChecksOut(QStringLiteral("Sales"));
    TApplication* app = OpenMainScript();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->IsCheckedOutNOTByMe());
    TJavaScriptEditor& editor = *Sheet->Editor;
    TMessageAnswers answers({QStringLiteral("&Yes")});
    QTest::keyClicks(editor.Editor(), QStringLiteral("x"));
    EXPECT_EQ(answers.Asked, (QStringList{SReadOnlyQuestion, QStringLiteral("App is already locked by Clerk|OK")}));
    EXPECT_TRUE(editor.GetReadOnly());
    EXPECT_FALSE(FileWritable());
    EXPECT_EQ(editor.GetScript(), QStringLiteral("export {};\n"));
    EXPECT_FALSE(app->IsCheckedOutByMe());
}

} // namespace
