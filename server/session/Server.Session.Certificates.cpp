// The session's certificates: which records of a certificate class and which of their files the
// user owns, and the limits of reads to those.
#include "server/session/Server.Session.h"

#include "Common/Common.Data.h"
#include "server/services/Server.DataService.h"
#include "server/services/Server.DocumentService.h"
#include "Common/Common.Utils.h"

#include <QHash>

#include <algorithm>

namespace {
// Matches the name without regard to case and gives the first position found, or -1 when the table
// was read without that field. With the fields ID and ousr, a search for OUSR gives 1. Every
// caller must test for -1 before using the result as a column.
int32_t FieldIndex(IData* AData, const char* AName) {
    const QStringList& fields = AData->GetFields();
    for (int32_t f = 0; f < int32_t(fields.size()); ++f)
        if (fields[f].compare(QLatin1String(AName), Qt::CaseInsensitive) == 0) return f;
    return -1;
}

// The rows of the table whose positions are kept, in a new table of its fields.
TRef<IData> KeptRows(IData* AData, const std::vector<int32_t>& AKept) {
    // Equal counts mean that nothing was dropped, because callers add each row position at most
    // once. The same table object is then handed back instead of a copy.
    if (int32_t(AKept.size()) == AData->GetRecordsCount()) return TRef<IData>(AData);
    TRef<TData> result(new TData());
    result->SetSource(AData->GetSource());
    result->Fields() = AData->GetFields();
    const int32_t fields = int32_t(result->Fields().size());
    result->SetRecordsCount(int32_t(AKept.size()));
    // Row k of the result comes from row AKept[k] of the source, so the order is preserved.
    // Keeping positions 0 and 2 of three rows gives a table with rows 0 and 1.
    for (int32_t k = 0; k < int32_t(AKept.size()); ++k)
        for (int32_t f = 0; f < fields; ++f)
            result->SetValue(k, f, AData->GetValue(AKept[size_t(k)], f));
    return result;
}
} // namespace

bool TServerSession::IsCertificateClass(IDataClass* ADataClass) {
    return ADataClass && ADataClass->GetName().compare(QLatin1String("SYS$CERT"), Qt::CaseInsensitive) == 0;
}

// The user's own ID comes first, then the IDs in MemberOfIDs, so a certificate owned by one of
// those counts as the user's too. Without facts the list is empty and nothing is owned.
QStringList TServerSession::CertificateOwnerIDs() const {
    const std::shared_ptr<const TGranteeFacts> facts = Facts();
    if (!facts) return {};
    QStringList ids{facts->ID};
    ids << facts->MemberOfIDs;
    return ids;
}

bool TServerSession::OwnsCertificate(const QString& AOwnerID) const {
    const QString owner = AOwnerID.trimmed();
    // A row with a blank owner belongs to nobody. Without this test it would match a blank entry
    // in the ID list.
    if (owner.isEmpty()) return false;
    const QStringList ids = CertificateOwnerIDs();
    return std::any_of(ids.begin(), ids.end(), [&](const QString& AID) {
        return AID.trimmed().compare(owner, Qt::CaseInsensitive) == 0;
    });
}

TRef<IData> TServerSession::LimitCertificates(IDataClass* ADataClass, IData* AData) {
    // Tables of other classes and empty ones pass through untouched, so callers need not check the
    // class first.
    if (!AData || !IsCertificateClass(ADataClass) || AData->GetRecordsCount() == 0) return TRef<IData>(AData);
    const int32_t owner = FieldIndex(AData, "OUSR");
    const bool administrator = IsAdministrator();
    if (administrator) {
        const int32_t key = FieldIndex(AData, "PKEY");
        const int32_t password = FieldIndex(AData, "PWD");
        // An administrator keeps every row, but PKEY and PWD are set to null in rows the
        // administrator doesn't own. This changes the caller's table in place. If OUSR wasn't
        // read, ownership can't be shown and every row is blanked.
        for (int32_t r = 0; r < AData->GetRecordsCount(); ++r) {
            if (owner >= 0 && OwnsCertificate(V2Str(AData->GetValue(r, owner)))) continue;
            // Either field may be absent from the table; its position is then -1 and it is
            // skipped.
            for (const int32_t f : {key, password})
                if (f >= 0) AData->SetValue(r, f, TVariant::Null());
        }
        return TRef<IData>(AData);
    }
    // Other users get only the rows they own. Without an OUSR field no row qualifies, and the
    // result is an empty table with the same fields.
    std::vector<int32_t> kept;
    for (int32_t r = 0; r < AData->GetRecordsCount(); ++r)
        if (owner >= 0 && OwnsCertificate(V2Str(AData->GetValue(r, owner)))) kept.push_back(r);
    return KeptRows(AData, kept);
}

TRef<IData> TServerSession::LimitCertificateFiles(ITransaction* ATransaction, IDataClass* ADataClass,
                                                  IStorage* AStorage, IData* AData) {
    // Administrators list every certificate's files, as they read every row; the contents stay
    // the owners' (FileRetrieve).
    if (!AData || !IsCertificateClass(ADataClass) || AData->GetRecordsCount() == 0 || IsAdministrator())
        return TRef<IData>(AData);
    const int32_t version = FieldIndex(AData, "VER");
    // File rows carry a version ID, not an owner. Ownership is found in two steps: the $V table
    // turns VER into record IDs, then CertificateOwned reads the record.
    const QString versions = TDocumentService::DocumentTableBase(ADataClass) + QStringLiteral("$V");
    TStorageArray storages;
    if (AStorage)
        storages.push_back(TRef<IStorage>(AStorage));
    else if (TRef<IStorage> primary = ADataClass->GetPrimaryStorage())
        storages.push_back(primary);
    // Each version's certificate asked once.
    QHash<QString, bool> owned;
    const auto versionOwned = [&](const QString& AVersionID) {
        // Files of one version share the answer: rows with versions A, A and B cause two lookups,
        // not three.
        const auto known = owned.constFind(AVersionID);
        if (known != owned.constEnd()) return *known;
        bool result = false;
        const TDataArray tables = ATransaction->Query(storages, versions, QString(), true)
                                      ->Where(versions + QStringLiteral(".VER"), coEqual, AVersionID)
                                      ->Select(TStringDynArray{versions + QStringLiteral(".ID")});
        const TRef<IData> documents = tables.empty() ? TRef<IData>() : tables.front();
        // Column 0 is the ID, the one field selected. The loop ends at the first owned record, and
        // a missing result leaves the answer false.
        for (int32_t r = 0; documents && !result && r < documents->GetRecordsCount(); ++r)
            result = CertificateOwned(ATransaction, ADataClass, AStorage, V2Str(documents->GetValue(r, 0)).trimmed());
        owned.insert(AVersionID, result);
        return result;
    };
    std::vector<int32_t> kept;
    for (int32_t r = 0; r < AData->GetRecordsCount(); ++r)
        if (version >= 0 && versionOwned(V2Str(AData->GetValue(r, version)).trimmed())) kept.push_back(r);
    return KeptRows(AData, kept);
}

bool TServerSession::CertificateOwned(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                      const QString& AID) {
    const TRef<IData> row = fServiceCreator->DataService()->RecordRead(ATransaction, ADataClass, AStorage, AID);
    // A certificate that can't be found counts as not owned, so its files are left out.
    if (!row || row->GetRecordsCount() == 0) return false;
    const int32_t owner = FieldIndex(row.get(), "OUSR");
    return owner >= 0 && OwnsCertificate(V2Str(row->GetValue(0, owner)));
}
