#include "server/session/Server.Session.h"
