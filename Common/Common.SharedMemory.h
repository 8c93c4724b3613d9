// Named objects that the processes of one user share: a mapped shared-memory object and a
// manual-reset event kept in one. Names are given without the leading "/" of POSIX names.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

// A named shared-memory object mapped into this process. The end that created the name removes
// it when it closes; an end that opened it leaves the name alone.
class TSharedMemory {
public:
    // A new name (it must not exist; mode 0600) with `size` zero bytes, mapped read/write;
    // nullptr and the errno in `error` when it cannot be made.
    static std::unique_ptr<TSharedMemory> Create(const QString& name, size_t size, int& error);
    // An existing name of at least `size` bytes, mapped read/write; nullptr and the errno in
    // `error` when it cannot be opened (EINVAL when it is smaller, EACCES when another user owns
    // it or its mode is not 0600).
    static std::unique_ptr<TSharedMemory> Open(const QString& name, size_t size, int& error);
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;
    ~TSharedMemory();

    void* View() const { return fView; }
    size_t Size() const { return fSize; }
    // The POSIX name, with its leading "/".
    const QByteArray& PosixName() const { return fPosixName; }

    // The POSIX name of a name: "/" and the name's UTF-8 form.
    static QByteArray PosixNameOf(const QString& name);

private:
    TSharedMemory(QByteArray posixName, void* view, size_t size, bool owner);

    QByteArray fPosixName;
    void* fView;
    size_t fSize;
    bool fOwner;
};

enum class TSyncWait : int32_t { Signaled = 0, Failed = 1, TimedOut = 2 };

// A wait without a time limit.
inline constexpr uint32_t SyncWaitInfinite = 0xFFFFFFFFu;

// A manual-reset event that lives in a named shared-memory object: once signalled it stays so
// until it is reset, every waiter wakes, and a wait that starts while it is signalled returns at
// once. Its whole state is one word that a futex waits on, so no process ever holds a lock in it
// and a process that dies, wherever it was, leaves the event usable.
class TSharedEvent {
public:
    // A new name, not signalled; nullptr and the errno in `error` when it cannot be made.
    static std::unique_ptr<TSharedEvent> Create(const QString& name, int& error);
    static std::unique_ptr<TSharedEvent> Open(const QString& name, int& error);

    void Signal();
    void Reset();
    bool IsSignaled() const;
    // Waits until the event is signalled or the milliseconds have passed (SyncWaitInfinite: no
    // limit); Failed leaves the errno of the failed wait.
    TSyncWait Wait(uint32_t milliseconds);

    const TSharedMemory& Memory() const { return *fMemory; }

private:
    explicit TSharedEvent(std::unique_ptr<TSharedMemory> memory);

    std::unique_ptr<TSharedMemory> fMemory;
    uint32_t* fState;
};
