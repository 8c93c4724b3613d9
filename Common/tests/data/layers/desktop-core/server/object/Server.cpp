#include "server/object/Server.h"
