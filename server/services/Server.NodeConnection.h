// How the nodes of one system reach each other: as ordinary clients of the socket protocol, logged
// in with the account the nodes share (LicenseServerUser and LicenseServerPassword), never sent on
// to another node by a login redirect.
#pragma once

#include "server/storage/Server.Interfaces.h"

#include <QString>

#include <cstdint>
#include <memory>

class TSocketClientConnection;

// What a node calls itself when it logs in at another one.
inline constexpr char16_t SNodeApplicationType[] = u"quor.vane.server";
inline constexpr int32_t DefaultNodePort = 8090;

namespace NodeConnection {

// The host name and the port of AHost (a host name, optionally with a colon and the port; 8090
// without one). AIsNumber is false when the text after the colon is no integer.
int32_t SplitHost(const QString& AHost, QString& AName, bool& AIsNumber);

// A connection to AHost (a host name, optionally with a colon and the port; 8090 without one),
// logged in there. The login's answer is not looked at: a refused login makes the next request
// fail. A port that is not an integer raises EConvertError, a node that cannot be reached the
// connection's error.
std::unique_ptr<TSocketClientConnection> Open(IyrServer* AServer, const QString& AHost);

// True for the server's own work (no caller, or the root session), an administrator, or a session
// of the account the nodes log in with.
bool MayActForNodes(IyrServer* AServer, IServerSession* ACaller);

} // namespace NodeConnection
