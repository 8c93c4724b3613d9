// The record, query, transaction, rights, generator, settings and statistics requests of the
// application server over real loopback connections (the socket protocol and HTTP), on the set-up's
// system database and a second embedded database as the storage "REPLICA", with data classes of
// the test's own in both.
#include "server/tests/DispatchTestSupport.h"

#include "Common/Common.Query.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Stream.h"

#include <QUrl>

namespace {

// Sends requests to a running application server as three users and checks the answers, and often
// the database rows behind them. The fixture adds the users and four classes by SQL, then restarts
// the server so that it reads them. A test logs in over the socket, sends requests with Call or,
// over HTTP, with Post, and compares the TAnswer or the HTTP body. alice is the administrator, bob
// a plain user and dave a member of the developers' group; bob and dave have no more rights than a
// test grants them.
const QString SAliceID = QStringLiteral("A0000000000000000000000000000001");
const QString SBobID = QStringLiteral("A0000000000000000000000000000002");
const QString SDaveID = QStringLiteral("A0000000000000000000000000000003");
const QString SDevGroupID = QStringLiteral("0000000000000000000000000000000D");
const QString SPassword = QStringLiteral("secret-pw");

const QString SOrdersID = QStringLiteral("C0000000000000000000000000000001");
const QString SBigOrdersID = QStringLiteral("C0000000000000000000000000000002");
const QString SNotesID = QStringLiteral("C0000000000000000000000000000003");
const QString SSecuredID = QStringLiteral("C0000000000000000000000000000004");
// AddClass writes one of these two ids as the storage of a new class, so they must match the
// storage rows of the test databases.
const QString SSystemStorageID = QStringLiteral("00000000000000000000000000000000");
const QString SReplicaID = QStringLiteral("00000000000000000000000000002000");

// What one request answered: its results and its tables.
struct TAnswer {
    TRef<TParameters> Results;
    std::vector<TRef<TData>> Tables;

    // A missing result and an empty one both read as an empty string. Tests that need the
    // difference ask Results->Exists first.
    QString Text(const char* AName) const {
        return Results->Exists(QLatin1String(AName)) ? V2Str(Results->Value(QLatin1String(AName)))
                                                     : QString();
    }
    bool Success() const { return V2Bool(Results->Value(QStringLiteral("success")), false); }
    QString Error() const { return Text("error"); }
    QStringList IDs(size_t ATable = 0) const {
        QStringList ids;
        // A table that did not come gives an empty list instead of a failure, so an expected empty
        // list also matches an answer with no table at all.
        const TData* table = ATable < Tables.size() ? Tables[ATable].get() : nullptr;
        // The casts are there because TData's readers are not const. ID is a char(32) column and
        // comes back padded, "R1" with 30 spaces, hence the trimming.
        for (int32_t r = 0; table && r < const_cast<TData*>(table)->GetRecordsCount(); ++r)
            ids << V2Str(const_cast<TData*>(table)->GetValueByName(r, QStringLiteral("ID"))).trimmed();
        ids.sort();
        return ids;
    }
};

using TParams = TDispatchClient::TParams;

class RecordDispatchTest : public TDispatchServerTest {
protected:
    void SetUp() override {
        TDispatchServerTest::SetUp();
        // The base SetUp may have failed fatally, which ends only that function; the code below
        // needs its server and databases.
        if (HasFatalFailure()) return;
        AddUser(SAliceID, QStringLiteral("alice"), SPassword, true);
        AddUser(SBobID, QStringLiteral("bob"), SPassword);
        AddUser(SDaveID, QStringLiteral("dave"), SPassword);
        {
            const TRef<IServerSession> root = RootSession(7001);
            // Membership is added through a root session, which is released straight away so that
            // it is not among the sessions when the tests begin.
            root->GranteeRelationAdd(SDaveID, SDevGroupID);
            Server->ReleaseSession(root.get());
        }
        AddClass(SOrdersID, "ORDERS", "SYS$DATA", "Orders", 0, "NAME", nullptr);
        // BIGORDERS derives from ORDERS, so a record of it has a row in both tables, and ORDERS
        // has to be added first. NOTES is the one class kept in the second database, which lets a
        // test span two storages.
        AddClass(SBigOrdersID, "BIGORDERS", "ORDERS", "Big orders", 0, "SIZ", nullptr);
        AddClass(SNotesID, "NOTES", "SYS$DATA", "Notes", 0, "TXT", Replica().get());
        AddClass(SSecuredID, "SECURED", "SYS$DATA", "Secured", 1024, "NAME", nullptr);
        // The class list is read when the server object starts.
        Server->Stop();
        // Data class pointers must be fetched after this restart, as the tests do, because the
        // class list is read anew.
        Server->Start();
        // Stops a test early if the rows written by AddClass did not become a class.
        ASSERT_TRUE(Server->GetDataClasses()->GetByName(QStringLiteral("BIGORDERS")));
    }

    // A class row, its storage, its definition with one text field and its own table.
    void AddClass(const QString& AID, const char* AName, const char* ABase, const char* ALabel, int AFlags,
                  const char* AField, IStorage* AStorage) {
        const QString name = QLatin1String(AName);
        // All the class rows go to the system database, whatever AStorage is; only the table at
        // the end is created in the given storage.
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '%2', 0)")
                .arg(AID, QStringLiteral("00000000000000000000000000000000")));
        // The five-argument arg() fills %1 to %5 in one pass, and the second call then fills %6,
        // the lowest marker left. The script name is the class name in lower case, so ORDERS
        // becomes orders.
        Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values "
                           "('%1', '%2', '%3', '%4', '%5', %6)")
                .arg(AID, name, QLatin1String(ABase), name.toLower(), QLatin1String(ALabel))
                .arg(AFlags));
        Sql(QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('%1', '%2', 'T')")
                .arg(AID, AStorage ? SReplicaID : SSystemStorageID));
        // The field's name decides its type, once for the definition and once for the table, so
        // that the two agree: SIZ is Int and integer, any other field VarString and varchar(40).
        const bool number = QLatin1String(AField) == QLatin1String("SIZ");
        Sql(QStringLiteral(
                "insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, '<object version=\"4.0\" "
                "className=\"TClassDefinition\"><name>%2</name><fields><field0><name>%3</name>"
                "<type>%4</type><size>40</size></field0></fields></object>')")
                .arg(AID, name, QLatin1String(AField),
                     number ? QStringLiteral("Int") : QStringLiteral("VarString")));
        // The table holds only the class's own field next to ID. Fields of a base class stay in
        // the base's table and are joined by ID.
        Sql(QStringLiteral("create table %1 (ID char(32) not null primary key, %2 %3)")
                .arg(name, QLatin1String(AField),
                     number ? QStringLiteral("integer") : QStringLiteral("varchar(40)")),
            AStorage);
    }

    std::unique_ptr<TDispatchClient> LoggedIn(const char* AUser) {
        std::unique_ptr<TDispatchClient> client =
            Client(QStringLiteral("PC-") + QString::fromLatin1(AUser).toUpper());
        // A failed login is reported with the user's name but does not stop the test; the client
        // is returned all the same.
        EXPECT_TRUE(V2Bool(
            client->Login(QLatin1String(AUser), SPassword)->Value(QStringLiteral("loginSuccess")), false))
            << AUser;
        return client;
    }

    // One socket request, with the transaction id when one is given.
    static TAnswer Call(TDispatchClient& AClient, const char* APath, const TParams& AParams = {},
                        int64_t ATransactionID = 0) {
        TSocketRequest request(AClient.Connection.get());
        // Names the request by its path, while the client's own Call sends a number looked up for
        // it.
        request.SetRequest(QLatin1String(APath));
        request.SetCID(AClient.Info.clientConnectionID);
        request.SetSID(AClient.Info.serverConnectionID);
        request.SetTID(ATransactionID);
        for (const auto& [name, value] : AParams)
            request.AddParam(QString::fromLatin1(name), value);
        request.Send();
        TSocketResponse response(AClient.Connection.get());
        // Waits up to 20 seconds for this answer, in place of the client's default of 60.
        response.Receive(20000);
        TAnswer answer;
        answer.Results = TRef<TParameters>(response.GetResults());
        for (int32_t i = 0; response.IsDataStored() && i < response.GetData()->Count(); ++i) {
            TStream* stream = response.GetData()->Get(i)->GetStream();
            // The stream is rewound because loading starts at its current position. Each
            // attachment has to be a table here: one that cannot be loaded throws and fails the
            // test.
            stream->SetPosition(0);
            TRef<TData> table = MakeRef<TData>();
            table->LoadFromStream(*stream, dsfBinary);
            answer.Tables.push_back(table);
        }
        return answer;
    }

    THTTPResult Post(const char* APath, const std::vector<std::pair<const char*, QString>>& AFields,
                     const char* AUser) {
        QByteArray body;
        // Builds a form body such as CLS=ORDERS&ID=R1. Only the values are percent-encoded, so
        // field names must be plain.
        for (const auto& [name, value] : AFields)
            body += (body.isEmpty() ? "" : "&") + QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
        return Http("POST", APath, body, QByteArray(AUser) + ':' + SPassword.toUtf8());
    }

    // Access on the class for the user, through the rights view.
    void GrantAccess(const QString& AGranteeID, const QString& AObjectID) {
        // The object may be a class or a single record. A class with record security needs both,
        // the grant on the class and one on each record to be seen.
        Sql(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', '%2')")
                .arg(AGranteeID, AObjectID));
    }
    void SetAcl(const QString& AObjectID, const QString& AAcl) {
        // The old row goes first, so a second call for the same object replaces its list instead
        // of adding another.
        Sql(QStringLiteral("delete from SYS$ACL where ID = '%1'").arg(AObjectID));
        Sql(QStringLiteral("insert into SYS$ACL (ID, ACL) values ('%1', '%2')").arg(AObjectID, AAcl));
    }
    QStringList IDsOf(const char* ATable, IStorage* AStorage = nullptr) {
        // Reads the table directly and not through the server, so it shows what was really stored,
        // whatever the request answered.
        return Rows(QStringLiteral("select ID from %1 order by ID").arg(QLatin1String(ATable)), AStorage);
    }
};

TRef<TRecordLockInfos> LockList(std::initializer_list<const char*> AIDs) {
    TRef<TRecordLockInfos> list = MakeRef<TRecordLockInfos>();
    for (const char* id : AIDs) {
        IRecordLockInfo* entry = list->Add();
        // Every entry is for the class ORDERS. The records need not exist: the lock test uses R1
        // and R2 without adding them.
        entry->SetCls(SOrdersID);
        entry->SetID(QLatin1String(id));
    }
    return list;
}

// A select of columns of a class's table chain, as a client builds it.
QString ClassQuery(IDataClass* AClass, const QStringList& AColumns, bool ASecurity = true,
                   IDataClass* AJoined = nullptr) {
    // The query is built without storages and only turned into text, which is what the "select"
    // parameter carries. With ASecurity false the text asks for records without the rights filter.
    const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, AClass, QString(), ASecurity);
    if (AJoined)
        query->Join(AJoined, QStringLiteral("J"), QLatin1String(SQueryInnerJoin))
            ->On(AClass->GetName() + QStringLiteral(".ID"),
                 QStringLiteral("J_") + AJoined->GetName() + QStringLiteral(".ID"));
    for (const QString& column : AColumns) {
        QString table, field, alias;
        // A column is given as TABLE.FIELD or, like DSPWD, as a bare field. The alias is split off
        // but not used.
        TQuerySelectField::SplitField(column, table, field, alias);
        TQuerySelectField* added = query->SelectFields()->Add();
        added->SetTable(table);
        added->SetName(field);
    }
    return query->ToString();
}

// A select of one plain table.
QString TableQuery(const char* ATable, const char* AColumn) {
    const TRef<TQuery> query = MakeRef<TQuery>();
    // Names a table and no class, so the server has to find out by itself which class, if any, the
    // table belongs to.
    query->Froms()->Add(QLatin1String(ATable), QString(), QString());
    query->SelectFields()->Add()->SetName(QLatin1String(AColumn));
    return query->ToString();
}

// A select of a class's ids while a record of a plain table has the field's value: the sub-query
// answers yes or no about a table the caller may not read.
QString ExistsQuery(IDataClass* AClass, const char* ATable, const char* AField, const char* AValue) {
    const TRef<TQuery> inner = MakeRef<TQuery>();
    inner->Froms()->Add(QLatin1String(ATable), QString(), QString());
    inner->SelectFields()->Add()->SetName(QStringLiteral("ID"));
    inner->Where(QString::fromLatin1(AField), coEqual, QString::fromLatin1(AValue), {});
    const TRef<TQuery> outer = MakeRef<TQuery>(nullptr, TStorageArray{}, AClass, QString(), true);
    outer->SelectFields()->Add()->SetName(QStringLiteral("ID"));
    // For BIGORDERS, SYS$GRANTEE, PWD and x this asks for the ids of BIGORDERS if some grantee has
    // PWD = 'x'. The value itself would never be in the answer, but whether rows come back would
    // tell it.
    outer->WhereExists(inner.get());
    return outer->ToString();
}

} // namespace

TEST_F(RecordDispatchTest, ClassBoundRequestsNameAMissingOrUnknownClassAndFindOneInAnyCase) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    // The rows also fix the order of the checks: class, then ID, then fields. "no ID" lacks its
    // fields too and is still told about the ID.
    const struct {
        const char* name;
        TParams params;
        const char* error;
    } rows[] = {
        {"no class", {{"ID", QStringLiteral("R1")}}, "Mandatory parameter CLS is missing!"},
        {"an unknown class",
         {{"CLS", QStringLiteral("NOPE")}, {"ID", QStringLiteral("R1")}},
         "Data class NOPE does not exist!"},
        {"no ID", {{"CLS", QStringLiteral("ORDERS")}}, "Mandatory parameter ID is missing"},
        // A record made of nothing but the system columns is refused.
        {"no fields",
         {{"CLS", QStringLiteral("ORDERS")}, {"ID", QStringLiteral("R1")}},
         "Mandatory parameter fields is missing"},
        {"another letter case",
         {{"CLS", QStringLiteral("orders")}, {"ID", QStringLiteral("R1")}, {"fields", QStringLiteral("[]")}},
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswer answer = Call(*alice, "/record/add", row.params);
        EXPECT_EQ(answer.Success(), row.error == nullptr) << answer.Error().toStdString();
        if (row.error) {
            EXPECT_EQ(answer.Error(), QLatin1String(row.error));
        }
    }
    // Every row with an ID used R1, and only the last was accepted, so a single R1 shows that the
    // refused ones stored nothing.
    EXPECT_EQ(IDsOf("ORDERS"), QStringList{QStringLiteral("R1")});

    // A third spelling, Orders, finds the class as well.
    const TAnswer got =
        Call(*alice, "/record/get", {{"CLS", QStringLiteral("Orders")}, {"ID", QStringLiteral("R1")}});
    ASSERT_TRUE(got.Success()) << got.Error().toStdString();
    ASSERT_EQ(got.Tables.size(), 1u);
    EXPECT_EQ(got.IDs(), QStringList{QStringLiteral("R1")});
    // Over HTTP the table travels as JSON.
    const THTTPResult http =
        Post("/record/get", {{"CLS", QStringLiteral("ORDERS")}, {"ID", QStringLiteral("R1")}}, "alice");
    EXPECT_EQ(http.Status, 200);
    EXPECT_TRUE(http.Body.contains("R1")) << http.Body.toStdString();
    // Without CLS, reading a record does not ask for the class, as adding one does, but falls back
    // to a storage, which must then be named.
    const TAnswer bare = Call(*alice, "/record/get", {{"ID", QStringLiteral("R1")}});
    EXPECT_EQ(bare.Error(), QStringLiteral("Mandatory parameter storage is missing"));
    EXPECT_EQ(Call(*alice, "/record/get", {{"storage", QStringLiteral("NOPE")}, {"ID", QStringLiteral("R1")}})
                  .Error(),
              QStringLiteral("Storage NOPE does not exist!"));
    // The system storage and the id are enough to find R1, with no class given.
    const TAnswer byStorage =
        Call(*alice, "/record/get", {{"storage", QStringLiteral("SYSTEM")}, {"ID", QStringLiteral("R1")}});
    EXPECT_EQ(byStorage.IDs(), QStringList{QStringLiteral("R1")}) << byStorage.Error().toStdString();
}

TEST_F(RecordDispatchTest, LocksAnswerWhatCouldNotBeLockedWithItsHolder) {
    // bob is given rights on ORDERS so that what stops his lock below is alice's lock and not a
    // missing right.
    SetAcl(SOrdersID, QStringLiteral("bob:Full"));
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    for (const char* path : {"/record/lock", "/record/unlock"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Call(*bob, path).Error(), QStringLiteral("Mandatory parameter locks is missing"));
    }
    const TAnswer free = Call(*alice, "/record/lock", {{"locks", LockList({"R1"})->ToString()}});
    EXPECT_EQ(free.Text("locked"), QStringLiteral("True"));
    // A full success sends no list at all; "locks" comes only when something could not be locked.
    EXPECT_FALSE(free.Results->Exists(QStringLiteral("locks")));

    // R2 is free but asked for together with R1, which alice holds, so the request as a whole
    // answers False. The free one is put first to show that the conflict is found wherever it
    // stands in the list.
    const TAnswer held = Call(*bob, "/record/lock", {{"locks", LockList({"R2", "R1"})->ToString()}});
    EXPECT_EQ(held.Text("locked"), QStringLiteral("False"));
    const TRef<TRecordLockInfos> locks = MakeRef<TRecordLockInfos>();
    locks->FromString(held.Text("locks"));
    // The list names both records, and the status tells them apart: R1 is "locked" with alice as
    // its user, R2 is not. The size and the pointer are asserted because the lines after them
    // depend on both.
    ASSERT_EQ(locks->Count(), 2);
    IRecordLockInfo* conflict = locks->Get(QStringLiteral("R1"));
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->GetUser(), QStringLiteral("alice"));
    EXPECT_EQ(conflict->GetStatus(), QStringLiteral("locked"));
    EXPECT_NE(locks->Get(QStringLiteral("R2"))->GetStatus(), QStringLiteral("locked"));

    // The holder gives R1 back, and as with a successful lock no list comes with the answer.
    const TAnswer released = Call(*alice, "/record/unlock", {{"locks", LockList({"R1"})->ToString()}});
    EXPECT_EQ(released.Text("unlocked"), QStringLiteral("True"));
    EXPECT_FALSE(released.Results->Exists(QStringLiteral("locks")));
}

TEST_F(RecordDispatchTest, ClientTransactionsSpanTwoStoragesUntilTheyEnd) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const auto start = [&] {
        const TAnswer started = Call(*alice, "/transaction/start");
        EXPECT_TRUE(started.Success()) << started.Error().toStdString();
        return started.Results->Value(QStringLiteral("transactionId")).AsInt64();
    };
    // One record in each class under one transaction id: ORDERS lies in the system database and
    // NOTES in the second one, so ending the transaction must reach both.
    const auto addBothOn = [&](TDispatchClient& AClient, int64_t ATid, const char* AID) {
        for (const char* cls : {"ORDERS", "NOTES"})
            EXPECT_TRUE(Call(AClient, "/record/add",
                             {{"CLS", QString::fromLatin1(cls)},
                              {"ID", QString::fromLatin1(AID)},
                              {"fields", QStringLiteral("[]")}},
                             ATid)
                            .Success())
                << cls;
    };
    const auto addBoth = [&](int64_t ATid, const char* AID) { addBothOn(*alice, ATid, AID); };
    const int64_t first = start();
    // Both transactions are open before either is used, so rolling back the first while the second
    // goes on shows that they are kept apart.
    const int64_t second = start();
    EXPECT_GT(second, first);

    addBoth(first, "T1");
    EXPECT_TRUE(Call(*alice, "/transaction/rollback", {}, first).Success());
    addBoth(second, "T2");
    EXPECT_TRUE(Call(*alice, "/transaction/commit", {}, second).Success());
    // T1 is gone and T2 is there in both databases.
    EXPECT_EQ(IDsOf("ORDERS"), QStringList{QStringLiteral("T2")});
    EXPECT_EQ(IDsOf("NOTES", Replica().get()), QStringList{QStringLiteral("T2")});

    // The second was committed and the first rolled back, so neither can be ended again, by the
    // same request or the other. Id 0 stands for a request that names no transaction and gets the
    // same answer.
    for (const auto& [path, tid] :
         {std::pair("/transaction/commit", second), std::pair("/transaction/rollback", first),
          std::pair("/transaction/commit", int64_t(0))}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Call(*alice, path, {}, tid).Error(), QStringLiteral("Transaction %1 is not open").arg(tid));
    }
    // The id of an ended transaction gives the request a transaction of its own.
    addBoth(first, "T3");
    // T3 is stored at once, with no commit from the client.
    EXPECT_EQ(IDsOf("ORDERS"), (QStringList{QStringLiteral("T2"), QStringLiteral("T3")}));

    // A logout rolls back what is still open.
    const int64_t third = start();
    addBoth(third, "T4");
    EXPECT_TRUE(Call(*alice, "/logout").Success());
    EXPECT_EQ(IDsOf("ORDERS"), (QStringList{QStringLiteral("T2"), QStringLiteral("T3")}));
    EXPECT_EQ(IDsOf("NOTES", Replica().get()), (QStringList{QStringLiteral("T2"), QStringLiteral("T3")}));
    // The expiry of a session rolls back what its client left open, though a connection still
    // holds the session.
    {
        // A new client is needed because the first one has logged out. It stays connected to the
        // end of the block, so its session is still in use when it expires.
        const std::unique_ptr<TDispatchClient> late = LoggedIn("alice");
        const TAnswer started = Call(*late, "/transaction/start");
        addBothOn(*late, started.Results->Value(QStringLiteral("transactionId")).AsInt64(), "T5");
        // The session clock is set ahead, so the session counts as expired without any waiting.
        SetSessionClock([] { return NowUTC() + 1.0; });
        // Puts the real clock back when the block ends, also after an exception, so no later test
        // runs on the shifted one. Declared after the client, it is destroyed first, and the
        // client closes on the real clock.
        const TScopeGuard clock([] { SetSessionClock(nullptr); });
        // DeleteExpired changes the list and is called under Lock(false), the mode the test
        // support takes when it adds a session; for counting it takes Lock(true).
        Server->GetSessions()->Lock(false);
        Server->GetSessions()->DeleteExpired();
        Server->GetSessions()->Unlock(false);
        // T5 is missing, so deleting the session also rolled back its transaction.
        EXPECT_EQ(IDsOf("ORDERS"), (QStringList{QStringLiteral("T2"), QStringLiteral("T3")}));
    }
}

TEST_F(RecordDispatchTest, QueriesAreCheckedOnEveryProtocolBeforeTheyRun) {
    const TRef<IDataClasses> classes = Server->GetDataClasses();
    IDataClass* orders = classes->GetByName(QStringLiteral("ORDERS")).get();
    IDataClass* big = classes->GetByName(QStringLiteral("BIGORDERS")).get();
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    for (const char* id : {"B1", "B2"})
        ASSERT_TRUE(Call(*alice, "/record/add",
                         {{"CLS", QStringLiteral("BIGORDERS")},
                          {"ID", QString::fromLatin1(id)},
                          {"fields", QStringLiteral("[]")}})
                        .Success());
    // bob may read the derived class only. Every refusal on Orders below comes from this missing
    // second grant.
    GrantAccess(SBobID, SBigOrdersID);

    // NAME is stored in the base table but is a field of BIGORDERS by inheritance, so access to
    // BIGORDERS is enough to read it.
    const QString derived = ClassQuery(big, {QStringLiteral("BIGORDERS.ID"), QStringLiteral("ORDERS.NAME")});
    // A null error marks the one query that must run. The others reach a table or column bob may
    // not read by a different way each: directly, by a join, by a plain table name, by a field
    // outside the class, or inside a sub-query.
    const struct {
        const char* name;
        QString select;
        const char* error;
    } rows[] = {
        {"a class without access", ClassQuery(orders, {QStringLiteral("ORDERS.ID")}),
         "You do not have 'Access' right granted on Orders"},
        {"base then derived checks the derived only", derived, nullptr},
        {"a base named after the derived is checked too",
         ClassQuery(big, {QStringLiteral("BIGORDERS.ID")}, true, orders),
         "You do not have 'Access' right granted on Orders"},
        {"the table of a class without access", TableQuery("ORDERS", "NAME"),
         "You do not have 'Access' right granted on Orders"},
        {"a table of no class", TableQuery("SYS$META", "VAL"),
         "SYS$META is the table of no data class: a query on it needs the 'sql' right"},
        {"a column outside the model", ClassQuery(big, {QStringLiteral("BIGORDERS.PWD")}),
         "Field BIGORDERS.PWD is not a field of data class BIGORDERS"},
        {"a sub-query of a class without access", ExistsQuery(big, "ORDERS", "NAME", "alice"),
         "You do not have 'Access' right granted on Orders"},
        {"a secret column in a sub-query", ExistsQuery(big, "SYS$GRANTEE", "PWD", "x"),
         "Column PWD holds secrets and may not be queried"},
        {"a secret column selected", ClassQuery(big, {QStringLiteral("DSPWD")}),
         "Column DSPWD holds secrets and may not be queried"},
    };
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text goes over both protocols, so a check made in only one of them would show
        // up here.
        const TAnswer socket = Call(*bob, "/record/query/select", {{"select", row.select}});
        const THTTPResult http = Post("/record/query/select", {{"select", row.select}}, "bob");
        if (row.error) {
            EXPECT_EQ(socket.Error(), QLatin1String(row.error));
            // HTTP reports a refused query as status 500 with the same message somewhere in the
            // body.
            EXPECT_EQ(http.Status, 500);
            EXPECT_TRUE(http.Body.contains(row.error)) << http.Body.toStdString();
        } else {
            EXPECT_TRUE(socket.Success()) << socket.Error().toStdString();
            EXPECT_EQ(socket.IDs(), (QStringList{QStringLiteral("B1"), QStringLiteral("B2")}));
            EXPECT_EQ(http.Status, 200) << http.Body.toStdString();
        }
    }
    // Plain SQL needs the "sql" right on every protocol; without "params" none come back.
    const QString count = QStringLiteral("select count(*) as N from SYS$META");
    // Looks only for the word "right", since just the refusal matters and not its full text.
    EXPECT_TRUE(
        Call(*bob, "/record/query/runsql", {{"sql", count}}).Error().contains(QStringLiteral("right")));
    const TAnswer counted = Call(*alice, "/record/query/runsql", {{"sql", count}});
    EXPECT_TRUE(counted.Success()) << counted.Error().toStdString();
    EXPECT_EQ(counted.Tables.size(), 1u);
    EXPECT_FALSE(counted.Results->Exists(QStringLiteral("params")));
    // An administrator reads a table of no class, but no secret column of any.
    EXPECT_TRUE(Call(*alice, "/record/query/select", {{"select", TableQuery("SYS$META", "VAL")}}).Success());
    // alice may read tables of no class, so this refusal is about the column alone and holds
    // inside a sub-query too.
    EXPECT_EQ(Call(*alice, "/record/query/select", {{"select", ExistsQuery(big, "SYS$GRANTEE", "PWD", "x")}})
                  .Error(),
              QStringLiteral("Column PWD holds secrets and may not be queried"));
    EXPECT_EQ(Call(*alice, "/record/query/select", {{"select", TableQuery("SYS$STORAGE", "FSPWD")}}).Error(),
              QStringLiteral("Column FSPWD holds secrets and may not be queried"));

    // bob's allowed query is turned into SQL without being run. The names are compared unsorted,
    // so the order of the results counts as well.
    const TAnswer sqls = Call(*bob, "/record/query/sqls", {{"sqls", derived}});
    ASSERT_TRUE(sqls.Success()) << sqls.Error().toStdString();
    QStringList names;
    for (int32_t i = 0; i < sqls.Results->Count(); ++i)
        names << sqls.Results->Get(i)->GetName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("success"), QStringLiteral("sqls_select"),
                                  QStringLiteral("sqls_inserts"), QStringLiteral("sqls_updates"),
                                  QStringLiteral("sqls_deletes")}));
    EXPECT_TRUE(sqls.Text("sqls_select").contains(QStringLiteral("BIGORDERS")))
        << sqls.Text("sqls_select").toStdString();
}

TEST_F(RecordDispatchTest, SecurityOffFromAPlainUserStillFiltersTheRecords) {
    IDataClass* secured = Server->GetDataClasses()->GetByName(QStringLiteral("SECURED")).get();
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    for (const char* id : {"S1", "S2"})
        ASSERT_TRUE(
            Call(*alice, "/record/add",
                 {{"CLS", QStringLiteral("SECURED")}, {"ID", QString::fromLatin1(id)}, {"fields", QStringLiteral("[]")}})
                .Success());
    // bob needs the class to get any answer and S1 to get a row. S2 is left ungranted, so it would
    // appear if the rights filter were really off.
    GrantAccess(SBobID, SSecuredID);
    GrantAccess(SBobID, QStringLiteral("S1"));
    // The switch to turn security off is inside the query text here; for /record/read below it is
    // a parameter. Both are tried, as both come from the client.
    const QString unchecked = ClassQuery(secured, {QStringLiteral("SYS$DATA.ID")}, false);
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    const struct {
        const char* name;
        TDispatchClient* client;
        QStringList ids;
    } rows[] = {
        {"a plain user", bob.get(), {QStringLiteral("S1")}},
        {"an administrator", alice.get(), {QStringLiteral("S1"), QStringLiteral("S2")}},
    };
    // Switching security off is no error for a plain user: the request succeeds and is filtered
    // all the same, giving bob S1 and alice both records.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswer query = Call(*row.client, "/record/query/select", {{"select", unchecked}});
        EXPECT_TRUE(query.Success()) << query.Error().toStdString();
        EXPECT_EQ(query.IDs(), row.ids);
        const TAnswer read =
            Call(*row.client, "/record/read", {{"CLS", QStringLiteral("SECURED")}, {"security", false}});
        EXPECT_TRUE(read.Success()) << read.Error().toStdString();
        EXPECT_EQ(read.IDs(), row.ids);
    }
}

TEST_F(RecordDispatchTest, RightsAreReadForTheCallerAndChangedWithTheManageRight) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    const QString classObject = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    const TAnswer none =
        Call(*bob, "/right/read", {{"CLASS", QStringLiteral("ORDERS")}, {"ID", classObject}});
    EXPECT_TRUE(none.Success()) << none.Error().toStdString();
    // Having no rights is a present but empty result. Text alone would also be empty if the result
    // were missing, so its existence is checked first.
    EXPECT_TRUE(none.Results->Exists(QStringLiteral("RIGHS")));
    EXPECT_EQ(none.Text("RIGHS"), QString());

    // ACL must stay the last entry: the first row below leaves it out by copying all but the last.
    const TParams grant{{"CLASS", QStringLiteral("ORDERS")},
                        {"ID", classObject},
                        {"GRANTEE", SBobID},
                        {"ACL", QStringLiteral("bob:c,w")}};
    const struct {
        const char* name;
        TDispatchClient* client;
        TParams params;
        const char* error;
    } rows[] = {
        {"no ACL", alice.get(), {grant.begin(), grant.end() - 1}, "Mandatory parameter ACL is missing"},
        {"an unknown class",
         alice.get(),
         {{"CLASS", QStringLiteral("NOPE")}, {"ID", classObject}},
         "Data class NOPE does not exist!"},
        {"without the manage right", bob.get(), grant, "You do not have"},
        {"an administrator", alice.get(), grant, nullptr},
    };
    // bob is refused before alice grants, so he cannot owe the rights read at the end to his own
    // request. The unknown class also lacks GRANTEE and ACL but is named first, so the class is
    // checked before them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswer answer = Call(*row.client, "/right/grant", row.params);
        EXPECT_EQ(answer.Success(), row.error == nullptr);
        if (row.error) {
            // Compares only the start, as the refusal for bob goes on with the name of the right
            // and the object.
            EXPECT_TRUE(answer.Error().startsWith(QLatin1String(row.error))) << answer.Error().toStdString();
        }
    }
    // What was granted as "bob:c,w" is read back by bob as "c,w", without the grantee's name.
    EXPECT_EQ(
        Call(*bob, "/right/read", {{"CLASS", QStringLiteral("ORDERS")}, {"ID", classObject}}).Text("RIGHS"),
        QStringLiteral("c,w"));
}

TEST_F(RecordDispatchTest, GeneratorsAndSettingsReadTheirParametersAndKeepTheirGuards) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    // INCREMENTBY must stay the last entry, since pop_back below removes it to make the incomplete
    // request.
    const auto generator = [](const char* AName, TVariant AStart) {
        return TParams{{"ID", QStringLiteral("G0000000000000000000000000000001")},
                       {"NAME", QString::fromLatin1(AName)},
                       {"CODE", QStringLiteral("code")},
                       {"STARTWITH", AStart},
                       {"INCREMENTBY", 1}};
    };
    // This request has two faults, a missing INCREMENTBY and a STARTWITH that is no number. The
    // answer must be about the missing one, so presence is checked before any value is converted.
    TParams lacking = generator("SEQ_A", QStringLiteral("no number"));
    lacking.pop_back();
    const struct {
        const char* name;
        TDispatchClient* client;
        TParams params;
        const char* error;
    } rows[] = {
        {"no INCREMENTBY before the conversion", alice.get(), lacking,
         "Mandatory parameter INCREMENTBY is missing"},
        {"a plain user", bob.get(), generator("SEQ_A", 5),
         "You must be Administrator or Developer to change generators."},
        {"a name of two words", alice.get(), generator("a b", 5), "Invalid identifier: a b"},
        {"an administrator", alice.get(), generator("SEQ_A", 5), nullptr},
    };
    // All the rows use the same ID, and the only one that may succeed comes last, so no refusal
    // can be caused by a generator that already exists.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswer answer = Call(*row.client, "/generator/add", row.params);
        EXPECT_EQ(answer.Success(), row.error == nullptr) << answer.Error().toStdString();
        if (row.error) {
            EXPECT_TRUE(answer.Error().contains(QLatin1String(row.error))) << answer.Error().toStdString();
        }
    }
    // The start is 5 and the step 1, so the first value handed out is 5 + 1 = 6 and not the start
    // itself.
    EXPECT_EQ(Call(*alice, "/generator/next", {{"NAME", QStringLiteral("SEQ_A")}}).Text("VALUE"),
              QStringLiteral("6"));
    EXPECT_EQ(Call(*alice, "/generator/read").Tables.size(), 1u);
    EXPECT_TRUE(Call(*alice, "/stats/loggedusers").Text("loggedUsers").contains(QStringLiteral("alice")));
    EXPECT_TRUE(Call(*alice, "/stats/lockedrecords").Results->Exists(QStringLiteral("lockedRecords")));

    // Settings change over the socket only; the cipher key is never read.
    const THTTPResult http =
        Post("/settings/update", {{"NAME", QStringLiteral("x-mail")}, {"VAL", QStringLiteral("1")}}, "alice");
    EXPECT_EQ(http.Status, 500);
    EXPECT_TRUE(http.Body.contains("only over the socket protocol")) << http.Body.toStdString();
    // Without VAL the setting is still written. coalesce turns a null into an empty string, so the
    // check holds for either.
    EXPECT_TRUE(Call(*alice, "/settings/update", {{"NAME", QStringLiteral("x-mail")}}).Success());
    EXPECT_EQ(Rows(QStringLiteral("select coalesce(VAL, '') from SYS$META where NAME = 'x-mail'")),
              QStringList{QString()});
    const TAnswer settings = Call(*bob, "/settings/read");
    ASSERT_EQ(settings.Tables.size(), 1u);
    TData* table = settings.Tables[0].get();
    bool key = false;
    for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
        key = key || V2Str(table->GetValueByName(r, QStringLiteral("NAME"))).trimmed() ==
                         QLatin1String("encryption-key");
    EXPECT_FALSE(key);
    // An empty table would pass the search for the key without proving anything, so some settings
    // must have come.
    EXPECT_GT(table->GetRecordsCount(), 0);
}

TEST_F(RecordDispatchTest, TheLogViewerListsEscapedNamesNewestFirstAndServesOnlyTheLogFolder) {
    // Points the logs at the test's own folder; kept for the whole test because the pages below
    // are read from there.
    TOperationLog logs(Folders.Path(QStringLiteral("logs")));
    const QString folder = Environment().fLogDir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& [name, age] : {std::pair("old.log", 300), std::pair("<b>.log", 100),
                                    std::pair("new.log", 10), std::pair("caps.LOG", 500)}) {
        // Ages are in seconds, so the expected order is new.log (10), <b>.log (100), old.log
        // (300). The time is set after the text is written, as writing would move it to now.
        WriteFile(folder + QLatin1String(name), QByteArray("text of ") + name);
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }
    // Lies next to the log folder, one level above the files in it, so ../x.log would reach it if
    // the name were used as a path.
    WriteFile(Folders.Path(QStringLiteral("x.log")), "outside");

    const THTTPResult page = Post("/stats/logs", {}, "alice");
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(page.Body.startsWith("<!DOCTYPE html><html><body>")) << page.Body.toStdString();
    const qsizetype newest = page.Body.indexOf("href=\"/stats/logs?file=new.log\""),
                    escaped = page.Body.indexOf("&lt;b&gt;.log"), oldest = page.Body.indexOf("?file=old.log");
    // indexOf gives -1 for text that is not found, so the chain of comparisons proves that all
    // three names are there as well as their order.
    EXPECT_TRUE(newest > 0 && escaped > newest && oldest > escaped) << page.Body.toStdString();
    // The file name is shown as text: its angle brackets must come out as entities and not as a
    // tag.
    EXPECT_FALSE(page.Body.contains("<b>")) << page.Body.toStdString();
    EXPECT_EQ(Post("/stats/logs", {{"file", QStringLiteral("caps.LOG")}}, "alice").Body,
              QByteArray("text of caps.LOG"));
    EXPECT_EQ(Post("/stats/logs", {{"file", QStringLiteral("new.log")}}, "alice").Body,
              QByteArray("text of new.log"));
    EXPECT_FALSE(
        Post("/stats/logs", {{"file", QStringLiteral("../x.log")}}, "alice").Body.contains("outside"));
    EXPECT_FALSE(
        Post("/stats/logs", {{"file", QStringLiteral("../../x.log")}}, "alice").Body.contains("outside"));

    // A developer reads the own session's log, a plain user nothing.
    Log(QStringLiteral("dave@Web"))->LogError(QStringLiteral("dave was here"));
    // The entry has to be in the file before the page is asked for, hence the explicit Save.
    Log(QStringLiteral("dave@Web"))->Save();
    EXPECT_TRUE(Post("/stats/logs", {}, "dave").Body.contains("dave was here"));
    const THTTPResult plain = Post("/stats/logs", {}, "bob");
    EXPECT_EQ(plain.Status, 200);
    // A plain user is not refused: the page comes with status 200 but has no table.
    EXPECT_FALSE(plain.Body.contains("<table>")) << plain.Body.toStdString();
    // Names from the client make no path of a log file.
    const std::unique_ptr<TDispatchClient> bob = Client(QStringLiteral("../PC\\..\\EVIL"));
    ASSERT_TRUE(
        V2Bool(bob->Login(QStringLiteral("bob"), SPassword)->Value(QStringLiteral("loginSuccess")), false));
    TYRSocketServerConnection* record = RecordOf(bob->Info.serverConnectionID);
    ASSERT_NE(record, nullptr);
    // Holds the connection's record while its session and log are read here, as the server works
    // with the same record.
    TSocketServerConnectionHold hold(Sockets->HoldRecord(record));
    const auto* log = dynamic_cast<TLog*>(record->Session()->GetLog().get());
    ASSERT_NE(log, nullptr);
    // fLogDir ends with a slash and absolutePath does not, so one is added. Equality means that
    // the file lies directly in the log folder and not in a folder below or above it.
    EXPECT_EQ(QFileInfo(log->FileName()).absolutePath() + u'/', folder);
    EXPECT_FALSE(log->FileName().contains(QStringLiteral(".."))) << log->FileName().toStdString();
    const TAnswer socket = Call(*bob, "/stats/logs");
    // Over the socket the same request succeeds without any table.
    EXPECT_TRUE(socket.Success());
    EXPECT_TRUE(socket.Tables.empty());
}

TEST_F(RecordDispatchTest, SavedSearchesTakeTheirDefinitionPlainAndGiveItBackCompressed) {
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const TRef<TParameters> fields = MakeRef<TParameters>();
    // The fields travel as the text of a parameter list, while the definition is a parameter of
    // its own.
    fields->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("open orders")));
    const QString search = QStringLiteral("5EA00000000000000000000000000001");
    const TAnswer added = Call(
        *alice, "/search/add",
        {{"ID", search}, {"fields", fields->ToString()}, {"DEFINITION", QStringLiteral("{\"where\":[]}")}});
    ASSERT_TRUE(added.Success()) << added.Error().toStdString();
    EXPECT_EQ(Call(*alice, "/search/read", {{"GRANTEE", SAliceID}}).Tables.size(), 1u);
    EXPECT_EQ(Call(*alice, "/search/add", {{"fields", fields->ToString()}}).Error(),
              QStringLiteral("Mandatory parameter ID is missing"));

    const auto definition = [&] {
        const TAnswer got = Call(*alice, "/search/definition", {{"ID", search}});
        EXPECT_TRUE(got.Success()) << got.Error().toStdString();
        TMemoryStream packed;
        TVarUtils::VariantToStream(got.Results->Value(QStringLiteral("DEFINITION")), packed, true);
        // An empty definition comes back as no bytes, which is not a compressed stream, so it is
        // answered before decompressing.
        if (packed.Size() == 0) return QString();
        // Writing left the position at the end; decompressing has to start at 0.
        packed.SetPosition(0);
        TMemoryStream plain;
        DecompressStream(packed, plain);
        return QString::fromUtf8(plain.Bytes());
    };
    EXPECT_EQ(definition(), QStringLiteral("{\"where\":[]}"));
    ASSERT_TRUE(
        Call(*alice, "/search/definition/set", {{"ID", search}, {"DEFINITION", QString()}}).Success());
    // Setting an empty definition clears the stored one and does not count as a missing parameter.
    EXPECT_EQ(definition(), QString());
    EXPECT_TRUE(Call(*alice, "/search/delete", {{"ID", search}}).Success());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$SEARCH")), QStringList{QStringLiteral("0")});
}

TEST_F(RecordDispatchTest, CertificatesAreReadByTheirOwnersAndAdministratorsSeeNoOtherOwnersSecrets) {
    const QString certClassID = QStringLiteral("00000000000000000000000000000019");
    // alice's, bob's and the developers' (dave is one of them).
    const struct {
        const char* id;
        QString owner;
    } certificates[] = {{"K1", SAliceID}, {"K2", SBobID}, {"K3", SDevGroupID}};
    // For K1 the row gets the name nK1, the certificate cK1, the key kK1 and the password pK1, so
    // a value found in an answer tells which record and column it came from. The owner stands in
    // OUSR of the SYS$DATA row.
    for (const auto& c : certificates) {
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS, OUSR) values ('%1', '%2', 0, '%3')")
                .arg(QLatin1String(c.id), certClassID, c.owner));
        Sql(QStringLiteral("insert into SYS$CERT (ID, NAME, CERT, PKEY, PWD) values ('%1', 'n%1', 'c%1', 'k%1', 'p%1')")
                .arg(QLatin1String(c.id)));
    }
    // Both may read the class, so when a certificate is missing from their answers the reason is
    // its owner and not the class.
    GrantAccess(SBobID, certClassID);
    GrantAccess(SDaveID, certClassID);
    IDataClass* certClass = Server->GetDataClasses()->GetByName(QStringLiteral("SYS$CERT")).get();
    ASSERT_NE(certClass, nullptr);
    const std::unique_ptr<TDispatchClient> alice = LoggedIn("alice");
    const std::unique_ptr<TDispatchClient> bob = LoggedIn("bob");
    const std::unique_ptr<TDispatchClient> dave = LoggedIn("dave");
    // Any condition, or none: only the owner's rows come back.
    const auto byName = [](const char* AName) {
        TRef<TCondition> condition = MakeRef<TCondition>();
        condition->Where(QStringLiteral("SYS$CERT.NAME"), coEqual, TVariant(QLatin1String(AName)));
        return condition->ToString();
    };
    // "all" is what a read without conditions must give and "ofK1" what asking for K1 must give,
    // which is empty for everyone but alice. dave owns nothing himself and sees K3 through his
    // group.
    const struct {
        const char* name;
        TDispatchClient* client;
        QStringList all, ofK1;
    } rows[] = {
        {"a user", bob.get(), {QStringLiteral("K2")}, {}},
        {"a group's member", dave.get(), {QStringLiteral("K3")}, {}},
        {"an administrator", alice.get(), {QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")},
         {QStringLiteral("K1")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TAnswer all = Call(*row.client, "/record/read", {{"CLS", QStringLiteral("SYS$CERT")}});
        EXPECT_TRUE(all.Success()) << all.Error().toStdString();
        EXPECT_EQ(all.IDs(), row.all);
        const TAnswer named = Call(*row.client, "/record/read",
                                   {{"CLS", QStringLiteral("SYS$CERT")}, {"condition", byName("nK1")}});
        // A condition that matches another owner's row does not bring it out: bob and dave get
        // nothing for nK1.
        EXPECT_EQ(named.IDs(), row.ofK1);
        const THTTPResult http = Post("/record/read", {{"CLS", QStringLiteral("SYS$CERT")}},
                                      row.client == bob.get() ? "bob" : row.client == dave.get() ? "dave" : "alice");
        EXPECT_EQ(http.Status, 200) << http.Body.toStdString();
        // Over HTTP the names are searched for in the body: K1 loses its first letter and becomes
        // nK1. Each name must be there exactly when the row expects its record.
        for (const auto& c : certificates)
            EXPECT_EQ(http.Body.contains(QByteArray("nK") + QByteArray(c.id).mid(1)),
                      row.all.contains(QLatin1String(c.id)))
                << c.id;
        const TAnswer byID = Call(*row.client, "/record/get", {{"CLS", QStringLiteral("SYS$CERT")}, {"ID", QStringLiteral("K1")}});
        EXPECT_EQ(byID.IDs(), row.ofK1) << byID.Error().toStdString();
        // Text queries are limited the same way, whatever their own condition.
        const TAnswer query = Call(*row.client, "/record/query/select",
                                   {{"select", ClassQuery(certClass, {QStringLiteral("SYS$CERT.ID"),
                                                                      QStringLiteral("SYS$CERT.NAME")})}});
        EXPECT_TRUE(query.Success()) << query.Error().toStdString();
        EXPECT_EQ(query.IDs(), row.all);
    }
    // The file lists of a certificate's version and of one of its files: its owners' (and every
    // list the administrator's, whose reads hold every row).
    for (const auto& c : certificates) {
        const QString id = QLatin1String(c.id);
        Sql(QStringLiteral("insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('%1', 'V%1', 1, 0, "
                           "'%2', current_timestamp)")
                .arg(id, SAliceID));
        Sql(QStringLiteral("insert into SYS$DATA$F (ID, VER, NAME, BUILD, ARCHID, FLAG) values ('F%1', 'V%1', "
                           "'key.pem', 1, 'A%1', 0)")
                .arg(id));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& c : certificates) {
            const QString id = QLatin1String(c.id);
            // bob expects FK2 for the second certificate and an empty list for the other two.
            const QStringList listed = row.client == alice.get() || row.all.contains(id) ? QStringList{u'F' + id}
                                                                                          : QStringList{};
            const TAnswer files = Call(*row.client, "/document/files",
                                       {{"CLS", QStringLiteral("SYS$CERT")}, {"VER", u'V' + id}});
            // Asking for another owner's files is answered with success and an empty list, not
            // with an error.
            EXPECT_TRUE(files.Success()) << files.Error().toStdString();
            EXPECT_EQ(files.IDs(), listed) << c.id;
            const TAnswer versions = Call(*row.client, "/document/file/versions",
                                          {{"CLS", QStringLiteral("SYS$CERT")}, {"ID", u'F' + id}});
            EXPECT_TRUE(versions.Success()) << versions.Error().toStdString();
            EXPECT_EQ(versions.IDs(), listed) << c.id;
        }
    }
    // The administrator's own row keeps its secrets; the others' come without them.
    const TAnswer read = Call(*alice, "/record/read", {{"CLS", QStringLiteral("SYS$CERT")}});
    ASSERT_EQ(read.Tables.size(), 1u);
    TData* table = read.Tables[0].get();
    for (int32_t r = 0; r < table->GetRecordsCount(); ++r) {
        const QString id = V2Str(table->GetValueByName(r, QStringLiteral("ID"))).trimmed();
        SCOPED_TRACE(id.toStdString());
        // K1 is alice's own. For K2 and K3 the key and the password must be blank although she may
        // read the rows, while the certificate itself, cK2 or cK3, still comes.
        const bool own = id == u"K1";
        EXPECT_EQ(V2Str(table->GetValueByName(r, QStringLiteral("PKEY"))), own ? QStringLiteral("kK1") : QString());
        EXPECT_EQ(V2Str(table->GetValueByName(r, QStringLiteral("PWD"))), own ? QStringLiteral("pK1") : QString());
        EXPECT_EQ(V2Str(table->GetValueByName(r, QStringLiteral("CERT"))), QStringLiteral("c") + id);
    }
}
