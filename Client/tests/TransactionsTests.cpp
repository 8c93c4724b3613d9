// The client transaction's query and schema objects, the document members with their file lists and
// the file retrieve, against a fake server on loopback: what each request carries, what is refused
// before anything is sent, and what the members make of answers the real server never gives.
#include "Client/tests/ClientScriptedPeer.h"
#include "Client/tests/ClientFakeServer.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"
#include "Common/tests/TestFiles.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Data.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Query.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QTemporaryDir>

using namespace ClientTests;
using TestFiles::ReadFile;
using TestFiles::WriteFile;

namespace {

// Being neither 0 nor a small count, this id shows that a request took it from the
// TransactionStart answer. A transaction that was not started sends 0 instead.
const int64_t STransactionID = 77;

// Answers with the results and one attachment per stream, in order.
void AnswerWith(TFakeLink& ALink, const TResults& AResults, std::initializer_list<TMemoryStream*> AStreams) {
    // The list holds bare pointers to streams that are locals of the callers, and the list itself
    // ends with this function. Both have to live until Answer returns, so neither may be kept for
    // a later answer.
    TLargeDataList data(false);
    for (TMemoryStream* stream : AStreams)
        data.Add(stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
    ALink.Answer(AResults, &data);
}

// A table of one row, attached.
void AnswerOneRow(TFakeLink& ALink, const TResults& AResults = {}) {
    TMemoryStream stream;
    // One value makes one row. The "read" row of the first test counts that record, and its "read
    // many" row counts the single table.
    SaveTable(stream, {QStringLiteral("x")});
    AnswerWith(ALink, AResults, {&stream});
}

// A class whose user holds none of its rights.
class TRefusingDataClass : public TTestDataClass {
public:
    using TTestDataClass::TTestDataClass;
    // The second argument is ignored: the call throws whatever is passed and has no path that
    // returns a value. The right goes into the text, so a test can tell which right was asked for,
    // as in "No right 'c' on CONTACT".
    bool CheckRight(const QString& ARight, bool) override {
        throw Exception(QStringLiteral("No right '%1' on %2").arg(ARight, GetName()));
    }
};

// Turns a thrown exception into a text that can be compared in one expectation. A call that
// returns normally gives "(no error)", so a missing failure shows up as a mismatch instead of
// passing silently. Exceptions not derived from std::exception go through to the test.
QString ErrorOf(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const std::exception& e) {
        // The text is trimmed, so line ends or blanks around a message do not matter to the
        // comparison.
        return QString::fromUtf8(e.what()).trimmed();
    }
    return QStringLiteral("(no error)");
}

// GoogleTest builds a new fixture object for each test, so these references are not shared between
// tests. The data class here has no CheckRight of its own, unlike TRefusingDataClass, and the
// write tests rely on its letting them through to the storage check.
class ClientTransactionsTest : public ClientRequestsTest {
protected:
    const TRef<TTestDataClass> Contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    // The type letter decides whether a write is let through: 'W' passes and 'A' is refused. The
    // names S1 and S differ so that an error text or a sent storage list shows which of the two
    // was meant.
    const TRef<TNamedStorage> Working = MakeRef<TNamedStorage>(QStringLiteral("S1"), TStorageType(u'W'));
    const TRef<TNamedStorage> Archive = MakeRef<TNamedStorage>(QStringLiteral("S"), TStorageType(u'A'));
};

} // namespace

// Each row makes one call, which must add exactly one request to the peer's list. The rows' order
// is part of the test: the checks after the loop find requests by position, and the schema rows
// build on one another.
TEST_F(ClientTransactionsTest, EveryQueryAndSchemaOperationSendsItsParametersInOrderInItsTransaction) {
    // The schema has no class behind it, and the cast gives the null a definite pointer type. It
    // is built only to obtain a valid schema text.
    TSchema returned(static_cast<IDataClass*>(nullptr));
    returned.AddTable(QStringLiteral("CONTACT"))
        ->AddField(QStringLiteral("NAME"), TDataClassField::dtVarString, 100, 0, false, TVariant());
    // This one text serves three times: as the answer to the schema read, as what the schema must
    // save after reading, and as what the schema write must send.
    const QString returnedText = returned.SaveToString();
    // The handler reads returnedText by reference, so that text is declared before the peer and
    // outlives it.
    TScriptedPeer peer([&](TFakeLink& ALink, const TSocketRequest& ARequest) {
        switch (ARequest.rid()) {
        case RequestID::TransactionStart:
            return ALink.Answer({{"transactionId", TVariant(STransactionID)}});
        case RequestID::QuerySelect:
            return AnswerOneRow(ALink);
        case RequestID::QueryExists:
            return ALink.Answer({{"exists", TVariant(true)}});
        case RequestID::QuerySQLs:
            // Two inserts, one update and no delete cover a list of several, a list of one and an
            // empty list in a single answer.
            return ALink.Answer({{"sqls_select", TVariant(QStringLiteral("select 1"))},
                                 {"sqls_inserts", TVarUtils::StringArrayToVariantArray({"i1", "i2"})},
                                 {"sqls_updates", TVarUtils::StringArrayToVariantArray({"u1"})},
                                 {"sqls_deletes", TVarUtils::StringArrayToVariantArray({})}});
        case RequestID::DataClassSchemaRead:
            return ALink.Answer({{"SCHDATA", TVariant(returnedText)}});
        case RequestID::DataClassSchemaDDL:
            return ALink.Answer({{"SCHDATA", TVariant(QStringLiteral("create table CONTACT"))}});
        default:
            // Inserts, updates, deletes and the schema write end here: an empty answer is enough
            // for them, as they read nothing back.
            return ALink.Answer({});
        }
    });
    const TRef<ITransaction> transaction = peer.Session->AcquireTransaction();
    // Start sends the first request, which becomes seen[0]. The id in its answer has to appear in
    // all requests the rows make.
    transaction->Start();
    // A new query is built for each call, so no row depends on what an earlier operation left in
    // the query. It also lets the insert text be compared later with that of another query built
    // from the same parts.
    const auto query = [&] { return transaction->Query({Working}, Contact.get(), QString(), false); };
    // The three schema rows share this object. Read fills it, and Write and DDL then send what was
    // read, so moving the read row behind them would change their SCHDATA.
    const TRef<ISchema> schema = transaction->Schema(Working.get(), Contact.get());

    struct Row {
        const char* name;
        std::function<void()> call;
        int32_t requestID;
        // The expected parameter names in the order they are sent. The comparison is between whole
        // lists, so an extra, missing or swapped parameter fails.
        QStringList names;
    };
    // Row n, counted from 0, is request n + 1 in the peer's list, because the transaction's start
    // comes first. "statements" is row 3 and so seen[4]; "schema read" is row 7 and so seen[8]. A
    // row inserted here shifts the indexes used after the loop.
    const std::vector<Row> rows{
        {"read",
         [&] { EXPECT_EQ(query()->ReadData()->GetRecordsCount(), 1); },
         RequestID::QuerySelect,
         {"select", "storage", "selectMany"}},
        {"read many",
         [&] { EXPECT_EQ(query()->ReadDataMany().size(), 1u); },
         RequestID::QuerySelect,
         {"select", "storage", "selectMany"}},
        {"exists",
         [&] { EXPECT_TRUE(query()->Exists()); },
         RequestID::QueryExists,
         {"select", "storage", "selectMany"}},
        {"statements",
         [&] {
             const TSQLs sqls = query()->ReadSQLs();
             EXPECT_EQ(sqls.SelectSQL(), QStringLiteral("select 1"));
             EXPECT_EQ(sqls.InsertSQLs(), (QStringList{"i1", "i2"}));
             EXPECT_EQ(sqls.UpdateSQLs(), QStringList{"u1"});
             EXPECT_EQ(sqls.DeleteSQLs(), QStringList{});
         },
         RequestID::QuerySQLs,
         {"sqls", "storage", "shortSqls"}},
        {"insert", [&] { query()->InsertData(); }, RequestID::QueryInsert, {"insert", "storage"}},
        {"update", [&] { query()->UpdateData(); }, RequestID::QueryUpdate, {"update", "storage"}},
        {"delete", [&] { query()->DeleteData(); }, RequestID::QueryDelete, {"delete", "storage"}},
        {"schema read",
         [&] {
             schema->Read();
             // Saving must give back the very text that was read, which shows that Read loses
             // nothing of the table and its field.
             EXPECT_EQ(schema->SaveToString(), returnedText);
         },
         RequestID::DataClassSchemaRead,
         {"SCHSTORAGE", "SCHCLS"}},
        {"schema write",
         [&] { schema->Write(); },
         RequestID::DataClassSchemaWrite,
         {"SCHSTORAGE", "SCHCLS", "SCHDATA"}},
        {"schema DDL",
         [&] { EXPECT_EQ(schema->DDL(), QStringLiteral("create table CONTACT")); },
         RequestID::DataClassSchemaDDL,
         {"SCHSTORAGE", "SCHCLS", "SCHDATA"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = peer.Seen().size();
        row.call();
        const std::vector<TSeen> seen = peer.Seen();
        // Exactly one more request means no hidden round trip. It is an assertion because the rest
        // of the pass looks at the last entry, which would be an earlier row's request if nothing
        // had been sent.
        ASSERT_EQ(seen.size(), before + 1);
        const TSeen& last = seen.back();
        EXPECT_EQ(last.RequestID, row.requestID);
        EXPECT_EQ(last.TransactionID, STransactionID);
        EXPECT_EQ(last.Names, row.names);
        // The schema rows send their storage as SCHSTORAGE instead, which is checked after the
        // loop.
        if (last.Params->Exists(QStringLiteral("storage"))) {
            EXPECT_EQ(TVarUtils::VariantToStringArray(last.Params->Value(QStringLiteral("storage"))),
                      QStringList{QStringLiteral("S1")});
        }
    }
    const std::vector<TSeen> seen = peer.Seen();
    // The query goes as itself for reading and as its text for writing; the server reads both.
    EXPECT_TRUE(V2Str(seen[1].Params->Value(QStringLiteral("select"))).contains(QStringLiteral("CONTACT")));
    // The second argument of V2Bool is the opposite of the expected value here and in the next two
    // checks, so falling back on it would fail the test.
    EXPECT_FALSE(V2Bool(seen[1].Params->Value(QStringLiteral("selectMany")), true));
    EXPECT_TRUE(V2Bool(seen[2].Params->Value(QStringLiteral("selectMany")), false));
    EXPECT_TRUE(V2Bool(seen[4].Params->Value(QStringLiteral("shortSqls")), false));
    // The expected text comes from another query built by the same lambda, so the comparison holds
    // only while ToString depends on nothing but the query's parts.
    EXPECT_EQ(V2Str(seen[5].Params->Value(QStringLiteral("insert"))), query()->ToString());
    EXPECT_EQ(V2Str(seen[8].Params->Value(QStringLiteral("SCHSTORAGE"))), QStringLiteral("S1"));
    EXPECT_EQ(V2Str(seen[8].Params->Value(QStringLiteral("SCHCLS"))), QStringLiteral("CONTACT"));
    // The write sends what the read row loaded into the shared schema, unchanged.
    EXPECT_EQ(V2Str(seen[9].Params->Value(QStringLiteral("SCHDATA"))), returnedText);

    // The query without arguments has no storage and reads in the same transaction.
    const TRef<IQuery> bare = transaction->Query();
    bare->ReadData();
    EXPECT_EQ(peer.Last().TransactionID, STransactionID);
    EXPECT_EQ(TVarUtils::VariantToStringArray(peer.Last().Params->Value(QStringLiteral("storage"))),
              QStringList{});
}

// Only a select gets attachments here; all other requests get an answer with no results at all.
// That separates values with a default, such as "exists" and the DDL text, from the mandatory
// "sqls_select".
TEST_F(ClientTransactionsTest, AnswersTheServerNeverGivesAreReadAsTheirDefaultsOrRefused) {
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest& ARequest) {
        if (ARequest.rid() != RequestID::QuerySelect) return ALink.Answer({});
        // The second stream is never written to, so it goes out as an attachment of no bytes
        // between two real tables.
        TMemoryStream first, empty, third;
        SaveTable(first, {QStringLiteral("a"), QStringLiteral("b")});
        SaveTable(third, {QStringLiteral("c")});
        AnswerWith(ALink, {}, {&first, &empty, &third});
    });
    const TRef<ITransaction> transaction = peer.Session->AcquireTransaction();
    const TRef<IQuery> query = transaction->Query({Working}, QStringLiteral("CONTACT"), QString(), true);
    const TDataArray tables = query->ReadDataMany();
    // The tables are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0]->GetRecordsCount(), 2);
    // An attachment of no bytes becomes a table without records. It is neither an error nor
    // dropped, so the third table keeps its place.
    EXPECT_EQ(tables[1]->GetRecordsCount(), 0);
    EXPECT_EQ(tables[2]->GetRecordsCount(), 1);
    // Outside a started transaction the requests carry its id, 0.
    EXPECT_EQ(peer.Last().TransactionID, 0);
    // Without "exists" in the answer the result is false.
    EXPECT_FALSE(transaction->Query({Working}, QStringLiteral("CONTACT"), QString(), true)->Exists());
    EXPECT_EQ(ErrorOf([&] {
                  transaction->Query({Working}, QStringLiteral("CONTACT"), QString(), true)->ReadSQLs();
              }),
              QStringLiteral("Mandatory parameter sqls_select is missing"));
    // A DDL answer without its text is the empty text.
    EXPECT_EQ(transaction->Schema(Working.get(), Contact.get())->DDL(), QString());
    // A query and a schema keep their transaction: the caller may let go of it first.
    TRef<IQuery> kept;
    // Both references are declared outside the block so that they outlive the transaction
    // reference taken inside it.
    TRef<ISchema> schema;
    {
        const TRef<ITransaction> released = peer.Session->AcquireTransaction();
        kept = released->Query({Working}, QStringLiteral("CONTACT"), QString(), true);
        schema = released->Schema(Working.get(), Contact.get());
    }
    // The request still goes out and brings back all three tables, although the test gave up its
    // own reference to the transaction at the end of the block.
    EXPECT_EQ(kept->ReadDataMany().size(), 3u);
    EXPECT_EQ(schema->DDL(), QString());
}

// The three write operations are tried against two queries each: one that fails only for its
// storage, and one that fails for both its storage and the right. The second shows which check
// comes first.
TEST_F(ClientTransactionsTest,
       AWriteIsRefusedBeforeSendingOnAStorageThatIsNotWorkingAndForAMissingRightFirst) {
    TScriptedPeer peer;
    const TRef<ITransaction> transaction = peer.Session->AcquireTransaction();
    const TRef<TRefusingDataClass> refusing = MakeRef<TRefusingDataClass>(QStringLiteral("CONTACT"));
    struct Row {
        const char* operation;
        // The letter that the operation passes to CheckRight: "c" for insert, "w" for update and
        // "d" for delete.
        const char* right;
        std::function<void(IQuery*)> call;
    };
    const std::vector<Row> rows{
        {"Insert", "c", [](IQuery* AQuery) { AQuery->InsertData(); }},
        {"Update", "w", [](IQuery* AQuery) { AQuery->UpdateData(); }},
        {"Delete", "d", [](IQuery* AQuery) { AQuery->DeleteData(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // The working storage comes first in the list, so the refusal shows that one archive
        // storage among several is enough and that the check does not stop at the first.
        const TRef<IQuery> onArchive = transaction->Query({Working, Archive}, Contact.get(), QString(), true);
        EXPECT_EQ(
            ErrorOf([&] { row.call(onArchive.get()); }),
            QStringLiteral("'S' is Archive storage. '%1' operation can be performed only on working storage.")
                .arg(QLatin1String(row.operation)));
        // This query breaks both rules at once. The error is about the right, so the right is
        // checked before the storages.
        const TRef<IQuery> refused = transaction->Query({Archive}, refusing.get(), QString(), true);
        EXPECT_EQ(ErrorOf([&] { row.call(refused.get()); }),
                  QStringLiteral("No right '%1' on CONTACT").arg(QLatin1String(row.right)));
    }
    // Six refused writes and an acquired transaction have sent nothing. Acquiring alone makes no
    // request; that takes Start or an operation.
    EXPECT_TRUE(peer.Seen().empty());
    // A query over a table has no root class to ask: only the storages are checked.
    const TRef<IQuery> table = transaction->Query({Working}, QStringLiteral("CONTACT"), QString(), true);
    table->InsertData();
    EXPECT_EQ(peer.Last().RequestID, RequestID::QueryInsert);
}

namespace {

// A file list of items with these actions, paths and attachment indexes.
struct TItem {
    const char* action;
    QString path;
    // The number of the attachment that holds the file's bytes. The tests start with -1 where none
    // is assigned yet, and with 5 where they want to see that a value is left alone.
    int32_t index;
};

// Names follow from the position, so item 0 is "F0" with "file0.txt", and the remaining fields are
// fixed. Lists with the same items therefore give the same text, which lets a test compare lists
// through ToString.
TRef<TFileTransfer> FileList(const std::vector<TItem>& AItems) {
    TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
    for (size_t i = 0; i < AItems.size(); ++i) {
        TFileTransferItem* item =
            files->AddFile(QStringLiteral("F%1").arg(i), QStringLiteral("file%1.txt").arg(i), QString(),
                           QString(), NoDate, NoDate, QString(), 0, 1, QLatin1String(AItems[i].action),
                           AItems[i].path, {}, QString(), QString());
        // The index is set on the item that AddFile returned, which is the one held in the list.
        item->largeDataIndex = AItems[i].index;
    }
    return files;
}

// Collects the attachment indexes in list order, so that one comparison covers the whole list,
// untouched items included.
std::vector<int32_t> Indexes(IFileTransfer* AFiles) {
    std::vector<int32_t> indexes;
    indexes.reserve(size_t(AFiles->Count()));
    for (int32_t i = 0; i < AFiles->Count(); ++i)
        indexes.push_back(AFiles->Get(i)->largeDataIndex);
    return indexes;
}

// A fake server that keeps the bytes of every attachment of each request and answers document
// writes with the list it is given, or without "files" when that is empty.
struct TDocumentPeer {
    // The handler holds this object's address, so the object must stay where it was built. The
    // mutex member already rules out copying and moving.
    explicit TDocumentPeer(QString AReturned)
        : Returned(std::move(AReturned)), Peer([this](TFakeLink& ALink, const TSocketRequest& ARequest) {
              QList<QByteArray> attachments;
              auto& request = const_cast<TSocketRequest&>(ARequest);
              for (TLargeData* entry : *request.GetData()) {
                  TStream* stream = entry->GetStream();
                  // The stream is rewound and read in full, whatever its position. An attachment
                  // of no bytes still adds an empty entry, so the number of entries equals the
                  // number of attachments.
                  stream->SetPosition(0);
                  QByteArray bytes(qsizetype(stream->Size()), Qt::Uninitialized);
                  stream->Read(bytes.data(), bytes.size());
                  attachments << bytes;
              }
              QString returned;
              {
                  // The lock covers only the exchange of the shared fields. The answer is sent
                  // afterwards from the local copy, so a test asking for the attachments does not
                  // wait for the sending.
                  const std::lock_guard guard(Lock);
                  // The list is replaced, not extended: after a request without attachments it is
                  // empty, which the edit test relies on.
                  Attachments = attachments;
                  returned = Returned;
              }
              if (returned.isEmpty()) return ALink.Answer({});
              ALink.Answer({{"files", TVariant(returned)}});
          }) {}
    QList<QByteArray> LastAttachments() {
        const std::lock_guard guard(Lock);
        // The returned copy is made while the lock is still held, so a request arriving later
        // cannot change what the test looks at.
        return Attachments;
    }
    void SetReturned(const QString& AText) {
        const std::lock_guard guard(Lock);
        Returned = AText;
    }

    // Guards Returned and Attachments, which both the handler and the test's own calls use.
    std::mutex Lock;
    QString Returned;
    QList<QByteArray> Attachments;
    // Declared last so that the lock and the fields exist before the handler can run and are
    // destroyed only after the peer is gone.
    TScriptedPeer Peer;
};

} // namespace

TEST_F(ClientTransactionsTest,
       OnlyInsertedAndUpdatedFilesWithAPathAreAttachedAndTheListComesBackAsTheServerSaysIt) {
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a.txt"));
    const QString b = folder.filePath(QStringLiteral("b.txt"));
    const QString c = folder.filePath(QStringLiteral("c.txt"));
    WriteFile(a, "first");
    WriteFile(b, "second");
    WriteFile(c, "third");
    // The answer differs from the list sent below in its number of items and in having no paths,
    // so equality with it later can only come from replacing the caller's list.
    const QString returned = FileList({{"insert", QString(), 0}, {"update", QString(), 1}})->ToString();
    TDocumentPeer server(returned);
    TClientSession& session = *server.Peer.Session;
    const TRef<TParameters> fields = MakeRef<TParameters>();

    // All three files exist, so the second is skipped for its "delete" action and not for want of
    // a file. Attachments are numbered as they are added: "insert" gets 0, "delete" keeps its 5,
    // and "update" gets 1, not 2.
    const TRef<TFileTransfer> files = FileList({{"insert", a, -1}, {"delete", b, 5}, {"update", c, -1}});
    session.DocumentAdd(nullptr, Contact.get(), SRecord, fields.get(), files.get(), true, nullptr);
    EXPECT_EQ(server.Peer.Last().Names, (QStringList{"CLS", "ID", "CHECKIN", "fields", "files"}));
    EXPECT_EQ(server.LastAttachments(), (QList<QByteArray>{"first", "third"}));
    // What went out: the first item on attachment 0, the third on 1, the second as it was.
    TFileTransfer sent;
    sent.FromString(V2Str(server.Peer.Last().Params->Value(QStringLiteral("files"))));
    EXPECT_EQ(Indexes(&sent), (std::vector<int32_t>{0, 5, 1}));
    // What the caller holds now: the server's list.
    EXPECT_EQ(files->ToString(), returned);

    // An action in another case and an empty path attach nothing.
    const TRef<TFileTransfer> skipped = FileList({{"Insert", a, -1}, {"insert", QString(), -1}});
    session.DocumentEdit(nullptr, Contact.get(), SRecord, QStringLiteral("V1"), fields.get(), skipped.get(),
                         false, true, nullptr);
    EXPECT_EQ(server.Peer.Last().Names,
              (QStringList{"CLS", "ID", "fields", "VER", "files", "CHECKIN", "unlock"}));
    // Actions are compared by exact case: "Insert" names an existing file and is still not
    // attached.
    EXPECT_TRUE(server.LastAttachments().isEmpty());
    sent.FromString(V2Str(server.Peer.Last().Params->Value(QStringLiteral("files"))));
    EXPECT_EQ(Indexes(&sent), (std::vector<int32_t>{-1, -1}));

    // No list: no "files" goes out and none is read back.
    server.SetReturned(QString());
    // With a change log passed, "changedFields" becomes the last parameter of both requests. The
    // calls above pass null and do not send it.
    const TRef<TLogAttributes> changes = MakeRef<TLogAttributes>();
    session.DocumentAdd(nullptr, Contact.get(), SRecord, fields.get(), nullptr, false, changes.get());
    EXPECT_EQ(server.Peer.Last().Names, (QStringList{"CLS", "ID", "CHECKIN", "fields", "changedFields"}));
    session.DocumentEdit(nullptr, Contact.get(), SRecord, QStringLiteral("V1"), fields.get(), nullptr, true,
                         false, changes.get());
    EXPECT_EQ(server.Peer.Last().Names,
              (QStringList{"CLS", "ID", "fields", "VER", "CHECKIN", "unlock", "changedFields"}));

    // A list sent and none back: the member fails, the list keeps the indexes it was given.
    const TRef<TFileTransfer> unanswered = FileList({{"insert", a, -1}, {"delete", b, 5}, {"update", c, -1}});
    // The fake server still answers without "files", as set above. That was accepted when no list
    // was sent and is an error now that one is.
    for (const bool add : {true, false}) {
        SCOPED_TRACE(add ? "add" : "edit");
        EXPECT_EQ(ErrorOf([&] {
                      add ? session.DocumentAdd(nullptr, Contact.get(), SRecord, fields.get(),
                                                unanswered.get(), true, nullptr)
                          : session.DocumentEdit(nullptr, Contact.get(), SRecord, QStringLiteral("V1"),
                                                 fields.get(), unanswered.get(), false, false, nullptr);
                  }),
                  QStringLiteral("Mandatory parameter files is missing"));
        // The indexes are assigned while the request is being built, so they remain after the
        // failure. The edit starts from 0, 5, 1 instead of -1, 5, -1 and arrives at the same
        // numbers.
        EXPECT_EQ(Indexes(unanswered.get()), (std::vector<int32_t>{0, 5, 1}));
    }
}

TEST_F(ClientTransactionsTest, AFileThatCannotBeReadFailsTheWriteBeforeTheServerSeesIt) {
    TDocumentPeer server(QStringLiteral("[]"));
    TClientSession& session = *server.Peer.Session;
    const TRef<TParameters> fields = MakeRef<TParameters>();
    QTemporaryDir folder;
    // The folder exists but the file was never created, so the failure comes from opening it.
    const TRef<TFileTransfer> files =
        FileList({{"insert", folder.filePath(QStringLiteral("missing.txt")), -1}});
    // Any error will do: the wording for a missing file is left open, and only the absence of an
    // error fails.
    EXPECT_NE(ErrorOf([&] {
                  session.DocumentAdd(nullptr, Contact.get(), SRecord, fields.get(), files.get(), true,
                                      nullptr);
              }),
              QStringLiteral("(no error)"));
    EXPECT_TRUE(server.Peer.Seen().empty());
    // The connection is as it was: the next request goes through.
    session.DocumentAdd(nullptr, Contact.get(), SRecord, fields.get(), nullptr, true, nullptr);
    // The one request is the second add, so nothing of the failed one reached the server late.
    EXPECT_EQ(server.Peer.Seen().size(), 1u);
}

// Each row retrieves into folders that do not exist yet, with an old extension and old flags in
// the output variables. The last part then points at an existing file and gets an answer without
// an attachment.
TEST_F(ClientTransactionsTest,
       ARetrievedFileIsWrittenWholeIntoItsFolderAndAnAnswerWithoutOneLeavesTheTargetAlone) {
    // 16 bytes repeated 200000 times make 3,200,000 bytes, so that a large file is retrieved
    // besides the small and the empty one.
    const QByteArray large = QByteArray("0123456789abcdef").repeated(200000);
    struct Row {
        const char* name;
        QByteArray bytes;
        TResults results;
        bool attached;
        QString extension;
        int flags;
    };
    // The flags 0x10A keep only their low byte: 0x10A is 266, less 256 is 10, or 0x0A. The rows
    // without EXT and FLAG expect an empty extension and 0, not the values the variables held
    // before.
    const std::vector<Row> rows{
        {"no extension, no flags", "small file", {}, true, QString(), 0},
        {"extension and flags, the low byte taken",
         large,
         {{"EXT", TVariant(QStringLiteral("pdf"))}, {"FLAG", TVariant(0x10A)}},
         true,
         QStringLiteral("pdf"),
         0x0A},
        {"an empty file", QByteArray(), {}, true, QString(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedPeer peer([&](TFakeLink& ALink, const TSocketRequest&) {
            TMemoryStream stream;
            stream.WriteBuffer(row.bytes.constData(), row.bytes.size());
            // Writing leaves the position behind the last byte, so the stream is set back to its
            // start before it is attached.
            stream.SetPosition(0);
            AnswerWith(ALink, row.results, {&stream});
        });
        QTemporaryDir folder;
        // Neither "missing" nor "deeper" exists, so the retrieve has to create both folders before
        // it can write the file.
        QString target = folder.filePath(QStringLiteral("missing/deeper/file.bin"));
        QString extension = QStringLiteral("old");
        // All eight low bits are set beforehand, so a flag that the call fails to clear would show
        // in the comparison.
        TDocumentFileFlags flags = TDocumentFileFlags::fromInt(0xFF);
        peer.Session->FileRetrieve(nullptr, Contact.get(), nullptr, QStringLiteral("A1"), target, false,
                                   extension, true, flags);
        EXPECT_EQ(peer.Last().RequestID, RequestID::DocumentFile);
        // The storage is null in this call, so no STORAGE is sent; the call further down passes
        // one and expects it after CLS.
        EXPECT_EQ(peer.Last().Names, (QStringList{"CLS", "ARCHID", "GETEXT", "GETFLAGS"}));
        EXPECT_EQ(ReadFile(target), row.bytes);
        EXPECT_EQ(extension, row.extension);
        EXPECT_EQ(flags.toInt(), row.flags);
        // Nothing beside the file is left in its folder.
        EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files),
                  QStringList{QStringLiteral("file.bin")});
    }

    // No attachment: the target keeps its old bytes, and the error names the archive id.
    TScriptedPeer peer([](TFakeLink& ALink, const TSocketRequest&) {
        ALink.Answer({{"EXT", TVariant(QStringLiteral("txt"))}});
    });
    QTemporaryDir folder;
    QString target = folder.filePath(QStringLiteral("kept.bin"));
    WriteFile(target, "old bytes");
    const TRef<TNamedStorage> storage = MakeRef<TNamedStorage>(QStringLiteral("S1"));
    QString extension;
    TDocumentFileFlags flags;
    // The answer is complete except for the file: it has an extension. So the missing attachment
    // alone is the reason for the error.
    EXPECT_EQ(ErrorOf([&] {
                  peer.Session->FileRetrieve(nullptr, Contact.get(), storage.get(), QStringLiteral("A7"),
                                             target, true, extension, true, flags);
              }),
              QStringLiteral("The server sent no file for archive id A7"));
    EXPECT_EQ(peer.Last().Names, (QStringList{"CLS", "STORAGE", "ARCHID", "GETEXT", "GETFLAGS"}));
    EXPECT_EQ(ReadFile(target), QByteArray("old bytes"));
    // The failed retrieve has neither emptied the old file nor left a second one beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.bin")});
}
