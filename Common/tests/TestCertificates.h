// A test certificate authority and leaves made by the openssl tool, once per test program.
#pragma once

#include "Common/tests/TestProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>

namespace TestCertificates {

// A test CA, a leaf for "localhost" and 127.0.0.1 signed by it, and a leaf for another name signed
// by it; made once per test program.
struct TTestCertificates {
    // These strings hold file paths inside Folder, not PEM text. The files last as long as the one
    // static object, so a test may pass the paths on to a client or server at any moment until the
    // program ends.
    QString CA;
    QString Leaf;
    QString LeafKey;
    QString WrongName;
    QString WrongNameKey;
    QString SelfSigned;
    QString SelfSignedKey;

    static const TTestCertificates& Get() {
        // The first call runs all the openssl commands, and the language lets only one thread do
        // so. A failed command is reported in the test that made this first call and isn't tried
        // again.
        static const TTestCertificates certificates;
        return certificates;
    }

private:
    TTestCertificates() {
        // Folder exists before this body runs, although it is declared last. The paths must be set
        // before the first Run, and the CA must be made before Signed uses it.
        const QString dir = Folder.path() + u'/';
        CA = dir + QStringLiteral("ca.pem");
        Leaf = dir + QStringLiteral("localhost.pem");
        LeafKey = dir + QStringLiteral("localhost.key");
        WrongName = dir + QStringLiteral("wrong.pem");
        WrongNameKey = dir + QStringLiteral("wrong.key");
        SelfSigned = dir + QStringLiteral("self.pem");
        SelfSignedKey = dir + QStringLiteral("self.key");
        const QString caKey = dir + QStringLiteral("ca.key");
        Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=Quorvane Client Test CA", "-keyout", caKey, "-out", CA});
        Signed(QStringLiteral("localhost"), QStringLiteral("DNS:localhost,IP:127.0.0.1"), Leaf, LeafKey,
               caKey);
        Signed(QStringLiteral("wrong.example"), QStringLiteral("DNS:wrong.example"), WrongName, WrongNameKey,
               caKey);
        // This leaf carries the same names as the localhost leaf but isn't issued by the CA, so a
        // client that trusts only CA refuses it for its issuer and not for its name.
        Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", SelfSignedKey, "-out",
             SelfSigned});
    }
    void Signed(const QString& AName, const QString& ASAN, const QString& ACert, const QString& AKey,
                const QString& ACAKey) {
        // Signing takes two steps: openssl writes a key and a request, then the CA's key turns the
        // request into the certificate. The subject alternative names go in through the extension
        // file of the second step.
        const QString request = ACert + QStringLiteral(".csr");
        const QString extensions = ACert + QStringLiteral(".ext");
        Run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", QStringLiteral("/CN=") + AName, "-keyout", AKey,
             "-out", request});
        QFile file(extensions);
        if (file.open(QIODevice::WriteOnly)) file.write("subjectAltName=" + ASAN.toUtf8() + '\n');
        // Closing flushes the text to disk, which must happen before openssl reads the file.
        file.close();
        Run({"x509", "-req", "-in", request, "-CA", CA, "-CAkey", ACAKey, "-CAcreateserial", "-days", "2",
             "-extfile", extensions, "-out", ACert});
    }
    static void Run(std::initializer_list<QString> AArguments) {
        TToolOptions options;
        options.MergeErrors = true;
        options.TimeoutMs = 60000;
        const TToolResult made = RunTool(QStringLiteral("openssl"), QStringList(AArguments), options);
        EXPECT_TRUE(made.Succeeded()) << made.Output.toStdString();
    }
    QTemporaryDir Folder;
};

} // namespace TestCertificates
