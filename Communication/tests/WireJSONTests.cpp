// The socket protocol's message texts written and read without the property driver must be the
// driver's own: every object the straight writer takes gives the driver's bytes, and every text the
// straight reader takes gives the object the driver reads, the members it leaves out reset alike.
// What either declines goes to the driver unchanged.
#include "Communication/Socket.Request.h"
#include "Communication/tests/TestMappings.h"
#include "Communication/tests/TransferProbes.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

// Gives the reference text of these tests, written by the property driver with the write options.
// The straight writer has to match it byte for byte.
QByteArray DriverText(TObject* object) {
    TMemoryStream out;
    ObjectToStream(object, out, SerializeWriteOptions);
    return out.Bytes();
}

// False means that the writer declined, and then text keeps its former content, so callers must
// look at the result first. The bytes are copied out of the buffer that ThreadWireText lends,
// which lets a later call use that buffer again.
template <class T> bool StraightText(T& object, QByteArray& text) {
    TWireText& out = ThreadWireText();
    if (!object.WriteWireText(out)) return false;
    text = QByteArray(out.Data(), qsizetype(out.Size()));
    return true;
}

// Everything a read stores, in one text: the type of every value beside its text, the bits of
// every float.
QString Value(const TVariant& v) {
    // The type number goes in front, so a 32-bit 1 and a 64-bit 1 give different texts although
    // both print as 1.
    QString text = QString::number(int(v.VType())) + u':';
    if (v.VType() == varDouble || v.VType() == varSingle) {
        const double d = v.AsDouble();
        uint64_t bits = 0;
        // Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, both of which a
        // comparison of doubles would get wrong. A single is widened to double first, which loses
        // nothing.
        std::memcpy(&bits, &d, sizeof d);
        return text + QString::number(bits, 16);
    }
    return text + V2Str(v);
}

// Entries follow each other in list order, so parameters that arrive in another order count as a
// difference, as does a changed kind.
QString Parameters(TParameters& list) {
    QString text;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TParameter* p = list.Parameter(i);
        text += u'[' + p->GetName() + u'|' + Value(p->GetValue()) + u'|' + p->GetKind() + u']';
    }
    return text;
}

// A list that was not made and a list without entries give different texts, since a reader that
// makes one needlessly would otherwise pass.
QString Entries(TLargeDataList* data) {
    QString text = data ? QStringLiteral("data") : QStringLiteral("no data");
    if (data)
        for (TLargeData* e : *data)
            text += u'[' + e->GetStreamType() + u'|' + QString::number(e->GetSize()) + u'|' +
                    QString::number(e->GetEncoded()) + u']';
    return text;
}

QString Envelope(TTransferBase& t) {
    uint64_t time = 0;
    const double d = t.Time();
    std::memcpy(&time, &d, sizeof d);
    // The app goes in last: a percent sign with a digit in it would be taken for a place marker by
    // any arg that came after it.
    return QStringLiteral("%1/%2/%3/%4/%5").arg(t.TID()).arg(t.CID()).arg(t.SID()).arg(time, 0, 16).arg(t.App());
}

// The two overloads of State let DriverRead and CompareRead work on either kind of probe. A
// request adds its id to the envelope, and its attachment list can be fetched directly.
QString State(TRequestProbe& r) {
    return Envelope(r) + u'/' + QString::number(r.rid()) + u'/' + Parameters(*r.GetParams()) + u'/' +
           Entries(r.GetData());
}

QString State(TResponseProbe& r) {
    // The attachment list of a response is made on first use: whether a read made it counts.
    TLargeDataList* data = r.IsDataStored() ? r.GetData() : nullptr;
    return Envelope(r) + u'/' + Parameters(*r.GetResults()) + u'/' + Entries(data);
}

// What the driver makes of the text, or "raises".
template <class T> QString DriverRead(const QByteArray& text) {
    T object;
    try {
        TMemoryStream in;
        in.WriteBuffer(text.constData(), text.size());
        // Writing leaves the position at the end of the stream, so without this the driver would
        // find nothing to read.
        in.SetPosition(0);
        StreamToObject(in, &object, SerializeReadOptions);
    } catch (const std::exception&) {
        // No state has this text, so a straight reader that takes what the driver refuses fails
        // the comparison.
        return QStringLiteral("raises");
    }
    return State(object);
}

// Checks one text; true when the straight reader took it.
template <class T> bool CompareRead(const QByteArray& text) {
    // Both outcomes are checked. A text that was taken must give the driver's state, and a text
    // that was declined must leave the object as it was, because the driver then reads into that
    // same object.
    T object;
    const QString untouched = State(object);
    const bool took = object.ReadWireText(text.constData(), size_t(text.size()));
    const QString driver = DriverRead<T>(text);
    if (took)
        EXPECT_EQ(State(object), driver) << text.toStdString();
    else
        EXPECT_EQ(State(object), untouched) << text.toStdString();
    return took;
}

// A lone surrogate is written as it is, one escape, which no JSON reader takes back.
void FillEverything(TParameters& list, bool loneSurrogate = true) {
    // Collects what a writer may treat specially: characters that need an escape, a NUL inside the
    // string, letters of two and three bytes in UTF-8, and one outside the basic plane that takes
    // two UTF-16 units.
    QString odd = QStringLiteral("quote \" backslash \\ tab \t nul ") + QChar(0) + QStringLiteral(" é € ") +
                  QString::fromUtf16(u"\U0001F600");
    if (loneSurrogate) odd += QChar(0xD800);
    list.AddNew(QStringLiteral("null"), TVariant::Null());
    list.AddNew(QStringLiteral("true"), TVariant(true));
    list.AddNew(QStringLiteral("false"), TVariant(false));
    // The smallest value cannot be negated in 32 bits, so a writer that strips the sign first goes
    // wrong here. The int64 entry below tests the same for 64 bits.
    list.AddNew(QStringLiteral("int"), TVariant(std::numeric_limits<int32_t>::min()));
    list.AddNew(QStringLiteral("small"), TVariant::FromSmallint(-300));
    list.AddNew(QStringLiteral("short"), TVariant::FromShortInt(-7));
    list.AddNew(QStringLiteral("byte"), TVariant::FromByte(255));
    list.AddNew(QStringLiteral("word"), TVariant::FromWord(65535));
    list.AddNew(QStringLiteral("uint32"), TVariant(uint32_t(4000000000u)));
    list.AddNew(QStringLiteral("int64"), TVariant(std::numeric_limits<int64_t>::min()));
    list.AddNew(QStringLiteral("uint64"), TVariant(std::numeric_limits<uint64_t>::max()));
    // 0.1 has no exact binary form, 1.5e300 needs an exponent and 5e-324 is the smallest positive
    // double: a different choice of digits from the driver's would show in one of them.
    list.AddNew(QStringLiteral("double"), TVariant(0.1));
    list.AddNew(QStringLiteral("huge"), TVariant(-1.5e300));
    list.AddNew(QStringLiteral("tiny"), TVariant(5e-324));
    list.AddNew(QStringLiteral("nan"), TVariant(std::nan("")));
    list.AddNew(QStringLiteral("single"), TVariant(0.25f));
    list.AddNew(QStringLiteral("currency"), TVariant(TCurrency{12345}));
    list.AddNew(QStringLiteral("empty text"), TVariant(QString()));
    // The odd text serves as the name as well as the value, as both have to be escaped.
    list.AddNew(odd, TVariant(odd));
    list.AddNew(QString(), TVariant(int32_t(1)));
    list.AddNew(QStringLiteral("unassigned"), TVariant());
    list.Add(QStringLiteral("kind"), TVariant(QStringLiteral("x")), QStringLiteral("json"));
    list.AddNew(QStringLiteral("ole"), TVariant::FromOleStr(QStringLiteral("ole text")));
}

// Objects whose values only the driver writes.
const std::vector<std::function<void(TParameters&)>> DriverOnly = {
    [](TParameters& l) { l.AddNew(QStringLiteral("date"), TVariant::FromDate(45000.5)); },
    [](TParameters& l) { l.AddNew(QStringLiteral("ansi"), TVariant::FromAnsi("bytes")); },
    [](TParameters& l) {
        // The bounds 0 and 1 make an array of two elements, a value for which StraightText has to
        // return false.
        TVariant array = TVariant::CreateArray(varVariant, 0, 1);
        array.PutElement(0, TVariant(int32_t(1)));
        array.PutElement(1, TVariant(QStringLiteral("two")));
        l.AddNew(QStringLiteral("array"), array);
    },
};

} // namespace

class WireJSON : public TMappedTest {};

TEST_F(WireJSON, TheStraightWriterWritesTheDriversText) {
    // Picks the times where number texts change form: zero and negative zero, a fraction of many
    // digits, a negative one, sizes that call for an exponent, and infinity, which JSON has no
    // number for.
    const double times[] = {0, 46376.9764052546, -1.25, 1e-7, 1e20, -0.0, std::numeric_limits<double>::infinity()};
    const int64_t ids[] = {0, 1, -1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    const QString apps[] = {QString(), QStringLiteral("bench"), QStringLiteral("\"ü\"\n")};
    int taken = 0;
    // The lists have 7, 5 and 3 entries and are indexed modulo their lengths, so the values meet
    // in changing pairs. In round 4 the time is 1e20, the TID the smallest int64, the CID 0, the
    // SID 1 and the app "bench", with attachments but no parameters.
    for (size_t i = 0; i < std::size(times); ++i) {
        TRequestProbe request;
        request.SetRequest(QStringLiteral("/record/read"));
        request.SetTime(times[i]);
        request.SetTID(ids[i % std::size(ids)]);
        request.SetCID(ids[(i + 1) % std::size(ids)]);
        request.SetSID(ids[(i + 2) % std::size(ids)]);
        request.SetApp(apps[i % std::size(apps)]);
        if (i % 2) FillEverything(*request.GetParams());
        if (i % 3 == 1) {
            request.GetData()->Add(new TStringStream(QByteArray("first")), false, true);
            // This entry declares a type and size without a stream, and the next has neither type
            // nor size, so the writer must describe entries without touching their data.
            request.GetData()->Add(true, QStringLiteral("memory"))->SetSize(12);
            request.GetData()->Add(false, QString());
        }
        QByteArray text;
        ASSERT_TRUE(StraightText(request, text));
        EXPECT_EQ(text, DriverText(&request));
        ++taken;

        TResponseProbe response;
        response.SetTime(times[i]);
        response.SetTID(ids[i % std::size(ids)]);
        response.SetApp(apps[(i + 1) % std::size(apps)]);
        // Full parameters go to the response in even rounds and to the request in odd ones, so
        // each class is written with an empty and with a full list.
        if (i % 2 == 0) FillEverything(*response.GetResults());
        if (i % 3 == 2) response.GetData()->Add(false, QStringLiteral("file"))->SetSize(7);
        ASSERT_TRUE(StraightText(response, text));
        EXPECT_EQ(text, DriverText(&response));
        ++taken;
    }
    // Two texts for each of the seven times, fourteen in all.
    EXPECT_EQ(taken, 2 * int(std::size(times)));

    // An empty response, and a request without a known path, which the driver refuses.
    TResponseProbe empty;
    QByteArray text;
    ASSERT_TRUE(StraightText(empty, text));
    EXPECT_EQ(text, DriverText(&empty));
    TRequestProbe unknown;
    // No path belongs to this id. The straight writer answers false and leaves the raising to the
    // driver.
    unknown.SetRid(99999);
    EXPECT_FALSE(StraightText(unknown, text));

    for (const auto& fill : DriverOnly) {
        TResponseProbe response;
        // A plain value stands first, so the writer may have begun its text when it meets the one
        // it cannot write. A half-written text must still count as declined.
        response.AddResult(QStringLiteral("before"), TVariant(int32_t(1)));
        fill(*response.GetResults());
        EXPECT_FALSE(StraightText(response, text));
    }
}

TEST_F(WireJSON, TheStraightReaderReadsWhatTheDriverReads) {
    // The writer's own texts, which the straight reader must all take.
    std::vector<QByteArray> written;
    {
        TRequestProbe request;
        request.SetRequest(QStringLiteral("/login"));
        request.SetTime(46376.9764052546);
        request.SetCID(7);
        request.SetSID(-8);
        request.SetApp(QStringLiteral("app \"ü\""));
        // The lone surrogate is left out because these texts are read back, and the straight
        // reader is required to take them.
        FillEverything(*request.GetParams(), false);
        request.GetData()->Add(true, QStringLiteral("memory"))->SetSize(12);
        request.GetData()->Add(false, QString());
        written.push_back(DriverText(&request));
        TResponseProbe response;
        response.SetTID(3);
        FillEverything(*response.GetResults(), false);
        response.GetData()->Add(false, QStringLiteral("file"))->SetSize(7);
        written.push_back(DriverText(&response));
    }
    // CompareRead checks the values, and its result is checked on top: for the writer's own texts,
    // falling back to the driver would be correct but is not accepted here.
    EXPECT_TRUE(CompareRead<TRequestProbe>(written[0])) << written[0].toStdString();
    EXPECT_TRUE(CompareRead<TResponseProbe>(written[1])) << written[1].toStdString();
    // A request's text is no response's, and the other way round.
    EXPECT_FALSE(CompareRead<TResponseProbe>(written[0]));
    EXPECT_FALSE(CompareRead<TRequestProbe>(written[1]));

    // Texts of every shape: those the straight reader declines are the driver's alone.
    const char* const texts[] = {
        "{}",
        " {\"cid\" : 1 , \"request\":\"/login\"} ",
        "{\"request\":\"/nowhere\"}",
        "{\"request\":\"\"}",
        // A path is found by its bytes as they stand once its escapes are resolved.
        "{\"request\":\"\\/login\"}",
        "{\"request\":\"\\u002flogin\"}",
        "{\"request\":\"/login\\u0000\"}",
        "{\"request\":\"/log\xC3\x28in\"}",
        "{\"request\":\"/LOGIN\"}",
        "{\"time\":12.5,\"tid\":-0}",
        "{\"time\":\" 12.5 \"}",
        "{\"time\":\"1E3\"}",
        "{\"time\":\"abc\"}",
        "{\"time\":null}",
        "{\"CID\":1}",
        "{\"cid\":\"12\"}",
        "{\"cid\":1.5}",
        "{\"cid\":1e2}",
        "{\"cid\":99999999999999999999}",
        "{\"cid\":1,\"cid\":2}",
        "{\"app\":null}",
        "{\"app\":7}",
        "{\"extra\":1,\"cid\":2}",
        "{\"params\":null}",
        "{\"params\":{}}",
        "{\"params\":[]}",
        "{\"params\":[1]}",
        "{\"params\":[[]]}",
        "{\"params\":[{}]}",
        "{\"params\":[{\"name\":\"a\"},{\"value\":2}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":{\"type\":\"date\",\"value\":\"2024-01-02\"}}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":[1,2]}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":1.0}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":-1.5e3}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":18446744073709551615}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":1e400}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":\"\\u00e4\\ud83d\\ude00\\ud800\"}]}",
        "{\"params\":[{\"name\":null}]}",
        "{\"params\":[{\"name\":\"a\",\"name\":\"b\"}]}",
        "{\"params\":[{\"name\":\"a\",\"other\":1}]}",
        "{\"params\":[{\"NAME\":\"a\"}]}",
        "{\"results\":[{\"name\":\"a\",\"value\":true}]}",
        "{\"data\":[{\"type\":\"memory\",\"size\":3,\"encoded\":true},{}]}",
        "{\"data\":[{\"size\":\"3\"}]}",
        "{\"data\":[{\"size\":3000000000}]}",
        "{\"data\":[{\"encoded\":1}]}",
        "{\"data\":[{\"data\":\"AAAA\"}]}",
        "{\"data\":null}",
        "{\"cid\":1} trailing",
        "{\"cid\":1",
        "[]",
        "7",
        "\"text\"",
        "\xEF\xBB\xBF{}",
        "{\"app\":\"\xC3\x28\"}",
        "{\"params\":[{\"name\":\"a\",\"value\":\"x\"}],\"params\":[]}",
        // The edges of the texts that are read where they lie, beside the general parser's.
        "\t{\r\n\"cid\"\n:\t1\r}\n",
        "{\"cid\":01}",
        "{\"cid\":-}",
        "{\"cid\":-0}",
        "{\"cid\":1.}",
        "{\"cid\":.5}",
        "{\"cid\":+1}",
        "{\"cid\":123456789012345678901}",
        "{\"params\":[{\"name\":\"a\",\"value\":0.12345678901234567890}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":0.123456789012345678901}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":-0.0}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":tru}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":nul}]}",
        "{\"params\":[{\"name\":\"a\",\"value\":false,}]}",
        "{\"params\":[{\"name\":\"a\"},]}",
        "{\"params\":[{\"name\":\"a\tb\"}]}",
        "{\"app\":\"open",
        "{\"\":1}",
        "{,}",
        "{\"cid\" 1}",
        "{\"cid\":1,}",
    };
    // Which reader takes a given text is left open, since CompareRead accepts either outcome as
    // long as the state fits. The count only notes how many the request reader took itself.
    int requestTaken = 0;
    for (const char* raw : texts) {
        // This constructor stops at the first NUL, so a text that contains one cannot stand in the
        // table and is built with its length further down.
        const QByteArray text(raw);
        requestTaken += CompareRead<TRequestProbe>(text);
        CompareRead<TResponseProbe>(text);
    }
    // A straight reader that declined everything would pass every comparison above, and this line
    // is what catches it.
    EXPECT_GT(requestTaken, 10);
    // An escaped path is the path all the same.
    TRequestProbe escaped;
    const QByteArray escapedPath("{\"request\":\"\\u002flogin\"}");
    EXPECT_TRUE(escaped.ReadWireText(escapedPath.constData(), size_t(escapedPath.size())));
    EXPECT_EQ(escaped.rid(), RequestID::Login);

    // A NUL ends the text for the driver: the straight reader must not read past it either.
    const QByteArray withNul("{\"cid\":1}\0{\"cid\":2", 18);
    CompareRead<TRequestProbe>(withNul);
}

TEST_F(WireJSON, DamagedTextsReadAsTheDriverReadsThem) {
    // Every text here is one of the writer's with bytes changed, cut or repeated.
    TRequestProbe request;
    request.SetRequest(QStringLiteral("/record/read"));
    request.SetTime(46376.9764052546);
    request.SetCID(12);
    request.SetSID(7024855129893831);
    // The parameters hold a text, a whole number, a fraction and a flag, so the damage done below
    // can strike each of these kinds.
    request.AddParam(QStringLiteral("CLS"), TVariant(QStringLiteral("CONTACT")));
    request.AddParam(QStringLiteral("limit"), TVariant(int32_t(100)));
    request.AddParam(QStringLiteral("ratio"), TVariant(0.75));
    request.AddParam(QStringLiteral("security"), TVariant(true));
    request.GetData()->Add(true, QStringLiteral("memory"))->SetSize(12);
    const QByteArray original = DriverText(&request);
    const char alphabet[] = "{}[]\":,0123456789.eE-+ \\natrufls";
    // The seed is fixed and the standard fixes the numbers that mt19937 gives, so a failing round
    // comes back in every run.
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = original;
        const int changes = 1 + int(random() % 3);
        for (int c = 0; c < changes; ++c) {
            // The text cannot run empty, which would make this a division by zero: three changes
            // remove at most twelve bytes, and the original is far longer.
            const auto at = qsizetype(random() % uint32_t(text.size()));
            switch (random() % 3) {
            // One less than the array's size, which leaves out the NUL that ends the literal. The
            // alphabet holds JSON's punctuation, digits and the letters of true, false and null,
            // so many changes still look like JSON.
            case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: text.remove(at, 1 + qsizetype(random() % 4)); break;
            // Repeats one to six bytes where they stand, so that 12 may become 1212 or a member's
            // name may be doubled. Near the end, mid simply returns fewer bytes.
            default: text.insert(at, text.mid(at, 1 + qsizetype(random() % 6))); break;
            }
        }
        // No result is asked for, as damage may or may not leave a readable text. The comparison
        // with the driver is the whole check.
        CompareRead<TRequestProbe>(text);
        CompareRead<TResponseProbe>(text);
    }
}
