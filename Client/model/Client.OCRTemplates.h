// OCR templates: records of SYS$OCR, each naming in "DCLS" the data class it applies to. The
// session keeps the list of all of them; a class's list shows the session's template objects
// whose "DCLS" is the class's ID, so a change through one list is seen in the other.
#pragma once

#include "Client/model/Client.DataRecords.h"

class TOCRTemplates : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TOCRTemplates)
public:
    // Over SYS$OCR of the session's class list; ATargetDataClass none for the list of all.
    explicit TOCRTemplates(TSession* ASession, TDataClass* ATargetDataClass = nullptr);

    // Without target class the server read; with one, the session list's matching records.
    void Open() override;
    TRef<TRecords> CreateRecords() override;
    // With a target class the new template is the session list's, with "DCLS" set to the class's ID.
    TRecord* Add() override;
    TDataClass* TargetDataClass() const { return fTargetDataClass; }

private:
    TDataClass* fTargetDataClass = nullptr;
};
