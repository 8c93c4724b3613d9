// What the running program keeps and refuses: committed records and the class over a restart,
// every answered add over a SIGKILL in a burst, and bad input from outside answered with a clear
// error while the server goes on serving.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Query.h"
#include "Common/Common.Sorting.h"

using namespace e2e;

namespace {

// Two tests, each on a server of its own, check the database from outside through socket clients.
// The first adds records, ends the server once by SIGTERM and once by SIGKILL, and after each new
// start compares what is stored with what was answered. The second sends a table of bad requests
// and then checks that the one good record is untouched. Both rest on the CONTACT class, which
// only the Classes set-up has.
const QString SContact = QStringLiteral("CONTACT");

class DurabilityE2ETest : public TServerTest {
protected:
    // Set in the constructor because the base SetUp hands the kind to the new server process;
    // later would be too late.
    DurabilityE2ETest() { SetUpKind = TSetUp::Classes; }

    // Called anew after each start, since a connection does not outlive the server process. The
    // login is checked with EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    std::unique_ptr<TDispatchClient> Root() const {
        auto client = Server->Client();
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
        return client;
    }
    // The single number a plain SQL count answers.
    static int64_t Count(TDispatchClient& AClient, const QString& ASql) {
        const TRef<TParameters> results =
            AClient.Call(QStringLiteral("/record/query/runsql"), {{"sql", ASql}});
        EXPECT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
        // No table or no row gives -1, which no real count can equal, so an unanswered query never
        // passes for an empty table.
        if (AClient.Tables.empty() || !AClient.Tables[0] || AClient.Tables[0]->GetRecordsCount() == 0)
            return -1;
        return AClient.Tables[0]->GetValue(0, 0).AsInt64();
    }
};

} // namespace

TEST_F(DurabilityE2ETest, CommittedRecordsOutliveARestartAndEveryAnsweredAddOutlivesAKill) {
    {
        // The block closes this client before the server is told to stop.
        const auto root = Root();
        for (const char* id : {"K1", "K2"})
            ASSERT_TRUE(Succeeded(*root->Call(
                QStringLiteral("/record/add"),
                {{"CLS", SContact},
                 {"ID", QString::fromLatin1(id)},
                 {"fields", ContactFields(QString::fromLatin1(id), 1, 45000, QStringLiteral("AT"))}})));
    }
    // Stop gives the exit code, or -1 when a signal ended the process, so 0 means the server shut
    // down by itself.
    ASSERT_EQ(Server->Stop(SIGTERM), 0) << Server->Output().toStdString();
    Server->Start();
    // An assertion failing inside Start leaves only Start; without this check the test would go on
    // with no server.
    ASSERT_FALSE(HasFatalFailure());
    {
        const auto root = Root();
        // The ids come sorted, so this comparison finds a lost record as well as a doubled one.
        EXPECT_EQ(ReadIDs(*root, SContact), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
    }

    // A burst of adds from several clients, killed in its middle.
    const QStringList answered = AnsweredBeforeAKill(
        *Server, 8, 40, std::chrono::seconds(30), QStringLiteral("B"),
        [](TDispatchClient& AClient, const QString& AID, int AIndex) {
            // True marks the id as answered, so it must mean the server confirmed the add. Client
            // 3's change number 4 has the id "B3-4", AMOUNT 4 and BORN 45004. NAME is set to the
            // id, which the last loop of the test relies on.
            return Succeeded(*AClient.Call(
                QStringLiteral("/record/add"),
                {{"CLS", SContact},
                 {"ID", AID},
                 {"fields", ContactFields(AID, AIndex, 45000 + AIndex, QStringLiteral("SI"))}}));
        });
    // The kill comes at 40 answers or after 30 seconds; fewer than 40 means the time ran out and
    // the burst was too thin to prove anything. More than 40 is normal, as the clients go on until
    // the kill.
    ASSERT_GE(answered.size(), 40);

    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = Root();
    const QStringList stored = ReadIDs(*root, SContact);
    // Checked in one direction only: an add may have been committed while its answer was lost in
    // the kill, so extra stored ids are allowed.
    for (const QString& id : answered)
        EXPECT_TRUE(stored.contains(id)) << id.toStdString();
    // Every record is whole: its row of the class table beside its row of the base table, with
    // the values it was added with.
    const int64_t classRows = Count(*root, QStringLiteral("select count(*) from CONTACT"));
    // The ids read through the class are set against a plain count of its table, K1 and K2
    // included.
    EXPECT_EQ(classRows, stored.size());
    // The class is found through the row of K1, so the query needs no class id of its own. With 42
    // records in CONTACT there must be 42 such rows in SYS$DATA.
    EXPECT_EQ(Count(*root, QStringLiteral("select count(*) from SYS$DATA where CLS = "
                                          "(select CLS from SYS$DATA where ID = 'K1')")),
              classRows);
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", SContact}})));
    TData& rows = *root->Tables[0];
    // Holds for K1 and K2 as well, which were also added with their id as NAME, and for records
    // whose answer never arrived.
    for (int32_t r = 0; r < rows.GetRecordsCount(); ++r)
        EXPECT_EQ(V2Str(rows.GetValueByName(r, QStringLiteral("NAME"))),
                  V2Str(rows.GetValueByName(r, QStringLiteral("ID"))).trimmed());
}

TEST_F(DurabilityE2ETest, BadInputIsAnsweredWithAClearErrorAndTheServerGoesOnServing) {
    const auto root = Root();
    // R1 is the target of the bad edit below and the record that must come out unchanged.
    ASSERT_TRUE(Succeeded(
        *root->Call(QStringLiteral("/record/add"),
                    {{"CLS", SContact},
                     {"ID", QStringLiteral("R1")},
                     {"fields", ContactFields(QStringLiteral("Anna"), 1, 45000, QStringLiteral("AT"))}})));
    // The name goes into the request as given, so a piece of SQL can stand where a field name
    // belongs; the value is "x" throughout.
    const auto fieldsOf = [](const char* AName) {
        TParameters fields;
        fields.Add(QLatin1String(AName), TVariant(QStringLiteral("x")));
        return fields.ToString();
    };
    const auto sortBy = [](const char* AField) {
        const TRef<TSorting> sorting = MakeRef<TSorting>();
        sorting->Add(QLatin1String(AField), QStringLiteral("asc"));
        return sorting->ToString();
    };
    // A well-formed query object on a system table of the database, so that the table's name is
    // the reason for the refusal.
    const TRef<TQuery> outside = MakeRef<TQuery>();
    outside->Froms()->Add(QStringLiteral("RDB$RELATIONS"), QString(), QString());
    outside->SelectFields()->Add()->SetName(QStringLiteral("RDB$RELATION_NAME"));

    // The set-up's second user, so the query outside the model is sent by someone other than the
    // administrator.
    const auto clerk = Server->Client(QStringLiteral("e2e-clerk"));
    ASSERT_TRUE(LoginSucceeded(*clerk->Login(SClerk, SClerkPassword)));
    // The client pointers are borrowed from root and clerk, which must outlive the loop. Each
    // error is looked for inside the answer's text, so it must match the server's wording letter
    // for letter, but text around it may change.
    const struct {
        const char* name;
        TDispatchClient* client;
        const char* path;
        TDispatchClient::TParams params;
        const char* error; // a part of the error text
    } rows[] = {
        {"an unknown class",
         root.get(),
         "/record/add",
         {{"CLS", QStringLiteral("NOPE")}, {"ID", QStringLiteral("X1")}},
         "Data class NOPE does not exist!"},
        {"a field the class lacks",
         root.get(),
         "/record/add",
         {{"CLS", SContact}, {"ID", QStringLiteral("X2")}, {"fields", fieldsOf("SALARY")}},
         "Paramemter SALARY in Query.values(...) does not exists in data class CONTACT"},
        {"a query naming a table outside the model",
         clerk.get(),
         "/record/query/select",
         {{"select", outside->ToString()}},
         "RDB$RELATIONS is the table of no data class"},
        {"SQL in a field name",
         root.get(),
         "/record/edit",
         {{"CLS", SContact}, {"ID", QStringLiteral("R1")}, {"fields", fieldsOf("NAME = 'x', AMOUNT")}},
         "Paramemter NAME = 'x', AMOUNT in Query.values(...) does not exists"},
        {"SQL in a sort",
         root.get(),
         "/record/read",
         {{"CLS", SContact}, {"sort", sortBy("NAME; delete from CONTACT")}},
         "Invalid identifier: NAME; delete from CONTACT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<TParameters> answer = row.client->Call(QLatin1String(row.path), row.params);
        EXPECT_FALSE(Succeeded(*answer));
        EXPECT_TRUE(ErrorOf(*answer).contains(QLatin1String(row.error))) << ErrorOf(*answer).toStdString();
        // Sent on the same connection as the bad request, which must therefore still be open and
        // usable.
        EXPECT_TRUE(Succeeded(*row.client->Call(QStringLiteral("/keepalive"))));
    }
    // Nothing was changed by any of them.
    EXPECT_EQ(ReadIDs(*root, SContact), QStringList{QStringLiteral("R1")});
    ASSERT_TRUE(Succeeded(
        *root->Call(QStringLiteral("/record/get"), {{"CLS", SContact}, {"ID", QStringLiteral("R1")}})));
    // The bad edit carried the value "x", so NAME still being "Anna" shows that no part of it was
    // written.
    EXPECT_EQ(V2Str(root->Tables[0]->GetValueByName(0, QStringLiteral("NAME"))), QStringLiteral("Anna"));
    // New logins over the socket and HTTP show that the server as a whole still serves, not only
    // the two connections used above.
    ExpectServing();
}
