// 1,000 record adds from a script app through the runner in one waiting "/app" run, beside the same
// 1,000 adds through the bare client session in C++ against the same server program: what the
// runner, the script engine and the record model cost over the request path alone. The same adds
// also from one run of the runner from the command line (its start, login and engine included).
// The server's database is the set-up's alone; the example package is installed with the installer,
// its app replaced by one that adds the records it is asked for. One run each; the session's run
// reports both ratios.
#include "server/tests/e2e/E2ESupport.h"
#include "bench/BenchShortRun.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

// All three measurements add this many records, so their seconds can be divided by each other
// without scaling.
const int SRecords = BenchSize(1000, 20);

// Builds the whole list first and hands it to addContacts in one call. The "added" it returns is
// what RunApp reads. Its person, city and amount values match those of SessionAddsInCpp, P0 with
// amount 0, P1 with amount 1 and so on; change both together to keep the comparison fair.
const char* const SAddingApp = "import { addContacts } from './contacts.mjs';\n"
                               "export class Contacts extends App {\n"
                               "  async run() {\n"
                               "    const people = [];\n"
                               "    for (let i = 0; i < Number(this.args.count); i++)\n"
                               "      people.push({ person: `P${i}`, city: 'Graz', amount: i });\n"
                               "    return { added: addContacts(String(this.args.batch), people) };\n"
                               "  }\n"
                               "}\n";

// Server and results shared by the three benchmarks. The constructor starts the server and
// installs the package; the first two benchmarks leave their seconds here and the session's
// benchmark divides them by its own. Zero seconds means not measured.
struct TBench {
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::System);
        Server->Start();
        const QString package = Server->Home.path() + QStringLiteral("/bench-package");
        // Works on a copy in the server's home, so that replacing index.mjs below leaves the
        // example in the source tree as it is. The rest of the package, with the contacts.mjs that
        // the new app imports, stays in place.
        RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(QUORVANE_SOURCE_DIR "/examples/first-app"), package});
        e2e::WriteFile(package + QStringLiteral("/apps/FirstApp.Contacts/index.mjs"), SAddingApp);
        TToolOptions options;
        // The password goes in as a line on standard input, matching -passwordstdin, and so stays
        // out of the process's argument list.
        options.Input = Server->RootPassword.toUtf8() + '\n';
        options.MergeErrors = true;
        options.TimeoutMs = 180000;
        options.Environment = HomeEnvironment(Server->Home.path() + QStringLiteral("/installer"));
        const TToolResult installed = RunTool(
            QStringLiteral(QUORVANE_INSTALL_PROGRAM),
            {QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("-passwordstdin"),
             package},
            options);
        // A failed installation is only noted and printed here; each benchmark checks the flag and
        // skips itself with an error.
        Installed = installed.ExitCode == 0;
        if (!Installed) std::fprintf(stderr, "%s\n", installed.Output.constData());
    }
    ~TBench() { Server->Stop(); }
    std::unique_ptr<e2e::TServerProcess> Server;
    bool Installed = false;
    double ScriptSeconds = 0;
    double CommandLineSeconds = 0;
};

// The set-up runs on the first call, inside the first benchmark to start and before its timed
// loop, not when the program loads. The server then serves them all and is stopped when the static
// is destroyed at exit.
TBench& Bench() {
    static TBench bench;
    return bench;
}

// The app's run over HTTP, waiting; the number of records it says it added, or -1.
int RunApp(e2e::THttpClient& AClient, const QString& ABatch, int ACount) {
    const QJsonObject args{{QStringLiteral("batch"), ABatch}, {QStringLiteral("count"), ACount}};
    const e2e::THttpAnswer answer =
        AClient.Send("POST", "/app/FirstApp/Contacts", QJsonDocument(args).toJson(QJsonDocument::Compact), "application/json");
    if (answer.Status != 200) {
        std::fprintf(stderr, "%s\n", answer.Body.constData());
        return -1;
    }
    const QJsonObject result = answer.Json();
    // A missing "added", or one that is not a whole number, also gives -1, which stays distinct
    // from an app that honestly reports 0.
    return result.value(QStringLiteral("added")).toInt(-1);
}

void ScriptAddsThroughTheRunner(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Installed) {
        state.SkipWithError("the installation failed");
        return;
    }
    // Made once outside the timed loop and used for both the first run and the measured one, so
    // its creation is not in the figure.
    e2e::THttpClient client(b.Server->HttpPort, "root:" + b.Server->RootPassword.toUtf8());
    // The first run starts the session's runner; the measured one reuses it.
    if (RunApp(client, QStringLiteral("warm-up"), 1) != 1) {
        state.SkipWithError("the app's first run failed");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Timed by hand besides the library's own clock, because SessionAddsInCpp needs the
        // seconds later for its ratio.
        const auto start = std::chrono::steady_clock::now();
        // The round number gives each measured run a batch name of its own, "script-0" for the
        // first.
        const int added = RunApp(client, QStringLiteral("script-%1").arg(round++), SRecords);
        b.ScriptSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (added != SRecords) {
            state.SkipWithError("the app did not add every record");
            return;
        }
    }
    state.counters["records"] = SRecords;
}

void ScriptAddsFromTheCommandLine(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Installed) {
        state.SkipWithError("the installation failed");
        return;
    }
    // A folder of its own serves as the command's home and holds its input and output files.
    const QString folder = b.Server->Home.path() + QStringLiteral("/command-line");
    QDir().mkpath(folder);
    const QString in = folder + QStringLiteral("/in.json");
    const QString out = folder + QStringLiteral("/out.json");
    // Written before the clock starts. It holds the same two arguments, batch and count, that
    // RunApp posts over HTTP.
    e2e::WriteFile(in, QJsonDocument(QJsonObject{{QStringLiteral("batch"), QStringLiteral("command-line")},
                                                 {QStringLiteral("count"), SRecords}})
                           .toJson());
    TToolOptions options;
    options.Input = b.Server->RootPassword.toUtf8() + '\n';
    options.MergeErrors = true;
    // Ten minutes, against three for the installer, since this one process has to start, log in
    // and add all the records.
    options.TimeoutMs = 600000;
    options.Environment = HomeEnvironment(folder);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The clock spans the whole life of the process, so start and login count here, unlike in
        // the other two benchmarks.
        const TToolResult run = RunTool(
            QStringLiteral(QUORVANE_COMMAND_PROGRAM),
            {QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(b.Server->SocketPort), QStringLiteral("-user"),
             QStringLiteral("root"), QStringLiteral("-passwordstdin"), QStringLiteral("-app"),
             QStringLiteral("FirstApp.Contacts"), QStringLiteral("-in"), in, QStringLiteral("-out"), out},
            options);
        b.CommandLineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.ExitCode != 0) {
            std::fprintf(stderr, "%s\n%s\n", run.Output.constData(), e2e::ReadFile(folder + QStringLiteral("/out.error")).constData());
            // Back to zero, so that the time of a failed run does not end up in the ratio that
            // SessionAddsInCpp reports.
            b.CommandLineSeconds = 0;
            state.SkipWithError("the command-line run failed");
            return;
        }
    }
    state.counters["records"] = SRecords;
}

// The baseline: the same records added straight from C++. Login and the contact object come before
// the timed loop, which leaves building the fields and the RecordAdd calls inside it.
void SessionAddsInCpp(benchmark::State& state) {
    TBench& b = Bench();
    if (!b.Installed) {
        state.SkipWithError("the installation failed");
        return;
    }
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    // An empty result from the login is taken as failure and skips the benchmark.
    if (session
            ->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(b.Server->SocketPort), QStringLiteral("root"),
                           CryptPassword(b.Server->RootPassword), QStringLiteral("BENCH"), QStringLiteral("uid-bench"),
                           QStringLiteral("quor.vane.command"))
            .empty()) {
        state.SkipWithError("the login failed");
        return;
    }
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("FA_CONTACT"));
    int round = 0;
    double seconds = 0;
    for (auto _ : state) {
        const QString batch = QStringLiteral("session-%1").arg(round++);
        const auto start = std::chrono::steady_clock::now();
        // Makes one RecordAdd call per record, each with a new GUID and its own parameters, where
        // the script passes its list in a single call.
        for (int i = 0; i < SRecords; ++i) {
            const TRef<TParameters> fields = MakeRef<TParameters>();
            fields->Add(QStringLiteral("PERSON"), TVariant(QStringLiteral("P%1").arg(i)));
            fields->Add(QStringLiteral("CITY"), TVariant(QStringLiteral("Graz")));
            fields->Add(QStringLiteral("AMOUNT"), TVariant(i));
            fields->Add(QStringLiteral("BATCH"), TVariant(batch));
            session->RecordAdd(nullptr, contact.get(), NewGuid().toUpper(), fields.get(), nullptr);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["records"] = SRecords;
    // A script run of 3 s beside a session run of 2 s gives 1.5. When the script's benchmark was
    // filtered out or skipped before its timing, its seconds are 0 and the counter is left out
    // instead of showing a meaningless 0.
    if (b.ScriptSeconds > 0 && seconds > 0) state.counters["waiting_run_over_session"] = b.ScriptSeconds / seconds;
    if (b.CommandLineSeconds > 0 && seconds > 0)
        state.counters["command_line_over_session"] = b.CommandLineSeconds / seconds;
}

// Registration order matters: the library runs benchmarks in this order by default, and the
// session's must come last to find the other two times. One iteration is fixed because the library
// would otherwise choose the count itself and repeat the adds.
BENCHMARK(ScriptAddsThroughTheRunner)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptAddsFromTheCommandLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SessionAddsInCpp)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
