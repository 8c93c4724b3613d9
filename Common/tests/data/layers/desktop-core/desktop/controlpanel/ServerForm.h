// The control panel of the fixture, over the framework and the server's shared layer.
#pragma once

#include "desktop/ui/framework/UI.Form.h"
#include "server/object/Server.StateBlock.h"
