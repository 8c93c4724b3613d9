// The plug-in header of the fixture, which the shell and every plug-in share.
#pragma once

#include "Common/Common.Types.h"
