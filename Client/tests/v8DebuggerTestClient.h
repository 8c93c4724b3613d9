// A DevTools front end of the tests' own over raw loopback sockets: HTTP requests, the WebSocket
// upgrade and frames written and read byte by byte.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
