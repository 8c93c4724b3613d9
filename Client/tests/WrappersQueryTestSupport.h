// What the data-access wrapper tests share: CUSTOMER (NAME, CITY, RANK) and ORDERS (a lookup of
// CUSTOMER by reference with NAME and CITY copied, an AMOUNT) over a recording session whose
// transactions make real query objects that answer canned rows and keep the text of every query
// they ran; an engine with the wrappers and the record classes registered, the base types, a
// bootstrap double over the host "__record" and "__records" and the two classes' generated modules
// evaluated as classic scripts.
#pragma once

#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ClientTestText.h"
#include "Client/script/Script.DataClasses.h"
#include "Client/script/Script.Queries.h"
#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.Query.h"
#include "Client/wrappers/v8.wrappers.part1.QueryGlobals.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"
#include "Client/tests/v8TestSupport.h"
#include "Client/script/Script.Records.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Remarks.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.JS.h"
#include "Common/Common.ServerMessage.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace WrappersTests {

using namespace ClientRelationsTests;

// What the canned queries answer and what they saw; asynchronous selects note their texts from
// the pool.
struct TQueryJournal {
    // ReadDataMany() hands out a copy of this array. An empty array means that the server gave no
    // table at all, which is different from a table without rows because not even column names
    // come back.
    TDataArray Rows;
    // Select texts in the order they ran, mixed with the "schema ..." entries of
    // TCannedTransaction::Schema(). A test that reads last() relies on the select it means being
    // the latest entry.
    QStringList Texts;
    // Texts of updates and deletes. They are kept apart from the selects so that a test can count
    // writes without filtering.
    QStringList Updates;
    // Held by the canned queries while they touch the lists, because selectAsync runs them on pool
    // threads. Answer() replaces Rows without taking it, so a test sets its rows before it starts
    // asynchronous selects.
    std::mutex Lock;
};

// A real TQuery in which just the three calls that would go to a server are replaced. Building the
// query and ToString() stay with the base class, so the recorded text is what the real builder
// produces and the tests can check names and aliases in it.
class TCannedQuery : public TQuery {
public:
    TCannedQuery(TQueryJournal* AJournal, const TStorageArray& AStorages, IDataClass* AClass, const QString& AAlias,
                 bool ASecurity)
        : TQuery(nullptr, AStorages, AClass, AAlias, ASecurity), fJournal(AJournal) {}
    TDataArray ReadDataMany() override {
        // The text is built before the lock is taken, so the lock covers no more than the append
        // and the copy of the rows.
        const QString text = ToString();
        const std::lock_guard<std::mutex> lock(fJournal->Lock);
        fJournal->Texts << text;
        return fJournal->Rows;
    }
    // Nothing is applied to Rows: after an update, a later select still answers the same canned
    // table.
    void UpdateData() override {
        const QString text = ToString();
        const std::lock_guard<std::mutex> lock(fJournal->Lock);
        fJournal->Updates << text;
    }
    void DeleteData() override {
        // The prefix tells a delete from an update, since both land in the same list.
        const QString text = QStringLiteral("delete ") + ToString();
        const std::lock_guard<std::mutex> lock(fJournal->Lock);
        fJournal->Updates << text;
    }

private:
    // Not owned. It points at the Journal member of the session, so the session must outlive the
    // queries made through it.
    TQueryJournal* fJournal;
};

// Replaces the two factory calls of the recording transaction. Its other calls still go to the
// base class, which writes to the list of calls passed in, so the general call trace and the query
// journal grow side by side.
class TCannedTransaction : public TRecordingTransaction {
public:
    TCannedTransaction(QStringList* ACalls, TQueryJournal* AJournal) : TRecordingTransaction(ACalls, 9), fJournal(AJournal) {}
    // Queries of different transactions share one journal, so a test sees their texts in one list
    // whichever transaction ran them.
    TRef<IQuery> Query(const TStorageArray& AStorages, IDataClass* AClass, const QString& AAlias, bool ASecurity) override {
        return TRef<IQuery>(new TCannedQuery(fJournal, AStorages, AClass, AAlias, ASecurity));
    }
    // Notes that a schema was asked for and answers a null reference. Without a class the entry is
    // just "schema " with nothing after it.
    TRef<ISchema> Schema(IStorage*, IDataClass* AClass) override {
        fJournal->Texts << QStringLiteral("schema ") + (AClass ? AClass->GetName() : QString());
        return {};
    }

private:
    TQueryJournal* fJournal;
};

// The server side of the tests. It hands out a fresh transaction per request, with all of them
// writing to the same two records, and it answers SQL calls and server messages itself, so a test
// can read back what was sent.
class TWrapperSession : public TQuerySession {
public:
    // Held by value while transactions and queries keep plain pointers to it, so they must be gone
    // before this session is destroyed.
    TQueryJournal Journal;
    // The rows of the SQL calls; none answers "no rows object".
    TRef<IData> SQLRows;
    // One formatted line per posted message, in the order they were sent.
    QStringList Messages;
    TRef<ITransaction> AcquireTransaction() override {
        return TRef<ITransaction>(new TCannedTransaction(&Calls, &Journal));
    }
    TRef<IData> ExecuteSQL(ITransaction*, const TStorageArray& AStorages, const QString& ASQL,
                           IParameters* AParams) override {
        // A null parameter list is written as -1 and an empty one as 0, so a test can tell the two
        // apart. For example, executeSQL([5], 'select 2', p1, p2) leaves "ExecuteSQL select 2
        // storages=0 params=2".
        Calls << QStringLiteral("ExecuteSQL %1 storages=%2 params=%3")
                     .arg(ASQL)
                     .arg(AStorages.size())
                     .arg(AParams ? AParams->Count() : -1);
        return SQLRows;
    }
    void PostServerMessage(int64_t ASessionID, const QString& AGrantee, const QString& AComputer,
                           IServerMessage* AMessage, bool APropagated) override {
        // The brackets make an empty grantee or computer visible. The propagated mark comes last
        // and is empty when the flag is off, so such a line ends in a space: sendMessage('n',
        // 'clerks', 'pc1') gives "-1 [clerks] [pc1] 100002 n ".
        Messages << QStringLiteral("%1 [%2] [%3] %4 %5 %6")
                        .arg(ASessionID)
                        .arg(AGrantee, AComputer)
                        .arg(AMessage->Type())
                        .arg(AMessage->Message(), APropagated ? QStringLiteral("propagated") : QString());
    }
};

// The names generated modules rely on, over the host record classes.
inline const char* const SBootstrap = R"js(
globalThis.__Class = class __Class extends __class {};
globalThis.__Field = class __Field extends __field {};
globalThis.__LookupField = class __LookupField extends __field {};
globalThis.__Record = class __Record extends __record {};
globalThis.__Records = class __Records extends __records {};
globalThis.ObjectLocalization = class ObjectLocalization { constructor(name) { this.name = name; } };
globalThis.Attributes = class Attributes { constructor(items) { this.items = items; } };
globalThis.importFromCache = (specifier) => {
  const n = specifier.slice(6);
  return Object.fromEntries([n, n + 's', n + '__Class', n + '__LookupField'].map(k => [k, globalThis[k]]));
};
globalThis.gcCount = 0;
const __realGc = gc;
globalThis.gc = () => { ++globalThis.gcCount; __realGc(); };
)js";

// The classes' fields with their script names (fields without one get no accessors).
inline const QString SCustomerScriptFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size></field1>"
    "<field2><name>RANK</name><jsName>rank</jsName><label>Rank</label><type>Int</type></field2>");
// CUSTOMER is a reference whose stored value is the ID of the other record, with NAME and CITY
// nested below it as copied columns. The numbering field0, field1 starts again inside the lookup
// and is independent of the outer field0 and field1.
inline const QString SOrdersScriptFields = QStringLiteral(
    "<field0><name>CUSTOMER</name><jsName>customer</jsName><label>Customer</label><kind>LookUp</kind>"
    "<type>FixString</type><size>32</size><lookUp><dataClass>CUSTOMER</dataClass><type>list</type><byRef>true</byRef>"
    "<keyField>ID</keyField><fields>"
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size></field1>"
    "</fields></lookUp></field0>"
    "<field1><name>AMOUNT</name><jsName>amount</jsName><label>Amount</label><type>Int</type></field1>");

// An engine with the wrappers registered over a session, the bootstrap double, the base types and
// the generated modules of the classes given, each evaluated in a block of its own with its four
// classes then made global.
class TWrapperEngine {
public:
    // Published before the engine's classes are exported and released in Stop() before the engine
    // is destroyed.
    TProductDouble product;
    // Null before Start() and again after Stop(), which uses this to tell whether there is
    // anything to take down.
    std::unique_ptr<Tv8Engine> engine;
    // Belongs to the engine and is let go through it in Stop(); it may be used from the end of
    // Start() until then.
    Tv8Context* context = nullptr;
    TSession* session = nullptr;
    // What a test adds to the engine before its classes are published, and the context's error
    // handler.
    std::function<void(Tv8Engine&)> BeforeExport;
    // Handed over when the context is made, so it has to be set before Start(); a later assignment
    // does not go through NewContext().
    TErrorCallback OnError;

    // Builds the script side in a fixed order: host classes and globals are registered, the test
    // adds its own, the classes are published, and only then is the context made and the scripts
    // run in it. The classes in AClasses must already be fully described, since their modules are
    // generated here, and they are evaluated in the order given.
    void Start(TSession* ASession, const QString& ARoot, const std::vector<TDataClass*>& AClasses) {
        session = ASession;
        // The resolver captures this object, so a TWrapperEngine must stay at its address for as
        // long as the engine lives.
        engine = std::make_unique<Tv8Engine>(
            [this](Tv8Context*, Tv8Object* AObject) { return Resolve(AObject); }, nullptr, session);
        product.Publish(*engine, QDir(ARoot).canonicalPath());
        RegisterHostRecords();
        RegisterQueryGlobalsJS(*engine);
        TScriptExport api(*engine, false);
        ExportDataClassClasses(api);
        ExportQueryClasses(api);
        // Gives scripts a table to index without any select. The arguments of SetValue are row,
        // column and value, and writing to row 1 is what makes the table two rows long. Cell (1,
        // 0) is left unset, so the second row has a NAME but no ID.
        engine->Function<TData*>(QStringLiteral("testTable"), [](Tv8Context*) {
            auto* table = ForScript(new TData(), nullptr);
            table->GetFields() = QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CITY")};
            table->SetValue(0, 0, QStringLiteral("r1"));
            table->SetValue(0, 1, QStringLiteral("Ann"));
            table->SetValue(1, 1, QStringLiteral("Bob"));
            return table;
        });
        // The last point at which a class or function can be added and still be part of the export
        // below.
        if (BeforeExport) BeforeExport(*engine);
        engine->ExportClasses();
        context = engine->NewContext(false, OnError);
        // The session keeps its own pointer to the context. Stop() has to clear it before the
        // contexts are released, or the session would be left with a dangling pointer.
        session->_js_context = context;
        context->Eval<TVoid>(QStringLiteral("attributes.js"),
                             QStringLiteral("globalThis.Attribute = class Attribute {};"
                                            "globalThis.AttributeSpace = class AttributeSpace {};"));
        QString base, defines;
        JSGenerate_BaseTypes(base, defines, false);
        context->Eval<TVoid>(QStringLiteral("basetypes.js"), base);
        // Its classes extend __class, __field, __record and __records, so the host classes must be
        // in the context by now. It also wraps gc() to count calls in gcCount. importFromCache
        // drops the first six characters of its specifier and reads four globals at the moment of
        // the call, so names that are not published yet come back undefined.
        context->Eval<TVoid>(QStringLiteral("bootstrap.js"), QLatin1String(SBootstrap));
        for (TDataClass* cls : AClasses) {
            const QString n = cls->GetJSName();
            // The braces keep the module's declarations local, and Object.assign then publishes
            // four of them: for n = "Customer" these are Customer, Customers, Customer__Class and
            // Customer__LookupField. The arg(n) applies to the closing text alone, so a percent
            // sign in the generated code is left as it is.
            context->Eval<TVoid>(
                n + QStringLiteral(".js"),
                u'{' + JSGenerate_Class(static_cast<IDataClass*>(cls), false, false, true, false, QString(), {}) +
                    QStringLiteral("\nObject.assign(globalThis, {%1, %1s, %1__Class, %1__LookupField}); }").arg(n));
        }
    }
    void Stop() {
        // Makes a second call, or a call without a successful Start(), harmless.
        if (!engine) return;
        // Temporary classes are taken out while the context still exists; what was removed is let
        // go further down, after the contexts are released.
        TTemporaryDataClass::RemoveAllFromContext();
        session->_js_context = nullptr;
        for (const auto& made : engine->Contexts())
            made->ReleaseContext();
        TTemporaryDataClass::ReleaseRemovedClasses();
        product.Release();
        engine->Destroy();
        engine.reset();
    }

    // The script class of a record or set: its class's script name (and "s"), as the session's
    // resolver gives it; a temporary class keeps the two templates.
    TClassTemplate* Resolve(Tv8Object* AObject) {
        TDataClass* cls = nullptr;
        bool set = false;
        // The set is tested before the record, because the two differ in the name looked up below.
        if (auto* records = dynamic_cast<TDataRecords*>(AObject)) {
            cls = records->DataClass();
            set = true;
        } else if (auto* record = dynamic_cast<TDataRecord*>(AObject); record && !dynamic_cast<TDataClass*>(AObject)) {
            // An object that is itself a TDataClass does not get here, so it ends with no class
            // and a null answer, the same as an object that is neither a record nor a set.
            cls = record->DataClass();
        }
        if (!cls) return nullptr;
        AObject->js_track(true);
        // A record of CUSTOMER looks up "Customer" and a set of it "Customers". The answer may be
        // null when no class of that name is registered, which is why templ is tested below.
        TClassTemplate* templ = engine->GetClass(cls->GetJSName() + (set ? QStringLiteral("s") : QString()));
        // The first argument is the record template and the second the set template. One call
        // knows only one of them and passes null for the other.
        if (auto* temporary = dynamic_cast<TTemporaryDataClass*>(cls); temporary && templ)
            temporary->SetScriptTemplates(set ? nullptr : templ, set ? templ : nullptr);
        return templ;
    }

    // The record classes as the session's registration pass exports them, and two helpers of the
    // tests on record sets: a count and a read by position.
    void RegisterHostRecords() {
        TScriptExport exports(*engine, false);
        // The classes first, as the pass adds them before any member.
        exports.Class<TGrantee>(QStringLiteral("__grantee"));
        exports.Class<TGrantees>(QStringLiteral("__grantees"));
        exports.Class<TRemark>(QStringLiteral("Note"));
        exports.Class<TRemarks>(QStringLiteral("Notes"));
        exports.Class<TDataRowJS>(QStringLiteral("__record_row"));
        exports.Class<TData>(QStringLiteral("__record_data"));
        exports.Class<TDataRecord>(QStringLiteral("__record"));
        exports.Class<TDataRecords>(QStringLiteral("__records"));
        exports.Class<TDataRecordsArray>(QStringLiteral("__record_array"));
        exports.Class<TDataRecordFieldJS>(QStringLiteral("__record_field"));
        exports.Class<TLogChange>(QStringLiteral("__log"));
        exports.Class<TLogChanges>(QStringLiteral("__logs"));
        exports.Class<TDocumentFile>(QStringLiteral("DocumentFile"));
        exports.Class<TDocumentFiles>(QStringLiteral("DocumentFiles"));
        exports.Class<TRightJS>(QStringLiteral("Right"));
        exports.Class<TDataRecordRightJS>(QStringLiteral("__recordRight"));
        // Members come after the whole list of classes, so a member may mention a class that is
        // registered further down the list.
        ExportRecordClasses(exports);
        ExportRecordSetClasses(exports);
        ExportGranteeClasses(exports);
        ExportDocumentFileClasses(exports);
        ExportRightClasses(exports);
        // Added to the base set class, so the sets of the generated and of the temporary classes
        // have them too; the tests call s.count() and s.get(0) on both kinds.
        ScriptClassOf<TDataRecords>(*engine, QStringLiteral("__records"))
            ->Function<int32_t>(QStringLiteral("count"), [](Tv8Context*, TDataRecords* A) { return A->Count(); })
            ->Function<TRecord*, int32_t>(QStringLiteral("get"),
                                          [](Tv8Context*, TDataRecords* A, const int32_t& I) { return A->Get(I); });
    }

    // The result is read as text, so scripts run for their effect end in ''. Scripts of one test
    // share a context, and the tests therefore give each top-level const a name of its own.
    QString Eval(const QString& ACode) { return context->Eval<QString>(QStringLiteral("test.js"), ACode); }
    // The failure text of a script, empty when it ran.
    QString Failure(const QString& ACode) {
        // The code sits inside a function, so its const declarations do not stay behind in the
        // context. A thrown value without a message is turned into text as a whole.
        return Eval(QStringLiteral("(() => { try { %1; return ''; } catch (e) { return e.message ?? String(e); } })()")
                        .arg(ACode));
    }
};

// Connects the pieces for one test: the recording server, a session over it, the two described
// classes and the engine that runs scripts against them. A test usually sets the rows with
// Answer(), runs a script through Eval(), Failure(), Value() or Records(), and then looks at the
// result or at what the server recorded.
struct WrapperFixture : ::testing::Test {
    QTemporaryDir root;
    // Kept until the fixture itself is destroyed, so the journal is still there while TearDown()
    // releases queries and the session.
    TRef<TWrapperSession> server{new TWrapperSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> customer;
    TRef<TDataClass> orders;
    TWrapperEngine scripts;
    // Shortcuts into scripts, valid from the end of SetUp() until TearDown() stops the engine.
    Tv8Engine* engine = nullptr;
    Tv8Context* context = nullptr;
    // What the session reported, as the level followed by the text; a test that expects a quiet
    // run checks that it is empty.
    QStringList errors;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->fClassRootDir = root.path() + QStringLiteral("/classes/");
        session->OnError = [this](int32_t ALevel, const QString& AText) { errors << QString::number(ALevel) + u' ' + AText; };
        // Must come before Start(), which generates the script modules from these descriptions.
        MakeClasses();
        scripts.Start(session.get(), root.path(), {customer.get(), orders.get()});
        engine = scripts.engine.get();
        context = scripts.context;
    }
    // The order goes from user to used. The kept value goes first because it can hold a script
    // object or a record set, then the engine, which still needs the session to clear its context
    // pointer, then the classes, and the session last because the classes were built on it.
    void TearDown() override {
        fKeep = TVariant();
        scripts.Stop();
        // The resolver is set through a free function and not held by the fixture, so it is
        // emptied here by hand to keep it from reaching into the next test.
        SetScriptDataClassResolver({});
        orders = nullptr;
        customer = nullptr;
        session.reset();
    }

    void MakeClasses() {
        TDataClasses* classes = session->GetDataClasses();
        TDataClass* meta = session->GetChickenEggDataClass();
        customer = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        RelationFixture::Describe(customer.get(), SCustomerID, QStringLiteral("CUSTOMER"), 0,
                                  Definition(QStringLiteral("CUSTOMER"), QStringLiteral("Customer"), SCustomerScriptFields));
        orders = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        RelationFixture::Describe(orders.get(), SOrdersID, QStringLiteral("ORDERS"), 0,
                                  Definition(QStringLiteral("ORDERS"), QStringLiteral("Orders"), SOrdersScriptFields));
        // The definition names the looked-up class only by its text "CUSTOMER". Here the lookup
        // gets the class object itself, so customer has to exist before this point.
        TClassFields* fields = orders->GetNormalizedFields();
        fields->Get(fields->IndexOfName(QStringLiteral("CUSTOMER")))
            ->GetLookUp()
            ->SetDataClassObject(static_cast<IDataClass*>(customer.get()));
        classes->Append(customer.get(), false, false, false);
        classes->Append(orders.get(), false, false, false);
        // Drops what the set-up itself sent, so a test finds only its own calls.
        server->Calls.clear();
    }

    QString Eval(const QString& ACode) { return scripts.Eval(ACode); }
    QString Failure(const QString& ACode) { return scripts.Failure(ACode); }
    // Goes through the session and returns the value itself, where Eval() returns text. Use it
    // when the C++ object behind the result is needed.
    TVariant Value(const QString& ACode) { return session->JSEval(QStringLiteral("value.js"), ACode); }
    TDataRecords* Records(const QString& ACode) {
        // The value is stored first because the returned pointer does not own the set. The pointer
        // is good until fKeep is assigned again, which the next call of Records() does. A result
        // that is not a set gives null.
        fKeep = Value(ACode);
        return dynamic_cast<TDataRecords*>(TRecords::FromVariant(fKeep));
    }
    // A set of rows as the server answers a select.
    void Answer(const QStringList& AFields, const QList<TVariantArray>& ARows) {
        server->Journal.Rows.clear();
        // Without rows no table is added, and AFields is then ignored: the query answers an empty
        // array. With rows there is exactly one table, and it answers all following selects until
        // the next call.
        if (!ARows.isEmpty()) server->Journal.Rows.push_back(TRef<IData>(Table(AFields, ARows).get()));
    }

    // Keeps the last script value alive while a test works with a plain pointer into it.
    TVariant fKeep;
};

} // namespace WrappersTests
