// A DevTools front end of the tests' own over raw loopback sockets: HTTP requests, the WebSocket
// upgrade and frames written and read byte by byte; a request from a process of another user; and
// the lines the process's log gained.
#pragma once

#include "Common/Common.Log.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

class TTestFrontEnd {
public:
    TTestFrontEnd() = default;
    ~TTestFrontEnd() { Close(); }
    TTestFrontEnd(const TTestFrontEnd&) = delete;
    TTestFrontEnd& operator=(const TTestFrontEnd&) = delete;

    bool Connect(uint16_t port) {
        Close();
        fSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    void Close() {
        if (fSocket >= 0) ::close(fSocket);
        fSocket = -1;
        fBuffer.clear();
    }
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // Whatever arrives until the server closes or the time is up.
    std::string ReadAll(int timeout_ms = 3000) {
        std::string text;
        while (Fill(1, timeout_ms)) {
            text += fBuffer;
            fBuffer.clear();
        }
        text += fBuffer;
        fBuffer.clear();
        return text;
    }
    // True when the server closed the connection (within the time).
    bool Closed(int timeout_ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd events{fSocket, POLLIN, 0};
            if (poll(&events, 1, 50) <= 0) continue;
            char byte;
            const ssize_t n = ::recv(fSocket, &byte, 1, MSG_PEEK);
            if (n <= 0) return true;
            fBuffer.clear();
            char sink[4096];
            ::recv(fSocket, sink, sizeof sink, 0);
        }
        return false;
    }

    static std::string Get(const std::string& path, const std::string& headers = "Host: 127.0.0.1:9222\r\n") {
        return "GET " + path + " HTTP/1.1\r\n" + headers + "\r\n";
    }
    // One request on a new connection; the answer up to the server's close.
    std::string Request(uint16_t port, const std::string& request) {
        if (!Connect(port) || !Send(request)) return {};
        return ReadAll();
    }

    // The path of the target's WebSocket, as the list names it; empty when the list names none.
    std::string TargetPath(uint16_t port) {
        const std::string answer = Request(port, Get("/json/list"));
        const size_t body = answer.find("\r\n\r\n");
        if (body == std::string::npos) return {};
        const QString url = QJsonDocument::fromJson(QByteArray::fromStdString(answer.substr(body + 4)))
                                .array()
                                .at(0)[QLatin1String("webSocketDebuggerUrl")]
                                .toString();
        const qsizetype path = url.indexOf(QLatin1Char('/'), qsizetype(sizeof "ws://") - 1);
        return path < 0 ? std::string() : url.mid(path).toStdString();
    }

    static std::string UpgradeRequest(const std::string& path, const std::string& extra = "",
                                      const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==") {
        return "GET " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: " +
               key + "\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
    }
    // Sends an upgrade request and reads the answer's head; empty when the server closed instead.
    std::string Upgrade(uint16_t port, const std::string& request) {
        if (!Connect(port) || !Send(request)) return {};
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!Fill(1, 3000)) return head;
            head += fBuffer;
            fBuffer.clear();
        }
        const size_t end = head.find("\r\n\r\n") + 4;
        fBuffer = head.substr(end);
        return head.substr(0, end);
    }

    static std::string Frame(uint8_t first, const std::string& payload, bool masked = true,
                             uint64_t announced = UINT64_MAX) {
        const uint64_t size = announced == UINT64_MAX ? payload.size() : announced;
        std::string frame(1, char(first));
        const char mask = masked ? char(0x80) : char(0);
        if (size <= 125) {
            frame += char(mask | char(size));
        } else if (size <= 0xFFFF) {
            frame += char(mask | 126);
            frame += char(size >> 8);
            frame += char(size & 0xFF);
        } else {
            frame += char(mask | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((size >> shift) & 0xFF);
        }
        const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
        if (masked) frame.append(reinterpret_cast<const char*>(key), 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frame += masked ? char(payload[i] ^ key[i % 4]) : payload[i];
        return frame;
    }
    bool SendText(const std::string& text) { return Send(Frame(0x81, text)); }

    struct TFrame {
        uint8_t fFirst = 0;
        int fLengthForm = 0; // the length byte: the size itself, 126 or 127
        std::string fPayload;
    };
    // The next frame from the server; none on a time-out or a close.
    std::optional<TFrame> ReadFrame(int timeout_ms = 5000) {
        TFrame frame;
        if (!Fill(2, timeout_ms)) return std::nullopt;
        frame.fFirst = uint8_t(fBuffer[0]);
        frame.fLengthForm = uint8_t(fBuffer[1]) & 0x7F;
        uint64_t size = uint64_t(frame.fLengthForm);
        size_t at = 2;
        if (frame.fLengthForm >= 126) {
            const size_t count = frame.fLengthForm == 126 ? 2 : 8;
            if (!Fill(at + count, timeout_ms)) return std::nullopt;
            size = 0;
            for (size_t i = 0; i < count; ++i)
                size = (size << 8) | uint8_t(fBuffer[at + i]);
            at += count;
        }
        if (!Fill(at + size, timeout_ms)) return std::nullopt;
        frame.fPayload = fBuffer.substr(at, size);
        fBuffer.erase(0, at + size);
        return frame;
    }
    // The next text message whose JSON satisfies the test (others are skipped).
    template <class Test> std::optional<QJsonObject> ReadMessage(Test test, int timeout_ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            const auto frame = ReadFrame(int(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count()));
            if (!frame) return std::nullopt;
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromStdString(frame->fPayload)).object();
            if (test(message)) return message;
        }
        return std::nullopt;
    }
    std::optional<QJsonObject> ReadReply(int id) {
        return ReadMessage(
            [id](const QJsonObject& m) { return m.value(QLatin1String("id")).toInt(-1) == id; });
    }
    std::optional<QJsonObject> ReadEvent(const char* method) {
        return ReadMessage([method](const QJsonObject& m) {
            return m.value(QLatin1String("method")).toString() == QLatin1String(method);
        });
    }

private:
    // Reads until the buffer holds at least size bytes; false on a close or time-out.
    bool Fill(size_t size, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fBuffer.size() < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return false;
            pollfd events{fSocket, POLLIN, 0};
            if (poll(&events, 1, int(left)) <= 0) return false;
            char chunk[65536];
            const ssize_t n = ::recv(fSocket, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            fBuffer.append(chunk, size_t(n));
        }
        return true;
    }

    int fSocket = -1;
    std::string fBuffer;
};

// What a forked child running as another user got for one request on a new connection, over IPv4
// or over an IPv6 socket to the IPv4 loopback address mapped into IPv6 (the tests run as root).
struct TOtherUserAnswer {
    // 0: the server closed the connection; 1: it kept it for 5 s; 3: the child could not change
    // its user; 4: it could not connect; 5: it could not send.
    int fExit = -1;
    std::string fBytes;
};

inline TOtherUserAnswer RequestAsUser(uid_t uid, bool ipv6, uint16_t port, const std::string& request) {
    sockaddr_in ipv4Address{};
    ipv4Address.sin_family = AF_INET;
    ipv4Address.sin_port = htons(port);
    ipv4Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 ipv6Address{};
    ipv6Address.sin6_family = AF_INET6;
    ipv6Address.sin6_port = htons(port);
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &ipv6Address.sin6_addr);
    int report[2];
    TOtherUserAnswer answer;
    if (pipe2(report, O_CLOEXEC) != 0) return answer;
    const pid_t child = fork();
    if (child == 0) {
        // Plain system calls only, after a fork; what arrives goes to the pipe.
        ::close(report[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(3);
        const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        const bool connected =
            ipv6 ? ::connect(fd, reinterpret_cast<const sockaddr*>(&ipv6Address), sizeof ipv6Address) == 0
                 : ::connect(fd, reinterpret_cast<const sockaddr*>(&ipv4Address), sizeof ipv4Address) == 0;
        if (!connected) _exit(4);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) _exit(5);
        char chunk[4096];
        for (;;) {
            pollfd events{fd, POLLIN, 0};
            if (poll(&events, 1, 5000) <= 0) _exit(1);
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) _exit(0);
            if (::write(report[1], chunk, size_t(n)) != n) _exit(5);
        }
    }
    ::close(report[1]);
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(report[0], chunk, sizeof chunk)) > 0)
        answer.fBytes.append(chunk, size_t(n));
    ::close(report[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        answer.fExit = WEXITSTATUS(status);
    return answer;
}

// The end of the process's default log when made; Since gives what was written after it.
class TLogMark {
public:
    TLogMark() : fAt(Size()) {}
    QString Since() const {
        Log()->Save();
        QFile file(FileName());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(fAt)) return {};
        return QString::fromUtf8(file.readAll());
    }

private:
    static QString FileName() { return dynamic_cast<TLog*>(Log())->FileName(); }
    static qint64 Size() {
        Log()->Save();
        return QFileInfo(FileName()).size();
    }
    qint64 fAt;
};
