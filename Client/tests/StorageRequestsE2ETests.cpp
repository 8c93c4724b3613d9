// The session's storage and class-storage requests against the real server program on its model
// with classes: the storage description in its order, passwords only for those who manage storages,
// refusals raised as the server words them with an earlier backup left whole, and a new class
// attached to the system storage with its schema made, scripted, verified and detached.
#include "server/tests/e2e/E2ESetUp.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/tests/RequestRecording.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Query.Schema.h"

#include <QDir>

using namespace e2e;
using namespace ClientTests;

namespace {

// Drives client storage and class-storage calls against a running server and checks both what was
// sent and what came back. The fixture starts the server model, and its login helper hooks one
// recorder into each session before that session logs in, so root and clerk traffic lands in the
// same log. A test makes a call, then compares the parameter names recorded for that path, in
// order, with a literal list such as this one. Calls that may fail go through ErrorText, which
// turns the outcome into a string. Steps within a test build on each other: a storage must be
// added before it is edited or deleted, and a class attached before its schema is verified.
const QStringList SStorageDescription{
    "ID",     "TYP",    "NAME",   "LABEL", "DESCRIPTION", "REPLG",          "READONLY", "OPT",
    "DSNAME", "DSHOST", "DSUSER", "DSPWD", "DSCHARSET",   "DSUTC",          "DSDRIVER", "DSLICENSE_COUNT",
    "FSNAME", "FSHOST", "FSUSER", "FSPWD", "FSDRIVER",    "FSLICENSE_COUNT"};

class StorageRequestsE2ETest : public TServerTest {
protected:
    // Set in the constructor because googletest builds the fixture before it calls SetUp, where a
    // later choice would come too late.
    StorageRequestsE2ETest() { SetUpKind = TSetUp::Classes; }
    void TearDown() override {
        // Assigned before the base call, so this value is the one in force while the base class
        // tears down.
        SocketResponseTimeout = 300000;
        TServerTest::TearDown();
    }
    // The recorder is attached before the login, so the login request passes through it as well.
    // The expectation on the login result does not end the test: the session is returned even when
    // the login gave nothing, and later calls then show the failure. The machine name and uid are
    // built from the user name, which keeps root and clerk apart.
    TRef<TClientSession> LoggedIn(const QString& AUser, const QString& APassword) {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        session->SetDiagnostics(Log.get());
        EXPECT_FALSE(session
                         ->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), AUser,
                                        CryptPassword(APassword), QStringLiteral("pc-") + AUser,
                                        QStringLiteral("uid-") + AUser, QStringLiteral("quor.vane.command"))
                         .empty());
        return session;
    }
    TRef<TClientSession> Root() { return LoggedIn(QStringLiteral("root"), Server->RootPassword); }
    // Scans from the top and returns the first row whose trimmed NAME equals the argument, case
    // included, or -1 when there is none. Row 0 is a valid hit, so callers test for >= 0 or < 0
    // and not for truth.
    static int32_t RowOf(IData* ATable, const QString& AName) {
        for (int32_t r = 0; r < ATable->GetRecordsCount(); ++r)
            if (V2Str(ATable->GetValueByName(r, QStringLiteral("NAME"))).trimmed() == AName) return r;
        return -1;
    }
    static QString Text(IData* ATable, int32_t ARow, const char* AField) {
        return V2Str(ATable->GetValueByName(ARow, QLatin1String(AField))).trimmed();
    }

    // googletest builds a new fixture object for each test, so the log starts empty every time.
    // Sessions get the raw pointer while this member holds a reference of its own.
    TRef<TRequestLog> Log = MakeRef<TRequestLog>();
};

} // namespace

// Root reads the SYSTEM row first and borrows its user, character set and driver for the new
// storage, so the test depends on no particular database settings. The add, edit and delete then
// work on one fixed ID, with a fresh read after each to see what the server kept.
TEST_F(StorageRequestsE2ETest, AStorageIsAddedInTheDescriptionsOrderAndItsPasswordsReachOnlyItsManagers) {
    const TRef<TClientSession> root = Root();
    const TRef<IData> before = root->StoragesRead();
    // The same path is read twice, first without a class and then with one, so this check has to
    // stand before the second read: no argument sends no parameter, a class sends CLS alone.
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/read")), QStringList{});
    const int32_t system = RowOf(before.get(), QStringLiteral("SYSTEM"));
    ASSERT_GE(system, 0);
    root->StoragesRead(SContactID);
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/read")), QStringList{"CLS"});

    // A second working storage beside the system one, on a database of its own; its password in the
    // form the facade sends.
    const QString id = QStringLiteral("E2E000000000000000000000000005A1");
    const QString database = Server->DataFolder() + QStringLiteral("SECOND.fdb");
    const QString added = ErrorText([&] {
        // The 22 arguments line up with the 22 names of SStorageDescription: the two false values
        // after the description are REPLG and READONLY, 2 is DSLICENSE_COUNT, and the closing 1 is
        // FSLICENSE_COUNT after five empty file storage values.
        root->StorageAdd(
            id, TStorageType(u'W'), QStringLiteral("SECOND"), QStringLiteral("Second"),
            QStringLiteral("a second storage"), false, false, QString(), database, QString(),
            Text(before.get(), system, "DSUSER"), CryptPassword(QStringLiteral("second-db-secret")),
            Text(before.get(), system, "DSCHARSET"), false, Text(before.get(), system, "DSDRIVER"), 2,
            QString(), QString(), QString(), QString(), QString(), 1);
    });
    // The outcome is only printed here and asserted further down, so a refused add still shows
    // what was sent before the test stops.
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/add")), SStorageDescription) << added.toStdString();
    // Value gives the parameter as JSON text, hence the quotes around W; a number comes without
    // them.
    EXPECT_EQ(Log->Value(QStringLiteral("/storage/add"), QStringLiteral("TYP")), QStringLiteral("\"W\""));
    // The monitor is shown no storage password.
    EXPECT_EQ(Log->Value(QStringLiteral("/storage/add"), QStringLiteral("DSPWD")),
              QStringLiteral("\"****\""));
    // The file storage password was passed empty and is masked all the same, so the mask does not
    // tell whether a password is set.
    EXPECT_EQ(Log->Value(QStringLiteral("/storage/add"), QStringLiteral("FSPWD")),
              QStringLiteral("\"****\""));
    ASSERT_EQ(added.toStdString(), "(no error)");

    const TRef<IData> after = root->StoragesRead();
    const int32_t second = RowOf(after.get(), QStringLiteral("SECOND"));
    ASSERT_GE(second, 0);
    // The counterpart of the clerk's check below: without it, a server that returned no password
    // to anybody would pass.
    EXPECT_FALSE(Text(after.get(), second, "DSPWD").isEmpty());
    root->StorageEdit(id, TStorageType(u'W'), QStringLiteral("SECOND"), QStringLiteral("Second, edited"),
                      QString(), false, false, QString(), database, QString(),
                      Text(before.get(), system, "DSUSER"), CryptPassword(QStringLiteral("second-db-secret")),
                      Text(before.get(), system, "DSCHARSET"), false, Text(before.get(), system, "DSDRIVER"),
                      2, QString(), QString(), QString(), QString(), QString(), 1);
    // An edit sends the whole description again, unchanged values included, and not just the new
    // label.
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/edit")), SStorageDescription);
    const TRef<IData> edited = root->StoragesRead();
    EXPECT_EQ(Text(edited.get(), RowOf(edited.get(), QStringLiteral("SECOND")), "LABEL"),
              QStringLiteral("Second, edited"));

    // The clerk holds no storage right: every password reads empty.
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const TRef<IData> seen = clerk->StoragesRead();
    // Stops on an empty table, since the loop below would then check nothing and pass.
    ASSERT_GT(seen->GetRecordsCount(), 0);
    for (int32_t r = 0; r < seen->GetRecordsCount(); ++r)
        EXPECT_EQ(Text(seen.get(), r, "DSPWD"), QString()) << r;

    root->StorageDelete(id);
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/delete")), QStringList{"ID"});
    EXPECT_LT(RowOf(root->StoragesRead().get(), QStringLiteral("SECOND")), 0);
}

// The system storage's ID is read from the server, giving one call that must succeed beside one
// with an unknown ID that must raise an error naming that ID.
TEST_F(StorageRequestsE2ETest, AFailedTestAndARefusedBackupRaiseTheServersTextAndAnEarlierBackupStaysWhole) {
    const TRef<TClientSession> root = Root();
    const TRef<IData> storages = root->StoragesRead();
    const QString systemID = Text(storages.get(), RowOf(storages.get(), QStringLiteral("SYSTEM")), "ID");
    EXPECT_TRUE(root->StorageTestDataStorageConnection(systemID));
    const QString failed =
        ErrorText([&] { root->StorageTestDataStorageConnection(QStringLiteral("NOSUCHSTORAGE")); });
    EXPECT_TRUE(failed.contains(QStringLiteral("NOSUCHSTORAGE"))) << failed.toStdString();

    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/system.backup");
    // The earlier backup lies at the very path both backup calls are given, so a client that
    // opened or truncated the target before the server's answer would destroy it.
    WriteFile(path, "an earlier backup");
    for (const bool data : {true, false}) {
        SCOPED_TRACE(data ? "data storage" : "file storage");
        const QString refused = ErrorText([&] {
            data ? root->StorageBackupDataStorage(systemID, path)
                 : root->StorageBackupFileStorage(systemID, path);
        });
        EXPECT_TRUE(refused.contains(QStringLiteral("not supported"))) << refused.toStdString();
        EXPECT_EQ(ReadFile(path), QByteArray("an earlier backup"));
        // The folder must still hold this one file, so a refused backup leaves no partial or
        // temporary file beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("system.backup")});
    }
    EXPECT_EQ(Log->Names(QStringLiteral("/storage/backup/db")), (QStringList{"ID", "PATH"}));
}

TEST_F(StorageRequestsE2ETest, ANewClassIsAttachedWithItsSchemaScriptedVerifiedAndDetached) {
    const TRef<TClientSession> root = Root();
    TMemoryStream definition;
    definition.WriteBuffer(
        ClassDefinition(QStringLiteral("PARTS"), Field(0, QStringLiteral("CODE"), "VarString", 20)).toUtf8());
    // Writing leaves the position behind the last byte; rewinding hands the definition over from
    // its start.
    definition.SetPosition(0);
    const TRef<TParameters> record = MakeRef<TParameters>();
    record->FromString(QStringLiteral(
        R"([{"name":"NAME","value":"PARTS"},{"name":"BASE","value":"SYS$DATA"},{"name":"LABEL","value":"Parts"},)"
        R"({"name":"JSNAME","value":"parts"},{"name":"DESCRIPTION","value":""},{"name":"FLAGS","value":0}])"));
    root->DataClassAdd(nullptr, QStringLiteral("E2E00000000000000000000000000D01"), record.get(), &definition,
                       nullptr, nullptr, nullptr, nullptr);
    const TRef<TTestDataClass> parts = MakeRef<TTestDataClass>(QStringLiteral("PARTS"));
    const TRef<TNamedStorage> system = MakeRef<TNamedStorage>(QStringLiteral("SYSTEM"));

    // Filled beforehand to show that attach replaces the caller's list: had it appended, "old"
    // would still be counted below.
    TStringDynArray messages{QStringLiteral("old")};
    root->DataClassStorageAttach(parts.get(), system.get(), true, true, &messages);
    EXPECT_EQ(Log->Names(QStringLiteral("/classstorage/attach")),
              (QStringList{"STORAGE", "CLS", "CREATESCH", "ACTV"}));
    EXPECT_FALSE(std::count(messages.begin(), messages.end(), QStringLiteral("old")));

    const QString create = root->DataClassStorageCreateDDL(parts.get(), system.get(),
                                                           CommonInterfaces::TSchemaKindBit::sdkTable);
    EXPECT_TRUE(create.contains(QStringLiteral("PARTS"), Qt::CaseInsensitive)) << create.toStdString();
    // The set of schema kinds travels as a number: sdkTable alone is 1, and the empty set passed
    // to the next call is 0.
    EXPECT_EQ(Log->Value(QStringLiteral("/classstorage/createddl"), QStringLiteral("SCHEMA")),
              QStringLiteral("1"));
    EXPECT_EQ(ErrorText([&] { root->DataClassStorageAlterDDL(parts.get(), system.get(), {}); }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(Log->Value(QStringLiteral("/classstorage/alterddl"), QStringLiteral("SCHEMA")),
              QStringLiteral("0"));

    // The attach above was already asked to make the schema, so this test does not insist that a
    // second creation succeeds. The error text is kept only to explain a failed check; what counts
    // is the request.
    const QString created = ErrorText([&] {
        root->DataClassStorageCreate(parts.get(), system.get(),
                                     CommonInterfaces::TSchemaKindBit::sdkTable |
                                         CommonInterfaces::TSchemaKindBit::sdkIndices,
                                     nullptr);
    });
    EXPECT_EQ(Log->Names(QStringLiteral("/classstorage/create")), (QStringList{"STORAGE", "CLS", "SCHEMA"}));
    // 33 is 1 for sdkTable plus 32 for sdkIndices, joined into one number.
    EXPECT_EQ(Log->Value(QStringLiteral("/classstorage/create"), QStringLiteral("SCHEMA")),
              QStringLiteral("33"))
        << created.toStdString();

    const TRef<ISchemaVerifies> verifies = root->DataClassStorageVerify(parts.get(), system.get());
    ASSERT_TRUE(verifies);
    // Compares pointers: the result refers to the very class object passed in, not to an equal
    // one.
    EXPECT_EQ(verifies->DataClass().get(), parts.get());
    EXPECT_TRUE(verifies->IsValid()) << verifies->Description().toStdString();

    root->DataClassSchemaAlter(parts.get(), system.get(), {QStringLiteral("CODE")}, {}, &messages);
    // INDICES is sent although the index list is empty.
    EXPECT_EQ(Log->Names(QStringLiteral("/classstorage/alter")),
              (QStringList{"STORAGE", "CLS", "FIELDS", "INDICES"}));
    root->DataClassStorageUpdate(parts.get(), system.get(), true);
    EXPECT_EQ(Log->Names(QStringLiteral("/classstorage/update")), (QStringList{"STORAGE", "CLS", "ACTV"}));
    for (const char* path : {"/classstorage/documentschema", "/classstorage/accessschema"}) {
        SCOPED_TRACE(path);
        // The returned text is dropped on purpose of the check: either outcome is accepted, and
        // catching the error lets the recorded names be examined. The paths are compared as
        // QLatin1String because == on two char pointers would compare addresses.
        ErrorText([&] {
            QLatin1String(path) == QLatin1String("/classstorage/documentschema")
                ? root->DataClassDocumentSchema(parts.get(), system.get())
                : root->DataClassAccessSchema(parts.get(), system.get());
        });
        EXPECT_EQ(Log->Names(QLatin1String(path)), (QStringList{"STORAGE", "CLS"}));
    }

    // Emptied so that a failed detach prints its own messages and not those of the alter.
    // Detaching comes last because the steps above need the class attached.
    messages.clear();
    const bool detached = root->DataClassStorageDetach(parts.get(), system.get(), true, &messages);
    EXPECT_EQ(Log->Names(QStringLiteral("/classstorage/detach")),
              (QStringList{"STORAGE", "CLS", "DELETESCH"}));
    EXPECT_TRUE(detached) << QStringList(messages.begin(), messages.end()).join(u'\n').toStdString();
}
