// The text of a parameter list.
#include "Common/fuzz/FuzzRoundTrip.h"

#include "Common/Common.Parameters.h"

// Feeds the input as UTF-8 text to TParameters and checks its text form for a stable round trip,
// with a new list for each read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRef<TParameters> list;
    FuzzReadWriteRead(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
        [&](const QByteArray& bytes) {
            list = MakeRef<TParameters>();
            list->FromString(QString::fromUtf8(bytes));
        },
        [&] { return list->ToString().toUtf8(); });
    return 0;
}
