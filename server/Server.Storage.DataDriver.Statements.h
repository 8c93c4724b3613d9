// The data statements of a driver transaction: a query object becomes one select, or one insert,
// update or delete per written table (or the data class's own statements), in the dialect of the
// storage's driver, with every value in a parameter list. Nothing here runs a statement.
#pragma once

#include "Common.Interfaces.h"
#include "Common.Query.h"
#include "Server.Storage.DataDriver.SQL.h"

#include <cstdint>
#include <vector>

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
TSQLs ReadSQLs(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort);
