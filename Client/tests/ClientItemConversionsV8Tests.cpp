// The item conversions on the real script engine: plain objects made by scripts, read through the
// binding the engine installs, with texts, numbers and field objects (a published host class that
// gives what the script field class gives) as their "field".
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/model/Client.ItemConversions.h"

#include "Common/Common.Classes.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    // Gives 2, for a and b; a weak pointer does not add to the count. The number is not used:
    // returning it gives the constant a value, and initialising the constant runs the copies.
    return w.use_count();
}();

// A field object as the script field class will be: names of its class, of itself, of its alias,
// its parent along a lookup path, the root class and its SQL name.
class TTestScriptField : public Tv8Object, public IScriptFieldInfo {
    // Q_GADGET in a source file needs the moc output, which is why the .moc file is included at
    // the end.
    Q_GADGET
    QV_OBJECT(TTestScriptField)
public:
    // Set directly by the tests. A text left unset is empty, which for Alias and RootDataClass
    // means that the field has none.
    QString DataClass, Name, Alias, RootDataClass, SqlAliasOrName;
    // Holds a reference, so a field keeps its lookup path alive while ScriptParentField() hands
    // out a plain pointer. Null for a field that is not reached through a lookup.
    TRef<TTestScriptField> Parent;
    QString ScriptFieldDataClassName() override { return DataClass; }
    QString ScriptFieldName() override { return Name; }
    QString ScriptFieldAlias() override { return Alias; }
    IScriptFieldInfo* ScriptParentField() override { return Parent.get(); }
    QString ScriptRootDataClassName() override { return RootDataClass; }
    QString ScriptSqlAliasOrName() override { return SqlAliasOrName; }
};

// Gives each test its own engine and context. Tests make an object through Value() or WithField(),
// which run script text in fContext, and pass the resulting TVariant to the item helpers.
class ItemConversionsV8Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal check: without a usable folder the engine is not built. GoogleTest still runs
        // TearDown() then, so that method tests its pointers first.
        ASSERT_TRUE(fRootDir.isValid());
        fEngine = std::make_unique<Tv8Engine>(nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, &fSession);
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        // The field class is added before ExportClasses() and the context is made after it.
        // Field() later makes its objects through that context.
        fEngine->AddClass<TTestScriptField>(QStringLiteral("TestField"))
            ->New([](Tv8Context*, const QString&, V8Persistent) { return new TTestScriptField(); });
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        // Has to follow NewContext(), since the session is given the very context in which the
        // scripts run.
        fSession._js_context = fContext;
    }
    void TearDown() override {
        // The field objects' twins go before the engine does.
        if (fContext) ScriptBinding()->Eval(fContext, QStringLiteral("items.js"), QStringLiteral("delete globalThis.aField; gc();"), {}, {});
        if (fEngine) {
            // Order matters here: the contexts are released first, then the product double, and
            // the engine is destroyed last.
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
    }
    // The value as the model receives it from a script.
    TVariant Value(const QString& ACode) {
        return ScriptBinding()->Eval(fContext, QStringLiteral("items.js"), ACode, {}, {});
    }
    // A plain object made by a script from the members given in script text and "field", the field
    // object.
    TVariant WithField(TTestScriptField* AField, const QString& AMore = QString()) {
        // The field object gets into the script as the global aField. Each call overwrites it, and
        // TearDown() deletes it so that it does not hold the last field object.
        fContext->Eval<TRef<Tv8JsObject>>(QStringLiteral("items.js"), QStringLiteral("globalThis"))
            ->Set<Tv8Object*>(QStringLiteral("aField"), AField);
        // With no further members the text becomes "({field: aField, })", which is valid because
        // JavaScript allows a comma after the last member.
        return Value(QStringLiteral("({field: aField, %1})").arg(AMore));
    }
    // Makes a field without lookup or alias: its SQL name equals its own name until a test sets
    // another, as "C1" is set for the lookup field.
    TRef<TTestScriptField> Field(const QString& AClass, const QString& AName) {
        TRef<TTestScriptField> field = fContext->New<TTestScriptField>();
        field->DataClass = AClass;
        field->Name = AName;
        field->SqlAliasOrName = AName;
        return field;
    }

    // The folder, session and product double are declared before the engine and so outlive it; the
    // engine holds a pointer to the session.
    QTemporaryDir fRootDir;
    TSessionBase fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

TEST_F(ItemConversionsV8Test, PlainObjectsWithATextFieldTakeTheirMembersOrTheDefaults) {
    TRef<TSortingItem> sorting;
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(Value(QStringLiteral("({field: 'x'})")), sorting));
    EXPECT_EQ(sorting->GetField(), QStringLiteral("x"));
    EXPECT_EQ(sorting->GetDataClass(), QString());
    EXPECT_EQ(sorting->GetSort(), QStringLiteral("asc"));
    // The same variable is used again, so a success must replace the item left by the previous
    // call.
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(Value(QStringLiteral("({field: 'x', sorting: 'desc'})")), sorting));
    EXPECT_EQ(sorting->GetSort(), QStringLiteral("desc"));
    // A member of the wrong type does not spoil the item: the object is still accepted and the
    // direction falls back to "asc".
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(Value(QStringLiteral("({field: 'x', sorting: 1})")), sorting));
    EXPECT_EQ(sorting->GetSort(), QStringLiteral("asc")) << "only a text is a direction";

    TRef<TGroupingItem> grouping;
    ASSERT_TRUE(TGroupingItemHelper::IsGroupingItem(Value(QStringLiteral("({field: 'CITY'})")), grouping));
    EXPECT_EQ(grouping->GetFieldName(), QStringLiteral("CITY"));

    TRef<TSummaryItem> summary;
    // With a field alone the summary is a "sum" in the "footer" with an empty format; the object
    // after it sets all three to something else.
    ASSERT_TRUE(TSummaryItemHelper::IsSummaryItem(Value(QStringLiteral("({field: 'AMOUNT'})")), summary));
    EXPECT_EQ(summary->GetField(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(summary->GetKind(), QStringLiteral("sum"));
    EXPECT_EQ(summary->GetPosition(), QStringLiteral("footer"));
    EXPECT_EQ(summary->GetFormat(), QString());
    ASSERT_TRUE(TSummaryItemHelper::IsSummaryItem(
        Value(QStringLiteral("({field: 'AMOUNT', kind: 'max', position: 'group', format: '0.00'})")), summary));
    EXPECT_EQ(summary->GetKind(), QStringLiteral("max"));
    EXPECT_EQ(summary->GetPosition(), QStringLiteral("group"));
    EXPECT_EQ(summary->GetFormat(), QStringLiteral("0.00"));
}

TEST_F(ItemConversionsV8Test, ValuesWithoutAUsableFieldDescribeNoItem) {
    // The first six are plain objects whose field is missing, empty or of a wrong type; the others
    // are no plain objects. "{field: ['x']}" shows that the field is not turned into text, as
    // JavaScript would make 'x' of that array. Arrays and functions are objects to JavaScript but
    // are refused here.
    for (const char* code : {"({})", "({field: 5})", "({field: null})", "({field: ''})", "({field: {}})",
                             "({field: ['x']})", "5", "'x'", "['x']", "(() => 1)", "undefined", "null"}) {
        // The variables start with an item in them, so the last check shows that a refusal empties
        // them and does not just leave them alone.
        TRef<TSortingItem> sorting(new TSortingItem());
        TRef<TGroupingItem> grouping(new TGroupingItem());
        TRef<TSummaryItem> summary(new TSummaryItem());
        const TVariant value = Value(QString::fromLatin1(code));
        EXPECT_FALSE(TSortingItemHelper::IsSortingItem(value, sorting)) << code;
        EXPECT_FALSE(TGroupingItemHelper::IsGroupingItem(value, grouping)) << code;
        EXPECT_FALSE(TSummaryItemHelper::IsSummaryItem(value, summary)) << code;
        EXPECT_FALSE(sorting || grouping || summary) << code << ": no item";
    }
}

TEST_F(ItemConversionsV8Test, AFieldObjectGivesItsClassAndNameAlongALookupPathAndItsAliasFirst) {
    // ORDERS.AMOUNT itself.
    const TRef<TTestScriptField> amount = Field(QStringLiteral("ORDERS"), QStringLiteral("AMOUNT"));
    // CUSTOMER.CITY reached from ORDERS through the lookup field CUSTOMER (SQL name "C1").
    const TRef<TTestScriptField> lookup = Field(QStringLiteral("ORDERS"), QStringLiteral("CUSTOMER"));
    // Differs from the field's own name, so the expected "C1_CITY" proves that the path uses the
    // SQL name; the plain name would give "CUSTOMER_CITY".
    lookup->SqlAliasOrName = QStringLiteral("C1");
    const TRef<TTestScriptField> city = Field(QStringLiteral("CUSTOMER"), QStringLiteral("CITY"));
    city->Parent = lookup;
    // The field belongs to CUSTOMER, but the item must name ORDERS, the class where the path
    // starts.
    city->RootDataClass = QStringLiteral("ORDERS");
    const TRef<TTestScriptField> aliased = Field(QStringLiteral("CUSTOMER"), QStringLiteral("NAME"));
    aliased->Parent = lookup;
    aliased->RootDataClass = QStringLiteral("ORDERS");
    // This field has the same lookup parent as city, so it shows that an alias wins over the name
    // built from the path.
    aliased->Alias = QStringLiteral("customerName");

    struct Case {
        // A plain pointer is enough, as the references above live until the end of the test.
        TTestScriptField* field;
        const char* dataClass;
        const char* name;
    };
    // amount has no parent and no root class, so its own ORDERS and AMOUNT are taken. city gives
    // its parent's "C1", an underscore and "CITY", under the root class ORDERS. aliased gives its
    // alias without any prefix.
    for (const Case& c : {Case{amount.get(), "ORDERS", "AMOUNT"}, Case{city.get(), "ORDERS", "C1_CITY"},
                          Case{aliased.get(), "ORDERS", "customerName"}}) {
        TRef<TSortingItem> sorting;
        ASSERT_TRUE(TSortingItemHelper::IsSortingItem(WithField(c.field, QStringLiteral("sorting: 'desc'")), sorting))
            << c.name;
        EXPECT_EQ(sorting->GetDataClass(), QLatin1String(c.dataClass)) << c.name;
        EXPECT_EQ(sorting->GetField(), QLatin1String(c.name));
        EXPECT_EQ(sorting->GetSort(), QStringLiteral("desc"));
        TRef<TGroupingItem> grouping;
        // WithField() without more members leaves just the field, so the grouping and summary
        // items are read from an object that has nothing else to offer.
        ASSERT_TRUE(TGroupingItemHelper::IsGroupingItem(WithField(c.field), grouping)) << c.name;
        EXPECT_EQ(grouping->GetDataClass(), QLatin1String(c.dataClass));
        EXPECT_EQ(grouping->GetFieldName(), QLatin1String(c.name));
        TRef<TSummaryItem> summary;
        ASSERT_TRUE(TSummaryItemHelper::IsSummaryItem(WithField(c.field), summary)) << c.name;
        EXPECT_EQ(summary->GetDataClass(), QLatin1String(c.dataClass));
        EXPECT_EQ(summary->GetField(), QLatin1String(c.name));
        EXPECT_EQ(summary->GetKind(), QStringLiteral("sum"));
    }
    // The host items themselves, as scripts hand them back.
    const TRef<TSortingItem> host(new TSortingItem());
    TRef<TSortingItem> same;
    ASSERT_TRUE(TSortingItemHelper::IsSortingItem(TVariant(static_cast<ISortingItem*>(host.get())), same));
    EXPECT_EQ(same.get(), host.get());
}

} // namespace

#include "ClientItemConversionsV8Tests.moc"
