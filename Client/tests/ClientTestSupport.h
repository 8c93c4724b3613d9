// What the client's tests share: test certificates made by the openssl tool, one accepted link of
// a fake server that answers the socket protocol byte for byte as a test scripts it, and a wait
// that runs the main thread's queue. The fake servers themselves are in ClientFakeServer.h.
#pragma once

#include "Common/tests/TestCertificates.h"
#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"
#include "Client/tests/ClientTestStorages.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ClientTests {

// Runs the main thread's queue and Qt's events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& ACondition, int AMilliseconds = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        TMainThread::CheckSynchronize(10);
    }
    return true;
}

using TestCertificates::TTestCertificates;

// What an opening said.
struct TOpening {
    int64_t ClientConnectionID = 0;
    int64_t ServerConnectionID = 0;
    QString App;
    TConnectionReason Reason = crConnect;
};

// One accepted connection of the fake server.
class TFakeLink {
public:
    explicit TFakeLink(std::unique_ptr<TTCPConnection> AConnection) : Connection(std::move(AConnection)) {
        Connection->SetReadTimeout(10000);
    }

    // The client's opening as it came (magic and JSON), and the info it holds.
    QByteArray ReadOpening(TConnectionInfo& AInfo) {
        while (Connection->InputSize() < SocketProtocolMagicSize)
            Connection->FillInput();
        QByteArray bytes(Connection->InputData(), SocketProtocolMagicSize);
        Connection->ConsumeInput(SocketProtocolMagicSize);
        const QByteArray json = ReadJSONText(*Connection, MaxConnectionInfoSize);
        AInfo.FromString(QString::fromUtf8(json));
        return bytes + json;
    }
    // Reads the opening and answers it with that server connection id (or the refusal).
    TOpening Open(int64_t AServerConnectionID = 4242, const QString& ARefusal = QString()) {
        TConnectionInfo info;
        Openings.push_back(ReadOpening(info));
        TConnectionInfo answer;
        answer.clientConnectionID = info.clientConnectionID;
        answer.app = info.app;
        answer.computer = info.computer;
        answer.reason = info.reason;
        answer.serverConnectionID = AServerConnectionID;
        answer.lastConnected = 46000.5;
        answer.refused = !ARefusal.isEmpty();
        answer.refusedReason = ARefusal;
        WriteConnectionInfo(*Connection, answer);
        return TOpening{info.clientConnectionID, info.serverConnectionID, info.app, info.reason};
    }
    // The next request; false when the client closed or nothing came in the time.
    bool Read(TSocketRequest& ARequest, int AMilliseconds = 10000) {
        try {
            ARequest.SetConnection(Connection.get());
            ARequest.Receive(AMilliseconds);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Answers with the results in order ("success" is not added).
    void Answer(const std::vector<std::pair<const char*, TVariant>>& AResults,
                TLargeDataList* AData = nullptr) {
        TSocketResponse response(Connection.get());
        for (const auto& [name, value] : AResults)
            response.AddResult(QString::fromLatin1(name), value);
        if (AData)
            for (TLargeData* entry : *AData)
                response.GetData()->Add(entry->GetStream(), entry->GetEncoded(), false, QString(), QString(),
                                        QString(), false, QStringLiteral("memory"));
        response.Send();
    }
    void Write(const QByteArray& ABytes) { Connection->Write(ABytes.constData(), ABytes.size()); }
    void Close() { Connection->Disconnect(true); }

    std::unique_ptr<TTCPConnection> Connection;
    std::vector<QByteArray> Openings;
};

// A login's answer: success, the session id and the grantee's table.
inline void AnswerLogin(TFakeLink& ALink, const QString& AName, int64_t ASessionID) {
    TData table;
    table.GetFields() = QStringList{"ID", "NAME", "DSDN", "LABEL", "DESCRIPTION", "EMAIL"};
    const QString values[] = {QStringLiteral("A1"),   AName,
                              QStringLiteral("cn=x"), QStringLiteral("The Label"),
                              QStringLiteral("desc"), QStringLiteral("a@b.c")};
    for (int32_t f = 0; f < 6; ++f)
        table.SetValue(0, f, TVariant(values[f]));
    TMemoryStream stream;
    table.SaveToStream(stream, dsfBinary);
    stream.SetPosition(0);
    TLargeDataList data(false);
    data.Add(&stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
    ALink.Answer({{"loginSuccess", TVariant(true)}, {"sid", TVariant(ASessionID)}}, &data);
}

// A storage known by its name only.
using TNamedStorage = ClientModelTests::TTestStorage;

} // namespace ClientTests
