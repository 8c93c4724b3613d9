// Tests of rights and access lists: list operations, the rights each kind of class offers, group
// expansion, allowed, denied and effective rights.
#include "Common/Common.Security.h"

#include "Common/tests/TestDataClasses.h"
#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

QStringList Codes(const TRightInfos& infos) {
    QStringList codes;
    for (int32_t i = 0; i < infos.Count(); ++i)
        codes << infos.Get(i)->GetRight();
    return codes;
}

// The rights of an ordinary class: Full stands for c, w, d, f, m, o.
TRef<TRightInfos> OrdinaryRights() {
    const auto orders = MakeRef<TTestDataClass>(QStringLiteral("ORDERS"), QStringLiteral("Order"));
    auto rights = MakeRef<TRightInfos>();
    rights->Init(orders.get(), nullptr);
    return rights;
}

} // namespace

TEST(Rights, ListOperations) {
    struct TCase {
        const char* left;
        const char* right;
        const char* sum;
        const char* difference;
    } cases[] = {
        {"c,", "w", "c,w", "c"},        {"", "w", "w", ""},
        {"c,w", "w,d", "c,w,d", "c"},   {",c,w,", "c", ",c,w,", "w"},
        {"c,,w", "x", "c,,w,x", "c,w"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ((TRights(c.left) + TRights(c.right)).ToString(), QString::fromUtf8(c.sum)) << c.left;
        EXPECT_EQ((TRights(c.left) - TRights(c.right)).ToString(), QString::fromUtf8(c.difference)) << c.left;
    }
    EXPECT_EQ((TRights("c,") + QStringLiteral("w")).ToString(), QStringLiteral("c,w"));
    EXPECT_EQ((TRights() + QString()).ToString(), QString());
    EXPECT_FALSE(TRights("fw,fa").Have(QStringLiteral("f")));
    EXPECT_TRUE(TRights(",fw,fa,").Have(QStringLiteral("fw")));
    EXPECT_TRUE(TRights("c,w").CheckAny({QStringLiteral("x"), QStringLiteral("w")}));
    EXPECT_EQ(TRights(",c,,w,").ToArray(), (QStringList{"c", "", "w"}));
    EXPECT_TRUE(TRights().ToArray().isEmpty());
    EXPECT_TRUE(TRights("c,w") == TRights("w,c"));
    EXPECT_FALSE(TRights("c,w") == TRights("c"));
    EXPECT_EQ(TRights("c,w,d").Intersect(TRights("d,c")).ToString(), QStringLiteral("c,d"));
    EXPECT_EQ(TRights::FromArray({QStringLiteral("c"), QStringLiteral("w"), QStringLiteral("c")}).ToString(),
              QStringLiteral("c,w"));
    EXPECT_TRUE(TRights::IsRightsGroup(QStringLiteral("Full")));
    EXPECT_FALSE(TRights::IsRightsGroup(QStringLiteral("fw")));
    EXPECT_EQ(TRights::Full.ToString(), QStringLiteral("Full"));
    EXPECT_TRUE(TRights::None.IsClear());
}

TEST(Rights, InitOffersTheRightsOfEachKindOfClass) {
    struct TCase {
        const char* name;
        bool document;
        QStringList codes;
    } cases[] = {
        {"ORDERS", false, {"Full", "c", "w", "d", "f", "m", "o"}},
        {"ORDERS", true, {"Full", "c", "w", "d", "f", "m", "o", "fw", "fa", "fc", "fd", "fe", "fi", "fp"}},
        {"SYS$APP", true, {"Full", "c", "w", "d", "x", "m", "o"}},
        {"SYS$GRANTEE", false, {"Full", "c", "w", "d", "sql", "ai", "spl", "m", "o", "s", "p"}},
        {"SYS$GRANTEE",
         true,
         {"Full", "c", "w", "d", "sql", "ai", "spl", "m", "o", "s", "p", "fw", "fa", "fc", "fd", "fe", "fi",
          "fp"}},
    };
    for (const TCase& c : cases) {
        const auto dataClass = MakeRef<TTestDataClass>(QString::fromUtf8(c.name), QStringLiteral("Thing"));
        dataClass->Document = c.document;
        TRightInfos rights;
        rights.Init(dataClass.get(), nullptr);
        EXPECT_EQ(Codes(rights), c.codes) << c.name << c.document;
        EXPECT_EQ(rights.MaximumRights().ToArray(), c.codes.mid(1));
    }
    const auto orders = MakeRef<TTestDataClass>(QStringLiteral("ORDERS"), QStringLiteral("Order"));
    orders->Definition().RightsAdditional()->Add(QStringLiteral("Approve"), QStringLiteral("ap"));
    orders->Definition().RightsAdditional()->Add(QStringLiteral("Editors"), QStringLiteral("Editors"),
                                                 TRights("c,w"));
    TRightInfos rights;
    rights.Init(orders.get(), orders->Definition().RightsAdditional());
    EXPECT_EQ(rights.Get(0)->GetLabel(), QStringLiteral("Full rights"));
    EXPECT_EQ(rights.Get(1)->GetLabel(), QStringLiteral("Create Order"));
    EXPECT_EQ(rights.Get(4)->GetLabel(), QStringLiteral("Finalize Order"));
    EXPECT_EQ(Codes(rights).mid(7), (QStringList{"ap", "Editors"}));
    EXPECT_EQ(rights.MaximumRights().ToString(), QStringLiteral("c,w,d,f,m,o,ap"));
    EXPECT_EQ(rights.GetEffectiveRight(TRights("Editors,x,Unknown")).ToString(),
              QStringLiteral("c,w,x,Unknown"));

    TRightInfos wrong;
    wrong.Add(QStringLiteral("Create"), QStringLiteral("c"));
    EXPECT_EQ(ErrorOf([&] { wrong.MaximumRights(); }),
              QStringLiteral("Full right group must be first in AvailableRights list."));
}

TEST(Rights, RightsListTravelsAsItsEntries) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    TClassDefinition d;
    d.SetName(QStringLiteral("ORDERS"));
    d.Rights()->Assign(rights.get());
    const QString xml = d.ToString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<rights>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<right0>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Effective>c,w,d,f,m,o</Effective>")));
    TClassDefinition back;
    back.FromString(xml);
    EXPECT_EQ(Codes(*back.Rights()), Codes(*rights));
    EXPECT_EQ(back.Rights()->Get(2)->GetLabel(), QStringLiteral("Change Order"));
}

TEST(Rights, GroupsThatHoldThemselvesExpandOnce) {
    TRightInfos rights;
    rights.Add(QStringLiteral("Full rights"), QStringLiteral("Full"), TRights("c,Full,Editors"));
    rights.Add(QStringLiteral("Editors"), QStringLiteral("Editors"), TRights("w,Readers"));
    rights.Add(QStringLiteral("Readers"), QStringLiteral("Readers"), TRights("r,Editors"));
    EXPECT_EQ(rights.GetEffectiveRight(TRights("Full")).ToString(), QStringLiteral("c,w,r"));
    EXPECT_EQ(rights.GetEffectiveRight(TRights("Readers,d")).ToString(), QStringLiteral("r,w,d"));
}

TEST(Security, AllowedDeniedAndEffectiveRights) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"), QStringList{QStringLiteral("Users")});
    TTestSecurity security("Users:c,w,-d;Smith:d", rights.get(), smith.get());
    EXPECT_EQ(security.EffectiveAllowedRights(smith.get()).ToString(), QStringLiteral("c,w,d"));
    EXPECT_EQ(security.EffectiveDeniedRights(smith.get()).ToString(), QStringLiteral("d"));
    EXPECT_EQ(security.EffectiveRights().ToString(), QStringLiteral("c,w"));
    EXPECT_TRUE(security.CheckRight(QStringLiteral("w")));
    EXPECT_FALSE(security.CheckRight(QStringLiteral("d")));
    EXPECT_TRUE(security.CheckAnyRight({QStringLiteral("d"), QStringLiteral("c")}));
    EXPECT_EQ(security.AllowedRights(smith.get()).ToString(), QStringLiteral("d"));
    EXPECT_EQ(security.InheritedAllowedRights(smith.get()).ToString(), QStringLiteral("c,w"));
    EXPECT_EQ(security.InheritedDeniedRights(smith.get()).ToString(), QStringLiteral("d"));
    EXPECT_EQ(security.GranteesInACL(), (QStringList{"Users", "Smith"}));
    EXPECT_EQ(security.ACE(QStringLiteral("Users")).Deny.ToString(), QStringLiteral("d"));
    EXPECT_EQ(security.ACE(QStringLiteral("Nobody")).Grantee, QString());

    // The file rights are codes of their own: fc is not c, fw not w, fd not d, fp not p.
    const auto jones = MakeRef<TTestGrantee>(QStringLiteral("Jones"));
    TTestSecurity files("Jones:fc,fw,fd,fp", rights.get(), jones.get());
    for (const char* code : {"c", "w", "d", "p"})
        EXPECT_FALSE(files.CheckRight(QString::fromLatin1(code))) << code;
    EXPECT_TRUE(files.CheckRight(QStringLiteral("fw")));
}

TEST(Security, EntriesAsWritten) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"));
    struct TCase {
        const char* acl;
        const char* allowed;
        const char* denied;
    } cases[] = {
        {"Smith:+c,-w", "c", "w"}, {"Smith:,c,w,", "c,w", ""},
        {"Smith", "", ""},         {"Smith:c;", "c", ""},
        {"Smith:c,,w", "c,w", ""}, {"Smith:Full", "c,w,d,f,m,o", ""},
        {"Smith:c:w", "c", ""},    {"", "", ""},
    };
    for (const TCase& c : cases) {
        TTestSecurity security(c.acl, rights.get(), smith.get());
        EXPECT_EQ(security.EffectiveAllowedRights(smith.get()).ToString(), QString::fromUtf8(c.allowed))
            << c.acl;
        EXPECT_EQ(security.EffectiveDeniedRights(smith.get()).ToString(), QString::fromUtf8(c.denied))
            << c.acl;
    }
    TTestSecurity trailing("Smith:c;", rights.get(), smith.get());
    EXPECT_EQ(trailing.Entries().size(), 2u);
    EXPECT_EQ(trailing.Entries()[1].Grantee, QString());
}

TEST(Security, AdminAndRootEntriesGrantFull) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto admin = MakeRef<TTestGrantee>(QStringLiteral("admin"));
    TTestSecurity lower("admin:c", rights.get(), admin.get());
    EXPECT_EQ(lower.ACE(QStringLiteral("admin")).Allow.ToString(), QStringLiteral("Full"));
    EXPECT_EQ(lower.EffectiveRights().ToString(), QStringLiteral("c,w,d,f,m,o"));

    const auto upper = MakeRef<TTestGrantee>(QStringLiteral("Admin"));
    TTestSecurity only("Admin:c", rights.get(), upper.get());
    EXPECT_EQ(only.EffectiveRights().ToString(), QStringLiteral("c"));

    const auto root = MakeRef<TTestGrantee>(QString::fromLatin1(RootUserName));
    TTestSecurity rootEntry(QByteArray(RootUserName) + ":-d", rights.get(), root.get());
    EXPECT_EQ(rootEntry.EffectiveRights().ToString(), QStringLiteral("c,w,d,f,m,o"));

    // An administrator passes every check, also for codes the class does not offer.
    const auto boss = MakeRef<TTestGrantee>(QStringLiteral("Boss"), QStringList(), true);
    TTestSecurity none("", rights.get(), boss.get());
    EXPECT_TRUE(none.CheckRight(QStringLiteral("zz")));
    EXPECT_TRUE(none.CheckAnyRight({QStringLiteral("zz")}));
    EXPECT_EQ(none.EffectiveRights().ToString(), QStringLiteral("c,w,d,f,m,o"));
}

TEST(Security, AnAdministratorSeesTheRightsOfTheGranteeAskedAbout) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto boss = MakeRef<TTestGrantee>(QStringLiteral("Boss"), QStringList(), true);
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"));
    TTestSecurity security("Smith:c,-w", rights.get(), boss.get());
    EXPECT_EQ(security.EffectiveAllowedRights(smith.get()).ToString(), QStringLiteral("c"));
    EXPECT_EQ(security.EffectiveDeniedRights(smith.get()).ToString(), QStringLiteral("w"));
    EXPECT_EQ(security.EffectiveRights(smith.get()).ToString(), QStringLiteral("c"));
    EXPECT_EQ(security.EffectiveRights(boss.get()).ToString(), QStringLiteral("c,w,d,f,m,o"));
}

TEST(Security, ADenialOnTheClassRemovesTheRecordsGrant) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"), QStringList{QStringLiteral("Users")});
    TTestSecurity classSecurity("Users:c,-w", rights.get(), smith.get());
    TTestSecurity record("Smith:w,d", rights.get(), smith.get(), &classSecurity);
    EXPECT_EQ(record.EffectiveAllowedRights(smith.get()).ToString(), QStringLiteral("c,w,d"));
    EXPECT_EQ(record.EffectiveRights().ToString(), QStringLiteral("c,d"));
}

TEST(Security, ReloadingTakesEffectAtOnce) {
    const TRef<TRightInfos> rights = OrdinaryRights();
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"));
    TTestSecurity security("Smith:Full", rights.get(), smith.get());
    EXPECT_TRUE(security.CheckRight(QStringLiteral("d")));
    // The entry loses its codes: it must not keep the rights it granted before.
    security.Text = "Smith";
    security.Load();
    EXPECT_FALSE(security.CheckRight(QStringLiteral("d")));
    EXPECT_EQ(security.ACE(QStringLiteral("Smith")).Grantee, QString());
    security.Text = "Smith:c";
    security.Load();
    EXPECT_EQ(security.EffectiveRights().ToString(), QStringLiteral("c"));
}

TEST(Security, CondenseRightsAndEntryHelpers) {
    TRightInfos rights;
    rights.Add(QStringLiteral("Full rights"), QStringLiteral("Full"), TRights("c,w,d"));
    rights.Add(QStringLiteral("File Change"), QStringLiteral("fw"));
    const auto smith = MakeRef<TTestGrantee>(QStringLiteral("Smith"));
    TTestSecurity security("", &rights, smith.get());
    EXPECT_EQ(security.CondenseRights(TRights("Full,c,fw")).ToString(), QStringLiteral("Full,fw"));
    EXPECT_EQ(security.CondenseRights(TRights("c,w")).ToString(), QStringLiteral("c,w"));

    TAcl entries;
    EXPECT_EQ(TAclUtils::AceFind(entries, QStringLiteral("Smith")), nullptr);
    TAclUtils::AceAdd(entries, QStringLiteral("Smith"))->Allow = TRights("c");
    ASSERT_NE(TAclUtils::AceFind(entries, QStringLiteral("Smith")), nullptr);
    EXPECT_EQ(TAclUtils::AceFind(entries, QStringLiteral("Smith"))->Allow.ToString(), QStringLiteral("c"));
    EXPECT_EQ(TAclUtils::AceFind(entries, QStringLiteral("smith")), nullptr);
}
