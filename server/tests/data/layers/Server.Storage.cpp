#include "server/tests/data/layers/Server.Storage.h"

#include "server/tests/data/layers/Server.Session.h"
