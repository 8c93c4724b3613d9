// The stream family of the system: one abstract stream with memory, file, buffered file and string
// streams. The serializer and the helpers read and write only through TStream.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream is a TObject with a meta-object so that the serializer recognises stream properties.
class TStream : public TObject {
    Q_GADGET
    QV_OBJECT(TStream)
public:
    TStream() = default;
    ~TStream() override = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    // Truncates or extends the stream.
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // Reads or writes exactly count bytes, else raises EReadError "Stream read error" or
    // EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBuffer(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }
    // Copies count bytes from source's current position; count 0 copies the whole source from its
    // beginning. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count = 0);
    // The rest of the stream from the current position.
    QByteArray ReadAll();
};

// A stream over a growable buffer in memory. Memory() and the size stay valid until the next write.
class TMemoryStream : public TStream {
    Q_GADGET
    QV_OBJECT(TMemoryStream)
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray bytes) : fData(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return fData.size(); }
    void SetSize(int64_t size) override;

    const char* Memory() const { return fData.constData(); }
    char* MemoryForWrite() { return fData.data(); }
    const QByteArray& Bytes() const { return fData; }
    // Takes the buffer, leaving the stream empty.
    QByteArray TakeBytes();
    void Clear();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const QString& fileName);
    void SaveToStream(TStream& target);
    void SaveToFile(const QString& fileName);

protected:
    QByteArray fData;
    int64_t fPosition = 0;
};

// A memory stream with a text view: the bytes are the UTF-8 encoding of the text.
class TStringStream : public TMemoryStream {
    Q_GADGET
    QV_OBJECT(TStringStream)
public:
    TStringStream() = default;
    explicit TStringStream(const QString& text) : TMemoryStream(text.toUtf8()) {}
    explicit TStringStream(const QByteArray& utf8) : TMemoryStream(utf8) {}
    // The whole content decoded from UTF-8.
    QString DataString() const { return QString::fromUtf8(fData); }
    void WriteString(const QString& text) { WriteBuffer(text.toUtf8()); }
};

// File opening modes: fmCreate creates or truncates; the others open an existing file. The sharing
// flags are accepted for the callers' sake; Linux has no mandatory sharing.
enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// A stream over an open file. Opening raises EFOpenError ("Cannot open file "%s". %s") or, with
// fmCreate, EFCreateError ("Cannot create file "%s". %s"), with the system's error text.
class TFileStream : public TStream {
    Q_GADGET
    QV_OBJECT(TFileStream)
public:
    TFileStream(const QString& fileName, uint32_t mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    const QString& FileName() const { return fFileName; }
    int Handle() const { return fHandle; }

protected:
    QString fFileName;
    int fHandle = -1;
};

// A file stream that reads and writes through a buffer of its own (32768 bytes unless told).
class TBufferedFileStream : public TFileStream {
    Q_GADGET
    QV_OBJECT(TBufferedFileStream)
public:
    TBufferedFileStream(const QString& fileName, uint32_t mode, int32_t bufferSize = 32768);
    ~TBufferedFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    // Writes what the buffer holds to the file.
    void FlushBuffer();

private:
    QByteArray fBuffer;
    int64_t fBufferStart = 0; // file offset of fBuffer[0]
    int32_t fBufferFill = 0;  // valid bytes in the buffer
    int32_t fBufferPos = 0;   // current position within the buffer
    bool fDirty = false;
    // The span of the buffer that writes touched since the last flush: only it goes back to the
    // file, not the bytes that were merely read ahead.
    int32_t fDirtyStart = 0;
    int32_t fDirtyEnd = 0;
    void DropBuffer();
};
