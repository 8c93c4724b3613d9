// The client's record model of the fixture, a sibling of the server over the foundation.
#pragma once

#include "Common/Common.Types.h"
