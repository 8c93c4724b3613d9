// The IDE window on the cached files of an app saved on the real server program: a file list
// opens its files, the first active; saving saves every tab and compiles the app between two
// messages of the app; reverting asks, and "&Yes" closes the tab of a file the app no longer has;
// deploying checks the app in at the version its check-out proposes, and without an app only saves.
#include "desktop/ui/tests/UIJavaScriptEditorTestSupport.h"
#include "desktop/ui/tests/UIE2EClient.h"

#include "desktop/ui/ide/UI.js.ide.window.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"

#include "Common/Common.Utils.h"

#include <QTemporaryDir>

namespace {

using namespace UITests;

class IDEWindowE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        Client = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the login";
        // Compiling evaluates the app's start script in the session's context.
        Client->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        Client->JSEngineCreate();
        Client->JSContextCreate(false);
        Client->SetErrorCallback([this](TErrorData* AError) {
            Messages.push_back(QString::number(AError->_kind) + u'|' + QString::fromUtf16(AError->_error));
        });
        TRef<TApplications> apps(new TApplications(Client->Session()));
        SaveAppOfThreeFiles(*apps, QStringLiteral("Sales"), Sources.path());
        Apps = TRef<TApplications>(new TApplications(Client->Session()));
        Apps->Open();
        App = Apps->GetByName(QStringLiteral("Sales"));
        ASSERT_NE(App, nullptr);
        Ide = std::make_unique<TIDEWindow>(nullptr, false);
        Ide->SetClient(Client.get());
        Ide->resize(800, 500);
        Ide->show();
    }
    void TearDown() override {
        Ide.reset();
        Apps = nullptr;
        if (Client) Client->Session()->Logout();
        Client.reset();
        TServerTest::TearDown();
    }

    QTemporaryDir Sources;
    std::unique_ptr<TYRClient> Client;
    TRef<TApplications> Apps;
    TApplication* App = nullptr;
    std::unique_ptr<TIDEWindow> Ide;
    QStringList Messages;
};

TEST_F(IDEWindowE2ETest, AFileListOpensItsFilesAndSavingCompilesTheApp) {
    TDocumentFiles* files = App->OpenedFiles();
    ASSERT_NE(files, nullptr);
    Ide->SetSource(files);
    int32_t plain = 0;
    TDocumentFile* folder = nullptr;
    for (int32_t i = 0; i < files->Count(); ++i) {
        if (files->Get(i)->GetIsFolder())
            folder = files->Get(i);
        else
            ++plain;
    }
    ASSERT_EQ(plain, 3);
    ASSERT_EQ(Ide->EditorCount(), 3);
    // A folder opens nothing.
    if (folder) Ide->SetFile(folder, true);
    for (TDocumentFile* file : files->AllFiles())
        if (file->GetIsFolder()) Ide->SetFile(file, true);
    EXPECT_EQ(Ide->EditorCount(), 3);
    EXPECT_EQ(Ide->MainPageControl()->ActivePageIndex(), 0);
    EXPECT_EQ(Ide->ActiveFile()->GetName(), QStringLiteral("index.mjs"));
    EXPECT_EQ(Ide->ActiveApplication(), App);
    EXPECT_EQ(Ide->ActiveEditor()->GetScript(), QStringLiteral("export {};\n"));
    EXPECT_EQ(Ide->Source(), files);

    Ide->Modify();
    EXPECT_TRUE(App->IsCheckedOutByMe());
    EXPECT_FALSE(Ide->ActiveEditor()->GetReadOnly());
    Ide->ActiveEditor()->SetScript(QStringLiteral("export const saved = 1;\n"));
    Ide->ActiveEditor()->SetIsModified(true);
    Messages.clear();
    Ide->Save();
    EXPECT_EQ(FileBytes(Ide->ActiveFile()->Path()), QByteArray("\xEF\xBB\xBF" "export const saved = 1;\n"));
    ASSERT_GE(Messages.size(), 2);
    EXPECT_EQ(Messages[0], QStringLiteral("0|Compiling..."));
    EXPECT_EQ(Messages[1], QStringLiteral("0|-----------------Done-----------------"));
}

TEST_F(IDEWindowE2ETest, RevertAsksAndClosesTheTabOfAFileTheAppNoLongerHas) {
    Ide->SetSource(App);
    ASSERT_EQ(Ide->EditorCount(), 1);
    Ide->Modify();
    ASSERT_TRUE(App->IsCheckedOutByMe());
    // A second tab of the app whose file the app does not have.
    TJavaScriptEditor* stray = Ide->GetEditor(-1, Sources.path() + QStringLiteral("/Sales/gone.mjs"), QString(),
                                              QStringLiteral("gone();\n"));
    ASSERT_NE(stray, nullptr);
    TRef<TDocumentFiles> other(new TDocumentFiles(Client->Session(), nullptr, nullptr));
    stray->SetApp(App);
    stray->SetFile(other->GetByNameOrAdd(QStringLiteral("gone.mjs")));
    Ide->MainPageControl()->SetActivePageIndex(0);
    {
        TMessageAnswers answers({QStringLiteral("&No")});
        Ide->Revert();
        EXPECT_EQ(answers.Asked, QStringList{QStringLiteral("Are you sure you want to revert app changes?|&Yes,&No")});
    }
    EXPECT_TRUE(App->IsCheckedOutByMe());
    EXPECT_EQ(Ide->EditorCount(), 2);
    {
        TMessageAnswers answers({QStringLiteral("&Yes")});
        Ide->Revert();
    }
    EXPECT_FALSE(App->IsCheckedOutByMe());
    ASSERT_EQ(Ide->EditorCount(), 1);
    EXPECT_EQ(Ide->ActiveEditor()->GetScript(), QStringLiteral("export {};\n"));
}

// Modify, save and deploy check the app out and in again at the version its check-out proposes,
// the stored minor plus one: a check-in may not keep the version it came from. The server's
// record, read afresh, holds that version and no check-out.
TEST_F(IDEWindowE2ETest, ModifySaveAndDeployCheckTheAppInAtTheVersionItsCheckOutProposes) {
    Ide->SetSource(App);
    ASSERT_EQ(Ide->EditorCount(), 1);
    const int32_t major = App->VersionMajor();
    const int32_t minor = App->VersionMinor();
    const QString before = App->VersionID();
    Ide->Modify();
    ASSERT_TRUE(App->IsCheckedOutByMe());
    EXPECT_EQ(App->VersionMinor(), minor + 1) << "the check-out proposes the next minor";
    Ide->ActiveEditor()->SetScript(QStringLiteral("export const deployed = 2;\n"));
    Ide->ActiveEditor()->SetIsModified(true);
    Ide->Save();
    Ide->Deploy();
    EXPECT_FALSE(App->IsCheckedOutByMe());
    EXPECT_EQ(App->VersionMajor(), major);
    EXPECT_EQ(App->VersionMinor(), minor + 1);
    EXPECT_NE(App->VersionID(), before) << "the check-in made a version";
    TRef<TApplications> fresh(new TApplications(Client->Session()));
    fresh->Open();
    TApplication* stored = fresh->GetByName(QStringLiteral("Sales"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(QStringLiteral("%1.%2").arg(stored->VersionMajor()).arg(stored->VersionMinor()),
              QStringLiteral("%1.%2").arg(major).arg(minor + 1));
    EXPECT_FALSE(stored->IsCheckedOut());
    // Opened from the server, the app's file holds the deployed text.
    TDocumentFiles* files = stored->OpenedFiles();
    ASSERT_NE(files, nullptr);
    TDocumentFile* index = files->GetByName(QStringLiteral("index.mjs"), true);
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(FileBytes(index->Path()).contains("export const deployed = 2;"));
}

TEST_F(IDEWindowE2ETest, DeployWithoutAnAppOnlySaves) {
    const QString path = Sources.path() + QStringLiteral("/loose.js");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a;\n");
    file.close();
    TJavaScriptEditor* editor = Ide->GetEditor(-1, path, QString(), QString());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Ide->ActiveApplication(), nullptr);
    editor->SetReadOnly(false);
    editor->SetScript(QStringLiteral("b;\n"));
    editor->SetIsModified(true);
    Messages.clear();
    Ide->Deploy();
    EXPECT_EQ(FileBytes(path), QByteArray("\xEF\xBB\xBF" "b;\n"));
    EXPECT_TRUE(Messages.isEmpty());
}

} // namespace
