// A select of 10,000 records of a data class sent as /record/query/select over the socket protocol
// and over HTTP to a started server on loopback, beside the same rows read in-process through the
// records service of a session, in the same run on one embedded Firebird system database made by
// the set-up.
#include "Common.Crypto.h"
#include "Common.Data.h"
#include "Common.Environment.h"
#include "Common.Query.h"
#include "Common.Utils.h"
#include "Server.Session.h"
#include "Server.SocketConnection.h"
#include "Server.h"
#include "Socket.AsioConnection.h"
#include "Socket.ConnectionInfo.h"
#include "Socket.Request.h"
#include "TestPorts.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace {

constexpr int32_t Rows = 10000;
const QString SClassID = QStringLiteral("C000000000000000000000000000BE01");
const QString SPassword = QStringLiteral("bench-root-pw");

void CopyFolder(const QString& AFrom, const QString& ATo) {
    QDir().mkpath(ATo);
    for (QDirIterator files(AFrom, QDir::Files); files.hasNext();) {
        const QString file = files.next();
        QFile::copy(file, ATo + u'/' + QFileInfo(file).fileName());
    }
}

void WriteText(const QString& APath, const QString& AText) {
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write a file");
    file.write(AText.toUtf8());
}

struct TBench {
    QTemporaryDir Home;
    std::unique_ptr<TYRServer> Server;
    std::unique_ptr<TYRSocketServer> Sockets;
    TRef<IServerSession> Session;
    TRef<IDataClass> Class;
    QString Query;
    uint16_t HttpPort = 0;

    TBench() {
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (Home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
        const QString program = Home.path() + QStringLiteral("/program/");
        Environment().fAppDir = program;
        Environment().fConfigDir = Home.path() + QStringLiteral("/config/");
        QDir().mkpath(Environment().fConfigDir);
        Environment().fStorageDriverDir =
            QFileInfo(QStringLiteral(QUORVANE_FIREBIRD_DRIVER)).absolutePath() + u'/';
        CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), program);
        CopyFolder(QStringLiteral(QUORVANE_DBINIT_DIR), program + QStringLiteral("dbinit"));
        WriteText(
            Environment().fConfigDir + QStringLiteral("server.qvc"),
            QStringLiteral(
                "[Server]\nName=Bench\nDataStorageDriver=quorvane.firebird\nDataStorageHost=localhost\n"
                "DataStorageName=%1/SYSTEM.fdb\nDataStorageUserName=SYSDBA\nFileStorageHost=%1/archive\n")
                .arg(Home.path()));
        {
            TYRServer setup{QString()};
            setup.SetConsoleWriter([](const QString&) {});
            if (!setup.InitDB(QStringLiteral("dbinit"), false)) throw std::runtime_error("the set-up failed");
            if (setup.SetUserPassword(QStringLiteral("root"), SPassword, false) !=
                TYRServer::TPasswordSet::Stored)
                throw std::runtime_error("no root password");
            const TRef<ITransaction> t = setup.GetSession()->AcquireTransaction();
            const TStorageArray system{setup.GetSystemStorage()};
            for (const QString& sql :
                 {QStringLiteral(
                      "create table BENCH (ID char(32) not null primary key, NAME varchar(40), QTY integer)"),
                  QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', "
                                 "'00000000000000000000000000000000', 0)")
                      .arg(SClassID),
                  QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values "
                                 "('%1', 'BENCH', 'SYS$DATA', 'bench', 'Bench', 0)")
                      .arg(SClassID),
                  QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('%1', "
                                 "'00000000000000000000000000000000', 'T')")
                      .arg(SClassID),
                  QStringLiteral(
                      "insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, '<object version=\"4.0\" "
                      "className=\"TClassDefinition\"><name>BENCH</name><fields><field0><name>NAME</name>"
                      "<type>VarString</type><size>40</size></field0><field1><name>QTY</name>"
                      "<type>Int</type></field1></fields></object>')")
                      .arg(SClassID),
                  QStringLiteral(
                      "execute block as declare i integer = 0; declare k char(32); begin while (i < %1) do "
                      "begin k = 'B' || lpad(i, 31, '0'); insert into SYS$DATA (ID, CLS, STATUS) values (:k, "
                      "'BENCH', 0); insert into BENCH values (:k, 'Record ' || :i, mod(:i, 1000)); "
                      "i = i + 1; end end")
                      .arg(Rows)})
                t->ExecuteSQL(system, sql, nullptr);
        }
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
        Class = Server->GetDataClasses()->GetByName(QStringLiteral("BENCH"));
        if (!Class) throw std::runtime_error("the bench class is not loaded");
        Session = Server->AcquireSession(1, {}, {}, {});
        Session->SetEnableSecurity(true);
        if (Session
                ->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("root"), CryptPassword(SPassword),
                               QStringLiteral("bench"), QStringLiteral("uid-bench"), QStringLiteral("bench"))
                .empty())
            throw std::runtime_error("no login");
        Sockets = std::make_unique<TYRSocketServer>(Server.get());
        Sockets->SetPort(0);
        HttpPort = TestPorts::FreeLoopbackPort();
        Sockets->SetHttpPort(HttpPort);
        Sockets->Start();

        // The columns the records service reads: every field of the class line.
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, Class.get(), QString(), true);
        TQuerySelects columns;
        SelectAll(columns, Class.get(), QString(), QString());
        for (const TQuerySelect& column : columns) {
            TQuerySelectField* field = query->SelectFields()->Add();
            field->SetTable(column.FieldSource);
            field->SetName(column.FieldName);
            field->SetAlias(column.FieldAlias);
        }
        Query = query->ToString();
    }
    ~TBench() {
        Sockets.reset();
        if (Session) Server->ReleaseSession(Session.get());
        Session = nullptr;
        Class = nullptr;
        Server.reset();
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void Expect(benchmark::State& AState, bool AOK, const char* AWhat) {
    if (!AOK) AState.SkipWithError(AWhat);
}

void InProcessRecordsRead(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        const TDataArray tables =
            b.Session->RecordsRead(nullptr, b.Class.get(), nullptr, false, nullptr, nullptr, 0, true);
        if (tables.empty() || !tables.front() || tables.front()->GetRecordsCount() != Rows) {
            Expect(state, false, "the read did not return every row");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void SocketQuerySelect(benchmark::State& state) {
    TBench& b = Bench();
    static boost::asio::io_context io;
    const std::unique_ptr<TSocketConnection> connection =
        TSocketConnection::Connect(io, QStringLiteral("127.0.0.1"), b.Sockets->BoundSocketPort());
    connection->SetReadTimeout(60000);
    TConnectionInfo info;
    info.clientConnectionID = 77;
    info.app = QStringLiteral("bench");
    info.computer = QStringLiteral("BENCH");
    WriteConnectionOpening(*connection, info);
    ReadConnectionInfo(*connection, info);
    const auto call = [&](const QString& APath,
                          std::initializer_list<std::pair<const char*, TVariant>> AParams) {
        TSocketRequest request(connection.get());
        request.SetRequest(APath);
        request.SetCID(info.clientConnectionID);
        request.SetSID(info.serverConnectionID);
        for (const auto& [name, value] : AParams)
            request.AddParam(QLatin1String(name), value);
        request.Send();
        auto response = std::make_unique<TSocketResponse>(connection.get());
        response->Receive(60000);
        return response;
    };
    call(QStringLiteral("/login"), {{"username", QStringLiteral("root")},
                                    {"password", CryptPassword(SPassword)},
                                    {"COMPUTER_NAME", QStringLiteral("BENCH")},
                                    {"COMPUTER_UID", QStringLiteral("uid-bench")},
                                    {"loginNoData", true}});
    // The first answer is read back whole; later ones are taken as bytes, as the HTTP client takes
    // its body, so that both measure the server's side.
    bool checked = false;
    for (auto _ : state) {
        const auto response = call(QStringLiteral("/record/query/select"), {{"select", b.Query}});
        if (!response->IsDataStored() || response->GetData()->Count() != 1) {
            Expect(state, false, "the select attached no table");
            break;
        }
        if (checked) continue;
        TData table;
        TStream* stream = response->GetData()->Get(0)->GetStream();
        stream->SetPosition(0);
        table.LoadFromStream(*stream, dsfBinary);
        if (table.GetRecordsCount() != Rows) {
            Expect(state, false, "the select did not return every row");
            break;
        }
        checked = true;
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

size_t Collect(char* AData, size_t ASize, size_t ACount, void* ATarget) {
    static_cast<QByteArray*>(ATarget)->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
}

void HTTPQuerySelect(benchmark::State& state) {
    TBench& b = Bench();
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(b.HttpPort) + "/record/query/select";
    const std::string user = "root:" + SPassword.toStdString();
    const QByteArray body = "select=" + QUrl::toPercentEncoding(b.Query);
    QByteArray answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    for (auto _ : state) {
        answer.clear();
        long status = 0;
        const bool sent = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The last row's key is in the answer: every row arrived.
        if (!sent || status != 200 || !answer.contains("B0000000000000000000000000009999")) {
            Expect(state, false, "the select did not answer every row");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(InProcessRecordsRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(SocketQuerySelect)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(HTTPQuerySelect)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
