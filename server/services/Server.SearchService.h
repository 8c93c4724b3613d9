// Saved searches: the attributes are a record of the data class SYS$SEARCH, written and read as any
// record; the definition, a text the server does not interpret, is one SYS$BINARIES row of kind 10
// under the record's identifier in the class's primary storage. Calls that name a search by its
// identifier alone take only an identifier of a SYS$SEARCH record, so no other record's binaries
// are ever reached through them.
#pragma once

#include "server/services/Server.DataService.h"

// The identifier of the saved-search class, which the rights checks use.
inline constexpr char16_t SSearchClassID[] = u"00000000000000000000000000000005";

class TSearchService : public TDataService, public virtual ISearchService {
public:
    using TDataService::TDataService;

    TRef<IData> SearchesRead(const QString& AGranteeID) override;
    // Without a stream the definition is the empty text.
    void SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override;
    // Without a stream the definition is left as it is.
    void SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) override;
    void SearchDelete(const QString& ASearchID) override;
    void SearchGetDefinition(const QString& ASearchID, TStream* AQueries) override;
    // Replaces the kind 10 row; rows of other kinds stay.
    void SearchSetDefinition(const QString& ASearchID, TStream* AQueries) override;

private:
    // SYS$SEARCH among the server's classes; raises when it is not loaded.
    TRef<IDataClass> SearchClass();
    // Raises unless the identifier is a record of the class.
    void CheckSearchID(ITransaction* ATransaction, IDataClass* ASearchClass, const QString& ASearchID);
    TRef<IQuery> Binaries(ITransaction* ATransaction, IDataClass* ASearchClass);
};
