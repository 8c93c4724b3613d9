// JSON text into an object: the wire's option sets; a text that opens with a bracket goes into a
// simple list, which takes a bare array (one that adopts its items for texts of an odd length).
#include "Common/fuzz/FuzzObjects.h"
#include "Common/fuzz/FuzzRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == '[' && size % 2 == 1)
        FuzzObjectRoundTrip<TFuzzAdoptingList>(data, size, SerializeReadOptions, SerializeWriteOptions);
    else if (size > 0 && data[0] == '[')
        FuzzObjectRoundTrip<TFuzzList>(data, size, SerializeReadOptions, SerializeWriteOptions);
    else
        FuzzObjectRoundTrip<TFuzzObject>(data, size, SerializeReadOptions, SerializeWriteOptions);
    return 0;
}
