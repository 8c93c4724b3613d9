// Tests of the parameter lists: name matching, deletion, missing parameters and defaults, damaged
// texts that leave the list as it was.
#include "Common/tests/TestObjects.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Serialization.JSON.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets a failed comparison show the quoted text of a QString; it stands outside the unnamed
// namespace so that GoogleTest's lookup reaches it.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A request object that carries a parameter list beside its own properties.
class TParamsHolder : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TParamsHolder)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(TParameters* params READ params)
public:
    // The property has no setter, so a reader works on this same TParameters object. That is why a
    // reference to the list taken before a read can still be used after it.
    TParameters* params() const { return fParams.get(); }
    QString path;

private:
    TRef<TParameters> fParams = MakeRef<TParameters>();
};

// Counts its instances, to see that Object<T> creates none for an absent name.
class TCounted : public TSample {
    Q_GADGET
    QV_OBJECT(TCounted)
public:
    TCounted() { ++Created; }
    // Shared by the whole process, so a test sets it to 0 before it counts.
    static inline int Created = 0;
};

namespace {

const QString A = QStringLiteral("a");

// Gives the names in list order, so one comparison checks count, order and spelling together.
QStringList Names(const TParameters& list) {
    QStringList names;
    for (int32_t i = 0; i < list.Count(); ++i)
        names.append(list.Parameter(i)->GetName());
    return names;
}

// Passes only when the call raises an error whose class is exactly Exception and whose text
// matches in full; an error of a derived class is caught too but fails the name check.
void ExpectMessage(const std::function<void()>& call, const QString& message) {
    try {
        call();
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(Parameters, NamesMatchWithOnlyAToZFolded) {
    const TRef<TParameters> list = MakeRef<TParameters>();
    list->Add(QStringLiteral("Name"), TVariant(1), QStringLiteral("first"));
    list->Add(QStringLiteral("NAME"), TVariant(2), QStringLiteral("second"));
    // The second Add found the first entry in spite of the other case. It changed the value from 1
    // to 2 and left both the spelling "Name" and the kind "first" as they were.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Parameter(0)->GetName(), QStringLiteral("Name"));
    EXPECT_EQ(list->Value(QStringLiteral("nAmE")).AsInteger(), 2);
    EXPECT_EQ(list->Parameter(0)->GetKind(), QStringLiteral("first"));

    list->Add(QStringLiteral("größe"), TVariant(3));
    // G, R and E fold to g, r and e while ö and ß are already equal. The next name fails on Ö
    // alone, because letters outside A to Z are compared as they stand.
    EXPECT_TRUE(list->Exists(QStringLiteral("GRößE")));
    EXPECT_FALSE(list->Exists(QStringLiteral("GRÖßE")));
    EXPECT_EQ(list->Count(), 2);

    // A kind written as a literal is taken as a kind.
    list->Add(QStringLiteral("k"), TVariant(4), "tag");
    // In C++ a string literal converts to bool ahead of QString, and Add also has a form whose
    // third argument is a bool (see BinaryAndStreamValues). This check shows that the literal did
    // not end up there.
    EXPECT_EQ(list->Parameter(QStringLiteral("K"))->GetKind(), QStringLiteral("tag"));
}

TEST(Parameters, DeleteRemovesEveryMatch) {
    TParameters list;
    for (const char* name : {"x", "y", "X", "z", "x"}) {
        TParameter p;
        p.SetName(QString::fromLatin1(name));
        // Append does not look for an equal name as Add does, so x, X and x stay three entries.
        // The list must hold copies, since p ends with each pass.
        list.Append(&p);
    }
    list.Delete(QStringLiteral("X"));
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("y"), QStringLiteral("z")}));
    // Deleting a name that is not there changes nothing and raises nothing.
    list.Delete(QStringLiteral("absent"));
    EXPECT_EQ(list.Count(), 2);
}

TEST(Parameters, MissingParametersAndDefaults) {
    TParameters list;
    // The one entry sits at position 0, so position 1 below is the first past the end.
    list.Add(QStringLiteral("empty"), TVariant::Null());
    ExpectMessage([&] { list.Value(QStringLiteral("user")); },
                  QStringLiteral("Mandatory parameter user is missing"));
    ExpectMessage([&] { list.PValue(QStringLiteral("user")); },
                  QStringLiteral("Mandatory parameter user is missing"));
    ExpectMessage([&] { list.Value(1); }, QStringLiteral("Parameter at position 1 is missing"));
    ExpectMessage([&] { list.PValue(-1); }, QStringLiteral("Parameter at position -1 is missing"));

    EXPECT_EQ(list.Value(QStringLiteral("user"), TVariant(7)).AsInteger(), 7);
    // The default stands in for a missing parameter, not for a null value: the entry exists, so
    // its null is returned and the 7 is ignored.
    EXPECT_TRUE(list.Value(QStringLiteral("EMPTY"), TVariant(7)).IsNull());
    // Get answers null for a missing name where Value raises.
    EXPECT_FALSE(list.Get(u"user"));
}

TEST(Parameters, HasValue) {
    // Empty text, null, unassigned and the dates NoDate and 0 count as no value. The number 0,
    // false and a single blank do count, so HasValue is no test for zero.
    const std::pair<TVariant, bool> cases[] = {
        {TVariant(QString()), false},
        {TVariant::Null(), false},
        {TVariant(), false},
        {TVariant::FromDate(NoDate), false},
        {TVariant::FromDate(0), false},
        {TVariant(0), true},
        {TVariant(false), true},
        {TVariant(QStringLiteral(" ")), true},
        {TVariant::FromDate(1), true},
    };
    for (const auto& [value, expected] : cases) {
        TParameter p;
        p.SetValue(value);
        EXPECT_EQ(p.HasValue(), expected) << value.VType();
    }
}

TEST(Parameters, DamagedTextLeavesTheListAsItWas) {
    QString many = QStringLiteral("[");
    // Builds 5001 entries of which number 4000 has an int that is no number, so the failure comes
    // only after 4000 good entries have been read.
    for (int i = 0; i < 5001; ++i) {
        if (i) many += QLatin1Char(',');
        many += i == 4000 ? QStringLiteral(R"({"name":"bad","value":{"type":"int","value":"x"}})")
                          : QStringLiteral(R"({"name":"p%1","value":%1})").arg(i);
    }
    many += QLatin1Char(']');
    // In turn: a name that is a number, an entry that is no object, "items" that is no array, and
    // the long text.
    const QString texts[] = {QStringLiteral(R"([{"name":5}])"), QStringLiteral(R"([{"name":"a"},7])"),
                             QStringLiteral(R"({"items":{"name":"a"}})"), many};
    for (const QString& text : texts) {
        // Cut to 60 characters because the long text would flood the message.
        SCOPED_TRACE(text.left(60).toStdString());
        TParameters list;
        for (int i = 0; i < 10; ++i) list.Add(QStringLiteral("kept%1").arg(i), TVariant(i));
        const QString before = list.ToString();
        EXPECT_THROW(list.FromString(text), Exception);
        EXPECT_EQ(list.ToString(), before);
    }
}

// The wire reads a request's list in place, in one pass: the parameters read replace the list's only
// when the whole message has read, and a parameter handed out before stays whole either way.
TEST(Parameters, ReadInPlaceReplacesTheListWholeOrNotAtAll) {
    // The same late failure as in the test above, now with the list inside an object that has a
    // property before it.
    QString late = QStringLiteral(R"({"path":"new","params":[)");
    for (int i = 0; i < 5001; ++i) {
        if (i) late += QLatin1Char(',');
        late += i == 4000 ? QStringLiteral(R"({"name":"bad","value":{"type":"int","value":"x"}})")
                          : QStringLiteral(R"({"name":"p%1","value":%1})").arg(i);
    }
    late += QStringLiteral("]}");
    // The failures fall inside the list, after it and before it. With the bad path after the list,
    // the parameters have all been read and still must not replace the old ones.
    const QString failing[] = {
        QStringLiteral(R"({"path":"new","params":[{"name":"a","value":1},{"name":{}}]})"),
        QStringLiteral(R"({"path":"new","params":[{"name":"a","value":1},7]})"),
        QStringLiteral(R"({"params":[{"name":"a","value":1}],"path":{}})"),
        QStringLiteral(R"({"path":{},"params":[{"name":"a","value":1}]})"),
        late,
    };
    TParamsHolder holder;
    holder.path = QStringLiteral("old");
    for (int i = 0; i < 3; ++i)
        holder.params()->Add(QStringLiteral("kept%1").arg(i), TVariant(i), "k");
    const TRef<IParameter> handedOut = holder.params()->Get(0);
    const QString before = holder.ToString(SerializeWriteOptions);
    for (const QString& text : failing) {
        SCOPED_TRACE(text.left(60).toStdString());
        EXPECT_THROW(holder.FromString(text, SerializeReadOptions), Exception);
        EXPECT_EQ(holder.ToString(SerializeWriteOptions), before);
        // The same object as before, not an equal one built anew.
        EXPECT_EQ(holder.params()->Parameter(0), handedOut.get());
        // A failed read must not have cut the kept parameters off from their list either.
        EXPECT_EQ(holder.params()->Parameter(2)->Parent(), holder.params());
    }
    // The list read by itself, as Object<TParameters> reads it.
    TParameters& list = *holder.params();
    // Here the list is the root of the text and no holder reads around it; the good first entry
    // must be dropped with the bad second one.
    EXPECT_THROW(
        StringToObject(QStringLiteral(R"([{"name":"a"},{"name":[1]}])"), &list, SerializeReadOptions),
        Exception);
    EXPECT_EQ(Names(list), QStringList({"kept0", "kept1", "kept2"}));

    // One text that reads through, so the three kept parameters give way to x and y together.
    holder.FromString(
        QStringLiteral(R"({"path":"p","params":[{"name":"x","value":1,"kind":"int"},{"name":"y"}]})"),
        SerializeReadOptions);
    EXPECT_EQ(holder.path, QStringLiteral("p"));
    ASSERT_EQ(Names(list), QStringList({"x", "y"}));
    EXPECT_EQ(list.Value(QStringLiteral("x")).AsInteger(), 1);
    EXPECT_EQ(list.Parameter(0)->GetKind(), QStringLiteral("int"));
    // An entry without "value" gets an unassigned value and is no error.
    EXPECT_TRUE(list.Value(QStringLiteral("y")).IsEmpty());
    EXPECT_EQ(list.Parameter(1)->Parent(), &list);
    // The parameter that left lives on without its list.
    EXPECT_EQ(dynamic_cast<TParameter*>(handedOut.get())->Parent(), nullptr);
    EXPECT_EQ(handedOut->GetName(), QStringLiteral("kept0"));
    EXPECT_EQ(handedOut->GetValue().AsInteger(), 0);
}

TEST(Parameters, TextIsABareArrayOfNameValueKind) {
    TParameters list;
    // An empty list has two texts: an array by default and an object under the request options.
    // Both read back as empty, as the loop below shows.
    EXPECT_EQ(list.ToString(), QStringLiteral("[]"));
    EXPECT_EQ(list.ToString(SerializeWriteOptions), QStringLiteral("{}"));
    for (const char* empty : {"[]", "{}", " [ ] ", R"({ "items" : [] })"}) {
        // Puts an entry in first, so that each of the four texts has something to remove.
        list.Add(A, TVariant(1));
        list.FromString(QString::fromLatin1(empty));
        EXPECT_EQ(list.Count(), 0) << empty;
    }

    list.Add(QStringLiteral("id"), TVariant(5), QStringLiteral("int"));
    list.Add(QStringLiteral("text"), TVariant(QStringLiteral("é")));
    list.Add(QStringLiteral("none"), TVariant());
    // By default every field is written: an empty kind as "" and an unassigned value as null. The
    // é comes out as an escape, which keeps the text ASCII.
    EXPECT_EQ(
        list.ToString(),
        QStringLiteral(R"([{"name":"id","value":5,"kind":"int"},{"name":"text","value":"\u00e9","kind":""},)"
                       R"({"name":"none","value":null,"kind":""}])"));
    // The request writer leaves out empty kinds and unassigned values.
    EXPECT_EQ(list.ToString(SerializeWriteOptions),
              QStringLiteral(R"([{"name":"id","value":5,"kind":"int"},{"name":"text","value":"\u00e9"},)"
                             R"({"name":"none"}])"));

    TParameters back;
    back.FromString(list.ToString(SerializeWriteOptions));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Value(QStringLiteral("id")).AsInteger(), 5);
    EXPECT_EQ(back.Parameter(0)->GetKind(), QStringLiteral("int"));
    EXPECT_EQ(back.Value(QStringLiteral("text")).AsString(), QStringLiteral("é"));
    // The value was left out of the text, and reading gives unassigned again, not null.
    EXPECT_TRUE(back.Value(QStringLiteral("none")).IsEmpty());
    EXPECT_EQ(back.Parameter(2)->Parent(), &back);

    // The same list wrapped as the items of an object reads the same.
    back.FromString(QStringLiteral(R"({"items":[{"name":"w","value":true}]})"));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_TRUE(back.Value(QStringLiteral("w")).AsBoolean());

    TParameter single;
    single.SetName(QStringLiteral("one"));
    single.SetValue(TVariant(1));
    // A single parameter writes itself as an object; the array belongs to the list.
    EXPECT_EQ(single.ToString(), QStringLiteral(R"({"name":"one","value":1,"kind":""})"));
}

TEST(Parameters, ListInsideAnotherObjectIsAnArrayUnderItsName) {
    TParamsHolder holder;
    holder.path = QStringLiteral("/records/read");
    holder.params()->Add(QStringLiteral("class"), TVariant(QStringLiteral("Orders")));
    const QString text = holder.ToString(SerializeWriteOptions);
    EXPECT_EQ(text,
              QStringLiteral(R"({"path":"/records/read","params":[{"name":"class","value":"Orders"}]})"));

    TParamsHolder back;
    // Would survive if reading added to the list instead of replacing it.
    back.params()->Add(QStringLiteral("stale"), TVariant(1));
    back.FromString(text, SerializeReadOptions);
    EXPECT_EQ(Names(*back.params()), QStringList({QStringLiteral("class")}));
}

TEST(Parameters, DuplicatesReadAsTwoAndAssignMergesThem) {
    TParameters read;
    read.FromString(
        QStringLiteral(R"([{"name":"a","value":1},{"name":"b","value":2},{"name":"A","value":3}])"));
    // Reading takes entries as they come and does not merge a with A.
    ASSERT_EQ(read.Count(), 3);

    TParameters merged;
    merged.Add(QStringLiteral("old"), TVariant(0));
    // The cast picks the overload for the interface. It clears the target, then merges by folded
    // name: a=1, b=2, A=3 becomes a=3, b=2, with a at its first place and in its first spelling.
    merged.Assign(&static_cast<IParameters&>(read));
    EXPECT_EQ(Names(merged), QStringList({A, QStringLiteral("b")}));
    EXPECT_EQ(merged.Value(A).AsInteger(), 3);

    // Assigning a list to itself keeps it.
    read.Assign(&static_cast<IParameters&>(read));
    // Still three entries: assigning to itself neither clears the list first nor merges its
    // duplicates.
    EXPECT_EQ(read.Count(), 3);
}

TEST(Parameters, AppendFormsAndSubParams) {
    TParameters source;
    for (int i = 0; i < 5; ++i)
        source.Add(QStringLiteral("p%1").arg(i), TVariant(i), QStringLiteral("k"));

    TParameters copies;
    // The overload for TParameters copies every entry with its kind and without merging, so
    // appending the same five twice gives ten.
    copies.Append(&source);
    copies.Append(&source);
    EXPECT_EQ(copies.Count(), 10);
    EXPECT_EQ(copies.Parameter(9)->GetKind(), QStringLiteral("k"));

    TParameters merged;
    // Through the interface the entries are merged by name, ten into five, and their kinds are not
    // carried over.
    merged.Append(&static_cast<IParameters&>(copies));
    EXPECT_EQ(merged.Count(), 5);
    EXPECT_EQ(merged.Parameter(0)->GetKind(), QString());

    TParameters target;
    // The second number works as an end that is not included: 1 and 3 give p1 and p2.
    source.SubParams(1, 3, &target);
    EXPECT_EQ(Names(target), QStringList({QStringLiteral("p1"), QStringLiteral("p2")}));
    // An empty range, an end past the five entries, a start at the end and a negative start all
    // give nothing; a range that is too long is not clipped.
    for (const auto& [index, cnt] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {0, 6}, {5, 5}, {-1, 2}}) {
        TParameters none;
        source.SubParams(index, cnt, &none);
        EXPECT_EQ(none.Count(), 0) << index << "," << cnt;
    }
}

TEST(Parameters, BinaryAndStreamValues) {
    TParameters list;
    // The bool asks for the text as bytes: two for each UTF-16 unit, low byte first, so "AB" gives
    // A, 0, B, 0.
    list.Add(QStringLiteral("text"), TVariant(QStringLiteral("AB")), true);
    const TVariant bytes = list.Value(QStringLiteral("text"));
    ASSERT_TRUE(bytes.IsArray());
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(bytes), QByteArray("A\0B\0", 4));

    TMemoryStream stream;
    stream.WriteBuffer("xyz", 3);
    // After the write the stream stands at its end, and the whole content is still taken.
    list.Add(QStringLiteral("file"), &stream);
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(list.Value(QStringLiteral("file"))), QByteArray("xyz"));
    TMemoryStream empty;
    // An empty stream gives an array of no bytes, while a null pointer below gives an unassigned
    // value. Each Add under "file" replaces the value before it.
    list.Add(QStringLiteral("file"), &empty);
    EXPECT_EQ(list.Value(QStringLiteral("file")).ArrayCount(), 0);
    list.Add(QStringLiteral("file"), static_cast<TStream*>(nullptr));
    EXPECT_TRUE(list.Value(QStringLiteral("file")).IsEmpty());
}

TEST(Parameters, SortByFoldedName) {
    TParameters list;
    for (const char* name : {"b", "A", "_c", "a2"})
        list.Add(QString::fromLatin1(name), TVariant());
    list.Sort();
    // The underscore shows which way names are folded: it lies between Z and a, so it comes first
    // against lower-case letters and would come last against capitals.
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("_c"), QStringLiteral("A"), QStringLiteral("a2"),
                                        QStringLiteral("b")}));
}

TEST(Parameters, HandedOutParameterOutlivesItsList) {
    TRef<IParameter> kept;
    {
        const TRef<TParameters> list = MakeRef<TParameters>();
        list->Add(QStringLiteral("kept"), TVariant(QStringLiteral("value")));
        // The list ends at the closing brace, and from there on this reference alone keeps the
        // parameter.
        kept = list->Get(0);
    }
    EXPECT_EQ(kept->GetName(), QStringLiteral("kept"));
    EXPECT_EQ(kept->GetValue().AsString(), QStringLiteral("value"));
    // The list cleared the link as it went, so no pointer to a freed list is left behind.
    EXPECT_EQ(dynamic_cast<TParameter*>(kept.get())->Parent(), nullptr);
}

TEST(Parameters, ObjectReadsTheValueIntoANewObject) {
    TParameters list;
    TCounted::Created = 0;
    // An absent name gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(list.Object<TCounted>(QStringLiteral("absent")));
    EXPECT_EQ(TCounted::Created, 0);

    list.Add(QStringLiteral("sample"), TVariant(QStringLiteral(R"({"Count":4,"Flag":true})")));
    // The name is matched folded here too, and the object is new and belongs to the caller.
    const TSmartPointer<TCounted> sample = list.Object<TCounted>(QStringLiteral("SAMPLE"));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->Count, 4);
    EXPECT_TRUE(sample->Flag);

    TParameters inner;
    inner.Add(QStringLiteral("x"), TVariant(1));
    list.Add(QStringLiteral("nested"), TVariant(inner.ToString()));
    const TSmartPointer<TParameters> nested = list.Object<TParameters>(QStringLiteral("nested"));
    EXPECT_EQ(nested->Value(QStringLiteral("x")).AsInteger(), 1);

    list.Add(QStringLiteral("blob"), TVariant(QStringLiteral("é")));
    const TSmartPointer<TMemoryStream> stream = list.Object<TMemoryStream>(QStringLiteral("blob"));
    // The stream is handed over at its start, ready to read; its bytes are the UTF-8 form of the
    // text, C3 A9 for é.
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(StreamToBytes(*stream), TBytes({0xC3, 0xA9}));

    // A value that is no text gives a fresh object.
    list.Add(QStringLiteral("intf"), TVariant(MakeRef<TParameters>()));
    // Unlike an absent name, a parameter that holds no text gives an object with its defaults, so
    // a null result always means that the name is missing.
    EXPECT_EQ(list.Object<TCounted>(QStringLiteral("intf"))->Count, 0);
    list.Add(QStringLiteral("null"), TVariant::Null());
    EXPECT_EQ(list.Object<TParameters>(QStringLiteral("null"))->Count(), 0);
}

// A class whose two-argument FromString takes something other than the serializer's options (the
// change log's flag) is read by the serializer in its whole form, not called with the options as
// its flag.
TEST(Parameters, ObjectReadsAChangeLogInItsWholeForm) {
    TLogAttributes log;
    log.SetLogID(QStringLiteral("L1"));
    log.SetLogLabel(QStringLiteral("edit"));
    log.Add(QStringLiteral("NAME"), TVariant(QStringLiteral("old")));
    TParameters list;
    list.Add(QStringLiteral("changedFields"), TVariant(log.ToString()));
    const TSmartPointer<TLogAttributes> read = list.Object<TLogAttributes>(QStringLiteral("changedFields"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetLogID(), QStringLiteral("L1"));
    EXPECT_EQ(read->GetLogLabel(), QStringLiteral("edit"));
    ASSERT_EQ(read->Count(), 1);
    // Comparing the full texts also covers what the single checks above leave out, such as the
    // entry itself.
    EXPECT_EQ(read->ToString(), log.ToString());
}

TEST(Parameters, BadTextsRaiseAndKeepTheList) {
    TParameters list;
    list.Add(QStringLiteral("kept"), TVariant(1));
    // An empty object is taken as an empty list elsewhere, but an object with other keys and no
    // "items" is refused, as are empty text and an unknown value type.
    for (const char* text : {"42", "not json", "", R"([{"name":"a")", R"("text")", R"({"a":1})",
                             R"({"items":5})", R"([{"name":"a","value":{"type":"nonsense","value":"1"}}])"}) {
        EXPECT_THROW(list.FromString(QString::fromLatin1(text)), Exception) << text;
        EXPECT_EQ(Names(list), QStringList({QStringLiteral("kept")})) << text;
    }
}

} // namespace

#include "ParametersTests.moc"
