// What the test viewer libraries make: a plain record of the arguments CreateViewer was called with,
// so that the tests can read them back through the opaque viewer pointer.
#pragma once

#include <cstdint>

class IFileViewer;
class QWidget;

struct TTestViewerObject {
    char16_t FileType[64];
    QWidget* Parent;
    int32_t Serial; // 1 for the first viewer a loaded library made, then 2, ...
};
