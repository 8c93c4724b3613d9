// Tests of the data-class definition: its XML round trips, renames, dependences, and damaged texts
// that raise and keep the definition.
#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Serialization.XML.h"
#include "Common/Common.Stream.h"

#include "Common/tests/TestErrorText.h"
#include "Common/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

// Fills class definitions, turns them into text and back, and compares the texts, so a difference
// in any written member shows up as a different string. Fill supplies the shared sample for the
// tests of round trips, copying, clearing and damaged input. The remaining tests look at side
// effects: a new name spreads to the fields and indices, except while a definition is being read.
// The last two cover the package form, which wraps a definition in XML, and the list of metadata,
// which uses JSON.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TDataClassField::Kind;

// The folder comes from a macro set by the build and is joined to the slash at compile time.
QString Fixture(const char* name) {
    return QStringLiteral(QUORVANE_TEST_DATA "/") + QLatin1String(name);
}

// A definition with something in every member the XML carries.
void Fill(TClassDefinition& d) {
    // Rights, description, update statement, search application and monitoring period stay unset
    // on purpose; the round trip test checks that they do not appear in the text.
    d.SetName(QStringLiteral("CUSTOMER"));
    d.SetCategory(QStringLiteral("Sales"));
    d.SetJavaScriptName(QStringLiteral("customer"));
    TClassFields* fields = d.GetFields();
    fields->Add(QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"), Kind::Data,
                dtVarString, TVariant(), 80, 0, true, false, -1, TDataClassField::VisibilityBit::inSearch);
    // A lookup field with a nested field list of its own. Its lookup type is not set, which makes
    // it a plain lookup dependency in the dependences test.
    TClassField* city = fields->Add(QStringLiteral("CITY"), QStringLiteral("city"), QStringLiteral("City"),
                                    Kind::LookUp, dtFixString, TVariant(), 32, 0, false, false);
    city->GetLookUp()->SetDataClass(QStringLiteral("CITY"));
    city->GetLookUp()->SetKeyField(QStringLiteral("ID"));
    city->GetLookUp()->GetFields()->Add(QStringLiteral("ZIP"), QStringLiteral("zip"), QStringLiteral("Zip"),
                                        Kind::Data, dtVarString, TVariant(), 10, 0, false, false);
    TClassIndex* index = d.GetIndices()->Add();
    index->SetName(QStringLiteral("IX_CUSTOMER_NAME"));
    // Set as one comma-separated text and read back elsewhere as a list of two names.
    index->SetFieldsText(QStringLiteral("NAME,CITY"));
    index->SetUnique(true);
    d.GetSQL()->SetSelect(QStringLiteral("select * from CUSTOMER"));
    // Two statements in one member, so that the round trip also covers a list of texts.
    d.GetSQL()->SetInsert({QStringLiteral("insert 1"), QStringLiteral("insert 2")});
    d.RightsAdditional()->Add(QStringLiteral("Approve"), QStringLiteral("ap"));
    d.SetEditorApp(QStringLiteral("customerEditor"));
    d.SetLogClass(QStringLiteral("LOG$CUSTOMER"));
}

} // namespace

TEST(ClassDefinition, XmlRoundTripLeavesOutEmptyMembers) {
    TClassDefinition d;
    Fill(d);
    const QString xml = d.ToString();
    EXPECT_TRUE(xml.contains(QStringLiteral("className=\"TClassDefinition\""))) << xml.toStdString();
    // The closing bracket in "<rights>" matters: without it the search would also find
    // "<rightsAdditional>", which is present. The other entries are beginnings or bare names, so
    // they match with any ending.
    for (const char* absent : {"accessMonitoringPeriod", "searchApp", "<rights>", "<Update", "<description"})
        EXPECT_FALSE(xml.contains(QLatin1String(absent))) << absent;
    EXPECT_TRUE(xml.contains(QStringLiteral("<fieldsText>NAME,CITY</fieldsText>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<rightsAdditional>")));

    TClassDefinition back;
    back.FromString(xml);
    // Equal text covers the members that are written; the checks below read some of them through
    // their accessors as well.
    EXPECT_EQ(back.ToString(), xml);
    EXPECT_EQ(back.GetName(), QStringLiteral("CUSTOMER"));
    // The field list is told the class name during reading, although the name stands outside the
    // list in the text.
    EXPECT_EQ(back.GetFields()->DataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(back.GetAccessMonitoringPeriod(), 0);
    EXPECT_EQ(back.GetIndices()->Get(0)->GetFields(), (QStringList{"NAME", "CITY"}));
    EXPECT_EQ(back.GetSQL()->GetInsert().size(), 2u);
    ASSERT_EQ(back.RightsAdditional()->Count(), 1);
    EXPECT_EQ(back.RightsAdditional()->Get(0)->GetEffective(), QStringLiteral("ap"));
    // The lookup's own fields must survive as well, one level deeper than the fields of the class.
    EXPECT_EQ(back.GetFields()->ByName(QStringLiteral("CITY"))->GetLookUp()->GetFields()->Count(), 1);

    // The same through a file and a stream.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("customer.xml"));
    d.SaveToFile(path);
    TClassDefinition fromFile;
    fromFile.LoadFromFile(path);
    EXPECT_EQ(fromFile.ToString(), xml);
}

TEST(ClassDefinition, FixtureFileRoundTripsUnchanged) {
    // Read as raw bytes, because the last check compares the output with the file byte by byte.
    const QByteArray original = TestFiles::ReadFile(Fixture("ClassDefinition.xml"));
    // A missing or empty fixture is reported here and not as a confusing difference later.
    ASSERT_FALSE(original.isEmpty());
    TClassDefinition d;
    d.LoadFromFile(Fixture("ClassDefinition.xml"));
    EXPECT_EQ(d.GetName(), QStringLiteral("ORDERS"));
    // Lower limits, so fields, indices and rights can be added to the fixture without changing
    // these lines.
    EXPECT_GE(d.GetFields()->Count(), 4);
    EXPECT_GE(d.GetIndices()->Count(), 1);
    EXPECT_GE(d.Rights()->Count(), 1);
    TClassField* customer = d.GetFields()->ByName(QStringLiteral("CUSTOMER"));
    // ByName can return null, and the next line would use the pointer.
    ASSERT_NE(customer, nullptr);
    EXPECT_TRUE(customer->IsLookupByReference());
    TClassField* state = d.GetFields()->ByName(QStringLiteral("STATE"));
    ASSERT_NE(state, nullptr);
    // The stored value "2" is translated through the field's static lookup list.
    EXPECT_EQ(state->GetStaticLookUp()->ValueLabel(TVariant(QStringLiteral("2")), QString()),
              QStringLiteral("Shipped"));
    // Spacing, order and omitted members must match exactly, so the fixture has to be kept in the
    // form that ToString writes.
    EXPECT_EQ(d.ToString().toUtf8(), original);
}

TEST(ClassDefinition, RenamingRenamesTheIndicesOfTheClass) {
    TClassDefinition d;
    d.SetName(QStringLiteral("CUSTOMER"));
    d.GetIndices()->Add()->SetName(QStringLiteral("IX_CUSTOMER_NAME"));
    d.GetIndices()->Add()->SetName(QStringLiteral("MYINDEX"));
    // Written in lower case, to show that the old class name is found without regard to case.
    d.GetIndices()->Add()->SetName(QStringLiteral("ix_customer_city"));
    // The prefix IX_CUSTOMER_ becomes IX_CLIENT_ and the rest keeps its spelling, so
    // ix_customer_city turns into IX_CLIENT_city. MYINDEX does not have the prefix and stays.
    d.SetName(QStringLiteral("CLIENT"));
    EXPECT_EQ(d.GetIndices()->Get(0)->GetName(), QStringLiteral("IX_CLIENT_NAME"));
    EXPECT_EQ(d.GetIndices()->Get(1)->GetName(), QStringLiteral("MYINDEX"));
    EXPECT_EQ(d.GetIndices()->Get(2)->GetName(), QStringLiteral("IX_CLIENT_city"));
    EXPECT_EQ(d.GetFields()->DataClass(), QStringLiteral("CLIENT"));

    TClassDefinition sys;
    // The indices of such a class leave out the SYS$ part, so the rename has to look for IX_ORDER_
    // and not for IX_SYS$ORDER_.
    sys.SetName(QStringLiteral("SYS$ORDER"));
    sys.GetIndices()->Add()->SetName(QStringLiteral("IX_ORDER_DATE"));
    sys.SetName(QStringLiteral("ORDERS"));
    EXPECT_EQ(sys.GetIndices()->Get(0)->GetName(), QStringLiteral("IX_ORDERS_DATE"));

    // While a definition is read, its name is taken as it is.
    sys.SetIsLoading(true);
    sys.SetName(QStringLiteral("OTHER"));
    sys.SetIsLoading(false);
    // The index still has ORDERS in its name although the class is now OTHER. The field list, in
    // contrast, follows the name even while loading.
    EXPECT_EQ(sys.GetIndices()->Get(0)->GetName(), QStringLiteral("IX_ORDERS_DATE"));
    EXPECT_EQ(sys.GetFields()->DataClass(), QStringLiteral("OTHER"));
    // A text that names the class before its indices keeps the indices' names.
    const QString xml =
        QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>OLD</name>"
                       "<indices><indice><name>IX_NEW_A</name><fieldsText>A</fieldsText></indice>"
                       "</indices></object>");
    TClassDefinition read;
    // Chosen to match the index in the text: if the change from NEW to OLD renamed indices during
    // reading, IX_NEW_A would become IX_OLD_A.
    read.SetName(QStringLiteral("NEW"));
    read.FromString(xml);
    EXPECT_EQ(read.GetIndices()->Get(0)->GetName(), QStringLiteral("IX_NEW_A"));
    EXPECT_EQ(read.GetName(), QStringLiteral("OLD"));
}

TEST(ClassDefinition, DependencesClearAndAssign) {
    TClassDefinition d;
    Fill(d);
    // Added after NAME and CITY, so its dependency is expected in second place.
    TClassField* master = d.GetFields()->Add(QStringLiteral("PARENT"), {}, {}, Kind::LookUp, dtFixString,
                                             TVariant(), 32, 0, false, false);
    master->GetLookUp()->SetDataClass(QStringLiteral("ORDERS"));
    master->GetLookUp()->SetKeyField(QStringLiteral("ID"));
    // The type "master" is what turns this lookup into a master-detail dependency.
    master->GetLookUp()->SetType(QStringLiteral("master"));
    const TDataClassDependences deps = d.Dependences();
    // Three fields give two dependences, because NAME is a data field and refers to no class. The
    // count is checked first, as the lines below index the result.
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].Type, TDataClassTypes::LookupDependency);
    EXPECT_EQ(deps[0].SrcField, QStringLiteral("CITY"));
    EXPECT_EQ(deps[0].RefClass, QStringLiteral("CITY"));
    EXPECT_EQ(deps[0].RefField, QStringLiteral("ID"));
    EXPECT_EQ(deps[1].Type, TDataClassTypes::MasterDetailDependency);

    TClassDefinition copy;
    // Set before the copy, since the flag is not visible in the compared texts and needs its own
    // check.
    d.SetIsModified(true);
    copy.Assign(&d);
    EXPECT_EQ(copy.ToString(), d.ToString());
    EXPECT_TRUE(copy.IsModified());

    d.SetAccessMonitoringPeriod(30);
    // Resets the name, category, period and SQL but keeps the three fields, the index and the
    // editor application. A caller that wants an empty definition cannot rely on this alone.
    d.Clear();
    EXPECT_EQ(d.GetName(), QString());
    EXPECT_EQ(d.GetCategory(), QString());
    EXPECT_EQ(d.GetAccessMonitoringPeriod(), 0);
    EXPECT_EQ(d.GetSQL()->GetSelect(), QString());
    EXPECT_EQ(d.GetFields()->Count(), 3);
    EXPECT_EQ(d.GetIndices()->Count(), 1);
    EXPECT_EQ(d.GetEditorApp(), QStringLiteral("customerEditor"));
}

TEST(ClassDefinition, DamagedTextRaisesAndKeepsTheDefinition) {
    TClassDefinition d;
    Fill(d);
    const QString before = d.ToString();
    // The cases fail at different depths: no text, an element left open, no XML at all, a wrong
    // root element, and a field type that is refused. In the last one the name X comes before the
    // error, so a reader that applied values as it went would already have changed the name.
    const QString cases[] = {
        QString(),
        QStringLiteral("<object className=\"TClassDefinition\"><name>X</name>"),
        QStringLiteral("not xml at all"),
        QStringLiteral("<definition><name>X</name></definition>"),
        QStringLiteral("<object className=\"TClassDefinition\"><name>X</name><fields><field><name>A</name>"
                       "<type>Decimal</type></field></fields></object>"),
    };
    for (const QString& text : cases) {
        // A flag in place of the throw macro, because the message is examined too.
        bool raised = false;
        try {
            d.FromString(text);
        } catch (const Exception& e) {
            raised = true;
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_TRUE(raised) << text.toStdString();
        // Compared after each case, so damage from one text is not blamed on the next.
        EXPECT_EQ(d.ToString(), before) << text.toStdString();
    }
    // Well-formed XML with the wrong root gets a message of its own, not a parser error.
    EXPECT_EQ(ErrorOf([&] { d.FromString(QStringLiteral("<definition/>")); }),
              QStringLiteral("The text holds no class definition (no \"object\" element)"));
}

TEST(ClassDefinition, ReadingReplacesWhatTheTextLeavesOut) {
    TClassDefinition d;
    Fill(d);
    // Fill adds no rights, so without this line the check for zero rights would prove nothing.
    d.Rights()->Add(QStringLiteral("Full rights"), QStringLiteral("Full"), QStringLiteral("c,w"));
    d.FromString(
        QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>EMPTY</name></object>"));
    EXPECT_EQ(d.GetName(), QStringLiteral("EMPTY"));
    // Reading goes further than Clear, which keeps the fields and indices: a collection that the
    // text does not mention ends up empty.
    EXPECT_EQ(d.GetFields()->Count(), 0);
    EXPECT_EQ(d.GetIndices()->Count(), 0);
    EXPECT_EQ(d.Rights()->Count(), 0);
    EXPECT_EQ(d.RightsAdditional()->Count(), 0);
}

TEST(ClassDefinition, PackageFormReadsValidWhenLeftOut) {
    TDataClassPersistence p;
    // A new object starts as not valid, which matters for the check after reading.
    EXPECT_FALSE(p.fIsValid);
    p.fName = QStringLiteral("CUSTOMER");
    p.fBase = QStringLiteral("PARTY");
    p.fHasFiles = true;
    Fill(*p.Definition());
    p.fIsValid = true;
    const QString text = p.ToString();
    // The flag is left out when it is true, the opposite of the usual rule that false is left out.
    EXPECT_FALSE(text.contains(QStringLiteral("isValid"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<hasFiles>")));

    TDataClassPersistence back;
    back.FromString(text);
    // This object started with false, so the true comes from reading a text without the flag.
    EXPECT_TRUE(back.fIsValid);
    EXPECT_TRUE(back.fHasFiles);
    EXPECT_FALSE(back.fHasSecurity);
    EXPECT_EQ(back.fBase, QStringLiteral("PARTY"));
    EXPECT_EQ(back.Definition()->ToString(), p.Definition()->ToString());

    // Now the flag must be written. The target still holds true from the first read, so false can
    // only come from the text.
    p.fIsValid = false;
    back.FromString(p.ToString());
    EXPECT_FALSE(back.fIsValid);
}

TEST(ClassDefinition, MetadataListTravelsAsJson) {
    const TRef<TClassMetadatas> list = MakeRef<TClassMetadatas>();
    TClassMetadata* m = list->Add();
    m->_id = QStringLiteral("0000000000000000000000000000000a");
    m->_definition = QStringLiteral("<object/>");
    m->_script = QStringLiteral("export {}");
    // Has nothing but an id, to show that empty members are left out of the JSON.
    list->Add()->_id = QStringLiteral("b");
    const QString json = list->ToString();
    // The keys drop the leading underscore of the members, and the list is a bare array without an
    // object around it.
    EXPECT_EQ(json, QStringLiteral("[{\"id\":\"0000000000000000000000000000000a\",\"definition\":"
                                   "\"<object/>\",\"script\":\"export {}\"},{\"id\":\"b\"}]"));

    const TRef<TClassMetadatas> back = MakeRef<TClassMetadatas>();
    // Reading replaces the list; if it appended, the count below would be 3.
    back->Add()->_id = QStringLiteral("old");
    back->FromString(json);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get(0)->_script, QStringLiteral("export {}"));
    EXPECT_EQ(back->Get(1)->_layout, QString());
    // The text breaks off inside the array. The list must keep the two items that it held before.
    EXPECT_ANY_THROW(back->FromString(QStringLiteral("{\"items\":[")));
    EXPECT_EQ(back->Count(), 2);
    // Later items move up, so index 0 now holds the second one.
    back->Delete(0);
    EXPECT_EQ(back->Get(0)->_id, QStringLiteral("b"));
    // One item is left, so index 5 is out of range and raises.
    EXPECT_THROW(back->Delete(5), EListError);
}
