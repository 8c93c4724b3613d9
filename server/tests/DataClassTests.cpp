// The server's data classes without a database: the cache's lookups and numbering, the option
// bits and refusals of a class, its storage and dependency lists, links that do not keep a class
// alive, values kept once under concurrent first use, the class order and the version numbers.
#include "server/tests/ServerTestSupport.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "server/storage/Server.DataClass.h"
#include "server/storage/Server.Storage.h"
#include "server/object/Server.h"

#include <functional>
#include <future>
#include <thread>

namespace {

// The name fills both the name element and the field's source, since %1 stands in the text twice.
// The two-argument arg() replaces in one pass, so a percent sign in a name is not expanded again.
// Without a log class the element is left out altogether, not written empty. Names go in
// unescaped, so they must hold no markup characters.
QString Definition(const QString& AName, const QString& ALogClass = QString()) {
    return QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name>%2<fields>"
                          "<field0><source>%1</source><name>CODE</name><type>VarString</type><size>10</size>"
                          "</field0></fields></object>")
        .arg(AName,
             ALogClass.isEmpty() ? QString() : QStringLiteral("<logClass>%1</logClass>").arg(ALogClass));
}

// GoogleTest builds a new fixture object for each test, so every test starts with empty lists and
// class indexes count from 0.
class DataClassTest : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers of the two lists below call Server.get(), and
    // members are initialised in order of declaration.
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TDataClasses> Classes{new TDataClasses(Server.get())};

    void SetUp() override {
        Server->Storages = Storages.get();
        Server->DataClasses = Classes.get();
    }
    // Runs before the fixture's members are destroyed, so the server lets go of the class list
    // while Classes still holds it.
    void TearDown() override { Server->DataClasses = nullptr; }

    // A class with its definition given, so that nothing is read from a database.
    TRef<IDataClass> Add(const QString& AName, const QString& ABase = QString(), int32_t AFlags = 0,
                         const QString& ALogClass = QString(), const QString& AID = QString()) {
        TStringStream stream(Definition(AName, ALogClass));
        // The defaults are relied on by the tests: ORDERS gets the identifier ORDERS_ID, the
        // script name "orders" and the label "ORDERS label". Passing AID is how a test makes two
        // classes share an identifier.
        return Classes->Add(AID.isEmpty() ? AName + QStringLiteral("_ID") : AID, ABase, AName,
                            AName.toLower(), AName + QStringLiteral(" label"), QString(), AFlags, &stream);
    }
    // The interface only hands out the new entry, so the values are set through the implementing
    // object behind _obj(). As with classes, the identifier is the name plus "_ID".
    TRef<IStorage> Storage(const QString& AName, TStorageType AType = u'W', TDateTime AStart = 0) {
        TRef<IStorage> storage = Storages->Add();
        auto* record = static_cast<TStorage*>(storage->_obj());
        record->SetID(AName + QStringLiteral("_ID"));
        record->SetName(AName);
        record->SetType(AType);
        record->SetArchivalPeriodStart(AStart);
        return storage;
    }
    // Joins in list order and keeps repeats, so one string comparison checks content, order and
    // duplicates together.
    QString Names(IStorages* AList) {
        QStringList names;
        for (const TRef<IStorage>& s : AList->ToArray())
            names << s->GetName();
        return names.join(u',');
    }
};

TEST_F(DataClassTest, LookupsAndNumberingFollowTheListOrder) {
    Add(QStringLiteral("ORDERS"));
    Add(QStringLiteral("SYS$CLASS"));
    Add(QStringLiteral("CUSTOMER"));
    // Taken before the duplicate is added, so that the object found afterwards can be compared
    // with this one by address.
    const TRef<IDataClass> older = Classes->GetByID(QStringLiteral("ORDERS_ID"));
    // A second class under an identifier already in use. It is accepted and counted, but lookups
    // by identifier keep answering with the earlier one.
    Add(QStringLiteral("DUPLICATE"), QString(), 0, QString(), QStringLiteral("ORDERS_ID"));

    struct TCase {
        const char* Row;
        // A function and not a result, so the lookup runs inside the loop, under the trace of its
        // own row.
        std::function<TRef<IDataClass>()> Lookup;
        const char* Expected; // nullptr: none
    } cases[] = {
        {"name in other case", [&] { return Classes->GetByName(QStringLiteral("sys$class")); }, "SYS$CLASS"},
        {"script name in other case", [&] { return Classes->GetByJSName(QStringLiteral("CUSTOMER")); },
         "CUSTOMER"},
        {"identifier in other case", [&] { return Classes->GetByID(QStringLiteral("orders_id")); }, nullptr},
        {"duplicate identifier", [&] { return Classes->GetByID(QStringLiteral("ORDERS_ID")); }, "ORDERS"},
        {"unknown name", [&] { return Classes->GetByName(QStringLiteral("NONE")); }, nullptr},
        {"folding is A to Z only", [&] { return Classes->GetByName(QStringLiteral("ORDERſ")); }, nullptr},
    };
    // Names and script names are matched without regard to case, identifiers exactly. The last row
    // ends in the long s, whose Unicode upper case is S: full Unicode folding would find ORDERS
    // there, while folding A to Z finds nothing.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row);
        const TRef<IDataClass> found = c.Lookup();
        if (!c.Expected) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetName(), QString::fromLatin1(c.Expected));
    }
    EXPECT_EQ(Classes->GetByID(QStringLiteral("ORDERS_ID")).get(), older.get());
    ASSERT_EQ(Classes->Count(), 4);
    EXPECT_EQ(Classes->Get(3)->GetIndex(), 3);

    // Takes out both classes with this identifier, so the count falls from 4 to 2. The remaining
    // ones are renumbered without gaps: SYS$CLASS moves from 1 to 0 and CUSTOMER from 2 to 1.
    Classes->Delete(QStringLiteral("ORDERS_ID"));
    ASSERT_EQ(Classes->Count(), 2);
    EXPECT_EQ(Classes->Get(0)->GetName(), QStringLiteral("SYS$CLASS"));
    EXPECT_EQ(Classes->Get(0)->GetIndex(), 0);
    EXPECT_EQ(Classes->Get(1)->GetIndex(), 1);
    // An unknown identifier is not an error: Delete changes nothing, and Edit below returns an
    // empty reference without adding a class.
    Classes->Delete(QStringLiteral("UNKNOWN"));
    EXPECT_EQ(Classes->Count(), 2);
    EXPECT_FALSE(Classes->Edit(QStringLiteral("UNKNOWN"), {}, QStringLiteral("X"), {}, {}, {}, 0, nullptr));
}

TEST_F(DataClassTest, EachOptionBitAnswersOnlyItsQueries) {
    using TQuery = bool (IDataClass::*)();
    // Pairs each query with its name, so that every row can put all the queries to one class and
    // also catch a bit that answers a query it should not.
    struct TOption {
        const char* Name;
        TQuery Query;
    };
    const TOption options[] = {
        {"HasFiles", &IDataClass::HasFiles},
        {"IsDocumentClass", &IDataClass::IsDocumentClass},
        {"HasSecurity", &IDataClass::HasSecurity},
        {"HasRecordIntegrity", &IDataClass::HasRecordIntegrity},
        {"IsMonitoredUserAccess", &IDataClass::IsMonitoredUserAccess},
        {"IsCustomClass", &IDataClass::IsCustomClass},
        {"IsMemoryClass", &IDataClass::IsMemoryClass},
        {"HasDetails", &IDataClass::HasDetails},
        {"IsFilesCompressed", &IDataClass::IsFilesCompressed},
        {"IsFilesEncrypted", &IDataClass::IsFilesEncrypted},
        {"HasFileIntegrity", &IDataClass::HasFileIntegrity},
        {"IsLoggingChanges", &IDataClass::IsLoggingChanges},
        {"DontCheckSQL", &IDataClass::DontCheckSQL},
    };
    // True lists the queries that must say yes; the rest must say no. Bit 512 answers two queries.
    // The last row combines bits, 1048833 in total, that answer none of them but must still come
    // back from GetFlags.
    struct TCase {
        int32_t Flags;
        QStringList True;
    } cases[] = {
        {512, {"HasFiles", "IsDocumentClass"}},
        {1024, {"HasSecurity"}},
        {2048, {"HasRecordIntegrity"}},
        {4096, {"IsMonitoredUserAccess"}},
        {8192, {"IsCustomClass"}},
        {16384, {"IsMemoryClass"}},
        {32768, {"HasDetails"}},
        {65536, {"IsFilesCompressed"}},
        {131072, {"IsFilesEncrypted"}},
        {262144, {"HasFileIntegrity"}},
        {524288, {"IsLoggingChanges"}},
        {2097152, {"DontCheckSQL"}},
        {1048576 | 256 | 1, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Flags);
        // The flags are part of the name, as in C512, so each row adds a class with its own name
        // and identifier.
        const TRef<IDataClass> dataClass = Add(QStringLiteral("C%1").arg(c.Flags), QString(), c.Flags);
        for (const TOption& option : options)
            EXPECT_EQ((dataClass.get()->*option.Query)(), c.True.contains(QLatin1String(option.Name)))
                << option.Name;
        EXPECT_EQ(dataClass->GetFlags(), c.Flags);
    }
}

TEST_F(DataClassTest, ClientMembersAreRefusedWithTheirMessages) {
    const TRef<IDataClass> c = Add(QStringLiteral("ORDERS"));
    // The messages are compared in full, including their uneven wording: some begin with
    // "TDataClass." and others with "DataClass.", and all three right checks report the name
    // CheckRight.
    struct TCase {
        const char* Row;
        std::function<void()> Call;
        const char* Message;
    } cases[] = {
        {"IconName", [&] { c->GetIconName(); }, "TDataClass.IconName cannot be used on the server side."},
        {"Icon", [&] { c->GetIcon(); }, "TDataClass.Icon cannot be used on the server side."},
        {"Category", [&] { c->GetCategory(); }, "DataClass.Category not implemented on the server side"},
        {"Script", [&] { c->GetScript(); }, "DataClass.Script not implemented on the server side"},
        {"Layout", [&] { c->GetAttributesLayoutCode(); },
         "DataClass.AttributesLayoutCode not implemented on the server side"},
        {"CheckRight", [&] { c->CheckRight(QStringLiteral("c"), false); },
         "DataClass.CheckRight cannot be used on the server side"},
        {"CheckRightSilent", [&] { c->CheckRightSilent(QStringLiteral("c"), true); },
         "DataClass.CheckRight cannot be used on the server side"},
        {"CheckAnyRight", [&] { c->CheckAnyRight({QStringLiteral("c")}, true); },
         "DataClass.CheckRight cannot be used on the server side"},
        {"storage Add", [&] { c->GetWorkingStorages()->Add(); },
         "To add a storage to Data Class Working Storages, use function Add(const AStorage: IStorage)"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Row);
        // Caught by hand instead of with EXPECT_THROW, because both the message and the dynamic
        // type of the error are checked.
        try {
            row.Call();
            // Reached only if the call returned. It records a failure without throwing, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.Message));
            // The refusal must be a plain Exception: the cast gives null unless the object caught
            // is an EBaseError or derived from it.
            EXPECT_EQ(dynamic_cast<const EBaseError*>(&e), nullptr);
        }
    }
    // These two do not refuse as the members above do; they answer with an empty string.
    EXPECT_EQ(c->SearchApp(), QString());
    EXPECT_EQ(c->EffectiveEditorApp(), QString());
}

TEST_F(DataClassTest, SystemClassesRootAndLogClass) {
    // The prefix counts only at the start of the name and only in upper case, unlike the name
    // lookups, which ignore case.
    struct TCase {
        const char* Name;
        bool System;
    } names[] = {{"LOG$X", true}, {"SYS$X", true}, {"sys$x", false}, {"log$x", false}, {"XSYS$", false}};
    for (const TCase& c : names) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Add(QString::fromLatin1(c.Name))->IsSystemClass(), c.System);
    }

    const TRef<IDataClass> a = Add(QStringLiteral("A"));
    // The base is given as "a" while the class is called A, so the link is resolved without regard
    // to case.
    const TRef<IDataClass> b = Add(QStringLiteral("B"), QStringLiteral("a"));
    const TRef<IDataClass> c = Add(QStringLiteral("C"), QStringLiteral("B"));
    EXPECT_EQ(a->GetRootClass().get(), a.get());
    // Two steps up, from C to B to A. A class without a base is its own root, as the line above
    // checks.
    EXPECT_EQ(c->GetRootClass().get(), a.get());
    // Rows naming each other as base classes end the walk instead of looping.
    const TRef<IDataClass> p = Add(QStringLiteral("P"), QStringLiteral("Q"));
    // Q finds P when it is added, but P was added before there was a Q. The link from P to Q is
    // therefore set through ChangeValues, which closes the ring.
    const TRef<IDataClass> q = Add(QStringLiteral("Q"), QStringLiteral("P"));
    static_cast<TDataClass*>(p->_obj())->ChangeValues(
        [&](TDataClass::TValues& v) { v.BaseClass = TDataClassLink(q.get()); });
    // The walk goes from P to Q and stops there, because the next step would lead back to P.
    EXPECT_EQ(p->GetRootClass().get(), q.get());
    // Their fields cannot be put together: the error says so instead of recursing without end.
    EXPECT_THROW(p->GetNormalizedFields(), Exception);

    // Must come before LOG$DEFAULT is added: with neither the named log class nor the default
    // present, there is no log class at all.
    const TRef<IDataClass> noDefault = Add(QStringLiteral("ORPHAN"), {}, 0, QStringLiteral("LOG$NONE"));
    EXPECT_FALSE(noDefault->GetLogClass());
    // From here on the default exists. A class that names no log class, or an unknown one, falls
    // back to it, while "log$orders" finds LOG$ORDERS in spite of its case.
    const TRef<IDataClass> logDefault = Add(QStringLiteral("LOG$DEFAULT"));
    const TRef<IDataClass> logOrders = Add(QStringLiteral("LOG$ORDERS"));
    EXPECT_EQ(Add(QStringLiteral("PLAIN"))->GetLogClass().get(), logDefault.get());
    EXPECT_EQ(Add(QStringLiteral("UNKNOWNLOG"), {}, 0, QStringLiteral("LOG$NONE"))->GetLogClass().get(),
              logDefault.get());
    EXPECT_EQ(Add(QStringLiteral("ORDERS"), {}, 0, QStringLiteral("log$orders"))->GetLogClass().get(),
              logOrders.get());
}

TEST_F(DataClassTest, LinksDoNotKeepAClassAlive) {
    // Not const, since the test later gives up this reference to let the class go.
    TRef<IDataClass> base = Add(QStringLiteral("BASE"));
    const TRef<IDataClass> derived = Add(QStringLiteral("DERIVED"), QStringLiteral("BASE"));
    ASSERT_EQ(derived->GetBaseClass().get(), base.get());
    // Removes the class from the list only. The reference in base keeps the object alive, so the
    // link from DERIVED still reaches it.
    Classes->Delete(QStringLiteral("BASE_ID"));
    EXPECT_TRUE(derived->GetBaseClass()) << "the test still holds the base class";
    // Drops the last reference. The link must now answer with nothing instead of pointing at a
    // destroyed object.
    base.Reset();
    EXPECT_FALSE(derived->GetBaseClass());
    // With the link empty the walk upwards ends at once, so the class becomes its own root. The
    // name of the base is kept as text and outlives the object.
    EXPECT_EQ(derived->GetRootClass().get(), derived.get());
    EXPECT_EQ(derived->GetBaseClassName(), QStringLiteral("BASE"));
}

TEST_F(DataClassTest, LookupsOfOtherClassesLetADeletedClassGo) {
    Add(QStringLiteral("CUSTOMER"));
    // Written out because Definition() makes only a plain field, and this test needs one that
    // refers to another class.
    TStringStream text(
        QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>ORDERS</name>"
                       "<fields><field0><source>ORDERS</source><name>CUSTOMER</name><kind>LookUp</kind>"
                       "<type>FixString</type><size>32</size><lookUp><dataClass>CUSTOMER</dataClass>"
                       "<keyField>ID</keyField></lookUp></field0></fields></object>"));
    const TRef<IDataClass> orders =
        Classes->Add(QStringLiteral("ORDERS_ID"), {}, QStringLiteral("ORDERS"), {}, {}, {}, 0, &text);
    // The class's own fields and the normalized ones hold separate lookup definitions, and both
    // must let the class go. The pointers are plain, so orders has to stay referenced while they
    // are used.
    TClassFieldLookupDefinition* lookup = orders->GetFields()->Get(0)->GetLookUp();
    TClassFieldLookupDefinition* normalized = orders->GetNormalizedFields()->Get(0)->GetLookUp();
    // A plain pointer on purpose: a TRef here would keep CUSTOMER alive past the Delete below. The
    // cast gives it the interface type that DataClassObject() is compared with.
    const auto* customer = static_cast<IBaseInterface*>(Classes->GetByName(QStringLiteral("CUSTOMER")).get());
    ASSERT_EQ(lookup->DataClassObject(), customer);
    ASSERT_EQ(normalized->DataClassObject(), customer);
    // The result of Add was not kept, so the list held the only lasting reference from this test
    // and the class ends here.
    Classes->Delete(QStringLiteral("CUSTOMER_ID"));
    EXPECT_EQ(lookup->DataClassObject(), nullptr);
    EXPECT_EQ(normalized->DataClassObject(), nullptr);
}

TEST_F(DataClassTest, EditChangesValuesInPlaceAndKeepsAnUnloadedDefinitionUnloaded) {
    // Without a stream the class is added with its definition not yet loaded.
    const TRef<IDataClass> unloaded =
        Classes->Add(QStringLiteral("U"), {}, QStringLiteral("U"), {}, {}, {}, 0, nullptr);
    const TRef<IDataClass> loaded = Add(QStringLiteral("L"));
    Add(QStringLiteral("NEWBASE"));
    // The text names the class L2, a name used nowhere else here, so it shows when the definition
    // has really been read from it.
    TStringStream text(Definition(QStringLiteral("L2")));
    // All values change in the same object, which Edit returns. The text is passed as well, but a
    // definition that was not loaded stays so, as DefinitionLoaded() confirms below.
    EXPECT_EQ(Classes
                  ->Edit(QStringLiteral("U"), QStringLiteral("NEWBASE"), QStringLiteral("U2"),
                         QStringLiteral("u2"), QStringLiteral("U two"), QStringLiteral("d"), 512, &text)
                  .get(),
              unloaded.get());
    EXPECT_EQ(unloaded->GetName(), QStringLiteral("U2"));
    EXPECT_EQ(unloaded->GetBaseClass()->GetName(), QStringLiteral("NEWBASE"));
    EXPECT_TRUE(unloaded->HasFiles());
    EXPECT_EQ(unloaded->GetIndex(), 0);
    EXPECT_FALSE(static_cast<TDataClass*>(unloaded->_obj())->DefinitionLoaded());

    TClassDefinition* before = loaded->GetDefinition();
    TClassFields* normalized = loaded->GetNormalizedFields();
    // With this reference the old list cannot be freed, so its address cannot be reused by the new
    // one and the comparison after the edit means something.
    normalized->__AddRef(); // kept by this test across the edit
    // Puts the stream at its end before the edit. That the name L2 still arrives shows that Edit
    // does not depend on the position it is given.
    text.SetPosition(text.Size());
    Classes->Edit(QStringLiteral("L_ID"), {}, QStringLiteral("L"), {}, {}, {}, 0, &text);
    // The definition object stays the same and takes new content, so pointers to it remain usable.
    // The normalized fields, being derived from it, are replaced by a new list.
    EXPECT_EQ(loaded->GetDefinition(), before);
    EXPECT_EQ(loaded->GetDefinition()->GetName(), QStringLiteral("L2"));
    EXPECT_NE(loaded->GetNormalizedFields(), normalized);
    // Gives back the reference taken above, only after the comparison that needed it.
    normalized->__Release();
}

TEST_F(DataClassTest, StorageListsOfAClass) {
    const TRef<IDataClass> c = Add(QStringLiteral("ORDERS"));
    EXPECT_FALSE(c->GetPrimaryStorage());
    const TRef<IStorage> main = Storage(QStringLiteral("Main")), second = Storage(QStringLiteral("Second"));
    const TRef<IStorage> archive = Storage(QStringLiteral("Old"), u'A');
    // This is the class's own list and not a copy: what is appended here decides
    // GetPrimaryStorage() below.
    TRef<IStorages> working = c->GetWorkingStorages();
    working->Append(main.get());
    working->Append(second.get());
    // The same storage again. The list accepts repeats, which the Delete further down depends on.
    working->Append(main.get());
    c->GetArchiveStorages()->Append(archive.get());
    // The primary storage is the first of the working storages.
    EXPECT_EQ(c->GetPrimaryStorage().get(), main.get());
    EXPECT_EQ(Names(working.get()), QStringLiteral("Main,Second,Main"));

    // Storage names are matched exactly, unlike class names.
    EXPECT_FALSE(working->GetByName(QStringLiteral("main")));
    EXPECT_EQ(working->GetByID(QStringLiteral("Second_ID")).get(), second.get());
    // A lookup on the class covers the archive storages too, not just the working ones.
    EXPECT_EQ(c->GetStorageByName(QStringLiteral("Old")).get(), archive.get());
    // When no storage has the type, the answer is an empty list and not a null reference, so
    // callers can count it directly.
    const TRef<IStorages> none = working->GetByType(u'B');
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    // The result follows the order of the names asked for, draws on both lists and passes over the
    // unknown name "Gone".
    EXPECT_EQ(
        Names(c->GetStoragesByNames({QStringLiteral("Old"), QStringLiteral("Gone"), QStringLiteral("Main")})
                  .get()),
        QStringLiteral("Old,Main"));
    EXPECT_EQ(Names(working->Filter([](const TRef<IStorage>& s) { return s->GetName() == u"Second"; }).get()),
              QStringLiteral("Second"));

    // Removes one entry, the first that matches: "Main,Second,Main" becomes "Second,Main".
    working->Delete(main.get());
    EXPECT_EQ(Names(working.get()), QStringLiteral("Second,Main"));
    // The archive storage is not in this list, so nothing changes.
    working->Delete(archive.get());
    EXPECT_EQ(working->Count(), 2);
    // Remembered: later changes of the working storages leave it.
    EXPECT_EQ(c->GetPrimaryStorage().get(), main.get());
}

TEST_F(DataClassTest, DependencyListsNameAndFillTheirEntries) {
    const TRef<IDataClass> orders = Add(QStringLiteral("ORDERS"));
    TRef<TDataClassDependencies> list = MakeRef<TDataClassDependencies>(orders.get());
    // The arguments are the referenced class, the source field, the referenced field and the type.
    // The name is made from the first and third, as in "ORDERS-CUSTOMER" below, where X is only
    // the source field.
    const TRef<IDataClassDependency> customer =
        list->Add(QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOMER"), QStringLiteral("ID"),
                  TDataClassTypes::LookupDependency);
    EXPECT_EQ(list->Add(QStringLiteral("ORDERS"), QStringLiteral("X"), QStringLiteral("CUSTOMER"),
                        TDataClassTypes::LookupDependency)
                  ->GetName(),
              QStringLiteral("ORDERS-CUSTOMER"));
    EXPECT_EQ(list->GetByName(QStringLiteral("orders-customer"))->GetSrcField(), QStringLiteral("X"));
    // The entry holds just the name of the class it refers to. No CUSTOMER class has been added in
    // this test, so asking for the object throws.
    EXPECT_THROW(customer->GetRefDataClassObject(), Exception);

    TRef<TData> rows = MakeRef<TData>();
    rows->GetFields() = QStringList{"CLASS_NAME", "FIELD_NAME", "REF_CLASS_NAME", "REF_FIELD_NAME", "LABEL",
                                    "REF_TYPE",   "POS"};
    const int32_t types[] = {0, 1, 3};
    // The rows have to exist before values can be set in them by row and column name.
    rows->SetRecordsCount(3);
    for (int32_t r = 0; r < 3; ++r) {
        rows->SetValueByName(r, QStringLiteral("FIELD_NAME"), QStringLiteral("F%1").arg(r));
        rows->SetValueByName(r, QStringLiteral("REF_CLASS_NAME"), QStringLiteral("R%1").arg(r));
        // A null field name counts as empty text, so the first entry is called "R0-".
        rows->SetValueByName(r, QStringLiteral("REF_FIELD_NAME"), TVariant::Null());
        rows->SetValueByName(r, QStringLiteral("LABEL"), QStringLiteral("ignored"));
        rows->SetValueByName(r, QStringLiteral("REF_TYPE"), types[r]);
        rows->SetValueByName(r, QStringLiteral("POS"), 7);
    }
    // Init replaces the content: the two entries added above are gone, leaving 3 and not 5.
    list->Init(rows.get());
    ASSERT_EQ(list->Count(), 3);
    // The stored numbers 0, 1 and 3 stand for these types, in this order.
    const TDataClassTypes::DependencyType expected[] = {TDataClassTypes::LookupDependency,
                                                        TDataClassTypes::MasterDetailDependency,
                                                        TDataClassTypes::DerivedClassDependency};
    // LABEL and POS are filled in the rows, yet label and position stay at their defaults. The
    // source class comes from the class the list was made for, as CLASS_NAME was never set.
    for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const TRef<IDataClassDependency> d = list->Get(r);
        EXPECT_EQ(d->GetType(), expected[r]);
        EXPECT_EQ(d->GetName(), QStringLiteral("R%1-").arg(r));
        EXPECT_EQ(d->GetLabel(), QString());
        EXPECT_EQ(d->GetJSName(), QString());
        EXPECT_EQ(d->GetPosition(), 0);
        EXPECT_EQ(d->GetSrcDataClass(), QStringLiteral("ORDERS"));
    }
    list->DeleteByName(QStringLiteral("r1-"));
    EXPECT_EQ(list->Count(), 2);
    const TRef<IDataClassDependency> kept = list->Get(0);
    // An entry taken from the list must keep working, its source class name included, after the
    // list itself is gone.
    list.Reset();
    EXPECT_EQ(kept->GetSrcDataClass(), QStringLiteral("ORDERS"));
}

TEST_F(DataClassTest, ValuesKeptWithoutTheClassLockAreKeptOnce) {
    const TRef<IDataClass> base = Add(QStringLiteral("BASE"));
    const TRef<IDataClass> c = Add(QStringLiteral("ORDERS"), QStringLiteral("BASE"));
    c->GetWorkingStorages()->Append(Storage(QStringLiteral("Main")).get());
    constexpr int Threads = 8;
    std::vector<std::future<std::tuple<TClassFields*, TRightInfos*, IStorage*>>> results;
    std::promise<void> go;
    // The threads wait on this shared future, so their first calls overlap as far as possible.
    // Nothing has asked for these values before, so each is still to be made.
    std::shared_future<void> start = go.get_future().share();
    for (int i = 0; i < Threads; ++i)
        results.push_back(std::async(std::launch::async, [&] {
            start.wait();
            return std::make_tuple(c->GetNormalizedFields(), c->AvailableRights(),
                                   c->GetPrimaryStorage().get());
        }));
    go.set_value();
    // A future's result can be taken only once, which is why the loop below starts at 1. Comparing
    // the tuples compares addresses: all threads must have been given the same objects.
    const auto first = results[0].get();
    for (int i = 1; i < Threads; ++i)
        EXPECT_EQ(results[size_t(i)].get(), first);
    // One reference, the one the class keeps. The plain pointers handed out do not count, and a
    // thread that came second must not have left its own on the list.
    EXPECT_EQ(std::get<0>(first)->RefCount(), 1);
    EXPECT_GE(std::get<1>(first)->Count(), 1);
}

TEST_F(DataClassTest, ReadersSeeTheOldOrTheNewValuesWhole) {
    const TRef<IDataClass> c = Add(QStringLiteral("ORDERS"));
    // Each text repeats a single letter 200 times, so a value put together from two edits would
    // match neither.
    const QString a(200, u'a'), b(200, u'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Odd rounds write a with flag 512, even rounds b with 0. The null stream leaves the
            // definition out, so only the values change.
            const QString& value = i % 2 ? a : b;
            Classes->Edit(QStringLiteral("ORDERS_ID"), {}, value, value, value, value, i % 2 ? 512 : 0,
                          nullptr);
        }
        // Set after the last edit, so the reader checks for as long as values are being replaced.
        stop = true;
    });
    int mixed = 0;
    while (!stop) {
        // Two separate reads, between which an edit may fall. Each text is therefore checked by
        // itself and not against the other; the starting values, ORDERS and its label, are allowed
        // too.
        const QString name = c->GetName(), label = c->GetLabel();
        if ((name != a && name != b && name != u"ORDERS") ||
            (label != a && label != b && !label.endsWith(u"label")))
            ++mixed;
    }
    // Joined before the test returns, since destroying a std::thread that is still joinable ends
    // the program.
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(DataClassTest, SortClassesPutsBaseAndReferencedClassesFirst) {
    // Added ahead of its base ITEM and of ORDERS, so the list order alone would not give a valid
    // result.
    Add(QStringLiteral("LINE"), QStringLiteral("ITEM"));
    Add(QStringLiteral("ORDERS"));
    Add(QStringLiteral("ITEM"));
    Add(QStringLiteral("CUSTOMER"));
    Add(QStringLiteral("LONELY"));
    TRef<TData> deps = MakeRef<TData>();
    deps->GetFields() = QStringList{"CLASS_NAME", "REF_CLASS_NAME"};
    // The rows cover a class name in another case, a reference that repeats the base class, one to
    // a class that does not exist and an empty one.
    const std::pair<const char*, const char*> rows[] = {
        {"orders", "CUSTOMER"}, {"LINE", "ORDERS"}, {"LINE", "ITEM"}, {"ORDERS", "MISSING"}, {"ORDERS", ""}};
    deps->SetRecordsCount(int32_t(std::size(rows)));
    for (int32_t r = 0; r < int32_t(std::size(rows)); ++r) {
        deps->SetValueByName(r, QStringLiteral("CLASS_NAME"), QString::fromLatin1(rows[r].first));
        deps->SetValueByName(r, QStringLiteral("REF_CLASS_NAME"), QString::fromLatin1(rows[r].second));
    }
    // ITEM is both the base of LINE and named in a row, but appears once, ahead of ORDERS. For
    // ORDERS below, the unknown and the empty name are kept in row order.
    EXPECT_EQ(GetClassDeps(Classes->GetByName(QStringLiteral("LINE")).get(), deps.get()),
              (TStringDynArray{QStringLiteral("ITEM"), QStringLiteral("ORDERS")}));
    EXPECT_EQ(GetClassDeps(Classes->GetByName(QStringLiteral("ORDERS")).get(), deps.get()),
              (TStringDynArray{QStringLiteral("CUSTOMER"), QStringLiteral("MISSING"), QString()}));

    TList<TRef<IDataClass>> sorted;
    // References without a class, here MISSING and the empty one, are no obstacle to sorting and
    // add no entry, so the result has exactly the 5 classes.
    SortClasses(Classes.get(), deps.get(), sorted);
    QStringList order;
    for (int32_t i = 0; i < sorted.Count(); ++i)
        order << sorted[i]->GetName();
    ASSERT_EQ(order.size(), 5) << order.join(u',').toStdString();
    // LONELY needs no class and none needs it, and such a class comes first. For the others only
    // the relative order is checked, so CUSTOMER and ITEM may change places.
    EXPECT_EQ(order.indexOf(u"LONELY"), 0) << order.join(u',').toStdString();
    EXPECT_LT(order.indexOf(u"CUSTOMER"), order.indexOf(u"ORDERS"));
    EXPECT_LT(order.indexOf(u"ORDERS"), order.indexOf(u"LINE"));
    EXPECT_LT(order.indexOf(u"ITEM"), order.indexOf(u"LINE"));

    // Each depending on the other: an error, and nothing appended.
    Add(QStringLiteral("P"), QStringLiteral("Q"));
    Add(QStringLiteral("Q"), QStringLiteral("P"));
    // Stays empty although the five classes from before could still be sorted: the result is all
    // or nothing.
    TList<TRef<IDataClass>> none;
    try {
        SortClasses(Classes.get(), deps.get(), none);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cycle (circular dependency) detected, cannot sort further!"));
    }
    EXPECT_EQ(none.Count(), 0);
}

TEST(VersionNumbers, TextsAndNumbers) {
    // The minor part is padded to two digits and set behind the major part: "1.3" gives 1 and 03,
    // so 103, and "1.123" gives 1123. A third part is dropped. Going back splits off the last two
    // digits, so 1123 becomes "11.23" and "1.03" returns as "1.3": the way there and back does not
    // keep every text.
    struct TCase {
        const char* Text;
        int32_t Number;
        const char* Back;
    } cases[] = {
        {"1.3", 103, "1.3"},      {"1.03", 103, "1.3"},     {"1.3.18", 103, "1.3"}, {"2.10", 210, "2.10"},
        {"13.18", 1318, "13.18"}, {"1.123", 1123, "11.23"}, {"1.0", 100, "1.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(_VersionStrToInt(QString::fromLatin1(c.Text)), c.Number);
        EXPECT_EQ(_VersionIntToStr(c.Number), QString::fromLatin1(c.Back));
    }
    // Both parts are required and must be numbers; a text without a dot is refused and not read as
    // a major version alone.
    for (const char* bad : {"1", "1.x", "a.1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(_VersionStrToInt(QString::fromLatin1(bad)), EConvertError);
    }
}

TEST_F(DataClassTest, MissingOrDamagedBootstrapFilesFailInitAndReleaseTheLock) {
    // Read from the folder of the test program before any row sets up its own folders. The rows
    // that need a good file write this content there.
    const QByteArray data = ReadFile(Environment().fAppDir + QStringLiteral("$data.def"));
    ASSERT_FALSE(data.isEmpty()) << "the build copies the definition files beside the test program";
    // Cut off inside the name element, so the file can be opened but not parsed.
    const QByteArray damaged = "<object className=\"TClassDefinition\"><name>";
    // Failing is the file that cannot be opened, or null when the error has to be of another kind.
    // Left lists the classes still present: $data.def is read first, so SYS$DATA remains when
    // $class.def fails.
    struct TCase {
        const char* Row;
        QByteArray Data, Class; // empty: no file
        const char* Failing;
        QStringList Left;
    } cases[] = {
        {"no $data.def", {}, {}, "$data.def", {}},
        {"no $class.def", data, {}, "$class.def", {"SYS$DATA"}},
        {"damaged $class.def", data, damaged, nullptr, {"SYS$DATA"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row);
        TProgramFolders folders;
        if (!c.Data.isEmpty()) WriteFile(folders.AppDir + QStringLiteral("$data.def"), c.Data);
        if (!c.Class.isEmpty()) WriteFile(folders.AppDir + QStringLiteral("$class.def"), c.Class);
        TRef<TDataClasses> classes(new TDataClasses(Server.get()));
        // Handlers are tried in order, so the one for a file that cannot be opened stands before
        // the general one.
        try {
            classes->Init();
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& e) {
            // In the row with the damaged file both files exist, so an open error is wrong there.
            // The assertion also keeps the null pointer from being used as text below.
            ASSERT_TRUE(c.Failing) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(folders.AppDir + QLatin1String(c.Failing)))
                << e.Message().toStdString();
        } catch (const Exception& e) {
            EXPECT_FALSE(c.Failing) << e.Message().toStdString();
        }
        // Another thread is not kept waiting.
        QStringList left;
        // Run on another thread because a lock left held might not stop the thread that owns it.
        // The get() waits for the end, so left can be captured by reference and read afterwards.
        std::async(std::launch::async, [&] {
            for (int32_t i = 0; i < classes->Count(); ++i)
                left << classes->Get(i)->GetName();
        }).get();
        EXPECT_EQ(left, c.Left);
    }
}

} // namespace
