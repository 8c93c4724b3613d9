// The host side of the script engine on the real bridge: engines and contexts with the module
// loader, conversions both ways, and the evaluator. A small product object stands in for the
// script API: its module downloads write ".mjs" files into a temporary root.
#include "Client/v8/v8.h"
#include "Client/v8/v8.Objects.h"
#include "Client/v8/v8.Watchdog.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Drives engines, contexts, the module loader, value conversions, the evaluator, the watchdog and
// the code cache with real scripts and compares results and error texts exactly. V8Test builds the
// scene in a fixed order: root folder, engine, host classes in the global template, then the
// context; its teardown releases contexts, templates and engine in turn. Script calls enter the
// static callbacks of TQuorvaneDouble and THostClasses, which find their context in context_data
// and mostly answer through TArg. TQuorvaneDouble counts the loader's requests, so a test can tell
// a cached module from a new download. The watchdog and code cache fixtures build on V8Test.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Turns a failure into a text that one EXPECT_EQ can compare. Only Exception and what derives from
// it is caught; another C++ exception passes on to the test framework. An action that ends
// normally gives the marker, which cannot be confused with an empty message.
QString Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// Parent folders are made first, since QFile::open does not create them, and WriteOnly replaces an
// existing file's text. ASSERT_TRUE leaves only this function: after a failed open the calling
// test is marked as failed but goes on.
void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The product object of the scripts, as far as the module loader needs it.
class TQuorvaneDouble {
public:
    // Kept without a closing slash, because the callbacks append "/classes/" and "/apps/" to it.
    QString fRoot;
    // The counts go up on entry to the callbacks, before an argument is read, so refused requests
    // count too.
    int fDataClassCalls = 0;
    int fModuleCalls = 0;
    int fLoadCalls = 0;
    // Scheme and request of each downloadModule call, joined, in call order: "quorvane:" and
    // "Sales" give "quorvane:Sales". A request that is then refused is recorded as well.
    QStringList fSchemes;

    explicit TQuorvaneDouble(const QString& root) : fRoot(root) {}

    // The template must exist before Method and Property add to it, and all of this must come
    // before NewContext, whose bootstrap already uses Quorvane. The members carry this as their
    // data pointer, so the object has to stay at its address as long as scripts can call it.
    void Publish(Tv8Engine& engine) {
        fIsolate = engine.Isolate();
        // Clears what an earlier Publish left, as when a test makes a second engine; the
        // assignments have to follow it.
        std::memset(&fClass, 0, sizeof fClass);
        fClass._name = u"Quorvane";
        fClass._id = 1;
        fClass._new_args_count = -1;
        fClass._data = this;
        fClass._template = v8_class_template_new(fIsolate, &fClass);
        Method(fDataClass, u"downloadDataClass", &DownloadDataClass);
        Method(fModule, u"downloadModule", &DownloadModule);
        Method(fLoad, u"loadModule", &LoadModule);
        // rootDir gets a null setter, while jsHighPriority has both functions and so can be
        // assigned by scripts.
        Property(fRootDir, u"rootDir", (void*)&RootDir, nullptr);
        Property(fPriority, u"jsHighPriority", (void*)&GetPriority, (void*)&SetPriority);
        v8_global_add_class(fIsolate, engine.GlobalTemplate(), u"Quorvane", fClass._template);
    }
    // The pointer is cleared after the free, so a second call does nothing and Publish can fill it
    // again for a new engine.
    void Release() {
        if (fClass._template) v8_class_template_free(fClass._template);
        fClass._template = nullptr;
    }

private:
    // The record is one of this object's fields and not a local, so it stays valid after the call.
    // Its _data comes back as the last argument of the callback, where Self turns it into the
    // object again.
    void Method(TClassTemplateStaticFunctionData& data, const char16_t* name, ObjectStaticFunctionCallback func) {
        std::memset(&data, 0, sizeof data);
        data._name = name;
        data._func = (void*)func;
        data._data = this;
        data._args_count = -1;
        v8_class_template_static_method(fIsolate, fClass._template, &data, 0);
    }
    // get and set are untyped here, so the compiler does not check their signatures: a getter
    // takes info, context and data, a setter takes the value as second argument.
    void Property(TClassTemplateStaticPropertyData& data, const char16_t* name, void* get, void* set) {
        std::memset(&data, 0, sizeof data);
        data._name = name;
        data._get = get;
        data._set = set;
        data._data = this;
        v8_class_template_static_property(fIsolate, fClass._template, &data);
    }
    static TQuorvaneDouble* Self(void* data) { return static_cast<TQuorvaneDouble*>(data); }

    // Reads the argument at a zero-based index with the conversion that native calls use. The
    // value is returned as a copy, since the TArg ends with this function.
    template <class T> static T Argument(Tv8Context* context, V8FunctionCallbackInfo info, int index) {
        TArg<T> arg;
        arg.function_argument(context, info, index);
        return arg._v;
    }
    // Answers by writing into the record object that the loader passed in. dir and file are joined
    // without a separator, so dir has to end in a slash: "<root>/classes/Orders/" and "class.mjs"
    // give the full __path.
    static void Fill(Tv8Context* context, const TRef<Tv8JsObject>& record, const QString& dir, const QString& file,
                     const QString& name) {
        record->Set<QString>(QStringLiteral("__dir"), dir);
        record->Set<QString>(QStringLiteral("__path"), dir + file);
        record->Set<QString>(QStringLiteral("__class"), name);
        record->Set<QString>(QStringLiteral("__name"), name);
        Q_UNUSED(context);
    }
    static void Return(Tv8Context* context, V8FunctionCallbackInfo info, bool value) {
        TArg<bool> result;
        result.function_return(context, info, value);
    }
    static void DownloadDataClass(V8FunctionCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TQuorvaneDouble* self = Self(data);
        ++self->fDataClassCalls;
        const QString request = Argument<QString>(context, info, 0);
        if (request == QLatin1String("Missing")) {
            // Refuses by a script exception, where DownloadModule answers false; the record stays
            // untouched and no result is set. QString::arg fills both places of %1, so the request
            // appears twice in the text.
            context->ThrowException(0, QStringLiteral("Cannot import %1. Data class %1 does not exist in the system").arg(request), false);
            return;
        }
        const QString dir = self->fRoot + QStringLiteral("/classes/") + request + QLatin1Char('/');
        // Written at each download, so a file that was changed on disk gets this text back when
        // the class is asked for again.
        WriteFile(dir + QStringLiteral("class.mjs"), "export const name = '" + request.toUtf8() + "';\n");
        Fill(context, Argument<TRef<Tv8JsObject>>(context, info, 2), dir, QStringLiteral("class.mjs"), request);
        Return(context, info, true);
    }
    static void DownloadModule(V8FunctionCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TQuorvaneDouble* self = Self(data);
        ++self->fModuleCalls;
        const QString scheme = Argument<QString>(context, info, 1);
        const QString request = Argument<QString>(context, info, 2);
        self->fSchemes << scheme + request;
        // No file is written and no record filled; on false the loader raises its own error, "App
        // Missing does not exist in the system."
        if (request == QLatin1String("Missing")) return Return(context, info, false);
        // A colon, which Windows does not take in a file name, becomes an underscore: "node:path"
        // gives the folder "node_path". replace works in place, hence the copy that leaves request
        // as it was.
        const QString dir = self->fRoot + QStringLiteral("/apps/") + QString(request).replace(QLatin1Char(':'), QLatin1Char('_')) + QLatin1Char('/');
        WriteFile(dir + QStringLiteral("index.mjs"), "export const app = '" + request.toUtf8() + "';\n");
        Fill(context, Argument<TRef<Tv8JsObject>>(context, info, 4), dir, QStringLiteral("index.mjs"), request);
        Return(context, info, true);
    }
    // Supplies a text for paths ending in supplied.mjs or protected.mjs; for others it answers
    // false and the text comes from disk. __protected is set for protected.mjs alone and keeps
    // that module's compiled code out of the code cache, which V8CodeCacheTest counts on when it
    // expects three files.
    static void LoadModule(V8FunctionCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        ++Self(data)->fLoadCalls;
        const QString path = Argument<QString>(context, info, 0);
        const bool kept = path.endsWith(QLatin1String("protected.mjs"));
        if (!path.endsWith(QLatin1String("supplied.mjs")) && !kept) return Return(context, info, false);
        TRef<Tv8JsObject> record = Argument<TRef<Tv8JsObject>>(context, info, 1);
        record->Set<QString>(QStringLiteral("__format"), QStringLiteral("module"));
        record->Set<QString>(QStringLiteral("__source"), kept ? QStringLiteral("export default 'protected';")
                                                                : QStringLiteral("export default 'supplied';"));
        if (kept) record->Set<QString>(QStringLiteral("__protected"), QStringLiteral("1"));
        Return(context, info, true);
    }
    static void RootDir(V8PropertyCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<QString> result;
        result.set(context, Self(data)->fRoot);
        v8_property_value_set(context->Isolate(), context->Handle(), info, result.Slot());
    }
    // The switch belongs to the context that runs the script and not to this object, so the data
    // pointer is left unused here and in SetPriority.
    static void GetPriority(V8PropertyCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<bool> result;
        result.set(context, context->HighPriority());
        v8_property_value_set(context->Isolate(), context->Handle(), info, result.Slot());
    }
    static void SetPriority(V8PropertyCallbackInfo, V8Value value, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<bool> arg;
        arg.value(context, value);
        context->SetHighPriority(arg._v);
    }

    V8Isolate fIsolate = nullptr;
    TClassTemplateClassData fClass{};
    TClassTemplateStaticFunctionData fDataClass{}, fModule{}, fLoad{};
    TClassTemplateStaticPropertyData fRootDir{}, fPriority{};
};

// Adds nothing to TSessionBase. It is the session that engines are made with, and since it is a
// TObject but no Tv8Object it also serves as the odd host object below.
class TSessionDouble : public TSessionBase {};

// ClassName() gives the C++ name, which the tests see in "TThing:red" and in conversion errors.
// Q_GADGET within a .cpp file needs the include of v8Tests.moc at the end, which brings in the
// meta-object code.
class TThing : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TThing)
public:
    QString fLabel;
};

// Not related to TThing, so a TThing given where a TOther is wanted has to be refused.
class TOther : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TOther)
};

// Three host classes: "Thing" makes TThing objects with a property label and a method self();
// "Other" has static methods over the conversions of native calls; "Odd" makes a host object that
// is no Tv8Object.
struct THostClasses {
    TClassTemplateClassData fThing{}, fOther{}, fOdd{};
    TClassTemplateStaticFunctionData fTake{}, fLater{}, fReport{}, fSame{};
    TClassTemplateFunctionData fSelf{};
    TClassTemplatePropertyData fLabel{};
    // One static object for all constructions: MakeOdd hands out its address each time, and no
    // reference to it is counted.
    static inline TSessionDouble sOdd;
    // The host object of a script construction, bound to its twin.
    template <class T>
    static ExternalObject Make(V8Persistent twin, V8FunctionCallbackInfo, const char16_t*, void* context_data, void*) {
        auto* object = new T;
        object->_js_context = static_cast<Tv8Context*>(context_data);
        object->_js_instance = twin;
        // The reference held for the script twin; Free gives it back.
        object->_AddRef();
        // The handle is made from a TObject pointer, and Free and SetLabel read it back as one.
        // Both sides must agree on the type, since a pointer to a base class may differ from the
        // pointer to T.
        return static_cast<TObject*>(object);
    }
    static ExternalObject MakeOdd(V8Persistent, V8FunctionCallbackInfo, const char16_t*, void*, void*) {
        return static_cast<TObject*>(&sOdd);
    }
    static void Free(ExternalObject object) {
        // Free is set for all three classes, so the handle may be sOdd. dynamic_cast gives null
        // for that one, where static_cast would treat it as a Tv8Object and release a reference it
        // does not have.
        auto* host = dynamic_cast<Tv8Object*>(static_cast<TObject*>(object));
        ReleaseAndNil(host);
    }
    // Runs a callback body; host exceptions become script errors.
    static void Guard(Tv8Context* context, const std::function<void()>& body) {
        // The caller is the script engine, and a C++ exception must not unwind through its frames.
        // The script sees an Error with the same message, which Eval reports with "Uncaught Error:
        // " in front.
        try {
            body();
        } catch (const Exception& e) {
            context->ThrowException(0, e.Message(), false);
        }
    }
    static void Take(V8FunctionCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        Guard(context, [&] {
            // The conversion itself is under test: function_argument raises for a host object of
            // another class, before a result is set. A script null arrives as a null pointer and
            // is answered with "nil".
            TArg<TOther*> arg;
            arg.function_argument(context, info, 0);
            TArg<QString> result;
            result.function_return(context, info, arg._v ? arg._v->ClassName() : QStringLiteral("nil"));
        });
    }
    // A promise that the host resolves at once with 42.
    static void Later(V8FunctionCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<int32_t> result;
        // The resolver is taken from the info of this call, so the promise it settles is the one
        // that the script receives as the return value.
        result.function_promise_resolve(context, v8_function_result_promise_resolver(info), 42, true);
    }
    static void Report(V8FunctionCallbackInfo, void* context_data, void*) {
        // Reported while the calling script is still on the stack, so the error record can carry
        // its line and frames. The same call from the host alone has neither.
        static_cast<Tv8Context*>(context_data)->Error(4, QStringLiteral("from host"));
    }
    // The argument as an interface, handed back.
    static void Same(V8FunctionCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        Guard(context, [&] {
            // Both directions go through the interface type, so Other.same(t) === t shows that the
            // interface leads back to the existing twin and not to a new script object.
            TArg<TRef<IInvokable>> arg;
            arg.function_argument(context, info, 0);
            TArg<TRef<IInvokable>> result;
            result.function_return(context, info, arg._v);
        });
    }
    // The receiver is taken from the call's info by function_this, not from the handle in the
    // first parameter; returning it has to give the script the identical object.
    static void Self(ExternalObject, V8FunctionCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        Guard(context, [&] {
            TArg<TThing*> result;
            result.function_return(context, info, TArg<TThing*>::function_this(context, info));
        });
    }
    static void GetLabel(ExternalObject, V8PropertyCallbackInfo info, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        Guard(context, [&] {
            TThing* self = TArg<TThing*>::property_this(context, info);
            TArg<QString> result;
            result.property_return(context, info, self->ClassName() + QLatin1Char(':') + self->fLabel);
        });
    }
    // Goes by the handle, where GetLabel asks property_this for the receiver, so both ways to the
    // host object are covered.
    static void SetLabel(ExternalObject object, V8PropertyCallbackInfo info, V8Value value, void* context_data, void*) {
        auto* context = static_cast<Tv8Context*>(context_data);
        Guard(context, [&] {
            TArg<QString> arg;
            arg.property_value(context, info, value);
            static_cast<TThing*>(static_cast<TObject*>(object))->fLabel = arg._v;
        });
    }
    // Sets no data pointer, unlike TQuorvaneDouble::Method: the static callbacks of this struct
    // need only context_data.
    static void Static(V8Isolate isolate, V8Box templ, TClassTemplateStaticFunctionData& data, const char16_t* name,
                       void* func) {
        data._name = name;
        data._func = func;
        data._args_count = -1;
        v8_class_template_static_method(isolate, templ, &data, 0);
    }
    // Constructors, names and ids go into the class records before v8_class_template_new receives
    // them, and members are added before the classes join the global template. A context takes its
    // globals from that template when it is made, so NewContext has to come after this.
    void Publish(Tv8Engine& engine) {
        V8Isolate isolate = engine.Isolate();
        fThing._new = &Make<TThing>;
        fOther._new = &Make<TOther>;
        fOdd._new = &MakeOdd;
        for (auto* data : {&fThing, &fOther, &fOdd}) {
            data->_free = &Free;
            data->_new_args_count = -1;
        }
        fThing._name = u"Thing";
        // The ids go on from the 1 of TQuorvaneDouble, as both publish into the same engine.
        fThing._id = 2;
        fOther._name = u"Other";
        fOther._id = 3;
        fOdd._name = u"Odd";
        fOdd._id = 4;
        fThing._template = v8_class_template_new(isolate, &fThing);
        fOther._template = v8_class_template_new(isolate, &fOther);
        fOdd._template = v8_class_template_new(isolate, &fOdd);
        Static(isolate, fOther._template, fTake, u"take", (void*)&Take);
        Static(isolate, fOther._template, fLater, u"later", (void*)&Later);
        Static(isolate, fOther._template, fReport, u"report", (void*)&Report);
        Static(isolate, fOther._template, fSame, u"same", (void*)&Same);
        fSelf._name = u"self";
        fSelf._func = (void*)&Self;
        fSelf._args_count = -1;
        v8_class_template_method(isolate, fThing._template, &fSelf, 0);
        fLabel._name = u"label";
        fLabel._get = (void*)&GetLabel;
        fLabel._set = (void*)&SetLabel;
        v8_class_template_property(isolate, fThing._template, &fLabel, 0);
        v8_global_add_class(isolate, engine.GlobalTemplate(), u"Thing", fThing._template);
        v8_global_add_class(isolate, engine.GlobalTemplate(), u"Other", fOther._template);
        v8_global_add_class(isolate, engine.GlobalTemplate(), u"Odd", fOdd._template);
    }
    void Release() {
        for (auto* data : {&fThing, &fOther, &fOdd})
            if (data->_template) v8_class_template_free(std::exchange(data->_template, nullptr));
    }
};

// The font classes of the UI attribute model, as far as script literals need them.
class TUIFontStyle : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TUIFontStyle)
public:
    void SetBold(bool v) { fBold = v; }
    void SetItalic(bool v) { fItalic = v; }
    void SetUnderline(bool v) { fUnderline = v; }
    void SetStrikeout(bool v) { fStrikeout = v; }
    bool fBold = false, fItalic = false, fUnderline = false, fStrikeout = false;
};

class TUIFont : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TUIFont)
public:
    void SetName(const QString& v) { fName = v; }
    void SetSize(int32_t v) { fSize = v; }
    QString fName;
    // Starts at 0, so the sizes 12 and 10 that FontLiterals reads come from the conversion and not
    // from this default.
    int32_t fSize = 0;
    TRef<TUIFontStyle> _style;
};

// One engine with the product object, and one context, for a test.
class V8Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        // Links in the path are resolved, as on macOS, where the temporary folder lies behind one.
        // BootstrapRunsUnderTheAppsFolder compares this text with the current folder, which is
        // reported in resolved form.
        fRoot = QDir(fRootDir.path()).canonicalPath();
        // The environment gets the folder with a closing slash, while fRoot stays without one. It
        // has to be set before NewContext, whose bootstrap makes this root the current folder.
        Environment().SetSystemRootDir(fRoot + QLatin1Char('/'));
        fQuorvane = std::make_unique<TQuorvaneDouble>(fRoot);
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, &fSession);
        fQuorvane->Publish(*fEngine);
        fHostClasses.Publish(*fEngine);
        fContext = fEngine->NewContext(false, [this](TErrorData* error) {
            // A missing text is recorded as an empty string, so even such an error makes the list
            // non-empty and fails a test that expects no errors.
            fContextErrors << QString::fromUtf16(error->_error ? error->_error : u"");
        });
    }
    void TearDown() override {
        DestroyEngine();
    }
    // The product object's template goes while the isolate still lives, after the contexts.
    void DestroyEngine() {
        // There is no engine if SetUp stopped at its assertion, after which the framework still
        // calls TearDown.
        if (!fEngine) return;
        // Covers the contexts that a test made for itself as well. One that the test has already
        // released may be released again.
        for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
        fQuorvane->Release();
        fHostClasses.Release();
        fEngine->Destroy();
        fEngine.reset();
    }
    // Runs the code in the fixture's context under the name test.js, which the watchdog tests
    // expect as the script's name. T selects the conversion of the result; a number does not
    // convert to QString but raises, hence the String(...) in many scripts.
    template <class T = QString> T Eval(const QString& code) { return fContext->Eval<T>(QStringLiteral("test.js"), code); }

    // The folder and the session are declared before the engine and so outlive it even when the
    // members are destroyed.
    QTemporaryDir fRootDir;
    QString fRoot;
    TSessionDouble fSession;
    std::unique_ptr<TQuorvaneDouble> fQuorvane;
    THostClasses fHostClasses;
    std::unique_ptr<Tv8Engine> fEngine;
    // Belongs to the engine and is valid only until DestroyEngine; a test that makes a new engine
    // has to assign it anew.
    Tv8Context* fContext = nullptr;
    QStringList fContextErrors;
};

// ---------------------------------------------------------------------------------------------
// Engines and contexts

TEST_F(V8Test, EngineRulesPerThread) {
    // The constructor raises, so second never comes to life and needs no Destroy.
    EXPECT_EQ(Message([&] { Tv8Engine second(nullptr, nullptr, &fSession); }),
              QStringLiteral("v8 supports multiple contexts per thread, but node.js does not!!!"));
    // The first engine is untouched.
    EXPECT_EQ(Eval("String(1 + 1)"), QStringLiteral("2"));

    QString foreign;
    // Destroy must refuse before it changes anything, as the next script on the owning thread
    // shows. The join comes before foreign is read, so the two threads do not touch the string at
    // the same time.
    std::thread([&] { foreign = Message([&] { fEngine->Destroy(); }); }).join();
    EXPECT_EQ(foreign, QStringLiteral("v8Engine must be destroyed in the same thread it was created."));
    EXPECT_EQ(Eval("String(2 + 2)"), QStringLiteral("4"));
    EXPECT_FALSE(Tv8Engine::Version().isEmpty());
}

TEST_F(V8Test, EnginesComeAndGoAndContextNumbersRunOn) {
    const int32_t first = fContext->Number();
    Tv8Context* second = fEngine->NewContext(false, {});
    EXPECT_EQ(second->Number(), first + 1);
    const QString version = Tv8Engine::Version();
    // The old engine has to be gone first, because a thread takes only one at a time. The same
    // product object and host classes are then published a second time.
    DestroyEngine();
    fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, &fSession);
    fQuorvane->Publish(*fEngine);
    fHostClasses.Publish(*fEngine);
    fContext = fEngine->NewContext(false, {});
    // The numbering does not start over with a new engine: with n for the fixture's context, the
    // second one got n + 1 and this one gets n + 2.
    EXPECT_EQ(fContext->Number(), first + 2);
    EXPECT_EQ(Tv8Engine::Version(), version);
    EXPECT_EQ(Eval("String(6 * 7)"), QStringLiteral("42"));
}

TEST_F(V8Test, HighPrioritySwitchSetsThePumpCycles) {
    EXPECT_EQ(fContext->PumpCycles(false), 10);
    EXPECT_EQ(fContext->PumpCycles(true), 1000);
    // The switch counts: true, true, false takes it from 0 to 1, 2 and back to 1, so the priority
    // stays high and PumpCycles(false) gives 1000. The single false further down brings the count
    // to 0 and the cycles back to 10.
    Eval<TVoid>("Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = false;");
    EXPECT_EQ(fContext->PumpCycles(false), 1000);
    EXPECT_EQ(Eval("String(Quorvane.jsHighPriority)"), QStringLiteral("true"));
    fContext->ProcessMessages(false);
    Eval<TVoid>("Quorvane.jsHighPriority = false;");
    EXPECT_EQ(fContext->PumpCycles(false), 10);
}

TEST_F(V8Test, ContextErrorsFramesAndRelease) {
    std::vector<int32_t> kinds, lines, sizes;
    Tv8Context* context = fEngine->NewContext(false, [&](TErrorData* error) {
        kinds.push_back(error->_kind);
        lines.push_back(error->_line);
        sizes.push_back(error->_call_stack_size);
        fContextErrors << QString::fromUtf16(error->_error);
    });
    context->Error(4, QStringLiteral("host failure"));
    ASSERT_EQ(kinds.size(), 1u);
    // The record's kind is 2 although Error was given 4. With no script running there is no
    // position either: the line is -1 and the call stack is empty.
    EXPECT_EQ(kinds[0], 2);
    EXPECT_EQ(lines[0], -1);
    EXPECT_EQ(sizes[0], 0);
    EXPECT_EQ(fContextErrors.last(), QStringLiteral("host failure"));
    EXPECT_TRUE(context->GetStackFrames(0).empty());
    // Released within the test, while the vectors that the error handler refers to still exist.
    // The second call must find nothing left to do.
    context->ReleaseContext();
    context->ReleaseContext();
    EXPECT_EQ(context->Handle(), nullptr);
}

TEST_F(V8Test, ThreadSafeEvalFromAWorkerRunsOnTheMainThread) {
    const QString direct = fContext->Eval<QString>(QStringLiteral("t.js"), QStringLiteral("String(3 * 5)"));
    std::atomic<bool> done{false};
    QString fromWorker;
    std::thread worker([&] {
        fromWorker = fContext->ThreadSafeEval<QString>(QStringLiteral("t.js"), QStringLiteral("String(3 * 5)"));
        done = true;
    });
    // The worker is blocked until the main thread has run its script. Joining it at once would
    // leave both threads waiting for each other, so this loop serves the queued calls until done
    // is set, which happens after fromWorker has its value.
    while (!done) {
        QCoreApplication::processEvents();
        TMainThread::CheckSynchronize(10);
    }
    worker.join();
    EXPECT_EQ(fromWorker, direct);
}

// ---------------------------------------------------------------------------------------------
// The watch over scripts that do not return

// A watch of 300 ms over the fixture's context whose questions are answered from a list (Stop when
// it runs out) and recorded with the time they came.
class V8WatchdogTest : public V8Test {
protected:
    // The other times follow from it: a run of half the limit, 150 ms, must not be asked about,
    // one of 450 ms exactly once.
    static constexpr std::chrono::milliseconds kLimit{300};
    // Answers are used up from the front of the list, one for each question. A second call
    // replaces the watch of the first.
    void Watch(QList<Tv8Watchdog::TAnswer> AAnswers = {}) {
        fAnswers = std::move(AAnswers);
        fWatch = std::make_unique<Tv8Watchdog>(
            fContext, kLimit,
            [this](const QString& AScript) {
                fAsked << AScript;
                fAskedAt.push_back(std::chrono::steady_clock::now());
                // With Stop as the fallback, an endless script still comes to an end when more
                // questions are asked than the test provided for.
                return fAnswers.isEmpty() ? Tv8Watchdog::TAnswer::Stop : fAnswers.takeFirst();
            },
            [this](const QString& AScript) { fStoppedScripts << AScript; });
    }
    void TearDown() override {
        // The watch goes before the context it was given, which the base class releases, and
        // before the lists that its callbacks write to.
        fWatch.reset();
        V8Test::TearDown();
    }
    // A script busy for the time that then answers "done".
    static QString Busy(int64_t AMilliseconds) {
        // Spins on Date.now() without a timer or an await, so the thread stays inside the script
        // for the whole time.
        return QStringLiteral("(() => { const end = Date.now() + %1; while (Date.now() < end); return 'done'; })()")
            .arg(AMilliseconds);
    }
    // Runs the loop and the pump until the condition holds (at most 10 s).
    template <class F> bool PumpUntil(F ACondition) {
        // The steady clock does not jump when the system time is set, so the ten seconds hold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested first, so one that already holds returns true without running an
        // event. A false result means the time ran out, and the caller has to check it.
        while (!ACondition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Qt's events and the context's own pump are driven in turn, as either may bring what
            // the condition waits for.
            QCoreApplication::processEvents();
            fContext->ProcessMessages(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::unique_ptr<Tv8Watchdog> fWatch;
    QList<Tv8Watchdog::TAnswer> fAnswers;
    QStringList fAsked, fStoppedScripts;
    std::vector<std::chrono::steady_clock::time_point> fAskedAt;
};

TEST_F(V8WatchdogTest, StopEndsTheRunThatDoesNotReturnAndTheContextGoesOn) {
    // Called by the host, and from a timer of the pump; a catch or a finally block holds neither up.
    struct TCase {
        const char* Name;
        const char* Code;
        bool Timer;
    } cases[] = {
        {"host call", "globalThis.after = 0; try { for (;;) {} } finally { after = 1; }", false},
        {"timer", "globalThis.after = 0; setTimeout(() => { try { for (;;) {} } catch (e) { after = 1; } }, 10);", true},
    };
    Watch();
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        fAsked.clear();
        fStoppedScripts.clear();
        fContextErrors.clear();
        // The host's run raises the termination; the timer's ends without a word of the engine.
        EXPECT_EQ(Message([&] { Eval<TVoid>(QString::fromUtf8(entry.Code)); }),
                  entry.Timer ? QStringLiteral("<nothing raised>") : QStringLiteral("Script execution was terminated"));
        if (entry.Timer) {
            // Eval came back before the timer was due, so the endless loop starts only in here.
            // The call that fires the timer returns once the watch has ended the loop.
            ASSERT_TRUE(PumpUntil([&] { return !fAsked.isEmpty(); }));
        }
        // The report of the stopped script may come later than the end of its run, so it is waited
        // for.
        ASSERT_TRUE(PumpUntil([&] { return !fStoppedScripts.isEmpty(); }));
        // The timer's callback goes under the name of the script that set it, so both cases give
        // test.js.
        EXPECT_EQ(fAsked, QStringList{QStringLiteral("test.js")});
        EXPECT_EQ(fStoppedScripts, fAsked);
        // Termination passes by the finally block of the first case and the catch of the second.
        // An ordinary exception would have run either and left 1 here.
        EXPECT_EQ(Eval("String(after)"), QStringLiteral("0"));
        // A termination still pending would end the next script as well.
        EXPECT_FALSE(v8_isolate_is_terminating(fEngine->Isolate()));
        EXPECT_EQ(Eval("String(6 * 7)"), QStringLiteral("42"));
        // The pump runs later timers as before.
        Eval<TVoid>("globalThis.later = 0; setTimeout(() => { later = 1; }, 20);");
        EXPECT_TRUE(PumpUntil([&] { return Eval("String(later)") == u"1"; }));
    }
}

TEST_F(V8WatchdogTest, WaitLetsTheScriptGoOnAndAsksAgainAfterAnotherLimit) {
    Watch({Tv8Watchdog::TAnswer::Wait, Tv8Watchdog::TAnswer::Wait});
    EXPECT_EQ(Message([&] { Eval<TVoid>("for (;;) {}"); }), QStringLiteral("Script execution was terminated"));
    // Two Waits from the list and then Stop from the empty list make three questions, the last of
    // which ends the loop.
    ASSERT_EQ(fAsked.size(), 3);
    // A Wait grants a full new limit, so neighbouring questions lie at least 300 ms apart.
    for (size_t i = 1; i < fAskedAt.size(); ++i) EXPECT_GE(fAskedAt[i] - fAskedAt[i - 1], kLimit);
    ASSERT_TRUE(PumpUntil([&] { return fStoppedScripts.size() == 1; }));
    // A script that ends in time after a Wait is not asked about again.
    fAsked.clear();
    fStoppedScripts.clear();
    Watch({Tv8Watchdog::TAnswer::Wait});
    // 450 ms: the question comes after about 300 ms, and the script ends before a second one would
    // be due after 600.
    EXPECT_EQ(Eval(Busy(kLimit.count() * 3 / 2)), QStringLiteral("done"));
    EXPECT_EQ(fAsked.size(), 1);
    EXPECT_TRUE(fStoppedScripts.isEmpty());
}

TEST_F(V8WatchdogTest, ScriptsInTimeAndAThreadHeldOutsideScriptsAreNotAskedAbout) {
    Watch();
    // Each run takes 150 ms, and four of them make 600 ms, twice the limit. They pass because the
    // event loop runs between them, so their times do not add up.
    const QString busy = Busy(kLimit.count() / 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Eval(busy), QStringLiteral("done"));
        QCoreApplication::processEvents();
    }
    // The thread held past the limit outside any script (as by a blocking wait): the interrupt
    // asked for then finds the loop beaten again when the next script runs, and asks nothing.
    std::this_thread::sleep_for(kLimit * 2);
    // A condition on time alone, used to run the loop and the pump for 150 ms; the result does not
    // matter.
    PumpUntil([&, until = std::chrono::steady_clock::now() + kLimit / 2] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(Eval(busy), QStringLiteral("done"));
    EXPECT_TRUE(fAsked.isEmpty());
    // A watch of no limit watches nothing.
    fWatch = std::make_unique<Tv8Watchdog>(fContext, std::chrono::milliseconds(0), [](const QString&) {
        ADD_FAILURE() << "asked";
        return Tv8Watchdog::TAnswer::Stop;
    });
    // 700 ms is more than twice the limit of the other watches, and a single question would fail
    // the test through its callback.
    EXPECT_EQ(Eval(Busy(700)), QStringLiteral("done"));
}

// ---------------------------------------------------------------------------------------------
// The module loader

TEST_F(V8Test, BootstrapRunsUnderTheAppsFolder) {
    // The four answers are joined without a separator; a missing function would show as
    // "undefined" in its place.
    EXPECT_EQ(Eval("typeof importFromCache + typeof unrequire + typeof __unloadAllModules + typeof require"),
              QStringLiteral("functionfunctionfunctionfunction"));
    EXPECT_EQ(QDir::currentPath(), fRoot);
}

TEST_F(V8Test, ClassSchemeDownloadsTheDataClass) {
    // The script's value is a promise. Eval waits for it and converts what it resolves to.
    EXPECT_EQ(Eval("import('class:Orders').then((m) => m.name)"), QStringLiteral("Orders"));
    EXPECT_EQ(fQuorvane->fDataClassCalls, 1);
    EXPECT_EQ(Eval("importFromCache('class:Orders').name"), QStringLiteral("Orders"));
    EXPECT_EQ(Message([&] { Eval("import('class:Missing')"); }),
              QStringLiteral("Uncaught Error: Cannot import Missing. Data class Missing does not exist in the system"));
}

TEST_F(V8Test, AppAndModuleSchemesJoinTheAppDescriptions) {
    // The loader adds its descriptions to this global, so it has to exist before the first import;
    // the length then grows by one with each of the two.
    Eval<TVoid>("globalThis.__App = class { static __descs = []; };");
    EXPECT_EQ(Eval("import('app:Sales').then((m) => m.app + ' ' + __App.__descs.length)"), QStringLiteral("Sales 1"));
    EXPECT_EQ(Eval("import('module:node:path').then((m) => typeof m.join + ' ' + __App.__descs.length)"),
              QStringLiteral("function 2"));
    // The app: prefix reaches the host as quorvane:, so both spellings ask for the same app, which
    // is why the next test tries each of them.
    EXPECT_EQ(fQuorvane->fSchemes, QStringList({QStringLiteral("quorvane:Sales"), QStringLiteral("module:node:path")}));
}

// An app the system does not have is one clear error, never a read of the apps folder itself.
TEST_F(V8Test, AMissingAppIsAClearErrorOfTheImport) {
    EXPECT_EQ(Eval("import('app:Missing').then(() => 'loaded', (e) => e.message)"),
              QStringLiteral("Cannot import Missing. App Missing does not exist in the system."));
    EXPECT_EQ(Eval("import('quorvane:Missing').then(() => 'loaded', (e) => e.message)"),
              QStringLiteral("Cannot import Missing. App Missing does not exist in the system."));
}

TEST_F(V8Test, LoadModuleSuppliesTextsUnderTheRootOnly) {
    // Both files say 'disk', so the answer tells who supplied the text: 'supplied' can come only
    // from LoadModule.
    WriteFile(fRoot + QStringLiteral("/lib/supplied.mjs"), "export default 'disk';");
    WriteFile(fRoot + QStringLiteral("/node_modules/x/supplied.mjs"), "export default 'disk';");
    EXPECT_EQ(Eval("import('./lib/supplied.mjs').then((m) => m.default)"), QStringLiteral("supplied"));
    // Taken after the first import, so an equal count afterwards means that a path under
    // node_modules was not even offered to loadModule.
    const int calls = fQuorvane->fLoadCalls;
    EXPECT_EQ(Eval("import('./node_modules/x/supplied.mjs').then((m) => m.default)"), QStringLiteral("disk"));
    EXPECT_EQ(fQuorvane->fLoadCalls, calls);
}

TEST_F(V8Test, ModuleCacheHelpers) {
    EXPECT_EQ(Message([&] { Eval("importFromCache('x')"); }),
              QStringLiteral("Uncaught TypeError: Cannot import x from cache because it is not imported yet!"));
    Eval<TVoid>("import('class:Items')");
    EXPECT_EQ(fQuorvane->fDataClassCalls, 1);
    // Neither the old module nor this text may be what the import below gives: the class is
    // downloaded anew, and that writes 'Items' over 'changed'. A mere second reading of the file
    // would give 'changed'.
    WriteFile(fRoot + QStringLiteral("/classes/Items/class.mjs"), "export const name = 'changed';");
    Eval<TVoid>("unrequire('class:Items')");
    EXPECT_EQ(Message([&] { Eval("importFromCache('class:Items')"); }),
              QStringLiteral("Uncaught TypeError: Cannot import class:Items from cache because it is not imported yet!"));
    // A fresh load asks for the class again.
    EXPECT_EQ(Eval("import('class:Items').then((m) => m.name)"), QStringLiteral("Items"));
    EXPECT_EQ(fQuorvane->fDataClassCalls, 2);
}

TEST_F(V8Test, UncaughtErrorsAreKeptAndTheProcessLives) {
    // Thrown from a timer, when Eval is no longer there to raise it. Node.js by default ends the
    // process on such an error; here it has to be kept in a global instead.
    Eval<TVoid>("setTimeout(() => { throw new Error('late'); }, 0);");
    // The timer fires in a later turn of the loop, so the global is polled for at most 20 turns;
    // String() makes its absence the text "undefined".
    for (int i = 0; i < 20 && Eval("String(globalThis._LastUncaughtException)") == QLatin1String("undefined"); ++i)
        fContext->ProcessMessages(true);
    EXPECT_EQ(Eval("String(globalThis._LastUncaughtException.message)"), QStringLiteral("late"));
}

// Does without the fixture, whose SetUp would publish Quorvane before it makes a context.
TEST(V8Bootstrap, AFailingBootstrapRaises) {
    QTemporaryDir root;
    Environment().SetSystemRootDir(root.path() + QLatin1Char('/'));
    TSessionDouble session;
    Tv8Engine engine(nullptr, nullptr, &session);
    // Without the product object the module loader cannot start.
    EXPECT_EQ(Message([&] { engine.NewContext(false, {}); }), QStringLiteral("Uncaught ReferenceError: Quorvane is not defined"));
    engine.Destroy();
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(V8Types, TablesAndDates) {
    // The codes are written out as numbers, so a renumbered table fails here instead of being
    // compared with itself.
    EXPECT_EQ(TTypeHelper::GetV8Type<std::vector<QString>>(), 0x1000C9);
    EXPECT_EQ(TTypeHelper::GetV8Type<TRef<Tv8Promise>>(), 305);
    EXPECT_EQ(TTypeHelper::GetV8Type<Tv8DateTime>(), 12);
    EXPECT_EQ(TTypeHelper::GetV8Type<TCurrency>(), 10);
    EXPECT_EQ(TTypeHelper::GetV8Type(varCurrency), 11);
    EXPECT_EQ(TTypeHelper::GetV8Type(TVarType(varArray | varByte)), 601);
    EXPECT_EQ(TTypeHelper::GetVariantType(0x10000B), varArray | varDouble);
    EXPECT_EQ(TTypeHelper::GetTypeSize(0x100006), 4);
    // 86400000 ms are one day. Host dates count days from 30 December 1899, where 1 January 1970
    // is day 25569, so the result is 25570.
    EXPECT_EQ(v8MsToDateTime(86400000), 25570.0);
    // Zero is a case of its own: it gives 0.0 and not 25569.0.
    EXPECT_EQ(v8MsToDateTime(0), 0.0);
    // Three host values lead to 0 ms: 0.0, the epoch day 25569, and -700000, which lies before the
    // year 1 and would otherwise give a large negative time.
    for (double host : {0.0, -700000.0, 25569.0}) EXPECT_EQ(v8DateTimeToMs(host), 0) << host;
    TArg<int32_t> a, b;
    // The assignment compiles and is refused when it runs, so only a test can show it.
    EXPECT_EQ(Message([&] { b = a; }), QStringLiteral("Coppying TArg<T> is not allowed!"));
}

TEST_F(V8Test, ScriptValuesIntoVariants) {
    // 2147483648 is one more than the largest int32 and so becomes varUInt32. A plain script array
    // becomes an array of variants, each element with its own type, while a typed array keeps its
    // element type.
    struct Case {
        const char* code;
        TVarType tag;
    } cases[] = {{"5", varInteger}, {"2147483648", varUInt32}, {"1.5", varDouble}, {"'s'", varUString},
                 {"new Uint8Array(3)", varArray | varByte}, {"[1, 'a']", varArray | varVariant},
                 {"new Date(86400000)", varDate}, {"new Float64Array([1.5, 2.5])", varArray | varDouble}};
    for (const Case& c : cases) EXPECT_EQ(Eval<TVariant>(QString::fromUtf8(c.code)).VType(), c.tag) << c.code;
    const TVariant bytes = Eval<TVariant>("new Uint8Array(3)");
    EXPECT_EQ(bytes.ArrayLowBound(), 0);
    // The high bound is inclusive: three elements run from 0 to 2.
    EXPECT_EQ(bytes.ArrayHighBound(), 2);
    const TVariant mixed = Eval<TVariant>("[1, 'a']");
    EXPECT_EQ(mixed.GetElement(0).VType(), varInteger);
    EXPECT_EQ(mixed.GetElement(1).AsString(), QStringLiteral("a"));
    EXPECT_EQ(Eval<TVariant>("new Date(86400000)").RawDouble(), 25570.0);
    EXPECT_EQ(Eval<Tv8DateTime>("new Date(0)").fValue, 0.0);
    // The currency value holds ten-thousandths, so 1.5 is stored as 15000.
    EXPECT_EQ(Eval<TCurrency>("1.5").Value, 15000);
}

TEST_F(V8Test, HostValuesIntoScripts) {
    // Describes its argument as kind and content. Dates, arrays and buffers are told apart before
    // typeof, which would call them all "object", and "0 in v" tells a hole from a stored value.
    const TRef<Tv8Function> check = Eval<TRef<Tv8Function>>(
        "(v) => v instanceof Date ? 'Date ' + v.getTime() : Array.isArray(v) ? 'Array ' + JSON.stringify(v) + ' ' + (0 in v)"
        " : v instanceof ArrayBuffer ? 'ArrayBuffer ' + v.byteLength"
        " : ArrayBuffer.isView(v) ? v.constructor.name + ' ' + Array.from(v).join(',') : typeof v + ' ' + String(v)");
    ASSERT_TRUE(check);
    auto call = [&](const TVariant& value) {
        const TRef<Tv8Eval<QString>> eval(new Tv8Eval<QString>(fContext));
        return eval->FunctionCall(nullptr, check.get(), {}, {}, value);
    };
    EXPECT_EQ(call(TVariant(TCurrency::FromDouble(1.5))), QStringLiteral("number 1.5"));
    for (double host : {0.0, -700000.0, 25569.0}) EXPECT_EQ(call(TVariant::FromDate(host)), QStringLiteral("Date 0"));
    TVariant strings = TVariant::CreateArray(varVariant, 1, 3);
    for (int i = 1; i <= 3; ++i) strings.PutElement(i, TVariant(QString::number(i)));
    // The host array starts at 1 and its elements keep their index, so the script array has a hole
    // at 0. JSON.stringify writes that as null, while "0 in v" is false.
    EXPECT_EQ(call(strings), QStringLiteral("Array [null,\"1\",\"2\",\"3\"] false"));
    // Bounds 0 to 3 make four bytes. Byte arrays cross as an ArrayBuffer, arrays of doubles and
    // integers as typed arrays.
    EXPECT_EQ(call(TVariant::CreateArray(varByte, 0, 3)), QStringLiteral("ArrayBuffer 4"));
    TVariant doubles = TVariant::CreateArray(varDouble, 0, 1);
    doubles.PutElement(0, TVariant(0.5));
    doubles.PutElement(1, TVariant(2.0));
    EXPECT_EQ(call(doubles), QStringLiteral("Float64Array 0.5,2"));
    TVariant ints = TVariant::CreateArray(varInteger, 0, 1);
    ints.PutElement(0, TVariant(7));
    ints.PutElement(1, TVariant(-1));
    EXPECT_EQ(call(ints), QStringLiteral("Int32Array 7,-1"));
    TRef<TSessionDouble> none;
    // A null interface arrives as undefined, not as null.
    EXPECT_EQ(call(TVariant(static_cast<IUnknown*>(nullptr))), QStringLiteral("undefined undefined"));
    const TRef<TV8Array> array = Eval<TRef<TV8Array>>("[4, 5]");
    EXPECT_EQ(call(array->AsVariant()), QStringLiteral("Array [4,5] true"));

    const TRef<Tv8Eval<QString>> eval(new Tv8Eval<QString>(fContext));
    const std::vector<QString> ab{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(eval->FunctionCall(nullptr, check.get(), {}, {}, ab), QStringLiteral("Array [\"a\",\"b\"] true"));
}

TEST_F(V8Test, ArgumentMismatchNamesBothTypes) {
    const TRef<Tv8Eval<int32_t>> eval(new Tv8Eval<int32_t>(fContext));
    EXPECT_EQ(Message([&] { eval->Run(QStringLiteral("t.js"), QStringLiteral("'text'")); }),
              QStringLiteral("Expected js type is Int32. Actual type is String"));
}

TEST_F(V8Test, HostObjectOfAnotherClassIsRefusedAsAnArgument) {
    EXPECT_EQ(Eval("Other.take(new Other())"), QStringLiteral("TOther"));
    EXPECT_EQ(Message([&] { Eval("Other.take(new Thing())"); }),
              QStringLiteral("Uncaught Error: Expected js type is TOther. Actual type is TThing"));
    EXPECT_EQ(Eval("Other.take(null)"), QStringLiteral("nil"));
}

TEST_F(V8Test, FontLiterals) {
    TSessionDouble session;
    session._js_context = fContext;
    TRef<TUIFont> font;
    ASSERT_TRUE((v8IsFontObject<TUIFont, TUIFontStyle>(&session, Eval<TVariant>("({ size: 12 })"), font)));
    EXPECT_EQ(font->fName, QString());
    EXPECT_EQ(font->fSize, 12);
    // An object that names no font property is not taken for a font.
    EXPECT_FALSE((v8IsFontObject<TUIFont, TUIFontStyle>(&session, Eval<TVariant>("({})"), font)));
    const TRef<TUIFont> host(new TUIFont);
    ASSERT_TRUE((v8IsFontObject<TUIFont, TUIFontStyle>(&session, TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(host.get()))), font)));
    // A host font is handed back as the same object, not as a copy.
    EXPECT_EQ(font.get(), host.get());
    ASSERT_TRUE((v8IsFontObject<TUIFont, TUIFontStyle>(&session, Eval<TVariant>("({ style: { italic: true } })"), font)));
    ASSERT_TRUE(font->_style);
    EXPECT_TRUE(font->_style->fItalic);
    // A literal without a size gets 10 from the conversion; the field itself starts at 0.
    EXPECT_EQ(font->fSize, 10);

    TRef<TUIFontStyle> style;
    ASSERT_TRUE(v8IsFontStyleObject<TUIFontStyle>(&session, Eval<TVariant>("({ bold: true })"), style));
    EXPECT_TRUE(style->fBold);
    ASSERT_TRUE(v8IsFontStyleObject<TUIFontStyle>(&session, Eval<TVariant>("({ bold: 1 })"), style));
    // The literal is accepted, but 1 is no boolean and does not switch bold on.
    EXPECT_FALSE(style->fBold);
}

// ---------------------------------------------------------------------------------------------
// The evaluator

TEST_F(V8Test, RunResultsAndMismatches) {
    const TVariant two = Eval<TVariant>("2");
    EXPECT_EQ(two.VType(), varInteger);
    EXPECT_EQ(two.RawInt32(), 2);
    EXPECT_EQ(Message([&] { Eval<QString>("2"); }), QStringLiteral("Expected js type is String. Actual type is Int32"));
    // A variant result waits for the promise and gives its value. Asking for the promise type, as
    // below, returns the promise itself, so one that never settles does not hold up the call.
    EXPECT_EQ(Eval<TVariant>("Promise.resolve(5)").RawInt32(), 5);
    const TRef<Tv8Promise> promise = Eval<TRef<Tv8Promise>>("new Promise(() => {})");
    ASSERT_TRUE(promise);
    EXPECT_EQ(promise->V8Type(), 305);
}

TEST_F(V8Test, RunFailures) {
    // Three ways to fail: without an error handler the run raises and keeps no record; a handler
    // that sets _handled makes it return an empty variant; a handler that leaves the flag alone
    // lets it raise, and the record stays readable in ErrorData.
    const TRef<Tv8Eval<TVariant>> plain(new Tv8Eval<TVariant>(fContext));
    EXPECT_EQ(Message([&] { plain->Run(QStringLiteral("t.js"), QStringLiteral("throw new Error('boom')")); }),
              QStringLiteral("Uncaught Error: boom"));
    EXPECT_EQ(plain->ErrorData(), nullptr);

    const TRef<Tv8Eval<TVariant>> handled(new Tv8Eval<TVariant>(fContext));
    const TVariant empty = handled->Run(QStringLiteral("t.js"), QStringLiteral("throw new Error('boom')"), {},
                                        [](TErrorData* error) { error->_handled = true; });
    EXPECT_TRUE(empty.IsEmpty());

    const TRef<Tv8Eval<TVariant>> unhandled(new Tv8Eval<TVariant>(fContext));
    EXPECT_EQ(Message([&] {
                  unhandled->Run(QStringLiteral("t.js"), QStringLiteral("throw new Error('boom')"), {}, [](TErrorData*) {});
              }),
              QStringLiteral("Uncaught Error: boom"));
    ASSERT_NE(unhandled->ErrorData(), nullptr);
    EXPECT_EQ(unhandled->Error(), QStringLiteral("Uncaught Error: boom"));
}

TEST_F(V8Test, AsynchronousRunKeepsTheEvaluatorAlive) {
    TVariant received;
    {
        const TRef<Tv8Eval<TVariant>> eval(new Tv8Eval<TVariant>(fContext));
        // With a result handler Run returns an empty variant at once. The block then drops the
        // test's only reference, so the evaluator has to last by itself until the timer has
        // resolved the promise.
        const TVariant at_once = eval->Run(QStringLiteral("t.js"),
                                           QStringLiteral("new Promise((r) => setTimeout(() => r(7), 0))"),
                                           [&](const TVariant& v) { received = v; });
        EXPECT_TRUE(at_once.IsEmpty());
    }
    // At most 50 turns, so a result that never comes fails the comparison instead of hanging the
    // test.
    for (int i = 0; i < 50 && received.IsEmpty(); ++i) fContext->ProcessMessages(true);
    EXPECT_EQ(received.AsInteger(), 7);

    QString kindAndText;
    const TRef<Tv8Eval<TVariant>> raising(new Tv8Eval<TVariant>(fContext));
    // An exception from the result handler does not leave the pump; it reaches the error handler
    // as kind 2, with a fixed text before its own message.
    raising->Run(
        QStringLiteral("t.js"), QStringLiteral("Promise.resolve(1)"), [](const TVariant&) { throw Exception(QStringLiteral("nope")); },
        [&](TErrorData* error) { kindAndText = QString::number(error->_kind) + QLatin1Char(' ') + QString::fromUtf16(error->_error); });
    for (int i = 0; i < 20 && kindAndText.isEmpty(); ++i) fContext->ProcessMessages(true);
    EXPECT_EQ(kindAndText, QStringLiteral("2 Error getting javascript evaluation result value: nope"));
}

TEST_F(V8Test, FunctionCallAndCompile) {
    const TRef<Tv8Function> self = Eval<TRef<Tv8Function>>("(function () { return this === globalThis; })");
    const TRef<Tv8Eval<bool>> eval(new Tv8Eval<bool>(fContext));
    // A null receiver in a function that is not strict makes this the global object.
    EXPECT_TRUE(eval->FunctionCall(nullptr, self.get(), {}, {}));
    const TRef<Tv8Function> join = Eval<TRef<Tv8Function>>("(...a) => a.join('+')");
    const TRef<Tv8Eval<QString>> text(new Tv8Eval<QString>(fContext));
    // The list form takes arguments of one type, here variants; the form with separate arguments
    // converts each by its own C++ type, so 2, "y" and true can be mixed.
    EXPECT_EQ(text->FunctionCallList<TVariant>(nullptr, join.get(), {TVariant(1), TVariant(QStringLiteral("x"))}),
              QStringLiteral("1+x"));
    EXPECT_EQ(text->FunctionCall(nullptr, join.get(), {}, {}, int32_t(2), QStringLiteral("y"), true),
              QStringLiteral("2+y+true"));
    const TRef<Tv8Eval<TRef<Tv8JsObject>>> make(new Tv8Eval<TRef<Tv8JsObject>>(fContext));
    // The temporary reference to the class lives until the end of the full expression, so get()
    // stays valid during the call.
    const TRef<Tv8JsObject> made =
        make->ConstructorCall(Eval<TRef<Tv8ClassConstructor>>("(class { constructor() { this.v = 3; } })").get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Get<int32_t>(QStringLiteral("v")), 3);
    const TRef<Tv8PromiseResolver> resolver = fContext->NewPromiseResolver();
    // Resolved before a script sees the promise; a settled promise keeps its value, so the then
    // added later still receives 9.
    resolver->Resolve<int32_t>(9);
    const TRef<Tv8Function> then = Eval<TRef<Tv8Function>>("(p) => p.then((v) => 'got ' + v)");
    EXPECT_EQ(text->FunctionCall(nullptr, then.get(), {}, {}, resolver->GetPromise()), QStringLiteral("got 9"));
    EXPECT_TRUE(fContext->Compile(QStringLiteral("t.js"), QStringLiteral("let a = 1;")));
    EXPECT_EQ(Message([&] { fContext->Compile(QStringLiteral("t.js"), QStringLiteral("let = = 1;")); }),
              QStringLiteral("Uncaught SyntaxError: Unexpected token '='"));
}

// ---------------------------------------------------------------------------------------------
// Native calls, interfaces and developer mode

TEST_F(V8Test, ReceiversPropertiesAndPromisesOfNativeCalls) {
    // The getter puts the class name before the label, so "TThing:red" shows that the setter
    // stored the text and that the getter found the right receiver.
    EXPECT_EQ(Eval("globalThis.t = new Thing(); t.label = 'red'; t.label"), QStringLiteral("TThing:red"));
    EXPECT_EQ(Eval("String(t.self() === t)"), QStringLiteral("true"));
    EXPECT_EQ(Eval("Other.later().then((v) => 'got ' + v)"), QStringLiteral("got 42"));
    Eval<TVoid>("globalThis.t = undefined;");
}

TEST_F(V8Test, InterfaceValuesLeadToTheirHostObjects) {
    EXPECT_EQ(TTypeHelper::GetV8Type<TRef<IInvokable>>(), 304);
    EXPECT_EQ(TTypeHelper::GetV8Type<TRef<ICallable>>(), 304);
    EXPECT_EQ(TTypeHelper::GetV8Type<TVoid>(), 0);
    EXPECT_EQ(Eval("globalThis.t = new Thing(); String(Other.same(t) === t)"), QStringLiteral("true"));
    const TRef<IInvokable> thing = Eval<TRef<IInvokable>>("t");
    ASSERT_TRUE(thing);
    // The interface and the direct conversion must lead to one and the same host object.
    EXPECT_EQ(Supports<TThing>(thing.get()).get(), Eval<TThing*>("t"));
    // A script value that is no host object gives no interface.
    EXPECT_FALSE(Eval<TRef<IInvokable>>("({})"));
    // A function is no host object; its proxy is callable through its interface, in a Variant too.
    EXPECT_FALSE(Eval<TRef<ICallable>>("(a) => a * 2"));
    const TRef<ICallable> twice = Eval<TRef<Tv8Function>>("(a) => a * 2");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->Call1(TVariant(21)).AsInteger(), 42);
    const TVariant held = Eval<TVariant>("(a, b) => a + b");
    const TRef<ICallable> plus = TTypeHelper::VariantAsInterface<ICallable>(held);
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->Call2(TVariant(1), TVariant(2)).AsInteger(), 3);
    // Promote gives another form of the variant, yet the same proxy must come out, so the pointers
    // are compared.
    EXPECT_EQ(TTypeHelper::VariantAsInterface<ICallable>(Tv8CustomVariantType::Promote(held)).get(), plus.get());
    EXPECT_FALSE(TTypeHelper::VariantAsInterface<ICallable>(TVariant(3)));
    EXPECT_FALSE(TTypeHelper::VariantAsInterface<ICallable>(TVariant(static_cast<IUnknown*>(nullptr))));
    // Written as an argument, the interface of a host object is its twin.
    const TRef<Tv8Function> same = Eval<TRef<Tv8Function>>("(x) => x === t");
    const TRef<Tv8Eval<bool>> eval(new Tv8Eval<bool>(fContext));
    // Passing the interface has to give the twin itself, as === compares identity; the empty
    // interface in the next call must not match it.
    EXPECT_TRUE(eval->FunctionCall(nullptr, same.get(), {}, {}, thing));
    EXPECT_FALSE(eval->FunctionCall(nullptr, same.get(), {}, {}, TRef<IInvokable>()));
    Eval<TVoid>("globalThis.t = undefined;");
}

TEST_F(V8Test, DeveloperModeChecksHostObjects) {
    Tv8Context* developer = fEngine->NewContext(true, {});
    // The type parameter only carries T into the lambda; its value is not read. Callers pass a
    // null pointer or an empty variant.
    auto eval = [&](Tv8Context* context, auto type, const char* code) {
        using T = decltype(type);
        return Message([&] { context->Eval<T>(QStringLiteral("t.js"), QString::fromUtf8(code)); });
    };
    // The check exists in two conversions, for object pointers and for variants, and their texts
    // differ in one letter; each is compared as it is.
    EXPECT_EQ(eval(developer, static_cast<TObject*>(nullptr), "new Odd()"),
              QStringLiteral("Only Tv8Object objects are supported"));
    EXPECT_EQ(eval(developer, TVariant(), "new Odd()"), QStringLiteral("Only Tv8Object object are supported"));
    EXPECT_EQ(eval(fContext, static_cast<TObject*>(nullptr), "new Odd()"), QStringLiteral("<nothing raised>"));
    EXPECT_EQ(eval(fContext, TVariant(), "new Odd()"), QStringLiteral("<nothing raised>"));
    TArg<TObject*> odd;
    EXPECT_EQ(Message([&] { odd.set(developer, &THostClasses::sOdd); }), QStringLiteral("Only Tv8Object objects are supported"));
    // The ordinary context raises nothing for the foreign object but leaves the slot with type 0.
    odd.set(fContext, &THostClasses::sOdd);
    EXPECT_EQ(odd.Slot()->_v8VType, 0);
    // Host objects of the tests' classes pass.
    EXPECT_EQ(eval(developer, static_cast<TThing*>(nullptr), "new Thing()"), QStringLiteral("<nothing raised>"));
}

TEST_F(V8Test, HostErrorsInsideAScriptCarryItsStack) {
    struct TSeen {
        int32_t kind = 0, line = 0, frames = 0;
        QString url, text;
    } seen;
    Tv8Context* context = fEngine->NewContext(false, [&](TErrorData* error) {
        seen.kind = error->_kind;
        seen.line = error->_line;
        seen.frames = error->_call_stack_size;
        seen.url = QString::fromUtf16(error->_source_url ? error->_source_url : u"");
        seen.text = QString::fromUtf16(error->_error);
    });
    context->Eval<TVoid>(QStringLiteral("report.js"), QStringLiteral("\nfunction f() { Other.report(); }\nf();"));
    EXPECT_EQ(seen.kind, 2);
    EXPECT_EQ(seen.text, QStringLiteral("from host"));
    EXPECT_EQ(seen.line, 2);
    EXPECT_GE(seen.frames, 2);
    EXPECT_EQ(seen.url, QStringLiteral("report.js"));

    // A record made from a frame takes its position and nothing else.
    Tv8StackFrameInfo frame{};
    frame._line = 7;
    frame._column = 3;
    // The cast only fits the field's type. The record made from this frame does not own its data,
    // as _own_data shows below.
    frame._source_url = const_cast<char16_t*>(u"a.js");
    const Tv8ErrorData positioned(frame);
    // Packed fields, read by value.
    const int32_t line = positioned._line, column = positioned._column;
    const char16_t* url = positioned._source_url;
    const bool own = positioned._own_data;
    const TStackFrameInfo* stack = positioned._call_stack;
    EXPECT_EQ(line, 7);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(QString::fromUtf16(url), QStringLiteral("a.js"));
    // A position without an error text still counts as empty.
    EXPECT_TRUE(positioned.IsEmpty());
    EXPECT_FALSE(own);
    EXPECT_EQ(stack, nullptr);
}

TEST_F(V8Test, EventObjectsAreEmptyScriptObjects) {
    class TClickEvent : public Tv8JsObject {
    public:
        using Tv8JsObject::Tv8JsObject;
    };
    // NewEvent makes an object of the given proxy class, which needs no more than the inherited
    // constructors. The object starts without keys, so after one Set the script must see "x"
    // alone.
    const TRef<TClickEvent> event = fContext->NewEvent<TClickEvent>();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->V8Type(), 302);
    event->Set<int32_t>(QStringLiteral("x"), 3);
    const TRef<Tv8Function> read = Eval<TRef<Tv8Function>>("(e) => Object.keys(e).join() + '=' + e.x");
    const TRef<Tv8Eval<QString>> eval(new Tv8Eval<QString>(fContext));
    EXPECT_EQ(eval->FunctionCall(nullptr, read.get(), {}, {}, TRef<Tv8JsObject>(event.get())), QStringLiteral("x=3"));
}

TEST_F(V8Test, ObjectsMadeWithTheirPropertiesInOneStep) {
    // A script object among the values comes back as itself.
    const TRef<TV8Array> kept = Eval<TRef<TV8Array>>("globalThis.kept = [4, 5]");
    // Names and values are paired by position. The array is passed through its proxy and must
    // arrive as the same object, which the script checks with ===.
    const TRef<Tv8JsObject> made = Tv8JsObject::New(
        fContext, {"text", "number", "flag", "real", "object", "none"},
        {TVariant(QStringLiteral("t")), TVariant(int32_t(7)), TVariant(true), TVariant(2.5), kept->AsVariant(),
         TVariant::Null()});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->V8Type(), 302);
    const TRef<Tv8Function> read = Eval<TRef<Tv8Function>>(
        "(o) => Object.keys(o).join() + '=' + [o.text, o.number, o.flag, o.real, o.object === kept, o.none].join() +"
        " ' ' + (Object.getPrototypeOf(o) === Object.prototype)");
    const TRef<Tv8Eval<QString>> eval(new Tv8Eval<QString>(fContext));
    // join writes null as empty text, so the value of "none" shows only as the comma after the
    // fifth value.
    EXPECT_EQ(eval->FunctionCall(nullptr, read.get(), {}, {}, made),
              QStringLiteral("text,number,flag,real,object,none=t,7,true,2.5,true, true"));
    // Names without values are left out; no names make an empty object.
    const TRef<Tv8Function> keys = Eval<TRef<Tv8Function>>("(o) => Object.keys(o).join() + '.'");
    EXPECT_EQ(eval->FunctionCall(nullptr, keys.get(), {}, {},
                                 Tv8JsObject::New(fContext, {"a", "b"}, {TVariant(int32_t(1))})),
              QStringLiteral("a."));
    EXPECT_EQ(eval->FunctionCall(nullptr, keys.get(), {}, {}, Tv8JsObject::New(fContext, {}, {})), QStringLiteral("."));
}

TEST_F(V8Test, LongArraysCrossInChunks) {
    // More elements than one bridge call takes, of mixed kinds, both ways.
    const TVariant read = Eval<TVariant>("Array.from({ length: 600 }, (_, i) => i % 3 == 0 ? 's' + i : i % 3 == 1 ? i : [i])");
    ASSERT_EQ(read.ArrayCount(), 600);
    EXPECT_EQ(read.GetElement(0).AsString(), QStringLiteral("s0"));
    EXPECT_EQ(read.GetElement(511).VType(), varInteger);
    EXPECT_EQ(read.GetElement(599).GetElement(0).AsInteger(), 599);
    const TRef<Tv8Function> check = Eval<TRef<Tv8Function>>("(a) => a.length + ' ' + a[0] + ' ' + a[511] + ' ' + a[599][0]");
    const TRef<Tv8Eval<QString>> eval(new Tv8Eval<QString>(fContext));
    // The variant that was just read goes back as the argument, so the same 600 elements cross in
    // the other direction.
    EXPECT_EQ(eval->FunctionCall(nullptr, check.get(), {}, {}, read), QStringLiteral("600 s0 511 599"));
    std::vector<QString> strings(300);
    for (size_t i = 0; i < strings.size(); ++i) strings[i] = QString::number(i);
    const TRef<Tv8Function> join = Eval<TRef<Tv8Function>>("(a) => a.length + ' ' + a[257] + ' ' + a[299]");
    EXPECT_EQ(eval->FunctionCall(nullptr, join.get(), {}, {}, strings), QStringLiteral("300 257 299"));
    // An array proxy counts and reads its elements as typed values.
    const TRef<TV8Array> array = Eval<TRef<TV8Array>>("['a', 'b']");
    EXPECT_EQ(array->Count(), 2);
    EXPECT_EQ(array->Get<QString>(1), QStringLiteral("b"));
    EXPECT_EQ(Message([&] { array->Get<int32_t>(0); }), QStringLiteral("Expected js type is Int32. Actual type is String"));
}

// ---------------------------------------------------------------------------------------------
// The code cache

// The files of a code cache folder by name, with their bytes.
QMap<QString, QByteArray> CacheFiles(const QString& AFolder) {
    // Sorted by name, so the keys of two readings can be compared directly. A folder that does not
    // exist gives an empty map, which lets Start poll before the first file is written.
    QMap<QString, QByteArray> files;
    for (QDirIterator entries(AFolder, QDir::Files); entries.hasNext();) {
        QFile file(entries.next());
        if (file.open(QIODevice::ReadOnly)) files.insert(entries.fileName(), file.readAll());
    }
    return files;
}

// A file the cache itself would take: its header's magic, length and digest fit its payload.
bool WholeEntry(const QByteArray& AFile) {
    constexpr int header = 48;
    // A file of 48 bytes or fewer has no payload and is refused before the header is read, so the
    // reads below stay within the data.
    if (AFile.size() <= header || !AFile.startsWith("QVCODE01")) return false;
    uint32_t length = 0;
    // Eight bytes of magic come first, then the length in 4 bytes, then the digest in 32 bytes
    // from offset 12. The length counts the payload alone: a file of 1048 bytes has to say 1000.
    std::memcpy(&length, AFile.constData() + 8, sizeof length);
    const auto* payload = reinterpret_cast<const uint8_t*>(AFile.constData()) + header;
    const TBytes digest = GetHashBytes(payload, AFile.size() - header);
    return length == uint32_t(AFile.size() - header) &&
           QByteArray(AFile.constData() + 12, 32) == QByteArray(reinterpret_cast<const char*>(digest.data()), 32);
}

// Starts of contexts with the code cache: a start script, a module from a host-supplied text and
// one read from disk.
class V8CodeCacheTest : public V8Test {
protected:
    void SetUp() override {
        V8Test::SetUp();
        fFolder = fRoot + QStringLiteral("/cache/");
        // Set after the base SetUp, so the fixture's own context started without the cache.
        Tv8Engine::SetCodeCacheFolder(fFolder);
        // The host supplies the text of this one; it need only be there.
        WriteFile(fRoot + QStringLiteral("/lib/supplied.mjs"), "export default 'disk';");
        WriteFile(fRoot + QStringLiteral("/lib/protected.mjs"), "export default 'disk';");
    }
    void TearDown() override {
        // The folder is a static setting of the engine class and would otherwise hold for the
        // tests that follow.
        Tv8Engine::SetCodeCacheFolder(QString());
        V8Test::TearDown();
    }
    // The start's results in a new context, then its loop run until the folder holds the files.
    QString Start(int AFiles) {
        Tv8Context* context = fEngine->NewContext(false, [this](TErrorData* error) {
            fContextErrors << QString::fromUtf16(error->_error ? error->_error : u"");
        });
        context->EvalAtStart(QStringLiteral("start.js"), QStringLiteral("globalThis.started = () => 40 + 2;"));
        context->EvalAtStart(QStringLiteral("later.js"),
                             QStringLiteral("globalThis.later = () => Promise.all([import('./lib/supplied.mjs'), "
                                            "import('class:Orders'), import('./lib/protected.mjs')]);"));
        // Promise.all keeps the order of the imports, so the text is "42 supplied Orders
        // protected" when the start script and the three modules worked.
        QString result = context->Eval<QString>(
            QStringLiteral("test.js"),
            QStringLiteral("later().then(([a, b, c]) => `${started()} ${a.default} ${b.name} ${c.default}`)"));
        // At most 200 turns; with AFiles 0 the loop does not run at all. Too few files are not
        // reported here, so the caller has to check the folder.
        for (int i = 0; i < 200 && CacheFiles(fFolder).size() < AFiles; ++i) {
            context->ProcessMessages(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // What the turn after the start writes is written by now.
        for (int i = 0; i < 5; ++i) context->ProcessMessages(true);
        // Released before returning, so the next Start begins with a new context and can take its
        // compiled code only from the folder.
        context->ReleaseContext();
        return result;
    }
    QString fFolder;
};

// The start script without dynamic imports and two modules: three files, taken as they are at the
// next start (the texts with a dynamic import, the context's bootstrap and the second script, and
// the module the host keeps protected are compiled anew, and the two scripts still import); files cut short, of garbage or of another text (whole to
// the cache's own check, refused by the engine's) start as before and are written anew.
TEST_F(V8CodeCacheTest, KeptCodeIsTakenAtTheNextStartAndABadFileIsWrittenAnew) {
    const QString expected = QStringLiteral("42 supplied Orders protected");
    ASSERT_EQ(Start(3), expected);
    const QMap<QString, QByteArray> kept = CacheFiles(fFolder);
    ASSERT_EQ(kept.size(), 3);
    for (const QByteArray& file : kept) EXPECT_TRUE(WholeEntry(file));
    // Neither the group nor others may read the kept code: both bits have to be missing from the
    // permissions.
    for (const QString& name : kept.keys())
        EXPECT_EQ(QFileInfo(fFolder + name).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const QStringList names = kept.keys();
    QMap<QString, QDateTime> times;
    for (const QString& name : names) times.insert(name, QFileInfo(fFolder + name).lastModified());
    // Lets the clock move on, so a file written again would show a different time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Start(3), expected);
    for (const QString& name : names) {
        // The time is compared as well as the bytes, since writing the same bytes again would go
        // unnoticed otherwise.
        EXPECT_EQ(QFileInfo(fFolder + name).lastModified(), times.value(name)) << name.toStdString();
        EXPECT_EQ(CacheFiles(fFolder).value(name), kept.value(name));
    }

    struct TDamage {
        const char* fName;
        std::function<QByteArray(const QString& AName)> fBytes;
    };
    // The damaged bytes are derived from kept and not from the folder, so each round is
    // independent of the one before. Garbage keeps the file's length. In the last case each file
    // gets the bytes of the next name and the last gets those of the first: with three files, 0
    // takes 1, 1 takes 2 and 2 takes 0.
    const TDamage damages[] = {
        {"cut short", [&](const QString& AName) { return kept.value(AName).left(kept.value(AName).size() / 2); }},
        {"garbage", [&](const QString& AName) { return QByteArray(kept.value(AName).size(), '\x5a'); }},
        {"another text's",
         [&](const QString& AName) { return kept.value(names.value((names.indexOf(AName) + 1) % names.size())); }},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.fName);
        for (const QString& name : names) {
            // The file is closed at the end of each pass, so the bytes are on disk before Start
            // reads them.
            QFile file(fFolder + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damage.fBytes(name));
        }
        EXPECT_EQ(Start(3), expected);
        const QMap<QString, QByteArray> written = CacheFiles(fFolder);
        // A rewritten entry has to land under its old name, with no extra files beside it.
        EXPECT_EQ(written.keys(), names);
        for (const QString& name : names) {
            EXPECT_TRUE(WholeEntry(written.value(name))) << name.toStdString();
            // WholeEntry would also accept the file of another text, so only the difference from
            // the damaged bytes shows that the entry was replaced.
            EXPECT_NE(written.value(name), damage.fBytes(name)) << name.toStdString();
        }
    }
    // A bad cache file must stay silent: the code is compiled anew and the context reports no
    // error.
    EXPECT_TRUE(fContextErrors.isEmpty()) << fContextErrors.join(u'\n').toStdString();
}

// A cache folder that cannot be made leaves the starts as they were.
TEST_F(V8CodeCacheTest, AFolderThatCannotBeWrittenStartsAsBefore) {
    // An ordinary file takes the name of the folder, so the folder cannot be made.
    WriteFile(fRoot + QStringLiteral("/cache"), "not a folder");
    // No files are expected, so Start does not wait for them. The second start meets the same
    // obstacle and must give the same result.
    EXPECT_EQ(Start(0), QStringLiteral("42 supplied Orders protected"));
    EXPECT_EQ(Start(0), QStringLiteral("42 supplied Orders protected"));
    EXPECT_TRUE(QFileInfo(fRoot + QStringLiteral("/cache")).isFile());
    EXPECT_TRUE(fContextErrors.isEmpty()) << fContextErrors.join(u'\n').toStdString();
}

} // namespace

#include "v8Tests.moc"

int main(int argc, char** argv) {
    // The test switches are not the engine's: the application sees what the test framework left.
    ::testing::InitGoogleTest(&argc, argv);
    // Made before the tests run and kept until they end, since they process Qt events.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
