// Tests of the frame reader: malformed frames, attachments within the memory limit, time-outs,
// fuzzed messages, trickling frames closed at their deadline.
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.Request.h"
#include "Communication/tests/ServerTestKit.h"
#include "Communication/tests/TestMappings.h"
#include "Communication/tests/TestSockets.h"

#include "Common/Common.Log.h"
#include "Common/Common.Serialization.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

// Drives a server-side connection over a loopback pair and checks what it does with frames that
// are good, damaged, oversized, slow or unfinished. Frame puts a four-byte length, highest byte
// first, before its payload, while Length makes the header alone so that a test can announce bytes
// it never sends. The client end writes raw bytes, and a TSocketRequest on the server end receives
// them under frame limits and, in some tests, a shared TFrameBudget. Limits and budget are set
// before Receive is called. The outcome is read from the exception, Connected() and the budget's
// counters.
QByteArray Frame(const QByteArray& payload) {
    const uint32_t n = uint32_t(payload.size());
    const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(header, 4) + payload;
}

// The cast to unsigned keeps the bit pattern, so -1 becomes FF FF FF FF, and 1048577 becomes 00 10
// 00 01.
QByteArray Length(int32_t n) {
    const uint32_t v = uint32_t(n);
    const char header[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(header, 4);
}

// What a receiving server meets: the bytes, then the peer's end of sending.
void Deliver(TSocketPair& pair, const QByteArray& bytes) {
    // Fuzzing can truncate a message to nothing; then only the end of sending is delivered.
    // Shutting down just the sending side lets a reader that lacks bytes meet the end of the
    // stream instead of its time-out.
    if (!bytes.isEmpty()) pair.Client->Write(bytes.constData(), bytes.size());
    boost::system::error_code ignored;
    pair.Client->Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

// The process's resident memory in bytes.
int64_t ResidentBytes() {
    // The second field of statm counts resident pages, taken here as 4096 bytes each: 2560 pages
    // give 10485760. If the file cannot be opened the result is 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

} // namespace

class FrameReader : public TMappedTest {
protected:
    TLoopback Loopback;
};

TEST_F(FrameReader, MalformedFramesGiveAnErrorAndAClosedConnection) {
    // Declares one attachment, so after this message the receiver still expects another frame; the
    // three attachment cases below break that one.
    const QByteArray request = "{\"request\":\"/login\",\"data\":[{\"size\":3}]}";
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    // The Frame cases carry a correct length, so the fault lies in the JSON or in what follows it.
    // "attachment cut short" announces 3 bytes and sends 1. The last case passes its size
    // explicitly because a literal starting with a zero byte would otherwise count as empty.
    const TCase cases[] = {
        {"negative length", Length(-1) + "abc"},
        {"huge length", Length(2147483647) + "abc"},
        {"above the limit before login", Length(1048577)},
        {"truncated JSON", Frame("{\"request\":\"/login\",\"par")},
        {"not JSON", Frame("hello")},
        {"a JSON array", Frame("[1,2,3]")},
        {"a JSON text", Frame("\"/login\"")},
        {"attachment frame missing", Frame(request)},
        {"attachment frame negative", Frame(request) + Length(-5)},
        {"attachment cut short", Frame(request) + Length(3) + "a"},
        {"length cut short", QByteArray("\x00\x00", 2)},
    };
    for (const TCase& c : cases) {
        TSocketPair pair = Loopback.Pair();
        pair.Server->SetFrameLimits(TFrameLimits::BeforeLogin());
        Deliver(pair, c.Bytes);
        TSocketRequest received(pair.Server.get());
        try {
            // Returning normally is a failure. Which of the three error types comes is left open,
            // but any other standard exception is reported with its text.
            received.Receive(2000);
            ADD_FAILURE() << c.Name << ": received";
        } catch (const ETransferError&) {
        } catch (const ESerializationError&) {
        } catch (const EConnectionClosed&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
        EXPECT_FALSE(pair.Server->Connected()) << c.Name;
    }
}

TEST_F(FrameReader, MemoryAttachmentsAreBoundedByTheMemoryLimit) {
    TSocketPair pair = Loopback.Pair();
    // The first number limits frames held in memory, the second larger frames: 300000 lies between
    // 1024 and 1048576, so it is accepted, but not in memory.
    pair.Server->SetFrameLimits({1024, 1 << 20});
    // A declared size of 1 does not draw a larger frame into memory: it goes to a file...
    Deliver(pair, Frame("{\"request\":\"/login\",\"data\":[{\"size\":1}]}") + Length(300000) +
                      QByteArray(300000, 'z'));
    TSocketRequest received(pair.Server.get());
    received.Receive(2000);
    EXPECT_EQ(dynamic_cast<TMemoryStream*>(received.GetData()->Get(0)->Stream()), nullptr);
    EXPECT_EQ(received.GetData()->Get(0)->GetSize(), 300000);

    // ...and one that must stay in memory is refused past the memory limit.
    TSocketPair second = Loopback.Pair();
    second.Server->SetFrameLimits({1024, 1 << 20});
    // Only the length 2048 is sent, twice the memory limit, so the refusal needs no byte of the
    // attachment.
    Deliver(second, Frame("{\"request\":\"/login\",\"data\":[{\"type\":\"memory\"}]}") + Length(2048));
    TSocketRequest refused(second.Server.get());
    EXPECT_THROW(refused.Receive(2000), ETransferError);
    EXPECT_FALSE(second.Server->Connected());
}

TEST_F(FrameReader, TimeOutBeforeAMessageKeepsTheConnection) {
    TSocketPair pair = Loopback.Pair();
    TSocketRequest idle(pair.Server.get());
    // No byte of a frame has been consumed, so the stream still stands at a frame boundary and the
    // same connection can serve the next request object.
    EXPECT_THROW(idle.Receive(30), EReadTimeout);
    EXPECT_TRUE(pair.Server->Connected());

    // Half a frame, then silence: the connection cannot be read on and is closed.
    const QByteArray half = Frame("{\"request\":\"/login\"}").left(10);
    // Ten bytes are the 4 of the length and 6 of the 20 payload bytes; 14 never come.
    pair.Client->Write(half.constData(), half.size());
    TSocketRequest cut(pair.Server.get());
    EXPECT_THROW(cut.Receive(100), EReadTimeout);
    EXPECT_FALSE(pair.Server->Connected());
}

// Random damage to valid messages, for a few seconds: every outcome is a result or one of the
// errors above, never a crash or a sanitizer report.
TEST_F(FrameReader, FuzzedMessages) {
    // The fixed seed repeats the same sequence of damage on each run; only the number of rounds
    // depends on the machine's speed.
    std::mt19937 random(20240506);
    const QByteArray seeds[] = {
        Frame("{\"time\":45000.5,\"tid\":1,\"cid\":2,\"sid\":3,\"request\":\"/record/"
              "read\",\"params\":[{\"name\":"
              "\"a\",\"value\":1},{\"name\":\"b\",\"value\":\"x\"}],\"data\":[{\"size\":3},{\"type\":"
              "\"memory\","
              "\"size\":2,\"encoded\":true}]}") +
            Frame("abc") + Frame("de"),
        Frame(
            "{\"request\":\"/login\",\"params\":[{\"name\":\"d\",\"value\":{\"type\":\"int\",\"dims\":[0,1],"
            "\"values\":[1,2]}}]}"),
        Frame("{\"request\":\"/app\",\"data\":[{\"type\":\"file\"},{\"type\":\"none\"}]}") + Frame("f") +
            Frame(""),
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && rounds < 3000) {
        QByteArray bytes = seeds[random() % std::size(seeds)];
        const int edits = 1 + int(random() % 4);
        // Stops once an edit has emptied the message, since the modulo below would otherwise
        // divide by zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
                // Takes out 1 to 8 bytes; near the end QByteArray removes just what is left.
                bytes.remove(at, 1 + qsizetype(random() % 8));
                break;
            case 2:
                bytes.insert(at, char(random()));
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        TSocketPair pair = Loopback.Pair();
        pair.Server->SetFrameLimits(TFrameLimits::BeforeLogin());
        Deliver(pair, bytes);
        TSocketRequest received(pair.Server.get());
        try {
            // Damage can leave a message valid, so a normal return is accepted. Whenever an
            // Exception is thrown, the connection must be closed as well.
            received.Receive(1000);
        } catch (const Exception&) {
            EXPECT_FALSE(pair.Server->Connected());
        }
        ++rounds;
    }
    EXPECT_GT(rounds, 100);
}

TEST_F(FrameReader, AnnouncedButUnsentLengthCostsOnlyWhatCame) {
    // Declared before the pair, so it outlives the connection that keeps a pointer to it.
    TFrameBudget budget(int64_t(1) << 30);
    TSocketPair pair = Loopback.Pair();
    pair.Server->SetFrameLimits(TFrameLimits::AfterLogin());
    pair.Server->SetFrameBudget(&budget);
    const int64_t before = ResidentBytes();
    // 256 MiB announced, 1,000 bytes sent, then silence.
    const QByteArray bytes = Length(TFrameLimits::AfterLogin().MaxMemoryFrame) + QByteArray(1000, 'x');
    pair.Client->Write(bytes.constData(), bytes.size());
    TSocketRequest received(pair.Server.get());
    EXPECT_THROW(received.Receive(200), EReadTimeout);
    EXPECT_FALSE(pair.Server->Connected());
    // Exactly the payload bytes that arrived are counted, neither the 4 header bytes nor the
    // announced length. They stay counted after the close, until the connection object is
    // destroyed below.
    EXPECT_EQ(budget.InUse(), 1000);
    // 32 MiB leaves room for unrelated growth, yet is an eighth of the announced 256 MiB, so
    // allocating and touching the whole frame up front would show.
    EXPECT_LT(ResidentBytes() - before, int64_t(32) << 20);
    pair.Server.reset();
    EXPECT_EQ(budget.InUse(), 0);
}

TEST_F(FrameReader, TricklingFrameIsClosedAtItsDeadline) {
    TSocketPair pair = Loopback.Pair();
    pair.Server->SetFrameLimits(TFrameLimits::BeforeLogin());
    // 100,000 bytes at one million a second: 100 ms beside the 300 ms read time-out.
    pair.Server->SetMinFrameRate(1000000);
    const QByteArray head = Length(100000);
    pair.Client->Write(head.constData(), head.size());
    // Ten bytes every 50 ms: each read finds bytes well within the read time-out.
    std::atomic<bool> stop{false};
    // Captures locals by reference, so it must be joined before they go. It also ends by itself
    // when a write fails on the closed connection.
    std::thread trickle([&] {
        const QByteArray some(10, 'x');
        while (!stop) {
            try {
                pair.Client->Write(some.constData(), some.size());
            } catch (const ESocketError&) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    TSocketRequest received(pair.Server.get());
    // Ten bytes every 50 ms is 200 a second: the frame would need about 500 seconds, and no single
    // read would time out. Only a deadline for the whole frame can end this within the two seconds
    // checked below.
    EXPECT_THROW(received.Receive(300), EReadTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    trickle.join();
    EXPECT_FALSE(pair.Server->Connected());
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(FrameReader, FramesPastTheBudgetAreRefusedAndClosed) {
    struct TCase {
        const char* Name;
        int64_t Budget;
        int64_t MaxInFlight;
    };
    // The payload is 100000 spaces and 20 bytes of JSON, 100020 in all: above 65536 and below
    // 1048576. So in each case just one of the two limits can refuse it.
    const TCase cases[] = {
        {"the server's budget", 65536, 1 << 20},
        {"the connection's share", 1 << 20, 65536},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrameBudget budget(c.Budget);
        TSocketPair pair = Loopback.Pair();
        pair.Server->SetFrameLimits({1 << 20, 1 << 20, c.MaxInFlight});
        pair.Server->SetFrameBudget(&budget);
        const QByteArray bytes = Frame(QByteArray(100000, ' ') + "{\"request\":\"/login\"}");
        // Writes from a second thread, because the frame may not fit the socket buffers until the
        // server reads. The server closing midway makes the write fail, which is expected here.
        std::thread writer([&] {
            try {
                pair.Client->Write(bytes.constData(), bytes.size());
            } catch (const ESocketError&) {
            }
        });
        TSocketRequest received(pair.Server.get());
        EXPECT_THROW(received.Receive(2000), EFrameRefused);
        writer.join();
        EXPECT_FALSE(pair.Server->Connected());
        EXPECT_LE(budget.InUse(), 65536);
        EXPECT_TRUE(ServerTestKit::LogText().contains(QStringLiteral("A frame is refused")));
    }
}

TEST_F(FrameReader, AConnectionsReserveGoesBackWithIt) {
    TFrameBudget first(int64_t(1) << 30);
    TFrameBudget second(int64_t(1) << 30);
    TSocketPair pair = Loopback.Pair();
    pair.Server->SetFrameBudget(&first);
    const QByteArray bytes = Frame("{\"request\":\"/login\"}");
    for (int round = 0; round < 3; ++round) {
        pair.Client->Write(bytes.constData(), bytes.size());
        TSocketRequest received(pair.Server.get());
        received.Receive(2000);
        // 24 bytes were sent, and the 20 of the payload are counted.
        EXPECT_EQ(first.InUse(), bytes.size() - 4);
        pair.Server->ReleaseInFlight();
        // The message is given back; what the connection keeps ahead stays taken from the limit.
        EXPECT_EQ(first.InUse(), 0);
        // Checked after each of three messages, so a reserve that grew with every message would be
        // noticed.
        EXPECT_LE(first.Taken(), TFrameBudget::ReserveBlock);
    }
    // Held bytes and the reserve go back to the budget the connection leaves, and to none other.
    pair.Client->Write(bytes.constData(), bytes.size());
    TSocketRequest held(pair.Server.get());
    held.Receive(2000);
    // Changes the budget while a message is still held. Both counters must then be 0: nothing is
    // carried over, and the second budget is drawn on only by the next message.
    pair.Server->SetFrameBudget(&second);
    EXPECT_EQ(first.Taken(), 0);
    EXPECT_EQ(second.Taken(), 0);
    pair.Client->Write(bytes.constData(), bytes.size());
    TSocketRequest next(pair.Server.get());
    next.Receive(2000);
    EXPECT_GT(second.Taken(), 0);
    pair.Server.reset();
    EXPECT_EQ(second.Taken(), 0);
    EXPECT_EQ(first.Taken(), 0);
}

TEST_F(FrameReader, ReservesNeverRefuseAFrameThatFits) {
    // Other connections keep their reserves taken ahead; a frame that the bytes really held leave
    // room for is read all the same, and one byte more than the limit is still refused.
    const int64_t limit = 200000;
    TFrameBudget budget(limit);
    std::vector<TSocketPair> idle;
    const QByteArray small = Frame("{\"request\":\"/login\"}");
    for (int c = 0; c < 3; ++c) {
        // The reference is used only within this round, as a later emplace_back may move the
        // vector's elements.
        TSocketPair& pair = idle.emplace_back(Loopback.Pair());
        pair.Server->SetFrameBudget(&budget);
        pair.Client->Write(small.constData(), small.size());
        TSocketRequest received(pair.Server.get());
        received.Receive(2000);
        pair.Server->ReleaseInFlight();
    }
    EXPECT_EQ(budget.InUse(), 0);
    const QByteArray request = "{\"request\":\"/login\"}";
    struct TCase {
        const char* Name;
        int64_t Payload;
        bool Read;
    };
    const TCase cases[] = {
        {"the whole limit", limit, true},
        {"a byte past it", limit + 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSocketPair pair = Loopback.Pair();
        // These limits lie well above 200001 bytes, which leaves the shared budget as the only one
        // that can refuse.
        pair.Server->SetFrameLimits({1 << 20, 1 << 20, 1 << 20});
        pair.Server->SetFrameBudget(&budget);
        // Pads with spaces, which JSON ignores, to the exact payload size: 199980 spaces and 20
        // bytes of request make 200000.
        const QByteArray bytes = Frame(QByteArray(qsizetype(c.Payload) - request.size(), ' ') + request);
        std::thread writer([&] {
            try {
                pair.Client->Write(bytes.constData(), bytes.size());
            } catch (const ESocketError&) {
            }
        });
        TSocketRequest received(pair.Server.get());
        if (c.Read) {
            // Succeeds only if what the three idle connections have reserved does not count
            // against this frame. The pair is destroyed at the end of the round, so the next case
            // starts with nothing in use.
            EXPECT_NO_THROW(received.Receive(2000));
            EXPECT_EQ(received.GetRequestID(), RequestID::Login);
            EXPECT_EQ(budget.InUse(), limit);
        } else {
            EXPECT_THROW(received.Receive(2000), EFrameRefused);
        }
        writer.join();
        EXPECT_LE(budget.Taken(), limit);
    }
    idle.clear();
    EXPECT_EQ(budget.Taken(), 0);
}

TEST_F(FrameReader, BytesThatAreThereAreReadWithoutAWait) {
    // Were the read to wait first, the pending wake would be taken and its handler run before the
    // bytes: a read that finds its bytes leaves both alone.
    TSocketPair pair = Loopback.Pair();
    TConnectionWake wake;
    int woken = 0;
    pair.Server->SetWake(&wake, [&] { ++woken; });
    pair.Client->Write("abcd", 4);
    // The bytes must have arrived before the wake is signalled; otherwise the read could rightly
    // wait and take the wake.
    ASSERT_TRUE(ServerTestKit::WaitFor([&] { return pair.Server->Socket().available() >= 4; }));
    wake.Signal();
    pair.Server->SetReadTimeout(1000);
    char bytes[4];
    pair.Server->ReadBuffer(bytes, 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("abcd"));
    EXPECT_EQ(woken, 0);
    // The signal is still pending after the read, which together with the zero count shows that it
    // was neither taken nor handled.
    EXPECT_TRUE(wake.Take());
}
