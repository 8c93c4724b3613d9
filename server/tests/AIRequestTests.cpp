// AI requests through the fake AI driver, on a started server object.
#include "server/tests/AppsTestSupport.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"

#include <QRegularExpression>

namespace {

// Drives AI requests from a session's AIAsk to its AIAnswer and checks what lies on disk in
// between. AIAsk returns an id, the fake driver writes an answer file and a full file under that
// id, and the full file's presence marks the request as ended. AIAnswer then hands the result out
// once and removes both files. Further tests cover provider failures, ids of other sessions, a
// user without the right and drivers that cannot be used.
const QString SAliceID = QStringLiteral("A0000000000000000000000000000071");

class AIRequestTest : public TAppServerTest {
protected:
    // Asks, and waits for the driver to have written the full file.
    QString AskAndWait(IServerSession* ASession, const QString& APrompt) {
        QString id = ASession->AIAsk(APrompt);
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function returning one; after a timeout the id still comes back.
        EXPECT_TRUE(Eventually([&] { return QFile::exists(TAIService::FullFileName(id)); }));
        return id;
    }
    static bool FilesGone(const QString& AID) {
        return !QFile::exists(TAIService::FullFileName(AID)) &&
               !QFile::exists(TAIService::AnswerFileName(AID));
    }
};

} // namespace

TEST_F(AIRequestTest, AnEndedRequestAnswersOnceAndTakesItsFilesAlong) {
    const TRef<IServerSession> root = RootSession();
    const struct {
        const char* prompt;
        bool full;
        const char* output;
    } rows[] = {
        {"answer:hello", false, "hello"},
        {"answer:hello", true, "{\"fake\":\"response\"}"},
        {"full", false, ""},
        // An "error" that is no object is no failure.
        {"errorstring", false, ""},
        // The configured key reaches the driver.
        {"key", false, "sk-test-key"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prompt);
        const QString id = AskAndWait(root.get(), QLatin1String(row.prompt));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
            << id.toStdString();
        // Filled beforehand so that the rows expecting an empty output prove that AIAnswer
        // overwrites the string.
        QString output = QStringLiteral("stale");
        EXPECT_TRUE(root->AIAnswer(id, row.full, output));
        EXPECT_EQ(output, QLatin1String(row.output));
        EXPECT_TRUE(FilesGone(id));
        // The first call used the request up, so the same id now yields false and clears the
        // output.
        EXPECT_FALSE(root->AIAnswer(id, row.full, output));
        EXPECT_TRUE(output.isEmpty());
    }
}

TEST_F(AIRequestTest, TheAnswerWaitsForTheFullFile) {
    const TRef<IServerSession> root = RootSession();
    const QString gate = Folders.Path(QStringLiteral("gate"));
    const QString id = root->AIAsk(QStringLiteral("gate:") + gate);
    // The gate holds the driver between its two files: the answer file exists while the full file
    // does not.
    ASSERT_TRUE(Eventually([&] { return QFile::exists(TAIService::AnswerFileName(id)); }));
    QString output;
    // This early call must not use the request up, as the one after the gate opens still expects
    // "gated".
    EXPECT_FALSE(root->AIAnswer(id, false, output));
    WriteFile(gate, "open");
    ASSERT_TRUE(Eventually([&] { return QFile::exists(TAIService::FullFileName(id)); }));
    EXPECT_TRUE(root->AIAnswer(id, false, output));
    EXPECT_EQ(output, QStringLiteral("gated"));
}

TEST_F(AIRequestTest, AProviderFailureRaisesOnceAndDeletesBothFiles) {
    const TRef<IServerSession> root = RootSession();
    const QString id = AskAndWait(root.get(), QStringLiteral("errorobject:quota exceeded"));
    QString output;
    EXPECT_EQ(RaisedMessage([&] { root->AIAnswer(id, false, output); }),
              QStringLiteral("AI Service Request failed: quota exceeded"));
    // The files go although the call raised, so the next one returns false instead of raising
    // again.
    EXPECT_TRUE(FilesGone(id));
    EXPECT_FALSE(root->AIAnswer(id, false, output));
}

TEST_F(AIRequestTest, MalformedAndForeignIdsGetNothing) {
    const TRef<IServerSession> root = RootSession(1);
    const TRef<IServerSession> other = RootSession(2);
    const QString id = AskAndWait(root.get(), QStringLiteral("answer:mine"));
    // A file fitting the id "x" lies ready, so its refusal cannot come from a missing file.
    WriteFile(Environment().fTempDir + QStringLiteral("x.ai.full.json"), "{}");
    // The first id is real but was given to the other session; the others are altered, malformed
    // or belong to no request.
    for (const QString& asked :
         {id, id.toLower(), id.left(31), QStringLiteral("../x"), QStringLiteral("x"), QString(32, u'0')}) {
        SCOPED_TRACE(asked.toStdString());
        QString output;
        EXPECT_FALSE(other->AIAnswer(asked, false, output));
        EXPECT_TRUE(output.isEmpty());
    }
    EXPECT_TRUE(QFile::exists(Environment().fTempDir + QStringLiteral("x.ai.full.json")));
    QString output;
    // The owner still gets the answer, so the refused calls neither consumed the request nor
    // deleted its files.
    EXPECT_TRUE(root->AIAnswer(id, false, output));
    EXPECT_EQ(output, QStringLiteral("mine"));
}

TEST_F(AIRequestTest, WithoutTheAIRightNoRequestStarts) {
    AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    const TRef<IServerSession> alice = UserSession(5, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    const QStringList before = QDir(Environment().fTempDir).entryList({QStringLiteral("*.ai.*")});
    EXPECT_THROW(alice->AIAsk(QStringLiteral("answer:no")), EAccessDenied);
    // Without this wait, a worker started in spite of the refusal could write its file after the
    // listing.
    TAIService::WaitForWorkers();
    EXPECT_EQ(QDir(Environment().fTempDir).entryList({QStringLiteral("*.ai.*")}), before);

    // The grant has to reach the session already open, as alice does not log in again.
    StoreAcl(QString::fromUtf16(SGranteeClassID), QStringLiteral("alice:ai"));
    const QString id = AskAndWait(alice.get(), QStringLiteral("answer:yes"));
    QString output;
    EXPECT_TRUE(alice->AIAnswer(id, false, output));
    EXPECT_EQ(output, QStringLiteral("yes"));
}

TEST_F(AIRequestTest, ADriverThatDoesNotLoadOrBindIsNamed) {
    const QString drivers = Environment().fStorageDriverDir;
    const struct {
        const char* driver;
        QString message;
    } rows[] = {
        {"quorvane.nosuchai", QStringLiteral("Failed to load AI driver: ") + drivers + "quorvane.nosuchai"},
        {"quorvane.fakeai.noask", QStringLiteral("AI driver is missing Ask method!")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.driver);
        Restart(QStringLiteral("AIDriver=%1\n").arg(QLatin1String(row.driver)));
        const TRef<IServerSession> root = RootSession();
        // The driver is loaded on the first request, so the server starts with either name and
        // only AIAsk raises.
        EXPECT_EQ(RaisedMessage<EServerError>([&] { root->AIAsk(QStringLiteral("answer:x")); }), row.message);
    }
}
