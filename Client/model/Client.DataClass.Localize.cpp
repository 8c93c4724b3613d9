// The translations of a data class: its field labels and static lookup items, and its LABEL in a
// user's class list. Kept apart from the class unit, which the translation set builds on.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

void TDataClass::InitLookupClassAndLocalize(TClassFields* AFields, TObjectLocalization* ALocalization,
                                            int32_t ADepth) {
    TDataClasses* classes = fClientSession->DataClassesIfCreated();
    for (int32_t i = 0; AFields && i < AFields->Count(); ++i) {
        TClassField* field = AFields->Get(i);
        if (ALocalization) field->SetLabel(ALocalization->Get(field->GetLabel()));
        if (field->IsLookup()) {
            TClassFieldLookupDefinition* lookup = field->GetLookUp();
            lookup->SetDataClassObject(classes ? classes->ClassByName(lookup->GetDataClass()) : nullptr);
            if (TLocalizations* localizations = fClientSession->GetLocalizations())
                InitLookupClassAndLocalize(lookup->GetFields(), localizations->ForObject(lookup->GetDataClass()),
                                           ADepth + 1);
            InitLookupClassAndLocalize(lookup->GetFields(), fLocalization, ADepth + 1);
        } else if (field->IsStaticLookup() && ALocalization) {
            TClassFieldStaticLookupItems* items = field->GetStaticLookUp()->GetValues();
            for (int32_t j = 0; j < items->Count(); ++j)
                items->Get(j)->SetLabel(ALocalization->Get(items->Get(j)->GetLabel()));
        }
    }
}

TObjectLocalization* TDataClass::Localization() {
    if (!fLocalization)
        if (TLocalizations* localizations = fClientSession->GetLocalizations()) {
            fLocalization = localizations->ForObject(GetName());
            fLocalizationRef = TRef<TInterfacedObject>(fLocalization);
        }
    return fLocalization;
}

void TDataClass::LocalizeLabel() {
    if (TObjectLocalization* localization = Localization())
        SetValueQuietly(Meta()->fidx_Label, localization->Get(GetLabel()));
}
