// What the request families of the connection share besides their parameters (read through
// RequestValues of Server.SocketConnection.Requests.h): attaching tables to a response and writing
// text into HTML.
#pragma once

#include "Common.Data.h"
#include "Socket.Request.h"

#include <QString>

// A table as a new attachment of the response, written in the connection's format.
void AttachTable(IResponse* AResponse, IData* ATable, TDataSerializationFormat AFormat, bool AEncoded);

// Every character that could end an attribute or open a tag, written as an entity.
QString HTMLEscaped(const QString& AText);

// The page "login.html" of the program folder, with "{URL}" replaced by the address (escaped),
// attached as the served answer; false when the file does not exist.
bool AttachLoginPage(IResponse* AResponse, const QString& AURL);
