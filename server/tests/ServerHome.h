// The home of a server object that a test runs in its own process: program and configuration
// folders named by the environment, the definition files, a drivers folder, the configuration file
// and a system database with its archive, copied from the ones the set-up makes once per test
// program.
//
// The set-up names the system database by its path in its storage row, and the storages a test
// adds name theirs too; so every home of the program puts its databases and archive on the same
// paths, fresh copies each time. The process's own state that outlives a server object (the
// request table, kept login checks, the login throttle, the web front end's counts of misses, the
// environment's folders and the log levels) is put back before every test by a listener of the
// test program (ServerHome.cpp), so that the tests pass in any order in one process.
#pragma once

#include "server/tests/ServerConfig.h"
#include "server/tests/ServerTestSupport.h"

#include <QString>

// The administrator's password in every system database the home copies.
inline const QString SRootPassword = QStringLiteral("root-secret-1");

struct TServerHomeOptions {
    // A second copy of the system database as the working storage "REPLICA", which replicates
    // grantees.
    bool Replica = false;
    // The directory storage "DS" on the fake directory driver, which reads the fixture file that
    // the test writes beside it (FakeDirectoryDriver.cpp), instead of the directory library.
    bool FakeDirectory = false;
};

// The system database as the set-up makes it from the program's "dbinit" folder (system tables
// with their keys, views, procedures, built-in rows) with the administrator's password and the
// storages the options add; made once per test program and options, with the archive the set-up
// made beside it. Empty when the set-up failed.
const QString& SystemDatabaseTemplate(TServerHomeOptions AOptions = {});

class TServerHome {
public:
    // Without ACopyDatabase the home has no database yet (the set-up makes one in it).
    explicit TServerHome(TServerHomeOptions AOptions = {}, bool ACopyDatabase = true);
    ~TServerHome();
    TServerHome(const TServerHome&) = delete;
    TServerHome& operator=(const TServerHome&) = delete;

    // The databases were copied.
    bool Ready() const { return fReady; }

    // The configuration of the home's system database and archive, with these lines added.
    TServerConfig Config(const QString& ALines = {}) const;
    void WriteConfig(const QString& ALines = {}) const;
    QString ConfigFile() const { return Folders.ConfigDir + QStringLiteral("server.qvc"); }

    static QString SystemDatabase();
    static QString ReplicaDatabase();
    static QString Archive();
    // The drivers folder, with a trailing "/".
    QString DriversDir() const { return fDrivers; }

    TProgramFolders Folders;

private:
    QString fDrivers;
    QString fSavedDrivers;
    bool fReady = false;
};
