// The value, row and failing-statement cases that every SQL driver passes, as one table: each row names its
// column type in each database's own spelling, the value sent and the text of the value read back.
#pragma once

#include "Storages/Data/tests/FirebirdTestSupport.h"

enum class TDialect { Firebird, MySQL };

// Each case in a table of its own: created by a schema statement, the value inserted with a
// parameter inside a started transaction, read back and committed.
void CheckValueCases(TDataDriver& driver, TDialect dialect);

// Rows in order with their announced columns, a select without rows, a statement without a result.
void CheckRowCases(TDataDriver& driver);

// Statements that fail inside a started transaction: nil, the database's text in the result and on
// the transaction, and the transaction goes on with the row it inserted before.
void CheckFailingStatements(TDataDriver& driver, TDialect dialect);
