// What the tests of the storages and the configuration share: a server object that only answers
// the interface (until the real one exists), the text of the default log, and temporary program
// and configuration folders named by the environment.
#pragma once

#include "Common.Environment.h"
#include "Common.Log.h"
#include "Server.Interfaces.h"
#include "ServerConfig.h"
#include "TestHome.h"
#include "TestPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The default log's file as it stands (errors are written at once).
inline QString DefaultLogText() {
    Log()->Save();
    auto* log = dynamic_cast<TLog*>(Log());
    QFile file(log ? log->FileName() : QString());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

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
