// A fake server on loopback for the client object's logins: it answers the login with the tables
// the test gives (or refuses it), the server information with the test's text, and every other
// request with an empty answer, and counts what it was asked.
#pragma once

#include "Client/tests/ClientFakeServer.h"
#include "Client/model/Client.Session.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Data.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Stream.h"

#include <mutex>
#include <vector>

namespace ClientScriptTests {

using namespace ClientTests;

class TLoginPeer {
public:
    TLoginPeer() : fServer([this](TFakeLink& ALink, int) { Serve(ALink); }) {}

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(fServer.Port); }
    TSessionCreator Creator() const {
        return [] { return TRef<ISession>(MakeRef<TClientSession>().get()); };
    }

    // The login's answer: refused, or these tables (none: an empty list).
    bool Refuse = false;
    std::vector<TRef<TData>> Tables;
    // The server information's entries.
    TRef<TNamedProperties> Info = MakeRef<TNamedProperties>();

    // A user row (table 0) with a language, and a member-of table of the groups' IDs.
    void User(const QString& AName, const QString& ALanguage, const QStringList& AGroups = {}) {
        Tables.clear();
        TRef<TData> user = MakeRef<TData>();
        user->GetFields() = QStringList{"ID", "NAME", "LABEL", "LANG", "TYP", "ENABLED"};
        const TVariant values[] = {TVariant(QStringLiteral("U-") + AName), TVariant(AName), TVariant(AName),
                                   TVariant(ALanguage), TVariant(int32_t(1)), TVariant(QStringLiteral("T"))};
        for (int32_t f = 0; f < 6; ++f)
            user->SetValue(0, f, values[f]);
        Tables.push_back(user);
        TRef<TData> groups = MakeRef<TData>();
        groups->GetFields() = QStringList{"ID", "NAME"};
        for (int32_t g = 0; g < AGroups.size(); ++g) {
            groups->SetValue(g, 0, TVariant(AGroups[g]));
            groups->SetValue(g, 1, TVariant(QStringLiteral("G") + QString::number(g)));
        }
        Tables.push_back(groups);
    }

    // How often the request came.
    int32_t Count(int32_t ARequestID) {
        const std::lock_guard guard(fLock);
        int32_t count = 0;
        for (int32_t id : fSeen)
            count += id == ARequestID ? 1 : 0;
        return count;
    }

private:
    void Serve(TFakeLink& ALink) {
        ALink.Open();
        for (;;) {
            TSocketRequest request(nullptr);
            if (!ALink.Read(request, 10000)) return;
            {
                const std::lock_guard guard(fLock);
                fSeen.push_back(request.rid());
            }
            if (request.rid() == RequestID::Login)
                AnswerLogin(ALink);
            else if (request.rid() == RequestID::ServerInfo)
                ALink.Answer({{"systemInfo", TVariant(Info->ToString())}});
            else
                ALink.Answer({});
        }
    }
    void AnswerLogin(TFakeLink& ALink) {
        if (Refuse) {
            ALink.Answer({{"loginSuccess", TVariant(false)}});
            return;
        }
        std::vector<std::unique_ptr<TMemoryStream>> streams;
        TLargeDataList data(false);
        for (const TRef<TData>& table : Tables) {
            streams.push_back(std::make_unique<TMemoryStream>());
            table->SaveToStream(*streams.back(), dsfBinary);
            streams.back()->SetPosition(0);
            data.Add(streams.back().get(), true, false, QString(), QString(), QString(), false,
                     QStringLiteral("memory"));
        }
        ALink.Answer({{"loginSuccess", TVariant(true)}, {"sid", TVariant(int64_t(7))}}, &data);
    }

    std::mutex fLock;
    std::vector<int32_t> fSeen;
    TFakeServer fServer;
};

} // namespace ClientScriptTests
