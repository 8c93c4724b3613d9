// The server's request paths: the protocol's one request table (Socket.RequestIDs.h), every row of
// it, handed to the wire layer's lookups before the socket server serves.
#pragma once

#include "Communication/Socket.RequestIDs.h"

// Fills the wire layer's lookups from the table; later calls do nothing.
void RegisterServerRequestMappings();
