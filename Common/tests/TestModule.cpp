// A loadable module as a driver or viewer plug-in is: it links the shared foundation and reaches
// the process-wide services of its host through it.
#include "Common.Exception.h"
#include "Common.Log.h"

#include <cstring>

extern "C" {

// The default log the module sees.
__attribute__((visibility("default"))) void* ModuleLog() {
    return static_cast<void*>(Log());
}

// Raises the error that the data text names and tells whether the raised error was the host's
// class: 1 when the host's registered raise function threw it, 0 for another error, -1 for none.
__attribute__((visibility("default"))) int ModuleRaise(const char16_t* dataText, const char* hostClassName) {
    try {
        EBaseError::RaiseException(QString::fromUtf16(dataText));
    } catch (const EBaseError& e) {
        return std::strcmp(e.ClassName(), hostClassName) == 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
}
