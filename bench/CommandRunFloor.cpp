// The one-shot run's floor: a bare libnode 18 start as an embedder makes it (the process, the
// engine's platform, one environment), running a trivial ES module (written beside the result
// file) that writes its result {"n":0} into the file named by the first argument, then the
// tear-down. No login, no bridge.
#include <node.h>
#include <uv.h>

#include <memory>
#include <string>
#include <vector>

static_assert(NODE_MAJOR_VERSION == 18);

int main(int argc, char** argv) {
    argv = uv_setup_args(argc, argv);
    std::vector<std::string> args(argv, argv + argc);
    std::unique_ptr<node::InitializationResult> init = node::InitializeOncePerProcess(
        args, {node::ProcessInitializationFlags::kNoInitializeV8,
               node::ProcessInitializationFlags::kNoInitializeNodeV8Platform});
    if (!init->errors().empty() || init->early_return() || argc < 2) return 1;
    std::unique_ptr<node::MultiIsolatePlatform> platform = node::MultiIsolatePlatform::Create(4);
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    int code = 1;
    {
        std::vector<std::string> errors;
        std::unique_ptr<node::CommonEnvironmentSetup> setup =
            node::CommonEnvironmentSetup::Create(platform.get(), &errors, init->args(), init->exec_args());
        if (setup) {
            v8::Isolate* isolate = setup->isolate();
            v8::Locker locker(isolate);
            v8::Isolate::Scope isolateScope(isolate);
            v8::HandleScope handles(isolate);
            v8::Context::Scope contextScope(setup->context());
            // The app as an ES module beside the result file, run as Node.js runs a main module;
            // its result written as the runner writes its -out file.
            const char* source =
                "const { writeFileSync } = require('fs');\n"
                "const out = process.argv[1];\n"
                "writeFileSync(out + '.mjs', \"import { writeFileSync } from 'fs';\\n\" +\n"
                "  \"class Trivial { run(args) { return { n: args.n ?? 0 }; } }\\n\" +\n"
                "  \"writeFileSync(process.argv[2], JSON.stringify(new Trivial().run({})));\\n\");\n"
                "process.argv.splice(1, 0, out + '.mjs');\n"
                "require('module').runMain();\n";
            if (!node::LoadEnvironment(setup->env(), source).IsEmpty())
                code = node::SpinEventLoop(setup->env()).FromMaybe(1);
            node::Stop(setup->env());
        }
    }
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    node::TearDownOncePerProcess();
    return code;
}
