// Named objects that the processes of one user share: a mapped shared-memory object and a
// manual-reset event kept in one.
#include "Common/Common.SharedMemory.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

QByteArray TSharedMemory::PosixNameOf(const QString& name) {
    return '/' + name.toUtf8();
}

TSharedMemory::TSharedMemory(QByteArray posixName, void* view, size_t size, bool owner)
    : fPosixName(std::move(posixName)), fView(view), fSize(size), fOwner(owner) {}

std::unique_ptr<TSharedMemory> TSharedMemory::Create(const QString& name, size_t size, int& error) {
    const QByteArray posixName = PosixNameOf(name);
    const int fd = shm_open(posixName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // A new object reads as zeros once it has its size.
    void* view = ftruncate(fd, off_t(size)) == 0
                     ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    error = view == MAP_FAILED ? errno : 0;
    close(fd);
    if (view == MAP_FAILED) {
        shm_unlink(posixName.constData());
        return nullptr;
    }
    return std::unique_ptr<TSharedMemory>(new TSharedMemory(posixName, view, size, true));
}

std::unique_ptr<TSharedMemory> TSharedMemory::Open(const QString& name, size_t size, int& error) {
    const QByteArray posixName = PosixNameOf(name);
    const int fd = shm_open(posixName.constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat info {};
    void* view = MAP_FAILED;
    if (fstat(fd, &info) != 0)
        error = errno;
    // Only an object of this user that no one else may read or write: another user's object, or
    // one opened up to others, could hand this process commands or read its answers.
    else if (info.st_uid != geteuid() || (info.st_mode & 0777) != (S_IRUSR | S_IWUSR))
        error = EACCES;
    else if (size_t(info.st_size) < size)
        error = EINVAL;
    else {
        view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        error = view == MAP_FAILED ? errno : 0;
    }
    close(fd);
    if (view == MAP_FAILED) return nullptr;
    return std::unique_ptr<TSharedMemory>(new TSharedMemory(posixName, view, size, false));
}

TSharedMemory::~TSharedMemory() {
    munmap(fView, fSize);
    if (fOwner) shm_unlink(fPosixName.constData());
}

// ---------------------------------------------------------------------------------------------

namespace {

long Futex(uint32_t* word, int op, uint32_t value, const timespec* deadline) {
    // Not FUTEX_PRIVATE_FLAG: the word is shared with other processes.
    return syscall(SYS_futex, word, op, value, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

timespec DeadlineAfter(uint32_t milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanos = int64_t(now.tv_nsec) + int64_t(milliseconds % 1000) * 1000000;
    now.tv_sec += time_t(milliseconds / 1000) + time_t(nanos / 1000000000);
    now.tv_nsec = long(nanos % 1000000000);
    return now;
}

} // namespace

TSharedEvent::TSharedEvent(std::unique_ptr<TSharedMemory> memory)
    : fMemory(std::move(memory)), fState(static_cast<uint32_t*>(fMemory->View())) {}

std::unique_ptr<TSharedEvent> TSharedEvent::Create(const QString& name, int& error) {
    auto memory = TSharedMemory::Create(name, sizeof(uint32_t), error);
    return memory ? std::unique_ptr<TSharedEvent>(new TSharedEvent(std::move(memory))) : nullptr;
}

std::unique_ptr<TSharedEvent> TSharedEvent::Open(const QString& name, int& error) {
    auto memory = TSharedMemory::Open(name, sizeof(uint32_t), error);
    return memory ? std::unique_ptr<TSharedEvent>(new TSharedEvent(std::move(memory))) : nullptr;
}

void TSharedEvent::Signal() {
    std::atomic_ref<uint32_t>(*fState).store(1, std::memory_order_release);
    Futex(fState, FUTEX_WAKE, INT_MAX, nullptr);
}

void TSharedEvent::Reset() {
    std::atomic_ref<uint32_t>(*fState).store(0, std::memory_order_release);
}

bool TSharedEvent::IsSignaled() const {
    return std::atomic_ref<uint32_t>(*fState).load(std::memory_order_acquire) != 0;
}

TSyncWait TSharedEvent::Wait(uint32_t milliseconds) {
    const bool limited = milliseconds != SyncWaitInfinite;
    const timespec deadline = limited ? DeadlineAfter(milliseconds) : timespec{};
    for (;;) {
        if (IsSignaled()) return TSyncWait::Signaled;
        // Sleeps only while the word still reads 0, so a signal between the test and the sleep
        // is not missed.
        if (Futex(fState, FUTEX_WAIT_BITSET, 0, limited ? &deadline : nullptr) == 0) continue;
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == ETIMEDOUT) return IsSignaled() ? TSyncWait::Signaled : TSyncWait::TimedOut;
        return TSyncWait::Failed;
    }
}
