// Scripts' LocalStorage, SessionStorage and ServerStorage on the real engine: app prefixes over
// the program's settings (in a home of the test's own), the process-wide app session stores and the
// server settings with their typed values.
#include "Client/tests/WrappersPart2TestSupport.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"

using namespace WrappersTests;

namespace {

// Empties the settings before and after each test, so a key left by one test cannot change the
// result of the next. The base fixture is set up first and torn down last, so both calls to Clear
// run while it is in place.
class StoragesTest : public WrappersPart2Test {
protected:
    void SetUp() override {
        WrappersPart2Test::SetUp();
        Settings()->Clear();
    }
    void TearDown() override {
        Settings()->Clear();
        WrappersPart2Test::TearDown();
    }
};

// An app store writes its keys as the app name, a dot and the key: x of app A is A.x in the
// unscoped store. The test follows such keys from both sides and then clears first the app store
// and then the unscoped one.
TEST_F(StoragesTest, AppsKeepTheirKeysUnderTheirNameAndClearingOneKeepsTheRest) {
    Global(QStringLiteral("appA"), TLocalStorageJS::Create(fSession.get(), QStringLiteral("A")));
    Global(QStringLiteral("appB"), TLocalStorageJS::Create(fSession.get(), QStringLiteral("B")));
    SettingsUI()->SetValue(QStringLiteral("Style"), TVariant(QStringLiteral("Dark")));
    Eval("localStorage.setItem('UI.ComponentsPositions', 'kept'); appA.setItem('x', 1); appB.setItem('x', 'bee'); ''");
    // The same key in two apps holds two values, and reading appA.x as a property gives what
    // getItem gives.
    EXPECT_EQ(Eval("appA.getItem('x') + ' ' + appB.getItem('x') + ' ' + appA.x"), QStringLiteral("1 bee 1"));
    // The unscoped store sees the keys with their prefixes; an app sees its own without.
    EXPECT_EQ(Eval("localStorage.getItem('A.x') + ' ' + localStorage['B.x']"), QStringLiteral("1 bee"));
    EXPECT_EQ(Eval("Object.keys(appA).join()"), QStringLiteral("x"));

    // Only keys that begin with A and a dot go. B.x and the unprefixed entries checked below must
    // survive.
    Eval("appA.clear(); ''");
    EXPECT_EQ(Eval("String(localStorage.getItem('A.x')) + ' ' + localStorage.getItem('B.x')"),
              QStringLiteral("undefined bee"));
    EXPECT_EQ(Eval("localStorage.getItem('UI.ComponentsPositions')"), QStringLiteral("kept"));
    EXPECT_EQ(V2Str(SettingsUI()->GetValue(QStringLiteral("Style"))), QStringLiteral("Dark"))
        << "the desktop client's own entries stay";
    // Without a prefix only the values go: the program's own sections and the positions stay.
    Eval("localStorage.clear(); ''");
    // B.x is gone although appB wrote it: clearing the unscoped store also takes the values of the
    // apps.
    EXPECT_EQ(Eval("String(localStorage.getItem('B.x')) + ' ' + localStorage.getItem('UI.ComponentsPositions')"),
              QStringLiteral("undefined kept"));
    EXPECT_EQ(V2Str(SettingsUI()->GetValue(QStringLiteral("Style"))), QStringLiteral("Dark"));
}

// Sets one value in each store, ends the session and looks again through fresh storage objects, so
// the result cannot come from anything an older object held.
TEST_F(StoragesTest, ALocalValueOutlivesLogoutAndRestartASessionValueOnlyTheSession) {
    Eval("localStorage.setItem('road.local', 'kept'); sessionStorage.setItem('road.session', 'short'); ''");
    // The name given to the constructor does not scope the store: the value set through the global
    // sessionStorage is found under any name.
    EXPECT_EQ(Eval("new SessionStorage('any').getItem('road.session')"), QStringLiteral("short"));
    // Stands for the logout. It empties the session's store and must leave the local one as it is.
    fSession->Clear();
    EXPECT_EQ(Eval("String(Environment.sessionStorage.getItem('road.session'))"), QStringLiteral("undefined"));
    EXPECT_EQ(Eval("Environment.localStorage.getItem('road.local')"), QStringLiteral("kept"));
    // A new program reads the settings file anew.
    const TRef<TSettings> restarted = MakeRef<TSettings>(Environment().fApplicationName, nullptr);
    // Found through a second settings object, the value must already have reached the file, not
    // just the memory of the first one.
    EXPECT_EQ(V2Str(restarted->GetValue(QStringLiteral("road.local"))), QStringLiteral("kept"));
    Eval("localStorage.removeItem('road.local'); ''");
}

// Covers the protected key both bare and under an app prefix. The key other is removed in the same
// script, so the test would fail if removeItem simply did nothing.
TEST_F(StoragesTest, TheDesktopClientsComponentPositionsAreNeverRemoved) {
    Global(QStringLiteral("appA"), TLocalStorageJS::Create(fSession.get(), QStringLiteral("A")));
    Eval("localStorage.setItem('UI.ComponentsPositions', 'p'); appA.setItem('UI.ComponentsPositions', 'q');"
         "localStorage.setItem('other', 'o');"
         "localStorage.removeItem('UI.ComponentsPositions'); appA.removeItem('UI.ComponentsPositions');"
         "localStorage.removeItem('other'); ''");
    // The default gone is returned for other, which proves that the key is absent. The two
    // position entries still give p and q.
    EXPECT_EQ(Eval("localStorage.getItem('UI.ComponentsPositions') + ' ' + appA.getItem('UI.ComponentsPositions') + ' ' +"
                   "localStorage.getItem('other', 'gone')"),
              QStringLiteral("p q gone"));
}

TEST_F(StoragesTest, AMissingKeyGivesTheDefaultOnEveryStoreAndUndefinedAsAProperty) {
    for (const char* store : {"localStorage", "sessionStorage", "serverStorage"}) {
        SCOPED_TRACE(store);
        // The default comes back as a number, here 5, and not as text.
        EXPECT_EQ(Eval<int32_t>(QStringLiteral("%1.getItem('missing', 5)").arg(QLatin1String(store))), 5);
        EXPECT_EQ(Eval(QStringLiteral("typeof %1.missing + ' ' + typeof %1.getItem('missing')").arg(QLatin1String(store))),
                  QStringLiteral("undefined undefined"));
    }
}

// Unlike the name passed to Create in the tests above, the name passed to a script constructor
// adds no prefix, so each new object finds the value stored through the global one.
TEST_F(StoragesTest, ConstructedStoragesAreViewsOnTheSameStores) {
    Eval("localStorage.setItem('shared', 'one'); sessionStorage.setItem('s', 2); serverStorage.setItem('t', 'three'); ''");
    EXPECT_EQ(Eval("new LocalStorage('any name').getItem('shared') + ' ' + new SessionStorage('x').getItem('s') + ' ' +"
                   "new ServerStorage('y').getItem('t')"),
              QStringLiteral("one 2 three"));
    // String() around the first result makes the plus signs join text. Three bare booleans would
    // be added up to 3.
    EXPECT_EQ(Eval("String(Environment.localStorage instanceof LocalStorage) + (Environment.sessionStorage instanceof "
                   "SessionStorage) + (Environment.serverStorage instanceof ServerStorage)"),
              QStringLiteral("truetruetrue"));
    // Scripts must not compare storages by identity. The values live in the store behind the
    // objects, so two different objects still show the same items.
    EXPECT_EQ(Eval("String(Environment.localStorage === Environment.localStorage)"), QStringLiteral("false"))
        << "every read makes a new object";
}

TEST_F(StoragesTest, AnAssignedPropertyIsAnItemAndEnumerated) {
    for (const char* store : {"localStorage", "sessionStorage", "serverStorage"}) {
        SCOPED_TRACE(store);
        // Assigns a property, then reads it back with getItem and looks for it among the keys, so
        // one line checks the write, the read and the enumeration.
        EXPECT_EQ(Eval(QStringLiteral("%1.color = 'red'; %1.getItem('color') + ' ' + Object.keys(%1).includes('color')")
                           .arg(QLatin1String(store))),
                  QStringLiteral("red true"));
    }
    // Members stay members: a key of a member's name is reached through getItem only.
    EXPECT_EQ(Eval("localStorage.setItem('getItem', 'g'); typeof localStorage.getItem + ' ' + localStorage.getItem('getItem')"),
              QStringLiteral("function g"));
}

// App stores are kept per process and found by name, while the store without a name belongs to one
// session. The test writes to both kinds and then looks at them from a second session.
TEST_F(StoragesTest, AnAppsSessionStoreOutlivesTheSessionAndIsSharedByItsInstances) {
    Global(QStringLiteral("first"), TSessionStorageJS::Create(fSession.get(), QStringLiteral("Orders")));
    Global(QStringLiteral("second"), TSessionStorageJS::Create(fSession.get(), QStringLiteral("Orders")));
    // Differs from Orders in case only and must get a store of its own.
    Global(QStringLiteral("other"), TSessionStorageJS::Create(fSession.get(), QStringLiteral("orders")));
    Eval("first.setItem('draft', 'd1'); sessionStorage.setItem('own', 'mine'); ''");
    EXPECT_EQ(Eval("second.draft + ' ' + String(other.draft) + ' ' + String(first.own)"),
              QStringLiteral("d1 undefined undefined"))
        << "one store per exact app name, apart from the session's";

    // A new login in the same process: a new session object.
    fSession->_js_context = nullptr;
    // A second session over the same server plays the new login. It is declared before the
    // storages made from it, so it is destroyed after them.
    auto relogged = std::make_unique<TSession>(fServer.get());
    const TRef<TSessionStorageJS> again(TSessionStorageJS::Create(relogged.get(), QStringLiteral("Orders")));
    EXPECT_EQ(V2Str(again->GetItem(QStringLiteral("draft"), TVariant())), QStringLiteral("d1"));
    // Made without an app name, this is the new session's own store, so the item own of the first
    // session is not in it.
    const TRef<TSessionStorageJS> fresh(TSessionStorageJS::Create(relogged.get()));
    EXPECT_TRUE(fresh->GetItem(QStringLiteral("own"), TVariant()).IsEmpty()) << "the session's own store ended";
    fSession->_js_context = fContext;
    // The app store lasts as long as the process, so the draft would otherwise still be there for
    // a later test in the same run.
    Eval("first.clear(); ''");
}

// Text is sent as it is, while other types carry a tag in front: true becomes #B:True, 42 becomes
// #N:42 and 2.5 becomes #F:2.5. Reading must turn the tags back into script types.
TEST_F(StoragesTest, ServerValuesTravelTypedAndEveryChangeReadsAgain) {
    Eval("serverStorage.setItem('text', 'plain'); serverStorage.setItem('flag', true); serverStorage.setItem('count', 42);"
         "serverStorage.setItem('rate', 2.5); serverStorage.setItem('day', new Date(Date.UTC(2026, 2, 4, 10, 30)));"
         "serverStorage.removeItem('text'); ''");
    const QStringList updates = fServer->Calls.filter(QStringLiteral("Settings"));
    // Five items set and one removed make at least six calls. The assertion stops the test before
    // the fixed indexes below could run past the end of the list.
    ASSERT_GE(updates.size(), 6);
    EXPECT_EQ(updates.mid(0, 4), (QStringList{QStringLiteral("SettingsUpdate text=plain"),
                                              QStringLiteral("SettingsUpdate flag=#B:True"),
                                              QStringLiteral("SettingsUpdate count=#N:42"),
                                              QStringLiteral("SettingsUpdate rate=#F:2.5")}));
    // Only the tag is compared, so the test does not depend on how the date is written after it.
    EXPECT_TRUE(updates[4].startsWith(QStringLiteral("SettingsUpdate day=#D:"))) << updates[4].toStdString();
    EXPECT_EQ(updates[5], QStringLiteral("SettingsDelete text"));
    // Forgets the calls so far, so that the count below covers only the reads made by the next
    // script.
    fServer->Calls.clear();
    // Reads seven properties in one script. With no change in between, they must share a single
    // SettingsRead.
    EXPECT_EQ(Eval("[typeof serverStorage.flag, serverStorage.flag, typeof serverStorage.count, serverStorage.count,"
                   " serverStorage.rate, serverStorage.day instanceof Date, String(serverStorage.text)].join()"),
              QStringLiteral("boolean,true,number,42,2.5,true,undefined"));
    EXPECT_EQ(fServer->Calls.filter(QStringLiteral("SettingsRead")).size(), 1) << "one read serves until a change";
    // Both other storages offer clear, but the server one does not, so the call fails as on any
    // missing member.
    EXPECT_EQ(Thrown("serverStorage.clear()"), QStringLiteral("TypeError: serverStorage.clear is not a function"));
}

} // namespace
