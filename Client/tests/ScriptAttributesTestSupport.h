// What the attribute family's script tests share: the session's script side as a session starts
// it (the engine, the registration pass of every class, a context with the real bootstrap), in or
// out of developer mode, with the session's font list, and a recording change listener.
#pragma once

#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/script/Script.Attributes.h"
#include "Client/v8/v8.Properties.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Utils.h"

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

// The script side of a session whose font list the tests set; the parameter is developer mode.
class ScriptAttributesTest : public ScriptEngineTests::ScriptEngineFixture, public ::testing::WithParamInterface<bool> {
protected:
    const QStringList fFonts{QStringLiteral("Arial"), QStringLiteral("@MS Gothic"), QStringLiteral("Courier")};
    void SetUp() override {
        DeveloperMode = GetParam();
        ScriptEngineFixture::SetUp();
        Session->fAvailableFonts = &fFonts;
        StartContext();
        // The image kinds of the UI base library, which the desktop brings.
        Eval<TVoid>("globalThis.ImageKind = class ImageKind extends Number { static Binary = 0; static Base64 = 1; "
                    "static File = 2; static Url = 3; static Icon = 4; };");
    }

    using ScriptEngineFixture::Eval;
    TVariant Eval(const QString& ACode) { return Eval<TVariant>(ACode); }
    TVariant Eval(const char* ACode) { return Eval<TVariant>(QString::fromUtf8(ACode)); }
    QString Text(const char* ACode) { return V2Str(Eval(ACode)); }
    bool True(const char* ACode) { return Eval(ACode).AsBoolean(); }
    // The message a script statement throws, "none" when it throws nothing.
    QString Thrown(const char* ACode) {
        return V2Str(Eval(QStringLiteral("(() => { try { ") + QString::fromUtf8(ACode) +
                          QStringLiteral("; return 'none'; } catch (e) { return e.message; } })()")));
    }
    template <class T> T* Host(const char* ACode) { return dynamic_cast<T*>(UIScript::ObjectOf(Eval(ACode))); }
};

} // namespace ScriptAttributesTests
