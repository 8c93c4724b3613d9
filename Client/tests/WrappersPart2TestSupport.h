// What the tests of the storage, environment and localization wrappers share: a recording session
// that keeps the server's settings, locks, open sessions and users in memory, and the real engine
// with the three topics registered over a model session of it. The globals that the session's
// bootstrap sets (env, the storages, endSession) are set by the fixture the same way.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Common/tests/TestHome.h"
#include "Client/v8/v8.Objects.h"
#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.Properties.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/script/Script.Environment.h"

#include "Client/wrappers/v8.wrappers.part2.Env.h"
#include "Client/wrappers/v8.wrappers.part2.Localization.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.UserStatistics.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace WrappersTests {

using namespace ClientModelTests;

class TScriptHostSession : public TRecordingSession {
public:
    // The server's settings, name and typed text, in the server's order.
    QList<QPair<QString, QString>> Settings;
    // The locks and the open sessions the server reports.
    TRef<IRecordLockInfos> Locks{MakeRef<TRecordLockInfos>().get()};
    TRef<ILoggedUsers> Sessions{MakeRef<TLoggedUsers>().get()};
    // The session's users: ID, NAME, LABEL.
    QList<TVariantArray> Users;

    int64_t ID() override { return 4711; }
    TRef<IData> SettingsRead() override {
        Calls << QStringLiteral("SettingsRead");
        QList<TVariantArray> rows;
        for (const auto& entry : Settings) rows << TVariantArray{entry.first, entry.second};
        return TRef<IData>(ClientDataTests::Table({QStringLiteral("NAME"), QStringLiteral("VAL")}, rows).get());
    }
    void SettingsUpdate(const QString& AName, const QString& AValue) override {
        Calls << QStringLiteral("SettingsUpdate %1=%2").arg(AName, AValue);
        for (auto& entry : Settings)
            if (entry.first == AName) {
                entry.second = AValue;
                return;
            }
        Settings.append({AName, AValue});
    }
    void SettingsDelete(const QString& AName) override {
        Calls << QStringLiteral("SettingsDelete ") + AName;
        Settings.removeIf([&](const auto& entry) { return entry.first == AName; });
    }
    TRef<IRecordLockInfos> GetLockedRecords() override {
        Calls << QStringLiteral("GetLockedRecords");
        return Locks;
    }
    TRef<ILoggedUsers> GetLoggedUsers() override {
        Calls << QStringLiteral("GetLoggedUsers");
        return Sessions;
    }
    bool RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALocks) override {
        QString text = QStringLiteral("RecordsUnlock force=%1").arg(AForce ? QStringLiteral("true") : QStringLiteral("false"));
        for (int32_t i = 0; i < ALocks->Count(); ++i) text += u' ' + ALocks->Get(i)->GetID();
        Calls << text;
        return true;
    }
    void EndSession(int64_t AID) override { Calls << QStringLiteral("EndSession %1").arg(AID); }
    TRef<IData> GranteesRead() override { return UserTable(); }
    TRef<IData> GranteesRead(int16_t) override { return UserTable(); }

private:
    TRef<IData> UserTable() const {
        QList<TVariantArray> rows;
        for (const TVariantArray& user : Users) rows << TVariantArray{user[0], 1, user[1], user[2], QStringLiteral("T")};
        return TRef<IData>(ClientDataTests::Table({"ID", "TYP", "NAME", "LABEL", "ENABLED"}, rows).get());
    }
};

class WrappersPart2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestHomeReady);
        ASSERT_TRUE(fRootDir.isValid());
        fSession = std::make_unique<TSession>(fServer.get());
        fSession->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
        fEngine = std::make_unique<Tv8Engine>(nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {},
                                              fSession.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        TScriptExport publish(*fEngine, false);
        ExportEnvironmentClasses(publish);
        RegisterLocalizationJS(*fEngine);
        fEngine->Function<void, int64_t>(QStringLiteral("endSession"), [this](Tv8Context*, const int64_t& id) {
            fSession->EndSession(id);
        });
        Publish();
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        fSession->_js_context = fContext;
        Eval("globalThis.env = Environment; globalThis.localStorage = Environment.localStorage;"
             "globalThis.sessionStorage = Environment.sessionStorage; globalThis.serverStorage = Environment.serverStorage; ''");
    }
    void TearDown() override {
        if (!fEngine) return;
        // Host objects the script still names would keep their twins past the context.
        for (const QString& name : fGlobals) Eval(QStringLiteral("globalThis.%1 = undefined; ''").arg(name));
        fSession->_js_context = nullptr;
        for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
        fSession.reset();
    }
    // Further classes of a test, published before the context is made.
    virtual void Publish() {}
    template <class T = QString> T Eval(const QString& code) {
        return fContext->Eval<T>(QStringLiteral("test.js"), code);
    }
    // The text of what the code throws, "Error: " and the message.
    QString Thrown(const QString& code) {
        return Eval(QStringLiteral("(() => { try { %1; return '<nothing thrown>'; } catch (e) { return String(e); } })()")
                        .arg(code));
    }
    // Hands a new host object to the script as a global; the script's twin owns it.
    void Global(const QString& AName, Tv8Object* AObject) {
        fGlobals << AName;
        Eval<TRef<Tv8JsObject>>(QStringLiteral("globalThis"))->Set<Tv8Object*>(AName, AObject);
    }

    QTemporaryDir fRootDir;
    TRef<TScriptHostSession> fServer{new TScriptHostSession()};
    std::unique_ptr<TSession> fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    QStringList fGlobals;
};

} // namespace WrappersTests
