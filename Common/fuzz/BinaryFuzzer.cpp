// The byte stream into an object.
#include "Common/fuzz/FuzzObjects.h"
#include "Common/fuzz/FuzzRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzObjectRoundTrip<TFuzzObject>(data, size, soBinary, soBinary);
    return 0;
}
