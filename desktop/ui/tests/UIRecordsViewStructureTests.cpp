// The records view's rows and views: record references over value arrays, attribute lists and
// client record sets; view structures from data classes (with detail classes), field collections
// and script field lists; and what columns answer about their fields.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"


#include "Common/Common.Sorting.h"

#include <ctime>

namespace RecordsViewTests {
namespace {

using namespace TRecordsViewRecordHelper;
namespace Rows = TRecordsViewRecordsHelper;

// ----- record references -----

TEST(RecordsViewReferences, ValueArrays) {
    TVariant row = Array({TVariant("a"), TVariant(2)});
    // The row has two values, at indexes 0 and 1. Index 2 is one past the end: reading it gives an
    // empty variant, and writing to it is dropped without an error, so the count below stays 2 and
    // the array does not grow.
    EXPECT_TRUE(Value(row, 2).IsEmpty());
    SetValue(row, 2, QString(), TVariant("x"));
    EXPECT_EQ(row.ArrayCount(), 2);
    SetValue(row, 1, QString(), TVariant(3));
    EXPECT_EQ(Value(row, 1).AsInteger(), 3);
    // The ID of a value array is its element 0. An array without elements has an empty ID, as the
    // last check on an empty array shows.
    EXPECT_EQ(Id(row).AsString(), QStringLiteral("a"));
    EXPECT_EQ(AccessStatus(row), 1);
    EXPECT_TRUE(Id(Array({})).IsEmpty());
    EXPECT_TRUE(IsEmpty(TVariant::Null()) && IsEmpty(TVariant()) && !IsEmpty(row));
    // Detail rows follow the columns.
    const TVariant withDetails = Array({TVariant("a"), Array({Array({TVariant(1)})}), TVariant("no array")});
    // The second argument is the number of columns and the third the detail index. With 1 column,
    // detail 0 is element 1 + 0, the array with one row. Detail 1 is element 2, a text, which
    // gives an empty variant instead of rows. Detail -1 would land on the column's own value at
    // element 0, so a negative index is refused too.
    EXPECT_EQ(Details(withDetails, 1, 0).ArrayCount(), 1);
    EXPECT_TRUE(Details(withDetails, 1, 1).IsEmpty());
    EXPECT_TRUE(Details(withDetails, 1, -1).IsEmpty());
}

TEST(RecordsViewReferences, DeleteAndRemoveOfArrayElements) {
    TVariant rows = Array({TVariant("r0"), TVariant("r1"), TVariant("r2")});
    // The elements behind the deleted one move down, so indexes taken before the call are stale:
    // "r1" was at 1 and is now at 0.
    Rows::Delete(rows, 0);
    ASSERT_EQ(rows.ArrayCount(), 2);
    EXPECT_EQ(Rows::Get(rows, 0).AsString(), QStringLiteral("r1"));
    EXPECT_EQ(Rows::Get(rows, 1).AsString(), QStringLiteral("r2"));
    Rows::Remove(rows, 1);
    ASSERT_EQ(rows.ArrayCount(), 1);
    EXPECT_EQ(Rows::Get(rows, 0).AsString(), QStringLiteral("r1"));
    // An index past the end is ignored. One row is left here, so 5 changes nothing, and reading
    // index 1 gives an empty variant.
    Rows::Remove(rows, 5);
    EXPECT_EQ(rows.ArrayCount(), 1);
    EXPECT_TRUE(Rows::Get(rows, 1).IsEmpty());
    // A record in an array is deleted with its element.
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 2);
    TVariant records = Array({Of(set->Get(0)), Of(set->Get(1))});
    // Deleting reaches through the array to the record's owner: the array goes from 2 to 1
    // element, and the set itself also loses the record, so its count drops to 1.
    Rows::Delete(records, 0);
    EXPECT_EQ(records.ArrayCount(), 1);
    EXPECT_EQ(set->Count(), 1);
}

TEST(RecordsViewReferences, IndexOfRecord) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 3);
    // NewSet fills both sets alike, so the copies have the same IDs ("ID 0" to "ID 2") but are
    // other objects. That is what tells a match by object from a match by ID below.
    TRef<TTestRecords> copies = NewSet({{"ID"}, {"NAME"}}, 3);
    // The very record first, else one with its ID.
    EXPECT_EQ(Rows::IndexOfRecord(Of(set.get()), Of(set->Get(2))), 2);
    // The copied record is not in the set, so the search falls back to its ID: "ID 1" belongs to
    // row 1.
    EXPECT_EQ(Rows::IndexOfRecord(Of(set.get()), Of(copies->Get(1))), 1);
    // IndexOf takes the bare ID where IndexOfRecord takes a row; an ID that no record has gives
    // -1.
    EXPECT_EQ(Rows::IndexOf(Of(set.get()), TVariant("ID 2")), 2);
    EXPECT_EQ(Rows::IndexOf(Of(set.get()), TVariant("none")), -1);
    const TVariant array = Array({Of(set->Get(0)), Of(set->Get(1))});
    // An array of records compares the objects; a plain record is no data record.
    EXPECT_EQ(Rows::IndexOfRecord(array, Of(set->Get(1))), -1);
    const TVariant values = Array({Array({TVariant("k1"), TVariant(1)}), Array({TVariant("k2"), TVariant(2)})});
    EXPECT_EQ(Rows::IndexOfRecord(values, Array({TVariant("k2"), TVariant(2)})), 1);
    // No equal row: the first whose value 0 is the row's ID.
    EXPECT_EQ(Rows::IndexOfRecord(values, Array({TVariant("k2"), TVariant(9)})), 1);
    // An empty array and an empty variant are both valid places to search; the result is -1, not
    // an exception.
    EXPECT_EQ(Rows::IndexOfRecord(Array({}), TVariant("x")), -1);
    EXPECT_EQ(Rows::IndexOfRecord(TVariant(), TVariant("x")), -1);
    // Values that cannot be compared are no match.
    EXPECT_FALSE(RecordsViewValuesEqual(TVariant("text"), TVariant(3)));
}

TEST(RecordsViewReferences, RecordsAndAttributeLists) {
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 2);
    const TVariant record = Of(set->Get(1));
    EXPECT_EQ(Value(record, 1).AsString(), QStringLiteral("NAME 1"));
    EXPECT_TRUE(Value(record, 7).IsEmpty());
    EXPECT_EQ(Id(record).AsString(), QStringLiteral("ID 1"));
    EXPECT_EQ(AccessStatus(record), 1);
    EXPECT_EQ(Rows::Count(Of(set.get())), 2);
    // FromVariant unwraps the record so that pointers are compared: the row handed out is the
    // set's own record, not a copy. An index equal to the count gives an empty variant.
    EXPECT_EQ(TRecord::FromVariant(Rows::Get(Of(set.get()), 1)), set->Get(1));
    EXPECT_TRUE(Rows::Get(Of(set.get()), 2).IsEmpty());
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    list->Add(QStringLiteral("K"), TVariant("key"));
    const TVariant attributes = Of(list.get());
    // An attribute list stands for one row whose values are its attributes in order, so its ID is
    // the value of attribute 0. The list has one attribute, hence index 1 reads as empty.
    EXPECT_EQ(Id(attributes).AsString(), QStringLiteral("key"));
    EXPECT_TRUE(Value(attributes, 1).IsEmpty());
    // SetValue needs a variable it can change. The copied variant still refers to the same list,
    // which is why the write shows in the list itself two lines on.
    TVariant writable = attributes;
    SetValue(writable, 0, QString(), TVariant("changed"));
    EXPECT_EQ(list->Get(0)->GetValue().AsString(), QStringLiteral("changed"));
    // Arrays of sources.
    EXPECT_FALSE(IsArrayOfRecords(Array({})));
    // The elements decide: record sets, attribute lists and nested arrays count as sources, a
    // plain text does not. An empty array has nothing to decide by and gives false.
    EXPECT_FALSE(IsArrayOfRecords(Array({TVariant("x")})));
    EXPECT_TRUE(IsArrayOfRecords(Array({Of(set.get())})));
    EXPECT_TRUE(IsArrayOfRecords(Array({attributes})));
    EXPECT_TRUE(IsArrayOfRecords(Array({Array({})})));
}

// ----- structures -----

class TTestDependency : public TInterfacedObject, public virtual IDataClassDependency {
public:
    // The name, class and type are fixed here, since the setters below ignore what they are given.
    // The class must not be null, because GetRefDataClass asks it for its name.
    TTestDependency(QString AName, TRef<IDataClass> AClass, TDataClassTypes::DependencyType AType)
        : fName(std::move(AName)), fClass(std::move(AClass)), fType(AType) {}
    QString GetJSName() override { return fName; }
    void SetJSName(const QString&) override {}
    QString GetName() override { return fName; }
    QString GetLabel() override { return fName + QStringLiteral(" label"); }
    void SetLabel(const QString&) override {}
    void SetPosition(int32_t) override {}
    int32_t GetPosition() override { return 0; }
    QString GetSrcDataClass() override { return QString(); }
    QString GetSrcField() override { return QString(); }
    void SetSrcField(const QString&) override {}
    // The class is handed out as an object, so a structure can be built for it without a lookup by
    // name.
    TRef<IDataClass> GetRefDataClassObject() override { return fClass; }
    QString GetRefDataClass() override { return fClass->GetName(); }
    void SetRefDataClass(const QString&) override {}
    QString GetRefField() override { return QString(); }
    void SetRefField(const QString&) override {}
    // The type separates master-detail dependencies, which become sub-levels of a structure, from
    // lookup dependencies, which do not.
    TDataClassTypes::DependencyType GetType() override { return fType; }
    void SetType(TDataClassTypes::DependencyType) override {}
    void Save() override {}

private:
    QString fName;
    TRef<IDataClass> fClass;
    TDataClassTypes::DependencyType fType;
};

// A plain list of dependencies. Items is public so that AddDetail can append to it, and the order
// of appending is the order in which the dependencies are handed out.
class TTestDependencies : public TInterfacedObject, public virtual IDataClassDependencies {
public:
    std::vector<TRef<IDataClassDependency>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    // There is no range check: the index must lie between 0 and Count() - 1.
    TRef<IDataClassDependency> Get(int32_t AIndex) override { return Items[size_t(AIndex)]; }
    // A search by name finds nothing here and gives a null reference, so code under test has to
    // walk the list by index.
    TRef<IDataClassDependency> GetByName(const QString&) override { return {}; }
};

// A class whose detail classes are the master-detail dependencies given.
class TMasterClass : public TTestDataClass {
public:
    using TTestDataClass::TTestDataClass;
    // Each class object makes its own list on construction, so details can be added at once and
    // two classes do not share them.
    TRef<TTestDependencies> Dependencies = MakeRef<TTestDependencies>();
    // This counts dependencies of every type, so a class with nothing but a lookup dependency also
    // says it has details. Sorting out the types is left to the code that builds the structure.
    bool HasDetails() override { return Dependencies->Count() > 0; }
    TRef<IDataClassDependencies> GetClassesDependOnMe() override {
        return TRef<IDataClassDependencies>(Dependencies.get());
    }
};

// Makes a class with the given name, the label "<name> label" and the given fields, in that order.
// A field's place in the list is the index that columns refer to later.
TRef<TMasterClass> Class(const char* AName, std::initializer_list<TFieldSpec> AFields) {
    TRef<TMasterClass> cls = MakeRef<TMasterClass>(QString::fromLatin1(AName), QStringLiteral("%1 label").arg(AName));
    AddFields(cls->Definition().GetFields(), AFields);
    return cls;
}

// The link is stored with the master, which then holds a reference to the detail class. AName
// names the link, not the class, and it is the link's name that the sub-level's structure takes
// over.
void AddDetail(TMasterClass* AMaster, const char* AName, TMasterClass* ADetail,
               TDataClassTypes::DependencyType AType = TDataClassTypes::MasterDetailDependency) {
    AMaster->Dependencies->Items.emplace_back(MakeRef<TTestDependency>(
        QString::fromLatin1(AName), TRef<IDataClass>(static_cast<IDataClass*>(ADetail)), AType));
}

// Writes the columns in order, hidden ones with "(hidden)" after the name, so that comparing one
// string list checks names, order and visibility together.
QStringList ColumnsOf(TRecordsViewStructure* AStructure) {
    QStringList columns;
    for (const auto& column : AStructure->Columns)
        columns << column->Name() + (column->IsVisible() ? QString() : QStringLiteral("(hidden)"));
    return columns;
}

// Googletest makes a new fixture object for each test, so options, colours and messages of this
// view do not carry over from one test to the next. The view is not shown.
class RecordsViewStructureTest : public ::testing::Test {
protected:
    TRecordingRecordsView fView;
};

TEST_F(RecordsViewStructureTest, TheFieldRuleOfDataClasses) {
    // The third value of a field tells whether it is in the result. Fields in the result become
    // visible columns. Of the others, ID, STATUS and ACSSTAT stay as hidden columns without
    // further cause, while SKIPPED and C depend on the sorting below.
    TRef<TMasterClass> cls = Class("DOC", {{"ID", dtFixString, false},
                                           {"STATUS", dtInteger, false},
                                           {"ACSSTAT", dtInteger, false},
                                           {"A"},
                                           {"SKIPPED", dtVarString, false},
                                           {"B"},
                                           {"C", dtVarString, false},
                                           {"OWNER"}});
    // A lookup's display fields follow it one level down.
    TClassField* owner = cls->Definition().GetFields()->ByName(QStringLiteral("OWNER"));
    owner->SetKind(TDataClassField::LookUp);
    owner->GetLookUp()->SetDataClass(QStringLiteral("PERSON"));
    AddFields(owner->GetLookUp()->GetFields(), {{"FIRST"}});
    // Sorting by C is what keeps C as a hidden column. SKIPPED is out of the result in the same
    // way but is not sorted by, and so gets no column at all.
    TRef<TSorting> sorting = MakeRef<TSorting>();
    sorting->Add(QStringLiteral("C"), QStringLiteral("ASC"));
    TRef<TRecordsViewStructure> s = TRecordsViewStructure::FromDataClass(&fView, nullptr, sorting.get(), nullptr,
                                                                         nullptr, nullptr, cls.get(), -1);
    EXPECT_EQ(ColumnsOf(s.get()), (QStringList{"ID(hidden)", "STATUS(hidden)", "ACSSTAT(hidden)", "A", "B",
                                               "C(hidden)", "OWNER", "OWNER_FIRST(hidden)"}));
    EXPECT_EQ(s->Name, QStringLiteral("DOC"));
    EXPECT_EQ(s->Caption, QStringLiteral("DOC label"));
    // A column's index is the place of its field in the class, not the place of the column. B is
    // column 4 but field 5, because SKIPPED at 4 has no column.
    EXPECT_EQ(s->Columns[4]->Index, 5);
    EXPECT_EQ(s->Depth(), 1);
    EXPECT_FALSE(s->ReloadAlways);
    // Names are matched exactly.
    EXPECT_NE(s->ColumnsByName(QStringLiteral("A")), nullptr);
    EXPECT_EQ(s->ColumnsByName(QStringLiteral("a")), nullptr);
    // From a field collection the same rule holds.
    TRef<TRecordsViewStructure> f = TRecordsViewStructure::FromFields(&fView, nullptr, sorting.get(), nullptr, nullptr,
                                                                      nullptr, cls->GetNormalizedFields());
    EXPECT_EQ(ColumnsOf(f.get()), ColumnsOf(s.get()));
}

TEST_F(RecordsViewStructureTest, DetailClassesDownToTheMaximumDepth) {
    // A chain of classes, each the only detail of the one before.
    std::vector<TRef<TMasterClass>> chain;
    // Seven classes, C0 to C6, make the chain longer than the default limit of five levels, so it
    // is the limit that ends the walk and not the end of the chain.
    for (int i = 0; i < 7; ++i) {
        // The Latin-1 bytes are a temporary that lives until the end of this statement. That is
        // long enough, since Class copies the name into a QString.
        chain.push_back(Class(QStringLiteral("C%1").arg(i).toLatin1().constData(), {{"ID"}}));
        if (i > 0) AddDetail(chain[size_t(i - 1)].get(), "detail", chain.back().get());
    }
    // C0 gets a second dependency that is a lookup. It must not turn into a sub-level; the check
    // for exactly one sub-level in the walk below would fail if it did.
    AddDetail(chain[0].get(), "lookup", chain[2].get(), TDataClassTypes::LookupDependency);
    // Builds a new structure on each call, so that it follows the options as they are at that
    // time, then goes down the first sub-levels and counts them. The local reference to the top
    // structure keeps the levels alive while raw pointers walk them.
    const auto depth = [&] {
        TRef<TRecordsViewStructure> s =
            TRecordsViewStructure::FromDataClass(&fView, nullptr, nullptr, nullptr, nullptr, nullptr, chain[0].get(), -1);
        int levels = 1;
        for (TRecordsViewStructure* d = s.get(); !d->SubLevels.empty(); d = d->SubLevels[0].get()) {
            EXPECT_EQ(d->SubLevels.size(), 1u);
            EXPECT_EQ(d->SubLevels[0]->DetailIndex, 0);
            EXPECT_EQ(d->SubLevels[0]->Name, QStringLiteral("detail"));
            ++levels;
        }
        return levels;
    };
    // Depth 5: structures of depth 1 to 4 get details, those of depth 5 none.
    EXPECT_EQ(depth(), 5);
    fView.Options().SetMaxDetailsDepth(1);
    EXPECT_EQ(depth(), 1);
    // The limit goes back to 5 first, so that the single level expected next can only come from
    // details being switched off.
    fView.Options().SetMaxDetailsDepth(5);
    fView.Options().SetShowDetails(false);
    EXPECT_EQ(depth(), 1);
}

TEST_F(RecordsViewStructureTest, AFieldListWithAttributesANestedListAndAText) {
    TRef<TUIAttribute> a = Attribute(QStringLiteral("A")), b = Attribute(QStringLiteral("B")),
                       inner = Attribute(QStringLiteral("INNER"));
    b->SetVisible(false);
    // Each kind of element has its own effect: an attribute gives a column, a nested array a
    // sub-level, and the text is skipped. The skipped text leaves no gap among the columns.
    const TVariant list = Array({Of(a.get()), TVariant("ignored"), Array({Of(inner.get())}), Of(b.get())});
    TRef<TRecordsViewStructure> s =
        TRecordsViewStructure::FromFieldList(&fView, nullptr, nullptr, nullptr, nullptr, nullptr, list, -1);
    EXPECT_EQ(ColumnsOf(s.get()), (QStringList{"A", "B(hidden)"}));
    ASSERT_EQ(s->SubLevels.size(), 1u);
    // The detail index counts the nested lists alone. This one is element 2 of the outer list but
    // the first nested list, hence 0.
    EXPECT_EQ(s->SubLevels[0]->DetailIndex, 0);
    EXPECT_EQ(s->SubLevels[0]->Depth(), 2);
    EXPECT_EQ(ColumnsOf(s->SubLevels[0].get()), QStringList{"INNER"});
    // A text in place of a list still gives a structure object, so callers have to ask
    // Initialized() and not test for null.
    EXPECT_FALSE(TRecordsViewStructure::FromFieldList(&fView, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      TVariant("text"), -1)
                     ->Initialized());
}

TEST_F(RecordsViewStructureTest, AMissingFieldIsReportedOnceForTheFirstRow) {
    TRef<TUIAttribute> name = Attribute(QStringLiteral("NAME")), missing = Attribute(QStringLiteral("MISSING")),
                       other = Attribute(QStringLiteral("OTHER"));
    TRef<TRecordsViewStructure> s = TRecordsViewStructure::FromFieldList(
        &fView, nullptr, nullptr, nullptr, nullptr, nullptr, Array({Of(name.get()), Of(missing.get()), Of(other.get())}),
        -1);
    // The set has the fields ID and NAME, so of the three attributes only NAME can be matched.
    TRef<TTestRecords> set = NewSet({{"ID"}, {"NAME"}}, 2);
    // Value arrays leave the structure unmatched.
    s->SyncIndexes(Array({TVariant(1)}));
    // Value arrays carry no field names to match by. The structure stays open for a later row that
    // has them, and nothing is reported.
    EXPECT_FALSE(s->IndexesSynced);
    s->SyncIndexes(Of(set->Get(0)));
    // The second row has the same gaps, but the matching was done with the first. The two messages
    // expected below would be four if each row were matched again.
    s->SyncIndexes(Of(set->Get(1)));
    EXPECT_EQ(fView.Texts(), (QStringList{"MISSING is not found in source", "OTHER is not found in source"}));
    EXPECT_EQ(fView.Messages[0].Kind, TDataRecordsView::mkError);
    EXPECT_EQ(fView.Messages[0].StackSize, 5);
    // After the matching, a column holds the place of its field in the record: NAME is field 1 of
    // the set. A field that was not found is marked with -1.
    EXPECT_EQ(s->Columns[0]->Index, 1);
    EXPECT_EQ(s->Columns[1]->Index, -1);
}

// ----- columns -----

TEST_F(RecordsViewStructureTest, ColumnAnswers) {
    TRef<TMasterClass> cls = Class("DOC", {{"AMOUNT", dtInteger},
                                           {"OWNER", dtFixString},
                                           {"ONE", dtFixString},
                                           {"STATE", dtInteger},
                                           {"SEEN", dtDateTime},
                                           {"FLAG", dtBoolean}});
    TClassFields* fields = cls->Definition().GetFields();
    TClassField* owner = fields->ByName(QStringLiteral("OWNER"));
    owner->SetKind(TDataClassField::LookUp);
    owner->GetLookUp()->SetDataClass(QStringLiteral("PERSON"));
    // OWNER shows two fields of the looked-up class and ONE shows a single one. This is what sets
    // their data types apart in the table below: OWNER turns from dtFixString into dtVarString,
    // ONE keeps its own type.
    AddFields(owner->GetLookUp()->GetFields(), {{"FIRST"}, {"LAST"}});
    TClassField* one = fields->ByName(QStringLiteral("ONE"));
    one->SetKind(TDataClassField::LookUp);
    one->GetLookUp()->SetDataClass(QStringLiteral("PERSON"));
    AddFields(one->GetLookUp()->GetFields(), {{"FIRST"}});
    TClassField* state = fields->ByName(QStringLiteral("STATE"));
    state->SetKind(TDataClassField::StaticLookUp);
    fields->ByName(QStringLiteral("SEEN"))->SetFormatDisplay(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Makes a new column on each call, so that changes to a field made between two calls are seen.
    // The name must be one of the class's fields.
    const auto column = [&](const char* AName, IUIAttribute* ALayout = nullptr) {
        return std::make_unique<TRecordsView_Column>(&fView, 0, fields->ByName(QLatin1String(AName)), ALayout, true);
    };
    struct TCase {
        const char* Field;
        TDataClassField::DataType Type;
        Qt::Alignment Alignment;
        bool Lookup, Static;
    };
    // AMOUNT and STATE are both integers, but just AMOUNT is aligned right: a static lookup stands
    // left because it shows what its values stand for and not the number.
    const TCase cases[] = {{"AMOUNT", dtInteger, Qt::AlignRight, false, false},
                           {"OWNER", dtVarString, Qt::AlignLeft, true, false},
                           {"ONE", dtFixString, Qt::AlignLeft, true, false},
                           {"STATE", dtInteger, Qt::AlignLeft, false, true},
                           {"FLAG", dtBoolean, Qt::AlignLeft, false, false}};
    for (const TCase& c : cases) {
        const auto col = column(c.Field);
        EXPECT_EQ(col->DataType(), c.Type) << c.Field;
        EXPECT_EQ(col->Alignment(), c.Alignment) << c.Field;
        EXPECT_EQ(col->IsLookup(), c.Lookup) << c.Field;
        EXPECT_EQ(col->IsStaticLookup(), c.Static) << c.Field;
        // No static lookup, or one without values, shows more than images.
        EXPECT_FALSE(col->IsStaticLookupOnlyImages()) << c.Field;
        // The view's read-only option makes every cell read-only.
        EXPECT_TRUE(col->IsReadOnly(TVariant())) << c.Field;
    }
    // A static lookup whose values have icons and no labels shows only images.
    TClassFieldStaticLookupItem* item = state->GetStaticLookUp()->GetValues()->Add();
    item->SetValue(1);
    item->SetImage(QStringLiteral("ok"));
    EXPECT_TRUE(column("STATE")->IsStaticLookupOnlyImages());
    // One label is enough to end the images-only answer. The column is built anew after the
    // change.
    item->SetLabel(QStringLiteral("Fine"));
    EXPECT_FALSE(column("STATE")->IsStaticLookupOnlyImages());

    // Field and attribute: the attribute's name, the field's label.
    TRef<TUIAttribute> layout = Attribute(QStringLiteral("ALIAS"), dtDouble);
    // This column is kept for the colour checks further down, so the attribute it was built with
    // has to live as long.
    const auto both = column("AMOUNT", layout.get());
    EXPECT_EQ(both->Name(), QStringLiteral("ALIAS"));
    EXPECT_EQ(both->Label(), QStringLiteral("AMOUNT label"));

    // Colours: the view's on even rows, its even-row colour on odd ones, an attribute's colour
    // text over both; a text that is no colour keeps the default.
    fView.SetColor(RGBToColor(0x111111));
    fView.SetEvenColor(RGBToColor(0x222222));
    const auto plain = column("AMOUNT");
    EXPECT_EQ(plain->Background(TVariant(), 0), RGBToColor(0x111111));
    EXPECT_EQ(plain->Background(TVariant(), 1), RGBToColor(0x222222));
    // The column was built before the attribute had a background, and yet the new colour shows:
    // the attribute is asked when the colour is needed, not when the column is made.
    layout->SetBackground(QStringLiteral("#336699"));
    EXPECT_EQ(both->Background(TVariant(), 1), RGBToColor(0x336699));
    layout->SetBackground(QStringLiteral("no colour"));
    EXPECT_EQ(both->Background(TVariant(), 1), RGBToColor(0x222222));

    // Texts: a date-time in local time in its display format, nothing for blanks, the no-date
    // value, what is no date, objects and arrays.
    const auto seen = column("SEEN");
    // The time zone belongs to the whole process, so the old value is kept for the tests that
    // follow. A null result means that the variable was not set, which is not the same as set to
    // an empty text; the restore below keeps the two apart.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ when tzset is called, hence the calls after both the
    // change and the restore.
    tzset();
    // On 1 March Berlin is on winter time, one hour ahead of UTC: the stored 12:30 shows as 13:30.
    EXPECT_EQ(seen->ValueToStr(TVariant::FromDate(EncodeDateTime(2024, 3, 1, 12, 30))), QStringLiteral("2024-03-01 13:30"));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    for (const TVariant& blank : {TVariant(), TVariant::Null(), TVariant(""), TVariant::FromDate(NoDate),
                                  TVariant::FromDate(0), TVariant("no date"), Array({TVariant(1)})})
        EXPECT_EQ(seen->ValueToStr(blank), QString());
    const auto text = column("ONE");
    TRef<TTestRecords> set = NewSet({{"ID"}}, 1);
    EXPECT_EQ(text->ValueToStr(Of(set.get())), QString());
    EXPECT_EQ(text->ValueToStr(TVariant("t")), QStringLiteral("t"));
}

TEST_F(RecordsViewStructureTest, ReadOnlyCells) {
    TRef<TMasterClass> cls = Class("DOC", {{"PLAIN"}, {"CALC"}, {"NESTED"}});
    TClassFields* fields = cls->Definition().GetFields();
    fields->ByName(QStringLiteral("CALC"))->SetKind(TDataClassField::Calculated);
    fields->ByName(QStringLiteral("NESTED"))->SetLevel(1);
    // The view is read-only by default, which would make each answer true and hide what the fields
    // and attributes add.
    fView.Options().SetReadOnly(false);
    // Asks a temporary column, so that each call sees the present state of the view, the field and
    // the attribute.
    const auto readOnly = [&](const char* AName, IUIAttribute* ALayout = nullptr) {
        return TRecordsView_Column(&fView, 0, fields->ByName(QLatin1String(AName)), ALayout, true).IsReadOnly(TVariant());
    };
    EXPECT_FALSE(readOnly("PLAIN"));
    EXPECT_TRUE(readOnly("CALC"));
    // NESTED is an ordinary data field apart from its level of 1, so the level alone makes it
    // read-only.
    EXPECT_TRUE(readOnly("NESTED"));
    TRef<TUIAttribute> layout = Attribute(QStringLiteral("PLAIN"));
    EXPECT_FALSE(readOnly("PLAIN", layout.get()));
    layout->SetReadOnly(true);
    EXPECT_TRUE(readOnly("PLAIN", layout.get()));
    // Read-only is taken back before the attribute is disabled, so that the next answer rests on
    // the disabling alone.
    layout->SetReadOnly(false);
    layout->SetEnabled(false);
    EXPECT_TRUE(readOnly("PLAIN", layout.get()));
    // A disabled view overrides a field that could be edited a moment ago. This comes last because
    // it would make the checks before it pass for the wrong reason.
    fView.setEnabled(false);
    EXPECT_TRUE(readOnly("PLAIN"));
}

} // namespace
} // namespace RecordsViewTests
