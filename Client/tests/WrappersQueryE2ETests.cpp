// The data-access wrappers on the main road, through the real server program: root's script finds
// a CONTACT by a condition, joins it with its COUNTRY and updates it, and another session reads the
// new value; the clerk's SQL is refused by the client and by the server.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/tests/WrappersQueryTestSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QTemporaryDir>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

class WrappersE2E : public ClientTests::TClientE2ETest {};

int32_t Index(TDataClass* AClass, const char* AName) {
    return AClass->GetNormalizedFields()->IndexOfName(QLatin1String(AName));
}

QString AmountOf(TClientSession& ASession, IDataClass* AClass, const QString& AName) {
    const TDataArray tables = ASession.RecordsRead(nullptr, AClass, nullptr, false, nullptr, nullptr, 0, false);
    for (int32_t r = 0; !tables.empty() && r < tables[0]->GetRecordsCount(); ++r)
        if (V2Str(tables[0]->GetValueByName(r, QStringLiteral("NAME"))) == AName)
            return V2Str(tables[0]->GetValueByName(r, QStringLiteral("AMOUNT")));
    return QStringLiteral("(none)");
}

TEST_F(WrappersE2E, ContactWhereAndUpdateSeenByAnotherSessionAndTheClerksSQLRefused) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    TSession model(root.get());
    UseLogin(model, folder);
    TDataClass* contact = model.GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    TDataClass* country = model.GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(country, nullptr);
    {
        TRef<TDataRecords> set(new TDataRecords(&model, contact));
        set->Open();
        auto* ann = static_cast<TDataRecord*>(set->Add());
        ann->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
        ann->SetValueByName(QStringLiteral("AMOUNT"), TVariant(int32_t(1)));
        ann->SetValueByName(QStringLiteral("COUNTRY"), QStringLiteral("AT"));
        ann->Save();
        auto* bob = static_cast<TDataRecord*>(set->Add());
        bob->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Bob"));
        bob->SetValueByName(QStringLiteral("AMOUNT"), TVariant(int32_t(2)));
        bob->Save();
    }

    WrappersTests::TWrapperEngine scripts;
    // The modules in import order: the classes' base first.
    TDataClass* base = model.GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
    ASSERT_NE(base, nullptr);
    scripts.Start(&model, folder.path(), {base, country, contact});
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
    EXPECT_EQ(scripts.Failure(QStringLiteral("globalThis.found = C.where(name, WhereOperator.Equal, 'Ann').select()")),
              QString());
    EXPECT_EQ(scripts.Eval(QStringLiteral("found.constructor.name + ' ' + found.count() + ' ' + found.get(0).__getV(%1)")
                               .arg(Index(contact, "AMOUNT"))),
              QStringLiteral("contacts 1 1"));
    // Two classes in one select: a temporary class of the result's columns.
    EXPECT_EQ(scripts.Failure(QStringLiteral("globalThis.both = C.where(name, WhereOperator.Equal, 'Ann')"
                                             ".and.whereExists(K.where(kname, WhereOperator.Equal, 'Austria')).select(name)")),
              QString());
    // A join with a class that has a base class: each of its tables is joined on the key.
    EXPECT_EQ(scripts.Failure(QStringLiteral("globalThis.joined = C.__join(K).on(cc, kid)"
                                             ".where(name, WhereOperator.Equal, 'Ann').select(amount, kname)")),
              QString());
    EXPECT_EQ(scripts.Eval(QStringLiteral("joined.count() + ' ' + joined.get(0).__getV(1)")),
              QStringLiteral("1 Austria"));
    // Bob has no country: the inner join drops him, the left join keeps him.
    const QString bob = QStringLiteral("String(C.%1(K).on(cc, kid).where(name, WhereOperator.Equal, 'Bob')"
                                       ".select(amount, kname).count())");
    EXPECT_EQ(scripts.Eval(bob.arg(QLatin1String("__join"))), QStringLiteral("0"));
    EXPECT_EQ(scripts.Eval(bob.arg(QLatin1String("__joinLeft"))), QStringLiteral("1"));
    // A join on no key of the joined class: its own table leads its tables and takes the condition.
    const QString byName = QStringLiteral("String(C.%1(K).on(name, kname).where(name, WhereOperator.Equal, 'Ann')"
                                          ".select(amount, kname).count())");
    EXPECT_EQ(scripts.Eval(byName.arg(QLatin1String("__join"))), QStringLiteral("0"));
    EXPECT_EQ(scripts.Eval(byName.arg(QLatin1String("__joinLeft"))), QStringLiteral("1"));
    // NAME of both classes: one field each, the second named after its class.
    EXPECT_EQ(scripts.Eval(QStringLiteral("const n = C.__join(K).on(cc, kid).where(name, WhereOperator.Equal, 'Ann')"
                                          ".select(name, kname); n.get(0).nAME + ' ' + n.get(0).cOUNTRY_NAME")),
              QStringLiteral("Ann Austria"));
    EXPECT_EQ(scripts.Failure(QStringLiteral("C.where(name, WhereOperator.Equal, 'Ann').update(amount).values(5)")),
              QString());
    const TRef<TClientSession> other = Root();
    EXPECT_EQ(AmountOf(*other, contact, QStringLiteral("Ann")), QStringLiteral("5"));
    scripts.Stop();

    // The clerk: the client refuses the SQL call, and so does the server when it is asked directly.
    const TRef<TClientSession> clerk = LoggedIn(e2e::SClerk, e2e::SClerkPassword);
    const QString serverRefusal =
        ErrorText([&] { clerk->ExecuteSQL(nullptr, {}, QStringLiteral("select 1 from RDB$DATABASE"), nullptr); });
    EXPECT_TRUE(serverRefusal.contains(QLatin1String("right"))) << serverRefusal.toStdString();
    TSession clerkModel(clerk.get());
    clerkModel.SetLoggedUser(LastLoginAnswer);
    clerkModel.fClassRootDir = folder.filePath(QStringLiteral("ClerkClasses/"));
    clerkModel.fCacheRootDir = folder.filePath(QStringLiteral("ClerkCache/"));
    WrappersTests::TWrapperEngine clerkScripts;
    clerkScripts.Start(&clerkModel, folder.path(), {});
    const QString refused = clerkScripts.Failure(QStringLiteral("executeSQL([], 'select 1 from RDB$DATABASE')"));
    EXPECT_TRUE(refused.startsWith(QLatin1String("You do not have 'Execute SQL/DDL' right granted"))) << refused.toStdString();
    clerkScripts.Stop();
}

} // namespace
