// The export folder of the system database and the archive set-up that reads it back.
//
// An export folder holds "table.list" (the tables in writing order, UTF-8 without a byte-order
// mark, each name followed by CR LF), one XML data file per table, a ".def" file per exported data
// class outside "SYS$", the DDL files of the program's set-up folder, and below "archive" one
// folder per archive type with its "type.date" and the numbered folders of the archived files. A
// full export carries the storages' passwords and the certificates' keys, which an import needs:
// its folders are made for their owner alone and its files are readable by the owner only. The
// export of the built-in rows into the program's "dbinit" leaves every password and key out, so
// the shipped set-up folder carries none.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "server/storage/Server.Interfaces.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TDataClasses;
class TYRServer;

// FileStorageHost of the configuration as an absolute folder with a trailing "/"; a relative value
// lies below the program folder.
QString ArchiveRoot(IyrServerConfiguration* AConfig);

// What the export and the archive set-up need of a server object that is never started; each part
// made only when it is missing, nothing released.
class TServerMaintenance {
public:
    static void Prepare(TYRServer& AServer);
    // With AStorages the storages reloaded from SYS$STORAGE (a storage that cannot load is
    // logged); the data-class cache read unless it holds classes.
    static void LoadClasses(TYRServer& AServer, bool AStorages);
    static TDataClasses& DataClasses(TYRServer& AServer);
};

// One run of TYRServer::ExportDB.
class TDatabaseExport {
public:
    TDatabaseExport(TYRServer& AServer, const QString& ADir, const QStringList& AIncludeClasses);
    void Run();

    // The export folder with its trailing "/".
    const QString& Dir() const { return fDir; }

    // The system tables of a full export, in writing order.
    static const QStringList& SystemTables();

private:
    TYRServer& fServer;
    QStringList fIncludeClasses;
    QString fDir;
    QString fTableList;
    TRef<ITransaction> fTransaction;
    // The rows written so far under a table name, for base classes exported on behalf of several
    // listed classes.
    QHash<QString, TRef<IData>> fExported;

    bool ExportAllDataClass() const { return fIncludeClasses.isEmpty(); }
    bool IncludeDataClass(const QString& AName) const;
    bool IncludeDataClass(IDataClass* ADataClass) const;
    bool ExportBaseDataClass(IDataClass* ABaseClass) const;
    TRef<IData> MergeWithAlreadyExportedDataClass(const QString& ATable, IData* AData);
    void ExportArchive(IData* AFiles);
    void _ExportSysClassData(const QString& ATable);
    void ExportDataClass(IDataClass* ADataClass);
    // The table's rows, appended to "table.list" and written to its data file.
    void ExportTable(const QString& ATable);
    TRef<IData> ReadTable(const QString& ATable);
    void SaveDefinition(IDataClass* ADataClass);
    void CopyDDLFiles();
};

// One run of TYRServer::InitArchive.
class TArchiveSetup {
public:
    TArchiveSetup(TYRServer& AServer, const QString& ADir);
    // False when the preparation failed (logged and reported).
    bool Run();

private:
    TYRServer& fServer;
    QString fDir;
    QString fRoot;

    void _ImportArchive(IData* AFiles);
    void Write(const QString& ALine) const;
};
