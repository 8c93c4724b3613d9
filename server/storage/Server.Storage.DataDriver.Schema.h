// The schema operations of a driver transaction: reading back the tables a data class has in the
// database, executing the create, alter, drop and delete lists of a schema object through the
// transaction's DDL, and the text of those changes for display.
//
// Every name of a list is checked before its first statement is built, so a bad name raises with
// nothing sent to the library. The executing operations then go on past a failed statement and
// raise one ESchemaError at the end with every message in the order the failures happened.
#pragma once

#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "server/Server.Storage.DataDriver.Interface.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"

#include <QString>

#include <functional>

// The collected failures of a schema operation: error code -1, the operation as method name.
QV_BASE_ERROR(ESchemaError, EServerError)

// What the schema operations use of one driver transaction.
struct TSchemaTarget {
    TSQLDialect Dialect;
    // Runs one statement in the transaction as it stands; raises its failure.
    std::function<void(const QString& ASQL)> ExecuteDDL;
    // The library can report table schemas.
    bool ReadSchema = false;
    DriverIntf::TGetSchemaFunc GetSchema = nullptr;
    DriverIntf::TFreeSchemaFunc FreeSchema = nullptr;
    DriverIntf::TTransactionHandle Handle = nullptr;
};

void SchemaRead(const TSchemaTarget& ATarget, ISchema* ASchema);
void SchemaCreate(const TSchemaTarget& ATarget, ISchemaReader* ASchema);
void SchemaAlter(const TSchemaTarget& ATarget, ISchemaReader* ASchema);
void SchemaDrop(const TSchemaTarget& ATarget, ISchemaReader* ASchema);
void SchemaDelete(const TSchemaTarget& ATarget, ISchemaReader* ASchema);
QString SchemaDDL(const TSQLDialect& ADialect, ISchemaReader* ASchema);
