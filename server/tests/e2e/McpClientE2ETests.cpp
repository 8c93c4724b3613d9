// The tool endpoint as an outside tool meets it: the official MCP client SDK's Streamable HTTP
// client (installed by scripts/install-deps from the npm registry, checked against its lock file)
// run by Node.js against the real server program, at the address the README gives.
#include "server/tests/e2e/E2ESupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

using namespace e2e;

namespace {

class McpClientE2ETest : public TServerTest {
protected:
    // What the client printed: its one JSON line, or the error it met.
    // Whether Node.js and the SDK are there: scripts/install-deps installs both where the npm
    // registry can be reached.
    static bool ClientInstalled() {
        return !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() &&
               QFileInfo::exists(QStringLiteral(QUORVANE_MCP_CLIENT_DIR "/node_modules/@modelcontextprotocol/sdk"));
    }
    QJsonObject Connect(const QString& APath, const QString& AUser, const QString& APassword) {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString modules = QStringLiteral(QUORVANE_MCP_CLIENT_DIR "/node_modules");
        // The script runs beside a link to the SDK's packages: imports are looked up from its folder.
        const QString folder = Server->Home.path() + QStringLiteral("/mcp-client");
        QDir().mkpath(folder);
        QFile::remove(folder + QStringLiteral("/client.mjs"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QUORVANE_MCP_CLIENT_SCRIPT), folder + QStringLiteral("/client.mjs")));
        QFile::link(modules, folder + QStringLiteral("/node_modules"));
        TToolOptions options;
        options.TimeoutMs = 60000;
        // Node.js runs as it is installed, without the libraries a sanitizer run preloads.
        options.Environment = {{QStringLiteral("LD_PRELOAD"), QString()}};
        options.MergeErrors = true;
        const TToolResult run =
            RunTool(node,
                    {folder + QStringLiteral("/client.mjs"),
                     QStringLiteral("http://127.0.0.1:%1%2").arg(Server->HttpPort).arg(APath), AUser, APassword},
                    options);
        EXPECT_TRUE(run.Started && !run.TimedOut) << run.Output.toStdString();
        const QByteArray line = run.Output.trimmed().split('\n').last();
        QJsonObject answer = QJsonDocument::fromJson(line).object();
        EXPECT_FALSE(answer.isEmpty()) << run.Output.toStdString();
        return answer;
    }
};

} // namespace

TEST_F(McpClientE2ETest, TheSdksClientConnectsAtTheSlashedPathListsTheToolsAndReadsTheResources) {
    if (!ClientInstalled())
        GTEST_SKIP() << "Node.js or the MCP client SDK is missing: scripts/install-deps could not reach the npm registry";
    const QJsonObject root = Connect(QStringLiteral("/mcp/"), QStringLiteral("root"), Server->RootPassword);
    ASSERT_FALSE(root.contains(QStringLiteral("error"))) << root[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(root[QStringLiteral("server")].toString(), QStringLiteral("Quorvane MCP Server"));
    const QStringList tools = root[QStringLiteral("tools")].toVariant().toStringList();
    EXPECT_TRUE(tools.contains(QStringLiteral("get_document_content"))) << tools.join(u',').toStdString();
    const QJsonArray read = root[QStringLiteral("read")].toArray();
    EXPECT_FALSE(read.isEmpty());
    EXPECT_EQ(read.size(), root[QStringLiteral("resources")].toArray().size());
    for (const auto& resource : read)
        EXPECT_FALSE(resource[QStringLiteral("text")].toString().isEmpty())
            << resource[QStringLiteral("uri")].toString().toStdString();

    // A wrong password connects nowhere; the path without its slash is not the endpoint.
    EXPECT_TRUE(Connect(QStringLiteral("/mcp/"), QStringLiteral("root"), QStringLiteral("wrong"))
                    .contains(QStringLiteral("error")));
    EXPECT_TRUE(Connect(QStringLiteral("/mcp"), QStringLiteral("root"), Server->RootPassword)
                    .contains(QStringLiteral("error")));
}
