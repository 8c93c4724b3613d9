// The three-node Galera cluster of scripts/galera-server for one test program: started once,
// stopped at the end, with a node killed and brought back in between. Node N answers on
// 127.0.0.1 at ClientPort(N); root reaches it through the node's socket with the mariadb client.
#pragma once

#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

class TGaleraCluster {
public:
    static constexpr int Nodes = 3;

    explicit TGaleraCluster(QString AScript) : fScript(std::move(AScript)) {}
    ~TGaleraCluster() { Stop(); }
    TGaleraCluster(const TGaleraCluster&) = delete;
    TGaleraCluster& operator=(const TGaleraCluster&) = delete;

    // Why the cluster cannot run on this machine; empty when it can.
    static QString Missing() {
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/galera/libgalera_smm.so")))
            return QStringLiteral("the Galera library is not installed (package galera-4)");
        if (!getpwnam("mysql")) return QStringLiteral("there is no mysql user (package mariadb-server)");
        if (geteuid() != 0) return QStringLiteral("the cluster's nodes run as the mysql user, which needs root to start");
        return QString();
    }

    bool Start() {
        // Under /tmp: the nodes run as mysql, which must reach the folder.
        fDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/qv-galera-XXXXXX"));
        fPort = ClaimPortBlock(4 * Nodes);
        Password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!fDir->isValid() || fPort == 0) {
            Output = QStringLiteral("no folder or no free ports for the cluster");
            return false;
        }
        Started = Run({QStringLiteral("start"), fDir->path(), QString::number(fPort)}, Output);
        return Started;
    }

    void Stop() {
        if (!fDir) return;
        QString output;
        Run({QStringLiteral("stop"), fDir->path()}, output);
        fDir.reset();
        Started = false;
    }

    bool Kill(int ANode) { return Run({QStringLiteral("kill"), fDir->path(), QString::number(ANode)}, Output); }
    bool Restart(int ANode) {
        return Run({QStringLiteral("restart"), fDir->path(), QString::number(ANode)}, Output);
    }
    // One line per node: "node N 127.0.0.1 PORT SOCKET PID STATE SIZE".
    QStringList Status() {
        QString output;
        Run({QStringLiteral("status"), fDir->path()}, output);
        return output.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("node "));
    }

    int ClientPort(int ANode) const { return fPort + 4 * (ANode - 1); }
    QString Host(int ANode) const { return QStringLiteral("127.0.0.1:%1").arg(ClientPort(ANode)); }
    QString Folder() const { return fDir ? fDir->path() : QString(); }

    // The rows of a statement run as root on a node, tab-separated columns; empty on failure, which
    // goes to Output.
    QStringList Query(int ANode, const QString& ASQL) {
        TToolOptions options;
        options.Environment = {{QStringLiteral("LD_PRELOAD"), QString()}};
        const TToolResult run = RunTool(
            QStringLiteral("mariadb"),
            {QStringLiteral("--defaults-file=%1/n%2/my.cnf").arg(fDir->path()).arg(ANode), QStringLiteral("-uroot"),
             QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"), ASQL},
            options);
        if (!run.Succeeded()) {
            Output = QString::fromLocal8Bit(run.Errors);
            return {};
        }
        return QString::fromUtf8(run.Output).split(u'\n', Qt::SkipEmptyParts);
    }

    QString Password;
    QString Output;
    bool Started = false;

private:
    bool Run(const QStringList& AArguments, QString& AOutput) const {
        TToolOptions options;
        options.Environment = {{QStringLiteral("QV_MARIADB_PASSWORD"), Password}};
        options.MergeErrors = true;
        options.TimeoutMs = 180000;
        const TToolResult run = RunTool(fScript, AArguments, options);
        AOutput = QString::fromLocal8Bit(run.Output);
        return run.Succeeded();
    }

    // The first of ACount consecutive loopback ports, each free and claimed for this process the way
    // TestPorts claims single ones; 0 when none are found.
    static int ClaimPortBlock(int ACount) {
        const std::string folder = TestPorts::Detail::ClaimFolder();
        constexpr unsigned first = 20000;
        const unsigned last = TestPorts::Detail::EphemeralLow() - unsigned(ACount);
        const unsigned span = (last - first) / unsigned(ACount);
        const unsigned start = static_cast<unsigned>(getpid()) * 7919u;
        for (unsigned i = 0; i < span; ++i) {
            const unsigned base = first + ((start + i) % span) * unsigned(ACount);
            std::vector<int> claims;
            for (int k = 0; k < ACount; ++k) {
                const auto port = static_cast<uint16_t>(base + unsigned(k));
                const int fd = ::open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0) break;
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !TestPorts::Detail::Bindable(port)) {
                    close(fd);
                    break;
                }
                claims.push_back(fd);
            }
            // The claims stay open until the process ends.
            if (int(claims.size()) == ACount) return int(base);
            for (int fd : claims)
                close(fd);
        }
        return 0;
    }

    QString fScript;
    std::unique_ptr<QTemporaryDir> fDir;
    int fPort = 0;
};
