// A new user's road through the README: its own shell commands, run as they stand against a server
// of the run's own (only the address, the password file and the cookie jar's folder differ), over a
// restart of the server.
#include "server/tests/e2e/E2ESupport.h"

#include <QRegularExpression>

using namespace e2e;

namespace {

// The shell blocks of the README's part on the server, in their order.
QStringList ServerShellBlocks() {
    const QString readme = QString::fromUtf8(ReadFile(QStringLiteral(QUORVANE_README)));
    const QString part = readme.section(QStringLiteral("\n## The server\n"), 1).section(QStringLiteral("\n## "), 0, 0);
    QStringList blocks;
    static const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(part); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

class ReadmeE2ETest : public TServerTest {
protected:
    // The blocks run in one shell, each one's output after a line "=== <n>"; the outputs by block.
    QStringList RunBlocks(const QStringList& ABlocks) const {
        const QString passwordFile = Server->Home.path() + QStringLiteral("/root-password");
        WriteFile(passwordFile, Server->RootPassword.toUtf8() + '\n');
        // The commands run as a user runs them, without a test run's preloaded libraries.
        QString script = QStringLiteral("unset LD_PRELOAD\n");
        for (qsizetype i = 0; i < ABlocks.size(); ++i) {
            QString commands = ABlocks[i];
            commands.replace(QStringLiteral("~/.config/Quorvane/server.root-password"), passwordFile);
            commands.replace(QStringLiteral("http://localhost:8091"),
                             QStringLiteral("http://127.0.0.1:%1").arg(Server->HttpPort));
            script += QStringLiteral("echo; echo '=== %1'\n").arg(i) + commands;
        }
        TToolOptions options = Server->Options();
        options.WorkingDirectory = Server->Home.path();
        const TToolResult run = RunTool(QStringLiteral("bash"), {QStringLiteral("-c"), script}, options);
        EXPECT_TRUE(run.Succeeded()) << run.Output.toStdString();
        QStringList outputs = QString::fromUtf8(run.Output).split(QRegularExpression(QStringLiteral("\n=== \\d+\n")));
        outputs.removeFirst();
        return outputs;
    }
};

} // namespace

TEST_F(ReadmeE2ETest, ANewUsersRoadRunsTheReadmesOwnCommands) {
    const QStringList blocks = ServerShellBlocks();
    ASSERT_EQ(blocks.size(), 5) << blocks.join(QStringLiteral("\n----\n")).toStdString();
    const QStringList out = RunBlocks(blocks);
    ASSERT_EQ(out.size(), 5) << out.join(QStringLiteral("\n----\n")).toStdString();
    const auto expect = [&](int ABlock, const QString& AText) {
        EXPECT_TRUE(out[ABlock].contains(AText)) << "block " << ABlock << " lacks " << AText.toStdString()
                                                 << ":\n" << out[ABlock].toStdString();
    };
    static const QRegularExpression loggedIn(QStringLiteral("\"loginSuccess\":\\s*true"));
    // The health check, a login kept in the jar and a read with the jar alone: no refusal, and the
    // read's table after the login's own.
    const auto expectSession = [](const QString& AOutput) {
        EXPECT_TRUE(AOutput.contains(loggedIn)) << AOutput.toStdString();
        EXPECT_FALSE(AOutput.contains(QStringLiteral("You "))) << AOutput.toStdString();
        EXPECT_GE(AOutput.count(QStringLiteral("\"records\"")), 2) << AOutput.toStdString();
    };
    // The administrator logs in; the class is made and attached without an error text.
    EXPECT_TRUE(out[0].contains(loggedIn)) << out[0].toStdString();
    EXPECT_FALSE(out[1].contains(u'"' + QStringLiteral("Invalid"))) << out[1].toStdString();
    // The record is made, read, changed and read again.
    expect(2, QStringLiteral("Anna"));
    expect(2, QStringLiteral("43"));
    // The second user is refused, then reads once granted, then gets a new password.
    expect(3, QStringLiteral("You do not have 'Access' right granted on Contacts"));
    expect(3, QStringLiteral("\"records\""));
    expectSession(out[4]);

    // After a restart the user, its new password, its rights and the class are all still there.
    ASSERT_EQ(Server->Stop(), 0);
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList again = RunBlocks({blocks[4]});
    ASSERT_EQ(again.size(), 1);
    expectSession(again[0]);
}
