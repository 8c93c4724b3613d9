// The remarks of a record: short dated notes by users, only ever added and deleted on the server (a
// remark is identified there by its record and its date).
#include "Client/model/Client.Remarks.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

namespace {
// Moves remarks between the session's server calls and a record list. TRemarks::Open hands the
// table it reads to Load with events locked. For a new remark, AfterAdd fills ID, date and author,
// and BeforeSave later sends them with the text. BeforeDelete names the stored remark by the same
// record ID and date, so DAT has to stay as it was sent. Both classes work on the one field list
// from RemarkFields.
const QString SRemarksFile = QStringLiteral("remarks.fields");
const QString SRemarksFolder = QStringLiteral("Remarks/");
} // namespace

// ---------------------------------------------------------------------------------------------
// TRemark

TRemark::TRemark(TSession* ASession, TDataRecord* ADataRecord, TRecords* ARecords)
    : TRecord(ASession, TRemarks::RemarkFields(), ARecords), fDataRecord(ADataRecord) {}

// The unchecked cast relies on the constructor, which accepts no other kind of session than
// TSession.
TSession* TRemark::ClientSession() const {
    return static_cast<TSession*>(fSession);
}

// The copy belongs to the same data record but to no list, unlike the remarks made by
// TRemarks::CreateRecord.
TRef<TRecord> TRemark::CreateRecord() {
    return TRef<TRecord>(new TRemark(ClientSession(), fDataRecord, nullptr));
}

TVariant TRemark::Field(const char* AName) const {
    // A field missing from the loaded field list gives an empty variant instead of an error.
    const int32_t at = IndexOfField(QLatin1String(AName));
    return at < 0 ? TVariant() : Value(at);
}

QString TRemark::GetRemarkAsText() const {
    const TVariant note = Field("NOTE");
    // SetRemarkAsText stores a byte array, but a value that is not an array is read as plain text
    // too.
    if (note.IsArray()) return QString::fromUtf8(TVarUtils::VariantArrayToBytes(note));
    return V2Str(note);
}

void TRemark::SetRemarkAsText(const QString& AText) {
    // The text goes in as UTF-8 bytes, so "é" is stored as the two bytes C3 A9.
    SetValueByName(QStringLiteral("NOTE"), TVarUtils::BytesToVariantArray(AText.toUtf8()));
}

TDateTime TRemark::GetRemarkDate() const {
    return V2DateTime(Field("DAT"));
}

QString TRemark::GetCreatorID() const {
    return V2Str(Field("CUSR"));
}

IGrantee* TRemark::GetCreator() {
    // The flag records the attempt, not its success: an author the session doesn't know is not
    // searched for again on each call.
    if (!fCreator && !fCreatorLooked) {
        fCreatorLooked = true;
        if (TUsers* users = ClientSession()->GetUsers())
            fCreator = TRef<IGrantee>(users->GetByID(GetCreatorID()));
    }
    return fCreator.get();
}

void TRemark::BeforeSave(bool& AContinue) {
    // The save is skipped when AContinue has already been set to false, and for a remark without a
    // record, which has no ID to send.
    if (!AContinue || !fDataRecord || !IsNew()) return;
    ClientSession()->RemarkAdd(fDataRecord->GetTransaction(), fDataRecord->GetDataClass(),
                               fDataRecord->GetIDText(), GetRemarkDate(), GetRemarkAsText());
}

void TRemark::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    (void)AKeepDeleted;
    if (!AContinue || !fDataRecord) return;
    if (GetCreatorID() != ClientSession()->LoggedUserID())
        throw Exception(QStringLiteral("You can delete only the notes you created!"));
    ClientSession()->RemarkDelete(fDataRecord->GetTransaction(), fDataRecord->GetDataClass(),
                                  fDataRecord->GetIDText(), GetRemarkDate());
}

QString TRemark::CacheDir() {
    if (!fDataRecord) return QString();
    const QString base = fDataRecord->CacheDir();
    // An empty base has to stay empty; otherwise the result would be a relative "Remarks/" path.
    if (base.isEmpty()) return QString();
    const QString id = V2Str(Field("ID"));
    // The ID may come from the server: it names one folder inside the record's.
    return TPathHelper::ResolveUnderRoot(base + SRemarksFolder,
                                         RecordFolderName(QStringLiteral("ID") + id, id)) +
           u'/';
}

// ---------------------------------------------------------------------------------------------
// TRemarks

TClassFields* TRemarks::RemarkFields() {
    // Held for the whole process by a count of its own; every list and remark counts it again.
    static TClassFields* const fields = [] {
        auto* list = new TClassFields(QStringLiteral("$REMARK"), true);
        // The count is taken before loading, so no later release by a list or remark can bring it
        // to zero. If loading throws, the static stays unset and the next call tries again.
        list->__AddRef();
        list->LoadFromFile(Environment().fAppDir + SRemarksFile);
        return list;
    }();
    return fields;
}

TRemarks::TRemarks(TSession* ASession, TDataRecord* ADataRecord)
    : TRecords(ASession, RemarkFields()), fClientSession(ASession), fDataRecord(ADataRecord) {}

TRemarks::~TRemarks() {
    // Clearing here lets virtual calls still reach the TRemarks overrides; in the base destructor
    // they no longer would.
    Clear();
}

void TRemarks::Open() {
    if (IsOpened() || !fDataRecord) return;
    TRef<IData> table =
        fClientSession->RemarksRead(fDataRecord->GetTransaction(), fDataRecord->GetDataClass(),
                                    fDataRecord->GetStorage(), fDataRecord->GetIDText());
    // The server is read before this point, so a failed read leaves the present content untouched.
    // The guard unlocks the events even when Load throws.
    LockEvents_();
    {
        const TScopeGuard restore([&] { UnlockEvents(); });
        Clear();
        if (table) Load(table.get());
    }
    // Reached only after a successful load; no table at all counts as an empty list.
    TRecords::Open();
}

TRemark* TRemarks::Add() {
    return Cast<TRemark>(TRecords::Add());
}

void TRemarks::AfterAdd(TRecord* ARecord) {
    TRecords::AfterAdd(ARecord);
    auto* remark = Cast<TRemark>(ARecord);
    if (!remark) return;
    remark->SetValueByName(QStringLiteral("ID"), NewGuid());
    // The date is fixed when the remark is added, not when it is saved, and BeforeSave sends this
    // value.
    remark->SetValueByName(QStringLiteral("DAT"), TVariant::FromDate(NowUTC()));
    remark->SetValueByName(QStringLiteral("CUSR"), fClientSession->LoggedUserID());
    remark->SetValueByName(QStringLiteral("NOTE"), TVariant());
    // Setting the author directly spares GetCreator the search by CUSR.
    remark->SetCreator(fClientSession->GetLoggedUser());
}

void TRemarks::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TRemarks*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TRemarks"));
    TRecords::Assign(ASource);
}

TRef<TRecords> TRemarks::CreateRecords() {
    return TRef<TRecords>(new TRemarks(fClientSession, fDataRecord));
}

TRef<TRecord> TRemarks::CreateRecord() {
    return TRef<TRecord>(new TRemark(fClientSession, fDataRecord, this));
}

QString TRemarks::CacheDir() {
    if (!fDataRecord) return QString();
    const QString base = fDataRecord->CacheDir();
    // The parts are joined without a separator, so the record's folder must end in one.
    return base.isEmpty() ? QString() : base + SRemarksFolder;
}
