// XML text into an object, with the option sets of definition files.
#include "Common/fuzz/FuzzObjects.h"
#include "Common/fuzz/FuzzRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzObjectRoundTrip<TFuzzObject>(data, size, soXML, soXML | soIgnoreDefaults | soIgnoreEmptyValues);
    return 0;
}
