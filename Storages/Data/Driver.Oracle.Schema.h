// Reading a table's schema from the Oracle catalogue of the connecting user: its columns through a
// described empty query, its keys, unique constraints, indices and foreign keys from the views.
#pragma once

#include "Driver.Oracle.h"

namespace DriverOracle {

class TSchema : public DriverFrame::TSchemaArrays {
public:
    // False when the table's columns could not be described; the transaction's error text then
    // tells why when the database said so.
    bool ReadTableSchema(TTransaction& transaction, const QString& table);
};

// The data-class field type, size and scale of a column as the client interface describes it.
void ColumnType(const dpiDataTypeInfo& info, uint8_t& type, int32_t& size, int32_t& scale);

} // namespace DriverOracle
