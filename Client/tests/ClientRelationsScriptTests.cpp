// The script members that take over a lookup, on the real script engine: lookupData of the owner's
// script object supplies the pick list of a list lookup (looked up once per relation, called on each
// request with the owner as this and the field name), lookupQuery the query of a search lookup. The
// scripts use doubles of WhereOperator and Quorvane.logInfo, evaluated in the context.
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Client/v8/v8.Members.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.Condition.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace ClientRelationsTests;

struct LookupScriptTest : RelationFixture {
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        RelationFixture::SetUp();
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, session.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        // A class gets its script class with its constructor; scripts here make none of their own.
        const auto none = [](Tv8Context*, const QString& name, V8Persistent) -> TDataRecord* {
            throw Exception(name + QStringLiteral(" objects come from the host"));
        };
        fEngine->AddClass<TDataRecord>(QStringLiteral("DataRecord"))
            ->New(none)
            ->Function<QString>(QStringLiteral("idText"),
                                [](Tv8Context*, TDataRecord* record) { return record->GetIDText(); });
        fEngine->AddClass<TDataRecords>(QStringLiteral("DataRecords"))
            ->New([](Tv8Context*, const QString&, V8Persistent) -> TDataRecords* { return nullptr; });
        // What the query API will offer scripts: where (field, operator, value) and the query back.
        fEngine->AddClass<TQuery>(QStringLiteral("Query"))
            ->New([](Tv8Context*, const QString&, V8Persistent) { return new TQuery(); })
            ->Function<TQuery*, QString, int32_t, QString>(
                QStringLiteral("where"), [](Tv8Context*, TQuery* query, const QString& field,
                                            const int32_t& op, const QString& value) {
                    query->Where(field, TConditionOperator(op), value);
                    return query;
                });
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        session->_js_context = fContext;
        Eval(QStringLiteral("globalThis.WhereOperator = { equal: %1, containing: %2 };"
                            "globalThis.logged = [];"
                            "Quorvane.logInfo = (text) => { logged.push(String(text)); };")
                 .arg(int(coEqual))
                 .arg(int(coContaining)));
    }
    void TearDown() override {
        if (fContext)
            Eval(QStringLiteral("globalThis.owner = globalThis.picks = globalThis.base = undefined; gc();"));
        fOwners = nullptr;
        fPicks = nullptr;
        if (fEngine) {
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        RelationFixture::TearDown();
    }
    template <class T = QString> T Eval(const QString& code) {
        return fContext->Eval<T>(QStringLiteral("test.js"), code);
    }
    void Publish(const QString& AName, Tv8Object* AObject) {
        Eval<TRef<Tv8JsObject>>(QStringLiteral("globalThis"))->Set<Tv8Object*>(AName, AObject);
    }
    // An order of k1 published to the scripts as "owner".
    TDataRecordLookupRelation* Owner(const QString& AID) {
        fOwners = Orders({TVariantArray{AID, QStringLiteral("k1"), int32_t(5)}});
        TDataRecord* owner = fOwners->First<TDataRecord>();
        Publish(QStringLiteral("owner"), owner);
        return owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    }
    QStringList Logged() { return Eval(QStringLiteral("logged.join('|')")).split(u'|', Qt::SkipEmptyParts); }

    QTemporaryDir fRootDir;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    TRef<TDataRecords> fOwners;
    TRef<TDataRecords> fPicks;
};

TEST_F(LookupScriptTest, LookupDataIsLookedUpOnceAndReplacesThePickList) {
    fPicks = Customers({TVariantArray{QStringLiteral("k2"), QStringLiteral("Bob")}});
    Publish(QStringLiteral("picks"), fPicks.get());

    // A relation that looked before the script defined the member keeps its own set.
    TDataRecordLookupRelation* early = Owner(QStringLiteral("o1"));
    TDataRecords* own = early->LookupRecords();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, fPicks.get());
    Eval(QStringLiteral("owner.lookupData = function (field) {"
                        "  Quorvane.logInfo('lookupData ' + field + ' of ' + this.idText());"
                        "  return picks;"
                        "};"));
    EXPECT_EQ(early->LookupRecords(), own) << "looked up once per relation";
    EXPECT_TRUE(Logged().isEmpty());

    // A fresh relation finds it and calls it on every request.
    TDataRecordLookupRelation* late = Owner(QStringLiteral("o2"));
    Eval(QStringLiteral("owner.lookupData = function (field) {"
                        "  Quorvane.logInfo('lookupData ' + field + ' of ' + this.idText());"
                        "  return picks;"
                        "};"));
    EXPECT_EQ(late->LookupRecords(), fPicks.get());
    EXPECT_EQ(late->LookupRecords(), fPicks.get());
    EXPECT_EQ(Logged(), (QStringList{QStringLiteral("lookupData CUSTOMER of o2"),
                                     QStringLiteral("lookupData CUSTOMER of o2")}));
    EXPECT_EQ(late->Records(), fPicks.get()) << "the returned set is the relation's set now";
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("RecordsRead")).isEmpty());
}

TEST_F(LookupScriptTest, LookupQueryGivesTheScriptsQuery) {
    MakeClasses(QStringLiteral("search"), true, QString());
    TRef<TQuery> base(new TQuery());
    Publish(QStringLiteral("base"), base.get());
    TDataRecordLookupRelation* relation = Owner(QStringLiteral("o1"));
    Eval(QStringLiteral("owner.lookupQuery = function (field) {"
                        "  Quorvane.logInfo('lookupQuery ' + field);"
                        "  return base.where('CUSTOMER.NAME', WhereOperator.containing, 'Ann');"
                        "};"));
    TRef<IQuery> query = relation->LookupQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query.get(), static_cast<IQuery*>(base.get()));
    TRef<IWhereReader> where = base->Where();
    ASSERT_EQ(where->Count(), 1);
    EXPECT_EQ(where->ByIndex(0)->Condition(), coContaining) << "WhereOperator reached the query";
    EXPECT_EQ(V2Str(where->ByIndex(0)->Value()), QStringLiteral("Ann"));
    EXPECT_EQ(Logged(), QStringList{QStringLiteral("lookupQuery CUSTOMER")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(server->Calls.isEmpty()) << "the script's query: no transaction acquired";
}

TEST_F(LookupScriptTest, AScriptErrorInLookupQueryReachesTheCaller) {
    MakeClasses(QStringLiteral("search"), true, QString());
    TDataRecordLookupRelation* relation = Owner(QStringLiteral("o1"));
    Eval(QStringLiteral("owner.lookupQuery = function () { throw new Error('no query today'); };"));
    try {
        relation->LookupQuery();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no query today"))) << e.Message().toStdString();
    }
}

} // namespace
