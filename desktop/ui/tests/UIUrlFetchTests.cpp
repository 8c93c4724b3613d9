// Fetching by address against an HTTPS server of the test on loopback: its leaf signed by the
// test's own certificate authority, which the fetch is told to trust.
#include "desktop/ui/framework/UI.UrlFetch.h"

#include "Common/tests/TestCertificates.h"
#include "Communication/tests/TestHttpServer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using TestCertificates::TTestCertificates;
using TestHttp::TAnswer;
using TestHttp::TTestHttpServer;

namespace {

// Each test gets an HTTPS server of its own, so routes and hit counts start empty. The trusted
// authority is set on TUrlFetch itself, not on one fetch, so it is shared by every test here and
// has to be set before the first fetch and cleared after the last.
class UrlFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const TTestCertificates& certificates = TTestCertificates::Get();
        TUrlFetch::SetCAFile(certificates.CA);
        fServer = std::make_unique<TTestHttpServer>(certificates.Leaf, certificates.LeafKey);
        fServer->Route("/picture", TAnswer{200, "PNG bytes", {{"Content-Type", "image/png"}}});
    }
    // Runs after the test's body, when its local fetchers are already gone. Without it the test
    // authority would stay trusted by whatever runs next in the same process.
    void TearDown() override { TUrlFetch::SetCAFile({}); }

    // The fetch's error text, or "" when it succeeded.
    static QString Failure(const QString& AUrl, const TUrlFetchLimits& ALimits = {}) {
        // Only EUrlFetchError is turned into text; another exception type leaves the function and
        // fails the test.
        try {
            TUrlFetch::Get(AUrl, ALimits);
            return {};
        } catch (const EUrlFetchError& E) {
            return E.Message();
        }
    }

    std::unique_ptr<TTestHttpServer> fServer;
};

} // namespace

TEST_F(UrlFetchTest, AVerifiedPeerAnswersItsBodyAlsoBehindRedirects) {
    EXPECT_EQ(TUrlFetch::Get(fServer->Url(QStringLiteral("/picture"))), QByteArray("PNG bytes"));
    fServer->Route("/moved", TestHttp::Redirect(fServer->Url(QStringLiteral("/picture")).toStdString()));
    EXPECT_EQ(TUrlFetch::Get(fServer->Url(QStringLiteral("/moved"))), QByteArray("PNG bytes"));
    // An empty body with status 200 is a success: Get returns an empty array and does not throw.
    fServer->Route("/empty", TAnswer{200, "", {}});
    EXPECT_EQ(TUrlFetch::Get(fServer->Url(QStringLiteral("/empty"))), QByteArray());
}

TEST_F(UrlFetchTest, RefusalsAreFailedFetchesNamingTheAddress) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    // Neither of these servers has a route. Their certificates have to be refused before a path
    // matters.
    TTestHttpServer selfSigned(certificates.SelfSigned, certificates.SelfSignedKey);
    TTestHttpServer wrongName(certificates.WrongName, certificates.WrongNameKey);
    // Eleven redirects, one more than allowed.
    for (int i = 0; i < 11; ++i)
        fServer->Route("/loop" + std::to_string(i),
                       TestHttp::Redirect(fServer->Url(QStringLiteral("/loop%1").arg(i + 1)).toStdString()));
    // /loop0 leads to /loop1 and so on up to /loop10, which leads here. Ten redirects followed
    // reach /loop10; its own answer is the eleventh.
    fServer->Route("/loop11", TAnswer{200, "end", {}});
    // The scheme has to be checked again on a redirect: the first address is plain https and only
    // its target is a local file.
    fServer->Route("/to-file", TestHttp::Redirect("file:///etc/passwd"));
    fServer->Route("/big", TAnswer{200, std::string(2000, 'x'), {}});
    TUrlFetchLimits small;
    // The body of /big is 2000 bytes, twice this limit.
    small.MaxBytes = 1000;

    // Cause is a fragment of the expected error text, compared without regard to case; empty
    // Limits mean the defaults.
    const struct {
        QString Url;
        TUrlFetchLimits Limits;
        const char* Cause;
    } rows[] = {
        {selfSigned.Url(QStringLiteral("/picture")), {}, "certificate"},
        {wrongName.Url(QStringLiteral("/picture")), {}, "host name"},
        {fServer->Url(QStringLiteral("/missing")), {}, "404"},
        {fServer->Url(QStringLiteral("/loop0")), {}, "redirects"},
        {fServer->Url(QStringLiteral("/to-file")), {}, "protocol"},
        {fServer->Url(QStringLiteral("/big")), small, "larger than 1000 bytes"},
        {QStringLiteral("file:///etc/passwd"), {}, "Only http and https addresses can be fetched"},
        {QStringLiteral("ftp://localhost/picture"), {}, "Only http and https addresses can be fetched"},
    };
    for (const auto& row : rows) {
        const QString failure = Failure(row.Url, row.Limits);
        // The text has to name the address that was asked for, not the one a redirect led to:
        // /loop0, not /loop10. A fetch that wrongly succeeds gives "" and fails here too.
        EXPECT_TRUE(failure.contains(row.Url)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QLatin1String(row.Cause), Qt::CaseInsensitive))
            << row.Url.toStdString() << ": " << failure.toStdString();
    }
    EXPECT_EQ(fServer->Hits("/loop10"), 1);
    EXPECT_EQ(fServer->Hits("/loop11"), 0) << "the eleventh redirect is not followed";
    // The certificate is judged in the TLS handshake, before any request is written, so the server
    // counts no hit.
    EXPECT_EQ(selfSigned.Hits("/picture"), 0) << "nothing is sent to an unverified peer";
}

TEST_F(UrlFetchTest, TheFetcherAnswersFromTheLoopAndNeverAfterItIsCancelledOrGone) {
    TUrlFetcher fetcher;
    QStringList answers;
    // Makes a callback that files its answer under a name. The name is captured by value because
    // the callback runs long after this call has returned; the list is shared by reference.
    const auto record = [&answers](const QString& AName) {
        return [&answers, AName](const QByteArray& ABody, const QString& AError) {
            answers << AName + u'=' + (AError.isEmpty() ? QString::fromLatin1(ABody) : QStringLiteral("error"));
        };
    };
    fetcher.Fetch(fServer->Url(QStringLiteral("/picture")), {}, record(QStringLiteral("a")));
    fetcher.Fetch(fServer->Url(QStringLiteral("/missing")), {}, record(QStringLiteral("b")));
    fetcher.Fetch(QStringLiteral("file:///etc/passwd"), {}, record(QStringLiteral("c")));
    // This holds for the file address too, although its refusal needs no network.
    EXPECT_TRUE(answers.isEmpty()) << "nothing answers inside Fetch";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 20000)) << answers.join(u' ').toStdString();
    // The three fetches may finish in any order, so the list is sorted before it is compared.
    answers.sort();
    EXPECT_EQ(answers, (QStringList{QStringLiteral("a=PNG bytes"), QStringLiteral("b=error"), QStringLiteral("c=error")}));
    EXPECT_EQ(fetcher.Pending(), 0);

    // A cancelled fetch and one of a fetcher that went never answer; a later fetch still does.
    answers.clear();
    fetcher.Fetch(fServer->Url(QStringLiteral("/picture")), {}, record(QStringLiteral("cancelled")));
    // The event loop has not run since Fetch, so the answer cannot have been delivered before the
    // cancel.
    fetcher.CancelAll();
    {
        // Gone before the loop runs again: a wait here would let a loopback answer arrive first.
        auto gone = std::make_unique<TUrlFetcher>();
        gone->Fetch(fServer->Url(QStringLiteral("/picture")), {}, record(QStringLiteral("gone")));
    }
    // CancelAll ends the fetches under way, not the fetcher: the same object takes a new one.
    fetcher.Fetch(fServer->Url(QStringLiteral("/picture")), {}, record(QStringLiteral("later")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 20000));
    // The wait above ends at the first answer. These 200 ms give a cancelled or orphaned fetch
    // time to answer wrongly.
    QTest::qWait(200);
    EXPECT_EQ(answers, QStringList{QStringLiteral("later=PNG bytes")});
}

// The library is loaded at the first fetch that goes out: a fetcher that never fetched, or whose
// first fetch was refused, still goes quietly and fetches afterwards.
TEST_F(UrlFetchTest, AFetcherWhoseFirstFetchWasRefusedFetchesAfterIt) {
    {
        TUrlFetcher idle;
        // Cancelling with nothing pending must be harmless, and so must the destructor that
        // follows.
        idle.CancelAll();
        EXPECT_EQ(idle.Pending(), 0);
    }
    TUrlFetcher fetcher;
    QStringList answers;
    // Keeps the error text itself, since the reason for the refusal is checked below.
    const auto record = [&answers](const QByteArray& ABody, const QString& AError) {
        answers << (AError.isEmpty() ? QString::fromLatin1(ABody) : AError);
    };
    fetcher.Fetch(QStringLiteral("ftp://localhost/picture"), {}, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 1; }, 20000));
    EXPECT_TRUE(answers.first().contains(QLatin1String("Only http and https")))
        << answers.first().toStdString();
    fetcher.Fetch(fServer->Url(QStringLiteral("/picture")), {}, record);
    // The refusal is already in the list, so a second entry can only be the answer to this fetch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 20000));
    EXPECT_EQ(answers.last(), QStringLiteral("PNG bytes"));
}
