// Member, property and global function templates on the real bridge: scripts call host methods,
// static methods and constructors (fixed and variable arguments, synchronous and asynchronous),
// read and write host properties and handlers, see class constants and call the global functions.
#include "Client/v8/v8.Async.h"
#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.Properties.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Opens the namespace of QString, if Qt has one, so that GoogleTest finds the overload by
// argument-dependent lookup and a failed comparison shows the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class TSessionDouble : public TSessionBase {};

// Fields of the packed records, read by value.
template <class T> T Copy(T value) {
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // field that may be misaligned. The value returned here is an ordinary temporary, which can be
    // bound.
    return value;
}

// Counts its living instances in sLive. The constructor test compares the count before and after a
// raising construction to see that no host object was left over.
class TThing : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TThing)
public:
    TThing() { ++sLive; }
    ~TThing() override { --sLive; }
    QString fLabel;
    int32_t fNumber = 0;
    static int sLive;
};
int TThing::sLive = 0;

class TOther : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TOther)
};

// A host class derived from TThing, published as a class of its own.
class TPiece : public TThing {
    Q_GADGET
    QV_OBJECT(TPiece)
};

// A host object with a map of named values and a list of elements.
class TBag : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TBag)
public:
    // A name set by a script lands here, and the map iterates in key order, so an enumeration of
    // the names has a predictable order.
    QMap<QString, TVariant> fNamed;
    // Plain pointers that keep nothing alive: whoever fills the list has to hold the references,
    // as the test of the indexed handlers does with its vector.
    QList<TThing*> fItems;
};

// Every host action that runs says so here.
QStringList& Calls() {
    // Shared by all tests of the program, so SetUp empties it. Asynchronous actions append from
    // another thread; a test must await their promise before it reads the list.
    static QStringList calls;
    return calls;
}

// Writes the count before the brackets, so that no arguments, 0[], differ from one empty argument,
// 1[]. For b and c the result is 2[b,c].
QString Joined(const TOpenArray<QString>& rest) {
    QStringList items(rest.begin(), rest.end());
    return QString::number(rest.Count()) + QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

class V8MembersTest : public ::testing::Test {
protected:
    // Creates the engine but no context. Tests add their classes, members and globals first and
    // then call Start.
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        Calls().clear();
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, &fSession);
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed, and without a valid temporary
        // directory there is no engine to take down.
        if (!fEngine) return;
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
    }
    // Exports the classes before it creates the context, so what a script is to see has to be
    // registered before this call. Developer mode matters to the tests about sealed objects and
    // receivers.
    void Start(bool developer_mode = false) {
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(developer_mode, {});
    }
    // Scripts of a test run in the same context, so a value that one puts on globalThis, such as
    // t, is there for the next. Without a template argument the result is read as text.
    template <class T = QString> T Eval(const QString& code) {
        return fContext->Eval<T>(QStringLiteral("test.js"), code);
    }
    // The text of what a script statement throws, as "<constructor name>: <message>".
    QString Thrown(const QString& code) {
        // The value of the try statement is the script's result: the fixed text when nothing is
        // thrown, otherwise the text built in the catch. The constructor's name is included
        // because the tests tell Error from TypeError.
        return Eval(
            QStringLiteral("try { %1; 'nothing thrown' } catch (e) { e.constructor.name + ': ' + e.message }")
                .arg(code));
    }

    // The class of most cases: a constructor with a label, methods of every shape.
    TClassTemplateT<TThing>* PublishThings() {
        // The first template argument of a function is its result, the rest are its script
        // arguments. An action gets the context, for instance members the host object, and then
        // the arguments. The optional text after the action is the type declaration, and a final
        // true makes the member asynchronous. Two members, absent and later, have no action on
        // purpose: one static, one on the instance.
        auto* things = fEngine->AddClass<TThing>(QStringLiteral("Thing"));
        things
            ->New<QString>(
                [](Tv8Context*, const QString& name, V8Persistent, const QString& label) {
                    // The name is that of the class being constructed: new Thing('x') gives
                    // Thing:x, and a script class Sub derived from Thing gives Sub:q for 'q'.
                    auto* thing = new TThing;
                    thing->fLabel = name + QLatin1Char(':') + label;
                    return thing;
                },
                QStringLiteral("constructor(label: string)"))
            ->StaticFunction<QString, QString, QString>(
                QStringLiteral("join"),
                [](Tv8Context*, const QString& a, const QString& b) {
                    // Noted so that a test can prove that a refused call did not get as far as the
                    // action.
                    Calls() << QStringLiteral("join");
                    return QLatin1Char('(') + a + QStringLiteral(", ") + b + QLatin1Char(')');
                })
            ->StaticFunction<QString, QString, TOpenArray<QString>>(
                QStringLiteral("rest"),
                [](Tv8Context*, const QString& first, const TOpenArray<QString>& rest) {
                    return QLatin1Char('"') + first + QStringLiteral("\" ") + Joined(rest);
                })
            ->StaticFunction<void>(QStringLiteral("nothing"),
                                   [](Tv8Context*) { Calls() << QStringLiteral("nothing"); })
            ->StaticFunction<QString, QString>(
                QStringLiteral("fetch"),
                [](Tv8Context*, const QString& key) {
                    // Runs away from the script's call, so this exception cannot be thrown to the
                    // caller; it turns into the rejection of the promise.
                    if (key == QStringLiteral("bad")) throw Exception(QStringLiteral("server gone"));
                    return key + QLatin1Char('!');
                },
                QStringLiteral("static fetch(key: string): Promise<string>"), true)
            ->StaticFunction<int32_t, int32_t>(
                QStringLiteral("twice"), [](Tv8Context*, const int32_t& n) { return n * 2; }, QString(), true)
            ->StaticFunction<void>(
                QStringLiteral("nothingLater"),
                [](Tv8Context*) { Calls() << QStringLiteral("nothingLater"); }, QString(), true)
            ->StaticFunction<QString>(QStringLiteral("absent"), nullptr)
            ->Function<QString>(QStringLiteral("label"),
                                [](Tv8Context*, TThing* thing) { return thing->fLabel; })
            ->Function<TThing*>(
                QStringLiteral("copyLater"),
                [](Tv8Context*, TThing* thing) {
                    // Made off the script thread, where it gets no script object yet. That follows
                    // when the promise is resolved.
                    auto* made = new TThing;
                    made->fLabel = QStringLiteral("copy of ") + thing->fLabel;
                    return made;
                },
                QString(), true)
            ->Function<QString>(
                QStringLiteral("__secret"),
                [](Tv8Context*, TThing* thing) { return QStringLiteral("secret of ") + thing->fLabel; })
            ->Function<QString>(QStringLiteral("later"), nullptr, QStringLiteral("later(): string"))
            ->Function<int32_t, int32_t>(
                QStringLiteral("add"),
                [](Tv8Context*, TThing* thing, const int32_t& n) { return thing->fNumber += n; })
            ->Function<QString, QString, int32_t, bool, TOpenArray<int32_t>>(
                QStringLiteral("three"),
                [](Tv8Context*, TThing*, const QString& s, const int32_t& n, const bool& b,
                   const TOpenArray<int32_t>& rest) {
                    // Noted before the result is built, so the list shows whether the call got
                    // through the argument checks.
                    Calls() << QStringLiteral("three");
                    QStringList items;
                    for (int32_t value : rest)
                        items << QString::number(value);
                    return QStringLiteral("'%1' %2 %3 [%4]")
                        .arg(s)
                        .arg(n)
                        .arg(b ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(items.join(QLatin1Char(',')));
                })
            // A new host object: its twin takes the first reference.
            ->Function<TThing*>(QStringLiteral("sibling"), [](Tv8Context*, TThing* thing) {
                auto* made = new TThing;
                made->fLabel = QStringLiteral("sibling of ") + thing->fLabel;
                return made;
            });
        return things;
    }

    QTemporaryDir fRootDir;
    TSessionDouble fSession;
    TProductDouble fProduct;
    // Declared after the session, whose address it holds, so it would also be destroyed first if
    // TearDown did not reset it.
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

// Runs the main thread's queue until done says so or five seconds passed.
bool PumpUntil(const std::function<bool()>& done) {
    // 500 rounds of up to 10 ms make the five seconds. The condition is asked once more after the
    // loop, even when it has just held, so it must bear being repeated.
    for (int i = 0; i < 500 && !done(); ++i)
        TMainThread::CheckSynchronize(10);
    return done();
}

// ---------------------------------------------------------------------------------------------
// Members

TEST_F(V8MembersTest, RecordsAreFilledAtRegistration) {
    auto* things = PublishThings();
    const auto* join = things->GetStaticFunction(QStringLiteral("join"));
    ASSERT_NE(join, nullptr);
    // A copy of the whole record gives the checks below a local object, independent of the
    // template it came from.
    const TClassTemplateFunctionData data = join->_func_data;
    EXPECT_EQ(data._args_count, 2);
    EXPECT_EQ(data._result_type, 201);
    // The record carries the address of its own member template, which leads from the record back
    // to the member.
    EXPECT_EQ(data._data, join);
    int32_t types[10];
    // Copied into a local array because the packed field may be misaligned. The copy reads ten
    // entries, so the field must hold at least that many.
    std::memcpy(types, data._args_types, sizeof types);
    EXPECT_EQ(types[0], 201);
    EXPECT_EQ(types[1], 201);
    EXPECT_EQ(types[2], 0);
    const TClassTemplateFunctionData three = things->GetFunction(QStringLiteral("three"))->_func_data;
    // -1 stands for a variable number of arguments, where join above has its fixed 2.
    EXPECT_EQ(three._args_count, -1);
    std::memcpy(types, three._args_types, sizeof types);
    // The codes follow the declared arguments: 201 for the QString, as in join, 6 for int32_t and
    // 1 for bool. The open array is entered with the code of its elements, hence the second 6, and
    // 0 ends the list.
    EXPECT_EQ(std::vector<int32_t>(types, types + 5), (std::vector<int32_t>{201, 6, 1, 6, 0}));
    // A host-object result knows the class its objects are published as.
    EXPECT_EQ(Copy(things->GetFunction(QStringLiteral("sibling"))->_func_data._result_type_template), things);
    EXPECT_TRUE(things->GetStaticFunction(QStringLiteral("fetch"))->_async);
    const TClassTemplateClassData class_data = *things->ClassData();
    // The constructor's one argument is the label; the context, the name and the object passed to
    // its action are not counted.
    EXPECT_EQ(class_data._new_args_count, 1);
}

TEST_F(V8MembersTest, FixedArgumentCalls) {
    PublishThings();
    Start();
    // More arguments than declared never reach the host; fewer read as empty values.
    EXPECT_EQ(Thrown("Thing.join('a', 'b', 'c')"),
              QStringLiteral("Error: Argument count does not match function definition"));
    // The third argument caused the refusal before the action ran, so nothing was noted.
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_EQ(Eval("Thing.join('a')"), QStringLiteral("(a, )"));
    EXPECT_EQ(Eval("Thing.join()"), QStringLiteral("(, )"));
    EXPECT_EQ(Eval("String(Thing.nothing())"), QStringLiteral("undefined"));
    // Exactly the two short calls of join and the one of nothing. The refused call has left no
    // trace.
    EXPECT_EQ(Calls(),
              (QStringList{QStringLiteral("join"), QStringLiteral("join"), QStringLiteral("nothing")}));
    EXPECT_EQ(Eval("globalThis.t = new Thing('x'); t.label()"), QStringLiteral("Thing:x"));
    // Instance methods have a text of their own for this refusal, which says class function where
    // the static one says function.
    EXPECT_EQ(Thrown("t.label(1)"),
              QStringLiteral("Error: Argument count does not match class function definition"));
    // fNumber starts at 0, goes to 40 and then to 42: both calls reach the same host object. The
    // result is the value of the last statement.
    EXPECT_EQ(Eval<int32_t>("t.add(40); t.add(2)"), 42);
    // A value the bridge cannot convert is the bridge's mismatch text.
    EXPECT_EQ(Thrown("t.add('many')"),
              QStringLiteral("Error: Expected js type is Int32. Actual type is String"));
    // A returned host object reaches the script as an instance of its published class.
    EXPECT_EQ(Eval("const s = t.sibling(); (s instanceof Thing) + ' ' + s.label()"),
              QStringLiteral("true sibling of Thing:x"));
}

TEST_F(V8MembersTest, HiddenAndAbsentMembers) {
    auto* things = PublishThings();
    Start();
    EXPECT_EQ(Eval("globalThis.t = new Thing('y'); t.__secret()"), QStringLiteral("secret of Thing:y"));
    // A name that begins with two underscores is installed and can be called, but it is not
    // enumerable: Object.keys leaves it out while getOwnPropertyNames still lists it.
    EXPECT_EQ(Eval("Object.keys(Thing.prototype).includes('__secret') + ' ' + "
                   "Object.getOwnPropertyNames(Thing.prototype).includes('__secret')"),
              QStringLiteral("false true"));
    // Without an action an instance method is not installed at all, so the name is not even found
    // on the prototype chain.
    EXPECT_EQ(Eval("typeof t.later + ' ' + ('later' in t)"), QStringLiteral("undefined false"));
    // A static method is installed even without action; it answers undefined.
    EXPECT_EQ(Eval("typeof Thing.absent + ' ' + String(Thing.absent())"),
              QStringLiteral("function undefined"));
    // The template itself stays registered, and its declaration is still written although scripts
    // have no such method.
    EXPECT_NE(things->GetFunction(QStringLiteral("later")), nullptr);
    EXPECT_TRUE(
        things->GenerateTypeDeclaration(false, true).contains(QStringLiteral("  later(): string;\r\n")));
}

TEST_F(V8MembersTest, ReceiversMustBeHostObjectsOfTheClass) {
    PublishThings();
    // Objects of this class do have a host object, but one of an unrelated type. Without the
    // check, the action of label would receive a TOther through a TThing pointer.
    fEngine->AddClass<TOther>(QStringLiteral("Other"))->New([](Tv8Context*, const QString&, V8Persistent) {
        return new TOther;
    });
    Start(true);
    // A plain object as receiver never reaches the host action; nor does one of another class.
    EXPECT_EQ(Thrown("Thing.prototype.label.call({})"), QStringLiteral("TypeError: Illegal invocation"));
    EXPECT_EQ(Thrown("Thing.prototype.label.call(new Other())"),
              QStringLiteral("TypeError: Illegal invocation"));
    // The same method on a proper receiver, to show that the refusals above are due to the
    // receiver and not to the method.
    EXPECT_EQ(Eval("new Thing('z').label()"), QStringLiteral("Thing:z"));
}

// Numbers and booleans cross in the bridge's call record, the first four arguments each way and
// every such result; what the record cannot carry still goes through the bridge's exports.
TEST_F(V8MembersTest, NumbersAndBooleansOfEveryKind) {
    auto* things = PublishThings();
    // Takes five arguments on purpose: the first four fit the call record, the fifth has to go the
    // other way.
    things
        ->Function<QString, bool, int8_t, uint16_t, double, int64_t>(
            QStringLiteral("kinds"),
            [](Tv8Context*, TThing*, const bool& b, const int8_t& i8, const uint16_t& u16, const double& d,
               const int64_t& i64) {
                return QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(b ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(i8)
                    .arg(u16)
                    .arg(d)
                    .arg(i64);
            })
        ->StaticFunction<uint64_t, uint64_t>(QStringLiteral("wide"),
                                             [](Tv8Context*, const uint64_t& n) { return n + 1; });
    // One member per result kind, each answering its argument.
    auto answers = [&]<class R>(const char* name) {
        things->Function<R, R>(QLatin1String(name), [](Tv8Context*, TThing*, const R& v) { return v; });
    };
    answers.operator()<bool>("bool");
    answers.operator()<int8_t>("int8");
    answers.operator()<uint8_t>("uint8");
    answers.operator()<int16_t>("int16");
    answers.operator()<uint16_t>("uint16");
    answers.operator()<int32_t>("int32");
    answers.operator()<uint32_t>("uint32");
    answers.operator()<int64_t>("int64");
    answers.operator()<float>("float");
    answers.operator()<double>("double");
    // Supplies a receiver of a foreign class for the loop at the end. That loop calls with five
    // receivers over 500 rounds, with a collection at round 250, and gathers the distinct
    // outcomes: true from t and other, the TypeError from the remaining three. The extra property
    // gives other a map that differs from that of t.
    fEngine->AddClass<TOther>(QStringLiteral("Other"))->New([](Tv8Context*, const QString&, V8Persistent) {
        return new TOther;
    });
    Start();
    // Shows the type next to the value, because 7 as a number and 7 as a bigint would print the
    // same.
    Eval("globalThis.t = new Thing('n'); globalThis.show = (v) => typeof v + ' ' + String(v);");
    // Missing, undefined and null arguments read as false or 0. Numbers too large for the type are
    // cut to its width: 300 as int8_t is 300 - 256 = 44, -1 as uint16_t is 65535, and 2 ** 31 as
    // int32_t is -2147483648. The uint64_t argument refuses -1 instead. 2 ** 53 + 1 has no exact
    // double, so that result proves that it crossed as a bigint.
    const struct {
        const char* code;
        const char* expected;
    } rows[] = {
        {"t.kinds(true, -1, 65535, 0.5, 7)", "true -1 65535 0.5 7"},
        {"t.kinds()", "false 0 0 0 0"},
        {"t.kinds(false, 300, -1, 1n, 2 ** 40)", "false 44 65535 1 1099511627776"},
        {"t.kinds(undefined, null, undefined, null, undefined)", "false 0 0 0 0"},
        // The fifth goes through the export, a refused one through the export's text.
        {"t.kinds(true, 1, 2, 3, 'x')", "Error: Expected js type is Int64. Actual type is String"},
        {"t.kinds(1)", "Error: Expected js type is Boolean. Actual type is Int32"},
        {"t.kinds(true, 1, 'two')", "Error: Expected js type is Uint16. Actual type is String"},
        {"Thing.wide(-1)", "Error: Expected js type is Uint64. Actual type is Int32"},
        {"show(Thing.wide(2 ** 53))", "bigint 9007199254740993"},
        {"show(t.bool(true)) + ', ' + show(t.bool(false))", "boolean true, boolean false"},
        {"show(t.int8(-128)) + ', ' + show(t.uint8(255)) + ', ' + show(t.int16(-32768))",
         "number -128, number 255, number -32768"},
        {"show(t.uint16(65535)) + ', ' + show(t.int32(-2147483648)) + ', ' + show(t.uint32(4294967295))",
         "number 65535, number -2147483648, number 4294967295"},
        {"show(t.int64(-5)) + ', ' + show(t.float(1.5)) + ', ' + show(t.double(0.1))",
         "bigint -5, number 1.5, number 0.1"},
        // Integers beyond a small integer's range and fractions take the general conversions.
        {"show(t.int32(2 ** 31)) + ', ' + show(t.double(-0)) + ', ' + show(t.double(NaN))",
         "number -2147483648, number 0, number NaN"},
    };
    for (const auto& row : rows) {
        const QString code = QString::fromUtf8(row.code);
        // The expected text picks the way: rows that begin with Error go through Thrown, which
        // catches the exception and returns its text. In the others an exception is a failure.
        const QString actual = QString::fromUtf8(row.expected).startsWith(QStringLiteral("Error"))
                                   ? Thrown(code)
                                   : Eval(code);
        EXPECT_EQ(actual, QString::fromUtf8(row.expected)) << row.code;
    }
    // Called again and again, the receivers the bridge knows by their maps keep their host objects
    // and a receiver of another class or a plain one is still refused.
    EXPECT_EQ(Eval("const other = new Thing('o'); other.extra = 1; let seen = new Set();\n"
                   "for (let i = 0; i < 500; i++) {\n"
                   "  for (const r of [t, other, new Other(), {}, globalThis]) {\n"
                   "    try { seen.add(String(Thing.prototype.int32.call(r, i) === i)); }\n"
                   "    catch (e) { seen.add(e.constructor.name + ': ' + e.message); }\n"
                   "  }\n"
                   "  if (i === 250) gc();\n"
                   "}\n"
                   "[...seen].join('|')"),
              QStringLiteral("true|TypeError: Illegal invocation"));
}

TEST_F(V8MembersTest, VariableArgumentCalls) {
    PublishThings();
    Start();
    struct TCase {
        const char* call;
        const char* result;
    };
    // A call without arguments is accepted and reads each fixed one as empty: '' 0 false. What
    // follows the fixed ones lands in the rest, so 5, 6, 7 after three fixed arguments become
    // [5,6,7].
    const TCase cases[] = {
        {"Thing.rest()", "\"\" 0[]"},
        {"Thing.rest('a')", "\"a\" 0[]"},
        {"Thing.rest('a', 'b', 'c')", "\"a\" 2[b,c]"},
        {"new Thing('').three()", "'' 0 false []"},
        {"new Thing('').three('s', 1, true)", "'s' 1 true []"},
        {"new Thing('').three('s', 1, true, 5, 6, 7)", "'s' 1 true [5,6,7]"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Eval(QLatin1String(c.call)), QLatin1String(c.result)) << c.call;
    // At least one but fewer than the fixed arguments: refused before any is read.
    Calls().clear();
    // Two of the three fixed arguments are given, which is neither none nor enough.
    EXPECT_EQ(Thrown("new Thing('').three('s', 1)"), QStringLiteral("Error: Range check error"));
    // The list was emptied after the cases above, which ran the same action, so a single entry
    // here would mean that the refused call reached the host.
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(V8MembersTest, AsynchronousMembersReturnPromises) {
    PublishThings();
    Start();
    // The promise is the call's result at once; the host action runs later, on the pool.
    EXPECT_EQ(Eval("globalThis.p = Thing.nothingLater(); String(p instanceof Promise)"),
              QStringLiteral("true"));
    // A synchronous run that awaits an asynchronous host method settles.
    EXPECT_EQ(Eval("(async () => { const v = await p; return String(v); })()"), QStringLiteral("undefined"));
    // Looked at only after the promise was awaited; before that the action might not have run yet.
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("nothingLater")});
    EXPECT_EQ(Eval("(async () => await Thing.fetch('key'))()"), QStringLiteral("key!"));
    // A number as result of an asynchronous member: 21 is converted on the way in, and 42 is what
    // the promise resolves to.
    EXPECT_EQ(Eval<int32_t>("(async () => await Thing.twice(21))()"), 42);
    // A host object made off the script thread gets its twin when the promise resolves.
    EXPECT_EQ(Eval("(async () => { const c = await new Thing('c').copyLater(); return (c instanceof Thing) + "
                   "' ' + c.label(); })()"),
              QStringLiteral("true copy of Thing:c"));
    // The host's exception arrives as an Error with the same message, so a script can handle it
    // like one of its own.
    EXPECT_EQ(Eval("Thing.fetch('bad').then(() => 'resolved', (e) => e.constructor.name + ': ' + e.message)"),
              QStringLiteral("Error: server gone"));
    // A conversion failure throws synchronously: no promise is made.
    EXPECT_EQ(Thrown("globalThis.q = Thing.twice('x')"),
              QStringLiteral("Error: Expected js type is Int32. Actual type is String"));
    // The assignment never took place, because the call threw before it had a value to give.
    EXPECT_EQ(Eval("typeof q"), QStringLiteral("undefined"));

    // Settled from the main thread's queue while no script waits.
    Eval("globalThis.seen = ''; Thing.fetch('late').then((v) => { seen = v; });");
    // The helper runs only the main thread's queue, so the condition itself lets the context
    // process its messages before it asks the script for the value.
    EXPECT_TRUE(PumpUntil([&] {
        fContext->ProcessMessages(false);
        return Eval("seen") == QStringLiteral("late!");
    }));
}

TEST_F(V8MembersTest, Constructors) {
    PublishThings();
    // The host class TThing is published here under several script names, each with its own
    // constructor and members.
    fEngine->AddClass<TThing>(QStringLiteral("Refusing"))
        ->New<int32_t>([](Tv8Context*, const QString&, V8Persistent, const int32_t& n) -> TThing* {
            // Raised before a host object exists, so the count of living objects must be the same
            // afterwards.
            throw Exception(QStringLiteral("cannot make %1").arg(n));
        });
    auto* many = fEngine->AddClass<TThing>(QStringLiteral("Many"));
    many->New<TOpenArray<QString>>(
            [](Tv8Context*, const QString&, V8Persistent, const TOpenArray<QString>& rest) {
                auto* thing = new TThing;
                thing->fLabel = Joined(rest);
                return thing;
            })
        ->Function<QString>(QStringLiteral("label"),
                            [](Tv8Context*, TThing* thing) { return thing->fLabel; });
    // A constructor that gives no host object. The script still gets an object from new, but the
    // action of label must not run on it, as it would read through a null pointer.
    fEngine->AddClass<TThing>(QStringLiteral("Nil"))
        ->New<int32_t>(
            [](Tv8Context*, const QString&, V8Persistent, const int32_t&) -> TThing* { return nullptr; })
        ->Function<QString>(QStringLiteral("label"),
                            [](Tv8Context*, TThing* thing) { return thing->fLabel; });
    // The same mark as for functions: -1 for a variable number of arguments.
    EXPECT_EQ(Copy(many->ClassData()->_new_args_count), -1);
    Start();
    EXPECT_EQ(Thrown("new Thing('a', 'b')"),
              QStringLiteral("Error: Argument count does not match constructor definition"));
    // A script class derived from a host class runs the host constructor through super and
    // inherits its methods. The name passed to the action is that of the derived class.
    EXPECT_EQ(Eval("class Sub extends Thing {}; new Sub('q').label()"), QStringLiteral("Sub:q"));
    // A missing constructor argument reads as an empty string, as it does for functions.
    EXPECT_EQ(Eval("new Thing().label()"), QStringLiteral("Thing:"));
    // A raising constructor: a plain Error, and no host object stays behind.
    const int live = TThing::sLive;
    EXPECT_EQ(Thrown("new Refusing(3)"), QStringLiteral("Error: cannot make 3"));
    EXPECT_EQ(TThing::sLive, live);
    // A constructor with rest arguments alone accepts none at all and gets an empty list.
    EXPECT_EQ(Eval("new Many().label()"), QStringLiteral("0[]"));
    EXPECT_EQ(Eval("new Many('a', 'b', 'c').label()"), QStringLiteral("3[a,b,c]"));
    // No host object bound: its members refuse the receiver.
    EXPECT_EQ(Thrown("new Nil(1).label()"), QStringLiteral("TypeError: Illegal invocation"));
    // A second constructor is refused at registration.
    try {
        many->New<int32_t>(
            [](Tv8Context*, const QString&, V8Persistent, const int32_t&) { return new TThing; });
        // Without this line the test would pass silently if the second registration did not raise.
        ADD_FAILURE() << "a second constructor was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Exposed object can have only one constructor"));
    }
}

TEST_F(V8MembersTest, InheritsAndGetClass) {
    auto* things = PublishThings();
    // TOther is not derived from TThing in C++. The inheritance tested here is that of the script
    // classes, which Inherits sets up.
    auto* parts = fEngine->AddClass<TOther>(QStringLiteral("Part"));
    parts->New([](Tv8Context*, const QString&, V8Persistent) { return new TOther; })
        ->Function<QString>(QStringLiteral("kind"),
                            [](Tv8Context*, TOther*) { return QStringLiteral("part"); })
        ->Inherits(things);
    // The class record of the derived class points to that of its base; both stay with their
    // templates.
    EXPECT_EQ(Copy(parts->ClassData()->_base), things->ClassData());
    Start();
    // The lookup by name gives the very template that was published, and a null pointer for an
    // unknown name.
    EXPECT_EQ(fContext->GetClass<TThing>(QStringLiteral("Thing")), things);
    EXPECT_EQ(fContext->GetClass<TThing>(QStringLiteral("Missing")), nullptr);
    // kind comes from the class itself and label from the base's prototype. Only its presence is
    // tested here, not a call on such an object.
    EXPECT_EQ(Eval("const p = new Part(); (p instanceof Thing) + ' ' + p.kind() + ' ' + typeof p.label"),
              QStringLiteral("true part function"));
    // The text begins with class because the second argument is false; with true, as in the test
    // of the Bag class, it begins with declare class.
    EXPECT_TRUE(parts->GenerateTypeDeclaration(false, false)
                    .startsWith(QStringLiteral("class Part extends Thing {")));
}

// A construction answers with the object its host gives when that object has its script object
// already, or is of another published class; a derived class reads its base's accessors.
TEST_F(V8MembersTest, ConstructorsAnswerWithExistingOrDerivedObjectsAndAccessorsAreInherited) {
    auto* things = fEngine->AddClass<TThing>(QStringLiteral("Thing"));
    // The action returns the common base Tv8Object, so it can answer with an object of another
    // class than the one that is being constructed.
    things
        ->New<TVariant>(
            [](Tv8Context*, const QString&, V8Persistent, const TVariant& AFrom) -> Tv8Object* {
                // The argument already wraps a TThing, so that object is returned. As it has its
                // script object, the expression new Thing(a) gives a itself and not a second
                // wrapper.
                if (auto* existing = TTypeHelper::VariantAsObject<TThing>(AFrom)) return existing;
                // The script asks for a Thing, but the host object decides: it becomes an instance
                // of Piece, the class under which TPiece is published.
                if (V2Str(AFrom) == QStringLiteral("piece")) return new TPiece;
                return new TThing;
            })
        ->Property<QString>(
            QStringLiteral("label"), [](Tv8Context*, TThing* AThing) { return AThing->fLabel; },
            [](Tv8Context*, TThing* AThing, const QString& AValue) { AThing->fLabel = AValue; });
    // The inherited label actions take a TThing pointer, which holds here because TPiece derives
    // from TThing in C++ too.
    fEngine->AddClass<TPiece>(QStringLiteral("Piece"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TPiece; })
        ->Inherits(things)
        ->Property<int32_t>(QStringLiteral("size"), [](Tv8Context*, TPiece*) { return 7; }, nullptr);
    Start();
    EXPECT_EQ(Eval("const a = new Thing(); a.label = 'x'; (new Thing(a) === a) + ' ' + new Thing(a).label"),
              QStringLiteral("true x"));
    EXPECT_EQ(Eval("const p = new Thing('piece'); p.constructor.name + ' ' + (p instanceof Thing) + ' ' + p.size"),
              QStringLiteral("Piece true 7"));
    EXPECT_EQ(Eval("const q = new Piece(); q.label = 'inherited'; q.label + ' ' + Object.keys(q).includes('label')"),
              QStringLiteral("inherited true"));
    EXPECT_TRUE(fEngine->GetClass(QStringLiteral("Piece"))->GenerateTypeDeclaration(false, false).indexOf(QStringLiteral("label")) < 0)
        << "inherited accessors are not declared again";
}

// ---------------------------------------------------------------------------------------------
// Properties and constants

class V8PropertiesTest : public V8MembersTest {
protected:
    TClassTemplateT<TBag>* PublishBags() {
        // A property takes its get action, its set action and optionally its declaration; a null
        // set action makes it read-only. The value of name is kept in the same map that size
        // counts, so setting it raises size by one. The getters of __hidden and version give fixed
        // texts, so a write to them is visible only in the list of calls.
        auto* bags = fEngine->AddClass<TBag>(QStringLiteral("Bag"));
        bags->New([](Tv8Context*, const QString&, V8Persistent) { return new TBag; })
            ->Property<int32_t>(
                QStringLiteral("size"), [](Tv8Context*, TBag* bag) { return int32_t(bag->fNamed.size()); },
                nullptr, QStringLiteral("readonly size: number"))
            ->Property<QString>(
                QStringLiteral("__hidden"), [](Tv8Context*, TBag*) { return QStringLiteral("h"); },
                [](Tv8Context*, TBag*, const QString& v) { Calls() << QStringLiteral("hidden=") + v; })
            ->Property<QString>(
                QStringLiteral("name"),
                [](Tv8Context*, TBag* bag) { return V2Str(bag->fNamed.value(QStringLiteral("name"))); },
                [](Tv8Context*, TBag* bag, const QString& v) {
                    bag->fNamed[QStringLiteral("name")] = TVariant(v);
                })
            ->StaticProperty<QString>(
                QStringLiteral("version"), [](Tv8Context*) { return QStringLiteral("1.0"); },
                [](Tv8Context*, const QString& v) { Calls() << QStringLiteral("version=") + v; })
            ->Const(QStringLiteral("delimiter"), QStringLiteral("/"))
            ->TypeDefine(QStringLiteral("static readonly delimiter: string"));
        return bags;
    }
};

TEST_F(V8PropertiesTest, InstanceAndStaticProperties) {
    // Only what has a declaration text appears in the output below: size with its own and
    // delimiter through TypeDefine. name, version and __hidden have none and are left out.
    auto* bags = PublishBags();
    // The constant has no member template; its declaration comes from the type definition.
    EXPECT_EQ(bags->GenerateTypeDeclaration(false, true),
              QStringLiteral("declare class Bag {\r\n  readonly size: number;\r\n  static readonly "
                             "delimiter: string;\r\n}\r\n"));
    Start();
    // The size is 1 because the name that was just set is the one entry in the map.
    EXPECT_EQ(Eval("globalThis.b = new Bag(); b.name = 'n'; b.name + ' ' + b.size"), QStringLiteral("n 1"));
    // No set action: the assignment is ignored and the host hears of none.
    EXPECT_EQ(Eval<int32_t>("b.size = 7; b.size"), 1);
    // The set action ran, as the list of calls shows further down, but the getter answers h
    // whatever was written.
    EXPECT_EQ(Eval("b.__hidden = 'x'; b.__hidden"), QStringLiteral("h"));
    // Instance properties are enumerable and belong to the object itself, except for the name with
    // two underscores.
    EXPECT_EQ(Eval("Object.keys(b).join()"), QStringLiteral("size,name"));
    // The setter only notes the new value, so reading gives 1.0 again. Static properties are not
    // enumerable.
    EXPECT_EQ(Eval("Bag.version = '2'; Bag.version + ' ' + Object.keys(Bag).includes('version')"),
              QStringLiteral("1.0 false"));
    // The two writes with a set action that keeps notes, in their order. The write to size had no
    // action to call.
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("hidden=x"), QStringLiteral("version=2")}));
    EXPECT_EQ(Eval("Bag.delimiter + ' ' + typeof Bag.delimiter"), QStringLiteral("/ string"));
    // The object is refused and not turned into its text, so name keeps its value.
    EXPECT_EQ(Thrown("b.name = {}"),
              QStringLiteral("Error: Expected js type is String. Actual type is Object"));
    // The getter is taken off a real object and called on a plain one. It checks its receiver like
    // a method does.
    EXPECT_EQ(Thrown("Object.getOwnPropertyDescriptor(b, 'name').get.call({})"),
              QStringLiteral("TypeError: Illegal invocation"));
}

TEST_F(V8PropertiesTest, NamedHandlers) {
    auto* bags = PublishBags();
    int enumerations = 0;
    // For an unknown name the map gives an empty variant, which the script sees as undefined. The
    // third action lists the names for an enumeration.
    bags->NamedProperty<TVariant>(
        [](Tv8Context*, TBag* bag, const QString& name) { return bag->fNamed.value(name); },
        [](Tv8Context*, TBag* bag, const QString& name, const TVariant& value) { bag->fNamed[name] = value; },
        [&enumerations](Tv8Context*, TBag* bag) {
            ++enumerations;
            return QStringList(bag->fNamed.keyBegin(), bag->fNamed.keyEnd());
        });
    // Adding the handler is enough to change this, before the classes are exported.
    EXPECT_FALSE(bags->IsSealable());
    Start(true);
    // An empty list still reaches the bridge once, with a count of 0.
    EXPECT_EQ(Eval("globalThis.b = new Bag(); Object.keys(b).join()"), QStringLiteral("size,name"));
    // One Object.keys is one call of the enumerating action, even though the list was empty.
    EXPECT_EQ(enumerations, 1);
    EXPECT_EQ(Eval("String(b.unknown)"), QStringLiteral("undefined"));
    // 5 + 1 is added as numbers before the text is appended, so 6why shows that x came back as a
    // number; as text it would be 51why.
    EXPECT_EQ(Eval("b.x = 5; b.y = 'why'; b.x + 1 + b.y"), QStringLiteral("6why"));
    // The declared properties come first, then the names the host lists.
    EXPECT_EQ(Eval("Object.keys(b).join()"), QStringLiteral("size,name,x,y"));
    // Objects of a class with a handler are never sealed, even in developer mode.
    EXPECT_EQ(Eval("String(Object.isSealed(b))"), QStringLiteral("false"));
    // A host object made by the host gets an unsealed twin too.
    const TRef<TBag> made = fContext->New<TBag>();
    Eval<TRef<Tv8JsObject>>("globalThis")->Set<Tv8Object*>(QStringLiteral("m"), made.get());
    EXPECT_EQ(Eval("m.z = 1; String(Object.isSealed(m)) + ' ' + m.z"), QStringLiteral("false 1"));
    // The write through the script object arrived in the host object that the test itself holds.
    EXPECT_EQ(V2Int(made->fNamed.value(QStringLiteral("z"))), 1);
    Eval("globalThis.m = undefined;");
}

TEST_F(V8PropertiesTest, IndexedHandlers) {
    auto* bags = PublishBags();
    // The actions are get, set and length, and the last one, which would delete, is absent. The
    // length is a fixed 3, to match the three elements added below.
    bags->IndexedProperty<TThing*>(
        [](Tv8Context*, TBag* bag, int32_t index) {
            return index < bag->fItems.size() ? bag->fItems[index] : nullptr;
        },
        [](Tv8Context*, TBag* bag, int32_t index, TThing* const& value) {
            // Noted before the index is checked, so the list shows that the action was called, not
            // that an element was stored.
            Calls() << QStringLiteral("set %1").arg(index);
            if (index < bag->fItems.size()) bag->fItems[index] = value;
        },
        [](Tv8Context*, TBag*) { return 3; }, nullptr);
    EXPECT_FALSE(bags->IsSealable());
    // Published after the handler that returns its objects. The order does not matter as long as
    // both come before Start.
    PublishThings();
    Start();
    // Holds the references that keep the three objects alive, since the bag's list has plain
    // pointers.
    std::vector<TRef<TThing>> items;
    const TRef<TBag> bag = fContext->New<TBag>();
    for (int i = 0; i < 3; ++i) {
        items.push_back(fContext->New<TThing>());
        bag->fItems << items.back().get();
    }
    items[0]->fLabel = QStringLiteral("first");
    Eval<TRef<Tv8JsObject>>("globalThis")->Set<Tv8Object*>(QStringLiteral("b"), bag.get());
    // The filter keeps the index keys alone, because size and name are enumerable too.
    EXPECT_EQ(Eval("b.length + ' ' + Object.keys(b).filter((k) => /^[0-9]+$/.test(k)).join()"),
              QStringLiteral("3 0,1,2"));
    EXPECT_EQ(Eval("b[0].label()"), QStringLiteral("first"));
    // A value of a refused type: the mismatch text as an Error, and the set action is not called.
    EXPECT_EQ(Thrown("b[1] = 'text'"),
              QStringLiteral("Error: Expected js type is Object. Actual type is String"));
    // The conversion failed before the set action, so it noted nothing.
    EXPECT_TRUE(Calls().isEmpty());
    // Both elements are now the same host object, and that has one script object, so the
    // comparison by identity holds.
    EXPECT_EQ(Eval("b[1] = b[0]; String(b[1] === b[0])"), QStringLiteral("true"));
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("set 1")});
    // No delete action: the element stays, the deletion answers false.
    EXPECT_EQ(Eval("String(delete b[2]) + ' ' + (b[2] !== undefined)"), QStringLiteral("false true"));
    // Drops the script's reference to the bag and collects before the test lets go of the host
    // objects.
    Eval("globalThis.b = undefined; gc();");
    // Emptied while the elements are still alive, so that the bag is not left with pointers to
    // objects that are gone.
    bag->fItems.clear();
}

// Never returns, which is why the actions below need no return statement although they declare a
// result. They also have to spell that result out, since there is nothing to deduce it from.
[[noreturn]] void Refuse(const char* AWhat) {
    throw Tv8Exception(3, QLatin1String(AWhat) + QStringLiteral(" refused"));
}

// A refusal of the host (the script exception of kind 3 that refused calls raise) reaches the
// script as a plain Error with its text from every kind of member, not as the SyntaxError that kind
// numbers for exceptions the host throws itself; an asynchronous member rejects with such an Error.
TEST_F(V8PropertiesTest, RefusalsOfEveryKindOfMemberAreErrorsWithTheirText) {
    // Each action throws its own text, so an error that comes from the wrong member would be
    // noticed.
    fEngine->AddClass<TOther>(QStringLiteral("Refuser"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> TOther* { Refuse("constructor"); })
        ->Function<QString>(QStringLiteral("method"), [](Tv8Context*, TOther*) -> QString { Refuse("method"); })
        ->Function<QString>(
            QStringLiteral("later"), [](Tv8Context*, TOther*) -> QString { Refuse("later"); }, QString(), true)
        ->StaticFunction<QString>(QStringLiteral("shared"), [](Tv8Context*) -> QString { Refuse("static method"); })
        ->Property<QString>(
            QStringLiteral("value"), [](Tv8Context*, TOther*) -> QString { Refuse("getter"); },
            [](Tv8Context*, TOther*, const QString&) { Refuse("setter"); })
        ->StaticProperty<QString>(
            QStringLiteral("setting"), [](Tv8Context*) -> QString { Refuse("static getter"); },
            [](Tv8Context*, const QString&) { Refuse("static setter"); });
    // Its constructor works, so that a script can make one and reach the handlers. The length of 1
    // makes index 0 a valid element.
    fEngine->AddClass<TBag>(QStringLiteral("RefusingBag"))
        ->New([](Tv8Context*, const QString&, V8Persistent) { return new TBag; })
        ->NamedProperty<TVariant>(
            [](Tv8Context*, TBag*, const QString&) -> TVariant { Refuse("named getter"); },
            [](Tv8Context*, TBag*, const QString&, const TVariant&) { Refuse("named setter"); }, nullptr)
        ->IndexedProperty<TVariant>(
            [](Tv8Context*, TBag*, int32_t) -> TVariant { Refuse("indexed getter"); },
            [](Tv8Context*, TBag*, int32_t, const TVariant&) { Refuse("indexed setter"); },
            [](Tv8Context*, TBag*) { return 1; }, nullptr);
    fEngine->Function<QString>(QStringLiteral("refusingGlobal"), [](Tv8Context*) -> QString {
        Refuse("global function");
    });
    Start();
    // Made by the host, because the class's own constructor refuses and no script could create
    // one.
    const TRef<TOther> refuser = fContext->New<TOther>();
    Eval<TRef<Tv8JsObject>>("globalThis")->Set<Tv8Object*>(QStringLiteral("r"), refuser.get());
    // TVoid asks for no result, so the new object is not read as text, which is the default of
    // Eval.
    Eval<TVoid>("globalThis.b = new RefusingBag()");
    const struct {
        const char* Code;
        const char* Thrown;
    } cases[] = {
        {"new Refuser()", "Error: constructor refused"},
        {"r.method()", "Error: method refused"},
        {"Refuser.shared()", "Error: static method refused"},
        {"r.value", "Error: getter refused"},
        {"r.value = 'x'", "Error: setter refused"},
        {"Refuser.setting", "Error: static getter refused"},
        {"Refuser.setting = 'x'", "Error: static setter refused"},
        {"b.anything", "Error: named getter refused"},
        {"b.anything = 1", "Error: named setter refused"},
        {"b[0]", "Error: indexed getter refused"},
        {"b[0] = 1", "Error: indexed setter refused"},
        {"refusingGlobal()", "Error: global function refused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thrown(QLatin1String(c.Code)), QLatin1String(c.Thrown)) << c.Code;
    // The member is asynchronous, so the refusal cannot be caught around the call; the handler
    // stores it in settled. The final 0 is the value of the run instead of the promise.
    Eval<TVoid>("globalThis.settled = ''; r.later().then(() => settled = 'resolved',"
                " (e) => settled = e.constructor.name + ': ' + e.message); 0");
    // settled stays empty until the promise is settled from the main thread's queue, which this
    // loop runs.
    ASSERT_TRUE(PumpUntil([&] { return !Eval("settled").isEmpty(); }));
    EXPECT_EQ(Eval("settled"), QStringLiteral("Error: later refused"));
    Eval("globalThis.r = globalThis.b = undefined; gc();");
}

// ---------------------------------------------------------------------------------------------
// Global functions

class V8GlobalsTest : public V8MembersTest {};

TEST_F(V8GlobalsTest, TheScriptApiGlobals) {
    // Parameters reach scripts as host objects of their own class.
    fEngine->AddClass<TParameter>(QStringLiteral("Parameter"))
        ->New<QString, TVariant>(
            [](Tv8Context*, const QString&, V8Persistent, const QString& name, const TVariant& value) {
                // Handed over as a plain pointer: the script object that is made for it takes the
                // first reference.
                auto* parameter = new TParameter;
                parameter->SetName(name);
                parameter->SetValue(value);
                return parameter;
            });
    PublishThings();
    // The template argument is the type that executeSQL returns, here TThing, so a script can read
    // the SQL text back through label.
    TScriptGlobalFunctions<TThing*> globals;
    globals.sendMessage = [](Tv8Context*, const QString& a, const QString& b, const QString& c) {
        Calls() << QStringLiteral("sendMessage %1 %2 %3").arg(a, b, c);
    };
    // Two fixed arguments and a rest of parameters, which arrive as the host objects behind the
    // script's Parameter instances.
    globals.executeSQL = [](Tv8Context*, const TVariant& storage, const QString& sql,
                            const TOpenArray<TParameter*>& parameters) {
        QStringList names;
        for (TParameter* parameter : parameters)
            names << parameter->GetName() + QLatin1Char('=') + V2Str(parameter->GetValue());
        Calls() << QStringLiteral("executeSQL '%1' '%2' %3 [%4]")
                       .arg(V2Str(storage), sql)
                       .arg(parameters.Count())
                       .arg(names.join(QLatin1Char(',')));
        auto* result = new TThing;
        result->fLabel = sql;
        return result;
    };
    globals.restartServer = [](Tv8Context*) { Calls() << QStringLiteral("restartServer"); };
    globals.endSession = [](Tv8Context*, const int64_t& id) {
        Calls() << QStringLiteral("endSession %1").arg(id);
    };
    globals.runAppOnServer = [](Tv8Context*, const QString& app, const QString&, const QString&,
                                const bool& wait) -> QString {
        // A missing first argument reads as empty, so a call without arguments ends up here and
        // not at a count check.
        if (app.isEmpty()) throw Exception(QStringLiteral("No application given"));
        return app + (wait ? QStringLiteral(" waited") : QStringLiteral(" started"));
    };
    // executeSQLProcedure and schedulerCheck come without actions.
    globals.Register(fEngine.get());
    // Five functions with actions and the two without: registration keeps a record of those too,
    // although scripts will not see them.
    ASSERT_EQ(fEngine->Functions().size(), 7u);
    EXPECT_EQ(fEngine->Functions()[1]->_name, QStringLiteral("executeSQL"));
    // The rest of parameters makes the count -1, just as for members.
    EXPECT_EQ(Copy(fEngine->Functions()[1]->_func_data._args_count), -1);
    Start();

    EXPECT_EQ(Thrown("restartServer(1)"),
              QStringLiteral("Error: Argument count does not match function definition"));
    // restartServer takes no arguments, so the call with one was refused before its action.
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_EQ(Eval("String(restartServer())"), QStringLiteral("undefined"));
    // A missing id reads as 0. The third argument of sendMessage reads as empty, which leaves the
    // space at the end of its entry.
    Eval("endSession(); endSession(42); sendMessage('to', 'subject')");
    // The third Parameter has no value, so its entry is c= with nothing after it, and the count is
    // 3.
    EXPECT_EQ(Eval("executeSQL('main', 'select 1', new Parameter('a', 1), new Parameter('b', 'x'), new "
                   "Parameter('c')).label()"),
              QStringLiteral("select 1"));
    // Unlike the member three, which refuses two of its three fixed arguments, this global accepts
    // one of its two and reads the SQL as empty. The closing empty string gives the run a text as
    // result instead of a host object.
    Eval("executeSQL('main', 'select 2'); executeSQL('main'); executeSQL(); ''");
    EXPECT_EQ(
        Calls(),
        (QStringList{QStringLiteral("restartServer"), QStringLiteral("endSession 0"),
                     QStringLiteral("endSession 42"), QStringLiteral("sendMessage to subject "),
                     QStringLiteral("executeSQL 'main' 'select 1' 3 [a=1,b=x,c=]"),
                     QStringLiteral("executeSQL 'main' 'select 2' 0 []"),
                     QStringLiteral("executeSQL 'main' '' 0 []"), QStringLiteral("executeSQL '' '' 0 []")}));
    // A rest element of another class is refused at the conversion.
    EXPECT_EQ(Thrown("executeSQL('main', 'q', new Thing('t'))"),
              QStringLiteral("Error: Expected js type is TParameter. Actual type is TThing"));
    // The last argument selects waited; left out, it would read as false and give started.
    EXPECT_EQ(Eval("runAppOnServer('app', '', '', true)"), QStringLiteral("app waited"));
    EXPECT_EQ(Thrown("runAppOnServer()"), QStringLiteral("Error: No application given"));
    // A global without an action is not installed, so the name is not found on globalThis. A
    // static method without one, such as absent, is installed.
    EXPECT_EQ(Eval("typeof executeSQLProcedure + ' ' + typeof schedulerCheck + ' ' + ('schedulerCheck' in "
                   "globalThis)"),
              QStringLiteral("undefined undefined false"));
}

} // namespace

#include "v8MembersTests.moc"

// InitGoogleTest takes its own options out of the arguments before the application object sees
// them. No event loop is run, so queued calls wait until a test pumps them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
