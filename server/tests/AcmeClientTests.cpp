// The ACME library quorvane.acme.so under the server's certificate renewal, against the tests'
// own authority on loopback HTTPS (AcmeTestServer.h), which fetches the HTTP-01 answers from the
// web front end of a real server object; and the library's key work against known answers.
#include "server/tests/AcmeTestServer.h"
#include "server/tests/DispatchTestSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "Common/tests/TestCertificates.h"

#include "acme/Acme.Client.h"
#include "acme/Acme.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"
#include "server/object/Server.Acme.h"
#include "server/object/Server.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/x509_vfy.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

// Runs certificate renewals from the settings to the stored files and checks both ends: what the
// authority saw, and what lies in the program folder. The fixture starts an authority, points the
// configuration at its directory and gives the renewal a callback that counts restarts. The
// authority in turn fetches the challenge answers from the server's HTTP port, so the renewal must
// write them into the folder that the server reads. The tests before the fixture need neither
// server nor authority and check encoding, settings, names, keys and signatures alone.
mode_t ModeOf(const QString& APath) {
    struct stat info {};
    // The mask keeps the nine permission bits and drops the file type. A file that cannot be
    // examined gives 0, which never equals the expected 0600.
    return stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The first certificate of a chain file checked against the test CA: its names and whether the
// key file holds its key.
struct TStoredCertificate {
    // Both flags start false, so a chain or key that cannot be read fails the tests that expect
    // them true.
    bool Verified = false;
    bool KeyMatches = false;
    std::set<std::string> Names;
};

// Reads up to two certificates from the chain, the leaf and the one after it, and verifies the
// leaf with the test CA as the sole trust anchor. Without a readable leaf the result keeps its
// defaults.
TStoredCertificate Inspect(const QString& AChain, const QString& AKey, const QString& ACA) {
    TStoredCertificate result;
    const std::string chain = ReadFile(AChain).toStdString();
    // The BIO reads from the string's own memory without copying it, so the string has to outlive
    // it.
    BIO* bio = BIO_new_mem_buf(chain.data(), int(chain.size()));
    X509* leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    X509* next = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!leaf) return result;
    X509_STORE* store = X509_STORE_new();
    X509_STORE_load_file(store, ACA.toLocal8Bit().constData());
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    // The second certificate may help to build the path but is not trusted for being in the file.
    // The stack owns it from here and frees it below.
    if (next) sk_X509_push(untrusted, next);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, leaf, untrusted);
    result.Verified = X509_verify_cert(context) == 1;
    // The context refers to the store and the stack, so it goes before them.
    X509_STORE_CTX_free(context);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    // Null when the leaf has no such extension; the loop then does not run and the set stays
    // empty.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i)
        if (const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i); name->type == GEN_DNS)
            result.Names.insert(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)));
    GENERAL_NAMES_free(names);
    const std::string key = ReadFile(AKey).toStdString();
    // ReadKey throws on text that is no key. Caught here, that counts as a key that does not
    // match, and the leaf is still freed.
    try {
        result.KeyMatches = X509_check_private_key(leaf, Acme::ReadKey(key).get()) == 1;
    } catch (const std::exception&) {
    }
    X509_free(leaf);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The key work

TEST(AcmeCryptoTest, TheThumbprintIsTheOneOfRFC7638) {
    // The example key of RFC 7638, section 3.1, and its thumbprint.
    const char* jwk =
        R"({"kty":"RSA","e":"AQAB","n":"0vx7agoebGcQSuuPiLJXZptN9nndrQmbXEps2aiAFbWhM78LhWx4cbbfAAtVT86zwu1RK7aPFFxuhDR1L6tSoc_BJECPebWKRXjBZCiFV4n3oknjhMstn64tZ_2W-5JsGY4Hc5n9yBXArwl93lqt7_RN5w6Cf0h4QyQ5v-65YGjQR0_FDW2QvzqY368QQMicAtaSqzs8KJZgnYb9c7d0zgdAZHzu6qMQvRL5hajrn1n91CbOpbISD08qNLyrdkt-bFTWhAI4vMQFh6WeZu0fM4lFd2NcRwr3XPksINHaQ-G_xBniIqbw0Ls1jF44-csFCur-kEgU8awapJzKnqDKgw"})";
    rapidjson::Document document;
    document.Parse(jwk);
    // The two thumbprints take different ways: the library works from the rebuilt key, the
    // authority from the strings of the JWK. Agreement with the RFC's value checks both, and the
    // rebuilding too.
    const AcmeTest::TPKey key = AcmeTest::KeyOfJwk(document);
    ASSERT_TRUE(key);
    EXPECT_EQ(Acme::Thumbprint(key.get()), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
    EXPECT_EQ(AcmeTest::ThumbprintOf(document), "NzbLsXh8uDCcd-6MNwXF4W_7noWXFZAfHkxZsRGC9Xs");
    EXPECT_EQ(Acme::Algorithm(key.get()), "RS256");
}

TEST(AcmeCryptoTest, Base64UrlBothWays) {
    // The lengths cover each remainder modulo three, where padding would appear. The bytes fb ff
    // give the six-bit values 62, 63 and 60, hence "-_8", which shows the URL alphabet: plain
    // Base64 would write "+/8=".
    const struct {
        std::string bytes, text;
    } rows[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd\xfc", "__79_A"}};
    for (const auto& row : rows) {
        EXPECT_EQ(Acme::Base64Url(row.bytes), row.text);
        std::string back;
        EXPECT_TRUE(Acme::FromBase64Url(row.text, back));
        EXPECT_EQ(back, row.bytes);
    }
    std::string ignored;
    // A single character carries six bits, too few for a byte. The others hold characters outside
    // the URL alphabet, the padding sign among them.
    for (const char* bad : {"a", "ab+c", "ab/c", "ab=", "../x", "a b"})
        EXPECT_FALSE(Acme::FromBase64Url(bad, ignored)) << bad;
}

TEST(AcmeCryptoTest, SettingsAndNames) {
    // A bare value is a list of domains; otherwise key=value parts are split at semicolons, with
    // case and surrounding blanks ignored in the keys. Repeated domains collapse into one, and an
    // empty directory falls back to the default just like a missing one.
    const struct {
        const char* value;
        std::vector<std::string> domains;
        std::string email, directory;
    } rows[] = {
        {"example.com", {"example.com"}, "", Acme::SDefaultDirectory},
        {"example.com, www.example.com,example.com", {"example.com", "www.example.com"}, "", Acme::SDefaultDirectory},
        {" Domains = a.example ; EMAIL=ops@example.com;directory=https://ca.test/dir ",
         {"a.example"},
         "ops@example.com",
         "https://ca.test/dir"},
        {"email=ops@example.com", {}, "ops@example.com", Acme::SDefaultDirectory},
        {"domains=a.example;directory=", {"a.example"}, "", Acme::SDefaultDirectory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const Acme::TSettings settings = Acme::TSettings::Parse(row.value);
        EXPECT_EQ(settings.Domains, row.domains);
        EXPECT_EQ(settings.Email, row.email);
        EXPECT_EQ(settings.Directory, row.directory);
    }
    for (const char* good : {"localhost", "a-b.example.com", "*.example.com", "x1.y2"})
        EXPECT_TRUE(Acme::IsDnsName(good)) << good;
    // A star is good only as the whole first label with a name after it. The comma is refused so
    // that one entry cannot turn into two names.
    for (const char* bad : {"", "a..b", ".a", "a.", "-a.b", "a,DNS:evil.example", "a b", "a/b", "*.", "a*.b", "ä.example"})
        EXPECT_FALSE(Acme::IsDnsName(bad)) << bad;
}

TEST(AcmeCryptoTest, SignaturesHoldForBothAlgorithms) {
    for (const bool ec : {true, false}) {
        SCOPED_TRACE(ec ? "ES256" : "RS256");
        const Acme::TKey key = ec ? Acme::NewEcKey() : Acme::NewRsaKey(2048);
        const std::string signature = Acme::Sign(key.get(), "header.payload");
        // ES256 in a JWS is the two 32-byte numbers r and s side by side, 64 bytes, and not the
        // DER form OpenSSL produces, whose length varies.
        if (ec) {
            EXPECT_EQ(signature.size(), 64u);
        }
        rapidjson::Document jwk;
        const std::string text = Acme::Jwk(key.get());
        jwk.Parse(text.data(), text.size());
        const AcmeTest::TPKey pub = AcmeTest::KeyOfJwk(jwk);
        ASSERT_TRUE(pub);
        EXPECT_TRUE(AcmeTest::Verify(pub.get(), Acme::Algorithm(key.get()), "header.payload", signature));
        // One changed character at the end of the input has to break the signature; without this a
        // Verify that accepts everything would pass.
        EXPECT_FALSE(AcmeTest::Verify(pub.get(), Acme::Algorithm(key.get()), "header.payloae", signature));
        // The key goes to PEM and back whole.
        EXPECT_EQ(Acme::Jwk(Acme::ReadKey(Acme::KeyPem(key.get())).get()), text);
    }
    // A P-384 key and a short RSA key are not account keys.
    const Acme::TKey p384(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
    EXPECT_THROW(Acme::Algorithm(p384.get()), Acme::EAcmeError);
    EXPECT_THROW(Acme::Algorithm(Acme::NewRsaKey(1024).get()), Acme::EAcmeError);
    EXPECT_THROW(Acme::ReadKey("not a key"), Acme::EAcmeError);
}

// ---------------------------------------------------------------------------------------------
// Requests through the renewal, answered through the web front end

class AcmeClientTest : public TDispatchServerTest {
protected:
    const TestCertificates::TTestCertificates& Certificates = TestCertificates::TTestCertificates::Get();
    // Held by pointer because the failure test replaces the authority for each of its rows.
    std::unique_ptr<AcmeTest::TAcmeTestServer> Authority;
    // The renewal gets this object's address, so a later Steer changes what its next request
    // reads. Declared before the renewal, it also outlives it.
    TYRServer::TConfiguration Config;
    std::unique_ptr<TAcmeRenewal> Renewal;
    QString ProgramDir;
    int Restarts = 0;

    void SetUp() override {
        TDispatchServerTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // looked for here before the server's port is used.
        if (HasFatalFailure()) return;
        Authority = std::make_unique<AcmeTest::TAcmeTestServer>(
            Certificates.Leaf, Certificates.LeafKey, Certificates.CA,
            QFileInfo(Certificates.CA).path() + QStringLiteral("/ca.key"));
        // The challenge answers are fetched from the started server's own HTTP port.
        Authority->ValidationPort = HttpPort;
        AcmeTransport::SetCAFile(Certificates.CA);
        ProgramDir = Folders.Path(QStringLiteral("acme-program/"));
        QDir().mkpath(ProgramDir);
        Config.SetCert(QStringLiteral("cert.pem"));
        Config.SetCertKey(QStringLiteral("key.pem"));
        // Needs the authority to exist, as the directory's URL comes from it.
        Steer(QStringLiteral("localhost"));
        Renewal = std::make_unique<TAcmeRenewal>(&Config, [this] { ++Restarts; });
        Renewal->LibraryPath = QStringLiteral(QUORVANE_ACME_LIBRARY);
        Renewal->ProgramDir = ProgramDir;
        // Where the web front end serves the challenge files from.
        ASSERT_EQ(Renewal->TempDir, Environment().fTempDir);
        Renewal->Forced = true;
    }
    void TearDown() override {
        // The CA file is set through a free function and not on the fixture's objects, so it is
        // taken back here before the next test.
        AcmeTransport::SetCAFile(QString());
        Renewal.reset();
        Authority.reset();
        TDispatchServerTest::TearDown();
    }
    // The extra text is appended directly to the directory's URL, so a further setting has to
    // bring its own leading semicolon.
    void Steer(const QString& ADomains, const QString& AExtra = {}) {
        Config.SetLetsEncrypt(QStringLiteral("domains=%1;email=ops@example.com;directory=%2%3")
                                  .arg(ADomains, QString::fromStdString(Authority->Directory()), AExtra));
    }
    QString Stored(const char* AName) const { return ProgramDir + QLatin1String(AName); }
    // Hidden files are listed too, so an answer left under a dot name would also be noticed.
    QStringList ChallengeFiles() const {
        return QDir(Renewal->ChallengeFolder()).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST_F(AcmeClientTest, ACertificateIsIssuedThroughTheWebFrontEndAndTheAccountKeptForTheNext) {
    const TLogTail log;
    EXPECT_TRUE(Renewal->CheckOnce());
    EXPECT_EQ(Restarts, 1) << log.Text().toStdString();
    const TStoredCertificate first = Inspect(Stored("cert.pem"), Stored("key.pem"), Certificates.CA);
    EXPECT_TRUE(first.Verified);
    EXPECT_TRUE(first.KeyMatches);
    EXPECT_EQ(first.Names, (std::set<std::string>{"localhost"}));
    EXPECT_EQ(ModeOf(Stored("key.pem")), 0600u);
    // The account key is made on the first request, for the server's user alone.
    EXPECT_EQ(ModeOf(Stored("acme-account-key.pem")), 0600u);
    const std::string accountKey = ReadFile(Stored("acme-account-key.pem")).toStdString();
    EXPECT_EQ(Acme::Algorithm(Acme::ReadKey(accountKey).get()), "ES256");

    AcmeTest::TAcmeTestServer::TSeen seen = Authority->Seen();
    EXPECT_EQ(seen.AccountsMade, 1);
    EXPECT_EQ(seen.Algorithms, (std::set<std::string>{"ES256"}));
    EXPECT_EQ(seen.Contacts, (std::vector<std::string>{"mailto:ops@example.com"}));
    // ASSERT, because the next check indexes the first element.
    ASSERT_EQ(seen.Fetched.size(), 1u);
    // A token of 24 random bytes gives 32 characters, a SHA-256 thumbprint of 32 bytes gives 43,
    // and a dot joins them.
    EXPECT_TRUE(QString::fromStdString(seen.Fetched[0]).contains(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}\\.[A-Za-z0-9_-]{43}$"))))
        << seen.Fetched[0];
    EXPECT_EQ(seen.Refusals, 0) << (seen.Refused.empty() ? "" : seen.Refused.front());
    // The answer goes once its authorization is over.
    EXPECT_EQ(ChallengeFiles(), QStringList());

    // The next request finds the account of the kept key and leaves the first certificate as
    // the backup.
    const QByteArray firstChain = ReadFile(Stored("cert.pem"));
    EXPECT_TRUE(Renewal->CheckOnce());
    EXPECT_EQ(Restarts, 2);
    seen = Authority->Seen();
    EXPECT_EQ(seen.AccountsMade, 1);
    EXPECT_EQ(seen.AccountsFound, 1);
    EXPECT_EQ(ReadFile(Stored("acme-account-key.pem")).toStdString(), accountKey);
    EXPECT_EQ(ReadFile(Stored("cert.pem.bkp")), firstChain);
    // The authority numbers each certificate anew, so the new chain differs from the old one even
    // for the same name.
    EXPECT_NE(ReadFile(Stored("cert.pem")), firstChain);
    EXPECT_TRUE(Inspect(Stored("cert.pem"), Stored("key.pem"), Certificates.CA).KeyMatches);
}

TEST_F(AcmeClientTest, AnRsaAccountKeySignsWithRS256AndIsMadeOwnerOnly) {
    WriteFile(Stored("acme-account-key.pem"), QByteArray::fromStdString(Acme::KeyPem(Acme::NewRsaKey(2048).get())));
    // Readable by group and others to begin with, so the 0600 checked below shows that the renewal
    // narrows the rights of a key file it finds.
    QFile::setPermissions(Stored("acme-account-key.pem"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Two names, the second one's answer served by the same front end.
    Steer(QStringLiteral("localhost,LOCALHOST.localdomain"));
    Authority->RejectNonces = 2;
    EXPECT_TRUE(Renewal->RequestCertificate());
    const AcmeTest::TAcmeTestServer::TSeen seen = Authority->Seen();
    EXPECT_EQ(seen.Algorithms, (std::set<std::string>{"RS256"}));
    // Stale nonces are replaced and the requests sent again.
    EXPECT_EQ(seen.NoncesRefused, 2);
    EXPECT_EQ(seen.Fetched.size(), 2u);
    EXPECT_EQ(ModeOf(Stored("acme-account-key.pem")), 0600u);
    EXPECT_EQ(Inspect(Stored("cert.pem"), Stored("key.pem"), Certificates.CA).Names,
              (std::set<std::string>{"localhost", "LOCALHOST.localdomain"}));
}

TEST_F(AcmeClientTest, AFailedRequestStoresNothingAndLeavesNoAnswerBehind) {
    WriteFile(Stored("cert.pem"), "OLD CERT");
    WriteFile(Stored("key.pem"), "OLD KEY");
    // Only the first row gets as far as an account, since validation comes after it; the others
    // fail before the authority has registered one.
    const struct {
        const char* name;
        std::function<void()> arrange;
        int accountsMade;
    } rows[] = {
        {"the answer is not where the authority looks",
         [this] { Authority->ValidationPort = TestPorts::FreeLoopbackPort(); }, 1},
        {"a name that is none", [this] { Steer(QStringLiteral("localhost,a b")); }, 0},
        {"no names", [this] { Steer(QString()); }, 0},
        {"an authority signed by nobody trusted", [] { AcmeTransport::SetCAFile(QString()); }, 0},
        {"no directory there",
         [this] {
             Config.SetLetsEncrypt(QStringLiteral("domains=localhost;directory=https://localhost:%1/dir")
                                         .arg(TestPorts::FreeLoopbackPort()));
         },
         0},
        {"a directory that is not ACME",
         [this] {
             // A GET of the nonce URL answers 204 with no body, so the transport works but there
             // is no directory to read.
             Config.SetLetsEncrypt(QStringLiteral("domains=localhost;directory=%1/nonce")
                                         .arg(QString::fromStdString(Authority->Base())));
         },
         0},
        {"an account key that is no key",
         [this] { WriteFile(Stored("acme-account-key.pem"), "garbage"); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new authority for each row starts its counters at zero. It brings a new URL, so Steer
        // has to follow it, and arrange comes last to spoil just one of the settings restored
        // here.
        Authority = std::make_unique<AcmeTest::TAcmeTestServer>(
            Certificates.Leaf, Certificates.LeafKey, Certificates.CA,
            QFileInfo(Certificates.CA).path() + QStringLiteral("/ca.key"));
        Authority->ValidationPort = HttpPort;
        AcmeTransport::SetCAFile(Certificates.CA);
        // The first row leaves a good account key behind, which the later rows must not find.
        QFile::remove(Stored("acme-account-key.pem"));
        Steer(QStringLiteral("localhost"));
        row.arrange();
        const TLogTail log;
        EXPECT_FALSE(Renewal->RequestCertificate());
        EXPECT_TRUE(log.Text().contains(QLatin1String("LetsEncrypt was NOT successful."))) << log.Text().toStdString();
        EXPECT_EQ(ReadFile(Stored("cert.pem")), "OLD CERT");
        EXPECT_EQ(ReadFile(Stored("key.pem")), "OLD KEY");
        // A backup would mean that the renewal had begun to replace the old pair.
        EXPECT_FALSE(QFileInfo::exists(Stored("cert.pem.bkp")));
        EXPECT_EQ(ChallengeFiles(), QStringList());
        const AcmeTest::TAcmeTestServer::TSeen seen = Authority->Seen();
        EXPECT_EQ(seen.AccountsMade, row.accountsMade);
        EXPECT_TRUE(seen.Issued.empty());
    }
    EXPECT_EQ(Restarts, 0);
}

// The host joins the renewal thread when it stops: a request the authority keeps pending (the
// client would look again for a minute and more) ends soon after the stop, storing nothing.
TEST_F(AcmeClientTest, AStopWhileTheAuthorityKeepsTheRequestPendingEndsItSoon) {
    Authority->HoldAuthorizations = true;
    Renewal->TickMilliseconds = 10;
    std::thread loop([&] { Renewal->Check(); });
    // The limit turns a client that never reaches the challenge into a failed check instead of an
    // endless loop.
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Authority->Seen().Held == 0 && std::chrono::steady_clock::now() < held)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // EXPECT and not ASSERT: returning here would destroy a thread not yet joined, which ends the
    // whole process.
    EXPECT_EQ(Authority->Seen().Held, 1);
    // The client is between its looks now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto asked = std::chrono::steady_clock::now();
    Renewal->Stop();
    // The files are looked at only after the join, when the renewal can no longer write any.
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(6));
    EXPECT_FALSE(QFileInfo::exists(Stored("cert.pem")));
    EXPECT_EQ(ChallengeFiles(), QStringList());
    EXPECT_EQ(Restarts, 0);
}
