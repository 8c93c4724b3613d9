// Generators with the real script engine: a save evaluates the generator script in the session's
// context, which then holds one class per generator under the bootstrap's generators object; a script
// object of a generator is held strong while the record keeps it, answers nextValue, and is let go
// by the next save.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace of QString itself. These macros open that namespace when Qt is built with one and
// expand to nothing otherwise. A failed comparison then prints the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Answers the three generator requests with fixed data, so whatever varies in the tests comes from
// the script side.
class TGeneratorsSession : public ClientModelTests::TRecordingSession {
public:
    // The row order matters: the test expects the script's keys as "ORDERS,INVOICES", and
    // JavaScript lists such string keys in the order they were added.
    TRef<IData> GeneratorsRead() override {
        return TRef<IData>(
            ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("STARTWITH"),
                                    QStringLiteral("INCREMENTBY")},
                                   {TVariantArray{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                  QStringLiteral("ORDERS"), 1, 1},
                                    TVariantArray{QStringLiteral("fedcba9876543210fedcba9876543210"),
                                                  QStringLiteral("INVOICES"), 1, 1}})
                .get());
    }
    // A plain number for any generator, so it cannot be confused with the script's own answers,
    // which look like "ORDERS:1".
    TVariant GeneratorNextValue(const QString&) override { return TVariant(int32_t(7)); }
    // Accepts the edit silently, so a save is never refused by the server side.
    void GeneratorEdit(const QString&, const QString&, const QString&, int32_t, int32_t, bool) override {}
};

// Ties a session, a script engine and one context together. The server and the session are handed
// on as raw pointers, so the members are declared in the order in which they depend on each other
// and TearDown takes them apart the other way round.
class GeneratorsV8Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        fSession = std::make_unique<TSession>(fServer.get());
        fSession->fCacheRootDir = fRootDir.path() + QStringLiteral("/Cache/");
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, fSession.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fEngine->ExportClasses();
        // The context is made after the product is published and the classes are exported. The
        // fixture keeps only a plain pointer to it, which is valid until TearDown releases the
        // engine's contexts.
        fContext = fEngine->NewContext(false, {});
        // A save evaluates its script in the context stored here, so this must be the same one
        // that Eval() looks into.
        fSession->_js_context = fContext;
        // What the script API publishes: the generators object and the base of generator classes.
        fContext->Eval<TVoid>(
            QStringLiteral("base.js"),
            QStringLiteral("globalThis.generators = {};"
                           "globalThis.Generator = class Generator {"
                           "  constructor() { this.drawn = 0; }"
                           "  nextValue() { return this.constructor.name + ':' + (++this.drawn); } };"));
    }
    void TearDown() override {
        // The session lets go of its records and its context pointer while the engine still
        // exists. Then the contexts are released, and the engine goes before the session it was
        // built with.
        fSession->Clear();
        fSession->_js_context = nullptr;
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
        fSession.reset();
    }
    QString Eval(const QString& ACode) { return fContext->Eval<QString>(QStringLiteral("test.js"), ACode); }

    QTemporaryDir fRootDir;
    TRef<TGeneratorsSession> fServer{new TGeneratorsSession()};
    std::unique_ptr<TSession> fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

TEST_F(GeneratorsV8Test, ASaveEvaluatesTheGeneratorScriptAndTheScriptObjectDrawsValues) {
    TSystemGenerator* orders = fSession->GetSystemGenerators()->GeneratorByName(QStringLiteral("ORDERS"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(Eval(QStringLiteral("Object.keys(generators).join(',')")), QString());
    // Saved without an Edit() before it: the script is evaluated all the same, and saving one
    // record publishes the classes of both.
    orders->Save();
    EXPECT_EQ(Eval(QStringLiteral("Object.keys(generators).join(',')")), QStringLiteral("ORDERS,INVOICES"));
    EXPECT_EQ(Eval(QStringLiteral("String(new generators.ORDERS() instanceof Generator)")),
              QStringLiteral("true"));

    const TVariant made =
        fSession->JSEval(QStringLiteral("make.js"), QStringLiteral("new generators.ORDERS()"));
    ASSERT_TRUE(made.IsInterface());
    // The variant carries only an interface, so two casts lead from it to the engine's object
    // wrapper. The assertion below stops the test if either does not fit.
    auto* object = dynamic_cast<Tv8Object*>(dynamic_cast<IBaseInterface*>(made.RawInterface())->_obj());
    ASSERT_NE(object, nullptr);
    orders->SetJsObject(object);
    EXPECT_TRUE(object->IsStrong()) << "the record keeps its script object alive";
    // The counter lives in the script instance: drawn goes from 0 to 1 and then to 2, and the
    // prefix is the class name, hence "ORDERS:1" and "ORDERS:2".
    EXPECT_EQ(V2Str(ScriptBinding()->Call(object, QStringLiteral("nextValue"), {}, {}, {})),
              QStringLiteral("ORDERS:1"));
    EXPECT_EQ(V2Str(ScriptBinding()->Call(object, QStringLiteral("nextValue"), {}, {}, {})),
              QStringLiteral("ORDERS:2"));
    // The two draws above leave this untouched, since the record asks the server and not its
    // script object.
    EXPECT_EQ(V2Int(orders->NextValue()), 7) << "the record's own next value is the server's";

    orders->Save();
    EXPECT_EQ(orders->GetJsObject(), nullptr);
    EXPECT_FALSE(object->IsStrong()) << "a save lets the script object go";
}

TEST_F(GeneratorsV8Test, AFailingScriptDoesNotStopTheSave) {
    // Only the base class is removed. The generators object stays, so the last check can still
    // list its keys and show that no class arrived.
    fContext->Eval<TVoid>(QStringLiteral("drop.js"), QStringLiteral("delete globalThis.Generator;"));
    TSystemGenerator* orders = fSession->GetSystemGenerators()->GeneratorByName(QStringLiteral("ORDERS"));
    orders->Edit();
    orders->SetCode(QStringLiteral("C"));
    // The script error must stay inside Save(): the record ends up unmodified, as after any
    // successful save.
    EXPECT_NO_THROW(orders->Save());
    EXPECT_EQ(orders->Status(), usUnmodified);
    EXPECT_EQ(Eval(QStringLiteral("Object.keys(generators).join(',')")), QString());
}

} // namespace
