// One file driver instance of a file storage: either a file driver library bound by its five
// exports, or the built-in folder archive. The folder archive keeps one folder per archive type
// below its root, a JSON file "meta" describing the types, and per type a counter file
// "working.data"; a file lies in a numbered folder under its 16-character archive id: the type's
// four decimal digits, the folder number in four and the file number in eight upper-case
// hexadecimal digits.
#pragma once

#include "Common/Common.Classes.h"
#include "server/Server.Storage.FileDriver.Interface.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TIniFile;

class IFileDriver : public virtual IUnknown {
public:
    // Moves (built-in) or hands (library) the file into the archive; AArchiveID receives its id.
    virtual void FileArchive(const QString& AFilePath, QString& AArchiveID) = 0;
    // With an empty AFilePath, AFilePath receives the archived file's own path; otherwise the file
    // is copied there (an existing target is never overwritten).
    virtual void FileRetrieve(const QString& AArchiveID, QString& AFilePath) = 0;
    // The built-in archive deletes only files of temporary archive types.
    virtual void FileDelete(const QString& AArchiveID) = 0;
    // Takes back a content that no committed row ever named (its write was rolled back): the
    // built-in archive deletes it whatever its type.
    virtual void FileDiscard(const QString& AArchiveID) = 0;
    virtual bool PoolConnections() = 0;
    virtual bool Valid() = 0;
    virtual QString Error() = 0;
};

// One archive type of the folder archive.
class TArchiveType : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TArchiveType)
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(QString Path MEMBER Path)
    Q_PROPERTY(bool Temporary MEMBER Temporary)
    Q_PROPERTY(qint32 DocumentsPerFolder MEMBER DocumentsPerFolder)
public:
    explicit TArchiveType(TCollection* collection) : TYRCollectionItem(collection) {}
    void Assign(TPersistent* source) override;

    // Four decimal digits, the first four characters of the type's archive ids.
    QString ID;
    QString Name;
    // The type's folder, below the archive root unless absolute.
    QString Path;
    // Files of the type may be deleted.
    bool Temporary = false;
    // The highest file number inside one numbered folder.
    int32_t DocumentsPerFolder = 16384;
};

class TArchiveTypes : public TYRCollection<TArchiveType> {
public:
    using TYRCollection::TYRCollection;
};

// The archive's "meta" file: its archive types.
class TFileDriverFileSystemConfiguration : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TFileDriverFileSystemConfiguration)
    Q_PROPERTY(TArchiveTypes* ArchiveTypes READ ArchiveTypes)
public:
    // Reads the file when it exists (none: no types); a damaged file raises the serializer's
    // error and is left as it is.
    explicit TFileDriverFileSystemConfiguration(const QString& AConfigurationPath);

    TArchiveTypes* ArchiveTypes() const { return fArchiveTypes.get(); }
    // A new type named AName, in the folder of that name, with the next free id.
    TArchiveType* Add(const QString& AName);
    TArchiveType* Get(int32_t AIndex) const { return fArchiveTypes->Get(AIndex); }
    TArchiveType* GetByID(const QString& AID) const;
    // Ignoring the case of A to Z.
    TArchiveType* GetByName(const QString& AName) const;
    void Save();

private:
    std::unique_ptr<TArchiveTypes> fArchiveTypes;
    QString fConfigurationPath;
};

class TFileDriver : public TInterfacedObject, public virtual IFileDriver {
    Q_GADGET
    QV_OBJECT(TFileDriver)
public:
    using TFileDriverFileSystemConfiguration = ::TFileDriverFileSystemConfiguration;

    // The id counter of one archive type, kept in the type folder's "working.data".
    class TIDGenerator {
    public:
        TIDGenerator(const QString& AArchiveDirectory, const TArchiveType& AArchiveType);
        ~TIDGenerator();
        // The next id; the counter is written back at once, and raises when it cannot be kept.
        QString GetNextID();
        // Moves the counter past AArchiveID, an id of the type that is already in use.
        void MovePast(const QString& AArchiveID);
        void Lock() { fSync.lock(); }
        void UnLock() { fSync.unlock(); }

    private:
        const TArchiveType& fArchiveType;
        QString fPath;
        std::mutex fSync;
        std::unique_ptr<TIniFile> fWorkingData;
    };

    // ALibPath empty: the built-in folder archive with its root at AHost (a relative host lies
    // below the program folder). Otherwise the library's path without ".so"; a library or export
    // that is missing raises EServerError "FileStorage.LoadDriver".
    TFileDriver(const QString& ALibPath, const QString& AStorageName, const QString& AHost,
                const QString& AUser, const QString& APassword, int32_t ALicenseCount,
                const QString& AConfig);
    ~TFileDriver() override;

    void FileArchive(const QString& AFilePath, QString& AArchiveID) override;
    void FileRetrieve(const QString& AArchiveID, QString& AFilePath) override;
    void FileDelete(const QString& AArchiveID) override;
    void FileDiscard(const QString& AArchiveID) override;
    bool PoolConnections() override { return (Info.Flags & DriverIntf::DRIVER_FLAG_POOL_CONNECTIONS) != 0; }
    bool Valid() override { return Info.Valid != 0; }
    QString Error() override;
    QString Kind() const;

    // The numbered folder and the path of an id of the archive type. An id that is not four
    // decimal, four and eight upper-case hexadecimal digits raises before any path is built.
    QString GetFolderFromID(const QString& AID) const;
    QString GetPathFromID(const QString& AID) const;
    static bool IsArchiveID(const QString& AID);

    TArchiveType* ArchiveType() const { return fArchiveType; }
    const QString& ArchiveDirectory() const { return fArchiveDirectory; }
    // The archive's root folder (the built-in archive), with a trailing slash.
    const QString& ArchiveRoot() const { return fArchiveRoot; }
    // The folder below the type's folder where files are written before they are renamed into
    // place: on the same file system, cleared at every open.
    QString IncomingDirectory() const { return fArchiveDirectory + QStringLiteral(".incoming/"); }
    // The built-in archive made its "meta" file or the type's folder at this open (a new archive
    // or type, or one that was lost) and has stored nothing since; rows that name ids of the type
    // then mean it was lost. Once this open has stored a file, rows may name this run's own ids
    // (another class on the same file table), which are no sign of a loss.
    bool MadeAtOpen() const { return (fMetaMadeAtOpen || fFolderMadeAtOpen) && !fStoredSinceOpen; }
    // Document writes fail with AReason from now on; reads go on.
    void RefuseWrites(const QString& AReason);
    // The archive made at this open turned out to be a lost one: writes are refused, and what
    // this open made ("meta", the type's empty folder) goes again, so that the next start finds
    // the loss as well.
    void RefuseLostArchive(const QString& AReason);
    // The highest id of the type that the rows name: the counter moves past it.
    void NoteUsedID(const QString& AArchiveID);
    // True once per class name and open: the class's rows are still to be checked against the
    // archive. ForgetRowCheck asks for the check again (it could not be made).
    bool TakeRowCheck(const QString& AClassName);
    void ForgetRowCheck(const QString& AClassName);

private:
    struct TLibrary {
        void* Handle = nullptr;
        ~TLibrary();
    };

    // FileDelete and FileDiscard: the built-in archive keeps a file of a lasting type unless told
    // to remove it whatever its type.
    void Remove(const QString& AArchiveID, bool AAnyType);

    std::unique_ptr<TIDGenerator> Generator;
    std::unique_ptr<TFileDriverFileSystemConfiguration> Configuration;
    TArchiveType* fArchiveType = nullptr; // owned by the configuration
    QString fArchiveDirectory;
    QString fArchiveRoot;
    bool fMetaMadeAtOpen = false;
    bool fFolderMadeAtOpen = false;
    std::atomic<bool> fStoredSinceOpen{false};
    std::mutex fRefusalSync;
    QString fRefusal;
    QSet<QString> fRowsChecked;
    // Unloaded last, after the instance is freed; also when the constructor fails.
    TLibrary LibHandle;
    FileDriverIntf::TFileDriverHandle DriverHandle = nullptr;
    alignas(8) FileDriverIntf::TFileDriverInfo Info{};
    alignas(8) FileDriverIntf::TFileDriverCreateParameters DriverCreateParameters{};
    // What the create parameters point at.
    QString fName, fHost, fUser, fPassword, fConfig;
    QString fBuiltInError;

    FileDriverIntf::TCreateFileDriverFunc DriverCreate = nullptr;
    FileDriverIntf::TFreeFileDriverFunc DriverFree = nullptr;
    FileDriverIntf::TFileArchiveFunc DriverArchive = nullptr;
    FileDriverIntf::TFileRetrieveFunc DriverRetrieve = nullptr;
    FileDriverIntf::TFileDeleteFunc DriverDelete = nullptr;

    void LoadLibrary(const QString& ALibPath);
    void OpenArchive(const QString& AStorageName, const QString& AHost);
    void CheckID(const QString& AID) const;
    // Raises when writes are refused or the archive's root, "meta" file or type folder is gone.
    void CheckWritable(const QString& AMethod);
    void RemoveIncoming() const;
    void MoveCounterPastFiles();
    // AFilePath durably at ATarget: written (or renamed) into the incoming folder, synced,
    // renamed into place and the folder synced.
    void StoreDurably(const QString& AFilePath, const QString& AID, const QString& ATarget);
    [[noreturn]] void Fail(const QString& AMethod, const QString& AText) const;
    [[noreturn]] void FailLibrary(const QString& AMethod, const char16_t* AError) const;
};
