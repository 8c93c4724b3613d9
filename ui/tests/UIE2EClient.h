// A desktop client logged in as root to the real server program that the end-to-end fixture runs.
#pragma once

#include "server/tests/e2e/E2ESupport.h"

#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include <gtest/gtest.h>

#include <memory>

namespace UITests {

inline std::unique_ptr<TYRClient> LoggedInClient(const e2e::TServerProcess& AServer) {
    auto client = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                              TErrorCallback());
    EXPECT_TRUE(client->Login(QStringLiteral("127.0.0.1:%1").arg(AServer.SocketPort), QStringLiteral("root"),
                              AServer.RootPassword, QStringLiteral("quor.vane.cv"), false));
    return client;
}

} // namespace UITests
