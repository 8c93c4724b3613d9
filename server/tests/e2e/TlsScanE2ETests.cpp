// The HTTPS port as an outside scanner sees it: Debian's testssl run against the real server program
// with its test certificate, limited to protocols, cipher categories, forward secrecy and the known
// attacks, so that it stays quick.
#include "server/tests/e2e/E2ESupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <iostream>
#include <map>

using namespace e2e;

TEST(TlsScanE2ETest, TestsslFindsOnlyTls12And13WithForwardSecrecyAndNoKnownAttack) {
    const QString testssl = QStandardPaths::findExecutable(QStringLiteral("testssl"));
    ASSERT_FALSE(testssl.isEmpty()) << "testssl is not installed; scripts/install-deps installs it (testssl.sh)";
    TServerProcess server;
    const uint16_t port = server.ServeHttps();
    server.Start();
    ASSERT_FALSE(HasFatalFailure());

    const QString json = server.Home.path() + QStringLiteral("/testssl.json");
    TToolOptions options;
    options.MergeErrors = true;
    options.TimeoutMs = 240000;
    // testssl keeps state under HOME; the test's home keeps the tester's clean. It and the openssl
    // it runs by the hundred go without the libraries a sanitizer run preloads.
    options.Environment = {{QStringLiteral("HOME"), server.Home.path()}, {QStringLiteral("LD_PRELOAD"), QString()}};
    QElapsedTimer clock;
    clock.start();
    const TToolResult scan = RunTool(
        testssl,
        {QStringLiteral("--quiet"), QStringLiteral("--color"), QStringLiteral("0"), QStringLiteral("--warnings"),
         QStringLiteral("off"), QStringLiteral("--nodns"), QStringLiteral("none"), QStringLiteral("--openssl"),
         QStringLiteral("/usr/bin/openssl"), QStringLiteral("--protocols"), QStringLiteral("--std"),
         QStringLiteral("--fs"), QStringLiteral("--vulnerable"), QStringLiteral("--jsonfile"), json,
         QStringLiteral("127.0.0.1:%1").arg(port)},
        options);
    const std::string output = scan.Output.toStdString();
    ASSERT_TRUE(scan.Started && !scan.TimedOut) << output;
    std::cout << "testssl took " << clock.elapsed() << " ms\n";

    // Neither a weakness nor a known attack anywhere in what it prints. The certificate's own
    // findings (self-signed, no revocation data, short validity) belong to checks not run here.
    for (const QByteArray& line : scan.Output.split('\n')) {
        EXPECT_FALSE(line.contains("VULNERABLE")) << line.toStdString();
        EXPECT_FALSE(line.contains("NOT ok")) << line.toStdString();
    }

    // What each check found, by its id, from the JSON report.
    QJsonParseError error{};
    const QJsonArray findings = QJsonDocument::fromJson(ReadFile(json), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << '\n' << output;
    std::map<QString, QString> found;
    for (const auto& finding : findings) {
        const QString id = finding[QStringLiteral("id")].toString();
        const QString severity = finding[QStringLiteral("severity")].toString();
        found[id] = finding[QStringLiteral("finding")].toString();
        // What the scanner says of its own openssl (which engines it has) is no finding on the server.
        if (id == QLatin1String("engine_problem")) continue;
        // Anything worse than informational is a weakness, whatever its words.
        EXPECT_TRUE(severity == QLatin1String("OK") || severity == QLatin1String("INFO"))
            << id.toStdString() << ": " << severity.toStdString() << ' ' << found[id].toStdString();
    }
    ASSERT_TRUE(found.contains(QStringLiteral("scanTime"))) << "testssl ended before its last check\n" << output;
    const auto finding = [&](const char* AId) { return found[QLatin1String(AId)].toStdString(); };
    for (const char* id : {"SSLv2", "SSLv3", "TLS1", "TLS1_1"})
        EXPECT_EQ(finding(id), "not offered") << id;
    EXPECT_EQ(finding("TLS1_2"), "offered");
    EXPECT_EQ(finding("TLS1_3"), "offered with final");
    // No cipher category below strong is offered, and every suite has forward secrecy: TLS 1.3's
    // own or an ephemeral key exchange with an AEAD cipher on TLS 1.2.
    for (const char* id : {"cipherlist_NULL", "cipherlist_aNULL", "cipherlist_EXPORT", "cipherlist_LOW",
                           "cipherlist_3DES_IDEA", "cipherlist_AVERAGE"})
        EXPECT_EQ(finding(id), "not offered") << id;
    EXPECT_EQ(finding("cipherlist_STRONG"), "offered");
    EXPECT_EQ(finding("PFS"), "offered");
    const QStringList suites = found[QStringLiteral("PFS_ciphers")].split(u' ', Qt::SkipEmptyParts);
    EXPECT_FALSE(suites.isEmpty());
    for (const QString& suite : suites)
        EXPECT_TRUE(suite.startsWith(QLatin1String("TLS_")) ||
                    (suite.startsWith(QLatin1String("ECDHE-")) &&
                     (suite.contains(QLatin1String("GCM")) || suite.contains(QLatin1String("CHACHA20")))))
            << suite.toStdString();
    // The attacks on CBC suites and on RSA key transport cannot apply where neither is offered.
    for (const char* id : {"LUCKY13", "ROBOT", "SWEET32", "BEAST", "heartbleed", "CCS", "CRIME_TLS", "BREACH"})
        EXPECT_EQ(finding(id).rfind("not vulnerable", 0), 0u) << id << ": " << finding(id);
}
