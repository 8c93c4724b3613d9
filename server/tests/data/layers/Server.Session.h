// The session layer of the fixture, above the storage layer.
#pragma once

#include "Server.Storage.h"
