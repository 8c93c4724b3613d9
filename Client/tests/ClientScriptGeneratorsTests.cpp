// The script generators over the record model's data classes, each text held against a golden copy
// in tests/golden/js and evaluated on the real engine: exported modules through the "class:"
// loader (a product double writes the generated text as the class's module), cached-import forms,
// base types and collection methods as classic scripts. A bootstrap double gives the names the
// generated text relies on, with a record base that keeps its values in a script array. Run with
// QUORVANE_WRITE_GOLDEN=1 to write the golden copies anew.
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/v8/v8.Objects.h"
#include "Client/v8/v8.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.JS.h"
#include "Common/Common.MCP.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload must stand in the
// namespace of QString, which these macros open when Qt is built with one. Without it a failed
// comparison would not show the two texts in readable form.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // The steps take in the creation, the copy, the weak reference and the count. Both a and b are
    // still alive when the count is read, so the lambda returns 2, and returning it keeps the
    // pointers in use.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace ClientRelationsTests;

// The index names the element itself, so Field(1, ...) gives an element called field1 and the
// indexes within one definition must differ. The texts go in unescaped: an apostrophe does no
// harm, but an ampersand or an angle bracket in a name would break the XML. AExtra takes further
// child elements and may be empty.
QString Field(int AIndex, const QString& AName, const QString& AJSName, const QString& AType,
              const QString& AExtra = QString()) {
    return QStringLiteral("<field%1><name>%2</name><jsName>%3</jsName><type>%4</type>%5</field%1>")
        .arg(QString::number(AIndex), AName, AJSName, AType, AExtra);
}

// AShown holds definitions made with Field, numbered from 0 again because they sit in their own
// list. A shown field turns up in the owning class under a joined name: lookup customer with shown
// field customerName gives customerCustomerName, which the tests search for.
QString Lookup(int AIndex, const QString& AName, const QString& AJSName, const QString& AClass,
               const QString& AShown = QString()) {
    return QStringLiteral(
               "<field%1><name>%2</name><jsName>%3</jsName><kind>LookUp</kind><type>FixString</type>"
               "<size>32</size><lookUp><dataClass>%4</dataClass><type>list</type><byRef>true</byRef>"
               "<keyField>ID</keyField><fields>%5</fields></lookUp></field%1>")
        .arg(QString::number(AIndex), AName, AJSName, AClass, AShown);
}

// The product object as far as the loader needs it: a class download writes the generated module.
class TLoaderDouble {
public:
    // Takes the script name of a class, not its database name, and returns the module text. It may
    // raise Exception, which DownloadDataClass hands on to the script. It must be set before the
    // first class import.
    std::function<QString(const QString&)> ClassText;
    QString Root;

    // The order matters: the class data is filled before the template is made from it, the methods
    // and the property go onto that template, and the finished class joins the global template.
    // Call it before a context is created, since a context takes its globals from that template.
    // The engine is given the addresses of members, so this object must stay in place while the
    // engine is in use.
    void Publish(Tv8Engine& AEngine) {
        fIsolate = AEngine.Isolate();
        fClass._name = u"Quorvane";
        fClass._id = 1;
        fClass._new_args_count = -1;
        fClass._data = this;
        fClass._template = v8_class_template_new(fIsolate, &fClass);
        Method(fDataClass, u"downloadDataClass", &DownloadDataClass);
        Method(fModule, u"downloadModule", &DownloadModule);
        Method(fLoad, u"loadModule", &LoadModule);
        fRootDir._name = u"rootDir";
        fRootDir._get = (void*)&RootDir;
        fRootDir._data = this;
        v8_class_template_static_property(fIsolate, fClass._template, &fRootDir);
        v8_global_add_class(fIsolate, AEngine.GlobalTemplate(), u"Quorvane", fClass._template);
    }
    void Release() {
        // The exchange leaves a null behind, so a second call, or a call without Publish before
        // it, frees nothing.
        if (fClass._template) v8_class_template_free(std::exchange(fClass._template, nullptr));
    }

private:
    void Method(TClassTemplateStaticFunctionData& AData, const char16_t* AName,
                ObjectStaticFunctionCallback AFunc) {
        AData._name = AName;
        AData._func = (void*)AFunc;
        // The callbacks are static functions, so the object travels with each registration as
        // plain data. It comes back as AData, which they cast to TLoaderDouble.
        AData._data = this;
        AData._args_count = -1;
        v8_class_template_static_method(fIsolate, fClass._template, &AData, 0);
    }
    // Reads one call argument by its position and converts it from a script value to T. The
    // callers must know the positions: the record to fill is argument 2 for a data class and
    // argument 4 for an app module.
    template <class T> static T Argument(Tv8Context* AContext, V8FunctionCallbackInfo AInfo, int AIndex) {
        TArg<T> arg;
        arg.function_argument(AContext, AInfo, AIndex);
        return arg._v;
    }
    static void Return(Tv8Context* AContext, V8FunctionCallbackInfo AInfo, bool AValue) {
        TArg<bool> result;
        result.function_return(AContext, AInfo, AValue);
    }
    // The common end of both downloads. It stores the text as class.mjs in ADir, which must end
    // with a slash because the file name is simply appended, then tells the caller through the
    // script object at argument ARecord where the file lies. If the file can't be opened, the
    // script gets false and the record stays as it was.
    static void Write(Tv8Context* AContext, V8FunctionCallbackInfo AInfo, int ARecord, const QString& ADir,
                      const QString& AName, const QString& AText) {
        QDir().mkpath(ADir);
        QFile file(ADir + QStringLiteral("class.mjs"));
        if (!file.open(QIODevice::WriteOnly)) return Return(AContext, AInfo, false);
        file.write(AText.toUtf8());
        // Closing writes out what is still buffered, so the module is complete on disk before the
        // script learns its path.
        file.close();
        const TRef<Tv8JsObject> record = Argument<TRef<Tv8JsObject>>(AContext, AInfo, ARecord);
        record->Set<QString>(QStringLiteral("__dir"), ADir);
        record->Set<QString>(QStringLiteral("__path"), ADir + QStringLiteral("class.mjs"));
        record->Set<QString>(QStringLiteral("__class"), AName);
        record->Set<QString>(QStringLiteral("__name"), AName);
        Return(AContext, AInfo, true);
    }
    static void DownloadDataClass(V8FunctionCallbackInfo AInfo, void* AContextData, void* AData) {
        auto* context = static_cast<Tv8Context*>(AContextData);
        auto* self = static_cast<TLoaderDouble*>(AData);
        const QString name = Argument<QString>(context, AInfo, 0);
        QString text;
        // A C++ exception must not unwind through the engine's own frames, so it is caught here
        // and raised again as a script exception. No return value is set in that case; the import
        // fails with the message, for example for a class name the session doesn't have.
        try {
            text = self->ClassText(name);
        } catch (const Exception& e) {
            context->ThrowException(0, e.Message(), false);
            return;
        }
        Write(context, AInfo, 2, self->Root + QStringLiteral("/classes/") + name + u'/', name, text);
    }
    // An app module exports one empty class named after the app's last part.
    static void DownloadModule(V8FunctionCallbackInfo AInfo, void* AContextData, void* AData) {
        auto* context = static_cast<Tv8Context*>(AContextData);
        auto* self = static_cast<TLoaderDouble*>(AData);
        // The name after the last dot becomes the class name: for sales.InvoiceEditor the dot is
        // at 5, so the text from 6 on gives InvoiceEditor. Without a dot lastIndexOf gives -1 and
        // the whole request is used. The full request is kept in the static member app, by which
        // the tests tell the apps apart.
        const QString request = Argument<QString>(context, AInfo, 2);
        const QString name = request.mid(request.lastIndexOf(u'.') + 1);
        Write(context, AInfo, 4, self->Root + QStringLiteral("/apps/") + request + u'/', request,
              QStringLiteral("export class %1 { static app = %2; }\n").arg(name, QuotedJsString(request)));
    }
    // Answers false whatever is asked and reads no argument.
    static void LoadModule(V8FunctionCallbackInfo AInfo, void* AContextData, void*) {
        Return(static_cast<Tv8Context*>(AContextData), AInfo, false);
    }
    // Gives Root as it stands, without a closing slash. Both download callbacks build their
    // directories from the same value, so the paths they report lie below the directory the script
    // sees here.
    static void RootDir(V8PropertyCallbackInfo AInfo, void* AContextData, void* AData) {
        auto* context = static_cast<Tv8Context*>(AContextData);
        TArg<QString> result;
        result.set(context, static_cast<TLoaderDouble*>(AData)->Root);
        v8_property_value_set(context->Isolate(), context->Handle(), AInfo, result.Slot());
    }

    // The structures start zeroed, so Release finds a null template if Publish did not run.
    // Publish registers them by address and the callbacks get the object through them, so they are
    // members and not locals.
    V8Isolate fIsolate = nullptr;
    TClassTemplateClassData fClass{};
    TClassTemplateStaticFunctionData fDataClass{}, fModule{}, fLoad{};
    TClassTemplateStaticPropertyData fRootDir{};
};

// The names that generated modules rely on, as the session's bootstrap gives them.
const char* const SBootstrapDouble = R"js(
globalThis.__class = class __class {
  constructor(dbName, jsName, alias, parent) {
    this.classDatabaseName = dbName; this.className = jsName; this.classAlias = alias; this.classParent = parent;
  }
};
globalThis.__Class = class __Class extends __class {};
globalThis.__field = class __field {
  constructor(dataClass, index, source, name, jsName, parent) {
    this.dataClass = dataClass; this.fieldIndex = index; this.fieldSource = source;
    this.fieldDatabaseName = name; this.fieldName = jsName; this.fieldParent = parent;
  }
};
globalThis.__Field = class __Field extends __field {};
globalThis.__LookupField = class __LookupField extends __field {};
globalThis.__record = class __record {
  constructor(dataClass) { this.__dataClass = dataClass; this.__values = []; this.__types = []; this.__details = []; }
  __getV(i) { return this.__values[i]; }
  __setV(i, v, t) { this.__values[i] = v; this.__types[i] = t; }
  __getL(i) { return this.__values[i]; }
  __setL(i, v) { this.__values[i] = v; this.__types[i] = 'lookup'; }
  __getD(n) { return this.__details[n]; }
};
globalThis.__records = class __records { constructor(dataClass) { this.__dataClass = dataClass; } };
globalThis.__Record = class __Record extends __record { static get localization() { return this.dataClass.localization; } };
globalThis.__Records = class __Records extends __records {};
globalThis.__App = class __App extends __record {
  static __descs = []; constructor(args) { super(undefined); this.args = args; } };
globalThis.__Apps = class __Apps extends __records {};
globalThis.__Grantee = class __Grantee extends __Record {};
globalThis.__Grantees = class __Grantees extends __Records {};
globalThis.__log = class __log extends __Record {};
globalThis.__logs = class __logs extends __Records {};
globalThis.__registered = [];
for (const impl of ['__record', '__app', '__grantee', '__log']) {
  globalThis['__register_class_derived_from_' + impl] = (base, name) => __registered.push(impl + ':' + base + ':' + name);
  globalThis['__register_class_derived_from_' + impl + 's'] = (base, name) => __registered.push(impl + 's:' + base + ':' + name);
}
globalThis.ObjectLocalization = class ObjectLocalization {
  constructor(name) { this.name = name; }
  localize(literals, ...values) { return '[' + String.raw(literals, ...values) + ']'; }
};
globalThis.Attributes = class Attributes { constructor(items) { this.items = items; } };
globalThis.Attribute = class Attribute { constructor(o) { Object.assign(this, o); } };
globalThis.AttributeSpace = class AttributeSpace {};
globalThis.generators = {};
globalThis.Generator = class Generator {};
)js";

// The classes of the tests, made in the record model from small definitions.
struct ScriptGenerators : ::testing::Test {
    // The session is built on a plain pointer to this object. It is declared first, so it is
    // destroyed last.
    TRef<TQuerySession> server{new TQuerySession()};
    std::unique_ptr<TSession> session;
    // Keyed by database name, so SYS$APP and not App. The references keep the classes alive for
    // the pointers that Make and Class return, and the size of the map numbers the next class.
    std::map<QString, TRef<TDataClass>> classes;
    // Collects what the generators report through onError over the whole test, so a check of its
    // size counts the reports of each text generated up to that point.
    QStringList reports;
    // Writes a report as one line of kind, message, data mark and depth, so that a test can
    // compare it as a single text. A dash stands for empty data: a report of kind 2 at depth 5
    // without data reads as 2, the message, a dash and 5.
    JSGenerate_ClassTypeDefines_ErrorCallback onError = [this](int32_t AKind, const QString& AMessage,
                                                               const TVariant& AData, int32_t ADepth) {
        reports << QStringLiteral("%1 %2 %3 %4")
                       .arg(AKind)
                       .arg(AMessage)
                       .arg(AData.IsEmpty() ? "-" : "data")
                       .arg(ADepth);
    };

    // Builds nine classes in a fresh session for each test. The lookups are tied to their class
    // objects in a last pass, once the whole list exists; a lookup whose class isn't in the list,
    // as with LOST in ORDERS, is there to be reported by the generators.
    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        const auto detail = [&](const char* AMaster, const char* ADetail, const char* AJS, int AType) {
            server->DependantRows << TVariantArray{QString::fromLatin1(AMaster),
                                                   QStringLiteral("ID"),
                                                   QString::fromLatin1(ADetail),
                                                   QStringLiteral("MASTER"),
                                                   QString::fromLatin1(AJS),
                                                   QString::fromLatin1(AJS),
                                                   int32_t(AType),
                                                   int32_t(0)};
        };
        // CUSTOMER's details: orders (twice, one kept), a lookup entry "notes" that blocks a later
        // detail of that name, and invoices.
        detail("CUSTOMER", "ORDERS", "orders", TDataClassTypes::MasterDetailDependency);
        // Differs from the row before only in the case of its script name. The module text drops
        // it, while the type declarations list both names.
        detail("CUSTOMER", "ORDERS", "Orders", TDataClassTypes::MasterDetailDependency);
        detail("CUSTOMER", "ORDERS", "notes", TDataClassTypes::LookupDependency);
        // The module leaves this detail out because the lookup row before it has taken the name.
        // The dropped rows use up no detail number, so orders reads detail 0 and invoices detail
        // 1. The type declarations still show notes, with the set class Invoices.
        detail("CUSTOMER", "INVOICE", "notes", TDataClassTypes::MasterDetailDependency);
        detail("CUSTOMER", "INVOICE", "invoices", TDataClassTypes::MasterDetailDependency);

        // No fields, base or apps, so its module shows the fixed part of the text alone.
        Make("BARE", "Bare", 0, QString());
        Make("PARTY", "Party", 0, Field(0, "TITLE", "title", "VarString"));
        // Four of the fields have a script name. HIDDEN has none and stands between active and
        // rank, so that a wrong count of positions would show in the accessors of rank.
        Make("CUSTOMER", "Customer", 0x8000,
             Field(0, "NAME", "name", "VarString") + Field(1, "ACTIVE", "active", "Boolean") +
                 Field(2, "HIDDEN", "", "Int") + Field(3, "RANK", "rank", "Int") +
                 Field(4, "BORN", "born", "Date"));
        // Each field covers one case: customer has a known class and a shown field, lost names a
        // class that isn't there, amount is a plain value, and partner points to PARTY, which is
        // also the base and must still be imported once.
        Make("ORDERS", "Orders", 0,
             Lookup(0, "CUSTOMER", "customer", "CUSTOMER", Field(0, "NAME", "customerName", "VarString")) +
                 Lookup(1, "LOST", "lost", "NOWHERE") + Field(2, "AMOUNT", "amount", "Currency") +
                 Lookup(3, "PARTNER", "partner", "PARTY"),
             "PARTY");
        // The dotted names are app modules. The last part, such as InvoiceEditor, is the name the
        // generated module imports.
        Make("INVOICE", "Invoice", 0, Field(0, "TOTAL", "total", "Double"), QString(), "sales.InvoiceEditor",
             "sales.Finder");
        Make("SYS$APP", "App", 0,
             Field(0, "APPNAME", "name", "VarString") + Field(1, "OWNERX", "owner", "VarString") +
                 Field(2, "KIND", "kind", "VarString"));
        Make("SYS$GRANTEE", "Grantee", 0, Field(0, "LOGIN", "login", "VarString"));
        Make("SYS$REPORT", "Report", 0, Field(0, "TITLE", "title", "VarString"), QString(),
             "sys.ReportEditor");
        Make("DOCUMENT", "Document", 0x200,
             Field(0, "CREATOR", "creator", "VarString") + Field(1, "OWNER", "owner", "VarString") +
                 Field(2, "SUBJECT", "subject", "VarString"));
        // Lookups name their classes as the class list has them.
        for (auto& [name, cls] : classes)
            for (TClassField* field : *cls->GetNormalizedFields())
                if (field->IsLookup())
                    field->GetLookUp()->SetDataClassObject(static_cast<IDataClass*>(
                        session->GetDataClasses()->ClassByName(field->GetLookUp()->GetDataClass())));
    }
    // The classes were made with a plain pointer to the session, so the references held here go
    // first.
    void TearDown() override {
        classes.clear();
        session.reset();
    }
    // Makes a class record, describes it by an XML definition, adds it to the session's list and
    // keeps a reference, so the returned pointer stays valid until TearDown. The number in the ID
    // is padded to 31 digits, which with the leading c makes 32 characters; the first class ends
    // in 1, and a class added by a test after the nine of SetUp ends in 10. Use a new name each
    // time: a repeated one would replace the map entry.
    TDataClass* Make(const char* AName, const char* AJSName, int32_t AFlags, const QString& AFields,
                     const QString& ABase = QString(), const QString& AEditor = QString(),
                     const QString& ASearch = QString()) {
        // The class that describes class records. Its fidx_ members give the positions at which
        // the script name and the base are stored below.
        TDataClass* meta = session->GetChickenEggDataClass();
        TRef<TDataClass> cls(new TDataClass(session.get(), meta, nullptr));
        RelationFixture::Describe(
            cls.get(), QStringLiteral("c%1").arg(int(classes.size()) + 1, 31, 10, QLatin1Char('0')),
            QLatin1String(AName), AFlags,
            QStringLiteral(
                "<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><jsName>%2</jsName>"
                "<editorApp>%4</editorApp><searchApp>%5</searchApp><fields>%3</fields></object>")
                .arg(QLatin1String(AName), QLatin1String(AJSName), AFields, AEditor, ASearch));
        // The script name stands twice, in the definition text and in the record's own field, so
        // both are set from the same argument.
        cls->SetValueQuietly(meta->fidx_JSName, QString::fromLatin1(AJSName));
        // Without a base the field is left unset rather than set to an empty text.
        if (!ABase.isEmpty()) cls->SetValueQuietly(meta->fidx_Base, ABase);
        session->GetDataClasses()->Append(cls.get(), false, false, false);
        classes[QLatin1String(AName)] = cls;
        return cls.get();
    }
    // An unknown name raises out_of_range from at, so a misspelt class fails the test at this
    // point and gives no null pointer.
    IDataClass* Class(const char* AName) { return classes.at(QLatin1String(AName)).get(); }
    // The position of the field with that script name in the class's normalized fields.
    int32_t Position(const char* AClass, const char* AJSName) {
        // Compares with case and gives -1 when no field matches. The callers put the number into
        // the text they expect, so a missing field would ask for something like __getV(-1) and the
        // check would fail.
        TClassFields* fields = Class(AClass)->GetNormalizedFields();
        for (int32_t i = 0; i < fields->Count(); ++i)
            if (fields->Get(i)->GetJavaScriptName() == QLatin1String(AJSName)) return i;
        return -1;
    }
    // The form used for modules. The first flag exports the classes, the second writes them as
    // class expressions, the third takes the dependencies from the import cache, and the fourth
    // leaves out the class's own script. The text after the flags goes into the set class.
    QString Module(const char* AName) {
        return JSGenerate_Class(Class(AName), true, false, false, false, QString(), onError);
    }
};

// Compares the text with its golden copy, or writes the copy when asked.
void Golden(const QString& AText, const char* AFile) {
    // With the variable set, whatever its value, the text is written and not compared, so such a
    // run shows nothing about the golden text itself. A failed ASSERT leaves only this function;
    // the calling test goes on with its other checks.
    const QString path = QStringLiteral(QUORVANE_GOLDEN_DIR "/") + QLatin1String(AFile);
    QFile file(path);
    if (qEnvironmentVariableIsSet("QUORVANE_WRITE_GOLDEN")) {
        // Opened without the text flag, so the mix of CR LF and plain LF in the generated text is
        // stored exactly as it is. The comparison relies on that.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(AText, QString::fromUtf8(file.readAll())) << AFile;
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST_F(ScriptGenerators, ABareClassHasFourClassesAnEmptyLocalizationLineAndTheRegistrations) {
    const QString text = Module("BARE");
    Golden(text, "bare.mjs");
    // With no imports and no localization, only the two line ends remain ahead of the first class.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n\r\nexport class Bare__Class extends __Class { \n")));
    for (const char* line :
         {"export class Bare__LookupField extends __LookupField { \n",
          "export class Bare extends __Record { \n", "export class Bares extends __Records { \n",
          "  static get baseClass() { return undefined; }\n",
          "  static get rootClass() { return undefined; }\n",
          "__register_class_derived_from___record('__Record', 'Bare', Bare, Bare.dataClass);\r\n",
          "__register_class_derived_from___records('__Records', 'Bares', Bares);\r\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // The space after the word matters: it finds import statements but not a call of import with a
    // bracket. The same search is used for the report class, which does have such a call.
    EXPECT_FALSE(text.contains(QLatin1String("import ")));
    EXPECT_FALSE(text.contains(QLatin1String("function L(")));
    // The three declaration forms.
    const QString plain = JSGenerate_Class(Class("BARE"), false, false, false, false, QString(), onError);
    const QString expressions =
        JSGenerate_Class(Class("BARE"), false, true, false, false, QString(), onError);
    EXPECT_TRUE(plain.contains(QLatin1String("\r\nclass Bare extends __Record { \n")));
    EXPECT_TRUE(expressions.contains(QLatin1String("\r\nvar Bare = class extends __Record { \n")));
    EXPECT_EQ(JSGenerate_Class(Class("BARE"), true, true, false, false, QString(), onError), text)
        << "exporting wins over class expressions";
}

TEST_F(ScriptGenerators, FieldsAccessorsAndReports) {
    const QString customer = Module("CUSTOMER");
    Golden(customer, "customer.mjs");
    // The positions come from the normalized field list and are asked for here, because the
    // numbers in the accessors follow that list and not the index given in the definition.
    const QString active = QString::number(Position("CUSTOMER", "active"));
    const QString rank = QString::number(Position("CUSTOMER", "rank"));
    EXPECT_EQ(Class("CUSTOMER")->GetNormalizedFields()->Get(Position("CUSTOMER", "rank") - 1)->GetName(),
              QStringLiteral("HIDDEN"))
        << "the field without a script name keeps its position";
    struct Case {
        QString text;
        bool present;
    };
    // A Boolean is stored as the text T or F, so its setter converts and its getter compares with
    // T, while an Int passes unchanged. The last case looks one position before rank, where HIDDEN
    // stands: if rank were at 5, the text may not contain __getV(4).
    const Case cases[] = {
        {QStringLiteral(
             "#set_active = (v)=> this.__setV(%1, __safeBoolToString(v), AttributeRawType.String);")
             .arg(active),
         true},
        {QStringLiteral("#get_active = ()=> this.__getV(%1) === 'T';").arg(active), true},
        {QStringLiteral("#get_rank = ()=> this.__getV(%1);").arg(rank), true},
        {QStringLiteral("#set_rank = (v)=> this.__setV(%1, v, AttributeRawType.Integer);").arg(rank), true},
        {QStringLiteral("__getV(%1)").arg(rank.toInt() - 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customer.contains(c.text), c.present) << c.text.toStdString();

    const QString orders = Module("ORDERS");
    Golden(orders, "orders.mjs");
    // The name joins the lookup's script name with that of the shown field, whose first letter
    // becomes a capital: customer and customerName give customerCustomerName.
    const QString shown = QString::number(Position("ORDERS", "customerCustomerName"));
    EXPECT_TRUE(
        orders.contains(QStringLiteral("#get_customerCustomerName = ()=> this.__getV(%1);").arg(shown)));
    EXPECT_FALSE(orders.contains(QLatin1String("#set_customerCustomerName")))
        << "a field reached through a lookup is read-only";
    EXPECT_TRUE(orders.contains(QLatin1String("new Customer__LookupField(this, ")));
    // A lookup whose class is unknown still reads its value as a lookup, but its static field
    // object is a plain __Field, since there is no class to take a special lookup field from.
    EXPECT_TRUE(orders.contains(QLatin1String("#get_lost = ()=> this.__getL(")));
    EXPECT_TRUE(orders.contains(QLatin1String("this.#lost = new __Field(this, ")));
    // ASSERT and not EXPECT, because the next check reads the first entry. The count also covers
    // the CUSTOMER text made earlier in this test, which reports nothing.
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_EQ(
        reports[0],
        QStringLiteral("2 Lookup field's Orders.lost DataClass NOWHERE does not exist in the system! - 5"));
}

TEST_F(ScriptGenerators, AppAndDocumentClassesKeepTheirBaseMembers) {
    const QString app = Module("SYS$APP");
    Golden(app, "app.mjs");
    // An app is created from its arguments, so its constructor hands args to the base and the form
    // that takes a data class must be absent.
    EXPECT_TRUE(app.contains(QLatin1String("  constructor(args = undefined) {\n    super(args);\n")));
    EXPECT_FALSE(app.contains(QLatin1String("constructor( dataClass")));
    EXPECT_TRUE(app.contains(QLatin1String("export class App extends __App { \n")));
    EXPECT_TRUE(app.contains(
        QLatin1String("__register_class_derived_from___app('__App', 'App', App, App.dataClass);")));
    // A reserved name belongs to the base class, so the generator writes no instance accessor for
    // a field of that name. The space at the end of the search text keeps a reserved name from
    // matching a longer one that merely begins with it.
    for (const QString& name : JSReservedNames(Class("SYS$APP"))) {
        EXPECT_FALSE(app.contains(QStringLiteral("#get_%1 ").arg(name))) << name.toStdString();
    }
    // Pins the length of the reserved list, here and for DOCUMENT below, so adding or dropping a
    // name calls for a change in this test.
    EXPECT_EQ(JSReservedNames(Class("SYS$APP")).size(), 15);
    EXPECT_TRUE(app.contains(QLatin1String("#get_kind = ")));
    // Only the instance accessor is left out. The static getter for the field object stays, so
    // App.name gives the field and hides the built-in name of the class.
    EXPECT_TRUE(app.contains(QLatin1String("  static get name() { return this.dataClass.name; }")));

    const QString document = Module("DOCUMENT");
    Golden(document, "document.mjs");
    EXPECT_EQ(JSReservedNames(Class("DOCUMENT")).size(), 8);
    EXPECT_FALSE(document.contains(QLatin1String("#get_creator")));
    EXPECT_FALSE(document.contains(QLatin1String("#get_owner")));
    EXPECT_TRUE(document.contains(QLatin1String("#get_subject")));
    EXPECT_TRUE(
        document.contains(QLatin1String("  static get creator() { return this.dataClass.creator; }")));
    EXPECT_TRUE(document.contains(
        QLatin1String("static get ocrTemplates() { return Document.#dataClass.ocrTemplates; }")));
}

TEST_F(ScriptGenerators, DependenciesAreImportedOnceInTheOrderMet) {
    const QString orders = Module("ORDERS");
    // The base comes first and the lookups follow in field order. The partner lookup adds no
    // second import of Party, and the lookup to NOWHERE adds none. The set class is the script
    // name with an s added, with no regard to spelling, hence Partys.
    EXPECT_TRUE(orders.startsWith(QLatin1String(
        "import {Party, Partys, Party__Class, Party__LookupField} from 'class:Party';\n"
        "import {Customer, Customers, Customer__Class, Customer__LookupField} from 'class:Customer';\r\n")))
        << "the base first, then the lookups; the base used by a lookup once";
    EXPECT_TRUE(orders.contains(QLatin1String("export class Orders extends Party { \n")));
    EXPECT_TRUE(orders.contains(QLatin1String("export class Orders__Class extends Party__Class { \n")));
    EXPECT_TRUE(
        orders.contains(QLatin1String("export class Orders__LookupField extends Party__LookupField { \n")));
    EXPECT_TRUE(orders.contains(QLatin1String("  static get rootClass() { return Party; }")));

    // The same dependencies in the form for classic scripts, where import statements are not
    // allowed. Each name is taken out of the cached module by a let declaration, so the modules
    // must have been loaded before such a text runs.
    const QString cached = JSGenerate_Class(Class("ORDERS"), false, false, true, false, QString(), onError);
    EXPECT_TRUE(cached.startsWith(QLatin1String(
        "let {Party, Partys, Party__Class, Party__LookupField} = importFromCache('class:Party');\n"
        "let {Customer, Customers, Customer__Class, Customer__LookupField} = "
        "importFromCache('class:Customer');\r\n")));
    EXPECT_FALSE(cached.contains(QLatin1String("import ")));

    const QString customer = Module("CUSTOMER");
    // The getter appears once although two rows ask for it. Its number counts the details kept: 0
    // for orders and, after the two dropped rows, 1 for invoices.
    EXPECT_EQ(customer.count(QLatin1String("  get orders() {\nreturn this.__getD(0);\n  }\n")), 1);
    EXPECT_FALSE(customer.contains(QLatin1String("get Orders()")))
        << "repeated names are compared without case";
    EXPECT_FALSE(customer.contains(QLatin1String("get notes()")))
        << "a lookup entry blocks a detail of its name";
    EXPECT_TRUE(customer.contains(QLatin1String("  get invoices() {\nreturn this.__getD(1);\n  }\n")));
    EXPECT_TRUE(customer.contains(QLatin1String("new Orders__Class('ORDERS', 'Orders', '', this)")));

    // App modules are imported under the quorvane: prefix and data classes under class:. The
    // editor comes before the search app.
    const QString invoice = Module("INVOICE");
    Golden(invoice, "invoice.mjs");
    EXPECT_TRUE(
        invoice.startsWith(QLatin1String("import {InvoiceEditor} from 'quorvane:sales.InvoiceEditor';\n"
                                         "import {Finder} from 'quorvane:sales.Finder';\r\n")));
    EXPECT_TRUE(invoice.contains(QLatin1String("  static get editorApp() { return InvoiceEditor; }")));

    const QString report = Module("SYS$REPORT");
    Golden(report, "report.mjs");
    // The report class loads its editor inside an asynchronous step instead of at the top, so the
    // module has no import statement. The undo step clears the editor and the data class again.
    EXPECT_FALSE(report.contains(QLatin1String("import ")));
    EXPECT_TRUE(report.contains(QLatin1String(
        "    Report.#editorApp = (await import(`quorvane:sys.ReportEditor`))?.[`ReportEditor`];\n")));
    EXPECT_TRUE(
        report.contains(QLatin1String("  static __uninitialize() {\n    Report.#editorApp = undefined;\n"
                                      "    Report.#dataClass = undefined;\n  }\n")));

    // Placeholders in the class script are replaced, the extra text is appended to the set class.
    classes.at(QStringLiteral("BARE"))
        ->SetScript(QStringLiteral("  static tag() { return '{JSCLASS}:{CLASS}'; }"));
    // The script set above goes into the record class, right before its closing brace, with
    // {JSCLASS} turned into Bare and {CLASS} into BARE. The extra text closes the set class, just
    // ahead of the registrations.
    const QString scripted = JSGenerate_Class(Class("BARE"), true, false, false, false,
                                              QStringLiteral("  static Icon = 1;\n"), onError);
    EXPECT_TRUE(scripted.contains(QLatin1String("  static tag() { return 'Bare:BARE'; }\n}")));
    EXPECT_TRUE(scripted.contains(QLatin1String("  static Icon = 1;\n}\r\n__register")));
    EXPECT_FALSE(
        JSGenerate_Class(Class("BARE"), true, false, false, true, QString(), onError).contains(u"tag()"));
}

TEST_F(ScriptGenerators, NamesThatAreNoIdentifiersGenerateNothing) {
    // A script name is written as an identifier into the code, where quoting can't help, so a text
    // that isn't one must stop the whole generation.
    TDataClass* bad = Make("BAD", "Bad", 0, Field(0, "X", "x'); evil(); ('", "VarString"));
    // Caught by hand rather than with EXPECT_THROW so that the description can be compared too; it
    // must show the refused name unchanged between quotes.
    try {
        JSGenerate_Class(bad, true, false, false, false, QString(), onError);
        FAIL() << "nothing raised";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("'x'); evil(); ('' is not a valid script name"));
    }
    EXPECT_THROW(JSGenerate_ClassTypeDefines(bad, QString(), onError), EClientError);
    EXPECT_THROW(JSGenerate_ClassQuerySupport(QStringLiteral("a-b")), EClientError);
    // Other texts become quoted literals.
    TDataClass* quoted = Make("QUOTED", "Quoted", 0, Field(0, "IT'S", "its", "VarString"));
    // The database name appears only inside a string literal, so it isn't refused: the quote in
    // IT'S is escaped and the text stays valid script.
    EXPECT_TRUE(JSGenerate_Class(quoted, true, false, false, false, QString(), onError)
                    .contains(QLatin1String("'IT\\'S'")));
    // A reserved word is refused although its letters would do. In a dotted name each part must be
    // an identifier by itself, so the empty part in a..b fails.
    EXPECT_FALSE(IsScriptIdentifier(QStringLiteral("class")));
    EXPECT_TRUE(IsDottedScriptIdentifier(QStringLiteral("a.b$c._d")));
    EXPECT_FALSE(IsDottedScriptIdentifier(QStringLiteral("a..b")));
}

// ---------------------------------------------------------------------------------------------
// Generators

class TOneGenerator : public TInterfacedObject, public virtual IGenerator {
public:
    // The generated text needs the name and the code only. The ID is the same as the name, the
    // setters for start and increment drop their value, and NextValue gives an empty variant.
    TOneGenerator(const QString& AName, const QString& ACode) : fName(AName), fCode(ACode) {}
    QString GetID() override { return fName; }
    QString GetName() override { return fName; }
    void SetName(const QString& Value) override { fName = Value; }
    QString GetCode() override { return fCode; }
    void SetCode(const QString& Value) override { fCode = Value; }
    int32_t GetStart() override { return 0; }
    void SetStart(int32_t) override {}
    int32_t GetIncrement() override { return 1; }
    void SetIncrement(int32_t) override {}
    TVariant NextValue() override { return TVariant(); }
    TObject* _obj() override { return this; }

private:
    QString fName, fCode;
};

// A list that tests fill directly through Items. Get doesn't check its index, which must lie
// between 0 and Count minus 1. GetByName compares with case, gives the first match and returns an
// empty reference when there is none; GetByID can use it because the ID of a TOneGenerator is its
// name.
class TGeneratorList : public TInterfacedObject, public virtual IGenerators {
public:
    std::vector<TRef<IGenerator>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    TRef<IGenerator> Get(int32_t AIndex) override { return Items[size_t(AIndex)]; }
    TRef<IGenerator> GetByID(const QString& AId) override { return GetByName(AId); }
    TRef<IGenerator> GetByName(const QString& AName) override {
        for (const TRef<IGenerator>& g : Items)
            if (g->GetName() == AName) return g;
        return {};
    }
    TObject* _obj() override { return this; }
};

TEST(ScriptGeneratorTexts, GeneratorsAreOneFunctionScope) {
    TRef<TGeneratorList> list(new TGeneratorList());
    list->Items.emplace_back(new TOneGenerator(QStringLiteral("G"), QString()));
    list->Items.emplace_back(
        new TOneGenerator(QStringLiteral("H"), QStringLiteral("class H extends Generator { x = 1; }")));
    // An empty code gives a default class derived from Generator, while code of its own is taken
    // over unchanged. The function around them keeps the class names out of the global scope, so
    // the entries in globalThis.generators are the way to reach them.
    EXPECT_EQ(JSGenerate_Generators(list.get()),
              QStringLiteral("(()=>{\nclass G extends Generator {}\nglobalThis.generators.G = G;\n\n"
                             "class H extends Generator { x = 1; }\nglobalThis.generators.H = H;\n\n}) ()"));
    // One bad name raises for the whole list, though the two entries before it are valid.
    list->Items.emplace_back(new TOneGenerator(QStringLiteral("a-b"), QString()));
    try {
        JSGenerate_Generators(list.get());
        FAIL() << "nothing raised";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("'a-b' is not a valid script name"));
    }
}

// ---------------------------------------------------------------------------------------------
// Base types, declarations, collections

TEST(ScriptGeneratorTexts, BaseTypesAndTheirDeclarations) {
    // The text put into defines is a marker: without the flag the declarations must be left
    // exactly as the caller gave them.
    QString script, defines = QStringLiteral("as given");
    JSGenerate_BaseTypes(script, defines, false);
    EXPECT_EQ(defines, QStringLiteral("as given"));
    Golden(script, "basetypes.js");
    EXPECT_TRUE(script.startsWith(QLatin1String("'use strict';\n")));
    EXPECT_TRUE(script.contains(QLatin1String("  static LastNDays = 28;\n")));
    EXPECT_FALSE(script.contains(QLatin1String(" = 26;\n  static")) &&
                 script.contains(QLatin1String("OpenBracket")));
    // The two bracket operators are left out of the script's enumeration but keep their numbers,
    // so there is a gap at 26 and 27 and LastNDays is still 28.
    EXPECT_FALSE(script.contains(QLatin1String("Bracket")));
    EXPECT_TRUE(script.contains(QLatin1String("  static ForDeletition = 1 << 20;\n")));
    EXPECT_TRUE(script.contains(QLatin1String("  static Created = `C`;\n")));
    EXPECT_TRUE(script.contains(QLatin1String("  static Application = 'A';\n")));
    JSGenerate_BaseTypes(script, defines, true);
    Golden(defines, "basetypes.d.ts");
    EXPECT_TRUE(defines.contains(QLatin1String(
        "declare class FileAttribute extends Number {\n  static readonly ReadOnly: Number;\n")));
}

TEST_F(ScriptGenerators, Declarations) {
    // The declarations list Party and Customer in the same order as the module, but without the
    // __Class names, and they report the missing class of the lost field as well.
    const QString orders = JSGenerate_ClassTypeDefines(Class("ORDERS"), QString(), onError);
    Golden(orders, "orders.d.ts");
    EXPECT_TRUE(orders.startsWith(
        QLatin1String("declare module \"class:Orders\" {\n"
                      "  import {Party, Partys, Party__LookupField} from 'class:Party';\n"
                      "  import {Customer, Customers, Customer__LookupField} from 'class:Customer';\n")));
    EXPECT_TRUE(orders.contains(QLatin1String("  get customerCustomerName(): string;\n")));
    EXPECT_FALSE(orders.contains(QLatin1String("  set customerCustomerName(")));
    EXPECT_TRUE(orders.contains(
        QLatin1String("  get customer(): Customer;\n  set customer( value: Customer ): void;\n")));
    EXPECT_TRUE(orders.endsWith(
        QLatin1String("export { Orders, Orderss, Orders__Class, Orders__LookupField }\n}\n")));
    // Checked before the other classes are declared, so the one report can only come from the
    // ORDERS text.
    EXPECT_EQ(reports.size(), 1);

    const QString grantee = JSGenerate_ClassTypeDefines(Class("SYS$GRANTEE"), QString(), onError);
    Golden(grantee, "grantee.d.ts");
    // Unlike ORDERS, this class is declared ahead of its module block, and the block then only
    // exports the names. The set class offers append but no add.
    EXPECT_TRUE(grantee.startsWith(QLatin1String("declare class Grantee__Class extends __Class {\n")));
    EXPECT_FALSE(grantee.contains(QLatin1String("  add(): Grantee;")));
    EXPECT_TRUE(grantee.contains(QLatin1String("  append( record: Grantee ): Grantee;")));
    EXPECT_TRUE(grantee.contains(QLatin1String("}\ndeclare module \"class:Grantee\" {\nexport { Grantee, "
                                               "Grantees, Grantee__Class, Grantee__LookupField }\n}\n")));
    EXPECT_TRUE(grantee.contains(QLatin1String("declare class Grantee extends __Grantee {\n")));

    const QString app = JSGenerate_ClassTypeDefines(Class("SYS$APP"), QString(), onError);
    EXPECT_TRUE(app.contains(QLatin1String("  constructor(args?: AppArguments);\n")));
    EXPECT_TRUE(app.contains(QLatin1String("  static readonly name: __Field;\n")));
    EXPECT_FALSE(app.contains(QLatin1String("  get name()")))
        << "a reserved field keeps only its static declaration";
    const QString bare = JSGenerate_ClassTypeDefines(Class("BARE"), QString(), onError);
    EXPECT_TRUE(bare.contains(
        QLatin1String("  static readonly editorApp: any;\n  static readonly searchApp: any;\n")));
    EXPECT_FALSE(orders.contains(QLatin1String("editorApp"))) << "a derived class without apps of its own";
    const QString customer = JSGenerate_ClassTypeDefines(Class("CUSTOMER"), QString(), onError);
    // The declarations don't drop repeated names as the module text does: Orders stands beside
    // orders, and notes appears as a detail with the type of the INVOICE set class.
    EXPECT_TRUE(customer.contains(QLatin1String(
        "  readonly orders: Orderss;\n  readonly Orders: Orderss;\n  readonly notes: Invoices;\n")));
    EXPECT_TRUE(
        customer.contains(QLatin1String("  static where(field: string|__field, op: WhereOperator, value?: "
                                        "any, case_ins?: boolean | false): __Query<Customers>;\r\n")));
}

TEST(ScriptGeneratorTexts, CollectionMethodsAndExclusions) {
    // The second argument names the property that holds an element's children. It turns on the
    // recursive methods; with an empty name, as in the next call, they are left out. The list at
    // the end names methods to leave out.
    const QString text = JSGenerate_ClassArrayManipulationMethods(QStringLiteral("__apps"),
                                                                  QStringLiteral("children"), QString(), {});
    Golden(text, "collection.js");
    EXPECT_TRUE(text.contains(QLatin1String("__apps.prototype.findRecursive")));
    const QString flat = JSGenerate_ClassArrayManipulationMethods(QStringLiteral("__records"), QString(),
                                                                  QString(), {QStringLiteral("push")});
    EXPECT_FALSE(flat.contains(QLatin1String("Recursive")));
    EXPECT_FALSE(flat.contains(QLatin1String(".push =")));
    const QStringList all = JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("R"), {});
    const QStringList noPush =
        JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("R"), {QStringLiteral("push")});
    // One signature per list entry, so excluding push takes away exactly one, from 31 to 30. The
    // record class R is paired with a set class named Rs.
    EXPECT_EQ(all.size(), 31);
    EXPECT_EQ(noPush.size(), 30);
    EXPECT_TRUE(all.contains(QStringLiteral("push( r: R | R[] | Rs ): number")));
    EXPECT_FALSE(noPush.contains(QStringLiteral("push( r: R | R[] | Rs ): number")));
}

// ---------------------------------------------------------------------------------------------
// On the engine

struct ScriptGeneratorsOnEngine : ScriptGenerators {
    // A new directory for each test, removed with the fixture, so module files written by one test
    // can't be picked up by another.
    QTemporaryDir fRootDir;
    TLoaderDouble fLoader;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;

    void SetUp() override {
        // The classes and the session come first because the engine is created with the session,
        // and ClassText reads the session's class list when a script imports a class.
        ScriptGenerators::SetUp();
        ASSERT_TRUE(fRootDir.isValid());
        // Resolves symbolic links, so the directories reported to the loader have one spelling
        // even if the temporary directory is reached through a link. Root has no closing slash;
        // the environment gets the same path with one.
        fLoader.Root = QDir(fRootDir.path()).canonicalPath();
        Environment().SetSystemRootDir(fLoader.Root + u'/');
        // Runs on demand at each class download, which includes the imports a generated module
        // makes for its base and lookups. The search is by script name, and an unknown one raises,
        // which makes the import fail in the script.
        fLoader.ClassText = [this](const QString& AJSName) {
            IDataClass* cls = session->GetDataClasses()->GetByJSName(AJSName).get();
            if (!cls) throw Exception(QStringLiteral("no class %1").arg(AJSName));
            return JSGenerate_Class(cls, true, false, false, false, QString(), onError);
        };
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, session.get());
        // Must come before NewContext, because the global Quorvane object is part of the template
        // from which the context is made.
        fLoader.Publish(*fEngine);
        fContext = fEngine->NewContext(false, {});
        QString base, defines;
        JSGenerate_BaseTypes(base, defines, false);
        // The bootstrap double runs before the base types, since a class defined there,
        // AttributeText, derives from AttributeSpace, which the double provides. In the other
        // order the second script would fail while being evaluated.
        fContext->Eval<TVoid>(QStringLiteral("bootstrap.js"), QLatin1String(SBootstrapDouble));
        fContext->Eval<TVoid>(QStringLiteral("base.js"), base);
    }
    void TearDown() override {
        // Taken down in reverse of the setup: the contexts, then the class template, then the
        // engine, and last the session, which the engine was given as a plain pointer.
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fLoader.Release();
        fEngine->Destroy();
        fEngine.reset();
        ScriptGenerators::TearDown();
    }
    // Also takes code whose value is a promise: the tests compare with the value it settles to.
    // The result must convert to a text, so most tests join their values into one.
    QString Eval(const QString& ACode) { return fContext->Eval<QString>(QStringLiteral("test.js"), ACode); }
    // ABody is the body of a function with the module as m, so it has to return its result. Both
    // texts are put in by one call of arg, so a percent sign in the body isn't taken for a
    // placeholder.
    QString Import(const char* AJSName, const char* ABody) {
        return Eval(QStringLiteral("import('class:%1').then((m) => { %2 })")
                        .arg(QLatin1String(AJSName), QLatin1String(ABody)));
    }
};

TEST_F(ScriptGeneratorsOnEngine, ModulesEvaluate) {
    // Bare is imported first in a new context, so the registrations seen are those of its own
    // module. String is applied to the undefined values because join would write them as nothing.
    EXPECT_EQ(
        Import("Bare",
               "return [Object.keys(m).sort().join(','), String(m.Bare.baseClass), String(m.Bare.rootClass),"
               " __registered.join(',')].join(' ');"),
        QStringLiteral("Bare,Bare__Class,Bare__LookupField,Bares undefined undefined "
                       "__record:__Record:Bare,__records:__Records:Bares"));
    // Writing true stores T and reads back as true; writing the text 0 stores F and reads as
    // false. The 9 is put straight into the value array to show that the getter reads at
    // fieldIndex. After the rank setter the stored type is not String, hence the false after the
    // position.
    EXPECT_EQ(
        Import("Customer",
               "const r = new m.Customer(); const out = [];"
               "r.active = true; out.push(r.__values[r.constructor.active.fieldIndex], r.active);"
               "r.active = '0'; out.push(r.active);"
               "r.__values[m.Customer.rank.fieldIndex] = 9; out.push(r.rank, m.Customer.rank.fieldIndex);"
               "r.rank = 4; out.push(r.__types[m.Customer.rank.fieldIndex] === AttributeRawType.String);"
               "out.push(r.dataClass === m.Customer.dataClass, r.class === m.Customer,"
               "  m.Customer.name.fieldDatabaseName, m.Customer.dataClass.orders.className,"
               "  new m.Customers().dataClass === m.Customer.dataClass);"
               "return out.join(',');"),
        QStringLiteral("T,true,false,9,%1,false,true,true,NAME,Orders,true")
            .arg(Position("CUSTOMER", "rank")));
    // The three imports share one set of modules, so the Party that Orders extends is the very
    // class the test gets. If a module were evaluated twice, the instanceof checks would give
    // false. The descriptor's set is undefined because a shown field has no setter.
    EXPECT_EQ(Eval(QStringLiteral(
                  "Promise.all([import('class:Orders'), import('class:Party'), import('class:Customer')])"
                  ".then(([m, p, c]) => { const r = new m.Orders(); r.customer = 'c1'; "
                  "  const ro = typeof Object.getOwnPropertyDescriptor(m.Orders.prototype, "
                  "'customerCustomerName').set;"
                  "  return [r.customer, ro, r instanceof p.Party, m.Orders.rootClass === p.Party,"
                  "    m.Orders.customer instanceof c.Customer__LookupField].join(','); })")),
              QStringLiteral("c1,undefined,true,true,true"));
    // The prototype has no own name accessor, as the name is reserved, while the static name is a
    // field object. The field kind has its accessor and reads undefined because no value was set.
    EXPECT_EQ(Import("App", "const a = new m.App(7); return [a.args, typeof "
                            "Object.getOwnPropertyDescriptor(m.App.prototype, 'name'),"
                            " a.kind === undefined, typeof m.App.name].join(',');"),
              QStringLiteral("7,undefined,true,object"));
    EXPECT_EQ(Import("Invoice", "return m.Invoice.editorApp.app + ' ' + m.Invoice.searchApp.app;"),
              QStringLiteral("sales.InvoiceEditor sales.Finder"));
    // The editor isn't there until __initialize has finished, so the value is read in the callback
    // of its promise.
    EXPECT_EQ(Import("Report", "return m.Report.__initialize().then(() => m.Report.editorApp.app);"),
              QStringLiteral("sys.ReportEditor"));
    EXPECT_EQ(
        Import("Document",
               "return [typeof Object.getOwnPropertyDescriptor(m.Document.prototype, 'creator'),"
               " typeof Object.getOwnPropertyDescriptor(m.Document.prototype, 'subject').set].join(',');"),
        QStringLiteral("undefined,function"));
    EXPECT_EQ(Import("Grantee", "return String(new m.Grantee() instanceof __Grantee);"),
              QStringLiteral("true"));
}

TEST_F(ScriptGeneratorsOnEngine, CachedImportsAndLayoutsEvaluateAsClassicScripts) {
    // Loads Orders, and through it Party and Customer, so that the cached form finds them in the
    // cache afterwards.
    Eval(QStringLiteral("import('class:Orders').then(() => '')"));
    const QString cached = JSGenerate_Class(Class("ORDERS"), false, false, true, false, QString(), onError);
    // As a classic script its top-level names stay visible to later scripts in the same context,
    // which the next check uses. Running it twice there would fail, because let and class names
    // can't be declared again.
    fContext->Eval<TVoid>(QStringLiteral("orders.js"), cached);
    EXPECT_EQ(Eval(QStringLiteral("String(new Orders() instanceof Party)")), QStringLiteral("true"));

    classes.at(QStringLiteral("BARE"))->SetAttributesLayoutCode(QStringLiteral("[L`Name`,\r\n'x']"));
    const QString laid = JSGenerate_Class(Class("BARE"), false, true, false, false, QString(), onError);
    // The CR LF inside the layout is kept and two tabs are added after it to indent the next line.
    // The spaces around the text are left as they were given.
    EXPECT_TRUE(laid.contains(QLatin1String("[L`Name`,\r\n\t\t'x']")));
    fContext->Eval<TVoid>(QStringLiteral("bare.js"), laid);
    // The brackets come from the localize method of the bootstrap double, so they show that the L
    // tag reached the class's localization. The plain literal x has no tag and stays as it is.
    EXPECT_EQ(Eval(QStringLiteral("Bare.dataClass.attributesLayout.items.join('|')")),
              QStringLiteral("[Name]|x"));
}

TEST_F(ScriptGeneratorsOnEngine, GeneratorsPublish) {
    TRef<TGeneratorList> list(new TGeneratorList());
    list->Items.emplace_back(new TOneGenerator(QStringLiteral("G"), QString()));
    fContext->Eval<TVoid>(QStringLiteral("generators.js"), JSGenerate_Generators(list.get()));
    // The prototype check shows that the default class really derives from Generator. The name G
    // itself is undefined outside, as the classes live in a function scope.
    EXPECT_EQ(Eval(QStringLiteral("String(generators.G.prototype instanceof Generator) + ' ' + typeof G")),
              QStringLiteral("true undefined"));
}

TEST_F(ScriptGeneratorsOnEngine, BaseTypeUtilities) {
    // The first four inputs give T and the other six F. The text true counts as false: of the
    // texts only 1 and T mean true, also as a String object.
    EXPECT_EQ(Eval(QStringLiteral("['1', 'T', true, new String('T'), '0', 'F', 'true', false, 0, undefined]"
                                  ".map(__safeBoolToString).join('')")),
              QStringLiteral("TTTTFFFFFF"));
    // The numbers around the gap: 25 before it, 28 after it, and neither 26 nor 27 among the
    // values.
    EXPECT_EQ(
        Eval(QStringLiteral(
            "[WhereOperator.Equal, WhereOperator.NextYear, WhereOperator.LastNDays, WhereOperator.FromNow,"
            " Object.values(WhereOperator).includes(26), "
            "Object.values(WhereOperator).includes(27)].join(',')")),
        QStringLiteral("0,25,28,34,false,false"));
    // A data class object passes through as it is and a record class gives its dataClass. A record
    // instance or a bare class name is refused, with the value shown as text in the message.
    EXPECT_EQ(Import("Bare",
                     "const c = new __class('X', 'X');"
                     "const refused = (v) => { try { __queryGetClassSafe(v); return 'kept'; } catch (e) { "
                     "return String(e); } };"
                     "return [__queryGetClassSafe(c) === c, __queryGetClassSafe(m.Bare) === m.Bare.dataClass,"
                     "  refused(new m.Bare()), refused('Bare')].join('|');"),
              QStringLiteral(
                  "true|true|Incorect parameter! [object Object] can cannot be treated as DataClass object!|"
                  "Incorect parameter! Bare can cannot be treated as DataClass object!"));
    // The label falls back to the property's name when none is given. The flag is 1 shifted left
    // by 25.
    EXPECT_EQ(Eval(QStringLiteral(
                  "new DesignProperty('p', AttributeValueType.String, 1, 2, [3]).label + ' ' +"
                  " String(new AttributeText() instanceof AttributeSpace) + ' ' + DataClassFlags.ToDo")),
              QStringLiteral("p true 33554432"));
}

// The scripts classify the operators as the server and the desktop do, for every member given as
// a number or a Number object; the two methods add no member to the enumeration.
TEST_F(ScriptGeneratorsOnEngine, WhereOperatorClassifiesTheOperatorsAsTheServerDoes) {
    // The expected text is computed from the C++ functions, so there is no list of operators to
    // keep here. It runs in ascending order, and the script's side follows the order of
    // declaration, so a new operator must be added to the script's enumeration at the place of its
    // number. Each entry is the number, a colon, v or a dash, and d or a dash.
    QStringList expected;
    for (int op = 0; op < ConditionOperatorCount; ++op) {
        const auto member = TConditionOperator(op);
        if (member == coOpenBracket || member == coCloseBracket) continue;
        expected << QString::number(op) + u':' + (IsValueLessOperator(member) ? u'v' : u'-') +
                        (IsDateRelativeOperator(member) ? u'd' : u'-');
    }
    // One method gets a plain number and the other a Number object, so both ways of passing an
    // operator are covered.
    EXPECT_EQ(Eval(QStringLiteral("Object.values(WhereOperator).map((op) => `${op}:`"
                                  " + (WhereOperator.isValueLess(op) ? 'v' : '-')"
                                  " + (WhereOperator.isDateRelative(new Number(op)) ? 'd' : '-')).join(' ')")),
              expected.join(u' '));
    // Object.keys lists only enumerable members, so the methods must not show up there, or code
    // that walks the enumeration would take them for operators. Undefined and the unused number 26
    // are answered with false instead of an error.
    EXPECT_EQ(Eval(QStringLiteral("[Object.keys(WhereOperator).some((k) => k.startsWith('is')),"
                                  " WhereOperator.isValueLess(undefined), WhereOperator.isDateRelative(26)].join(',')")),
              QStringLiteral("false,false,false"));
}

// A record set's double: a length, indexed elements, append and detach.
const char* const SCollectionDouble = R"js(
globalThis.Bag = class Bag {
  constructor(...items) { this.items = items; this.detached = []; this.refresh(); }
  refresh() { for (let i = 0; i < 10; i++) delete this[i]; this.items.forEach((v, i) => { this[i] = v; }); }
  get length() { return this.items.length; }
  append(r) { this.items.push(r); this.refresh(); return r; }
  detach(i) { this.detached.push(this.items[i]); this.items.splice(i, 1); this.refresh(); }
};
)js";

TEST_F(ScriptGeneratorsOnEngine, CollectionMethods) {
    fContext->Eval<TVoid>(QStringLiteral("bag.js"), QLatin1String(SCollectionDouble));
    fContext->Eval<TVoid>(QStringLiteral("methods.js"),
                          JSGenerate_ClassArrayManipulationMethods(QStringLiteral("Bag"),
                                                                   QStringLiteral("kids"), QString(), {}));
    struct Case {
        // Must be a single expression, because it is placed inside a String call; cases that need
        // statements wrap them in a function called on the spot.
        const char* code;
        const char* result;
    };
    // These methods differ from those of Array in places, and the cases fix that. A start of -1
    // searches from the beginning, and slice takes its end with it, so 0 to 1 gives a,b. splice
    // detaches from the back and appends the new element at the end, hence b,a and c,x. map and
    // ids pass over empty elements, and reduce on an empty set gives undefined. The order of
    // detaching matters because each detach moves the later indexes.
    const Case cases[] = {
        {"new Bag('x', 'a', 'b').indexOf('a', -1)", "1"},
        {"new Bag('a', 'b', 'c', 'd').indexOf('c', -1)", "2"},
        {"new Bag('a', 'b', 'c', 'd').slice(0, 1).join()", "a,b"},
        {"(() => { const b = new Bag('a', 'b', 'c'); b.splice(2, 5); return b.detached.join() + '/' + "
         "b.items.join(); })()",
         "c/a,b"},
        {"(() => { const b = new Bag('a'); b.splice(0, 1); return b.detached.join() + '/' + b.length; })()",
         "a/0"},
        {"(() => { const b = new Bag('a', 'b', 'c'); b.splice(0, 2, 'x'); return b.detached.join() + '/' + "
         "b.items.join(); })()",
         "b,a/c,x"},
        {"new Bag('x', 'y', 'x', 'x').lastIndexOf('x', 1)", "0"},
        {"new Bag('x', 'y', 'x', 'x').lastIndexOf('x')", "3"},
        {"new Bag({id: 1}, null, {id: 3}).ids().join()", "1,3"},
        {"String(new Bag().every(() => false)) + String(new Bag().some(() => true))", "truefalse"},
        {"new Bag(1, 2, 3).reduce((a, x) => a + x, 0)", "6"},
        {"new Bag(1, 2, 3).reduce((a, x) => a + x)", "6"},
        {"new Bag(1, 2, 3).reduceRight((a, x) => a + '' + x)", "321"},
        {"String(new Bag().reduce((a, x) => a + x))", "undefined"},
        {"[...new Bag(1, 2)].join()", "1,2"},
        {"(() => { const b = new Bag(1); return b.push([2, 3]) + ':' + b.push(4); })()", "3:4"},
        {"new Bag(1, 0, 2).map((x, i) => x + '@' + i).join()", "1@0,2@2"},
        {"new Bag(1, 2).concat(new Bag(3), 4).join()", "1,2,3,4"},
        {"new Bag({n: 1, kids: new Bag({n: 2})}, {n: 3}).findRecursive((e) => e.n === 2).n", "2"},
        {"(() => { const seen = []; new Bag({n: 1, kids: new Bag(null, {n: 2})}).forEachRecursive((e) => "
         "seen.push(e.n)); return seen.join(); })()",
         "1,2"},
        {"(() => { const b = new Bag(1, 2); return b.shift() + ':' + b.pop() + ':' + b.length + ':' + "
         "b.first(); })()",
         "1:2:0:undefined"},
        {"String(new Bag(1, 2, 3).includes(2, 1)) + new Bag(5, 6).findIndex((x) => x === 6) + new Bag(5, "
         "6).last()",
         "true16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(QStringLiteral("String(%1)").arg(QLatin1String(c.code))), QLatin1String(c.result))
            << c.code;

    // Box has no members of its own, so a method found on its prototype must come from the
    // generated text. No child property and an excluded push leave two of the three asked for
    // undefined.
    fContext->Eval<TVoid>(QStringLiteral("bare.js"), QStringLiteral("globalThis.Box = class Box {};"));
    fContext->Eval<TVoid>(QStringLiteral("box.js"),
                          JSGenerate_ClassArrayManipulationMethods(QStringLiteral("Box"), QString(),
                                                                   QString(), {QStringLiteral("push")}));
    EXPECT_EQ(
        Eval(QStringLiteral(
            "typeof Box.prototype.push + typeof Box.prototype.findRecursive + typeof Box.prototype.pop")),
        QStringLiteral("undefinedundefinedfunction"));
}

TEST_F(ScriptGeneratorsOnEngine, ToolProtocolTextsParse) {
    // The bytes are read as UTF-8 and quoted as a script literal, so quotes and line ends in the
    // JSON survive. JSON.parse throws on malformed text, which would make the evaluation fail.
    for (const QByteArray& text :
         {mcp_tools(true), mcp_resources(), mcp_resource_templates(), mcp_system_info()})
        EXPECT_EQ(Eval(QStringLiteral("typeof JSON.parse(%1)").arg(QuotedJsString(QString::fromUtf8(text)))),
                  QStringLiteral("object"));
    // The platform is compared with a fixed name, so this check holds only for a build that
    // reports itself as Linux.
    EXPECT_EQ(Eval(QStringLiteral("JSON.parse(%1).server.platform")
                       .arg(QuotedJsString(QString::fromUtf8(mcp_system_info())))),
              QStringLiteral("Linux"));
}

} // namespace
