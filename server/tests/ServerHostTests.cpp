// The server's host: the socket server's start from the configuration, the state block with a
// reader in this and in a second process, the certificate renewal with a test library and a
// loopback HTTP server, the service host's start tries, and the programs' command line with a
// fake systemctl first on PATH.
#include "server/tests/DispatchTestSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "Common/tests/TestProcess.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.IniFile.h"
#include "server/object/Server.Acme.h"
#include "server/host/Server.ServiceHost.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/object/Server.StateBlock.h"
#include "server/object/Server.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

uint16_t FreePort() {
    return FreeLoopbackPort();
}

// The condition is tried before the clock is read, so one that already holds returns without a
// sleep, and a limit of 0 still gives it one try. The limit bounds the pauses between tries, not
// the condition itself: one that blocks can overrun it. The steady clock keeps the limit right
// when the system time is changed.
template <class F> bool WaitFor(F ACondition, int AMilliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Errors go into the same output as normal text, so a failed check can print whatever the tool
// said. The limit keeps a tool that hangs from holding up the test program: a minute by default,
// 20 seconds for the TLS client below.
TToolOptions MergedOptions(int ATimeoutMs = 60000) {
    TToolOptions options;
    options.MergeErrors = true;
    options.TimeoutMs = ATimeoutMs;
    return options;
}

// A self-signed certificate for that common name and its key, without a password.
void MakeCertificate(const QString& ACert, const QString& AKey, const QString& ACommonName) {
    const TToolResult made = RunTool(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
         QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
         QStringLiteral("-keyout"), AKey, QStringLiteral("-out"), ACert, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + ACommonName},
        MergedOptions());
    // An ASSERT in a helper leaves the helper, not the test that called it. The caller goes on
    // without the certificate files, and its own later checks then fail as well.
    ASSERT_TRUE(made.Succeeded()) << made.Output.toStdString();
}

// The state block's names for this test alone, so that parallel tests and a running server do
// not meet.
class TOwnStateBlock {
public:
    TOwnStateBlock() {
        fSaved = qgetenv("QUORVANE_STATE_BLOCK");
        // The process id keeps test programs that run side by side apart, the counter the objects
        // within one program: in process 4711 the first name is QuorvaneTest4711-1 and the second
        // QuorvaneTest4711-2. The variable has to be set before a writer or reader is made, so
        // tests declare this object first; it is then destroyed last, when those are gone.
        Name = QStringLiteral("QuorvaneTest%1-%2").arg(getpid()).arg(++fCounter);
        qputenv("QUORVANE_STATE_BLOCK", Name.toUtf8());
    }
    ~TOwnStateBlock() { qputenv("QUORVANE_STATE_BLOCK", fSaved); }
    QString Name;

private:
    QByteArray fSaved;
    static inline std::atomic<int> fCounter{0};
};

mode_t ModeOf(const QString& APath) {
    struct stat info {};
    // A file that cannot be examined gives 0, which matches none of the modes the tests expect, so
    // a missing file fails the comparison. The mask leaves the nine permission bits and drops the
    // file type.
    return stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The socket server's start

TEST(SocketServerStartTest, TakesPortsCertificateAndTokenValidityFromTheConfiguration) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem")),
                  key = dir.filePath(QStringLiteral("key.pem"));
    MakeCertificate(cert, key, QStringLiteral("localhost"));
    TYRServer::TConfiguration config;
    const uint16_t https = FreePort();
    // Port 0 means two things here. For the main port the system picks a free one, which is bound;
    // for the HTTP port the interface stays off. With the HTTPS port that makes the two bound
    // ports counted at the end.
    config.SetPort(0);
    config.SetHttpPort(0);
    config.SetHttpsPort(https);
    config.SetCert(cert);
    config.SetCertKey(key);
    config.SetSessionTimeout(7);
    config.SetAuthTokenTimeout(0);
    config.SetWebResponseHeaders({QStringLiteral("X-Frame-Options:DENY")});
    const TRef<TTestServer> server(new TTestServer());
    // The server object keeps the address of the local configuration, so the configuration is
    // declared before the server and the socket server, and outlives both.
    server->Configuration = &config;
    const TLogTail log;
    TYRSocketServer sockets(server.get());
    sockets.Start();
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Starting HTTPS interface at %1.").arg(https)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Starting HTTP interface")));
    EXPECT_TRUE(text.contains(QLatin1String("] Socket Server Started"))) << text.toStdString();
    // A validity of 0 in the configuration comes out as 1, the lowest value in use, while the
    // session timeout of 7 arrives unchanged as the idle limit of connections.
    EXPECT_EQ(sockets.AuthTokenTimeout(), 1);
    EXPECT_EQ(sockets.IdleConnectionTimeout(), 7);
    EXPECT_TRUE(sockets.TLSLoaded());
    EXPECT_EQ(sockets.WebResponseHeaders(), QStringList{QStringLiteral("X-Frame-Options:DENY")});
    const std::vector<uint16_t> ports = sockets.BoundPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), https), ports.end());
    EXPECT_EQ(ports.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// The state block

TEST(StateBlockTest, ReaderSeesTheInitialBlockThenEachLatestMessageOnce) {
    const TOwnStateBlock names;
    QString error;
    auto writer = TStateBlockWriter::Create(error);
    ASSERT_TRUE(writer) << error.toStdString();
    // Made new: a second host of the same names runs without the block.
    QString second;
    // The first writer is still alive here, so this try has to fail and say why. It must also
    // leave the first writer's names alone, which the mode checks and the raw reads that follow
    // depend on.
    EXPECT_FALSE(TStateBlockWriter::Create(second));
    EXPECT_TRUE(second.contains(QLatin1String("Cannot create"))) << second.toStdString();
    // On Linux a shared memory object appears as a file below /dev/shm, and a named semaphore
    // there with "sem." before its name. Other users may read the text but not write it, and the
    // semaphore is for the owner alone.
    EXPECT_EQ(ModeOf(QStringLiteral("/dev/shm/") + names.Name + QStringLiteral(".Tray")), 0644u);
    EXPECT_EQ(ModeOf(QStringLiteral("/dev/shm/sem.") + names.Name + QStringLiteral(".Lock")), 0600u);

    // The raw layout, as the control panel maps it.
    QFile raw(QStringLiteral("/dev/shm/") + names.Name + QStringLiteral(".Tray"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The size is 4 bytes of version, 8 bytes of message id and 8192 bytes of text: 4 + 8 + 8192 =
    // 8204. The text holds 4096 UTF-16 units, the last one kept for the terminating zero. The id
    // follows the version without padding, at offset 4, so a change of alignment in the structure
    // would break readers that map it.
    EXPECT_EQ(raw.size(), 8204);
    const auto rawId = [&] {
        raw.seek(4);
        int64_t id = 0;
        raw.read(reinterpret_cast<char*>(&id), 8);
        return id;
    };
    raw.seek(0);
    uint32_t version = 0;
    raw.read(reinterpret_cast<char*>(&version), 4);
    EXPECT_EQ(version, 1u);
    // The starting id is noted rather than expected to have a certain value. The later checks
    // count from it: one more after the first message, three more after the third.
    const int64_t initial = rawId();

    TStateBlockReader reader;
    // A text other than the empty one is put in first, so that the check below can tell a poll
    // that stored the empty message from one that left the variable as it was.
    QString text = QStringLiteral("x");
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QString());
    EXPECT_EQ(TStateMessage::Parse(text).State, TStateMessage::Unchanged);
    // Nothing was written since the last poll, so the id is the same and the poll reports no news.
    // The empty first message counts as news once, like any other.
    EXPECT_FALSE(reader.Poll(text));

    writer->Write(QStringLiteral("START:Quorvane Server (prod) started!"));
    EXPECT_EQ(rawId(), initial + 1);
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QStringLiteral("START:Quorvane Server (prod) started!"));
    raw.seek(12);
    // The text starts at offset 12 in little-endian UTF-16, so the six characters "START:" take 12
    // bytes. The length is given with the expected bytes because the literal contains zeros, at
    // which a plain C string would end.
    EXPECT_EQ(raw.read(12), QByteArray("S\0T\0A\0R\0T\0:\0", 12));
    const TStateMessage started = TStateMessage::Parse(text);
    EXPECT_EQ(started.State, TStateMessage::Running);
    EXPECT_EQ(started.Text, QStringLiteral("Quorvane Server (prod) started!"));

    // Two messages between two polls: the second alone.
    writer->Write(QStringLiteral("STARTERROR:first"));
    writer->Write(QStringLiteral("STOP:Quorvane Server stopped!"));
    // The id counts each write, while the block has room for one message and keeps no queue. A
    // reader that polls too seldom misses what came between, here the start error, and gets the
    // newest text.
    EXPECT_EQ(rawId(), initial + 3);
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QStringLiteral("STOP:Quorvane Server stopped!"));
    EXPECT_EQ(TStateMessage::Parse(text).State, TStateMessage::NotRunning);
    EXPECT_FALSE(reader.Poll(text));

    // The limit is 4095 units plus the terminator, and a character outside the basic plane takes
    // two units. In the third row 4094 + 2 = 4096 units are one too many; a cut at 4095 would
    // leave half a pair, so the whole pair goes and 4094 remain. The rows run in order on one
    // block: the short text comes last, over the long ones.
    const struct {
        const char* name;
        QString message;
        QString expected;
    } rows[] = {
        {"4095 characters fill the text", QString(4095, u'a'), QString(4095, u'a')},
        {"a longer one is cut there", QString(5000, u'b'), QString(4095, u'b')},
        {"a pair that would be cut goes whole", QString(4094, u'c') + QString::fromUtf16(u"\U0001F600"),
         QString(4094, u'c')},
        {"a shorter one clears the rest", QStringLiteral("WARNING:w"), QStringLiteral("WARNING:w")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writer->Write(row.message);
        ASSERT_TRUE(reader.Poll(text));
        EXPECT_EQ(text, row.expected);
    }
    // Offset 12 + 2 × 4095 = 8202 is the last unit of the text area, the last two bytes of the
    // 8204. It has to be zero even after texts that filled the 4095 units before it, or a reader
    // looking for the end would run out of the block.
    raw.seek(12 + 8190);
    EXPECT_EQ(raw.read(2), QByteArray("\0\0", 2));

    // Destroying the writer removes both names from the system, so the next host starts without
    // leftovers. The test for a killed host covers the case in which this step did not happen.
    writer.reset();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/shm/") + names.Name + QStringLiteral(".Tray")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/shm/sem.") + names.Name + QStringLiteral(".Lock")));
}

TEST(StateBlockTest, TheLeftoversOfAKilledHostAreTakenOver) {
    const TOwnStateBlock names;
    // A host that was killed left its names behind, and holds the owner file's lock no more.
    const QByteArray tray = StateBlock::MappingName();
    // O_EXCL makes the test fail if the name exists already, so the leftover is surely the one
    // made here. It has no size yet and mode 0600, so the new writer cannot use it just as it
    // finds it. Closing the descriptor does not remove the name.
    const int leftover = shm_open(tray.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(leftover, 0);
    ::close(leftover);
    // The semaphore is left with the value 1, which means free. As with the memory, sem_close ends
    // this process's use of it and leaves the name behind.
    sem_t* lock = sem_open(StateBlock::LockName().constData(), O_CREAT | O_EXCL, 0600, 1u);
    ASSERT_NE(lock, SEM_FAILED);
    sem_close(lock);
    QString error;
    auto writer = TStateBlockWriter::Create(error);
    ASSERT_TRUE(writer) << error.toStdString();
    writer->Write(QStringLiteral("START:Quorvane Server started!"));
    TStateBlockReader reader;
    QString text;
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QStringLiteral("START:Quorvane Server started!"));
    // While it lives, no other host takes the names.
    QString second;
    // The names exist here just as they did before the takeover, and yet this try must fail. What
    // decides is the lock on the owner file, which a living host holds and the system releases
    // when a process dies, not whether the names are there.
    EXPECT_FALSE(TStateBlockWriter::Create(second));
    EXPECT_TRUE(second.contains(QLatin1String("a running server owns it"))) << second.toStdString();
}

TEST(StateBlockTest, AReaderMapsOnlyABlockOfItsOwnUser) {
    const TOwnStateBlock names;
    QString error;
    auto writer = TStateBlockWriter::Create(error);
    ASSERT_TRUE(writer) << error.toStdString();
    writer->Write(QStringLiteral("START:Quorvane Server started!"));
    // The reader is told which user it expects as the block's owner. The next user id is certainly
    // not the one that made the block, so the refusal can be tested without a second account.
    TStateBlockReader foreign(geteuid() + 1);
    QString text;
    EXPECT_FALSE(foreign.Poll(text));
    // A refused block must not stay open in the reader, or a later poll could read it without
    // asking for the owner again.
    EXPECT_FALSE(foreign.IsOpen());
    TStateBlockReader own;
    ASSERT_TRUE(own.Poll(text));
    EXPECT_EQ(text, QStringLiteral("START:Quorvane Server started!"));
}

TEST(StateBlockTest, AWriterThatDiedHoldingTheSemaphoreCannotHangTheReader) {
    const TOwnStateBlock names;
    QString error;
    auto writer = TStateBlockWriter::Create(error);
    ASSERT_TRUE(writer) << error.toStdString();
    writer->Write(QStringLiteral("STOP:Quorvane Server stopped!"));
    sem_t* lock = sem_open(StateBlock::LockName().constData(), 0);
    ASSERT_NE(lock, SEM_FAILED);
    // Taking the semaphore and not giving it back puts the block into the state that a writer
    // killed in the middle of a write leaves. The message was stored before, so there is a whole
    // text to read.
    ASSERT_EQ(sem_wait(lock), 0);
    TStateBlockReader reader;
    QString text;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(reader.Poll(text));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(text, QStringLiteral("STOP:Quorvane Server stopped!"));
    // The lower bound shows that the reader did wait for the semaphore, with 50 ms allowed for
    // timer tolerance. The upper one shows that it waited one time limit, not two. After that it
    // reads without the semaphore, since an owner that is dead will never release it.
    EXPECT_GE(waited, std::chrono::milliseconds(TStateBlockReader::LockTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(2 * TStateBlockReader::LockTimeoutMs));
    // The same id again costs no wait.
    const auto again = std::chrono::steady_clock::now();
    // An unchanged id is recognised before the semaphore is asked for. Without that, each poll of
    // an idle block would cost the full time limit for as long as the semaphore is held.
    EXPECT_FALSE(reader.Poll(text));
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
    // The semaphore is given back before the test ends, so that the writer finds it free when it
    // is destroyed.
    sem_post(lock);
    sem_close(lock);
}

TEST(StateBlockTest, TwoHomesHaveNamesOfTheirOwn) {
    const QByteArray saved = qgetenv("QUORVANE_STATE_BLOCK");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qunsetenv("QUORVANE_STATE_BLOCK");
    QByteArrayList names;
    // With the variable for the block's name unset, the names come from the data folder. The list
    // gets two entries per home: 0 and 1 are the mapping and the lock of the first, 2 and 3 those
    // of the second, so the checks compare 0 with 2 and 1 with 3.
    for (const char* home : {"/tmp/quorvane-home-a", "/tmp/quorvane-home-b"}) {
        qputenv("XDG_DATA_HOME", home);
        names << StateBlock::MappingName() << StateBlock::LockName();
    }
    qputenv("QUORVANE_STATE_BLOCK", saved);
    qputenv("XDG_DATA_HOME", savedData);
    EXPECT_NE(names[0], names[2]);
    EXPECT_NE(names[1], names[3]);
    EXPECT_TRUE(names[0].startsWith("/Quorvane.")) << names[0].toStdString();
}

TEST(StateBlockTest, AReaderFollowsTheBlockOfTheNextHost) {
    const TOwnStateBlock names;
    TStateBlockReader reader;
    QString text;
    // A reader may exist before any host does. This poll finds no block and reports nothing, and a
    // later poll has to try again to open it, which a control panel started before the server
    // relies on.
    EXPECT_FALSE(reader.Poll(text));
    QString error;
    auto first = TStateBlockWriter::Create(error);
    ASSERT_TRUE(first) << error.toStdString();
    first->Write(QStringLiteral("STOP:Quorvane Server stopped!"));
    ASSERT_TRUE(reader.Poll(text));
    first.reset();
    // The last message of a host that is gone stays; a new host's block is read from its start.
    EXPECT_FALSE(reader.Poll(text));
    auto second = TStateBlockWriter::Create(error);
    ASSERT_TRUE(second) << error.toStdString();
    // A mapping stays valid after its name is removed, so a reader that held on to its first one
    // would show the old stop message for good. It has to notice that the name now stands for
    // another block, and then reports that block's empty first message as news.
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QString());
    second->Write(QStringLiteral("START:Quorvane Server started!"));
    ASSERT_TRUE(reader.Poll(text));
    EXPECT_EQ(text, QStringLiteral("START:Quorvane Server started!"));
}

TEST(StateBlockTest, ASecondProcessReadsTheMessages) {
    const TOwnStateBlock names;
    QString error;
    auto writer = TStateBlockWriter::Create(error);
    ASSERT_TRUE(writer) << error.toStdString();
    // The reader shows the empty block first; the message is written only once it has, so a slow
    // start of the second process cannot make it miss the first text.
    const QString started = QStringLiteral("START:Quorvane Server started!");
    QProcess reader;
    reader.start(QStringLiteral(QUORVANE_STATE_READER), {QStringLiteral("60000"), started});
    ASSERT_TRUE(reader.waitForStarted(30000));
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop ends with the first whole line or after 30 seconds. If the line does not come, the
    // message is written anyway and the comparison at the end fails with the output in view,
    // instead of the test hanging.
    while (!output.contains('\n') && std::chrono::steady_clock::now() < deadline) {
        reader.waitForReadyRead(100);
        output += reader.readAllStandardOutput();
    }
    writer->Write(started);
    ASSERT_TRUE(reader.waitForFinished(60000));
    output += reader.readAllStandardOutput();
    EXPECT_EQ(output, QByteArray("[]\n[START:Quorvane Server started!]\n"));
}

// ---------------------------------------------------------------------------------------------
// Certificate renewal

namespace {

// A loopback HTTP server of one exchange per connection: "/ok" answers 200 with a body and a
// header, "/echo" the request's method, content type, nonce header and body, anything else 404.
class TLoopbackHTTP {
public:
    // The address asks for port 0, so the system picks a free one and getsockname tells which. The
    // socket listens before the thread starts and before the constructor returns, so a client may
    // connect as soon as the object exists; until accept is called its connection waits in the
    // queue.
    TLoopbackHTTP() {
        fListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        (void)bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        listen(fListener, 8);
        fThread = std::thread([this] { Serve(); });
    }
    ~TLoopbackHTTP() {
        // On Linux shutdown wakes an accept that is blocked on the socket, and its error ends the
        // loop in Serve. Closing the descriptor alone would not wake it, and the join would wait
        // for ever.
        shutdown(fListener, SHUT_RDWR);
        close(fListener);
        fThread.join();
    }
    QByteArray URL(const char* APath) const { return "http://127.0.0.1:" + QByteArray::number(Port) + APath; }
    uint16_t Port = 0;

private:
    int fListener;
    std::thread fThread;

    // The value of the first line that starts with the name and a colon, in any case. For
    // "Content-Length: 7" the name's 14 characters and the colon are cut off, and trimming takes
    // the space and the carriage return, which leaves "7". A header that is absent gives an empty
    // value, which as a length reads as 0.
    static QByteArray Header(const QByteArray& ARequest, const QByteArray& AName) {
        for (const QByteArray& line : ARequest.split('\n'))
            if (line.toLower().startsWith(AName.toLower() + ':')) return line.mid(AName.size() + 1).trimmed();
        return {};
    }
    void Serve() {
        // The client is closed in the loop's own step, so a "continue" closes it too. Connections
        // are served one after another, and a failed accept, as after the destructor's shutdown,
        // ends the thread.
        for (int client; (client = accept(fListener, nullptr, nullptr)) >= 0; close(client)) {
            QByteArray request;
            char buffer[4096];
            qsizetype end = -1;
            while ((end = request.indexOf("\r\n\r\n")) < 0) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            // A client that closed before the empty line after its headers gets no answer, and the
            // server goes on with the next one.
            if (end < 0) continue;
            const qsizetype length = Header(request, "Content-Length").toLongLong();
            // The request is complete at the end of the headers plus 4 bytes for the empty line
            // plus the body: with headers ending at 100 and a length of 7 that is 111 bytes. One
            // read may bring part of the body along with the headers or nothing of it, so the
            // total size is compared.
            while (request.size() < end + 4 + length) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            const QByteArray path = request.split(' ').value(1);
            QByteArray status = "200 OK", body, extra;
            if (path == "/ok") {
                body = "hello";
                extra = "X-Test: 1\r\n";
            } else if (path == "/echo") {
                // Method, content type, nonce and body are joined by spaces, so that a single
                // comparison shows whether each part of a posted request arrived.
                body = request.split(' ').value(0) + ' ' + Header(request, "Content-Type") + ' ' +
                       Header(request, "X-Nonce") + ' ' + request.mid(end + 4);
            } else {
                status = "404 Not Found";
                body = "missing";
            }
            const QByteArray answer = "HTTP/1.1 " + status +
                                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                                      extra + "Connection: close\r\n\r\n" + body;
            (void)write(client, answer.constData(), size_t(answer.size()));
        }
    }
};

// Each test runs a renewal on folders of its own with a library made for tests. That library is
// steered through the configuration value and writes what it was asked to do into a report file. A
// report that does not exist therefore means that the library was not called.
class AcmeTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString ProgramDir, TempDir, Report;
    TYRServer::TConfiguration Config;
    int Restarts = 0;
    // The renewal holds the address of the configuration and its callback refers to this fixture.
    // Declared last, it is destroyed first, while both still exist.
    std::unique_ptr<TAcmeRenewal> Renewal;

    void SetUp() override {
        ProgramDir = Dir.filePath(QStringLiteral("program/"));
        TempDir = Dir.filePath(QStringLiteral("tmp/"));
        Report = Dir.filePath(QStringLiteral("report"));
        QDir().mkpath(ProgramDir);
        QDir().mkpath(TempDir);
        Config.SetCert(QStringLiteral("cert.pem"));
        Config.SetCertKey(QStringLiteral("key.pem"));
        Renewal = std::make_unique<TAcmeRenewal>(&Config, [this] { ++Restarts; });
        Renewal->LibraryPath = QStringLiteral(QUORVANE_FAKE_ACME);
        Renewal->ProgramDir = ProgramDir;
        Renewal->TempDir = TempDir;
        Renewal->Forced = false;
        // The clock stands at 01:30 on 28 March 2025, inside the hours in which a renewal may run.
        // Whether a test's certificate is due then depends on the issue date it writes alone: 31
        // January is, 1 March is not.
        Renewal->Clock = [] { return QDateTime(QDate(2025, 3, 28), QTime(1, 30)); };
    }
    // The library's value: outputs copied from those files, transport calls to those URLs.
    void Steer(const QString& ACert, const QString& AKey, const QByteArray& AGet = {},
               const QByteArray& APost = {}) {
        // The value is a list such as "report=R;cert=C;key=K". An empty argument is left out, and
        // the library then produces no such output, which is how a test brings about a failed
        // issue. The renewal refers to the same configuration object, so this works after the
        // renewal was made.
        QString value = QStringLiteral("report=") + Report;
        if (!ACert.isEmpty()) value += QStringLiteral(";cert=") + ACert;
        if (!AKey.isEmpty()) value += QStringLiteral(";key=") + AKey;
        if (!AGet.isEmpty()) value += QStringLiteral(";get=") + QString::fromUtf8(AGet);
        if (!APost.isEmpty()) value += QStringLiteral(";post=") + QString::fromUtf8(APost);
        Config.SetLetsEncrypt(value);
    }
    void WriteIssued(const QDate& ADate) {
        TIniFile(Renewal->TimeFile())
            .WriteString(QStringLiteral("ACME"), QStringLiteral("CertIssuedDate"),
                         ADate.toString(Qt::ISODate));
    }
    // What is left in the temporary folder besides the challenge folder.
    QStringList LeftInTemp() const {
        // The names directly in the folder are listed, not what lies below them. The Hidden flag
        // matters, since without it files whose names begin with a dot would be left behind
        // unnoticed.
        QStringList left;
        for (QDirIterator it(TempDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); it.hasNext();)
            if (const QString name = QFileInfo(it.next()).fileName(); name != QLatin1String(".well-known"))
                left << name;
        return left;
    }
};

} // namespace

TEST(AcmeDueTest, TwoCalendarMonthsLaterBetweenOneAndThree) {
    // The months are added one at a time, each cutting the day to the month's length: 31 January
    // gives 28 February and then 28 March, in a leap year 29 February and then 29 March. Adding
    // two months at once would give 31 March. The hours include 01:00 and exclude 03:00, and a
    // date missed long ago stays due but still waits for them.
    const struct {
        const char* name;
        QDate issued;
        QDateTime now;
        bool due;
    } rows[] = {
        {"31 January: due on 28 March at 01:00", {2025, 1, 31}, {{2025, 3, 28}, {1, 0}}, true},
        {"before 01:00", {2025, 1, 31}, {{2025, 3, 28}, {0, 59}}, false},
        {"at 03:00 no more", {2025, 1, 31}, {{2025, 3, 28}, {3, 0}}, false},
        {"02:59 still", {2025, 1, 31}, {{2025, 3, 28}, {2, 59}}, true},
        {"the day before", {2025, 1, 31}, {{2025, 3, 27}, {2, 0}}, false},
        {"a leap year: not on 28 March", {2024, 1, 31}, {{2024, 3, 28}, {2, 0}}, false},
        {"a leap year: on 29 March", {2024, 1, 31}, {{2024, 3, 29}, {1, 30}}, true},
        {"months later, in the window", {2025, 1, 31}, {{2025, 9, 1}, {1, 0}}, true},
        {"months later, outside it", {2025, 1, 31}, {{2025, 9, 1}, {12, 0}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TAcmeRenewal::IsDue(row.issued, row.now), row.due);
    }
}

TEST_F(AcmeTest, NotDueLoadsNoLibrary) {
    Steer(Dir.filePath(QStringLiteral("new-cert")), Dir.filePath(QStringLiteral("new-key")));
    // Two months after 1 March is 1 May, and the clock stands at 28 March. The hour would fit, so
    // it is the date alone that stops this check.
    WriteIssued(QDate(2025, 3, 1));
    EXPECT_FALSE(Renewal->CheckOnce());
    EXPECT_FALSE(QFileInfo::exists(Report));
    EXPECT_EQ(Restarts, 0);
}

TEST_F(AcmeTest, ASuccessStoresTheCertificateKeepsBackupsAndRecordsTheDay) {
    const QString newCert = Dir.filePath(QStringLiteral("new-cert")),
                  newKey = Dir.filePath(QStringLiteral("new-key"));
    WriteFile(newCert, "NEW CERT");
    WriteFile(newKey, "NEW KEY");
    WriteFile(ProgramDir + QStringLiteral("cert.pem"), "OLD CERT");
    WriteFile(ProgramDir + QStringLiteral("key.pem"), "OLD KEY");
    QFile::setPermissions(ProgramDir + QStringLiteral("key.pem"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const TLoopbackHTTP http;
    // The library is told to call the transport routines it was handed: a GET of "/ok" and a POST
    // to "/echo". What came back goes into its report, which is examined at the end of the test.
    Steer(newCert, newKey, http.URL("/ok"), http.URL("/echo"));
    WriteIssued(QDate(2025, 1, 31));
    const TLogTail log;
    TLogSettings& levels = LogSettings();
    // The success line has to reach the log whatever levels the test program runs with. The levels
    // belong to the whole process, so the guard puts the old ones back on each way out of the
    // test.
    const TLogLevels saved = levels.fLogLevel.exchange(TLogLevels{llError, llOperation});
    const TScopeGuard restore([&] { levels.fLogLevel = saved; });
    EXPECT_TRUE(Renewal->CheckOnce());
    EXPECT_EQ(Restarts, 1);
    EXPECT_EQ(ReadFile(ProgramDir + QStringLiteral("cert.pem")), "NEW CERT");
    EXPECT_EQ(ReadFile(ProgramDir + QStringLiteral("key.pem")), "NEW KEY");
    EXPECT_EQ(ReadFile(ProgramDir + QStringLiteral("cert.pem.bkp")), "OLD CERT");
    EXPECT_EQ(ReadFile(ProgramDir + QStringLiteral("key.pem.bkp")), "OLD KEY");
    EXPECT_EQ(ModeOf(ProgramDir + QStringLiteral("key.pem")), 0600u);
    EXPECT_EQ(ModeOf(ProgramDir + QStringLiteral("key.pem.bkp")), 0600u);
    // The recorded day is that of the renewal's clock, not the real one. The next renewal is
    // counted from it, so it must change after a success and, as the next test shows, stay after a
    // failure.
    EXPECT_EQ(TIniFile(Renewal->TimeFile())
                  .ReadString(QStringLiteral("ACME"), QStringLiteral("CertIssuedDate"), {}),
              QStringLiteral("2025-03-28"));
    EXPECT_EQ(LeftInTemp(), QStringList());
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QLatin1String("LetsEncrypt was successful. Key and Cert are generated.")))
        << text.toStdString();

    // What the library was handed: the challenge folder (made), the account key's path, and
    // routines that reach the loopback server.
    const QString report = QString::fromUtf8(ReadFile(Report));
    // The library gets the challenge folder with a slash at its end, and the folder must exist by
    // then: the token file checked below is written straight into it.
    EXPECT_TRUE(
        report.contains(QStringLiteral("init ") + TempDir + QStringLiteral(".well-known/acme-challenge/\n")))
        << report.toStdString();
    EXPECT_TRUE(QFileInfo::exists(TempDir + QStringLiteral(".well-known/acme-challenge/token")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("issue ") + ProgramDir + QStringLiteral("acme-account-key.pem\n")));
    // The report gives the status, the size of the body and the body: "hello" has 5 bytes. The
    // header of the answer follows, so the out values for headers are covered too.
    EXPECT_TRUE(report.contains(QLatin1String("get 200 5 hello|")));
    EXPECT_TRUE(report.contains(QLatin1String("X-Test: 1\r\n")));
    EXPECT_TRUE(report.contains(QLatin1String(" POST application/jose+json abc {\"a\":1}|")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("alloc zeroed")));
}

TEST_F(AcmeTest, AMissingOutputIsLoggedAndChangesNothing) {
    const QString newCert = Dir.filePath(QStringLiteral("new-cert"));
    WriteFile(newCert, "NEW CERT");
    WriteFile(ProgramDir + QStringLiteral("cert.pem"), "OLD CERT");
    // The library delivers a certificate but no key. Storing one without the other would leave a
    // pair that does not match and a server that cannot offer TLS, so the old files have to stay
    // and no backup is made.
    Steer(newCert, QString());
    // The certificate was issued one day before the clock's date and is far from due. Forced makes
    // the check run all the same.
    Renewal->Forced = true;
    WriteIssued(QDate(2025, 3, 27));
    const TLogTail log;
    // The result tells that a renewal was attempted, not that it succeeded. The failure shows in
    // the log line, in the missing restart and in the unchanged date.
    EXPECT_TRUE(Renewal->CheckOnce());
    EXPECT_EQ(Restarts, 0);
    const QString text = log.Text();
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("LetsEncrypt was NOT successful\\. \\S+/key\\.pem "
                                                        "does not exist"))))
        << text.toStdString();
    // Other test programs write to the same log at the same time (the other renewal tests among
    // them): only a line naming this test's folder counts.
    EXPECT_FALSE(text.contains(QRegularExpression(QRegularExpression::escape(Dir.path()) +
                                                  QStringLiteral("\\S*/cert\\.pem does not exist"))))
        << text.toStdString();
    EXPECT_EQ(ReadFile(ProgramDir + QStringLiteral("cert.pem")), "OLD CERT");
    EXPECT_FALSE(QFileInfo::exists(ProgramDir + QStringLiteral("cert.pem.bkp")));
    EXPECT_EQ(TIniFile(Renewal->TimeFile())
                  .ReadString(QStringLiteral("ACME"), QStringLiteral("CertIssuedDate"), {}),
              QStringLiteral("2025-03-27"));
    EXPECT_EQ(LeftInTemp(), QStringList());
}

TEST_F(AcmeTest, AMissingLibraryIsLogged) {
    Renewal->LibraryPath = Dir.filePath(QStringLiteral("quorvane.acme.so"));
    const TLogTail log;
    EXPECT_FALSE(Renewal->RequestCertificate());
    EXPECT_TRUE(
        log.Text().contains(QLatin1String("LetsEncrypt libquorvane.acme lib cannot be loaded. Error: ")));
}

TEST(AcmeTransportTest, AFailedExchangeAnswers500AndLeavesTheOutValues) {
    const TLoopbackHTTP http;
    static char sentinel;
    // The address of a variable of its own serves as the mark. A null pointer would not show
    // whether a routine left the value alone or set it to null. The sizes start at -7 for the same
    // reason, as no real answer has that size.
    char* const untouched = &sentinel;
    const struct {
        const char* name;
        QByteArray url;
    } rows[] = {
        {"an error status", http.URL("/missing")},
        {"nobody listening", "http://127.0.0.1:" + QByteArray::number(FreePort()) + "/ok"},
        {"not a URL", "::"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        char* body = untouched;
        char* headers = untouched;
        int64_t bodySize = -7, headersSize = -7;
        EXPECT_EQ(AcmeTransport::Get(row.url.constData(), &body, &bodySize, &headers, &headersSize), 500);
        // The second call uses the same four variables without setting them anew, so the checks
        // below cover both routines: a write by either would show.
        EXPECT_EQ(AcmeTransport::Post(row.url.constData(), "text/plain", "x", nullptr, 0, &body, &bodySize,
                                      &headers, &headersSize),
                  500);
        EXPECT_EQ(body, untouched);
        EXPECT_EQ(headers, untouched);
        EXPECT_EQ(bodySize, -7);
        EXPECT_EQ(headersSize, -7);
    }
}

TEST_F(AcmeTest, ARenewedCertificateReachesTLSClientsAfterTheRestart) {
    MakeCertificate(ProgramDir + QStringLiteral("cert.pem"), ProgramDir + QStringLiteral("key.pem"),
                    QStringLiteral("old-cert"));
    const QString newCert = Dir.filePath(QStringLiteral("new-cert")),
                  newKey = Dir.filePath(QStringLiteral("new-key"));
    MakeCertificate(newCert, newKey, QStringLiteral("new-cert"));
    Config.SetPort(0);
    Config.SetHttpsPort(FreePort());
    // The fixture's relative names are replaced by full paths before the socket server starts,
    // since the socket server and the renewal have to work on the same two files.
    Config.SetCert(ProgramDir + QStringLiteral("cert.pem"));
    Config.SetCertKey(ProgramDir + QStringLiteral("key.pem"));
    const TRef<TTestServer> server(new TTestServer());
    server->Configuration = &Config;
    TYRSocketServer sockets(server.get());
    sockets.Start();
    const auto subject = [&] {
        // The client prints the certificate it was shown on a line beginning with "subject=", and
        // the rest of that line is returned. Spacing around the name differs between OpenSSL
        // versions, so callers look for the common name within it. Without a connection there is
        // no such line, the result is empty and their check fails.
        const TToolResult client = RunTool(QStringLiteral("openssl"),
                                           {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                            QStringLiteral("127.0.0.1:%1").arg(Config.HttpsPort())},
                                           MergedOptions(20000));
        return QString::fromUtf8(client.Output).section(QStringLiteral("subject="), 1).section(u'\n', 0, 0);
    };
    EXPECT_TRUE(subject().contains(QLatin1String("old-cert")));

    // The certificate files are configured as absolute paths here: stored where they are named.
    Renewal = std::make_unique<TAcmeRenewal>(&Config, [&] { sockets.Restart(); });
    // The fixture's renewal merely counted restarts. This one restarts the real socket server, so
    // the settings made in SetUp have to be given again. The clock is left alone, as Forced makes
    // the date irrelevant. The callback refers to the local socket server and must not be called
    // once the test body has ended.
    Renewal->LibraryPath = QStringLiteral(QUORVANE_FAKE_ACME);
    Renewal->ProgramDir = Dir.filePath(QStringLiteral("program/"));
    Renewal->TempDir = TempDir;
    Renewal->Forced = true;
    Steer(newCert, newKey);
    const TLogTail log;
    EXPECT_TRUE(Renewal->CheckOnce());
    EXPECT_TRUE(log.Text().contains(QLatin1String("Restarted Socket/Web Server")));
    // A new connection gets the new certificate, which shows that the restart read the files
    // again. Replacing the files without it would leave the running server with the pair it had
    // loaded at its start.
    EXPECT_TRUE(subject().contains(QLatin1String("new-cert")));
}

TEST_F(AcmeTest, TheLoopChecksAtOnceAndEndsWhenStopped) {
    Steer(QString(), QString());
    // With Forced each check calls the library, due or not, so a second one would add another
    // "init" line to the report. The 100 ms below are about ten ticks of 10 ms.
    Renewal->Forced = true;
    Renewal->TickMilliseconds = 10;
    std::thread loop([&] { Renewal->Check(); });
    // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that was not
    // joined, which ends the whole program.
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(Report); }));
    // About half an hour between checks: one, however many ticks pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = std::chrono::steady_clock::now();
    Renewal->Stop();
    loop.join();
    // The loop has to see the stop at its next tick and not sleep through the time to the next
    // check, or a server with a renewal would take up to half an hour to stop.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    EXPECT_EQ(QString::fromUtf8(ReadFile(Report)).count(QLatin1String("init ")), 1);
}

// ---------------------------------------------------------------------------------------------
// The service host

namespace {

// A configuration whose system database has a driver that is not there, on any free port.
TServerConfig NoDatabase(const QString& ADriver, const QString& ALines = {}) {
    TServerConfig config;
    config.Port = 0;
    config.Driver = ADriver;
    config.Lines = ALines;
    return config;
}

// Hosts whose every try fails: an instance whose database driver is not there, or whose name
// leads out of the configuration folder.
class ServiceHostTest : public ::testing::Test {
protected:
    // The block's name is set before the reader is made and put back after it is gone, as members
    // are destroyed in reverse order. Hosts are local to the tests, so they end before the fixture
    // that their Report refers to.
    TOwnStateBlock Names;
    TProgramFolders Folders;
    TStateBlockReader Reader;
    QStringList Reports;

    std::unique_ptr<TyrService> Host(const QStringList& AArguments) {
        auto host = std::make_unique<TyrService>(AArguments, false);
        // The first try comes 20 ms after the start and each further one 60 ms after the last, so
        // three failures take 140 ms. A test may still change an interval between this helper and
        // ServiceStart.
        host->FirstInterval = 20;
        host->RetryInterval = 60;
        host->Report = [this](const QString& AText) { Reports << AText; };
        host->ServiceCreate();
        return host;
    }
    // The block's latest text once it holds one that begins so.
    QString WaitForMessage(const QString& APrefix) {
        // The last text seen is returned even when the wait ran out, so that a failed check shows
        // what the block held. The block keeps the newest message alone: a text that is soon
        // replaced can be missed, so tests wait for messages that stay.
        QString latest;
        WaitFor([&] {
            QString text;
            if (Reader.Poll(text)) latest = text;
            return latest.startsWith(APrefix);
        });
        return latest;
    }
};

} // namespace

TEST_F(ServiceHostTest, AfterTheThirdFailedTryGivesUpNamingTheCause) {
    WriteFile(Folders.ConfigDir + QStringLiteral("nodriver.qvc"),
              NoDatabase(QStringLiteral("quorvane.absent1")).Text());
    const TLogTail log;
    auto host = Host({QStringLiteral("nodriver")});
    // The tries run while the test waits, so the callback may come on another thread than the one
    // that reads the count. It counts calls that name the missing driver, which makes a call with
    // another cause show up as 0.
    std::atomic<int> gaveUp{0};
    host->OnGaveUp = [&](const QString& ACause) {
        if (ACause.contains(QLatin1String("quorvane.absent1"))) ++gaveUp;
    };
    const auto started = std::chrono::steady_clock::now();
    host->ServiceStart();
    const QString message = WaitForMessage(QStringLiteral("STARTERROR:"));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The message may be readable a moment before the host has finished giving up. The number of
    // tries and the count of calls are read after this wait, when they no longer change.
    EXPECT_TRUE(WaitFor([&] { return !host->Starting(); }));
    EXPECT_TRUE(message.startsWith(QStringLiteral("STARTERROR:"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("quorvane.absent1"))) << message.toStdString();
    EXPECT_EQ(host->Tries(), 3);
    // The error reaches the block after the last try and not after the first: 20 ms to the first,
    // 60 to the second and 60 to the third make at least 140. The log, in contrast, gets a line
    // for each of the three.
    EXPECT_GE(elapsed, std::chrono::milliseconds(20 + 60 + 60));
    // Other test programs may write to the same log at the same time.
    EXPECT_EQ(log.Text().count(
                  QRegularExpression(QStringLiteral("Error starting the server: [^\n]*quorvane\\.absent1"))),
              3);

    // Nothing serves refusals: the host gives up once, with the cause, for the program to end.
    EXPECT_EQ(gaveUp.load(), 1);
    EXPECT_TRUE(host->StartFailure().contains(QLatin1String("quorvane.absent1")));
    EXPECT_FALSE(host->SocketServer());

    // A host that has given up can still be stopped. The stop message then replaces the error in
    // the block, and no server object is left.
    host->ServiceStop();
    EXPECT_EQ(WaitForMessage(QStringLiteral("STOP:")), QStringLiteral("STOP:Quorvane Server stopped!"));
    EXPECT_FALSE(host->SocketServer());
    EXPECT_FALSE(host->Server());
}

TEST_F(ServiceHostTest, AStopWhileWaitingEndsTheTries) {
    auto host = Host({QStringLiteral("../outside")});
    // With a minute before the first try, the stop surely falls into the waiting time. It has to
    // break the wait off: the count of 0 shows that no try was made, and the test would otherwise
    // last that minute.
    host->FirstInterval = 60000;
    host->ServiceStart();
    host->ServiceStop();
    EXPECT_EQ(host->Tries(), 0);
    EXPECT_EQ(WaitForMessage(QStringLiteral("STOP:")), QStringLiteral("STOP:Quorvane Server stopped!"));
}

TEST_F(ServiceHostTest, TheRenewalThreadEndsBeforeTheServerGoes) {
    WriteFile(Folders.ConfigDir + QStringLiteral("acme.qvc"),
              NoDatabase(QStringLiteral("quorvane.none"), QStringLiteral("LetsEncrypt=value\n")).Text());
    const TLogTail log;
    auto host = Host({QStringLiteral("acme")});
    host->ServiceStart();
    // "START" is also the beginning of "STARTERROR:", so either outcome ends this wait. The
    // renewal does not depend on it, as it has to run although the database driver is missing.
    WaitForMessage(QStringLiteral("START"));
    // The first check comes a second after the start; the library is not there.
    EXPECT_TRUE(WaitFor([&] {
        return log.Text().contains(QLatin1String("LetsEncrypt libquorvane.acme lib"));
    })) << log.Text().toStdString();
    const auto asked = std::chrono::steady_clock::now();
    // There is no ServiceStop here: the destructor itself has to stop the renewal thread and wait
    // for it, since the thread uses the configuration and server that go next. The limit of 900 ms
    // shows that it does not sit out a pause between checks.
    host.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(900));
}

TEST(ServiceNamesTest, InstanceDisplayAndServiceNames) {
    // The first argument is the instance unless it begins with "-", so "/x" counts as a name here.
    // The service name is the display name with its parentheses dropped and other special
    // characters as underscores: "Quorvane Server (/x)" has a space and a slash side by side,
    // hence two underscores. In the last row the eight marks between b and the inner parenthesis
    // give eight. The default instance has a fixed name.
    const struct {
        QStringList arguments;
        QString instance, display, service;
    } rows[] = {
        {{"prod", "-install"}, "prod", "Quorvane Server (prod)", "Quorvane_Server_prod"},
        {{"-install", "prod"}, "", "Quorvane Server (Default Instance)", "QuorvaneServer"},
        {{}, "", "Quorvane Server (Default Instance)", "QuorvaneServer"},
        {{"/x", "-debug"}, "/x", "Quorvane Server (/x)", "Quorvane_Server__x"},
        {{"a b\"*-:<>?|(c)"},
         "a b\"*-:<>?|(c)",
         "Quorvane Server (a b\"*-:<>?|(c))",
         "Quorvane_Server_a_b________c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const QString instance = TyrService::InstanceName(row.arguments);
        EXPECT_EQ(instance, row.instance);
        EXPECT_EQ(TyrService::ServiceDisplayName(instance), row.display);
        EXPECT_EQ(TyrService::ServiceName(instance), row.service);
    }
    // A switch takes exactly one leading "-" or "/" and is compared without regard to case. Two
    // dashes or none make it an ordinary argument.
    EXPECT_TRUE(TyrService::FindSwitch({QStringLiteral("/DeBuG")}, QStringLiteral("debug")));
    EXPECT_FALSE(TyrService::FindSwitch({QStringLiteral("--debug")}, QStringLiteral("debug")));
    EXPECT_FALSE(TyrService::FindSwitch({QStringLiteral("debug")}, QStringLiteral("debug")));
}

// ---------------------------------------------------------------------------------------------
// The programs

namespace {

// The real server program runs as a process of its own, with its folders and the folder for units
// below a temporary home and a stand-alone script as systemctl. The script appends each call's
// arguments to a file, so tests can check which calls were made and in what order.
class ServerProgramTest : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString Units, Calls;

    void SetUp() override {
        Units = Home.filePath(QStringLiteral("units"));
        Calls = Home.filePath(QStringLiteral("systemctl-calls"));
        QDir().mkpath(Units);
        WriteFile(Home.filePath(QStringLiteral("bin/systemctl")),
                  "#!/bin/sh\necho \"$@\" >> \"$SYSTEMCTL_CALLS\"\nexit ${SYSTEMCTL_EXIT:-0}\n");
        // Without the right to execute, the search through PATH would pass over this script and go
        // on to the machine's own systemctl, which a test must not reach. The script ends with 0
        // unless SYSTEMCTL_EXIT says otherwise.
        QFile::setPermissions(Home.filePath(QStringLiteral("bin/systemctl")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TToolOptions Options(const QString& AUnits = {}) const {
        TToolOptions options;
        options.MergeErrors = true;
        // The state block's name carries the process id of the test, so the started programs do
        // not meet those of another test program or an installed server. The fake's folder stands
        // before the inherited PATH, which is still needed for the shell and its tools.
        options.Environment = {
            {QStringLiteral("HOME"), Home.path()},
            {QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_DATA_HOME"), Home.filePath(QStringLiteral("data"))},
            {QStringLiteral("PATH"),
             Home.filePath(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH")},
            {QStringLiteral("QUORVANE_SYSTEMD_UNIT_DIR"), AUnits.isEmpty() ? Units : AUnits},
            {QStringLiteral("SYSTEMCTL_CALLS"), Calls},
            {QStringLiteral("QUORVANE_STATE_BLOCK"), QStringLiteral("QuorvaneProgramTest%1").arg(getpid())},
        };
        return options;
    }
    TToolResult Run(const QStringList& AArguments, const QString& AUnits = {}) const {
        return RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), AArguments, Options(AUnits));
    }
    QString Config() const { return Home.filePath(QStringLiteral("config/Quorvane/server.qvc")); }
};

} // namespace

TEST_F(ServerProgramTest, InstallAndUninstallWriteTheUnitAndCallSystemctl) {
    const TToolResult install = Run({QStringLiteral("prod"), QStringLiteral("-install")});
    EXPECT_EQ(install.ExitCode, 0);
    EXPECT_EQ(install.Output, QByteArray("Service installed successfully\n"));
    const QString unit = QString::fromUtf8(ReadFile(Units + QStringLiteral("/Quorvane_Server_prod.service")));
    EXPECT_TRUE(unit.contains(QLatin1String("\nDescription=Quorvane Server (prod)\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QLatin1String("quorvane.server.service prod\n"))) << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("\nExecStart=") +
                              QFileInfo(QStringLiteral(QUORVANE_SERVER_PROGRAM)).absolutePath()));
    EXPECT_TRUE(unit.contains(QLatin1String("\nWantedBy=multi-user.target\n")));
    // The order is part of the check: systemd reads its units again before the new one is enabled
    // for the start of the machine.
    EXPECT_EQ(ReadFile(Calls), "daemon-reload\nenable Quorvane_Server_prod.service\n");

    // A second install of the same service is refused and keeps the unit.
    const TToolResult again = Run({QStringLiteral("prod"), QStringLiteral("-install")});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(
        again.Output.startsWith("Service \"Quorvane Server (prod)\" failed to install with error: \""));

    // The script appends to the file, so it is removed to leave the calls of the uninstall alone
    // in the next comparison.
    QFile::remove(Calls);
    const TToolResult uninstall =
        Run({QStringLiteral("prod"), QStringLiteral("-uninstall"), QStringLiteral("-silent")});
    EXPECT_EQ(uninstall.ExitCode, 0);
    EXPECT_EQ(uninstall.Output, QByteArray());
    EXPECT_FALSE(QFileInfo::exists(Units + QStringLiteral("/Quorvane_Server_prod.service")));
    // Disabling comes first, as systemctl needs the unit file for it. The reload follows so that
    // systemd forgets the unit that is gone.
    EXPECT_EQ(ReadFile(Calls), "disable Quorvane_Server_prod.service\ndaemon-reload\n");

    // The first argument is a switch: the default instance.
    EXPECT_TRUE(Run({QStringLiteral("-install"), QStringLiteral("prod")}).Succeeded());
    EXPECT_TRUE(QFileInfo::exists(Units + QStringLiteral("/QuorvaneServer.service")));
    const QString plain = QString::fromUtf8(ReadFile(Units + QStringLiteral("/QuorvaneServer.service")));
    // The line ends right after the program's name: the default instance is started without an
    // argument. The "prod" after the switch is not taken as an instance.
    EXPECT_TRUE(plain.contains(QLatin1String("quorvane.server.service\n"))) << plain.toStdString();
}

TEST_F(ServerProgramTest, AnInstallThatFailsIsReportedEvenWhenSilent) {
    // Root writes anywhere but in /sys; anybody else not into a folder without write access.
    QString denied = Home.filePath(QStringLiteral("locked"));
    QDir().mkpath(denied);
    QFile::setPermissions(denied, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (geteuid() == 0) denied = QStringLiteral("/sys");
    const TToolResult install = Run({QStringLiteral("-install"), QStringLiteral("-silent")}, denied);
    EXPECT_EQ(install.ExitCode, 1);
    const QString output = QString::fromUtf8(install.Output);
    EXPECT_TRUE(
        output.startsWith(QStringLiteral("Service \"Quorvane Server (Default Instance)\" failed to install "
                                         "with error: \"")))
        << output.toStdString();
    EXPECT_TRUE(output.endsWith(QStringLiteral("\"\nPlease, try installing service as Administrator.\n")))
        << output.toStdString();
    // The unit could not be written, so systemctl must not have been called at all: the file of
    // its calls does not exist.
    EXPECT_FALSE(QFileInfo::exists(Calls));

    // An instance name that would break the unit file's lines is refused.
    const TToolResult broken = Run({QStringLiteral("a\nExecStartPre=/bin/x"), QStringLiteral("-install")});
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_TRUE(broken.Output.contains(
        "failed to install with error: \"The instance name holds a control character.\""))
        << broken.Output.toStdString();
    EXPECT_EQ(QDir(Units).entryList(QDir::Files), QStringList());

    // systemctl refusing: the unit goes again.
    TToolOptions refused = Options();
    // The script now ends with 1, so the first call after the unit was written, the reload, fails.
    // The install has to take its file back, or a later try would be refused because the service
    // seems to be installed.
    refused.Environment.emplace_back(QStringLiteral("SYSTEMCTL_EXIT"), QStringLiteral("1"));
    const TToolResult failed =
        RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), {QStringLiteral("-install")}, refused);
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_TRUE(failed.Output.contains("failed to install with error: \"systemctl daemon-reload failed\"\n"))
        << failed.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Units + QStringLiteral("/QuorvaneServer.service")));
}

TEST_F(ServerProgramTest, MaintenanceSwitchesCheckTheirArgumentsFirst) {
    TServerConfig kept;
    kept.Name = QStringLiteral("Kept");
    WriteFile(Config(), kept.Text());
    // The bytes of a valid file are kept for comparison after each refused run below. A run that
    // wrote its parameters before it had checked them would change the file and be found out, even
    // if its message were right.
    const QByteArray config = ReadFile(Config());
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray output;
    } rows[] = {
        {"configure without a port",
         {"-configure", "-name", "X", "-dbkind", "firebird", "-dbname", "Y", "-archive", "Z"},
         "Server Port parameter is missing or incorect.\n"},
        {"configure without a name", {"-configure", "-port", "1"}, "System Name parameter is missing.\n"},
        {"configure without an archive",
         {"-configure", "-name", "X", "-port", "1", "-dbkind", "firebird", "-dbname", "Y"},
         "Archive Path parameter is missing.\n"},
        {"import alone", {"-import"}, "Missing directory parameter.\n"},
        {"export alone", {"-export"}, "Missing directory parameter.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TToolResult run = Run(row.arguments);
        EXPECT_EQ(run.Output, row.output);
        EXPECT_EQ(ReadFile(Config()), config);
    }
    // Without a switch that says what to do the program says so and shows the usage.
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("prod")}}) {
        const TToolResult run = Run(arguments);
        // An instance name alone is not an order to do something. The code 2 sets such a call
        // apart from a run that was tried and failed, which ends with 1.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Output.startsWith("No switch names what to do")) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains("\nUsage: \n")) << run.Output.toStdString();
        EXPECT_EQ(ReadFile(Config()), config);
    }
    EXPECT_FALSE(QFileInfo::exists(Calls));

    // A port that is not a number ends the run with the conversion error.
    const TToolResult bad = Run({QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("X"),
                                 QStringLiteral("-port"), QStringLiteral("80x"), QStringLiteral("-dbkind"),
                                 QStringLiteral("firebird"), QStringLiteral("-dbname"), QStringLiteral("Y"),
                                 QStringLiteral("-archive"), QStringLiteral("Z")});
    EXPECT_EQ(bad.ExitCode, 1);
    // The text has to be a number as a whole: "80x" is not read as 80. This error ends the run
    // before the file is touched, as the comparison below shows.
    EXPECT_EQ(bad.Output, QByteArray("Error: '80x' is not a valid integer value\n"));
    EXPECT_EQ(ReadFile(Config()), config);

    // All there: the file is written, readable by its owner only.
    const TToolResult configure =
        Run({QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("Prod"),
             QStringLiteral("-port"), QStringLiteral("8091"), QStringLiteral("-dbkind"),
             QStringLiteral("firebird"), QStringLiteral("-dbname"), QStringLiteral("/db/prod.fdb"),
             QStringLiteral("-archive"), Home.filePath(QStringLiteral("archive")),
             QStringLiteral("-mainserver"), QStringLiteral("main:8090")});
    EXPECT_TRUE(configure.Succeeded()) << configure.Output.toStdString();
    const TIniFile written(Config());
    EXPECT_EQ(written.ReadString(QStringLiteral("Server"), QStringLiteral("Name"), {}),
              QStringLiteral("Prod"));
    // Neither an HTTP port nor a database host was given: the port is written as 0, which leaves
    // that interface off, and the host as "localhost". The address given with "-mainserver" ends
    // up under the key LicenseServer.
    EXPECT_EQ(written.ReadString(QStringLiteral("Server"), QStringLiteral("HttpPort"), {}),
              QStringLiteral("0"));
    EXPECT_EQ(written.ReadString(QStringLiteral("Server"), QStringLiteral("DataStorageHost"), {}),
              QStringLiteral("localhost"));
    EXPECT_EQ(written.ReadString(QStringLiteral("Server"), QStringLiteral("LicenseServer"), {}),
              QStringLiteral("main:8090"));
    EXPECT_EQ(ModeOf(Config()), 0600u);
}

TEST_F(ServerProgramTest, AConfigurationWithAPasswordOnTheCommandLineIsWrittenWithoutIt) {
    const TToolResult configure =
        Run({QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("Prod"), QStringLiteral("-port"),
             QStringLiteral("8091"), QStringLiteral("-dbkind"), QStringLiteral("firebird"), QStringLiteral("-dbname"),
             QStringLiteral("YRSYSTEM"), QStringLiteral("-archive"), Home.filePath(QStringLiteral("archive")),
             QStringLiteral("-dbpwd"), QStringLiteral("Secret-On-Line")});
    EXPECT_EQ(configure.ExitCode, 0) << configure.Output.toStdString();
    // A command line can be seen by other users of the machine and stays in the shell's history.
    // The run succeeds but points to the two other ways to hand over a password.
    EXPECT_TRUE(configure.Output.contains("-passwordfile FILE")) << configure.Output.toStdString();
    EXPECT_TRUE(configure.Output.contains("-passwordstdin")) << configure.Output.toStdString();
    EXPECT_TRUE(configure.Output.contains(("Wrote the configuration " + Config()).toUtf8()))
        << configure.Output.toStdString();
    const QByteArray written = ReadFile(Config());
    EXPECT_TRUE(written.contains("Name=Prod")) << written.toStdString();
    // Both the plain password and its encoded form are looked for, since leaving the encoded one
    // in the file would also store what was given on the command line.
    for (const QByteArray& form : {QByteArray("Secret-On-Line"), CryptPassword(QStringLiteral("Secret-On-Line")).toUtf8()})
        EXPECT_FALSE(written.contains(form));
}

TEST_F(ServerProgramTest, HelpPrintsTheUsageAndDoesNothingElse) {
    // Help comes before any other switch: the "-install" beside it must have no effect, which the
    // missing unit file confirms at the end.
    const TToolResult help = Run({QStringLiteral("-help"), QStringLiteral("-install")});
    EXPECT_EQ(help.ExitCode, 0);
    const QStringList lines = QString::fromUtf8(help.Output).split(u'\n');
    // There are 38 lines of usage, and the split adds an empty piece after the last line break. A
    // line added to the usage or taken from it changes this number, the index 37 below and the end
    // of the loop over the columns.
    ASSERT_EQ(lines.size(), 39); // the last one empty
    EXPECT_EQ(lines[0], QStringLiteral("Usage: "));
    EXPECT_EQ(
        lines[37],
        QStringLiteral(
            "      [-mainpassword]                     Its password: the second line of the password file."));
    // Every switch that run.sh gives the program is listed.
    const QString runScript = QString::fromUtf8(ReadFile(QStringLiteral(QUORVANE_SOURCE_DIR "/run.sh")));
    // A switch in the script is a space, a dash and small letters. The lines searched are the rest
    // of the line after the first "-configure" and the one that follows it, so switches on a third
    // line would not be looked at.
    static const QRegularExpression switches(QStringLiteral(" (-[a-z]+)\\b"));
    for (auto it = switches.globalMatch(runScript.section(QStringLiteral("-configure"), 1).section(u'\n', 0, 1));
         it.hasNext();) {
        const QString used = it.next().captured(1);
        // Listed as " -name value" or, when it may be left out, "[-name value]".
        EXPECT_TRUE(help.Output.contains((u' ' + used + u' ').toUtf8()) ||
                    help.Output.contains((u'[' + used + u' ').toUtf8()))
            << used.toStdString();
    }
    // -version prints the version, and neither writes a file: the home stays empty.
    const TToolResult version = Run({QStringLiteral("-version")});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Output.startsWith("quorvane.server 1.")) << version.Output.toStdString();
    QDirIterator files(Home.path(), QDir::Files, QDirIterator::Subdirectories);
    QStringList made;
    while (files.hasNext())
        made << files.next();
    // The fake systemctl lies in the home as well, so the list of files is not empty. What is
    // checked is that no log file was made.
    EXPECT_TRUE(made.filter(QStringLiteral(".log")).isEmpty()) << made.join(u' ').toStdString();
    // Every option line's description begins in column 43; continuation lines there too.
    for (int i = 3; i < 38; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        if (lines[i] == QLatin1String("OPTIONS:") || lines[i] == QLatin1String("    CONFIGS:")) continue;
        // Positions count from 0, so column 43 is position 42. The space before it and the
        // character in it together show that the description begins exactly there.
        EXPECT_EQ(lines[i].at(41), u' ');
        EXPECT_NE(lines[i].at(42), u' ');
    }
    EXPECT_FALSE(QFileInfo::exists(Units + QStringLiteral("/QuorvaneServer.service")));
    EXPECT_EQ(Run({QStringLiteral("/?")}).Output, help.Output);
}

// The programs with a database behind them, so they stay out of the ThreadSanitizer run with the
// database tests.
class ServiceProgramTest : public ServerProgramTest {
protected:
    // A configuration whose system database is on a server that does not answer.
    void WriteUnreachableDatabaseConfig() {
        TServerConfig config = TServerConfig::Embedded(QStringLiteral("/nowhere/none.fdb"),
                                                       Home.filePath(QStringLiteral("archive")));
        config.Port = FreePort();
        // This is Firebird's form of host and port: port 1 of the loopback address. The address
        // needs no lookup of a name and no network, so the attempt stays on the machine.
        config.Host = QStringLiteral("127.0.0.1/1");
        config.UserName.clear();
        WriteFile(Config(), config.Text());
    }
};

TEST_F(ServiceProgramTest, ADebugRunWithAnUnreachableDatabaseTriesOnceAndEndsNamingTheCause) {
    WriteUnreachableDatabaseConfig();
    // A server without its database would only answer that it failed: the run ends with 1.
    const TToolResult run = RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), {QStringLiteral("-debug")}, Options());
    const QString output = QString::fromUtf8(run.Output + run.Errors);
    EXPECT_EQ(run.ExitCode, 1) << output.toStdString();
    // The service tries three times before it gives up, a console run once: the person at the
    // console sees the cause at once and can start it again.
    EXPECT_EQ(output.count(QLatin1String("Error starting the server: ")), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("The server could not start: "))) << output.toStdString();
    // That prompt belongs to a server that is up. Its absence shows that the run ended before it
    // began to wait for the user.
    EXPECT_FALSE(output.contains(QLatin1String("Press Ctrl-C"))) << output.toStdString();
}

// "-mime-trace" in a console run prints the type table the web front end answers files with, one
// "MIME: extension=type" line per entry, once; a run without it prints none.
TEST_F(ServiceProgramTest, MimeTracePrintsTheTypeTableOnceInAConsoleRun) {
    WriteUnreachableDatabaseConfig();
    const auto mimeLines = [&](const QStringList& AArguments) {
        // The database cannot be reached, so the run ends by itself soon after the table is
        // printed and needs no signal to stop it. The mixed case in the switch below is
        // deliberate, as case does not matter in switches.
        const TToolResult run = RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), AArguments, Options());
        QStringList lines;
        for (const QString& line : QString::fromUtf8(run.Output).split(u'\n'))
            if (line.startsWith(QLatin1String("MIME: "))) lines << line;
        return lines;
    };
    const QStringList traced = mimeLines({QStringLiteral("-debug"), QStringLiteral("-MIME-Trace")});
    EXPECT_TRUE(traced.contains(QStringLiteral("MIME: html=text/html"))) << traced.join(u'\n').toStdString();
    EXPECT_TRUE(traced.contains(QStringLiteral("MIME: png=image/png")));
    // Every entry once, each an extension and its type.
    EXPECT_EQ(QSet<QString>(traced.cbegin(), traced.cend()).size(), traced.size());
    // One equals sign, no spaces and a slash within the type are required, as in "MIME:
    // html=text/html". An empty table would pass this loop, but it has already failed the check
    // for html.
    for (const QString& line : traced)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^MIME: [^=\\s]+=[^=\\s]+/[^=\\s]+$")).match(line).hasMatch())
            << line.toStdString();
    EXPECT_EQ(mimeLines({QStringLiteral("-debug")}), QStringList());
}

// The service program as systemd runs it: the start 2 seconds later, then serving until SIGTERM,
// each step in the state block, read by a second process, and in the journal's lines.
TEST_F(ServiceProgramTest, ServesUntilSigtermAndReportsStartAndStop) {
    // An instance, which the start message names.
    WriteFile(Home.filePath(QStringLiteral("config/Quorvane/prod.qvc")),
              TServerConfig::OnPort(FreePort(), Home.filePath(QStringLiteral("archive"))).Text());
    // The service needs a database to come up, so the set-up runs first, for the same instance and
    // in the same home. If it fails, the test ends here and does not wait for a start that cannot
    // come.
    const TToolResult init = Run({QStringLiteral("prod"), QStringLiteral("-initdatabase")});
    if (init.Output.contains("The layouts of the system tables are not available."))
        GTEST_SKIP() << "the program has no system table layouts yet";
    ASSERT_TRUE(init.Succeeded()) << init.Output.toStdString();
    // With "bash -c" the arguments count from $0: the service program, the reader and the home.
    // The block's file is made empty first, so that grep finds one. The loop waits up to 300 × 0.1
    // = 30 seconds for "START", which an error message also begins with. The service's exit code
    // is taken by "wait", and the 0.3 seconds let the reader fetch the stop message before it is
    // killed.
    const QString script =
        QStringLiteral("\"$0\" prod > \"$2/service\" 2>&1 & pid=$!\n"
                       ": > \"$2/block\"; \"$1\" 20000 >> \"$2/block\" & reader=$!\n"
                       "for i in $(seq 300); do grep -q 'START' \"$2/block\" && break; sleep 0.1; done\n"
                       "kill -TERM $pid; wait $pid; echo EXIT=$?; sleep 0.3; kill $reader\n"
                       "cat \"$2/block\" \"$2/service\"\n");
    const QString service = QFileInfo(QStringLiteral(QUORVANE_SERVER_PROGRAM)).absolutePath() +
                            QStringLiteral("/quorvane.server.service");
    const TToolResult run =
        RunTool(QStringLiteral("bash"),
                {QStringLiteral("-c"), script, service, QStringLiteral(QUORVANE_STATE_READER), Home.path()},
                Options());
    const QString output = QString::fromUtf8(run.Output);
    // The exit code is printed before the files are shown, so it comes first, and 0 means that
    // SIGTERM led to an orderly end. The empty brackets are the block's first, empty message,
    // which the reader has time to see during the 2 seconds before the start.
    EXPECT_TRUE(output.startsWith(QLatin1String("EXIT=0\n[]\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QLatin1String("[START:Quorvane Server (prod) started!]\n[STOP:Quorvane Server stopped!]\n")))
        << output.toStdString();
    // The number in angle brackets is the syslog priority that systemd reads from the start of a
    // line: 6 is information, 5 a notice. The four lines are compared as one text, so no other
    // line may come between them.
    EXPECT_TRUE(output.contains(QLatin1String("<6>Quorvane Server starting!\n<5>Quorvane Server started!\n"
                                              "<6>Quorvane Server stopping!\n<5>Quorvane Server stopped!\n")))
        << output.toStdString();
}
