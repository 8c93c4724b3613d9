// Viewer records: records of SYS$VIEWER naming, for a file type, the viewer plug-in library that
// shows such files, and the host side of loading that library and asking it for a viewer.
#include "Client/model/Client.FileViewers.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace {
// Finds the viewer record for a file type, loads the plug-in library it names and asks that
// library for a viewer. CreateViewer calls LoadViewer, which first tries the record's attached
// libraries through LoadSigned and turns to the program folder only when none is attached. The
// publisher keys, the program folder and the source of attached files come from the owning
// TFileViewers, with defaults for a record outside such a list. The record owns the library handle
// until it is destroyed. The session opens the list on first use and drops it in
// ClearDocumentLists.
const QString SViewerClassName = QStringLiteral("SYS$VIEWER");
const QString SFailedToLoad = QStringLiteral("Failed to load viewer library %s!");
const QString SDoesNotExist = QStringLiteral("Viewer library %s.dll or %s.x64.dll) does not exists!");
// Compared with the end of the path, case included: "pdf.so" is a library, while its signature
// "pdf.so.sig" is passed over.
const QString SLibrarySuffix = QStringLiteral(".so");
const QString SSignatureSuffix = QStringLiteral(".sig");

TDataClass* ViewerClass(TSession* ASession) {
    TDataClass* found = ASession->GetDataClasses()->ClassByName(SViewerClassName);
    if (!found) throw EAssertionFailed(QStringLiteral("The data class SYS$VIEWER does not exist."));
    return found;
}

// Lets ".pdf" and "pdf" compare as equal. Only dots at the front go: "..tar.gz" becomes "tar.gz",
// and a text of dots alone becomes empty.
QString WithoutLeadingDots(const QString& AType) {
    qsizetype at = 0;
    while (at < AType.size() && AType[at] == u'.')
        ++at;
    return AType.mid(at);
}

// The local copies of the record's document files as its file list holds them.
QStringList DocumentFileCopies(TFileViewRecord* ARecord) {
    QStringList paths;
    TDocumentFiles* files = ARecord->Files();
    // A record without a file list gives an empty result, and an entry without a local path is
    // left out.
    for (int32_t i = 0; files && i < files->Count(); ++i)
        if (const QString path = files->Get(i)->Path(); !path.isEmpty()) paths << path;
    return paths;
}

// These deleters let unique_ptr free the OpenSSL objects on every way out of the key loop, the
// continue branches included.
struct TPKeyFree {
    void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
struct TMDContextFree {
    void operator()(EVP_MD_CTX* AContext) const { EVP_MD_CTX_free(AContext); }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// TFileViewRecord

TFileViewRecord::TFileViewRecord(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}

TFileViewRecord::~TFileViewRecord() {
    // The pointer leads into the library's code, which may be unmapped by the close. For the same
    // reason a viewer made by the library must be gone before its record.
    fCreateViewer = nullptr;
    if (fLibraryHandle) ::dlclose(fLibraryHandle);
}

TRef<TRecord> TFileViewRecord::CreateRecord() {
    return TRef<TRecord>(new TFileViewRecord(fClientSession, fDataClass, nullptr));
}

TFileViewers* TFileViewRecord::Viewers() const {
    // None for a record without a list or in a list of another type; LoadViewer then uses the
    // system keys, the application folder and the record's own files.
    return dynamic_cast<TFileViewers*>(Records());
}

void* TFileViewRecord::LoadSigned(const QString& APath, const QList<QByteArray>& AKeys) {
    QFile library(APath);
    QFile signature(APath + SSignatureSuffix);
    // A missing or unreadable library or signature gives the same null as a signature that does
    // not verify; LoadViewer raises one error for them all.
    if (!library.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = library.readAll();
    if (!TFileViewers::VerifySignature(bytes, signature.readAll(), AKeys)) return nullptr;
    // The bytes loaded are the bytes verified: they go into a file of a new private folder, under a
    // name of its own (so that the loader takes it for no library it has already loaded), which is
    // removed again once mapped.
    QDir().mkpath(Environment().fTempDir);
    // mkdtemp replaces the six X characters in place, so the name must be a writable byte array;
    // afterwards it holds the real folder name. The temporary folder's path has to end in a
    // separator, as none is added here.
    QByteArray folder = QFile::encodeName(Environment().fTempDir + QStringLiteral("viewer-XXXXXX"));
    if (!::mkdtemp(folder.data())) return nullptr;
    const QByteArray copy = folder + QByteArrayLiteral("/") + QFile::encodeName(QFileInfo(APath).fileName());
    void* handle = nullptr;
    // O_EXCL fails rather than reuse an existing file. Mode 0500 leaves the owner read and execute
    // rights; this descriptor can still write, because the mode counts only for later opens.
    const int file = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0500);
    if (file >= 0) {
        qsizetype written = 0;
        // write may take less than it is offered: 10000 bytes could go as 4096, 4096 and 1808. An
        // error or a zero result stops the loop with the count short.
        while (written < bytes.size()) {
            const ssize_t put = ::write(file, bytes.constData() + written, size_t(bytes.size() - written));
            if (put <= 0) break;
            written += put;
        }
        ::close(file);
        // A short copy is not loaded. RTLD_NOW makes an unresolved symbol fail here instead of
        // during a viewer's call, and RTLD_LOCAL keeps one plug-in's CreateViewer from being
        // picked up by libraries loaded later.
        if (written == bytes.size()) handle = ::dlopen(copy.constData(), RTLD_NOW | RTLD_LOCAL);
        ::unlink(copy.constData());
    }
    ::rmdir(folder.constData());
    return handle;
}

void TFileViewRecord::LoadViewer() {
    if (Loaded()) return;
    TFileViewers* viewers = Viewers();
    if (!fLibraryHandle) {
        // A function set on the list takes precedence, as it can fetch the files first; otherwise
        // only copies already known locally are used.
        const QStringList files =
            viewers && viewers->AttachedFiles() ? viewers->AttachedFiles()(this) : DocumentFileCopies(this);
        const QList<QByteArray> keys =
            viewers ? viewers->PublisherKeys() : TFileViewers::SystemPublisherKeys();
        for (const QString& path : files) {
            if (!path.endsWith(SLibrarySuffix)) continue;
            void* handle = LoadSigned(path, keys);
            // One attached library that fails ends the call; the program folder is no substitute
            // for it.
            if (!handle) throw Exception(Format(SFailedToLoad, path));
            // The earlier library is closed only once its successor has loaded, so the last one in
            // the list remains.
            if (fLibraryHandle) ::dlclose(fLibraryHandle);
            fLibraryHandle = handle;
        }
    }
    if (!fLibraryHandle) {
        // The folder must end in a separator: "/opt/app/" gives "/opt/app/viewers", while
        // "/opt/app" would give "/opt/appviewers".
        const QString programDir = viewers ? viewers->ProgramDir() : Environment().fAppDir;
        // LIB comes with the record: it names a library inside "viewers" and nothing outside it.
        const QString base =
            TPathHelper::ResolveUnderRoot(programDir + QStringLiteral("viewers"), GetLibrary_());
        fLibraryHandle =
            ::dlopen(QFile::encodeName(base + SLibrarySuffix).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!fLibraryHandle) throw Exception(Format(SDoesNotExist, base, base));
    }
    ::dlerror();
    // The dlerror call before this clears any older error, so the text read below belongs to this
    // lookup.
    fCreateViewer = reinterpret_cast<TCreateViewerFunction>(::dlsym(fLibraryHandle, "CreateViewer"));
    if (!fCreateViewer) {
        const char* error = ::dlerror();
        // The text is copied before dlclose, which may overwrite the loader's buffer.
        const QString text = error ? QString::fromLocal8Bit(error) : QStringLiteral("CreateViewer not found");
        ::dlclose(fLibraryHandle);
        // With the handle cleared, the destructor does not close it a second time and the next
        // LoadViewer starts from the beginning.
        fLibraryHandle = nullptr;
        throw Exception(text);
    }
}

IFileViewer* TFileViewRecord::CreateViewer(QWidget* AParent) {
    // Starts as null because the export writes here only when it makes a viewer.
    IFileViewer* viewer = nullptr;
    LoadViewer();
    if (fCreateViewer) {
        // The local string keeps the UTF-16 buffer alive during the call; the library has to copy
        // the text if it needs it longer.
        const QString type = GetFileType();
        fCreateViewer(&viewer, reinterpret_cast<const char16_t*>(type.utf16()), AParent);
    }
    return viewer;
}

// ---------------------------------------------------------------------------------------------
// TFileViewers

TFileViewers::TFileViewers(TSession* ASession)
    : TDataRecords(ASession, ViewerClass(ASession)), fPublisherKeys(SystemPublisherKeys()),
      fProgramDir(Environment().fAppDir) {
    fOptions->ForceAllFieldsUpdate = true;
}

TRef<TRecords> TFileViewers::CreateRecords() {
    TRef<TFileViewers> list(new TFileViewers(fClientSession));
    // The constructor has just filled in the defaults; copying replaces them, so keys, file source
    // and folder set on this list also hold for the new one.
    list->fPublisherKeys = fPublisherKeys;
    list->fAttachedFiles = fAttachedFiles;
    list->fProgramDir = fProgramDir;
    return list;
}

TRef<TRecord> TFileViewers::CreateRecord() {
    TRef<TFileViewRecord> record(new TFileViewRecord(fClientSession, fDataClass, this));
    record->SetOptions(fOptions.get());
    return record;
}

TFileViewRecord* TFileViewers::GetByFileType(const QString& AFileType) const {
    const QString type = WithoutLeadingDots(AFileType);
    // The whole list is searched for the type itself before "*" is considered, so a "*" record
    // standing first does not hide a later "pdf" record when ".PDF" is asked for.
    const int32_t exact = IndexOf<TFileViewRecord>([&](TFileViewRecord* ARecord) {
        return WithoutLeadingDots(ARecord->GetFileType()).compare(type, Qt::CaseInsensitive) == 0;
    });
    if (exact >= 0) return Get(exact);
    if (AFileType.isEmpty()) return nullptr;
    const int32_t any =
        IndexOf<TFileViewRecord>([](TFileViewRecord* ARecord) { return ARecord->GetFileType() == u"*"; });
    return any >= 0 ? Get(any) : nullptr;
}

QList<QByteArray> TFileViewers::ReadPublisherKeys(const QString& ASettingsFile) {
    QList<QByteArray> keys;
    if (ASettingsFile.isEmpty() || !QFile::exists(ASettingsFile)) return keys;
    const QSettings settings(ASettingsFile, QSettings::IniFormat);
    // Blanks around an entry are trimmed, and one that decodes to nothing is dropped. Whether the
    // bytes form a usable key shows only in VerifySignature.
    for (const QString& text : settings.value(QStringLiteral("Viewers/PublisherKeys")).toStringList())
        if (const QByteArray key = QByteArray::fromBase64(text.trimmed().toLatin1()); !key.isEmpty())
            keys << key;
    return keys;
}

QList<QByteArray> TFileViewers::SystemPublisherKeys() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The user's own folder is always first: keys a user could write do not count.
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& folder : folders) {
        const QString file = folder + QStringLiteral("/Quorvane/Installation.ini");
        // The first folder that has the file decides, even if it yields no keys; files in later
        // folders are not merged in.
        if (QFile::exists(file)) return ReadPublisherKeys(file);
    }
    return {};
}

bool TFileViewers::VerifySignature(const QByteArray& AData, const QByteArray& ASignature,
                                   const QList<QByteArray>& AKeys) {
    if (ASignature.isEmpty()) return false;
    for (const QByteArray& der : AKeys) {
        // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets this copy.
        const auto* at = reinterpret_cast<const unsigned char*>(der.constData());
        std::unique_ptr<EVP_PKEY, TPKeyFree> key(d2i_PUBKEY(nullptr, &at, long(der.size())));
        // An unreadable key or one of another kind is skipped, so it does not keep the remaining
        // keys from being tried.
        if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) continue;
        std::unique_ptr<EVP_MD_CTX, TMDContextFree> context(EVP_MD_CTX_new());
        // No digest is named because Ed25519 does its own hashing; OpenSSL expects null there and
        // takes the data in a single call.
        if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
            continue;
        // Only 1 means verified. A failure can also be negative, which a plain truth test would
        // take for success.
        if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(ASignature.constData()),
                             size_t(ASignature.size()),
                             reinterpret_cast<const unsigned char*>(AData.constData()),
                             size_t(AData.size())) == 1)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The session's list

TFileViewers* TSession::GetFileViewers() {
    if (!fFileViewers) {
        // ViewerClass would raise in the constructor; testing first gives callers null when the
        // system has no such class.
        if (!GetDataClasses()->ClassByName(SViewerClassName)) return nullptr;
        TRef<TFileViewers> list(new TFileViewers(this));
        list->Open();
        SetFileViewers(list.get());
    }
    return fFileViewers;
}

void TSession::SetFileViewers(TFileViewers* AViewers) {
    // The new list is referenced before the plain pointer changes to it. Passing null drops the
    // held list, and the next GetFileViewers opens a new one.
    fFileViewersRef =
        AViewers ? TRef<IBaseInterface>(static_cast<IzevRecords*>(AViewers)) : TRef<IBaseInterface>();
    fFileViewers = AViewers;
}

void TSession::ClearDocumentLists() {
    // The plain pointers are cleared before the references that keep their lists alive, so none is
    // left pointing at a released list. The getters see null afterwards and open new lists on
    // demand.
    fFileViewers = nullptr;
    fFileViewersRef = nullptr;
    fNewFileTemplates = nullptr;
    fNewFileTemplatesRef = nullptr;
    fLinkDestinations = nullptr;
    fLinkDestinationsRef = nullptr;
}
