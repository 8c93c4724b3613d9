#include "server/tests/data/layers/Server.Session.h"
