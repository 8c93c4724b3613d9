// Tests of the named-property lists: exact and repeated names, the text form, reads in place whole
// or not at all.
#include "Common/Common.NamedProperties.h"
#include "Common/Common.Serialization.h"

#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the global
// namespace beside QString; inside the unnamed namespace below it would be missed.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// An object that carries a named-property list beside a property of its own.
class TPropertiesHolder : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TPropertiesHolder)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(TNamedProperties* properties READ properties)
public:
    // Borrowed pointer: the holder keeps the reference. There is no setter, so reading a holder
    // has to fill this list rather than swap in another.
    TNamedProperties* properties() const { return fProperties.get(); }
    QString title;

private:
    TRef<TNamedProperties> fProperties = MakeRef<TNamedProperties>();
};

namespace {

TEST(NamedProperties, NamesAreExactAndMayRepeat) {
    TRef<TNamedProperties> list = MakeRef<TNamedProperties>();
    list->Add(QStringLiteral("Host"), QStringLiteral("a"), QStringLiteral("First"));
    list->Add(QStringLiteral("Host"), QStringLiteral("b"), QStringLiteral("Second"));
    ASSERT_EQ(list->Count(), 2);
    // Of two entries with one name, the lookup by name gives the first added; the second is
    // reached by index.
    EXPECT_EQ(list->Get(QStringLiteral("Host"))->GetLabel(), QStringLiteral("First"));
    EXPECT_FALSE(list->Get(QStringLiteral("host")));
    EXPECT_FALSE(list->Exists(QStringLiteral("HOST")));

    // Set of a missing name appends an entry and then gives it the name that the value carries.
    TRef<TNamedProperty> value = MakeRef<TNamedProperty>();
    value->SetName(QStringLiteral("Port"));
    value->SetValue(8080);
    value->SetFlags(3);
    list->Set(QStringLiteral("Missing"), value.get());
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Get(2)->GetName(), QStringLiteral("Port"));
    EXPECT_EQ(list->Get(2)->GetFlags(), 3);
    // The entry took the value's own name, Port, so the name passed to Set is found nowhere in the
    // list.
    EXPECT_FALSE(list->Exists(QStringLiteral("Missing")));
    // Set of a present name changes its first entry.
    list->Set(QStringLiteral("Host"), value.get());
    // The list was Host, Host, Port and is now Port, Host, Port: one entry changes and the later
    // duplicate keeps its name.
    EXPECT_EQ(list->Get(0)->GetName(), QStringLiteral("Port"));
    EXPECT_EQ(list->Get(1)->GetName(), QStringLiteral("Host"));
}

TEST(NamedProperties, TextFormReplacesTheEntries) {
    TRef<TNamedProperties> list = MakeRef<TNamedProperties>();
    list->Add(QStringLiteral("Version"), QStringLiteral("1.3.18"), QStringLiteral("Server version"));
    // Add returns the entry that sits in the list, so flags set on it show up in the text.
    list->Add(QStringLiteral("Nodes"), 2, QString())->SetFlags(1);
    const QString text = list->ToString();
    // An empty label and zero flags are left out: the first entry has no "flags" and the second no
    // "label".
    EXPECT_EQ(text, QStringLiteral(R"([{"name":"Version","label":"Server version","value":"1.3.18"},)"
                                   R"({"name":"Nodes","value":2,"flags":1}])"));

    TRef<TNamedProperties> back = MakeRef<TNamedProperties>();
    // The stale entry shows that reading replaces: two entries remain afterwards, not three.
    back->Add(QStringLiteral("Old"), 1, QString());
    back->FromString(text);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get(0)->GetLabel(), QStringLiteral("Server version"));
    EXPECT_EQ(back->Get(1)->GetValue().AsInteger(), 2);
    EXPECT_EQ(back->Get(1)->GetFlags(), 1);

    EXPECT_TRUE(ErrorOf([&] {
                    back->FromString(QStringLiteral(R"([{"name":)"));
                }).startsWith(QStringLiteral("Invalid JSON text")));
    // The text broke off inside its first entry, and the two entries read before it are still
    // there.
    EXPECT_EQ(back->ToString(), text);

    TRef<TNamedProperties> copy = MakeRef<TNamedProperties>();
    copy->Assign(back.get());
    EXPECT_EQ(copy->ToString(), text);
    // Assign makes entries of its own, so changing one in the copy leaves the source alone.
    EXPECT_NE(copy->Get(0).get(), back->Get(0).get());
    // Assigning null empties the list and raises nothing; the text of an empty list is then an
    // object, not an empty array.
    copy->Assign(nullptr);
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_EQ(copy->ToString(), QStringLiteral("{}"));
}

// Read in place, in one pass: the entries read replace the list's only when the whole text has read.
TEST(NamedProperties, ReadInPlaceReplacesTheEntriesWholeOrNotAtAll) {
    TPropertiesHolder holder;
    holder.title = QStringLiteral("old");
    holder.properties()->Add(QStringLiteral("Host"), QStringLiteral("a"), QStringLiteral("First"));
    holder.properties()->Add(QStringLiteral("Port"), 8080, QString())->SetFlags(2);
    // Holds a reference of its own, which is what lets the entry be examined after the list has
    // dropped it.
    const TRef<INamedProperty> handedOut = holder.properties()->Get(0);
    const QString before = holder.ToString(SerializeWriteOptions);
    // The first two texts fail inside the second entry, after a good one and a new title. In the
    // third the whole list has read before the title fails, so entries must not be put in place as
    // soon as their array ends.
    for (const char* text : {R"({"title":"new","properties":[{"name":"a"},{"name":{}}]})",
                             R"({"title":"new","properties":[{"name":"a"},{"name":"b","flags":"x"}]})",
                             R"({"properties":[{"name":"a"}],"title":[1]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(holder.FromString(QString::fromLatin1(text), SerializeReadOptions), Exception);
        EXPECT_EQ(holder.ToString(SerializeWriteOptions), before);
        // Compares addresses: a list rebuilt with equal content would pass the text check above
        // and fail here.
        EXPECT_EQ(holder.properties()->Item(0), handedOut.get());
    }
    holder.FromString(
        QStringLiteral(R"({"title":"t","properties":[{"name":"n","label":"l","value":3,"flags":1}]})"),
        SerializeReadOptions);
    ASSERT_EQ(holder.properties()->Count(), 1);
    EXPECT_EQ(holder.properties()->Get(0)->GetLabel(), QStringLiteral("l"));
    EXPECT_EQ(holder.properties()->Get(0)->GetValue().AsInteger(), 3);
    EXPECT_EQ(holder.properties()->Get(0)->GetFlags(), 1);
    // The successful read put new entries in place and did not write into the old ones, so the
    // entry handed out still has its name.
    EXPECT_EQ(handedOut->GetName(), QStringLiteral("Host"));
}

} // namespace

#include "NamedPropertiesTests.moc"
