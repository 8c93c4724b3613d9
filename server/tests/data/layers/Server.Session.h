// The session layer of the fixture, above the storage layer.
#pragma once

#include "server/tests/data/layers/Server.Storage.h"
