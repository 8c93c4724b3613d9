// A class's search mask with the real script engine: the generated text is a function of the query
// that imports the class's module, and the search's promise comes back to the success callback as
// the data record it resolves to; a failing search reaches the error callback. The
// module of the class is a file that the test's resolver hands for "class:" and its script name.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Common/tests/TestDataClasses.h"
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

namespace {

using ClientModelTests::TRecordingSession;

class DataClassV8Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        ASSERT_TRUE(fModules.isValid());
        fSession = std::make_unique<TSession>(fServer.get());
        fSession->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
        fSession->fClassRootDir = fRootDir.path() + QStringLiteral("/Classes/");
        fEngine = std::make_unique<Tv8Engine>(nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {},
                                              fSession.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fEngine->AddClass<TDataRecord>(QStringLiteral("DataRecord"))->New(TClassNewCallback<TDataRecord>{});
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        fSession->_js_context = fContext;

        TDataClass* meta = fSession->GetChickenEggDataClass();
        fOrders = TRef<TDataClass>(new TDataClass(fSession.get(), meta, nullptr));
        fOrders->SetValueQuietly(meta->fidx_ID, QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0"));
        fOrders->SetValueQuietly(meta->fidx_Name, QStringLiteral("ORDERS"));
        fOrders->SetValueQuietly(meta->fidx_JSName, QStringLiteral("orders"));
        fOrders->SetValueQuietly(meta->fidx_Label, QStringLiteral("Orders"));
        fOrders->SetValueQuietly(meta->fidx_Flags, TVariant(0));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(QStringLiteral(
            "<object version=\"4.0\" className=\"TClassDefinition\"><name>ORDERS</name><jsName>orders</jsName>"
            "<fields><field0><name>NAME</name><type>VarString</type><size>64</size></field0></fields></object>"));
        fOrders->SetBootstrapDefinition(std::move(definition));
        fOrders->SetStatus(usUnmodified);
    }
    void TearDown() override {
        fOrders = nullptr;
        fSession->_js_context = nullptr;
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
        fSession.reset();
    }
    // "class:orders" resolves to a module file that exports the class's script object.
    void ModuleOfOrders(const QString& AText) {
        const QString path = fModules.path() + QStringLiteral("/orders.mjs");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText.toUtf8());
        file.close();
        fContext->Eval<TVoid>(
            QStringLiteral("resolver.js"),
            QStringLiteral("const loader = require('internal/process/esm_loader').esmLoader;"
                           "const before = loader.resolve;"
                           "loader.resolve = (s, p, a) => s === 'class:orders'"
                           "  ? { url: '%1', format: 'module', shortCircuit: true } : before(s, p, a);")
                .arg(QUrl::fromLocalFile(path).toString()));
    }
    // Runs the engine's message loop until the flag is set or a while has passed.
    void WaitFor(const bool& ADone) {
        for (int i = 0; i < 200 && !ADone; ++i)
            fContext->ProcessMessages(true);
    }

    QTemporaryDir fRootDir;
    QTemporaryDir fModules;
    TRef<TRecordingSession> fServer{new TRecordingSession()};
    std::unique_ptr<TSession> fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    TRef<TDataClass> fOrders;
};

TEST_F(DataClassV8Test, TheSearchMaskResolvesToTheRecordTheModulesSearchGives) {
    ModuleOfOrders(QStringLiteral("export const orders = { search: async (qry) => qry.found };"));
    TRef<TDataRecords> set(new TDataRecords(fSession.get(), fOrders.get()));
    TDataRecord* found = static_cast<TDataRecord*>(set->Add());
    found->SetValueByName(QStringLiteral("NAME"), QStringLiteral("picked"));
    const TRef<Tv8JsObject> query = Tv8JsObject::New(fContext);
    query->Set(QStringLiteral("found"), TVariant(static_cast<IUnknown*>(static_cast<Tv8Object*>(found))));

    bool done = false;
    TDataRecord* received = nullptr;
    QString failure;
    fOrders->ShowSearchMask(
        TVariant(static_cast<IUnknown*>(static_cast<Tv8Object*>(query.get()))),
        [&](TDataRecord* ARecord) {
            received = ARecord;
            done = true;
        },
        [&](TErrorData* AError) {
            failure = QString::fromUtf16(AError->_error);
            AError->_handled = true;
            done = true;
        });
    WaitFor(done);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(received, found);
}

TEST_F(DataClassV8Test, AFailingSearchReachesTheErrorCallback) {
    ModuleOfOrders(QStringLiteral("export const orders = { search: async () => { throw new Error('no search'); } };"));
    bool done = false;
    QString failure;
    fOrders->ShowSearchMask(
        TVariant::Null(), [&](TDataRecord*) { done = true; },
        [&](TErrorData* AError) {
            failure = QString::fromUtf16(AError->_error);
            AError->_handled = true;
            done = true;
        });
    WaitFor(done);
    EXPECT_TRUE(failure.contains(QStringLiteral("no search"))) << failure.toStdString();
}

} // namespace
