// The byte stream into an object.
#include "FuzzObjects.h"
#include "FuzzRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzObjectRoundTrip<TFuzzObject>(data, size, soBinary, soBinary);
    return 0;
}
