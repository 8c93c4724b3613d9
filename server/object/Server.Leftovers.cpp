// What a server that ended without its stop (killed, crashed, its machine gone) leaves on disk.
#include "server/object/Server.Leftovers.h"

#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.DocumentService.h"
#include "server/services/Server.StorageService.Schema.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.FileDriver.h"
#include "server/storage/Server.Storage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TLeftover {
    QString Path;
    QString ArchiveID; // empty for an upload
};

// The folders whose shared lock this process holds, by path: open until the process ends, so that
// the system lets go of them even when it is killed.
std::mutex gHeldSync;
QHash<QString, int> gHeld;

QByteArray NativePath(const QString& APath) {
    return QFile::encodeName(APath);
}

QString ErrnoText(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

int LockRetried(int AHandle, int AOperation) {
    int result;
    do {
        result = ::flock(AHandle, AOperation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Locks the folder for the rest of the process (under gHeldSync). True when the lock is exclusive
// (no other server uses the folder; Share turns it into the shared one once the folder is
// cleared); false when the process held it already, another server holds it or it cannot be had.
bool TakeFolder(const QString& AFolder, const char* AWhat) {
    if (gHeld.contains(AFolder)) return false;
    const int handle = ::open(NativePath(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        const QString reason = ErrnoText(errno);
        Log()->LogError(Format(QStringLiteral("Cannot open the %s %s to look for leftover files"),
                               QLatin1String(AWhat), AFolder),
                        reason);
        return false;
    }
    if (LockRetried(handle, LOCK_EX | LOCK_NB) == 0) {
        gHeld.insert(AFolder, handle);
        return true;
    }
    // Another server clears it now or serves from it: this one shares it, and leaves its files be.
    if (errno != EWOULDBLOCK || LockRetried(handle, LOCK_SH) != 0) {
        const QString reason = ErrnoText(errno);
        Log()->LogError(Format(QStringLiteral("Cannot lock the %s %s"), QLatin1String(AWhat), AFolder),
                        reason);
        ::close(handle);
        return false;
    }
    gHeld.insert(AFolder, handle);
    Log()->LogOperation(QStringLiteral("The %s %s is in use by another server: its leftover files stay"),
                        QLatin1String(AWhat), AFolder);
    return false;
}

void Share(const QString& AFolder) {
    LockRetried(gHeld.value(AFolder), LOCK_SH);
}

bool Before(const timespec& ATime, const timespec& AStart) {
    return ATime.tv_sec < AStart.tv_sec || (ATime.tv_sec == AStart.tv_sec && ATime.tv_nsec < AStart.tv_nsec);
}

// A plain file (no link) whose content and name were both last changed before the start: a
// rename into place, a copy or a change of its times after the start keeps it.
bool PlainFileBefore(const QString& APath, const timespec& AStart) {
    struct stat info {};
    return ::lstat(NativePath(APath).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           Before(info.st_mtim, AStart) && Before(info.st_ctim, AStart);
}

QStringList EntriesOf(const QString& AFolder, QDir::Filters AFilters, const QStringList& ANames = {}) {
    return QDir(AFolder).entryList(ANames, AFilters | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::vector<TLeftover> UploadsBefore(const QString& AFolder, const timespec& AStart) {
    std::vector<TLeftover> uploads;
    for (const QString& name : EntriesOf(AFolder, QDir::Files | QDir::System, {QStringLiteral("*.~tmp")}))
        if (PlainFileBefore(AFolder + name, AStart)) uploads.push_back({AFolder + name, QString()});
    return uploads;
}

// The files of the type's numbered folders named by an id of the type and of that folder.
void AddArchiveFilesBefore(const QString& AFolder, const QString& ATypeID, const timespec& AStart,
                           std::vector<TLeftover>& AFiles) {
    static const QRegularExpression numbered(QStringLiteral("^[0-9A-F]{4}$"));
    for (const QString& folder : EntriesOf(AFolder, QDir::Dirs)) {
        if (!numbered.match(folder).hasMatch()) continue;
        const QString path = AFolder + folder + u'/';
        for (const QString& name : EntriesOf(path, QDir::Files | QDir::System))
            if (TFileDriver::IsArchiveID(name) && name.startsWith(ATypeID) && name.mid(4, 4) == folder &&
                PlainFileBefore(path + name, AStart))
                AFiles.push_back({path + name, name});
    }
}

// The built-in archive of the storage's file side, if it has one.
TFileDriver* BuiltInArchive(IStorage* AStorage, TRef<IFileDriver>& AHold) {
    auto* files = dynamic_cast<TFileStorage*>(AStorage->GetFileStorage().get());
    if (!files || !files->Loaded()) return nullptr;
    AHold = files->FileDriver();
    auto* driver = dynamic_cast<TFileDriver*>(AHold.get());
    return driver && driver->ArchiveType() ? driver : nullptr;
}

// The archive ids that the committed file rows of every storage holding document classes name.
// Each such storage's file tables (those of every document class that it has, attached or left
// behind by a detach) are read in one statement. Raises when a storage cannot be read.
QSet<QString> NamedArchiveIDs(IDataClasses* AClasses, IServerSession* ARoot) {
    QStringList tables;
    QHash<QString, TRef<IStorage>> storages;
    for (int32_t i = 0; i < AClasses->Count(); ++i) {
        const TRef<IDataClass> dataClass = AClasses->Get(i);
        if (!dataClass || !dataClass->IsDocumentClass()) continue;
        const QString table = TDocumentService::DocumentTableBase(dataClass.get()) + QStringLiteral("$F");
        if (!tables.contains(table, Qt::CaseInsensitive)) tables.append(table);
        for (const TRef<IStorages>& list : {dataClass->GetWorkingStorages(), dataClass->GetArchiveStorages()})
            for (const TRef<IStorage>& storage : list ? list->ToArray() : TStorageArray{})
                storages.insert(storage->GetName().toUpper(), storage);
    }
    QSet<QString> named;
    const TRef<ITransaction> transaction = ARoot->AcquireTransaction();
    for (const TRef<IStorage>& storage : std::as_const(storages)) {
        QStringList selects;
        for (const QString& table : std::as_const(tables)) {
            if (!IsIdentifier(table))
                throw Exception(Format(QStringLiteral("The file table name %s cannot be read"), table));
            if (!StorageHasTable(transaction.get(), storage.get(), table)) continue;
            selects << QStringLiteral("select ARCHID from %1 where ARCHID is not null").arg(table);
        }
        if (selects.isEmpty()) continue;
        const TRef<IData> rows = transaction->ExecuteSQL({storage}, selects.join(QStringLiteral(" union ")),
                                                         std::vector<TParameterRec>{});
        if (!rows)
            throw Exception(Format(QStringLiteral("The storage %s gave no rows for its file tables"),
                                   storage->GetName()));
        for (int32_t r = 0; r < rows->GetRecordsCount(); ++r)
            named.insert(V2Str(rows->GetValue(r, 0)).trimmed());
    }
    return named;
}

// Removes the files whose archive id no row names (uploads have none), each one logged, and logs
// how many went.
void RemoveUnnamed(const std::vector<TLeftover>& AFiles, const QSet<QString>& ANamed, const char* ASummary) {
    int32_t removed = 0;
    for (const TLeftover& file : AFiles) {
        if (!file.ArchiveID.isEmpty() && ANamed.contains(file.ArchiveID)) continue;
        if (::unlink(NativePath(file.Path).constData()) != 0) {
            const int error = errno;
            if (error != ENOENT)
                Log()->LogError(QStringLiteral("Cannot remove the leftover file ") + file.Path,
                                ErrnoText(error));
            continue;
        }
        ++removed;
        if (file.ArchiveID.isEmpty())
            Log()->LogOperation(QStringLiteral("Removed the leftover upload %s"), file.Path);
        else
            Log()->LogOperation(QStringLiteral("Removed the archive file %s, which no committed row names"),
                                file.Path);
    }
    if (removed > 0) Log()->LogOperation(QString::fromLatin1(ASummary), removed);
}

} // namespace

namespace Leftovers {

timespec StartMoment() {
    // The coarse clock is the one the kernel stamps files with: a file written after this moment
    // never carries an earlier time.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

void RemoveAtStart(IServerStorages* AStorages, IDataClasses* AClasses, IServerSession* ARoot,
                   const timespec& AStart) {
    const std::lock_guard guard(gHeldSync);
    const QString temp = Environment().fTempDir;
    if (!temp.isEmpty() && QDir(temp).exists() && TakeFolder(temp, "temporary folder")) {
        RemoveUnnamed(UploadsBefore(temp, AStart), {}, "Removed %d leftover uploads");
        Share(temp);
    }

    QStringList cleared;
    std::vector<TLeftover> files;
    for (const TRef<IStorage>& storage : AStorages ? AStorages->ToArray() : TStorageArray{}) {
        TRef<IFileDriver> hold;
        TFileDriver* archive = nullptr;
        try {
            archive = BuiltInArchive(storage.get(), hold);
        } catch (const std::exception&) {
            // No driver loaded: its archive is not this start's to look at.
        }
        if (!archive || !TakeFolder(archive->ArchiveDirectory(), "archive folder")) continue;
        cleared << archive->ArchiveDirectory();
        AddArchiveFilesBefore(archive->ArchiveDirectory(), archive->ArchiveType()->ID, AStart, files);
    }
    const TScopeGuard share([&] {
        for (const QString& folder : std::as_const(cleared))
            Share(folder);
    });
    if (files.empty()) return;
    QSet<QString> named;
    try {
        named = NamedArchiveIDs(AClasses, ARoot);
    } catch (const std::exception& e) {
        Log()->LogError(QStringLiteral("Cannot read the archive ids that the file rows name; the archive's "
                                       "leftover files stay"),
                        RequestErrorText(e));
        return;
    }
    RemoveUnnamed(files, named, "Removed %d archive files that no committed row names");
}

} // namespace Leftovers
