// Viewer records: records of SYS$VIEWER naming, for a file type, the viewer plug-in library that
// shows such files, and the host side of loading that library and asking it for a viewer. (The
// file-view control of the document views is a different class.)
//
// A record's library is one of its own document files ending in ".so", loaded only when the file
// "<library>.sig" beside it holds an Ed25519 signature of the library's bytes by a publisher key of
// the installation's system settings; otherwise "viewers/" + LIB + ".so" of the program folder.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The viewer a library makes, and the window it is made in: both belong to the plug-ins and the
// views; the host only hands them on.
class IFileViewer;
class QWidget;

// The export every viewer library offers: makes a viewer for the file type (null-terminated
// UTF-16) inside the parent; leaves the place empty when it makes none.
extern "C" {
using TCreateViewerFunction = void (*)(IFileViewer** AViewer, const char16_t* AFileType, QWidget* AParent);
}

class TFileViewers;

class TFileViewRecord : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TFileViewRecord)
public:
    TFileViewRecord(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    // The export is forgotten and the library released.
    ~TFileViewRecord() override;
    TRef<TRecord> CreateRecord() override;

    // TYP: an extension with or without leading dots, or "*" for every other type.
    QString GetFileType() const { return V2Str(ValueAt(Pos("TYP"))); }
    void SetFileType(const QString& AType) { SetValueByName(QStringLiteral("TYP"), AType); }
    // LIB: the library's base name in the program folder's "viewers".
    QString GetLibrary_() const { return V2Str(ValueAt(Pos("LIB"))); }
    void SetLibrary_(const QString& AName) { SetValueByName(QStringLiteral("LIB"), AName); }
    // FILELIMIT in KiB; below 1 means no limit.
    int64_t GetSizeLimitForAutoLoad() const { return V2Int64(ValueAt(Pos("FILELIMIT")), 0); }
    void SetSizeLimitForAutoLoad(int64_t ALimit) {
        SetValueByName(QStringLiteral("FILELIMIT"), TVariant(ALimit));
    }

    // Loads the library once and resolves CreateViewer: a signed attached library (the last of
    // several), else the program folder's. Raises "Failed to load viewer library %s!" for an
    // attached library that is not signed by a publisher or does not load, "Viewer library %s.dll or
    // %s.x64.dll) does not exists!" when the program folder's does not load, and the loader's text
    // when the library lacks CreateViewer (the library is released again).
    void LoadViewer();
    bool Loaded() const { return fLibraryHandle && fCreateViewer; }
    bool IsValid() const { return fCreateViewer != nullptr; }
    // A new viewer from the library (loaded first when needed); none when the library makes none.
    IFileViewer* CreateViewer(QWidget* AParent);

private:
    TFileViewers* Viewers() const;
    // The file loaded when "<file>.sig" verifies against one of the keys; none otherwise.
    void* LoadSigned(const QString& APath, const QList<QByteArray>& AKeys);
    void* fLibraryHandle = nullptr;
    TCreateViewerFunction fCreateViewer = nullptr;
};

class TFileViewers : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TFileViewers)
public:
    // The local copies of a viewer record's top-level document files, in list order, each fetched
    // (and checked against its stored hash) first.
    using TAttachedFiles = std::function<QStringList(TFileViewRecord* ARecord)>;

    // The set of the session's SYS$VIEWER class, which must exist; every field sent on update. The
    // publisher keys are the system settings'.
    explicit TFileViewers(TSession* ASession);
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TFileViewRecord* Get(int32_t AIndex) const { return TRecords::Get<TFileViewRecord>(AIndex); }
    // The first record whose TYP is the type (both without leading dots, ignoring case); else, for
    // a type that is not empty, the first "*" record; else none.
    TFileViewRecord* GetByFileType(const QString& AFileType) const;

    // The keys whose signatures make an attached library loadable: DER public keys (Ed25519).
    const QList<QByteArray>& PublisherKeys() const { return fPublisherKeys; }
    void SetPublisherKeys(const QList<QByteArray>& AKeys) { fPublisherKeys = AKeys; }
    const TAttachedFiles& AttachedFiles() const { return fAttachedFiles; }
    void SetAttachedFiles(TAttachedFiles AFiles) { fAttachedFiles = std::move(AFiles); }
    // The folder whose "viewers" holds the libraries named by LIB (the program folder).
    const QString& ProgramDir() const { return fProgramDir; }
    void SetProgramDir(const QString& ADir) { fProgramDir = ADir; }

    // "Viewers/PublisherKeys" of the settings file: Base64 DER public keys, a comma list.
    static QList<QByteArray> ReadPublisherKeys(const QString& ASettingsFile);
    // The keys of the installation's system settings ("Quorvane/Installation.ini" in the system
    // configuration folders, never the user's own); none when none are configured.
    static QList<QByteArray> SystemPublisherKeys();
    // True when the signature is an Ed25519 signature of the bytes by one of the keys.
    static bool VerifySignature(const QByteArray& AData, const QByteArray& ASignature,
                                const QList<QByteArray>& AKeys);

private:
    QList<QByteArray> fPublisherKeys;
    TAttachedFiles fAttachedFiles;
    QString fProgramDir;
};
