// One file driver instance of a file storage: either a file driver library bound by its five
// exports, or the built-in folder archive.
#include "server/storage/Server.Storage.FileDriver.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Log.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileDriverIntf;

namespace {

// Passed as the class name in the EServerErrors raised here, so errors of both driver kinds carry
// the same origin.
const QString SFileDriverClass = QStringLiteral("TFileDriver");

// The storage's own settings, which no other thread reads meanwhile.
const char16_t* Units(const QString& text) {
    // The pointer leads into the string's own buffer and holds only while that string lives
    // unchanged. The constructor therefore passes members, not its parameters.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Pads with zeros but never cuts: Hex(26, 4) gives "001A", while a value needing more digits keeps
// them all. Upper case matters, because IsArchiveID refuses "001a".
QString Hex(int64_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

QString ErrnoText(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

QByteArray NativePath(const QString& APath) {
    return QFile::encodeName(APath);
}

// An open descriptor closed when the scope ends; Close reports the error of an explicit close.
class TDescriptor {
public:
    // A negative handle means nothing is open, which is also what a failed open() returns, so the
    // result can be wrapped before it is tested.
    explicit TDescriptor(int AHandle = -1) : fHandle(AHandle) {}
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() {
        if (fHandle >= 0) ::close(fHandle);
    }
    int Get() const { return fHandle; }
    // The handle is set to -1 before the close result is known, so the destructor can't close the
    // same number again after it may have been given to another file.
    bool Close() { return ::close(std::exchange(fHandle, -1)) == 0; }

private:
    int fHandle;
};

// The whole of ASize bytes, however the writes split them.
bool WriteAll(int AHandle, const char* AData, ssize_t ASize) {
    // A short write moves the pointer on and tries the rest: of 65536 bytes with 40000 taken, the
    // next round writes the remaining 25536.
    while (ASize > 0) {
        const ssize_t n = ::write(AHandle, AData, size_t(ASize));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, yet callers turn errno into the error text, so
            // a full disk is reported in its place.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        AData += n;
        ASize -= n;
    }
    return true;
}

// Reading access is enough for fsync, so this serves both files and folders; AFlags tells which is
// expected.
bool SyncPath(const QString& APath, int AFlags) {
    const TDescriptor handle(::open(NativePath(APath).constData(), AFlags | O_CLOEXEC));
    return handle.Get() >= 0 && ::fsync(handle.Get()) == 0;
}

// Syncing a folder makes the names in it durable, which syncing a file's contents alone doesn't
// do. O_DIRECTORY makes the open fail when the path is something else.
bool SyncFolder(const QString& AFolder) {
    return SyncPath(AFolder, O_RDONLY | O_DIRECTORY);
}

// Copies ASource to ATarget (made new, owner-only) and syncs it; errno tells why when it fails.
bool CopySynced(const QString& ASource, const QString& ATarget) {
    const TDescriptor source(::open(NativePath(ASource).constData(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    // O_EXCL refuses a target that already exists, so a file left under the same name is never
    // overwritten or mixed with the new bytes.
    TDescriptor target(::open(NativePath(ATarget).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (target.Get() < 0) return false;
    constexpr size_t SBuffer = 1 << 16;
    const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(SBuffer);
    for (;;) {
        const ssize_t n = ::read(source.Get(), buffer.get(), SBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(target.Get(), buffer.get(), n)) return false;
    }
    // The close is tested too, since some file systems report a failed write only there. An error
    // return above leaves the closing to the destructor.
    return ::fsync(target.Get()) == 0 && target.Close();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Archive types

void TArchiveType::Assign(TPersistent* source) {
    // The ID is copied along with the settings, so the copy stands for the same archive type and
    // not for a new one. Any other source class is left to the base.
    if (auto* other = dynamic_cast<TArchiveType*>(source)) {
        ID = other->ID;
        Name = other->Name;
        Path = other->Path;
        Temporary = other->Temporary;
        DocumentsPerFolder = other->DocumentsPerFolder;
        return;
    }
    TYRCollectionItem::Assign(source);
}

TFileDriverFileSystemConfiguration::TFileDriverFileSystemConfiguration(const QString& AConfigurationPath)
    : fArchiveTypes(std::make_unique<TArchiveTypes>(this)), fConfigurationPath(AConfigurationPath) {
    if (QFileInfo::exists(fConfigurationPath)) LoadFromFile(fConfigurationPath, soJSON);
}

TArchiveType* TFileDriverFileSystemConfiguration::Add(const QString& AName) {
    // Starts at the count and climbs past ids in use. With types "0000" and "0002" the count is 2,
    // which GetByID finds as "0002", so the new type gets "0003"; the gap at 1 stays unused.
    int32_t candidate = fArchiveTypes->Count();
    while (GetByID(QString::number(candidate)))
        ++candidate;
    TArchiveType* type = fArchiveTypes->Add();
    type->ID = QString::number(candidate).rightJustified(4, u'0');
    type->Name = AName;
    type->Path = AName;
    return type;
}

// Ids are compared as numbers, so "7" finds "0007", which Add relies on when it probes with
// unpadded numbers. Text that is no number finds nothing.
TArchiveType* TFileDriverFileSystemConfiguration::GetByID(const QString& AID) const {
    bool ok = false;
    const int32_t wanted = AID.toInt(&ok);
    if (!ok) return nullptr;
    for (TArchiveType* type : *fArchiveTypes) {
        bool typeOk = false;
        // toInt returns 0 for text it can't read, so without typeOk a type with a malformed ID
        // would answer to id 0.
        if (type->ID.toInt(&typeOk) == wanted && typeOk) return type;
    }
    return nullptr;
}

TArchiveType* TFileDriverFileSystemConfiguration::GetByName(const QString& AName) const {
    for (TArchiveType* type : *fArchiveTypes)
        if (SameTextAZ(type->Name, AName)) return type;
    return nullptr;
}

void TFileDriverFileSystemConfiguration::Save() {
    SaveToFile(fConfigurationPath, soJSON | soPrettyJSON);
}

// ---------------------------------------------------------------------------------------------
// Id generator

TFileDriver::TIDGenerator::TIDGenerator(const QString& AArchiveDirectory, const TArchiveType& AArchiveType)
    : fArchiveType(AArchiveType), fPath(AArchiveDirectory + QStringLiteral("working.data")),
      fWorkingData(std::make_unique<TIniFile>(fPath)) {}

// Only ever raises the counter. For type "0003", the id "00030002000000FF" is read as folder 2,
// file 255; ids of other types and malformed ones are ignored.
void TFileDriver::TIDGenerator::MovePast(const QString& AArchiveID) {
    if (!IsArchiveID(AArchiveID) || AArchiveID.left(4) != fArchiveType.ID) return;
    bool ok = false;
    const int32_t usedDir = AArchiveID.mid(4, 4).toInt(&ok, 16);
    const int32_t usedID = ok ? AArchiveID.mid(8, 8).toInt(&ok, 16) : 0;
    // A file number above 7FFFFFFF doesn't fit the signed counter; the conversion fails and the
    // counter stays as it is.
    if (!ok) return;
    // Takes the same mutex as Lock(), which isn't recursive, so a caller already holding Lock()
    // would block itself here.
    const std::lock_guard guard(fSync);
    const QString section = fArchiveType.Name;
    const int32_t dir = fWorkingData->ReadInteger(section, QStringLiteral("DIR"), 0);
    const int32_t id = fWorkingData->ReadInteger(section, QStringLiteral("ID"), -1);
    // The folder number decides first, the file number only within the same folder. A counter at
    // folder 3, file 0 is already past folder 2, file 255.
    if (dir > usedDir || (dir == usedDir && id >= usedID)) return;
    Log()->LogOperation(QStringLiteral("The id counter of archive type %s (%s) stood below the id %s in use; "
                                     "it goes on after that id"),
                      fArchiveType.Name, fPath, AArchiveID);
    // The used number itself is stored, since GetNextID adds one before handing out: after file 9
    // is noted, the next id ends in 0000000A.
    fWorkingData->WriteInteger(section, QStringLiteral("DIR"), usedDir);
    fWorkingData->WriteInteger(section, QStringLiteral("ID"), usedID);
}

// Defined here because the header only declares TIniFile, and the unique_ptr needs the complete
// type to delete it.
TFileDriver::TIDGenerator::~TIDGenerator() = default;

// Doesn't lock by itself: the caller must hold Lock() across the call, or two threads could read
// the same counter and get the same id.
QString TFileDriver::TIDGenerator::GetNextID() {
    const QString section = fArchiveType.Name;
    int32_t dir = fWorkingData->ReadInteger(section, QStringLiteral("DIR"), 0);
    int32_t id = fWorkingData->ReadInteger(section, QStringLiteral("ID"), -1) + 1;
    // The limit itself is still a valid number. With 16384, file 16384 stays in the folder and the
    // next one becomes file 0 of the following folder.
    if (id > fArchiveType.DocumentsPerFolder) {
        id = 0;
        ++dir;
    }
    // Type "0000" never uses folder "0000".
    if (dir == 0 && fArchiveType.ID == QStringLiteral("0000")) dir = 1;
    // Written before the id is returned, so an id whose store later fails is skipped and not given
    // out a second time. The very first id of type "0000" is "0000000100000000".
    fWorkingData->WriteInteger(section, QStringLiteral("DIR"), dir);
    fWorkingData->WriteInteger(section, QStringLiteral("ID"), id);
    return fArchiveType.ID + Hex(dir, 4) + Hex(id, 8);
}

// ---------------------------------------------------------------------------------------------
// TFileDriver

TFileDriver::TLibrary::~TLibrary() {
    if (Handle) dlclose(Handle);
}

TFileDriver::TFileDriver(const QString& ALibPath, const QString& AStorageName, const QString& AHost,
                         const QString& AUser, const QString& APassword, int32_t ALicenseCount,
                         const QString& AConfig)
    : fName(AStorageName), fHost(AHost), fUser(AUser), fPassword(APassword), fConfig(AConfig) {
    // The two kinds part here. The folder archive sets Generator and leaves DriverHandle null; a
    // library does the opposite, and the other methods choose their branch by Generator.
    if (ALibPath.isEmpty()) {
        OpenArchive(AStorageName, AHost);
        return;
    }
    LoadLibrary(ALibPath);
    DriverCreateParameters.AllocMemory = DriverAllocMem;
    DriverCreateParameters.ReallocMemory = DriverReallocMem;
    DriverCreateParameters.FreeMemory = DriverFreeMem;
    // The library gets pointers into the members below, which therefore must not be changed while
    // the instance exists.
    DriverCreateParameters.Name = Units(fName);
    DriverCreateParameters.Host = Units(fHost);
    DriverCreateParameters.User = Units(fUser);
    DriverCreateParameters.Password = Units(fPassword);
    DriverCreateParameters.LicenseCount = ALicenseCount;
    DriverCreateParameters.Config = Units(fConfig);
    // Cleared before the call, so a library that fills in nothing leaves the driver invalid.
    Info.Valid = 0;
    Info.Flags = 0;
    Info.Error = nullptr;
    DriverHandle = DriverCreate(Units(fName), &DriverCreateParameters, &Info);
}

TFileDriver::~TFileDriver() {
    // Runs before the members are destroyed, so the library's code is still loaded while it frees
    // its instance.
    if (DriverHandle) DriverFree(std::exchange(DriverHandle, nullptr));
}

void TFileDriver::LoadLibrary(const QString& ALibPath) {
    const auto missing = [](const char* name) {
        return EServerError(SFileDriverClass, QStringLiteral("FileStorage.LoadDriver"), 0, esCritical,
                            QStringLiteral("File storage driver is missing %s method!"), QLatin1String(name));
    };
    // RTLD_NOW resolves the library's symbols at load, so one with unresolved functions fails here
    // and not in the middle of a later call. RTLD_LOCAL keeps its symbols from being used by other
    // libraries.
    LibHandle.Handle =
        dlopen(QFile::encodeName(ALibPath + QStringLiteral(".so")).constData(), RTLD_NOW | RTLD_LOCAL);
    // A library that can't be loaded at all is reported like one without its first export.
    if (!LibHandle.Handle) throw missing("CreateDriver");
    // Exports are matched by name alone; nothing checks their signatures against the slot types.
    // When one is missing, the throw leaves the constructor and TLibrary unloads the library.
    const auto bind = [&](const char* name, auto& slot) {
        void* symbol = dlsym(LibHandle.Handle, name);
        if (!symbol) throw missing(name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    bind("CreateDriver", DriverCreate);
    bind("FreeDriver", DriverFree);
    bind("FileArchive", DriverArchive);
    bind("FileRetrieve", DriverRetrieve);
    bind("FileDelete", DriverDelete);
}

void TFileDriver::OpenArchive(const QString& AStorageName, const QString& AHost) {
    Info.Valid = 0;
    Info.Flags = DRIVER_FLAG_POOL_CONNECTIONS;
    Info.Error = nullptr;
    // An absolute host is kept, a relative one is placed below the program folder: "docs" under
    // /srv/app becomes /srv/app/docs/. Later paths are built by plain joining, so the trailing
    // slash is needed.
    QString root = QDir::cleanPath(QDir(Environment().fAppDir).absoluteFilePath(AHost));
    if (!root.endsWith(u'/')) root += u'/';
    Log()->LogInfo(QStringLiteral("Loading built-in file storage driver for %s: %s"), AStorageName, root);

    fArchiveRoot = root;
    // Must be read before the configuration is saved below, which creates the file and would hide
    // that it was missing.
    fMetaMadeAtOpen = !QFileInfo::exists(root + QStringLiteral("meta"));
    if (!QDir().mkpath(root))
        Fail(QStringLiteral("FileStorage.LoadDriver"),
             Format(QStringLiteral("Cannot create the archive folder %s"), root));
    Configuration = std::make_unique<TFileDriverFileSystemConfiguration>(root + QStringLiteral("meta"));
    fArchiveType = Configuration->GetByName(AStorageName);
    const bool typeAdded = !fArchiveType;
    // ResolveUnderRoot is called only for its check. It comes before Add and Save, so a name it
    // refuses never reaches the meta file.
    if (typeAdded) {
        // A new type's folder is named after it and must stay inside the archive.
        TPathHelper::ResolveUnderRoot(root, AStorageName);
        Log()->LogOperation(QStringLiteral("Archive type %s does not exist. Adding Archive type %s ..."),
                            AStorageName, AStorageName);
        fArchiveType = Configuration->Add(AStorageName);
        Configuration->Save();
    }
    const QString& path = fArchiveType->Path;
    // An absolute path from the meta file may lie outside the root; a relative one has to resolve
    // below it.
    fArchiveDirectory =
        QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : TPathHelper::ResolveUnderRoot(root, path);
    if (!fArchiveDirectory.endsWith(u'/')) fArchiveDirectory += u'/';
    // A type whose folder is not there yet is new, or lost its files and its id counter; the rows
    // tell which before the first write (MadeAtOpen).
    fFolderMadeAtOpen = !QFileInfo(fArchiveDirectory).isDir();
    if (!QDir().mkpath(fArchiveDirectory))
        Fail(QStringLiteral("FileStorage.LoadDriver"),
             Format(QStringLiteral("Cannot create the archive folder %s"), fArchiveDirectory));
    // The generator keeps a reference to the type, which the configuration owns, so the
    // configuration must not be replaced while the generator is in use.
    Generator = std::make_unique<TIDGenerator>(fArchiveDirectory, *fArchiveType);
    RemoveIncoming();
    // Needs the generator and runs before the driver reports itself valid, so no id is handed out
    // before the counter has been compared with the files.
    MoveCounterPastFiles();
    Info.Valid = 1;
}

void TFileDriver::RefuseWrites(const QString& AReason) {
    const std::lock_guard guard(fRefusalSync);
    // The first reason is kept and logged once. Nothing in this class clears it, so a refusal
    // lasts as long as this instance.
    if (!fRefusal.isEmpty()) return;
    fRefusal = AReason;
    Log()->LogError(QStringLiteral("Document writes to the archive are refused"), AReason);
}

void TFileDriver::RefuseLostArchive(const QString& AReason) {
    RefuseWrites(AReason);
    // What this open made goes again, unless it already holds files of this run.
    if (fStoredSinceOpen) return;
    // Each part is removed only if this open made it; an older meta file also describes other
    // types, and an older folder may hold their documents.
    if (fMetaMadeAtOpen) QFile::remove(fArchiveRoot + QStringLiteral("meta"));
    if (fFolderMadeAtOpen) QDir(fArchiveDirectory).removeRecursively();
}

// The test and the insertion share one lock, so of two threads asking for the same class only one
// gets true. Names differing only in case count as one class.
bool TFileDriver::TakeRowCheck(const QString& AClassName) {
    const std::lock_guard guard(fRefusalSync);
    if (fRowsChecked.contains(AClassName.toUpper())) return false;
    fRowsChecked.insert(AClassName.toUpper());
    return true;
}

void TFileDriver::ForgetRowCheck(const QString& AClassName) {
    const std::lock_guard guard(fRefusalSync);
    fRowsChecked.remove(AClassName.toUpper());
}

void TFileDriver::NoteUsedID(const QString& AArchiveID) {
    // A library numbers its files itself, so without a generator there is nothing to move.
    if (Generator) Generator->MovePast(AArchiveID);
}

void TFileDriver::CheckWritable(const QString& AMethod) {
    QString refusal;
    {
        // The reason is copied and the lock released, because RefuseWrites below takes the same
        // non-recursive mutex.
        const std::lock_guard guard(fRefusalSync);
        refusal = fRefusal;
    }
    if (refusal.isEmpty()) {
        // Checked at every write: a folder removed while the server runs must not be made anew.
        if (!QFileInfo(fArchiveRoot + QStringLiteral("meta")).isFile())
            refusal = Format(QStringLiteral("The archive folder %s is missing or has lost its meta file"),
                             fArchiveRoot);
        else if (!QFileInfo(fArchiveDirectory).isDir())
            refusal = Format(QStringLiteral("The archive folder %s is missing"), fArchiveDirectory);
        // A loss found here becomes a lasting refusal, so later writes fail without looking at the
        // folders again.
        if (!refusal.isEmpty()) RefuseWrites(refusal);
    }
    if (!refusal.isEmpty())
        Fail(AMethod, refusal + QStringLiteral("; document writes are refused until it is restored"));
}

namespace {

// Whether this is the process's first open of the incoming folder. Later opens are further drivers
// of the same archive (another storage over it, a reload of the storages), whose writes may be
// staged there at that moment.
bool FirstOpenOf(const QString& AIncoming) {
    // Kept for the whole process and never emptied, so closing a driver and opening it again
    // doesn't count as a first open.
    static std::mutex sync;
    static QSet<QString> opened;
    const std::lock_guard lock(sync);
    if (opened.contains(AIncoming)) return false;
    opened.insert(AIncoming);
    return true;
}

} // namespace

void TFileDriver::RemoveIncoming() const {
    QDir incoming(IncomingDirectory());
    // FirstOpenOf comes first on purpose: the path is noted even if the folder doesn't exist yet.
    // Otherwise a second driver would count as the first and delete what this one is staging.
    if (!FirstOpenOf(incoming.absolutePath()) || !incoming.exists()) return;
    // Files of writes that a crash or a full disk ended; none of them was ever answered.
    for (const QString& name : incoming.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!incoming.remove(name))
            Log()->LogError(QStringLiteral("Cannot remove the stale archive file"), incoming.filePath(name));
}

void TFileDriver::MoveCounterPastFiles() {
    // The highest numbered folder and its highest file: a counter file that was lost or is older
    // than the files must not hand their ids out again.
    const QRegularExpression folderName(QStringLiteral("^[0-9A-F]{4}$"));
    QStringList folders = QDir(fArchiveDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    folders.removeIf([&](const QString& name) { return !folderName.match(name).hasMatch(); });
    // Names of fixed width in upper-case hexadecimal sort in number order: "0009" comes before
    // "000A", and that before "0010".
    std::sort(folders.begin(), folders.end());
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        QStringList files = QDir(fArchiveDirectory + *folder)
                                .entryList({fArchiveType->ID + *folder + QStringLiteral("*")}, QDir::Files);
        // QDir matches name patterns without regard to case and at any length, so names that
        // aren't exact ids are dropped before the highest is picked.
        files.removeIf([](const QString& name) { return !IsArchiveID(name); });
        // An empty folder tells nothing about used numbers, so the search goes on with the next
        // lower one.
        if (files.isEmpty()) continue;
        std::sort(files.begin(), files.end());
        Generator->MovePast(files.back());
        return;
    }
}

QString TFileDriver::Error() {
    return DriverText(Info.Error);
}

QString TFileDriver::Kind() const {
    return InlineText(Info.Kind, MAX_KIND_LEN);
}

void TFileDriver::Fail(const QString& AMethod, const QString& AText) const {
    throw EServerError(SFileDriverClass, AMethod, 0, esError, AText);
}

void TFileDriver::FailLibrary(const QString& AMethod, const char16_t* AError) const {
    Fail(AMethod, QStringLiteral("File Storage Archive error: ") + InlineText(AError, FILE_DRIVER_ERROR_LEN));
}

// Accepts "0001000A0000001F" but not "000A000100000001", whose type part has a letter, nor
// lower-case digits. No slash or dot can pass, so an id can't lead a path out of its folder.
bool TFileDriver::IsArchiveID(const QString& AID) {
    if (AID.size() != 16) return false;
    for (qsizetype i = 0; i < AID.size(); ++i) {
        const char16_t c = AID[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && (i < 4 || c < u'A' || c > u'F')) return false;
    }
    return true;
}

void TFileDriver::CheckID(const QString& AID) const {
    if (!IsArchiveID(AID))
        throw EServerError(SFileDriverClass, QStringLiteral("FileDriver.CheckID"), 0, esError,
                           QStringLiteral("Invalid archive id \"%s\""), AID);
}

QString TFileDriver::GetFolderFromID(const QString& AID) const {
    // The check comes before the cutting, so the parts are known to be there. For
    // "0001000A0000001F" the folder is "000A/".
    CheckID(AID);
    return fArchiveDirectory + AID.mid(4, 4) + u'/';
}

QString TFileDriver::GetPathFromID(const QString& AID) const {
    return GetFolderFromID(AID) + AID;
}

void TFileDriver::FileArchive(const QString& AFilePath, QString& AArchiveID) {
    const QString method = QStringLiteral("FileDriver.FileArchive");
    if (!Generator) {
        // Zeroed buffers read as empty text if the library fails without filling them in.
        char16_t id[FILE_DRIVER_ID_LEN] = {};
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverArchive(DriverHandle, TDriverText(AFilePath), id, error))
            FailLibrary(method, error);
        AArchiveID = InlineText(id, FILE_DRIVER_ID_LEN);
        return;
    }
    // Comes before an id is drawn, so a refused write uses up no number.
    CheckWritable(method);
    QString id, path;
    {
        // The lock covers only the choice of the id. Storing happens outside it, so a large copy
        // doesn't hold up other writers, and the guard releases it when GetNextID raises.
        Generator->Lock();
        const TScopeGuard unlock([this] { Generator->UnLock(); });
        // The counter may still point at a number whose file exists; such ids are passed over,
        // never overwritten.
        do {
            id = Generator->GetNextID();
            path = GetPathFromID(id);
        } while (QFileInfo::exists(path));
    }
    StoreDurably(AFilePath, id, path);
    fStoredSinceOpen = true;
    // Set only after the file is in place, so a caller whose call raised keeps its old value.
    AArchiveID = id;
}

void TFileDriver::StoreDurably(const QString& AFilePath, const QString& AID, const QString& ATarget) {
    const QString method = QStringLiteral("FileDriver.FileArchive");
    const QString incoming = IncomingDirectory();
    const QString folder = GetFolderFromID(AID);
    // Named by the id, which is unique within the archive type, so parallel writes don't meet in
    // the incoming folder.
    const QString staged = incoming + AID;
    // Takes the error as a value, because the unlink may change errno before the message is built.
    // It always ends by raising.
    const auto fail = [&](int AError) {
        ::unlink(NativePath(staged).constData());
        Fail(method, Format(QStringLiteral("Cannot move %s to %s: %s"), AFilePath, ATarget, ErrnoText(AError)));
    };
    const auto makeFolder = [&](const QString& AFolder) {
        if (QFileInfo(AFolder).isDir()) return;
        // EEXIST is no failure: another writer may have made the folder between the test and this
        // call.
        if (::mkdir(NativePath(AFolder).constData(), 0777) != 0 && errno != EEXIST) fail(errno);
        // The new folder's entry is durable only when its parent is synced.
        if (!SyncFolder(fArchiveDirectory)) fail(errno);
    };
    makeFolder(incoming);
    makeFolder(folder);
    // A file on the archive's own file system is renamed; another one is copied. Either way its
    // bytes are on the disk before it takes its place, so a row never names a short file.
    bool moved = ::rename(NativePath(AFilePath).constData(), NativePath(staged).constData()) == 0;
    // EXDEV means the source lies on another file system, where rename can't work; only then is
    // the file copied. Any other error ends the write.
    if (!moved && errno != EXDEV) fail(errno);
    if (moved ? !SyncPath(staged, O_RDONLY) : !CopySynced(AFilePath, staged)) {
        // errno is saved before the rename back can overwrite it. That rename returns the caller's
        // file to its old path, so this failure doesn't cost the caller its source; a copied
        // source was never touched.
        const int error = errno;
        if (moved) ::rename(NativePath(staged).constData(), NativePath(AFilePath).constData());
        fail(error);
    }
    if (::rename(NativePath(staged).constData(), NativePath(ATarget).constData()) != 0) fail(errno);
    if (!SyncFolder(folder)) {
        const int error = errno;
        ::unlink(NativePath(ATarget).constData());
        fail(error);
    }
    // A copied source goes last, once its copy is in place and synced. If it can't be removed, the
    // write still counts as done.
    if (!moved) QFile::remove(AFilePath);
}

void TFileDriver::FileRetrieve(const QString& AArchiveID, QString& AFilePath) {
    const QString method = QStringLiteral("FileDriver.FileRetrieve");
    QString archived;
    if (!Generator) {
        char16_t path[FILE_DRIVER_PATH_LEN] = {};
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverRetrieve(DriverHandle, TDriverText(AArchiveID), path, error))
            FailLibrary(method, error);
        archived = InlineText(path, FILE_DRIVER_PATH_LEN);
        // The library's path is handed on as it is, with no test that a file is there; the test
        // below applies when a copy is wanted or the archive is built in.
        if (AFilePath.isEmpty()) {
            AFilePath = archived;
            return;
        }
    } else {
        archived = GetPathFromID(AArchiveID);
    }
    if (!QFileInfo(archived).isFile())
        Fail(method, Format(QStringLiteral("Document with archive id %s does not exist"), AArchiveID));
    // AFilePath is both input and output: a caller reusing the variable must clear it first, or
    // the path from an earlier call is taken as a copy target.
    if (AFilePath.isEmpty()) {
        AFilePath = archived;
        return;
    }
    if (!QFile::copy(archived, AFilePath))
        Fail(method, Format(QStringLiteral("Cannot copy %s to %s"), archived, AFilePath));
}

void TFileDriver::FileDelete(const QString& AArchiveID) {
    Remove(AArchiveID, false);
}

void TFileDriver::FileDiscard(const QString& AArchiveID) {
    Remove(AArchiveID, true);
}

void TFileDriver::Remove(const QString& AArchiveID, bool AAnyType) {
    // A library has a single delete call, so AAnyType makes no difference to it.
    if (!Generator) {
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverDelete(DriverHandle, TDriverText(AArchiveID), error))
            FailLibrary(QStringLiteral("FileDriver.FileDelete"), error);
        return;
    }
    // Built before the type is looked at, so a malformed id raises even where nothing would be
    // deleted.
    const QString path = GetPathFromID(AArchiveID);
    // Archived files of other types stay for good, once a row has named them.
    if (!AAnyType && !fArchiveType->Temporary) return;
    // A file that is already gone counts as deleted, so repeating the call does no harm.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        Fail(QStringLiteral("FileDriver.FileDelete"), Format(QStringLiteral("Cannot delete %s"), path));
}
