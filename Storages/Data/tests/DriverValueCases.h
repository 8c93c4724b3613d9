// The value and row cases that every SQL driver passes, as one table: each row names its column
// type in each database's own spelling, the value sent and the text of the value read back.
#pragma once

#include "FirebirdTestSupport.h"

enum class TDialect { Firebird, MySQL };

// Each case in a table of its own: created by a schema statement, the value inserted with a
// parameter inside a started transaction, read back and committed.
void CheckValueCases(TDataDriver& driver, TDialect dialect);

// Rows in order with their announced columns, a select without rows, a statement without a result.
void CheckRowCases(TDataDriver& driver);
