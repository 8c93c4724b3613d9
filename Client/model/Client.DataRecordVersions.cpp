// The versions of a document record: the rows the server keeps for each committed version in the
// system class SYS$VERSION, read as a list per document.
#include "Client/model/Client.DataRecordVersions.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

namespace {

// SYS$VERSION from the session's class list, marked a document class (quietly: the class object
// is the session's) with its fields built anew, so that the list's records carry the version
// fields and files.
TDataClass* VersionClass(TSession* ASession) {
    // The class object is shared by the whole session, so what is changed on it below holds for
    // every later user of SYS$VERSION too.
    TDataClass* cls = ASession->GetDataClasses()->ClassByName(QStringLiteral("SYS$VERSION"));
    // This runs while the set's constructor computes its base arguments, so a missing class means
    // no set comes into being at all.
    if (!cls) throw EAssertionFailed(QStringLiteral("DataRecords/Documents is not posasible to create without of DataClass"));
    // Once the flag is set, later version lists skip this block and the fields are not rebuilt
    // under records already made over them.
    if (!cls->HasFiles()) {
        const int32_t flags = cls->IndexOfField(QStringLiteral("FLAGS"));
        // The bit is or-ed in, so the flags the class already has survive.
        cls->InternalSetValueByIndex(flags, TVariant(cls->GetFlags() | DataClassFlags::HasFiles), false);
        cls->ReloadNormalizedFields();
    }
    cls->GetNormalizedFields();
    return cls;
}

// Reads a number leniently: a missing field, a null or empty value and a non-numeric one all give
// 0, so callers need no check of their own.
int32_t NumberAt(const TRecord* ARecord, const char* AName) {
    const int32_t at = ARecord->IndexOfField(QLatin1String(AName));
    const TVariant value = at < 0 ? TVariant() : ARecord->Value(at);
    return !VarIsNullOrEmptyOrClear(value) && VarTypeIsNumeric(value.VType()) ? value.AsInteger() : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDataRecordVersion

TRef<TRecord> TDataRecordVersion::CreateRecord() {
    // The new record keeps the same list and document, which CacheDir and RevertToThisVersion
    // depend on.
    return TRef<TRecord>(new TDataRecordVersion(fClientSession, fDataClass, fClass, fRecords, fDocument));
}

QString TDataRecordVersion::CacheDir() {
    const QString folder = fRecords ? fRecords->CacheDir() : QString();
    // Without this, a version outside a list would yield a bare relative path such as "VER2.5/".
    if (folder.isEmpty()) return QString();
    // MAJOR 2 and MINOR 5 give "VER2.5/" below the list's folder; if neither can be read, the name
    // is "VER0.0/".
    return folder + QStringLiteral("VER%1.%2/").arg(NumberAt(this, "MAJOR")).arg(NumberAt(this, "MINOR"));
}

void TDataRecordVersion::BeforeEdit() {
    throw EAbort(QString());
}

void TDataRecordVersion::BeforeDelete(bool&, bool&) {
    throw EAbort(QString());
}

QString TDataRecordVersion::GetVersionComment() const {
    return V2Str(ValueAt(IndexOfField(QStringLiteral("CMNT"))));
}

TDateTime TDataRecordVersion::GetVersionCompletitionDate() const {
    const TVariant value = ValueAt(IndexOfField(QStringLiteral("VERD")));
    // A version without a completion date gives NoDate instead of a failed conversion.
    return VarIsNullOrEmptyOrClear(value) ? NoDate : value.AsDateTime();
}

void TDataRecordVersion::RevertToThisVersion() {
    // Throws, so each refusal below ends the method before anything is changed; the first one that
    // applies decides the message.
    const auto refuse = [this](const QString& AText) {
        throw EClientError(ClassName(), QStringLiteral("RevertToVersion"), -1, esWarning, AText);
    };
    if (!fDocument) return;
    if (fDocument->VersionID() == VersionID()) refuse(ClientResources::SCannotRevertToLast);
    if (fDocument->IsFinalized()) refuse(ClientResources::SCannotRevertFinalized);
    if (fDocument->IsCheckedOutNOTByMe()) refuse(ClientResources::SCannotRevertCheckedOut);
    // Unlike the refusals above, this ends without a message: there are no files to put back.
    if (!IsDocument() || !fDocument->GetDataClass() || !fDocument->GetDataClass()->IsDocumentClass()) return;
    // The check-out and check-in read the document's version list again, and this version with it.
    const TRef<TRecord> self(this);
    // The version's file list is opened before the check-out, while the document is still
    // untouched.
    TDocumentFiles* files = Files();
    files->Open();
    // Remembered before CheckOut changes the answer. A check-out by someone else was refused
    // above, so one found here is the user's own and must outlast the revert.
    const bool checkOut = !fDocument->IsCheckedOut();
    if (checkOut) fDocument->CheckOut();
    fDocument->Files()->RevertToThisVersion(files);
    // The files taken over are saved first, so that the check-in commits them as the new current
    // version.
    fDocument->Save();
    if (checkOut) fDocument->CheckIn(-1, -1, QString());
}

// ---------------------------------------------------------------------------------------------
// TDataRecordVersions

TDataRecordVersions::TDataRecordVersions(TSession* ASession, TDataRecord* ADocument)
    : TDataRecords(ASession, VersionClass(ASession)), fDocument(ADocument) {}

void TDataRecordVersions::Open() {
    // A document not yet stored, or deleted before it was, has no versions on the server; an
    // opened list is not read twice.
    if (IsOpened() || !fDocument || fDocument->IsNew() || fDocument->IsNewDeleted()) return;
    // Reads in the document's own transaction and from the storage the document came from.
    const TDataArray tables = fClientSession->DocumentVersionsRead(fDocument->GetTransaction(), fDocument->GetDataClass(),
                                                                   fDocument->GetStorage(), fDocument->GetIDText());
    // Counts tables, not rows: a table without rows still makes the list opened.
    bool loaded = false;
    // Subscribers hear nothing of the single rows; the guard lifts the lock even when Load throws,
    // and before the open notice below.
    LockEvents_();
    {
        const TScopeGuard restore([&] { UnlockEvents(); });
        for (const TRef<IData>& table : tables)
            if (table) {
                Load(table.get());
                loaded = true;
            }
    }
    if (!loaded) {
        // Left unopened, so the next Open asks the server again.
        SetOpened(false);
        return;
    }
    // The open notice alone: the versions are no read of the class's records.
    TRecords::Open(); // NOLINT(bugprone-parent-virtual-call)
}

void TDataRecordVersions::BeforeAdd() {
    throw EAbort(QString());
}

TRef<TRecords> TDataRecordVersions::CreateRecords() {
    return TRef<TRecords>(new TDataRecordVersions(fClientSession, fDocument));
}

TRef<TRecord> TDataRecordVersions::CreateRecord() {
    // The record gets this list as its owner, because its cache folder is built from the list's.
    TRef<TDataRecordVersion> version(new TDataRecordVersion(fClientSession, fDataClass, fClass.get(), this, fDocument));
    version->SetOptions(fOptions.get());
    return version;
}

QString TDataRecordVersions::CacheDir() {
    if (!fDocument) return QString();
    const QString id = fDocument->GetIDText();
    // The closing slash is needed, since a version appends its "VER" folder name directly.
    return TPathHelper::ResolveUnderRoot(Environment().fTempDir, RecordFolderName(id, id)) + u'/';
}
