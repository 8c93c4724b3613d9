// The translations a save writes: the labels of the class and its fields that are new or were
// renamed while the designer was open become records of the localization class, one per language
// in use ("en-US" first, the only one that gets the text and counts as valid).
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Query.h"

namespace {

const QString SReferenceLanguage = QStringLiteral("en-US");

QString TextOf(const TVariant& AValue) {
    return AValue.IsEmpty() || AValue.IsNull() ? QString() : AValue.AsString();
}

} // namespace

std::vector<std::pair<QString, QString>> TClassDesigner::PrepareTranslations() {
    std::vector<std::pair<QString, QString>> pairs;
    if (!fDataClass) return pairs;
    const auto add = [&pairs](const QString& AOld, const QString& ANew) {
        // An empty label has nothing to translate.
        if (!ANew.isEmpty()) pairs.emplace_back(AOld, ANew);
    };
    if (fDataClass->IsNew()) {
        add(QString(), fDataClass->GetLabel());
        for (TClassField* field : *fClassDefinition->GetFields())
            add(QString(), field->GetLabel());
        return pairs;
    }
    if (!fDataClass->IsModified()) return pairs;
    if (fDataClass->GetValueIsChangedByName(QStringLiteral("LABEL")))
        add(TextOf(fDataClass->GetOldValueByName(QStringLiteral("LABEL"))), fDataClass->GetLabel());
    TObjectLocalization* texts = fDataClass->Localization();
    for (TClassField* field : *fClassDefinition->GetFields()) {
        const QString label = field->GetLabel();
        bool renamed = false;
        for (auto it = fChangedFieldLocalizations.cbegin(); it != fChangedFieldLocalizations.cend() && !renamed; ++it)
            if (it.value() == label) {
                add(it.key(), it.value());
                renamed = true;
            }
        if (!renamed && (!texts || !texts->Exists(label))) add(QString(), label);
    }
    return pairs;
}

void TClassDesigner::InitLanguages() {
    if (!fLanguages.isEmpty()) return;
    TDataClasses* classes = fDataClass ? fDataClass->ClientSession()->GetDataClasses() : nullptr;
    TDataClass* local = classes ? classes->ClassByName(QStringLiteral("SYS$LOCAL")) : nullptr;
    if (local) {
        const TRef<ITransaction> transaction = fDataClass->ClientSession()->AcquireTransaction();
        const TRef<IStorage> primary = local->GetPrimaryStorage();
        const TRef<IQuery> query =
            transaction->Query(primary ? TStorageArray{primary} : TStorageArray(), local, QString(), true);
        for (const TRef<IData>& rows : query->SelectDistinct({QStringLiteral("LANG")}))
            for (int32_t i = 0; rows && i < rows->GetRecordsCount(); ++i)
                if (const QString language = TextOf(rows->GetValue(i, 0)); !language.isEmpty())
                    fLanguages << language;
    }
    // The reference language leads, whether a record names it or not.
    fLanguages.removeAll(SReferenceLanguage);
    fLanguages.prepend(SReferenceLanguage);
}

void TClassDesigner::ProcessTranslation(const QString& AOld, const QString& ANew) {
    TObjectLocalization* texts = fDataClass->Localization();
    if (!texts) return;
    TSession* session = fDataClass->ClientSession();
    TDataClass* local = session->GetDataClasses()->ClassByName(QStringLiteral("SYS$LOCAL"));
    const QString object = fDataClass->GetName();
    TRef<TLocalizations> records(new TLocalizations(session, local));
    // A record for one language: the reference language gets the text and counts as valid, the
    // others wait for their translator.
    const auto write = [&](TLocalization* ARecord, const QString& ALanguage, const QString& ATextId, bool AFresh) {
        const bool reference = ALanguage == SReferenceLanguage;
        if (AFresh) {
            ARecord->SetTextObject(object);
            ARecord->SetTextLanguage(ALanguage);
        }
        ARecord->SetTextId(ATextId);
        if (AFresh || reference) ARecord->SetText(reference ? ANew : QString());
        ARecord->SetTextIsValid(reference);
        ARecord->Save();
    };
    if (AOld.isEmpty() || !texts->Exists(ANew)) {
        texts->Add(ANew, ANew);
        for (const QString& language : fLanguages)
            write(static_cast<TLocalization*>(records->Add()), language, AOld.isEmpty() ? ANew : AOld, true);
        return;
    }
    if (texts->Exists(AOld)) {
        texts->Remove(AOld);
        texts->Add(ANew, ANew);
    }
    ICondition* condition = records->Condition();
    condition->Clear();
    condition->Where(QStringLiteral("TEXTOBJ"), coEqual, TVariant(object));
    condition->And()->Where(QStringLiteral("TEXTID"), coEqual, TVariant(ANew));
    records->Open();
    for (const QString& language : fLanguages) {
        TLocalization* found = nullptr;
        for (int32_t i = 0; i < records->Count() && !found; ++i)
            if (records->Get(i)->GetTextLanguage() == language) found = records->Get(i);
        if (found) {
            found->Edit();
            write(found, language, ANew, false);
        } else {
            write(static_cast<TLocalization*>(records->Add()), language, ANew, true);
        }
    }
}

QStringList TClassDesigner::ProcessTranslations(const std::vector<std::pair<QString, QString>>& APairs) {
    QStringList errors;
    if (APairs.empty() || !fDataClass->Localization()) return errors;
    try {
        InitLanguages();
    } catch (const std::exception& e) {
        // The class is saved by now: a language list the server refuses is listed, not raised.
        return {ErrorText(e)};
    }
    // A pair that fails leaves the others to go on; its error is listed with the verification's.
    for (const auto& [old, text] : APairs) {
        try {
            ProcessTranslation(old, text);
        } catch (const std::exception& e) {
            errors << ErrorText(e);
        }
    }
    return errors;
}
