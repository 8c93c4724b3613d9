// The data statements of a driver transaction: a query object becomes one select, or one insert,
// update or delete per written table (or the data class's own statements), in the dialect of the
// storage's driver, with every value in a parameter list. Nothing here runs a statement.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Query.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"

#include <cstdint>
#include <vector>

// A read as a driver transaction runs it: the select and, for a class with record-level security
// read whole, its access filter apart from it: Visible lists the keys of the objects the session's
// grantee may see, and of the select's rows only those whose column KeyColumn holds one of them are
// kept. KeyColumn is -1 when the select applies the filter itself. A grantee who may see more than
// MaxVisibleKeys objects gets Joined instead, the select with the filter in it, so that the keys
// held for a read stay bounded. Joined, driven by the grantee's access rows, also serves a grantee
// who may see no object, or fewer than half as many as Table (the class's first table) had rows at
// its last read apart: it reads only the rows the grantee may see, where the select reads them all.
//
// A select apart that joins the access lists on the key has Bare beside it, the same select without
// that join, a null in column ListColumn, and Lists, the read of every access list (key, list) in
// ListTable: the lists of the visible keys go into that column of their rows as the rows arrive,
// where the join looks each row's list up. The lists are read so while ListTable holds no more
// than twice as many rows as the select reads (Table's rows at its last read apart, or else the
// count of visible keys); ListTable's count is noted at each such read, and a read that finds
// more stops there and runs Select.
struct TReadStatement {
    TSQL Select;
    TSQL Visible;
    TSQL Joined;
    TSQL Bare;
    TSQL Lists;
    QString Table;
    QString ListTable;
    int32_t KeyColumn = -1;
    int32_t ListColumn = -1;
    int64_t MaxVisibleKeys = 1000000;
};

// The dialect with the query's password fields made known, so that their parameters are marked
// secret before their names are shortened.
TSQLDialect QueryDialect(const TSQLDialect& ADialect, IQueryReader* AQuery);

// AParamCounter numbers the where and having parameters of one statement set.
TSQL ReadDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort, int32_t& AParamCounter);
std::vector<TSQL> InsertDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort);
std::vector<TSQL> UpdateDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter);
std::vector<TSQL> DeleteDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter);
// The read itself: the select, and for a class with record-level security read whole, the access
// filter apart from it (see TReadStatement).
TReadStatement ReadStatementSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter);
TSQLs ReadSQLs(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort);
