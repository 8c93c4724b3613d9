// The directories of the directory library's tests: private slapd servers on free loopback ports,
// started once per test program from the homes under tests/data/directory ("main": an LDAP
// directory with ldap:// and ldaps://; "ad": a directory that answers like an Active Directory
// controller) and stopped when the program ends.
#pragma once

#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline const QString SSlapdRootPassword = QStringLiteral("admin-pw");

// A loopback port that nothing listens on, this test process's own.
inline int FreeSlapdPort() { return TestPorts::FreeLoopbackPort(); }

class TSlapdHome {
public:
    TSlapdHome(const QString& AHome, bool ATLS) {
        Dir = fTemp.path() + u'/' + AHome;
        QDir().mkpath(Dir);
        const QString from = QStringLiteral(QUORVANE_DIRECTORY_DATA_DIR "/") + AHome;
        for (const QString& file : QDir(from).entryList(QDir::Files))
            QFile::copy(from + u'/' + file, Dir + u'/' + file);
        Port = FreeSlapdPort();
        QStringList arguments = {QStringLiteral("start"), Dir, QString::number(Port)};
        if (ATLS) {
            TLSPort = FreeSlapdPort();
            arguments << QString::number(TLSPort);
        }
        TToolOptions options;
        options.Environment = {{QStringLiteral("SLAPD_ROOTPW"), SSlapdRootPassword}};
        options.MergeErrors = true;
        const TToolResult run = RunTool(QStringLiteral(QUORVANE_SLAPD_SERVER_SCRIPT), arguments, options);
        Started = run.Succeeded();
        Output = QString::fromLocal8Bit(run.Output);
    }
    ~TSlapdHome() {
        RunTool(QStringLiteral(QUORVANE_SLAPD_SERVER_SCRIPT), {QStringLiteral("stop"), Dir}, {});
    }
    TSlapdHome(const TSlapdHome&) = delete;
    TSlapdHome& operator=(const TSlapdHome&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(Port); }
    std::string TLSHost() const { return "127.0.0.1:" + std::to_string(TLSPort); }
    QString CA() const { return Dir + QStringLiteral("/tls/ca.pem"); }

    // Changes the directory as its administrator; true when ldapmodify accepted the LDIF.
    bool Modify(const QString& ALdif, const std::string& ASuffix) const {
        TToolOptions options;
        options.Input = ALdif.toUtf8();
        options.MergeErrors = true;
        // The password from a file of the home's own, not on the command line.
        const QString secret = Dir + QStringLiteral("/rootpw");
        QFile file(secret);
        if (!file.open(QIODevice::WriteOnly) || file.write(SSlapdRootPassword.toUtf8()) < 0) return false;
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const TToolResult run = RunTool(
            QStringLiteral("ldapmodify"),
            {QStringLiteral("-x"), QStringLiteral("-H"),
             QStringLiteral("ldap://") + QString::fromStdString(Host()), QStringLiteral("-D"),
             QStringLiteral("cn=admin,") + QString::fromStdString(ASuffix), QStringLiteral("-y"), secret},
            options);
        return run.Succeeded();
    }

    bool Started = false;
    QString Output;
    QString Dir;
    int Port = 0;
    int TLSPort = 0;

private:
    QTemporaryDir fTemp;
};

// The two homes, each started on first use and stopped when the program ends.
inline TSlapdHome& MainDirectory() {
    static TSlapdHome home(QStringLiteral("main"), true);
    return home;
}
inline TSlapdHome& ADDirectory() {
    static TSlapdHome home(QStringLiteral("ad"), false);
    return home;
}

inline const std::string SMainSuffix = "dc=example,dc=test";
inline const std::string SMainService = "cn=service,dc=example,dc=test";
inline const std::string SADSuffix = "dc=ad,dc=test";
inline const std::string SADService = "cn=service,dc=ad,dc=test";
inline const std::string SServicePassword = "service-pw";
