// The server's request paths: the protocol's one request table (Socket.RequestIDs.h), every row of
// it, handed to the wire layer's lookups before the socket server serves.
#include "server/frontend/Server.RequestMappings.h"

void RegisterServerRequestMappings() {
    RegisterRequestMappings();
}
