#include "Socket.Connection.h"
#include "Socket.Request.h"
#include "TestMappings.h"
#include "TestSockets.h"

#include "Common.Serialization.h"

#include <chrono>
#include <random>

namespace {

QByteArray Frame(const QByteArray& payload) {
    const uint32_t n = uint32_t(payload.size());
    const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(header, 4) + payload;
}

QByteArray Length(int32_t n) {
    const uint32_t v = uint32_t(n);
    const char header[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(header, 4);
}

// What a receiving server meets: the bytes, then the peer's end of sending.
void Deliver(TSocketPair& pair, const QByteArray& bytes) {
    if (!bytes.isEmpty()) pair.Client->Write(bytes.constData(), bytes.size());
    boost::system::error_code ignored;
    pair.Client->Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

} // namespace

class FrameReader : public TMappedTest {
protected:
    TLoopback Loopback;
};

TEST_F(FrameReader, MalformedFramesGiveAnErrorAndAClosedConnection) {
    const QByteArray request = "{\"request\":\"/login\",\"data\":[{\"size\":3}]}";
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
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
    Deliver(second, Frame("{\"request\":\"/login\",\"data\":[{\"type\":\"memory\"}]}") + Length(2048));
    TSocketRequest refused(second.Server.get());
    EXPECT_THROW(refused.Receive(2000), ETransferError);
    EXPECT_FALSE(second.Server->Connected());
}

TEST_F(FrameReader, TimeOutBeforeAMessageKeepsTheConnection) {
    TSocketPair pair = Loopback.Pair();
    TSocketRequest idle(pair.Server.get());
    EXPECT_THROW(idle.Receive(30), EReadTimeout);
    EXPECT_TRUE(pair.Server->Connected());

    // Half a frame, then silence: the connection cannot be read on and is closed.
    const QByteArray half = Frame("{\"request\":\"/login\"}").left(10);
    pair.Client->Write(half.constData(), half.size());
    TSocketRequest cut(pair.Server.get());
    EXPECT_THROW(cut.Receive(100), EReadTimeout);
    EXPECT_FALSE(pair.Server->Connected());
}

// Random damage to valid messages, for a few seconds: every outcome is a result or one of the
// errors above, never a crash or a sanitizer report.
TEST_F(FrameReader, FuzzedMessages) {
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
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0:
                bytes[at] = char(random());
                break;
            case 1:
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
            received.Receive(1000);
        } catch (const Exception&) {
            EXPECT_FALSE(pair.Server->Connected());
        }
        ++rounds;
    }
    EXPECT_GT(rounds, 100);
}
