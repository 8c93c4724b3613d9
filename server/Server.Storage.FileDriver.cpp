/*
 * Stores, fetches and deletes document files under 16-character ids, either by passing calls to a
 * loaded driver library or in a built-in folder archive. The constructor chooses: a library path
 * binds the five exports and creates an instance, an empty one opens the archive under the host
 * path. From then on a non-null Generator marks the built-in case, and the file operations branch
 * on it. The built-in side looks up its archive type in a JSON list, adding it if new, and draws
 * ids from counters kept beside the documents. Failures from both sides are raised as
 * EServerError.
 */
#include "Server.Storage.FileDriver.h"

#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.IniFile.h"
#include "Common.Log.h"
#include "Common.Serialization.h"
#include "Common.Utils.h"
#include "Server.Interfaces.h"
#include "Server.Storage.DataDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace FileDriverIntf;

namespace {

const QString SFileDriverClass = QStringLiteral("TFileDriver");

// The pointer leads into the string's own storage, so the string must outlive its use and stay
// unchanged meanwhile.
const char16_t* Units(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Pads but never cuts: 255 with 4 digits gives "00FF", while 65536 gives the five digits "10000",
// which makes an archive id too long for IsArchiveID.
QString Hex(int64_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Archive types

void TArchiveType::Assign(TPersistent* source) {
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
    // With no file yet the list stays empty, and OpenArchive then adds the first type.
    if (QFileInfo::exists(fConfigurationPath)) LoadFromFile(fConfigurationPath, soJSON);
}

// Starts at the count and moves up past numbers in use: with types "0000" and "0002" it tries 2,
// finds it taken and gives "0003". The new type lives in memory until Save is called.
TArchiveType* TFileDriverFileSystemConfiguration::Add(const QString& AName) {
    int32_t candidate = fArchiveTypes->Count();
    while (GetByID(QString::number(candidate)))
        ++candidate;
    TArchiveType* type = fArchiveTypes->Add();
    type->ID = QString::number(candidate).rightJustified(4, u'0');
    type->Name = AName;
    type->Path = AName;
    return type;
}

// Compares as decimal numbers, so "7" finds "0007"; text that is no number finds nothing.
TArchiveType* TFileDriverFileSystemConfiguration::GetByID(const QString& AID) const {
    bool ok = false;
    const int32_t wanted = AID.toInt(&ok);
    if (!ok) return nullptr;
    for (TArchiveType* type : *fArchiveTypes) {
        bool typeOk = false;
        // A failed toInt returns 0, so without typeOk a type with an unreadable ID would match a
        // search for 0.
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
    : fArchiveType(AArchiveType),
      fWorkingData(std::make_unique<TIniFile>(AArchiveDirectory + QStringLiteral("working.data"))) {}

TFileDriver::TIDGenerator::~TIDGenerator() = default;

// Reads, advances and writes back the counters, so the caller must hold the lock. The first id of
// type "0003" is "0003", folder "0000" and number "00000000" joined together.
QString TFileDriver::TIDGenerator::GetNextID() {
    const QString section = fArchiveType.Name;
    int32_t dir = fWorkingData->ReadInteger(section, QStringLiteral("DIR"), 0);
    int32_t id = fWorkingData->ReadInteger(section, QStringLiteral("ID"), -1) + 1;
    // With DocumentsPerFolder 9 and a stored ID of 9, the next number 10 is over the limit, so
    // counting goes on at 0 in the next folder.
    if (id > fArchiveType.DocumentsPerFolder) {
        id = 0;
        ++dir;
    }
    // Type "0000" never uses folder "0000".
    if (dir == 0 && fArchiveType.ID == QStringLiteral("0000")) dir = 1;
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
    if (ALibPath.isEmpty()) {
        OpenArchive(AStorageName, AHost);
        return;
    }
    LoadLibrary(ALibPath);
    DriverCreateParameters.AllocMemory = DriverAllocMem;
    DriverCreateParameters.ReallocMemory = DriverReallocMem;
    DriverCreateParameters.FreeMemory = DriverFreeMem;
    // These point into the object's own copies, not the constructor's arguments, so the library
    // can read them for as long as the instance lives. Don't reassign those members.
    DriverCreateParameters.Name = Units(fName);
    DriverCreateParameters.Host = Units(fHost);
    DriverCreateParameters.User = Units(fUser);
    DriverCreateParameters.Password = Units(fPassword);
    DriverCreateParameters.LicenseCount = ALicenseCount;
    DriverCreateParameters.Config = Units(fConfig);
    // Cleared first, so a library that leaves these fields untouched reads as invalid and without
    // an error text.
    Info.Valid = 0;
    Info.Flags = 0;
    Info.Error = nullptr;
    // A null handle does not raise here; each file operation tests for it and fails then.
    DriverHandle = DriverCreate(Units(fName), &DriverCreateParameters, &Info);
}

TFileDriver::~TFileDriver() {
    // The instance must be freed while the library is still loaded; this body runs before the
    // members, and with them the library handle, are destroyed.
    if (DriverHandle) DriverFree(std::exchange(DriverHandle, nullptr));
}

void TFileDriver::LoadLibrary(const QString& ALibPath) {
    const auto missing = [](const char* name) {
        return EServerError(SFileDriverClass, QStringLiteral("FileStorage.LoadDriver"), 0, esCritical,
                            QStringLiteral("File storage driver is missing %s method!"), QLatin1String(name));
    };
    // RTLD_NOW makes unresolved functions fail here instead of in a later call. RTLD_LOCAL keeps
    // this library's exports apart from those of other drivers, which carry the same names.
    LibHandle.Handle =
        dlopen(QFile::encodeName(ALibPath + QStringLiteral(".so")).constData(), RTLD_NOW | RTLD_LOCAL);
    // A library that does not open is reported with the same text as one lacking CreateDriver.
    if (!LibHandle.Handle) throw missing("CreateDriver");
    const auto bind = [&](const char* name, auto& slot) {
        void* symbol = dlsym(LibHandle.Handle, name);
        if (!symbol) throw missing(name);
        // The address takes the slot's own type without a check of the signature, so the slot's
        // declaration must match the export exactly.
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
    // A relative host is taken from the application folder: "archive" under "/srv/app" becomes
    // "/srv/app/archive/". cleanPath drops a trailing slash, and the paths below are built by
    // plain joining, so it is put back.
    QString root = QDir::cleanPath(QDir(Environment().fAppDir).absoluteFilePath(AHost));
    if (!root.endsWith(u'/')) root += u'/';
    Log()->LogInfo(QStringLiteral("Loading built-in file storage driver for %s: %s"), AStorageName, root);

    if (!QDir().mkpath(root))
        Fail(QStringLiteral("FileStorage.LoadDriver"),
             Format(QStringLiteral("Cannot create the archive folder %s"), root));
    Configuration = std::make_unique<TFileDriverFileSystemConfiguration>(root + QStringLiteral("meta"));
    fArchiveType = Configuration->GetByName(AStorageName);
    if (!fArchiveType) {
        // A new type's folder is named after it and must stay inside the archive.
        TPathHelper::ResolveUnderRoot(root, AStorageName);
        Log()->LogOperation(QStringLiteral("Archive type %s does not exist. Adding Archive type %s ..."),
                            AStorageName, AStorageName);
        // Saved at once because the type's ID becomes the first four characters of its archive ids
        // and must be the same at the next start.
        fArchiveType = Configuration->Add(AStorageName);
        Configuration->Save();
    }
    // An absolute path in the type list may place the documents outside the root; a relative one
    // is resolved under it.
    const QString& path = fArchiveType->Path;
    fArchiveDirectory =
        QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : TPathHelper::ResolveUnderRoot(root, path);
    if (!fArchiveDirectory.endsWith(u'/')) fArchiveDirectory += u'/';
    if (!QDir().mkpath(fArchiveDirectory))
        Fail(QStringLiteral("FileStorage.LoadDriver"),
             Format(QStringLiteral("Cannot create the archive folder %s"), fArchiveDirectory));
    // Needs the directory with its closing slash, since the counter file's name is simply
    // appended. Valid is set last, once every step has succeeded.
    Generator = std::make_unique<TIDGenerator>(fArchiveDirectory, *fArchiveType);
    Info.Valid = 1;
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

// The callers pass a zeroed buffer, so with a null handle the message is the prefix alone.
void TFileDriver::FailLibrary(const QString& AMethod, const char16_t* AError) const {
    Fail(AMethod, QStringLiteral("File Storage Archive error: ") + InlineText(AError, FILE_DRIVER_ERROR_LEN));
}

// Four decimal digits for the type, then twelve digits or upper-case A to F: "0003000A000000FF"
// passes, the same id in lower case does not. No slash or dot can thus reach the paths built from
// an id.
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

// Characters 5 to 8 name the folder: "0003000A000000FF" lies in "000A/", under its whole id as the
// file name.
QString TFileDriver::GetFolderFromID(const QString& AID) const {
    CheckID(AID);
    return fArchiveDirectory + AID.mid(4, 4) + u'/';
}

QString TFileDriver::GetPathFromID(const QString& AID) const {
    return GetFolderFromID(AID) + AID;
}

void TFileDriver::FileArchive(const QString& AFilePath, QString& AArchiveID) {
    const QString method = QStringLiteral("FileDriver.FileArchive");
    if (!Generator) {
        char16_t id[FILE_DRIVER_ID_LEN] = {};
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverArchive(DriverHandle, Units(AFilePath), id, error))
            FailLibrary(method, error);
        AArchiveID = InlineText(id, FILE_DRIVER_ID_LEN);
        return;
    }
    QString id, path;
    {
        // The lock covers the choice of the id alone; the counters are already advanced when it is
        // released, so the move can run outside it.
        Generator->Lock();
        try {
            // Passes over ids whose file is already there, as happens when the counter file is
            // lost and counting starts again at 0.
            do {
                id = Generator->GetNextID();
                path = GetPathFromID(id);
            } while (QFileInfo::exists(path));
        } catch (...) {
            Generator->UnLock();
            throw;
        }
        Generator->UnLock();
    }
    // The source file is gone after success. If the move fails, the drawn number stays used up and
    // leaves a gap.
    if (!QDir().mkpath(GetFolderFromID(id)) || !QFile::rename(AFilePath, path))
        Fail(method, Format(QStringLiteral("Cannot move %s to %s"), AFilePath, path));
    AArchiveID = id;
}

// An empty AFilePath receives the path of the stored file itself, without a copy, so writing to it
// would change the archived document. A given path receives a copy.
void TFileDriver::FileRetrieve(const QString& AArchiveID, QString& AFilePath) {
    const QString method = QStringLiteral("FileDriver.FileRetrieve");
    QString archived;
    if (!Generator) {
        char16_t path[FILE_DRIVER_PATH_LEN] = {};
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverRetrieve(DriverHandle, Units(AArchiveID), path, error))
            FailLibrary(method, error);
        archived = InlineText(path, FILE_DRIVER_PATH_LEN);
        if (AFilePath.isEmpty()) {
            AFilePath = archived;
            return;
        }
    } else {
        archived = GetPathFromID(AArchiveID);
    }
    if (!QFileInfo(archived).isFile())
        Fail(method, Format(QStringLiteral("Document with archive id %s does not exist"), AArchiveID));
    if (AFilePath.isEmpty()) {
        AFilePath = archived;
        return;
    }
    // QFile::copy does not overwrite, so an existing target file makes this fail.
    if (!QFile::copy(archived, AFilePath))
        Fail(method, Format(QStringLiteral("Cannot copy %s to %s"), archived, AFilePath));
}

void TFileDriver::FileDelete(const QString& AArchiveID) {
    if (!Generator) {
        char16_t error[FILE_DRIVER_ERROR_LEN] = {};
        if (!DriverHandle || !DriverDelete(DriverHandle, Units(AArchiveID), error))
            FailLibrary(QStringLiteral("FileDriver.FileDelete"), error);
        return;
    }
    // Worked out before the type is looked at, so a malformed id raises even where nothing would
    // be deleted.
    const QString path = GetPathFromID(AArchiveID);
    // Archived files of other types stay for good.
    if (!fArchiveType->Temporary) return;
    // A file that is already gone counts as deleted.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        Fail(QStringLiteral("FileDriver.FileDelete"), Format(QStringLiteral("Cannot delete %s"), path));
}
