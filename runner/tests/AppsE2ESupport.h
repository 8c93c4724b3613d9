// What the apps' end-to-end tests share: the example package, the byte-order mark of the runner's
// files, the options of a client program run from a home of its own, the install script, and a
// server whose database only the set-up made.
#pragma once

#include "server/tests/e2e/E2ESupport.h"

#include <QTemporaryDir>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace e2e {

inline const QByteArray SBom = QByteArrayLiteral("\xEF\xBB\xBF");
inline const QString SExample = QStringLiteral(QUORVANE_SOURCE_DIR "/examples/first-app");

// The runner or the installer with its logs and caches in AHome, AInput on its standard input.
inline TToolOptions ClientToolOptions(const QString& AHome, const QByteArray& AInput) {
    TToolOptions options;
    options.Input = AInput;
    options.MergeErrors = true;
    options.TimeoutMs = 180000;
    options.Environment = HomeEnvironment(AHome);
    return options;
}

// The repository's install script with the built installer, the password on standard input.
inline TToolResult InstallPackage(const QStringList& AArguments, const QString& APassword,
                                  const QString& AHome) {
    TToolOptions options = ClientToolOptions(AHome, APassword.toUtf8() + '\n');
    options.Environment.emplace_back(QStringLiteral("QUORVANE_INSTALL_TOOL"),
                                     QStringLiteral(QUORVANE_INSTALL_PROGRAM));
    return RunTool(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/install-app"), AArguments, options);
}

// A server whose database only "-initdatabase" made, the administrator's HTTP client, and a home
// of the test's own for the client programs and the files of the runs.
class TAppsServerTest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::System;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fHome.isValid());
        fRoot = Http(RootCredentials());
    }
    void TearDown() override {
        fRoot.reset();
        TServerTest::TearDown();
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    QString Path(const QString& AName) const { return fHome.path() + u'/' + AName; }

    QTemporaryDir fHome;
    std::unique_ptr<THttpClient> fRoot;
};

} // namespace e2e
