// The session's data-class requests against the real server program on its model with classes: a
// class added with its definition, layout, script and files is listed in the metadata, its file
// list comes back as the server stored it, and each request carries what it should in order.
#include "server/tests/e2e/E2ESetUp.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/tests/RequestRecording.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.FileTransfer.h"

using namespace e2e;
using namespace ClientTests;

namespace {

// A class known by its id and name.
class TClassByID : public TTestDataClass {
public:
    // The base class is built from the name alone, so the id is kept here.
    TClassByID(const QString& AID, const QString& AName) : TTestDataClass(AName), fID(AID) {}
    // Requests that send ID need the id under which the class was added; with any other the server
    // would not find it.
    QString GetID() override { return fID; }

private:
    QString fID;
};

// Fixed, so that the id lists read back from the server can be searched for exactly this class.
const QString SPartsID = QStringLiteral("E2E00000000000000000000000000D01");

// Builds a new object on each call, so nothing that one request does to its parameters reaches the
// next. NAME has to agree with the name in the class definition sent beside it.
TRef<TParameters> PartsRecord() {
    TRef<TParameters> fields = MakeRef<TParameters>();
    fields->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("PARTS")));
    fields->Add(QStringLiteral("BASE"), TVariant(QStringLiteral("SYS$DATA")));
    fields->Add(QStringLiteral("LABEL"), TVariant(QStringLiteral("Parts")));
    fields->Add(QStringLiteral("JSNAME"), TVariant(QStringLiteral("parts")));
    fields->Add(QStringLiteral("DESCRIPTION"), TVariant(QString()));
    fields->Add(QStringLiteral("FLAGS"), TVariant(int32_t(0)));
    return fields;
}

void Fill(TMemoryStream& AStream, const QString& AText) {
    AStream.WriteBuffer(AText.toUtf8());
    // Writing leaves the position at the end, and a reader that starts from the current position
    // would find nothing there.
    AStream.SetPosition(0);
}

class ClassRequestsE2ETest : public TServerTest {
protected:
    // gtest calls SetUp after the constructor, so the model with classes is already chosen when
    // the server is set up.
    ClassRequestsE2ETest() { SetUpKind = TSetUp::Classes; }
    void TearDown() override {
        SocketResponseTimeout = 300000;
        TServerTest::TearDown();
    }
    // Logs in as root on a new session. An empty result means that the server refused the login;
    // EXPECT records this but does not stop the test.
    TRef<TClientSession> Root() {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        // Attached before the login, so the log sees the session's requests from the first one on.
        // The fixture owns the log, which therefore outlives the session in the test body.
        session->SetDiagnostics(Log.get());
        EXPECT_FALSE(session
                         ->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                                        QStringLiteral("root"), CryptPassword(Server->RootPassword),
                                        QStringLiteral("pc-root"), QStringLiteral("uid-root"),
                                        QStringLiteral("quor.vane.command"))
                         .empty());
        return session;
    }
    // A null list gives no ids, so a failed read shows up as a failed comparison and not as a
    // crash.
    static QStringList MetadataIDs(const TRef<IClassMetadatas>& AMetadata) {
        QStringList ids;
        for (int32_t i = 0; AMetadata && i < AMetadata->Count(); ++i)
            ids << AMetadata->Get(i)->_id;
        return ids;
    }

    // gtest makes a new fixture for each test, so no requests are left over from another one. For
    // a path requested several times the checks expect the names of the latest request.
    TRef<TRequestLog> Log = MakeRef<TRequestLog>();
};

} // namespace

// The steps build on each other and must keep their order. The size of CODE makes each write
// visible: added with 20, set to 30 through the metadata, then to 40 through the edit, and read
// back after both changes.
TEST_F(ClassRequestsE2ETest, AClassAddedWithItsFilesIsListedAndItsFileListComesBackAsStored) {
    const TRef<TClientSession> root = Root();
    QTemporaryDir folder;
    const QString help = folder.path() + QStringLiteral("/help.txt");
    // The text is 9 bytes long, matching the 9 given to the inserted item below.
    WriteFile(help, "help text");
    TMemoryStream definition, layout, script;
    Fill(definition,
         ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 20)));
    Fill(layout, QStringLiteral("<layout/>"));
    Fill(script, QStringLiteral("export default {};"));
    // Only the inserted file with a path travels; the deleted one is described, not attached.
    const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
    TFileTransferItem* inserted =
        files->AddFile(QStringLiteral("F0000000000000000000000000000001"), QStringLiteral("help.txt"), {}, {},
                       NoDate, NoDate, {}, 9, 1, QStringLiteral("insert"), {}, {}, {}, {});
    inserted->FilePath = help;
    TFileTransferItem* deleted =
        files->AddFile(QStringLiteral("F0000000000000000000000000000002"), QStringLiteral("old.txt"), {}, {},
                       NoDate, NoDate, {}, 0, 1, QStringLiteral("delete"), {}, {}, {}, {});
    // Points to a file that exists, so only the delete operation, and not a missing file, can keep
    // this item from being attached.
    deleted->FilePath = help;

    root->DataClassAdd(nullptr, SPartsID, PartsRecord().get(), &definition, &layout, &script, files.get(),
                       nullptr);
    const QString add = QStringLiteral("/dataclass/add");
    EXPECT_EQ(Log->Names(add),
              (QStringList{"ID", "fields", "definition", "layout", "SCRIPT", "files", "data"}));
    // "files" goes as the list's text: a JSON string, not an object.
    EXPECT_TRUE(Log->Value(add, QStringLiteral("files")).startsWith(u'"'))
        << Log->Value(add, "files").toStdString();
    // An ASSERT, because the lines below index into the list. Item 0 is the inserted file: the add
    // has written the archive id into the caller's own list and cleared the local path.
    ASSERT_EQ(files->Count(), 2);
    EXPECT_FALSE(files->Get(0)->archiveID.isEmpty());
    EXPECT_TRUE(files->Get(0)->FilePath.isEmpty());

    // All metadata: a request without parameters, the new class among the classes.
    const TRef<IClassMetadatas> all = root->DataClassGetMetadata(nullptr, nullptr, 0.0);
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/metadata")), QStringList{});
    EXPECT_TRUE(MetadataIDs(all).contains(SPartsID)) << MetadataIDs(all).join(u',').toStdString();
    const TRef<TClassByID> parts = MakeRef<TClassByID>(SPartsID, QStringLiteral("PARTS"));
    // Only the parameter names matter here, so the result is ignored. The date -1.0 makes MDAT
    // appear, which 0.0 did not.
    root->DataClassGetMetadata(nullptr, parts.get(), -1.0);
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/metadata")), (QStringList{"ID", "MDAT"}));

    root->DataClassSetMetadata(
        nullptr, parts.get(),
        ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 30)),
        QStringLiteral("<layout/>"), QStringLiteral("export default 1;"));
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/metadata/set")),
              (QStringList{"ID", "definition", "layout", "SCRIPT"}));
    TMemoryStream newScript;
    Fill(newScript, QStringLiteral("export default 2;"));
    root->DataClassSaveScript(nullptr, parts.get(), &newScript);
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/script")), (QStringList{"ID", "SCRIPT"}));
    const TRef<IClassMetadatas> one = root->DataClassGetMetadata(nullptr, parts.get(), 0.0);
    // Stops the test unless exactly this class came back, since the next line reads entry 0.
    ASSERT_EQ(MetadataIDs(one), QStringList{SPartsID});
    EXPECT_TRUE(one->Get(0)->_definition.contains(QStringLiteral("<size>30</size>")));

    // The edit: its own order, the unlock flag and the version before the streams.
    TMemoryStream wider;
    Fill(wider, ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 40)));
    // ErrorText turns an exception into text, so a refused edit does not end the test before the
    // parameter names are compared, and the reason is printed beside them.
    const QString edited = ErrorText([&] {
        root->DataClassEdit(nullptr, SPartsID, QString(), PartsRecord().get(), &wider, nullptr, nullptr,
                            nullptr, true, nullptr);
    });
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/edit")),
              (QStringList{"ID", "unlock", "fields", "VER", "definition", "layout", "SCRIPT"}))
        << edited.toStdString();
    EXPECT_EQ(edited.toStdString(), "(no error)");
    EXPECT_TRUE(root->DataClassGetMetadata(nullptr, parts.get(), 0.0)
                    ->Get(0)
                    ->_definition.contains(QStringLiteral("<size>40</size>")));

    // The delete sends exactly the id and the name, and the change log under "fields".
    root->DataClassDelete(nullptr, SPartsID, QStringLiteral("PARTS"), nullptr);
    // Without a change log "fields" is absent altogether, not sent empty.
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/delete")), (QStringList{"ID", "NAME"}));
    EXPECT_FALSE(MetadataIDs(root->DataClassGetMetadata(nullptr, nullptr, 0.0)).contains(SPartsID));
}

TEST_F(ClassRequestsE2ETest, AClassWithoutScriptSendsAnEmptyOneAndTheDeleteCarriesItsChangeLogUnderFields) {
    const TRef<TClientSession> root = Root();
    TMemoryStream definition;
    Fill(definition,
         ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 20)));
    root->DataClassAdd(nullptr, SPartsID, PartsRecord().get(), &definition, nullptr, nullptr, nullptr,
                       nullptr);
    const QString add = QStringLiteral("/dataclass/add");
    // With no transfer list neither "files" nor "data" is sent, while "layout" and "SCRIPT" are,
    // although both streams are null.
    EXPECT_EQ(Log->Names(add), (QStringList{"ID", "fields", "definition", "layout", "SCRIPT"}));
    const QString emptyScript = Log->Value(add, QStringLiteral("SCRIPT"));
    // An empty text may be written as JSON null or as an empty JSON string; either is accepted.
    EXPECT_TRUE(emptyScript == u"null" || emptyScript == u"\"\"") << emptyScript.toStdString();

    const TRef<TLogAttributes> changeLog = MakeRef<TLogAttributes>();
    changeLog->SetLogID(NewGuid().toUpper());
    changeLog->SetLogLabel(QStringLiteral("class removed"));
    // The server reads the change log sent as an object and deletes the class.
    const QString deleted = ErrorText(
        [&] { root->DataClassDelete(nullptr, SPartsID, QStringLiteral("PARTS"), changeLog.get()); });
    EXPECT_EQ(deleted, QStringLiteral("(no error)"));
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/delete")), (QStringList{"ID", "NAME", "fields"}));
    // Looks only for the label, so the check does not depend on how the rest of the change log is
    // laid out.
    EXPECT_TRUE(
        Log->Value(QStringLiteral("/dataclass/delete"), QStringLiteral("fields")).contains(u"class removed"));
    EXPECT_FALSE(MetadataIDs(root->DataClassGetMetadata(nullptr, nullptr, 0.0)).contains(SPartsID));
}

TEST_F(ClassRequestsE2ETest, ADependencyEditSendsItsEnumerationsAsBytesAndTheDependenciesAreRead) {
    const TRef<TClientSession> root = Root();
    // Classes known by name alone are enough here, because the dependency requests send names and
    // no ids.
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const TRef<TTestDataClass> country = MakeRef<TTestDataClass>(QStringLiteral("COUNTRY"));
    // The error text serves only as a hint when the names differ; the checks are about what the
    // request carries, whatever the server answers.
    const QString edited = ErrorText([&] {
        root->DataClassDependencyEdit(nullptr, QStringLiteral("Contacts"), QStringLiteral("contacts"),
                                      country.get(), QStringLiteral("ID"), contact.get(),
                                      QStringLiteral("COUNTRY"), TDataClassTypes::DerivedClassDependency,
                                      TDataClassTypes::ClassesDependOnMe, 2);
    });
    const QString edit = QStringLiteral("/dataclass/dependency/edit");
    EXPECT_EQ(Log->Names(edit), (QStringList{"CLASS_NAME", "FIELD_NAME", "REF_CLASS_NAME", "REF_FIELD_NAME",
                                             "REF_TYPE", "LABEL", "JS", "DEPEND_RELATION", "POS"}))
        << edited.toStdString();
    // The log holds values as JSON text: numbers compare bare, while the class name below needs
    // its quotes.
    EXPECT_EQ(Log->Value(edit, QStringLiteral("REF_TYPE")), QStringLiteral("3"));
    EXPECT_EQ(Log->Value(edit, QStringLiteral("DEPEND_RELATION")), QStringLiteral("1"));
    EXPECT_EQ(Log->Value(edit, QStringLiteral("CLASS_NAME")), QStringLiteral("\"COUNTRY\""));

    const TRef<IData> dependencies =
        root->DataClassDependencysRead(nullptr, contact.get(), TDataClassTypes::IDependOnClasses);
    EXPECT_EQ(Log->Names(QStringLiteral("/dataclass/dependency/read")),
              (QStringList{"CLASS_NAME", "DEPEND_RELATION"}));
    // IDependOnClasses is 0, against 1 for the relation in the edit above. The zero has to be sent
    // as a value and not dropped as a default.
    EXPECT_EQ(Log->Value(QStringLiteral("/dataclass/dependency/read"), QStringLiteral("DEPEND_RELATION")),
              QStringLiteral("0"));
    // Asks only that a table came back, so the test does not depend on which dependencies the
    // model holds.
    ASSERT_TRUE(dependencies);
}
