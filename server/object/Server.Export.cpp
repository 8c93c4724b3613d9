// The export folder of the system database and the archive set-up that reads it back.
#include "server/object/Server.Export.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.DataClass.h"
#include "server/storage/Server.Service.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Storage.FileDriver.h"
#include "server/storage/Server.Storage.h"
#include "server/services/Server.StorageService.Schema.h"
#include "server/object/Server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SLineEnd = QStringLiteral("\r\n");
const QString SArchiveFolder = QStringLiteral("archive/");
const QString SBuiltInPattern = QStringLiteral("0000000000000000000%");
constexpr mode_t SOwnerOnlyFile = 0600;
constexpr mode_t SOwnerOnlyFolder = 0700;

QString WithSlash(const QString& APath) {
    return APath.endsWith(u'/') ? APath : APath + u'/';
}

// A relative folder lies in the program folder.
QString FolderOf(const QString& ADir) {
    return WithSlash(QDir::isRelativePath(ADir) ? Environment().fAppDir + ADir : ADir);
}

QByteArray Native(const QString& APath) {
    return QFile::encodeName(APath);
}

// The folder with its missing parents; with AOwnerOnly every folder made here is its owner's alone.
// Folders that exist keep their mode.
void MakeFolders(const QString& APath, bool AOwnerOnly) {
    const QString path = QDir::cleanPath(APath);
    if (QFileInfo(path).isDir()) return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path) MakeFolders(parent, AOwnerOnly);
    const mode_t mode = AOwnerOnly ? SOwnerOnlyFolder : 0777;
    if (::mkdir(Native(path).constData(), mode) != 0 && errno != EEXIST)
        throw EFCreateError(Format(QStringLiteral("Cannot create the folder %s"), path));
    if (AOwnerOnly) ::chmod(Native(path).constData(), SOwnerOnlyFolder);
}

// The file exists and only its owner may read it before anything is written into it; the writers
// that follow truncate it and keep its mode.
void PrepareOwnerOnlyFile(const QString& APath) {
    const int fd = ::open(Native(APath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, SOwnerOnlyFile);
    if (fd < 0) throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\"."), APath));
    const bool restricted = ::fchmod(fd, SOwnerOnlyFile) == 0;
    ::close(fd);
    if (!restricted) throw EFCreateError(Format(QStringLiteral("Cannot restrict file \"%s\"."), APath));
}

// Copies the source over the target; a read-only target (its owner may not write) is made writable
// first.
void CopyOver(const QString& ASource, const QString& ATarget, bool AOwnerOnly) {
    QFile target(ATarget);
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        target.setPermissions(target.permissions() | QFileDevice::WriteOwner);
    if (AOwnerOnly) PrepareOwnerOnlyFile(ATarget);
    QFile source(ASource);
    if (!source.open(QIODevice::ReadOnly))
        throw EFOpenError(
            Format(QStringLiteral("Cannot open file \"%s\". %s"), ASource, source.errorString()));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), ATarget, target.errorString()));
    char buffer[65536];
    for (qint64 read; (read = source.read(buffer, sizeof buffer)) > 0;)
        if (target.write(buffer, read) != read)
            throw EWriteError(Format(QStringLiteral("Cannot write file \"%s\"."), ATarget));
}

void WriteDataFile(const QString& APath, IData* AData, bool AOwnerOnly) {
    if (AOwnerOnly) PrepareOwnerOnlyFile(APath);
    TFileStream stream(APath, fmCreate);
    AData->SaveToStream(stream, dsfXML);
}

void WriteTextFile(const QString& APath, const QString& AText, bool AOwnerOnly) {
    if (AOwnerOnly) PrepareOwnerOnlyFile(APath);
    TFileStream stream(APath, fmCreate);
    const QByteArray bytes = AText.toUtf8();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

TRef<IData> LoadDataFile(const QString& AFile) {
    TFileStream stream(AFile, fmOpenRead);
    TRef<IData> data(new TData());
    data->LoadFromStream(stream, dsfXML);
    return data;
}

// The archive id of a file-table row; empty for null and for values that are no text.
QString RowArchiveID(IData* AFiles, int32_t ARow) {
    const TVariant value = AFiles->GetValueByName(ARow, QStringLiteral("ARCHID"));
    return value.IsString() ? V2Str(value) : QString();
}

// The archive types of the meta file by id: name and absolute folder (with "/"), kept below the
// root unless the meta file names an absolute one.
struct TArchiveTypeInfo {
    QString Name;
    QString Folder;
    int32_t DocumentsPerFolder = 0;
};

QHash<QString, TArchiveTypeInfo> ArchiveTypesByID(const TFileDriverFileSystemConfiguration& AMeta,
                                                  const QString& ARoot) {
    QHash<QString, TArchiveTypeInfo> types;
    for (TArchiveType* type : *AMeta.ArchiveTypes()) {
        const QString folder = QDir::isAbsolutePath(type->Path)
                                   ? QDir::cleanPath(type->Path)
                                   : TPathHelper::ResolveUnderRoot(ARoot, type->Path);
        types.insert(type->ID, {type->Name, WithSlash(folder), type->DocumentsPerFolder});
    }
    return types;
}

// The columns that the shipped set-up folder never carries: passwords and private keys.
const QStringList& SecretColumns(const QString& ATable) {
    static const QStringList none;
    static const struct {
        const char* table;
        QStringList columns;
    } secrets[] = {
        {"SYS$GRANTEE", {QStringLiteral("PWD")}},
        {"SYS$STORAGE", {QStringLiteral("DSPWD"), QStringLiteral("FSPWD")}},
        {"SYS$CERT", {QStringLiteral("PKEY"), QStringLiteral("PWD")}},
    };
    for (const auto& row : secrets)
        if (ATable.compare(QLatin1String(row.table), Qt::CaseInsensitive) == 0) return row.columns;
    return none;
}

// The rows without the columns named.
TRef<IData> WithoutColumns(IData* AData, const QStringList& AColumns) {
    if (AColumns.isEmpty()) return TRef<IData>(AData);
    TRef<TData> result(new TData());
    result->SetSource(AData->GetSource());
    std::vector<int32_t> kept;
    const QStringList& fields = AData->GetFields();
    for (int32_t f = 0; f < int32_t(fields.size()); ++f)
        if (!AColumns.contains(fields[f], Qt::CaseInsensitive)) {
            kept.push_back(f);
            result->Fields() << fields[f];
        }
    const int32_t rows = AData->GetRecordsCount();
    if (rows > 0 && !kept.empty()) result->SetRecordsCount(rows);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t k = 0; k < int32_t(kept.size()); ++k)
            result->SetValue(r, k, AData->GetValue(r, kept[size_t(k)]));
    return result;
}

} // namespace

QString ArchiveRoot(IyrServerConfiguration* AConfig) {
    const QString host = AConfig->FileStorageHost();
    return WithSlash(QDir::cleanPath(QDir(Environment().fAppDir).absoluteFilePath(host)));
}

// ---------------------------------------------------------------------------------------------
// The server object's parts

void TServerMaintenance::Prepare(TYRServer& AServer) {
    if (!AServer.SessionList()) {
        const std::lock_guard guard(AServer.fServicesLock);
        AServer.fSessions = std::make_shared<TServerSessions>(&AServer);
    }
    if (!AServer.fSession) AServer.fSession = new TServerRootSession(&AServer);
    if (!AServer.fDataClasses) AServer.fDataClasses = new TDataClasses(&AServer);
    if (!AServer.fStorages) AServer.fStorages = new TStorages(&AServer);
    if (!AServer.fSystemStorage) {
        AServer.ReadConfig();
        AServer.fSystemStorage = AServer.fStorages->AddSystemStorage();
    }
}

void TServerMaintenance::LoadClasses(TYRServer& AServer, bool AStorages) {
    if (AStorages) {
        try {
            AServer.fStorages->Init();
        } catch (const Exception& e) {
            Log()->LogError(QStringLiteral("QuorvaneServer: Storages.Init"), e.Message());
        }
    }
    // A loaded cache is not read again: its second Init on the same objects fails.
    if (AServer.fDataClasses->Count() == 0) AServer.fDataClasses->Init();
}

TDataClasses& TServerMaintenance::DataClasses(TYRServer& AServer) {
    return *AServer.fDataClasses;
}

// ---------------------------------------------------------------------------------------------
// Export of data classes

TDatabaseExport::TDatabaseExport(TYRServer& AServer, const QString& ADir, const QStringList& AIncludeClasses)
    : fServer(AServer), fIncludeClasses(AIncludeClasses), fDir(FolderOf(ADir)) {}

const QStringList& TDatabaseExport::SystemTables() {
    static const QStringList tables{QStringLiteral("SYS$STORAGE"),
                                    QStringLiteral("SYS$CLASS_STORAGE"),
                                    QStringLiteral("SYS$DEPENDENCY"),
                                    QStringLiteral("SYS$BINARIES"),
                                    QStringLiteral("SYS$ACL"),
                                    QStringLiteral("SYS$GRANTEE_RIGHTS"),
                                    QStringLiteral("SYS$GRANTEE_RELATION"),
                                    QStringLiteral("SYS$ICON"),
                                    QStringLiteral("SYS$VIEWER"),
                                    QStringLiteral("SYS$LOCAL"),
                                    QStringLiteral("SYS$OCR"),
                                    QStringLiteral("SYS$NOTF"),
                                    QStringLiteral("SYS$SCHEDULER"),
                                    QStringLiteral("SYS$CERT")};
    return tables;
}

void TDatabaseExport::Run() {
    TServerMaintenance::Prepare(fServer);
    fServer.WriteConsole(QStringLiteral("Exporting database to ") + fDir + QStringLiteral("..."));
    MakeFolders(fDir, true);
    if (ExportAllDataClass()) CopyDDLFiles();
    fTransaction = fServer.GetSession()->AcquireTransaction();
    for (const QString& table : SystemTables())
        if (IncludeDataClass(table)) _ExportSysClassData(table);

    TDataClasses& classes = TServerMaintenance::DataClasses(fServer);
    TServerMaintenance::LoadClasses(fServer, false);
    const TRef<IData> dependencies = ReadTable(QStringLiteral("SYS$DEPENDENCY"));
    TList<TRef<IDataClass>> sorted;
    SortClasses(&classes, dependencies.get(), sorted);
    for (int32_t i = 0; i < sorted.Count(); ++i)
        if (IncludeDataClass(sorted[i].get())) ExportDataClass(sorted[i].get());
    WriteTextFile(fDir + QStringLiteral("table.list"), fTableList, true);
}

void TDatabaseExport::CopyDDLFiles() {
    const QString setup = Environment().fAppDir + QStringLiteral("dbinit/");
    for (const QString& name :
         {QStringLiteral("firebird.sql"), QStringLiteral("mysql.sql"), QStringLiteral("oracle.sql")}) {
        if (QFileInfo::exists(setup + name))
            CopyOver(setup + name, fDir + name, true);
        else
            fServer.WriteConsole(setup + name + QStringLiteral(" does not exist; it is not copied."));
    }
}

bool TDatabaseExport::IncludeDataClass(const QString& AName) const {
    return ExportAllDataClass() || fIncludeClasses.contains(AName, Qt::CaseInsensitive);
}

bool TDatabaseExport::IncludeDataClass(IDataClass* ADataClass) const {
    const QString name = ADataClass->GetName();
    if (!ExportAllDataClass()) return IncludeDataClass(name);
    // The system's own classes carry the flag too (their rows are read by statements of their
    // own), yet an import needs their rows to know any class at all.
    if (ADataClass->IsCustomClass() && !name.startsWith(QLatin1String("SYS$"))) return false;
    return name != QLatin1String("SYS$VERSION") && name != QLatin1String("SYS$DSGRANTEE") &&
           !name.startsWith(QLatin1String("LOG$"));
}

bool TDatabaseExport::ExportBaseDataClass(IDataClass* ABaseClass) const {
    return !ExportAllDataClass() && !fIncludeClasses.contains(ABaseClass->GetName(), Qt::CaseInsensitive);
}

TRef<IData> TDatabaseExport::MergeWithAlreadyExportedDataClass(const QString& ATable, IData* AData) {
    const auto found = fExported.constFind(ATable);
    if (found == fExported.constEnd()) {
        fExported.insert(ATable, TRef<IData>(AData));
        return TRef<IData>(AData);
    }
    return found.value()->Append(AData);
}

TRef<IData> TDatabaseExport::ReadTable(const QString& ATable) {
    const TRef<IQuery> query = fTransaction->Query({fServer.GetSystemStorage()}, ATable, QString(), true);
    TRef<IData> rows = IDataArrayHelper::First(query->Select(TStringDynArray{QStringLiteral("*")}));
    if (!rows)
        throw EServerError(QStringLiteral("TYRServer"), QStringLiteral("ExportDB"), 0, esError,
                           QStringLiteral("Reading %s returned no table"), ATable);
    return rows;
}

void TDatabaseExport::ExportTable(const QString& ATable) {
    fTableList += ATable + SLineEnd;
    const TRef<IData> rows = ReadTable(ATable);
    WriteDataFile(TPathHelper::ResolveUnderRoot(fDir, ATable + QStringLiteral(".xml")), rows.get(), true);
}

void TDatabaseExport::_ExportSysClassData(const QString& ATable) {
    fServer.WriteConsole(QStringLiteral("Exporting ") + ATable + QStringLiteral("..."));
    ExportTable(ATable);
}

void TDatabaseExport::SaveDefinition(IDataClass* ADataClass) {
    const QString name = ADataClass->GetName();
    if (name.startsWith(QLatin1String("SYS$"))) return;
    const QString path = TPathHelper::ResolveUnderRoot(fDir, name + QStringLiteral(".def"));
    PrepareOwnerOnlyFile(path);
    ADataClass->GetDefinition()->SaveToFile(path);
}

void TDatabaseExport::ExportDataClass(IDataClass* ADataClass) {
    const QString name = ADataClass->GetName();
    fServer.WriteConsole(QStringLiteral("Exporting ") + name + QStringLiteral("..."));
    fTableList += name + SLineEnd;
    SaveDefinition(ADataClass);
    TRef<IData> rows = ReadTable(name);
    if (!ExportAllDataClass()) rows = MergeWithAlreadyExportedDataClass(name, rows.get());
    WriteDataFile(TPathHelper::ResolveUnderRoot(fDir, name + QStringLiteral(".xml")), rows.get(), true);

    // The version, file and access tables belong to the root of a class line.
    const bool root = !ADataClass->GetBaseClass();
    if (root && ADataClass->IsDocumentClass()) {
        ExportTable(name + QStringLiteral("$V"));
        const QString files = name + QStringLiteral("$F");
        fTableList += files + SLineEnd;
        const TRef<IData> fileRows = ReadTable(files);
        ExportArchive(fileRows.get());
        WriteDataFile(TPathHelper::ResolveUnderRoot(fDir, files + QStringLiteral(".xml")), fileRows.get(),
                      true);
    }
    if (root && ADataClass->IsMonitoredUserAccess()) ExportTable(name + QStringLiteral("$A"));

    for (TRef<IDataClass> base = ADataClass->GetBaseClass(); base && ExportBaseDataClass(base.get());
         base = base->GetBaseClass()) {
        const QString baseName = base->GetName();
        fServer.WriteConsole(QStringLiteral("Exporting ") + name + QStringLiteral(" base class ") + baseName +
                             QStringLiteral("..."));
        fTableList += baseName + SLineEnd;
        SaveDefinition(base.get());
        const TRef<IQuery> query =
            fTransaction->Query({fServer.GetSystemStorage()}, baseName, QString(), true);
        query->Join(name, QString(), QLatin1String(SQueryInnerJoin))
            ->On(baseName + QStringLiteral(".ID"), name + QStringLiteral(".ID"));
        TRef<IData> baseRows =
            IDataArrayHelper::First(query->Select(TStringDynArray{baseName + QStringLiteral(".*")}));
        if (!baseRows) baseRows = TRef<IData>(new TData());
        baseRows = MergeWithAlreadyExportedDataClass(baseName, baseRows.get());
        WriteDataFile(TPathHelper::ResolveUnderRoot(fDir, baseName + QStringLiteral(".xml")), baseRows.get(),
                      true);
    }
}

void TDatabaseExport::ExportArchive(IData* AFiles) {
    try {
        const QString root = ArchiveRoot(fServer.GetConfiguration());
        const TFileDriverFileSystemConfiguration meta(root + QStringLiteral("meta"));
        const QHash<QString, TArchiveTypeInfo> types = ArchiveTypesByID(meta, root);
        QSet<QString> dated;
        const QString archive = fDir + SArchiveFolder;
        for (int32_t r = 0; r < AFiles->GetRecordsCount(); ++r) {
            const QString id = RowArchiveID(AFiles, r);
            if (id.size() != 16) continue;
            try {
                if (!TFileDriver::IsArchiveID(id))
                    RaiseServiceError(QStringLiteral("TYRServer"), QStringLiteral("Archive"),
                                      Format("Invalid archive id \"%s\"", id));
                const QString typeID = id.left(4);
                const auto type = types.constFind(typeID);
                if (type == types.constEnd()) continue;
                const QString typeFolder = WithSlash(TPathHelper::ResolveUnderRoot(archive, type->Name));
                if (!dated.contains(typeID)) {
                    MakeFolders(typeFolder, true);
                    const QString date = typeFolder + QStringLiteral("type.date");
                    PrepareOwnerOnlyFile(date);
                    TIniFile ini(date);
                    ini.WriteString(type->Name, QStringLiteral("ID"), typeID);
                    ini.WriteString(type->Name, QStringLiteral("Name"), type->Name);
                    ini.WriteInteger(type->Name, QStringLiteral("DocumentsPerFolder"),
                                     type->DocumentsPerFolder);
                    dated.insert(typeID);
                }
                const QString folder = id.mid(4, 4) + u'/';
                const QString source = type->Folder + folder + id;
                if (!QFileInfo(source).isFile()) {
                    fServer.WriteConsole(Format(
                        QStringLiteral("%s does not exist in archive. Expected location is %s"), id, source));
                    continue;
                }
                MakeFolders(typeFolder + folder, true);
                CopyOver(source, typeFolder + folder + id, true);
            } catch (const Exception& e) {
                fServer.WriteConsole(Format(QStringLiteral("Error exporting %s: %s"), id, e.Message()));
            }
        }
    } catch (const Exception& e) {
        fServer.WriteConsole(Format(QStringLiteral("Error exporting: %s"), e.Message()));
    }
}

void TYRServer::ExportDB(const QString& ADir, const QStringList& AIncludeClasses) {
    TDatabaseExport(*this, ADir, AIncludeClasses).Run();
}

// ---------------------------------------------------------------------------------------------
// Export of the built-in content

void TYRServer::ExportSystemDBAndArchive() {
    TServerMaintenance::Prepare(*this);
    const TRef<ITransaction> transaction = GetSession()->AcquireTransaction();
    const TStorageArray storages{GetSystemStorage()};
    const QString target = Environment().fAppDir + QStringLiteral("dbinit/");
    MakeFolders(target, false);

    const auto builtIn = [&](const QString& table, const QString& column = QStringLiteral("ID")) {
        TRef<IQuery> query = transaction->Query(storages, table, QString(), true);
        query->Where(column, coLike, SBuiltInPattern);
        return query;
    };
    // The classes of a dependency row, both built-in.
    const auto builtInClass = [&](const QString& column) {
        TRef<IQuery> query = builtIn(QStringLiteral("SYS$CLASS"));
        query->And(QStringLiteral("NAME"), coEqual, QStringLiteral("SYS$DEPENDENCY.") + column,
                   TConditionValue::FlagBit::Field);
        return query;
    };
    const struct {
        QString table;
        std::function<TRef<IQuery>()> query;
    } tables[] = {
        {QStringLiteral("SYS$GRANTEE"), [&] { return builtIn(QStringLiteral("SYS$GRANTEE")); }},
        {QStringLiteral("SYS$GRANTEE_RIGHTS"), [&] { return builtIn(QStringLiteral("SYS$GRANTEE_RIGHTS")); }},
        {QStringLiteral("SYS$GRANTEE_RELATION"),
         [&] { return builtIn(QStringLiteral("SYS$GRANTEE_RELATION"), QStringLiteral("GRANTEE")); }},
        {QStringLiteral("SYS$DATA"), [&] { return builtIn(QStringLiteral("SYS$DATA")); }},
        {QStringLiteral("SYS$DATA$V"),
         [&] { return builtIn(QStringLiteral("SYS$DATA$V"), QStringLiteral("VER")); }},
        {QStringLiteral("SYS$DATA$F"),
         [&] { return builtIn(QStringLiteral("SYS$DATA$F"), QStringLiteral("VER")); }},
        {QStringLiteral("SYS$CLASS"),
         [&] {
             TRef<IQuery> query = builtIn(QStringLiteral("SYS$CLASS"));
             query->And(QStringLiteral("NAME"), coNotEqual, QStringLiteral("SYS$NODE"));
             return query;
         }},
        {QStringLiteral("SYS$DEPENDENCY"),
         [&] {
             TRef<IQuery> query =
                 transaction->Query(storages, QStringLiteral("SYS$DEPENDENCY"), QString(), true);
             const TRef<IQuery> from = builtInClass(QStringLiteral("CLASS_NAME"));
             const TRef<IQuery> to = builtInClass(QStringLiteral("REF_CLASS_NAME"));
             query->WhereExists(from.get())->And()->WhereExists(to.get());
             return query;
         }},
        {QStringLiteral("SYS$CLASS_STORAGE"),
         [&] {
             TRef<IQuery> query = builtIn(QStringLiteral("SYS$CLASS_STORAGE"), QStringLiteral("CLS"));
             query->And(
                 QStringLiteral("STORAGE"), coIn,
                 TVarUtils::StringArrayToVariantArray({QString::fromUtf16(SSystemStorageID),
                                                       QStringLiteral("00000000000000000000000000001000")}));
             return query;
         }},
        {QStringLiteral("SYS$BINARIES"), [&] { return builtIn(QStringLiteral("SYS$BINARIES")); }},
        {QStringLiteral("SYS$APP"),
         [&] {
             TRef<IQuery> query = transaction->Query(storages, QStringLiteral("SYS$APP"), QString(), true);
             const QString zeros(26, u'0');
             bool first = true;
             for (const char* rest : {"1", "3", "4", "5", "6", "7", "80", "9"}) {
                 const QString pattern = zeros + QLatin1String(rest) + u'%';
                 if (first)
                     query->Where(QStringLiteral("ID"), coLike, pattern);
                 else
                     query->Or(QStringLiteral("ID"), coLike, pattern);
                 first = false;
             }
             return query;
         }},
        {QStringLiteral("SYS$ACL"), [&] { return builtIn(QStringLiteral("SYS$ACL")); }},
    };
    QString tableList;
    const auto write = [&](const QString& table, const TRef<IQuery>& query) {
        // The data classes of the list that ship built-in rows exist only where they were made;
        // a system without one is exported without it.
        if (!StorageHasTable(transaction.get(), GetSystemStorage().get(), table)) {
            Log()->LogError(Format(QStringLiteral("Exporting the system: the table %s is left out"), table),
                            QStringLiteral("The system database has no such table."));
            return;
        }
        tableList += table + SLineEnd;
        TRef<IData> rows = IDataArrayHelper::First(query->Select(TStringDynArray{QStringLiteral("*")}));
        if (!rows) rows = TRef<IData>(new TData());
        rows = WithoutColumns(rows.get(), SecretColumns(table));
        WriteDataFile(target + table + QStringLiteral(".xml"), rows.get(), false);
    };
    for (const auto& table : tables)
        write(table.table, table.query());
    for (const char* table : {"SYS$ICON", "SYS$VIEWER", "SYS$LOCAL", "SYS$OCR", "SYS$NOTF", "SYS$SCHEDULER",
                              "SYS$CERT", "COUNTRY", "CURRENCY", "HOLIDAY", "DEPART", "PARTNR"})
        write(QLatin1String(table), builtIn(QLatin1String(table)));
    WriteTextFile(target + QStringLiteral("table.list"), tableList, false);

    const QString root = ArchiveRoot(GetConfiguration());
    const TFileDriverFileSystemConfiguration meta(root + QStringLiteral("meta"));
    const QString source = root + QStringLiteral("SYSTEM/0000/");
    // A system that has never archived a system file has no such folder yet: there is nothing of
    // the archive to ship.
    if (!QFileInfo::exists(source)) {
        fLog->LogOperation(Format(QStringLiteral("The system archive folder %s does not exist yet"), source));
        return;
    }
    if (!QFileInfo(source).isDir())
        throw EFOpenError(Format(QStringLiteral("The system archive folder %s is no folder"), source));
    const QString archive = target + SArchiveFolder + QStringLiteral("SYSTEM/0000/");
    MakeFolders(archive, false);
    QStringList names = QDir(source).entryList({QStringLiteral("00000000*")}, QDir::Files | QDir::NoSymLinks);
    for (const QString& name : names) {
        // Only a name of the archive ids' form becomes a path in the set-up folder.
        if (!TFileDriver::IsArchiveID(name)) {
            fLog->LogError(Format(QStringLiteral("Invalid archive id \"%s\" skipped"), name));
            continue;
        }
        CopyOver(source + name, archive + name, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Archive set-up

TArchiveSetup::TArchiveSetup(TYRServer& AServer, const QString& ADir)
    : fServer(AServer), fDir(FolderOf(ADir)) {}

void TArchiveSetup::Write(const QString& ALine) const {
    fServer.WriteConsole(ALine);
}

bool TArchiveSetup::Run() {
    Write(QStringLiteral("Initializing Archive..."));
    bool withErrors = false;
    try {
        fServer.ReadConfig();
        fRoot = ArchiveRoot(fServer.GetConfiguration());
        MakeFolders(fRoot, false);
        const QString meta = fRoot + QStringLiteral("meta");
        const QString shippedMeta = fDir + SArchiveFolder + QStringLiteral("meta");
        if (!QFileInfo::exists(meta) && QFileInfo(shippedMeta).isFile()) CopyOver(shippedMeta, meta, false);
        TServerMaintenance::Prepare(fServer);
        TServerMaintenance::LoadClasses(fServer, true);
        TDataClasses& classes = TServerMaintenance::DataClasses(fServer);
        for (int32_t i = 0; i < classes.Count(); ++i) {
            const QString file = fDir + classes.Get(i)->GetName() + QStringLiteral("$F.xml");
            if (QFileInfo(file).isFile()) _ImportArchive(LoadDataFile(file).get());
        }
    } catch (const Exception& e) {
        withErrors = true;
        Log()->LogError(e.Message());
    }
    Write(withErrors ? QStringLiteral("Initializing Archive Done (with errors).")
                     : QStringLiteral("Initializing Archive Done."));
    return !withErrors;
}

void TArchiveSetup::_ImportArchive(IData* AFiles) {
    try {
        TFileDriverFileSystemConfiguration config(fRoot + QStringLiteral("meta"));
        const QString archive = QDir::cleanPath(fDir + SArchiveFolder);
        // The files below "archive" by id, and per type id its folder two levels above a file.
        QHash<QString, QString> files, typeFolders;
        QStringList found;
        for (QDirIterator it(archive, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        found.sort();
        QStringList typeIDs;
        for (const QString& path : found) {
            const QString name = QFileInfo(path).fileName();
            if (name.size() != 16) continue;
            if (!TFileDriver::IsArchiveID(name)) {
                Write(Format(QStringLiteral("Error exporting %s: Invalid archive id \"%s\""), path, name));
                continue;
            }
            const QString typeFolder = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
            if (!typeFolder.startsWith(archive + u'/')) continue;
            if (!files.contains(name)) files.insert(name, path);
            const QString typeID = name.left(4);
            if (!typeFolders.contains(typeID)) {
                typeFolders.insert(typeID, typeFolder);
                typeIDs << typeID;
            }
        }
        typeIDs.sort();
        for (const QString& typeID : typeIDs) {
            if (config.GetByID(typeID)) continue;
            const QString typeFolder = typeFolders.value(typeID);
            const QString folderName = QFileInfo(typeFolder).fileName();
            if (const TArchiveType* existing = config.GetByName(folderName)) {
                Write(Format(
                    QStringLiteral("Archive type %s (ID:%s) already exists in the system as %s (ID:%s)"),
                    folderName, typeID, existing->Name, existing->ID));
                for (auto it = files.begin(); it != files.end();)
                    it = it.value().startsWith(typeFolder + u'/') ? files.erase(it) : std::next(it);
                continue;
            }
            TArchiveType* type = config.Add(folderName);
            type->Temporary = false;
            type->DocumentsPerFolder = 16384;
            const QString date = typeFolder + QStringLiteral("/type.date");
            if (QFileInfo(date).isFile()) {
                const TIniFile ini(date);
                type->ID = ini.ReadString(folderName, QStringLiteral("ID"), typeID);
                type->Name = ini.ReadString(folderName, QStringLiteral("Name"), folderName);
                type->DocumentsPerFolder =
                    ini.ReadInteger(folderName, QStringLiteral("DocumentsPerFolder"), 16384);
            }
            config.Save();
        }

        fRoot = ArchiveRoot(fServer.GetConfiguration());
        const QHash<QString, TArchiveTypeInfo> known = ArchiveTypesByID(config, fRoot);
        for (int32_t r = 0; r < AFiles->GetRecordsCount(); ++r) {
            const QString id = RowArchiveID(AFiles, r);
            if (id.size() != 16) continue;
            try {
                if (!TFileDriver::IsArchiveID(id))
                    RaiseServiceError(QStringLiteral("TYRServer"), QStringLiteral("Archive"),
                                      Format("Invalid archive id \"%s\"", id));
                const auto type = known.constFind(id.left(4));
                const auto source = files.constFind(id);
                if (type == known.constEnd() || !typeFolders.contains(id.left(4)) ||
                    source == files.constEnd())
                    continue;
                if (!QFileInfo(source.value()).isFile()) {
                    Write(Format(QStringLiteral("%s does not exist in archive. Expected location is %s"), id,
                                 source.value()));
                    continue;
                }
                const QString folder = type->Folder + id.mid(4, 4) + u'/';
                MakeFolders(folder, false);
                CopyOver(source.value(), folder + id, false);
            } catch (const Exception& e) {
                Write(Format(QStringLiteral("Error exporting %s: %s"), id, e.Message()));
            }
        }
    } catch (const Exception& e) {
        Write(Format(QStringLiteral("Error exporting: %s"), e.Message()));
    }
}

bool TYRServer::InitArchive(const QString& ADir) {
    return TArchiveSetup(*this, ADir).Run();
}
