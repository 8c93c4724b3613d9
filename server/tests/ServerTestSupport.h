// What the tests of the storages and the configuration share: a server object that only answers
// the interface (until the real one exists), the text of the default log, and temporary program
// and configuration folders named by the environment.
#pragma once

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "server/storage/Server.Interfaces.h"
#include "server/tests/ServerConfig.h"
#include "Common/tests/TestHome.h"
#include "Common/tests/TestPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// Every getter answers none, the state of a server before its first start, unless a test names the
// root session, the session list, the record-lock service, the storages, the configuration or the
// data classes (not counted: the test keeps them alive).
class TTestServer : public TInterfacedObject, public virtual IyrServer {
public:
    IServerSession* Session = nullptr;
    IServerSessions* Sessions = nullptr;
    ILockService* LockService = nullptr;
    ISettingsService* SettingsService = nullptr;
    IServerStorages* Storages = nullptr;
    IyrServerConfiguration* Configuration = nullptr;
    IDataClasses* DataClasses = nullptr;

    TRef<IServerSession> GetSession() override { return Session; }
    TRef<IServerSessions> GetSessions() override { return Sessions; }
    QString GetSystemId() override { return fSystemId; }
    void SetSystemId(const QString& Value) override { fSystemId = Value; }
    QString GetSystemName() override { return fSystemName; }
    void SetSystemName(const QString& Value) override { fSystemName = Value; }
    QString GetSystemVersion() override { return fSystemVersion; }
    void SetSystemVersion(const QString& Value) override { fSystemVersion = Value; }
    QByteArray GetSystemEncryptionKey() override { return {}; }
    QString GetInstanceName() override { return fInstanceName; }
    void SetInstanceName(const QString& Value) override { fInstanceName = Value; }
    TRef<IDataClasses> GetDataClasses() override { return DataClasses; }
    TRef<IServerStorages> GetStorages() override { return Storages; }
    TRef<IStorages> GetStoragesByNames(const TStringDynArray&) override { return nullptr; }
    TRef<IStorage> GetSystemStorage() override {
        return Storages ? Storages->GetByID(QString::fromUtf16(SSystemStorageID)) : nullptr;
    }
    TRef<IStorage> GetDirectoryServicesStorage() override { return nullptr; }
    TRef<ILockService> GetLockService() override { return LockService; }
    TRef<ISettingsService> GetSettingsService() override { return SettingsService; }
    IyrServerConfiguration* GetConfiguration() override { return Configuration; }
    void Start() override {}
    void Stop() override {}
    TRef<IServerSession> AcquireSession(int64_t, const QString&, const QString&, const QString&) override {
        return nullptr;
    }
    void ReleaseSession(IServerSession*) override {}
    void ProcessServerMessage(IServerSession*, int64_t, const QString&, const QString&, IServerMessage*,
                              bool) override {}
    bool IsStarted() override { return false; }
    uint32_t StartedAt() override { return 0; }
    bool IsEmbedded() override { return false; }
    QString LoadBalancingRedirect() override { return {}; }
    TLoadBalancingNodes* GetLoadBalancingNodes() override { return Nodes; }
    TLoadBalancingNodes* Nodes = nullptr;

private:
    QString fSystemId, fSystemName, fSystemVersion, fInstanceName;
};

using TestPorts::FreeLoopbackPort;

// The default log's text since this process first read it (errors are written at once). The test
// programs share one log file, and when it passes its size limit one of them moves it aside: the
// text then runs on from the moved file (found by its inode among the old logs beside it) into the
// new one, so that positions taken before the move still hold.
inline QString DefaultLogText() {
    Log()->Save();
    auto* log = dynamic_cast<TLog*>(Log());
    const QString name = log ? log->FileName() : QString();
    static std::vector<ino_t> files; // every file the name has stood for, oldest first
    struct stat status{};
    if (::stat(QFile::encodeName(name).constData(), &status) != 0) return {};
    if (files.empty() || files.back() != status.st_ino) files.push_back(status.st_ino);
    const auto read = [](const QString& APath) {
        QFile file(APath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray text;
    const QFileInfo current(name);
    for (size_t i = 0; i + 1 < files.size(); ++i)
        for (const QFileInfo& old : QDir(current.path()).entryInfoList({current.completeBaseName() + QStringLiteral("(*).old.log")},
                                                                      QDir::Files)) {
            struct stat moved{};
            if (::stat(QFile::encodeName(old.filePath()).constData(), &moved) == 0 && moved.st_ino == files[i]) {
                text += read(old.filePath());
                break;
            }
        }
    return QString::fromUtf8(text + read(name));
}

// What the default log gained since the object was made.
class TLogTail {
public:
    TLogTail() : fStart(DefaultLogText().size()) {}
    QString Text() const { return DefaultLogText().mid(fStart); }

private:
    qsizetype fStart;
};

// A program folder and a configuration folder of the test's own, named by the environment for the
// life of the object.
class TProgramFolders {
public:
    TProgramFolders() : fSavedApp(Environment().fAppDir), fSavedConfig(Environment().fConfigDir) {
        AppDir = fDir.path() + QStringLiteral("/program/");
        ConfigDir = fDir.path() + QStringLiteral("/config/");
        QDir().mkpath(AppDir);
        QDir().mkpath(ConfigDir);
        Environment().fAppDir = AppDir;
        Environment().fConfigDir = ConfigDir;
    }
    ~TProgramFolders() {
        Environment().fAppDir = fSavedApp;
        Environment().fConfigDir = fSavedConfig;
    }
    QString Path(const QString& relative) const { return fDir.path() + u'/' + relative; }

    QString AppDir, ConfigDir;

private:
    QTemporaryDir fDir;
    QString fSavedApp, fSavedConfig;
};

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
