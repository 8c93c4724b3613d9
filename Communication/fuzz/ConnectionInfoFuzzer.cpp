// The opening exchange of the socket protocol as the server reads it: any bytes after the magic,
// arriving in pieces of a size the input chooses. A text that reads must write and read back to
// the same text.
#include "Communication/fuzz/FuzzConnection.h"
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.ConnectionInfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TFuzzConnection connection(reinterpret_cast<const char*>(data) + 1, size - 1);
    connection.SetPieceSize(data[0] == 0 ? 1 << 20 : data[0]);
    TConnectionInfo info;
    try {
        ReadConnectionInfo(connection, info);
    } catch (const ESocketError&) {
        // The input ended before the text did.
        return 0;
    } catch (const Exception&) {
        // A refused opening closes the connection; that is all it may do.
        if (connection.Connected()) std::abort();
        return 0;
    }
    const QString written = info.ToString();
    TConnectionInfo again;
    again.FromString(written);
    if (again.ToString() != written) std::abort();
    return 0;
}
