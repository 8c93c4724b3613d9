// 1,000 edited CONTACT records saved through the record model's ApplyChanges, beside the same 1,000
// edit requests sent bare through the client session, against the started server program: what the
// model adds over the requests themselves. The closing note gives both and their ratio.
#include "server/tests/e2e/E2ESupport.h"
#include "bench/BenchShortRun.h"
#include "Client/session/Session.Socket.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Parameters.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Two benchmarks rename the same saved contact records, one through the model's ApplyChanges and
// one with a RecordEdit call per record. They share one TBench, built at the first Bench() call,
// which starts the server, logs in and saves the records. Both add their steady clock time to a
// global and divide it by the iteration count at the end, and main compares the two averages after
// the run.
const int32_t RecordCount = BenchSize(1000, 20);

struct TBench {
    // The order matters: Login reads the server's port and password and also fills LoginAnswer,
    // which SetLoggedUser needs next. The closing ApplyChanges saves the new records here, outside
    // the timed loops, so the rounds measure edits and not adds.
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::Classes);
        Server->Start();
        Client = Login();
        Model = std::make_unique<TSession>(Client.get());
        Model->SetLoggedUser(LoginAnswer);
        Model->fClassRootDir = Cache.path() + QStringLiteral("/Classes/");
        Contact = Model->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        Set = TRef<TDataRecords>(new TDataRecords(Model.get(), Contact));
        for (int32_t i = 0; i < RecordCount; ++i)
            Set->Add()->SetValueByName(QStringLiteral("NAME"), QStringLiteral("contact %1").arg(i));
        Set->ApplyChanges();
    }
    // Takes things down against the order of building: the set was made with the model's raw
    // pointer, and the model with the client's. The server is stopped last.
    ~TBench() {
        Set = nullptr;
        Model.reset();
        Server->Stop();
    }
    TRef<TClientSession> Login() {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        LoginAnswer = session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                              CryptPassword(Server->RootPassword), QStringLiteral("BENCH"),
                              QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"));
        return session;
    }
    QTemporaryDir Cache;
    std::unique_ptr<e2e::TServerProcess> Server;
    // The answer of the last login.
    TDataArray LoginAnswer;
    // Declared before Model, which was given its raw pointer, so that it is destroyed after it.
    TRef<TClientSession> Client;
    std::unique_ptr<TSession> Model;
    TDataClass* Contact = nullptr;
    TRef<TDataRecords> Set;
};

TBench& Bench() {
    // Built on first use and destroyed after main returns, so the server runs until the process
    // exits.
    static TBench bench;
    return bench;
}

double ModelSeconds = 0;
double BareSeconds = 0;
int Round = 0;

void ModelApplyChanges(benchmark::State& state) {
    TDataRecords* set = Bench().Set.get();
    for (auto _ : state) {
        state.PauseTiming();
        ++Round;
        // Round makes the names differ from those already saved, so there is a change to send for
        // each record. In round 2 record 5 becomes "model 2 5". The renaming stays outside both
        // clocks.
        for (int32_t i = 0; i < set->Count(); ++i)
            set->Get(i)->SetValueByName(QStringLiteral("NAME"), QStringLiteral("model %1 %2").arg(Round).arg(i));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        set->ApplyChanges();
        ModelSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Turns the sum into seconds per round: 0.6 s over 3 iterations becomes 0.2 s.
    ModelSeconds /= double(state.iterations());
}

void BareRecordEdit(benchmark::State& state) {
    TBench& bench = Bench();
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    // The IDs and the user are fetched before the loop, so the timed part holds just the building
    // and sending of the edits.
    QStringList ids;
    for (int32_t i = 0; i < bench.Set->Count(); ++i)
        ids << V2Str(bench.Set->Get(i)->GetID());
    const QString user = bench.Model->LoggedUserID();
    for (auto _ : state) {
        ++Round;
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < ids.size(); ++i) {
            // A fresh parameter list per record is part of the timed work, as are the user and
            // time fields sent beside the name.
            TRef<IParameters> params(new TParameters());
            params->Add(QStringLiteral("OUSR"), user, false);
            params->Add(QStringLiteral("MUSR"), user, false);
            params->Add(QStringLiteral("MDAT"), TVariant::FromDate(NowUTC()), false);
            params->Add(QStringLiteral("NAME"), QStringLiteral("bare %1 %2").arg(Round).arg(i), false);
            bench.Client->RecordEdit(nullptr, contact.get(), ids[i], params.get(), true, nullptr);
        }
        BareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    BareSeconds /= double(state.iterations());
}

} // namespace

BENCHMARK(ModelApplyChanges)->Iterations(BenchSize(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareRecordEdit)->Iterations(BenchSize(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a command line filter leaves its figure at 0, and then no ratio can
    // be formed.
    if (ModelSeconds > 0 && BareSeconds > 0)
        std::printf("1,000 edits: ApplyChanges %.1f ms, bare RecordEdit %.1f ms, ratio %.2f\n", ModelSeconds * 1000,
                    BareSeconds * 1000, ModelSeconds / BareSeconds);
    return 0;
}
