/*
 * Keeps the files attached to a document: a row of values for each file, and a local copy of its
 * content under the document's cache folder. A list loads its rows flat through the session, then
 * nests them into folder entries by the slashes in their names; a list owned by a file instead of
 * a document holds versions and is read-only. The path on disk is derived from the row's name, so
 * renames, moves and deletes change both together. Content is fetched on demand by Retrieve, and a
 * writable local file newer than LWT counts as changed. Saving takes two calls with the same
 * transfer object: BeginFilesUpdate queues the changes, and EndFilesUpdate, run after the
 * transfer, writes the outcome back into the rows.
 */
#include "Client.Files.h"

#include "Client.DataClass.h"
#include "Client.DataRecord.h"
#include "Client.DataRecordVersions.h"
#include "Client.Grantees.h"
#include "Client.Icons.h"
#include "Client.Session.h"

#include "Common.Cache.h"
#include "Common.ClassFields.h"
#include "Common.Crypto.h"
#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.Serialization.JSON.h"
#include "Common.Stream.h"
#include "Common.Utils.h"
#include "Common.ZipProtected.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString SFilesTable = QStringLiteral("SYS$DATA$F");
// Has the length of a FileHash result, 64 digits, and is sent in place of a hash when none is
// computed: for folders, and for classes without file integrity.
const QString SZeroHash = QString(64, u'0');
const QString SZeroCreator = QString(32, u'0');

// What Send tells listeners. Send handles feDelete in its default branch, so a new value needs its
// own case there or it is reported as a delete.
enum FileEvent { feOpen, feAdd, feClear, feChange, feDelete };

// Builds a separate definition on each call, so VersionFields can extend its own without touching
// the one from FileFields. The extra reference keeps the object alive behind the raw pointer that
// the callers hold in a static.
TClassFields* LoadFileFields() {
    auto* fields = new TClassFields(SFilesTable, true);
    fields->LoadFromFile(Environment().fAppDir + QStringLiteral("files.fields"));
    fields->__AddRef();
    return fields;
}

// The file fields, read once per process.
TClassFields* FileFields() {
    // If loading throws, the static stays uninitialised and the next call tries again.
    static TClassFields* shared = LoadFileFields();
    return shared;
}

// The file fields with the version-history fields after them.
TClassFields* VersionFields() {
    static TClassFields* shared = [] {
        TClassFields* fields = LoadFileFields();
        // These fields exist only in version lists; elsewhere FieldValue finds no such column and
        // returns an empty value.
        fields->Add(QStringLiteral("VERC"), QString(), QStringLiteral("Version Creator"), TDataClassField::Data,
                    dtFixString, TVariant(), 32, 0, false, false);
        fields->Add(QStringLiteral("MAJOR"), QString(), QStringLiteral("Version Major"), TDataClassField::Data,
                    dtInteger, TVariant(int32_t(1)), 0, 0, false, false);
        fields->Add(QStringLiteral("MINOR"), QString(), QStringLiteral("Version Minor"), TDataClassField::Data,
                    dtInteger, TVariant(int32_t(0)), 0, 0, false, false);
        return fields;
    }();
    return shared;
}

int64_t Millis(TDateTime AValue) {
    return DateTimeToUnixMilliseconds(AValue);
}

// Dates compare as file times do: to the millisecond.
bool SameTime(TDateTime A, TDateTime B) {
    // A missing date equals only another missing date, and it is never converted to milliseconds.
    if (IsNoDate(A) || IsNoDate(B)) return IsNoDate(A) == IsNoDate(B);
    return Millis(A) == Millis(B);
}

TDateTime AsDate(const TVariant& V) {
    return VarIsNullOrEmptyOrClear(V) ? NoDate : V.AsDateTime();
}

// Compares the texts as given, ignoring case; relative parts and separators are not normalised, so
// both paths should come in the same form.
bool SamePath(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Returns a fresh name and makes sure the temp folder exists, but creates nothing under that name.
// Retrieve therefore uses it for a file as well as for a folder.
QString NewTempFile() {
    QDir().mkpath(Environment().fTempDir);
    return TPathHelper::ResolveUnderRoot(Environment().fTempDir, NewGuid() + QStringLiteral(".tmp"));
}

// An empty name is accepted and does nothing, and a folder that already exists is no error.
void MakePath(const QString& AFolder) {
    if (!AFolder.isEmpty() && !QDir().mkpath(AFolder))
        throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(AFolder));
}

// Copies hidden entries and empty subfolders too. An entry /a/b/c.txt under the source /a goes to
// ATarget/b/c.txt. QFile::copy does not overwrite, so a file already present in the target raises;
// PathCopy removes the old target first.
void CopyFolder(const QString& ASource, const QString& ATarget) {
    MakePath(ATarget);
    QDirIterator it(ASource, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = ATarget + u'/' + QDir(ASource).relativeFilePath(entry.filePath());
        if (entry.isDir())
            MakePath(target);
        else if (!QFile::copy(entry.filePath(), target))
            throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(entry.filePath(), target));
    }
}

// SHA-256 of the file's bytes, 64 upper-case hexadecimal digits.
QString FileHash(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Cannot read %1").arg(APath));
    // The file is hashed as a stream, so its size does not have to fit in memory.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

// A ZIP archive of the folder's contents, or of the single file under its file name.
void PackInto(const QString& ASource, const QString& ATarget) {
    TZipFile zip;
    zip.Open(ATarget, TZipMode::zmWrite);
    const QFileInfo info(ASource);
    if (info.isDir()) {
        // Only files are added, under their path relative to the folder: /x/doc/a/b.txt packed
        // from /x/doc is stored as a/b.txt. Empty subfolders leave no trace in the archive.
        QDirIterator it(ASource, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            zip.Add(file, QDir(ASource).relativeFilePath(file));
        }
    } else {
        zip.Add(ASource, info.fileName());
    }
    zip.Close();
}

// Source and target must be different files, since fmCreate empties the target before the source
// is read. Both streams close on return, so the caller can delete or move either file straight
// away.
void EncryptInto(const QString& ASource, const QString& ATarget, const QByteArray& AKey) {
    TFileStream source(ASource, fmOpenRead);
    TFileStream target(ATarget, fmCreate);
    EncryptGCM(source, AKey, target);
}

void DecryptInto(const QString& ASource, const QString& ATarget, const QByteArray& AKey) {
    TFileStream source(ASource, fmOpenRead);
    TFileStream target(ATarget, fmCreate);
    DecryptGCM(source, AKey, target);
}

void RemoveFile(const QString& APath) {
    // Cached copies are often read-only, and Windows refuses to delete a read-only file, so the
    // write permission is given first.
    QFile::setPermissions(APath, QFile::permissions(APath) | QFile::WriteOwner);
    if (!QFile::remove(APath)) throw EInOutError(QStringLiteral("Cannot delete %1").arg(APath));
}

// The target must not exist: neither rename nor copy in Qt replaces a file, and then this raises.
// When the copy was needed, failing to remove the source is ignored, because the content has
// already arrived.
void MoveFile(const QString& ASource, const QString& ATarget) {
    if (QFile::rename(ASource, ATarget)) return;
    if (!QFile::copy(ASource, ATarget)) throw EInOutError(QStringLiteral("Cannot move %1 to %2").arg(ASource, ATarget));
    QFile::remove(ASource);
}

TDataRecordVersion* AsVersion(TRecord* AOwner) {
    return dynamic_cast<TDataRecordVersion*>(AOwner);
}
TDocumentFile* AsFile(TRecord* AOwner) {
    return dynamic_cast<TDocumentFile*>(AOwner);
}
// The owner when it is a document record (not a version).
TDataRecord* AsDocument(TRecord* AOwner) {
    // The version test comes first, so an owner that would pass both casts still counts as a
    // version.
    return AsVersion(AOwner) ? nullptr : dynamic_cast<TDataRecord*>(AOwner);
}
// Entries of a document version and entries in a file's version list are history: they cannot be
// renamed, edited, saved or deleted. A null owner gives false.
bool IsReadOnlyOwner(TRecord* AOwner) {
    return AsVersion(AOwner) || AsFile(AOwner);
}

// The document whose files the owner's lists are.
TDataRecord* DocumentOf(TRecord* AOwner) {
    // Can return null, for example without an owner, and callers must check for it.
    if (TDataRecordVersion* version = AsVersion(AOwner)) return version->Document();
    if (TDocumentFile* file = AsFile(AOwner)) return file->Document();
    return dynamic_cast<TDataRecord*>(AOwner);
}

// The values an entry shares with the entry it is reverted to or linked from.
const char* const SContentFields[] = {"NAME", "ARCHID", "FLAG", "FSIZE", "FHASH", "SHASH",
                                      "SDAT", "LWT",    "LINKC", "LINKD"};

} // namespace

// ---------------------------------------------------------------------------------------------
// TDocumentFile

TDocumentFile::TDocumentFile(TSession* ASession, TClassFields* AFields, TRecords* ARecords, TRecord* AOwner,
                             TDocumentFile* AParent)
    : TRecord(ASession, AFields, ARecords), fClientSession(ASession), fOwner(AOwner), fParent(AParent) {}

TDocumentFile::~TDocumentFile() = default;

TRef<TRecord> TDocumentFile::CreateRecord() {
    // The new record shares owner and folder but belongs to no list, so SetName has no list to
    // notify through.
    return TRef<TRecord>(new TDocumentFile(fClientSession, fFields, nullptr, fOwner, fParent));
}

void TDocumentFile::Assign(TRecord* ASource) {
    if (ASource && !dynamic_cast<TDocumentFile*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDocumentFile"));
    TRecord::Assign(ASource);
}

// A name the definition lacks gives an empty value instead of an error. Rows of ordinary lists
// depend on this, since they have no version fields.
TVariant TDocumentFile::FieldValue(const char* AName) const {
    const int32_t at = Field(AName);
    return at < 0 ? TVariant() : Value(at);
}

QString TDocumentFile::Text(const char* AName) const {
    const TVariant v = FieldValue(AName);
    // Trimming makes a value of blanks count as empty, which the tests for a link or an archive ID
    // depend on.
    return VarIsNullOrEmptyOrClear(v) ? QString() : V2Str(v).trimmed();
}

// Writes a value that must not count as an edit by the user: while loading, in read-only lists, or
// when taking over transfer results. An unknown field is ignored.
void TDocumentFile::Quietly(const char* AName, const TVariant& AValue) {
    const int32_t at = Field(AName);
    if (at >= 0) InternalSetValueByIndex(at, AValue, true);
}

void TDocumentFile::Raise(const char* AMethod, const QString& AText) const {
    throw EClientError(ClassName(), QLatin1String(AMethod), -1, esError, AText);
}

QString TDocumentFile::GetID() const { return Text("ID"); }
QString TDocumentFile::GetName() const { return Text("NAME"); }
QString TDocumentFile::GetShortName() const { return PathFileName(GetName()); }
QString TDocumentFile::GetVersionID() const { return Text("VER"); }
void TDocumentFile::SetVersionID(const QString& AID) { Quietly("VER", AID); }
// An entry is a link when LINKD names a document. Its content then belongs to that document: it
// cannot be renamed or replaced here, and RetrieveRaw reads it from the linked class's storage.
bool TDocumentFile::IsLink() const { return !Text("LINKD").isEmpty(); }
QString TDocumentFile::Hash() const { return Text("FHASH"); }
QString TDocumentFile::LastSignedHash() const { return Text("SHASH"); }
// The write time of the stored content. Change detection compares it with the local file's time,
// so a local copy that is in step carries exactly this time.
TDateTime TDocumentFile::LastWriteTime() const { return AsDate(FieldValue("LWT")); }
TDateTime TDocumentFile::SignTime() const { return AsDate(FieldValue("SDAT")); }
QString TDocumentFile::ArchiveID() const { return Text("ARCHID"); }
QString TDocumentFile::LinkClassName() const { return Text("LINKC"); }
QString TDocumentFile::LinkID() const { return Text("LINKD"); }

// After a transfer that sent content this is the stored size, measured after packing and
// encryption; after ReplaceFile or InternalAdd it is the size of the plain file until the next
// save.
int64_t TDocumentFile::GetSize() const {
    const TVariant v = FieldValue("FSIZE");
    return VarIsNullOrEmptyOrClear(v) ? 0 : v.AsInt64();
}

// New entries start at 0; BeginFilesUpdate sends this number plus one, and EndFilesUpdate takes
// the result back into the row.
int32_t TDocumentFile::VersionBuild() const {
    const TVariant v = FieldValue("BUILD");
    return VarIsNullOrEmptyOrClear(v) ? 0 : v.AsInteger();
}

QString TDocumentFile::GetNameWithoutExtension() const {
    const QString name = GetName();
    const QString ext = GetExt();
    // "docs/Plan.v2.DOCX" has the extension ".docx", five characters, which leaves "docs/Plan.v2";
    // the folder part is kept.
    return ext.isEmpty() ? name : name.left(name.size() - ext.size());
}

QString TDocumentFile::GetShortNameWithoutExtension() const {
    return PathFileName(GetNameWithoutExtension());
}

// Lower case and with its dot: "Plan.v2.DOCX" gives ".docx" and "README" gives an empty string.
// For a name like ".profile" the whole name is the extension.
QString TDocumentFile::GetExt() const {
    const QString shortName = GetShortName();
    const qsizetype dot = shortName.lastIndexOf(u'.');
    return dot < 0 ? QString() : shortName.mid(dot).toLower();
}

// AExt must bring its own dot, or be empty to drop the extension.
void TDocumentFile::SetExt(const QString& AExt) {
    SetShortName(GetShortNameWithoutExtension() + AExt);
}

void TDocumentFile::SetShortName(const QString& AValue) {
    if (AValue == GetShortName()) return;
    // Keeps the folder part: "a/b.txt" given "c.txt" becomes "a/c.txt".
    SetName(PathCombine(PathFolder(GetName()), AValue));
}

// Renames the entry and moves its local copy with it. AValue is the full name from the document's
// root, such as "a/b.txt", not the short name; SetShortName is the way in for that.
void TDocumentFile::SetName(const QString& AValue) {
    if (IsReadOnlyOwner(fOwner)) Raise("Rename", QStringLiteral("Cannot rename read-only file!"));
    if (IsLink()) Raise("Rename", QStringLiteral("Cannot rename a link!"));
    if (!IsEditing()) Edit();
    // The cached icon depends on the extension, so it is dropped when the part after the last dot
    // changes.
    if (PathFileName(AValue).section(u'.', -1) != GetShortName().section(u'.', -1)) fIcon = nullptr;
    const QString old = GetName();
    if (AValue == old) return;
    // A row that had no name yet has no local copy of its own to move, and listeners are not told
    // of a change.
    if (old.isEmpty()) {
        SetValueByName(QStringLiteral("NAME"), AValue);
        return;
    }
    // Path is computed from NAME, so the old one must be taken before the value is set.
    const QString oldPath = Path();
    SetValueByName(QStringLiteral("NAME"), AValue);
    // A folder's contents live under its name without extension: each moves its own copy.
    const bool folder = GetIsFolder() && fFiles;
    // A file, or a folder without a child list, is moved on disk in one go.
    if (!folder) PathChange(oldPath, Path());
    if (fRecords) static_cast<TDocumentFiles*>(fRecords)->Send(feChange, this);
    // Runs after the new name is set, because the children take their folder part from it.
    BuildChildrenNames();
    if (folder) {
        MakePath(Path());
        // rmdir removes only an empty folder, so files on disk that no entry stands for stay where
        // they are.
        if (oldPath != Path()) QDir().rmdir(oldPath);
    }
}

// Renaming folder "a" to "b" turns "a/x.txt" into "b/x.txt". SetName on a child folder calls this
// again, so the change runs down the whole tree; children that already have the right name return
// early and move nothing.
void TDocumentFile::BuildChildrenNames() {
    if (!fFiles) return;
    const QString base = GetNameWithoutExtension();
    for (int32_t i = 0; i < fFiles->Count(); ++i) {
        TDocumentFile* child = fFiles->Get(i);
        child->SetName(PathCombine(base, child->GetShortName()));
    }
}

TDocumentFileFlags TDocumentFile::GetFlags() const {
    const TVariant v = FieldValue("FLAG");
    // Only the low eight bits are read. The setters below change a flag on top of this value, so
    // higher bits stored in FLAG are lost with their first write.
    return TDocumentFileFlags::fromInt(VarIsNullOrEmptyOrClear(v) ? 0 : (v.AsInteger() & 0xFF));
}

void TDocumentFile::SetFlags(TDocumentFileFlags AFlags) {
    // Goes through the normal setter and so counts as an edit, unlike the quiet FLAG writes in
    // Retrieve and EndFilesUpdate.
    SetValueByIndex(Field("FLAG"), TVariant(int32_t(AFlags.toInt())));
}

void TDocumentFile::SetIsFolder(bool V) {
    fIcon = nullptr;
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffFolder, V));
}

void TDocumentFile::SetIsCompressed(bool V) {
    // Only setting the flag is refused; clearing it on a folder is allowed. Code that sets several
    // flags should therefore settle the folder flag first, as ImportData does.
    if (V && GetIsFolder()) Raise("Set Compressed", QStringLiteral("Cannot compress a Folder!"));
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffCompressed, V));
}

void TDocumentFile::SetIsEncrypted(bool V) {
    if (V && GetIsFolder()) Raise("Set Encrypted", QStringLiteral("Cannot encrypt a Folder!"));
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffEncrypted, V));
}

// Entries of a document take the document's version; entries in a file's version list carry their
// own in MAJOR and MINOR. With another owner, or none, the result is 0.
int32_t TDocumentFile::VersionMajor() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionMajor();
    if (AsFile(fOwner)) return FieldValue("MAJOR").AsInteger();
    return 0;
}

int32_t TDocumentFile::VersionMinor() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionMinor();
    if (AsFile(fOwner)) return FieldValue("MINOR").AsInteger();
    return 0;
}

QString TDocumentFile::VersionCreatorID() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionCreatorID();
    if (AsFile(fOwner)) return Text("VERC");
    return SZeroCreator;
}

TUser* TDocumentFile::VersionCreator() const {
    TRef<IGrantee> kept;
    return SessionUserByID(fClientSession, kept, VersionCreatorID());
}

TDataClass* TDocumentFile::LinkClass() const {
    TDataClasses* classes = fClientSession->GetDataClasses();
    return classes ? classes->ClassByName(LinkClassName()) : nullptr;
}

TDataRecord* TDocumentFile::Document() const {
    return DocumentOf(fOwner);
}

TDataClass* TDocumentFile::DocumentDataClass() const {
    TDataRecord* doc = Document();
    return doc ? doc->DataClass() : nullptr;
}

// Creates the child list on first use, with the same owner and this entry as its folder, so the
// result is never null. Nothing is read here; BuildFolderStructure fills the lists when the top
// list is opened.
TDocumentFiles* TDocumentFile::Files() {
    if (!fFiles) fFiles = TRef<TDocumentFiles>(new TDocumentFiles(fClientSession, fOwner, this));
    return fFiles.get();
}

// Null for entries that are history themselves, without a document, or when the right is missing.
// The list is owned by this file and has no folder, which is what makes its constructor choose the
// version fields and Open read the file's versions. It is kept until EndFilesUpdate stores new
// content.
TDocumentFiles* TDocumentFile::Versions() {
    if (IsReadOnlyOwner(fOwner)) return nullptr;
    if (!fVersions) {
        TDataRecord* doc = Document();
        if (!doc || !doc->CheckRightSilent(QStringLiteral("fa"), true)) return nullptr;
        fVersions = TRef<TDocumentFiles>(new TDocumentFiles(fClientSession, this, nullptr));
        fVersions->Open();
    }
    return fVersions.get();
}

// ----- local copy -----

QString TDocumentFile::CacheDir() {
    if (fParent) return fParent->Path() + u'/';
    // Versions get a folder of their own under the temp folder, by file ID and version: version
    // 2.3 goes to <ID>/VER2.3/. Copies of different versions so do not overwrite each other or the
    // document's cached file.
    if (IsReadOnlyOwner(fOwner))
        return TPathHelper::ResolveUnderRoot(Environment().fTempDir, AdjustForFileSystem(GetID())) +
               QStringLiteral("/VER%1.%2/").arg(VersionMajor()).arg(VersionMinor());
    TDataRecord* doc = Document();
    return doc ? doc->CacheDir() : QString();
}

// History entries use their short name inside CacheDir, which already includes the folders above
// them. Other entries use the full name under the document's cache root. An empty result means
// there is no place for a local copy, and callers treat it as no file. A name leading out of the
// root raises.
QString TDocumentFile::Path() const {
    auto* self = const_cast<TDocumentFile*>(this);
    if (IsReadOnlyOwner(fOwner)) return TPathHelper::ResolveUnderRoot(self->CacheDir(), AdjustForFileSystem(GetShortName()));
    TDataRecord* doc = Document();
    const QString root = doc ? doc->CacheDir() : QString();
    if (root.isEmpty()) return QString();
    return TPathHelper::ResolveUnderRoot(root, AdjustForFileSystem(GetName()));
}

bool TDocumentFile::PathExists() const {
    const QString path = Path();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool TDocumentFile::PathIsFolder() const {
    const QString path = Path();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool TDocumentFile::PathIsReadOnly() const {
    const QFileInfo info(Path());
    // False for a missing file as well as for a writable one.
    return info.exists() && !(info.permissions() & QFile::WriteOwner);
}

void TDocumentFile::SetPathIsReadOnly(bool V) const {
    const QString path = Path();
    // Acts on files only; folders and missing paths are left alone.
    if (!path.isEmpty() && QFileInfo(path).isFile()) SetFileOwnerWritable(path, !V);
}

TDateTime TDocumentFile::PathLastWriteTime() const {
    int64_t ms = 0;
    const QString path = Path();
    return !path.isEmpty() && FileLastWriteTime(path, ms) ? UnixMillisecondsToDateTime(ms) : NoDate;
}

void TDocumentFile::SetPathLastWriteTime(TDateTime V) const {
    // Without a date the file keeps the time it has.
    if (PathExists() && !IsNoDate(V)) SetFileLastWriteTime(Path(), V);
}

void TDocumentFile::PathDelete() const {
    const QString path = Path();
    if (!path.isEmpty()) PathDelete(path);
}

// A path where nothing exists counts as deleted. The isSymLink test catches links whose target is
// gone, for which exists() is false.
void TDocumentFile::PathDelete(const QString& APath) {
    const QFileInfo info(APath);
    if (info.isDir()) {
        if (!ForceRemDirectories(APath)) throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(APath));
    } else if (info.exists() || info.isSymLink()) {
        RemoveFile(APath);
    }
}

// Replaces whatever is at the target. The two paths must differ, because the target is deleted
// before the source is read; callers compare them first.
void TDocumentFile::PathCopy(const QString& ASource, const QString& ATarget) {
    PathDelete(ATarget);
    MakePath(QFileInfo(ATarget).absolutePath());
    if (QFileInfo(ASource).isDir())
        CopyFolder(ASource, ATarget);
    else if (!QFile::copy(ASource, ATarget))
        throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(ASource, ATarget));
}

// Moves a local file or folder and does nothing when the old path is empty, missing or equal to
// the new one.
void TDocumentFile::PathChange(const QString& AOldPath, const QString& ANewPath) const {
    const QFileInfo old(AOldPath);
    if (AOldPath.isEmpty() || ANewPath.isEmpty() || !old.exists() || AOldPath == ANewPath) return;
    // Taken before the move and set again at the end, so a read-only copy stays read-only under
    // its new name even when the copy route was used.
    const QFile::Permissions kept = old.permissions();
    MakePath(QFileInfo(ANewPath).absolutePath());
    // QFile::rename does not replace an existing file, so what stands at the new path goes first.
    PathDelete(ANewPath);
    if (!QFile::rename(AOldPath, ANewPath)) {
        PathCopy(AOldPath, ANewPath);
        // The content is already at the new path, so an old copy that cannot be deleted is handed
        // to the cache instead of failing the rename.
        try {
            PathDelete(AOldPath);
        } catch (const Exception&) {
            Cache().DeleteData(AOldPath, true);
        }
    }
    QFile::setPermissions(ANewPath, kept);
}

// "a" with "b.txt" gives "a/b.txt", and "a/" gives the same. An empty first part returns the
// second unchanged, so names at the root get no leading slash.
QString TDocumentFile::PathCombine(const QString& A, const QString& B) {
    if (A.isEmpty()) return B;
    if (A.endsWith(u'/')) return A + B;
    return A + u'/' + B;
}

QString TDocumentFile::PathFileName(const QString& APath) {
    return APath.section(u'/', -1);
}

// "a/b/c.txt" gives "a/b"; a name without a slash gives an empty string, which
// BuildFolderStructure reads as being at the root.
QString TDocumentFile::PathFolder(const QString& APath) {
    const qsizetype at = APath.lastIndexOf(u'/');
    return at < 0 ? QString() : APath.left(at);
}

QStringList TDocumentFile::PathSplit(const QString& APath) {
    // Empty parts are skipped, so "/a//b/" gives "a" and "b".
    return APath.split(u'/', Qt::SkipEmptyParts);
}

// ----- change state -----

bool TDocumentFile::DocumentHas(bool (TDataRecord::*ATest)() const) const {
    // Entries whose owner is a version or a file have no document here, so the check-out tests
    // built on this are false for them.
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->*ATest)();
}

bool TDocumentFile::IsDocumentNew() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->IsNew() || doc->IsNewDeleted());
}
bool TDocumentFile::IsDocumentCheckedOut() const { return DocumentHas(&TDataRecord::IsCheckedOut); }
bool TDocumentFile::IsDocumentCheckedOutByMe() const { return DocumentHas(&TDataRecord::IsCheckedOutByMe); }
bool TDocumentFile::IsDocumentCheckedOutNOTByMe() const { return DocumentHas(&TDataRecord::IsCheckedOutNOTByMe); }
bool TDocumentFile::WasCheckedOutByMe() const { return DocumentHas(&TDataRecord::WasCheckedOutByMe); }

bool TDocumentFile::IsLocalNewer() const {
    if (GetIsFolder()) return false;
    const QString path = Path();
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // Retrieve leaves copies read-only unless the document is checked out by this user, so a file
    // without write permission cannot hold an edit, whatever its time says.
    if (!info.exists() || !(info.permissions() & QFile::WriteOwner)) return false;
    int64_t ms = 0;
    if (!FileLastWriteTime(path, ms)) return false;
    const TDateTime lwt = LastWriteTime();
    // The file must be strictly newer: with LWT at 1000 ms, a file time of 1000 is unchanged and
    // 1001 is changed. Without LWT, an existing writable file counts as newer.
    return IsNoDate(lwt) || Millis(lwt) < ms;
}

// The four tests ask the same thing, whether the row changed or the local file is newer. This one
// and IsChanged require that the document is or was checked out by this user; the Locally forms do
// not. The two Changed forms also answer true for each entry of a new document.
bool TDocumentFile::IsModified() {
    if (!IsDocumentCheckedOutByMe() && !WasCheckedOutByMe()) return false;
    // The base class is named on purpose: the override would answer true for entries of a new
    // document.
    return TRecord::IsChanged() || IsLocalNewer();
}

bool TDocumentFile::IsModifiedLocally() {
    return TRecord::IsChanged() || IsLocalNewer();
}

bool TDocumentFile::IsChanged() {
    if (IsDocumentNew()) return true;
    if (!IsDocumentCheckedOutByMe() && !WasCheckedOutByMe()) return false;
    return TRecord::IsChanged() || IsLocalNewer();
}

bool TDocumentFile::IsChangedLocally() {
    if (IsDocumentNew()) return true;
    return TRecord::IsChanged() || IsLocalNewer();
}

// Marks or unmarks the content as changed through the file's time alone: the current time makes
// IsLocalNewer true, LWT makes it false. The row is not touched, and without a local file nothing
// happens.
void TDocumentFile::SetChanged(bool AValue) {
    if (!IsDocumentNew() && !IsDocumentCheckedOutByMe()) return;
    if (!PathExists()) return;
    // Has to be writable, since IsLocalNewer ignores read-only files.
    SetPathIsReadOnly(false);
    SetPathLastWriteTime(AValue ? NowUTC() : LastWriteTime());
}

TIcon* TDocumentFile::GetIcon() {
    if (fIcon) return fIcon;
    TIcons* icons = fClientSession->GetIcons();
    if (!icons) return nullptr;
    if (GetIsFolder()) {
        fIcon = icons->GetByName(QStringLiteral("folder"));
    } else {
        // ".pdf" looks for an icon named "filepdf"; when there is none, the plain "file" icon is
        // used. A failed lookup is not remembered, so the next call tries again.
        fIcon = icons->GetByName(QStringLiteral("file") + GetExt().mid(1));
        if (!fIcon) fIcon = icons->GetByName(QStringLiteral("file"));
    }
    return fIcon;
}

TCommandArray TDocumentFile::Commands() {
    TDataRecord* doc = Document();
    if (!doc) return {};
    return TCommand::FromArray(fClientSession, this, doc->GetJSValueByName(QStringLiteral("fileCommands")));
}

bool TDocumentFile::IsLatestVersion() const {
    TDataRecord* doc = Document();
    return doc && GetVersionID().compare(doc->VersionID(), Qt::CaseInsensitive) == 0;
}

// ----- record hooks -----

void TDocumentFile::BeforeEdit() {
    // The exception stops the edit before a value changes.
    if (IsReadOnlyOwner(fOwner)) throw EAbort(QString());
    if (TDataRecord* doc = AsDocument(fOwner)) {
        // Editing a file is an edit of its document, so the document is put into edit state and
        // marked modified.
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
    }
}

void TDocumentFile::BeforeSave(bool& AContinue) {
    if (IsReadOnlyOwner(fOwner)) AContinue = false;
}

void TDocumentFile::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (IsReadOnlyOwner(fOwner)) {
        AContinue = false;
        return;
    }
    // The deleted entry has to stay reachable: AddDeleted reports it to the server from the list
    // of deleted entries, and EndFilesUpdate removes its local copy.
    AKeepDeleted = true;
    auto* list = static_cast<TDocumentFiles*>(fRecords);
    // Entries dropped while a list is loading are not deletions by the user, so they neither mark
    // the document nor notify listeners.
    if (TDataRecord* doc = AsDocument(fOwner); doc && !(list && list->IsLoading())) {
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
        if (list) list->Send(feDelete, this);
    }
}

void TDocumentFile::Delete() {
    if (fFiles)
        for (int32_t i = fFiles->Count() - 1; i >= 0; --i)
            fFiles->Delete(i);
    // A local copy that cannot be deleted now, perhaps because it is open, must not block the
    // deletion; EndFilesUpdate tries again.
    try {
        PathDelete();
    } catch (const Exception&) {
    }
    TRecord::Delete();
}

// ----- content -----

void TDocumentFile::Copy(TRecord* ASource) {
    auto* source = dynamic_cast<TDocumentFile*>(ASource);
    if (!source) throw Exception(QStringLiteral("Cannot copy ") + (ASource ? ASource->ClassName() : QStringLiteral("nil")) +
                                 QStringLiteral(" to TDocumentFile"));
    TRecord::Copy(ASource);
    // Both entries share one local file, and ReplaceFile has nothing to bring over.
    if (source->Path() == Path()) return;
    source->Retrieve();
    // The values name the same stored content: the copy keeps LWT, so no bytes travel.
    const TDateTime lwt = LastWriteTime();
    ReplaceFile(source->Path());
    // ReplaceFile stamps the file with the current time, which would mark it as changed; with LWT
    // back on it, IsLocalNewer is false again.
    SetPathLastWriteTime(lwt);
}

// Puts new content behind the entry. The checks for links, versions, check-out and rights come
// before anything on disk or in the row changes.
void TDocumentFile::ReplaceFile(const QString& AFilePath) {
    if (IsLink()) throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                                     QStringLiteral("Cannot replace link to a file!"));
    if (IsReadOnlyOwner(fOwner))
        throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                           QStringLiteral("Cannot replace file version!"));
    TDataRecord* doc = Document();
    if (doc && !IsDocumentNew() && !doc->IsCheckedOutByMe())
        throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                           QStringLiteral("Checkout the document before replacing a file!"));
    if (doc) doc->CheckRight(QStringLiteral("fc"), true);
    // A file that is the local copy itself is already in place.
    const bool own = SamePath(AFilePath, Path());
    if (!own) {
        // Deleted while the name still has its old extension, because Path changes with it below.
        // A failure is ignored here; when the path stays the same, PathCopy deletes it again and
        // then raises.
        try {
            PathDelete();
        } catch (const Exception&) {
        }
    }
    const QString ext = [&] {
        const QString name = QFileInfo(AFilePath).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot < 0 ? QString() : name.mid(dot).toLower();
    }();
    const QString source = AFilePath;
    // The entry keeps its own name and takes the new extension: "plan.doc" replaced by "new.docx"
    // becomes "plan.docx". Path must be asked again after this.
    if (!own && ext.compare(GetExt(), Qt::CaseInsensitive) != 0) SetExt(ext);
    SetValueByName(QStringLiteral("FSIZE"), TVariant(int64_t(QFileInfo(source).size())));
    if (!own) PathCopy(source, Path());
    // Being writable and newer than LWT is what makes IsLocalNewer true, so the next
    // BeginFilesUpdate sends the content.
    SetPathIsReadOnly(false);
    SetPathLastWriteTime(NowUTC());
    SetModified(true);
}

// Fetches the bytes as stored, still packed and encrypted if they were stored that way; Retrieve
// undoes both.
void TDocumentFile::RetrieveRaw(const QString& ATargetPath) {
    TDataRecord* doc = Document();
    if (!doc) return;
    ITransaction* transaction = doc->GetTransaction();
    IDataClass* cls = doc->GetDataClass();
    IStorage* storage = doc->GetStorage();
    const bool documentOwner = AsDocument(fOwner) != nullptr;
    // Holds the linked class's storage for the whole call, since storage is only a raw pointer to
    // it.
    TRef<IStorage> primary;
    if (documentOwner && IsLink()) {
        TDataClass* linked = LinkClass();
        cls = linked;
        primary = linked ? linked->GetPrimaryStorage() : TRef<IStorage>();
        storage = primary.get();
    }
    QString target = ATargetPath;
    QString ext;
    TDocumentFileFlags flags;
    fClientSession->FileRetrieve(transaction, cls, storage, ArchiveID(), target, false, ext, false, flags);
    // Compares the stored bytes before decryption and unpacking, because BeginFilesUpdate computes
    // the hash after packing and encrypting. Done only for entries owned by a document.
    if (documentOwner && cls && cls->HasFileIntegrity() && FileHash(target) != Hash().toUpper())
        throw EClientError(ClassName(), QStringLiteral("Retrieve"), -1, esWarning,
                           QStringLiteral("Retrieved file hash does not match!") + u'\n' + target);
}

// Brings the local copy in step with the stored content. It does nothing for new entries or
// documents, which have no stored content yet.
void TDocumentFile::Retrieve(bool AEncode, const QString& AHeader) {
    TDataRecord* doc = Document();
    if (IsNew() || !doc || doc->IsNew() || doc->IsNewDeleted()) return;
    const QString path = Path();
    if (path.isEmpty()) return;
    const bool mine = doc->IsCheckedOutByMe();
    if (PathExists() && !GetIsFolder()) {
        const TDateTime local = PathLastWriteTime();
        // The copy may have been fetched before the check-out and still be read-only; now the user
        // may edit it.
        if (mine && PathIsReadOnly()) SetFileOwnerWritable(path, true);
        // A copy as new as LWT or newer is kept, which also protects local edits from being
        // overwritten. An older one is deleted and fetched again.
        if (!IsNoDate(local) && Millis(LastWriteTime()) <= Millis(local)) return;
        PathDelete(path);
    }
    try {
        if (GetIsFolder()) {
            MakePath(path);
            return;
        }
        if (ArchiveID().isEmpty()) return;
        // An entry without a name stands for the whole folder, so its path has to become a folder
        // and the archive is downloaded under that path with "~" added.
        const bool wholeFolder = GetName().isEmpty();
        MakePath(QFileInfo(path).absolutePath());
        const QString target = wholeFolder ? path + u'~' : path;
        RetrieveRaw(target);
        // The reverse of BeginFilesUpdate, which packs first and encrypts second, so decryption
        // has to come before unpacking.
        if (GetIsEncrypted()) {
            // DecryptInto cannot write over the file it reads, so the plain bytes go to a temp
            // file that then takes the target's place.
            const QString plain = NewTempFile();
            DecryptInto(target, plain, fClientSession->GetSystemEncryptionKey());
            RemoveFile(target);
            MoveFile(plain, target);
        }
        if (GetIsCompressed()) {
            TZipFile zip;
            zip.Open(target, TZipMode::zmRead);
            const QStringList names = zip.FileNames();
            // An archive with several files, or none, becomes a folder at the path; one with a
            // single name becomes a plain file.
            if (wholeFolder || names.size() != 1) {
                const QString folder = NewTempFile();
                MakePath(folder);
                for (const QString& name : names)
                    zip.Extract(name, folder);
                // Closed before the archive is deleted, since Windows does not delete a file that
                // is open.
                zip.Close();
                RemoveFile(target);
                PathDelete(path);
                // Renaming can fail, for instance between two volumes; then the contents are
                // copied and the temp folder is removed.
                if (!QDir().rename(folder, path)) {
                    CopyFolder(folder, path);
                    ForceRemDirectories(folder);
                }
            } else {
                const QByteArray bytes = zip.Read(0);
                zip.Close();
                const QString single = NewTempFile();
                {
                    // The inner block closes the file before it is moved.
                    QFile out(single);
                    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                        throw EInOutError(QStringLiteral("Cannot write %1").arg(single));
                }
                RemoveFile(target);
                PathDelete(path);
                MoveFile(single, path);
            }
        }
        // Replaces the content by the header followed by its encrypted text. The file is read as
        // UTF-8, so this is meant for text content.
        if (AEncode) {
            const QString text = TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true);
            TFileHelper::WriteAllTextEx(path, AHeader + EncryptGCM(text, fClientSession->GetSystemEncryptionKey()), true,
                                        false);
        }
        // After the last write to the file, as writing changes its time. Matching LWT makes the
        // next Retrieve return early and keeps IsLocalNewer false.
        SetPathLastWriteTime(LastWriteTime());
        // Comes after the time is set. Read-only also tells IsLocalNewer that the copy holds no
        // edits.
        if (!mine || IsLink()) SetPathIsReadOnly(true);
    } catch (...) {
        // Remembers the failure in the row without marking it as edited, then passes the error on.
        // BeginFilesUpdate clears the flag in what it sends.
        Quietly("FLAG", TVariant(int32_t((GetFlags() | TDocumentFileFlagBit::ffNonRetrievable).toInt())));
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// TDocumentFiles

TDocumentFiles::TDocumentFiles(TSession* ASession, TRecord* AOwner, TDocumentFile* AParent)
    : TRecords(ASession, AsFile(AOwner) ? VersionFields() : FileFields()), fClientSession(ASession), fOwner(AOwner),
      fParent(AParent) {}

TRef<TRecords> TDocumentFiles::CreateRecords() {
    return TRef<TRecords>(new TDocumentFiles(fClientSession, fOwner, fParent));
}

TRef<TRecord> TDocumentFiles::CreateRecord() {
    return TRef<TRecord>(new TDocumentFile(fClientSession, fFields, this, fOwner, fParent));
}

TRecord* TDocumentFiles::Append(TRecord* ARecord, bool AMakeCopy, bool ALockEvents, bool Attach) {
    TRecord* record = TRecords::Append(ARecord, AMakeCopy, ALockEvents, Attach);
    // An entry moved in from another list still points to its former folder, and the folder
    // decides where history entries live on disk.
    if (auto* file = dynamic_cast<TDocumentFile*>(record)) file->fParent = fParent;
    return record;
}

// For a history list without a folder this is the temp folder itself, while the entries add their
// own ID and version below it. ExportData cuts this prefix from the paths.
QString TDocumentFiles::CacheDir() {
    if (fParent) return fParent->Path() + u'/';
    if (IsReadOnlyOwner(fOwner)) return Environment().fTempDir.endsWith(u'/') ? Environment().fTempDir
                                                                              : Environment().fTempDir + u'/';
    TDataRecord* doc = DocumentOf(fOwner);
    return doc ? doc->CacheDir() : QString();
}

// Notifies the document's own listeners first, then those of the record set it belongs to. Nothing
// is sent while loading or when the owner is not a data record.
void TDocumentFiles::Send(int AEvent, TDocumentFile* AFile) {
    if (IsLoading()) return;
    auto* doc = dynamic_cast<TDataRecord*>(fOwner);
    if (!doc) return;
    const auto deliver = [&](TRecordEventDispatcher* ADispatcher) {
        auto* d = dynamic_cast<TDataRecordEventDispatcher*>(ADispatcher);
        if (!d) return;
        switch (AEvent) {
        case feOpen: d->DoOnFilesOpen(doc, this); break;
        case feAdd: d->DoOnFilesAdd(doc, this, AFile); break;
        case feClear: d->DoOnFilesClear(doc, this); break;
        // SetName may call this for an entry of a nested list, so the list reported is the one the
        // entry is in.
        case feChange: d->DoOnFilesChange(doc, AFile && AFile->Records() ? static_cast<TDocumentFiles*>(AFile->Records()) : this, AFile); break;
        default: d->DoOnFilesDelete(doc, this, AFile); break;
        }
    };
    deliver(doc->EventDispatcher());
    if (doc->Records()) deliver(doc->Records()->EventDispatcher());
}

// Reads the rows once; later calls return at once. What is read depends on the owner: a version's
// files, a file's versions, or the document's current files.
void TDocumentFiles::Open() {
    if (IsOpened()) return;
    // Loading silences Send, skips the checks in InternalAdd and makes Put write quietly, so
    // reading rows is no edit. The guard ends it even when reading raises.
    SetLoading(true);
    const TScopeGuard done([this] { SetLoading(false); });
    const auto read = [&](TDataRecord* ADocument, const QString& AVersionID) {
        if (ADocument->IsNew() || ADocument->IsNewDeleted()) return;
        Load(fClientSession->FilesRead(ADocument->GetTransaction(), ADocument->GetDataClass(), ADocument->GetStorage(),
                                       AVersionID).get());
        BuildFolderStructure();
    };
    if (TDataRecordVersion* version = AsVersion(fOwner)) {
        SetReadOnly(true);
        // A nested list has nothing to read: opening the top list fills it through
        // BuildFolderStructure.
        if (!fParent && version->Document()) read(version->Document(), version->VersionID());
    } else if (TDocumentFile* file = AsFile(fOwner)) {
        SetReadOnly(true);
        TDataRecord* doc = file->Document();
        if (doc && fParent) {
            // The contents of a folder's version: the whole tree of that document version is read,
            // the folder is looked up by name, and its children replace everything else in this
            // list.
            read(doc, fParent->GetVersionID());
            if (TDocumentFile* folder = GetByName(fParent->GetName(), true)) {
                // The reference keeps the folder and its children alive while Clear empties the
                // list.
                const TRef<TRecord> kept = folder->Detach();
                TRecords::Clear();
                TDocumentFiles* contents = folder->Files();
                // Runs backwards because Detach shortens the list being walked.
                for (int32_t i = contents->Count() - 1; i >= 0; --i) {
                    const TRef<TRecord> entry = contents->Get(i)->Detach();
                    Append(entry.get(), false, true, true);
                }
            }
        } else if (doc && !doc->IsNew()) {
            Load(fClientSession->FileVersionsRead(doc->GetTransaction(), doc->GetDataClass(), doc->GetStorage(),
                                                  file->GetID())
                     .get());
        }
    } else if (TDataRecord* doc = AsDocument(fOwner); doc && !fParent) {
        read(doc, doc->VersionID());
    }
    TRecords::Open();
    // Send stays silent while loading, so loading is lifted for this one event and set again for
    // the guard to end.
    SetLoading(false);
    if (dynamic_cast<TDataRecord*>(fOwner)) Send(feOpen, nullptr);
    SetLoading(true);
}

void TDocumentFiles::Clear() {
    TRecords::Clear();
    if (dynamic_cast<TDataRecord*>(fOwner)) Send(feClear, nullptr);
}

void TDocumentFiles::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TDocumentFiles*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDocumentFiles"));
    TRecords::Assign(ASource);
}

void TDocumentFiles::BeforeAdd() {
    if (IsLoading()) return;
    if (IsReadOnlyOwner(fOwner)) throw EAbort(QString());
    if (TDataRecord* doc = AsDocument(fOwner)) {
        // Adding a file is an edit of the document, just like changing one.
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
    }
}

void TDocumentFiles::Put(TDocumentFile* AFile, const char* AName, const TVariant& AValue) {
    // Entries made while loading or in a read-only list are no edits.
    if (IsLoading() || ReadOnly())
        AFile->Quietly(AName, AValue);
    else
        AFile->SetValueByName(QLatin1String(AName), AValue);
}

// Fills in what a new row must have. The ID is made here, before the first save, and
// EndFilesUpdate later matches transfer items by it; AddLink and Revert replace it with the
// source's ID.
void TDocumentFiles::AfterAdd(TRecord* ARecord) {
    auto* file = static_cast<TDocumentFile*>(ARecord);
    file->fParent = fParent;
    Put(file, "ID", NewGuid());
    Put(file, "FLAG", TVariant(int32_t(0)));
    Put(file, "BUILD", TVariant(int32_t(0)));
}

// ----- lookups -----

TDocumentFile* TDocumentFiles::Find(const std::function<bool(TDocumentFile*)>& APredicate, bool ARecursive) const {
    // Goes depth first, testing a folder entry before its contents, and returns the first match.
    // Folders without a child list are not given one.
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        if (APredicate(file)) return file;
        if (ARecursive && file->GetIsFolder() && file->HasFiles())
            if (TDocumentFile* found = file->fFiles->Find(APredicate, true)) return found;
    }
    return nullptr;
}

// AName is the full name from the root, such as "a/b.txt", also in nested lists.
TDocumentFile* TDocumentFiles::Find(const QString& AName, bool ARecursive, bool AExactCase) const {
    const Qt::CaseSensitivity cs = AExactCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return Find([&](TDocumentFile* F) { return F->GetName().compare(AName, cs) == 0; }, ARecursive);
}

TDocumentFile* TDocumentFiles::GetByID(const QString& AID, bool ARecursive) const {
    return Find([&](TDocumentFile* F) { return F->GetID() == AID; }, ARecursive);
}

TDocumentFile* TDocumentFiles::GetByName(const QString& AName, bool ARecursive) const {
    return Find(AName, ARecursive, true);
}

TDocumentFile* TDocumentFiles::GetByShortName(const QString& AName, bool ARecursive) const {
    return Find([&](TDocumentFile* F) { return F->GetShortName() == AName; }, ARecursive);
}

// Opens the list first, as an unread list would look empty and a second entry would be added for
// an existing file.
TDocumentFile* TDocumentFiles::GetByNameOrAdd(const QString& AName) {
    Open();
    if (TDocumentFile* file = GetByName(AName, true)) return file;
    return Add(AName, QString());
}

std::vector<TDocumentFile*> TDocumentFiles::AllFiles() const {
    // This list's own entries come first, followed by the contents of its folders.
    std::vector<TDocumentFile*> all = ToArray<TDocumentFile>();
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->GetIsFolder() && Get(i)->HasFiles()) {
            const std::vector<TDocumentFile*> inner = Get(i)->fFiles->AllFiles();
            all.insert(all.end(), inner.begin(), inner.end());
        }
    return all;
}

// ----- change state -----

bool TDocumentFiles::IsChanged() {
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsChanged()) return true;
    return false;
}

bool TDocumentFiles::IsModified() {
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsModified()) return true;
    return false;
}

bool TDocumentFiles::IsChangedLocally() {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsChangedLocally()) return true;
    return false;
}

bool TDocumentFiles::IsModifiedLocally() {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsModifiedLocally()) return true;
    return false;
}

bool TDocumentFiles::HasChanges() {
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        if (file->IsNew() || file->IsModifiedLocally()) return true;
        if (file->HasFiles() && file->fFiles->HasChanges()) return true;
    }
    return false;
}

bool TDocumentFiles::IsDocumentNew() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->IsNew() || doc->IsNewDeleted());
}

bool TDocumentFiles::IsDocumentCheckedOutByMe() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && doc->IsCheckedOutByMe();
}

// ----- names -----

TDocumentFile* TDocumentFiles::FolderFor(const QString& AFolderName, QHash<QString, TDocumentFile*>& ANames) {
    // Finds the folder entry for a path and makes the missing ones on the way: "a/b" looks up "a",
    // then "a/b", each in the list of the one before. ANames is shared between calls, so a folder
    // made for one file is found for the next. A path without parts gives null.
    TDocumentFiles* list = this;
    TDocumentFile* folder = nullptr;
    QString prefix;
    for (const QString& part : TDocumentFile::PathSplit(AFolderName)) {
        prefix = TDocumentFile::PathCombine(prefix, part);
        folder = ANames.value(prefix);
        if (!folder) {
            // Loading lets the folder be made without events or a check-out, and
            // SetModified(false) below keeps it from being saved as a user's change.
            list->SetLoading(true);
            const TScopeGuard done([list] { list->SetLoading(false); });
            folder = list->InternalAdd(prefix, QString(), true);
            folder->SetModified(false);
            ANames.insert(prefix, folder);
        }
        list = folder->Files();
    }
    return folder;
}

// Turns flat rows into a tree: "a" and "a/x.txt" become a folder "a" holding the file. Rows at the
// root stay where they are.
void TDocumentFiles::BuildFolderStructure() {
    QHash<QString, TDocumentFile*> names;
    // Indexed before anything moves, so a folder's row is found even when it comes after its
    // files.
    for (int32_t i = 0; i < Count(); ++i)
        names.insert(Get(i)->GetName(), Get(i));
    // Detach removes entries from the list, so the loop runs over a copy.
    const std::vector<TDocumentFile*> snapshot = ToArray<TDocumentFile>();
    for (TDocumentFile* file : snapshot) {
        const QString name = file->GetName();
        const QString folderName = TDocumentFile::PathFolder(name);
        if (name.isEmpty() || folderName.isEmpty()) continue;
        TDocumentFile* folder = FolderFor(folderName, names);
        if (!folder || folder == file) continue;
        // Keeps the entry alive while it is in neither list.
        const TRef<TRecord> kept = file->Detach();
        TDocumentFiles* contents = folder->Files();
        contents->SetLoading(true);
        const TScopeGuard done([contents] { contents->SetLoading(false); });
        contents->Append(file, false, true, true);
        // Marked as opened, so a later Open on the nested list does not read again.
        contents->SetOpened(true);
    }
}

// If "plan.txt" is taken, tries "plan (1).txt", "plan (2).txt" and so on. With ACounter at 0 the
// name itself is tried first. In a folder the test uses the full name, but the result comes back
// without the folder part, which the caller has to add.
QString TDocumentFiles::GetUniqueFileName(const QString& AName, int32_t ACounter) const {
    const qsizetype dot = AName.lastIndexOf(u'.');
    // A dot in a folder's name is no extension: "a.b/file" is numbered as "a.b/file (1)".
    const bool hasExt = dot > AName.lastIndexOf(u'/');
    const QString stem = hasExt ? AName.left(dot) : AName;
    const QString ext = hasExt ? AName.mid(dot) : QString();
    const QString folder = fParent ? fParent->GetNameWithoutExtension() : QString();
    for (int32_t n = ACounter;; ++n) {
        const QString candidate = n == 0 ? AName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!GetByName(fParent ? TDocumentFile::PathCombine(folder, candidate) : candidate, true)) return candidate;
    }
}

// ----- operations -----

TDocumentFile* TDocumentFiles::InternalAdd(const QString& AName, const QString& ASourcePath, bool AIsFolder) {
    TDataRecord* doc = DocumentOf(fOwner);
    // Skipped while loading, so that rows read from the server can be built in read-only lists and
    // without a check-out.
    if (!IsLoading()) {
        if (IsReadOnlyOwner(fOwner))
            throw EClientError(ClassName(), QStringLiteral("InternalAdd"), -1, esError,
                               QStringLiteral("Cannot add file. File version object is read-only!"));
        if (doc && !doc->IsNew() && !doc->IsNewDeleted() && !doc->IsCheckedOutByMe())
            throw EClientError(ClassName(), QStringLiteral("InternalAdd"), -1, esError,
                               QStringLiteral("Checkout the document before adding or modifying its files!"));
    }
    if (doc) doc->CheckRight(QStringLiteral("fc"), true);
    // The local path is checked before anything is added: a name that leads out of the cache
    // raises and leaves the list as it was.
    if (!IsReadOnlyOwner(fOwner) && doc && !doc->CacheDir().isEmpty())
        (void)TPathHelper::ResolveUnderRoot(doc->CacheDir(), AdjustForFileSystem(AName));
    auto* file = static_cast<TDocumentFile*>(TRecords::Add());
    Put(file, "NAME", AName);
    if (TDocumentFile* ownerFile = AsFile(fOwner))
        Put(file, "VER", ownerFile->GetVersionID());
    else if (auto* record = dynamic_cast<TDataRecord*>(fOwner))
        Put(file, "VER", record->VersionID());
    if (AIsFolder) Put(file, "FLAG", TVariant(int32_t(TDocumentFileFlags(TDocumentFileFlagBit::ffFolder).toInt())));
    // Meaningful only now that NAME is set.
    const QString path = file->Path();
    if (!path.isEmpty()) {
        MakePath(QFileInfo(path).absolutePath());
        const QFileInfo source(ASourcePath);
        if (!ASourcePath.isEmpty() && source.exists()) {
            file->SetValueByName(QStringLiteral("FSIZE"), TVariant(int64_t(source.size())));
            // A source already in its place is not copied, as PathCopy would delete it first.
            if (!SamePath(ASourcePath, path)) TDocumentFile::PathCopy(ASourcePath, path);
            file->SetPathIsReadOnly(false);
            // Newer than any stored time, so the content is sent with the next save.
            file->SetPathLastWriteTime(NowUTC());
        }
    }
    Send(feAdd, file);
    return file;
}

TDocumentFile* TDocumentFiles::Add(const QString& AName, const QString& ASourcePath) {
    // Inside a folder only the file name of AName is used and the folder's name is put before it.
    // At the root AName is taken whole, so it may contain slashes; ImportData adds its entries
    // that way and nests them afterwards.
    const QString name = fParent ? TDocumentFile::PathCombine(fParent->GetNameWithoutExtension(),
                                                              GetUniqueFileName(TDocumentFile::PathFileName(AName)))
                                 : GetUniqueFileName(AName);
    return InternalAdd(name, ASourcePath, false);
}

TDocumentFile* TDocumentFiles::Add(TDocumentFile* AFile) {
    if (!AFile) return nullptr;
    // The content is copied from the source's local file, so that has to be current first.
    AFile->Retrieve();
    TDocumentFile* file = Add(AFile->GetShortName(), AFile->GetIsFolder() ? QString() : AFile->Path());
    if (AFile->GetIsFolder()) {
        // Add makes a plain entry, so the folder flag and the folder on disk follow here; the
        // children are then added by the same method.
        file->SetIsFolder(true);
        MakePath(file->Path());
    }
    if (AFile->HasFiles()) {
        TDocumentFiles* source = AFile->Files();
        for (int32_t i = 0; i < source->Count(); ++i)
            file->Files()->Add(source->Get(i));
    }
    return file;
}

TDocumentFile* TDocumentFiles::AddLink(TDocumentFile* AFile) {
    if (!AFile) return nullptr;
    TDocumentFile* link = Add(AFile->GetShortName(), QString());
    for (const char* name : SContentFields)
        link->SetValueByName(QLatin1String(name), AFile->FieldValue(name));
    // The link carries the ID of the file it stands for, not the one AfterAdd gave it.
    link->SetValueByName(QStringLiteral("ID"), AFile->GetID());
    // Linking to a link keeps the copied LINKC and LINKD, so the new entry points to the document
    // that holds the content and not to the one in between.
    if (link->LinkID().isEmpty()) {
        TDataRecord* doc = AFile->Document();
        if (doc) {
            link->SetValueByName(QStringLiteral("LINKC"), doc->GetDataClass()->GetName());
            link->SetValueByName(QStringLiteral("LINKD"), doc->GetIDText());
        }
    }
    if (AFile->HasFiles()) {
        TDocumentFiles* source = AFile->Files();
        for (int32_t i = 0; i < source->Count(); ++i)
            link->Files()->AddLink(source->Get(i));
    }
    return link;
}

// Takes an entry over from another list together with its local copy; an entry already in this
// list is left alone.
void TDocumentFiles::Move(TDocumentFile* AFile) {
    if (!AFile || AFile->Records() == this) return;
    if (!AFile->IsEditing()) AFile->Edit();
    const QString oldPath = AFile->Path();
    // Asked before the entry joins this list, otherwise it could be found as its own duplicate.
    const QString unique = GetUniqueFileName(AFile->GetShortName());
    const TRef<TRecord> kept = AFile->Detach();
    Append(AFile, false, true, true);
    // The value is set directly instead of through SetName: the file is moved below from the path
    // saved before the entry changed lists.
    AFile->SetValueByName(QStringLiteral("NAME"),
                          fParent ? TDocumentFile::PathCombine(fParent->GetNameWithoutExtension(), unique) : unique);
    AFile->PathChange(oldPath, AFile->Path());
    AFile->BuildChildrenNames();
}

// The caller has to keep the returned transfer and hand it to EndFilesUpdate when the upload is
// done.
TRef<IFileTransfer> TDocumentFiles::BeginFilesUpdate() {
    TRef<TFileTransfer> transfer(new TFileTransfer());
    BeginFilesUpdate(transfer.get());
    return TRef<IFileTransfer>(transfer.get());
}

namespace {

// Queues removals with little more than ID, archive ID and build. A deleted folder's children sit
// in the deleted entries of its own list, so they are collected from there.
void AddDeleted(TDocumentFiles* AFiles, IFileTransfer* ATransfer) {
    for (int32_t i = 0; i < AFiles->DeletedCount(); ++i) {
        TDocumentFile* file = AFiles->GetDeleted(i);
        ATransfer->AddFile(file->GetID(), QString(), QString(), QString(), NoDate, NoDate, file->ArchiveID(), 0,
                           file->VersionBuild(), QStringLiteral("delete"), QString(), {}, QString(), QString());
        if (file->GetIsFolder() && file->HasFiles()) AddDeleted(file->Files(), ATransfer);
    }
}

} // namespace

// Queues deletions, then new and modified entries, then the contents of folders, including
// unchanged folders. The rows themselves are not changed, so after a failed transfer the same
// entries are found and sent again.
void TDocumentFiles::BeginFilesUpdate(IFileTransfer* ATransfer) {
    AddDeleted(this, ATransfer);
    TDataRecord* doc = DocumentOf(fOwner);
    IDataClass* cls = doc ? doc->GetDataClass() : nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        const bool isNew = file->IsNew();
        if (isNew || file->IsModified()) {
            const bool exists = file->PathExists();
            const TDateTime local = exists ? file->PathLastWriteTime() : NoDate;
            TDocumentFileFlags flags = file->GetFlags();
            TDateTime lwt = file->LastWriteTime();
            QString hash = file->Hash();
            QString signedHash = file->LastSignedHash();
            int64_t size = file->GetSize();
            QString filePath;
            // Content travels when the local file is newer than LWT or the entry is new. A mere
            // rename queues the row with its old hash, size and time and an empty file path.
            const bool send = exists && (isNew || IsNoDate(lwt) || Millis(lwt) < Millis(local));
            if (send && file->GetIsFolder()) {
                lwt = local;
                hash = SZeroHash;
            } else if (send && !file->IsLink()) {
                QString content = file->Path();
                // Packing comes before encryption, the order Retrieve undoes. An entry whose path
                // is a folder on disk is packed in any case, as it has to become one file. The
                // flags record what was done, because Retrieve decides by them.
                if (flags.testFlag(TDocumentFileFlagBit::ffCompressed) || file->PathIsFolder() ||
                    (cls && cls->IsFilesCompressed())) {
                    flags |= TDocumentFileFlagBit::ffCompressed;
                    const QString packed = NewTempFile();
                    PackInto(content, packed);
                    content = packed;
                }
                if (flags.testFlag(TDocumentFileFlagBit::ffEncrypted) || (cls && cls->IsFilesEncrypted())) {
                    flags |= TDocumentFileFlagBit::ffEncrypted;
                    const QString encrypted = NewTempFile();
                    EncryptInto(content, encrypted, fClientSession->GetSystemEncryptionKey());
                    content = encrypted;
                }
                filePath = content;
                // Size and hash describe the bytes as stored, after packing and encryption;
                // RetrieveRaw checks the hash against the same bytes.
                size = QFileInfo(content).size();
                lwt = local;
                hash = cls && cls->HasFileIntegrity() ? FileHash(content) : SZeroHash;
            }
            // The signature belongs to the content written at SDAT. Signed at 5000 ms and sent
            // with a file time of 7000, the entry loses its signed flag and keeps the old SHASH;
            // with equal times, or neither set, the current hash becomes the signed one.
            if (!SameTime(file->SignTime(), lwt))
                flags &= ~TDocumentFileFlags(TDocumentFileFlagBit::ffSigned);
            else
                signedHash = hash;
            flags &= ~TDocumentFileFlags(TDocumentFileFlagBit::ffNonRetrievable);
            ATransfer->AddFile(file->GetID(), file->GetName(), hash, signedHash, lwt, file->SignTime(),
                               file->ArchiveID(), uint32_t(size), file->VersionBuild() + 1,
                               isNew ? QStringLiteral("insert") : QStringLiteral("update"), filePath, flags,
                               file->LinkClassName(), file->LinkID());
        }
        if (file->GetIsFolder() && file->HasFiles()) file->Files()->BeginFilesUpdate(ATransfer);
    }
}

// Finishes the save after the transfer: drops deleted entries, takes the transfer's results into
// the rows and brings local file times in step. Without a transfer the results are skipped and the
// rest still runs.
void TDocumentFiles::EndFilesUpdate(IFileTransfer* ATransfer) {
    for (int32_t i = DeletedCount() - 1; i >= 0; --i) {
        TDocumentFile* file = GetDeleted(i);
        QString path;
        try {
            // Declared outside the try, so the handler can pass a stubborn file to the cache. It
            // stays empty if Path itself raised.
            path = file->Path();
            TDocumentFile::PathDelete(path);
        } catch (const Exception&) {
            if (!path.isEmpty()) Cache().DeleteData(path, true);
        }
    }
    // Otherwise the same deletions would be queued again by the next save.
    ClearDeleted();
    const QString temp = Environment().fTempDir;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        TFileTransferItem* item = ATransfer ? ATransfer->GetByFileID(file->GetID()) : nullptr;
        if (item && item->action != QLatin1String("delete")) {
            // What the batch computed becomes the entry's now that the server holds it.
            file->Quietly("LWT", IsNoDate(item->lastWriteTime) ? TVariant::Null() : TVariant::FromDate(item->lastWriteTime));
            file->Quietly("FHASH", item->hash);
            file->Quietly("SHASH", item->signedHash);
            file->Quietly("FSIZE", TVariant(int64_t(item->size)));
            file->Quietly("FLAG", TVariant(int32_t(item->flags.toInt())));
            if (!item->archiveID.isEmpty()) {
                file->Quietly("ARCHID", item->archiveID);
                file->Quietly("BUILD", TVariant(item->build));
                // New content means a new version, so the cached list is dropped and read afresh
                // on the next request.
                file->fVersions = nullptr;
            }
            // Removes the packed or encrypted temp file. An uploaded file that is the entry's own
            // local copy must stay.
            if (!item->FilePath.isEmpty() && item->FilePath.startsWith(temp) && item->FilePath != file->Path())
                QFile::remove(item->FilePath);
        }
        if (file->PathExists()) {
            // Writable first, as Windows refuses to change the time of a read-only file. With LWT
            // on it, the file no longer counts as changed.
            file->SetPathIsReadOnly(false);
            file->SetPathLastWriteTime(file->LastWriteTime());
        }
        // Asks the base class, since the override also reacts to a new document and to the local
        // file.
        if (file->TRecord::IsChanged()) file->Save();
        if (file->GetIsFolder() && file->HasFiles()) file->Files()->EndFilesUpdate(ATransfer);
    }
}

// ----- export and import -----

void TDocumentFiles::ExportInto(const QString& ATarget, const QString& ACacheRoot, QList<QVariant>& AItems) {
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        // Links are left out together with their contents, since the files belong to another
        // document.
        if (file->IsLink()) continue;
        const bool folder = file->GetIsFolder();
        QVariantMap item;
        item.insert(QStringLiteral("name"), file->GetName());
        item.insert(QStringLiteral("hash"), file->Hash());
        item.insert(QStringLiteral("size"), qint64(file->GetSize()));
        item.insert(QStringLiteral("folder"), folder);
        item.insert(QStringLiteral("encrypted"), !folder && file->GetIsEncrypted());
        item.insert(QStringLiteral("compressed"), !folder && file->GetIsCompressed());
        // Listed before its content is copied, so an entry without a local file still appears in
        // the list; ImportData skips it when it finds no file.
        AItems << item;
        const QString path = file->Path();
        // With the root "/cache/9/", the path "/cache/9/a/b.txt" is exported as "a/b.txt" below
        // the target.
        const QString target = TPathHelper::ResolveUnderRoot(ATarget, path.mid(ACacheRoot.size()));
        if (folder) {
            MakePath(target);
            if (file->HasFiles()) file->Files()->ExportInto(ATarget, ACacheRoot, AItems);
            continue;
        }
        MakePath(QFileInfo(target).absolutePath());
        file->Retrieve();
        if (QFileInfo::exists(path)) {
            TDocumentFile::PathCopy(path, target);
            // Qt copies the permissions too, and cached files are often read-only.
            if (QFileInfo(target).isFile()) SetFileOwnerWritable(target, true);
        }
    }
}

void TDocumentFiles::ExportData(const QString& AFolder) {
    const QString files = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files"));
    MakePath(files);
    QList<QVariant> items;
    QString root = CacheDir();
    // The root is cut off by length, so it needs its slash for what remains to be a relative path.
    if (!root.endsWith(u'/')) root += u'/';
    ExportInto(files, root, items);
    TFileHelper::WriteAllTextEx(TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files.json")),
                                QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(items)).toJson()), false,
                                false);
}

// Replaces the list by the contents of an ExportData folder. Listeners get one clear and one open
// event instead of one event per file, so their dispatchers are switched off in between.
void TDocumentFiles::ImportData(const QString& AFolder) {
    Open();
    TDataRecord* doc = AsDocument(fOwner);
    Send(feClear, nullptr);
    TRecordEventDispatcher* own = doc ? doc->EventDispatcher() : nullptr;
    TRecordEventDispatcher* set = doc && doc->Records() ? doc->Records()->EventDispatcher() : nullptr;
    const bool ownEnabled = own && own->Enabled();
    const bool setEnabled = set && set->Enabled();
    // Puts both dispatchers back to their former state on early returns and errors too.
    const TScopeGuard restore([&] {
        if (own) own->SetEnabled(ownEnabled);
        if (set) set->SetEnabled(setEnabled);
    });
    if (own) own->SetEnabled(false);
    if (set) set->SetEnabled(false);
    const QString json = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files.json"));
    const QString files = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files"));
    if (!QFile::exists(json)) return;
    QJsonParseError error;
    const QJsonDocument parsed =
        QJsonDocument::fromJson(TFileHelper::ReadAllTextEx(json, QStringConverter::Utf8, true).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EJSONParseException(error.errorString() + QStringLiteral(" in ") + json);
    if (!parsed.isArray()) return;
    // Every entry is checked before the list changes: a refused name leaves it as it was.
    struct TImported {
        QString Name, Source;
        bool Folder, Encrypted, Compressed;
    };
    std::vector<TImported> entries;
    for (const QJsonValue& value : parsed.array()) {
        const QJsonObject object = value.toObject();
        // Only these four members are read; the exported hash and size are not needed, since the
        // content is sent anew.
        for (const char* member : {"name", "folder", "encrypted", "compressed"})
            if (!object.contains(QLatin1String(member)))
                throw EJSONParseException(QStringLiteral("Missing member \"%1\" in %2").arg(QLatin1String(member), json));
        const QString name = object.value(QStringLiteral("name")).toString();
        entries.push_back({name, TPathHelper::ResolveUnderRoot(files, name), object.value(QStringLiteral("folder")).toBool(),
                           object.value(QStringLiteral("encrypted")).toBool(),
                           object.value(QStringLiteral("compressed")).toBool()});
    }
    DeleteAll();
    const bool wasCheckedOut = doc && doc->IsCheckedOut();
    const bool isNew = !doc || doc->IsNew() || doc->IsNewDeleted();
    for (const TImported& entry : entries) {
        const QFileInfo source(entry.Source);
        // An entry whose file or folder is missing, or is of the other kind, is skipped without an
        // error.
        if (entry.Folder ? !source.isDir() : !source.isFile()) continue;
        // Checked out at the first entry that will really be added, because Add refuses to work
        // otherwise. A document that is new or was already checked out is left as it is.
        if (doc && !wasCheckedOut && !isNew && !doc->IsCheckedOut()) doc->CheckOut();
        TDocumentFile* file = Add(entry.Name, entry.Folder ? QString() : entry.Source);
        file->SetIsFolder(entry.Folder);
        if (!entry.Folder) {
            file->SetIsEncrypted(entry.Encrypted);
            file->SetIsCompressed(entry.Compressed);
        }
    }
    // Checks in only what this import checked out itself.
    if (doc && !wasCheckedOut && !isNew && doc->IsCheckedOutByMe()) doc->CheckIn(-1, -1, QString());
    // Entries were added flat under names like "a/b.txt" and are nested here.
    BuildFolderStructure();
    // Done by hand before the guard runs, since the last event has to reach the listeners.
    if (own) own->SetEnabled(ownEnabled);
    if (set) set->SetEnabled(setEnabled);
    Send(feOpen, nullptr);
}

// ----- versions -----

void TDocumentFiles::Revert(TDocumentFiles* AVersion) {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!AVersion->GetByID(Get(i)->GetID(), false)) Delete(i);
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        bool refetch = false;
        if (target) {
            // Decided before the values are copied, while Path still leads to the old local copy.
            // A copy with the version's own write time already has the right content and is kept.
            refetch = target->PathExists() && !SameTime(target->PathLastWriteTime(), source->LastWriteTime());
            if (refetch) target->PathDelete();
        } else {
            target = InternalAdd(source->GetName(), QString(), source->GetIsFolder());
            target->SetValueByName(QStringLiteral("ID"), source->GetID());
            // A file left over at this path could be newer than the version's time, and Retrieve
            // would then keep it.
            target->PathDelete();
        }
        // These values include the archive ID, so the entry points back to content already stored
        // and nothing needs to be uploaded.
        for (const char* name : SContentFields)
            target->SetValueByName(QLatin1String(name), source->FieldValue(name));
        // Only files that had a local copy are fetched at once; the others follow when they are
        // asked for.
        if (refetch) target->Retrieve();
    }
    // Folder contents come in a second pass, when each entry of this level has its counterpart and
    // its final name.
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        if (source->GetIsFolder() && target && source->HasFiles()) target->Files()->Revert(source->Files());
    }
}

void TDocumentFiles::RevertToThisVersion(TDocumentFiles* AVersion) {
    if (!AVersion) return;
    // Both lists must be read first: an unread version would look empty, and Revert would delete
    // each entry of the document.
    AVersion->Open();
    Open();
    Revert(AVersion);
    if (auto* cls = dynamic_cast<TDataClass*>(fOwner)) cls->SetModified(true);
}
