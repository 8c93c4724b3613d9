// Two small system record lists of the document model.
#include "Client/model/Client.FileTemplates.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"

namespace {
// Keeps two sets of system records and finds single records in them by a field's value. The
// session getters at the end build a set on the first call, open it and hold it for later calls.
// BeforeOpen gives a set its ordering and, for link destinations, the filter by source class. A
// set makes its records through CreateRecord, which ties them to the set and its options. The set
// constructors raise when the system class is missing, so the getters test for the class first and
// answer with none.
const QString STemplateClassName = QStringLiteral("SYS$NEWFILE");
const QString SDestinationClassName = QStringLiteral("SYS$LINKDEST");

TDataClass* SystemClass(TSession* ASession, const QString& AName) {
    TDataClass* found = ASession->GetDataClasses()->ClassByName(AName);
    // Raising here keeps a null class from reaching the base constructor, since both set
    // constructors call this in their initializer lists.
    if (!found) throw EAssertionFailed(QStringLiteral("The data class %1 does not exist.").arg(AName));
    return found;
}

// An empty text stands for a null field.
TVariant FindValue(const QString& AText) {
    // Only GetBySourceClassName converts its text this way; the lookups by NAME and TYP pass an
    // empty text on as it is.
    return AText.isEmpty() ? TVariant::Null() : TVariant(AText);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TNewFileTemplate

TNewFileTemplate::TNewFileTemplate(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}

TRef<TRecord> TNewFileTemplate::CreateRecord() {
    // A record made from another record belongs to no list, hence the null; the set's own
    // CreateRecord passes itself instead.
    return TRef<TRecord>(new TNewFileTemplate(fClientSession, fDataClass, nullptr));
}

IIcon* TNewFileTemplate::GetIcon() {
    if (!fIcon) {
        TIcons* icons = fClientSession->GetIcons();
        // Without an icon list nothing is held, so a later call tries again once the session has
        // one.
        if (icons) fIcon = TRef<IIcon>(icons->GetByName(V2Str(ValueAt(Pos("ICON")))));
    }
    return fIcon.get();
}

void TNewFileTemplate::SetIcon(IIcon* AIcon) {
    // GetIcon returns this very object from now on, without a lookup by name. Setting none empties
    // the holder, so the next GetIcon reads ICON again.
    fIcon = AIcon;
    SetValueByName(QStringLiteral("ICON"), AIcon ? TVariant(AIcon->Name()) : TVariant());
}

// ---------------------------------------------------------------------------------------------
// TNewFileTemplates

TNewFileTemplates::TNewFileTemplates(TSession* ASession)
    : TDataRecords(ASession, SystemClass(ASession, STemplateClassName), false) {
    // Set on the set's own options, which CreateRecord hands to its records.
    fOptions->ForceAllFieldsUpdate = true;
}

void TNewFileTemplates::BeforeOpen(ICondition* ACondition, ISorting* ASorting) {
    TDataRecords::BeforeOpen(ACondition, ASorting);
    ASorting->Add(QStringLiteral("TYP"), QStringLiteral("ASC"));
}

TRef<TRecords> TNewFileTemplates::CreateRecords() {
    return TRef<TRecords>(new TNewFileTemplates(fClientSession));
}

TRef<TRecord> TNewFileTemplates::CreateRecord() {
    TRef<TNewFileTemplate> record(new TNewFileTemplate(fClientSession, fDataClass, this));
    // The record gets the set's options object, so ForceAllFieldsUpdate from the constructor goes
    // with it.
    record->SetOptions(fOptions.get());
    return record;
}

TNewFileTemplate* TNewFileTemplates::GetByName(const QString& AName) const {
    return Cast<TNewFileTemplate>(Find(QStringLiteral("NAME"), AName, false));
}

TNewFileTemplate* TNewFileTemplates::GetByFileTypeLabel(const QString& ALabel) const {
    return Cast<TNewFileTemplate>(Find(QStringLiteral("TYP"), ALabel, false));
}

// ---------------------------------------------------------------------------------------------
// TLinkDestination

TLinkDestination::TLinkDestination(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}

TRef<TRecord> TLinkDestination::CreateRecord() {
    return TRef<TRecord>(new TLinkDestination(fClientSession, fDataClass, nullptr));
}

// ---------------------------------------------------------------------------------------------
// TLinkDestinations

TLinkDestinations::TLinkDestinations(TSession* ASession, IDataClass* ASourceClass)
    : TDataRecords(ASession, SystemClass(ASession, SDestinationClassName)), fSourceClass(ASourceClass) {}

void TLinkDestinations::BeforeOpen(ICondition* ACondition, ISorting* ASorting) {
    TDataRecords::BeforeOpen(ACondition, ASorting);
    // Without a source class no condition is added and the set holds the destinations of every
    // class; the session's own list is opened that way.
    if (fSourceClass) ACondition->Where(QStringLiteral("SCLS"), coEqual, TVariant(fSourceClass->GetName()));
    ASorting->Add(QStringLiteral("NAME"), QStringLiteral("ASC"));
}

TRef<TRecords> TLinkDestinations::CreateRecords() {
    // The source class goes along, so the new set filters on the same SCLS as this one.
    return TRef<TRecords>(new TLinkDestinations(fClientSession, fSourceClass.get()));
}

TRef<TRecord> TLinkDestinations::CreateRecord() {
    TRef<TLinkDestination> record(new TLinkDestination(fClientSession, fDataClass, this));
    record->SetOptions(fOptions.get());
    return record;
}

TLinkDestination* TLinkDestinations::GetByName(const QString& AName) const {
    return Cast<TLinkDestination>(Find(QStringLiteral("NAME"), AName, false));
}

TLinkDestination* TLinkDestinations::GetBySourceClassName(const QString& AClassName) const {
    return Cast<TLinkDestination>(Find(QStringLiteral("SCLS"), FindValue(AClassName), false));
}

// ---------------------------------------------------------------------------------------------
// The session's lists

TNewFileTemplates* TSession::GetNewFileTemplates() {
    if (!fNewFileTemplates) {
        // The constructor would raise for a missing class; this test turns that case into a null
        // result. Nothing is stored then, so the next call asks again.
        if (!GetDataClasses()->ClassByName(STemplateClassName)) return nullptr;
        TRef<TNewFileTemplates> list(new TNewFileTemplates(this));
        list->Open();
        Cache().Exclude(list->CacheDir());
        // The reference keeps the list alive after the local one ends, while the plain pointer
        // beside it gives typed access. Both are set only after Open, so a failed opening leaves
        // no half-ready list and the next call starts anew.
        fNewFileTemplatesRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fNewFileTemplates = list.get();
    }
    return fNewFileTemplates;
}

TLinkDestinations* TSession::GetLinkDestinations() {
    if (!fLinkDestinations) {
        if (!GetDataClasses()->ClassByName(SDestinationClassName)) return nullptr;
        // No source class: this one list serves lookups for any class through
        // GetBySourceClassName.
        TRef<TLinkDestinations> list(new TLinkDestinations(this, nullptr));
        list->Open();
        fLinkDestinationsRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fLinkDestinations = list.get();
    }
    return fLinkDestinations;
}
