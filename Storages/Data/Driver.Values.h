// Value and parameter conversion of the SQL drivers, shared by every driver over the database
// access layer: the driver interface's tagged values to parameter types and values, and fetched
// cells and output parameters back to tagged values. No time-zone work happens here; date-times
// cross as wall-clock stamps.
#pragma once

#include "Storages/Data/Data.Access.h"
#include "server/Server.Storage.DataDriver.Interface.h"

#include <vector>

namespace DriverValues {

using DriverIntf::TDateStamp;
using DriverIntf::TDateTimeStamp;
using DriverIntf::TTimeStamp;
using DriverIntf::TValue;

// Date-time numbers: days since 30 December 1899, the fraction the time of day. An invalid stamp
// raises EDAError.
double ToDateTime(const TDateStamp& stamp);
double ToDateTime(const TTimeStamp& stamp);
double ToDateTime(const TDateTimeStamp& stamp);
void FromDateTime(double value, TDateStamp& stamp);
void FromDateTime(double value, TTimeStamp& stamp);
void FromDateTime(double value, TDateTimeStamp& stamp);

TDAFieldType ValueTypeToDataType(uint16_t type, TDAFieldType defaultType);
TDAParamType ParamTypeToDBParamType(uint8_t kind);
uint16_t DataTypeToValueType(TDAFieldType type);
void ValueToVariant(const TValue& value, TDAVariant& result);

// Storage for the wide texts of delivered values; the addresses stay valid until the next fill.
using TWideBuffer = std::vector<char16_t>;

// The current row of an opened command, one value per column, into data.
void ReadRecord(const TDACommand& command, int row, TValue* data, std::vector<TDACell>& cells,
                TWideBuffer& buffer);
// An output parameter's value; its texts go into buffer, which the caller keeps alive.
void ValueFromDBParam(const TDACell& cell, TValue& value, TWideBuffer& buffer);

// UTF-8 to UTF-16 (malformed input becomes U+FFFD): the units written at out, which has room for
// size units.
size_t Utf8ToUtf16(const char* data, size_t size, char16_t* out);

} // namespace DriverValues
