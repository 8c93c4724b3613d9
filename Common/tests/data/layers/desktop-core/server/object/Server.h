// The server's core of the fixture, in the same folder as the shared layer.
#pragma once

#include "server/object/Server.StateBlock.h"
