// Tests of the transfer objects: requests and their attachment frames, unknown paths and ids,
// attachments spilled to files, large entries.
#include "Communication/Socket.Connection.h"
#include "Communication/Socket.Request.h"
#include "Communication/tests/TestMappings.h"
#include "Communication/tests/TestSockets.h"

#include "Common/Common.Utils.h"

#include <QFile>
#include <QRegularExpression>

#include <thread>

namespace {

// Byte i is the seed plus i modulo 251, so with seed 0 byte 250 holds 250, byte 251 starts again
// at 0, and a size of 0 gives an empty array. Since 251 is prime, data shifted by a power of two
// such as 4096 no longer matches, and two different seeds give different bytes at every position.
QByteArray Pattern(int64_t size, char seed) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

// One frame as it stands on the wire.
QByteArray ReadRawFrame(TTCPConnection& connection) {
    // The length in front counts the payload alone, so the frame of "first" has length 5 and takes
    // nine bytes on the wire. The test must know that a frame is due: with none on its way this
    // read waits.
    const int32_t length = connection.ReadInt32();
    QByteArray payload(length, Qt::Uninitialized);
    connection.ReadBuffer(payload.data(), length);
    return payload;
}

// Silence can only be shown by waiting: one more byte is asked for and the read must time out
// after 50 ms. The short timeout stays set on the connection, so call this after the last real
// read on it.
void ExpectNothingMore(TTCPConnection& connection) {
    connection.SetReadTimeout(50);
    char byte;
    EXPECT_THROW(connection.ReadBuffer(&byte, 1), EReadTimeout);
}

// Sends on a thread of its own: a large attachment fills the socket's buffers before the reader
// takes it out.
template <class F> void SendWhileReceiving(F send, const std::function<void()>& receive) {
    // An exception that left the thread's function would end the whole test program, so it is
    // caught here and raised again on the calling thread. The join comes before failure is read,
    // which is why the variable needs no lock.
    std::exception_ptr failure;
    std::thread sender([&] {
        try {
            send();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    receive();
    sender.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

// GoogleTest makes a new fixture object for every test, so each test gets a Loopback of its own
// and no bytes are left over from another.
class Transfer : public TMappedTest {
protected:
    TLoopback Loopback;
};

TEST_F(Transfer, RequestWithTwoAttachmentsIsThreeFramesInListOrder) {
    // Fills two separate requests alike, one read as raw frames and one read back by a receiving
    // request, so both halves of the test speak of the same content. The second argument of Add is
    // the encoded flag, which only the second attachment sets.
    const auto fill = [](TSocketRequest& request) {
        request.SetRequest(QStringLiteral("/record/read"));
        request.SetTID(12);
        request.SetCID(34);
        request.AddParam(QStringLiteral("name"), TVariant(QStringLiteral("Ünïcode")));
        request.GetData()->Add(new TStringStream(QByteArray("first")), false, true);
        request.GetData()->Add(new TStringStream(QByteArray("second attachment")), true, true);
    };
    TSocketPair pair = Loopback.Pair();
    TSocketRequest request(pair.Client.get());
    fill(request);
    request.Send();

    const QByteArray json = ReadRawFrame(*pair.Server);
    EXPECT_EQ(ReadRawFrame(*pair.Server), QByteArray("first"));
    EXPECT_EQ(ReadRawFrame(*pair.Server), QByteArray("second attachment"));
    ExpectNothingMore(*pair.Server);
    // The size is the sum of the three payloads, 5 and 17 being the lengths of the two
    // attachments. The length fields in front of the frames are not counted.
    EXPECT_EQ(request.GetSize(), json.size() + 5 + 17);

    // Members in the order of the wire, defaults and empty values left out.
    const QString text = QString::fromUtf8(json);
    // No time was set on this request, so the text has no time member. The first attachment
    // likewise shows its size only, because its encoded flag is false.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("{\"tid\":12,\"cid\":34,\"request\":\"/record/read\",\"params\":[")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\"data\":[{\"size\":5},{\"size\":17,\"encoded\":true}]}")))
        << text.toStdString();

    // The same request read back.
    TSocketPair second = Loopback.Pair();
    TSocketRequest sent(second.Client.get());
    fill(sent);
    // Set only for the second request, as the text compared above is that of a request without a
    // time.
    sent.SetTime(EncodeDateTime(2024, 5, 6, 7, 8, 9, 250));
    sent.Send();
    TSocketRequest received(second.Server.get());
    received.Receive(1000);
    EXPECT_EQ(received.GetRequestID(), RecordRead);
    EXPECT_EQ(received.GetTransactionID(), 12);
    // The time is a count of days, so 1e-9 is less than a tenth of a millisecond: the 250
    // milliseconds of the sent time must survive the trip.
    EXPECT_NEAR(received.Time(), sent.Time(), 1e-9);
    EXPECT_EQ(V2Str(received.GetParams()->Value(QStringLiteral("name"))), QStringLiteral("Ünïcode"));
    // The count has to be checked before the entries are fetched, because Get with an index past
    // the end appends empty entries and would hide that an attachment is missing.
    ASSERT_EQ(received.GetData()->Count(), 2);
    EXPECT_EQ(received.GetData()->Get(0)->GetStream()->ReadAll(), QByteArray("first"));
    EXPECT_TRUE(received.GetData()->Get(1)->GetEncoded());
    EXPECT_EQ(received.GetData()->Get(1)->GetStream()->ReadAll(), QByteArray("second attachment"));
    EXPECT_EQ(received.GetSize(), sent.GetSize());
}

// Neither object is asked for its attachment list, so the text has no data member and no frame
// follows it. With a tid of 3 and nothing else set, the remaining envelope members stay out of the
// response too.
TEST_F(Transfer, EmptyRequestAndUntouchedResponseAreOneFrame) {
    TSocketPair pair = Loopback.Pair();
    TSocketResponse response(pair.Server.get());
    response.AddResult(QStringLiteral("success"), TVariant(true));
    response.SetTID(3);
    response.Send();
    const QByteArray json = ReadRawFrame(*pair.Client);
    EXPECT_EQ(json, QByteArray("{\"tid\":3,\"results\":[{\"name\":\"success\",\"value\":true}]}"));
    ExpectNothingMore(*pair.Client);

    TSocketRequest login(pair.Client.get());
    login.SetRequest(QStringLiteral("/login"));
    login.Send();
    EXPECT_EQ(ReadRawFrame(*pair.Server), QByteArray("{\"request\":\"/login\"}"));
    ExpectNothingMore(*pair.Server);
}

TEST_F(Transfer, UnknownPathsAndIds) {
    TSocketPair pair = Loopback.Pair();
    TSocketRequest request(pair.Client.get());
    EXPECT_TRUE(request.IsEmpty());
    request.SetRequest(QStringLiteral("/no/such/path"));
    // SetRequest takes an unknown path without raising and the id becomes -1. The refusal comes
    // later, from Send.
    EXPECT_EQ(request.GetRequestID(), -1);
    try {
        request.Send();
        // FAIL records the failure and returns from the test instead of throwing, so the catch
        // block below does not swallow it.
        FAIL() << "sent a request whose id the table lacks";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), SUnrecognizedSocketRequest);
    }
    TSocketRequest empty(pair.Client.get());
    // A request that was given no path answers IsEmpty quietly, but asking for its path raises.
    EXPECT_THROW(empty.GetRequest(), ETransferError);

    // A received path that the table lacks gives -1.
    const QByteArray json = "{\"request\":\"/Record/Read\"}";
    // The frame is built by hand, with the length in four bytes and the highest first. The text is
    // 26 bytes long, so the last byte alone can hold its length. The path differs from the known
    // /record/read only in case, which is enough for the lookup to miss.
    const unsigned char header[4] = {0, 0, 0, uint8_t(json.size())};
    pair.Client->Write(header, 4);
    pair.Client->Write(json.constData(), json.size());
    TSocketRequest received(pair.Server.get());
    // Receive itself must not raise here: the message is well formed, and it is the id that tells
    // the caller the path is unknown.
    received.Receive(1000);
    EXPECT_EQ(received.GetRequestID(), -1);
}

// A message goes out with its memory attachments in one write while they are few and small
// together, frame by frame past that: either way the peer reads the same frames in order.
TEST_F(Transfer, AttachmentsComeInOrderWhetherTheyLeaveWithTheMessageOrAfterIt) {
    // The cases step over both conditions. Eight and nine attachments differ in count alone. Two
    // of 600 KiB make 1,228,800 bytes, more than 1 MiB (1,048,576) although neither is so by
    // itself, and the last case passes 1 MiB with a single attachment. An attachment of no bytes
    // must still arrive as an entry.
    struct TCase {
        int fCount;
        int64_t fSize;
    } cases[] = {{1, 0}, {8, 100}, {9, 100}, {2, 600 * 1024}, {1, 1024 * 1024 + 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fCount << " of " << c.fSize);
        TSocketPair pair = Loopback.Pair();
        TSocketResponse sent(pair.Server.get());
        // The index is the seed, so attachments of one case differ in content and a swapped order
        // shows up when they are compared below.
        for (int i = 0; i < c.fCount; ++i)
            sent.GetData()->Add(new TMemoryStream(Pattern(c.fSize, char(i))), false, true);
        TSocketResponse received(pair.Client.get());
        SendWhileReceiving([&] { sent.Send(); }, [&] { received.Receive(5000); });
        ASSERT_EQ(received.GetData()->Count(), c.fCount);
        for (int i = 0; i < c.fCount; ++i)
            EXPECT_EQ(received.GetData()->Get(i)->GetStream()->ReadAll(), Pattern(c.fSize, char(i)));
        ExpectNothingMore(*pair.Client);
        EXPECT_EQ(sent.GetSize(), received.GetSize());
        // The size includes the message text, hence strictly greater: in the first case the
        // attachments add up to 0 and the text alone makes the size.
        EXPECT_GT(sent.GetSize(), c.fCount * c.fSize);
    }
}

TEST_F(Transfer, AttachmentsSpillToFilesPastTheSwitchSize) {
    struct TCase {
        const char* Type;
        int64_t Size;
        bool InFile;
    };
    // An attachment of exactly SwitchSize bytes stays in memory and one byte more moves it to a
    // file. A type sent with the entry outweighs the size both ways: "memory" keeps twice the
    // limit in memory, and "file" puts ten bytes on disk.
    const TCase cases[] = {
        {"", TLargeData::SwitchSize, false},
        {"", TLargeData::SwitchSize + 1, true},
        {"memory", TLargeData::SwitchSize * 2, false},
        {"file", 10, true},
    };
    TSocketPair pair = Loopback.Pair();
    TSocketResponse sent(pair.Server.get());
    for (const TCase& c : cases)
        sent.GetData()->Add(new TMemoryStream(Pattern(c.Size, char(c.Size))), false, true, QString(),
                            QString(), QString(), false, QString::fromLatin1(c.Type));
    // Held by pointer so that the test can destroy the response before its end and look at what
    // becomes of the files.
    auto received = std::make_unique<TSocketResponse>(pair.Client.get());
    SendWhileReceiving([&] { sent.Send(); }, [&] { received->Receive(5000); });

    QStringList files;
    ASSERT_EQ(received->GetData()->Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(std::string(c.Type) + ' ' + std::to_string(c.Size));
        TLargeData* entry = received->GetData()->Get(i);
        ASSERT_TRUE(entry->IsStreamCreated());
        // The stream's class tells where the bytes went: the cast gives null for whatever is not a
        // memory stream, and that must agree with InFile.
        EXPECT_EQ(dynamic_cast<TMemoryStream*>(entry->Stream()) == nullptr, c.InFile);
        EXPECT_EQ(entry->GetSize(), c.Size);
        EXPECT_EQ(entry->GetStream()->ReadAll(), Pattern(c.Size, char(c.Size)));
        if (!c.InFile) continue;
        EXPECT_FALSE(entry->GetFilePath().isEmpty());
        EXPECT_TRUE(QFile::exists(entry->GetFilePath()));
        // The paths are copied out here because the entries that know them are gone after the
        // reset below.
        files << entry->GetFilePath();
    }
    // The spilled files belong to the received response, and destroying it must delete them.
    received.reset();
    for (const QString& file : files)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
}

TEST_F(Transfer, LargeDataEntries) {
    TLargeDataList list(false);
    // An index past the end appends empty entries.
    TLargeData* third = list.Get(2);
    // Asking the empty list for index 2 makes the entries 0, 1 and 2.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(third->GetStreamType(), QString());

    // An entry of type "none" exists in the list but has no stream, so code that walks the entries
    // has to expect a null pointer.
    auto* none = list.Add(false, QStringLiteral("none"));
    EXPECT_EQ(none->GetStream(), nullptr);

    const QString path = TestHome().Path(QStringLiteral("served.txt"));
    {
        // The inner block closes the file, which writes out its buffer, before an entry opens the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("served bytes");
    }
    // No stream is passed, only a path: the entry reports the type "file" and opens the file when
    // its stream is asked for.
    TLargeData* served =
        list.Add(nullptr, false, false, path, QStringLiteral("txt"), QStringLiteral("text/plain"), true);
    EXPECT_EQ(served->GetStreamType(), QStringLiteral("file"));
    EXPECT_EQ(served->GetFilePath(), path);
    EXPECT_EQ(served->GetStream()->ReadAll(), QByteArray("served bytes"));
    EXPECT_TRUE(served->FileServe());

    // A detached stream belongs to the caller; the entry forgets it.
    auto* memory = new TMemoryStream(QByteArray("abc"));
    TLargeData* owned = list.Add(memory, false, true);
    // The unique_ptr now deletes the stream. If the entry kept its pointer, Clear below would be
    // dealing with an object that has a second owner.
    std::unique_ptr<TStream> detached(owned->DetachStream());
    EXPECT_EQ(detached.get(), memory);
    EXPECT_FALSE(owned->IsStreamCreated());
    // The 12 bytes are those of "served bytes". The detached "abc" and the entries without a
    // stream add nothing.
    EXPECT_EQ(list.Size(), 12);
    list.Clear();
    EXPECT_TRUE(QFile::exists(path)); // not marked for deletion
}

TEST_F(Transfer, PrettyRendering) {
    TRef<TParameters> params(new TParameters());
    params->Add(QStringLiteral("a"), TVariant(1));
    EXPECT_EQ(TransferToPrettyJSON(0, params.get(), nullptr), QStringLiteral("{\n  \"a\": 1\n}"));
    // An id other than 0 appears as transactionId, and the call also leaves it behind in params.
    // The next rendering shows it although 0 is passed, so the order of these calls matters.
    EXPECT_EQ(TransferToPrettyJSON(7, params.get(), nullptr),
              QStringLiteral("{\n  \"a\": 1,\n  \"transactionId\": 7\n}"));

    TLargeDataList data(false);
    data.Add(new TStringStream(QByteArray("{\"x\":1}")), false, true);
    EXPECT_EQ(TransferToPrettyJSON(0, params.get(), &data),
              QStringLiteral("{\n  \"a\": 1,\n  \"transactionId\": 7,\n  \"data\": {\"x\":1}\n}"));
    // An encoded entry is rendered as base64: the bytes 00 01 FF become AAH/. With two attachments
    // data turns into an array, whereas a single one stands as a bare value. The length 3 is given
    // because the literal begins with a NUL.
    data.Add(new TMemoryStream(QByteArray("\x00\x01\xff", 3)), true, true);
    // A fresh list, since params still carries the transactionId of the earlier call.
    TRef<TParameters> none(new TParameters());
    EXPECT_EQ(TransferToPrettyJSON(0, none.get(), &data),
              QStringLiteral("{\n  \"data\": [ {\"x\":1},\n\"AAH/\" ]\n}"));
}

TEST_F(Transfer, InternalRendering) {
    TRef<TParameters> params(new TParameters());
    params->Add(QStringLiteral("a"), TVariant(1));
    const QString plain = TransferToInternalJSON(7, QStringLiteral("results"), params.get(), nullptr);
    // The time changes with every run, so only its form is matched and the results are captured
    // for an exact comparison. The option lets the dot match line breaks inside the results as
    // well.
    const QRegularExpression form(
        QStringLiteral(
            R"(^\{"transactionId":7,\n"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z",\n"results":(.*)\}$)"),
        QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch match = form.match(plain);
    ASSERT_TRUE(match.hasMatch()) << plain.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral(R"([{"name":"a","value":1}])"));

    TLargeDataList data(false);
    data.Add(new TStringStream(QByteArray("{\"x\":1}")), false, true);
    const QString one = TransferToInternalJSON(0, QStringLiteral("results"), params.get(), &data);
    // With an id of 0 the transactionId is left out and the time becomes the first member.
    EXPECT_TRUE(one.startsWith(QStringLiteral("{\"time\":\""))) << one.toStdString();
    // Here an attachment travels as one more result named data and is base64 even though its
    // encoded flag is false, unlike in the pretty rendering.
    EXPECT_TRUE(one.endsWith(
        QStringLiteral(R"("results":[{"name":"a","value":1},{"name":"data","value":"eyJ4IjoxfQ=="}]})")))
        << one.toStdString();
    // Two attachments share the one data result, whose value becomes an array in list order.
    data.Add(new TMemoryStream(QByteArray("\x00\x01", 2)), true, true);
    TRef<TParameters> none(new TParameters());
    const QString two = TransferToInternalJSON(0, QStringLiteral("results"), none.get(), &data);
    EXPECT_TRUE(
        two.endsWith(QStringLiteral(R"("results":[{"name":"data","value":["eyJ4IjoxfQ==", "AAE="]}]})")))
        << two.toStdString();
}

TEST_F(Transfer, DiagnosticsHearBothDirections) {
    // Joins what each call is told into one line, name, readable text and raw bytes, so a single
    // comparison covers all three and the list length shows how often it was called.
    struct TWatch : TInterfacedObject, ISessionDiagnostics {
        void OnSend(TStream& buffer, const QString& name, const QString& text) override {
            Sent << name + u'|' + text + u'|' + QString::fromUtf8(buffer.ReadAll());
        }
        void OnReceive(TStream& buffer, const QString& name, const QString& text) override {
            Received << name + u'|' + text + u'|' + QString::fromUtf8(buffer.ReadAll());
        }
        QStringList Sent, Received;
    };
    // Declared before the two requests, so it is destroyed after them and their pointers to it
    // stay good.
    TRef<TWatch> watch(new TWatch());
    TSocketPair pair = Loopback.Pair();
    TSocketRequest request(pair.Client.get(), watch.get());
    request.SetRequest(QStringLiteral("/login"));
    request.AddParam(QStringLiteral("user"), TVariant(QStringLiteral("ann")));
    request.Send();
    TSocketRequest received(pair.Server.get(), watch.get());
    received.Receive(1000);
    const QString json = QStringLiteral(R"({"request":"/login","params":[{"name":"user","value":"ann"}]})");
    // A list of exactly one entry: the observer hears of the message once in each direction. The
    // readable text holds the parameters alone, the raw bytes the whole message.
    EXPECT_EQ(watch->Sent, QStringList{QStringLiteral("/login|{\n  \"user\": \"ann\"\n}|") + json});
    EXPECT_EQ(watch->Received, QStringList{QStringLiteral("/login|{\n  \"user\": \"ann\"\n}|") + json});
}

TEST_F(Transfer, TransportedErrorsComeBackAsTransferErrors) {
    const ETransferError error(QStringLiteral("TSocketRequest"), QStringLiteral("Receive"), 7, esError,
                               QStringLiteral("broken"));
    try {
        // DataText turns the error into text, and RaiseException has to find the class again from
        // that text. The code 7 comes back as a string.
        EBaseError::RaiseException(error.DataText());
    } catch (const ETransferError& raised) {
        EXPECT_EQ(raised.Message(), QStringLiteral("broken"));
        EXPECT_EQ(raised.ErrorCode(), QStringLiteral("7"));
        return;
    } catch (...) {
    }
    // Reached when nothing was raised or when another type was caught above, as the expected path
    // returns early.
    ADD_FAILURE() << "not raised as ETransferError";
}

TEST_F(Transfer, AttachmentWithoutStreamIsRefusedBeforeAnythingIsSent) {
    TSocketPair pair = Loopback.Pair();
    TSocketRequest request(pair.Client.get());
    request.SetRequest(QStringLiteral("/login"));
    // The entry would be announced in the message while there is no stream to take its frame from,
    // so Send has to notice it before the first byte leaves.
    request.GetData()->Add(false, QStringLiteral("none"));
    EXPECT_THROW(request.Send(), ETransferError);
    ExpectNothingMore(*pair.Server);
}
