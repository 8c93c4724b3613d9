// The tests' loopback port picker for the C harness.
#include "TestPorts.h"

extern "C" unsigned short test_free_loopback_port(void) { return TestPorts::FreeLoopbackPort(); }
