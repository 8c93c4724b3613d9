// System-wide settings: the name/value rows of SYS$META in the system storage, read by every client
// through a cache and changed by administrators.
#include "server/services/Server.SettingsService.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.LoginTokens.h"

#include <algorithm>
#include <mutex>

namespace {

const QString SMeta = QStringLiteral("SYS$META");
const QString SName = QStringLiteral("NAME");
const QString SKeyName = QStringLiteral("encryption-key");
// The AI provider's credential stays with the server: no read hands it out, to anyone.
const QString SAICredentialName = QStringLiteral("openai-auth");
const QString SChangeStampName = QStringLiteral("nodes-change-stamp");

// A database may compare names without their trailing blanks: a name that differs from a
// read-only one only by those would reach its row.
void CheckName(const QString& AName) {
    const bool blanks = AName.isEmpty() || AName.front().isSpace() || AName.back().isSpace();
    const bool control = std::any_of(AName.begin(), AName.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    if (blanks || control)
        throw EServerError(QStringLiteral(
            "A setting name must not be empty, begin or end with blanks or hold control characters"));
}

} // namespace

TRef<IData> TSettingsService::WithoutSettings(IData* ARows, const std::function<bool(const QString&)>& ADrop) {
    if (!ARows) return {};
    const TRef<TData> kept(new TData());
    kept->GetFields() = ARows->GetFields();
    kept->SetSource(ARows->GetSource());
    const int32_t fields = ARows->GetFieldsCount();
    int32_t count = 0;
    for (int32_t r = 0; r < ARows->GetRecordsCount(); ++r) {
        if (ADrop(V2Str(ARows->GetValueByName(r, SName)))) continue;
        kept->SetRecordsCount(count + 1);
        for (int32_t f = 0; f < fields; ++f)
            kept->SetValue(count, f, ARows->GetValue(r, f));
        ++count;
    }
    return kept.get();
}

bool TSettingsService::IsReadOnly(const QString& AName) {
    const QString name = AName.trimmed();
    return name == QLatin1String("id") || name == QLatin1String("version") || name == SKeyName ||
           name == SChangeStampName || LoginTokens::IsRowName(name);
}

TRef<IQuery> TSettingsService::MetaQuery(ITransaction* ATransaction) {
    return ATransaction->Query(TStorageArray{Server()->GetSystemStorage()}, SMeta, QString(), true);
}

TRef<IData> TSettingsService::SettingsRead() {
    {
        const std::shared_lock guard(fSynchronizer);
        if (fSettingsData) return fSettingsData;
    }
    const std::lock_guard guard(fSynchronizer);
    if (fSettingsData) return fSettingsData;
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TDataArray tables = MetaQuery(transaction.get())
                                  ->Where(SName, coNotEqual, SKeyName)
                                  ->Select(TStringDynArray{QStringLiteral("*")});
    // Whatever the letter case of its name: the client finds a setting ignoring case.
    fSettingsData = WithoutSettings(tables.empty() ? nullptr : tables.front().get(), [](const QString& AName) {
        return AName.trimmed().compare(SAICredentialName, Qt::CaseInsensitive) == 0 ||
               AName.trimmed() == SChangeStampName || LoginTokens::IsRowName(AName);
    });
    return fSettingsData;
}

void TSettingsService::SettingsUpdate(const QString& AName, const QString& AValue) {
    CheckName(AName);
    if (IsReadOnly(AName)) throw EServerError(QStringLiteral("You cannot change readonly setting ") + AName);
    const std::lock_guard guard(fSynchronizer);
    fSettingsData = nullptr;
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    InTransaction(transaction.get(), [&] {
        MetaQuery(transaction.get())->Where(SName, coEqual, AName)->Delete();
        MetaQuery(transaction.get())
            ->Insert(std::vector<TParameterRec>{{SName, AName}, {QStringLiteral("VAL"), AValue}});
    });
}

void TSettingsService::SettingsDelete(const QString& AName) {
    CheckName(AName);
    if (IsReadOnly(AName)) throw EServerError(QStringLiteral("You cannot delete readonly settings."));
    const std::lock_guard guard(fSynchronizer);
    fSettingsData = nullptr;
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    MetaQuery(transaction.get())->Where(SName, coEqual, AName)->Delete();
}

void TSettingsService::WriteChangeStamp() {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    InTransaction(transaction.get(), [&] {
        MetaQuery(transaction.get())->Where(SName, coEqual, SChangeStampName)->Delete();
        MetaQuery(transaction.get())
            ->Insert(std::vector<TParameterRec>{{SName, SChangeStampName}, {QStringLiteral("VAL"), NewGuid()}});
    });
}

QString TSettingsService::ReadChangeStamp() {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TDataArray tables = MetaQuery(transaction.get())
                                  ->Where(SName, coEqual, SChangeStampName)
                                  ->Select(TStringDynArray{QStringLiteral("VAL")});
    IData* rows = tables.empty() ? nullptr : tables.front().get();
    return rows && rows->GetRecordsCount() > 0 ? V2Str(rows->GetValueByName(0, QStringLiteral("VAL"))) : QString();
}

void TSettingsService::Forget() {
    const std::lock_guard guard(fSynchronizer);
    fSettingsData = nullptr;
}
