// The script API's query, administration and AI classes on the main road, through the real server
// program with the fake AI driver in its drivers folder: root's script selects CONTACT by a
// condition, an order and a limit, joins COUNTRY, updates and deletes by a condition (a second
// session sees the changes), draws a new generator's values and asks the AI; the clerk's ask is
// refused by the server.
#include "ClientE2ESupport.h"
#include "ScriptTestSupport.h"

#include "Client.DataClass.h"
#include "Client.DataRecords.h"
#include "Client.Grantees.h"
#include "Client.Security.h"
#include "Client.Session.h"

#include "Common.Security.h"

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
        if (!QFileInfo::exists(driver)) ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_FAKE_AI_DRIVER), driver));
        Server = std::make_unique<TServerProcess>(SetUpKind);
        if (HasFatalFailure()) return;
        QFile config(Server->ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("\nAIDriver=quorvane.fakeai\nAIApiKey=e2e-script-key\n");
        config.close();
        Server->Start();
    }

    // A model session of the logged-in user over its own folders.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(LastLoginAnswer);
        model->fClassRootDir = fFolder.filePath(AName + QStringLiteral("/Classes/"));
        model->fCacheRootDir = fFolder.filePath(AName + QStringLiteral("/Cache/"));
        return model;
    }
    // The engine over the model with the classes' modules, their base first.
    void Start(WrappersTests::TWrapperEngine& AScripts, TSession* AModel, const std::vector<TDataClass*>& AClasses) {
        AScripts.Start(AModel, fFolder.path(), AClasses, [](TScriptExport& AExport) {
            ExportAdministrationClasses(AExport);
            ExportAIClass(AExport);
        });
    }
    static QString Settled(WrappersTests::TWrapperEngine& AScripts, const QString& ACall) {
        AScripts.Eval(QStringLiteral("globalThis.outcome = ''; %1.then(t => outcome = 'ok:' + t, "
                                     "e => outcome = 'error:' + e.message); ''")
                          .arg(ACall));
        QElapsedTimer timer;
        timer.start();
        QString value;
        while ((value = AScripts.Eval(QStringLiteral("outcome"))).isEmpty() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            TMainThread::CheckSynchronize(10);
            AScripts.context->ProcessMessages(true);
        }
        return value;
    }

    QTemporaryDir fFolder;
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
    TDataClass* base = model->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
    ASSERT_TRUE(contact && country && base);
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

    WrappersTests::TWrapperEngine scripts;
    Start(scripts, model.get(), {base, country, contact});
    scripts.Eval(QStringLiteral("globalThis.C = contact.dataClass; globalThis.K = country.dataClass;"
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
    EXPECT_EQ(scripts.Eval(QStringLiteral("const s = C.where(name, WhereOperator.Like, 'A%')"
                                          ".orderBy(amount, 'desc').limit(2).select();"
                                          "[s.count(), s.get(0).__getV(%1), s.get(1).__getV(%1)].join(',')")
                               .arg(Index(contact, "NAME"))),
              QStringLiteral("2,Abe,Amy"));
    // A lookup join: the country's name beside the amount.
    EXPECT_EQ(scripts.Eval(QStringLiteral("const j = C.__join(K).on(cc, kid).where(name, WhereOperator.Equal, 'Ann')"
                                          ".select(amount, kname); j.count() + ' ' + j.get(0).__getV(1)")),
              QStringLiteral("1 Austria"));
    // Update with values, and delete with a condition: a second session sees both.
    EXPECT_EQ(scripts.Failure(QStringLiteral("C.where(name, WhereOperator.Equal, 'Ann').update(amount).values(5)")),
              QString());
    EXPECT_EQ(scripts.Failure(QStringLiteral("C.where(name, WhereOperator.Equal, 'Bob').delete()")), QString());
    EXPECT_EQ(scripts.Failure(QStringLiteral("C.query().delete()")),
              QStringLiteral("Delete() is not allowed on queries without condition or limit!"));
    const TRef<TClientSession> other = Root();
    EXPECT_EQ(Contacts(*other, contact), QStringLiteral("Abe=7,Amy=4,Ann=5"));

    // A new generator saved by the script draws values that rise by its increment.
    EXPECT_EQ(scripts.Failure(QStringLiteral("const g = Management.generators.add(); g.name = 'E2E_NUMBERS';"
                                             "g.startWith = 10; g.incrementBy = 5; g.save();"
                                             "globalThis.drawn = [g.nextValue(), g.nextValue()]")),
              QString());
    EXPECT_EQ(scripts.Eval(QStringLiteral("String(Number(drawn[1]) - Number(drawn[0]))")), QStringLiteral("5"));
    EXPECT_EQ(scripts.Eval(QStringLiteral("String(Management.storages.length > 0)")), QStringLiteral("true"));

    // The AI through the server's fake driver.
    EXPECT_EQ(Settled(scripts, QStringLiteral("_ai.ask('answer:hello from the road', false)")),
              QStringLiteral("ok:hello from the road"));
    scripts.Stop();

    // The clerk holds no "ai": the server refuses the request.
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerk.get(), QStringLiteral("clerk"));
    WrappersTests::TWrapperEngine clerkScripts;
    Start(clerkScripts, clerkModel.get(), {});
    const QString refused = Settled(clerkScripts, QStringLiteral("_ai.ask('answer:x', false)"));
    EXPECT_TRUE(refused.startsWith(QLatin1String("error:"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QLatin1String("right"), Qt::CaseInsensitive)) << refused.toStdString();
    clerkScripts.Stop();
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
    TDataClass* data = model->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
    TDataClass* grantees = model->GetDataClasses()->ClassByName(QStringLiteral("SYS$GRANTEE"));
    ASSERT_TRUE(data && grantees);
    for (TDataClass* cls : {model->GetChickenEggDataClass(), data, grantees, secret})
        root->RightsOnObjectGrant(cls, SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");

    const TRef<TClientSession> clerkServer = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerkServer.get(), QStringLiteral("clerk"));
    TDataClass* clerkSecret = clerkModel->GetDataClasses()->ClassByName(QStringLiteral("SECRET"));
    TDataClass* clerkBase = clerkModel->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
    ASSERT_TRUE(clerkSecret && clerkBase);
    WrappersTests::TWrapperEngine scripts;
    Start(scripts, clerkModel.get(), {clerkBase, clerkSecret});
    const int32_t name = Index(clerkSecret, "NAME");
    EXPECT_EQ(scripts.Eval(QStringLiteral("const s = secret.dataClass.select(); s.count() + ' ' + s.get(0).__getV(%1)")
                               .arg(name)),
              QStringLiteral("1 Vault"));
    scripts.Stop();
}

} // namespace
