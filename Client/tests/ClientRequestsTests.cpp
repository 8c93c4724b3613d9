// The session's record, remark, lock, SQL and app requests against a fake server on loopback: the
// parameters each sends, in order, and what it makes of answers the real server never gives
// (attachments with an empty one among them, missing results).
#include "Client/tests/ClientScriptedPeer.h"
#include "Client/tests/ClientFakeServer.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Data.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Stream.h"

using namespace ClientTests;

// Works through a table of calls on one session. Each row makes a single call, and the request the
// fake server recorded for it is compared by number, transaction and parameter names. The handler
// returns just enough for every call to finish, so a failure points at what was sent. A few values
// are checked at the end, found by the position of their row.
TEST_F(ClientRequestsTest, EachRequestSendsItsParametersInOrderAndLeavesOutWhatIsNotGiven) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest& ARequest) {
        // The three forms of a record read load their first attachment whatever its size.
        if (ARequest.rid() == RequestID::RecordGet || ARequest.rid() == RequestID::QueryRunSQL ||
            ARequest.rid() == RequestID::QueryRunProcedure) {
            // One row is enough to make the attachment a table that can be loaded. With an empty
            // stream these reads would raise, as the last test shows for RecordRead.
            TMemoryStream stream;
            SaveTable(stream, {QStringLiteral("x")});
            TLargeDataList data(false);
            data.Add(&stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
            ALink.Answer({}, &data);
            return;
        }
        // RecordsLock insists on this result and raises when it is missing, so the plain answer at
        // the end of the handler would not do for it.
        if (ARequest.rid() == RequestID::RecordLock) return ALink.Answer({{"locked", TVariant(true)}});
        if (ARequest.rid() == RequestID::RecordUnlock) return ALink.Answer({{"unlocked", TVariant(true)}});
        // The remaining calls get neither results nor attachments. They must cope with that, which
        // is also how the check out row comes to return no table.
        ALink.Answer({});
    });
    TClientSession& session = *peer.Session;
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const TRef<TNamedStorage> storage = MakeRef<TNamedStorage>(QStringLiteral("S"));
    const TRef<TParameters> fields = MakeRef<TParameters>();
    fields->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("O'Neil")));
    // The second reference is made from the raw pointer while the temporary still lives, so the
    // list is held without a gap. The variable has the interface type because the lock calls take
    // that and change the list behind it.
    TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());

    struct Row {
        // Shown by SCOPED_TRACE when a check fails; otherwise the failure would not tell which of
        // the many rows it belongs to.
        const char* name;
        std::function<void()> call;
        int32_t requestID;
        // Compared as an ordered list, so a parameter sent too early fails just like a missing or
        // extra one. It is empty for a request that has no parameters, such as the reset of the
        // app runners.
        QStringList names;
    };
    // Several rows differ only in one optional value, to show when it is left out. A maximum of 0
    // or -1 sends no maxRecordsCount, while 1 does. An access date of 0.0, -700000.0 or -328351.0,
    // which is 1001-01-01, counts as not given, while 45000.0 is sent as ACSDAT. A null storage or
    // null SQL parameters drop their name, and unlocking without force leaves out the flag instead
    // of sending false. Values such as includeArchive, security and wait go out whatever they are.
    const std::vector<Row> rows{
        {"record read by storage", [&] { session.RecordRead(nullptr, storage.get(), SRecord); },
         RequestID::RecordGet, {"storage", "ID"}},
        {"record read by class and storage",
         [&] { session.RecordRead(nullptr, contact.get(), storage.get(), SRecord); }, RequestID::RecordGet,
         {"CLS", "storage", "ID"}},
        {"record read searching the archive", [&] { session.RecordRead(nullptr, contact.get(), true, SRecord); },
         RequestID::RecordGet, {"CLS", "includeArchive", "ID"}},
        {"records read, nothing optional",
         [&] { session.RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, true); },
         RequestID::RecordRead, {"CLS", "includeArchive", "security"}},
        {"records read, maximum -1",
         [&] { session.RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, -1, true); },
         RequestID::RecordRead, {"CLS", "includeArchive", "security"}},
        {"records read, maximum 1 and a storage",
         [&] { session.RecordsRead(nullptr, contact.get(), storage.get(), true, nullptr, nullptr, 1, false); },
         RequestID::RecordRead, {"CLS", "storage", "includeArchive", "maxRecordsCount", "security"}},
        {"record add", [&] { session.RecordAdd(nullptr, contact.get(), SRecord, fields.get(), nullptr); },
         RequestID::RecordAdd, {"CLS", "ID", "fields"}},
        {"record edit", [&] { session.RecordEdit(nullptr, contact.get(), SRecord, fields.get(), true, nullptr); },
         RequestID::RecordEdit, {"CLS", "ID", "unlock", "fields"}},
        {"record delete", [&] { session.RecordDelete(nullptr, contact.get(), SRecord, false, nullptr); },
         RequestID::RecordDelete, {"CLS", "ID", "unlock"}},
        {"record replace", [&] { session.RecordReplace(nullptr, contact.get(), SRecord, "R2", true); },
         RequestID::RecordReplace, {"CLS", "ID", "NEW_ID", "takeoverDetails"}},
        {"mark read at 0.0", [&] { session.RecordMarkAsRead(nullptr, contact.get(), SRecord, 0.0); },
         RequestID::RecordMarkRead, {"CLS", "ID"}},
        {"mark read at -700000.0", [&] { session.RecordMarkAsRead(nullptr, contact.get(), SRecord, -700000.0); },
         RequestID::RecordMarkRead, {"CLS", "ID"}},
        {"mark read at 1001-01-01", [&] { session.RecordMarkAsRead(nullptr, contact.get(), SRecord, -328351.0); },
         RequestID::RecordMarkRead, {"CLS", "ID"}},
        {"mark read at 45000.0", [&] { session.RecordMarkAsRead(nullptr, contact.get(), SRecord, 45000.0); },
         RequestID::RecordMarkRead, {"CLS", "ID", "ACSDAT"}},
        {"record finalize", [&] { session.RecordFinalize(nullptr, contact.get(), SRecord); },
         RequestID::RecordFinalize, {"CLS", "ID"}},
        {"remark add", [&] { session.RemarkAdd(nullptr, contact.get(), SRecord, 45000.5, "note"); },
         RequestID::RemarkAdd, {"CLS", "ID", "DAT", "NOTE"}},
        {"remark delete", [&] { session.RemarkDelete(nullptr, contact.get(), SRecord, 45000.5); },
         RequestID::RemarkDelete, {"CLS", "ID", "DAT"}},
        {"remarks read without storage", [&] { session.RemarksRead(nullptr, contact.get(), nullptr, SRecord); },
         RequestID::RemarksRead, {"CLS", "ID"}},
        {"remarks read with storage",
         [&] { session.RemarksRead(nullptr, contact.get(), storage.get(), SRecord); }, RequestID::RemarksRead,
         {"CLS", "storage", "ID"}},
        {"lock", [&] { session.RecordsLock(locks); }, RequestID::RecordLock, {"locks"}},
        {"unlock without force", [&] { session.RecordsUnlock(false, locks); }, RequestID::RecordUnlock,
         {"locks"}},
        {"unlock with force", [&] { session.RecordsUnlock(true, locks); }, RequestID::RecordUnlock,
         {"force", "locks"}},
        {"SQL without parameters", [&] { session.ExecuteSQL(nullptr, {storage}, "select 1", nullptr); },
         RequestID::QueryRunSQL, {"storage", "sql"}},
        {"SQL with parameters", [&] { session.ExecuteSQL(nullptr, {storage}, "select 1", fields.get()); },
         RequestID::QueryRunSQL, {"storage", "sql", "params"}},
        {"procedure", [&] { session.ExecuteSQLProcedure(nullptr, {storage}, "P1", nullptr); },
         RequestID::QueryRunProcedure, {"storage", "sql"}},
        {"app without out arguments",
         [&] { session.AppRun("A1", "app", "--x", "en", true, nullptr, nullptr); }, RequestID::App,
         {"ID", "NAME", "args", "wait", "result", "meta"}},
        {"app runners reset", [&] { session.ResetAppRunners(); }, RequestID::ResetAppRunner, {}},
        {"document delete", [&] { session.DocumentDelete(nullptr, contact.get(), SRecord, true, nullptr); },
         RequestID::DocumentDelete, {"CLS", "ID", "unlock"}},
        {"document check in", [&] { session.DocumentCheckIn(nullptr, contact.get(), SRecord, "W1", 1, 2, "c"); },
         RequestID::DocumentCheckIn, {"CLS", "ID", "WVER", "MAJOR", "MINOR", "CMNT"}},
        {"document check out, nothing attached",
         [&] { EXPECT_FALSE(session.DocumentCheckOut(nullptr, contact.get(), SRecord, "V1", "W1", "L")); },
         RequestID::DocumentCheckOut, {"CLS", "ID", "VER", "WVER", "CAPT"}},
        {"document undo check out", [&] { session.DocumentUndoCheckOut(nullptr, contact.get(), SRecord, "W1"); },
         RequestID::DocumentUndoCheckOut, {"CLS", "ID", "WVER"}},
        {"document finalize", [&] { session.DocumentFinalize(nullptr, contact.get(), SRecord, {"a", "b"}); },
         RequestID::DocumentFinalize, {"CLS", "ID", "VERS"}},
        {"document pack", [&] { session.DocumentPack(nullptr, contact.get(), SRecord, {}); },
         RequestID::DocumentPack, {"CLS", "ID", "VERS"}},
        {"document versions", [&] { session.DocumentVersionsRead(nullptr, contact.get(), storage.get(), SRecord); },
         RequestID::DocumentVersions, {"CLS", "storage", "ID"}},
        {"files", [&] { session.FilesRead(nullptr, contact.get(), storage.get(), "V1"); },
         RequestID::DocumentFiles, {"CLS", "STORAGE", "VER"}},
        {"file versions without storage", [&] { session.FileVersionsRead(nullptr, contact.get(), nullptr, "F1"); },
         RequestID::DocumentFileVersions, {"CLS", "ID"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one peer whose log keeps growing, so the size is noted before each call.
        // Exactly one more entry must follow: a call that sent nothing, or asked twice, fails
        // here.
        const size_t before = peer.Seen().size();
        row.call();
        const std::vector<TSeen> seen = peer.Seen();
        // This has to stop the test, because the lines below look at the last entry and would
        // otherwise judge the request of the row before.
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().RequestID, row.requestID);
        // None of the rows runs in a started transaction, so each request carries 0.
        EXPECT_EQ(seen.back().TransactionID, 0);
        EXPECT_EQ(seen.back().Names, row.names);
    }
    const std::vector<TSeen> seen = peer.Seen();
    // The values as they went: the class and storage by name, the force flag, the app's flags.
    EXPECT_EQ(V2Str(seen[1].Params->Value(QStringLiteral("CLS"))), QStringLiteral("CONTACT"));
    EXPECT_EQ(V2Str(seen[1].Params->Value(QStringLiteral("storage"))), QStringLiteral("S"));
    // The fallback differs from the expected value here and in the checks below, so a parameter
    // that is missing altogether cannot pass as a correct one.
    EXPECT_EQ(V2Int(seen[5].Params->Value(QStringLiteral("maxRecordsCount")), 0), 1);
    EXPECT_TRUE(V2Bool(seen[21].Params->Value(QStringLiteral("force")), false));
    // The app row passes null for both out arguments. The two names are still sent, as flags with
    // the value false, which tells the server that nobody waits for the texts.
    EXPECT_FALSE(V2Bool(seen[25].Params->Value(QStringLiteral("result")), true));
    EXPECT_FALSE(V2Bool(seen[25].Params->Value(QStringLiteral("meta")), true));
    // Every version is followed by CR LF, the last one too: a and b become a, CR LF, b, CR LF.
    EXPECT_EQ(V2Str(seen[31].Params->Value(QStringLiteral("VERS"))), QStringLiteral("a\r\nb\r\n"));
    // An empty list sends VERS as an empty text and does not leave it out; the row's expected
    // names contain it.
    EXPECT_EQ(V2Str(seen[32].Params->Value(QStringLiteral("VERS"))), QString());
}

TEST_F(ClientRequestsTest, RecordsReadGivesOneTableForEachAttachmentAnEmptyOneEmpty) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest&) {
        // The second stream is never written to and goes out with a size of zero, between two that
        // hold tables.
        TMemoryStream first, empty, third;
        SaveTable(first, {QStringLiteral("a"), QStringLiteral("b")});
        SaveTable(third, {QStringLiteral("c")});
        TLargeDataList data(false);
        for (TMemoryStream* stream : {&first, &empty, &third})
            data.Add(stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
        ALink.Answer({}, &data);
    });
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const TDataArray tables =
        peer.Session->RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, true);
    // The number of tables follows the number of attachments. If the empty one were skipped, the
    // third table would move to index 1 and a caller matching tables by position would read the
    // wrong one.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0]->GetRecordsCount(), 2);
    EXPECT_EQ(tables[1]->GetRecordsCount(), 0);
    EXPECT_EQ(tables[2]->GetRecordsCount(), 1);
    // The text written as the third attachment is found at index 2, so the order was kept as well
    // as the count.
    EXPECT_EQ(V2Str(tables[2]->GetValueByName(0, QStringLiteral("V"))), QStringLiteral("c"));
}

TEST_F(ClientRequestsTest, TheLockListIsWhatTheServerReturnedAndEmptyWithoutIt) {
    TRecordLockInfos returned;
    IRecordLockInfo* other = returned.Add();
    other->SetCls(QStringLiteral("CONTACT"));
    other->SetID(SRecord);
    other->SetUser(QStringLiteral("A"));
    // Lock lists travel as text, so the entry prepared here is put into the answers in that form.
    const QString returnedText = returned.ToString();
    struct Row {
        const char* name;
        TResults answer;
        bool result;
        int32_t count;
        // Set only for the row whose call has to raise. For that row the values in result and
        // count are never looked at.
        QString error;
    };
    // The three answers separate the result from the list. A refusal with a list returns false and
    // shows who holds the lock. A grant without a list returns true and leaves the caller with no
    // entries. A list without the result raises, since the list alone does not say whether the
    // lock was granted.
    const std::vector<Row> rows{
        {"refused, the lock holder named", {{"locked", TVariant(false)}, {"locks", TVariant(returnedText)}},
         false, 1, {}},
        {"granted, no list back", {{"locked", TVariant(true)}}, true, 0, {}},
        {"no result", {{"locks", TVariant(returnedText)}}, false, 1, "Mandatory parameter locked is missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedPeer peer([&](TFakeLink& ALink, const TSocketRequest&) { ALink.Answer(row.answer); });
        TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
        // The caller's own entry names no user. That makes it possible to tell it from the
        // server's entry, which names A.
        IRecordLockInfo* mine = locks->Add();
        mine->SetCls(QStringLiteral("CONTACT"));
        mine->SetID(SRecord);
        if (!row.error.isEmpty()) {
            try {
                peer.Session->RecordsLock(locks);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), row.error);
            }
            continue;
        }
        EXPECT_EQ(peer.Session->RecordsLock(locks), row.result);
        // Even in the granted case the caller's entry is gone: one entry went in and 0 are left.
        // The list is replaced by what came back, so a caller who still needs the entries has to
        // keep them elsewhere.
        ASSERT_EQ(locks->Count(), row.count);
        if (row.count) {
            // A can only come from the server's text, which shows that the entry was replaced and
            // not just kept.
            EXPECT_EQ(locks->Get(0)->GetUser(), QStringLiteral("A"));
        }
    }
}

TEST_F(ClientRequestsTest, SQLReloadsTheCallersParametersAndAppRunReadsOnlyWhatItAskedFor) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest& ARequest) {
        if (ARequest.rid() == RequestID::App) {
            // The answer has a result but no meta, so the test can see what becomes of an out
            // argument that the server does not fill.
            ALink.Answer({{"result", TVariant(QStringLiteral("done"))}});
            return;
        }
        // Holds only TOTAL and not the IN the caller sent, which shows whether the returned
        // parameters replace the caller's or are merged into them.
        TParameters out;
        out.Add(QStringLiteral("TOTAL"), TVariant(7));
        TMemoryStream stream;
        SaveTable(stream, {QStringLiteral("row")});
        TLargeDataList data(false);
        data.Add(&stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
        ALink.Answer({{"params", TVariant(out.ToString())}}, &data);
    });
    const TRef<TNamedStorage> storage = MakeRef<TNamedStorage>(QStringLiteral("S"));
    const TRef<TParameters> params = MakeRef<TParameters>();
    params->Add(QStringLiteral("IN"), TVariant(1));
    const TRef<IData> table = peer.Session->ExecuteSQL(nullptr, {storage}, QStringLiteral("run"), params.get());
    EXPECT_EQ(table->GetRecordsCount(), 1);
    // They replace them: IN is gone and TOTAL is there with 7. After the call the same object
    // holds the output, so parameters meant for a second run have to be filled again.
    EXPECT_FALSE(params->Exists(QStringLiteral("IN")));
    EXPECT_EQ(V2Int(params->Value(QStringLiteral("TOTAL")), 0), 7);

    QString result = QStringLiteral("old");
    QString meta = QStringLiteral("old");
    peer.Session->AppRun(QStringLiteral("A1"), QStringLiteral("app"), QString(), QString(), true, &result, &meta);
    EXPECT_EQ(result, QStringLiteral("done"));
    // The text asked for but not returned becomes empty and does not keep old, so a caller cannot
    // mistake an earlier value for an answer.
    EXPECT_EQ(meta, QString());
    const TSeen last = peer.Last();
    // Passing a pointer is what sets the flag. With null pointers the same two parameters go out
    // as false, as the first test checks.
    EXPECT_TRUE(V2Bool(last.Params->Value(QStringLiteral("result")), false));
    EXPECT_TRUE(V2Bool(last.Params->Value(QStringLiteral("meta")), false));
}

TEST_F(ClientRequestsTest, OnlyTheOutermostStartAndEndOfATransactionAreSent) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest& ARequest) {
        // The server hands out 77 as the transaction's ID; every later check for 77 goes back to
        // this answer.
        if (ARequest.rid() == RequestID::TransactionStart) return ALink.Answer({{"transactionId", TVariant(int64_t(77))}});
        ALink.Answer({});
    });
    // Gives the numbers of the requests logged from a position onwards, so that one stretch of the
    // run can be compared at a time.
    const auto ids = [&](size_t AFrom) {
        std::vector<int32_t> result;
        const std::vector<TSeen> seen = peer.Seen();
        for (size_t i = AFrom; i < seen.size(); ++i)
            result.push_back(seen[i].RequestID);
        return result;
    };
    const TRef<ITransaction> transaction = peer.Session->AcquireTransaction();
    // Before the first start there is no ID from the server yet, and the name shows 0.
    EXPECT_EQ(transaction->Name(), QStringLiteral("0"));
    transaction->Start();
    // Starts are counted. The first one sends its request and brings the level to 1, the second
    // only raises it to 2. The first Commit below takes it back to 1 without a request, and the
    // second reaches 0 and sends the commit.
    transaction->Start();
    EXPECT_TRUE(transaction->InTransaction());
    EXPECT_EQ(peer.Session->Transactions()->Count(), 1);
    // While it runs, the session lists the transaction under the server's ID, and the lookup gives
    // back the same object.
    EXPECT_EQ(peer.Session->Transactions()->GetByID(77).get(), transaction.get());
    transaction->Commit();
    EXPECT_TRUE(transaction->InTransaction());
    transaction->Commit();
    EXPECT_FALSE(transaction->InTransaction());
    EXPECT_EQ(peer.Session->Transactions()->Count(), 0);
    EXPECT_EQ(ids(0), (std::vector<int32_t>{RequestID::TransactionStart, RequestID::TransactionCommit}));
    // The start itself goes out with 0, because the ID is only known from its answer; the commit
    // is the first request to carry 77.
    EXPECT_EQ(peer.Seen()[0].TransactionID, 0);
    EXPECT_EQ(peer.Seen()[1].TransactionID, 77);
    // The ID stays with the object after the transaction has ended, which is what lets the next
    // start send it back.
    EXPECT_EQ(transaction->Name(), QStringLiteral("77"));

    // Started again, the id the first start received goes back; a statement in it carries it.
    transaction->Start();
    EXPECT_EQ(V2Int64(peer.Last().Params->Value(QStringLiteral("transactionId")), 0), 77);
    EXPECT_EQ(peer.Last().TransactionID, 77);
    transaction->ExecuteSQL({}, QStringLiteral("run"), std::vector<TParameterRec>{{QStringLiteral("P"), TVariant(1)}});
    EXPECT_EQ(peer.Last().RequestID, RequestID::QueryRunSQL);
    EXPECT_EQ(peer.Last().TransactionID, 77);
    EXPECT_EQ(V2Str(peer.Last().Params->Value(QStringLiteral("params"))).contains(u'P'), true);

    // A nested rollback sends nothing and turns the outermost commit into a rollback that raises.
    transaction->Start();
    // The start above brought the level from 1 to 2, and this call takes it back to 1. The
    // transaction is still open then, but it can no longer end in a commit.
    transaction->Rollback();
    const size_t before = peer.Seen().size();
    try {
        transaction->Commit();
        ADD_FAILURE() << "no error";
    } catch (const EClientError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()).trimmed(),
                  QStringLiteral("The transaction was rolled back by a nested Rollback"));
    }
    // The error is raised although the transaction has been ended properly: the rollback was sent,
    // the level is 0 and the session no longer lists it. A caller who catches the error must not
    // roll back again, as that would be an end without a start.
    EXPECT_EQ(ids(before), std::vector<int32_t>{RequestID::TransactionRollback});
    EXPECT_FALSE(transaction->InTransaction());
    EXPECT_EQ(peer.Session->Transactions()->Count(), 0);

    // An end without a start sends nothing and leaves the level at 0.
    const size_t idle = peer.Seen().size();
    // Both ways of ending are tried one after the other. The second also shows that the failed
    // first one did not push the level below 0.
    for (const bool commit : {true, false}) {
        try {
            commit ? transaction->Commit() : transaction->Rollback();
            ADD_FAILURE() << "no error";
        } catch (const EClientError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()).trimmed(),
                      commit ? QStringLiteral("Commit called without a matching Start")
                             : QStringLiteral("Rollback called without a matching Start"));
        }
    }
    EXPECT_EQ(peer.Seen().size(), idle);
    EXPECT_FALSE(transaction->InTransaction());
}

TEST(ClientWorkingStorages, OnlyWorkingStoragesPassAndTheFirstOtherIsNamedQuoted) {
    const TRef<TNamedStorage> working = MakeRef<TNamedStorage>(QStringLiteral("W1"), TStorageType(u'W'));
    // The type letters A and B appear in the error text as Archive and Backup, and W is the one
    // kind that passes.
    const TRef<TNamedStorage> archive = MakeRef<TNamedStorage>(QStringLiteral("S"), TStorageType(u'A'));
    const TRef<TNamedStorage> quoted = MakeRef<TNamedStorage>(QStringLiteral("O'Neil"), TStorageType(u'B'));
    EXPECT_NO_THROW(CheckWorkingStorages(QStringLiteral("Insert"), {working}));
    const auto error = [](const TStorageArray& AStorages) {
        try {
            CheckWorkingStorages(QStringLiteral("Insert"), AStorages);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what()).trimmed();
        }
        // Reached only when nothing was raised. The empty text then differs from the expected
        // message, so a missing error fails the comparison.
        return QString();
    };
    // Two of the three storages are of the wrong kind. The check goes in list order and stops at
    // the first of them, so S is named and O'Neil is not.
    EXPECT_EQ(error({working, archive, quoted}),
              QStringLiteral("'S' is Archive storage. 'Insert' operation can be performed only on working storage."));
    // The name is put in single quotes and a quote inside it is doubled, so O'Neil appears as
    // 'O''Neil'.
    EXPECT_EQ(error({quoted}),
              QStringLiteral("'O''Neil' is Backup storage. 'Insert' operation can be performed only on working storage."));
}

TEST_F(ClientRequestsTest, AnEmptyAttachmentIsAnEmptyTableWhereTheSizeIsCheckedAndALoadErrorWhereNot) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest&) {
        // Nothing is written to the stream, so the answer does have an attachment, but one of size
        // zero. That is a different case from an answer without any attachment.
        TMemoryStream empty;
        TLargeDataList data(false);
        data.Add(&empty, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
        ALink.Answer({}, &data);
    });
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const TRef<IData> checkedOut =
        peer.Session->DocumentCheckOut(nullptr, contact.get(), SRecord, QString(), QString(), QString());
    // An empty attachment gives a table without rows, while no attachment at all gives no table,
    // as the check out row of the first test expects. Callers have to check for the missing table
    // before they ask for its rows.
    ASSERT_TRUE(checkedOut);
    EXPECT_EQ(checkedOut->GetRecordsCount(), 0);
    EXPECT_EQ(peer.Session->RemarksRead(nullptr, contact.get(), nullptr, SRecord)->GetRecordsCount(), 0);
    // RecordRead hands its attachment to the loader without looking at the size, and the loader
    // cannot read a table from nothing. Only the fact of an error is checked, not its type or
    // text.
    EXPECT_ANY_THROW(peer.Session->RecordRead(nullptr, contact.get(), false, SRecord));
}
