// The stream family of the system: one abstract stream with memory, file, buffered file and string
// streams.
#include "Common/Common.Stream.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseReadError() {
    throw EReadError(QStringLiteral("Stream read error"));
}
[[noreturn]] void RaiseWriteError() {
    throw EWriteError(QStringLiteral("Stream write error"));
}

QString SystemErrorText(int error) {
    char buffer[256];
    // The GNU form of strerror_r may return a pointer to a constant text and leave the buffer
    // unused, so the returned pointer is what counts.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// read/write/pread/pwrite retried on signals; a negative offset means the descriptor's own.
int64_t FileRead(int handle, void* buffer, int64_t count, int64_t offset = -1) {
    if (count <= 0) return 0;
    for (;;) {
        const ssize_t n = offset < 0 ? ::read(handle, buffer, size_t(count))
                                     : ::pread(handle, buffer, size_t(count), off_t(offset));
        // Fewer bytes than asked is a normal result and is passed on; ReadBuffer loops to get the
        // rest.
        if (n >= 0) return n;
        if (errno != EINTR) return 0;
    }
}

// Writes everything unless the system refuses; returns how much was written.
int64_t FileWrite(int handle, const void* buffer, int64_t count, int64_t offset = -1) {
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // write moves the descriptor's own offset along, while pwrite does not, so the explicit
        // offset has to advance by what is already done.
        const ssize_t n = offset < 0 ? ::write(handle, p + done, size_t(count - done))
                                     : ::pwrite(handle, p + done, size_t(count - done), off_t(offset + done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            break;
    }
    return done;
}

// Works out the absolute target without checking it: size 100, offset -10 from the end gives 90,
// offset -110 gives -10. Callers refuse a negative result; a target beyond the end is allowed.
int64_t TargetPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        return offset;
    case TSeekOrigin::soCurrent:
        return current + offset;
    case TSeekOrigin::soEnd:
        return size + offset;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TStream

int64_t TStream::Size() {
    // Finds the size by seeking to the end and then going back, so the position is the same
    // afterwards. This needs a Seek that does not itself ask for Size.
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        const int64_t n = Read(p, count);
        // A read that makes no progress ends the loop with an exception; the bytes read up to then
        // are already in the caller's buffer and the position has moved past them.
        if (n <= 0) RaiseReadError();
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        const int64_t n = Write(p, count);
        if (n <= 0) RaiseWriteError();
        p += n;
        count -= n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count <= 0) {
        // Size alone would leave the position where it was, so the source is rewound first to make
        // the count cover it from its first byte.
        source.SetPosition(0);
        count = source.Size();
    }
    // A memory source is written straight from its buffer.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
        const int64_t position = memory->Position();
        // The range is checked before anything is written, so a memory source that is too short
        // leaves the target unchanged. The chunked path below finds a short source only after
        // earlier chunks have been written.
        if (position + count > memory->Size()) RaiseReadError();
        WriteBuffer(memory->Memory() + position, count);
        memory->Seek(count, TSeekOrigin::soCurrent);
        return count;
    }
    constexpr int64_t ChunkSize = 65536;
    // The buffer is no larger than the copy needs: 100 bytes take a 100-byte buffer, while 150000
    // bytes go as two chunks of 65536 and one of 18928.
    QByteArray chunk(std::min<int64_t>(count, ChunkSize), Qt::Uninitialized);
    for (int64_t left = count; left > 0;) {
        const int64_t n = std::min(left, ChunkSize);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.constData(), n);
        left -= n;
    }
    return count;
}

QByteArray TStream::ReadAll() {
    const int64_t left = Size() - Position();
    // A position at or beyond the end gives an empty array, not an error.
    if (left <= 0) return {};
    QByteArray bytes(left, Qt::Uninitialized);
    ReadBuffer(bytes.data(), left);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may have put the position beyond the end, which makes this negative: 10 bytes of data
    // and position 12 give -2, read as end of stream.
    const int64_t n = std::min<int64_t>(count, fData.size() - fPosition);
    if (n <= 0) return 0;
    std::memcpy(buffer, fData.constData() + fPosition, size_t(n));
    fPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // With 4 bytes of data, position 6 and 3 bytes to write, the end is 9: the buffer grows to 9,
    // bytes 4 and 5 become zeros and the new bytes fill 6 to 8.
    const int64_t end = fPosition + count;
    if (end > fData.size()) {
        const int64_t oldSize = fData.size();
        fData.resize(end);
        // A position beyond the end leaves a gap that reads back as zeros.
        if (fPosition > oldSize) std::memset(fData.data() + oldSize, 0, size_t(fPosition - oldSize));
    }
    std::memcpy(fData.data() + fPosition, buffer, size_t(count));
    fPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t target = TargetPosition(fPosition, fData.size(), offset, origin);
    if (target < 0) return -1;
    // Only the position moves here. The buffer grows when something is written there.
    fPosition = target;
    return fPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    size = std::max<int64_t>(size, 0);
    // Added bytes are zeros. After a cut the position is pulled back to the new end, so the next
    // write does not recreate the removed part as a gap.
    fData.resize(size, '\0');
    fPosition = std::min(fPosition, size);
}

QByteArray TMemoryStream::TakeBytes() {
    // A position left at its old value would make the next write start with a gap of zeros.
    fPosition = 0;
    return std::exchange(fData, QByteArray());
}

void TMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    // The bytes go into a separate array first, so a read that throws leaves this stream's content
    // and position as they were.
    QByteArray bytes(size, Qt::Uninitialized);
    source.ReadBuffer(bytes.data(), size);
    fData = std::move(bytes);
    fPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& target) {
    target.WriteBuffer(fData);
}

void TMemoryStream::SaveToFile(const QString& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const QString& fileName, uint32_t mode) : fFileName(fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    // All bits of fmCreate must be set. The low two bits choose the access among the other modes
    // and the sharing flags lie above them: fmOpenRead | fmShareDenyWrite is 0x20, whose low bits
    // are 0, so the file opens read-only.
    const bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;

    do {
        fHandle = ::open(path.constData(), flags, 0644);
    } while (fHandle < 0 && errno == EINTR);
    // The errno is saved at once, because later calls may overwrite it before the message is
    // built.
    int error = fHandle < 0 ? errno : 0;
    // A directory opens fine for reading on Linux but is no file to stream.
    struct stat info;
    // The destructor does not run for an object whose constructor throws, so the descriptor must
    // be closed here or it would leak.
    if (error == 0 && ::fstat(fHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fHandle);
        fHandle = -1;
        error = EISDIR;
    }
    if (error == 0) return;
    const QString text = SystemErrorText(error);
    if (create) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, text));
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, text));
}

TFileStream::~TFileStream() {
    if (fHandle >= 0) ::close(fHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    return FileRead(fHandle, buffer, count);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    return count <= 0 ? 0 : FileWrite(fHandle, buffer, count);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    // The descriptor's offset is this class's position. On failure lseek returns -1 and leaves the
    // offset alone.
    return ::lseek(fHandle, off_t(offset), whence);
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(fHandle, off_t(std::max<int64_t>(size, 0))) != 0) throw EOSError(SystemErrorText(errno));
}

// ---------------------------------------------------------------------------------------------
// TBufferedFileStream
//
// The buffer is a window [fBufferStart, fBufferStart + fBufferFill) of the file that holds the
// latest bytes of that range: read ahead, written and not yet flushed (fDirty, the span from
// fDirtyStart to fDirtyEnd), or both. The file
// is read and written at explicit offsets, so the stream's position is fBufferStart + fBufferPos
// and the descriptor's own offset plays no part.

TBufferedFileStream::TBufferedFileStream(const QString& fileName, uint32_t mode, int32_t bufferSize)
    : TFileStream(fileName, mode), fBuffer(bufferSize > 0 ? bufferSize : 32768, Qt::Uninitialized) {}

TBufferedFileStream::~TBufferedFileStream() {
    // A destructor cannot report the failure; callers that must know flush first.
    try {
        FlushBuffer();
    } catch (const EWriteError&) {
    }
}

void TBufferedFileStream::FlushBuffer() {
    if (!fDirty) return;
    // Cleared before the write, so a flush that fails is not tried again by a later call or by the
    // destructor.
    fDirty = false;
    const int64_t count = fDirtyEnd - fDirtyStart;
    if (FileWrite(fHandle, fBuffer.constData() + fDirtyStart, count, fBufferStart + fDirtyStart) != count) {
        // The window no longer matches the file, so it is discarded along with the unwritten
        // bytes; the stream's position stays the same.
        DropBuffer();
        RaiseWriteError();
    }
}

// Empties the window and restarts it at the current position, so fBufferStart + fBufferPos keeps
// its value. Unflushed bytes are lost, so callers flush first unless the flush itself has failed.
void TBufferedFileStream::DropBuffer() {
    fBufferStart += fBufferPos;
    fBufferFill = 0;
    fBufferPos = 0;
    fDirty = false;
}

int64_t TBufferedFileStream::Read(void* buffer, int64_t count) {
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (fBufferPos < fBufferFill) {
            const int32_t n = int32_t(std::min<int64_t>(count - done, fBufferFill - fBufferPos));
            std::memcpy(p + done, fBuffer.constData() + fBufferPos, size_t(n));
            fBufferPos += n;
            done += n;
            continue;
        }
        // The window is used up. Its written bytes must reach the file before the window moves on,
        // and also before the direct read below, which bypasses the buffer.
        FlushBuffer();
        DropBuffer();
        // What does not fit the buffer goes straight to the caller.
        if (count - done >= fBuffer.size()) {
            const int64_t n = FileRead(fHandle, p + done, count - done, fBufferStart);
            fBufferStart += n;
            return done + n;
        }
        // The window now starts at the current position, so a fill of 0 means nothing more could
        // be read and the loop ends with what was copied so far.
        fBufferFill = int32_t(FileRead(fHandle, fBuffer.data(), fBuffer.size(), fBufferStart));
        if (fBufferFill == 0) break;
    }
    return done;
}

int64_t TBufferedFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // A write that does not fit moves the window to the current position: with a buffer of 32768
    // and position 32760, 10 bytes flush the old window and land at index 0 of a new one. A write
    // as large as the whole buffer then goes directly to the file.
    if (fBufferPos + count > fBuffer.size()) {
        FlushBuffer();
        DropBuffer();
        if (count >= fBuffer.size()) {
            const int64_t n = FileWrite(fHandle, buffer, count, fBufferStart);
            fBufferStart += n;
            return n;
        }
    }
    std::memcpy(fBuffer.data() + fBufferPos, buffer, size_t(count));
    // One span covers all writes since the last flush. Writing 10 bytes at 0, reading 10 and
    // writing 5 gives 0 to 25; the 10 read bytes between are flushed too, which is harmless since
    // they equal the file's.
    fDirtyStart = fDirty ? std::min(fDirtyStart, fBufferPos) : fBufferPos;
    fBufferPos += int32_t(count);
    fDirtyEnd = fDirty ? std::max(fDirtyEnd, fBufferPos) : fBufferPos;
    // The fill only grows: overwriting the middle of a window that was read ahead must keep the
    // bytes behind it valid.
    fBufferFill = std::max(fBufferFill, fBufferPos);
    fDirty = true;
    return count;
}

int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t current = fBufferStart + fBufferPos;
    // Position() comes through here, so asking for it neither flushes nor disturbs the window.
    if (origin == TSeekOrigin::soCurrent && offset == 0) return current;
    // The size matters only for soEnd; other origins pass 0 and spare the system call.
    const int64_t target = TargetPosition(current, origin == TSeekOrigin::soEnd ? Size() : 0, offset, origin);
    if (target < 0) return -1;
    FlushBuffer();
    // After the flush the window is a faithful copy of the file and can serve the new position.
    if (target >= fBufferStart && target <= fBufferStart + fBufferFill) {
        // The end of the window counts as inside it, so writing can go on there in the same
        // buffer, while a read finds no bytes left and refills.
        fBufferPos = int32_t(target - fBufferStart);
        return target;
    }
    fBufferStart = target;
    fBufferFill = 0;
    fBufferPos = 0;
    return target;
}

int64_t TBufferedFileStream::Size() {
    // Bytes still in the buffer may lie beyond the file's present end, so they are written before
    // the size is taken. Seek from the end calls this method, so the inherited Size, which seeks
    // to the end, would recurse without end.
    FlushBuffer();
    struct stat info;
    if (::fstat(fHandle, &info) != 0) return -1;
    return info.st_size;
}

void TBufferedFileStream::SetSize(int64_t size) {
    // Flushing after the change could write old bytes beyond the new end and lengthen the file
    // again. The window is dropped afterwards because it may hold bytes that were cut off; the
    // position is kept even if it now lies beyond the end.
    FlushBuffer();
    TFileStream::SetSize(size);
    DropBuffer();
}

#include "moc_Common.Stream.cpp"
