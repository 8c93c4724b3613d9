// The block of shared memory through which the server host tells the control panel how its start
// and stop went.
#include "server/object/Server.StateBlock.h"

#include "Common/Common.SysUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StateBlock {

namespace {
// The user's data folder of the system: the same for the host and the control panel of one home,
// another one for every other home.
QString HomeDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvane/");
}
QByteArray Base() {
    const QByteArray base = qgetenv("QUORVANE_STATE_BLOCK");
    if (!base.isEmpty()) return '/' + base;
    // Two servers in two homes never meet under one name.
    const QByteArray home = QCryptographicHash::hash(HomeDataFolder().toUtf8(), QCryptographicHash::Sha256);
    return QByteArrayLiteral("/Quorvane.") + home.toHex().left(12);
}
} // namespace

QString OwnerFile() {
    return HomeDataFolder() + QString::fromUtf8(Base().mid(1)) + QStringLiteral(".owner");
}

QByteArray MappingName() {
    return Base() + ".Tray";
}
QByteArray LockName() {
    return Base() + ".Lock";
}

} // namespace StateBlock

using StateBlock::TSharedData;

namespace {

QString SystemError(const char* AWhat, const QByteArray& AName, int AErrno) {
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(AWhat), QString::fromUtf8(AName), QString::fromLocal8Bit(strerror(AErrno)));
}

// The counter sits at offset 4, as the layout wants: an 8-byte word that is not 8-byte aligned but
// lies within one cache line, where the processor's atomic operations still hold.
int64_t* IdOf(const TSharedData* AView) {
    return reinterpret_cast<int64_t*>(reinterpret_cast<char*>(const_cast<TSharedData*>(AView)) +
                                      offsetof(TSharedData, Id));
}

// Waits for the semaphore, resuming a wait that a signal broke.
void Acquire(sem_t* ALock) {
    while (sem_wait(ALock) != 0 && errno == EINTR) {
    }
}

// The same for at most AMilliseconds; false when the time ran out.
bool Acquire(sem_t* ALock, int AMilliseconds) {
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_sec += AMilliseconds / 1000;
    due.tv_nsec += long(AMilliseconds % 1000) * 1000000L;
    if (due.tv_nsec >= 1000000000L) {
        ++due.tv_sec;
        due.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(ALock, CLOCK_MONOTONIC, &due) == 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

std::unique_ptr<TStateBlockWriter> TStateBlockWriter::Create(QString& AError) {
    const QByteArray lockName = StateBlock::LockName();
    const QByteArray name = StateBlock::MappingName();
    // The host that owns the names holds a lock on a file of its home for as long as it lives; the
    // system drops the lock of a host that was killed, and its leftover names are taken over.
    const QString ownerPath = StateBlock::OwnerFile();
    QDir().mkpath(QFileInfo(ownerPath).absolutePath());
    const int owner = ::open(QFile::encodeName(ownerPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (owner < 0) {
        AError = SystemError("Cannot create the owner file of", name, errno);
        return nullptr;
    }
    if (flock(owner, LOCK_EX | LOCK_NB) != 0) {
        AError = QStringLiteral("Cannot create %1: a running server owns it").arg(QString::fromUtf8(name));
        ::close(owner);
        return nullptr;
    }
    sem_unlink(lockName.constData());
    shm_unlink(name.constData());
    sem_t* lock = sem_open(lockName.constData(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, 1u);
    if (lock == SEM_FAILED) {
        AError = SystemError("Cannot create the semaphore", lockName, errno);
        ::close(owner);
        return nullptr;
    }
    const auto dropLock = [&] {
        sem_close(lock);
        sem_unlink(lockName.constData());
        ::close(owner);
    };
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        AError = SystemError("Cannot create the shared memory", name, errno);
        dropLock();
        return nullptr;
    }
    // Every user of the machine may read the state; the mode is set after the umask had its say.
    void* view =
        fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) == 0 && ftruncate(fd, sizeof(TSharedData)) == 0
            ? mmap(nullptr, sizeof(TSharedData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
            : MAP_FAILED;
    const int error = errno;
    close(fd);
    if (view == MAP_FAILED) {
        AError = SystemError("Cannot map the shared memory", name, error);
        shm_unlink(name.constData());
        dropLock();
        return nullptr;
    }
    auto* data = static_cast<TSharedData*>(view);
    memset(data, 0, sizeof(TSharedData));
    data->Version = StateBlock::LayoutVersion;
    __atomic_store_n(IdOf(data), int64_t(MonotonicMilliseconds()), __ATOMIC_RELEASE);
    auto writer = std::unique_ptr<TStateBlockWriter>(new TStateBlockWriter(data, lock, name, lockName));
    writer->fOwner = owner;
    return writer;
}

TStateBlockWriter::TStateBlockWriter(TSharedData* AView, void* ALock, QByteArray AMappingName,
                                     QByteArray ALockName)
    : fView(AView), fLock(ALock), fMappingName(std::move(AMappingName)), fLockName(std::move(ALockName)) {}

TStateBlockWriter::~TStateBlockWriter() {
    munmap(fView, sizeof(TSharedData));
    shm_unlink(fMappingName.constData());
    sem_close(static_cast<sem_t*>(fLock));
    sem_unlink(fLockName.constData());
    // The names are gone before another host may take them.
    if (fOwner >= 0) ::close(fOwner);
}

void TStateBlockWriter::Write(const QString& AText) {
    qsizetype length = std::min(AText.size(), StateBlock::MaxTextLength);
    if (length < AText.size() && length > 0 && AText.at(length - 1).isHighSurrogate()) --length;
    auto* lock = static_cast<sem_t*>(fLock);
    Acquire(lock);
    // The reader tests the counter without the semaphore.
    __atomic_fetch_add(IdOf(fView), 1, __ATOMIC_ACQ_REL);
    memset(fView->Text, 0, sizeof fView->Text);
    memcpy(fView->Text, AText.constData(), size_t(length) * sizeof(char16_t));
    sem_post(lock);
}

// ---------------------------------------------------------------------------------------------

bool TStateBlockReader::Open() {
    const int fd = shm_open(StateBlock::MappingName().constData(), O_RDONLY | O_CLOEXEC, 0);
    // Gone: the host has ended, and its last message stays readable in the old mapping.
    if (fd < 0) return fView != nullptr;
    struct stat info {};
    const bool stated = fstat(fd, &info) == 0;
    const bool known = stated && fView && uint64_t(info.st_ino) == fInode;
    void* view = MAP_FAILED;
    // A block that another user made is not this user's server's, whatever it says.
    if (stated && !known && info.st_uid == fOwner && size_t(info.st_size) >= sizeof(TSharedData))
        view = mmap(nullptr, sizeof(TSharedData), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (known || view == MAP_FAILED) return fView != nullptr;
    if (fView) munmap(const_cast<TSharedData*>(fView), sizeof(TSharedData));
    fView = static_cast<const TSharedData*>(view);
    fInode = uint64_t(info.st_ino);
    fSeen = false;
    return true;
}

TStateBlockReader::~TStateBlockReader() {
    if (fView) munmap(const_cast<TSharedData*>(fView), sizeof(TSharedData));
}

bool TStateBlockReader::Poll(QString& AText) {
    if (!Open()) return false;
    const int64_t id = __atomic_load_n(IdOf(fView), __ATOMIC_ACQUIRE);
    if (fSeen && id == fLastId) return false;
    // Without the semaphore (its host has ended), or when it is not free in time, the text is read
    // as it stands.
    sem_t* lock = sem_open(StateBlock::LockName().constData(), 0);
    const bool locked = lock != SEM_FAILED && Acquire(lock, LockTimeoutMs);
    fLastId = __atomic_load_n(IdOf(fView), __ATOMIC_ACQUIRE);
    fSeen = true;
    qsizetype length = 0;
    while (length < qsizetype(std::size(fView->Text)) && fView->Text[length] != 0)
        ++length;
    AText = QString(reinterpret_cast<const QChar*>(fView->Text), length);
    if (locked) sem_post(lock);
    if (lock != SEM_FAILED) sem_close(lock);
    return true;
}

TStateMessage TStateMessage::Parse(const QString& AText) {
    struct TPrefix {
        QLatin1String Prefix;
        TState State;
        TSeverity Severity;
    };
    static const TPrefix prefixes[] = {
        {QLatin1String("START:"), Running, Information},   {QLatin1String("STARTERROR:"), Running, Error},
        {QLatin1String("STOP:"), NotRunning, Information}, {QLatin1String("STOPERROR:"), NotRunning, Error},
        {QLatin1String("WARNING:"), Unchanged, Warning},
    };
    for (const TPrefix& p : prefixes)
        if (AText.startsWith(p.Prefix, Qt::CaseSensitive))
            return {p.State, p.Severity, AText.mid(p.Prefix.size())};
    return {};
}
