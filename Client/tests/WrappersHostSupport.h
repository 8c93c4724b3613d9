// What the host-service wrapper tests share: a client session over the recording fake, an engine
// with the wrappers published, one context, a temporary folder, and the text a script statement
// throws.
#pragma once

#include "ClientRecordingSession.h"
#include "HostEnvironmentSupport.h"
#include "v8TestSupport.h"

#include "Script.Files.h"
#include "Script.OS.h"
#include "Script.TimerLibrary.h"

#include "v8.wrappers.part1.File.h"
#include "v8.wrappers.part1.Library.h"
#include "v8.wrappers.part1.Path.h"
#include "v8.wrappers.part1.Timer.h"
#include "v8.wrappers.part1.Zip.h"

#include "Client.Session.h"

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

class WrappersTest : public ::testing::Test {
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

    template <class T = QString>
    T Eval(const QString& code, const QString& name = QStringLiteral("test.js")) {
        return fContext->Eval<T>(name, code);
    }
    // The code run as the script file main.js of the test folder, so that relative paths have a base.
    template <class T = QString> T EvalInFolder(const QString& code) {
        return Eval<T>(code, Path(QStringLiteral("main.js")));
    }
    // The text a script statement throws ("nothing thrown" when it does not).
    QString Thrown(const QString& code, const QString& name = QStringLiteral("test.js")) {
        return Eval(QStringLiteral("try { %1; 'nothing thrown' } catch (e) { String(e && e.message !== "
                                   "undefined ? e.message : e) }")
                        .arg(code),
                    name);
    }
    // The settled outcome of a promise-valued expression: "ok:<value>" or "failed:<message>".
    QString Settled(const QString& expression) {
        Eval(QStringLiteral("globalThis.__settled = undefined; Promise.resolve(%1).then("
                            "v => { globalThis.__settled = 'ok:' + String(v); }, "
                            "e => { globalThis.__settled = 'failed:' + (e && e.message !== undefined ? "
                            "e.message : e); }); 'ok'")
                 .arg(expression));
        PumpUntil([this] {
            fContext->ProcessMessages(false);
            return Eval(QStringLiteral("String(globalThis.__settled)")) != QStringLiteral("undefined");
        });
        return Eval(QStringLiteral("String(globalThis.__settled)"));
    }
    QString Path(const QString& name) const { return QDir(fDir.path()).filePath(name); }
    // A script literal of the path under the test folder.
    QString Quoted(const QString& name) const { return QuotedJsString(Path(name)); }

    QTemporaryDir fRootDir;
    QTemporaryDir fDir;
    TRef<ClientModelTests::TRecordingSession> server{new ClientModelTests::TRecordingSession()};
    std::unique_ptr<TSession> session;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    QStringList Errors;
};

} // namespace WrappersTests
