// A read of records over HTTP written while its rows arrive, on the set-up's system database behind
// the application server on loopback: its answer is byte for byte the answer built whole (which an
// HTTP/1.0 client still gets), a read that fails after its first bytes went out ends without its
// last chunk, and the server's heap stays far below the size of a large answer while it is sent.
#include "server/tests/DispatchTestSupport.h"

#include "Common/Common.Query.h"
#include "server/frontend/Server.SocketConnection.Support.h"

#include <QUrl>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators count what they hand out; their run-time library has this call.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

const QString SSystemStorageID = QStringLiteral("00000000000000000000000000000000");
const QString SPassword = QStringLiteral("secret-pw");
const QString SAliceID = QStringLiteral("A0000000000000000000000000000001");

// The bytes the process's heap holds now.
int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
#endif
}

// An HTTP answer taken apart: status, header lines, the body (chunks joined) and whether the body
// ended as its framing says it must.
struct TRawAnswer {
    int Status = 0;
    QByteArray Headers;
    QByteArray Body;
    bool Chunked = false;
    bool Complete = false;
};

// The body of a chunked answer; Complete only with the zero-length chunk that ends it.
void DecodeChunks(const QByteArray& ARaw, TRawAnswer& AAnswer) {
    qsizetype at = 0;
    for (;;) {
        const qsizetype line = ARaw.indexOf("\r\n", at);
        if (line < 0) return;
        bool ok = false;
        const qsizetype size = ARaw.mid(at, line - at).toLongLong(&ok, 16);
        if (!ok) return;
        at = line + 2;
        if (size == 0) {
            AAnswer.Complete = ARaw.mid(at, 2) == "\r\n";
            return;
        }
        if (ARaw.size() < at + size + 2) return;
        AAnswer.Body += ARaw.mid(at, size);
        at += size + 2;
    }
}

// A POST of form fields as HTTP/1.0 or HTTP/1.1 on a fresh connection, read until the server
// closes it. AOnFirstBytes runs once the first bytes of the answer arrived, while the rest waits
// in the server (the client's receive buffer is kept small).
TRawAnswer Post(uint16_t APort, const char* AVersion, const char* APath, const QByteArray& ABody,
                const std::function<void()>& AOnFirstBytes = {}) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.open(boost::asio::ip::tcp::v4());
    socket.set_option(boost::asio::socket_base::receive_buffer_size(16 * 1024));
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), APort});
    const QByteArray request = QByteArray("POST ") + APath + ' ' + AVersion +
                               "\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Basic " +
                               ("alice:" + SPassword.toUtf8()).toBase64() +
                               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               QByteArray::number(ABody.size()) + "\r\n\r\n" + ABody;
    boost::asio::write(socket, boost::asio::buffer(request.constData(), size_t(request.size())));
    QByteArray raw;
    char buffer[16384];
    boost::system::error_code error;
    for (bool first = true;; first = false) {
        const size_t n = socket.read_some(boost::asio::buffer(buffer), error);
        raw.append(buffer, qsizetype(n));
        if (error) break;
        if (first && AOnFirstBytes) AOnFirstBytes();
    }
    TRawAnswer answer;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    answer.Status = raw.mid(9, 3).toInt();
    answer.Headers = raw.left(end);
    const QByteArray body = end < 0 ? QByteArray() : raw.mid(end + 4);
    answer.Chunked = answer.Headers.toLower().contains("transfer-encoding: chunked");
    if (answer.Chunked) {
        DecodeChunks(body, answer);
    } else {
        answer.Body = body;
        const qsizetype at = answer.Headers.toLower().indexOf("content-length: ");
        answer.Complete =
            at >= 0 && answer.Headers.mid(at + 16).split('\r').first().toLongLong() == body.size();
    }
    return answer;
}

class RecordStreamTest : public TDispatchServerTest {
protected:
    void SetUp() override {
        TDispatchServerTest::SetUp();
        if (HasFatalFailure()) return;
        AddUser(SAliceID, QStringLiteral("alice"), SPassword, true);
    }

    // A class on the system storage with the fields of its definition and its own table.
    void AddClass(const QString& AID, const QString& AName,
                  const std::vector<std::pair<QString, QString>>& AFields, const QString& AColumns) {
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '%2', 0)")
                .arg(AID, SSystemStorageID));
        Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values "
                           "('%1', '%2', 'SYS$DATA', '%3', '%2', 0)")
                .arg(AID, AName, AName.toLower()));
        Sql(QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('%1', '%2', 'T')")
                .arg(AID, SSystemStorageID));
        QString fields;
        for (size_t i = 0; i < AFields.size(); ++i)
            fields += QStringLiteral("<field%1><name>%2</name><type>%3</type><size>4000</size></field%1>")
                          .arg(i)
                          .arg(AFields[i].first, AFields[i].second);
        Sql(QStringLiteral(
                "insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, '<object version=\"4.0\" "
                "className=\"TClassDefinition\"><name>%2</name><fields>%3</fields></object>')")
                .arg(AID, AName, fields));
        Sql(QStringLiteral("create table %1 (ID char(32) not null primary key, %2)").arg(AName, AColumns));
    }

    // Rows made by the database itself: ACount of them, each row's SYS$DATA line and its values (the
    // row's number is :i).
    // Their ids are APrefix and the row's number.
    void AddRows(const QString& AName, QChar APrefix, int32_t ACount, const QString& AColumns,
                 const QString& AValues) {
        Sql(QStringLiteral(
                "execute block as declare i integer = 0; declare k char(32); begin while (i < %1) "
                "do begin k = '%2' || lpad(i, 31, '0'); insert into SYS$DATA (ID, CLS, STATUS) "
                "values (:k, '%3', 0); insert into %3 (ID, %4) values (:k, %5); i = i + 1; end end")
                .arg(ACount)
                .arg(APrefix)
                .arg(AName, AColumns, AValues));
    }

    // A class of a few hundred rows with every kind of value the answer writes: texts with quotes,
    // back-slashes, control characters and characters beyond ASCII; numbers, dates and blobs; and
    // nulls of each. ABlobBytes sizes the blobs, and with them the answer.
    void AddMixedClass(const QString& AID, const QString& AName, QChar APrefix, int32_t ABlobBytes) {
        AddClass(AID, AName,
                 {{QStringLiteral("NAME"), QStringLiteral("VarString")},
                  {QStringLiteral("QTY"), QStringLiteral("Int")},
                  {QStringLiteral("PRICE"), QStringLiteral("Double")},
                  {QStringLiteral("STAMP"), QStringLiteral("DateTime")},
                  {QStringLiteral("DOC"), QStringLiteral("Blob")}},
                 QStringLiteral("NAME varchar(400), QTY integer, PRICE double precision, STAMP timestamp, "
                                "DOC blob sub_type 0"));
        Server->Stop();
        Server->Start();
        AddRows(
            AName, APrefix, 300, QStringLiteral("NAME, QTY, PRICE, STAMP, DOC"),
            QStringLiteral(
                "case when mod(:i, 7) = 0 then null else 'Row \"' || :i || '\" \\ tab' || ascii_char(9) || "
                "'line' || ascii_char(10) || 'bell' || ascii_char(7) || ' é € 😀 </script>' end, "
                "case when mod(:i, 5) = 0 then null else :i - 150 end, "
                "case when mod(:i, 3) = 0 then null else :i / 7.0e0 end, "
                "case when mod(:i, 11) = 0 then null else dateadd(:i * 97 minute to timestamp "
                "'2024-02-29 13:45:10.123') end, "
                "case when mod(:i, 4) = 0 then null else cast(rpad('', %1, ascii_char(32 + mod(:i, 90))) "
                "as blob sub_type 0) end")
                .arg(ABlobBytes));
    }
};

// The streamed answer of each read, as peers get it from HTTP/1.1, against the answer built whole
// that an HTTP/1.0 peer gets: small answers go out whole, large ones in chunks, the bytes the same.
TEST_F(RecordStreamTest, AStreamedReadAnswersTheBytesOfTheWholeAnswer) {
    AddMixedClass(QStringLiteral("C00000000000000000000000000005A1"), QStringLiteral("MIXED"), u'S', 20);
    AddMixedClass(QStringLiteral("C00000000000000000000000000005A2"), QStringLiteral("MIXEDBIG"), u'L', 3000);
    const auto select = [&](const char* AName) {
        const TRef<IDataClass> cls = Server->GetDataClasses()->GetByName(QLatin1String(AName));
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, cls.get(), QString(), true);
        TQuerySelects columns;
        SelectAll(columns, cls.get(), QString(), QString());
        for (const TQuerySelect& column : columns) {
            TQuerySelectField* field = query->SelectFields()->Add();
            field->SetTable(column.FieldSource);
            field->SetName(column.FieldName);
            field->SetAlias(column.FieldAlias);
        }
        return "select=" + QUrl::toPercentEncoding(query->ToString());
    };
    struct TCase {
        const char* name;
        const char* path;
        QByteArray body;
        bool chunked;
    };
    const auto check = [&](const TCase& row) {
        SCOPED_TRACE(row.name);
        // Streamed first: a class's definition read on first use while the read is built keeps
        // its own rows.
        const TRawAnswer streamed = Post(HttpPort, "HTTP/1.1", row.path, row.body);
        const TRawAnswer whole = Post(HttpPort, "HTTP/1.0", row.path, row.body);
        ASSERT_EQ(whole.Status, 200) << whole.Body.left(400).constData();
        EXPECT_FALSE(whole.Chunked);
        EXPECT_TRUE(whole.Complete);
        EXPECT_EQ(streamed.Status, 200) << streamed.Body.left(400).constData();
        EXPECT_EQ(streamed.Chunked, row.chunked);
        EXPECT_TRUE(streamed.Complete);
        EXPECT_EQ(streamed.Body.size(), whole.Body.size());
        EXPECT_TRUE(streamed.Body == whole.Body);
        // The answer holds its rows, texts escaped.
        EXPECT_TRUE(whole.Body.contains("0000000000000000000000000000039"));
        EXPECT_TRUE(whole.Body.contains(
            R"("Row \"1\" \\ tab\u0009line\u000abell\u0007 \u00e9 \u20ac \ud83d\ude00 </script>")"));
        EXPECT_TRUE(streamed.Headers.contains("Set-Cookie: "));
        EXPECT_TRUE(streamed.Body.endsWith("]}\n}"));
    };
    // The record reads come first, before anything here reads the classes' definitions.
    for (const TCase& row : {TCase{"record read, small", "/record/read", "CLS=MIXED", false},
                             TCase{"record read, large", "/record/read", "CLS=MIXEDBIG", true},
                             TCase{"record read, one page", "/record/read", "CLS=MIXEDBIG&maxRecordsCount=40", false}})
        check(row);
    for (const TCase& row : {TCase{"query select, small", "/record/query/select", select("MIXED"), false},
                             TCase{"query select, large", "/record/query/select", select("MIXEDBIG"), true},
                             TCase{"query select, many", "/record/query/select",
                                   select("MIXEDBIG") + "&selectMany=true", true}})
        check(row);
}

// The socket protocol's read writes its binary table as the rows come: the table a client gets is
// byte for byte the table the records service reads whole, in one batch or in several (the large
// class's blobs fill more than one).
TEST_F(RecordStreamTest, ASocketReadAttachesTheBytesOfTheWholeTable) {
    AddMixedClass(QStringLiteral("C00000000000000000000000000005A5"), QStringLiteral("MIXED"), u'S', 20);
    AddMixedClass(QStringLiteral("C00000000000000000000000000005A6"), QStringLiteral("MIXEDBIG"), u'L', 3000);
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-ALICE"));
    client->Login(QStringLiteral("alice"), SPassword);
    const TRef<IServerSession> root = RootSession(77);
    for (const char* name : {"MIXED", "MIXEDBIG"}) {
        SCOPED_TRACE(name);
        const TRef<TParameters> results = 
            client->Call(QStringLiteral("/record/read"), {{"CLS", QString::fromLatin1(name)}});
        EXPECT_TRUE(V2Bool(results->Value(QStringLiteral("success")), false))
            << V2Str(results->Value(QStringLiteral("error"))).toStdString();
        ASSERT_EQ(client->Tables.size(), 1u);
        const TRef<IDataClass> cls = Server->GetDataClasses()->GetByName(QLatin1String(name));
        const TDataArray whole = root->RecordsRead(nullptr, cls.get(), nullptr, false, nullptr, nullptr, 0, true);
        ASSERT_EQ(whole.size(), 1u);
        TMemoryStream expected, got;
        whole.front()->SaveToStream(expected, dsfBinary);
        client->Tables.front()->SaveToStream(got, dsfBinary);
        EXPECT_EQ(client->Tables.front()->RecordsCount(), 300);
        EXPECT_TRUE(got.Bytes() == expected.Bytes());
    }
    Server->ReleaseSession(root.get());
}

// A read whose rows fail half-way (a computed column divides by zero at row 1500) after a part of
// the answer went out: the peer gets no last chunk and a closed connection; the peer that gets the
// answer whole gets the error; the socket protocol's read fails rather than answering fewer rows.
TEST_F(RecordStreamTest, AReadThatFailsAfterItsFirstBytesEndsWithoutItsLastChunk) {
    AddClass(QStringLiteral("C00000000000000000000000000005A3"), QStringLiteral("FAILING"),
             {{QStringLiteral("NAME"), QStringLiteral("VarString")},
              {QStringLiteral("QTY"), QStringLiteral("Int")},
              {QStringLiteral("BAD"), QStringLiteral("Int")}},
             QStringLiteral("NAME varchar(2000), QTY integer, BAD computed by (1000 / (QTY - 1500))"));
    Server->Stop();
    Server->Start();
    AddRows(QStringLiteral("FAILING"), u'F', 3000, QStringLiteral("NAME, QTY"),
            QStringLiteral("rpad('', 1000, 'n'), :i"));

    const TRawAnswer cut = Post(HttpPort, "HTTP/1.1", "/record/read", "CLS=FAILING");
    EXPECT_EQ(cut.Status, 200);
    EXPECT_TRUE(cut.Chunked);
    EXPECT_FALSE(cut.Complete);
    EXPECT_GT(cut.Body.size(), THTTPTableWriter::FlushBytes);
    EXPECT_FALSE(cut.Body.endsWith("]}\n}"));

    const TRawAnswer whole = Post(HttpPort, "HTTP/1.0", "/record/read", "CLS=FAILING");
    EXPECT_EQ(whole.Status, 500);
    EXPECT_TRUE(whole.Body.toLower().contains("zero")) << whole.Body.constData();

    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-ALICE"));
    client->Login(QStringLiteral("alice"), SPassword);
    const TRef<TParameters> results =
        client->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("FAILING")}});
    EXPECT_FALSE(V2Bool(results->Value(QStringLiteral("success")), true));
    EXPECT_TRUE(V2Str(results->Value(QStringLiteral("error"))).toLower().contains(QStringLiteral("zero")));
    EXPECT_TRUE(client->Tables.empty());
}

// An answer of many megabytes held up by a slow peer: while the server waits to send the rest, its
// heap holds a small part of the answer, not the answer (which the whole answer would).
TEST_F(RecordStreamTest, ALargeReadHoldsABoundedPartOfItsAnswer) {
    AddClass(QStringLiteral("C00000000000000000000000000005A4"), QStringLiteral("WIDE"),
             {{QStringLiteral("NAME"), QStringLiteral("VarString")},
              {QStringLiteral("QTY"), QStringLiteral("Int")}},
             QStringLiteral("NAME varchar(4000), QTY integer"));
    Server->Stop();
    Server->Start();
    constexpr int32_t Count = 12000;
    AddRows(QStringLiteral("WIDE"), u'W', Count, QStringLiteral("NAME, QTY"),
            QStringLiteral("rpad('', 3000, 'w'), :i"));
    // Once read whole, so that the engine's page cache holds the table before the heap is measured.
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-ALICE"));
    client->Login(QStringLiteral("alice"), SPassword);
    client->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("WIDE")}});
    ASSERT_EQ(client->Tables.size(), 1u);
    client->Tables.clear();

    const int64_t before = HeapInUse();
    int64_t during = 0;
    const TRawAnswer answer = Post(HttpPort, "HTTP/1.1", "/record/read", "CLS=WIDE", [&] {
        // The server fills the socket's buffers and then waits on the peer.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        during = HeapInUse();
    });
    ASSERT_EQ(answer.Status, 200);
    EXPECT_TRUE(answer.Chunked);
    EXPECT_TRUE(answer.Complete);
    EXPECT_GT(answer.Body.size(), 36'000'000);
    EXPECT_TRUE(answer.Body.contains("W" + QByteArray::number(Count - 1).rightJustified(31, '0')));
    EXPECT_LT(during - before, answer.Body.size() / 4)
        << "heap before " << before << ", while sending " << during;
}

} // namespace
