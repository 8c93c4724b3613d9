// Tests of the opening exchange: its JSON with the wire options, reads until the text is complete,
// bad openings that close the connection.
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"
#include "Communication/tests/TestSockets.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ConnectionInfo, JSONWithTheWireOptions) {
    TConnectionInfo info;
    EXPECT_EQ(info.ToString(), QStringLiteral("{}"));
    info.clientConnectionID = 5;
    info.app = QStringLiteral("desktop");
    info.reason = crReconnect;
    info.lastConnected = EncodeDateTime(2024, 1, 2, 3, 4, 5);
    EXPECT_EQ(info.ToString(),
              QStringLiteral("{\"clientConnectionID\":5,\"app\":\"desktop\",\"reason\":"
                             "\"crReconnect\",\"lastConnected\":\"2024-01-02T03:04:05.000Z\"}"));
    TConnectionInfo back;
    back.FromString(info.ToString());
    EXPECT_EQ(back.clientConnectionID, 5);
    EXPECT_EQ(back.reason, crReconnect);
    EXPECT_EQ(back.lastConnected, info.lastConnected);
}

TEST(ConnectionInfo, OpeningIsReadUntilTheTextIsComplete) {
    TLoopback loopback;
    TSocketPair pair = loopback.Pair();
    TConnectionInfo info;
    info.clientConnectionID = 77;
    // Braces and quotes inside texts must not end the object early.
    info.computer = QStringLiteral("pc}{\"\\ 1");
    info.os = QStringLiteral("Linux");
    const QByteArray text = info.ToString().toUtf8();
    const QByteArray wire = QByteArray(SocketProtocolMagic) + text + QByteArray("\x00\x00\x00\x02{}", 6);
    // The client's bytes arrive in pieces, a few bytes at a time.
    std::thread writer([&] {
        for (qsizetype i = 0; i < wire.size(); i += 7) {
            pair.Client->Write(wire.constData() + i, std::min<qsizetype>(7, wire.size() - i));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    pair.Server->SetReadTimeout(2000);
    char magic[SocketProtocolMagicSize];
    pair.Server->ReadBuffer(magic, SocketProtocolMagicSize);
    EXPECT_EQ(QByteArray(magic, SocketProtocolMagicSize), QByteArray("QUORvANe"));
    TConnectionInfo read;
    ReadConnectionInfo(*pair.Server, read);
    EXPECT_EQ(read.clientConnectionID, 77);
    EXPECT_EQ(read.computer, info.computer);
    // What follows the text stays for the next read.
    EXPECT_EQ(pair.Server->ReadInt32(), 2);
    writer.join();

    read.serverConnectionID = 99;
    WriteConnectionInfo(*pair.Server, read);
    TConnectionInfo reply;
    pair.Client->SetReadTimeout(2000);
    ReadConnectionInfo(*pair.Client, reply);
    EXPECT_EQ(reply.serverConnectionID, 99);
}

TEST(ConnectionInfo, BadOpeningsCloseTheConnection) {
    TLoopback loopback;
    const QByteArray cases[] = {"[1,2]", "hello", "{\"computer\": 5", "{\"reason\":\"crNoSuch\"}"};
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.left(60).constData());
        TSocketPair pair = loopback.Pair();
        pair.Client->Write(text.constData(), text.size());
        pair.Client->Disconnect(true);
        pair.Server->SetReadTimeout(2000);
        TConnectionInfo info;
        EXPECT_ANY_THROW(ReadConnectionInfo(*pair.Server, info));
        EXPECT_FALSE(pair.Server->Connected());
    }
    // An opening that never ends is cut off at the limit, not buffered without bound.
    TSocketPair pair = loopback.Pair();
    const QByteArray endless = "{\"computer\":\"" + QByteArray(4096, 'x');
    pair.Client->Write(endless.constData(), endless.size());
    pair.Server->SetReadTimeout(2000);
    TConnectionInfo info;
    EXPECT_THROW(ReadConnectionInfo(*pair.Server, info, 1024), ETransferError);
    EXPECT_FALSE(pair.Server->Connected());
}
