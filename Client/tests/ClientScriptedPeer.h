// A session logged in to a fake server on loopback that records every request after the login and
// answers each as the test says: for the request members' tests, which check what each request
// carries and what a member makes of answers the real server never gives.
#pragma once

#include "Client/tests/ClientFakeServer.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"

#include <functional>
#include <mutex>
#include <vector>

namespace ClientTests {

// What one request carried.
struct TSeen {
    int32_t RequestID = 0;
    int64_t TransactionID = -1;
    QStringList Names;
    TRef<TParameters> Params = MakeRef<TParameters>();
};

// The answer of the fake server to one request, after the login.
using TAnswerFn = std::function<void(TFakeLink& ALink, const TSocketRequest& ARequest)>;

inline void AnswerEmpty(TFakeLink& ALink, const TSocketRequest&) {
    ALink.Answer({});
}

// A table of one text field "V" with the given rows, in the binary format, in the stream.
inline void SaveTable(TMemoryStream& AStream, const QStringList& ARows) {
    TData table;
    table.GetFields() = QStringList{"V"};
    for (int32_t r = 0; r < ARows.size(); ++r)
        table.SetValue(r, 0, TVariant(ARows[r]));
    table.SaveToStream(AStream, dsfBinary);
    AStream.SetPosition(0);
}

// A session logged in to a fake server that records every request and answers it as told.
class TScriptedPeer {
public:
    explicit TScriptedPeer(TAnswerFn AAnswer = AnswerEmpty)
        : fAnswer(std::move(AAnswer)), fServer([this](TFakeLink& ALink, int) { Serve(ALink); }) {
        Session = MakeRef<TClientSession>();
        Session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(fServer.Port), QStringLiteral("clerk"),
                              QStringLiteral("crypted"), QStringLiteral("PC1"), QStringLiteral("UID1"),
                              QStringLiteral("quor.vane.command"));
    }
    ~TScriptedPeer() { Session->SocketConnection()->Disconnect(); }

    // The requests after the login.
    std::vector<TSeen> Seen() {
        const std::lock_guard guard(fLock);
        return fSeen;
    }
    TSeen Last() {
        const std::lock_guard guard(fLock);
        return fSeen.empty() ? TSeen{} : fSeen.back();
    }

    TRef<TClientSession> Session;

private:
    void Serve(TFakeLink& ALink) {
        ALink.Open();
        TSocketRequest request(nullptr);
        if (!ALink.Read(request)) return;
        AnswerLogin(ALink, QStringLiteral("clerk"), 5);
        for (;;) {
            TSocketRequest request(nullptr);
            if (!ALink.Read(request, 5000)) return;
            TSeen seen;
            seen.RequestID = request.rid();
            seen.TransactionID = request.TID();
            for (int32_t i = 0; i < request.GetParams()->Count(); ++i)
                seen.Names << request.GetParams()->Parameter(i)->GetName();
            seen.Params->Assign(request.GetParams());
            {
                const std::lock_guard guard(fLock);
                fSeen.push_back(seen);
            }
            fAnswer(ALink, request);
        }
    }

    TAnswerFn fAnswer;
    std::mutex fLock;
    std::vector<TSeen> fSeen;
    TFakeServer fServer;
};

class ClientRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { SocketResponseTimeout = 10000; }
    void TearDown() override { SocketResponseTimeout = 300000; }
};

using TResults = std::vector<std::pair<const char*, TVariant>>;

inline const QString SRecord = QStringLiteral("R1");

} // namespace ClientTests
