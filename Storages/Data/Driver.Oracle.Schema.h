// Reading a table's schema from the Oracle catalogue of the connecting user: its columns through a
// described empty query, its keys, unique constraints, indices and foreign keys from the views.
#pragma once

#include "Storages/Data/Data.Access.Oracle.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <cstdint>

namespace DriverOracle {

using namespace DataAccessOracle;

// What a schema read needs of a driver transaction: the bound calls, the context whose last error
// says why a call failed, the transaction's connection, and its error text.
struct TCatalogueSession {
    const TOdpiCalls& Api;
    dpiContext* Context;
    dpiConn* Connection;
    QString& Error;

    // Error := the details of the last failed call.
    void GetLastError() const { Error = LastOdpiError(Api, Context, true); }
};

class TSchema : public DriverFrame::TSchemaArrays {
public:
    // False when the table's columns could not be described; the transaction's error text then
    // tells why when the database said so.
    bool ReadTableSchema(const TCatalogueSession& session, const QString& table);
};

// The data-class field type, size and scale of a column as the client interface describes it.
void ColumnType(const dpiDataTypeInfo& info, uint8_t& type, int32_t& size, int32_t& scale);

} // namespace DriverOracle
