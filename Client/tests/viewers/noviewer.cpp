// A library that is no viewer library: it lacks CreateViewer.
extern "C" __attribute__((visibility("default"))) int NotAViewer() {
    return 1;
}
