// The server's settings in SYS$META of an embedded Firebird system database: reads through the
// cache never show the cipher key, administrators change the other rows, the server's own rows are
// refused by their exact names, and a failed update keeps the old value.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Data.h"
#include "server/services/Server.SettingsService.h"

namespace {

class SettingsServiceTest : public TRecordsTest {
protected:
    TRef<TSettingsService> Settings;

    void SetUp() override {
        TRecordsTest::SetUp();
        Settings = MakeRef<TSettingsService>(Server.get(), RootSession.get());
        Server->SettingsService = Settings.get();
        // In place of the set-up's own rows.
        Run(QStringLiteral("delete from SYS$META"));
        for (const char* row :
             {"('id', 'SYSTEM-ID')", "('version', '7')", "('encryption-key', 'S3CR3T')", "('theme', 'dark')"})
            Run(QStringLiteral("insert into SYS$META (NAME, VAL) values ") + QLatin1String(row));
    }
    void TearDown() override {
        Server->SettingsService = nullptr;
        TRecordsTest::TearDown();
    }

    // "name=value" of every row read, sorted.
    QString Read(IServerSession* session) {
        const TRef<IData> rows = session->SettingsRead();
        QStringList pairs;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            pairs.append(V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))) + u'=' +
                         V2Str(rows->GetValueByName(r, QStringLiteral("VAL"))));
        pairs.sort();
        return pairs.join(u',');
    }
};

} // namespace

TEST_F(SettingsServiceTest, AReadNeverHoldsTheKeyAndFollowsEveryChange) {
    const TRef<TTestSession> user = SessionOf(QStringLiteral("anna"));
    const TRef<TTestSession> admin = SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")});
    EXPECT_EQ(Read(user.get()), QStringLiteral("id=SYSTEM-ID,theme=dark,version=7"));
    // The cached table is shared by the administrators; the others get a copy without secrets.
    EXPECT_EQ(admin->SettingsRead().get(), admin->SettingsRead().get());

    admin->SettingsUpdate(QStringLiteral("theme"), QStringLiteral("light"));
    admin->SettingsUpdate(QStringLiteral("lang"), QStringLiteral("de"));
    EXPECT_EQ(Read(user.get()), QStringLiteral("id=SYSTEM-ID,lang=de,theme=light,version=7"));
    admin->SettingsDelete(QStringLiteral("theme"));
    admin->SettingsDelete(QStringLiteral("never-there"));
    EXPECT_EQ(Read(user.get()), QStringLiteral("id=SYSTEM-ID,lang=de,version=7"));

    for (const char* secret : {"openai-auth", "smtp-password", "mail-pwd", "ApiKey", "auth-header"})
        admin->SettingsUpdate(QLatin1String(secret), QStringLiteral("s3"));
    EXPECT_EQ(Read(user.get()), QStringLiteral("id=SYSTEM-ID,lang=de,version=7"));
    EXPECT_EQ(Read(admin.get()), QStringLiteral("ApiKey=s3,auth-header=s3,id=SYSTEM-ID,lang=de,mail-pwd=s3,"
                                                "smtp-password=s3,version=7"));
}

TEST_F(SettingsServiceTest, TheAICredentialIsReadByNoOneInAnyLetterCase) {
    const TRef<TTestSession> user = SessionOf(QStringLiteral("anna"));
    const TRef<TTestSession> admin = SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")});
    admin->SettingsUpdate(QStringLiteral("openai-auth"), QStringLiteral("sk-1"));
    admin->SettingsUpdate(QStringLiteral("OpenAI-Auth"), QStringLiteral("sk-2"));
    for (const TRef<TTestSession>& session : {user, admin})
        EXPECT_EQ(Read(session.get()), QStringLiteral("id=SYSTEM-ID,theme=dark,version=7"));
    // The row is there: only reads leave it out.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$META where lower(NAME) = 'openai-auth'")), QStringLiteral("2"));
}

TEST_F(SettingsServiceTest, WhoMayChangeWhatAndInWhichOrderTheRefusalsCome) {
    const TRef<TTestSession> user = SessionOf(QStringLiteral("anna"));
    const TRef<TTestSession> admin = SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")});
    const struct {
        const char* Name;
        TRef<TTestSession> Session;
        bool Delete;
        const char* Setting;
        QString Message;
    } cases[] = {
        {"a user, even on a read-only name", user, false, "id",
         QStringLiteral("You must be Administrator to change server settings.")},
        {"a user's delete", user, true, "theme",
         QStringLiteral("You must be Administrator to delete server settings.")},
        {"the system id", admin, false, "id", QStringLiteral("You cannot change readonly setting id")},
        {"the version", admin, false, "version",
         QStringLiteral("You cannot change readonly setting version")},
        {"the cipher key", admin, false, "encryption-key",
         QStringLiteral("You cannot change readonly setting encryption-key")},
        {"deleting the key", admin, true, "encryption-key",
         QStringLiteral("You cannot delete readonly settings.")},
        {"the cipher key with a trailing blank", admin, false, "encryption-key ",
         QStringLiteral("A setting name must not be empty, begin or end with blanks or hold control characters")},
        {"a control character", admin, true, "theme\n",
         QStringLiteral("A setting name must not be empty, begin or end with blanks or hold control characters")},
        {"another spelling is another row", admin, false, "ID", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QLatin1String(c.Setting);
        QString message;
        try {
            if (c.Delete)
                c.Session->SettingsDelete(name);
            else
                c.Session->SettingsUpdate(name, QStringLiteral("changed"));
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message);
    }
    EXPECT_EQ(Column(QStringLiteral("select NAME || '=' || VAL from SYS$META order by NAME")),
              QStringLiteral("ID=changed,encryption-key=S3CR3T,id=SYSTEM-ID,theme=dark,version=7"));
}

TEST_F(SettingsServiceTest, AnOverlongValueFailsAndTheOldOneStays) {
    const TRef<TTestSession> admin = SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")});
    EXPECT_THROW(admin->SettingsUpdate(QStringLiteral("theme"), QString(300, u'x')), Exception);
    EXPECT_EQ(Column(QStringLiteral("select VAL from SYS$META where NAME = 'theme'")),
              QStringLiteral("dark"));
    EXPECT_EQ(Read(admin.get()), QStringLiteral("id=SYSTEM-ID,theme=dark,version=7"));
}
