// The script API's query, administration and AI classes on the main road, through the real server
// program with the fake AI driver in its drivers folder, on the script side as a login starts it
// (the registration pass, the real bootstrap, the classes' modules): root's script selects CONTACT by a
// condition, an order and a limit, joins COUNTRY, updates and deletes by a condition (a second
// session sees the changes), draws a new generator's values and asks the AI; the clerk's ask is
// refused by the server.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/tests/ClientTestText.h"

#include "Client/script/Script.Engine.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Security.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Security.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace e2e;

class ScriptE2E : public ClientTests::TClientE2ETest {
protected:
    // The server starts with the fake AI driver named in its configuration.
    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        const QString driver = ProgramFolder() + QStringLiteral("drivers/quorvane.fakeai.so");
        if (!QFileInfo::exists(driver)) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_FAKE_AI_DRIVER), driver));
        }
        Server = std::make_unique<TServerProcess>(SetUpKind);
        if (HasFatalFailure()) return;
        QFile config(Server->ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("\nAIDriver=quorvane.fakeai\nAIApiKey=e2e-script-key\n");
        config.close();
        Server->Start();
    }

    // A model session of the logged-in user whose folders lie as the environment lays them out,
    // below a root of its own.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(LastLoginAnswer);
        const QString root = QDir(fFolder.path()).canonicalPath() + u'/' + AName + u'/';
        model->fSystemRootDir = root;
        model->fCacheRootDir = root;
        model->fClassRootDir = root + QStringLiteral("Classes/");
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(model->fAppsRootDir);
        model->OnError = [this](int32_t AKind, const QString& AText) { Reports << QString::number(AKind) + u' ' + AText; };
        // The bootstrap's scripts name the app class "App"; the set-up names it otherwise.
        model->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        return model;
    }
    // The model's script side as a login starts it (the registration pass, a context with the
    // real bootstrap), the classes' modules imported and their exports made global.
    TSessionScripts& Start(TSession* AModel, const QStringList& AClasses) {
        TSessionScripts& scripts = TSessionScripts::Of(*AModel);
        scripts.JSEngineCreate();
        scripts.JSExportClasses();
        scripts.JSContextCreate(false);
        EXPECT_TRUE(scripts.JSContextCreated()) << Reports.join(u'|').toStdString();
        QStringList imports;
        for (const QString& name : AClasses) imports << QStringLiteral("import('class:%1')").arg(name);
        EXPECT_EQ(Eval(scripts, QStringLiteral("Promise.all([%1]).then(ms => { for (const m of ms) "
                                               "Object.assign(globalThis, m); return ''; })")
                                    .arg(imports.join(u','))),
                  QString());
        return scripts;
    }
    // The clerk may read every class, the list of classes included: its bootstrap imports the
    // system classes' modules and initialises them.
    static void GrantTheClassesToTheClerk(TClientSession& ARoot, TSession* ARootModel) {
        ARoot.RightsOnObjectGrant(ARootModel->GetChickenEggDataClass(), SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");
        TDataClasses* classes = ARootModel->GetDataClasses();
        for (int32_t i = 0; i < classes->Count(); ++i)
            ARoot.RightsOnObjectGrant(classes->ClassAt(i), SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");
    }
    static QString Eval(TSessionScripts& AScripts, const QString& ACode) {
        return AScripts.JSEval<QString>(QStringLiteral("road.js"), ACode);
    }
    // The failure text of a script, empty when it ran.
    static QString Failure(TSessionScripts& AScripts, const QString& ACode) {
        return Eval(AScripts, QStringLiteral("(() => { try { %1; return ''; } catch (e) { return e.message ?? String(e); } })()")
                                  .arg(ACode));
    }
    static QString Settled(TSessionScripts& AScripts, const QString& ACall) {
        Eval(AScripts, QStringLiteral("globalThis.outcome = ''; %1.then(t => outcome = 'ok:' + t, "
                                      "e => outcome = 'error:' + e.message); ''")
                           .arg(ACall));
        QElapsedTimer timer;
        timer.start();
        QString value;
        while ((value = Eval(AScripts, QStringLiteral("outcome"))).isEmpty() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            TMainThread::CheckSynchronize(10);
            AScripts.Context()->ProcessMessages(true);
        }
        return value;
    }

    QTemporaryDir fFolder;
    QStringList Reports;
};

int32_t Index(TDataClass* AClass, const char* AName) {
    return AClass->GetNormalizedFields()->IndexOfName(QLatin1String(AName));
}

// NAME=AMOUNT pairs of the class's records as another session reads them, sorted by name.
QString Contacts(TClientSession& ASession, IDataClass* AClass) {
    const TDataArray tables = ASession.RecordsRead(nullptr, AClass, nullptr, false, nullptr, nullptr, 0, false);
    QStringList pairs;
    for (int32_t r = 0; !tables.empty() && r < tables[0]->GetRecordsCount(); ++r)
        pairs << V2Str(tables[0]->GetValueByName(r, QStringLiteral("NAME"))) + u'=' +
                     V2Str(tables[0]->GetValueByName(r, QStringLiteral("AMOUNT")));
    pairs.sort();
    return pairs.join(u',');
}

TEST_F(ScriptE2E, RootsScriptQueriesUpdatesDeletesDrawsAndAsksAndTheClerksAskIsRefused) {
    const TRef<TClientSession> root = Root();
    const std::unique_ptr<TSession> model = Model(root.get(), QStringLiteral("root"));
    TDataClass* contact = model->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    TDataClass* country = model->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_TRUE(contact && country);
    {
        TRef<TDataRecords> set(new TDataRecords(model.get(), contact));
        set->Open();
        const std::tuple<const char*, int32_t, const char*> rows[] = {
            {"Ann", 1, "AT"}, {"Abe", 7, "SI"}, {"Amy", 4, ""}, {"Bob", 9, "AT"}};
        for (const auto& [name, amount, land] : rows) {
            auto* record = static_cast<TDataRecord*>(set->Add());
            record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
            record->SetValueByName(QStringLiteral("AMOUNT"), TVariant(amount));
            if (*land) record->SetValueByName(QStringLiteral("COUNTRY"), QString::fromLatin1(land));
            record->Save();
        }
    }

    TSessionScripts& scripts = Start(model.get(), {QStringLiteral("country"), QStringLiteral("contact")});
    Eval(scripts, QStringLiteral("globalThis.C = contact.dataClass; globalThis.K = country.dataClass;"
                                "globalThis.name = new __Field(C, %1, 'CONTACT', 'NAME', 'name');"
                                "globalThis.amount = new __Field(C, %2, 'CONTACT', 'AMOUNT', 'amount');"
                                "globalThis.cc = new __Field(C, %3, 'CONTACT', 'COUNTRY', 'country');"
                                "globalThis.kid = new __Field(K, %4, 'COUNTRY', 'ID', 'id');"
                                "globalThis.kname = new __Field(K, %5, 'COUNTRY', 'NAME', 'name'); ''")
                     .arg(Index(contact, "NAME"))
                     .arg(Index(contact, "AMOUNT"))
                     .arg(Index(contact, "COUNTRY"))
                     .arg(Index(country, "ID"))
                     .arg(Index(country, "NAME")));
    // Where, order and limit: the two largest amounts of the names with "A".
    EXPECT_EQ(Eval(scripts, QStringLiteral("const s = C.where(name, WhereOperator.Like, 'A%')"
                                           ".orderBy(amount, 'desc').limit(2).select();"
                                           "[s.length, s[0].__getV(%1), s[1].__getV(%1)].join(',')")
                               .arg(Index(contact, "NAME"))),
              QStringLiteral("2,Abe,Amy"));
    // A lookup join: the country's name beside the amount.
    EXPECT_EQ(Eval(scripts, QStringLiteral("const j = C.__join(K).on(cc, kid).where(name, WhereOperator.Equal, 'Ann')"
                                           ".select(amount, kname); j.length + ' ' + j[0].__getV(1)")),
              QStringLiteral("1 Austria"));
    // Update with values, and delete with a condition: a second session sees both.
    EXPECT_EQ(Failure(scripts, QStringLiteral("C.where(name, WhereOperator.Equal, 'Ann').update(amount).values(5)")),
              QString());
    EXPECT_EQ(Failure(scripts, QStringLiteral("C.where(name, WhereOperator.Equal, 'Bob').delete()")), QString());
    EXPECT_EQ(Failure(scripts, QStringLiteral("C.query().delete()")),
              QStringLiteral("Delete() is not allowed on queries without condition or limit!"));
    const TRef<TClientSession> other = Root();
    EXPECT_EQ(Contacts(*other, contact), QStringLiteral("Abe=7,Amy=4,Ann=5"));

    // A new generator saved by the script draws values that rise by its increment.
    EXPECT_EQ(Failure(scripts, QStringLiteral("const g = Management.generators.add(); g.name = 'E2E_NUMBERS';"
                                             "g.startWith = 10; g.incrementBy = 5; g.save();"
                                             "globalThis.drawn = [g.nextValue(), g.nextValue()]")),
              QString());
    EXPECT_EQ(Eval(scripts, QStringLiteral("String(Number(drawn[1]) - Number(drawn[0]))")), QStringLiteral("5"));
    EXPECT_EQ(Eval(scripts, QStringLiteral("String(Management.storages.length > 0)")), QStringLiteral("true"));

    // The AI through the server's fake driver.
    EXPECT_EQ(Settled(scripts, QStringLiteral("_ai.ask('answer:hello from the road', false)")),
              QStringLiteral("ok:hello from the road"));
    // The bootstrap's ask: an object goes as its JSON text, the driver's whole record comes back parsed.
    EXPECT_EQ(Settled(scripts, QStringLiteral("AI.ask({question: 'raw'}, true).then(o => typeof o + ' ' + o.fake)")),
              QStringLiteral("ok:object response"));
    EXPECT_EQ(Settled(scripts, QStringLiteral("AI.ask('answer:plain').then(o => typeof o + ' ' + o)")),
              QStringLiteral("ok:string plain"));
    // The driver's error ends the ask with the server's text (its line break as the server sends
    // it); the raw answer is the driver's record, which holds the error.
    EXPECT_EQ(Settled(scripts, QStringLiteral("AI.ask('errorobject:quota exceeded')")).trimmed(),
              QStringLiteral("error:AI Service Request failed: quota exceeded"));
    EXPECT_EQ(Settled(scripts, QStringLiteral("AI.ask('errorobject:quota exceeded', true)"
                                              ".then(o => typeof o + ' ' + o.error.message)")),
              QStringLiteral("ok:object quota exceeded"));
    scripts.JSContextDestroy();
    model->fScripts.reset();

    // The clerk holds no "ai": the server refuses the request.
    GrantTheClassesToTheClerk(*root, model.get());
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerk.get(), QStringLiteral("clerk"));
    TSessionScripts& clerkScripts = Start(clerkModel.get(), {});
    const QString refused = Settled(clerkScripts, QStringLiteral("_ai.ask('answer:x', false)"));
    EXPECT_TRUE(refused.startsWith(QLatin1String("error:"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QLatin1String("right"), Qt::CaseInsensitive)) << refused.toStdString();
    clerkScripts.JSContextDestroy();
}

TEST_F(ScriptE2E, TheClerksSelectHidesASecretItsAccessListDoesNotName) {
    const TRef<TClientSession> root = Root();
    const std::unique_ptr<TSession> model = Model(root.get(), QStringLiteral("root"));
    TDataClass* secret = model->GetDataClasses()->ClassByName(QStringLiteral("SECRET"));
    ASSERT_NE(secret, nullptr);
    TRef<TDataRecords> secrets(new TDataRecords(model.get(), secret));
    secrets->Open();
    TUser* clerk = model->GetUsers()->GetByName(SClerk);
    ASSERT_NE(clerk, nullptr);
    for (const char* name : {"Vault", "Hidden"}) {
        auto* record = static_cast<TDataRecord*>(secrets->Add());
        record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        record->Save();
        // Only the vault's access list names the clerk.
        if (QLatin1String(name) == QLatin1String("Vault")) {
            ASSERT_NE(record->Security(), nullptr);
            record->Security()->GrantRights(clerk, TRights(RightDelete), TRights());
        }
    }
    GrantTheClassesToTheClerk(*root, model.get());

    const TRef<TClientSession> clerkServer = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerkServer.get(), QStringLiteral("clerk"));
    TDataClass* clerkSecret = clerkModel->GetDataClasses()->ClassByName(QStringLiteral("SECRET"));
    ASSERT_NE(clerkSecret, nullptr);
    TSessionScripts& scripts = Start(clerkModel.get(), {QStringLiteral("secret")});
    const int32_t name = Index(clerkSecret, "NAME");
    EXPECT_EQ(Eval(scripts, QStringLiteral("const s = secret.dataClass.select(); s.length + ' ' + s[0].__getV(%1)")
                               .arg(name)),
              QStringLiteral("1 Vault"));
    scripts.JSContextDestroy();
}

} // namespace
