// Records of the model's data classes through the running program: made over one protocol and
// seen over the other, with their change log, rights, client transactions and locks.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.RecordLockInfo.h"

#include <QJsonArray>

using namespace e2e;

namespace {

// Requests name the class by this name in CLS or CLASS, while lock entries and /dataclass/add take
// its id, SContactID.
const QString SContact = QStringLiteral("CONTACT");

// The field values of a record that has only its name.
QString NameField(const QString& AName) {
    // The list is sent as text because the "fields" parameter of /record/add takes it in that
    // form. The tests that use this compare ids and not contents, so one field is enough.
    TParameters fields;
    fields.Add(QStringLiteral("NAME"), TVariant(AName));
    return fields.ToString();
}

class RecordsE2ETest : public TServerTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the choice made here is in place
    // when the server is prepared. Set later, in a test's body, it would come after SetUp had
    // already run.
    RecordsE2ETest() { SetUpKind = TSetUp::Classes; }

    std::unique_ptr<TDispatchClient> LoggedIn(const QString& AUser, const QString& APassword) const {
        // The e2e:: prefix is needed: this member hides the free function of the same name, and an
        // unqualified call would find the two-argument member and not compile.
        return e2e::LoggedIn(*Server, AUser, APassword);
    }
    std::unique_ptr<TDispatchClient> Root() const {
        return LoggedIn(QStringLiteral("root"), Server->RootPassword);
    }
    // The records S1 and S2 of SECRET, a class with an access list per record.
    static void AddSecrets(TDispatchClient& ARoot) {
        // A failed assertion returns from this function only and the test itself goes on, so
        // callers look at HasFatalFailure() right after the call. Each record's name is its own
        // id. No access list is set here: who sees S1 or S2 depends on the grants the test makes
        // afterwards.
        for (const char* id : {"S1", "S2"})
            ASSERT_TRUE(Succeeded(*ARoot.Call(QStringLiteral("/record/add"),
                                              {{"CLS", QStringLiteral("SECRET")},
                                               {"ID", QString::fromLatin1(id)},
                                               {"fields", NameField(QString::fromLatin1(id))}})));
    }
    std::unique_ptr<THttpClient> ClerkHttp() const { return Http((SClerk + u':' + SClerkPassword).toUtf8()); }
    // Full rights for the clerk on the class (AObject the class's object id) or on one record,
    // granted by the administrator over HTTP.
    void GrantClerk(const QString& AClass, const QString& AObject) const {
        // GRANTEE takes the user's id, while the ACL text names the user by name, as in
        // "name:Full"; both have to mean the same user. A refused grant is recorded without ending
        // the test, so a read that fails later may have its cause here.
        const THttpAnswer granted =
            Http(RootCredentials())
                ->Post("/right/grant", Form({{"CLASS", AClass},
                                             {"ID", AObject},
                                             {"GRANTEE", SClerkID},
                                             {"ACL", SClerk + QStringLiteral(":Full")}}));
        EXPECT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }
};

// A server with only the program's own set-up: its classes are made over HTTP.
class ClassOverHttpE2ETest : public RecordsE2ETest {
protected:
    // The base constructor runs first and chooses Classes; this body then replaces that choice,
    // still ahead of SetUp.
    ClassOverHttpE2ETest() { SetUpKind = TSetUp::System; }

    // The class's record in the class list, then its attachment to the system storage with its
    // table made.
    static void MakeClass(THttpClient& AHttp, const QString& AID, const QString& AName,
                          const QString& AFields, const QString& ABase = QStringLiteral("SYS$DATA")) {
        TParameters attributes;
        // The label and the JSNAME come from the name in lower case: CONTACT gives "contact" for
        // both. The elements must all be of one type, a pair of a C string and a QString, or the
        // braced list would not compile.
        for (const auto& [name, value] :
             {std::pair("NAME", AName), std::pair("BASE", ABase), std::pair("LABEL", AName.toLower()),
              std::pair("JSNAME", AName.toLower()), std::pair("DESCRIPTION", QString())})
            attributes.Add(QLatin1String(name), TVariant(value));
        // FLAGS is a number and so cannot stand in the list of string pairs above.
        attributes.Add(QStringLiteral("FLAGS"), TVariant(0));
        // The class has to be added before it can be attached, since the attachment refers to it
        // by the name given here. When the add fails, the assertion below returns and no
        // attachment is tried.
        const THttpAnswer added =
            AHttp.Post("/dataclass/add", Form({{"ID", AID},
                                               {"fields", attributes.ToString()},
                                               {"definition", ClassDefinition(AName, AFields)}}));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        // From here on the class is known by AName; AID was needed for its record in the class
        // list only.
        const THttpAnswer attached =
            AHttp.Post("/classstorage/attach", Form({{"CLS", AName},
                                                     {"STORAGE", QStringLiteral("SYSTEM")},
                                                     {"CREATESCH", QStringLiteral("true")},
                                                     {"ACTV", QStringLiteral("true")}}));
        ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    }
};

} // namespace

TEST_F(ClassOverHttpE2ETest, AClassMadeOverHttpTakesRecordsSeenOverTheSocketAndBackAndEveryChangeIsLogged) {
    const auto http = Http(RootCredentials());
    // COUNTRY comes with the set-up: the test's two countries join its rows.
    MakeClass(*http, SContactID, SContact, ContactFieldsXml());
    // The log class gets an empty BASE in place of the default SYS$DATA. It is made before the
    // first record that carries a change log, because the last part of the test reads the log rows
    // from it.
    MakeClass(*http, SLogID, QStringLiteral("LOG$DEFAULT"), LogFieldsXml(), QString());
    // The assertions in MakeClass leave that function only, so without this check the test would
    // go on with a class that was not made.
    ASSERT_FALSE(HasFatalFailure());
    // The id serves as the name too: the first round makes the row AT with NAME "AT" and CODE
    // "XA". The contacts below refer to these ids in their COUNTRY field. The adds carry no
    // changedFields, and the log check at the end expects no rows for them.
    for (const auto& [country, code] : {std::pair("AT", "XA"), std::pair("SI", "XB")})
        ASSERT_EQ(http->Post("/record/add",
                             Form({{"CLS", QStringLiteral("COUNTRY")},
                                   {"ID", QLatin1String(country)},
                                   {"fields", QStringLiteral(R"([{"name":"NAME","value":"%1"},)"
                                                             R"({"name":"CODE","value":"%2"}])")
                                                  .arg(QLatin1String(country), QLatin1String(code))}}))
                      .Status,
                  200);
    const auto socket = Root();
    // A whole number, so there is no fraction to be rounded on the way through the two protocols
    // and the database; the comparison below allows a difference of a few units in the last place
    // at most.
    const TDateTime born = 45000.0;
    const THttpAnswer added =
        http->Post("/record/add",
                   Form({{"CLS", SContact},
                         {"ID", QStringLiteral("R1")},
                         {"fields", ContactFields(QStringLiteral("Anna"), 42, born, QStringLiteral("AT"))},
                         {"changedFields", ChangeLog(QStringLiteral("Anna"))}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();

    // The socket protocol reads every field as it was written over HTTP.
    ASSERT_TRUE(Succeeded(
        *socket->Call(QStringLiteral("/record/get"), {{"CLS", SContact}, {"ID", QStringLiteral("R1")}})));
    ASSERT_EQ(socket->Tables.size(), 1u);
    // The table belongs to the client. Its values are read before the next call on the same
    // client, which brings its own tables.
    TData& got = *socket->Tables[0];
    ASSERT_EQ(got.GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(got.GetValueByName(0, QStringLiteral("NAME"))), QStringLiteral("Anna"));
    EXPECT_EQ(got.GetValueByName(0, QStringLiteral("AMOUNT")).AsInteger(), 42);
    EXPECT_DOUBLE_EQ(got.GetValueByName(0, QStringLiteral("BORN")).AsDouble(), born);
    // Trimmed so that blanks padding the stored value do not matter; ids are compared in the same
    // way further down.
    EXPECT_EQ(V2Str(got.GetValueByName(0, QStringLiteral("COUNTRY"))).trimmed(), QStringLiteral("AT"));

    // Edited and added over the socket, seen over HTTP.
    const TRef<TParameters> edited =
        socket->Call(QStringLiteral("/record/edit"),
                     {{"CLS", SContact},
                      {"ID", QStringLiteral("R1")},
                      {"fields", ContactFields(QStringLiteral("Anna Berg"), 43, born, QStringLiteral("SI"))},
                      {"changedFields", ChangeLog(QStringLiteral("Anna Berg"))}});
    ASSERT_TRUE(Succeeded(*edited)) << ErrorOf(*edited).toStdString();
    const TRef<TParameters> second =
        socket->Call(QStringLiteral("/record/add"),
                     {{"CLS", SContact},
                      {"ID", QStringLiteral("R2")},
                      {"fields", ContactFields(QStringLiteral("Bert"), 7, born + 1, QStringLiteral("AT"))},
                      {"changedFields", ChangeLog(QStringLiteral("Bert"))}});
    ASSERT_TRUE(Succeeded(*second)) << ErrorOf(*second).toStdString();
    const QJsonArray both = Records(http->Post("/record/read", Form({{"CLS", SContact}})));
    // The read asks for no order, so the loop below finds the edited record by its id and not by
    // its position.
    ASSERT_EQ(both.size(), 2) << QJsonDocument(both).toJson().toStdString();
    for (const auto& record : both) {
        const QJsonObject row = record.toObject();
        if (row.value(QStringLiteral("ID")).toString().trimmed() == QLatin1String("R1")) {
            EXPECT_EQ(row.value(QStringLiteral("NAME")).toString(), QStringLiteral("Anna Berg"));
            EXPECT_EQ(row.value(QStringLiteral("AMOUNT")).toInt(), 43);
            EXPECT_EQ(row.value(QStringLiteral("COUNTRY")).toString().trimmed(), QStringLiteral("SI"));
        }
    }

    // Deleted over HTTP, gone for the socket.
    const THttpAnswer deleted =
        http->Post("/record/delete", Form({{"CLS", SContact},
                                           {"ID", QStringLiteral("R2")},
                                           {"changedFields", ChangeLog(QStringLiteral("Bert"))}}));
    EXPECT_EQ(deleted.Status, 200) << deleted.Body.toStdString();
    // The delete went over HTTP while this socket session stayed open, so the session has to see a
    // change it did not make itself.
    EXPECT_EQ(ReadIDs(*socket, SContact), QStringList{QStringLiteral("R1")});

    // One log row per change, with the user and the action.
    ASSERT_TRUE(
        Succeeded(*socket->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("LOG$DEFAULT")}})));
    ASSERT_EQ(socket->Tables.size(), 1u);
    TData& log = *socket->Tables[0];
    // Each row becomes one string, record:action:user. The expected rows show the letters: C for
    // an add, M for an edit, D for a delete. R1:C and R2:D were made over HTTP, R1:M and R2:C over
    // the socket, so both protocols must write the log.
    QStringList changes;
    for (int32_t r = 0; r < log.GetRecordsCount(); ++r)
        changes << V2Str(log.GetValueByName(r, QStringLiteral("RID"))) + u':' +
                       V2Str(log.GetValueByName(r, QStringLiteral("ACTION"))) + u':' +
                       V2Str(log.GetValueByName(r, QStringLiteral("USR")));
    // Sorting makes the comparison independent of the order in which the log is read. Comparing
    // whole lists also catches a row too many, such as a change logged twice.
    changes.sort();
    EXPECT_EQ(changes, (QStringList{QStringLiteral("R1:C:root"), QStringLiteral("R1:M:root"),
                                    QStringLiteral("R2:C:root"), QStringLiteral("R2:D:root")}));
}

TEST_F(RecordsE2ETest, AUserWithoutAccessIsRefusedUntilGrantedAndARecordListHidesWhatItDoesNotList) {
    const auto root = Root();
    ASSERT_TRUE(Succeeded(
        *root->Call(QStringLiteral("/record/add"),
                    {{"CLS", SContact},
                     {"ID", QStringLiteral("R1")},
                     {"fields", ContactFields(QStringLiteral("Anna"), 1, 45000, QStringLiteral("AT"))}})));
    const auto clerk = ClerkHttp();
    const THttpAnswer refused = clerk->Post("/record/read", Form({{"CLS", SContact}}));
    // A refusal arrives as status 500 with its reason in the body. The status alone would not tell
    // it from another failure, so the text is checked too.
    EXPECT_EQ(refused.Status, 500);
    EXPECT_TRUE(refused.Body.contains("You do not have 'Access' right granted on Contacts"))
        << refused.Body.toStdString();

    const auto grant = [&](const QString& AClass, const QString& AObject) { GrantClerk(AClass, AObject); };
    grant(SContact, SClassObjectID);
    // The same HTTP client that was refused above reads again, so the difference comes from the
    // grant alone.
    const THttpAnswer read = clerk->Post("/record/read", Form({{"CLS", SContact}}));
    EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
    EXPECT_EQ(Records(read).size(), 1);

    // SECRET keeps an access list per record: the clerk sees only the record that lists him.
    AddSecrets(*root);
    if (HasFatalFailure()) return;
    grant(QStringLiteral("SECRET"), SClassObjectID);
    // The class right opens SECRET to the clerk, and this grant puts him on the list of S1. S2
    // gets no grant, so it must be missing from his reads over both protocols.
    grant(QStringLiteral("SECRET"), QStringLiteral("S1"));
    const auto clerkSocket = LoggedIn(SClerk, SClerkPassword);
    EXPECT_EQ(ReadIDs(*clerkSocket, QStringLiteral("SECRET")), QStringList{QStringLiteral("S1")});
    // Root sees both records, which shows that S2 exists and is hidden from the clerk, not lost.
    EXPECT_EQ(ReadIDs(*root, QStringLiteral("SECRET"), 0, false),
              (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    const QJsonArray overHttp =
        Records(clerk->Post("/record/read", Form({{"CLS", QStringLiteral("SECRET")}})));
    ASSERT_EQ(overHttp.size(), 1);
    EXPECT_EQ(overHttp[0].toObject().value(QStringLiteral("ID")).toString().trimmed(), QStringLiteral("S1"));

    // Both users logged in over both protocols; no form of their passwords is in the logs, nor
    // the system's encryption key.
    ASSERT_TRUE(Succeeded(
        *root->Call(QStringLiteral("/record/query/runsql"),
                    {{"sql", QStringLiteral("select VAL from SYS$META where NAME = 'encryption-key'")}})));
    ASSERT_EQ(root->Tables.size(), 1u);
    const QByteArray key = V2Str(root->Tables[0]->GetValue(0, 0)).trimmed().toUtf8();
    // A very short key could turn up in the logs by chance and make the search below meaningless,
    // so a minimum length is required first.
    ASSERT_GE(key.size(), 16);
    // The logs are collected after the logins and after the query that returned the key, so a
    // server that logged its answers would be caught as well.
    const QByteArray logs = AllLogs(*Server);
    EXPECT_FALSE(logs.contains(key));
    for (const auto& [user, password] :
         {std::pair(QStringLiteral("root"), Server->RootPassword), std::pair(SClerk, SClerkPassword)})
        for (const QByteArray& secret : PasswordForms(user, password)) {
            // Names the form of the password being looked for when the check below fails.
            SCOPED_TRACE(secret.toStdString());
            EXPECT_FALSE(logs.contains(secret));
        }
}

// A group's grants reach a member added after the login at the member's next request, and leave it
// with its removal, the membership written by plain SQL beside the server's own group requests.
TEST_F(RecordsE2ETest, AUserAddedToAGroupAfterLoginHasTheGroupsGrantsAtTheNextRequest) {
    const auto root = Root();
    // An assertion in a lambda ends the lambda only. A failed group insert is still caught by the
    // HasFatalFailure() check after AddSecrets, which covers the whole test so far.
    const auto sql = [&](const QString& ASql) {
        const TRef<TParameters> ran = root->Call(QStringLiteral("/record/query/runsql"), {{"sql", ASql}});
        ASSERT_TRUE(Succeeded(*ran)) << ErrorOf(*ran).toStdString();
    };
    // One id ties the rows together: it is the group's ID, the GRANTEE of both grants and the
    // GRANTEE_PARENT of the membership. The ACL text uses the group's name, auditors, instead.
    const QString group = QStringLiteral("E2E0000000000000000000000000A0F1");
    sql(QStringLiteral("insert into SYS$GRANTEE (ID, TYP, NAME, LABEL, ENABLED) values ('%1', 2, 'auditors', "
                       "'Auditors', 'T')")
            .arg(group));
    AddSecrets(*root);
    if (HasFatalFailure()) return;
    // The group gets the class right and the list of S1 but nothing on S2, so a member's read must
    // give exactly "S1".
    for (const QString& object : {SClassObjectID, QStringLiteral("S1")}) {
        const THttpAnswer granted =
            Http(RootCredentials())
                ->Post("/right/grant", Form({{"CLASS", QStringLiteral("SECRET")},
                                             {"ID", object},
                                             {"GRANTEE", group},
                                             {"ACL", QStringLiteral("auditors:Full")}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }
    // The clerk has to log in before the membership is written. A login after it could pick up the
    // group by itself and the test would show nothing about a running session.
    const auto clerk = LoggedIn(SClerk, SClerkPassword);
    // Gives the outcome as one string: the ids joined by commas, or "refused: " and the error
    // text. An answer without a table gives an empty string, so it is not mistaken for a refusal.
    const auto read = [&] {
        const TRef<TParameters> results =
            clerk->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("SECRET")}});
        QStringList ids;
        if (!Succeeded(*results)) return QStringLiteral("refused: ") + ErrorOf(*results);
        TData* table = clerk->Tables.empty() ? nullptr : clerk->Tables.front().get();
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            ids << V2Str(table->GetValueByName(r, QStringLiteral("ID"))).trimmed();
        return ids.join(u',');
    };
    // The read() in the message runs only when the check fails, so the text shown then comes from
    // a second request.
    EXPECT_TRUE(read().startsWith(QLatin1String("refused: "))) << read().toStdString();

    // The row is written as plain SQL and not through a group request, so the server has to notice
    // the new membership when the clerk next asks.
    sql(QStringLiteral("insert into SYS$GRANTEE_RELATION (GRANTEE, GRANTEE_PARENT) values ('%1', '%2')")
            .arg(SClerkID, group));
    // The same session, no new login: the class right and the record's list name the group.
    EXPECT_EQ(read().toStdString(), "S1");

    // The condition names the clerk and no group, so it removes all his memberships. He has no
    // grant of his own on SECRET in this test, and the refusal must come back.
    sql(QStringLiteral("delete from SYS$GRANTEE_RELATION where GRANTEE = '%1'").arg(SClerkID));
    EXPECT_TRUE(read().startsWith(QLatin1String("refused: "))) << read().toStdString();
}

// A system database set up before the access stamp existed gets it at the server's next start, and
// a grant after it reaches a logged-in user's next read.
TEST_F(RecordsE2ETest, ASystemSetUpBeforeTheAccessStampGetsItAtTheNextStart) {
    Server->Stop();
    // Firebird does not drop an object that another one still depends on, so the order runs from
    // the users down: the triggers, then the procedure, then the table. The server is stopped
    // while its schema is taken apart.
    Server->ExecuteSql("drop trigger SYS$ACL_STAMP;\ndrop trigger SYS$GRANTEE_RIGHTS_STAMP;\n"
                       "drop trigger SYS$GRANTEE_RELATION_STAMP;\ndrop procedure SYS$ACCESS_STAMP_BUMP;\n"
                       "drop table SYS$ACCESS_STAMP;\n");
    Server->Start();
    const auto root = Root();
    AddSecrets(*root);
    if (HasFatalFailure()) return;
    GrantClerk(QStringLiteral("SECRET"), SClassObjectID);
    GrantClerk(QStringLiteral("SECRET"), QStringLiteral("S1"));
    const auto clerk = LoggedIn(SClerk, SClerkPassword);
    // This read comes before the grant on S2 so that the session has already worked with the older
    // rights. The read after the grant uses the same client, with no new login, and must show the
    // change.
    EXPECT_EQ(ReadIDs(*clerk, QStringLiteral("SECRET")), QStringList{QStringLiteral("S1")});
    GrantClerk(QStringLiteral("SECRET"), QStringLiteral("S2"));
    EXPECT_EQ(ReadIDs(*clerk, QStringLiteral("SECRET")), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    Server->Stop();
    TToolOptions options;
    // Asks the database itself whether the triggers are back, beside the behaviour seen above. The
    // server is stopped first because isql opens the database file by its path.
    options.Input = "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME in ('SYS$ACL_STAMP', "
                    "'SYS$GRANTEE_RIGHTS_STAMP', 'SYS$GRANTEE_RELATION_STAMP');\n";
    options.MergeErrors = true;
    const TToolResult triggers =
        RunTool(QStringLiteral("isql-fb"),
                {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                 Server->DataFolder() + QStringLiteral("YRSYSTEM.fdb")},
                options);
    // isql prints a heading and a line of signs before the number. With the white space collapsed,
    // the output ends with the count. Trigger names are unique, so three names can give 3 at most,
    // and 3 means that all were made again.
    EXPECT_TRUE(triggers.Output.simplified().endsWith("3")) << triggers.Output.toStdString();
    // The server was running when the test began and is left running again.
    Server->Start();
}

TEST_F(RecordsE2ETest, AClientTransactionWritesBothAddsOnCommitAndNoneOnRollbackAndALockIsReportedToOthers) {
    const auto root = Root();
    // The rollback round must come first. Each round expects a read outside its transaction to
    // find no contacts, and the records C1 and C2 left by the commit would break that for a round
    // after it.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        const TRef<TParameters> started = root->Call(QStringLiteral("/transaction/start"));
        ASSERT_TRUE(Succeeded(*started)) << ErrorOf(*started).toStdString();
        // The id goes as the last argument of each call that belongs to the transaction; a call
        // without it works outside, even on the same client.
        const int64_t tid = started->Value(QStringLiteral("transactionId")).AsInt64();
        const QString prefix = commit ? QStringLiteral("C") : QStringLiteral("R");
        for (const QString& id : {prefix + u'1', prefix + u'2'})
            EXPECT_TRUE(
                Succeeded(*root->Call(QStringLiteral("/record/add"),
                                      {{"CLS", SContact}, {"ID", id}, {"fields", NameField(id)}}, tid)));
        // Inside the transaction the adds are there, outside not yet.
        EXPECT_EQ(ReadIDs(*root, SContact, tid), (QStringList{prefix + u'1', prefix + u'2'}));
        // The same session reads without the transaction's id, so the adds are hidden by the
        // transaction and not by a difference between users.
        EXPECT_EQ(ReadIDs(*root, SContact), QStringList{});
        EXPECT_TRUE(Succeeded(*root->Call(commit ? QStringLiteral("/transaction/commit")
                                                 : QStringLiteral("/transaction/rollback"),
                                          {}, tid)));
    }
    // R1 and R2 from the first round must be gone and C1 and C2 must have stayed.
    EXPECT_EQ(ReadIDs(*root, SContact), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));

    // The administrator holds the lock of C1; the clerk asking for it hears who has it.
    const auto locks = [](const char* AID) {
        // Builds the text of a list with one entry, which the lock and unlock requests both take.
        // The class is given by its id here, not by its name as in the record requests.
        TRef<TRecordLockInfos> list = MakeRef<TRecordLockInfos>();
        IRecordLockInfo* entry = list->Add();
        entry->SetCls(SContactID);
        entry->SetID(QLatin1String(AID));
        return list->ToString();
    };
    const TRef<TParameters> held = root->Call(QStringLiteral("/record/lock"), {{"locks", locks("C1")}});
    ASSERT_TRUE(Succeeded(*held)) << ErrorOf(*held).toStdString();
    // That the request succeeded says only that it was carried out; whether the lock was obtained
    // stands in "locked", as the text "True" or "False".
    EXPECT_EQ(V2Str(held->Value(QStringLiteral("locked"))), QStringLiteral("True"))
        << ErrorOf(*held).toStdString();
    // The clerk gets his rights on the class before he asks, so that a "False" below comes from
    // root's lock and not from a missing right.
    GrantClerk(SContact, SClassObjectID);
    const auto clerk = LoggedIn(SClerk, SClerkPassword);
    const TRef<TParameters> refused = clerk->Call(QStringLiteral("/record/lock"), {{"locks", locks("C1")}});
    // A lock held by someone else is an ordinary answer and not an error: the request succeeds,
    // "locked" is "False" and "locks" describes the conflict.
    ASSERT_TRUE(Succeeded(*refused)) << ErrorOf(*refused).toStdString();
    EXPECT_EQ(V2Str(refused->Value(QStringLiteral("locked"))), QStringLiteral("False"));
    TRecordLockInfos answer;
    answer.FromString(V2Str(refused->Value(QStringLiteral("locks"))));
    // The entry is looked up by the record's id and is null when the answer does not list it,
    // hence the assertion before it is used.
    IRecordLockInfo* conflict = answer.Get(QStringLiteral("C1"));
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->GetStatus(), QStringLiteral("locked"));
    EXPECT_EQ(conflict->GetUser(), QStringLiteral("root"));
    // Released, the lock is the clerk's to take.
    EXPECT_EQ(V2Str(root->Call(QStringLiteral("/record/unlock"), {{"locks", locks("C1")}})
                        ->Value(QStringLiteral("unlocked"))),
              QStringLiteral("True"));
    // The clerk repeats the request that was refused, from the same session; root's release is all
    // that has changed in between.
    EXPECT_EQ(V2Str(clerk->Call(QStringLiteral("/record/lock"), {{"locks", locks("C1")}})
                        ->Value(QStringLiteral("locked"))),
              QStringLiteral("True"));
}
