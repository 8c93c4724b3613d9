// The running desktop instances of this user and the messages between their main windows.
#include "desktop/shell/Calvenor.AppInstances.h"

#include "Common/Common.SysUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a per-user registry of instances in one flock-guarded text file and carries framed texts
// between processes over local sockets. The registry's calls take the lock, read the entries of
// processes that still run and, when they change something, rewrite the whole file before the lock
// goes, so a change is one step across processes. SendString writes a frame and waits for the
// answer; at the other end Accept checks the peer's user, and ReadFrames cuts the stream into
// frames, calls the handler and answers.
constexpr int SSendMilliseconds = 5000;
constexpr qsizetype SFrameHeader = 8;
// A text longer than this is no message of ours: the connection goes.
constexpr uint32_t SMaxFrameBytes = 16u << 20;

// The path the process's program file had when it started; empty when it has ended.
QString ProgramOf(int64_t APid) {
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(APid));
    const QLatin1String deleted(" (deleted)");
    // The kernel appends this suffix to the link once the program file is unlinked or replaced;
    // without the cut a running process would no longer match the path it registered.
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

bool Running(const TAppInstance& AEntry) {
    // kill takes 0 and negative ids as process groups, so such a pid must not reach it.
    if (AEntry.Pid <= 0) return false;
    // Signal 0 sends nothing and only tests for existence; EPERM still means that the process is
    // there.
    if (kill(pid_t(AEntry.Pid), 0) != 0 && errno != EPERM) return false;
    // A process id taken over by another program is no instance.
    return ProgramOf(AEntry.Pid) == AEntry.Program;
}

// The registry file open and locked for the length of the object.
class TLockedRegistry {
public:
    // The lock belongs to this one opening of the file, so a second object made in the same thread
    // while the first lives would wait forever; do not nest registry calls.
    TLockedRegistry() {
        const QByteArray path = QFile::encodeName(TAppInstances::RegistryFile());
        // O_NOFOLLOW makes a symbolic link in the file's place fail the open, and O_CLOEXEC keeps
        // a started program from inheriting the descriptor and the lock with it.
        fFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fFd < 0)
            throw Exception(QStringLiteral("Cannot open the instance registry: ") +
                            QString::fromLocal8Bit(strerror(errno)));
        while (flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // The mode given to open counts only for a new file; this narrows an existing one too.
        fchmod(fFd, 0600);
    }
    ~TLockedRegistry() { ::close(fFd); } // the lock goes with the descriptor
    TLockedRegistry(const TLockedRegistry&) = delete;
    TLockedRegistry& operator=(const TLockedRegistry&) = delete;

    QList<TAppInstance> Read() const {
        QByteArray bytes;
        char buffer[4096];
        lseek(fFd, 0, SEEK_SET);
        ssize_t n;
        while ((n = ::read(fFd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        QList<TAppInstance> entries;
        for (const QByteArray& line : bytes.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            // The empty piece after the last newline has one field and drops out here, as does an
            // empty file.
            if (fields.size() != 5) continue;
            // The line's order is socket, pid, IDE, visible, program, unlike the struct's, and
            // must match Write. A pid that is no number becomes 0, which Running rejects.
            TAppInstance entry{QFile::decodeName(fields[0]), fields[1].toLongLong(),
                               QFile::decodeName(fields[4]), fields[2] == "1", fields[3] == "1"};
            // This filters the list only; an ended process's line stays in the file until the next
            // Write.
            if (Running(entry)) entries << entry;
        }
        return entries;
    }
    void Write(const QList<TAppInstance>& AEntries) const {
        QByteArray bytes;
        for (const TAppInstance& entry : AEntries)
            bytes += QFile::encodeName(entry.Socket) + '\t' + QByteArray::number(entry.Pid) + '\t' +
                     (entry.IDE ? "1" : "0") + '\t' + (entry.Visible ? "1" : "0") + '\t' +
                     QFile::encodeName(entry.Program) + '\n';
        if (ftruncate(fFd, 0) != 0) return;
        // Truncating does not move the offset, which Read left at the old end; without the seek
        // the text would start behind a gap of zero bytes.
        lseek(fFd, 0, SEEK_SET);
        qsizetype written = 0;
        // One write may take only part of the bytes, so the loop goes on from where the last one
        // stopped.
        while (written < bytes.size()) {
            const ssize_t n = ::write(fFd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            written += n;
        }
    }

private:
    int fFd = -1;
};

// Example: id 1809 with the text "Hi" gives 12 bytes: 11 07 00 00, 04 00 00 00, 48 00 69 00.
QByteArray Frame(uint32_t AID, const QString& AText) {
    QByteArray frame(SFrameHeader, '\0');
    const auto bytes = uint32_t(AText.size() * 2);
    qToLittleEndian(AID, frame.data());
    qToLittleEndian(bytes, frame.data() + 4);
    frame.reserve(SFrameHeader + bytes);
    for (const QChar c : AText) {
        const char16_t unit = c.unicode();
        frame += char(unit & 0xFF);
        frame += char(unit >> 8);
    }
    return frame;
}

} // namespace

QString TAppInstances::Folder() {
    // Qt makes the runtime folder 0700 when it has to make it, and refuses one of another user.
    QString folder =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/quorvane");
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw Exception(QStringLiteral("Cannot create the folder ") + folder);
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link in the folder's place is refused rather
    // than followed.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throw Exception(QStringLiteral("The folder %1 is not this user's own").arg(folder));
    if ((info.st_mode & 0777) != 0700) chmod(path.constData(), 0700);
    return folder;
}

QString TAppInstances::RegistryFile() {
    return Folder() + QStringLiteral("/instances");
}

QList<TAppInstance> TAppInstances::Read() {
    const TLockedRegistry registry;
    return registry.Read();
}

// The pair of pid and socket is the key. The entry CheckInstance made with an empty socket has
// another key and stays until Unregister is called with an empty socket.
void TAppInstances::Register(const TAppInstance& AEntry) {
    const TLockedRegistry registry;
    QList<TAppInstance> entries = registry.Read();
    entries.removeIf(
        [&](const TAppInstance& AOld) { return AOld.Pid == AEntry.Pid && AOld.Socket == AEntry.Socket; });
    entries << AEntry;
    registry.Write(entries);
}

void TAppInstances::Unregister(int64_t APid, const QString& ASocket) {
    const TLockedRegistry registry;
    QList<TAppInstance> entries = registry.Read();
    entries.removeIf([&](const TAppInstance& AOld) { return AOld.Pid == APid && AOld.Socket == ASocket; });
    registry.Write(entries);
}

void TAppInstances::SetVisible(const QString& ASocket, bool AVisible) {
    const TLockedRegistry registry;
    QList<TAppInstance> entries = registry.Read();
    for (TAppInstance& entry : entries)
        if (entry.Socket == ASocket) entry.Visible = AVisible;
    registry.Write(entries);
}

// Looking and registering share one lock, so of two processes started together the second finds
// the first one's entry.
bool TAppInstances::CheckInstance(const QString& AProgram, QList<TAppInstance>& AWindows) {
    const TLockedRegistry registry;
    QList<TAppInstance> entries = registry.Read();
    const int64_t self = getpid();
    bool others = false;
    AWindows.clear();
    for (const TAppInstance& entry : entries) {
        if (!entry.IDE || entry.Pid == self || entry.Program != AProgram) continue;
        others = true;
        // False with an empty AWindows therefore means that another process is registered but has
        // no window yet.
        if (!entry.Socket.isEmpty()) AWindows << entry;
    }
    if (others) return false;
    entries << TAppInstance{QString(), self, AProgram, true, false};
    registry.Write(entries);
    return true;
}

bool TAppInstances::SendString(const QString& ASocket, uint32_t AID, const QString& AText) {
    // One deadline covers all steps, so each wait gets only what the earlier ones left.
    const QDeadlineTimer deadline(SSendMilliseconds);
    QLocalSocket socket;
    socket.connectToServer(ASocket);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
    socket.write(Frame(AID, AText));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    while (socket.bytesAvailable() < 8)
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
    const QByteArray answer = socket.read(8);
    return qFromLittleEndian<uint64_t>(answer.constData()) == 1;
}

// ---------------------------------------------------------------------------------------------
// TAppInstanceListener

TAppInstanceListener::TAppInstanceListener(uint64_t ASessionID, THandler AHandler, QObject* AParent)
    : QObject(AParent), fSessionID(ASessionID), fPath(SocketOf(ASessionID)), fHandler(std::move(AHandler)),
      fServer(new QLocalServer(this)) {
    // A socket file left by a process that ended without cleaning up would make listen fail.
    QLocalServer::removeServer(fPath);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!fServer->listen(fPath))
        throw Exception(QStringLiteral("Cannot listen on ") + fPath + QStringLiteral(": ") +
                        fServer->errorString());
    chmod(QFile::encodeName(fPath).constData(), 0600);
    connect(fServer, &QLocalServer::newConnection, this, &TAppInstanceListener::Accept);
}

TAppInstanceListener::~TAppInstanceListener() {
    fServer->close();
    QLocalServer::removeServer(fPath);
}

QString TAppInstanceListener::SocketOf(uint64_t ASessionID) {
    return TAppInstances::Folder() + u'/' + QStringLiteral("%1").arg(ASessionID, 16, 16, QLatin1Char('0'));
}

// Reads what follows the last slash as hexadecimal: a name of 00000000000000ff gives 255.
uint64_t TAppInstanceListener::SessionOf(const QString& ASocket) {
    bool number = false;
    const uint64_t id = ASocket.section(u'/', -1).toULongLong(&number, 16);
    return number ? id : 0;
}

void TAppInstanceListener::Accept() {
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool own =
            getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
            peer.uid == geteuid();
        if (!own) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        ReadFrames(socket);
    }
}

// Runs whenever bytes arrive and handles as many complete frames as there are; a partial one stays
// in the socket's buffer.
void TAppInstanceListener::ReadFrames(QLocalSocket* ASocket) {
    while (ASocket->bytesAvailable() >= SFrameHeader) {
        QByteArray header = ASocket->peek(SFrameHeader);
        const auto id = qFromLittleEndian<uint32_t>(header.constData());
        const auto bytes = qFromLittleEndian<uint32_t>(header.constData() + 4);
        // The length is checked before the text is waited for; an odd count cannot be UTF-16.
        if (bytes > SMaxFrameBytes || bytes % 2 != 0) {
            ASocket->abort();
            return;
        }
        // With 10 of a frame's 12 bytes here, the header was only peeked at, so the next call
        // starts again from it.
        if (ASocket->bytesAvailable() < SFrameHeader + bytes) return;
        ASocket->read(SFrameHeader);
        const QByteArray data = ASocket->read(bytes);
        QString text(qsizetype(bytes / 2), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(uint8_t(data[2 * i]) | (uint8_t(data[2 * i + 1]) << 8)));
        // The handler runs before the answer goes out, so its time counts against the sender's
        // deadline.
        if (fHandler) fHandler(id, text);
        char answer[8];
        qToLittleEndian(uint64_t(1), answer);
        ASocket->write(answer, sizeof answer);
        ASocket->flush();
    }
}
