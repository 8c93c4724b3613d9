// A data holder in its three forms: the first byte picks the form, the rest is the stream.
#include "Common/fuzz/FuzzRoundTrip.h"

#include "Common/Common.Data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const TDataSerializationFormat forms[] = {dsfBinary, dsfJson, dsfXML};
    const TDataSerializationFormat form = forms[data[0] % 3];
    TRef<TData> holder;
    FuzzReadWriteRead(
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)),
        [&](const QByteArray& bytes) {
            holder = TRef<TData>(new TData);
            holder->Fields() = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
            TMemoryStream stream(bytes);
            holder->LoadFromStream(stream, form);
        },
        [&] {
            TMemoryStream stream;
            holder->SaveToStream(stream, form);
            return stream.Bytes();
        });
    return 0;
}
