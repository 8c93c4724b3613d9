// The test programs' headers: Core.h and GoogleTest.
#pragma once
#include "cmake/pch/Core.h"

#include <gtest/gtest.h>
