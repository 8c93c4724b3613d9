// A socket-protocol client for the tests: the opening, then one request at a time by path, raw
// frames for paths the table lacks, and the pushes that arrive between responses. It speaks only the
// wire protocol, so the end-to-end tests use it against a server program of their own.
#pragma once

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"

#include <memory>
#include <utility>
#include <vector>

// The socket protocol's client side: the opening, then one request at a time.
class TDispatchClient {
public:
    // How long one answer may take by default: long enough for a sanitizer build on a busy machine,
    // where a login's password hash alone can take seconds.
    static constexpr int SDefaultTimeoutMs = 60000;
    // With AServerConnectionID, the opening of a reconnect that names that record.
    TDispatchClient(uint16_t APort, const QString& AComputer, int64_t AServerConnectionID = 0)
        : TDispatchClient(ConnectBlocking(QStringLiteral("127.0.0.1"), APort), AComputer,
                          AServerConnectionID) {}
    // The same on a connection the caller made (from a local address of its choice, say).
    TDispatchClient(std::unique_ptr<TTCPConnection> AConnection, const QString& AComputer,
                    int64_t AServerConnectionID = 0)
        : Connection(std::move(AConnection)) {
        Connection->SetReadTimeout(SDefaultTimeoutMs);
        Info.clientConnectionID = 4711;
        Info.app = QStringLiteral("desktop");
        Info.computer = AComputer;
        Info.os = QStringLiteral("Linux");
        Info.serverConnectionID = AServerConnectionID;
        Info.reason = AServerConnectionID != 0 ? crReconnect : crConnect;
        WriteConnectionOpening(*Connection, Info);
        ReadConnectionInfo(*Connection, Info);
    }

    using TParams = std::vector<std::pair<const char*, TVariant>>;

    // One request by its id (RequestID) and its results, in the client transaction of that id when
    // it is not 0; the attachments' count stays in Attachments and their tables in Tables.
    TRef<TParameters> Call(int32_t ARequestID, const TParams& AParams = {}, int64_t ATransactionID = 0) {
        TSocketRequest request(Connection.get());
        request.SetRid(ARequestID);
        request.SetCID(Info.clientConnectionID);
        request.SetSID(Info.serverConnectionID);
        request.SetTID(ATransactionID);
        for (const auto& [name, value] : AParams)
            request.AddParam(QString::fromLatin1(name), value);
        request.Send();
        return Receive();
    }
    // One request by path: the id the table gives it.
    TRef<TParameters> Call(const QString& APath, const TParams& AParams = {}, int64_t ATransactionID = 0) {
        return Call(TRequestMappings::SocketRequestID(APath), AParams, ATransactionID);
    }
    // A request whose path the table lacks: its frame written by hand.
    TRef<TParameters> CallUnknown(const QString& APath) {
        const QByteArray json = "{\"cid\":" + QByteArray::number(Info.clientConnectionID) +
                                ",\"request\":\"" + APath.toUtf8() + "\"}";
        const unsigned char header[4] = {0, 0, 0, uint8_t(json.size())};
        Connection->Write(header, 4);
        Connection->Write(json.constData(), json.size());
        return Receive();
    }
    // A login with the computer's name and UID; the password goes scrambled, as clients send it.
    TRef<TParameters> Login(const QString& AUser, const QString& APassword, bool ANoData = true) {
        return Call(RequestID::Login, {{"username", AUser},
                                       {"password", CryptPassword(APassword)},
                                       {"COMPUTER_NAME", Info.computer},
                                       {"COMPUTER_UID", QStringLiteral("uid-") + Info.computer},
                                       {"loginNoData", ANoData}});
    }
    // The text of one server message pushed to this client, or empty when none comes in time.
    QString ReadPush(int AMilliseconds = 5000) {
        Connection->SetReadTimeout(AMilliseconds);
        QByteArray text;
        int depth = 0;
        bool inString = false;
        bool escaped = false;
        try {
            do {
                char c = 0;
                Connection->ReadBuffer(&c, 1);
                text += c;
                if (inString) {
                    if (escaped)
                        escaped = false;
                    else if (c == '\\')
                        escaped = true;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{') {
                    ++depth;
                } else if (c == '}') {
                    --depth;
                }
            } while (depth > 0 || text.isEmpty());
        } catch (const EReadTimeout&) {
            text.clear();
        }
        Connection->SetReadTimeout(SDefaultTimeoutMs);
        return QString::fromUtf8(text);
    }
    // True when the server closes the connection within the time without sending anything.
    bool Closed(int AMilliseconds = 5000) {
        Connection->SetReadTimeout(AMilliseconds);
        try {
            char c;
            Connection->ReadBuffer(&c, 1);
            return false;
        } catch (const EReadTimeout&) {
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    std::unique_ptr<TTCPConnection> Connection;
    TConnectionInfo Info;
    int32_t Attachments = 0;
    // How long a response may take.
    int ResponseTimeoutMs = SDefaultTimeoutMs;
    // The tables attached to the last response, in their order.
    std::vector<TRef<TData>> Tables;

private:
    TRef<TParameters> Receive() {
        TSocketResponse response(Connection.get());
        response.Receive(ResponseTimeoutMs);
        Attachments = response.IsDataStored() ? response.GetData()->Count() : 0;
        Tables.clear();
        for (int32_t i = 0; i < Attachments; ++i) {
            TStream* stream = response.GetData()->Get(i)->GetStream();
            stream->SetPosition(0);
            Tables.push_back(MakeRef<TData>());
            try {
                Tables.back()->LoadFromStream(*stream, dsfBinary);
            } catch (const Exception&) {
                Tables.back() = nullptr; // a file, not a table
            }
        }
        return TRef<TParameters>(response.GetResults());
    }
};

// The results as "name=value" entries, in order.
inline QStringList Entries(TParameters& AResults) {
    QStringList entries;
    for (int32_t i = 0; i < AResults.Count(); ++i)
        entries << AResults.Get(i)->GetName() + u'=' + V2Str(AResults.Value(i));
    return entries;
}
