// The server's layer that the control panel shares: the state block.
#pragma once

#include "Common/Common.Types.h"
