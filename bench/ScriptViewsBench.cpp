// 10,000 click events and 10,000 key-down events fired into a script handler of a View the way the
// view host fires them (the view's dispatch: its event object, the handler call with the view as
// this, the handled flag read back), beside the host calling the same handler function directly with
// the view as this, in one context of the session's script engine.
#include "Client/script/Script.Session.h"
#include "Client/script/Script.UI.Views.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEventsJS.h"

#include "bench/BenchShortRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

const int kEvents = BenchSize(10000, 100);

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    // The session's folders (the context changes into its system folder) in a folder of the bench's own.
    QTemporaryDir home;
    TRef<ClientModelTests::TRecordingSession> server{new ClientModelTests::TRecordingSession()};
    std::unique_ptr<TSession> session = std::make_unique<TSession>(server.get());
    std::unique_ptr<Tv8Engine> engine;
    Tv8Context* context = nullptr;
    TUIView* view = nullptr;
    TVariant viewValue, handler;

    TFixture() {
        const QString root = QDir(home.path()).canonicalPath();
        session->fSystemRootDir = root + QStringLiteral("/System/");
        session->fAppsRootDir = root + QStringLiteral("/System/Apps/");
        session->fCacheRootDir = root + QStringLiteral("/Cache/");
        session->fClassRootDir = root + QStringLiteral("/Classes/");
        for (const QString& folder : {session->fAppsRootDir, session->fCacheRootDir, session->fClassRootDir})
            QDir().mkpath(folder);
        engine = std::make_unique<Tv8Engine>(nullptr, nullptr, session.get());
        TScriptExport exporter(*engine, false);
        ExportSessionClasses(exporter);
        ExportViewClasses(exporter);
        engine->ExportClasses();
        context = engine->NewContext(false, {});
        session->_js_context = context;
        viewValue = context->Eval<TVariant>(
            QStringLiteral("bench.js"),
            QStringLiteral("globalThis.count = 0; globalThis.h = function(e) { count++; };"
                           "globalThis.v = new View('', 'panel', undefined); v.click(h); v.keyDown(h); v"));
        view = dynamic_cast<TUIView*>(UIScript::ObjectOf(viewValue));
        handler = context->Eval<TVariant>(QStringLiteral("bench.js"), QStringLiteral("h"));
    }
    ~TFixture() {
        handler = TVariant();
        viewValue = TVariant();
        context->Eval<TVoid>(QStringLiteral("bench.js"), QStringLiteral("v.click(); v.keyDown(); delete globalThis.v; 0"));
        session->_js_context = nullptr;
        for (const auto& c : engine->Contexts())
            c->ReleaseContext();
        engine->Destroy();
        engine.reset();
        session.reset();
    }
    int32_t Count() { return context->Eval<int32_t>(QStringLiteral("bench.js"), QStringLiteral("count")); }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_ViewHostClickIntoScriptHandler(benchmark::State& state) {
    TFixture& f = Fixture();
    const TMouseEventArg arg = TMouseEventArg::Create(f.view, 3, 4, true, false, false, false, false, false);
    for (auto _ : state) {
        const int32_t before = f.Count();
        for (int i = 0; i < kEvents; ++i)
            f.view->Click(arg, {}, {});
        if (f.Count() != before + kEvents) state.SkipWithError("not every event reached the handler");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// A key without a handler up the chain: the view's handler leaves it unhandled, and the view has
// no parent.
void BM_ViewHostKeyDownIntoScriptHandler(benchmark::State& state) {
    TFixture& f = Fixture();
    const TKeyEventArg arg = TKeyEventArg::Create(f.view, 13, QStringLiteral("Enter"), false, false, false);
    for (auto _ : state) {
        const int32_t before = f.Count();
        for (int i = 0; i < kEvents; ++i)
            f.view->KeyDown(arg, {}, {});
        if (f.Count() != before + kEvents) state.SkipWithError("not every event reached the handler");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_HostCallsTheHandlerDirectly(benchmark::State& state) {
    TFixture& f = Fixture();
    Tv8Object* handler = UIScript::ObjectOf(f.handler);
    for (auto _ : state) {
        const int32_t before = f.Count();
        for (int i = 0; i < kEvents; ++i)
            UIScript::CallFunction(handler, f.view, {});
        if (f.Count() != before + kEvents) state.SkipWithError("not every call reached the handler");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

} // namespace

BENCHMARK(BM_ViewHostClickIntoScriptHandler)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewHostKeyDownIntoScriptHandler)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HostCallsTheHandlerDirectly)->Unit(benchmark::kMillisecond)->Iterations(1);
