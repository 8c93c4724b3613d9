// What the attribute family's script tests share: an engine with the family's registration (in
// or out of developer mode), a context with the base types, the image kinds and a colour list of
// the test's own, the session's font list, and a recording change listener.
#pragma once

#include "Script.Attributes.h"
#include "v8.Properties.h"
#include "v8TestSupport.h"

#include "ClientRecordingSession.h"
#include "ClientTestText.h"

#include "Client.Attributes.h"
#include "Client.Session.h"

#include "Common.JS.h"
#include "Common.Utils.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace ScriptAttributesTests {

// The codes an attribute reported, in order.
struct TRecorder {
    std::vector<int32_t> Codes;
    void Listen(IAttribute* AAttribute) {
        AAttribute->OnChange(this, [this](IAttribute*, int32_t ACode, IAttribute*) { Codes.push_back(ACode); });
    }
};

// The family registered in the pass's order of its classes, the declarations collected.
class TFamily {
public:
    void Start(TSession& ASession, bool ADeveloperMode, const QString& ARoot) {
        fEngine = std::make_unique<Tv8Engine>(
            nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, &ASession);
        fProduct.Publish(*fEngine, ARoot);
        TScriptExport family(*fEngine, ADeveloperMode);
        family.Declare(AttributeDeclarationsPrelude());
        ExportAttributeValueClasses(family);
        ExportAttributeClass(family);
        ExportLayoutAttributeClasses(family);
        ExportMarginFontClasses(family);
        fDeclarations = family.Declarations();
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(ADeveloperMode, {});
        ASession._js_context = fContext;
    }
    void Stop() {
        if (!fEngine) return;
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
    }

    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    TProductDouble fProduct;
    QString fDeclarations;
};

class ScriptAttributesTest : public ::testing::TestWithParam<bool> {
protected:
    const QStringList fFonts{QStringLiteral("Arial"), QStringLiteral("@MS Gothic"), QStringLiteral("Courier")};
    void SetUp() override { Start(GetParam()); }
    void Start(bool ADeveloperMode) {
        ASSERT_TRUE(fRootDir.isValid());
        session = std::make_unique<TSession>(server.get());
        session->fAvailableFonts = &fFonts;
        fFamily.Start(*session, ADeveloperMode, QDir(fRootDir.path()).canonicalPath());
        QString script, defines;
        JSGenerate_BaseTypes(script, defines, false);
        Eval(script + QStringLiteral("\n'ok'"));
        Eval("globalThis.ImageKind = class ImageKind extends Number { static Binary = 0; static Base64 = 1; "
             "static File = 2; static Url = 3; static Icon = 4; }; 'ok'");
    }
    void TearDown() override {
        fFamily.Stop();
        session.reset();
    }
    bool DeveloperMode() const { return GetParam(); }
    TVariant Eval(const QString& ACode) { return session->JSEval(QStringLiteral("test.js"), ACode); }
    TVariant Eval(const char* ACode) { return Eval(QString::fromUtf8(ACode)); }
    QString Text(const char* ACode) { return V2Str(Eval(ACode)); }
    bool True(const char* ACode) { return Eval(ACode).AsBoolean(); }
    // The message a script statement throws, "none" when it throws nothing.
    QString Thrown(const char* ACode) {
        return Text((QStringLiteral("(() => { try { ") + QString::fromUtf8(ACode) +
                     QStringLiteral("; return 'none'; } catch (e) { return e.message; } })()"))
                        .toUtf8()
                        .constData());
    }
    template <class T> T* Host(const char* ACode) { return dynamic_cast<T*>(UIScript::ObjectOf(Eval(ACode))); }

    QTemporaryDir fRootDir;
    TRef<ClientModelTests::TRecordingSession> server{new ClientModelTests::TRecordingSession()};
    std::unique_ptr<TSession> session;
    TFamily fFamily;
};

} // namespace ScriptAttributesTests
