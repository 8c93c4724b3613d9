// The session's saved-search operations: one rights check on the saved-search class, then the
// search service.
#include "server/session/Server.Session.h"

#include "server/services/Server.SearchService.h"
#include "server/services/Server.SecurityManagement.h"

namespace {

// The id constant is UTF-16 text, while the checks take a QString. All the checks below get the
// class from here.
QString SearchClass() {
    return QString::fromUtf16(SSearchClassID);
}

} // namespace

TRef<IData> TServerSession::SearchesRead(const QString& AGranteeID) {
    CheckRight(nullptr, SearchClass(), QString::fromUtf16(SClassObjectID), QStringLiteral("c"), true);
    return fServiceCreator->SearchService()->SearchesRead(AGranteeID);
}
// The right is asked for on the class object and not on ASearchID, since a search that is only
// being added has no record to hold rights yet.
void TServerSession::SearchAdd(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    CheckRight(nullptr, SearchClass(), QString::fromUtf16(SClassObjectID), QStringLiteral("c"), true);
    fServiceCreator->SearchService()->SearchAdd(ASearchID, AAttributes, AQueries);
}
// From here on the search exists, so rights are tested on the search itself: "w" to change it and
// "d" to delete it.
void TServerSession::SearchEdit(const QString& ASearchID, IParameters* AAttributes, TStream* AQueries) {
    CheckRight(nullptr, SearchClass(), ASearchID, QStringLiteral("w"), true);
    fServiceCreator->SearchService()->SearchEdit(ASearchID, AAttributes, AQueries);
}
void TServerSession::SearchDelete(const QString& ASearchID) {
    CheckRight(nullptr, SearchClass(), ASearchID, QStringLiteral("d"), true);
    fServiceCreator->SearchService()->SearchDelete(ASearchID);
}
// Reading the definition needs only access to the search, while SearchSetDefinition asks for "w".
// The null transaction is passed in all the checks of these operations.
void TServerSession::SearchGetDefinition(const QString& ASearchID, TStream* AQueries) {
    CheckAccessRight(nullptr, SearchClass(), ASearchID);
    fServiceCreator->SearchService()->SearchGetDefinition(ASearchID, AQueries);
}
void TServerSession::SearchSetDefinition(const QString& ASearchID, TStream* AQueries) {
    CheckRight(nullptr, SearchClass(), ASearchID, QStringLiteral("w"), true);
    fServiceCreator->SearchService()->SearchSetDefinition(ASearchID, AQueries);
}
