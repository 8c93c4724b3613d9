#include "server/object/Server.StateBlock.h"
