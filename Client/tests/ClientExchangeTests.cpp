// A data record's JSON text, and the export and import of record folders over a recording session:
// CUSTOMER is a document class with ORDERS as its detail, so one folder carries a record's values,
// its files and its detail records.
#include "Client/tests/ClientRelationsTestSupport.h"

#include "Client/model/Client.Security.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientRelationsTests;

namespace {

// Checks the JSON text of records and their way into folders and back, with a server object that
// hands out queued answers and notes the calls it gets as text. The fixture rebuilds CUSTOMER for
// each test, and StoredCustomer then loads one customer, opens its files and leaves an answer with
// two orders waiting. An answer must be queued before the call that uses it, so the order of the
// steps in a test matters. The helpers above the fixture turn folders and attribute texts into
// string lists, which the tests compare as a whole.
constexpr int32_t Document = 0x200;
// SetUp joins both flags for CUSTOMER, 0x200 | 0x8000 = 0x8200, while the NOTE class of the rights
// test takes Document without details.
constexpr int32_t HasDetails = 0x8000;

// A file that cannot be opened gives "(missing)" and not empty bytes, so a failed comparison tells
// a missing file from an empty one.
QByteArray ReadFile(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The parent folders are made first because QFile does not create them. The file is closed on
// return, so a caller can set its time afterwards. A failed ASSERT leaves only this helper; the
// calling test goes on.
void WriteFile(const QString& APath, const QByteArray& AContent) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
}

// The names in a folder, sorted, folders marked with a trailing "/".
QStringList Entries(const QString& AFolder) {
    // Hidden entries are listed too, so stray files show up. The sort uses the bare names and the
    // slash is added later: "files" comes before "files.json", although "files/" as text would
    // come after it. Capitals sort before small letters, which puts "ORDERS/" ahead of
    // "attributes.json".
    QStringList names;
    for (const QFileInfo& entry : QDir(AFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                               QDir::Name))
        names << entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
    return names;
}

// The attribute list read back from a text, as "name=value" lines.
QStringList AttributeLines(const QString& AText) {
    // The text is parsed by the attribute list's own reader, so the tests depend on names, values
    // and their order but not on the layout of the text.
    const TRef<TAttributes> attributes = MakeRef<TAttributes>();
    attributes->FromString(AText);
    QStringList lines;
    for (int32_t i = 0; i < attributes->Count(); ++i)
        lines << attributes->Item(i)->GetName() + u'=' + V2Str(attributes->Item(i)->GetValue());
    return lines;
}

// Cuts at the first "=", so a value that holds one itself does no harm: "NAME=a=b" gives "NAME".
QStringList Names(const QStringList& ALines) {
    QStringList names;
    for (const QString& line : ALines) names << line.section(u'=', 0, 0);
    return names;
}

// Each test gets its own fixture object and with it two new temporary folders, one for the
// session's cache and one for exports, so tests can reuse names such as "r" without meeting each
// other's files.
struct ExchangeFixture : RelationFixture {
    QTemporaryDir cache;
    QTemporaryDir out;
    // The same text is the ID of the stored customer and the CUSTOMER value of its orders, which
    // is what ties the two together.
    const QString customerID = QStringLiteral("c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1c1");

    void SetUp() override {
        // The base goes first: the session, its class list and the CUSTOMER replaced below come
        // from there.
        RelationFixture::SetUp();
        session->fCacheRootDir = cache.path() + u'/';
        // CUSTOMER again, now a document class with details (ORDERS, as the server's dependency
        // rows of the fixture say).
        TDataClasses* classes = session->GetDataClasses();
        // The earlier CUSTOMER leaves the list before its successor with the same ID and name is
        // appended, so the list does not hold both.
        classes->Remove(customer.get());
        customer = nullptr;
        TDataClass* meta = session->GetChickenEggDataClass();
        customer = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        Describe(customer.get(), SCustomerID, QStringLiteral("CUSTOMER"), Document | HasDetails,
                 Definition(QStringLiteral("CUSTOMER"), QStringLiteral("Customer"), SCustomerFields));
        // The lookup definition has to follow to the new object, as the class it was set up with
        // has just been replaced.
        LookupDefinition()->SetDataClassObject(static_cast<IDataClass*>(customer.get()));
        classes->Append(customer.get(), false, false, false);
        customer->GetClassesDependOnMe();
        // Every field of CUSTOMER has a script name, as a published class's fields have.
        TClassFields* fields = customer->GetNormalizedFields();
        // Only empty script names are filled, with the field name in small letters: CITY becomes
        // "city". Names that the definition brings stay as they are.
        for (int32_t i = 0; i < fields->Count(); ++i)
            if (fields->Get(i)->GetJavaScriptName().isEmpty())
                fields->Get(i)->SetJavaScriptName(fields->Get(i)->GetName().toLower());
    }
    // Only builds the path and creates nothing, so a test can still check that a folder was not
    // made.
    QString Out(const QString& ARelative = QString()) const {
        return ARelative.isEmpty() ? out.path() : out.filePath(ARelative);
    }
    // A stored customer with one file and, when it is opened, the two orders the server answers.
    TDataRecord* StoredCustomer(TDataRecords* ASet) {
        // The row goes straight into the set without a read from the server. Values match the
        // columns by position, so both lists must be changed together.
        ASet->Load(Table({"ID", "NAME", "CITY", "OUSR", "CUSR", "STATUS", "VER", "MAJOR", "MINOR"},
                         {TVariantArray{customerID, QStringLiteral("Ann"), QStringLiteral("Graz"),
                                        QStringLiteral("bob"), QStringLiteral("bob"), int32_t(2), QStringLiteral("v1"),
                                        int32_t(2), int32_t(1)}})
                       .get());
        auto* record = ASet->Last<TDataRecord>();
        // The stored file, with a current local copy: nothing is fetched.
        const TDateTime stamp = EncodeDateTime(2024, 3, 4, 5, 6, 7, 8);
        // Queued before Files()->Open(), which takes it. A test that wants other files must close
        // the list and queue another answer before it is opened again.
        server->FilesAnswers.push_back(TRef<IData>(
            Table({"ID", "VER", "NAME", "BUILD", "FLAG", "LWT"},
                  {TVariantArray{QStringLiteral("f1"), QStringLiteral("v1"), QStringLiteral("contract.txt"), int32_t(1),
                                 int32_t(0), TVariant::FromDate(stamp)}})
                .get()));
        record->Files()->Open();
        // The path of the local copy is known only once the list is open, and the copy is then put
        // where the record will look for it.
        const QString copy = record->Files()->Get(0)->Path();
        WriteFile(copy, "signed");
        // Set after the write, which would itself change the time. It must equal the LWT value of
        // the answer for the copy to count as current.
        SetFileLastWriteTime(copy, stamp);
        // This answer stays in the queue until something first reads the details: one table whose
        // two rows both name the customer.
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            Table({"ID", "CUSTOMER", "AMOUNT"},
                  {TVariantArray{QStringLiteral("o1"), customerID, int32_t(10)},
                   TVariantArray{QStringLiteral("o2"), customerID, int32_t(20)}})
                .get())});
        return record;
    }
};

// ---------------------------------------------------------------------------------------------
// JSON

TEST_F(ExchangeFixture, TheJSONTextIsKeyedByScriptNamesAndCanLeaveOutTheSystemsState) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    const QStringList all = AttributeLines(record->ToJSON(false));
    const QStringList some = AttributeLines(record->ToJSON(true));
    TClassFields* fields = customer->GetNormalizedFields();
    // Both expected lists are built from the class's own fields, so they follow when the fixture's
    // field list grows.
    QStringList scripted, kept;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        if (field->GetJavaScriptName().isEmpty()) continue;
        scripted << field->GetJavaScriptName();
        static const QStringList internal{"STATUS", "RHASH", "VER",   "VERC",   "VERD",   "WVER",   "WVERC",
                                          "WVERD",  "MAJOR", "MINOR", "ACSUSR", "ACSDAT", "ACSSTAT"};
        if (!internal.contains(field->GetName())) kept << field->GetJavaScriptName();
    }
    // Comparing the whole lists also asks for fields that the loaded row has no column for, such
    // as MUSR. The JSON text names them even without a value, unlike the exported attributes.
    EXPECT_EQ(Names(all), scripted) << "every field with a script name, in field order";
    EXPECT_EQ(Names(some), kept);
    // Makes sure that the class has some of the internal fields; without them both lists would be
    // equal and the check above would show nothing.
    EXPECT_LT(kept.size(), scripted.size());
    // The identity, users and dates stay; the version, status and hash go.
    const QStringList names = Names(some);
    for (const char* name : {"ID", "CLS", "OUSR", "CUSR", "MUSR", "CDAT", "MDAT"}) {
        const int32_t at = fields->IndexOfName(QLatin1String(name));
        // Stops before a negative index reaches Get when the class has no such field.
        ASSERT_GE(at, 0) << name;
        EXPECT_TRUE(names.contains(fields->Get(at)->GetJavaScriptName())) << name;
    }
    for (const char* name : {"STATUS", "VER", "WVER", "MAJOR", "MINOR"}) {
        const int32_t at = fields->IndexOfName(QLatin1String(name));
        ASSERT_GE(at, 0) << name;
        EXPECT_FALSE(names.contains(fields->Get(at)->GetJavaScriptName())) << name;
        // The field must also be in the full text, so that its absence above is due to the
        // argument and not to a field that is never written.
        EXPECT_TRUE(Names(all).contains(fields->Get(at)->GetJavaScriptName())) << name;
    }
    EXPECT_TRUE(some.contains(fields->Get(fields->IndexOfName(QStringLiteral("NAME")))->GetJavaScriptName() +
                              QStringLiteral("=Ann")))
        << some.join(u'\n').toStdString();
}

TEST_F(ExchangeFixture, AFieldWithoutScriptNameIsInTheExportButNotInTheJSONText) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    TClassField* city = customer->GetNormalizedFields()->ByName(QStringLiteral("CITY"));
    // The script name belongs to the class's field and not to this record, so it is kept here and
    // put back at the end.
    const QString cityScriptName = city->GetJavaScriptName();
    city->SetJavaScriptName(QString());
    // Looks for the value, since a field without a script name has no key to look for. The export
    // below writes the same value under its field name, CITY.
    EXPECT_FALSE(record->ToJSON(false).contains(QStringLiteral("Graz")));
    record->ExportData(Out(QStringLiteral("r")), {});
    EXPECT_TRUE(AttributeLines(QString::fromUtf8(ReadFile(Out(QStringLiteral("r/attributes.json")))))
                    .contains(QStringLiteral("CITY=Graz")));
    city->SetJavaScriptName(cityScriptName);
}

// ---------------------------------------------------------------------------------------------
// Export

TEST_F(ExchangeFixture, AnExportReplacesTheFolderAndWritesValuesFilesAndDetailsAsAsked) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    const QString folder = Out(QStringLiteral("ann"));
    // One old file directly in the folder and one in a subfolder show that the whole tree is
    // cleared. The file beside the folder shows that the clearing goes no further.
    WriteFile(folder + QStringLiteral("/old.txt"), "old");
    WriteFile(folder + QStringLiteral("/old/inner.txt"), "old");
    WriteFile(Out(QStringLiteral("beside.txt")), "stays");

    record->ExportData(folder, {});
    EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("attributes.json")}) << "the old content is gone";
    const QByteArray text = ReadFile(folder + QStringLiteral("/attributes.json"));
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    const QStringList lines = AttributeLines(QString::fromUtf8(text));
    TClassFields* fields = customer->GetNormalizedFields();
    QStringList byName;
    for (int32_t i = 0; i < fields->Count(); ++i) byName << fields->Get(i)->GetName();
    QStringList written = Names(lines);
    // Empty values are left out of the text form.
    for (const QString& name : byName) {
        // A field may be missing from the text only when its value is empty, so a filled value
        // that gets lost fails here by name.
        if (!written.contains(name)) {
            EXPECT_TRUE(VarIsNullOrEmptyOrClear(record->GetValueByName(name))) << name.toStdString();
        }
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("NAME=Ann")));
    EXPECT_TRUE(lines.contains(QStringLiteral("OUSR=bob")));
    // Has to stand before the second export, which reads the orders and so would leave a read in
    // the list.
    EXPECT_TRUE(Reads().isEmpty()) << "no details without the option";

    // The second export goes over the first one's folder, and now uses the local file copy and the
    // waiting orders answer.
    record->ExportData(folder, TDataRecordExportOption::dreoExportFiles | TDataRecordExportOption::dreoExportDetails);
    EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("ORDERS/"), QStringLiteral("attributes.json"),
                                            QStringLiteral("files/"), QStringLiteral("files.json")}));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/files/contract.txt")), "signed");
    EXPECT_EQ(Entries(folder + QStringLiteral("/ORDERS")), (QStringList{QStringLiteral("o1/"), QStringLiteral("o2/")}));
    EXPECT_TRUE(AttributeLines(QString::fromUtf8(ReadFile(folder + QStringLiteral("/ORDERS/o2/attributes.json"))))
                    .contains(QStringLiteral("AMOUNT=20")));
    EXPECT_EQ(ReadFile(Out(QStringLiteral("beside.txt"))), "stays");
}

TEST_F(ExchangeFixture, NamesTakenFromValuesStayInsideTheExportFolder) {
    struct Case {
        const char* id;
        bool refused;
    };
    // Each ID would become a folder name. "../escaped" and "/tmp/rooted" lead elsewhere, while "",
    // "." and ".." mean the export folder or its parent. Backslashes count as separators too,
    // whatever the platform.
    for (const Case& c : {Case{"../escaped", true}, Case{"/tmp/rooted", true}, Case{"..", true}, Case{"", true},
                          Case{".", true}, Case{"a\\..\\..\\b", true}, Case{"plain", false}}) {
        // A new root for each case, so that nothing left by one ID can be taken for the result of
        // the next.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("export"));
        TRef<TDataRecords> set(new TDataRecords(session.get(), orders.get()));
        set->Load(Table({"ID", "AMOUNT"}, {TVariantArray{QString::fromLatin1(c.id), int32_t(1)}}).get());
        // An export replaces the folder it writes to. If "." or "" were taken as a name, that
        // folder would be the export folder itself and this sibling would vanish, which the checks
        // below would notice.
        WriteFile(root.filePath(QStringLiteral("export/sibling/attributes.json")), "[]");
        if (c.refused) {
            EXPECT_THROW(set->ExportData(folder, {}), EPathOutsideRoot) << c.id;
            EXPECT_EQ(Entries(root.path()), QStringList{QStringLiteral("export/")}) << c.id;
            EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("sibling/")}) << c.id << ": nothing else is touched";
        } else {
            set->ExportData(folder, {});
            // A set replaces only the folders of its own records: "plain" is added and the sibling
            // stays.
            EXPECT_EQ(Entries(folder), (QStringList{QStringLiteral("plain/"), QStringLiteral("sibling/")}));
        }
    }
    // A file whose name leads out of the record's folder.
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    // The list was opened by StoredCustomer; closing it makes the export open it again and take
    // the answer queued next.
    record->Files()->Close();
    server->FilesAnswers.push_back(TRef<IData>(
        Table({"ID", "VER", "NAME", "BUILD", "FLAG"},
              {TVariantArray{QStringLiteral("f2"), QStringLiteral("v1"), QStringLiteral("../../escaped-by-a-file"),
                             int32_t(1), int32_t(0)}})
            .get()));
    EXPECT_THROW(record->ExportData(Out(QStringLiteral("r")), TDataRecordExportOption::dreoExportFiles),
                 EPathOutsideRoot);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("../escaped-by-a-file"))));
    // An empty folder would be the working folder.
    EXPECT_THROW(record->ExportData(QString(), {}), EClientError);
    EXPECT_THROW(set->ExportData(QString(), {}), EClientError);
}

TEST_F(ExchangeFixture, ASetExportGivesEachRecordItsFolderAndReportsEachStep) {
    TRef<TDataRecords> set = Orders({TVariantArray{QStringLiteral("o1"), customerID, int32_t(10)},
                                     TVariantArray{QStringLiteral("o2"), customerID, int32_t(20)}});
    QStringList steps;
    // Neither "a" nor "a/b" exists yet, so the export has to make both. The index passed to the
    // callback starts at 0 and the count is the total, so two records give 0/2 and 1/2.
    set->ExportData(Out(QStringLiteral("a/b")), {}, [&](TDataRecords* ASet, TDataRecord* ARecord, int32_t AIndex, int32_t ACount) {
        EXPECT_EQ(ASet, set.get());
        steps << QStringLiteral("%1 %2/%3").arg(ARecord->GetIDText()).arg(AIndex).arg(ACount);
    });
    EXPECT_EQ(steps, (QStringList{QStringLiteral("o1 0/2"), QStringLiteral("o2 1/2")}));
    EXPECT_EQ(Entries(Out(QStringLiteral("a/b"))), (QStringList{QStringLiteral("o1/"), QStringLiteral("o2/")}));
}

// File Export is a right of document classes.
TEST_F(ExchangeFixture, ASetExportWithoutTheFileExportRightMakesNoFolder) {
    // The access lists below name eve, so she has to be the logged-in user for them to apply.
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("eve")));
    TRef<TDataClass> secured(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
    Describe(secured.get(), QStringLiteral("c0000000000000000000000000000003"), QStringLiteral("NOTE"),
             DataClassFlags::HasSecurity | Document, Definition(QStringLiteral("NOTE"), QStringLiteral("Note"), SCustomerFields));
    secured->SetAcl("eve:w");
    TRef<TDataRecords> set(new TDataRecords(session.get(), secured.get()));
    // The set is empty, so the refusal comes from the class's rights and not from a record, and it
    // comes before the folder is made.
    EXPECT_THROW(set->ExportData(Out(QStringLiteral("notes")), {}), EAccessDenied);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("notes"))));
    secured->SetAcl("eve:fe");
    // Rights were already asked for under the first list, so the security state is reset before
    // the new list is tried.
    secured->ResetSecurity();
    // With the right granted, even a set without records makes its folder.
    set->ExportData(Out(QStringLiteral("notes")), {});
    EXPECT_TRUE(QFileInfo(Out(QStringLiteral("notes"))).isDir());
}

// ---------------------------------------------------------------------------------------------
// Import

TEST_F(ExchangeFixture, AnExportThenImportGivesBackTheRecordItsFilesAndItsDetails) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    // The record's folder lies one level below "all", because the set import further down is given
    // the parent and finds its records in the subfolders.
    record->ExportData(Out(QStringLiteral("all/") + customerID),
                       TDataRecordExportOption::dreoExportFiles | TDataRecordExportOption::dreoExportDetails);
    // Drops the calls of the export, so that the calls counted at the end are those of the import.
    server->Calls.clear();

    TRef<TDataRecords> target(new TDataRecords(session.get(), customer.get()));
    target->ImportData(Out(QStringLiteral("all")), false, true);
    ASSERT_EQ(target->Count(), 1);
    TDataRecord* copy = target->Get<TDataRecord>(0);
    // Dates are the save's own.
    for (const char* name : {"ID", "NAME", "CITY", "OUSR", "CUSR"})
        EXPECT_TRUE(copy->GetValueByName(QLatin1String(name)).SameValue(record->GetValueByName(QLatin1String(name))))
            << name;
    ASSERT_EQ(copy->Files()->Count(), 1);
    EXPECT_EQ(copy->Files()->Get(0)->GetName(), QStringLiteral("contract.txt"));
    EXPECT_EQ(ReadFile(copy->Files()->Get(0)->Path()), "signed");
    // ORDERS is the only detail the fixture gives CUSTOMER, so its relation is at index 0.
    TDataRecords* details = copy->GetDetailRelations()->Get(0)->Records();
    ASSERT_EQ(details->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* order = details->Get<TDataRecord>(i);
        EXPECT_EQ(order->GetIDText(), QStringLiteral("o%1").arg(i + 1));
        // The expected values follow the index: i = 0 gives o1 with 10, i = 1 gives o2 with 20.
        EXPECT_EQ(order->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 10 * (i + 1));
        EXPECT_EQ(V2Str(order->GetValueByName(QStringLiteral("CUSTOMER"))), customerID);
    }
    // Each detail saved in the import's transaction, then the document with its file.
    const QStringList sent = server->Calls.filter(QRegularExpression(QStringLiteral("^(RecordAdd|DocumentAdd)")));
    ASSERT_EQ(sent.size(), 3) << server->Calls.join(u'\n').toStdString();
    // The space after the ID closes the match, so "o1" cannot also stand for an ID such as "o10".
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("RecordAdd tr=7 ORDERS o1 ")));
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("RecordAdd tr=7 ORDERS o2 ")));
    EXPECT_TRUE(sent[2].startsWith(QStringLiteral("DocumentAdd tr=7 CUSTOMER ") + customerID));
}

TEST_F(ExchangeFixture, AnImportThatKeepsSystemFieldsKeepsTheRecordsOwnAndLinksDetailsToIt) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    // The folder is called "x" and not after the ID: an import into a single record is given the
    // record's own folder and does not need its name to match.
    StoredCustomer(set.get())->ExportData(Out(QStringLiteral("all/x")),
                                          TDataRecordExportOption::dreoExportDetails);
    TRef<TDataRecords> target(new TDataRecords(session.get(), customer.get()));
    TDataRecord* fresh = static_cast<TDataRecord*>(target->Add());
    // The new record has its ID and creation date from Add, and both are noted before the import
    // could replace them.
    const QString id = fresh->GetIDText();
    const TVariant created = fresh->GetValueByName(QStringLiteral("CDAT"));
    // With the last argument false the ID, dates, users and status in the folder are passed over,
    // while plain values such as NAME are taken.
    fresh->ImportData(Out(QStringLiteral("all/x")), false, false);
    EXPECT_EQ(fresh->GetIDText(), id);
    EXPECT_TRUE(fresh->GetValueByName(QStringLiteral("CDAT")).SameValue(created));
    // The folder says "bob", so "ann" is the record's own owner. Likewise the status below stays 0
    // although the exported one was 2.
    EXPECT_EQ(V2Str(fresh->GetValueByName(QStringLiteral("OUSR"))), QStringLiteral("ann"));
    EXPECT_EQ(V2Str(fresh->GetValueByName(QStringLiteral("STATUS"))), QStringLiteral("0"));
    EXPECT_EQ(V2Str(fresh->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Ann"));
    TDataRecords* details = fresh->GetDetailRelations()->Get(0)->Records();
    ASSERT_EQ(details->Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(V2Str(details->Get<TDataRecord>(i)->GetValueByName(QStringLiteral("CUSTOMER"))), id)
            << "a detail names its new master, not the one in the folder";
}

TEST_F(ExchangeFixture, AnImportEmptiesEachDetailSetFirstAndAFolderWithoutValuesChangesNothing) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    // Reading the details here takes the waiting orders answer, so the set already holds two
    // records that the import has to remove.
    TDataRecords* details = record->GetDetailRelations()->Get(0)->Records();
    ASSERT_EQ(details->Count(), 2);
    // Only ORDERS/o9 in the folder.
    const TRef<TAttributes> values = MakeRef<TAttributes>();
    values->Add(QStringLiteral("NAME"), QStringLiteral("Eve"));
    WriteFile(Out(QStringLiteral("r/attributes.json")), values->ToString().toUtf8());
    const TRef<TAttributes> order = MakeRef<TAttributes>();
    order->Add(QStringLiteral("ID"), QStringLiteral("o9"));
    order->Add(QStringLiteral("AMOUNT"), int32_t(90));
    WriteFile(Out(QStringLiteral("r/ORDERS/o9/attributes.json")), order->ToString().toUtf8());

    // Without "attributes.json" nothing at all happens.
    server->Calls.clear();
    // This folder holds the subfolder o9 but no values file of its own. The import therefore stops
    // before it empties the details, touches the files or calls the server.
    record->ImportData(Out(QStringLiteral("r/ORDERS")), true, false);
    EXPECT_EQ(details->Count(), 2);
    EXPECT_EQ(record->Files()->Count(), 1);
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();

    record->ImportData(Out(QStringLiteral("r")), true, false);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Eve"));
    EXPECT_TRUE(record->IsModified()) << "not saved here";
    // The two orders from the server are gone and only o9 is left: the import replaces the details
    // and does not merge them.
    ASSERT_EQ(details->Count(), 1);
    EXPECT_EQ(details->Get<TDataRecord>(0)->GetIDText(), QStringLiteral("o9"));
    EXPECT_EQ(record->Files()->Count(), 1) << "a folder without \"files.json\" leaves the files";
}

TEST_F(ExchangeFixture, ABrokenValuesFileRaisesBeforeAnyValueChanges) {
    TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
    TDataRecord* record = StoredCustomer(set.get());
    // The text cannot be parsed, and parsing comes before the first value is set, so the record
    // keeps "Ann" and stays unmodified.
    WriteFile(Out(QStringLiteral("r/attributes.json")), "{broken");
    EXPECT_THROW(record->ImportData(Out(QStringLiteral("r")), true, true), Exception);
    EXPECT_FALSE(record->IsModified());
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Ann"));
}

} // namespace
