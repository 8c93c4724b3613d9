// Script sessions on the real engine: a Session logs a clone in through a new communication
// session (a recording server per login), a SessionContext makes it the current session of the
// engine's stack until closed, nested and repeated contexts unwind in order, and a context keeps
// its Session object alive through collections.
#include "Client/tests/WrappersTestSupport.h"

namespace {

using namespace WrappersTests;

struct SessionsFixture : WrappersFixture {
    std::vector<TRef<TWrappersServer>> Logins;

    void SetUp() override {
        WrappersFixture::SetUp();
        Session->fServerSessionCreator = [this] {
            Logins.push_back(TRef<TWrappersServer>(new TWrappersServer()));
            return TRef<ISession>(Logins.back().get());
        };
    }
    // The communication session of the engine's current session: the program's is Server.
    ISession* Current() const {
        auto* session = dynamic_cast<TSession*>(Engine->Session());
        return session ? session->Server() : nullptr;
    }
};

TEST_F(SessionsFixture, AWrongPasswordThrowsAndAGoodOneGivesAValidSession) {
    EXPECT_EQ(Message("new Session('127.0.0.1:1', 'clerk', 'wrong')"), QStringLiteral("Invalid user name or password"));
    ASSERT_EQ(Logins.size(), 1u);
    EXPECT_EQ(Eval("globalThis.s = new Session('127.0.0.1:1', 'clerk', 'secret'); String(s.isValid)"),
              QStringLiteral("true"));
    ASSERT_EQ(Logins.size(), 2u);
    EXPECT_EQ(Logins[1]->Calls, QStringList{QStringLiteral("GranteeLogin clerk quor.vane.cv")});
    EXPECT_EQ(Current(), Server.get()) << "a Session alone changes nothing";
    // Collected, the session logs out.
    Eval<TVoid>("globalThis.s = undefined; gc(); gc();");
    EXPECT_TRUE(Logins[1]->Calls.contains(QStringLiteral("GranteeLogOut")));
}

TEST_F(SessionsFixture, NestedContextsMakeTheLatestCurrentAndCloseBackToTheProgramSession) {
    Eval<TVoid>("globalThis.a = new Session('h', 'clerk', 'secret'); globalThis.b = new Session('h', 'clerk', 'secret');"
                "globalThis.ca = new SessionContext(a); globalThis.cb = new SessionContext(b);");
    ASSERT_EQ(Logins.size(), 2u);
    EXPECT_EQ(Current(), Logins[1].get());
    Eval<TVoid>("ca.close()");
    EXPECT_EQ(Current(), Logins[1].get()) << "closing the outer one removes only its entry";
    Eval<TVoid>("cb.close(); cb.close();");
    EXPECT_EQ(Current(), Server.get());

    // One session in two contexts: it stays current until both are closed.
    Eval<TVoid>("globalThis.c1 = new SessionContext(a); globalThis.c2 = new SessionContext(a);");
    EXPECT_EQ(Current(), Logins[0].get());
    Eval<TVoid>("c1.close()");
    EXPECT_EQ(Current(), Logins[0].get());
    Eval<TVoid>("c2.close()");
    EXPECT_EQ(Current(), Server.get());
    EXPECT_EQ(Message("new SessionContext(undefined)"),
              QStringLiteral("new SessionContext(session): session must be a Session object."));
}

TEST_F(SessionsFixture, AnOpenContextKeepsItsSessionThroughCollections) {
    Eval<TVoid>("globalThis.c = new SessionContext(new Session('h', 'clerk', 'secret')); gc(); gc();");
    ASSERT_EQ(Logins.size(), 1u);
    EXPECT_EQ(Current(), Logins[0].get());
    EXPECT_FALSE(Logins[0]->Calls.contains(QStringLiteral("GranteeLogOut")));
    auto* current = dynamic_cast<TSession*>(Engine->Session());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->LoggedUserID(), QStringLiteral("C0000000000000000000000000000001"));
    Eval<TVoid>("c.close(); globalThis.c = undefined; gc(); gc();");
    EXPECT_EQ(Current(), Server.get());
    EXPECT_TRUE(Logins[0]->Calls.contains(QStringLiteral("GranteeLogOut")));
}

TEST_F(SessionsFixture, AContextLeftOpenIsClosedAndItsSessionLoggedOutWithTheScriptContext) {
    Eval<TVoid>("globalThis.c = new SessionContext(new Session('h', 'clerk', 'secret'));");
    ASSERT_EQ(Logins.size(), 1u);
    EXPECT_EQ(Current(), Logins[0].get());
    Session->_js_context = nullptr;
    Context->ReleaseContext();
    EXPECT_EQ(Current(), Server.get());
    EXPECT_TRUE(Logins[0]->Calls.contains(QStringLiteral("GranteeLogOut")));
}

} // namespace
