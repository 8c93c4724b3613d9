// The client transaction's queries and schema and the document road against the real server program
// on its model with classes; what each request carries is read from the bytes the communication
// monitor of the session is shown.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Data.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Query.h"
#include "Common/Common.RecordLockInfo.h"

#include <QDir>
#include <QTemporaryDir>

using namespace e2e;
using namespace ClientTests;

namespace {

// Runs queries, schema calls and document transfers through client sessions and checks the results
// together with the requests that caused them. The fixture supplies two classes and one storage as
// plain named objects, which the tests pass to sessions and to the transactions acquired from
// them. Where requests matter, a recorder is attached after the login, so its first entry is the
// first call of the test itself. The last test relies on this: it runs a table of calls and later
// looks requests up by their position. Within a test the order of calls matters, since records,
// versions and locks made by one step are used by the next.
class ClientTransactionsE2ETest : public TClientE2ETest {
protected:
    const TRef<TTestDataClass> Contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const TRef<TTestDataClass> Letter = MakeRef<TTestDataClass>(QStringLiteral("LETTER"));
    const TRef<TNamedStorage> System = MakeRef<TNamedStorage>(QStringLiteral("SYSTEM"), TStorageType(u'W'));
};

// Collects one field from every row, trimmed and sorted, so the comparisons do not depend on the
// order in which the server returns rows. A null table gives an empty list, because the loop
// condition tests the pointer before it asks for the count. Duplicates are kept, so a row returned
// twice still fails a comparison.
QStringList Column(IData* ATable, const char* AField) {
    QStringList values;
    for (int32_t r = 0; ATable && r < ATable->GetRecordsCount(); ++r)
        values << V2Str(ATable->GetValueByName(r, QLatin1String(AField))).trimmed();
    values.sort();
    return values;
}

} // namespace

// Two sessions are needed: the writer changes rows inside its transaction while the reader looks
// from outside. The first half only reads, before Start is called; the second half writes, and
// compares the reader's view before and after the commit.
TEST_F(ClientTransactionsE2ETest, AQueryReadsChecksAndWritesTheClassInItsTransaction) {
    const TRef<TClientSession> writer = Root();
    const TRef<TClientSession> reader = Root();
    writer->RecordAdd(nullptr, Contact.get(), QStringLiteral("Q1"), Fields(QStringLiteral("Anna")).get(),
                      nullptr);
    writer->RecordAdd(nullptr, Contact.get(), QStringLiteral("Q2"), Fields(QStringLiteral("Bert")).get(),
                      nullptr);
    const TRef<ITransaction> transaction = writer->AcquireTransaction();
    // Builds a new query on each call, so a condition added to one of them does not narrow the
    // next. All of them belong to the writer's transaction.
    const auto query = [&] { return transaction->Query({System}, Contact.get(), QString(), false); };

    const TRef<IData> rows = query()->ReadData();
    EXPECT_EQ(Column(rows.get(), "ID"), (QStringList{QStringLiteral("Q1"), QStringLiteral("Q2")}));
    const TDataArray many = query()->ReadDataMany();
    // One class on one storage gives one table, and that table holds both records; the outer count
    // is of tables, the inner one of rows.
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0]->GetRecordsCount(), 2);
    // Asked of the class and of its table alike (both arrive with the class's columns selected).
    const TRef<IQuery> named = query();
    named->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("Bert")));
    EXPECT_TRUE(named->Exists());
    const TRef<IQuery> nobody = transaction->Query({System}, QStringLiteral("CONTACT"), QString(), false);
    nobody->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("Nobody")));
    // Exists has to be seen giving both answers, as a result stuck at true would satisfy the first
    // check alone.
    EXPECT_FALSE(nobody->Exists());
    const TSQLs sqls = query()->ReadSQLs();
    EXPECT_TRUE(sqls.SelectSQL().contains(QStringLiteral("CONTACT"), Qt::CaseInsensitive))
        << sqls.SelectSQL().toStdString();

    // Inside a started transaction the writes are the transaction's until its end; another session's
    // query sees them after the commit. The change log's table has no base table to write first.
    const auto log = [&](ITransaction* ATransaction) {
        return ATransaction->Query({System}, QStringLiteral("LOG$DEFAULT"), QString(), false);
    };
    // This transaction is acquired but not started here. The same object serves the reads on both
    // sides of the commit, so the changed answer comes from the commit and not from a new reader.
    const TRef<ITransaction> other = reader->AcquireTransaction();
    // Reads the LABEL of one log row through the other session. No table and no matching row both
    // become "(none)", which keeps a missing row distinct from one whose label is empty.
    const auto label = [&](const QString& AID) {
        const TRef<IQuery> read = log(other.get());
        read->Where(QStringLiteral("ID"), coEqual, TVariant(AID));
        const TDataArray tables = read->Select(TStringDynArray{QStringLiteral("LABEL")});
        const QStringList labels = tables.empty() ? QStringList() : Column(tables.front().get(), "LABEL");
        return labels.isEmpty() ? QStringLiteral("(none)") : labels.front();
    };
    transaction->Start();
    // Two rows with different fates: Q3 is inserted and then changed, Q4 is inserted and then
    // deleted, all before the commit.
    for (const QString& id : {QStringLiteral("Q3"), QStringLiteral("Q4")})
        log(transaction.get())
            ->Insert(
                std::vector<TParameterRec>{{QStringLiteral("ID"), TVariant(id)},
                                           {QStringLiteral("LABEL"), TVariant(QStringLiteral("added"))}});
    const TRef<IQuery> update = log(transaction.get());
    // The condition must be set before Update, which runs at once with what the query holds at
    // that moment. The delete below follows the same order.
    update->Where(QStringLiteral("ID"), coEqual, TVariant(QStringLiteral("Q3")));
    update->Update(
        std::vector<TParameterRec>{{QStringLiteral("LABEL"), TVariant(QStringLiteral("changed"))}});
    const TRef<IQuery> remove = log(transaction.get());
    remove->Where(QStringLiteral("ID"), coEqual, TVariant(QStringLiteral("Q4")));
    remove->Delete();
    // Asked before the commit, when Q3 already exists for the writer. Seeing "(none)" here is what
    // proves the isolation; after the commit this check could no longer be made.
    EXPECT_EQ(label(QStringLiteral("Q3")), QStringLiteral("(none)"));
    transaction->Commit();
    // "changed" rather than "added" shows that the update found the row inserted earlier in the
    // same transaction. Q4 staying absent shows the same for the delete.
    EXPECT_EQ(label(QStringLiteral("Q3")), QStringLiteral("changed"));
    EXPECT_EQ(label(QStringLiteral("Q4")), QStringLiteral("(none)"));
}

// Uses two separate schema objects, one filled from the server and one built from the class, so
// that the DDL check does not lean on what Read loaded. The refusal is then tried with a second
// user.
TEST_F(ClientTransactionsE2ETest, TheSchemaIsReadAndTurnedIntoDDLAndAClerksWriteIsRefusedAsTheServerWordsIt) {
    const TRef<TClientSession> root = Root();
    const TRef<ITransaction> transaction = root->AcquireTransaction();
    const TRef<ISchema> schema = transaction->Schema(System.get(), Contact.get());
    // A schema object starts without the class's columns. Checking that AMOUNT is absent first
    // makes its presence after Read proof that the call brought it.
    EXPECT_FALSE(schema->SaveToString().contains(QStringLiteral("AMOUNT")));
    schema->Read();
    EXPECT_TRUE(schema->SaveToString().contains(QStringLiteral("AMOUNT")))
        << schema->SaveToString().toStdString();

    const TRef<ISchema> created = transaction->Schema(System.get(), Contact.get());
    // Schema_Create fills the object with the kinds asked for, here the table alone, and has to
    // come before DDL, which turns that content into text.
    created->Schema_Create(SetOf<TSchemaKinds>({sdkTable}));
    const QString ddl = created->DDL();
    EXPECT_TRUE(ddl.contains(QStringLiteral("CONTACT"), Qt::CaseInsensitive)) << ddl.toStdString();

    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const TRef<ITransaction> clerks = clerk->AcquireTransaction();
    // Compared as a whole and not by a fragment, so the client may add no prefix or wording of its
    // own to the server's message.
    EXPECT_EQ(ErrorText([&] { clerks->Schema(System.get(), Contact.get())->Write(); }),
              QStringLiteral("Modifying a storage reserved for Administrators and Developers only."));
}

// Follows one document through add, retrieve, edit, check-out and check-in. The version read after
// the add is used for every later step up to the check-out, which yields a working version with an
// ID of its own.
TEST_F(ClientTransactionsE2ETest, ADocumentTravelsWithItsFilesAndComesBackByteForByte) {
    const TRef<TClientSession> root = Root();
    const TRef<TRequestRecorder> monitor = MakeRef<TRequestRecorder>();
    // Attached after the login, so Last() speaks of the document calls alone.
    root->SetDiagnostics(monitor.get());
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first.txt"));
    // 11 bytes repeated 1000 times make 11000 bytes; the same size is stated in the file list
    // below, and the retrieved copy is compared with this array.
    const QByteArray firstBytes = QByteArray("first file\n").repeated(1000);
    WriteFile(first, firstBytes);

    const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
    // The entry describes the file and names the local path its bytes are read from, so the file
    // has to be on disk before DocumentAdd is called. The action "insert" marks it as new.
    files->AddFile(QStringLiteral("F0000000000000000000000000000001"), QStringLiteral("first.txt"), QString(),
                   QString(), NoDate, NoDate, QString(), uint32_t(firstBytes.size()), 1,
                   QStringLiteral("insert"), first, {}, QString(), QString());
    const TRef<TParameters> fields = MakeRef<TParameters>();
    fields->Add(QStringLiteral("TITLE"), TVariant(QStringLiteral("Dear reader")));
    root->DocumentAdd(nullptr, Letter.get(), QStringLiteral("L1"), fields.get(), files.get(), true, nullptr);
    EXPECT_EQ(monitor->Last().Names, (QStringList{"CLS", "ID", "CHECKIN", "fields", "files"}));
    // The file travels as an attachment of the request, while the parameter "files" carries the
    // list that describes it.
    EXPECT_EQ(monitor->Last().Attachments, 1);
    // The list is the server's now: it says where the archive keeps the file.
    ASSERT_EQ(files->Count(), 1);
    const QString archiveID = files->Get(0)->archiveID;
    // The archive ID is what FileRetrieve asks by, so the test stops here if the list came back
    // without one, and prints that list.
    ASSERT_FALSE(archiveID.isEmpty()) << files->ToString().toStdString();

    const TRef<IData> record = root->RecordRead(nullptr, Letter.get(), false, QStringLiteral("L1"));
    ASSERT_EQ(record->GetRecordsCount(), 1);
    // VER identifies the version and not the document: the file reads, the edits and the check-out
    // below all need it beside or instead of L1.
    const QString version = V2Str(record->GetValueByName(0, QStringLiteral("VER"))).trimmed();
    EXPECT_EQ(Column(root->FilesRead(nullptr, Letter.get(), nullptr, version).get(), "NAME"),
              QStringList{QStringLiteral("first.txt")});

    // Retrieved into a folder that does not exist yet, with the extension and flags the server has.
    QString target = folder.filePath(QStringLiteral("out/deeper/first.copy"));
    // The extension starts with a value the test can recognise, so a call that left it untouched
    // fails the check below. The flags likewise start with their low eight bits set and not empty.
    QString extension = QStringLiteral("old");
    TDocumentFileFlags flags = TDocumentFileFlags::fromInt(0xFF);
    root->FileRetrieve(nullptr, Letter.get(), nullptr, archiveID, target, true,
                       extension, true, flags);
    EXPECT_EQ(ReadFile(target), firstBytes);
    // GETEXT and GETFLAGS are sent as the call asks for both the extension and the flags.
    EXPECT_EQ(monitor->Last().Names, (QStringList{"CLS", "ARCHID", "GETEXT", "GETFLAGS"}));
    EXPECT_NE(extension, QStringLiteral("old"));
    EXPECT_FALSE(flags.testFlag(TDocumentFileFlagBit::ffNonRetrievable));

    // An unknown archive id: the server's error, and the file at the target keeps its bytes.
    EXPECT_NE(ErrorText([&] {
                  // The target is the file retrieved just before, so there is something to lose: a
                  // client that opened it for writing before the server answered would leave it
                  // empty or cut short.
                  root->FileRetrieve(nullptr, Letter.get(), nullptr, QStringLiteral("NOSUCHARCHIVEID"),
                                     target, false, extension, false, flags);
              }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(ReadFile(target), firstBytes);

    // Edited with a second file; the edit without a list sends none and reads none back.
    const QString second = folder.filePath(QStringLiteral("second.txt"));
    WriteFile(second, "the second file");
    const TRef<TFileTransfer> added = MakeRef<TFileTransfer>();
    // The size 15 is the length of "the second file". This list holds only the new file and does
    // not mention the first one.
    added->AddFile(QStringLiteral("F0000000000000000000000000000002"), QStringLiteral("second.txt"),
                   QString(), QString(), NoDate, NoDate, QString(), 15, 1, QStringLiteral("insert"), second,
                   {}, QString(), QString());
    root->DocumentEdit(nullptr, Letter.get(), QStringLiteral("L1"), version, fields.get(), added.get(), false,
                       true, nullptr);
    EXPECT_EQ(monitor->Last().Names,
              (QStringList{"CLS", "ID", "fields", "VER", "files", "CHECKIN", "unlock"}));
    EXPECT_EQ(monitor->Last().Attachments, 1);
    // Both names are there although the edit listed only the second file, so a list adds to the
    // version's files and does not replace them.
    EXPECT_EQ(Column(root->FilesRead(nullptr, Letter.get(), nullptr, version).get(), "NAME"),
              (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")}));
    root->DocumentEdit(nullptr, Letter.get(), QStringLiteral("L1"), version, fields.get(), nullptr, false,
                       true, nullptr);
    // With a null list the name "files" disappears from the request altogether, rather than going
    // out empty. That such an edit removes no file is borne out by the working version at the end,
    // which still has both.
    EXPECT_EQ(monitor->Last().Names, (QStringList{"CLS", "ID", "fields", "VER", "CHECKIN", "unlock"}));

    // Checked out into a working version and in again as the second version, both files with it.
    root->DocumentCheckOut(nullptr, Letter.get(), QStringLiteral("L1"), version, QString(),
                           QStringLiteral("draft"));
    // After the check-out the record's WVER holds the ID of the working version. It must be read
    // again, because the record read earlier predates the check-out.
    const QString working = V2Str(root->RecordRead(nullptr, Letter.get(), false, QStringLiteral("L1"))
                                      ->GetValueByName(0, QStringLiteral("WVER")))
                                .trimmed();
    ASSERT_FALSE(working.isEmpty());
    root->DocumentCheckIn(nullptr, Letter.get(), QStringLiteral("L1"), working, 1, 1,
                          QStringLiteral("second"));
    const TDataArray versions =
        root->DocumentVersionsRead(nullptr, Letter.get(), nullptr, QStringLiteral("L1"));
    ASSERT_FALSE(versions.empty());
    // Two rows are the version first added and the one just checked in; the working version became
    // the second and left no third behind.
    EXPECT_EQ(versions[0]->GetRecordsCount(), 2);
    EXPECT_EQ(Column(root->FilesRead(nullptr, Letter.get(), nullptr, working).get(), "NAME"),
              (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")}));
}

// Each row of the table makes one call and states the path, the parameter names in order and the
// error expected of it. The loop checks these alike for all rows, and the checks after it look at
// single values. Rows run from top to bottom and share state: R1 is added before it is read,
// edited and locked, and L2 before it is finalized.
TEST_F(ClientTransactionsE2ETest, WhatEachMemberSendsIsWhatTheMonitorSeesAndTheServerTakes) {
    const TRef<TClientSession> root = Root();
    const TRef<TRequestRecorder> monitor = MakeRef<TRequestRecorder>();
    root->SetDiagnostics(monitor.get());
    const TRef<TTestDataClass> apps = MakeRef<TTestDataClass>(QStringLiteral("SYS$APP"));
    const TRef<TParameters> app = MakeRef<TParameters>();
    app->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("e2e.hello")));
    const TRef<TParameters> title = MakeRef<TParameters>();
    title->Add(QStringLiteral("TITLE"), TVariant(QStringLiteral("A letter")));
    const TRef<TParameters> sqlParams = MakeRef<TParameters>();
    sqlParams->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("encryption-key")));
    // Builds a list with a single lock, on contact R1. The temporary from MakeRef lives until the
    // end of its statement, long enough for the list variable to take a reference of its own. The
    // entry pointer is not released here, as it belongs to the list that made it.
    const auto locks = [] {
        TRef<IRecordLockInfos> list(MakeRef<TRecordLockInfos>().get());
        IRecordLockInfo* entry = list->Add();
        entry->SetCls(SContactID);
        entry->SetID(QStringLiteral("R1"));
        return list;
    };
    // One list serves both the lock row and the unlock row, so what is released is what was taken.
    TRef<IRecordLockInfos> held = locks();
    const TRef<ITransaction> transaction = root->AcquireTransaction();
    const auto query = [&] { return transaction->Query({System}, Contact.get(), QString(), false); };

    // The name appears in the trace of a failure. The call is stored and runs only in the loop,
    // not while the table is built. An empty error means that the call must succeed.
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* path;
        QStringList names;
        QString error;
    };
    // The lambdas capture by reference, so everything they use is declared above and outlives the
    // table. Several rows pin down when an optional value is left out. A maximum of 0 or -1 sends
    // no maxRecordsCount, while 1 does. Of the four dates, 0.0, -700000.0 and -328351.0 send no
    // ACSDAT, and only 45000.0 does. A new row must go where it leaves the positions used after
    // the loop intact, or those numbers have to change with it.
    const std::vector<Row> rows{
        {"record add",
         [&] { root->RecordAdd(nullptr, Contact.get(), "R1", Fields("Anna").get(), nullptr); },
         "/record/add",
         {"CLS", "ID", "fields"},
         {}},
        {"records read, nothing optional",
         [&] {
             EXPECT_EQ(
                 root->RecordsRead(nullptr, Contact.get(), nullptr, false, nullptr, nullptr, 0, true).size(),
                 1u);
         },
         "/record/read",
         {"CLS", "includeArchive", "security"},
         {}},
        {"records read, maximum -1",
         [&] { root->RecordsRead(nullptr, Contact.get(), nullptr, false, nullptr, nullptr, -1, true); },
         "/record/read",
         {"CLS", "includeArchive", "security"},
         {}},
        {"records read, maximum 1 on a storage",
         [&] { root->RecordsRead(nullptr, Contact.get(), System.get(), false, nullptr, nullptr, 1, false); },
         "/record/read",
         {"CLS", "storage", "includeArchive", "maxRecordsCount", "security"},
         {}},
        {"record read by storage",
         [&] { EXPECT_EQ(root->RecordRead(nullptr, System.get(), "R1")->GetRecordsCount(), 1); },
         "/record/get",
         {"storage", "ID"},
         {}},
        {"record read by class and storage",
         [&] {
             EXPECT_EQ(root->RecordRead(nullptr, Contact.get(), System.get(), "R1")->GetRecordsCount(), 1);
         },
         "/record/get",
         {"CLS", "storage", "ID"},
         {}},
        {"record edit",
         [&] { root->RecordEdit(nullptr, Contact.get(), "R1", Fields("Bert").get(), true, nullptr); },
         "/record/edit",
         {"CLS", "ID", "unlock", "fields"},
         {}},
        {"mark read, no date",
         [&] { root->RecordMarkAsRead(nullptr, Contact.get(), "R1", 0.0); },
         "/record/markread",
         {"CLS", "ID"},
         {}},
        {"mark read, the empty date",
         [&] { root->RecordMarkAsRead(nullptr, Contact.get(), "R1", -700000.0); },
         "/record/markread",
         {"CLS", "ID"},
         {}},
        {"mark read, 1001-01-01",
         [&] { root->RecordMarkAsRead(nullptr, Contact.get(), "R1", -328351.0); },
         "/record/markread",
         {"CLS", "ID"},
         {}},
        {"mark read, a date",
         [&] { root->RecordMarkAsRead(nullptr, Contact.get(), "R1", 45000.0); },
         "/record/markread",
         {"CLS", "ID", "ACSDAT"},
         {}},
        {"lock", [&] { EXPECT_TRUE(root->RecordsLock(held)); }, "/record/lock", {"locks"}, {}},
        {"unlock", [&] { EXPECT_TRUE(root->RecordsUnlock(false, held)); }, "/record/unlock", {"locks"}, {}},
        {"unlock by force",
         [&] {
             // Built anew, so the forced unlock does not depend on the list used before. The
             // result is not checked, as the preceding row has already released the lock on R1;
             // the row is there for the parameter "force", which the ordinary unlock does not
             // send.
             TRef<IRecordLockInfos> any = locks();
             root->RecordsUnlock(true, any);
         },
         "/record/unlock",
         {"force", "locks"},
         {}},
        {"SQL without parameters",
         [&] { root->ExecuteSQL(nullptr, {System}, "select NAME from SYS$META", nullptr); },
         "/record/query/runsql",
         {"storage", "sql"},
         {}},
        {"SQL with parameters",
         [&] {
             EXPECT_EQ(root->ExecuteSQL(nullptr, {System}, "select NAME from SYS$META where NAME = :NAME",
                                        sqlParams.get())
                           ->GetRecordsCount(),
                       1);
             // The caller's parameters must still hold NAME after the call, so running a statement
             // does not empty the object it was given.
             EXPECT_TRUE(sqlParams->Exists(QStringLiteral("NAME")));
         },
         "/record/query/runsql",
         {"storage", "sql", "params"},
         {}},
        {"document add without files",
         [&] { root->DocumentAdd(nullptr, Letter.get(), "L2", title.get(), nullptr, true, nullptr); },
         "/document/add",
         {"CLS", "ID", "CHECKIN", "fields"},
         {}},
        {"document finalize",
         [&] { root->DocumentFinalize(nullptr, Letter.get(), "L2", {"L2"}); },
         "/document/finalize",
         {"CLS", "ID", "VERS"},
         {}},
        {"an app added as a document",
         [&] { root->DocumentAdd(nullptr, apps.get(), {}, app.get(), nullptr, true, nullptr); },
         "/document/add",
         {"CLS", "ID", "CHECKIN", "fields"},
         {}},
        {"app without out arguments",
         [&] { root->AppRun(QString(), "e2e.hello", "{}", "en", true, nullptr, nullptr); },
         "/app",
         {"ID", "NAME", "args", "wait", "result", "meta"},
         "Server does not have installed Quorvane Command!"},
        {"transaction start", [&] { transaction->Start(); }, "/transaction/start", {"transactionId"}, {}},
        {"query read",
         [&] { EXPECT_EQ(query()->ReadData()->GetRecordsCount(), 1); },
         "/record/query/select",
         {"select", "storage", "selectMany"},
         {}},
        {"query exists",
         [&] { EXPECT_TRUE(query()->Exists()); },
         "/record/query/exists",
         {"select", "storage", "selectMany"},
         {}},
        {"query statements",
         [&] { EXPECT_FALSE(query()->ReadSQLs().SelectSQL().isEmpty()); },
         "/record/query/sqls",
         {"sqls", "storage", "shortSqls"},
         {}},
        {"schema read",
         [&] { transaction->Schema(System.get(), Contact.get())->Read(); },
         "/dataclass/schema/read",
         {"SCHSTORAGE", "SCHCLS"},
         {}},
        {"transaction commit", [&] { transaction->Commit(); }, "/transaction/commit", {}, {}},
    };
    // ErrorText catches what a call raises, so a row that fails does not keep the following rows
    // from running, and rows that expect an error fit the same loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = monitor->Count();
        EXPECT_EQ(ErrorText(row.call), row.error.isEmpty() ? QStringLiteral("(no error)") : row.error);
        // Exactly one request per call, even when the server refuses it. This is an assertion that
        // ends the test, because an extra or missing request would make Last() describe another
        // call and shift every position used below.
        ASSERT_EQ(monitor->Count(), before + 1);
        const TRequestRecorder::TSent sent = monitor->Last();
        EXPECT_EQ(sent.Path, QLatin1String(row.path));
        EXPECT_EQ(sent.Names, row.names);
    }
    const std::vector<TRequestRecorder::TSent> sent = monitor->Sent();
    // Positions count from 0 and equal the row numbers, since each row sent one request: 3 is the
    // read with maximum 1, 17 the finalize, 19 the app call and 20 the transaction start. The
    // fallback 0 differs from the expected 1, so a missing value would fail.
    EXPECT_EQ(V2Int(sent[3].Params->Value(QStringLiteral("maxRecordsCount")), 0), 1);
    // The list of versions is sent as one string in which each entry is closed by CR LF, the last
    // one too: {"L2"} becomes "L2\r\n".
    EXPECT_EQ(V2Str(sent[17].Params->Value(QStringLiteral("VERS"))), QStringLiteral("L2\r\n"));
    // Null out arguments send "result" and "meta" as false instead of leaving them out. The
    // fallback is true, so a missing value could not pass for false.
    EXPECT_FALSE(V2Bool(sent[19].Params->Value(QStringLiteral("result")), true));
    EXPECT_FALSE(V2Bool(sent[19].Params->Value(QStringLiteral("meta")), true));
    // The requests inside the transaction carry its id; the first start asks for a new one.
    EXPECT_EQ(sent[20].TransactionID, 0);
    // Covers positions 21 to 25: three queries, the schema read and the commit, which still
    // carries the ID of the transaction it ends.
    for (size_t i = 21; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].TransactionID, transaction->ID()) << sent[i].Path.toStdString();
    // Guards the loop above: if the ID had stayed 0, requests sent outside any transaction would
    // have matched it too.
    EXPECT_NE(transaction->ID(), 0);
}
