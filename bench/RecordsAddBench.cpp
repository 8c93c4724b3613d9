// The end-to-end load without the protocol: 64 logged-in sessions of one server object in this
// process, each adding records of CONTACT through the records service and reading each back by its
// id, all at once, on a set-up system database with the end-to-end suite's classes.
//
//   bench.RecordsAddBench PROGRAM_DIR HOME [RECORDS_PER_CLIENT]
//
// PROGRAM_DIR is a server program folder (its drivers/ and dbinit/), HOME a copy of the suite's
// model home (build/.../server/tests/e2e/model-classes/home) with its configuration and database;
// the home is written to, so use a copy. The database driver names its files after the program,
// so the bench runs as a copy named quorvane.server in PROGRAM_DIR:
//   mkdir P && cp -a build/R/server/{drivers,dbinit,*.def,*.fields} P/ &&
//   cp build/R/bench/bench.RecordsAddBench P/quorvane.server && cp -a
//   build/R/server/tests/e2e/model-classes/home H QUORVANE_BENCH_PASSWORD=E2e-root-Pw-7431 P/quorvane.server
//   P H 1000
#include "Common.Crypto.h"
#include "Common.Data.h"
#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.Log.h"
#include "Common.Parameters.h"
#include "Common.Utils.h"
#include "Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int Clients = 64;

long PeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QString text = QString::fromUtf8(status.readAll());
    return text.section(QStringLiteral("VmHWM:"), 1).section(QStringLiteral("kB"), 0, 0).trimmed().toLong();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR HOME [RECORDS_PER_CLIENT]\n", argv[0]);
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    // The folders of the home, as the suite gives them to the program.
    setenv("HOME", QFile::encodeName(home + QStringLiteral("/home")).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")).constData(), 1);
    setenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")).constData(), 1);
    const int records = argc > 3 ? std::atoi(argv[3]) : 1000;

    QCoreApplication app(argc, argv);
    InitLog();
    const QString program = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    Environment().fAppDir = program;
    Environment().fStorageDriverDir = program + QStringLiteral("drivers/");
    // The server program's data folder, where the home keeps its database.
    Environment().fAppDataDir = home + QStringLiteral("/data/Quorvane/quorvane.server/");
    Environment().fCommonAppDataDir = Environment().fAppDataDir;
    try {
        TYRServer server{QString()};
        server.Start();
        const TRef<IDataClass> contact = server.GetDataClasses()->GetByName(QStringLiteral("CONTACT"));
        if (!contact) throw Exception(QStringLiteral("The home has no class CONTACT."));
        std::vector<TRef<IServerSession>> sessions;
        for (int c = 0; c < Clients; ++c) {
            TRef<IServerSession> session = server.AcquireSession(5000 + c, {}, {}, {});
            const TDataArray login = session->GranteeLogin(
                QStringLiteral("localhost"), QStringLiteral("root"),
                CryptPassword(QString::fromLocal8Bit(std::getenv("QUORVANE_BENCH_PASSWORD"))),
                QStringLiteral("bench-%1").arg(c), QStringLiteral("uid-bench-%1").arg(c),
                QStringLiteral("desktop"));
            if (login.empty() || !login.front() || login.front()->GetRecordsCount() == 0)
                throw Exception(
                    QStringLiteral("The administrator's login failed (QUORVANE_BENCH_PASSWORD)."));
            session->SetEnableSecurity(true);
            sessions.push_back(session);
        }
        std::atomic<int64_t> added{0}, readBack{0}, failures{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c)
            clients.emplace_back([&, c] {
                IServerSession* session = sessions[size_t(c)].get();
                const auto id = [&](int i) { return QStringLiteral("P%1-%2").arg(c).arg(i); };
                try {
                    for (int i = 0; i < records; ++i) {
                        const TRef<TParameters> fields = MakeRef<TParameters>();
                        fields->Add(QStringLiteral("NAME"), TVariant(id(i)));
                        fields->Add(QStringLiteral("AMOUNT"), TVariant(i));
                        fields->Add(QStringLiteral("BORN"), TVariant::FromDate(45000.0 + i));
                        fields->Add(QStringLiteral("COUNTRY"), TVariant(QStringLiteral("AT")));
                        session->RecordAdd(nullptr, contact.get(), id(i), fields.get(), nullptr);
                        ++added;
                    }
                    for (int i = 0; i < records; ++i) {
                        const TRef<IData> row = session->RecordRead(nullptr, contact.get(), false, id(i));
                        if (row && row->GetRecordsCount() == 1)
                            ++readBack;
                        else
                            ++failures;
                    }
                } catch (const Exception& e) {
                    ++failures;
                    std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
                }
            });
        for (std::thread& client : clients)
            client.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "in process: %lld records added and %lld read back by %d sessions in %.2f s: %.0f records/s, "
            "%.0f operations/s, %lld failures, peak memory %ld KiB\n",
            static_cast<long long>(added.load()), static_cast<long long>(readBack.load()), Clients, seconds,
            double(added.load()) / seconds, double(added.load() + readBack.load()) / seconds,
            static_cast<long long>(failures.load()), PeakKiB());
        for (const TRef<IServerSession>& session : sessions)
            server.ReleaseSession(session.get());
        sessions.clear();
        server.Stop();
        return failures.load() == 0 ? 0 : 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
}
