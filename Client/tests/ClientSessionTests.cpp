// The model's session over a recording communication session: forwarding, the system key, the
// metadata request's transaction; and the file list that a document save brackets its request with.
#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// A session without login or error callback. It is built from server, so server must be declared
// first; it is then also destroyed last.
struct SessionFixture : ::testing::Test {
    TRef<TRecordingSession> server{new TRecordingSession()};
    TSession session{server.get()};
};

TEST_F(SessionFixture, DecodesTheSystemKeyOnceAndKeepsIt) {
    // 32 bytes, sent as Base64 text just as the session expects to find them.
    const QByteArray key(32, '\x5a');
    server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(key.toBase64()), QString());
    EXPECT_EQ(session.GetSystemEncryptionKey(), key);
    // Takes the key away on the server's side, so the second read can succeed only from the
    // decoded copy.
    server->Info->Clear();
    EXPECT_EQ(session.GetSystemEncryptionKey(), key);
    // The full list of calls, which shows that neither read of the key caused more than the one
    // request.
    EXPECT_EQ(server->Calls, QStringList{QStringLiteral("ServerInfo")});
}

// An absent key gives an empty array and no error, so callers have to check for emptiness
// themselves.
TEST_F(SessionFixture, HasNoKeyWhenTheServerSentNone) {
    EXPECT_TRUE(session.GetSystemEncryptionKey().isEmpty());
}

// The recording session numbers the transactions it hands out. The first request runs in number 1,
// which the test acquired; the second passes null and runs in number 2, which the session acquired
// on its own just before.
TEST_F(SessionFixture, MetadataRequestUsesTheGivenTransactionOrAcquiresOne) {
    TRef<ITransaction> transaction = session.AcquireTransaction();
    session.DataClassGetMetadata(transaction.get(), nullptr, 0);
    // The date goes through unchanged, fraction included: 45000.5 is recorded as 45000.500000.
    session.DataClassGetMetadata(nullptr, nullptr, 45000.5);
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("AcquireTransaction 1"),
                                          QStringLiteral("DataClassGetMetadata tr=1 cls=- mdat=0.000000"),
                                          QStringLiteral("AcquireTransaction 2"),
                                          QStringLiteral("DataClassGetMetadata tr=2 cls=- mdat=45000.500000")}));
}

TEST_F(SessionFixture, ForwardsRecordRequestsWithTheirParametersAndRaisesTheServersRefusal) {
    TRef<IParameters> attributes(new TParameters());
    attributes->Add(QStringLiteral("NAME"), QStringLiteral("Ann"));
    session.RecordAdd(nullptr, nullptr, QStringLiteral("id1"), attributes.get(), nullptr);
    session.RecordEdit(nullptr, nullptr, QStringLiteral("id1"), attributes.get(), true, nullptr);
    // Set only now, so that the add and the edit pass and the delete is the one refused.
    server->Refusal = QStringLiteral("Record is locked");
    EXPECT_THROW(session.RecordDelete(nullptr, nullptr, QStringLiteral("id1"), false, nullptr), Exception);
    // The refused delete is listed too, so the request did reach the server. With a null
    // transaction these requests go out without one (tr=-), whereas the metadata request acquires
    // its own.
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("RecordAdd tr=- - id1 NAME=Ann"),
                                          QStringLiteral("RecordEdit tr=- - id1 NAME=Ann unlock=true"),
                                          QStringLiteral("RecordDelete tr=- - id1 unlock=false")}));
}

TEST_F(SessionFixture, ReportsErrorsWithoutRaising) {
    QStringList seen;
    // No OnError is set yet, and reporting an error must still return normally.
    EXPECT_NO_THROW(session.Error(2, QStringLiteral("nobody listens")));
    session.OnError = [&](int32_t ALevel, const QString& AText) { seen << QString::number(ALevel) + AText; };
    session.Error(1, QStringLiteral("careful"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("1careful")});
}

} // namespace

// The message texts: built in until translated; the three locking texts get CR LF from the
// written-out "\r\n" of their translations; the system-class texts are never translated.
TEST(ClientResourcesTest, TranslationReplacesTheTranslatableTextsOnce) {
    using namespace ClientResources;
    // The texts are shared by the whole process, so the test starts from the built-in ones
    // whatever ran before it.
    Reset();
    EXPECT_EQ(SLockedBy, QStringLiteral("Record '%s' (%s) is locked by %s on %s\nUse 'System Management\u2192Locked "
                                        "Records' app to force unlock, or contact your administrator!"));
    QStringList asked;
    // Stands in for a translator: it notes each text it is asked for and marks its answer with
    // "T:", so a translated text can be told from a built-in one.
    Init([&](const QString& AText) {
        asked << AText;
        return QStringLiteral("T:") + AText;
    });
    // The number of translatable texts. It has to follow when one is added or removed.
    EXPECT_EQ(asked.size(), 17);
    EXPECT_EQ(SWrongVersion, QStringLiteral("T:You have entered the wrong version. The new version must be larger "
                                            "than the previous version."));
    // Not simply "T:" before the built-in text: the text offered for translation has its own
    // wording and a full stop before the line break, and its break becomes CR LF instead of the
    // built-in LF.
    EXPECT_EQ(SLockedBy, QStringLiteral("T:Record '%s' (%s) is locked by %s on %s.\r\nIf necessary use 'System "
                                        "Management\u2192Locked Records' app to force unlock, or contact your "
                                        "administrator!"));
    EXPECT_EQ(SChangedBy, QStringLiteral("T:Record '%s' (%s) is changed by %s.\r\nPlease, refresh the record query."));
    EXPECT_TRUE(SCannotDeleteSystemClass.startsWith(QStringLiteral("You cannot delete system data class %s")));
    EXPECT_FALSE(asked.contains(SCannotRenameSystemClass));
    // Brings the built-in texts back, also for the tests that follow.
    Reset();
    EXPECT_EQ(SFrom, QStringLiteral("From"));
}

// No script context was given to this session, so JSEval must raise an error, and the message
// names the script passed as its first argument.
TEST_F(SessionFixture, EvaluatingWithoutAScriptEngineIsAClearError) {
    try {
        session.JSEval(QStringLiteral("__addLocalization.js"), QStringLiteral("1"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot evaluate __addLocalization.js: no script engine is running"));
    }
}
