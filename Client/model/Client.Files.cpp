// The files of a document record: a tree of file and folder entries, each a record of the file
// table's layout ("files.fields" in the program folder).
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Files.Support.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace FilesSupport;

namespace {

const QString SFilesTable = QStringLiteral("SYS$DATA$F");

TClassFields* LoadFileFields() {
    auto* fields = new TClassFields(SFilesTable, true);
    fields->LoadFromFile(Environment().fAppDir + QStringLiteral("files.fields"));
    fields->__AddRef();
    return fields;
}

// The file fields, read once per process.
TClassFields* FileFields() {
    static TClassFields* shared = LoadFileFields();
    return shared;
}

// The file fields with the version-history fields after them.
TClassFields* VersionFields() {
    static TClassFields* shared = [] {
        TClassFields* fields = LoadFileFields();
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

} // namespace

namespace FilesSupport {

int64_t Millis(TDateTime AValue) {
    return DateTimeToUnixMilliseconds(AValue);
}

bool SameTime(TDateTime A, TDateTime B) {
    if (IsNoDate(A) || IsNoDate(B)) return IsNoDate(A) == IsNoDate(B);
    return Millis(A) == Millis(B);
}

TDateTime AsDate(const TVariant& V) {
    return VarIsNullOrEmptyOrClear(V) ? NoDate : V.AsDateTime();
}

bool SamePath(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

QString NewTempFile() {
    QDir().mkpath(Environment().fTempDir);
    return TPathHelper::ResolveUnderRoot(Environment().fTempDir, NewGuid() + QStringLiteral(".tmp"));
}

void MakePath(const QString& AFolder) {
    if (!AFolder.isEmpty() && !QDir().mkpath(AFolder))
        throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(AFolder));
}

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

QString FileHash(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) throw EInOutError(QStringLiteral("Cannot read %1").arg(APath));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

void PackInto(const QString& ASource, const QString& ATarget) {
    TZipFile zip;
    zip.Open(ATarget, TZipMode::zmWrite);
    const QFileInfo info(ASource);
    if (info.isDir()) {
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
    QFile::setPermissions(APath, QFile::permissions(APath) | QFile::WriteOwner);
    if (!QFile::remove(APath)) throw EInOutError(QStringLiteral("Cannot delete %1").arg(APath));
}

void MoveFile(const QString& ASource, const QString& ATarget) {
    if (QFile::rename(ASource, ATarget)) return;
    if (!QFile::copy(ASource, ATarget)) throw EInOutError(QStringLiteral("Cannot move %1 to %2").arg(ASource, ATarget));
    QFile::remove(ASource);
}

} // namespace FilesSupport

// ---------------------------------------------------------------------------------------------
// TDocumentFile

// ---------------------------------------------------------------------------------------------
// TDocumentFile

TDocumentFile::TDocumentFile(TSession* ASession, TClassFields* AFields, TRecords* ARecords, TRecord* AOwner,
                             TDocumentFile* AParent)
    : TRecord(ASession, AFields, ARecords), fClientSession(ASession), fOwner(AOwner), fParent(AParent) {}

TDocumentFile::~TDocumentFile() {
    // A script may still hold a content entry or a version of this one.
    if (fFiles) fFiles->OwnerGone(nullptr, this);
    if (fVersions) fVersions->OwnerGone(this, nullptr);
}

void TDocumentFile::CheckHeld(const char* AMethod) const {
    if (fOwnerGone)
        Raise(AMethod, QStringLiteral("The file %1 is no longer part of its record, which was freed: read the file "
                                      "from the record again!")
                           .arg(GetName()));
}

void TDocumentFiles::OwnerGone(TRecord* AOwner, TDocumentFile* AParent) {
    const auto detach = [&](TDocumentFile* AFile) {
        if (!AFile) return;
        if (AOwner && AFile->fOwner == AOwner) {
            AFile->fOwner = nullptr;
            AFile->fOwnerGone = true;
        }
        if (AParent && AFile->fParent == AParent) {
            AFile->fParent = nullptr;
            AFile->fOwnerGone = true;
        }
        if (AOwner && AFile->fFiles) AFile->fFiles->OwnerGone(AOwner, nullptr);
    };
    for (int32_t i = 0; i < Count(); ++i)
        detach(Get(i));
    for (int32_t i = 0; i < DeletedCount(); ++i)
        detach(GetDeleted(i));
    if (AOwner && fOwner == AOwner) fOwner = nullptr;
    if (AParent && fParent == AParent) fParent = nullptr;
}

TRef<TDocumentFile> TDocumentFile::Detached(TSession* ASession) {
    return TRef<TDocumentFile>(new TDocumentFile(ASession, FileFields(), nullptr, nullptr, nullptr));
}

TRef<TRecord> TDocumentFile::CreateRecord() {
    return TRef<TRecord>(new TDocumentFile(fClientSession, fFields, nullptr, fOwner, fParent));
}

void TDocumentFile::Assign(TRecord* ASource) {
    if (ASource && !dynamic_cast<TDocumentFile*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDocumentFile"));
    TRecord::Assign(ASource);
}

TVariant TDocumentFile::FieldValue(const char* AName) const {
    const int32_t at = Field(AName);
    return at < 0 ? TVariant() : Value(at);
}

QString TDocumentFile::Text(const char* AName) const {
    const TVariant v = FieldValue(AName);
    return VarIsNullOrEmptyOrClear(v) ? QString() : V2Str(v).trimmed();
}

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
bool TDocumentFile::IsLink() const { return !Text("LINKD").isEmpty(); }
QString TDocumentFile::Hash() const { return Text("FHASH"); }
QString TDocumentFile::LastSignedHash() const { return Text("SHASH"); }
TDateTime TDocumentFile::LastWriteTime() const { return AsDate(FieldValue("LWT")); }
TDateTime TDocumentFile::SignTime() const { return AsDate(FieldValue("SDAT")); }
QString TDocumentFile::ArchiveID() const { return Text("ARCHID"); }
QString TDocumentFile::LinkClassName() const { return Text("LINKC"); }
QString TDocumentFile::LinkID() const { return Text("LINKD"); }

int64_t TDocumentFile::GetSize() const {
    const TVariant v = FieldValue("FSIZE");
    return VarIsNullOrEmptyOrClear(v) ? 0 : v.AsInt64();
}

int32_t TDocumentFile::VersionBuild() const {
    const TVariant v = FieldValue("BUILD");
    return VarIsNullOrEmptyOrClear(v) ? 0 : v.AsInteger();
}

QString TDocumentFile::GetNameWithoutExtension() const {
    const QString name = GetName();
    const QString ext = GetExt();
    return ext.isEmpty() ? name : name.left(name.size() - ext.size());
}

QString TDocumentFile::ContentsName() const {
    // A dot in a folder's name is part of it: "apps/Pkg.Orders" holds "apps/Pkg.Orders/index.mjs",
    // where its local copy is, and never shares "apps/Pkg" with "apps/Pkg.Tools".
    return GetIsFolder() ? GetName() : GetNameWithoutExtension();
}

QString TDocumentFile::GetShortNameWithoutExtension() const {
    return PathFileName(GetNameWithoutExtension());
}

QString TDocumentFile::GetExt() const {
    const QString shortName = GetShortName();
    const qsizetype dot = shortName.lastIndexOf(u'.');
    return dot < 0 ? QString() : shortName.mid(dot).toLower();
}

void TDocumentFile::SetExt(const QString& AExt) {
    SetShortName(GetShortNameWithoutExtension() + AExt);
}

void TDocumentFile::SetShortName(const QString& AValue) {
    if (AValue == GetShortName()) return;
    SetName(PathCombine(PathFolder(GetName()), AValue));
}

void TDocumentFile::BuildChildrenNames() {
    if (!fFiles) return;
    const QString base = ContentsName();
    for (int32_t i = 0; i < fFiles->Count(); ++i) {
        TDocumentFile* child = fFiles->Get(i);
        child->SetName(PathCombine(base, child->GetShortName()));
    }
}

TDocumentFileFlags TDocumentFile::GetFlags() const {
    const TVariant v = FieldValue("FLAG");
    return TDocumentFileFlags::fromInt(VarIsNullOrEmptyOrClear(v) ? 0 : (v.AsInteger() & 0xFF));
}

void TDocumentFile::SetFlags(TDocumentFileFlags AFlags) {
    SetValueByIndex(Field("FLAG"), TVariant(int32_t(AFlags.toInt())));
}

void TDocumentFile::SetIsFolder(bool V) {
    fIcon = nullptr;
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffFolder, V));
}

void TDocumentFile::SetIsCompressed(bool V) {
    if (V && GetIsFolder()) Raise("Set Compressed", QStringLiteral("Cannot compress a Folder!"));
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffCompressed, V));
}

void TDocumentFile::SetIsEncrypted(bool V) {
    if (V && GetIsFolder()) Raise("Set Encrypted", QStringLiteral("Cannot encrypt a Folder!"));
    SetFlags(GetFlags().setFlag(TDocumentFileFlagBit::ffEncrypted, V));
}

TDocumentFiles* TDocumentFile::Files() {
    if (!fFiles) fFiles = TRef<TDocumentFiles>(new TDocumentFiles(fClientSession, fOwner, this));
    return fFiles.get();
}

void TDocumentFile::PathDelete(const QString& APath) {
    const QFileInfo info(APath);
    if (info.isDir()) {
        if (!ForceRemDirectories(APath)) throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(APath));
    } else if (info.exists() || info.isSymLink()) {
        RemoveFile(APath);
    }
}

void TDocumentFile::PathCopy(const QString& ASource, const QString& ATarget) {
    PathDelete(ATarget);
    MakePath(QFileInfo(ATarget).absolutePath());
    if (QFileInfo(ASource).isDir())
        CopyFolder(ASource, ATarget);
    else if (!QFile::copy(ASource, ATarget))
        throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(ASource, ATarget));
}

QString TDocumentFile::PathCombine(const QString& A, const QString& B) {
    if (A.isEmpty()) return B;
    if (A.endsWith(u'/')) return A + B;
    return A + u'/' + B;
}

QString TDocumentFile::PathFileName(const QString& APath) {
    return APath.section(u'/', -1);
}

QString TDocumentFile::PathFolder(const QString& APath) {
    const qsizetype at = APath.lastIndexOf(u'/');
    return at < 0 ? QString() : APath.left(at);
}

QStringList TDocumentFile::PathSplit(const QString& APath) {
    return APath.split(u'/', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------------------------
// TDocumentFiles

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
    if (auto* file = dynamic_cast<TDocumentFile*>(record)) file->fParent = fParent;
    return record;
}

void TDocumentFiles::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TDocumentFiles*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDocumentFiles"));
    TRecords::Assign(ASource);
}

// ----- lookups -----

TDocumentFile* TDocumentFiles::Find(const std::function<bool(TDocumentFile*)>& APredicate, bool ARecursive) const {
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        if (APredicate(file)) return file;
        if (ARecursive && file->GetIsFolder() && file->HasFiles())
            if (TDocumentFile* found = file->fFiles->Find(APredicate, true)) return found;
    }
    return nullptr;
}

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

std::vector<TDocumentFile*> TDocumentFiles::AllFiles() const {
    std::vector<TDocumentFile*> all = ToArray<TDocumentFile>();
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->GetIsFolder() && Get(i)->HasFiles()) {
            const std::vector<TDocumentFile*> inner = Get(i)->fFiles->AllFiles();
            all.insert(all.end(), inner.begin(), inner.end());
        }
    return all;
}

QString TDocumentFiles::GetUniqueFileName(const QString& AName, int32_t ACounter) const {
    const qsizetype dot = AName.lastIndexOf(u'.');
    const bool hasExt = dot > AName.lastIndexOf(u'/');
    const QString stem = hasExt ? AName.left(dot) : AName;
    const QString ext = hasExt ? AName.mid(dot) : QString();
    const QString folder = fParent ? fParent->ContentsName() : QString();
    for (int32_t n = ACounter;; ++n) {
        QString candidate = n == 0 ? AName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!GetByName(fParent ? TDocumentFile::PathCombine(folder, candidate) : candidate, true)) return candidate;
    }
}
