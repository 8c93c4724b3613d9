// OCR templates: records of SYS$OCR, each naming in "DCLS" the data class it applies to.
#include "Client/model/Client.OCRTemplates.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

namespace {
TDataClass* OCRClass(TSession* ASession) {
    TDataClass* cls = ASession->GetDataClasses()->ClassByName(QStringLiteral("SYS$OCR"));
    if (!cls) throw EAssertionFailed(QStringLiteral("DataRecords/Documents is not posasible to create without of DataClass"));
    return cls;
}
} // namespace

TOCRTemplates::TOCRTemplates(TSession* ASession, TDataClass* ATargetDataClass)
    : TDataRecords(ASession, OCRClass(ASession)), fTargetDataClass(ATargetDataClass) {}

void TOCRTemplates::Open() {
    if (IsOpened()) return;
    if (!fTargetDataClass) {
        TDataRecords::Open();
        return;
    }
    TOCRTemplates* all = fClientSession->GetOCRTemplates();
    const QString target = fTargetDataClass->GetID();
    const int32_t dcls = all->__Fields()->IndexOfName(QStringLiteral("DCLS"));
    for (int32_t i = 0; dcls >= 0 && i < all->Count(); ++i) {
        TRecord* record = all->TRecords::Get(i);
        if (record->Value(dcls).SameValue(TVariant(target))) Append(record, false, false, true);
    }
    SetOpened(true);
}

TRef<TRecords> TOCRTemplates::CreateRecords() {
    return TRef<TRecords>(new TOCRTemplates(fClientSession, fTargetDataClass));
}

TRecord* TOCRTemplates::Add() {
    if (!fTargetDataClass) return TDataRecords::Add();
    auto* record = static_cast<TDataRecord*>(fClientSession->GetOCRTemplates()->Add());
    Append(record, false, false, true);
    record->SetValueQuietly(record->IndexOfField(QStringLiteral("DCLS")), fTargetDataClass->GetID());
    return record;
}

TOCRTemplates* TSession::GetOCRTemplates() {
    if (!fOCRTemplates) {
        TRef<TOCRTemplates> list(new TOCRTemplates(this));
        list->Open();
        fOCRTemplatesRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fOCRTemplates = list.get();
    }
    return fOCRTemplates;
}
