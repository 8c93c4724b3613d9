// Relations of data records over a recording session: the rule a detail or lookup set reads with,
// the names of the related sets, the script problems a rule or a lookup query reports, the query
// parameters of empty rule values, lookup values and their copied fields, the default lookup
// record shared by the sets of a definition, and master/detail sets.
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace ClientRelationsTests;

// The operator name and the first value of each item of a condition, in order.
QStringList Items(ICondition* ACondition) {
    QStringList items;
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        items << QStringLiteral("%1 %2 %3%4")
                     .arg(item->GetFieldName(), ConditionOperatorToSerializationString(item->GetOperator()),
                          item->Value().IsNull() ? QStringLiteral("null") : V2Str(item->Value()),
                          item->GetReference() ? QStringLiteral(" ref") : QString());
    }
    return items;
}

// ---------------------------------------------------------------------------------------------
// Rules and the related sets

TEST_F(RelationFixture, ADetailSetReadsWithTheOwnersCurrentValues) {
    struct Case {
        const char* name;
        TVariant id;
        QString expected;
    };
    const QString equal = ConditionOperatorToSerializationString(coEqual);
    const QString isNull = ConditionOperatorToSerializationString(coIsNull);
    const Case cases[] = {
        {"an ID", QStringLiteral("k1"), QStringLiteral("ORDERS.CUSTOMER %1 k1").arg(equal)},
        {"no ID", TVariant::Null(), QStringLiteral("ORDERS.CUSTOMER %1 null").arg(isNull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->Calls.clear();
        TRef<TDataRecords> masters =
            Customers({TVariantArray{c.id, QStringLiteral("Ann"), QStringLiteral("Graz")}});
        auto* master = masters->First<TDataRecord>();
        TDataRecordDetailRelations* details = master->GetDetailRelations();
        ASSERT_EQ(details->Count(), 1);
        TDataRecordDetailRelation* relation = details->Get(0);
        EXPECT_EQ(relation->Name(), QStringLiteral("ORDERS-CUSTOMER"));
        EXPECT_EQ(details->Get(QStringLiteral("orders-customer")), relation) << "by name, ignoring case";
        EXPECT_EQ(details->GetByDataClassName(QStringLiteral("orders")), relation);
        EXPECT_EQ(Items(relation->Rule()),
                  QStringList{QStringLiteral("ORDERS.CUSTOMER %1 CUSTOMER.ID ref").arg(equal)})
            << "the rule keeps its reference";
        TDataRecords* set = relation->Records();
        EXPECT_TRUE(set->IsOpened());
        EXPECT_EQ(Items(set->Condition()), QStringList{c.expected});
        ASSERT_EQ(Reads().size(), 1);
        EXPECT_EQ(Reads()[0].toStdString(),
                  "RecordsRead tr=- cls=ORDERS storage=- archive=false max=0 security=true");
        EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("ORDERS.CUSTOMER")))
            << server->LastCondition.toStdString();
        EXPECT_EQ(set->Name(), V2Str(c.id) + QStringLiteral("_Detail_ORDERS-CUSTOMER"));
        EXPECT_EQ(set->Label(), QStringLiteral("Orders"));
        EXPECT_TRUE(set->GetIsMasterDependent());
        EXPECT_EQ(set->GetMasterRecord(), master);
    }
}

TEST_F(RelationFixture, ALookupSetIsNamedAfterItsFieldAndReadsItsRuleWithTheOwnersValues) {
    TRef<ICondition> rule(new TCondition());
    rule->Where(QStringLiteral("CUSTOMER.RANK"), coEqual, QStringLiteral("ORDERS.AMOUNT"));
    rule->Get(0)->SetReference(true);
    LookupDefinition()->SetCondition(rule.get());
    TRef<TDataRecords> owners =
        Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(5)}});
    auto* owner = owners->First<TDataRecord>();
    TDataRecords* set = owner->GetLookupData(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(set->Name(), QStringLiteral("o1_Lookup_CUSTOMER"));
    EXPECT_EQ(set->Label(), QStringLiteral("Customer"));
    EXPECT_FALSE(set->GetIsMasterDependent()) << "a lookup set does not depend on its owner";
    EXPECT_EQ(Items(set->Condition()),
              QStringList{
                  QStringLiteral("CUSTOMER.RANK %1 5").arg(ConditionOperatorToSerializationString(coEqual))});
    EXPECT_EQ(Reads().size(), 1);
    TDataRecordLookupRelation* relation = owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    ASSERT_NE(relation, nullptr);
    EXPECT_FALSE(relation->IsRuleModified());
    owner->SetValueByName(QStringLiteral("AMOUNT"), int32_t(5));
    EXPECT_FALSE(relation->IsRuleModified()) << "the same value";
    owner->SetValueByName(QStringLiteral("AMOUNT"), int32_t(6));
    EXPECT_TRUE(relation->IsRuleModified()) << "a referenced owner field now holds another value";
    set->Close();
    set->Open();
    EXPECT_EQ(Items(set->Condition()),
              QStringList{
                  QStringLiteral("CUSTOMER.RANK %1 6").arg(ConditionOperatorToSerializationString(coEqual))})
        << "closing marks the rule for recomputation";
    EXPECT_FALSE(relation->IsRuleModified());
    EXPECT_EQ(owner->GetLookupInfos()->Get(QStringLiteral("AMOUNT")), nullptr) << "not a lookup field";
    EXPECT_EQ(owner->GetLookupInfos()->Get(QStringLiteral("NOPE")), nullptr);
    EXPECT_THROW(owner->GetLookupData(QStringLiteral("AMOUNT")), EAssertionFailed);
}

TEST_F(RelationFixture, AReferenceToAMissingOwnerFieldIsReportedOncePerParameter) {
    TRef<TDataRecords> owners =
        Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(5)}});
    TDataRecordLookupRelation* relation =
        owners->First<TDataRecord>()->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    TRef<ICondition> condition(new TCondition());
    TRef<IConditionItem> item = condition->Add();
    item->SetFieldName(QStringLiteral("CUSTOMER.RANK"));
    item->SetOperator(coIn);
    for (const char* text : {"ORDERS.NOPE", "AMOUNT", "GONE"})
        item->AddParam(QString::fromLatin1(text));
    item->SetReference(true);
    relation->ProcesRule(condition.get());
    EXPECT_EQ(
        errors,
        (QStringList{
            QStringLiteral(
                "2 Lookup Query Condition for CUSTOMER references non-existent field ORDERS.NOPE in ORDERS!"),
            QStringLiteral(
                "2 Lookup Query Condition for CUSTOMER references non-existent field GONE in ORDERS!")}));
    TRef<IParameters> params = item->GetParams();
    ASSERT_EQ(params->Count(), 3);
    EXPECT_EQ(V2Str(params->Get(0)->GetValue()), QStringLiteral("ORDERS.NOPE"))
        << "the parameter keeps its text";
    EXPECT_EQ(params->Get(1)->GetValue().AsInteger(), 5);
    EXPECT_EQ(V2Str(params->Get(2)->GetValue()), QStringLiteral("GONE"));
    EXPECT_FALSE(item->GetReference());
}

TEST_F(RelationFixture, ANewOwnerOpensNothingUntilItIsSaved) {
    TRef<TDataRecords> masters(new TDataRecords(session.get(), customer.get()));
    auto* master = static_cast<TDataRecord*>(masters->Add());
    TDataRecords* set = master->GetDetailRelations()->Get(0)->Records();
    EXPECT_FALSE(set->IsOpened());
    set->Open();
    EXPECT_FALSE(set->IsOpened()) << "the details of a new master read nothing";
    EXPECT_TRUE(Reads().isEmpty());
    master->Save();
    set->Open();
    EXPECT_TRUE(set->IsOpened());
    ASSERT_EQ(Reads().size(), 1);
    EXPECT_EQ(Items(set->Condition()),
              QStringList{QStringLiteral("ORDERS.CUSTOMER %1 %2")
                              .arg(ConditionOperatorToSerializationString(coEqual), master->GetIDText())});
}

TEST_F(RelationFixture, AClassWithoutDetailsHasNoDetailRelations) {
    customer->SetValueQuietly(customer->DataClass()->fidx_Flags, TVariant(int32_t(0)));
    TRef<TDataRecords> masters = Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")}});
    EXPECT_EQ(masters->First<TDataRecord>()->GetDetailRelations()->Count(), 0);
    EXPECT_FALSE(orders->HasDetails());
}

// ---------------------------------------------------------------------------------------------
// Lookup queries

struct LookupQueryFixture : RelationFixture {
    void SetUp() override {
        RelationFixture::SetUp();
        MakeClasses(QStringLiteral("search"), true, QString());
        SetScriptDataClassResolver([this](TSession*, IDataClass* ACls) {
            Resolved << ACls->GetJSName();
            return TRef<IBaseInterface>(static_cast<IDataClass*>(customer.get()));
        });
        owners = Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(5)}});
        owner = owners->First<TDataRecord>();
    }
    TDataRecordLookupRelation* Relation() { return owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER")); }
    static QStringList ParameterNames(IQuery* AQuery) {
        QStringList names;
        TRef<IQueryParameters> params = AQuery->Parameters();
        for (int32_t i = 0; i < params->Count(); ++i)
            names << params->ByIndex(i)->Name();
        return names;
    }
    void TearDown() override {
        owner = nullptr;
        owners = nullptr;
        RelationFixture::TearDown();
    }
    TRef<TDataRecords> owners;
    TDataRecord* owner = nullptr;
    QStringList Resolved;
};

TEST_F(LookupQueryFixture, EmptyRuleValuesBecomeNamedQueryParameters) {
    TRef<ICondition> rule(new TCondition());
    const auto add = [&](const char* AField, TConditionOperator AOperator, int32_t AEmpty) {
        TRef<IConditionItem> item = rule->Add();
        item->SetFieldName(QString::fromLatin1(AField));
        item->SetOperator(AOperator);
        for (int32_t i = 0; i < AEmpty; ++i)
            item->AddParam(TVariant());
    };
    add("CUSTOMER.RANK", coBetween, 2);
    add("CUSTOMER.RANK", coIn, 3);
    add("CUSTOMER.NAME", coEqual, 1);
    add("CUSTOMER.NOPE", coEqual, 1); // not a field of the lookup class: no parameter
    LookupDefinition()->SetCondition(rule.get());
    TRef<IQuery> query = Relation()->LookupQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(ParameterNames(query.get()),
              (QStringList{QStringLiteral("Rank From"), QStringLiteral("Rank To"), QStringLiteral("Rank0"),
                           QStringLiteral("Rank1"), QStringLiteral("Rank2"), QStringLiteral("Name")}));
    auto* made = dynamic_cast<TQuery*>(query.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->_jsFlages, 1);
    EXPECT_EQ(made->_jsDataClass.get(),
              static_cast<IBaseInterface*>(static_cast<IDataClass*>(customer.get())));
    EXPECT_EQ(Resolved, QStringList{QStringLiteral("Customer")});
    EXPECT_TRUE(server->Calls.contains(QStringLiteral("AcquireTransaction")))
        << "the owner has no transaction";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(Relation()->LookupRecords(), nullptr) << "a search lookup has no pick list";
}

TEST_F(LookupQueryFixture, AnEmptyRuleSearchesTheSearchFields) {
    TRef<IQuery> query = Relation()->LookupQuery();
    ASSERT_TRUE(query) << errors.join(u'\n').toStdString();
    EXPECT_EQ(ParameterNames(query.get()), (QStringList{QStringLiteral("Name"), QStringLiteral("Rank")}));
    const QString where = query->ToString();
    EXPECT_TRUE(where.contains(QStringLiteral("NAME"))) << where.toStdString();
    EXPECT_FALSE(where.contains(QStringLiteral("CITY"))) << "CITY is not searched";
}

TEST_F(LookupQueryFixture, ScriptProblemsAreReportedAndGiveNoQuery) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString report;
    };
    const Case cases[] = {
        {"no search field",
         [this] {
             TClassFields* fields = customer->GetNormalizedFields();
             for (int32_t i = 0; i < fields->Count(); ++i)
                 fields->Get(i)->SetVisibilityFlags({});
         },
         QStringLiteral(
             "2 Search lookup field CUSTOMER must have either defined condition or data class CUSTOMER "
             "itself must have at least one field with 'Search' visibility flag.")},
        {"never imported", [] { SetScriptDataClassResolver({}); },
         QStringLiteral(
             "2 Lookup Query cannot be created on a class that was never used. You must call 'import "
             "{Customer} from \"class:Customer\"' at least once!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        errors.clear();
        c.arrange();
        EXPECT_FALSE(Relation()->LookupQuery());
        EXPECT_EQ(errors, QStringList{c.report});
    }
}

// What a real client has: no resolver, the script class made by the scripts' first import.
TEST_F(LookupQueryFixture, WithoutAResolverTheImportedScriptClassMakesTheQuery) {
    SetScriptDataClassResolver({});
    TRef<Tv8Object> imported(new Tv8Object());
    customer->_js_class_instance = imported.get();
    TRef<IQuery> query = Relation()->LookupQuery();
    customer->_js_class_instance = nullptr;
    ASSERT_TRUE(query) << errors.join(u'\n').toStdString();
    auto* made = dynamic_cast<TQuery*>(query.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->_jsDataClass.get(), static_cast<IBaseInterface*>(imported.get()));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(RelationFixture, AListLookupHasNoQuery) {
    TRef<TDataRecords> owners =
        Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(5)}});
    TDataRecordLookupRelation* relation =
        owners->First<TDataRecord>()->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    EXPECT_FALSE(relation->LookupQuery());
    EXPECT_EQ(relation->LookupRecords(), relation->Records()) << "without lookupData the relation's set";
    EXPECT_TRUE(errors.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Lookup values

struct LookupValueFixture : RelationFixture {
    // A customer read from its set, and an order whose lookup holds another customer's values.
    void Arrange(bool AByReference) {
        MakeClasses(QStringLiteral("list"), AByReference, QString());
        customers =
            Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann"), QStringLiteral("Graz")},
                       TVariantArray{QStringLiteral("k2"), QStringLiteral("Bob"), QStringLiteral("Linz")}});
        owners = Loaded(orders.get(),
                        {QStringLiteral("ID"), QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOMER_NAME"),
                         QStringLiteral("CUSTOMER_CITY"), QStringLiteral("AMOUNT")},
                        {TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), QStringLiteral("Old"),
                                       QStringLiteral("Wien"), int32_t(5)}});
        owner = owners->First<TDataRecord>();
        owner->Subscribe(listener.get(), false);
    }
    QStringList Values() const {
        QStringList values;
        for (const char* name : {"CUSTOMER", "CUSTOMER_NAME", "CUSTOMER_CITY"}) {
            const TVariant v = owner->GetValueByName(QLatin1String(name));
            values << (v.IsNull() ? QStringLiteral("null") : V2Str(v));
        }
        return values;
    }
    TDataRecord* Customer(int32_t AIndex) const { return customers->Get<TDataRecord>(AIndex); }
    // Before the sets: a record's destruction is noted in it.
    QStringList journal;
    TRef<ClientDataTests::TJournal> listener =
        MakeRef<ClientDataTests::TJournal>(journal, QStringLiteral("o"));
    TRef<TDataRecords> customers;
    TRef<TDataRecords> owners;
    TDataRecord* owner = nullptr;
    void TearDown() override {
        owners = nullptr;
        customers = nullptr;
        RelationFixture::TearDown();
    }
};

TEST_F(LookupValueFixture, SettingALookupFillsTheFieldAndItsCopiesWithOneNoticePerChange) {
    Arrange(false);
    const int32_t at = owner->IndexOfField(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(at + 1, owner->IndexOfField(QStringLiteral("CUSTOMER_NAME"))) << "copies follow their lookup";
    struct Step {
        const char* name;
        std::function<TDataRecord*()> record;
        QStringList values;
        QStringList notices;
    };
    const Step steps[] = {
        {"another customer",
         [this] { return Customer(1); },
         {QStringLiteral("k2"), QStringLiteral("Bob"), QStringLiteral("Linz")},
         {QStringLiteral("o AfterChange %1 CUSTOMER").arg(at),
          QStringLiteral("o AfterChange %1 CUSTOMER_NAME").arg(at + 1),
          QStringLiteral("o AfterChange %1 CUSTOMER_CITY").arg(at + 2)}},
        {"the same again",
         [this] { return Customer(1); },
         {QStringLiteral("k2"), QStringLiteral("Bob"), QStringLiteral("Linz")},
         {}},
        {"none",
         [] { return nullptr; },
         {QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null")},
         {QStringLiteral("o AfterChange %1 CUSTOMER").arg(at),
          QStringLiteral("o AfterChange %1 CUSTOMER_NAME").arg(at + 1),
          QStringLiteral("o AfterChange %1 CUSTOMER_CITY").arg(at + 2)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        journal.clear();
        TDataRecord* record = step.record();
        owner->SetLookupValue(QStringLiteral("CUSTOMER"), record);
        EXPECT_EQ(Values(), step.values);
        EXPECT_EQ(journal.filter(QStringLiteral("AfterChange")), step.notices);
        EXPECT_EQ(owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"))->CachedLookupRecord(), record);
    }
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
}

TEST_F(LookupValueFixture, CopiesOfALookupByReferenceAreNotTracked) {
    for (const bool byReference : {true, false}) {
        SCOPED_TRACE(byReference ? "by reference" : "copied");
        Arrange(byReference);
        journal.clear();
        owner->SetLookupValue(QStringLiteral("CUSTOMER"), Customer(0)); // the same key, other copies
        EXPECT_EQ(Values(),
                  (QStringList{QStringLiteral("k1"), QStringLiteral("Ann"), QStringLiteral("Graz")}));
        EXPECT_EQ(owner->IsModified(), !byReference);
        EXPECT_EQ(owner->GetValueIsChangedByName(QStringLiteral("CUSTOMER_NAME")), !byReference);
        EXPECT_EQ(journal.filter(QStringLiteral("AfterChange")).size(), 3)
            << "the key did not change, the copies did";
    }
}

TEST_F(LookupValueFixture, ARecordOfAnotherClassIsRefusedAndChangesNothing) {
    Arrange(false);
    TRef<TDataRecords> others =
        Orders({TVariantArray{QStringLiteral("o9"), QStringLiteral("k2"), int32_t(1)}});
    try {
        owner->SetLookupValue(QStringLiteral("CUSTOMER"), others->First<TDataRecord>());
        FAIL() << "no error";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot set lookup CUSTOMER (Customer) value of data class ORDERS where "
                                 "CUSTOMER is expected!"));
        EXPECT_EQ(e.Method(), QStringLiteral("DataRecord.LookupValue"));
        EXPECT_EQ(e.Class_(), QStringLiteral("ORDERS"));
        EXPECT_EQ(e.Severity(), esError);
    }
    EXPECT_EQ(Values(), (QStringList{QStringLiteral("k1"), QStringLiteral("Old"), QStringLiteral("Wien")}));
    EXPECT_FALSE(owner->IsModified());
    EXPECT_TRUE(journal.filter(QStringLiteral("Change")).isEmpty());
}

TEST_F(LookupValueFixture, CopiedFieldsAreNeverSent) {
    Arrange(false);
    TRef<TDataRecords> set(new TDataRecords(session.get(), orders.get()));
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetLookupValue(QStringLiteral("CUSTOMER"), Customer(1));
    record->Save();
    owner->SetLookupValue(QStringLiteral("CUSTOMER"), Customer(1));
    owner->Save();
    const QStringList sent = server->Calls.filter(QRegularExpression(QStringLiteral("^Record(Add|Edit)")));
    ASSERT_EQ(sent.size(), 2) << server->Calls.join(u'\n').toStdString();
    for (const QString& line : sent) {
        EXPECT_TRUE(line.contains(QStringLiteral(" CUSTOMER=k2"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("CUSTOMER_"))) << line.toStdString();
    }
    TRef<IParameters> params(new TParameters());
    owner->AttributesToParams(params.get(), false, {TDataClassField::Data, TDataClassField::LookUp},
                              TClassFieldAttributeBit::faValue | TClassFieldAttributeBit::faSystem, {});
    EXPECT_FALSE(TRecordingSession::Parameters(params.get()).contains(QStringLiteral("CUSTOMER_")));
}

TEST_F(LookupValueFixture, TheLookupRecordIsFoundInTheSetOrReadOnce) {
    Arrange(true);
    TDataRecordLookupRelation* relation = owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    server->RecordsAnswers.push_back({Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                            {TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")}})});
    TDataRecord* found = relation->GetLookupRecord();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(V2Str(found->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Ann"));
    ASSERT_EQ(Reads().size(), 1);
    EXPECT_EQ(Reads()[0].toStdString(),
              "RecordsRead tr=- cls=CUSTOMER storage=- archive=false max=1 security=true");
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("CUSTOMER.ID")))
        << server->LastCondition.toStdString();
    EXPECT_EQ(relation->GetLookupRecord(), found) << "kept";
    EXPECT_EQ(Reads().size(), 1);

    // An empty field fetches nothing.
    owner->SetValueByName(QStringLiteral("CUSTOMER"), QString());
    relation->SetLookupRecord(nullptr);
    EXPECT_EQ(relation->GetLookupRecord(), nullptr);
    EXPECT_EQ(Reads().size(), 1);

    // A record set from outside joins the relation's set once.
    TDataRecords* list = relation->Records();
    relation->SetLookupRecord(Customer(1));
    relation->SetLookupRecord(Customer(1));
    EXPECT_EQ(ClientDataTests::IDs(list), QStringList{QStringLiteral("k2")});
    relation->SetLookupRecord(nullptr);
    owner->SetValueByName(QStringLiteral("CUSTOMER"), QStringLiteral("k2"));
    EXPECT_EQ(relation->GetLookupRecord(), Customer(1)) << "found in the set, nothing read";
    EXPECT_EQ(Reads().size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Attributes

TEST_F(LookupValueFixture, ChangedAndCopiedAttributes) {
    Arrange(false);
    owner->SetValueByName(QStringLiteral("AMOUNT"), int32_t(6));
    owner->SetValueByName(QStringLiteral("PERIOD"), int32_t(2));
    owner->SetValueByName(QStringLiteral("PERIOD"), TVariant()); // back to what it was
    TRef<TLogAttributes> changed(new TLogAttributes());
    owner->GetChangedAttributes(changed.get());
    ASSERT_EQ(changed->Count(), 1);
    EXPECT_EQ(changed->Get(0)->GetName(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(changed->Get(0)->GetValue().AsInteger(), 6);
    EXPECT_EQ(changed->Get(0)->GetOldValue().AsInteger(), 5);

    TRef<TAttributes> all(new TAttributes());
    all->Add(QStringLiteral("STALE"), 1);
    owner->CopyAttributes(all.get());
    ASSERT_EQ(all->Count(), owner->FieldCount());
    EXPECT_EQ(all->IndexOf(QStringLiteral("STALE")), -1);
    EXPECT_EQ(V2Str(all->Value(QStringLiteral("CUSTOMER_NAME"))), QStringLiteral("Old"));
    EXPECT_EQ(all->Value(QStringLiteral("AMOUNT")).AsInteger(), 6);
}

TEST_F(LookupValueFixture, InitializingTakesValueFieldsCopiesAndWithExactEverything) {
    Arrange(false);
    TClassFields* fields = orders->GetNormalizedFields();
    fields->ByName(QStringLiteral("PERIOD"))->SetAttributesFlags({}); // neither system nor value
    TRef<TAttributes> given(new TAttributes());
    given->Add(QStringLiteral("AMOUNT"), 9);
    given->Add(QStringLiteral("CUSTOMER_NAME"), QStringLiteral("Eve"));
    given->Add(QStringLiteral("PERIOD"), 4);
    given->Add(QStringLiteral("NOPE"), 1);
    owner->InitializeAttributes(given.get(), false);
    EXPECT_EQ(owner->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 9);
    EXPECT_EQ(V2Str(owner->GetValueByName(QStringLiteral("CUSTOMER_NAME"))), QStringLiteral("Eve"));
    EXPECT_TRUE(VarIsNullOrEmptyOrClear(owner->GetValueByName(QStringLiteral("PERIOD"))));
    owner->InitializeAttributes(given.get(), true);
    EXPECT_EQ(owner->GetValueByName(QStringLiteral("PERIOD")).AsInteger(), 4);

    TRef<TDataRecords> fresh(new TDataRecords(session.get(), orders.get()));
    auto* copy = static_cast<TDataRecord*>(fresh->Add());
    copy->InitializeAttributes(owner, false);
    EXPECT_EQ(copy->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 9);
    EXPECT_TRUE(VarIsNullOrEmptyOrClear(copy->GetValueByName(QStringLiteral("PERIOD"))));
    copy->InitializeAttributes(static_cast<TDataRecord*>(nullptr), true);
}

TEST_F(LookupValueFixture, InitializingFromAConditionTakesTheItemsOfTheGivenOperators) {
    SetConditionClock([] { return QDateTime(QDate(2026, 3, 10), QTime(15, 30)); });
    struct Case {
        const char* name;
        TConditionOperators operators;
        int32_t amount;
        QString due;
        QString customer;
    };
    const Case cases[] = {
        {"today only", {coToday}, 5, QStringLiteral("2026-03-10"), QStringLiteral("Old")},
        {"equal only", {coEqual}, 7, QString(), QStringLiteral("Bob")},
        {"equal and tomorrow", {coEqual, coTomorrow}, 7, QStringLiteral("2026-03-11"), QStringLiteral("Bob")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(false);
        TRef<ICondition> condition(new TCondition());
        condition->Where(QStringLiteral("AMOUNT"), coEqual, int32_t(7));
        condition->And()->Where(QStringLiteral("DUE"), coToday, TVariant());
        condition->And()->Where(QStringLiteral("DUE"), coTomorrow, TVariant());
        condition->And()->Where(QStringLiteral("CUSTOMER"), coEqual, QStringLiteral("k2"));
        server->RecordsAnswers.push_back(
            {Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                   {TVariantArray{QStringLiteral("k2"), QStringLiteral("Bob")}})});
        owner->InitializeAttributesFromCondition(condition.get(), c.operators);
        EXPECT_EQ(owner->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), c.amount);
        const TVariant due = owner->GetValueByName(QStringLiteral("DUE"));
        EXPECT_EQ(VarIsNullOrEmptyOrClear(due)
                      ? QString()
                      : DateTimeToQDateTime(due.AsDateTime()).date().toString(Qt::ISODate),
                  c.due);
        EXPECT_EQ(V2Str(owner->GetValueByName(QStringLiteral("CUSTOMER_NAME"))), c.customer)
            << "a lookup field takes its lookup record's copies";
        server->RecordsAnswers.clear();
    }
    Arrange(false);
    TRef<ICondition> condition(new TCondition());
    condition->Where(QStringLiteral("AMOUNT"), coEqual, int32_t(7));
    try {
        owner->InitializeAttributesFromCondition(condition.get(), {coIn, coBetween});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("InitializeAttributesFromCondition možete pozvati samo sa relacijama: =, "
                                 "Juče, Danas i Sutra"));
    }
    EXPECT_EQ(owner->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 5);
    SetConditionClock({});
}

// ---------------------------------------------------------------------------------------------
// The default lookup record

TEST_F(RelationFixture, TheDefaultLookupRecordIsReadOnceAndOpensEachSetItsShared) {
    MakeClasses(QStringLiteral("list"), true, QStringLiteral("k7"));
    server->RecordsAnswers.push_back({Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                            {TVariantArray{QStringLiteral("k7"), QStringLiteral("Dflt")}})});
    TRef<TDataRecords> owners =
        Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(1)},
                TVariantArray{QStringLiteral("o2"), QStringLiteral("k2"), int32_t(2)}});
    TDataRecordLookupRelation* first =
        owners->Get<TDataRecord>(0)->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    TDataRecordLookupRelation* second =
        owners->Get<TDataRecord>(1)->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"));
    ASSERT_EQ(Reads().size(), 1) << "once per definition";
    EXPECT_TRUE(server->Calls[0].contains(QStringLiteral("max=1"))) << server->Calls[0].toStdString();
    TDataRecord* shared = first->DefaultValueRecord();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(second->DefaultValueRecord(), shared);
    EXPECT_EQ(V2Str(shared->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Dflt"));

    server->RecordsAnswers.push_back({Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                            {TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")}})});
    TRef<TDataRecords> one(owners->Get<TDataRecord>(0)->GetLookupData(QStringLiteral("CUSTOMER")));
    TRef<TDataRecords> two(owners->Get<TDataRecord>(1)->GetLookupData(QStringLiteral("CUSTOMER")));
    EXPECT_EQ(ClientDataTests::IDs(one.get()), (QStringList{QStringLiteral("k7"), QStringLiteral("k1")}));
    EXPECT_EQ(ClientDataTests::IDs(two.get()), QStringList{QStringLiteral("k7")});
    EXPECT_EQ(one->First(), shared);
    EXPECT_EQ(two->First(), shared) << "the record itself, not a copy";

    // Each list counts it: the record outlives the owners and their sets while the definition holds it.
    TRef<TRecord> held(shared);
    one = nullptr;
    two = nullptr;
    owners = nullptr;
    EXPECT_EQ(V2Str(held->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Dflt"));
    EXPECT_EQ(held->Records(), nullptr);
}

TEST_F(RelationFixture, NoDefaultLookupRecordWhenLookupInitializationIsOff) {
    MakeClasses(QStringLiteral("list"), true, QStringLiteral("k7"));
    TRef<TDataRecords> owners(new TDataRecords(session.get(), orders.get()));
    owners->Options()->DisableLookupInitilization = true;
    owners->Load(Table({QStringLiteral("ID"), QStringLiteral("CUSTOMER")},
                       {TVariantArray{QStringLiteral("o1"), QStringLiteral("k1")}})
                     .get());
    auto* owner = owners->First<TDataRecord>();
    owner->SetOptions(owners->Options());
    EXPECT_EQ(owner->GetLookupInfos()->Get(QStringLiteral("CUSTOMER"))->DefaultValueRecord(), nullptr);
    EXPECT_TRUE(Reads().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Master and detail sets

TEST_F(RelationFixture, ADetailSetFollowsItsMaster) {
    QStringList seen;
    TRef<ClientDataTests::TJournal> listener =
        MakeRef<ClientDataTests::TJournal>(seen, QStringLiteral("details"));
    TRef<TDataRecords> masters = Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")}});
    auto* master = masters->First<TDataRecord>();
    TDataRecords* details = master->GetDetailRelations()->Get(0)->Records();
    details->Subscribe(listener.get(), false);
    server->Calls.clear();

    // The master's transaction is the detail set's.
    masters->StartTransaction();
    EXPECT_EQ(details->Transaction(), masters->Transaction());

    // The master's event lock is the detail set's too.
    EXPECT_FALSE(details->GetLockEvents());
    masters->LockEvents_();
    EXPECT_TRUE(details->GetLockEvents());
    // A new detail takes the master's ID, puts the master into edit and marks it modified.
    auto* detail = static_cast<TDataRecord*>(details->Add());
    EXPECT_TRUE(seen.isEmpty()) << "silenced by the master's lock: " << seen.join(u',').toStdString();
    masters->UnlockEvents();
    EXPECT_FALSE(details->GetLockEvents());
    EXPECT_EQ(V2Str(detail->GetValueByName(QStringLiteral("CUSTOMER"))), QStringLiteral("k1"));
    EXPECT_TRUE(master->IsEditing());
    EXPECT_TRUE(master->IsModified());
    EXPECT_EQ(detail->GetMasterRecord(), master);
    EXPECT_EQ(detail->GetTransaction(), masters->Transaction());

    // Saving the master saves its details after it.
    detail->SetValueByName(QStringLiteral("AMOUNT"), int32_t(3));
    master->Save();
    const QStringList sent = server->Calls.filter(QRegularExpression(QStringLiteral("^Record(Add|Edit)")));
    ASSERT_EQ(sent.size(), 2) << server->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("RecordEdit tr=7 CUSTOMER k1"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("RecordAdd tr=7 ORDERS ") + detail->GetIDText()))
        << sent[1].toStdString();
    EXPECT_TRUE(sent[1].contains(QStringLiteral("CUSTOMER=k1 AMOUNT=3"))) << sent[1].toStdString();
    masters->CommitTransaction();
}

TEST_F(RelationFixture, ExpandOpensTheDetailsOfEveryRecord) {
    TRef<TDataRecords> masters = Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")},
                                            TVariantArray{QStringLiteral("k2"), QStringLiteral("Bob")}});
    server->RecordsAnswers.push_back({Table({QStringLiteral("ID"), QStringLiteral("CUSTOMER")},
                                            {TVariantArray{QStringLiteral("o1"), QStringLiteral("k1")}})});
    masters->Expand();
    EXPECT_EQ(Reads().size(), 2) << "one read per master; orders have no details";
    EXPECT_EQ(ClientDataTests::IDs(masters->Get<TDataRecord>(0)->GetDetailRelations()->Get(0)->Records()),
              QStringList{QStringLiteral("o1")});
}

TEST_F(RelationFixture, CopyDetailRecordsNeedsTheSameRelations) {
    TRef<TDataRecords> masters = Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann")},
                                            TVariantArray{QStringLiteral("k2"), QStringLiteral("Bob")}});
    TDataRecordDetailRelations* mine = masters->Get<TDataRecord>(0)->GetDetailRelations();
    TDataRecordDetailRelations* theirs = masters->Get<TDataRecord>(1)->GetDetailRelations();
    server->RecordsAnswers.push_back({Table({QStringLiteral("ID"), QStringLiteral("CUSTOMER")},
                                            {TVariantArray{QStringLiteral("o1"), QStringLiteral("k2")}})});
    theirs->Get(0)->Records();
    mine->CopyDetailRecords(theirs);
    EXPECT_EQ(ClientDataTests::IDs(mine->Get(0)->Records()), QStringList{QStringLiteral("o1")});
    mine->CopyDetailRecords(nullptr);
    EXPECT_EQ(mine->Get(0)->Records()->Count(), 0) << "no source empties each set";
    TRef<TDataRecordDetailRelations> other(new TDataRecordDetailRelations(nullptr));
    EXPECT_THROW(mine->CopyDetailRecords(other.get()), EAssertionFailed);
    TRef<ICondition> empty;
    EXPECT_THROW(other->Add(TDataClassTypes::MasterDetailDependency, orders.get(), QStringLiteral("x"),
                            QString(), empty.get(), nullptr),
                 EAssertionFailed);
}

} // namespace

TEST_F(RelationFixture, TheSetsOfARecordsRelationsDenyWhatTheOwnersSetDenies) {
    TRef<TDataRecords> masters = Customers({TVariantArray{QStringLiteral("k1"), QStringLiteral("Ann"), QStringLiteral("Graz")}});
    masters->SetDataDenyRights(TRights("d,w"));
    TRef<TRecords> made = masters->CreateRecords();
    EXPECT_EQ(static_cast<TDataRecords*>(made.get())->DataDenyRights().ToString(), QStringLiteral("d,w"))
        << "a set made by CreateRecords";
    auto* master = masters->First<TDataRecord>();
    EXPECT_EQ(master->GetDetailRelations()->Get(0)->Records()->DataDenyRights().ToString(), QStringLiteral("d,w"));

    TRef<TDataRecords> owners = Orders({TVariantArray{QStringLiteral("o1"), QStringLiteral("k1"), int32_t(5)}});
    owners->SetDataDenyRights(TRights("f"));
    auto* owner = owners->First<TDataRecord>();
    EXPECT_EQ(owner->GetLookupData(QStringLiteral("CUSTOMER"))->DataDenyRights().ToString(), QStringLiteral("f"));

    // An owner in no set denies nothing.
    TRef<TDataRecord> alone(new TDataRecord(session.get(), customer.get(), nullptr));
    alone->Load(Table({QStringLiteral("ID")}, {TVariantArray{QStringLiteral("k2")}}).get(), 0);
    EXPECT_TRUE(alone->GetDetailRelations()->Get(0)->Records()->DataDenyRights().IsClear());
}
