// The server session's source in the fixture.
#include "server/session/Server.Session.h"
