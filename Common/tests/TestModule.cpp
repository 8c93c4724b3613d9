// A loadable module as a driver or viewer plug-in is: it links the shared foundation and reaches
// the process-wide services of its host through it.
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"

#include <algorithm>
#include <cstring>

extern "C" {

// The default log the module sees.
__attribute__((visibility("default"))) void* ModuleLog() {
    return static_cast<void*>(Log());
}

// The module line of an error that the module's own code creates.
__attribute__((visibility("default"))) int ModuleErrorModule(char16_t* AModule, int ASize) {
    const EServerError error(QStringLiteral("TModule"), QStringLiteral("Run"), 1, esError,
                             QStringLiteral("raised in the module"));
    const QString module = error.Module();
    const int length = int(std::min<qsizetype>(module.size(), ASize - 1));
    std::memcpy(AModule, module.utf16(), size_t(length) * sizeof(char16_t));
    AModule[length] = 0;
    return length;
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
