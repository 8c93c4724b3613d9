// The desktop's UI framework of the fixture.
#pragma once

#include "Common/Common.Types.h"
