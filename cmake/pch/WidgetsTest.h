// The desktop's test programs' headers: Widgets.h and GoogleTest.
#pragma once
#include "cmake/pch/Widgets.h"

#include <gtest/gtest.h>
