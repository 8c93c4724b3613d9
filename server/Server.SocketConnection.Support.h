// What the request families of the connection share: reading parameters by their wire names,
// attaching tables to a response and writing text into HTML.
#pragma once

#include "Common.Data.h"
#include "Common.Parameters.h"
#include "Common.Variant.h"
#include "Socket.Request.h"

#include <QString>

#include <initializer_list>
#include <vector>

// A table as a new attachment of the response, written in the connection's format.
void AttachTable(IResponse* AResponse, IData* ATable, TDataSerializationFormat AFormat, bool AEncoded);

// Every character that could end an attribute or open a tag, written as an entity.
QString HTMLEscaped(const QString& AText);

// The page "login.html" of the program folder, with "{URL}" replaced by the address (escaped),
// attached as the served answer; false when the file does not exist.
bool AttachLoginPage(IResponse* AResponse, const QString& AURL);

// The values of the parameters in order, all looked up before any is converted: the first one
// missing fails the request.
std::vector<TVariant> Lookup(const TParameters& AParams, std::initializer_list<const char*> ANames);

// A flag: Booleans as they are, texts "T" and "F" as well; anything else, and an absent value, the
// default.
bool Flag(const TParameters& AParams, const QString& AName, bool ADefault);

// The value of a parameter that must be there.
TVariant Required(const TParameters& AParams, const char* AName);
// A parameter read as by V2Str; empty when it is missing.
QString TextParam(const TParameters& AParams, const char* AName);
// A parameter converted to a Boolean strictly (a value that does not convert fails); the default
// when it is missing.
bool BooleanParam(const TParameters& AParams, const char* AName, bool ADefault);
