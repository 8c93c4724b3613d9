// The client session against the real server program on its model with classes, as the request
// members' end-to-end tests meet it: sessions logged in over the socket protocol, the IDs a session
// reads of a class, a call's error text, and a CONTACT record's field values.
#pragma once

#include "Client/tests/ClientTestSupport.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.Request.h"

#include <functional>
#include <mutex>
#include <vector>

namespace ClientTests {

using namespace e2e;

class TClientE2ETest : public TServerTest {
protected:
    TClientE2ETest() { SetUpKind = TSetUp::Classes; }
    void TearDown() override {
        SocketResponseTimeout = 300000;
        TServerTest::TearDown();
    }
    TRef<TClientSession> LoggedIn(const QString& AUser, const QString& APassword) {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        const TDataArray tables =
            session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), AUser,
                                  CryptPassword(APassword), QStringLiteral("pc-") + AUser,
                                  QStringLiteral("uid-") + AUser, QStringLiteral("quor.vane.command"));
        EXPECT_FALSE(tables.empty()) << AUser.toStdString();
        LastLoginAnswer = tables;
        return session;
    }
    TRef<TClientSession> Root() { return LoggedIn(QStringLiteral("root"), Server->RootPassword); }
    // The answer of the last LoggedIn (the logged-in user's tables).
    TDataArray LastLoginAnswer;
    // A record model of the last LoggedIn's user, its class and cache folders inside the folder.
    template <class TModel> void UseLogin(TModel& AModel, const QTemporaryDir& AFolder) const {
        AModel.SetLoggedUser(LastLoginAnswer);
        AModel.fClassRootDir = AFolder.filePath(QStringLiteral("Classes/"));
        AModel.fCacheRootDir = AFolder.filePath(QStringLiteral("Cache/"));
    }

    // The sorted, trimmed IDs of the class's records as the session reads them.
    static QStringList IDs(TClientSession& ASession, IDataClass* AClass) {
        const TDataArray tables =
            ASession.RecordsRead(nullptr, AClass, nullptr, false, nullptr, nullptr, 0, false);
        QStringList ids;
        if (!tables.empty())
            for (int32_t r = 0; r < tables[0]->GetRecordsCount(); ++r)
                ids << V2Str(tables[0]->GetValueByName(r, QStringLiteral("ID"))).trimmed();
        ids.sort();
        return ids;
    }
    static QString ErrorText(const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what()).trimmed();
        }
        return QStringLiteral("(no error)");
    }
};

// Every request a session sends, read back from the bytes the communication monitor is shown: its
// path, transaction id, parameters in order and number of attachments.
class TRequestRecorder : public TInterfacedObject, public virtual ISessionDiagnostics {
public:
    struct TSent {
        QString Path;
        int64_t TransactionID = 0;
        QStringList Names;
        TRef<TParameters> Params = MakeRef<TParameters>();
        int32_t Attachments = 0;
    };

    void OnSend(TStream& AStream, const QString& ALabel, const QString&) override {
        TSocketRequest request(nullptr);
        AStream.SetPosition(0);
        StreamToObject(AStream, &request, SerializeReadOptions);
        TSent sent;
        sent.Path = ALabel;
        sent.TransactionID = request.TID();
        for (int32_t i = 0; i < request.GetParams()->Count(); ++i)
            sent.Names << request.GetParams()->Parameter(i)->GetName();
        sent.Params->Assign(request.GetParams());
        sent.Attachments = request.IsDataStored() ? request.GetData()->Count() : 0;
        const std::lock_guard guard(fLock);
        fSent.push_back(sent);
    }
    void OnReceive(TStream&, const QString&, const QString&) override {}

    std::vector<TSent> Sent() {
        const std::lock_guard guard(fLock);
        return fSent;
    }
    TSent Last() {
        const std::lock_guard guard(fLock);
        return fSent.empty() ? TSent{} : fSent.back();
    }
    size_t Count() {
        const std::lock_guard guard(fLock);
        return fSent.size();
    }

private:
    std::mutex fLock;
    std::vector<TSent> fSent;
};

inline TRef<TParameters> Fields(const QString& AName) {
    TRef<TParameters> fields = MakeRef<TParameters>();
    fields->FromString(ContactFields(AName, 3, 45000, QStringLiteral("AT")));
    return fields;
}

} // namespace ClientTests
