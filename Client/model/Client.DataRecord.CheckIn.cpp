// Check-in, check-out and versions of a document record. The committed version is named by VER,
// VERC, VERD, MAJOR and MINOR; while a user has the document checked out, WVER, WVERC and WVERD
// name the working version and STATUS has the bit value 1. Values move only after the server has
// agreed to what the record asked.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"

#include <QFile>

#include <sys/stat.h>

namespace {

const QString SEmptyID = QStringLiteral("00000000000000000000000000000000");
constexpr int32_t CheckedOutBit = 1;
constexpr int32_t FinalizedBit = 8;

namespace Operation {
// Check-out and check-in send one code with both their before and after events, while an undo
// sends 4 before and 3 after. A listener that handles undo has to know both numbers.
constexpr uint16_t CheckOut = 1;
constexpr uint16_t CheckIn = 2;
constexpr uint16_t UndoBefore = 4;
constexpr uint16_t UndoAfter = 3;
} // namespace Operation

} // namespace

// A file that cannot be examined, for example because it is missing, is passed over silently, but
// a refused chmod throws. Write access is given back to the owner alone and taken from everyone:
// 0664 becomes 0444, and making that writable again gives 0644, not 0664.
void SetFileOwnerWritable(const QString& APath, bool AWritable) {
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return;
    const mode_t mode = AWritable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    // st_mode also carries the file type, so the mask leaves only the permission bits for chmod.
    if (::chmod(path.constData(), mode & 07777) != 0)
        throw EInOutError(QStringLiteral("Cannot change the attributes of %1").arg(APath));
}

// Takes a pointer to one of the class's position members, so a caller names a column without first
// testing fDataClass. The result is -1 when there is no data class, and code that goes on to call
// Value() must rule out a negative position first.
int32_t TDataRecord::FieldAt(int32_t TDataClass::* APosition) const {
    return fDataClass ? fDataClass->*APosition : -1;
}

// An empty or non-numeric status counts as no bits set. The cast through uint16_t keeps the low 16
// bits and drops any sign extension, so a stored -32767 reads as 32769 and still shows bit 1.
int32_t TDataRecord::StatusBits() const {
    const TVariant value = ValueAt(FieldAt(&TDataClass::fidx_Status));
    return VarIsNullOrEmptyOrClear(value) || !VarTypeIsNumeric(value.VType()) ? 0 : int32_t(uint16_t(value.AsInteger()));
}

// CheckIn passes true while the record is being edited, so that the new status belongs to that
// edit. Check-out, undo and finalizing pass false. Without a status column nothing is stored.
void TDataRecord::SetStatusBits(int32_t AStatus, bool ATracked) {
    const int32_t status = FieldAt(&TDataClass::fidx_Status);
    if (status < 0) return;
    if (ATracked)
        SetValueByIndex(status, TVariant(AStatus));
    else
        InternalSetValueByIndex(status, TVariant(AStatus), true);
}

void TDataRecord::SendCheckOut(bool ABefore, uint16_t AOperation) {
    // Dispatchers of other kinds are skipped, since only a TDataRecordEventDispatcher has the
    // check-out events.
    Notify([&](TRecordEventDispatcher& d) {
        if (auto* data = dynamic_cast<TDataRecordEventDispatcher*>(&d)) {
            if (ABefore)
                data->DoOnBeforeCheckOut(this, AOperation);
            else
                data->DoOnAfterCheckOut(this, AOperation);
        }
    });
}

bool TDataRecord::IsDocument() const {
    return fClass && !fOwnDataClass && fClass->IsDocumentClass();
}

bool TDataRecord::IsCheckedOut() const {
    return (StatusBits() & CheckedOutBit) != 0;
}

bool TDataRecord::IsFinalized() const {
    return (StatusBits() & FinalizedBit) != 0;
}

void TDataRecord::CheckFinalized() {
    if (IsFinalized()) throw EAccessDenied(QStringLiteral("Finalized data can not be changed!"));
}

// Gives SEmptyID both when nobody holds the record and when the class has no such column, so test
// IsCheckedOut() to tell a free record from one whose holder is unknown.
QString TDataRecord::CheckedOutUserID() const {
    if (!IsCheckedOut()) return SEmptyID;
    const int32_t user = FieldAt(&TDataClass::fidx_WorkingVersionCreatorID);
    return user < 0 ? SEmptyID : V2Guid(Value(user));
}

bool TDataRecord::IsCheckedOutByMe() const {
    return IsCheckedOut() && CheckedOutUserID() == fClientSession->LoggedUserID();
}

// Not the plain opposite of IsCheckedOutByMe(): a record that nobody holds answers false to both,
// and a new record is never reported as held by someone else.
bool TDataRecord::IsCheckedOutNOTByMe() const {
    return !IsNew() && !IsNewDeleted() && IsCheckedOut() && CheckedOutUserID() != fClientSession->LoggedUserID();
}

// Recognizes a check-in made within the current edit: CheckIn has cleared the status bit and
// flagged VER as changed, but the edit is still open.
bool TDataRecord::WasCheckedOutByMe() const {
    const int32_t ver = FieldAt(&TDataClass::fidx_VersionID);
    return IsEditing() && !IsCheckedOut() && ver >= 0 && GetValueIsChangedByIndex(ver);
}

bool TDataRecord::CanCheckIn() {
    return IsCheckedOutByMe() && CheckRightSilent(QStringLiteral("w"), true);
}

bool TDataRecord::CanCheckOut() {
    return !IsCheckedOut() && !IsFinalized() && CheckRightSilent(QStringLiteral("w"), true);
}

bool TDataRecord::CanCheckUndoOut() {
    // VersionMinor() already adds one for the user's own check-out, so a stored 1.0 held by this
    // user reads as 1.1 here and gets past this test.
    if (VersionMajor() == 1 && VersionMinor() == 0) return false;
    if (IsCheckedOutByMe() && CheckRightSilent(QStringLiteral("w"), true)) return true;
    IGrantee* user = fClientSession->GetLoggedUser();
    // An administrator may also undo a check-out that another user holds.
    return IsCheckedOut() && user && user->IsAdministrator();
}

// The answer depends on who asks: the holder gets the working version, everyone else the committed
// one. It changes as soon as the status bit or WVERC does, so code that alters them must read it
// at the right moment.
QString TDataRecord::VersionID() const {
    const int32_t at = FieldAt(IsCheckedOutByMe() ? &TDataClass::fidx_WorkingVersionID : &TDataClass::fidx_VersionID);
    return at < 0 ? SEmptyID : V2Guid(Value(at));
}

QString TDataRecord::VersionCreatorID() const {
    const int32_t at = FieldAt(IsCheckedOutByMe() ? &TDataClass::fidx_WorkingVersionCreatorID
                                                  : &TDataClass::fidx_VersionCreatorID);
    return at < 0 ? SEmptyID : V2Guid(Value(at));
}

namespace {
TDateTime DateOf(const TVariant& AValue) {
    return VarIsNullOrEmptyOrClear(AValue) ? NoDate : AValue.AsDouble();
}
// Text or an empty value gives 0 rather than an error, so a version column that exists but is
// empty reads as 0, while a missing major column reads as 1.
int32_t NumberOf(const TVariant& AValue) {
    return !VarIsNullOrEmptyOrClear(AValue) && VarTypeIsNumeric(AValue.VType()) ? AValue.AsInteger() : 0;
}
} // namespace

TDateTime TDataRecord::VersionDate() const {
    return DateOf(ValueAt(
        FieldAt(IsCheckedOutByMe() ? &TDataClass::fidx_WorkingVersionDate : &TDataClass::fidx_VersionDate)));
}

TDateTime TDataRecord::VersionCreationDate() const {
    return DateOf(ValueAt(FieldAt(&TDataClass::fidx_WorkingVersionDate)));
}

int32_t TDataRecord::VersionMajor() const {
    const int32_t at = FieldAt(&TDataClass::fidx_VersionMajor);
    return at < 0 ? 1 : NumberOf(Value(at));
}

int32_t TDataRecord::VersionMinor() const {
    const int32_t at = FieldAt(&TDataClass::fidx_VersionMinor);
    if (at < 0) return 0;
    // For the holder this is the number the next check-in will get, not the stored one: with 2.3
    // stored, the holder sees 2.4 and other users see 2.3.
    return NumberOf(Value(at)) + (!IsNew() && !IsNewDeleted() && IsCheckedOutByMe() ? 1 : 0);
}

TUser* TDataRecord::CheckoutUser() {
    if (!IsCheckedOut()) return nullptr;
    // fCheckOutUser is handed over as the place to keep the user object, which is why CheckIn and
    // UndoCheckOut reset it to null.
    return SessionUserByID(fClientSession, fCheckOutUser, CheckedOutUserID());
}

TUser* TDataRecord::VersionCreator() {
    if (!IsDocument()) return fVersionCreator ? dynamic_cast<TUser*>(fVersionCreator->_obj()) : nullptr;
    return SessionUserByID(fClientSession, fVersionCreator, VersionCreatorID());
}

void TDataRecord::StampLocalFiles(bool AReadOnly) {
    if (!fFiles) return;
    for (TDocumentFile* file : fFiles->AllFiles()) {
        const QString path = file->Path();
        if (path.isEmpty() || !QFile::exists(path)) continue;
        // Write permission comes before the time stamp here and is removed after it below, so the
        // time is always set on a writable file. Files without a known write time keep the one
        // they have.
        if (!AReadOnly) SetFileOwnerWritable(path, true);
        if (!IsNoDate(file->LastWriteTime())) SetFileLastWriteTime(path, file->LastWriteTime());
        if (AReadOnly) SetFileOwnerWritable(path, false);
    }
}

void TDataRecord::CheckOut() {
    // Repeating one's own check-out does nothing, whereas a check-out held by another user raises
    // a warning.
    if (!IsDocument() || IsCheckedOutByMe()) return;
    if (IsCheckedOut())
        throw EClientError(ClassName(), QStringLiteral("CheckOut"), -1, esWarning, ClientResources::SAlreadyCheckedOut);
    CheckFinalized();
    CheckRight(QStringLiteral("w"), true);
    // Listeners hear of the check-out only after the state and rights checks above have passed.
    SendCheckOut(true, Operation::CheckOut);
    const bool isNew = IsNew() || IsNewDeleted();
    // A new record has no version on the server to check out, so its own ID serves as the working
    // version and the server call is skipped.
    QString working = GetIDText();
    if (!isNew) {
        // The client proposes a fresh GUID, but a WVER column in the answer takes precedence.
        // VersionID() below still names the committed version, because the status bit is not set
        // yet.
        working = NewGuid();
        const int32_t caption = fFields->IndexOfCaptionField();
        TRef<IData> answer = fClientSession->DocumentCheckOut(GetTransaction(), fClass, GetIDText(), VersionID(),
                                                              working, caption >= 0 ? V2Str(Value(caption)) : QString());
        if (answer && answer->GetRecordsCount() > 0) {
            const QStringList& columns = answer->GetFields();
            if (const qsizetype wver = columns.indexOf(QStringLiteral("WVER")); wver >= 0)
                working = V2Str(answer->GetValue(0, int32_t(wver))).trimmed();
            for (int32_t i = 0; i < FieldCount(); ++i) {
                // The answer brings the stored row up to date, except for fields the user has
                // already changed, whose values would otherwise be lost.
                if (GetValueIsChangedByIndex(i)) continue;
                const qsizetype column = columns.indexOf(NameOfField(i));
                if (column >= 0) InternalSetValueByIndex(i, answer->GetValue(0, int32_t(column)), true);
            }
            SetCalculatingFields(true);
            {
                // The guard clears the flag even if CalcFields() throws.
                const TScopeGuard restore([&] { SetCalculatingFields(false); });
                CalcFields();
            }
        }
    }
    // Written after the answer has been copied, so these values win over any working columns it
    // contained. From the status bit on, IsCheckedOutByMe() holds and VersionID() returns the
    // working version.
    SetValueQuietly(FieldAt(&TDataClass::fidx_WorkingVersionID), working);
    SetValueQuietly(FieldAt(&TDataClass::fidx_WorkingVersionCreatorID), fClientSession->LoggedUserID());
    SetValueQuietly(FieldAt(&TDataClass::fidx_WorkingVersionDate), TVariant::FromDate(NowUTC()));
    SetStatusBits(StatusBits() | CheckedOutBit, false);
    if (!isNew) {
        TDocumentFiles* files = Files();
        StampLocalFiles(false);
        // A file list that is already open still carries the committed version's ID, so each file
        // is moved to the working one.
        if (files && files->IsOpened())
            for (TDocumentFile* file : files->AllFiles())
                file->SetVersionID(working);
        RefreshVersions();
    }
    SendCheckOut(false, Operation::CheckOut);
}

void TDataRecord::CheckIn(int32_t AVersionMajor, int32_t AVersionMinor, const QString& AComment) {
    CheckRight(QStringLiteral("w"), true);
    if (!CanCheckIn() || !IsCheckedOutByMe()) return;
    SendCheckOut(true, Operation::CheckIn);
    // -1 means "use the current number". This is worked out while the record is still checked out,
    // so the minor number includes the extra one: with 2.3 stored, the default is 2.4, a request
    // for 2.3 is refused and 3.0 is accepted.
    const int32_t major = AVersionMajor == -1 ? VersionMajor() : AVersionMajor;
    const int32_t minor = AVersionMinor == -1 ? VersionMinor() : AVersionMinor;
    if (major < VersionMajor() || (major == VersionMajor() && minor < VersionMinor()))
        throw EClientError(ClassName(), QStringLiteral("CheckIn"), -1, esWarning, ClientResources::SWrongVersion);
    const bool isNew = IsNew() || IsNewDeleted();
    const bool editing = IsEditing();
    // Changed files need a save to reach the server, so for a stored record outside an edit this
    // method opens an edit of its own and saves it below. If the caller is already editing, the
    // values only move into that edit and the caller's save completes the check-in.
    const bool editHere = !editing && !isNew && fFiles && fFiles->HasChanges();
    // A stored record that is not being edited asks the server first: its values move only when
    // the check-in went through.
    const bool sendNow = !editHere && !editing && !isNew;
    // Must be read before the values move, since VersionID() stops naming the working version once
    // the bit is cleared.
    const QString working = VersionID();
    // The comment is kept for a later save; a direct call passes it along itself, so nothing may
    // linger here.
    fCheckInComment = sendNow ? QString() : AComment;
    if (sendNow)
        fClientSession->DocumentCheckIn(GetTransaction(), fClass, GetIDText(), working, major, minor, AComment);
    if (editHere) Edit();
    // Read after Edit(), so an edit opened here counts as well.
    const bool tracked = IsEditing();
    const auto move = [&](int32_t TDataClass::* ATo, const TVariant& AValue) {
        const int32_t at = FieldAt(ATo);
        if (at < 0) return;
        if (tracked)
            SetValueByIndex(at, AValue);
        else
            SetValueQuietly(at, AValue);
    };
    {
        // If moving the values or saving throws, only an edit opened here is cancelled, never the
        // caller's. The event lock sits in the inner block, so it is released before the cancel
        // runs and before Save().
        TScopeGuard undo([&] {
            if (editHere && IsEditing()) Cancel();
        });
        if (fRecords) fRecords->LockEvents_();
        {
            const TScopeGuard restore([&] {
                if (fRecords) fRecords->UnlockEvents();
            });
            const int32_t ver = FieldAt(&TDataClass::fidx_VersionID);
            // The working values are copied before the loop below empties them, and the status bit
            // is cleared last.
            move(&TDataClass::fidx_VersionID, ValueAt(FieldAt(&TDataClass::fidx_WorkingVersionID)));
            // Sets the flag explicitly, because CheckInOnSave() and WasCheckedOutByMe() recognize
            // the check-in by it.
            if (tracked && ver >= 0) SetValueIsChangedByIndex(ver, true);
            move(&TDataClass::fidx_VersionCreatorID, ValueAt(FieldAt(&TDataClass::fidx_WorkingVersionCreatorID)));
            move(&TDataClass::fidx_VersionDate, ValueAt(FieldAt(&TDataClass::fidx_WorkingVersionDate)));
            move(&TDataClass::fidx_VersionMajor, TVariant(major));
            move(&TDataClass::fidx_VersionMinor, TVariant(minor));
            for (int32_t TDataClass::* field : {&TDataClass::fidx_WorkingVersionID,
                                                &TDataClass::fidx_WorkingVersionCreatorID,
                                                &TDataClass::fidx_WorkingVersionDate})
                move(field, TVariant::Null());
            SetStatusBits(StatusBits() & ~CheckedOutBit, tracked);
        }
        // The edit's save carries the check-in with the changed files and the comment.
        if (editHere) Save();
        undo.Dismiss();
    }
    if (sendNow) StampLocalFiles(true);
    fCheckOutUser = nullptr;
    RefreshVersions();
    SendCheckOut(false, Operation::CheckIn);
}

void TDataRecord::UndoCheckOut() {
    if (!CanCheckUndoOut() || IsNew() || IsNewDeleted()) return;
    SendCheckOut(true, Operation::UndoBefore);
    // Passes WVER itself rather than VersionID(), which would name the committed version when an
    // administrator undoes another user's check-out.
    fClientSession->DocumentUndoCheckOut(GetTransaction(), fClass, GetIDText(),
                                         V2Guid(ValueAt(FieldAt(&TDataClass::fidx_WorkingVersionID))));
    if (fFiles) fFiles->ClearCache(true);
    for (int32_t TDataClass::* field : {&TDataClass::fidx_WorkingVersionID, &TDataClass::fidx_WorkingVersionCreatorID,
                                        &TDataClass::fidx_WorkingVersionDate})
        SetValueQuietly(FieldAt(field), TVariant::Null());
    // Only the check-out bit goes, the others stay: 9 becomes 8. The files are refreshed after
    // this, when VersionID() names the committed version again.
    SetStatusBits(StatusBits() & ~CheckedOutBit, false);
    if (fFiles && fFiles->IsOpened()) fFiles->Refresh(false);
    fCheckOutUser = nullptr;
    RefreshVersions();
    SendCheckOut(false, Operation::UndoAfter);
}

// Records of non-document classes are skipped silently when new or checked out, and AVersionIDs is
// not used for them; documents in the same state raise a warning.
void TDataRecord::Finalize(const QStringList& AVersionIDs) {
    if (!fClass || fOwnDataClass || fClass->IsMemoryClass() || IsFinalized()) return;
    const bool isNew = IsNew() || IsNewDeleted();
    if (!fClass->IsDocumentClass()) {
        if (IsCheckedOut() || isNew) return;
        CheckRight(QStringLiteral("f"), true);
        fClientSession->RecordFinalize(GetTransaction(), fClass, GetIDText());
    } else {
        if (isNew)
            throw EClientError(ClassName(), QStringLiteral("Finalize"), -1, esWarning,
                               ClientResources::SCannotFinalizeNew);
        if (IsCheckedOut())
            throw EClientError(ClassName(), QStringLiteral("Finalize"), -1, esWarning,
                               ClientResources::SCannotFinalizeCheckedOut);
        CheckRight(QStringLiteral("f"), true);
        auto* set = dynamic_cast<IDataRecordsOwner*>(fRecords);
        fClientSession->DocumentFinalize(set ? set->Transaction() : nullptr, fClass, GetIDText(),
                                         AVersionIDs.isEmpty() ? QStringList{VersionID()} : AVersionIDs);
    }
    // Set only after the server call has returned, so a failed call leaves the record open to
    // another try. Once set, a second Finalize() returns at once.
    SetStatusBits(StatusBits() | FinalizedBit, false);
}

void TDataRecord::Pack(const QStringList& AVersionIDs) {
    if (IsFinalized()) return;
    // Always throws, so each test below ends the method when it fails, and their order decides
    // which message the user sees. A finalized record returns silently before any of them.
    const auto refuse = [this](const char* AText) {
        throw EClientError(ClassName(), QStringLiteral("Pack"), -1, esWarning, QString::fromLatin1(AText));
    };
    IGrantee* user = fClientSession->GetLoggedUser();
    if (IsNew() || IsNewDeleted()) refuse("Cannot Pack just created document");
    if (IsCheckedOut()) refuse("Cannot Pack a checked-out document");
    if (AVersionIDs.isEmpty()) refuse("Please select version you would like to Pack");
    if (!user || !user->IsAdministrator()) refuse("Insufficient rights to Pack document");
    fClientSession->DocumentPack(GetTransaction(), fClass, GetIDText(), AVersionIDs);
}

// True once CheckIn has moved VER within an edit and cleared the bit, which tells a save that it
// must also carry the check-in. Unlike WasCheckedOutByMe(), it requires a document and does not
// ask whether the edit is still open.
bool TDataRecord::CheckInOnSave() const {
    const int32_t ver = FieldAt(&TDataClass::fidx_VersionID);
    return IsDocument() && !IsCheckedOut() && ver >= 0 && GetValueIsChangedByIndex(ver);
}
