// What the host-service wrapper tests share: a client session over the recording fake, an engine
// with the wrappers published, one context, a temporary folder, and the text a script statement
// throws.
#pragma once

#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/HostEnvironmentSupport.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/script/Script.Files.h"
#include "Client/script/Script.OS.h"
#include "Client/script/Script.TimerLibrary.h"

#include "Client/wrappers/v8.wrappers.part1.File.h"
#include "Client/wrappers/v8.wrappers.part1.Library.h"
#include "Client/wrappers/v8.wrappers.part1.Path.h"
#include "Client/wrappers/v8.wrappers.part1.Timer.h"
#include "Client/wrappers/v8.wrappers.part1.Zip.h"

#include "Client/model/Client.Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace WrappersTests {

class WrappersTest : public ::testing::Test, public TScriptTestFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid() && fDir.isValid());
        session = std::make_unique<TSession>(server.get());
        fEngine = std::make_unique<Tv8Engine>(
            nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, session.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        TScriptExport publish(*fEngine, false);
        ExportOSClasses(publish);
        ExportFileClasses(publish);
        ExportTimerLibraryClasses(publish);
        Publish(*fEngine);
    }
    void Start(bool developer_mode = false) {
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(developer_mode, [this](TErrorData* error) {
            Errors << (error && error->_error ? QString::fromUtf16(error->_error) : QString());
        });
        session->_js_context = fContext;
        // Texts to bytes and back, for the byte arrays the wrappers take and give.
        Eval("globalThis.bytes = s => new TextEncoder().encode(s); "
             "globalThis.text = b => new TextDecoder().decode(b); 'ok'");
    }
    void TearDown() override {
        if (fEngine) {
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            TLibraryJS::UnloadAll();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        session.reset();
    }
    // Further classes of a test, published before the context starts.
    virtual void Publish(Tv8Engine&) {}

    QTemporaryDir fRootDir;
    TRef<ClientModelTests::TRecordingSession> server{new ClientModelTests::TRecordingSession()};
    std::unique_ptr<TSession> session;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    QStringList Errors;
};

} // namespace WrappersTests
