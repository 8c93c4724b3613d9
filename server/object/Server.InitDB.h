// The set-up and the upgrade of the system database from a set-up folder: the DDL file of the
// system storage's driver, "table.list" with the system and data-class tables' data files, and
// the "update<version>" folders that bring an installed database up to the current version. One
// object holds one run: its console lines, its with-errors flag, the version rows and the
// transaction through which the rows are written.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Data.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TYRServer;

// The version the set-up writes into SYS$META.
inline constexpr char16_t SCurrentSystemVersion[] = u"1.3.18";

// The statements of a DDL file: the first line names the terminator after "set term" (any case),
// every later line holding the terminator ends a statement (its text before the terminator
// belongs to it), and "${HOST}" and "${SCHEMA}" are replaced as written. A first line without
// "set term" gives no statements and sets AMissingTerm.
QStringList SplitDDLText(const QStringList& ALines, const QString& AHost, const QString& ASchema,
                         bool& AMissingTerm);

class TSystemDatabaseSetup {
public:
    TSystemDatabaseSetup(TYRServer& AServer, const QString& ADir);

    // The whole run; failures are logged and end in "... Database Done (with errors).". A run
    // without errors so far ends with ARootPassword and the administrator's login.
    void Run(bool AOverwrite, const std::function<std::optional<QString>()>& ARootPassword = {});
    bool WithErrors() const { return fWithErrors; }
    const QString& ImportDir() const { return fDir; }

    // The steps, public for the tests that take a run apart.
    void _TestConnection();
    int32_t _InstalledVersion();
    QStringList _getUpdateDDLPaths(int32_t AInstalledVersion);
    QStringList _getDDLs(const QString& AFilePath);
    void _RunDDLs(const QString& AFolder);
    void _WriteCurrentVersion();
    // The administrator logs in once on the system database: with APassword as a client would,
    // or, without one, through the login procedure with the value the database keeps.
    void _CheckRootLogin(const QString& APassword);
    void _InitSysTables();
    void _InitSysTableKeys();
    void _InitSysTableConstraints();
    void _InitStorages();
    void _LoadSysTables(const QString& AFolder, bool AOverwrite);
    void _InitDataClassesTables();
    void _InitDataClassesTableKeys();
    void _InitDataClassesTableConstraints();
    void _LoadDataClassesData(const QString& AFolder, bool AOverwrite);
    // An upgrade's own steps after the update folders: the system tables of later set-ups that the
    // database lacks, then the built-in classes of the set-up folder that it lacks, then its
    // built-in apps (with their files, access lists and the user "server") that it lacks.
    void _AddLaterSysTables();
    void _AddBuiltInClasses();
    void _AddBuiltInApps();
    // The tables of the set-up folder's data classes that the database lacks, with their keys.
    void _AddBuiltInClassTables();
    // The rows of the set-up folder's icons, viewers, memberships and data classes that the
    // database lacks, and the countries and currencies of the code lists.
    void _AddBuiltInRows();
    // COUNTRY and CURRENCY from the ISO 3166-1 and ISO 4217 lists of ACodesDir (with "/"): one row
    // per code that the table lacks, under a built-in ID made from its numeric code.
    void _LoadCodeLists(const QString& ACodesDir = SystemCodeListsDir());
    // Everything built in that the database lacks, each row added logged: the upgrade's last steps,
    // and what a start runs on a database set up before (nothing on the console then; a database
    // that was never set up is left alone).
    void AddMissingBuiltIns();
    void SetQuiet(bool AQuiet) { fQuiet = AQuiet; }
    void _LoadDataClassData(const QString& AFile, const QString& ATable, const QStringList& AKeys,
                            bool AOverwrite);
    bool _Exists(const QString& ATable, const QStringList& AKeys, IParameters* AValues);
    void _UpdateOrInsert(const QString& ATable, const QStringList& AKeys, IParameters* AValues,
                         bool AOverwrite);
    void _UpdateOrInsert(const QString& ATable, const QStringList& AKeys,
                         const std::vector<TParameterRec>& AValues, bool AOverwrite);

    // The key columns by which the system-table loader finds an existing row.
    static QStringList SysTableKeys(const QString& ATable);
    // Where Debian's iso-codes keeps its JSON lists.
    static QString SystemCodeListsDir() { return QStringLiteral("/usr/share/iso-codes/json/"); }

    // The server object's lists released and made anew, the configuration read and the system
    // storage added: what the maintenance runs work on instead of a started server. Only the
    // set-up's first one passes TDriverOpen::Create.
    static void InitSession(TYRServer& AServer, TDriverOpen AOpen = TDriverOpen::Attach);

private:
    TYRServer& fServer;
    QString fDirName;
    // The folder with its trailing "/".
    QString fDir;
    QString fOperation = QStringLiteral("Initializing");
    bool fWithErrors = false;
    bool fVersionExists = false;
    bool fVersionWritten = false;
    // A start's run: no console lines, and every row that is added is logged.
    bool fQuiet = false;
    int32_t fInstalledVersion = 0;
    TRef<ITransaction> fTransaction;
    TRef<IData> fDependencies;
    std::vector<TRef<IDataClass>> fSortedClasses;
    // The tables, views and routines of the system database before a fresh set-up, where the
    // driver can list them: what a failed set-up removes is what it made.
    std::optional<QSet<QString>> fObjectsBefore;
    // The objects of the database, by kind and name ("TABLE SYS$META"); none where the driver's
    // kind cannot list them.
    std::optional<QSet<QString>> DatabaseObjects();
    // A fresh set-up that failed takes away what it made, so that the next run sets up anew.
    void _UndoFreshSetUp();

    void Write(const QString& ALine) const;
    void LogFailure(const QString& AText, const QString& ADescription = QString()) const;
    // A built-in row left out because the database has its own of that name.
    void LogKept(const QString& AText, const QString& ADescription) const;
    // Logs and sets the with-errors flag.
    void Failed(const QString& AText, const QString& ADescription = QString());
    // A driver transaction of the system storage's data storage; logged to the default log or not
    // at all.
    TRef<IDataDriverTransaction> DriverTransaction(bool ALogged) const;
    // The system schema with those kinds, written; a failure sets the with-errors flag.
    void WriteSystemSchema(const QString& ALine, TSchemaKinds AKinds);
    // A new transaction of the root session, started, as the run's current one.
    void BeginTransaction();
    // The rows of a data file, each with its key columns, into the table on the current
    // transaction; a row without a value for a key column is skipped with a log line. ASkip
    // passes over rows the caller keeps out.
    void LoadRows(const QString& AFile, const QString& ATable, const QStringList& AKeys, bool AOverwrite,
                  const std::function<bool(IData*, int32_t)>& ASkip);
    // The same for rows at hand; AFolder is where the files that rows name lie. Without
    // overwriting, the keys in the table are read once and only the rows they lack are inserted.
    void WriteRows(IData* AData, const QString& ASource, const QString& AFolder, const QString& ATable,
                   const QStringList& AKeys, bool AOverwrite,
                   const std::function<bool(IData*, int32_t)>& ASkip);
    // A shipped file's row names the file below the set-up folder in SOURCE: a copy of it goes
    // into the system storage's archive and the row takes the archive id in place of SOURCE.
    // False, with the with-errors flag set and a log line naming the file, when it is missing.
    bool ArchiveShippedFile(const QString& AFolder, const QString& ATable, IParameters* AValues);
    // AStep on a new transaction of the run, committed after it; a failure rolls it back and is
    // logged with the with-errors flag set.
    void InTransaction(const std::function<void()>& AStep);
    // A table of the set-up folder, and the rows of its file that the caller passes over.
    struct TShippedTable {
        const char* Table;
        std::function<bool(IData*, int32_t)> Skip;
    };
    // The rows of those tables' files that the database lacks, on the current transaction.
    void LoadShippedTables(const std::vector<TShippedTable>& ATables);
    // The storage list and the cache read, the dependencies and the class order.
    void PrepareDataClasses();
    // One schema pass over the sorted classes that are no system classes.
    void ForEachDataClass(const QString& ASuffix, TSchemaKinds AKinds);
    TRef<IQuery> TableQuery(const QString& ATable) const;
    // The layouts of the system tables, from the root session's storage service.
    TRef<ISchema> SystemSchema(TSchemaKinds AKinds) const;
    // Read from the database's own description, so that a failing read of the table's rows
    // cannot pass for a missing table.
    bool SystemTableExists(const QString& ATable) const;
    // A class of that name with a built-in ID and its table.
    bool BuiltInClassExists(const QString& AName) const;
};
