// Tests of the serializer's JSON form: members in property order and back, float and number texts,
// dates, enumerations and sets.
#include "Common/tests/TestObjects.h"

#include "Common/Common.Serialization.JSON.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <charconv>
#include <iomanip>
#include <random>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr TSerializationOptions W = SerializeWriteOptions; // 39
constexpr TSerializationOptions R = SerializeReadOptions;  // 33

QString Text(TYRPersistent& obj, TSerializationOptions options = W) { return obj.ToString(options); }

TEST(SerializationJSON, SimpleMembersInPropertyOrderAndBack) {
    TSample s;
    s.Count = 5;
    s.Ratio = 2.5;
    s.Whole = 5;
    s.Flag = true;
    const QString text = Text(s);
    EXPECT_EQ(text, R"({"Count":5,"Ratio":"2.5","Whole":"5.0","Flag":true})");

    TSample back;
    back.Empty = QStringLiteral("stale");
    back.FromString(text, R);
    EXPECT_EQ(back.Count, 5);
    EXPECT_EQ(back.Ratio, 2.5);
    EXPECT_EQ(back.Whole, 5.0);
    EXPECT_TRUE(back.Flag);
    EXPECT_TRUE(back.Empty.isEmpty()); // absent, therefore reset
}

TEST(SerializationJSON, FloatTexts) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {5, "5.0"},
        {2.5, "2.5"},
        {-3, "-3.0"},
        {0, "0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1E15, "1E15"},
        {1E300, "1E300"},
        {-1E16, "-1E16"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-1.5E-7, "-1.5E-7"},
        {999999999999999.0, "999999999999999.0"},
        // More than 15 significant digits: rounded to 15, trailing zeros dropped.
        {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.7, "0.8"},
        {46377.28556226852, "46377.2855622685"},
        {5E-324, "4.94065645841247E-324"},
        {2.2250738585072014E-308, "2.2250738585072E-308"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToJSONText(c.value), QByteArray(c.text)) << c.text;

    // Large integral values read back exactly.
    for (double v : {1E15, 1E300, -1E16, 123456789012345.0}) {
        TSample s;
        s.Ratio = v;
        TSample back;
        back.FromString(Text(s), R);
        EXPECT_EQ(back.Ratio, v) << Text(s).toStdString();
    }
}

// The significant digits of a float text, trailing zeros dropped, and the decimal exponent of the
// first: "-0.00125" is 125 and -3, "1.5E-7" is 15 and -7.
std::pair<std::string, int> DigitsOf(std::string_view t) {
    if (t.front() == '-') t.remove_prefix(1);
    int exponent = 0;
    if (const size_t e = t.find('E'); e != std::string_view::npos) {
        std::from_chars(t.data() + e + 1, t.data() + t.size(), exponent);
        t = t.substr(0, e);
    }
    const size_t dot = t.find('.');
    const int point = int(dot == std::string_view::npos ? t.size() : dot);
    std::string digits;
    int first = 0;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)] == '.' || (digits.empty() && t[size_t(i)] == '0')) continue;
        if (digits.empty()) first = i;
        digits += t[size_t(i)];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return {digits, exponent + (first < point ? point - first - 1 : point - first)};
}

TEST(SerializationJSON, FloatTextsHoldTheValueRoundedToFifteenDigits) {
    // The general conversion's correctly rounded 15 digits are the reference, for values spread
    // over every magnitude, decimals of up to 15 digits and their neighbours, and exact halves
    // at the 15th digit (which round to even).
    const auto reference = [](double v) {
        char sci[40];
        const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 14);
        std::string digits(1, sci[0]);
        digits.append(sci + 2, 14);
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        int exponent = 0;
        std::from_chars(sci + 17 + (sci[17] == '+' ? 1 : 0), r.ptr, exponent);
        return std::pair{digits, exponent};
    };
    std::mt19937_64 random(7);
    std::vector<double> values;
    std::uniform_real_distribution<double> magnitude(-20, 20);
    for (int i = 0; i < 60000; ++i)
        values.push_back(std::pow(10.0, magnitude(random)) * (i % 2 ? -1 : 1));
    for (int i = 0; i < 20000; ++i) {
        const uint64_t m = 100000000000000ull + random() % 900000000000000ull;
        const double decimal = double(m) / std::pow(10.0, double(i % 20));
        values.insert(values.end(), {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1E300),
                                     double(m) + 0.5, (double(m) + 0.5) / 1024});
    }
    values.insert(values.end(), {999999999999999.5, 99999999999999.95, 1E-13, 9.999999999999999E14, 1E14,
                                 46385.5656590741, 1E-14, 5E-324, 1.7976931348623157E308});
    int failures = 0;
    for (const double v : values) {
        const QByteArray text = FloatToJSONText(v);
        if (DigitsOf(std::string_view(text.constData(), size_t(text.size()))) != reference(v) && ++failures < 10)
            ADD_FAILURE() << std::setprecision(17) << v << " written as " << text.constData();
    }
}

TEST(SerializationJSON, NumberTextsReadAsTheGeneralParsersReadThem) {
    // Plain decimals of up to 15 digits take a short path; longer ones, exponents and odd forms
    // the general parser. Both must give the double that from_chars gives, to the last bit.
    for (const char* text :
         {"0.1", "-0.0", "0", "2.5", "-7", "308.25", "0.30000000000000004", "123456789012345",
          "12345678901234.5", "1234567890123456", "0.000000000000001", "99999999999999.9", "1E15", "-1.5E-7",
          "000001.50", "5.", ".5", " 2.5 ", "+2.5"}) {
        SCOPED_TRACE(text);
        std::string_view t(text);
        while (t.front() == ' ')
            t.remove_prefix(1);
        while (t.back() == ' ')
            t.remove_suffix(1);
        if (t.front() == '+') t.remove_prefix(1);
        double expected = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        TSample s;
        s.Ratio = 4; // a property write that finds an equal value stores nothing, and -0.0 == 0.0
        const QString json = QStringLiteral(R"({"Ratio":"%1"})").arg(QLatin1String(text));
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
            EXPECT_THROW(s.FromString(json, R), EConvertError);
            continue;
        }
        s.FromString(json, R);
        EXPECT_EQ(std::signbit(s.Ratio), std::signbit(expected));
        EXPECT_EQ(s.Ratio, expected);
    }
    for (const char* text : {"1.2.3", "-", "1a", "--1", "1-"}) {
        TSample s;
        s.Ratio = 4;
        try {
            s.FromString(QStringLiteral(R"({"Ratio":"%1"})").arg(QLatin1String(text)), R);
            ADD_FAILURE() << text << ": no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(text)));
        }
        EXPECT_EQ(s.Ratio, 4);
    }

    // Integers: the limits of each width, and one past them (as texts, which may carry zeros).
    struct IntCase {
        const char* text;
        bool fits;
    };
    for (const IntCase& c : {IntCase{"2147483647", true},
                             {"-2147483648", true},
                             {"2147483648", false},
                             {"-2147483649", false},
                             {"0000000000000000012", true},
                             {"99999999999999999999", false}}) {
        SCOPED_TRACE(c.text);
        TSample s;
        s.Count = 1;
        const QString json = QStringLiteral(R"({"Count":"%1"})").arg(QLatin1String(c.text));
        if (c.fits) {
            s.FromString(json, R);
            EXPECT_EQ(s.Count, QByteArray(c.text).toInt());
        } else {
            EXPECT_THROW(s.FromString(json, R), EConvertError);
            EXPECT_EQ(s.Count, 1);
        }
    }
    for (const IntCase& c : {IntCase{"9223372036854775807", true},
                             {"-9223372036854775808", true},
                             {"9223372036854775808", false},
                             {"18446744073709551616", false}}) {
        SCOPED_TRACE(c.text);
        TRich r;
        const QString json = QStringLiteral(R"({"Big":"%1"})").arg(QLatin1String(c.text));
        if (c.fits) {
            r.FromString(json, R);
            EXPECT_EQ(r.Big, QByteArray(c.text).toLongLong());
        } else {
            EXPECT_THROW(r.FromString(json, R), EConvertError);
            EXPECT_EQ(r.Big, 0);
        }
    }
}

TEST(SerializationJSON, TextsReadBackWhetherASCIIOrNot) {
    // ASCII texts widen without the UTF-8 decoder; the others, and the empty text, go through it.
    for (const QString& name : {QStringLiteral("item 12"), QString(), QStringLiteral("Zoë"),
                                QStringLiteral("a\u00ff\U0001F600z"), QString(300, QLatin1Char('x'))}) {
        TNamed n;
        n.Name = name;
        TNamed back;
        back.Name = QStringLiteral("stale");
        back.FromString(n.ToString(W), R);
        EXPECT_EQ(back.Name, name);
    }
    TNamed raw;
    raw.FromString(QString::fromUtf8(R"({"Name":"東京 ok"})"), R);
    EXPECT_EQ(raw.Name, QString::fromUtf8("東京 ok"));
}

TEST(SerializationJSON, DateTimeDefaultsEnumerationsAndSets) {
    TRich r;
    r.When = EncodeDateTime(2024, 1, 31, 12);
    r.Options = TRich::TOptions(TRich::opA | TRich::opC);
    r.Shade = TRich::shLight;
    r.Money = TCurrency::FromDouble(12.5);
    r.Secret = QStringLiteral("never");
    r.Maybe = QStringLiteral("hide");
    const QString text = Text(r);
    EXPECT_EQ(text, R"({"When":"2024-01-31T12:00:00.000Z","Shade":"shLight","Options":"[opA,opC]","Money":"12.5"})");

    TRich back;
    back.Size = 9;
    back.FromString(text, R);
    EXPECT_EQ(back.When, r.When);
    EXPECT_EQ(back.Shade, TRich::shLight);
    EXPECT_EQ(int(back.Options), TRich::opA | TRich::opC);
    EXPECT_EQ(back.Money.Value, 125000);
    EXPECT_EQ(back.Size, 5); // absent: the declared default

    // The default value is left out; a zero differs from the default 5 and is written.
    TRich d;
    d.Shade = TRich::shDark;
    d.Size = 0;
    EXPECT_EQ(Text(d), R"({"Size":0})");
    TRich none;
    none.FromString(QStringLiteral("{}"), R);
    EXPECT_EQ(none.When, NoDate);
}

TEST(SerializationJSON, Variants) {
    struct Case {
        TVariant value;
        const char* text;
        TVarType readType;
    };
    const Case cases[] = {
        {TVariant(7), R"({"Value":7})", varInt64},
        {TVariant(2.5), R"({"Value":"2.5"})", varUString},
        {TVariant::Null(), R"({"Value":null})", varNull},
        {TVariant(QStringLiteral("x\"é")), R"({"Value":"x\"\u00e9"})", varUString},
        {TVariant(true), R"({"Value":true})", varBoolean},
        {TVariant::FromDate(EncodeDateTime(2024, 1, 31, 12)),
         R"({"Value":{"type":"date","value":"2024-01-31T12:00:00.000Z"}})", varDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRich r;
        r.SetValue(c.value);
        r.Shade = TRich::shDark;
        EXPECT_EQ(Text(r), QString::fromUtf8(c.text));
        TRich back;
        back.FromString(QString::fromUtf8(c.text), R);
        EXPECT_EQ(back.Value().VType(), c.readType) << c.text;
    }
    // An empty variant is left out under the usual set, and null without it.
    TRich empty;
    EXPECT_EQ(Text(empty, soJSON), QStringLiteral(R"({"Size":5,"Shade":"shDark","Options":"[]","Value":null,"Bytes":null,)"
                                                  R"("Lines":{},"Big":0,"Unsigned":0,"Money":"0.0","Maybe":"",)"
                                                  R"("Data":"","Child":{"Count":0,"Ratio":"0.0","Whole":"0.0",)"
                                                  R"("Empty":"","Flag":false}})"));
}

TEST(SerializationJSON, VariantArraysAndByteArrays) {
    TRich r;
    r.Shade = TRich::shDark;
    TVariant arr = TVariant::CreateArray(varInteger, 0, 2);
    for (int i = 0; i < 3; ++i) arr.PutElement(i, TVariant(i + 1));
    r.SetValue(arr);
    r.Bytes = {1, 2, 3};
    const QString text = Text(r);
    EXPECT_EQ(text, R"({"Value":{"kind":"array","type":"int","value":"AQAAAAIAAAADAAAA"},)"
                    R"("Bytes":{"kind":"array","type":"byte","value":"AQID"}})");
    TRich back;
    back.FromString(text, R);
    ASSERT_TRUE(back.Value().IsArray());
    EXPECT_EQ(back.Value().ArrayElementType(), varInteger);
    ASSERT_EQ(back.Value().ArrayCount(), 3);
    EXPECT_EQ(back.Value().GetElement(2).AsInteger(), 3);
    EXPECT_EQ(back.Bytes, (TBytes{1, 2, 3}));

    // Variant elements and plain JSON arrays.
    TVariant mixed = TVariant::CreateArray(varVariant, 0, 1);
    mixed.PutElement(0, TVariant(1));
    mixed.PutElement(1, TVariant(QStringLiteral("a")));
    r.SetValue(mixed);
    r.Bytes.clear();
    EXPECT_EQ(Text(r), R"({"Value":{"kind":"array","type":"variant","value":[1,"a"]}})");
    EXPECT_EQ(Text(r, W | soSimpleVariant), R"({"Value":[1,"a"]})");
    back.FromString(QStringLiteral(R"({"Value":[1,"a",null]})"), R);
    ASSERT_EQ(back.Value().ArrayCount(), 3);
    EXPECT_EQ(back.Value().GetElement(1).AsString(), QStringLiteral("a"));
}

TEST(SerializationJSON, SimpleListRootIsABareArray) {
    TNamedList list;
    list.Title = QStringLiteral("not written");
    list.Add(QStringLiteral("a"), 1);
    list.Add(QStringLiteral("b"));
    const QString text = Text(list);
    EXPECT_EQ(text, R"([{"Name":"a","Rank":1},{"Name":"b"}])");

    TNamedList back;
    back.Add(QStringLiteral("old"));
    back.FromString(text, R);
    ASSERT_EQ(back._Count(), 2);
    EXPECT_EQ(back.Item(0)->Rank, 1);
    EXPECT_EQ(back.Item(1)->Name, QStringLiteral("b"));

    EXPECT_EQ(Text(list, W | soPrettyJSON),
              QStringLiteral("[\r\n        {\r\n            \"Name\": \"a\",\r\n            \"Rank\": 1\r\n        },\r\n"
                             "        {\r\n            \"Name\": \"b\"\r\n        }\r\n    ]\r\n"));
    back.FromString(Text(list, W | soPrettyJSON), R);
    EXPECT_EQ(back._Count(), 2);

    TNamedList empty;
    EXPECT_EQ(Text(empty), QStringLiteral("{}"));
}

TEST(SerializationJSON, ListThatIsNotSimpleCarriesItsProperties) {
    TNamedList list(false);
    list.Title = QStringLiteral("t");
    list.Add(QStringLiteral("a"));
    EXPECT_EQ(Text(list), R"({"items":[{"Name":"a"}],"Title":"t"})");
    TNamedList back(false);
    back.FromString(Text(list), R);
    EXPECT_EQ(back.Title, QStringLiteral("t"));
    EXPECT_EQ(back._Count(), 1);
}

TEST(SerializationJSON, CollectionsStringListsStreamsAndRenamedProperties) {
    THolder h;
    h.Name = QStringLiteral("h");
    h.Fields()->Add()->Name = QStringLiteral("f1");
    h.Pairs()->Add(QStringLiteral("p"), 2);
    const QString text = Text(h);
    EXPECT_EQ(text, R"({"Name":"h","Fields":[{"Name":"f1"}],"Pairs":[{"Name":"p","Rank":2}]})");
    THolder back;
    back.FromString(text, R);
    EXPECT_EQ(back.Name, QStringLiteral("h"));
    ASSERT_EQ(back.Fields()->Count(), 1);
    EXPECT_EQ(back.Fields()->Get(0)->Name, QStringLiteral("f1"));
    EXPECT_TRUE(back.Fields()->Get(0)->SawLoading);
    EXPECT_EQ(back.Pairs()->Item(0)->Rank, 2);

    TRich r;
    r.Shade = TRich::shDark;
    r.Lines = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    r.Data()->WriteBuffer(QByteArray("abc"));
    r.Child()->Count = 3;
    const QString rich = Text(r);
    EXPECT_EQ(rich, R"({"Lines":{"item0":"x","item1":"y"},"Data":"YWJj","Child":{"Count":3}})");
    EXPECT_EQ(r.Data()->Position(), 0);
    TRich rb;
    rb.FromString(rich, R);
    EXPECT_EQ(rb.Lines, r.Lines);
    EXPECT_EQ(rb.Data()->Bytes(), QByteArray("abc"));
    EXPECT_EQ(rb.Child()->Count, 3);

    // Missing properties with a setter are reset; those without one keep their value, objects
    // and streams included; an element of a read-only property is ignored.
    rb.FromString(QStringLiteral(R"({"ReadOnly":"ignored"})"), R);
    EXPECT_TRUE(rb.Lines.isEmpty());
    EXPECT_EQ(rb.Child()->Count, 3);
    EXPECT_EQ(rb.Data()->Size(), 3);
}

TEST(SerializationJSON, StoredFunctionsAndReadOnlyProperties) {
    TRich r;
    r.Shade = TRich::shDark;
    r.Maybe = QStringLiteral("show");
    r.Secret = QStringLiteral("s");
    EXPECT_EQ(Text(r), R"({"Maybe":"show"})");
}

TEST(SerializationJSON, SignatureOnlyWhenAsked) {
    TSample s;
    s.Count = 1;
    EXPECT_EQ(Text(s, W | soSignature), R"({"signature":{"version":"4.0","className":"TSample"},"Count":1})");
}

TEST(SerializationJSON, ConversionErrorLeavesTheObjectAsItWas) {
    TSample s;
    s.Count = 1;
    s.Ratio = 3;
    s.Empty = QStringLiteral("keep");
    try {
        s.FromString(QStringLiteral(R"({"Ratio":"1.5","Count":"abc"})"), R);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    EXPECT_EQ(s.Count, 1);
    EXPECT_EQ(s.Ratio, 3);                   // not half-read
    EXPECT_EQ(s.Empty, QStringLiteral("keep")); // no reset of the unseen
    EXPECT_FALSE(s.IsLoading());

    TRich r;
    EXPECT_THROW(r.FromString(QStringLiteral(R"({"Shade":"shPurple"})"), R), EConvertError);
    EXPECT_THROW(r.FromString(QStringLiteral(R"({"Options":"[opA,opZ]"})"), R), EConvertError);
    EXPECT_THROW(r.FromString(QStringLiteral(R"({"Value":{"type":"weird","value":"1"}})"), R), ESerializationError);
    EXPECT_THROW(r.FromString(QStringLiteral(R"({"Child":{"Count":"x"}})"), R), EConvertError);
    EXPECT_EQ(r.Shade, TRich::shDark);
}

TEST(SerializationJSON, DamagedTextsRaiseAndTouchNothing) {
    const char* texts[] = {
        R"({"Count":5,)",          // truncated
        R"({"Count":5 "Flag":true})", // damaged
        R"([1,2])",                // an array where an object is expected
        R"("text")",               // not an object
        "",                        // nothing
        R"({"Count":5} trailing)", // garbage after the object
        "\x01\x02\xff",            // not text at all
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        TSample s;
        s.Count = 42;
        s.Empty = QStringLiteral("keep");
        EXPECT_THROW(s.FromString(QString::fromLatin1(t), R), EJSONParseException) << t;
        EXPECT_EQ(s.Count, 42);
        EXPECT_EQ(s.Empty, QStringLiteral("keep"));
    }
    // Nesting far beyond anything the system writes is refused, not followed.
    TNamedList list;
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_THROW(list.FromString(deep, R), EJSONParseException);
    // Up to the limit nesting reads (here as a member no property takes).
    TSample s;
    s.FromString(QStringLiteral(R"({"Count":3,"Deep":)") + QString(500, QLatin1Char('[')) +
                     QString(500, QLatin1Char(']')) + QStringLiteral("}"),
                 R);
    EXPECT_EQ(s.Count, 3);
}

// The document parse of outside texts keeps the serializer's nesting limit and its error texts.
TEST(SerializationJSON, DocumentParseRefusesNestingPastTheLimit) {
    const auto nested = [](int depth, char open, char close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
        text += "1";
        text += std::string(size_t(depth), close);
        return text;
    };
    const int limit = JSONMaxDepth();
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"arrays at the limit", nested(limit, '[', ']'), true},
        {"objects at the limit", nested(limit, '{', '}'), true},
        {"arrays one past", nested(limit + 1, '[', ']'), false},
        {"objects one past", nested(limit + 1, '{', '}'), false},
        // What overflowed the stack of a connection thread: about 20 KB of brackets.
        {"20 KB of arrays", std::string(10000, '[') + std::string(10000, ']'), false},
        {"200 KB unclosed", std::string(200000, '['), false},
        {"damaged", "{\"a\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        if (c.accepted) {
            ParseJSONDocument(document, c.text.data(), c.text.size());
            EXPECT_TRUE(document.IsArray() || document.IsObject());
            continue;
        }
        try {
            ParseJSONDocument(document, c.text.data(), c.text.size());
            ADD_FAILURE() << "accepted";
        } catch (const EJSONParseException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid JSON text"))) << e.Message().toStdString();
        }
        EXPECT_TRUE(document.IsNull());
    }
    // Text after the first value passes only when asked for.
    rapidjson::Document document;
    EXPECT_THROW(ParseJSONDocument(document, "{} x", 4), EJSONParseException);
    ParseJSONDocument(document, "{} x", 4, true);
    EXPECT_TRUE(document.IsObject());
}

TEST(SerializationJSON, MemberOfAKindItsPropertyCannotHoldRaisesAndTouchesNothing) {
    // Each text starts with a member that converts, so a half read would show.
    const char* richTexts[] = {
        R"({"Size":7,"Child":5})",                    // a number where an object is expected
        R"({"Size":7,"Child":[{"Count":1}]})",        // a list where an object is expected
        R"({"Size":7,"Lines":"x"})",                  // a text where a string list is expected
        R"({"Size":7,"Child":{"Empty":{"a":1}}})",    // an object where a text is expected
        R"({"Size":7,"Child":{"Empty":5}})",          // a number where a text is expected
        R"({"Size":7,"Child":{"Count":[1]}})",        // a list where a number is expected
        R"({"Size":7,"Child":{"Flag":{"x":true}}})",  // an object where a Boolean is expected
        R"({"Size":7,"Shade":["shLight"]})",          // a list where an enumeration name is expected
        R"({"Size":7,"When":45000})",                 // a number where a date text is expected
    };
    for (const char* text : richTexts) {
        SCOPED_TRACE(text);
        TRich r;
        r.Child()->Empty = QStringLiteral("keep");
        r.Lines = QStringList{QStringLiteral("line")};
        const QString before = r.ToString(W);
        EXPECT_THROW(r.FromString(QString::fromUtf8(text), R), EJSONParseException);
        EXPECT_EQ(r.ToString(W), before);
    }
    const char* holderTexts[] = {
        R"({"Name":"new","Pairs":{"x":1}})",       // an object where a list is expected
        R"({"Name":"new","Pairs":5})",             // a number where a list is expected
        R"({"Name":"new","Pairs":[5]})",           // a number where a list item is expected
        R"({"Name":"new","Pairs":[{"Name":5}]})",  // a number where an item's text is expected
        R"({"Name":"new","Fields":"x"})",          // a text where a collection is expected
        R"({"Name":"new","Fields":[{"Name":[]}]})", // a list where an item's text is expected
        R"({"Name":[],"Pairs":[]})",
    };
    for (const char* text : holderTexts) {
        SCOPED_TRACE(text);
        THolder h;
        h.Name = QStringLiteral("old");
        h.Fields()->Add()->Name = QStringLiteral("field");
        h.Pairs()->Add(QStringLiteral("pair"), 3);
        const QString before = h.ToString(W);
        EXPECT_THROW(h.FromString(QString::fromUtf8(text), R), EJSONParseException);
        EXPECT_EQ(h.ToString(W), before);
    }
    // null stands for no value: an empty list, an empty text.
    THolder h;
    h.Pairs()->Add(QStringLiteral("pair"));
    h.FromString(QStringLiteral(R"({"Name":null,"Pairs":null})"), R);
    EXPECT_EQ(h.Pairs()->_Count(), 0);
    EXPECT_TRUE(h.Name.isEmpty());
}

TEST(SerializationJSON, DamagedItemLeavesTheWholeListAsItWas) {
    // 5,001 items whose damaged one comes late, into a list that has items and one that has none.
    QString text = QStringLiteral("[");
    for (int i = 0; i < 5001; ++i) {
        if (i) text += QLatin1Char(',');
        text += i == 4000 ? QStringLiteral(R"({"Name":"bad","Rank":"x"})")
                          : QStringLiteral(R"({"Name":"n%1","Rank":%1})").arg(i);
    }
    text += QLatin1Char(']');
    // Lists that are checked first and lists that adopt the items read once.
    for (bool adopts : {false, true}) {
        SCOPED_TRACE(adopts ? "adopts" : "checked");
        for (int before : {10, 0}) {
            SCOPED_TRACE(before);
            TNamedList list(true, adopts);
            for (int i = 0; i < before; ++i) list.Add(QStringLiteral("kept %1").arg(i), i);
            const QString was = list.ToString(W);
            EXPECT_THROW(list.FromString(text, R), EConvertError);
            EXPECT_EQ(list._Count(), before);
            EXPECT_EQ(list.ToString(W), was);
        }
        // The same list nested as a property.
        THolder h(adopts);
        h.Pairs()->Add(QStringLiteral("kept"));
        const QString was = h.ToString(W);
        EXPECT_THROW(h.FromString(QStringLiteral(R"({"Name":"new","Pairs":)") + text + QLatin1Char('}'), R),
                     EConvertError);
        EXPECT_EQ(h.ToString(W), was);
    }
}

// A list that adopts gets the items read once, and only when nothing else in the document fails.
TEST(SerializationJSON, AdoptingListTakesItsItemsOnlyWhenTheWholeReadSucceeds) {
    const struct {
        const char* name;
        const char* text;
    } failing[] = {
        {"an item's text is an object", R"({"Pairs":[{"Name":"a"},{"Name":{}}]})"},
        {"an item is not an object", R"({"Pairs":[{"Name":"a"},3]})"},
        {"a member after the list", R"({"Pairs":[{"Name":"a","Rank":1}],"Fields":[{"Name":[1]}]})"},
        {"a member before the list", R"({"Name":{},"Pairs":[{"Name":"a","Rank":1}]})"},
    };
    for (const auto& row : failing) {
        SCOPED_TRACE(row.name);
        THolder h(true);
        h.Name = QStringLiteral("kept");
        h.Pairs()->Add(QStringLiteral("old"), 7);
        const QString was = h.ToString(W);
        EXPECT_THROW(h.FromString(QString::fromLatin1(row.text), R), EJSONParseException);
        EXPECT_EQ(h.ToString(W), was);
    }
    // A read that succeeds replaces the items; an item's missing members keep their defaults.
    THolder h(true);
    h.Pairs()->Add(QStringLiteral("old"), 7);
    h.FromString(QStringLiteral(R"({"Name":"n","Pairs":[{"Name":"a","Rank":1},{"Name":"b"},{}]})"), R);
    EXPECT_EQ(h.Name, QStringLiteral("n"));
    ASSERT_EQ(h.Pairs()->_Count(), 3);
    EXPECT_EQ(h.Pairs()->Item(0)->Rank, 1);
    EXPECT_EQ(h.Pairs()->Item(1)->Name, QStringLiteral("b"));
    EXPECT_EQ(h.Pairs()->Item(1)->Rank, 0);
    EXPECT_TRUE(h.Pairs()->Item(2)->Name.isEmpty());
    // An empty list empties it.
    h.FromString(QStringLiteral(R"({"Pairs":[]})"), R);
    EXPECT_EQ(h.Pairs()->_Count(), 0);
}

// Lists that adopt inside the items of a list that does not: the check pass reads those items
// into one it borrows, so the inner lists are checked there and read in the store pass, each
// into its own item.
TEST(SerializationJSON, AdoptingListsInsideBorrowedItemsGetTheirOwnItems) {
    const QString text = QStringLiteral(
        R"([{"Members":[]},{"Members":[{"Name":"b1"},{"Name":"b2"}]},{"Members":[{"Name":"c1"}]}])");
    for (int before : {0, 1, 3}) {
        SCOPED_TRACE(before);
        TGroupList groups;
        for (int i = 0; i < before; ++i) static_cast<TGroup*>(groups._Add())->Members()->Add(QStringLiteral("old"));
        groups.FromString(text, R);
        ASSERT_EQ(groups._Count(), 3);
        EXPECT_EQ(groups.Item(0)->Members()->_Count(), 0);
        ASSERT_EQ(groups.Item(1)->Members()->_Count(), 2);
        EXPECT_EQ(groups.Item(1)->Members()->Item(1)->Name, QStringLiteral("b2"));
        ASSERT_EQ(groups.Item(2)->Members()->_Count(), 1);
        EXPECT_EQ(groups.Item(2)->Members()->Item(0)->Name, QStringLiteral("c1"));
    }
}

TEST(SerializationJSON, ControlCharactersAreWrittenAsUnicodeEscapes) {
    TNamed n;
    n.Name = QStringLiteral("a\nb\tc\x01\r\b\f\x1f\x7f\"\\");
    const QString text = n.ToString(W);
    EXPECT_EQ(text, QStringLiteral(R"({"Name":"a\u000ab\u0009c\u0001\u000d\u0008\u000c\u001f\u007f\"\\"})"));
    TNamed back;
    back.FromString(text, R);
    EXPECT_EQ(back.Name, n.Name);
    // Narrow texts (8-bit strings, member names) take the same escapes.
    TRich r;
    r.SetValue(TVariant::FromAnsi("x\ny"));
    EXPECT_TRUE(r.ToString(W).contains(QStringLiteral(R"("Value":"x\u000ay")"))) << r.ToString(W).toStdString();
}

TEST(SerializationJSON, DateThatDoesNotConvertRaises) {
    const char* texts[] = {
        R"({"Size":7,"When":"yesterday"})",
        R"({"Size":7,"When":"2024-13-45T99:00:00.000Z"})",
        R"({"Size":7,"Value":{"type":"date","value":"yesterday"}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TRich r;
        r.When = 45000;
        EXPECT_THROW(r.FromString(QString::fromUtf8(text), R), EConvertError);
        EXPECT_EQ(r.When, 45000);
        EXPECT_EQ(r.Size, 5);
    }
    // An empty date text is no date.
    TRich r;
    r.When = 45000;
    r.FromString(QStringLiteral(R"({"When":""})"), R);
    EXPECT_TRUE(IsNoDate(r.When));
}

TEST(SerializationJSON, ReadsForeignDocumentsByName) {
    // Members of other classes are ignored; names match without regard to case.
    TSample s;
    s.FromString(QStringLiteral(R"({"count":4,"Other":{"x":[1,2]},"FLAG":true})"), R);
    EXPECT_EQ(s.Count, 4);
    EXPECT_TRUE(s.Flag);
    // Texts with non-ASCII characters come out as escapes and go back in as they were.
    TNamed n;
    n.Name = QStringLiteral("Zoë 東京 \U0001F600\t");
    const QString text = n.ToString(W);
    EXPECT_EQ(text, QStringLiteral(R"({"Name":"Zo\u00eb \u6771\u4eac \ud83d\ude00\u0009"})"));
    TNamed back;
    back.FromString(text, R);
    EXPECT_EQ(back.Name, n.Name);
}

TEST(SerializationJSON, MemoryStreamIsParsedWhole) {
    // A memory stream written and handed over without rewinding still reads.
    TSample s;
    s.Count = 8;
    TMemoryStream m;
    s.SaveToStream(m, W);
    TSample back;
    back.LoadFromStream(m, R);
    EXPECT_EQ(back.Count, 8);
}

TEST(SerializationContext, AbstractOperationsRaise) {
    TSerializationContext base(0);
    EXPECT_EQ(base.Options(), 0);
    TSerializationChildElementInfo info;
    EXPECT_THROW(base.GetChildElementInfo(nullptr, 0, info), EAbstractError);
    EXPECT_THROW(base.WriteInteger(nullptr, "x", 1, saValue), EAbstractError);
}

TEST(SerializationContext, TrimShortRight) {
    EXPECT_EQ(TrimShortRight("items", 's'), QByteArray("item"));
    EXPECT_EQ(TrimShortRight("Fields", 's'), QByteArray("Field"));
    EXPECT_EQ(TrimShortRight("address", 's'), QByteArray("addre"));
    EXPECT_EQ(TrimShortRight("ss", 's'), QByteArray());
}

} // namespace

// A character that needs an escape, at every place of a text long enough for the writer's wide
// steps and in both of its string forms: the wide texts of objects and the UTF-8 ones of parsed
// documents come out with the same escapes, and the plain characters around them unchanged.
TEST(SerializationJSON, EscapesAtEveryPlaceOfALongText) {
    struct TCase {
        QString odd;
        const char* escaped;
    };
    const TCase cases[] = {
        {QStringLiteral("\""), R"(\")"},
        {QStringLiteral("\\"), R"(\\)"},
        {QString(QChar(1)), R"(\u0001)"},
        {QString(QChar(0x1F)), R"(\u001f)"},
        {QString(QChar(0x7F)), R"(\u007f)"},
        {QStringLiteral("\u00e9"), R"(\u00e9)"},
        {QStringLiteral("\u20ac"), R"(\u20ac)"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), R"(\ud83d\ude00)"},
    };
    constexpr int Length = 40;
    for (const TCase& c : cases) {
        for (int at = 0; at <= Length; ++at) {
            SCOPED_TRACE(std::string(c.escaped) + " at " + std::to_string(at));
            const QString text = QString(at, u'a') + c.odd + QString(Length - at, u'b');
            const std::string expected = std::string(size_t(at), 'a') + c.escaped + std::string(size_t(Length - at), 'b');
            std::string wide(size_t(text.size()) * 6, '\0');
            wide.resize(EscapeJSONText(reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size()),
                                       wide.data()));
            EXPECT_EQ(wide, expected);
            TJSONSerializationContext context(0);
            const std::string document = "{\"t\":\"" + expected + "\"}";
            context.ParseText(document.data(), document.size());
            EXPECT_EQ(context.DocumentText().toStdString(), document);
        }
    }
}
