// The login tokens the server program issues, met from outside: issued to a logged-in user over
// either protocol, they log that user in (in the password's place over the socket, as a Bearer or
// Basic credential over HTTP) until they are revoked, their time ends, or the user's password is
// changed or reset; they survive a restart; the settings show none of their rows.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.LoginTokens.h"

#include <QThread>

using namespace e2e;

namespace {

// The name of a token's row among the settings: its digest.
QString RowName(const QString& AToken) {
    const QByteArray bytes = AToken.toUtf8();
    const TBytes digest = GetHashBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    return QStringLiteral("ltk:") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class LoginTokensE2ETest : public TServerTest {
protected:
    // The token the server issues to the user logged in on that client.
    static QString Issue(TDispatchClient& AClient, int32_t AValidity = 60,
                         const QString& APurpose = QStringLiteral("remember")) {
        const TRef<TParameters> issued = AClient.Call(QStringLiteral("/grantee/logintoken/issue"),
                                                      {{"validity", AValidity}, {"purpose", APurpose}});
        EXPECT_TRUE(Succeeded(*issued)) << ErrorOf(*issued).toStdString();
        return V2Str(issued->Value(QStringLiteral("logintoken")));
    }
    bool SocketLogin(const QString& AUser, const QString& ACredential) const {
        return LoginSucceeded(*Server->Client(QStringLiteral("e2e-token"))->Login(AUser, ACredential));
    }
    long BearerLogin(const QString& AToken) const {
        const auto http = Http({});
        http->SetHeaders({"Authorization: Bearer " + AToken.toUtf8()});
        return http->Post("/login").Status;
    }
    long BasicLogin(const QString& AUser, const QString& ACredential) const {
        return Http((AUser + u':' + ACredential).toUtf8())->Post("/login").Status;
    }
    // Every way in: the socket, HTTP Bearer and HTTP Basic.
    void ExpectLogsIn(const QString& AUser, const QString& AToken, bool AExpected) const {
        EXPECT_EQ(SocketLogin(AUser, AToken), AExpected) << AUser.toStdString();
        EXPECT_EQ(BearerLogin(AToken), AExpected ? 200 : 401) << AUser.toStdString();
        EXPECT_EQ(BasicLogin(AUser, AToken), AExpected ? 200 : 401) << AUser.toStdString();
    }
};

} // namespace

TEST_F(LoginTokensE2ETest, ATokenLogsItsUserInUntilItIsRevokedAndTellsNothingOfThePassword) {
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const QString token = Issue(*root);
    QString user;
    ASSERT_TRUE(IsIssuedLoginToken(token, &user)) << token.toStdString();
    EXPECT_EQ(user, QStringLiteral("root"));
    // Nothing in it gives the password back: not as it stands, not as a token of the older form.
    EXPECT_FALSE(token.contains(Server->RootPassword));
    QString decodedUser;
    QString decodedPassword;
    EXPECT_FALSE(DecodeLoginToken(token, decodedUser, decodedPassword, 60));
    EXPECT_TRUE(decodedPassword.isEmpty());
    EXPECT_NE(Issue(*root), token) << "every issue is a new token";

    ExpectLogsIn(QStringLiteral("root"), token, true);
    // It is root's: another user's name with it, or a changed letter of it, logs nobody in.
    const auto http = Http(RootCredentials());
    ASSERT_EQ(AddUserOverHttp(*http, QStringLiteral("E2E00000000000000000000000000B01"), QStringLiteral("bert"),
                              QStringLiteral("Bert"), QStringLiteral("Bert-Pw-5512"))
                  .Status,
              200);
    EXPECT_FALSE(SocketLogin(QStringLiteral("bert"), token));
    QString forged = token;
    forged[forged.size() - 2] = forged.at(forged.size() - 2) == u'A' ? u'B' : u'A';
    ExpectLogsIn(QStringLiteral("root"), forged, false);

    // Issued over HTTP as well, to the user of the request's login.
    const THttpAnswer overHttp =
        http->Post("/grantee/logintoken/issue", Form({{"validity", QStringLiteral("5")}, {"purpose", QStringLiteral("launcher")}}));
    ASSERT_EQ(overHttp.Status, 200) << overHttp.Body.toStdString();
    const QString httpToken = overHttp.Json().value(QStringLiteral("logintoken")).toString();
    EXPECT_TRUE(SocketLogin(QStringLiteral("root"), httpToken));

    // Revoked, it logs in nowhere; a second revocation finds nothing.
    const TRef<TParameters> revoked =
        root->Call(QStringLiteral("/grantee/logintoken/revoke"), {{"logintoken", token}});
    EXPECT_TRUE(V2Bool(revoked->Value(QStringLiteral("revoked")), false)) << ErrorOf(*revoked).toStdString();
    ExpectLogsIn(QStringLiteral("root"), token, false);
    EXPECT_FALSE(V2Bool(root->Call(QStringLiteral("/grantee/logintoken/revoke"), {{"logintoken", token}})
                            ->Value(QStringLiteral("revoked")),
                        true));
    EXPECT_TRUE(SocketLogin(QStringLiteral("root"), httpToken)) << "only the revoked token ends";

    // No settings read shows a token's row, and none changes it.
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/settings/read"))));
    ASSERT_FALSE(root->Tables.empty());
    const TRef<TData> rows = root->Tables.front();
    for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
        EXPECT_FALSE(V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).startsWith(QStringLiteral("ltk:")));
    EXPECT_FALSE(Succeeded(*root->Call(QStringLiteral("/settings/delete"),
                                       {{"NAME", RowName(httpToken)}})));
    EXPECT_TRUE(SocketLogin(QStringLiteral("root"), httpToken));
    EXPECT_FALSE(AllLogs(*Server).contains(httpToken.toUtf8())) << "no log holds a token";
}

TEST_F(LoginTokensE2ETest, APasswordChangeOrResetEndsTheUsersTokensAndARestartKeepsThem) {
    const QString id = QStringLiteral("E2E00000000000000000000000000B02");
    const QString password = QStringLiteral("Bert-Pw-5512");
    const auto http = Http(RootCredentials());
    ASSERT_EQ(AddUserOverHttp(*http, id, QStringLiteral("bert"), QStringLiteral("Bert"), password).Status, 200);
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const QString rootToken = Issue(*root);

    QString bertToken = Issue(*LoggedIn(*Server, QStringLiteral("bert"), password));
    // The server's restart keeps them.
    Server->Stop();
    Server->Start();
    ExpectLogsIn(QStringLiteral("bert"), bertToken, true);

    const QString next = QStringLiteral("Next-Pw-8830");
    ASSERT_EQ(http->Post("/grantee/password/change", Form({{"ID", id}, {"PWD", next}, {"OLD_PWD", password}})).Status,
              200);
    ExpectLogsIn(QStringLiteral("bert"), bertToken, false);

    bertToken = Issue(*LoggedIn(*Server, QStringLiteral("bert"), next));
    EXPECT_TRUE(SocketLogin(QStringLiteral("bert"), bertToken));
    // A reset to the very same password ends it too.
    ASSERT_EQ(http->Post("/grantee/password/reset", Form({{"ID", id}, {"PWD", next}})).Status, 200);
    ExpectLogsIn(QStringLiteral("bert"), bertToken, false);
    EXPECT_TRUE(SocketLogin(QStringLiteral("bert"), next));
    // Another user's tokens stay.
    EXPECT_TRUE(SocketLogin(QStringLiteral("root"), rootToken));
}

TEST_F(LoginTokensE2ETest, ATokenEndsWithItsTimeAndOnlyANamedLoginGetsOneOfAKnownPurpose) {
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const QString shortLived = Issue(*root, 1, QStringLiteral("launcher"));
    EXPECT_TRUE(SocketLogin(QStringLiteral("root"), shortLived));

    const struct {
        const char* label;
        int32_t validity;
        QString purpose;
    } refused[] = {
        {"no time", 0, QStringLiteral("remember")},
        {"more than 15 days", 21601, QStringLiteral("remember")},
        {"no purpose", 60, QString()},
        {"a purpose of other characters", 60, QStringLiteral("Remember Me")},
        {"a purpose too long", 60, QStringLiteral("remember-remember")},
    };
    for (const auto& row : refused) {
        const TRef<TParameters> answer = root->Call(QStringLiteral("/grantee/logintoken/issue"),
                                                    {{"validity", row.validity}, {"purpose", row.purpose}});
        EXPECT_FALSE(Succeeded(*answer)) << row.label;
        EXPECT_FALSE(answer->Exists(QStringLiteral("logintoken"))) << row.label;
    }
    const auto anonymous = Server->Client(QStringLiteral("e2e-anonymous"));
    ASSERT_TRUE(LoginSucceeded(*anonymous->Login(QStringLiteral("anonymous"), QString())));
    EXPECT_FALSE(Succeeded(*anonymous->Call(QStringLiteral("/grantee/logintoken/issue"),
                                            {{"validity", 60}, {"purpose", QStringLiteral("remember")}})));

    // A minute later the short one logs nobody in.
    QThread::sleep(62);
    ExpectLogsIn(QStringLiteral("root"), shortLived, false);
}
