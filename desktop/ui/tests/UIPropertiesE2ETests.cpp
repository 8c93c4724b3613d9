// The system's properties and management apps against the real server program with the example
// package installed: the board's "Properties..." shows a contact's properties, whose rights grant
// the clerk read and revoke it again as the server then holds them, and whose remarks keep the one
// added; a letter's file properties show its two versions and the signature the example's signer
// made, and the signers' and converters' lists test the example's signer and converter on it; a
// record the clerk locked lists in the locked records, and root unlocks it after the
// question; the module manager lists the example's apps; the dashboard's administration corner
// lists the logged-in users. The real program under Xvfb does it by keys and clicks, and gives the
// gallery's properties, file-properties and locked-records pictures.
#include "desktop/ui/tests/UIDesktopWalkE2ESupport.h"

#include "desktop/ui/tests/UIMessageAnswers.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Remarks.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.RecordLockInfo.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using namespace DesktopWalkTests;

// A test certificate of SYS$CERT, made by the openssl tool: its PEM text and its private key.
struct TTestCertificate {
    QString Certificate;
    QString Key;
};

TTestCertificate MakeCertificate(const QString& AFolder) {
    const QString key = AFolder + QStringLiteral("/signer.key");
    const QString cert = AFolder + QStringLiteral("/signer.pem");
    const TToolResult made = RunTool(QStringLiteral("openssl"),
                                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                      QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Letters signer")});
    EXPECT_TRUE(made.Succeeded()) << made.Output.toStdString();
    return {QString::fromUtf8(ReadFile(cert)), QString::fromUtf8(ReadFile(key))};
}

class PropertiesE2ETest : public DesktopWalkE2ETest {
protected:
    // The suite's users, the clerk among them, beside the example; the gallery's dark pictures.
    PropertiesE2ETest() { SetUpKind = e2e::TSetUp::Classes; }
    void SetUp() override {
        UITests::UseGalleryStyle(true);
        DesktopWalkE2ETest::SetUp();
    }

    // The running app instance of that name, as a script expression.
    static QString Instance(const char* AName) {
        return QStringLiteral("App.instances.find((a) => a.name === '%1')").arg(QLatin1String(AName));
    }
    bool WaitForInstance(const char* AName) {
        return QTest::qWaitFor([&] { return Script(QStringLiteral("return !!%1").arg(Instance(AName))) == u"true"; },
                               30000);
    }
    // The grid's "Properties..." on the focused contact, as the user picks it from the context menu.
    void PropertiesOfFocusedContact() {
        fRecords->InitializePopupMenu();
        QAction* properties = nullptr;
        for (QAction* action : fRecords->PopupMenu()->actions())
            if (action->text() == u"&Properties...") properties = action;
        ASSERT_NE(properties, nullptr);
        properties->trigger();
        ASSERT_TRUE(WaitForInstance("System.Internals.PropertiesApp")) << Rows().join(u'\n').toStdString();
    }
    // The clerk, logged in over the socket, holds the lock of the contact.
    std::unique_ptr<TYRClient> ClerkLocks(const QString& AID) {
        std::unique_ptr<TYRClient> root = UITests::LoggedInClient(*Server);
        TDataClass* contacts = root->Session()->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"));
        EXPECT_NE(contacts, nullptr);
        if (!contacts) return nullptr;
        root->Session()->Server()->RightsOnObjectGrant(contacts, e2e::SClassObjectID, e2e::SClerkID,
                                                        e2e::SClerk.toUtf8() + ":c,w");
        auto clerk = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                                 TErrorCallback());
        EXPECT_TRUE(clerk->Login(Host(), e2e::SClerk, e2e::SClerkPassword, QStringLiteral("quor.vane.cv"), false));
        TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
        IRecordLockInfo* entry = locks->Add();
        entry->SetCls(contacts->GetID());
        entry->SetID(AID);
        EXPECT_TRUE(clerk->Session()->RecordsLock(locks));
        EXPECT_TRUE(LockedOnServer(AID));
        return clerk;
    }
    bool LockedOnServer(const QString& AID) {
        return QString::fromUtf8(Http(RootCredentials())->Post("/stats/lockedrecords").Body).contains(AID);
    }
    // The texts of the contact's remarks as the server holds them.
    QStringList RemarksOnServer(const QString& AID) {
        std::unique_ptr<TYRClient> other = UITests::LoggedInClient(*Server);
        TSession* session = other->Session();
        const TRef<TDataRecords> contacts(
            new TDataRecords(session, session->GetDataClasses()->ClassByName(QStringLiteral("FA_CONTACT"))));
        contacts->Open();
        QStringList texts;
        for (int32_t i = 0; i < contacts->Count(); ++i) {
            auto* contact = static_cast<TDataRecord*>(contacts->Get(i));
            if (V2Str(contact->GetID()).trimmed() != AID) continue;
            TRemarks* remarks = contact->GetRemarks();
            if (!remarks->IsOpened()) remarks->Open();
            for (int32_t r = 0; r < remarks->Count(); ++r)
                texts << remarks->Get(r)->GetRemarkAsText();
        }
        return texts;
    }
    void TearDown() override {
        fAuthor.reset();
        DesktopWalkE2ETest::TearDown();
    }
    std::unique_ptr<TYRClient> fAuthor;
    // Whether the server gives the clerk the example's contacts.
    bool ClerkReadsTheContacts() {
        const auto http = Http(e2e::SClerk.toUtf8() + ':' + e2e::SClerkPassword.toUtf8());
        const THttpAnswer read = http->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}));
        return read.Status == 200 && !Records(read).isEmpty();
    }
    QString Text(const QString& AExpression) {
        QWidget* widget = Widget(AExpression);
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->toPlainText();
        return Script(QStringLiteral("return %1.text").arg(AExpression));
    }
    void Click(const QString& AExpression) {
        auto* button = qobject_cast<QAbstractButton*>(Widget(AExpression));
        ASSERT_NE(button, nullptr) << AExpression.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void TypeInto(const QString& AExpression, const QString& AText) {
        auto* edit = qobject_cast<QLineEdit*>(Widget(AExpression));
        ASSERT_NE(edit, nullptr) << AExpression.toStdString();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, AText);
    }
    // A letter with the first draft of its text checked in, and a certificate of root's for the
    // example's signer; the final text's path in AFinal.
    TLetter DraftLetter(QString& AFinal) {
        const TTestCertificate made = MakeCertificate(fHomes.path());
        // A client of its own: the root client's class list is older than the example.
        fAuthor = UITests::LoggedInClient(*Server);
        TCertificates* certificates = fAuthor->GetCertificates();
        auto* certificate = static_cast<TCertificate*>(certificates->Add());
        certificate->SetName(QStringLiteral("Letters"));
        certificate->SetValueByName(QStringLiteral("CERT"), made.Certificate);
        certificate->SetValueByName(QStringLiteral("PKEY"), made.Key);
        certificate->SetValueByName(QStringLiteral("OUSR"), fAuthor->Session()->LoggedUserID());
        certificate->Save();
        const QString first = fHomes.path() + QStringLiteral("/draft1/letter.txt");
        const QString second = fHomes.path() + QStringLiteral("/draft2/letter.txt");
        for (const auto& [path, text] : {std::pair{first, "Dear Anna,\nthe first draft.\n"},
                                         std::pair{second, "Dear Anna,\nthe final text.\n"}}) {
            QDir().mkpath(QFileInfo(path).path());
            WriteFile(path, text);
        }
        AFinal = second;
        return CheckedInLetter(fAuthor.get(), QStringLiteral("Signed letter"),
                               {{QStringLiteral("letter.txt"), first, QStringLiteral("first draft")}});
    }
};

// The board's grid menu "Properties..." opens the contact's properties in a dialog, no error in the
// messages: its class, id and storage; its rights, where root grants the clerk read, which the
// server then holds, and revokes it again; a remark added there, which the record keeps.
TEST_F(PropertiesE2ETest, TheBoardsPropertiesGrantAndRevokeTheClerksReadAndAddARemark) {
    OpenBoard();
    ASSERT_FALSE(HasFatalFailure());
    const QString errorsBefore = Rows().join(u'\n');
    PropertiesOfFocusedContact();
    ASSERT_FALSE(HasFatalFailure());
    const QString app = Instance("System.Internals.PropertiesApp");
    EXPECT_EQ(Rows().join(u'\n'), errorsBefore) << "no error on the way";
    EXPECT_EQ(Script(QStringLiteral("return %1.dialog.caption").arg(app)), QStringLiteral("Properties - First app contacts Anna"));
    const QString id = Script(QStringLiteral("return %1.record.getField('ID').value").arg(app)).trimmed();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Widget(app + QStringLiteral(".dialog")) &&
                                             Widget(app + QStringLiteral(".dialog"))->isVisible(); }, 10000));
    EXPECT_EQ(Script(QStringLiteral("return [...%1.tabs.tabs].map((t) => t.caption).join(',')").arg(app)),
              QStringLiteral("General,Rights,History,Remarks,Relations,Lock"))
        << Rows().join(u'\n').toStdString();
    SaveShot(QStringLiteral("properties"), true, Widget(app + QStringLiteral(".dialog")));

    // The contacts keep no rights of their own: the class's are shown and changed.
    Script(QStringLiteral("%1.tabs.activeTabIndex = 1; return ''").arg(app));
    EXPECT_FALSE(ClerkReadsTheContacts());
    TypeInto(app + QStringLiteral(".granteeBox"), QStringLiteral("clerk"));
    Click(app + QStringLiteral(".rightButtons.grant"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ClerkReadsTheContacts(); }, 10000)) << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(Text(app + QStringLiteral(".rightsList")).contains(QStringLiteral("clerk (Clerk): read")))
        << Text(app + QStringLiteral(".rightsList")).toStdString();
    Click(app + QStringLiteral(".rightButtons.revoke"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ClerkReadsTheContacts(); }, 10000)) << Rows().join(u'\n').toStdString();
    EXPECT_FALSE(Text(app + QStringLiteral(".rightsList")).contains(QStringLiteral("clerk")));

    // A grantee the system lacks: the app says so, nothing changes.
    TypeInto(app + QStringLiteral(".granteeBox"), QStringLiteral("nobody-here"));
    Click(app + QStringLiteral(".rightButtons.grant"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("No user or group is named nobody-here.")); }, 5000));

    Script(QStringLiteral("%1.tabs.activeTabIndex = 3; return ''").arg(app));
    TypeInto(app + QStringLiteral(".remarkBox"), QStringLiteral("Called back on Monday"));
    Click(app + QStringLiteral(".remarkButtons.addRemark"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return RemarksOnServer(id) == QStringList{QStringLiteral("Called back on Monday")}; },
                                10000))
        << RemarksOnServer(id).join(u'|').toStdString() << " | " << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(Text(app + QStringLiteral(".remarkBox")).isEmpty());
    // An empty remark is refused with a reason.
    Click(app + QStringLiteral(".remarkButtons.addRemark"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("Type the remark first.")); }, 5000));
}

// The letter's file properties: its name and type, the two versions of its text, and the
// signature of the example's signer, valid; once the text changed after signing it reads as not
// valid. The converter of text files is listed with the format it writes. The signers' and the
// converters' lists show the example's apps and test them on the final text.
TEST_F(PropertiesE2ETest, AFilesPropertiesShowItsTwoVersionsAndTheExampleSignersSignature) {
    ASSERT_NE(OpenAs(false), nullptr);
    QString final;
    TLetter letter = DraftLetter(final);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(letter.Record, nullptr);
    const QString letterId = V2Str(letter.Record->GetID()).trimmed();
    // The final text replaces the draft and is signed before its check-in, through the script API
    // as the files view's Sign does it.
    const QString find = QStringLiteral("const { Letter } = await import('class:Letter');"
                                        "const letter = Letter.where('ID', WhereOperator.Equal, '%1').select()[0];")
                             .arg(letterId);
    Script(QStringLiteral("globalThis.signed = 'no'; (async () => { %1"
                          "  letter.checkOut();"
                          "  globalThis.signed = 'files ' + letter.files.length;"
                          "  letter.files[0].replace('%2');"
                          "  await letter.files[0].signAsync(env.certificates[0]);"
                          "  letter.checkIn('final text, signed'); letter.save(); globalThis.signed = 'yes';"
                          "})().catch((e) => { globalThis.signed = 'failed: ' + e.message; }); return ''")
               .arg(find, final));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return globalThis.signed")) != u"no"; }, 30000));
    ASSERT_EQ(Script(QStringLiteral("return globalThis.signed")), QStringLiteral("yes")) << Rows().join(u'\n').toStdString();

    // The files view's Properties on the letter's file runs the file-properties app; a text shows
    // in the image viewer of the tests' viewers.
    AddViewer(fWindow->yrClient(), QStringLiteral("txt"), QStringLiteral("quorvane.viewer.image"));
    // The letter as the server now holds it.
    TSession* session = fWindow->yrClient()->Session();
    const TRef<TDataRecords> letters(
        new TDataRecords(session, session->GetDataClasses()->ClassByName(QStringLiteral("FA_LETTER"))));
    letters->Open();
    TDataRecord* signedLetter = nullptr;
    for (int32_t i = 0; i < letters->Count(); ++i)
        if (V2Str(letters->Get(i)->GetID()).trimmed() == letterId) signedLetter = static_cast<TDataRecord*>(letters->Get(i));
    ASSERT_NE(signedLetter, nullptr);
    TLetterPane pane(fWindow->yrClient(), signedLetter);
    pane.Files->Reload(true);
    pane.Files->SetShowExtension(true);
    pane.Files->Reload(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.Names().contains(QStringLiteral("letter.txt")); }, 10000))
        << pane.Names().join(u',').toStdString();
    pane.Pick(QStringLiteral("letter.txt"));
    pane.Files->OnContextMenuOpertion(pane.Files->ContextMenu_ShowProperties);
    ASSERT_TRUE(WaitForInstance("System.Internals.FilePropertiesApp")) << Rows().join(u'\n').toStdString();
    const QString app = Instance("System.Internals.FilePropertiesApp");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Script(QStringLiteral("return %1.signature?.text ?? ''").arg(app)).isEmpty(); },
                                20000));
    EXPECT_EQ(Script(QStringLiteral("return %1.versionList.texts.length").arg(app)), QStringLiteral("2"))
        << "the draft and the signed final text";
    const QString signature = Script(QStringLiteral("return %1.signature.text").arg(app));
    EXPECT_TRUE(signature.startsWith(QStringLiteral("Signature: Signed by root with Letters on "))) << signature.toStdString();
    EXPECT_TRUE(signature.endsWith(QStringLiteral("(FirstApp.Sign.txt): valid"))) << signature.toStdString();
    EXPECT_TRUE(Text(app + QStringLiteral(".converterList")).contains(QStringLiteral("Text to PDF (FirstApp.Convert.txt): PDF document (pdf)")))
        << Text(app + QStringLiteral(".converterList")).toStdString();
    // An older version opens in the viewer below the list.
    EXPECT_EQ(Script(QStringLiteral("return %1.openVersion(%1.fileVersions.length - 1).versionMajor").arg(app)),
              QStringLiteral("1"));
    SaveShot(QStringLiteral("file-properties"), true, Widget(app + QStringLiteral(".dialog")));

    // The signer reads a text changed after signing as not valid.
    Script(QStringLiteral("globalThis.checked = 'no'; (async () => { %1"
                          "  const { txt } = await import('quorvane:FirstApp.Sign.txt');"
                          "  const file = letter.files[0]; file.retrieve();"
                          "  const { readFileSync, writeFileSync } = await import('node:fs');"
                          "  const copy = env.tmpfile('.txt');"
                          "  writeFileSync(copy, readFileSync(file.path, 'utf8').replace('final', 'forged'));"
                          "  globalThis.checked = String((await txt.verify(copy)).valid);"
                          "})().catch((e) => { globalThis.checked = 'failed: ' + e.message; }); return ''")
               .arg(find));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return globalThis.checked")) == u"false"; }, 20000))
        << Script(QStringLiteral("return globalThis.checked")).toStdString();

    // The signers' and the converters' lists: the example's apps below them, each tested on the
    // draft: the signer's signature reads back valid, the converter writes a PDF.
    for (const auto& [name, line, result] :
         {std::tuple{"System.Management.Signers", "Text signer  (FirstApp.Sign.txt)  signs .txt files",
                     "signed by root with Letters, valid."},
          std::tuple{"System.Management.Converters",
                     "Text to PDF  (FirstApp.Convert.txt)  reads .txt files, writes PDF document (pdf)", ".pdf."}}) {
        Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, '%1').select()[0]"
                              ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''")
                   .arg(QLatin1String(name)));
        ASSERT_TRUE(WaitForInstance(name)) << Rows().join(u'\n').toStdString();
        const QString list = Instance(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Text(list + QStringLiteral(".lines")) == QLatin1String(line); }, 10000))
            << Text(list + QStringLiteral(".lines")).toStdString();
        Script(QStringLiteral("globalThis.tested = ''; %1.test(%1.focused(), '%2')"
                              ".then((t) => { globalThis.tested = t; }, (e) => { globalThis.tested = 'failed: ' + e.message; });"
                              "return ''")
                   .arg(list, final));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Script(QStringLiteral("return globalThis.tested")).isEmpty(); }, 20000));
        const QString tested = Script(QStringLiteral("return globalThis.tested"));
        EXPECT_TRUE(tested.endsWith(QLatin1String(result))) << name << ": " << tested.toStdString();
        if (QLatin1String(name).endsWith(u"Converters")) {
            const QString pdf = tested.section(u' ', 2, 2).chopped(1);
            EXPECT_TRUE(ReadFile(pdf).startsWith("%PDF-1.4")) << pdf.toStdString();
        }
    }
}

// A file's properties, opened from the files view of a letter's editor, close with that editor's
// page; those of another letter's file stay.
TEST_F(PropertiesE2ETest, AFilesPropertiesCloseWithTheEditorTheyWereOpenedFrom) {
    ASSERT_NE(OpenAs(false), nullptr);
    fAuthor = UITests::LoggedInClient(*Server);
    QStringList ids;
    for (const char* name : {"first", "second"}) {
        const QString path = fHomes.path() + QStringLiteral("/%1/%1.txt").arg(QLatin1String(name));
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, "Dear Anna,\n");
        const TLetter letter = CheckedInLetter(fAuthor.get(), QStringLiteral("Letter %1").arg(QLatin1String(name)),
                                               {{QLatin1String(name) + QStringLiteral(".txt"), path, QStringLiteral("draft")}});
        ASSERT_NE(letter.Record, nullptr);
        ids << V2Str(letter.Record->GetID()).trimmed();
    }
    const QString editor = Instance("System.Internals.DataEditorApp");
    const auto propertiesOf = [](const char* AName) {
        return QStringLiteral("App.instances.find((a) => a.name === 'System.Internals.FilePropertiesApp' && "
                              "a.file?.name === '%1.txt' && a.dialog && !a.dialog.disposed)")
            .arg(QLatin1String(AName));
    };
    const auto shown = [&](const char* AName) { return Script(QStringLiteral("return !!%1").arg(propertiesOf(AName))) == u"true"; };
    const auto windows = [] {
        QStringList titles;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle().startsWith(u"Properties - ")) titles << widget->windowTitle();
        return titles;
    };
    // The first letter in the default editor, its file's Properties from the editor's files view.
    Script(QStringLiteral("const app = App.where('NAME', WhereOperator.Equal, 'System.Internals.DataEditorApp').select()[0];"
                          "const args = new AppArguments(); args.dataClass = 'FA_LETTER'; args.id = '%1';"
                          "app.newInstanceAsync(args).then((i) => i.run()); return ''")
               .arg(ids[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return !!%1?.filesView").arg(editor)) == u"true"; }, 30000))
        << Rows().join(u'\n').toStdString();
    auto* files = dynamic_cast<TFilesView*>(Widget(editor + QStringLiteral(".filesView")));
    ASSERT_NE(files, nullptr);
    files->SetEnableSelectionDelay(false);
    // The letter's one file, below the letter's own row where the view shows one.
    const auto pickFile = [&] {
        for (int r = 0; r < files->Model->rowCount(); ++r) {
            const QModelIndex row = files->Model->index(r, Tree_Name);
            for (const QModelIndex& index : {row, files->Model->index(0, Tree_Name, row)}) {
                if (!index.isValid()) continue;
                files->Tree->setCurrentIndex(index);
                if (files->GetFocusedFile()) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(pickFile, 10000));
    ASSERT_NE(files->ContextMenu_ShowProperties, nullptr);
    files->OnContextMenuOpertion(files->ContextMenu_ShowProperties);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("first"); }, 30000)) << Rows().join(u'\n').toStdString();
    // The second letter's file properties, opened from no editor.
    Script(QStringLiteral("(async () => { const { Letter } = await import('class:Letter');"
                          "  const letter = Letter.where('ID', WhereOperator.Equal, '%1').select()[0];"
                          "  const { FilePropertiesApp } = await import('quorvane:System.Internals.FilePropertiesApp');"
                          "  await new FilePropertiesApp(letter.files[0]).run(); })(); return ''")
               .arg(ids[1]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("second"); }, 30000)) << Rows().join(u'\n').toStdString();
    ASSERT_EQ(windows().size(), 2) << windows().join(u'|').toStdString();

    // The window's Close (Ctrl+F4) closes the editor's page: its file's properties go with it, the
    // other letter's stay.
    fWindow->Action_App_CloseApp->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return String(!!%1)").arg(editor)) == u"false"; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown("first"); }, 10000)) << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(shown("second"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1 && windows()[0].startsWith(u"Properties - second"); }, 5000))
        << windows().join(u'|').toStdString();
}

// A contact the clerk locked lists in the locked records with the clerk's name; root checks it and
// unlocks it after the question, and the server holds the lock no more. The module manager lists
// the example's apps; the dashboard's corner the logged-in users, the clerk among them, and sends
// a message to all.
TEST_F(PropertiesE2ETest, TheClerksLockListsAndRootUnlocksItTheModulesListTheExample) {
    const std::unique_ptr<TYRClient> clerk = ClerkLocks(QStringLiteral("W03"));
    ASSERT_FALSE(HasFailure());
    const auto lockedOnServer = [&] { return LockedOnServer(QStringLiteral("W03")); };

    ASSERT_NE(OpenAs(false), nullptr);
    Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, 'System.Management.LockedRecords').select()[0]"
                          ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''"));
    ASSERT_TRUE(WaitForInstance("System.Management.LockedRecords")) << Rows().join(u'\n').toStdString();
    const QString app = Instance("System.Management.LockedRecords");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return %1.boxes.length").arg(app)) == u"1"; }, 10000))
        << Rows().join(u'\n').toStdString();
    const QString line = Script(QStringLiteral("return %1.boxes[0].text").arg(app));
    EXPECT_TRUE(line.startsWith(QStringLiteral("FA_CONTACT  W03  clerk")))
        << line.toStdString();
    SaveShot(QStringLiteral("locked-records"), true, fWindow);

    // The contact's properties, named by its class and id, show who holds its lock.
    Script(QStringLiteral("const args = new AppArguments(); args.dataClass = 'FA_CONTACT'; args.id = 'W03';"
                          "App.where('NAME', WhereOperator.Equal, 'System.Internals.PropertiesApp').select()[0]"
                          ".newInstanceAsync(args).then((i) => i.run()); return ''"));
    ASSERT_TRUE(WaitForInstance("System.Internals.PropertiesApp")) << Rows().join(u'\n').toStdString();
    const QString properties = Instance("System.Internals.PropertiesApp");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(properties + QStringLiteral(".lockLine")).startsWith(u"Lock: held by clerk (Clerk) since "); },
                                10000))
        << Text(properties + QStringLiteral(".lockLine")).toStdString() << Rows().join(u'\n').toStdString();
    EXPECT_EQ(Script(QStringLiteral("%1.dialog.close(); return %1.dialog.caption").arg(properties)),
              QStringLiteral("Properties - First app contacts Dora"));

    // Unlock with nothing checked says so; checked, the question names the record, No keeps it.
    Click(app + QStringLiteral(".commandButtons.unlock"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("Check the records to unlock first.")); }, 5000));
    Script(QStringLiteral("%1.boxes[0].checked = true; return ''").arg(app));
    {
        UITests::TAnswers answers({QStringLiteral("No")});
        Click(app + QStringLiteral(".commandButtons.unlock"));
        QTest::qWait(500);
        ASSERT_EQ(answers.Shown.size(), 1);
        EXPECT_TRUE(answers.Shown[0].startsWith(QStringLiteral("Unlock ")) && answers.Shown[0].contains(u"FA_CONTACT W03 (clerk"))
            << answers.Shown[0].toStdString();
    }
    EXPECT_TRUE(lockedOnServer());
    {
        UITests::TAnswers answers({QStringLiteral("Yes")});
        Click(app + QStringLiteral(".commandButtons.unlock"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lockedOnServer(); }, 10000)) << Rows().join(u'\n').toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return Script(QStringLiteral("return %1.boxes.length").arg(app)) == u"0"; }, 10000));

    // The module manager: the example's apps with their files.
    Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, 'System.Management.ModuleManager').select()[0]"
                          ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''"));
    ASSERT_TRUE(WaitForInstance("System.Management.ModuleManager")) << Rows().join(u'\n').toStdString();
    const QString modules = Instance("System.Management.ModuleManager");
    Script(QStringLiteral("%1.search('FirstApp'); return ''").arg(modules));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(modules + QStringLiteral(".details")).contains(QStringLiteral("index.mjs")); },
                                10000));
    EXPECT_EQ(Script(QStringLiteral("return [...%1.list.source].map((a) => a.name).join(',')").arg(modules)),
              QStringLiteral("FirstApp,FirstApp.Board,FirstApp.Contacts,FirstApp.Convert.txt,FirstApp.Sign.txt"));
    // The dashboard's administration corner: the clerk among the logged-in users; a message to
    // all goes out.
    Script(QStringLiteral("App.where('NAME', WhereOperator.Equal, 'System.Dashboard').select()[0]"
                          ".newInstanceAsync(new AppArguments()).then((i) => i.run()); return ''"));
    ASSERT_TRUE(WaitForInstance("System.Dashboard")) << Rows().join(u'\n').toStdString();
    const QString dashboard = Instance("System.Dashboard");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(dashboard + QStringLiteral(".loggedUsers")).contains(u"\nclerk (Clerk)  "); },
                                10000))
        << Text(dashboard + QStringLiteral(".loggedUsers")).toStdString();
    TypeInto(dashboard + QStringLiteral(".serverMessage"), QStringLiteral("The server restarts at noon"));
    Click(dashboard + QStringLiteral(".adminButtons.sendMessage"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return HasRow(QStringLiteral("The server sent your message to every logged-in user: The server restarts at noon")); },
        10000))
        << Rows().join(u'\n').toStdString();

    // A module an app imports that the system lacks: a double click on its message searches the
    // module manager for it, whose details say what to do.
    Script(QStringLiteral("import('quorvane:left-pad').catch(() => {}); return ''"));
    const QString missing = QStringLiteral("Cannot import left-pad. Module left-pad does not exist in the system.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasRow(missing); }, 10000)) << Rows().join(u'\n').toStdString();
    QTreeWidget* messages = fWindow->Messages()->Tree();
    for (QTreeWidgetItem* item : messages->findItems(missing, Qt::MatchStartsWith | Qt::MatchRecursive))
        messages->setCurrentItem(item);
    fWindow->Messages()->Tree_DoubleClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(modules + QStringLiteral(".filter")) == u"left-pad"; }, 10000))
        << Text(modules + QStringLiteral(".filter")).toStdString() << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(Text(modules + QStringLiteral(".details")).startsWith(QStringLiteral("No app of this system is named left-pad.")))
        << Text(modules + QStringLiteral(".details")).toStdString();
}

} // namespace

namespace {

// ----- the real program under Xvfb -----

// The test's start app as the navigation's root: a message "board" opens the example's board from
// the navigation, "app <name>" runs that app, "sign <letter> <path>" replaces the letter's text by
// the file and signs it with the user's first certificate before its check-in, "file <letter>"
// shows the letter's file properties; each writes the message, or "failed: …", into the server
// setting "desk.done".
const QByteArray SPropertiesStartApp =
    "export class Start extends App {\n"
    "  run() { serverStorage.setItem('desk.started', 'yes'); }\n"
    "  async onMessage(text) {\n"
    "    try {\n"
    "      const [command, argument, path] = text.split(' ');\n"
    "      const letterOf = async (id) => {\n"
    "        const { Letter } = await import('class:Letter');\n"
    "        return Letter.where('ID', WhereOperator.Equal, id).select()[0];\n"
    "      };\n"
    "      if (command === 'board') {\n"
    "        UI.navigation.source = this.children.find((app) => app.name === 'FirstApp').children;\n"
    "        UI.navigation.find((node) => node.app && node.app.name === 'FirstApp.Board').dblClick();\n"
    "      } else if (command === 'app') {\n"
    "        const app = App.where('NAME', WhereOperator.Equal, argument).select()[0];\n"
    "        await (await app.newInstanceAsync(new AppArguments())).run();\n"
    "      } else if (command === 'sign') {\n"
    "        const letter = await letterOf(argument);\n"
    "        letter.checkOut();\n"
    "        letter.files[0].replace(path);\n"
    "        await letter.files[0].signAsync(env.certificates[0]);\n"
    "        letter.checkIn('final text, signed');\n"
    "        letter.save();\n"
    "      } else if (command === 'file') {\n"
    "        const letter = await letterOf(argument);\n"
    "        const { FilePropertiesApp } = await import('quorvane:System.Internals.FilePropertiesApp');\n"
    "        await new FilePropertiesApp(letter.files[0]).run();\n"
    "      }\n"
    "      serverStorage.setItem('desk.done', text);\n"
    "    } catch (e) {\n"
    "      serverStorage.setItem('desk.done', 'failed: ' + e.message);\n"
    "    }\n"
    "  }\n"
    "}\n";

class PropertiesDesktopE2ETest : public TXvfbDesktop<PropertiesE2ETest> {
protected:
    QByteArray StartAppSource() const override { return SPropertiesStartApp; }
    void SetUp() override {
        TXvfbDesktop<PropertiesE2ETest>::SetUp();
        if (HasFatalFailure()) return;
        StartAppAsRoot();
    }
    // Sends the message to the desktop's start app and waits until it has run it.
    bool Tell(const QString& ASocket, const QString& AText) {
        if (!TAppInstances::SendString(ASocket, SMessageText, AText)) return false;
        const bool done = WaitFor([&] { return Setting("desk.done") == AText || Setting("desk.done").startsWith(u"failed"); },
                                  60000);
        EXPECT_EQ(Setting("desk.done"), AText);
        return done && Setting("desk.done") == AText;
    }
    void RightClick(pid_t ADesktop, const QByteArray& AWindow, int AX, int AY) const {
        XDoTool(ADesktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(AWindow),
                           QString::number(AX), QString::number(AY), QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(700);
    }
};

TEST_F(PropertiesDesktopE2ETest, TheRealProgramShowsPropertiesFilePropertiesAndUnlocksTheClerksRecord) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == u"yes"; }, 30000)) << Outputs();
    const QString socket = SocketOf(desktop);
    ASSERT_TRUE(Tell(socket, QStringLiteral("board"))) << Outputs();
    QByteArray window;
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Contacts board"))).isEmpty(); }, 30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1200"),
                      QStringLiteral("760")});
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    // The grid's context menu on Anna, its "Properties..." by its key: the contact's properties.
    RightClick(desktop, window, 260, 97);
    Keys(desktop, {QStringLiteral("p")});
    QByteArray dialog;
    ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowTitled(desktop, QStringLiteral("Properties - First app contacts Anna"))).isEmpty(); },
                        30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(dialog)});
    // The Rights tab: "clerk" typed into the grantee box, Grant; then Revoke.
    Click(desktop, dialog, 80, 11);
    EXPECT_FALSE(ClerkReadsTheContacts());
    Click(desktop, dialog, 100, 434);
    Type(desktop, QStringLiteral("clerk"));
    Click(desktop, dialog, 64, 469);
    EXPECT_TRUE(WaitFor([&] { return ClerkReadsTheContacts(); }, 10000)) << Outputs();
    SaveScreenShot(desktop, dialog, QStringLiteral("properties"));
    Click(desktop, dialog, 192, 469);
    EXPECT_TRUE(WaitFor([&] { return !ClerkReadsTheContacts(); }, 10000)) << Outputs();
    // The Remarks tab: a remark typed and added.
    Click(desktop, dialog, 190, 11);
    Click(desktop, dialog, 300, 434);
    Type(desktop, QStringLiteral("Called back on Monday"));
    Click(desktop, dialog, 64, 469);
    EXPECT_TRUE(WaitFor([&] { return RemarksOnServer(QStringLiteral("W00")).contains(QStringLiteral("Called back on Monday")); },
                        10000))
        << RemarksOnServer(QStringLiteral("W00")).join(u'|').toStdString() << Outputs();
    Keys(desktop, {QStringLiteral("Escape")});

    // The letter's final text signed by the example's signer in the program; its file properties.
    QString final;
    const TLetter letter = DraftLetter(final);
    ASSERT_NE(letter.Record, nullptr);
    const QString letterId = V2Str(letter.Record->GetID()).trimmed();
    ASSERT_TRUE(Tell(socket, QStringLiteral("sign %1 %2").arg(letterId, final))) << Outputs();
    ASSERT_TRUE(Tell(socket, QStringLiteral("file %1").arg(letterId))) << Outputs();
    ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowTitled(desktop, QStringLiteral("Properties - letter"))).isEmpty(); }, 30000))
        << Outputs();
    SaveScreenShot(desktop, dialog, QStringLiteral("file-properties"));
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(dialog)});
    Keys(desktop, {QStringLiteral("Escape")});

    // The clerk's lock of Dora in the locked records: the space bar checks it, Ctrl+U asks and
    // unlocks it once the question is answered with its default button.
    const std::unique_ptr<TYRClient> clerk = ClerkLocks(QStringLiteral("W03"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Tell(socket, QStringLiteral("app System.Management.LockedRecords"))) << Outputs();
    ASSERT_TRUE(WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Locked records"))).isEmpty(); }, 30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    SaveScreenShot(desktop, window, QStringLiteral("locked-records"));
    Keys(desktop, {QStringLiteral("space"), QStringLiteral("ctrl+u")});
    const QStringList asked = AnswerDialogs(desktop, window);
    EXPECT_TRUE(WaitFor([&] { return !LockedOnServer(QStringLiteral("W03")); }, 10000))
        << asked.join(u'|').toStdString() << Outputs();

    // The module manager lists the example's apps.
    ASSERT_TRUE(Tell(socket, QStringLiteral("app System.Management.ModuleManager"))) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return !WindowOn(desktop, QStringLiteral("Modules")).isEmpty(); }, 30000)) << Outputs();
}

} // namespace
