// Tests of the normalized field list: document version fields, base fields first, access fields,
// lookups expanded.
#include "Common/Common.ClassUtils.h"
#include "Common/Common.Resources.h"

#include "Common/tests/TestDataClasses.h"

#include <gtest/gtest.h>

#include <ostream>

// Builds small test classes, has CreateNormalizedFields turn each into a flat field list and
// compares names, order and attributes with fixed expectations. Those lists come back without a
// counted owner, so TOwnedFields releases them at scope end; the last test instead reads the list
// that the class itself keeps. Flags, base class and own fields have to be set before the list is
// requested. The first test also swaps the process-wide text translator and replaces it again at
// its end. PrintTo makes a failed comparison show QString text in quotes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TDataClassField::Kind;

// Walks the list in its stored order, so a single comparison covers names, order and count.
QStringList Names(TClassFields* fields) {
    QStringList names;
    for (TClassField* f : *fields)
        names << f->GetName();
    return names;
}

void AddOwnField(TTestDataClass& c, const QString& name) {
    c.Definition().GetFields()->Add(name, name.toLower(), name, Kind::Data, dtVarString, TVariant(), 20, 0,
                                    false, false);
}

// Frees a list that CreateNormalizedFields made without counting.
struct TOwnedFields {
    explicit TOwnedFields(TClassFields* fields) : Fields(fields) {}
    // Serves lists made with counting off and on alike. Each list needs exactly one such holder,
    // because every destructor gives the list back.
    ~TOwnedFields() { TClassFields::ReleaseAndNil(Fields); }
    TClassFields* operator->() const { return Fields; }
    TClassFields* Fields;
};

} // namespace

TEST(ClassUtils, DocumentClassGetsItsVersionFields) {
    // Translates each text to itself plus a star, so a translated text has at least one character
    // whatever the English is.
    CommonResources::Init([](const QString& english) { return english + QStringLiteral("*"); });
    const auto doc = MakeRef<TTestDataClass>(QStringLiteral("CONTRACT"));
    // This flag brings in the version fields; without it the list would hold TITLE alone.
    doc->Document = true;
    AddOwnField(*doc, QStringLiteral("TITLE"));
    TOwnedFields list(CreateNormalizedFields(doc.get(), false));
    EXPECT_EQ(Names(list.Fields),
              (QStringList{"TITLE", "VER", "VERC", "VERD", "WVER", "WVERC", "WVERD", "MAJOR", "MINOR"}));
    EXPECT_EQ(list->DataClass(), QStringLiteral("CONTRACT"));
    EXPECT_FALSE(list->CountReference());

    // One row per version field, in list order. An empty jsName means the field is expected to
    // have no JavaScript name.
    struct TRow {
        const char* jsName;
        TDataClassField::DataType type;
        int size;
        bool must;
        bool search;
    } rows[] = {
        {"", dtFixString, 32, true, false},          {"versionCreator", dtFixString, 32, false, true},
        {"versionDate", dtDateTime, 0, true, false}, {"", dtFixString, 32, true, false},
        {"", dtFixString, 32, false, true},          {"", dtDateTime, 0, true, false},
        {"versionMajor", dtInteger, 0, true, true},  {"versionMinor", dtInteger, 0, true, true},
    };
    // The offset steps over TITLE at index 0: row 6, versionMajor, is compared with list index 7,
    // MAJOR.
    for (int i = 0; i < 8; ++i) {
        TClassField* f = list->Get(i + 1);
        EXPECT_EQ(f->GetJavaScriptName(), QString::fromLatin1(rows[i].jsName)) << i;
        EXPECT_EQ(f->DataType(), rows[i].type) << i;
        EXPECT_EQ(f->GetSize(), rows[i].size) << i;
        EXPECT_EQ(f->IsMust(), rows[i].must) << i;
        EXPECT_EQ(f->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch), rows[i].search)
            << i;
        EXPECT_EQ(f->Source(), QStringLiteral("CONTRACT"));
        EXPECT_EQ(f->GetKind(), Kind::Data);
    }
    EXPECT_EQ(list->Get(1)->GetLabel(), rsVersionId);
    // Backs up the label check above, which two empty texts would also pass.
    EXPECT_FALSE(rsVersionId.isEmpty());
    // The system mark is read only after this call. It is expected on the added WVERD and not on
    // TITLE, which the class defined itself.
    list->CalcDefaultFieldAttributes();
    EXPECT_TRUE(list->ByName(QStringLiteral("WVERD"))->IsSystem());
    EXPECT_FALSE(list->ByName(QStringLiteral("TITLE"))->IsSystem());
    // The translator is shared by the whole process, so the starred texts would otherwise reach
    // later tests.
    CommonResources::Init([](const QString&) { return QString(); });
}

TEST(ClassUtils, DerivedClassTakesTheBaseFieldsFirst) {
    const auto base = MakeRef<TTestDataClass>(QStringLiteral("DOCUMENT"));
    base->Document = true;
    const auto derived = MakeRef<TTestDataClass>(QStringLiteral("INVOICE"), QString(), base.get());
    derived->Document = true;
    AddOwnField(*derived, QStringLiteral("AMOUNT"));
    TOwnedFields list(CreateNormalizedFields(derived.get(), true));
    // Both classes are documents, yet the version fields come once: 8 from DOCUMENT plus AMOUNT
    // makes 9.
    ASSERT_EQ(list->Count(), 9);
    EXPECT_EQ(list->Get(0)->GetName(), QStringLiteral("VER"));
    // A field's source stays the class that brought it in, while the list as a whole names the
    // derived class.
    EXPECT_EQ(list->Get(0)->Source(), QStringLiteral("DOCUMENT"));
    EXPECT_EQ(list->Get(8)->GetName(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(list->DataClass(), QStringLiteral("INVOICE"));
    EXPECT_TRUE(list->CountReference());
    // Counting is switched on, but nobody has taken a reference yet.
    EXPECT_EQ(list->RefCount(), 0);

    // A class that defines a field named ver itself gets no version fields.
    const auto own = MakeRef<TTestDataClass>(QStringLiteral("OWN"));
    own->Document = true;
    // Lower case matters here: the name is matched without regard to case, and this one field
    // suppresses all eight version fields, not just VER.
    AddOwnField(*own, QStringLiteral("ver"));
    TOwnedFields ownList(CreateNormalizedFields(own.get(), false));
    EXPECT_EQ(Names(ownList.Fields), QStringList{"ver"});
}

TEST(ClassUtils, AccessFieldsUseTheRootClassTable) {
    const auto root = MakeRef<TTestDataClass>(QStringLiteral("ORDER"));
    AddOwnField(*root, QStringLiteral("A"));
    AddOwnField(*root, QStringLiteral("B"));
    const auto derived = MakeRef<TTestDataClass>(QStringLiteral("RUSH_ORDER"), QString(), root.get());
    // Only the derived class is monitored, yet the access fields name the root's table: ORDER plus
    // $A, not RUSH_ORDER$A.
    derived->Monitored = true;
    AddOwnField(*derived, QStringLiteral("C"));
    TOwnedFields list(CreateNormalizedFields(derived.get(), false));
    EXPECT_EQ(Names(list.Fields), (QStringList{"A", "B", "C", "ACSUSR", "ACSDAT", "ACSSTAT"}));
    // Indexes 3 to 5 are the access fields, after A and B from the root and C from the derived
    // class.
    for (int i = 3; i < 6; ++i) {
        TClassField* f = list->Get(i);
        EXPECT_EQ(f->Source(), QStringLiteral("ORDER$A"));
        EXPECT_EQ(f->GetJavaScriptName(), QString());
        EXPECT_EQ(f->GetDescription(), f->GetLabel());
        EXPECT_FALSE(f->IsMust());
    }
    EXPECT_EQ(list->Get(5)->GetKind(), Kind::Calculated);
    EXPECT_TRUE(list->Get(5)->GetDefaultValue().SameValue(TVariant(int32_t(0))));
    EXPECT_EQ(list->Get(3)->GetSize(), 32);
}

TEST(ClassUtils, LookupsAreExpandedInTheClassList) {
    const auto orders = MakeRef<TTestDataClass>(QStringLiteral("ORDERS"));
    TClassField* cust = orders->Definition().GetFields()->Add(QStringLiteral("CUST"), QStringLiteral("cust"),
                                                              QStringLiteral("Customer"), Kind::LookUp,
                                                              dtFixString, TVariant(), 32, 0, false, false);
    cust->GetLookUp()->SetDataClass(QStringLiteral("CUSTOMER"));
    // The expanded name joins the lookup field and the looked-up field with an underscore: CUST
    // and NAME give CUST_NAME, placed right after CUST.
    cust->GetLookUp()->GetFields()->Add(QStringLiteral("NAME"), QStringLiteral("name"),
                                        QStringLiteral("Name"), Kind::Data, dtVarString, TVariant(), 40, 0,
                                        false, false);
    // This list belongs to the class, so it gets no TOwnedFields; releasing it here would take
    // away the class's own reference.
    TClassFields* list = orders->GetNormalizedFields();
    EXPECT_EQ(Names(list), (QStringList{"CUST", "CUST_NAME"}));
    EXPECT_EQ(list->Get(1)->GetSource(), QStringLiteral("ORDERS"));
    // A second request returns the same list, and the count of 1 below shows that asking adds no
    // reference.
    EXPECT_EQ(orders->GetNormalizedFields(), list);
    EXPECT_EQ(list->RefCount(), 1);
}
