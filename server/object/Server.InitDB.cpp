// The set-up and the upgrade of the system database from a set-up folder.
#include "server/object/Server.InitDB.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.h"
#include "server/services/Server.StorageService.Schema.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.DataClass.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// Builds the system database from a set-up folder, upgrades an installed one, adds at a server
// start the built-in rows it lacks, and sets the passwords of grantees. A run first replaces the
// server's sessions, storages and caches through InitSession, then takes either the full set-up or
// the update folders newer than the stored version. Rows travel from XML files or code lists
// through WriteRows into queries on the shared fTransaction, which BeginTransaction replaces, so
// these steps must not nest. Schema statements and SYS$META go to the driver directly. Steps
// record a failure through Failed and let the run go on; what follows looks at fWithErrors.
const QString SSystemSetupDir = QStringLiteral("dbinit");
const QString SDirectoryServicesStorageID = QStringLiteral("00000000000000000000000000001000");
const QString SSysMeta = QStringLiteral("SYS$META");
const QString SSysData = QStringLiteral("SYS$DATA");
const QString SSysApp = QStringLiteral("SYS$APP");
// The record of the class list, the class of every class record in SYS$DATA.
const QString SClassListID = QStringLiteral("00000000000000000000000000000000");
// The column of a shipped file row that names the file in the set-up folder.
const QString SShippedFileColumn = QStringLiteral("SOURCE");

// Paths here are built by plain concatenation of folder and name, so a folder must carry its slash
// before anything is appended. One that already ends in a slash is returned as it is.
QString WithSlash(const QString& APath) {
    return APath.endsWith(u'/') ? APath : APath + u'/';
}

// Returns the lines without their breaks, whichever of CR LF or LF the file uses: "a", CR LF, "b",
// CR LF gives the two lines "a" and "b". An empty file gives an empty list. A file that cannot be
// opened raises an exception, so callers for which the file is optional test for it first.
QStringList ReadLines(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(Format(QStringLiteral("Cannot open file \"%s\". %s"), APath, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TRef<IData> LoadDataFile(const QString& AFile) {
    TFileStream stream(AFile, fmOpenRead);
    TRef<IData> data(new TData());
    data->LoadFromStream(stream, dsfXML);
    return data;
}

// One entry per column that holds something; a null value is kept and written as null.
TRef<IParameters> RowValues(IData* AData, int32_t ARow) {
    TRef<IParameters> values(new TParameters());
    const QStringList& fields = AData->GetFields();
    for (int32_t f = 0; f < fields.size(); ++f) {
        const TVariant value = AData->GetValue(ARow, f);
        // A column left out here is no part of the insert or update that is built from these
        // values, which differs from a null that is written as null.
        if (!value.IsEmpty()) values->Add(fields[f], value);
    }
    return values;
}

// A name of a MariaDB database object, quoted.
QString MyName(const QString& AName) {
    // A backtick inside the name is doubled, as MariaDB asks within quoted names: a`b becomes
    // `a``b`. Without that the name would end at its own backtick.
    QString quoted = AName;
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

} // namespace

// Cuts a DDL script into statements. The first line must be a "SET TERM" line that names the
// terminator, in either case of letters; it is no statement itself. AMissingTerm is set only when
// there is a first line and it lacks those words, so an empty file gives no statements and no
// complaint.
QStringList SplitDDLText(const QStringList& ALines, const QString& AHost, const QString& ASchema,
                         bool& AMissingTerm) {
    AMissingTerm = false;
    QStringList statements;
    if (ALines.isEmpty()) return statements;
    static const QRegularExpression setTerm(QStringLiteral("set term"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString first = ALines.first();
    if (!first.contains(setTerm)) {
        AMissingTerm = true;
        return statements;
    }
    // Traced for "SET TERM ^ ;": removing the two words leaves " ^ ;", and trimming blanks and
    // semicolons from both ends leaves "^". A terminator may therefore not begin or end with a
    // semicolon.
    first.remove(setTerm);
    // Blanks and semicolons around the terminator are no part of it.
    qsizetype from = 0, to = first.size();
    const auto padding = [](QChar c) { return c.isSpace() || c == u';'; };
    while (from < to && padding(first[from]))
        ++from;
    while (to > from && padding(first[to - 1]))
        --to;
    const QString terminator = first.mid(from, to - from);

    QString statement;
    // Two terminators in a row leave nothing between them, and such an empty statement is not
    // added. The call after the loop picks up a last statement that no terminator closes.
    const auto close = [&] {
        if (!statement.isEmpty()) statements << statement;
        statement.clear();
    };
    for (qsizetype i = 1; i < ALines.size(); ++i) {
        QString line = ALines[i];
        // An empty terminator would be found at position 0 of every line and cut each one to
        // nothing, so it counts as not found and the rest of the script becomes one statement.
        const qsizetype at = terminator.isEmpty() ? -1 : line.indexOf(terminator);
        if (at >= 0) {
            line.truncate(at);
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        // A terminator line keeps what stands before the terminator ("END ^" ends with "END").
        if (at < 0 || !line.trimmed().isEmpty()) {
            // The placeholders are replaced line by line, after the terminator has been looked
            // for, so a host or schema name that contains the terminator's characters cannot split
            // a statement.
            line.replace(QLatin1String("${HOST}"), AHost);
            line.replace(QLatin1String("${SCHEMA}"), ASchema);
            statement += line + QStringLiteral("\r\n");
        }
        if (at >= 0) close();
    }
    close();
    return statements;
}

TSystemDatabaseSetup::TSystemDatabaseSetup(TYRServer& AServer, const QString& ADir)
    : fServer(AServer), fDirName(ADir) {
    // A relative folder lies below the program folder, not below the working directory. fDirName
    // keeps the name exactly as it was given, because Run compares that text, and not the resolved
    // path, to tell the program's own set-up folder from an import.
    fDir = WithSlash(QDir::isRelativePath(ADir) ? Environment().fAppDir + ADir : ADir);
}

// Progress lines vanish in quiet mode, which the start of the server uses. Failures do not pass
// through here and are logged in both modes.
void TSystemDatabaseSetup::Write(const QString& ALine) const {
    if (!fQuiet) fServer.WriteConsole(ALine);
}

void TSystemDatabaseSetup::LogFailure(const QString& AText, const QString& ADescription) const {
    Log()->LogError(AText, ADescription);
}

void TSystemDatabaseSetup::LogKept(const QString& AText, const QString& ADescription) const {
    // A start meets the user's own row at every run: that is no failure of the start.
    if (fQuiet)
        Log()->LogOperation(AText + QStringLiteral(": ") + ADescription);
    else
        LogFailure(AText, ADescription);
}

// Unlike LogFailure this also marks the whole run. The mark keeps the administrator's password
// step from running, changes the closing line, makes InitDB return false and lets a fresh set-up
// be undone, so a message without those effects belongs in LogFailure.
void TSystemDatabaseSetup::Failed(const QString& AText, const QString& ADescription) {
    fWithErrors = true;
    LogFailure(AText, ADescription);
}

// Gives a transaction of the system storage's driver, past the query layer, for DDL and for
// statements on SYS$META. With ALogged false the driver gets no log, which statements that carry
// or read confidential values rely on. Each call acquires anew, so a setting that belongs to one
// connection needs one transaction held across its statements, as _UndoFreshSetUp does.
TRef<IDataDriverTransaction> TSystemDatabaseSetup::DriverTransaction(bool ALogged) const {
    const TRef<IStorage> system = fServer.GetSystemStorage();
    const TRef<IServerDataStorage> data(dynamic_cast<IServerDataStorage*>(system->GetDataStorage().get()));
    if (!data)
        throw EServerError(QStringLiteral("TYRServer"), QStringLiteral("InitDB"), 0, esError,
                           QStringLiteral("The system storage has no data storage."));
    return data->AcquireTransaction(ALogged ? Log() : nullptr);
}

// Decides between set-up and upgrade and runs the steps in order. An exception that leaves a step
// ends the remaining ones, while a step that calls Failed itself lets the next one run.
// ARootPassword may be empty; otherwise it is called once, after the database is written, and
// returns no value when it failed.
void TSystemDatabaseSetup::Run(bool AOverwrite, const std::function<std::optional<QString>()>& ARootPassword) {
    const TCmdLineSwitches switches = CmdLineSwitches();
    const bool debug = std::any_of(switches.begin(), switches.end(), [](const TCmdLineSwitch& s) {
        return s.Name.compare(QLatin1String("debug"), Qt::CaseInsensitive) == 0;
    });
    // Replaces the log level of the whole process for the run and beyond: nothing here puts the
    // earlier level back.
    LogSettings().fLogLevel = debug ? TLogLevels{llError, llOperation, llInfo} : TLogLevels{llError};
    // Only the program's own folder by its exact name upgrades; any other folder is imported.
    const bool setup = fDirName == SSystemSetupDir;
    Write(QStringLiteral("Preparing database from ") + fDir + QStringLiteral("..."));
    fOperation = QStringLiteral("Initializing");
    // The closing line, however the run ends.
    const TScopeGuard done([&] {
        Write(fOperation + (fWithErrors ? QStringLiteral(" Database Done (with errors).")
                                        : QStringLiteral(" Database Done.")));
    });
    try {
        // The set-up makes the system database when it is not there; every later attach finds it.
        InitSession(fServer, TDriverOpen::Create);
        // Comes before the version is asked for, so that a storage without a connection ends the
        // run here and is not taken for a database without tables.
        _TestConnection();
        // An import never asks for the version. With 0 it takes the full set-up path below,
        // whatever the database already holds.
        fInstalledVersion = setup ? _InstalledVersion() : 0;
        if (fInstalledVersion != 0) {
            fOperation = QStringLiteral("Updating");
            Write(QStringLiteral("Updating System Version from ") + _VersionIntToStr(fInstalledVersion) +
                  QStringLiteral(" to ") + QString::fromUtf16(SCurrentSystemVersion) + QStringLiteral("..."));
            // The folders come in ascending order, and each gets a new session because the DDL and
            // the rows of the folder before may have changed the classes. Within a folder the DDL
            // runs first, as its rows may need the columns it makes.
            for (const QString& folder : _getUpdateDDLPaths(fInstalledVersion)) {
                InitSession(fServer);
                _RunDDLs(folder);
                _LoadSysTables(folder, AOverwrite);
                _LoadDataClassesData(folder, AOverwrite);
            }
            // The additions must see the classes and tables as the last update folder left them,
            // so the caches are replaced once more. This also applies when there was no folder to
            // run.
            InitSession(fServer);
            AddMissingBuiltIns();
        } else {
            // Taken before the first table is made, since everything that appears later counts as
            // the set-up's own and may be dropped. An import leaves it unset and is thus never
            // undone.
            if (setup) fObjectsBefore = DatabaseObjects();
            _InitSysTables();
            _RunDDLs(fDir);
            // The order of the rows below matters: storages and system rows go in before keys and
            // constraints exist, so rows may name others that are loaded later. The class tables
            // are made from the class rows just loaded, and the code lists need the tables of
            // their classes. Moving a constraint step up would make the order of the files
            // significant.
            _InitStorages();
            _LoadSysTables(fDir, true);
            _InitSysTableKeys();
            _InitSysTableConstraints();
            _InitDataClassesTables();
            _LoadDataClassesData(fDir, true);
            _LoadCodeLists();
            _InitDataClassesTableKeys();
            _InitDataClassesTableConstraints();
        }
        _WriteCurrentVersion();
        // Asked only after a run without errors, so no password is requested for a database that
        // is about to be undone or that is incomplete.
        if (!fWithErrors && ARootPassword) {
            // The password step reports its own failure.
            const std::optional<QString> password = ARootPassword();
            if (password)
                _CheckRootLogin(*password);
            else
                fWithErrors = true;
        }
    } catch (const Exception& e) {
        Failed(e.Message());
    }
    // A failed login check counts too, since it marks the run before this line. fObjectsBefore has
    // a value only for a fresh set-up from the program's own folder on a storage of the kind
    // "MySQL".
    if (fWithErrors && fObjectsBefore) _UndoFreshSetUp();
}

// Proves that the administrator can log in with what the run wrote. A non-empty password goes
// through a complete login in a session of its own; an empty one means that the old password was
// kept, and then the stored value is passed to the login procedure instead. A refusal and an
// exception both mark the run as failed.
void TSystemDatabaseSetup::_CheckRootLogin(const QString& APassword) {
    const QString root = QString::fromLatin1(RootUserName);
    Write(fOperation + QStringLiteral(" Administrator Login..."));
    const QString refused =
        Format(QStringLiteral("The administrator %s cannot log in to the system database"), root);
    try {
        // The caches of what the run wrote, as a start would load them.
        InitSession(fServer);
        fServer.fDataClasses->Init();
        bool loggedIn = false;
        if (!APassword.isEmpty()) {
            const TRef<IServerSession> session = fServer.AcquireSession(1, root, {}, {});
            // Declared straight after the session is acquired, so the session is given back also
            // when the login throws.
            const TScopeGuard release([&] { fServer.ReleaseSession(session.get()); });
            const TDataArray user = session->GranteeLogin(QStringLiteral("localhost"), root, CryptPassword(APassword),
                                                          QStringLiteral("console"), {}, QStringLiteral("console"));
            loggedIn = !user.empty() && user.front() && user.front()->GetRecordsCount() > 0;
        } else {
            // An administrator who keeps the password of an earlier set-up: the login procedure
            // must still accept the value the database keeps.
            const TRef<IData> rows = DriverTransaction(false)->ExecuteSQL(
                QStringLiteral("select PWD from SYS$GRANTEE where NAME = :NAME"),
                ParametersFromArray({{QStringLiteral("NAME"), root}}).get());
            if (rows && rows->GetRecordsCount() > 0) {
                const TRef<TParameters> params(new TParameters());
                params->Add(QStringLiteral("NAME"), TVariant(root), false);
                params->Add(QStringLiteral("PWD"), TVariant(V2Str(rows->GetValue(0, 0))), QStringLiteral("secret"));
                params->Add(QStringLiteral("AUTHENTICATED"), TVariant(int32_t(0)), QStringLiteral("out"));
                fServer.GetSession()->AcquireTransaction()->ExecuteProcedure(
                    {fServer.GetSystemStorage()}, QStringLiteral("AUTHENTICATE_GRANTEE"), params.get());
                // The procedure leaves its answer in the output parameter AUTHENTICATED, which
                // starts as 0. Without a row for the administrator the procedure is not called and
                // the login counts as refused.
                loggedIn = V2Int(params->Value(QStringLiteral("AUTHENTICATED")), 0) != 0;
            }
        }
        if (!loggedIn) Failed(refused, QStringLiteral("The login was refused."));
    } catch (const Exception& e) {
        Failed(e.Message(), refused);
    }
}

// Lists tables, views and routines of the current database as "type name" texts, such as "BASE
// TABLE SYS$META" or "PROCEDURE AUTHENTICATE_GRANTEE". The type keeps a table and a routine of the
// same name apart and tells _UndoFreshSetUp which drop statement to use. Other kinds of storage
// give no value at all, which is not the same as an empty database.
std::optional<QSet<QString>> TSystemDatabaseSetup::DatabaseObjects() {
    const TRef<IServerDataStorage> data(
        dynamic_cast<IServerDataStorage*>(fServer.GetSystemStorage()->GetDataStorage().get()));
    if (!data || data->Kind().compare(QLatin1String("MySQL"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const TRef<IData> rows = DriverTransaction(false)->ExecuteSQL(
        QStringLiteral("select concat(TABLE_TYPE, ' ', TABLE_NAME) from information_schema.TABLES "
                       "where TABLE_SCHEMA = database() union all "
                       "select concat(ROUTINE_TYPE, ' ', ROUTINE_NAME) from information_schema.ROUTINES "
                       "where ROUTINE_SCHEMA = database()"),
        nullptr);
    QSet<QString> objects;
    for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
        objects.insert(V2Str(rows->GetValue(r, 0)));
    return objects;
}

// Removes what a failed fresh set-up made: the objects present now less those present before. It
// needs fObjectsBefore to hold a value. A failure on the way is logged only, as the run is already
// marked as failed.
void TSystemDatabaseSetup::_UndoFreshSetUp() {
    // A database that had its system tables before is no fresh one: it keeps what it has.
    if (fObjectsBefore->contains(QStringLiteral("BASE TABLE ") + SSysMeta)) return;
    Write(QStringLiteral("Removing what the set-up made..."));
    try {
        const std::optional<QSet<QString>> now = DatabaseObjects();
        if (!now) return;
        QStringList views, routines, tables;
        for (const QString& object : *now - *fObjectsBefore) {
            // The name is the part after the last blank, as the type itself may hold one: "BASE
            // TABLE SYS$META" gives SYS$META.
            const QString name = MyName(object.section(u' ', -1));
            if (object.startsWith(QLatin1String("VIEW ")))
                views << QStringLiteral("drop view ") + name;
            else if (object.startsWith(QLatin1String("PROCEDURE ")) || object.startsWith(QLatin1String("FUNCTION ")))
                routines << QStringLiteral("drop ") + object.section(u' ', 0, 0).toLower() + u' ' + name;
            else
                tables << QStringLiteral("drop table ") + name;
        }
        // One connection for all: the foreign keys between the tables are off on it meanwhile.
        const TRef<IDataDriverTransaction> transaction = DriverTransaction(true);
        // Views and routines go first because they may use the tables; the tables follow in any
        // order, as the set has none, which is why the foreign key checks must be off.
        for (const QString& statement : views + routines)
            transaction->ExecuteDDL(statement, nullptr);
        transaction->ExecuteDDL(QStringLiteral("set foreign_key_checks = 0"), nullptr);
        // Turns the checks on again also when a drop fails, since the connection may be used again
        // after this transaction. The handler inside is needed because an exception must not leave
        // the guard while another one is on its way.
        const TScopeGuard checks([&] {
            try {
                transaction->ExecuteDDL(QStringLiteral("set foreign_key_checks = 1"), nullptr);
            } catch (const Exception&) {
                // The failure that brought us here is the one to report.
            }
        });
        for (const QString& statement : tables)
            transaction->ExecuteDDL(statement, nullptr);
    } catch (const Exception& e) {
        LogFailure(e.Message(), QStringLiteral("The set-up's tables could not all be removed"));
    }
}

void TSystemDatabaseSetup::_TestConnection() {
    DriverTransaction(true);
}

// Returns 0 for a database to be set up anew: one without SYS$META or without a version row. An
// error on a database that does have the table is thrown on and ends the run. fVersionExists
// records whether the row is there, and _WriteCurrentVersion chooses between update and insert by
// it.
int32_t TSystemDatabaseSetup::_InstalledVersion() {
    fVersionExists = false;
    TRef<IData> rows;
    try {
        rows = DriverTransaction(false)->ExecuteSQL(
            QStringLiteral("select VAL from SYS$META where NAME='version' "), nullptr);
    } catch (const Exception&) {
        // Only a database without the table is a new one; anything else must not be set up anew
        // over what it holds.
        if (!SystemTableExists(SSysMeta)) return 0;
        throw;
    }
    if (!rows || rows->GetRecordsCount() == 0) return 0;
    fVersionExists = true;
    return _VersionStrToInt(V2Str(rows->GetValue(0, 0)));
}

// Picks the subfolders named "update" plus a version that is higher than the installed one. The
// folder of the installed version itself is left out, so a second run after a successful upgrade
// finds nothing to do. Links to folders are not followed.
QStringList TSystemDatabaseSetup::_getUpdateDDLPaths(int32_t AInstalledVersion) {
    std::vector<std::pair<int32_t, QString>> folders;
    const QDir dir(fDir);
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        // Case matters: "Update1.4" is no update folder.
        if (!name.startsWith(QLatin1String("update"))) continue;
        // Skips the six letters of "update": "update1.4" leaves "1.4".
        const QString version = name.mid(6);
        if (version.isEmpty()) continue;
        const int32_t number = _VersionStrToInt(version);
        if (number > AInstalledVersion) folders.emplace_back(number, WithSlash(fDir + name));
    }
    // Ordered by the version number and not by the text, which would put "update1.10" before
    // "update1.4". Two folders with the same number keep their order by name.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList result;
    for (const auto& folder : folders)
        result << folder.second;
    return result;
}

// Reads one script and fills its placeholders from the configuration: ${HOST} becomes the data
// storage's host and ${SCHEMA} its user name. A script without the terminator line yields no
// statements and marks the run as failed, so it is not passed over in silence.
QStringList TSystemDatabaseSetup::_getDDLs(const QString& AFilePath) {
    IyrServerConfiguration* config = fServer.GetConfiguration();
    bool missingTerm = false;
    QStringList statements = SplitDDLText(ReadLines(AFilePath), config->DataStorageHost(),
                                          config->DataStorageUserName(), missingTerm);
    if (missingTerm)
        Failed(QStringLiteral("Error reading DDL file"),
               AFilePath + QStringLiteral(": the first line does not name the terminator (SET TERM ^ ;)"));
    return statements;
}

void TSystemDatabaseSetup::_RunDDLs(const QString& AFolder) {
    const TRef<IServerDataStorage> data(
        dynamic_cast<IServerDataStorage*>(fServer.GetSystemStorage()->GetDataStorage().get()));
    // The script is chosen by the storage's kind in lower case, so "MySQL" reads "mysql.sql". A
    // folder without a script for the kind has simply nothing to run.
    const QString file = AFolder + data->Kind().toLower() + QStringLiteral(".sql");
    if (!QFileInfo::exists(file)) return;
    for (const QString& statement : _getDDLs(file)) {
        // The handler sits inside the loop: a statement that fails is reported with its text, and
        // the ones after it still run.
        try {
            DriverTransaction(true)->ExecuteDDL(statement, nullptr);
        } catch (const Exception& e) {
            Failed(e.Message(), QStringLiteral("Error executing DDL: ") + statement);
        }
    }
}

void TSystemDatabaseSetup::_WriteCurrentVersion() {
    // A full set-up has stored the version together with the encryption key in _InitSysTables; a
    // second insert would collide with that row. After an upgrade, or when that step failed, the
    // version is written here.
    if (fVersionWritten) return;
    const QString version = QString::fromUtf16(SCurrentSystemVersion);
    const QString sql =
        fVersionExists
            ? QStringLiteral("update SYS$META set VAL='%1' where NAME='version' ").arg(version)
            : QStringLiteral("insert into SYS$META (NAME, VAL) values ('version', '%1')").arg(version);
    try {
        DriverTransaction(false)->ExecuteSQL(sql, nullptr);
    } catch (const Exception& e) {
        // The old version stays, so the next run repeats the same update folders.
        Failed(e.Message(), QStringLiteral("Writing the system version failed"));
    }
}

// The shared form of the steps that add keys and constraints to the system tables. A failure is
// recorded and the caller goes on with its next step.
void TSystemDatabaseSetup::WriteSystemSchema(const QString& ALine, TSchemaKinds AKinds) {
    Write(ALine);
    try {
        SystemSchema(AKinds)->Write();
    } catch (const Exception& e) {
        Failed(e.Message());
    }
}

// Makes the bare system tables and fills SYS$META with the version and a newly generated
// encryption key. Keys and constraints follow in later steps, after the rows are loaded.
void TSystemDatabaseSetup::_InitSysTables() {
    Write(fOperation + QStringLiteral(" System Tables (with no constaraints)..."));
    try {
        SystemSchema(SetOf<TSchemaKinds>({sdkTable}))->Write();
        const TBytes key = NewCypherKey();
        // The key's bytes are stored as Base64 text, because the value column takes text and raw
        // bytes need not form valid text.
        const QByteArray bytes(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
        const auto insert = [&](const QString& name, const QString& value, bool logged) {
            const TRef<IParameters> params =
                ParametersFromArray({{QStringLiteral("NAME"), name}, {QStringLiteral("VAL"), value}});
            DriverTransaction(logged)->ExecuteSQL(
                QStringLiteral("insert into SYS$META (NAME, VAL) values (:NAME, :VAL)"), params.get());
        };
        insert(QStringLiteral("version"), QString::fromUtf16(SCurrentSystemVersion), true);
        // Without a log: the key must never show in a statement line.
        insert(QStringLiteral("encryption-key"), QString::fromLatin1(bytes.toBase64()), false);
        // Set only when both rows are in. If the second insert fails, _WriteCurrentVersion still
        // tries to write the version on its own.
        fVersionWritten = true;
    } catch (const Exception& e) {
        Failed(e.Message());
    }
}

void TSystemDatabaseSetup::_InitSysTableKeys() {
    WriteSystemSchema(fOperation + QStringLiteral(" System Tables Keys/Indices..."),
                      SetOf<TSchemaKinds>({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}));
}

void TSystemDatabaseSetup::_InitSysTableConstraints() {
    WriteSystemSchema(fOperation + QStringLiteral(" System Tables Constaraints..."),
                      SetOf<TSchemaKinds>({sdkForeignKeys}));
}

// Starts the transaction that TableQuery uses until the next call. A step running inside another
// one would replace the outer transaction, and the outer commit would then reach the wrong one, so
// each step must commit or roll back before the next begins.
void TSystemDatabaseSetup::BeginTransaction() {
    fTransaction = fServer.GetSession()->AcquireTransaction();
    fTransaction->Start();
}

// Writes the rows of the two storages that the set-up itself knows: the system storage, with the
// values the configuration gave it, and the one for directory services. It runs before the tables
// of the set-up folder are loaded, and _LoadSysTables leaves the system storage's row out, so the
// configured values stay. Both rows are written or neither.
void TSystemDatabaseSetup::_InitStorages() {
    BeginTransaction();
    try {
        Write(QStringLiteral("Initializing SYS$STORAGE..."));
        const TRef<TStorage> system(dynamic_cast<TStorage*>(fServer.GetSystemStorage().get()));
        const TRef<IServerDataStorage> data = system->DataStorage();
        const TRef<IServerFileStorage> files = system->FileStorage();
        const auto text = [](const char* value) { return TVariant(QString::fromLatin1(value)); };
        // A system storage may have no file storage; its columns then get empty texts, not nulls.
        const auto fileValue = [&](auto getter) { return TVariant(files ? getter(files.get()) : QString()); };
        _UpdateOrInsert(
            QStringLiteral("SYS$STORAGE"), {QStringLiteral("ID")},
            std::vector<TParameterRec>{
                {QStringLiteral("ID"), system->GetID()},
                {QStringLiteral("TYP"), system->GetType().ToString()},
                {QStringLiteral("NAME"), system->GetName()},
                {QStringLiteral("LABEL"), system->GetName()},
                {QStringLiteral("DESCRIPTION"), system->GetName()},
                {QStringLiteral("REPLG"), text("F")},
                {QStringLiteral("READONLY"), text("F")},
                {QStringLiteral("OPT"), QString()},
                {QStringLiteral("DSNAME"), data->GetName()},
                {QStringLiteral("DSHOST"), data->GetHostName()},
                {QStringLiteral("DSUSER"), data->GetUserName()},
                {QStringLiteral("DSPWD"), CryptPassword(data->GetPassword())},
                {QStringLiteral("DSCHARSET"), data->GetCharset()},
                {QStringLiteral("DSUTC"), text("T")},
                {QStringLiteral("DSDRIVER"), data->GetDriver()},
                {QStringLiteral("DSLICENSE_COUNT"), int32_t(std::max<uint32_t>(data->GetLicenseCount(), 10))},
                {QStringLiteral("FSNAME"), fileValue([](IServerFileStorage* f) { return f->GetName(); })},
                {QStringLiteral("FSHOST"), fileValue([](IServerFileStorage* f) { return f->GetHostName(); })},
                {QStringLiteral("FSUSER"), fileValue([](IServerFileStorage* f) { return f->GetUserName(); })},
                {QStringLiteral("FSPWD"),
                 fileValue([](IServerFileStorage* f) { return CryptPassword(f->GetPassword()); })},
                {QStringLiteral("FSDRIVER"), fileValue([](IServerFileStorage* f) { return f->GetDriver(); })},
                {QStringLiteral("FSLICENSE_COUNT"), int32_t(0)},
            },
            true);
        // Overwrites as well, so an import over an existing database puts the columns named here
        // back to these values.
        _UpdateOrInsert(QStringLiteral("SYS$STORAGE"), {QStringLiteral("ID")},
                        std::vector<TParameterRec>{
                            {QStringLiteral("ID"), SDirectoryServicesStorageID},
                            {QStringLiteral("TYP"), text("W")},
                            {QStringLiteral("NAME"), text("DS")},
                            {QStringLiteral("LABEL"), text("Directory Services Storage")},
                            {QStringLiteral("DESCRIPTION"), text("Directory Services Storage")},
                            {QStringLiteral("REPLG"), text("F")},
                            {QStringLiteral("READONLY"), text("T")},
                            {QStringLiteral("OPT"), text("readonly,")},
                            {QStringLiteral("DSNAME"), QString()},
                            {QStringLiteral("DSHOST"), text("ldap:")},
                            {QStringLiteral("DSUSER"), QString()},
                            {QStringLiteral("DSPWD"), QString()},
                            {QStringLiteral("DSCHARSET"), text("utf8")},
                            {QStringLiteral("DSUTC"), text("T")},
                            {QStringLiteral("DSDRIVER"), text("quorvane.directoryservices")},
                            {QStringLiteral("DSLICENSE_COUNT"), int32_t(1)},
                            {QStringLiteral("FSNAME"), QString()},
                            {QStringLiteral("FSHOST"), QString()},
                            {QStringLiteral("FSUSER"), QString()},
                            {QStringLiteral("FSPWD"), QString()},
                            {QStringLiteral("FSDRIVER"), QString()},
                            {QStringLiteral("FSLICENSE_COUNT"), int32_t(0)},
                        },
                        true);
        fTransaction->Commit();
    } catch (const Exception& e) {
        fTransaction->Rollback();
        Failed(e.Message());
    }
}

// Binds the query to fTransaction, so lookups see the rows that the same step has just written.
// BeginTransaction must have been called before.
TRef<IQuery> TSystemDatabaseSetup::TableQuery(const QString& ATable) const {
    return fTransaction->Query({fServer.GetSystemStorage()}, ATable, QString(), true);
}

// Looks for a row whose key columns all match. A key column that AValues lacks drops out of the
// condition and widens the match, so callers must supply the complete key; WriteRows turns away
// rows that do not. A table without key columns never has a match, and each row is then inserted.
bool TSystemDatabaseSetup::_Exists(const QString& ATable, const QStringList& AKeys, IParameters* AValues) {
    if (AKeys.isEmpty()) return false;
    const TRef<IQuery> query = TableQuery(ATable);
    for (const QString& key : AKeys)
        if (AValues->Exists(key)) query->And()->Where(key, coEqual, AValues->Value(key), {});
    const TDataArray result = query->Select({AKeys.first()});
    return !result.empty() && result.front() && result.front()->GetRecordsCount() > 0;
}

// Inserts the row when its key is absent; otherwise it updates the row or, without AOverwrite,
// leaves it alone. This costs one lookup for each row, which WriteRows avoids when it does not
// overwrite.
void TSystemDatabaseSetup::_UpdateOrInsert(const QString& ATable, const QStringList& AKeys,
                                           IParameters* AValues, bool AOverwrite) {
    if (!_Exists(ATable, AKeys, AValues)) {
        TableQuery(ATable)->Insert(AValues);
        return;
    }
    if (!AOverwrite) return;
    const TRef<IQuery> query = TableQuery(ATable);
    for (const QString& key : AKeys)
        if (AValues->Exists(key)) query->And()->Where(key, coEqual, AValues->Value(key), {});
    query->Update(AValues);
}

void TSystemDatabaseSetup::_UpdateOrInsert(const QString& ATable, const QStringList& AKeys,
                                           const std::vector<TParameterRec>& AValues, bool AOverwrite) {
    _UpdateOrInsert(ATable, AKeys, ParametersFromArray(AValues).get(), AOverwrite);
}

// Names the columns that identify a row of a system table. Tables not in the list use ID alone. A
// new table whose ID is not unique needs an entry here, or its rows would overwrite or hide each
// other: SYS$GRANTEE_RIGHTS, for one, holds several rows per grantee.
QStringList TSystemDatabaseSetup::SysTableKeys(const QString& ATable) {
    static const struct {
        const char* table;
        QStringList keys;
    } keys[] = {
        {"SYS$CLASS_STORAGE", {QStringLiteral("CLS"), QStringLiteral("STORAGE")}},
        {"SYS$DEPENDENCY", {QStringLiteral("CLASS_NAME"), QStringLiteral("FIELD_NAME")}},
        {"SYS$GRANTEE_RELATION", {QStringLiteral("GRANTEE"), QStringLiteral("GRANTEE_PARENT")}},
        {"SYS$GRANTEE_RIGHTS", {QStringLiteral("GRANTEE"), QStringLiteral("ID")}},
        {"SYS$BINARIES", {QStringLiteral("ID"), QStringLiteral("TYP")}},
        {"SYS$DATA$V", {QStringLiteral("VER")}},
        {"SYS$DATA$F", {QStringLiteral("ID"), QStringLiteral("VER")}},
    };
    for (const auto& row : keys)
        if (ATable.compare(QLatin1String(row.table), Qt::CaseInsensitive) == 0) return row.keys;
    return {QStringLiteral("ID")};
}

// The folder of the data file is passed on too, because the files named by its rows are looked up
// relative to it.
void TSystemDatabaseSetup::LoadRows(const QString& AFile, const QString& ATable, const QStringList& AKeys,
                                    bool AOverwrite, const std::function<bool(IData*, int32_t)>& ASkip) {
    const TRef<IData> data = LoadDataFile(AFile);
    WriteRows(data.get(), AFile, QFileInfo(AFile).path(), ATable, AKeys, AOverwrite, ASkip);
}

// Writes rows into a table on the open transaction; both the XML files and the code lists end up
// here. With AOverwrite existing rows are updated, without it only absent ones are inserted. A row
// without a complete key is logged and passed over, while an exception from a query reaches the
// caller, which rolls back.
void TSystemDatabaseSetup::WriteRows(IData* AData, const QString& ASource, const QString& AFolder,
                                     const QString& ATable, const QStringList& AKeys, bool AOverwrite,
                                     const std::function<bool(IData*, int32_t)>& ASkip) {
    // A row's key as one text; the database pads fixed-length texts, so values are trimmed.
    const auto keyText = [&](const std::function<TVariant(const QString&)>& AValue) {
        QStringList parts;
        for (const QString& key : AKeys)
            parts << V2Str(AValue(key)).trimmed();
        // The separator is a control character that keys do not normally contain, so that "ab"
        // with "c" and "a" with "bc" stay two different keys.
        return parts.join(QChar(0x1F));
    };
    // Without overwriting only absent keys matter: one read of the table's keys instead of one
    // lookup per row.
    std::optional<QSet<QString>> present;
    // From here on, whether present holds a value also tells the two modes apart: with a value
    // rows are only inserted, without one each row goes through _UpdateOrInsert. A table without
    // key columns takes the second way even when nothing is to be overwritten.
    if (!AOverwrite && !AKeys.isEmpty()) {
        present.emplace();
        const TDataArray found = TableQuery(ATable)->Select(TStringDynArray(AKeys.begin(), AKeys.end()));
        const TRef<IData> rows = found.empty() ? nullptr : found.front();
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            present->insert(keyText([&](const QString& AKey) { return rows->GetValueByName(r, AKey); }));
    }
    for (int32_t r = 0; r < AData->GetRecordsCount(); ++r) {
        const TRef<IParameters> values = RowValues(AData, r);
        // A lookup by part of the key could match, and overwrite, rows that are not this one.
        const auto missing = std::find_if(AKeys.begin(), AKeys.end(), [&](const QString& key) {
            return !values->Exists(key) || values->Value(key).IsNull();
        });
        if (missing != AKeys.end()) {
            LogFailure(Format(QStringLiteral("Row %d of %s skipped"), r + 1, ASource),
                       Format(QStringLiteral("The row has no value for the key column %s of %s."), *missing,
                              ATable));
            continue;
        }
        if (ASkip && ASkip(AData, r)) continue;
        const QString key = keyText([&](const QString& AKey) { return values->Value(AKey); });
        // A row that is there already stays as it is, and keeps the file it names: nothing is
        // archived twice.
        if (present && present->contains(key)) continue;
        // Must come after the check for an existing row and before the write: archiving replaces
        // the column SOURCE, which only the shipped file knows, by the ID under which the file was
        // archived.
        if (values->Exists(SShippedFileColumn) && !ArchiveShippedFile(AFolder, ATable, values.get()))
            continue;
        if (present) {
            TableQuery(ATable)->Insert(values.get());
            // A key that occurs twice in the same source is inserted once; the first row wins.
            present->insert(key);
            if (fQuiet)
                Log()->LogOperation(Format(QStringLiteral("Built-in row added to %s: %s"), ATable,
                                           QString(key).replace(QChar(0x1F), u',')));
        } else {
            _UpdateOrInsert(ATable, AKeys, values.get(), AOverwrite);
        }
    }
}

// Archives the file that a shipped row names and puts its archive ID into the row. False means
// that only this row is left out, with the run marked as failed. A copy that cannot be made or a
// system storage without file storage throws instead and ends the caller's whole transaction.
bool TSystemDatabaseSetup::ArchiveShippedFile(const QString& AFolder, const QString& ATable,
                                              IParameters* AValues) {
    const QString source = V2Str(AValues->Value(SShippedFileColumn));
    AValues->Delete(SShippedFileColumn);
    QString path;
    try {
        // A name from the row is resolved below the set-up folder only; when that throws, the row
        // is not added.
        path = TPathHelper::ResolveUnderRoot(AFolder, source);
    } catch (const Exception& e) {
        Failed(Format(QStringLiteral("The set-up file %s of %s is not archived"), source, ATable),
               e.Message());
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        Failed(Format(QStringLiteral("The set-up file %s of %s is missing"), path, ATable),
               QStringLiteral("The row that names it is not added; the set-up folder is incomplete."));
        return false;
    }
    // The archive takes the file it is given away: it gets a copy.
    const QString copy = Environment().TemporaryFile(QStringLiteral(".setup"));
    // QFile::copy does not overwrite, so a file that is already there under the temporary name
    // must go first.
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        throw EFCreateError(
            Format(QStringLiteral("Cannot copy the set-up file \"%s\" to \"%s\"."), path, copy));
    // Removes the copy when the archive step throws or leaves it behind; if the file has been
    // moved away, the call finds nothing and does no harm.
    const TScopeGuard removeCopy([&] { QFile::remove(copy); });
    const TRef<IFileStorage> files = fServer.GetSystemStorage()->GetFileStorage();
    if (!files)
        throw EServerError(QStringLiteral("TYRServer"), QStringLiteral("InitDB"), 0, esError,
                           QStringLiteral("The system storage has no file storage for the set-up's files."));
    QString archiveID;
    files->FileArchive(copy, archiveID);
    AValues->Add(QStringLiteral("ARCHID"), archiveID);
    return true;
}

// Loads the system tables of a folder in the order of "table.list", all in one transaction: one
// failing table takes the rows of the others back with it. A folder without the list, as an update
// folder may be, has no rows to load. Names without "SYS$" are passed over, since data classes are
// loaded by _LoadDataClassesData.
void TSystemDatabaseSetup::_LoadSysTables(const QString& AFolder, bool AOverwrite) {
    const QString list = AFolder + QStringLiteral("table.list");
    if (!QFileInfo::exists(list)) return;
    BeginTransaction();
    try {
        const QString systemID = fServer.GetSystemStorage()->GetID();
        for (const QString& table : ReadLines(list)) {
            const QString file = AFolder + table + QStringLiteral(".xml");
            if (!table.startsWith(QLatin1String("SYS$")) || !QFileInfo::exists(file)) continue;
            Write(QStringLiteral("Initializing ") + table + QStringLiteral("..."));
            const bool storages = table.compare(QLatin1String("SYS$STORAGE"), Qt::CaseInsensitive) == 0;
            // The system storage's row is the configuration's, written by _InitStorages.
            LoadRows(file, table, SysTableKeys(table), AOverwrite, [&](IData* data, int32_t row) {
                return storages && V2Str(data->GetValueByName(row, QStringLiteral("ID")))
                                           .compare(systemID, Qt::CaseInsensitive) == 0;
            });
        }
        fTransaction->Commit();
    } catch (const Exception& e) {
        fTransaction->Rollback();
        Failed(e.Message());
    }
}

// Fills the caches of storages and classes from the rows in the database and keeps the classes in
// an order that takes SYS$DEPENDENCY into account. It must run after the system rows are loaded;
// classes added later are not in fSortedClasses until it runs again.
void TSystemDatabaseSetup::PrepareDataClasses() {
    // As at a start: a storage whose driver cannot load (the directory-services row names a
    // driver that may not be installed) must not end the set-up of the system storage's tables.
    // The set-up's storages are attached with creation, as its system storage is.
    try {
        fServer.fStorages->Init([](const QString&) { return true; });
    } catch (const Exception& e) {
        LogFailure(QStringLiteral("QuorvaneServer: Storages.Init"), e.Message());
    }
    fServer.fDataClasses->Init();
    const TDataArray dependencies =
        fServer.GetSession()
            ->AcquireTransaction()
            ->Query({fServer.GetSystemStorage()}, QStringLiteral("SYS$DEPENDENCY"), QString(), false)
            ->Select({QStringLiteral("*")});
    fDependencies = dependencies.empty() ? nullptr : dependencies.front();
    TList<TRef<IDataClass>> sorted;
    SortClasses(fServer.fDataClasses.get(), fDependencies.get(), sorted);
    // The list belongs to the class cache it was made from. InitSession makes a new cache, so the
    // old entries are dropped and not added to.
    fSortedClasses.clear();
    for (int32_t i = 0; i < sorted.Count(); ++i)
        fSortedClasses.push_back(sorted[i]);
}

// Brings the tables of the data classes closer to their definitions, one kind of object at a time.
// For each class the stored definition is compared with what Verify reports, and only the
// difference of the kinds asked for is written. The system classes are left out, as their tables
// come from the system schema. A class that fails does not stop the ones after it.
void TSystemDatabaseSetup::ForEachDataClass(const QString& ASuffix, TSchemaKinds AKinds) {
    for (const TRef<IDataClass>& dataClass : fSortedClasses) {
        const QString name = dataClass->GetName();
        if (name.startsWith(QLatin1String("SYS$"))) continue;
        Write(fOperation + u' ' + name + ASuffix);
        try {
            const TRef<ITransaction> transaction = fServer.GetSession()->AcquireTransaction();
            const TRef<ISchema> schema =
                transaction->Schema(fServer.GetSystemStorage().get(), dataClass.get());
            schema->Difference(schema->Verify().get(), AKinds, false)->Write();
        } catch (const Exception& e) {
            // A class without its table, key or constraint is a set-up that failed.
            Failed(e.Message());
        }
    }
}

// Must be the first of the three steps for class tables: it prepares fSortedClasses, which the
// steps for keys and constraints then use.
void TSystemDatabaseSetup::_InitDataClassesTables() {
    PrepareDataClasses();
    ForEachDataClass(QStringLiteral("(with no constraints)..."), SetOf<TSchemaKinds>({sdkTable}));
}

void TSystemDatabaseSetup::_InitDataClassesTableKeys() {
    ForEachDataClass(QStringLiteral(" Keys/Indices..."),
                     SetOf<TSchemaKinds>({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}));
}

void TSystemDatabaseSetup::_InitDataClassesTableConstraints() {
    ForEachDataClass(QStringLiteral(" Constraints..."), SetOf<TSchemaKinds>({sdkForeignKeys}));
}

// Loads the files of each data class in the sorted order. Each table has its own transaction, so a
// file that fails takes back the rows of that table alone.
void TSystemDatabaseSetup::_LoadDataClassesData(const QString& AFolder, bool AOverwrite) {
    // After each new session of an upgrade the cache is new and empty.
    if (fServer.fDataClasses->Count() == 0) PrepareDataClasses();
    for (const TRef<IDataClass>& dataClass : fSortedClasses) {
        const QString name = dataClass->GetName();
        if (name.startsWith(QLatin1String("SYS$"))) continue;
        Write(fOperation + u' ' + name + QStringLiteral(" Data..."));
        // One class can ship up to four files, told apart by suffix, each with its own key
        // columns. A class X is looked for as "X.xml", "X$V.xml", "X$F.xml" and "X$A.xml"; files
        // that are not there are passed over.
        const struct {
            const char* suffix;
            QStringList keys;
        } tables[] = {
            {"", {QStringLiteral("ID")}},
            {"$V", {QStringLiteral("VER")}},
            {"$F", {QStringLiteral("ID"), QStringLiteral("VER")}},
            {"$A", {QStringLiteral("VER")}},
        };
        for (const auto& table : tables) {
            const QString file = AFolder + name + QLatin1String(table.suffix) + QStringLiteral(".xml");
            if (QFileInfo::exists(file))
                _LoadDataClassData(file, name + QLatin1String(table.suffix), table.keys, AOverwrite);
        }
    }
}

// Adds system tables that an installed database does not have yet. The existing ones are not
// touched, and when none is absent no schema is made and no line is printed.
void TSystemDatabaseSetup::_AddLaterSysTables() {
    QStringList missing;
    for (const QString& table : LaterSystemTables())
        if (!SystemTableExists(table)) missing << table;
    if (missing.isEmpty()) return;
    Write(fOperation + QStringLiteral(" System Tables ") + missing.join(QStringLiteral(", ")) +
          QStringLiteral("..."));
    try {
        fServer.GetSession()
            ->Service()
            ->New()
            ->StorageService()
            ->LaterSystemSchema(fServer.GetSystemStorage().get(), missing)
            ->Write();
    } catch (const Exception& e) {
        Failed(e.Message());
    }
}

// Adds the built-in classes that the database lacks. A first pass compares the shipped classes
// with the installed ones to raise flags and to collect name collisions; a second pass inserts the
// absent rows of four tables. Both share one transaction, so a class does not remain with only
// part of its rows.
void TSystemDatabaseSetup::_AddBuiltInClasses() {
    const QString classFile = fDir + QStringLiteral("SYS$CLASS.xml");
    if (!QFileInfo::exists(classFile)) return;
    Write(fOperation + QStringLiteral(" Built-in Data Classes..."));
    BeginTransaction();
    try {
        const QString sysClass = QStringLiteral("SYS$CLASS");
        const TDataArray found = TableQuery(sysClass)->Select(
            {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("FLAGS")});
        const TRef<IData> installed = found.empty() ? nullptr : found.front();
        const TRef<IData> shipped = LoadDataFile(classFile);
        // A class that the database has under another ID (made by hand before the set-up shipped
        // it) keeps its own rows: the shipped ones would collide with its name.
        QSet<QString> kept;
        for (int32_t r = 0; r < shipped->GetRecordsCount(); ++r) {
            const QString id = V2Str(shipped->GetValueByName(r, QStringLiteral("ID")));
            const QString name = V2Str(shipped->GetValueByName(r, QStringLiteral("NAME")));
            const int32_t flags = V2Int(shipped->GetValueByName(r, QStringLiteral("FLAGS")));
            // The loop does not stop at the first hit, because one installed class may have the
            // shipped ID while another has the shipped name. The inner test looks at the ID first,
            // so a class never collides with itself.
            for (int32_t i = 0; installed && i < installed->GetRecordsCount(); ++i) {
                const QString installedID =
                    V2Str(installed->GetValueByName(i, QStringLiteral("ID"))).trimmed();
                const QString installedName = V2Str(installed->GetValueByName(i, QStringLiteral("NAME")));
                if (installedID == id) {
                    // What a class has become in the set-up (SYS$DATA a document root) reaches
                    // the installed class; bits set there stay.
                    const int32_t installedFlags =
                        V2Int(installed->GetValueByName(i, QStringLiteral("FLAGS")));
                    // Flags are only ever added. Installed 4 and shipped 6 give 6, which differs
                    // from 4 and is written; installed 5 and shipped 4 give 5, and no update is
                    // sent.
                    if ((installedFlags | flags) != installedFlags) {
                        const TRef<IQuery> update = TableQuery(sysClass);
                        update->And()->Where(QStringLiteral("ID"), coEqual, id, {});
                        update->Update(
                            ParametersFromArray({{QStringLiteral("FLAGS"), installedFlags | flags}}).get());
                    }
                } else if (installedName.compare(name, Qt::CaseInsensitive) == 0) {
                    LogKept(Format(QStringLiteral("The built-in class %s is not added"), name),
                            Format(QStringLiteral("The database has a class of that name with the ID %s."),
                                   installedID));
                    kept.insert(id);
                }
            }
        }
        const struct {
            const char* table;
            const char* idColumn;
        } tables[] = {
            {"SYS$DATA", "ID"}, {"SYS$CLASS", "ID"}, {"SYS$CLASS_STORAGE", "CLS"}, {"SYS$BINARIES", "ID"}};
        // The class's record in SYS$DATA goes in before the rows of the other tables that carry
        // the same ID. SYS$CLASS_STORAGE names its class in CLS, hence the column given for each
        // table.
        for (const auto& t : tables) {
            const QString table = QLatin1String(t.table);
            const QString file = fDir + table + QStringLiteral(".xml");
            if (!QFileInfo::exists(file)) continue;
            // Rows that exist stay as they are: only what the database lacks is inserted. The
            // records of SYS$DATA that are no classes are the built-in apps', added after them.
            LoadRows(file, table, SysTableKeys(table), false, [&](IData* data, int32_t row) {
                // Leaves out the rows of classes that collided by name, in each of the four tables
                // alike; without this, rows for a class that was not added would remain.
                return kept.contains(V2Str(data->GetValueByName(row, QLatin1String(t.idColumn)))) ||
                       (table == SSysData &&
                        V2Str(data->GetValueByName(row, QStringLiteral("CLS"))) != SClassListID);
            });
        }
        fTransaction->Commit();
    } catch (const Exception& e) {
        fTransaction->Rollback();
        Failed(e.Message());
    }
}

// Runs a step as a whole: committed when it returns, rolled back and recorded as a failure when it
// throws. The step must not call a method that begins a transaction itself, as that would replace
// fTransaction under it.
void TSystemDatabaseSetup::InTransaction(const std::function<void()>& AStep) {
    BeginTransaction();
    try {
        AStep();
        fTransaction->Commit();
    } catch (const Exception& e) {
        fTransaction->Rollback();
        Failed(e.Message());
    }
}

// Loads the files in the order of the list, inside the caller's transaction, and never changes a
// row that exists. A table without a file in the set-up folder is passed over, and a null Skip
// lets all its rows through.
void TSystemDatabaseSetup::LoadShippedTables(const std::vector<TShippedTable>& ATables) {
    for (const TShippedTable& t : ATables) {
        const QString table = QLatin1String(t.Table);
        const QString file = fDir + table + QStringLiteral(".xml");
        if (QFileInfo::exists(file)) LoadRows(file, table, SysTableKeys(table), false, t.Skip);
    }
}

// Adds the built-in apps together with the user "server", its memberships and the access rows. The
// sets of what to leave out are worked out first from the installed rows; the filters below then
// test each shipped row against them. It is one transaction, so an app is added with all its rows
// or not at all.
void TSystemDatabaseSetup::_AddBuiltInApps() {
    const QString appFile = fDir + QStringLiteral("SYS$APP.xml");
    if (!QFileInfo::exists(appFile)) return;
    Write(fOperation + QStringLiteral(" Built-in Apps..."));
    InTransaction([&] {
        // What the database has under another ID keeps its own rows: the shipped ones would
        // collide with its name. The same holds for the user "server".
        const auto collisions = [&](const QString& ATable, const QString& AFile, const char* AWhat,
                                    const QString& AOnly) {
            // Gathers the shipped IDs whose name the database already uses under another ID. AOnly
            // limits the check to one ID; an empty AOnly checks every shipped row. Names are
            // compared without regard to case, IDs exactly.
            QSet<QString> kept;
            const TDataArray found =
                TableQuery(ATable)->Select({QStringLiteral("ID"), QStringLiteral("NAME")});
            const TRef<IData> installed = found.empty() ? nullptr : found.front();
            const TRef<IData> shipped = LoadDataFile(AFile);
            for (int32_t r = 0; r < shipped->GetRecordsCount(); ++r) {
                const QString id = V2Str(shipped->GetValueByName(r, QStringLiteral("ID")));
                if (!AOnly.isEmpty() && id != AOnly) continue;
                const QString name = V2Str(shipped->GetValueByName(r, QStringLiteral("NAME")));
                for (int32_t i = 0; installed && i < installed->GetRecordsCount(); ++i) {
                    const QString installedID =
                        V2Str(installed->GetValueByName(i, QStringLiteral("ID"))).trimmed();
                    if (installedID == id || V2Str(installed->GetValueByName(i, QStringLiteral("NAME")))
                                                     .compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    LogKept(
                        Format(QStringLiteral("The built-in %s %s is not added"), QLatin1String(AWhat), name),
                        Format(QStringLiteral("The database has one of that name with the ID %s."),
                               installedID));
                    kept.insert(id);
                }
            }
            return kept;
        };
        // The root session's grantee.
        const QString server = QStringLiteral("0000000000000000000000000000000F");
        const QSet<QString> keptApps = collisions(SSysApp, appFile, "app", QString());
        const QString grantees = fDir + QStringLiteral("SYS$GRANTEE.xml");
        const QSet<QString> keptUsers =
            QFileInfo::exists(grantees) ? collisions(QStringLiteral("SYS$GRANTEE"), grantees, "user", server)
                                        : QSet<QString>();
        // The groups that "server" joins and that the access rows name must be there: a database
        // of an early set-up may lack them.
        QSet<QString> groups;
        const TDataArray installedGrantees =
            TableQuery(QStringLiteral("SYS$GRANTEE"))->Select({QStringLiteral("ID")});
        for (int32_t r = 0; !installedGrantees.empty() && installedGrantees.front() &&
                            r < installedGrantees.front()->GetRecordsCount();
             ++r)
            groups.insert(V2Str(installedGrantees.front()->GetValue(r, 0)).trimmed());
        const QString appClass = QString::fromUtf16(SAppClassID);
        const auto column = [](IData* AData, int32_t ARow, const char* AName) {
            return V2Str(AData->GetValueByName(ARow, QLatin1String(AName))).trimmed();
        };
        // The order of the list is the order of insertion: the user before its memberships, and
        // the record in SYS$DATA before the app's own row. A filter returns true for a row to
        // leave out.
        LoadShippedTables({
            // Only the user "server" of the built-in grantees: the others were there before.
            {"SYS$GRANTEE",
             [&](IData* d, int32_t r) { return column(d, r, "ID") != server || keptUsers.contains(server); }},
            {"SYS$GRANTEE_RELATION",
             [&](IData* d, int32_t r) {
                 return column(d, r, "GRANTEE") != server || keptUsers.contains(server) ||
                        !groups.contains(column(d, r, "GRANTEE_PARENT"));
             }},
            {"SYS$DATA",
             [&](IData* d, int32_t r) {
                 // SYS$DATA holds records of several classes; only those of the app class belong
                 // to this step. The class records were handled by _AddBuiltInClasses.
                 return column(d, r, "CLS") != appClass || keptApps.contains(column(d, r, "ID"));
             }},
            {"SYS$APP", [&](IData* d, int32_t r) { return keptApps.contains(column(d, r, "ID")); }},
            {"SYS$DATA$V", [&](IData* d, int32_t r) { return keptApps.contains(column(d, r, "ID")); }},
            {"SYS$DATA$F", [&](IData* d, int32_t r) { return keptApps.contains(column(d, r, "VER")); }},
            {"SYS$ACL", [&](IData* d, int32_t r) { return keptApps.contains(column(d, r, "ID")); }},
            {"SYS$GRANTEE_RIGHTS",
             [&](IData* d, int32_t r) {
                 return keptApps.contains(column(d, r, "ID")) || !groups.contains(column(d, r, "GRANTEE"));
             }},
        });
    });
}

// Makes the tables of shipped classes that the database does not have. The names come from the
// shipped file, but the definitions come from the class cache, so _AddBuiltInClasses must have run
// and committed before.
void TSystemDatabaseSetup::_AddBuiltInClassTables() {
    const QString classFile = fDir + QStringLiteral("SYS$CLASS.xml");
    if (!QFileInfo::exists(classFile)) return;
    QStringList missing;
    const TRef<IData> shipped = LoadDataFile(classFile);
    for (int32_t r = 0; r < shipped->GetRecordsCount(); ++r) {
        const QString name = V2Str(shipped->GetValueByName(r, QStringLiteral("NAME")));
        // The system classes' tables are the system schema's.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("SYS$")) && !SystemTableExists(name))
            missing << name;
    }
    if (missing.isEmpty()) return;
    Write(fOperation + QStringLiteral(" Data Class Tables ") + missing.join(QStringLiteral(", ")) +
          QStringLiteral("..."));
    // The classes added just before must be in the cache that their tables are made from.
    fServer.fDataClasses = new TDataClasses(&fServer);
    fServer.fDataClasses->Init();
    const TSchemaKinds steps[] = {SetOf<TSchemaKinds>({sdkTable}),
                                  SetOf<TSchemaKinds>({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}),
                                  SetOf<TSchemaKinds>({sdkForeignKeys})};
    for (const QString& name : missing) {
        const TRef<IDataClass> dataClass = fServer.fDataClasses->GetByName(name);
        // A shipped class that did not get into the database is not in the cache, and there is
        // nothing to make a table from.
        if (!dataClass) continue;
        try {
            // Each pass verifies the table anew, so the keys are worked out against the table that
            // the first pass has just made, and the foreign keys against a table that has its
            // keys. An exception ends the passes for this class only.
            for (const TSchemaKinds kinds : steps) {
                const TRef<ITransaction> transaction = fServer.GetSession()->AcquireTransaction();
                const TRef<ISchema> schema =
                    transaction->Schema(fServer.GetSystemStorage().get(), dataClass.get());
                schema->Difference(schema->Verify().get(), kinds, false)->Write();
            }
            if (fQuiet)
                Log()->LogOperation(Format(QStringLiteral("Built-in data class table added: %s"), name));
        } catch (const Exception& e) {
            Failed(e.Message(), Format(QStringLiteral("The table of the built-in class %s"), name));
        }
    }
}

// Adds the shipped icons, viewers, texts and memberships, then the rows of the built-in data
// classes and the codes. Only the first group shares one transaction. The others begin their own
// and so have to stay outside the InTransaction block.
void TSystemDatabaseSetup::_AddBuiltInRows() {
    Write(fOperation + QStringLiteral(" Built-in Rows..."));
    InTransaction([&] {
        // A membership joins two grantees that the database has: an early set-up may lack one.
        QSet<QString> grantees;
        const TDataArray found = TableQuery(QStringLiteral("SYS$GRANTEE"))->Select({QStringLiteral("ID")});
        for (int32_t r = 0; !found.empty() && found.front() && r < found.front()->GetRecordsCount(); ++r)
            grantees.insert(V2Str(found.front()->GetValue(r, 0)).trimmed());
        const auto column = [](IData* AData, int32_t ARow, const char* AName) {
            return V2Str(AData->GetValueByName(ARow, QLatin1String(AName))).trimmed();
        };
        // A text that a user added by hand before the set-up shipped it keeps that user's row alone.
        // Compared here, exactly: a database may compare texts without regard to case, and the
        // shipped texts differ in case at times ("Data classes", "Data Classes").
        const auto textKey = [&](IData* AData, int32_t ARow) {
            return QStringList{column(AData, ARow, "TEXTOBJ"), column(AData, ARow, "TEXTID"), column(AData, ARow, "LANG")}
                .join(QChar(0x1F));
        };
        // Texts are matched by object, text ID and language here, in addition to the check by ID
        // in WriteRows. A user's row with another ID but the same three values thus keeps the
        // shipped one out.
        QSet<QString> texts;
        const TDataArray localized = TableQuery(QStringLiteral("SYS$LOCAL"))
                                         ->Select({QStringLiteral("TEXTOBJ"), QStringLiteral("TEXTID"), QStringLiteral("LANG")});
        for (int32_t r = 0; !localized.empty() && localized.front() && r < localized.front()->GetRecordsCount(); ++r)
            texts.insert(textKey(localized.front().get(), r));
        LoadShippedTables({
            {"SYS$ICON", nullptr},
            {"SYS$VIEWER", nullptr},
            {"SYS$LOCAL", [&](IData* d, int32_t r) { return texts.contains(textKey(d, r)); }},
            {"SYS$GRANTEE_RELATION",
             [&](IData* d, int32_t r) {
                 // Both ends are tested against the grantees read before the load, so no
                 // membership is added that names a grantee the database does not have.
                 return !grantees.contains(column(d, r, "GRANTEE")) ||
                        !grantees.contains(column(d, r, "GRANTEE_PARENT"));
             }},
        });
    });
    // The rows that the set-up folder ships for its data classes, when it has any; a user's own
    // class of a built-in class's name gets none of them.
    const QString classFile = fDir + QStringLiteral("SYS$CLASS.xml");
    if (!QFileInfo::exists(classFile)) return;
    const TRef<IData> shipped = LoadDataFile(classFile);
    for (int32_t r = 0; r < shipped->GetRecordsCount(); ++r) {
        const QString name = V2Str(shipped->GetValueByName(r, QStringLiteral("NAME")));
        const QString file = fDir + name + QStringLiteral(".xml");
        // BuiltInClassExists comes last because it queries the database; most names are ruled out
        // by the two cheaper tests.
        if (!name.startsWith(QLatin1String("SYS$")) && QFileInfo::exists(file) && BuiltInClassExists(name))
            _LoadDataClassData(file, name, {QStringLiteral("ID")}, false);
    }
    _LoadCodeLists();
}

// Fills the tables COUNTRY and CURRENCY from the JSON files of the iso-codes package. A list that
// cannot be read or parsed marks the run as failed, and the other one is still tried. Codes
// already in the database stay as they are, even when the list has newer names.
void TSystemDatabaseSetup::_LoadCodeLists(const QString& ACodesDir) {
    const struct {
        const char* table;
        const char* file;
        const char* list;
        // The built-in IDs of a table: nineteen zeros, this digit, the numeric code in twelve digits.
        char idDigit;
        // Column, then the list's member that fills it (several: the first one present).
        std::vector<std::pair<const char*, QStringList>> columns;
    } lists[] = {
        {"COUNTRY",
         "iso_3166-1.json",
         "3166-1",
         '1',
         {{"CODE", {QStringLiteral("alpha_2")}},
          {"CODE3", {QStringLiteral("alpha_3")}},
          {"NUMCODE", {QStringLiteral("numeric")}},
          {"NAME", {QStringLiteral("common_name"), QStringLiteral("name")}},
          {"OFFICIAL", {QStringLiteral("official_name")}}}},
        {"CURRENCY",
         "iso_4217.json",
         "4217",
         '2',
         {{"CODE", {QStringLiteral("alpha_3")}},
          {"NUMCODE", {QStringLiteral("numeric")}},
          {"NAME", {QStringLiteral("name")}}}},
    };
    for (const auto& list : lists) {
        const QString table = QLatin1String(list.table);
        // Only the built-in class is filled: a database without it, or with a user's own class of
        // that name, gets no codes.
        if (!BuiltInClassExists(table)) continue;
        Write(fOperation + u' ' + table + QStringLiteral(" Codes..."));
        const QString path = ACodesDir + QLatin1String(list.file);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Failed(Format(QStringLiteral("The built-in rows of %s are not added"), table),
                   Format(QStringLiteral("The code list %s cannot be read: %s (the package iso-codes)"), path,
                          file.errorString()));
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // Qt returns an empty object or array for a member that is absent or of another type, so a
        // file without the expected list ends as an empty array and is reported below.
        const QJsonArray entries = document.object().value(QLatin1String(list.list)).toArray();
        if (error.error != QJsonParseError::NoError || entries.isEmpty()) {
            Failed(Format(QStringLiteral("The built-in rows of %s are not added"), table),
                   Format(QStringLiteral("The code list %s holds no list \"%s\"."), path,
                          QLatin1String(list.list)));
            continue;
        }
        const TRef<TData> rows(new TData());
        rows->Fields() << QStringLiteral("ID");
        for (const auto& [name, members] : list.columns)
            rows->Fields() << QLatin1String(name);
        for (const auto& value : entries) {
            const QJsonObject entry = value.toObject();
            const QString numeric = entry.value(QLatin1String("numeric")).toString();
            // Without a numeric code an entry has no built-in ID.
            if (numeric.isEmpty() || numeric.size() > 12) continue;
            const int32_t r = rows->RecordsCount();
            // The ID is derived from the code, so a later run finds the same row again. For a
            // country with the numeric code "276" it is nineteen zeros, "1" and "000000000276", 32
            // characters in all; the digit "2" keeps a currency of the same number apart.
            rows->SetValue(r, 0,
                           QString(19, u'0') + QLatin1Char(list.idDigit) + numeric.rightJustified(12, u'0'));
            for (int32_t c = 0; c < int32_t(list.columns.size()); ++c) {
                // Takes the first member that has a text: a country with a "common_name" gets that
                // as its NAME, any other its "name". Columns are shifted by one because column 0
                // holds the ID.
                for (const QString& member : list.columns[size_t(c)].second) {
                    const QString text = entry.value(member).toString();
                    if (text.isEmpty()) continue;
                    rows->SetValue(r, c + 1, text);
                    break;
                }
            }
        }
        // Each list has a transaction of its own, so a failure with the currencies leaves the
        // countries in place.
        InTransaction(
            [&] { WriteRows(rows.get(), path, ACodesDir, table, {QStringLiteral("ID")}, false, nullptr); });
    }
}

// The steps build on each other: tables come before rows, classes before the tables made from
// them, and apps, with their user, before the memberships in the last step. Both an upgrade and a
// start of the server come through here, and since existing rows are not replaced it can run any
// number of times.
void TSystemDatabaseSetup::AddMissingBuiltIns() {
    // A program folder without a set-up folder has nothing to add.
    if (!QFileInfo::exists(fDir + QStringLiteral("table.list"))) return;
    _AddLaterSysTables();
    _AddBuiltInClasses();
    _AddBuiltInClassTables();
    _AddBuiltInApps();
    _AddBuiltInRows();
}

// One table in one transaction. It replaces fTransaction, so it may only be called when no other
// step is open.
void TSystemDatabaseSetup::_LoadDataClassData(const QString& AFile, const QString& ATable,
                                              const QStringList& AKeys, bool AOverwrite) {
    BeginTransaction();
    try {
        LoadRows(AFile, ATable, AKeys, AOverwrite, nullptr);
        fTransaction->Commit();
    } catch (const Exception& e) {
        fTransaction->Rollback();
        Failed(e.Message(), Format(QStringLiteral("The rows of %s are not loaded"), ATable));
    }
}

// ---------------------------------------------------------------------------------------------
// The server object's maintenance runs

TRef<ISchema> TSystemDatabaseSetup::SystemSchema(TSchemaKinds AKinds) const {
    // The schema is asked for anew on each call and limited to AKinds, so that tables, keys and
    // constraints can be written in separate steps.
    return fServer.GetSession()->Service()->New()->StorageService()->SystemSchema(
        fServer.GetSystemStorage().get(), AKinds);
}

// True only for a class of exactly this origin: its ID begins with nineteen zeros, as the shipped
// ones do, and its table is there. A user's class of the same name has another ID and gets no
// built-in rows. It reads in a transaction of its own and sees only what earlier steps have
// committed.
bool TSystemDatabaseSetup::BuiltInClassExists(const QString& AName) const {
    const TRef<IQuery> query = fServer.GetSession()->AcquireTransaction()->Query(
        {fServer.GetSystemStorage()}, QStringLiteral("SYS$CLASS"), QString(), true);
    query->And()->Where(QStringLiteral("NAME"), coEqual, AName, {});
    query->And()->Where(QStringLiteral("ID"), coLike, QString(19, u'0') + u'%', {});
    const TDataArray found = query->Select({QStringLiteral("ID")});
    return !found.empty() && found.front() && found.front()->GetRecordsCount() > 0 &&
           SystemTableExists(AName);
}

bool TSystemDatabaseSetup::SystemTableExists(const QString& ATable) const {
    return StorageHasTable(fServer.GetSession()->AcquireTransaction().get(), fServer.GetSystemStorage().get(),
                           ATable);
}

// Throws away the server object's sessions, storages and caches and builds new ones, down to an
// attached system storage. References taken from the old ones no longer belong to the server
// object afterwards, so callers fetch the system storage and the session again. It is not for a
// server that is serving clients, whose sessions would go with the rest.
void TSystemDatabaseSetup::InitSession(TYRServer& AServer, TDriverOpen AOpen) {
    AServer.fDataClasses = nullptr;
    std::shared_ptr<TServerSessions> sessions;
    {
        const std::lock_guard guard(AServer.fServicesLock);
        std::swap(sessions, AServer.fSessions);
    }
    // The old sessions are only swapped out under the lock and let go here, after it is released,
    // so their destructors do not run while this thread holds fServicesLock.
    sessions.reset();
    AServer.fSession = nullptr;
    AServer.fStorages = nullptr;
    AServer.fSystemStorage = nullptr;
    {
        const std::lock_guard guard(AServer.fServicesLock);
        AServer.fSessions = std::make_shared<TServerSessions>(&AServer);
    }
    AServer.fSession = new TServerRootSession(&AServer);
    AServer.fDataClasses = new TDataClasses(&AServer);
    AServer.fStorages = new TStorages(&AServer);
    // The configuration is read before the system storage is added, which is attached last, when
    // the root session and the caches are in place.
    AServer.ReadConfig();
    AServer.fSystemStorage = AServer.fStorages->AddSystemStorage(AOpen);
}

// One set-up object per run, as it gathers the state of that run. The result is false as soon as
// one step has failed, even if the later ones went through.
bool TYRServer::InitDB(const QString& ADir, bool AOverwrite, const TRootPassword& ARootPassword) {
    TSystemDatabaseSetup setup(*this, ADir);
    setup.Run(AOverwrite, ARootPassword);
    return !setup.WithErrors();
}

// A writer that has been set takes each line, whatever the console setting says. Otherwise the
// line goes to standard output as UTF-8, and only when the console is on; it is flushed at once,
// so that progress shows while a long step runs.
void TYRServer::WriteConsole(const QString& ALine) const {
    if (fConsoleWriter) {
        fConsoleWriter(ALine);
        return;
    }
    if (!LogSettings().fConsole) return;
    const QByteArray bytes = ALine.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

namespace {

// One grantee's password on a driver transaction of the system storage. The transaction has no
// log: neither the name's row nor the stored form belongs in its statement lines.
class TGranteePassword {
public:
    // The name is put into lower case once, and both statements use that form, so the caller may
    // write it in any case. InitSession replaces the sessions and storages of AServer, which
    // limits this class to a server object that is not serving.
    TGranteePassword(TYRServer& AServer, const QString& AUser) : fUser(AUser.toLower()) {
        TSystemDatabaseSetup::InitSession(AServer);
        const TRef<IServerDataStorage> data(
            dynamic_cast<IServerDataStorage*>(AServer.GetSystemStorage()->GetDataStorage().get()));
        fTransaction = data->AcquireTransaction(nullptr);
        fTransaction->Start();
    }
    // Ends the transaction on each way out, including an early return and an exception, so that
    // nothing uncommitted stays. An exception here must not leave the destructor, as that would
    // end the program.
    ~TGranteePassword() {
        try {
            fTransaction->Rollback();
        } catch (const Exception&) {
            // The failure that brought us here is the one to report.
        }
    }
    TGranteePassword(const TGranteePassword&) = delete;
    TGranteePassword& operator=(const TGranteePassword&) = delete;

    // False when no grantee has the name.
    bool Read(QString& AStored) {
        const TRef<IData> rows =
            fTransaction->ExecuteSQL(QStringLiteral("select PWD from SYS$GRANTEE where NAME = :NAME"),
                                     ParametersFromArray({{QStringLiteral("NAME"), fUser}}).get());
        if (!rows || rows->GetRecordsCount() == 0) return false;
        // The stored form may be empty; the caller takes that as a password not yet set. AStored
        // is changed only when the grantee exists.
        AStored = V2Str(rows->GetValue(0, 0));
        return true;
    }
    void Store(const QString& APassword) {
        // What is stored is the result of HashPassword, not the password itself. Nothing lasts
        // until Commit is called.
        fTransaction->ExecuteSQL(QStringLiteral("update SYS$GRANTEE set PWD = :PWD where NAME = :NAME"),
                                 ParametersFromArray({{QStringLiteral("PWD"), HashPassword(APassword)},
                                                      {QStringLiteral("NAME"), fUser}})
                                     .get());
    }
    void Commit() { fTransaction->Commit(); }

private:
    QString fUser;
    TRef<IDataDriverTransaction> fTransaction;
};

} // namespace

// Changes a password only after the old one has been checked against the stored form, all in one
// transaction. A refusal gives a reason that is logged and printed; an exception is reported
// likewise. Both return false.
bool TYRServer::ChangeUserPassword(const QString& AUser, const QString& AOldPassword,
                                   const QString& ANewPassword) {
    const QString failed = QStringLiteral("User password change failed");
    try {
        TGranteePassword grantee(*this, AUser);
        QString stored;
        QString reason;
        if (!grantee.Read(stored))
            reason = QStringLiteral("User ") + AUser + QStringLiteral(" does not exist.");
        else if (!VerifyPasswordHash(AOldPassword, stored))
            reason = QStringLiteral("Current password for user ") + AUser + QStringLiteral(" is incorrect.");
        else
            grantee.Store(ANewPassword);
        // Reached after a refusal too, when nothing was stored; the commit then just ends the
        // transaction.
        grantee.Commit();
        if (reason.isEmpty()) return true;
        fLog->LogError(failed, reason);
        WriteConsole(failed + QStringLiteral(": ") + reason);
    } catch (const Exception& e) {
        WriteConsole(QStringLiteral("Error: ") + e.Message());
        fLog->LogError(e.Message());
    }
    return false;
}

// Sets a password without asking for the old one. The three results let the caller tell a password
// that was stored from one that was kept because it was already set, and both from a failure,
// which has been logged and printed by then.
TYRServer::TPasswordSet TYRServer::SetUserPassword(const QString& AUser, const QString& APassword,
                                                   bool AOnlyWhenUnset) {
    try {
        TGranteePassword grantee(*this, AUser);
        QString stored;
        if (!grantee.Read(stored)) {
            const QString reason = QStringLiteral("User ") + AUser + QStringLiteral(" does not exist.");
            fLog->LogError(QStringLiteral("Setting the user password failed"), reason);
            WriteConsole(QStringLiteral("Setting the user password failed: ") + reason);
            return TPasswordSet::Failed;
        }
        // Reading and storing share one transaction. This early return leaves without a commit,
        // and the destructor rolls back.
        if (AOnlyWhenUnset && !stored.isEmpty()) return TPasswordSet::Kept;
        grantee.Store(APassword);
        grantee.Commit();
        return TPasswordSet::Stored;
    } catch (const Exception& e) {
        WriteConsole(QStringLiteral("Error: ") + e.Message());
        fLog->LogError(e.Message());
        return TPasswordSet::Failed;
    }
}

// A start of the server adds the rows its set-up ships and the database lacks.
void TYRServer::AddMissingBuiltIns() {
    // A database that the set-up never wrote has no version; a start does not set it up.
    if (fSystemVersion.isEmpty()) return;
    try {
        // Quiet mode drops the progress lines and logs rows kept for the user as ordinary
        // operations instead of errors. An exception that gets this far is logged and goes no
        // further, so the start continues without the additions.
        TSystemDatabaseSetup builtIns(*this, QStringLiteral("dbinit"));
        builtIns.SetQuiet(true);
        builtIns.AddMissingBuiltIns();
    } catch (const Exception& e) {
        fLog->LogError(QStringLiteral("Adding the missing built-in rows failed"), e.Message());
    }
}
