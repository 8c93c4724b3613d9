// The change log of a record.
#include "Client/model/Client.LogChanges.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

namespace {
// Applied in the private constructor that both public ones go through, so it limits a record's
// changes and the detail changes of one change alike.
constexpr int32_t SChangesPerReading = 15;

// Runs while the constructor's arguments are evaluated. A record without a class, a class without
// a log class and a log class that is not a TDataClass all end in the same exception, before a set
// exists.
TDataClass* LogClassOf(TDataRecord* ARecord) {
    TRef<IDataClass> cls = ARecord->GetDataClass() ? ARecord->GetDataClass()->GetLogClass() : TRef<IDataClass>();
    auto* logClass = cls ? dynamic_cast<TDataClass*>(cls->_obj()) : nullptr;
    if (!logClass) throw EAssertionFailed(QStringLiteral("DataRecords/Documents is not posasible to create without of DataClass"));
    return logClass;
}
} // namespace

TLogChange::~TLogChange() = default;

TRef<TRecord> TLogChange::CreateRecord() {
    return TRef<TRecord>(new TLogChange(fClientSession, fDataClass, fClass, fRecords));
}

QString TLogChange::Text(const char* AName) const {
    return V2Str(ValueAt(Pos(AName)));
}

TDateTime TLogChange::ChangeTime() const {
    const int32_t at = Pos("DAT");
    // A class without the "DAT" field gives this fixed value instead of a read at a negative
    // position.
    return at < 0 ? TDateTime(-700000.0) : Value(at).AsDateTime();
}

QString TLogChange::Label() const {
    return Text("LABEL");
}

QString TLogChange::ChangeAction() const {
    return Text("ACTION");
}

QString TLogChange::DataDataClass() const {
    return Text("RCLS");
}

QString TLogChange::DataID() const {
    return Text("RID");
}

TUser* TLogChange::ChangedBy() {
    TUsers* users = fClientSession->GetUsers();
    return users ? users->GetByName(Text("USR")) : nullptr;
}

ILogAttributes* TLogChange::ChangedAttributes() {
    // The parsed attributes belong to this record and are kept, so a later change of "RATTRS" does
    // not show in them.
    if (!fAttributes) {
        fAttributes = TRef<ILogAttributes>(new TLogAttributes());
        fAttributes->FromString(Text("RATTRS"), true);
    }
    return fAttributes.get();
}

TLogChanges* TLogChange::DetailChanges() {
    if (!fDetailChanges) {
        // This change owns the set, while the set points back with a plain pointer, so the two do
        // not keep each other alive.
        fDetailChanges = TRef<TLogChanges>(new TLogChanges(fClientSession, this));
        fDetailChanges->Open();
    }
    return fDetailChanges.get();
}

// The public constructors pass either a record or a change and null for the other; BeforeOpen
// chooses its condition by that.
TLogChanges::TLogChanges(TSession* ASession, TDataClass* AClass, TDataRecord* ARecord, TLogChange* AChange)
    : TDataRecords(ASession, AClass), fRecord(ARecord), fLogChange(AChange) {
    fOptions->MaxRecordCount = SChangesPerReading;
}

TLogChanges::TLogChanges(TSession* ASession, TDataRecord* ARecord)
    : TLogChanges(ASession, LogClassOf(ARecord), ARecord, nullptr) {}

TLogChanges::TLogChanges(TSession* ASession, TLogChange* AChange)
    : TLogChanges(ASession, AChange->DataClass(), nullptr, AChange) {}

TRef<TRecords> TLogChanges::CreateRecords() {
    // Record and change are handed on so that the new set is limited to the same rows when opened.
    return TRef<TRecords>(new TLogChanges(fClientSession, fDataClass, fRecord, fLogChange));
}

TRef<TRecord> TLogChanges::CreateRecord() {
    TRef<TLogChange> change(new TLogChange(fClientSession, fDataClass, fClass.get(), this));
    change->SetOptions(fOptions.get());
    return change;
}

void TLogChanges::BeforeOpen(ICondition* ACondition, ISorting* ASorting) {
    TDataRecords::BeforeOpen(ACondition, ASorting);
    if (fRecord)
        ACondition->Where(QStringLiteral("RID"), coEqual, fRecord->GetIDText());
    else if (fLogChange)
        ACondition->Where(QStringLiteral("MID"), coEqual, fLogChange->GetIDText());
    // The order also decides which rows the limit lets through: of 40 changes, a reading of 15
    // gives the latest 15.
    ASorting->Add(QStringLiteral("DAT"), QStringLiteral("desc"));
}
