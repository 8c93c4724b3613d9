// Saved searches: the attributes are a record of the data class SYS$SEARCH, written and read as any
// record.
#include "server/services/Server.SearchService.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

namespace {

const QString SServiceClass = QStringLiteral("TSearchService");
const QString SBinaries = QStringLiteral("SYS$BINARIES");
const QString SSearchClassName = QStringLiteral("SYS$SEARCH");
const QString STyp = QStringLiteral("TYP");
const QString SBin = QStringLiteral("BIN");
// The TYP value that marks a SYS$BINARIES row as a definition. Rows with other TYP values can
// stand under the same identifier, so edit, read and replace all test for this one.
constexpr int32_t DefinitionKind = 10;

// A missing stream becomes an empty text, not a null. SearchAdd depends on this; the other callers
// return before they get here without a stream.
TVariant DefinitionText(TStream* AQueries) {
    return AQueries ? TVarUtils::StreamToVariantString(*AQueries, false) : TVariant(QString());
}

} // namespace

// A missing class list is treated like a missing class, so callers can use the result without a
// null test.
TRef<IDataClass> TSearchService::SearchClass() {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    TRef<IDataClass> result = classes ? classes->GetByName(SSearchClassName) : nullptr;
    if (!result)
        RaiseServiceError(SServiceClass, "SearchClass",
                          QStringLiteral("The data class SYS$SEARCH of saved searches is not loaded"));
    return result;
}

// Each statement asks for its own query here, so the conditions of a delete are not carried into
// the insert that follows it.
TRef<IQuery> TSearchService::Binaries(ITransaction* ATransaction, IDataClass* ASearchClass) {
    return ATransaction->Query({ASearchClass->GetPrimaryStorage()}, SBinaries, QString(), true);
}

// One row with this SID in the class's own table is enough. Callers run this before they touch
// rows by identifier, because SYS$BINARIES rows do not say which class they belong to.
void TSearchService::CheckSearchID(ITransaction* ATransaction, IDataClass* ASearchClass,
                                   const QString& ASearchID) {
    const bool known =
        ATransaction->Query({ASearchClass->GetPrimaryStorage()}, ASearchClass->GetName(), QString(), false)
            ->Where(SID, coEqual, ASearchID)
            ->Exists();
    if (!known)
        RaiseServiceError(SServiceClass, "CheckSearchID", Format("%s is not a saved search", ASearchID));
}

TRef<IData> TSearchService::SearchesRead(const QString&) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    return IDataArrayHelper::First(
        RecordsRead(transaction.get(), searches.get(), nullptr, false, nullptr, nullptr, -1, true));
}

void TSearchService::SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    // Record, definition and grant are written in one block, so a failing grant does not leave a
    // committed search behind.
    InTransaction(transaction.get(), [&] {
        RecordAdd(transaction.get(), searches.get(), ASearchID, AAttributes);
        // The row is inserted even without a stream. SearchEdit only updates, so it needs a row
        // that is already there.
        Binaries(transaction.get(), searches.get())
            ->Insert(std::vector<TParameterRec>{
                {SID, ASearchID}, {STyp, DefinitionKind}, {SBin, DefinitionText(AQueries)}});
        // For a user named editor the list stored is "editor:Full". The grant goes through
        // WriteRights, whose CheckAclCodes raises when the class does not offer the right Full,
        // and the whole add then fails.
        const TRef<ISessionGrantee> grantee = Session()->Grantee();
        // A class with record-level security had the record add grant it already.
        if (grantee->GetName() != QLatin1String(RootUserName) && !searches->HasSecurity())
            Session()->Service()->New()->SecurityManagementService()->RightsOnObjectGrant(
                transaction.get(), searches.get(), ASearchID, grantee->GetID(),
                (grantee->GetName() + QStringLiteral(":Full")).toUtf8());
    });
}

void TSearchService::SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    InTransaction(transaction.get(), [&] {
        RecordEdit(transaction.get(), searches.get(), ASearchID, AAttributes);
        // This leaves only the lambda: the attribute changes above stay part of the transaction.
        if (!AQueries) return;
        Binaries(transaction.get(), searches.get())
            ->Where(SID, coEqual, ASearchID)
            ->And(STyp, coEqual, DefinitionKind)
            ->Update(std::vector<TParameterRec>{{SBin, DefinitionText(AQueries)}});
    });
}

void TSearchService::SearchDelete(const QString& ASearchID) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    // Must come before the delete: an identifier that belongs to a record of another class raises
    // here and never reaches RecordDelete.
    CheckSearchID(transaction.get(), searches.get(), ASearchID);
    // The definition goes with the record's root row.
    RecordDelete(transaction.get(), searches.get(), ASearchID);
}

void TSearchService::SearchGetDefinition(const QString& ASearchID, TStream* AQueries) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    InTransaction(transaction.get(), [&] {
        CheckSearchID(transaction.get(), searches.get(), ASearchID);
        const TRef<IData> rows = IDataArrayHelper::First(Binaries(transaction.get(), searches.get())
                                                             ->Where(SID, coEqual, ASearchID)
                                                             ->Select(TStringDynArray{STyp, SBin}));
        // Emptied before the loop, so a search without a definition row gives an empty stream and
        // not what the caller had in it before.
        if (AQueries) AQueries->SetSize(0);
        // The select brings rows of every TYP, and the test picks out the definition. A TYP that
        // cannot be read as a number counts as -1 and so never matches 10.
        for (int32_t r = 0; rows && AQueries && r < rows->GetRecordsCount(); ++r)
            if (V2Int(rows->GetValueByName(r, STyp), -1) == DefinitionKind)
                TVarUtils::VariantToStream(rows->GetValueByName(r, SBin), *AQueries, true);
    });
}

void TSearchService::SearchSetDefinition(const QString& ASearchID, TStream* AQueries) {
    const TRef<IDataClass> searches = SearchClass();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    InTransaction(transaction.get(), [&] {
        CheckSearchID(transaction.get(), searches.get(), ASearchID);
        // Comes after the check, so an unknown identifier raises even when there is nothing to
        // write.
        if (!AQueries) return;
        // Delete and insert instead of an update: this also works when no definition row exists,
        // and it leaves exactly one. Both must stay in the same block, or a failed insert would
        // lose the old text.
        Binaries(transaction.get(), searches.get())
            ->Where(SID, coEqual, ASearchID)
            ->And(STyp, coEqual, DefinitionKind)
            ->Delete();
        Binaries(transaction.get(), searches.get())
            ->Insert(std::vector<TParameterRec>{
                {SID, ASearchID}, {STyp, DefinitionKind}, {SBin, DefinitionText(AQueries)}});
    });
}
