// The server core's source in the fixture.
#include "server/object/Server.h"
