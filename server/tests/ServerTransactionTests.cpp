// The server transaction over fake storages, each its own copy of the fake library with its own
// journal: identifiers, nesting and registration, the two commit phases with their failures, the
// automatic transactions of single operations, and the reads, writes and schema calls of query and
// schema objects.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SessionTestSupport.h"
#include "Common/tests/TestProcess.h"

#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.h"

#include <QCoreApplication>

#include <thread>

namespace {

const QString SDialect = QStringLiteral("Syntax=1\nQuote=\"\n");

class ServerTransactionTest : public ::testing::Test {
protected:
    TDriverFolder Folder;
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TTestSession> Session{new TTestSession(Server.get())};

    void SetUp() override { Server->Storages = Storages.get(); }

    // A storage named after its own copy of the fake, which the script drives.
    TRef<IStorage> AddStorage(const QString& name, const QString& script = QString(),
                              TStorageType type = TStorageType(u'W')) {
        Folder.Install(QUORVANE_FAKE_DRIVER, name, SDialect + script);
        TRef<IServerDataStorage> data = Storages->DataStorages().Add();
        data->SetDriver(name);
        data->SetName(name);
        data->SetHostName(QStringLiteral("db.host"));
        data->SetLicenseCount(3);
        TRef<IStorage> storage = Storages->Add();
        auto* record = static_cast<TStorage*>(storage->_obj());
        record->SetID(name);
        record->SetName(name);
        record->SetType(type);
        record->SetDataStorage(data.get());
        return storage;
    }
    // The names of the calls the storage's library got since the last look.
    QStringList Calls(const QString& name) {
        QStringList calls;
        for (const QString& line : Folder.TakeJournal(name))
            calls.append(line.section(u' ', 0, 0));
        return calls;
    }
    static QString Message(const std::function<void()>& run) {
        try {
            run();
        } catch (const Exception& e) {
            return e.Message();
        }
        ADD_FAILURE() << "nothing was raised";
        return {};
    }
    static void Touch(TServerTransaction& transaction, const TStorageArray& storages) {
        transaction.ExecuteSQL(storages, QStringLiteral("update T set A = 1"), nullptr);
    }
};

const QString SFreshIDTest = QStringLiteral("ServerTransactionTest.IdentifiersStartAtTwoInAFreshProcess");

} // namespace

TEST_F(ServerTransactionTest, IdentifiersStartAtTwoInAFreshProcess) {
    // Only the process's first transactions show the counter's start: run alone when others came first.
    if (TServerTransaction::LastID() != 1) {
        const TToolResult run = RunTool(QCoreApplication::applicationFilePath().isEmpty()
                                            ? QStringLiteral("/proc/self/exe")
                                            : QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--gtest_filter=") + SFreshIDTest});
        EXPECT_TRUE(run.Succeeded()) << run.Output.constData();
        return;
    }
    TRef<TServerTransaction> first = Session->NewTransaction();
    TRef<TTestSession> other(new TTestSession(Server.get(), 2));
    TRef<TServerTransaction> second = other->NewTransaction();
    EXPECT_EQ(first->ID(), 0);
    first->Start();
    second->Start();
    EXPECT_EQ(first->ID(), 2);
    EXPECT_EQ(first->Name(), QStringLiteral("2"));
    EXPECT_EQ(second->ID(), 3);
    first->Rollback();
    second->Rollback();
}

TEST_F(ServerTransactionTest, NestingRegistrationAndRestart) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"));
    TRef<TServerTransaction> t = Session->NewTransaction();

    // An explicit transaction that touches nothing reaches no library and leaves the list at its end.
    t->Start();
    EXPECT_EQ(Session->List().Count(), 1);
    t->Commit();
    EXPECT_EQ(Session->List().Count(), 0);
    EXPECT_TRUE(Calls(QStringLiteral("A")).isEmpty());

    t->Start();
    const int64_t first = t->ID();
    t->Start();
    Touch(*t, {a});
    t->Commit();
    EXPECT_EQ(t->Level(), 1);
    EXPECT_TRUE(t->InTransaction());
    EXPECT_FALSE(Calls(QStringLiteral("A")).contains(QStringLiteral("CommitTransactionPhase2")));
    EXPECT_TRUE(Session->List().GetByID(first));
    t->Commit();
    EXPECT_EQ(Calls(QStringLiteral("A")), QStringList{QStringLiteral("CommitTransactionPhase2")} +
                                              QStringList{QStringLiteral("FreeTransaction")});
    EXPECT_FALSE(Session->List().GetByID(first));

    t->Start();
    EXPECT_NE(t->ID(), first);
    EXPECT_FALSE(Session->List().GetByID(first));
    EXPECT_EQ(Session->List().GetByID(t->ID()).get(), static_cast<ITransaction*>(t.get()));
    EXPECT_FALSE(Session->List().GetByID(0));
    TRef<TServerTransaction> stranger = Session->NewTransaction();
    Session->List().Remove(stranger.get());
    EXPECT_EQ(Session->List().Count(), 1);
    t->Rollback();
    t->Rollback();
    EXPECT_EQ(t->Level(), 0);
    EXPECT_EQ(Session->List().Count(), 0);
}

TEST_F(ServerTransactionTest, OneStorageCommitsOnTheCallingThreadWithoutPhaseOne) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"), QStringLiteral("JournalThread=1\n"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    t->Start();
    Touch(*t, {a});
    Folder.TakeJournal(QStringLiteral("A"));
    t->Commit();
    const QStringList lines = Folder.TakeJournal(QStringLiteral("A"));
    const QString here = QString::number(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    EXPECT_EQ(lines.filter(QStringLiteral("CommitTransactionPhase1")).size(), 0);
    ASSERT_EQ(lines.filter(QStringLiteral("CommitTransactionPhase2")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("CommitTransactionPhase2"))[0],
              QStringLiteral("CommitTransactionPhase2 thread=") + here);

    // The driver's own error passes whole.
    const TRef<IStorage> b = AddStorage(QStringLiteral("B"), QStringLiteral("Phase2Error=disk full\n"));
    t->Start();
    Touch(*t, {b});
    const EServerError error = ServerErrorOf([&] { t->Commit(); });
    EXPECT_EQ(error.Message(), QStringLiteral("disk full"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.CommitTransactionPhase2"));
    EXPECT_FALSE(t->InTransaction());
}

TEST_F(ServerTransactionTest, PhaseOneFailureCommitsNothingAndTheRollbackReachesAll) {
    const TStorageArray storages{AddStorage(QStringLiteral("A")),
                                 AddStorage(QStringLiteral("B"), QStringLiteral("Phase1Error=B refused\n")),
                                 AddStorage(QStringLiteral("C"))};
    TRef<TServerTransaction> t = Session->NewTransaction();
    t->Start();
    Touch(*t, storages);
    for (const char* name : {"A", "B", "C"})
        Folder.TakeJournal(QLatin1String(name));

    EXPECT_EQ(Message([&] { t->Commit(); }), QStringLiteral("B refused\r\n"));
    for (const char* name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Calls(QLatin1String(name)), QStringList{QStringLiteral("CommitTransactionPhase1")});
    }
    EXPECT_EQ(t->Level(), 1);
    EXPECT_EQ(t->StoragesInTransaction().size(), 3u);
    EXPECT_EQ(Session->List().Count(), 1);

    t->Rollback();
    for (const char* name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Calls(QLatin1String(name)).contains(QStringLiteral("RollbackTransaction")));
    }
    EXPECT_EQ(Session->List().Count(), 0);
}

TEST_F(ServerTransactionTest, PhaseTwoFailuresAreJoinedAndTheRestCommits) {
    const TStorageArray storages{AddStorage(QStringLiteral("A"), QStringLiteral("Phase2Error=A lost\n")),
                                 AddStorage(QStringLiteral("B"), QStringLiteral("Phase2Error=B lost\n")),
                                 AddStorage(QStringLiteral("C"))};
    TRef<TServerTransaction> t = Session->NewTransaction();
    t->Start();
    Touch(*t, storages);
    EXPECT_EQ(Message([&] { t->Commit(); }), QStringLiteral("A lost\r\nB lost\r\n"));
    EXPECT_TRUE(Calls(QStringLiteral("C")).contains(QStringLiteral("CommitTransactionPhase2")));
    EXPECT_FALSE(t->InTransaction());
    EXPECT_TRUE(t->StoragesInTransaction().empty());
    EXPECT_EQ(Session->List().Count(), 0);
}

TEST_F(ServerTransactionTest, AnAutomaticOperationLeavesALaterExplicitTransactionAlone) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    Touch(*t, {a});
    EXPECT_TRUE(Calls(QStringLiteral("A")).contains(QStringLiteral("CommitTransactionPhase2")));
    EXPECT_FALSE(t->AutoStarted());

    t->Start();
    EXPECT_EQ(Session->List().GetByID(t->ID()).get(), static_cast<ITransaction*>(t.get()));
    Touch(*t, {a});
    Touch(*t, {a});
    EXPECT_FALSE(Calls(QStringLiteral("A")).contains(QStringLiteral("CommitTransactionPhase2")));
    t->Rollback();
    EXPECT_EQ(Calls(QStringLiteral("A")),
              QStringList({QStringLiteral("RollbackTransaction"), QStringLiteral("FreeTransaction")}));
    EXPECT_EQ(Session->List().Count(), 0);
}

TEST_F(ServerTransactionTest, OnlyAReadThatEndsItsOwnTransactionStartsReadOnly) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"), QStringLiteral("Columns=ID\nRow=i32:1\n"));
    const TRef<IStorage> archive = AddStorage(QStringLiteral("R"), QStringLiteral("Columns=ID\nRow=i32:2\n"),
                                              TStorageType(u'A'));
    TRef<TServerTransaction> t = Session->NewTransaction();
    const auto starts = [&](const QString& storage) {
        QStringList found;
        for (const QString& call : Calls(storage))
            if (call.startsWith(QLatin1String("Start"))) found.append(call);
        return found;
    };
    const QStringList readOnly{QStringLiteral("StartReadOnlyTransaction")};
    const QStringList readWrite{QStringLiteral("StartTransaction")};

    ASSERT_TRUE(t->Query({a}, QStringLiteral("T"), QString(), false)->ReadData());
    EXPECT_EQ(starts(QStringLiteral("A")), readOnly);
    EXPECT_EQ(t->Query({a, archive}, QStringLiteral("T"), QString(), false)->ReadDataMany().size(), 2u);
    EXPECT_EQ(starts(QStringLiteral("A")), readOnly);
    EXPECT_EQ(starts(QStringLiteral("R")), readOnly);
    EXPECT_TRUE(t->Query({a}, QStringLiteral("T"), QString(), false)->Exists());
    EXPECT_EQ(starts(QStringLiteral("A")), readOnly);

    // A custom class's own select text may call anything: it starts read-write.
    const TRef<IQuery> own = t->Query({a}, QStringLiteral("T"), QString(), false);
    auto* ownQuery = dynamic_cast<TQuery*>(own.get());
    ASSERT_NE(ownQuery, nullptr);
    ownQuery->Sql()->SetSelect(QStringLiteral("select * from T_PROC"));
    ASSERT_TRUE(own->ReadData());
    EXPECT_EQ(starts(QStringLiteral("A")), readWrite);

    // Writes and statements keep their read-write start.
    Touch(*t, {a});
    EXPECT_EQ(starts(QStringLiteral("A")), readWrite);
    const TRef<IQuery> insert = t->Query({a}, QStringLiteral("T"), QString(), false);
    auto* query = dynamic_cast<TQuery*>(insert.get());
    ASSERT_NE(query, nullptr);
    query->TableList()->GetOrAdd(QStringLiteral("T"), QString())->AddValue(QStringLiteral("ID"), 3, false);
    insert->InsertData();
    EXPECT_EQ(starts(QStringLiteral("A")), readWrite);

    // A read inside a transaction that a write may follow starts as the transaction does.
    t->Start();
    ASSERT_TRUE(t->Query({a}, QStringLiteral("T"), QString(), false)->ReadData());
    Touch(*t, {a});
    t->Commit();
    EXPECT_EQ(starts(QStringLiteral("A")), readWrite);
}

TEST_F(ServerTransactionTest, AnOperationOnAnOpenTransactionReusesItsStoragesAndNeverEndsIt) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"));
    const TRef<IStorage> b = AddStorage(QStringLiteral("B"), QStringLiteral("SQLError=no table\n"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    t->Start();
    t->TransactionAutoStart({a, b});
    const TServerTransaction::TDriverTransactions before = t->GetStorageTransactions({a, b});
    t->TransactionAutoStart({b});
    const TServerTransaction::TDriverTransactions after = t->GetStorageTransactions({b});
    EXPECT_EQ(after[0].get(), before[1].get());
    EXPECT_EQ(t->StoragesInTransaction().size(), 2u);

    EXPECT_FALSE(Message([&] { Touch(*t, {b}); }).isEmpty());
    EXPECT_TRUE(t->InTransaction());
    EXPECT_FALSE(Calls(QStringLiteral("B")).contains(QStringLiteral("RollbackTransaction")));
    t->Rollback();
}

TEST_F(ServerTransactionTest, ReadsMergeRowsAndManyReadsTakeTheFirstAndTheArchives) {
    const QString columns = QStringLiteral("Columns=ID,NAME\n");
    const TRef<IStorage> a = AddStorage(
        QStringLiteral("A"), columns + QStringLiteral("Row=i32:1|s:a1\nRow=i32:2|s:a2\nRow=i32:3|s:a3\n"));
    const TRef<IStorage> b =
        AddStorage(QStringLiteral("B"), columns + QStringLiteral("Row=i32:4|s:b1\nRow=i32:5|s:b2\n"));
    const TRef<IStorage> empty = AddStorage(QStringLiteral("E"), QString());
    const TRef<IStorage> archive =
        AddStorage(QStringLiteral("R"), columns + QStringLiteral("Row=i32:9|s:r1\n"), TStorageType(u'A'));
    const TRef<IStorage> none = AddStorage(QStringLiteral("N"), columns, TStorageType(u'W'));
    TRef<TServerTransaction> t = Session->NewTransaction();

    const TRef<IData> merged = t->Query({a, b}, QStringLiteral("T"), QString(), false)->ReadData();
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->GetRecordsCount(), 5);
    QStringList names;
    for (int32_t r = 0; r < 5; ++r)
        names.append(V2Str(merged->GetValue(r, 1)));
    EXPECT_EQ(names.join(u','), QStringLiteral("a1,a2,a3,b1,b2"));
    EXPECT_FALSE(t->InTransaction());

    const TRef<IData> second = t->Query({empty, b}, QStringLiteral("T"), QString(), false)->ReadData();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetRecordsCount(), 2);

    Calls(QStringLiteral("B"));
    const TDataArray many = t->Query({a, b, archive}, QStringLiteral("T"), QString(), false)->ReadDataMany();
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0]->GetSource(), QStringLiteral("A"));
    EXPECT_EQ(many[1]->GetSource(), QStringLiteral("R"));
    EXPECT_TRUE(Calls(QStringLiteral("B")).isEmpty());

    EXPECT_TRUE(t->Query({a, archive}, QStringLiteral("T"), QString(), false)->Exists());
    EXPECT_FALSE(t->Query({none, archive}, QStringLiteral("T"), QString(), false)->Exists());
}

TEST_F(ServerTransactionTest, DirectStatementsTakeTheRecordsInOrderAndNameTheirSource) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"), QStringLiteral("Columns=X\nRow=i32:1\n"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    const TRef<IData> rows = t->ExecuteSQL(
        {a}, QStringLiteral("select X from T where A = :P1 and B = :P0"),
        std::vector<TParameterRec>{{QStringLiteral("P1"), 7}, {QStringLiteral("P0"), QStringLiteral("b")}});
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetSource(), QStringLiteral("A"));
    const QStringList executed = Folder.TakeJournal(QStringLiteral("A")).filter(QStringLiteral("ExecuteSQL"));
    ASSERT_EQ(executed.size(), 1);
    EXPECT_TRUE(executed[0].endsWith(QStringLiteral("count=2 P1/0=i32:7 P0/0=s:b")))
        << executed[0].toStdString();
}

TEST_F(ServerTransactionTest, FailuresOfAutomaticOperationsRollEveryStorageBack) {
    const TRef<IStorage> a = AddStorage(QStringLiteral("A"));
    const TRef<IStorage> b = AddStorage(QStringLiteral("B"), QStringLiteral("SQLError=locked\n"));
    TRef<TServerTransaction> t = Session->NewTransaction();

    // A statement that cannot be built: no storage ran anything, both rolled back.
    TRef<IQuery> bad = t->Query({a, b}, QStringLiteral("T; drop table X"), QString(), false);
    EXPECT_TRUE(Message([&] { bad->ReadData(); }).contains(QStringLiteral("Invalid identifier")));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        const QStringList calls = Calls(QLatin1String(name));
        EXPECT_FALSE(calls.contains(QStringLiteral("ExecuteSQL")));
        EXPECT_TRUE(calls.contains(QStringLiteral("RollbackTransaction")));
    }
    EXPECT_FALSE(t->InTransaction());

    // One storage fails: the other ran its statement, both rolled back, the message joined.
    EXPECT_EQ(Message([&] { Touch(*t, {a, b}); }).endsWith(QStringLiteral("locked\r\n")), true);
    const QStringList calls = Calls(QStringLiteral("A"));
    EXPECT_TRUE(calls.contains(QStringLiteral("ExecuteSQL")));
    EXPECT_TRUE(calls.contains(QStringLiteral("RollbackTransaction")));
    EXPECT_FALSE(calls.contains(QStringLiteral("CommitTransactionPhase2")));
    EXPECT_TRUE(Calls(QStringLiteral("B")).contains(QStringLiteral("RollbackTransaction")));
    EXPECT_FALSE(t->InTransaction());
}

TEST_F(ServerTransactionTest, SchemaWriteRunsEachListOnADriverTransactionOfItsOwn) {
    const TRef<IStorage> a =
        AddStorage(QStringLiteral("A"),
                   QStringLiteral("Table.Create=CREATE TABLE ${TABLE}\nTable.Drop=DROP TABLE ${TABLE}\n"
                                  "Table.AddColumn=ALTER TABLE ${TABLE} ADD ${COLUMN}\n"
                                  "Table.DropColumn=ALTER TABLE ${TABLE} DROP ${COLUMN}\n"
                                  "Types.Integer=INTEGER\n"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    TRef<ISchema> schema = t->Schema(a.get(), nullptr);
    schema->AddCreateTable(QStringLiteral("C"))
        ->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    schema->AddAlterTable(QStringLiteral("L"))
        ->AddField(QStringLiteral("Q"), dtInteger, 0, 0, false, TVariant());
    Calls(QStringLiteral("A"));
    schema->Write();

    // One block of calls per driver transaction: drop, delete, create, alter.
    std::vector<QStringList> blocks;
    for (const QString& line : Folder.TakeJournal(QStringLiteral("A"))) {
        if (line == QStringLiteral("CreateTransaction"))
            blocks.emplace_back();
        else if (!blocks.empty() && line.startsWith(QStringLiteral("ExecuteDDL")))
            blocks.back().append(line);
    }
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(blocks[0].isEmpty());
    EXPECT_TRUE(blocks[1].isEmpty());
    ASSERT_EQ(blocks[2].size(), 1);
    EXPECT_TRUE(blocks[2][0].contains(QStringLiteral("CREATE TABLE \"C\"")));
    EXPECT_FALSE(blocks[3].isEmpty());
    EXPECT_EQ(t->Level(), 0);
    EXPECT_EQ(t->ID(), 0);
}
