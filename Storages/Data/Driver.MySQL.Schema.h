// Reading a table's schema from the server's INFORMATION_SCHEMA views: its columns, indices and key
// constraints.
#pragma once

#include "Storages/Data/Data.Access.MySQL.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <cstdint>

namespace DriverMySQL {

class TSchema : public DriverFrame::TSchemaArrays {
public:
    // False when the table does not exist in the database named by schema (the driver's own).
    // Raises on a failed query.
    bool ReadTableSchema(TMyConnection& connection, const QString& schema, const QString& table);
};

// The data-class field type, size and scale of a column as the COLUMNS view describes it.
struct TColumnKind {
    uint8_t Type;
    int32_t Size;
    int32_t Scale;
};
TColumnKind ColumnKindOf(const QString& dataType, int64_t precision, int64_t scale, int64_t length);

} // namespace DriverMySQL
