// What every deserializer fuzzer checks beyond "no crash, no leak": an input that reads is written,
// read again and written again, and the two written texts are the same.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Stream.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// Stops the run (a fuzzer finding) with both texts, so that the difference shows in the log.
[[noreturn]] inline void FuzzMismatch(const char* what, const QByteArray& once, const QByteArray& twice) {
    std::fprintf(stderr, "%s\n--- written once:\n%s\n--- written again:\n%s\n", what, once.constData(),
                 twice.constData());
    std::abort();
}

// `read` fills a new object from the bytes (raising the system's errors for bad input), `write`
// gives the bytes of the object that `read` filled last. An input that does not read, or that reads
// as something the writer refuses (an XML holder's field name that is no element name), ends the
// case; a text the system wrote itself must read.
inline void FuzzReadWriteRead(const QByteArray& input, const std::function<void(const QByteArray&)>& read,
                              const std::function<QByteArray()>& write) {
    QByteArray once;
    try {
        read(input);
        once = write();
    } catch (const Exception&) {
        return;
    }
    try {
        read(once);
    } catch (const Exception& e) {
        FuzzMismatch(qPrintable(QStringLiteral("a written text does not read back: ") + e.Message()), once, QByteArray());
    }
    const QByteArray twice = write();
    if (once != twice) FuzzMismatch("a text read and written again differs", once, twice);
}

// The round trip of a reflected object through one back-end.
template <class T>
void FuzzObjectRoundTrip(const uint8_t* data, size_t size, TSerializationOptions readOptions,
                         TSerializationOptions writeOptions) {
    std::unique_ptr<T> object;
    FuzzReadWriteRead(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
        [&](const QByteArray& bytes) {
            object = std::make_unique<T>();
            TMemoryStream stream(bytes);
            object->LoadFromStream(stream, readOptions);
        },
        [&] {
            TMemoryStream stream;
            object->SaveToStream(stream, writeOptions);
            return stream.Bytes();
        });
}
