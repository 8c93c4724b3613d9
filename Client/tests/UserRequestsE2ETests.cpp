// The session's user, right, generator, search, setting, statistics, message and AI requests
// against the real server program on its model with classes, with the tests' fake AI driver in its
// drivers folder: what one request writes the next reads back, passwords and languages take effect,
// and each request carries what it should in order.
#include "server/tests/e2e/E2ESetUp.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/tests/RequestRecording.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.UserStatistics.h"

#include <QRegularExpression>

using namespace e2e;
using namespace ClientTests;

namespace {

const QString SDoraID = QStringLiteral("E2E0000000000000000000000000A0D1");
const QString SStaffID = QStringLiteral("E2E0000000000000000000000000A0D2");
// Adding and editing a grantee send the same parameters in this order, so both are checked against
// this one list.
const QStringList SGranteeDescription{"ID",          "NAME",       "LABEL", "DSDN",  "ENABLED", "TYP",
                                      "DESCRIPTION", "OCCUPATION", "TITLE", "EMAIL", "LOCKPER"};

// Each test starts a server of its own and may open several sessions to it. All of them write to
// one log, where the tests look requests up by path.
class UserRequestsE2ETest : public TServerTest {
protected:
    // The kind is set in the constructor so that it is in place when SetUp builds the server
    // process from it.
    UserRequestsE2ETest() { SetUpKind = TSetUp::Classes; }
    // The server starts with the fake AI driver named in its configuration.
    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
        const QString driver = ProgramFolder() + QStringLiteral("drivers/quorvane.fakeai.so");
        // QFile::copy does not overwrite and returns false when the target exists, so copying
        // every time would fail from the second test on. A driver that is already in the folder is
        // used as it is.
        if (!QFileInfo::exists(driver)) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_FAKE_AI_DRIVER), driver));
        }
        Server = std::make_unique<TServerProcess>(SetUpKind);
        // A fatal failure inside a called function leaves only that function, so it has to be
        // asked for here. Otherwise SetUp would go on to configure and start a server that was not
        // set up.
        if (HasFatalFailure()) return;
        // The two lines are appended to the configuration that the set-up wrote, and this has to
        // happen before Start. The AI test later searches the log for this key's text.
        WriteFile(Server->ConfigFile(),
                  ReadFile(Server->ConfigFile()) + "AIDriver=quorvane.fakeai\nAIApiKey=e2e-client-key\n");
        Server->Start();
    }
    void TearDown() override {
        SocketResponseTimeout = 300000;
        TServerTest::TearDown();
    }
    // Every login makes a new session. The machine name and the id are derived from the user, so
    // "dora" logs in as "pc-dora" with "uid-dora". A refused login still returns a session;
    // callers who need to know ask for the tables.
    TRef<TClientSession> LoggedIn(const QString& AUser, const QString& APassword,
                                  TDataArray* ATables = nullptr) {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        // The log is attached before the login, so the login request is recorded as well.
        session->SetDiagnostics(Log.get());
        const TDataArray tables =
            session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), AUser,
                                  CryptPassword(APassword), QStringLiteral("pc-") + AUser,
                                  QStringLiteral("uid-") + AUser, QStringLiteral("quor.vane.command"));
        if (ATables) *ATables = tables;
        return session;
    }
    TRef<TClientSession> Root() { return LoggedIn(QStringLiteral("root"), Server->RootPassword); }
    // A refused login is recognised by its empty table list, not by an exception. The session is
    // dropped at once, as only the result counts.
    bool LogsIn(const QString& AUser, const QString& APassword) {
        TDataArray tables;
        LoggedIn(AUser, APassword, &tables);
        return !tables.empty();
    }
    // Gives one value per record, so a position in the list is also the row number and can be used
    // on another column of the same table. A null table gives an empty list. Values are trimmed,
    // so padding does not disturb the searches.
    static QStringList Column(IData* ATable, const char* AField) {
        QStringList values;
        for (int32_t r = 0; ATable && r < ATable->GetRecordsCount(); ++r)
            values << V2Str(ATable->GetValueByName(r, QLatin1String(AField))).trimmed();
        return values;
    }

    TRef<TRequestLog> Log = MakeRef<TRequestLog>();
};

} // namespace

// The steps build on each other: the user is created, joins and leaves a group, gets two passwords
// and a language, is disabled and finally deleted. Logging in with the passwords is what shows
// that the changes took effect on the server.
TEST_F(UserRequestsE2ETest, AUserJoinsAGroupAndItsPasswordsAndLanguageTakeEffect) {
    const TRef<TClientSession> root = Root();
    root->GranteesRead();
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/read")), QStringList{});
    root->GranteeAdd(SDoraID, QStringLiteral("dora"), QStringLiteral("Dora"), QString(), true, 1,
                     QStringLiteral("tester"), QStringLiteral("QA"), QStringLiteral("Ms"),
                     QStringLiteral("dora@example.org"), 0);
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/add")), SGranteeDescription);
    root->GranteeAdd(SStaffID, QStringLiteral("staff"), QStringLiteral("Staff"), QString(), true, 2,
                     QString(), QString(), QString(), QString(), 0);
    // The log answers for the latest request on a path: dora's add had type 1, and the group's add
    // after it has type 2.
    EXPECT_EQ(Log->Value(QStringLiteral("/grantee/add"), QStringLiteral("TYP")), QStringLiteral("2"));
    // With a type given, TYP is sent and only grantees of that type come back: the group "staff"
    // but not the user "dora". The read without one sent no parameters.
    const TRef<IData> groups = root->GranteesRead(2);
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/read")), QStringList{"TYP"});
    EXPECT_TRUE(Column(groups.get(), "NAME").contains(QStringLiteral("staff")));
    EXPECT_FALSE(Column(groups.get(), "NAME").contains(QStringLiteral("dora")));

    // The member comes first and the group second, matching GRANTEE and GRANTEE_PARENT. The reads
    // below look at the relation from both ends.
    root->GranteeRelationAdd(SDoraID, SStaffID);
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/relation/add")),
              (QStringList{"GRANTEE", "GRANTEE_PARENT"}));
    EXPECT_TRUE(
        Column(root->GranteeMembersRead(SStaffID, QString()).get(), "NAME").contains(QStringLiteral("dora")));
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/members")), (QStringList{"ID", "DSDN"}));
    EXPECT_TRUE(Column(root->GranteeMemberOfRead(SDoraID, QString()).get(), "NAME")
                    .contains(QStringLiteral("staff")));
    root->GranteeRelationDelete(SDoraID, SStaffID);
    EXPECT_FALSE(
        Column(root->GranteeMembersRead(SStaffID, QString()).get(), "NAME").contains(QStringLiteral("dora")));

    // The reset sets a first password, the change replaces it: the new one logs in, the old no more.
    root->GranteeResetPassword(SDoraID, CryptPassword(QStringLiteral("Dora-Pw-1")));
    // The log shows four asterisks, in the quotes of a text value, in place of the password that
    // was sent.
    EXPECT_EQ(Log->Value(QStringLiteral("/grantee/password/reset"), QStringLiteral("PWD")),
              QStringLiteral("\"****\""));
    EXPECT_TRUE(LogsIn(QStringLiteral("dora"), QStringLiteral("Dora-Pw-1")));
    // The new password is passed before the old one, in the order of PWD and OLD_PWD.
    root->GranteeChangePassword(SDoraID, CryptPassword(QStringLiteral("Dora-Pw-2")),
                                CryptPassword(QStringLiteral("Dora-Pw-1")));
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/password/change")), (QStringList{"ID", "PWD", "OLD_PWD"}));
    // The whole log is searched, so the encrypted password may not appear under any other path or
    // name either.
    EXPECT_FALSE(Log->All().contains(CryptPassword(QStringLiteral("Dora-Pw-2"))));
    EXPECT_TRUE(LogsIn(QStringLiteral("dora"), QStringLiteral("Dora-Pw-2")));
    EXPECT_FALSE(LogsIn(QStringLiteral("dora"), QStringLiteral("Dora-Pw-1")));

    root->GranteeChangeLanguage(SDoraID, QStringLiteral("de"));
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/language/change")), (QStringList{"ID", "LANG"}));
    const TRef<IData> users = root->GranteesRead(1);
    const int32_t dora = int32_t(Column(users.get(), "NAME").indexOf(QStringLiteral("dora")));
    // indexOf gives -1 when the user is missing, and the row number is needed for the LANG column
    // next.
    ASSERT_GE(dora, 0);
    EXPECT_EQ(Column(users.get(), "LANG").value(dora), QStringLiteral("de"));

    root->GranteeEdit(SDoraID, QStringLiteral("dora"), QStringLiteral("Dora B."), QString(), false, 1,
                      QString(), QString(), QString(), QString(), 0);
    EXPECT_EQ(Log->Names(QStringLiteral("/grantee/edit")), SGranteeDescription);
    // This password logged in a moment ago, so the refusal comes from the edit, which passed false
    // for ENABLED.
    EXPECT_FALSE(LogsIn(QStringLiteral("dora"), QStringLiteral("Dora-Pw-2")));
    root->GranteeDelete(SDoraID);
    EXPECT_FALSE(Column(root->GranteesRead().get(), "NAME").contains(QStringLiteral("dora")));
}

// The clerk's rights are read before the grant, after it and after the revoke, through the clerk's
// own session, while root makes the changes.
TEST_F(UserRequestsE2ETest, AGrantShowsInTheRightsARevokeRemovesItAndGeneratorsCountByTheirIncrement) {
    const TRef<TClientSession> root = Root();
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    const QString before = clerk->RightsOnObjectRead(contact.get(), SClassObjectID);
    EXPECT_EQ(Log->Names(QStringLiteral("/right/read")), (QStringList{"CLASS", "ID"}));
    // An 8-bit text of the access list's UTF-8 bytes.
    root->RightsOnObjectGrant(contact.get(), SClassObjectID, SClerkID,
                              (SClerk + QStringLiteral(":Full")).toUtf8());
    EXPECT_EQ(Log->Names(QStringLiteral("/right/grant")), (QStringList{"CLASS", "ID", "GRANTEE", "ACL"}));
    const QString granted = clerk->RightsOnObjectRead(contact.get(), SClassObjectID);
    // The text must differ from the earlier one and must not be empty, so a grant that merely
    // wiped the rights would not pass.
    EXPECT_NE(granted, before);
    EXPECT_FALSE(granted.isEmpty());
    // The revoke's access list is the object's list after it, one that no longer names the clerk.
    root->RightsOnObjectRevoke(contact.get(), SClassObjectID, SClerkID, QByteArray());
    EXPECT_EQ(Log->Names(QStringLiteral("/right/revoke")), (QStringList{"CLASS", "ID", "GRANTEE", "ACL"}));
    // The rights must match the text from before the grant exactly, not just differ from the
    // granted one.
    EXPECT_EQ(clerk->RightsOnObjectRead(contact.get(), SClassObjectID), before);

    const QString generator = QStringLiteral("E2E00000000000000000000000000G01");
    root->GeneratorAdd(generator, QStringLiteral("ORDERNO"), QStringLiteral("ORDERNO"), 100, 5);
    const QStringList five{"ID", "NAME", "CODE", "STARTWITH", "INCREMENTBY"};
    EXPECT_EQ(Log->Names(QStringLiteral("/generator/add")), five);
    EXPECT_TRUE(Column(root->GeneratorsRead().get(), "NAME").contains(QStringLiteral("ORDERNO")));
    const TVariant first = root->GeneratorNextValue(QStringLiteral("ORDERNO"));
    const TVariant second = root->GeneratorNextValue(QStringLiteral("ORDERNO"));
    // Checked first because V2Int64 is given 0 to fall back on, which could hide a value of the
    // wrong kind. On failure the type's number is printed.
    EXPECT_FALSE(first.IsString() || first.IsEmpty() || first.IsNull()) << int(first.VType());
    // Only the distance is checked: two calls in a row are one increment of 5 apart.
    EXPECT_EQ(V2Int64(second, 0) - V2Int64(first, 0), 5);
    // The last argument sends FORCE and restarts the generator. The next value is then 100 + 10 =
    // 110: the start value plus one new increment, not the start value itself.
    root->GeneratorEdit(generator, QStringLiteral("ORDERNO"), QStringLiteral("ORDERNO"), 100, 10, true);
    EXPECT_EQ(Log->Names(QStringLiteral("/generator/edit")), five + QStringList{"FORCE"});
    const TVariant third = root->GeneratorNextValue(QStringLiteral("ORDERNO"));
    EXPECT_EQ(Log->Names(QStringLiteral("/generator/next")), QStringList{"NAME"});
    // Forced, the generator starts over from its start value with the new increment.
    EXPECT_EQ(V2Int64(third, 0), 110);
    root->GeneratorDelete(generator, QStringLiteral("ORDERNO"));
    EXPECT_FALSE(Column(root->GeneratorsRead().get(), "NAME").contains(QStringLiteral("ORDERNO")));
}

// Writes, replaces and empties one search's definition and reads it back after each step, each
// time into a stream of its own, so that leftovers of an earlier read cannot pass for an answer.
TEST_F(UserRequestsE2ETest, ASearchsDefinitionComesBackWholeAndAnEmptyOneLeavesTheStreamAlone) {
    const TRef<TClientSession> root = Root();
    const QString search = QStringLiteral("E2E00000000000000000000000000F01");
    const TRef<TParameters> fields = MakeRef<TParameters>();
    fields->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("open orders")));
    TMemoryStream definition;
    definition.WriteBuffer(QByteArray("<queries>open</queries>"));
    // The position does not matter: the stream is read from its beginning.
    definition.SetPosition(5);
    root->SearchAdd(search, fields.get(), &definition);
    EXPECT_EQ(Log->Names(QStringLiteral("/search/add")), (QStringList{"ID", "fields", "DEFINITION"}))
        << Log->Last(QStringLiteral("/search/add")).Path.toStdString();
    const TRef<IData> searches = root->SearchesRead(root->Grantee()->GetID());
    EXPECT_EQ(Log->Names(QStringLiteral("/search/read")), QStringList{"GRANTEE"});
    EXPECT_TRUE(Column(searches.get(), "ID").contains(search));

    TMemoryStream back;
    root->SearchGetDefinition(search, &back);
    // The stream is already back at its start after the call, so it can be read without rewinding.
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(back.ReadAll(), QByteArray("<queries>open</queries>"));

    TMemoryStream replaced;
    replaced.WriteBuffer(QByteArray("<queries>closed</queries>"));
    // The stream was just written and its position is at its end. The whole text still arrives, as
    // the read below shows.
    root->SearchSetDefinition(search, &replaced);
    EXPECT_EQ(Log->Names(QStringLiteral("/search/definition/set")), (QStringList{"ID", "DEFINITION"}));
    TMemoryStream again;
    root->SearchGetDefinition(search, &again);
    EXPECT_EQ(again.ReadAll(), QByteArray("<queries>closed</queries>"));

    TMemoryStream none;
    // A stream without bytes replaces the definition with an empty one.
    root->SearchSetDefinition(search, &none);
    TMemoryStream kept;
    kept.WriteBuffer(QByteArray("kept"));
    root->SearchGetDefinition(search, &kept);
    // Rewound by hand: with nothing to deliver, the call cannot be relied on to set the position,
    // and writing "kept" has left it at the end.
    kept.SetPosition(0);
    EXPECT_EQ(kept.ReadAll(), QByteArray("kept"));

    // The same stream already served for the add and can be sent again without rewinding.
    root->SearchEdit(search, fields.get(), &definition);
    EXPECT_EQ(Log->Names(QStringLiteral("/search/edit")), (QStringList{"ID", "fields", "DEFINITION"}));
    root->SearchDelete(search);
    EXPECT_FALSE(Column(root->SearchesRead(root->Grantee()->GetID()).get(), "ID").contains(search));
}

TEST_F(UserRequestsE2ETest, SettingsLocksLoggedUsersAndAMessageToALargeSessionID) {
    const TRef<TClientSession> root = Root();
    // This session makes no requests of its own after the login. It is held so that the clerk is
    // still logged in when the users are listed.
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    root->SettingsUpdate(QStringLiteral("e2e.colour"), QStringLiteral("teal"));
    EXPECT_EQ(Log->Names(QStringLiteral("/settings/update")), (QStringList{"NAME", "VAL"}));
    const TRef<IData> settings = root->SettingsRead();
    const int32_t row = int32_t(Column(settings.get(), "NAME").indexOf(QStringLiteral("e2e.colour")));
    ASSERT_GE(row, 0);
    EXPECT_EQ(Column(settings.get(), "VAL").value(row), QStringLiteral("teal"));
    root->SettingsDelete(QStringLiteral("e2e.colour"));
    EXPECT_FALSE(Column(root->SettingsRead().get(), "NAME").contains(QStringLiteral("e2e.colour")));

    root->RecordAdd(
        nullptr, MakeRef<TTestDataClass>(QStringLiteral("CONTACT")).get(), QStringLiteral("L1"),
        [] {
            // The lambda is called on the spot and its result lives until the end of the whole
            // statement, so the pointer from get() stays valid while RecordAdd runs.
            TRef<TParameters> fields = MakeRef<TParameters>();
            fields->FromString(ContactFields(QStringLiteral("Lena"), 1, 45000, QStringLiteral("AT")));
            return fields;
        }()
            .get(),
        nullptr);
    // The interface reference is taken while the temporary still holds the object, and from then
    // on it keeps the object alive.
    TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
    IRecordLockInfo* lock = locks->Add();
    // The lock names its record by class and record id. The same "L1" is used afterwards to find
    // it in the server's list.
    lock->SetCls(SContactID);
    lock->SetID(QStringLiteral("L1"));
    ASSERT_TRUE(root->RecordsLock(locks));
    const TRef<IRecordLockInfos> locked = root->GetLockedRecords();
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->Get(QStringLiteral("L1")), nullptr) << locked->ToString().toStdString();

    const TRef<ILoggedUsers> users = root->GetLoggedUsers();
    ASSERT_TRUE(users);
    EXPECT_TRUE(users->ToString().contains(QStringLiteral("clerk"))) << users->ToString().toStdString();
    EXPECT_TRUE(users->ToString().contains(QStringLiteral("root")));

    const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageText, QStringLiteral("hello"));
    // 2147483653 is 6 above the largest signed 32-bit number, 2147483647, and would turn negative
    // if it were cut to 32 bits on the way. What the server makes of the session id is ignored;
    // only the logged value counts.
    ErrorText(
        [&] { root->PostServerMessage(int64_t(2147483653), QString(), QString(), message.get(), false); });
    EXPECT_EQ(Log->Value(QStringLiteral("/message"), QStringLiteral("session")),
              QStringLiteral("2147483653"));
}

// The question makes the fake driver wait for a file, so the test itself decides when the answer
// is ready and sees both the unanswered and the answered state.
TEST_F(UserRequestsE2ETest, AnAIQuestionIsAnsweredThroughTheServerAndTheToolsAreListedForThoseWithTheRight) {
    const TRef<TClientSession> root = Root();
    QTemporaryDir folder;
    const QString gate = folder.path() + QStringLiteral("/gate");
    // The gate file does not exist yet. The call still returns at once, with a request id of 32
    // upper-case hexadecimal digits that is used to ask for the answer.
    const QString id = root->AIAsk(QStringLiteral("gate:") + gate);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
        << id.toStdString();
    // Filled beforehand to show that a call without an answer empties the output instead of
    // leaving the old text in it.
    QString output = QStringLiteral("stale");
    EXPECT_FALSE(root->AIAnswer(id, false, output));
    EXPECT_EQ(output, QString());
    EXPECT_EQ(Log->Names(QStringLiteral("/ai/answer")), (QStringList{"reqid", "full"}));
    WriteFile(gate, "open");
    bool answered = false;
    // Asks up to 400 times with 25 ms between, so it waits about 10 seconds plus the time of the
    // calls. The loop ends with the first answer.
    for (int i = 0; i < 400 && !answered; ++i) {
        answered = root->AIAnswer(id, false, output);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(output, QStringLiteral("gated"));
    // The key stands in the server's configuration and must not turn up in anything the client's
    // log recorded.
    EXPECT_FALSE(Log->All().contains(QStringLiteral("e2e-client-key")));

    const QString tools = root->AIMcpCall(QStringLiteral("tools/list"), QString());
    // The empty parameters are still sent as "params".
    EXPECT_EQ(Log->Names(QStringLiteral("/ai/mcp")), (QStringList{"method", "params"}));
    EXPECT_TRUE(tools.contains(QStringLiteral("\"tools\""))) << tools.toStdString();
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    // The same call that worked for root is refused for the clerk, and the error has to name the
    // right that is missing.
    const QString refused = ErrorText([&] { clerk->AIMcpCall(QStringLiteral("tools/list"), QString()); });
    EXPECT_TRUE(refused.contains(QStringLiteral("'Execute AI' right"))) << refused.toStdString();
}
