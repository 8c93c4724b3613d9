// A viewer library of the tests whose CreateViewer leaves its result empty.
#include "desktop/ui/UI.PluginInterface.h"

extern "C" __attribute__((visibility("default"))) void CreateViewer(IFileViewer** AViewer, const char16_t*,
                                                                    QWidget*) {
    *AViewer = nullptr;
}
