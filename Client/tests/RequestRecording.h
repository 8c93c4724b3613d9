// What the request families' tests share: a monitor that keeps the readable text of every request
// a session sends (the parameters in order, read back from it), and a fake peer on loopback that
// answers each request after the login as a test scripts it.
#pragma once

#include "Client/tests/ClientFakeServer.h"
#include "Client/session/Session.Socket.h"

#include <QRegularExpression>

#include <functional>
#include <mutex>
#include <vector>

namespace ClientTests {

// The requests as the session's monitor sees them: the request path and the readable text, whose
// members are one per line in the order the request carries them.
class TRequestLog : public TInterfacedObject, public virtual ISessionDiagnostics {
public:
    struct TEntry {
        QString Path;
        QString Text;
    };

    void OnSend(TStream&, const QString& ALabel, const QString& AText) override {
        const std::lock_guard guard(fLock);
        fSent.push_back({ALabel, AText});
    }
    void OnReceive(TStream&, const QString&, const QString& AText) override {
        const std::lock_guard guard(fLock);
        fReceived << AText;
    }
    // The last request sent to the path; an empty entry when there was none.
    TEntry Last(const QString& APath) const {
        const std::lock_guard guard(fLock);
        for (auto it = fSent.rbegin(); it != fSent.rend(); ++it)
            if (it->Path == APath) return *it;
        return {};
    }
    // The parameter names of the last request to the path, in order ("data" stands for the
    // attachments).
    QStringList Names(const QString& APath) const {
        static const QRegularExpression member(QStringLiteral("(?m)^  \"([^\"]+)\": "));
        QStringList names;
        auto it = member.globalMatch(Last(APath).Text);
        while (it.hasNext())
            names << it.next().captured(1);
        return names;
    }
    // The value of one parameter of the last request to the path as the text shows it.
    QString Value(const QString& APath, const QString& AName) const {
        const QRegularExpression member(
            QStringLiteral("(?m)^  \"%1\": (.*?),?$").arg(QRegularExpression::escape(AName)));
        return member.match(Last(APath).Text).captured(1);
    }
    // Everything the monitor saw, requests and responses.
    QString All() const {
        const std::lock_guard guard(fLock);
        QStringList texts = fReceived;
        for (const TEntry& entry : fSent)
            texts << entry.Text;
        return texts.join(u'\n');
    }

private:
    mutable std::mutex fLock;
    std::vector<TEntry> fSent;
    QStringList fReceived;
};

// One request as the fake peer received it.
struct TPeerRequest {
    int32_t RequestID = 0;
    QStringList Names;
    TRef<TParameters> Params = MakeRef<TParameters>();
    std::vector<QByteArray> Attachments;
};

// The peer's answer: the results in order and the attachments' bytes.
struct TPeerAnswer {
    std::vector<std::pair<const char*, TVariant>> Results;
    std::vector<QByteArray> Attachments;
};

// A session logged in to a fake server that answers every later request as the function says.
class TAnsweringPeer {
public:
    using TAnswerFn = std::function<TPeerAnswer(const TPeerRequest& ARequest)>;

    explicit TAnsweringPeer(TAnswerFn AAnswer)
        : fAnswer(std::move(AAnswer)), fServer([this](TFakeLink& ALink, int) { Serve(ALink); }) {
        Session = MakeRef<TClientSession>();
        Session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(fServer.Port), QStringLiteral("clerk"),
                              QStringLiteral("crypted"), QStringLiteral("PC1"), QStringLiteral("UID1"),
                              QStringLiteral("quor.vane.command"));
    }
    ~TAnsweringPeer() { Session->SocketConnection()->Disconnect(); }

    TPeerRequest Last() {
        const std::lock_guard guard(fLock);
        return fRequests.empty() ? TPeerRequest{} : fRequests.back();
    }

    TRef<TClientSession> Session;

private:
    void Serve(TFakeLink& ALink) {
        ALink.Open();
        TSocketRequest login(nullptr);
        if (!ALink.Read(login)) return;
        AnswerLogin(ALink, QStringLiteral("clerk"), 5);
        for (;;) {
            TSocketRequest request(nullptr);
            if (!ALink.Read(request, 5000)) return;
            TPeerRequest seen;
            seen.RequestID = request.rid();
            for (int32_t i = 0; i < request.GetParams()->Count(); ++i)
                seen.Names << request.GetParams()->Parameter(i)->GetName();
            seen.Params->Assign(request.GetParams());
            if (request.IsDataStored())
                for (TLargeData* entry : *request.GetData()) {
                    TStream* stream = entry->GetStream();
                    stream->SetPosition(0);
                    seen.Attachments.push_back(stream->ReadAll());
                }
            {
                const std::lock_guard guard(fLock);
                fRequests.push_back(seen);
            }
            const TPeerAnswer answer = fAnswer(seen);
            std::vector<std::unique_ptr<TMemoryStream>> streams;
            TLargeDataList data(false);
            for (const QByteArray& bytes : answer.Attachments) {
                streams.push_back(std::make_unique<TMemoryStream>());
                streams.back()->WriteBuffer(bytes);
                streams.back()->SetPosition(0);
                data.Add(streams.back().get(), true, false, QString(), QString(), QString(), false,
                         QStringLiteral("memory"));
            }
            ALink.Answer(answer.Results, &data);
        }
    }

    TAnswerFn fAnswer;
    std::mutex fLock;
    std::vector<TPeerRequest> fRequests;
    TFakeServer fServer;
};

// The text of the error the call raises; "(no error)" when it raises none.
inline QString ErrorText(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).trimmed();
    }
    return QStringLiteral("(no error)");
}

} // namespace ClientTests
