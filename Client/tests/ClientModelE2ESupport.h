// The record model against the real server program on its model with classes: root logged in
// over the socket protocol, and the model's session over that client session.
#pragma once

#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

namespace ClientModelTests {

class TClientModelE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
    }
    TRef<TClientSession> Login(const QString& AComputer) {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        const TDataArray logged =
            session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                                  CryptPassword(Server->RootPassword), AComputer, AComputer + QStringLiteral("-uid"),
                                  QStringLiteral("quor.vane.command"));
        EXPECT_FALSE(logged.empty());
        fLoginAnswers[session.get()] = logged;
        return session;
    }
    // The model's session over a client session of Login, logged in as its login answer says, its
    // class cache under AClassRoot.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AClassRoot) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(fLoginAnswers[AServer]);
        model->fClassRootDir = AClassRoot;
        return model;
    }

    // As Model, with the class cache and the cache root under a folder of the test's own, one
    // sub-folder per name.
    std::unique_ptr<TSession> CachedModel(TClientSession* AServer, const QString& AName) {
        if (!fCacheRoot) fCacheRoot = std::make_unique<QTemporaryDir>();
        const QString root = fCacheRoot->path() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        return model;
    }

private:
    std::map<TClientSession*, TDataArray> fLoginAnswers;
    std::unique_ptr<QTemporaryDir> fCacheRoot;
};

} // namespace ClientModelTests
