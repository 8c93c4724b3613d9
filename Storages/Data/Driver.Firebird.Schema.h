// Reading a table's schema from the Firebird catalogue: its columns, indices and key constraints.
#pragma once

#include "Storages/Data/Data.Access.Firebird.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <cstdint>

namespace DriverFirebird {

class TSchema : public DriverFrame::TSchemaArrays {
public:
    // False when the table does not exist; the name is matched exactly. Raises on a failed query.
    // The catalogue is read in the driver transaction's Firebird transaction.
    bool ReadTableSchema(TFBTransaction& trans, const QString& table);

private:
    int64_t GetBytesPerCharacter(TFBQuery& query, int64_t charSetId);

    bool fCharSetOpen = false;
    int64_t fCharSetId = 0;
    int64_t fBytesPerCharacter = 1;
};

} // namespace DriverFirebird
