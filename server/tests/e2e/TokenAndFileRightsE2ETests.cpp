// Two ways past a check, met from outside: a login made with a login token that would mint more
// of them, and the file lists of a document that its record's access list does not show the user.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.FileTransfer.h"
#include "Common/Common.LoginTokens.h"

using namespace e2e;

namespace {

// The class goes by three spellings in these tests: this name in the requests, the JSNAME
// "dossier" in the content tool's arguments, and the label "Dossiers" in the server's refusals.
const QString SDossier = QStringLiteral("DOSSIER");

// Root prepares the data through the helpers, and the tests then repeat one request under
// different logins. Helpers that return nothing stop at a failed ASSERT, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE; helpers that return a value can use just EXPECT and hand back a result
// even after a failure.
class TokenAndFileRightsE2ETest : public TServerTest {
protected:
    // Set in the constructor because googletest builds the fixture before it calls SetUp, so the
    // choice is in place when the server is prepared.
    TokenAndFileRightsE2ETest() { SetUpKind = TSetUp::Classes; }

    // Hands back the raw answer without checking it, since the callers expect success from a
    // password login and a refusal from a token login.
    static TRef<TParameters> Issue(TDispatchClient& AClient, int32_t AValidity, const QString& APurpose) {
        return AClient.Call(QStringLiteral("/grantee/logintoken/issue"),
                            {{"validity", AValidity}, {"purpose", APurpose}});
    }
    // The token travels in the password's place of an ordinary login. A failed login is recorded
    // as a failure, yet the client is still returned, so later checks in the caller may fail as a
    // consequence.
    std::unique_ptr<TDispatchClient> TokenLogin(const QString& AToken) const {
        auto client = Server->Client(QStringLiteral("e2e-token"));
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), AToken)));
        return client;
    }
    // A document class whose records carry their own access lists (512 | 1024).
    void AddDossierClass() const {
        // Two steps in a fixed order: the class is added first, then storage is attached to it by
        // its name. The flags go out as one number, 512 | 1024 = 1536.
        const auto http = Http(RootCredentials());
        const THttpAnswer made =
            http->Post("/dataclass/add",
                       Form({{"ID", QStringLiteral("DC0000000000000000000000000000D1")},
                             {"fields", Attributes({{"NAME", SDossier},
                                                    {"BASE", QStringLiteral("SYS$DATA")},
                                                    {"LABEL", QStringLiteral("Dossiers")},
                                                    {"JSNAME", QStringLiteral("dossier")},
                                                    {"DESCRIPTION", QString()},
                                                    {"FLAGS", 512 | 1024}})},
                             {"definition",
                              ClassDefinition(SDossier, Field(0, QStringLiteral("TITLE"), "VarString", 100))}}));
        ASSERT_EQ(made.Status, 200) << made.Body.toStdString();
        const THttpAnswer attached =
            http->Post("/classstorage/attach", Form({{"CLS", SDossier},
                                                     {"STORAGE", QStringLiteral("SYSTEM")},
                                                     {"CREATESCH", QStringLiteral("true")},
                                                     {"ACTV", QStringLiteral("true")}}));
        ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    }
    // A dossier with one file named after it.
    static void AddDossier(TDispatchClient& ARoot, const QString& AID) {
        // The file's data is sent as Base64 text. For the ID "S1" the file is "S1.txt" and "the
        // file of S1" goes out as "dGhlIGZpbGUgb2YgUzE=". The tests search for both the name and
        // the plain text, so a change here must be carried over to them.
        const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
        files
            ->AddFile(NewGuid().toUpper(), AID + QStringLiteral(".txt"), QString(), QString(), 0, 0, QString(), 0,
                      1, QString(), QString(), {}, QString(), QString())
            ->data = QString::fromLatin1(("the file of " + AID.toUtf8()).toBase64());
        const TRef<TParameters> added = ARoot.Call(QStringLiteral("/document/add"),
                                                   {{"CLS", SDossier},
                                                    {"ID", AID},
                                                    {"fields", Attributes({{"TITLE", AID}})},
                                                    {"files", files->ToString()}});
        ASSERT_TRUE(Succeeded(*added)) << ErrorOf(*added).toStdString();
    }
    // AObject is either the class object's ID, for a grant on the class, or the ID of one dossier;
    // CLASS stays the same in both cases.
    void GrantClerk(const QString& AObject) const {
        const THttpAnswer granted =
            Http(RootCredentials())
                ->Post("/right/grant", Form({{"CLASS", SDossier},
                                             {"ID", AObject},
                                             {"GRANTEE", SClerkID},
                                             {"ACL", SClerk + QStringLiteral(":Full")}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }
    // The current version of the dossier, as root reads it.
    static QString VersionOf(TDispatchClient& ARoot, const QString& AID) {
        const TRef<TParameters> got =
            ARoot.Call(QStringLiteral("/document/versions"), {{"CLS", SDossier}, {"ID", AID}});
        EXPECT_TRUE(Succeeded(*got)) << ErrorOf(*got).toStdString();
        // Without a table or a row the result is an empty string, which the caller has to check
        // before using it as a version.
        if (ARoot.Tables.empty() || ARoot.Tables.front()->GetRecordsCount() < 1) return {};
        return V2Str(ARoot.Tables.front()->GetValueByName(0, QStringLiteral("VER"))).trimmed();
    }
    // The answer of the content tool for that dossier, asked by the clerk over HTTP.
    QByteArray ContentTool(const QString& AID) const {
        const auto http = Http((SClerk + u':' + SClerkPassword).toUtf8());
        // The ID is put into the JSON text unescaped, so it must hold no quotes or backslashes;
        // "S1" and "S2" are fine.
        const THttpAnswer answer = http->Send(
            "POST", "/mcp/", QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)"
                                    R"({"name":"get_document_content","arguments":{"className":"dossier","id":"%1"}}})")
                         .arg(AID)
                         .toUtf8(),
            "application/json");
        // A refused tool call is expected to come with status 200 as well: the refusal stands in
        // the body, so callers have to look there.
        EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
        return answer.Body;
    }
};

} // namespace

TEST_F(TokenAndFileRightsE2ETest, ALoginWithATokenMintsNoTokenWhileTheTokenItselfStillLogsIn) {
    // This password login stays open to the end, where it must still be able to get a token after
    // all the refusals to the token logins.
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    // The desktop's flows: a launcher token and a remembered login, both from a password login.
    const TRef<TParameters> launcher = Issue(*root, LauncherLoginTokenValidity, QStringLiteral("launcher"));
    ASSERT_TRUE(Succeeded(*launcher)) << ErrorOf(*launcher).toStdString();
    const QString token = V2Str(launcher->Value(QStringLiteral("logintoken")));
    const TRef<TParameters> remembered = Issue(*root, 21600, QStringLiteral("remember"));
    ASSERT_TRUE(Succeeded(*remembered)) << ErrorOf(*remembered).toStdString();
    const QString rememberedToken = V2Str(remembered->Value(QStringLiteral("logintoken")));

    // A login with either token gets none of any length or purpose, over the socket or HTTP.
    for (const QString& credential : {token, rememberedToken}) {
        // One token login makes all three requests below, so with two credentials there are six
        // refusals over the socket. The pair with validity 1 shows that even the shortest request
        // is turned down.
        const auto byToken = TokenLogin(credential);
        for (const auto& [validity, purpose] :
             {std::pair(21600, QStringLiteral("remember")), std::pair(21600, QStringLiteral("launcher")),
              std::pair(1, QStringLiteral("launcher"))}) {
            SCOPED_TRACE(purpose.toStdString() + " " + std::to_string(validity));
            const TRef<TParameters> refused = Issue(*byToken, validity, purpose);
            EXPECT_FALSE(Succeeded(*refused));
            // A failed answer alone would not do: it must carry no token beside the error, and the
            // error must give the login as the reason, not a bad validity or purpose.
            EXPECT_FALSE(refused->Exists(QStringLiteral("logintoken")));
            EXPECT_TRUE(ErrorOf(*refused).contains(QStringLiteral("login with the password only")))
                << ErrorOf(*refused).toStdString();
        }
        const QByteArray form = Form({{"validity", QStringLiteral("60")}, {"purpose", QStringLiteral("launcher")}});
        // Over HTTP the token is tried in both places a credential can stand: here as the password
        // of Basic authentication, below as a Bearer token.
        const THttpAnswer basic =
            Http((QStringLiteral("root:") + credential).toUtf8())->Post("/grantee/logintoken/issue", form);
        EXPECT_NE(basic.Status, 200) << basic.Body.toStdString();
        EXPECT_FALSE(basic.Body.contains("qlt1.")) << basic.Body.toStdString();
        // Created without credentials, so that the Authorization header set next is the login this
        // request carries.
        const auto bearer = Http({});
        bearer->SetHeaders({"Authorization: Bearer " + credential.toUtf8()});
        const THttpAnswer overBearer = bearer->Post("/grantee/logintoken/issue", form);
        EXPECT_NE(overBearer.Status, 200) << overBearer.Body.toStdString();
    }
    // The tokens themselves still log in: the desktop hands on the token it logged in with.
    TokenLogin(token);
    TokenLogin(rememberedToken);
    // A password login still gets both kinds.
    EXPECT_TRUE(Succeeded(*Issue(*root, 60, QStringLiteral("launcher"))));
    // The client made inside this expression lives until the full statement ends, so it is still
    // there while Issue waits for its answer.
    EXPECT_TRUE(Succeeded(*Issue(*LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword), 21600,
                                 QStringLiteral("remember"))));
}

TEST_F(TokenAndFileRightsE2ETest, TheFilesOfARecordOutsideTheUsersListAreNeitherListedNorServed) {
    ASSERT_NO_FATAL_FAILURE(AddDossierClass());
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    // Both dossiers are made alike by root. The single difference set up later is the clerk's
    // grant on S1, so a different answer for S2 comes from the record's access list.
    for (const char* id : {"S1", "S2"})
        ASSERT_NO_FATAL_FAILURE(AddDossier(*root, QString::fromLatin1(id)));
    // The grant on the class comes in addition to the one on S1; without it a refusal for S2 could
    // be blamed on missing rights to the class as a whole.
    ASSERT_NO_FATAL_FAILURE(GrantClerk(SClassObjectID));
    ASSERT_NO_FATAL_FAILURE(GrantClerk(QStringLiteral("S1")));
    // Root looks up both versions because /document/files is asked by version, and the clerk needs
    // that of S2 to ask for files outside the clerk's list.
    const QString own = VersionOf(*root, QStringLiteral("S1"));
    const QString other = VersionOf(*root, QStringLiteral("S2"));
    ASSERT_FALSE(own.isEmpty());
    // With an empty version the request below could fail for naming nothing, and the test would
    // pass without having met the access list.
    ASSERT_FALSE(other.isEmpty());

    const auto clerk = LoggedIn(*Server, SClerk, SClerkPassword);
    // The text ends in the LABEL given in AddDossierClass, so changing that label breaks the
    // checks that use it.
    const QString refusal = QStringLiteral("You do not have 'Access' right granted on Dossiers");
    // Reading the record itself sets the measure: the file list must be refused with the same
    // words.
    const TRef<TParameters> record =
        clerk->Call(QStringLiteral("/record/get"), {{"CLS", SDossier}, {"ID", QStringLiteral("S2")}});
    EXPECT_TRUE(ErrorOf(*record).contains(refusal)) << ErrorOf(*record).toStdString();
    const TRef<TParameters> files = clerk->Call(QStringLiteral("/document/files"), {{"CLS", SDossier}, {"VER", other}});
    EXPECT_FALSE(Succeeded(*files));
    EXPECT_TRUE(ErrorOf(*files).contains(refusal)) << ErrorOf(*files).toStdString();
    // No table and a table without rows both count as nothing listed; testing for empty first
    // keeps front() off an empty list.
    EXPECT_TRUE(clerk->Tables.empty() || clerk->Tables.front()->GetRecordsCount() == 0);

    // The clerk's own record lists its file.
    const TRef<TParameters> listed = clerk->Call(QStringLiteral("/document/files"), {{"CLS", SDossier}, {"VER", own}});
    ASSERT_TRUE(Succeeded(*listed)) << ErrorOf(*listed).toStdString();
    // Both counts are asserted, not just expected, because the next check reads row 0 of the first
    // table.
    ASSERT_EQ(clerk->Tables.size(), 1u);
    ASSERT_EQ(clerk->Tables.front()->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(clerk->Tables.front()->GetValueByName(0, QStringLiteral("NAME"))).trimmed(),
              QStringLiteral("S1.txt"));

    // The same over HTTP.
    const auto http = Http((SClerk + u':' + SClerkPassword).toUtf8());
    const THttpAnswer overHttp = http->Post("/document/files", Form({{"CLS", SDossier}, {"VER", other}}));
    EXPECT_NE(overHttp.Status, 200);
    EXPECT_FALSE(overHttp.Body.contains("S2.txt")) << overHttp.Body.toStdString();
    // The same form with the clerk's own version succeeds, which shows that the failure above is
    // due to the record and not to the login or the form.
    EXPECT_EQ(http->Post("/document/files", Form({{"CLS", SDossier}, {"VER", own}})).Status, 200);

    // The content tool takes the record check too: S2 refused, S1 served.
    const QByteArray refusedContent = ContentTool(QStringLiteral("S2"));
    // The tool words its refusal differently from the other requests, naming the class by its
    // JSNAME and the record by its ID.
    EXPECT_TRUE(refusedContent.contains("No access rights to dossier with id S2")) << refusedContent.toStdString();
    EXPECT_FALSE(refusedContent.contains("the file of S2"));
    const QByteArray content = ContentTool(QStringLiteral("S1"));
    EXPECT_TRUE(content.contains("S1.txt")) << content.toStdString();
}
