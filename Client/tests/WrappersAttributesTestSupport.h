// What the attribute tests share: an engine with the attribute family registered, a context with
// the base types, a recording change listener, and a field object double that stands for the
// data-class field wrapper.
#pragma once

#include "Client/v8/v8.Globals.h"
#include "Client/script/Script.DataClasses.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/script/Script.Attributes.h"

#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.JS.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace AttributesTests {

// A field object as scripts get it from a data class: its name and its definition.
class TTestField : public Tv8Object, public IAttributeField {
    Q_GADGET
    QV_OBJECT(TTestField)
public:
    TTestField() : fFields(QStringLiteral("test"), false) {}
    QString AttributeFieldName() override { return fName; }
    TClassField* AttributeFieldDefinition() override { return fDefinition; }

    QString fName;
    TClassFields fFields;
    TClassField* fDefinition = nullptr;
};

// The codes an attribute reported, in order.
struct TRecorder {
    std::vector<int32_t> Codes;
    std::vector<IAttribute*> Others;
    void Listen(IAttribute* AAttribute) {
        AAttribute->OnChange(this, [this](IAttribute*, int32_t ACode, IAttribute* AOther) {
            Codes.push_back(ACode);
            Others.push_back(AOther);
        });
    }
    void Clear() {
        Codes.clear();
        Others.clear();
    }
};

class AttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        session = std::make_unique<TSession>(server.get());
        fEngine = std::make_unique<Tv8Engine>(
            nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, session.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        TScriptExport family(*fEngine, false);
        ExportAttributeValueClasses(family);
        ExportAttributeClass(family);
        ExportLayoutAttributeClasses(family);
        ExportMarginFontClasses(family);
        fEngine->AddClass<TTestField>(QStringLiteral("TestField"))
            ->New<QString, QString, QString, int32_t>([](Tv8Context*, const QString&, V8Persistent, const QString& AName,
                                                         const QString& ALabel, const QString& AWidth, const int32_t& AType) {
                auto* field = new TTestField();
                field->fName = AName;
                if (AType >= 0) {
                    field->fDefinition =
                        field->fFields.Add(AName, AName, ALabel, TDataClassField::Data,
                                           TDataClassField::DataType(AType), TVariant(), 20, 0, false, false);
                    field->fDefinition->SetDisplayWidth(AWidth);
                    field->fDefinition->SetDefaultValue(QStringLiteral("x"));
                }
                return field;
            });
        // The data-class field wrapper over a definition of the fixture's own.
        TScriptExport classes(*fEngine, false);
        ExportDataClassClasses(classes);
        fEngine->Function<TClassFieldJS*, QString, QString>(
            QStringLiteral("fieldWrapper"), [this](Tv8Context* C, const QString& AName, const QString& AWidth) {
                TClassField* definition = fFieldDefinitions.Add(AName, AName, AName, TDataClassField::Data,
                                                                dtVarString, TVariant(), 40, 0, false, false);
                definition->SetDisplayWidth(AWidth);
                auto* field = ForScript(new TClassFieldJS(definition, fFieldDefinitions.Count() - 1), C);
                field->SetName(AName);
                return field;
            });
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        session->_js_context = fContext;
        QString script, defines;
        JSGenerate_BaseTypes(script, defines, false);
        Eval(script + QStringLiteral("\n'ok'"));
        // The UI library's image kinds, which layout code names.
        Eval("globalThis.ImageKind = class ImageKind extends Number { static Binary = 0; static Base64 = 1; "
             "static File = 2; static Url = 3; static Icon = 4; }; 'ok'");
    }
    void TearDown() override {
        if (fEngine) {
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        session.reset();
    }
    TVariant Eval(const QString& ACode) { return session->JSEval(QStringLiteral("test.js"), ACode); }
    TVariant Eval(const char* ACode) { return Eval(QString::fromUtf8(ACode)); }
    // The message of what the code raises, empty when it raises nothing.
    template <class F> static QString Raised(F&& AAction) {
        try {
            AAction();
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    // The attribute a script value converts into (none when it does not).
    TRef<TUIAttribute> Convert(const char* ACode) {
        TRef<TUIAttribute> attribute;
        TUIAttribute::IsAttributeObject<TUIAttribute>(session.get(), Eval(ACode), attribute);
        return attribute;
    }
    TRef<TUIAttributes> ConvertList(const QString& ACode) {
        TRef<TUIAttributes> list;
        TUIAttributes::IsAttributesObject(session.get(), Eval(ACode), list);
        return list;
    }
    // A new attribute in the session's context.
    template <class T = TUIAttribute, class... A> TRef<T> New(A&&... AArguments) {
        TRef<T> attribute = MakeRef<T>(std::forward<A>(AArguments)...);
        attribute->_js_context = fContext;
        return attribute;
    }

    QTemporaryDir fRootDir;
    TRef<ClientModelTests::TRecordingSession> server{new ClientModelTests::TRecordingSession()};
    std::unique_ptr<TSession> session;
    TProductDouble fProduct;
    // What the field wrappers of fieldWrapper stand for; they outlive the engine.
    TClassFields fFieldDefinitions{QStringLiteral("test"), false};
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

} // namespace AttributesTests
