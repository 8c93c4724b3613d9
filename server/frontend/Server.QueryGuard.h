// A query that a client sent in its text form, checked against the data-class model before any
// statement is built from it: every table is the table of a data class (a table of no class, and
// statements of the query's own, need the "sql" right, as direct SQL does), every column a field
// of its table's class, and a select of all columns of a class's table becomes the list of its
// fields. The rights and access joins are made anew from the session, whatever the text brought,
// and the text's "security" off counts only when the session's checks are off or its user is an
// administrator. Sub-queries of exists conditions are checked the same way, and their classes need
// the access right a select of them needs. Columns that hold secrets (passwords, pass phrases,
// private keys, fields of the password type) are refused wherever the query names them, for every
// user, and a select of all columns leaves them out. SYS$CERT rows are read by their owners alone.
#pragma once

#include "Common/Common.Query.h"
#include "server/storage/Server.Interfaces.h"

#include <QString>

#include <vector>

class TQueryGuard {
public:
    TQueryGuard(IyrServer* AServer, IServerSession* ASession, ITransaction* ATransaction);

    // Raises EAccessDenied or EServerError naming the table or column; the query is then not run.
    void Check(TQuery* AQuery);

private:
    // One name a column reference may use: a FROM item (by alias or table) or a written table.
    struct TSource {
        QString Name;
        // None for a table of no class.
        TRef<IDataClass> DataClass;
        // A rights or access table of the joins made from the session.
        bool Rights = false;
    };
    using TSources = std::vector<TSource>;

    void CheckQuery(TQuery* AQuery, const TSources& AOuter, bool ASubQuery);
    // The access right of a select on each class that is no base of another of them.
    void CheckAccess(const std::vector<TRef<IDataClass>>& AClasses);
    // The class of a table, or none after the "sql" right was found.
    TRef<IDataClass> ClassOfTable(const QString& ATable);
    void RequireSQLRight(const QString& ATable);
    bool IsPrivileged();
    void CheckColumn(const TSources& ASources, const QString& ATable, const QString& AField);
    // "t.x" or "x".
    void CheckColumnText(const TSources& ASources, const QString& AText);
    void CheckWhere(TQuery* AQuery, IWhereReader* ANode, const TSources& ASources);
    void ExpandSelectAll(TQuery* AQuery, const TSources& ASources);
    // A query of SYS$CERT by a user who is no administrator reads only the rows whose OUSR is the
    // user or one of the user's groups: the query's condition is bracketed and that one added.
    void LimitCertificates(TQuery* AQuery);
    QStringList CertificateOwnerIDs();

    IyrServer* fServer;
    IServerSession* fSession;
    ITransaction* fTransaction;
    // 0 not yet checked, 1 refused, 2 granted.
    int fSQLRight = 0;
};
