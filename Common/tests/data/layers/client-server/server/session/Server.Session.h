// The server's session of the fixture.
#pragma once

#include "Common/Common.Types.h"
