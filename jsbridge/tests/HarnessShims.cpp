// What the C harness takes from the C++ side of the tests: the loopback port picker and the
// main-thread queue of the foundation.
#include "Common/Common.MainThread.h"
#include "Common/tests/TestPorts.h"

extern "C" unsigned short test_free_loopback_port(void) { return TestPorts::FreeLoopbackPort(); }

extern "C" void test_queue_main_thread(void (*procedure)(void*), void* data) {
    TMainThread::Queue([procedure, data] { procedure(data); });
}
