// What the IDE window's debugger tests share: a scripted DevTools peer on a loopback port of its
// own (the real inspector server with the test's handler in place of the engine), which records
// every message and answers or sends events as the test says; and an IDE window aimed at it whose
// client's errors are collected.
#pragma once

#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/ide/UI.js.ide.editor.h"
#include "desktop/ui/ide/UI.js.ide.window.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"
#include "Client/v8/v8.Debugger.Server.h"
#include "Common/tests/TestPorts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace IDEDebuggerTest {

struct TPeerClient {};

// The inspector's side: every text received in order, and the answers of the test's handler.
class TPeer {
public:
    explicit TPeer(uint16_t APort) : Port(APort), fServer(APort) {
        fServer.SetHandlers([this](int32_t) { return &fClient; },
                            [this](TPeerClient*, int32_t AId) {
                                const std::lock_guard lock(fLock);
                                fId = AId;
                                ++Upgrades;
                            },
                            [this](TPeerClient*, int32_t) { ++Disconnects; },
                            [this](TPeerClient*, int32_t, const QString& AText) {
                                std::function<void(const QString&)> answer;
                                {
                                    const std::lock_guard lock(fLock);
                                    fReceived.push_back(AText);
                                    answer = OnMessage;
                                }
                                if (answer) answer(AText);
                            });
        fServer.Listen();
    }
    ~TPeer() { fServer.ClearHandlers(); }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;

    void Send(const QString& AText) {
        int32_t id = 0;
        {
            const std::lock_guard lock(fLock);
            id = fId;
        }
        fServer.SendMessage(&fClient, id, AText);
    }
    void Send(const QJsonObject& AObject) { Send(QString::fromUtf8(QJsonDocument(AObject).toJson(QJsonDocument::Compact))); }
    // Answers the request of that id with the result.
    void Answer(int32_t AId, const QJsonObject& AResult) {
        Send(QJsonObject{{QStringLiteral("id"), AId}, {QStringLiteral("result"), AResult}});
    }
    void Event(const QString& AMethod, const QJsonObject& AParams) {
        Send(QJsonObject{{QStringLiteral("method"), AMethod}, {QStringLiteral("params"), AParams}});
    }
    void Stop() { fServer.StopListening(); }

    std::vector<QString> Received() {
        const std::lock_guard lock(fLock);
        return fReceived;
    }
    void ClearReceived() {
        const std::lock_guard lock(fLock);
        fReceived.clear();
    }
    // The received JSON messages' methods, in order.
    std::vector<QString> Methods() {
        std::vector<QString> methods;
        for (const QString& text : Received())
            methods.push_back(QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("method")).toString());
        return methods;
    }
    // The last received message of the method; empty when none.
    QJsonObject Last(const QString& AMethod) {
        const std::vector<QString> texts = Received();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            QJsonObject object = QJsonDocument::fromJson(it->toUtf8()).object();
            if (object.value(QStringLiteral("method")).toString() == AMethod) return object;
        }
        return {};
    }
    int Count(const QString& AMethod) {
        int count = 0;
        for (const QString& method : Methods())
            count += method == AMethod ? 1 : 0;
        return count;
    }
    bool WaitFor(const QString& AMethod, int ACount = 1, int ATimeout = 10000) {
        return QTest::qWaitFor([&] { return Count(AMethod) >= ACount; }, ATimeout);
    }

    const uint16_t Port;
    std::function<void(const QString&)> OnMessage;
    int Upgrades = 0;
    std::atomic<int> Disconnects{0};

private:
    Tv8DebuggerWebSocketServer<TPeerClient> fServer;
    TPeerClient fClient;
    std::mutex fLock;
    int32_t fId = 0;
    std::vector<QString> fReceived;
};

// An IDE window of its own aimed at the peer's port, shown, with a client that is not logged in
// whose errors the test reads.
struct TWindow {
    explicit TWindow(uint16_t APort)
        : Client(std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                             TErrorCallback())) {
        Client->SetErrorCallback([this](TErrorData* AError) {
            Errors.push_back({AError->_kind, QString::fromUtf16(AError->_error)});
        });
        Window = std::make_unique<TIDEWindow>(nullptr, false);
        Window->SetClient(Client.get());
        Window->SetDebuggerEndpoint(QStringLiteral("localhost"), APort);
        Window->resize(900, 600);
        Window->OnResumed = [this](QObject*) { ++Resumed; };
        Window->OnPaused = [this](QObject*) { ++Paused; };
        Window->OnStopped = [this](QObject*) { ++Stopped; };
        Window->show();
    }
    ~TWindow() { Window.reset(); }

    bool WaitConnected(int ATimeout = 10000) {
        return QTest::qWaitFor([&] { return Window->IsDebugging() && !Window->IsBusy(); }, ATimeout);
    }

    struct TError {
        int32_t Kind;
        QString Text;
    };
    std::unique_ptr<TYRClient> Client;
    std::unique_ptr<TIDEWindow> Window;
    std::vector<TError> Errors;
    int Resumed = 0;
    int Paused = 0;
    int Stopped = 0;
};

inline int32_t IdOf(const QString& AText) {
    return QJsonDocument::fromJson(AText.toUtf8()).object().value(QStringLiteral("id")).toInt();
}

} // namespace IDEDebuggerTest
