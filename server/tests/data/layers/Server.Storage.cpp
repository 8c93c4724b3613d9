#include "Server.Storage.h"

#include "Server.Session.h"
