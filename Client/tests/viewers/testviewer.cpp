// A viewer library: CreateViewer hands out records of its arguments from a fixed pool.
#include "Client/tests/viewers/TestViewerPlugin.h"

namespace {
TTestViewerObject Viewers[32];
int32_t Made = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) void
CreateViewer(IFileViewer** AViewer, const char16_t* AFileType, QWidget* AParent) {
    TTestViewerObject& viewer = Viewers[Made % 32];
    int32_t i = 0;
    for (; AFileType && AFileType[i] && i < 63; ++i)
        viewer.FileType[i] = AFileType[i];
    viewer.FileType[i] = 0;
    viewer.Parent = AParent;
    viewer.Serial = ++Made;
    *AViewer = reinterpret_cast<IFileViewer*>(&viewer);
}
