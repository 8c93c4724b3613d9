// Package folders over a recording session whose class list holds SYS$APP, SYS$ICON, CUSTOMER and
// INVOICE: the name lists, the description's bytes and its reading, the modes, the class and app
// entries as files, refused folder names, the staging folder's rename and the look-ups by name.
#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ClientTestText.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.NamedProperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientAppsTests;
using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;
using ClientRelationsTests::SCustomerFields;

namespace {

const QString SInvoiceID = QStringLiteral("c0000000000000000000000000000003");
const QByteArray SBom = QByteArrayLiteral("\xEF\xBB\xBF");

// An unreadable file gives the text "(missing)", which differs from every content expected here,
// the empty one included.
QByteArray ReadBytes(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Makes the folders on the way, so a test can lay out a package with a single call for each file.
// It has to return void because of ASSERT_TRUE, and the file is closed when the function ends.
void WriteBytes(const QString& APath, const QByteArray& AContent) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AContent);
}

// The names under a folder, depth first, sorted, folders with a trailing "/".
QStringList Tree(const QString& AFolder, const QString& APrefix = QString()) {
    QStringList names;
    // Hidden entries are included so that a leftover dot file would show up as a difference. "."
    // and ".." are left out, as the recursion would otherwise not end. A folder that does not
    // exist gives an empty list.
    for (const QFileInfo& entry :
         QDir(AFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (entry.isDir()) {
            // The folder's own line comes before its content, so an empty folder is visible too.
            // Entries are ordered by the bare name, which puts "classes/" and all it contains
            // before "classes.json".
            names << APrefix + entry.fileName() + u'/';
            // The prefix grows with the depth, which keeps each name relative to the folder of the
            // first call, such as "lib/util.js".
            names << Tree(entry.filePath(), APrefix + entry.fileName() + u'/');
        } else {
            names << APrefix + entry.fileName();
        }
    }
    return names;
}

// Holds a model session over a recording server with two described classes. The session's own
// folders lie under home and the packages under out, so that a listing of Out() shows nothing but
// what a package or the test wrote there.
struct PackageFixture : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir out;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> customer;
    TRef<TDataClass> invoice;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(out.isValid());
        // These two values are the origin that every saved package.json must name, whatever origin
        // a loaded package had.
        server->Info->Add(QStringLiteral("systemId"), QStringLiteral("5y5-0001"), QString());
        server->Info->Add(QStringLiteral("systemName"), QStringLiteral("TESTSYS"), QString());
        session = AppsSession(server.get(), home.path());
        TDataClass* meta = session->GetChickenEggDataClass();
        // Classes are themselves records, so each one is made with the session's class for classes
        // as its own data class.
        customer = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        RelationFixture::Describe(customer.get(), ClientRelationsTests::SCustomerID, QStringLiteral("CUSTOMER"), 0,
                                  Definition(QStringLiteral("CUSTOMER"), QStringLiteral("Customer"), SCustomerFields));
        // Only CUSTOMER gets a layout code and a script. INVOICE stays without both, which the
        // tests use to show that an empty text leaves no file behind.
        customer->SetAttributesLayoutCode(QStringLiteral("return { rows: [] };"));
        customer->SetScript(QStringLiteral("export default class Customer {}"));
        invoice = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        RelationFixture::Describe(invoice.get(), SInvoiceID, QStringLiteral("INVOICE"), 0,
                                  Definition(QStringLiteral("INVOICE"), QStringLiteral("Invoice"), SCustomerFields));
        TDataClasses* classes = session->GetDataClasses();
        // Puts the described classes straight into the session's list, so they are found by name
        // without an answer from the server.
        classes->Append(customer.get(), false, false, false);
        classes->Append(invoice.get(), false, false, false);
        // Drops what the set-up itself called; the tests then see and count their own calls only.
        server->Calls.clear();
    }
    // The classes were built on the raw session pointer, so their references are released before
    // the session goes.
    void TearDown() override {
        invoice = nullptr;
        customer = nullptr;
        session.reset();
    }
    // Without an argument it gives the folder itself; otherwise a path below it, whether or not
    // that exists yet.
    QString Out(const QString& ARelative = QString()) const {
        return ARelative.isEmpty() ? out.path() : out.filePath(ARelative);
    }
    // An empty name skips SetName, which leaves the package unnamed until Load takes the name from
    // the description.
    TRef<TPackage> Package(int32_t AMode, const QString& AName = QStringLiteral("shop")) {
        TRef<TPackage> package(new TPackage(session.get()));
        package->SetMode(AMode);
        if (!AName.isEmpty()) package->SetName(AName);
        return package;
    }
    // Loading a table gives records with the IDs of the test's choice and without any save; each
    // row lists its values in the order ID, NAME, CITY, RANK.
    TRef<TDataRecords> Customers(const QList<TVariantArray>& ARows) {
        TRef<TDataRecords> set(new TDataRecords(session.get(), customer.get()));
        set->Load(ClientDataTests::Table({"ID", "NAME", "CITY", "RANK"}, ARows).get());
        return set;
    }
    // An app record of a loaded set, with files under a source folder of its own.
    TRef<TApplications> Apps(const QString& AName, const QString& AKind) {
        TRef<TApplications> set(new TApplications(session.get()));
        set->Load(ClientDataTests::Table(SAppColumns, {TVariantArray{QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0"),
                                                                     AName, QStringLiteral("Orders"), AKind, QString(),
                                                                     QString(), QString(), 0}})
                      .get());
        return set;
    }
    // Plain concatenation, so it relies on the system root ending in a slash. The result has none
    // at its end: callers add "/Shop/Orders/" or the like themselves.
    QString Staging(const QString& APackage) const {
        return session->fSystemRootDir + QStringLiteral("node_modules/$installing/") + APackage;
    }
};

// ---------------------------------------------------------------------------------------------
// Name lists

TEST(PackageNameLists, AreWrittenWithQuotesOnlyWhereANameNeedsThemAndReadBack) {
    struct Case {
        QStringList names;
        QString text;
    };
    // Each pair is checked in both directions. A blank, comma, tab or quote in a name calls for
    // quotes, and a quote inside is doubled, so a"b becomes "a""b". The empty name is written as
    // "" to stay distinct from the empty list, which is [].
    const Case cases[] = {
        {{"CUSTOMER", "INVOICE"}, "[CUSTOMER,INVOICE]"},
        {{"A B"}, "[\"A B\"]"},
        {{"a\"b"}, "[\"a\"\"b\"]"},
        {{""}, "[\"\"]"},
        {{"x,y", "tab\there", "plain"}, "[\"x,y\",\"tab\there\",plain]"},
        {{}, "[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPackage::NameListText(c.names), c.text);
        EXPECT_EQ(TPackage::ReadNameList(c.text), c.names) << c.text.toStdString();
    }
}

TEST(PackageNameLists, AJSONArrayOfPlainTextsReadsTheSame) {
    const QStringList ab{"A", "B"};
    // The reader is more lenient than the writer: blanks separate names as commas do, a closing
    // line break is ignored, and brackets may be doubled or missing. "A B" therefore gives two
    // names, and a name with a blank needs its quotes.
    for (const char* text : {"[\"A\",\"B\"]", "[ \"A\", \"B\" ]\n", "[A,B]", "A B", "[[A, B]]"})
        EXPECT_EQ(TPackage::ReadNameList(QString::fromLatin1(text)), ab) << text;
    // A comma before the closing bracket opens one more name, an empty one, so the list has two
    // entries and not one.
    EXPECT_EQ(TPackage::ReadNameList(QStringLiteral("[A,]")), (QStringList{"A", ""}));
}

// ---------------------------------------------------------------------------------------------
// The description

// package.json is plain JSON: no byte-order mark and no blanks after a line's text.
TEST_F(PackageFixture, PackageJsonIsTheTemplateWithoutPaddingOrMarkAndTheSessionsSystemAsOrigin) {
    // Create is the one mode in which Save works, so the tests that write a package begin with it.
    TRef<TPackage> package = Package(PackageModes::Create);
    package->SetDescription(QStringLiteral("Shop \"classes\" from C:\\shop"));
    package->SetUrl(QStringLiteral("https://example.org/shop"));
    package->SetVersion(QStringLiteral("1.2.3"));
    package->Save(Out());
    // Taken as bytes first, because a byte-order mark has to be looked for before the text is
    // decoded.
    const QByteArray bytes = ReadBytes(Out(QStringLiteral("package.json")));
    ASSERT_FALSE(bytes.startsWith(SBom));
    EXPECT_FALSE(QJsonDocument::fromJson(bytes).isNull()) << "a JSON reader takes it as it is";
    const QString text = QString::fromUtf8(bytes);
    const auto row = [](const char* ALine) { return QString::fromLatin1(ALine); };
    // One entry for each line, with the exact indentation. The description is filled in already
    // escaped for JSON: a quote appears as \" and a single backslash as two.
    const QStringList expected{
        row("{"),
        row("  \"name\": \"${NAME}\",").replace(QStringLiteral("${NAME}"), QStringLiteral("shop")),
        row("  \"description\": \"${DESC}\",")
            .replace(QStringLiteral("${DESC}"), QStringLiteral("Shop \\\"classes\\\" from C:\\\\shop")),
        row("  \"version\": \"${VERSION}\",").replace(QStringLiteral("${VERSION}"), QStringLiteral("1.2.3")),
        row("  \"author\": \"Quorvane\","),
        row("  \"links\": {"),
        row("      \"npm\": \"${URL}\"").replace(QStringLiteral("${URL}"), QStringLiteral("https://example.org/shop")),
        row("  },"),
        row("  \"origin\": {"),
        row("      \"name\": \"${ORIGIN.NAME}\",").replace(QStringLiteral("${ORIGIN.NAME}"), QStringLiteral("TESTSYS")),
        row("      \"id\": \"${ORIGIN.ID}\"").replace(QStringLiteral("${ORIGIN.ID}"), QStringLiteral("5y5-0001")),
        row("  },"),
        row("  \"engine\": ["),
        row("      \"node >=0.1.90\""),
        row("  ]"),
        QStringLiteral("}")};
    // Splitting at line feeds compares the whole text at once. A closing line break would add an
    // empty entry and so fail.
    EXPECT_EQ(text.split(u'\n'), expected);
    for (const QString& line : text.split(u'\n'))
        EXPECT_FALSE(line.endsWith(u' ')) << line.toStdString();
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_FALSE(text.contains(u'\r'));

    // Reading undoes the escaping, so the quotes and backslash of the description come back as
    // they were set.
    const TPackageInfo info = TPackage::ReadPackageInfo(Out());
    EXPECT_EQ(info.Name, QStringLiteral("shop"));
    EXPECT_EQ(info.Description, QStringLiteral("Shop \"classes\" from C:\\shop")) << "read back unchanged";
    EXPECT_EQ(info.Version, QStringLiteral("1.2.3"));
    EXPECT_EQ(info.Url, QStringLiteral("https://example.org/shop"));
    EXPECT_EQ(info.SystemName, QStringLiteral("TESTSYS"));
    EXPECT_EQ(info.SystemId, QStringLiteral("5y5-0001"));
}

TEST_F(PackageFixture, APlaceholderInAValueStaysAsWritten) {
    // Values that look like placeholders of the template. Filling in one placeholder after another
    // over the whole text would replace them as well; the name "${VERSION}" would then turn into
    // "9.9.9".
    TPackageInfo info;
    info.Name = QStringLiteral("${VERSION}");
    info.Version = QStringLiteral("9.9.9");
    info.Description = QStringLiteral("${DESC} and ${ORIGIN.ID}");
    // The second and third arguments are the origin's name and ID. They are passed apart from the
    // info, whose own system fields can belong to another system.
    const QString text = TPackage::PackageText(info, QStringLiteral("${NAME}"), QStringLiteral("id"));
    EXPECT_TRUE(text.contains(QStringLiteral("\"name\": \"${VERSION}\","))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"description\": \"${DESC} and ${ORIGIN.ID}\",")));
    // This is the origin's name line; the package's own name line holds "${VERSION}".
    EXPECT_TRUE(text.contains(QStringLiteral("\"name\": \"${NAME}\",")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"version\": \"9.9.9\",")));
}

TEST_F(PackageFixture, TheOriginIsTheLoggedInSystemAlsoAfterLoadingAnotherSystemsPackage) {
    // The mark in front and the members in an order other than Save's must not disturb the reader.
    WriteBytes(Out(QStringLiteral("in/package.json")),
               SBom + R"({"name":"shop","description":"d","version":"2.0.0",
                          "origin":{"name":"OTHER","id":"other-id"},"links":{"npm":"u"}})");
    TRef<TPackage> package = Package(PackageModes::Create, QString());
    package->Load(Out(QStringLiteral("in")), PackageModes::Create);
    // Until it is saved, the package reports the origin it was loaded with.
    EXPECT_EQ(package->Info().SystemName, QStringLiteral("OTHER"));
    EXPECT_EQ(package->GetSystemId(), QStringLiteral("other-id"));
    package->Save(Out(QStringLiteral("again")));
    // Saving writes the logged-in system as the origin, while the version and the URL are carried
    // over from the loaded description.
    const TPackageInfo info = TPackage::ReadPackageInfo(Out(QStringLiteral("again")));
    EXPECT_EQ(info.SystemName, QStringLiteral("TESTSYS"));
    EXPECT_EQ(info.SystemId, QStringLiteral("5y5-0001"));
    EXPECT_EQ(info.Version, QStringLiteral("2.0.0"));
    EXPECT_EQ(info.Url, QStringLiteral("u"));
}

TEST_F(PackageFixture, AFolderWithoutDescriptionOrWithoutNameIsAnEmptyPackage) {
    TRef<TPackage> package = Package(PackageModes::Install, QString());
    // The list names a class that exists in the session, yet it must not be looked at, because
    // without package.json the folder counts as no package.
    WriteBytes(Out(QStringLiteral("classes.json")), "[CUSTOMER]");
    package->Load(Out(), PackageModes::Install);
    EXPECT_EQ(package->ClassCount(), 0);
    // The package itself supplies 0.0.1 when the description gives no version. The static reader
    // further down reports the bare file and leaves the text empty.
    EXPECT_EQ(package->GetVersion(), QStringLiteral("0.0.1"));
    EXPECT_EQ(package->GetName(), QString());
    EXPECT_EQ(TPackage::ReadPackageInfo(Out()).Version, QString()) << "all texts empty without the file";

    // Here the description can be read but has an empty name. Its text "x" is taken, the empty
    // version becomes 0.0.1, and the load stops before classes.json.
    WriteBytes(Out(QStringLiteral("package.json")), R"({"name":"","description":"x","version":""})");
    package->Load(Out(), PackageModes::Install);
    EXPECT_EQ(package->ClassCount(), 0);
    EXPECT_EQ(package->GetVersion(), QStringLiteral("0.0.1"));
    EXPECT_EQ(package->GetDescription(), QStringLiteral("x"));
}

TEST_F(PackageFixture, ABadDescriptionIsRefusedWithTheReadersReasonTheListsEmptyAndThePathSet) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // A description must be there, while origin and links may be missing as a whole; once present,
    // they need their id and npm. The last text breaks off after eight characters, hence offset 8.
    const Case cases[] = {
        {R"({"name":"shop","version":"1"})", "member \"description\" not found"},
        {R"({"name":"shop","description":"d","origin":{"name":"x"}})", "member \"id\" not found in \"origin\""},
        {R"({"name":"shop","description":"d","links":{}})", "member \"npm\" not found in \"links\""},
        {R"(["name"])", "the text is no JSON object"},
        {R"({"name":)", "unterminated object at offset 8"},
    };
    for (const Case& c : cases) {
        // The entry added next is there to be lost: the count of 0 after the failed load shows
        // that the old lists are emptied before the description is judged.
        TRef<TPackage> package = Package(PackageModes::Install, QString());
        package->AddClass();
        WriteBytes(Out(QStringLiteral("package.json")), c.text);
        EXPECT_EQ(Raised([&] { package->Load(Out(), PackageModes::Install); }),
                  QStringLiteral("Invalid package description: ") + QString::fromLatin1(c.reason))
            << c.text;
        EXPECT_EQ(package->ClassCount(), 0);
        // The path is set although the load failed, unlike the refused mode in the next test,
        // which leaves it empty.
        EXPECT_EQ(package->Path(), Out());
    }
}

// ---------------------------------------------------------------------------------------------
// Modes

TEST_F(PackageFixture, LoadWithoutAModeAndSaveOutsideCreateAreRefusedAndChangeNothing) {
    TRef<TPackage> package = Package(PackageModes::Unset);
    package->AddClass()->SetDataClass(customer.get());
    // The mode is checked before anything is touched, so the entry, the empty path and the name
    // all survive the refusal.
    EXPECT_EQ(Raised([&] { package->Load(Out(), PackageModes::Unset); }),
              QStringLiteral("Cannot load package before setting the mode to Install or Create."));
    EXPECT_EQ(package->ClassCount(), 1);
    EXPECT_EQ(package->Path(), QString());
    EXPECT_EQ(package->GetName(), QStringLiteral("shop"));

    // 7 is none of the named modes and is refused in the same way; the check lets Create through
    // and does not merely exclude Install.
    for (int32_t mode : {PackageModes::Unset, PackageModes::Install, 7}) {
        package->SetMode(mode);
        EXPECT_EQ(Raised([&] { package->Save(Out(QStringLiteral("never"))); }),
                  QStringLiteral("Cannot save package unless its mode is Create."));
        // The refusal comes before the target folder is made.
        EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("never"))));
    }
}

TEST_F(PackageFixture, TwoClassesWithoutAppsListTheClassesAndDeleteAnOldAppList) {
    // Remains of an earlier save, one for each way of dealing with them: the app list must go as
    // there are no apps, CUSTOMER's script is overwritten, and INVOICE's layout goes because that
    // class has no layout code.
    WriteBytes(Out(QStringLiteral("apps.json")), "[Old]");
    WriteBytes(Out(QStringLiteral("classes/CUSTOMER/script.js")), "old");
    WriteBytes(Out(QStringLiteral("classes/INVOICE/layout.js")), "old");
    TRef<TPackage> package = Package(PackageModes::Create);
    package->AddClass()->SetDataClass(customer.get());
    package->AddClass()->SetDataClass(invoice.get());
    package->Save(Out());
    // The names stand in the order in which the entries were added.
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("classes.json"))), QByteArray("[CUSTOMER,INVOICE]"));
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("apps.json"))));
    EXPECT_EQ(Tree(Out()), (QStringList{"classes/", "classes/CUSTOMER/", "classes/CUSTOMER/class.xml",
                                        "classes/CUSTOMER/layout.js", "classes/CUSTOMER/script.js",
                                        "classes/INVOICE/", "classes/INVOICE/class.xml", "classes.json",
                                        "package.json"}))
        << "INVOICE's empty layout code deleted the earlier file";
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("classes/CUSTOMER/layout.js"))), SBom + "return { rows: [] };");
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("classes/CUSTOMER/script.js"))), SBom + "export default class Customer {}");
    const QByteArray definition = ReadBytes(Out(QStringLiteral("classes/CUSTOMER/class.xml")));
    ASSERT_TRUE(definition.startsWith(SBom));
    TDataClassPersistence persistence;
    // The three bytes of the mark are cut off before decoding, so that the definition's reader
    // gets the bare text.
    persistence.FromString(QString::fromUtf8(definition.mid(3)));
    EXPECT_EQ(persistence.fName, QStringLiteral("CUSTOMER"));
    // The field count shows that the definition was written with its content and not just with the
    // class name.
    EXPECT_EQ(persistence.fDefinition->GetFields()->Count(), 3);

    // No class any more: the list goes too.
    package->DeleteClass(1);
    package->DeleteClass(0);
    package->Save(Out());
    // An empty class list removes classes.json instead of leaving an empty "[]" behind, the same
    // as for apps.json.
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("classes.json"))));
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("classes/CUSTOMER/class.xml"))))
        << "Save leaves the folders of entries deleted without a package path";
}

TEST_F(PackageFixture, RecordsTravelInTheDataFolderAndComeBackInInstallMode) {
    TRef<TPackage> package = Package(PackageModes::Create);
    TRef<IPackageClass> entry = package->AddClass();
    entry->SetDataClass(customer.get());
    const QString id = QStringLiteral("d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1");
    TRef<TDataRecords> data = Customers({TVariantArray{id, QStringLiteral("Ann"), QStringLiteral("Graz"), 3}});
    entry->SetData(data.get());
    // A record folder of an earlier save whose record is not in the set. If it stayed, the next
    // load would bring that record back.
    WriteBytes(Out(QStringLiteral("classes/CUSTOMER/data/gone/attributes.json")), "{}");
    package->Save(Out());
    EXPECT_EQ(Tree(Out(QStringLiteral("classes/CUSTOMER/data"))), (QStringList{id + u'/', id + QStringLiteral("/attributes.json")}))
        << "one folder per record; the earlier data went";

    // Install: the class from its folder (a new class record), its records read, not saved.
    server->Calls.clear();
    // The name is left empty here so that it has to come from the description.
    TRef<TPackage> installed = Package(PackageModes::Install, QString());
    installed->Load(Out(), PackageModes::Install);
    ASSERT_EQ(installed->ClassCount(), 1);
    TPackageClass* read = installed->ClassAt(0);
    TDataClass* cls = dynamic_cast<TDataClass*>(read->GetDataClass()->_obj());
    ASSERT_NE(cls, nullptr);
    // Install mode builds a class object of its own from the folder. Filling the session's
    // CUSTOMER instead would change the running system before anything is installed.
    EXPECT_NE(cls, customer.get());
    EXPECT_EQ(cls->GetName(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(cls->GetAttributesLayoutCode(), QStringLiteral("return { rows: [] };"));
    EXPECT_EQ(cls->GetScript(), QStringLiteral("export default class Customer {}"));
    EXPECT_EQ(cls->GetFields()->Count(), 3);
    ASSERT_NE(read->GetData(), nullptr);
    ASSERT_EQ(read->GetData()->Count(), 1);
    TDataRecord* record = read->GetData()->Get<TDataRecord>(0);
    // The ID is the name of the record's folder in the tree above and comes back unchanged.
    EXPECT_EQ(record->GetIDText(), id);
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("CITY"))), QStringLiteral("Graz"));
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("RecordAdd")).isEmpty()) << "reading writes nothing: "
                                                                              << server->Calls.join(u'\n').toStdString();

    // Create: the class of the system, only the records from the folder.
    TRef<TPackage> created = Package(PackageModes::Create, QString());
    created->Load(Out(), PackageModes::Create);
    ASSERT_EQ(created->ClassCount(), 1);
    // Create mode takes the very object from the session's list, so pointers are compared. The
    // cast brings both sides to the same interface type.
    EXPECT_EQ(created->ClassAt(0)->GetDataClass().get(), static_cast<IDataClass*>(customer.get()));
    ASSERT_NE(created->ClassAt(0)->GetData(), nullptr);
    // The records are bound to that same class object too, and not to one read from class.xml.
    EXPECT_EQ(created->ClassAt(0)->GetData()->DataClass(), customer.get());
    EXPECT_EQ(created->ClassAt(0)->GetData()->Count(), 1);

    // Dropping the records of one entry deletes only its data folder.
    created->DeleteClassData(QStringLiteral("customer"));
    // The entry was found although the name was given in small letters. Its records are gone from
    // memory as well as from disk, while the class files stay.
    EXPECT_EQ(created->ClassAt(0)->GetData(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("classes/CUSTOMER/data"))));
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("classes/CUSTOMER/class.xml"))));
}

TEST_F(PackageFixture, AClassFolderWithoutDefinitionGivesAnEntryWithoutClassKeptByItsListedName) {
    WriteBytes(Out(QStringLiteral("package.json")), R"({"name":"shop","description":""})");
    // GHOST has a folder without class.xml, and CUSTOMER has no folder at all. Both stay listed,
    // so that a load followed by a save loses no name.
    WriteBytes(Out(QStringLiteral("classes.json")), "[GHOST,CUSTOMER]");
    WriteBytes(Out(QStringLiteral("classes/GHOST/layout.js")), "x");
    TRef<TPackage> package = Package(PackageModes::Install, QString());
    package->Load(Out(), PackageModes::Install);
    ASSERT_EQ(package->ClassCount(), 2);
    EXPECT_FALSE(package->ClassAt(0)->GetDataClass());
    EXPECT_FALSE(package->ClassAt(1)->GetDataClass()) << "CUSTOMER's folder has no definition either";
    // Without a class to ask, the entry answers to the name it had in classes.json.
    EXPECT_EQ(package->Class(QStringLiteral("GHOST")).get(), static_cast<IPackageClass*>(package->ClassAt(0)));

    // Any other mode lists the entries and reads none of them.
    TRef<TPackage> listed = Package(5, QString());
    // Mode 5 is neither Install nor Create. Load refuses only the unset mode, so this one passes
    // and fills the lists with names alone.
    listed->Load(Out(), 5);
    ASSERT_EQ(listed->ClassCount(), 2);
    EXPECT_FALSE(listed->ClassAt(1)->GetDataClass());

    package->SetMode(PackageModes::Create);
    package->Save(Out());
    // The names are written from the list, so entries without a class survive a save in their old
    // order.
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("classes.json"))), QByteArray("[GHOST,CUSTOMER]"));
    package->DeleteClass(QStringLiteral("ghost"));
    // The package has a path after loading and saving, so deleting the entry also deletes its
    // folder, here found by "ghost" for GHOST.
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("classes/GHOST"))));
    EXPECT_EQ(package->ClassCount(), 1);
}

TEST_F(PackageFixture, InCreateModeAClassOutsideTheSessionsListIsReadWithoutSecurity) {
    WriteBytes(Out(QStringLiteral("package.json")), R"({"name":"shop","description":""})");
    WriteBytes(Out(QStringLiteral("classes.json")), "[REMOTE]");
    // This is no valid definition on purpose: a load that goes through shows that Create mode
    // leaves the file alone.
    WriteBytes(Out(QStringLiteral("classes/REMOTE/class.xml")), "not read");
    // The queued answer to the one read expected: the class list narrowed to REMOTE, which the
    // session's list does not hold.
    server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS"},
                               {TVariantArray{QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0"), QStringLiteral("REMOTE"),
                                              QStringLiteral("remote"), QStringLiteral("Remote"), 0}})
            .get())});
    TRef<TPackage> package = Package(PackageModes::Create, QString());
    package->Load(Out(), PackageModes::Create);
    ASSERT_EQ(package->ClassCount(), 1);
    ASSERT_TRUE(package->ClassAt(0)->GetDataClass());
    // The ID is the one from the server's answer, which proves where the class came from.
    EXPECT_EQ(package->ClassAt(0)->GetDataClass()->GetID(), QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0"));
    const QStringList reads = server->Calls.filter(QStringLiteral("RecordsRead"));
    // Exactly one read: the class is looked up by its name, and no further records are fetched for
    // it.
    ASSERT_EQ(reads.size(), 1);
    EXPECT_TRUE(reads[0].contains(QStringLiteral("security=false"))) << reads[0].toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("REMOTE"))) << server->LastCondition.toStdString();
    EXPECT_EQ(package->ClassAt(0)->GetData(), nullptr) << "no data folder";
}

TEST_F(PackageFixture, ClassFindsTheExactNameWhileDeleteClassIgnoresLetterCase) {
    // INVOICE is added first, so CUSTOMER sits at position 1 and a look-up that simply gave the
    // first entry would be noticed.
    TRef<TPackage> package = Package(PackageModes::Create);
    package->AddClass()->SetDataClass(invoice.get());
    package->AddClass()->SetDataClass(customer.get());
    package->Save(Out());
    package->Load(Out(), PackageModes::Create);
    ASSERT_EQ(package->ClassCount(), 2);
    // A name that differs only in letter case gives an empty reference and no exception.
    EXPECT_FALSE(package->Class(QStringLiteral("customer")));
    EXPECT_EQ(package->Class(QStringLiteral("CUSTOMER")).get(), static_cast<IPackageClass*>(package->ClassAt(1)));
    package->DeleteClass(QStringLiteral("nothing"));
    // Deleting an unknown name does nothing and raises nothing.
    EXPECT_EQ(package->ClassCount(), 2);
    package->DeleteClass(QStringLiteral("customer"));
    ASSERT_EQ(package->ClassCount(), 1);
    EXPECT_EQ(package->ClassAt(0)->Name(), QStringLiteral("INVOICE"));
    // Save and Load have set the package's path, so the class folder goes with its entry while its
    // neighbour is left alone.
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("classes/CUSTOMER"))));
    EXPECT_TRUE(QFileInfo::exists(Out(QStringLiteral("classes/INVOICE/class.xml"))));
}

// ---------------------------------------------------------------------------------------------
// Apps

TEST_F(PackageFixture, AnAppTravelsAsItsRecordAndItsFilesBeforeItsFolders) {
    QTemporaryDir source;
    WriteBytes(source.filePath(QStringLiteral("index.mjs")), "export default 1;");
    WriteBytes(source.filePath(QStringLiteral("util.js")), "export const u = 2;");
    TRef<TApplications> apps = Apps(QStringLiteral("Shop.Orders"), QStringLiteral("A"));
    TApplication* app = apps->First();
    // The stored app's files as the server lists them, their local copies in place.
    server->FilesAnswers.push_back(TRef<IData>(
        ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG"},
                               {TVariantArray{QStringLiteral("f1"), QStringLiteral("v1"), QStringLiteral("lib"), int32_t(1), int32_t(1)},
                                TVariantArray{QStringLiteral("f2"), QStringLiteral("v1"), QStringLiteral("lib/util.js"), int32_t(1), int32_t(0)},
                                TVariantArray{QStringLiteral("f3"), QStringLiteral("v1"), QStringLiteral("index.mjs"), int32_t(1), int32_t(0)}})
            .get()));
    TDocumentFiles* files = app->Files();
    // Takes the file list queued above, which names the folder lib before index.mjs, the opposite
    // of the order expected after the installation.
    files->Open();
    for (const char* name : {"lib/util.js", "index.mjs"}) {
        TDocumentFile* file = files->GetByName(QLatin1String(name));
        ASSERT_NE(file, nullptr) << name;
        // The short name drops the folder: "lib/util.js" is filled from "util.js" in the source
        // folder. With the content in its local place, the save has something to copy.
        WriteBytes(file->Path(), ReadBytes(source.filePath(file->GetShortName())));
    }

    // A file of an earlier save that the app no longer has; it must not travel with the package.
    WriteBytes(Out(QStringLiteral("apps/Shop.Orders/stale.txt")), "old");
    TRef<TPackage> package = Package(PackageModes::Create);
    package->AddApp()->SetApp(app);
    package->Save(Out());
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("apps.json"))), QByteArray("[Shop.Orders]"));
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("classes.json"))));
    // Inside the package the dotted name stays a single folder, Shop.Orders, next to its record
    // file Shop.Orders.json. Only staging splits it into levels.
    EXPECT_EQ(Tree(Out(QStringLiteral("apps"))),
              (QStringList{"Shop.Orders/", "Shop.Orders/index.mjs", "Shop.Orders/lib/", "Shop.Orders/lib/util.js",
                           "Shop.Orders.json"}))
        << "the folder emptied first";
    // The record file carries the ID beside the values, so that the app keeps its identity when it
    // is installed elsewhere.
    const QString record = QString::fromUtf8(ReadBytes(Out(QStringLiteral("apps/Shop.Orders.json"))));
    EXPECT_TRUE(record.contains(QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("\"TYP\": \"A\"")));
    EXPECT_FALSE(record.contains(QStringLiteral("\"CDAT\""))) << "values and the ID only";

    // Install: a staged app record read back, its files in its staging folder.
    WriteBytes(Staging(QStringLiteral("shop")) + QStringLiteral("/Shop/Orders/stale.txt"), "old");
    TRef<TPackage> installed = Package(PackageModes::Install, QString());
    installed->Load(Out(), PackageModes::Install);
    ASSERT_EQ(installed->AppCount(), 1);
    auto* staged = dynamic_cast<TPackageApplication*>(installed->AppAt(0)->GetApp()->_obj());
    // Create mode with an app of the system gives a plain TApplication; the staged type marks one
    // read from the package folder.
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(staged->GetName(), QStringLiteral("Shop.Orders"));
    EXPECT_EQ(staged->GetLabel(), QStringLiteral("Orders"));
    EXPECT_EQ(staged->GetKind(), QStringLiteral("A"));
    EXPECT_EQ(staged->GetIDText(), QStringLiteral("a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0"));
    const QString folder = Staging(QStringLiteral("shop")) + QStringLiteral("/Shop/Orders/");
    // The cache folder ends in exactly one slash: cleanPath takes off what is there and one is put
    // back.
    EXPECT_EQ(staged->CacheDir(), QDir::cleanPath(folder) + u'/');
    TDocumentFiles* read = staged->Files();
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Get(0)->GetName(), QStringLiteral("index.mjs")) << "files before folders";
    EXPECT_FALSE(read->Get(0)->GetIsFolder());
    EXPECT_EQ(read->Get(1)->GetName(), QStringLiteral("lib"));
    EXPECT_TRUE(read->Get(1)->GetIsFolder());
    ASSERT_EQ(read->Get(1)->Files()->Count(), 1);
    EXPECT_EQ(read->Get(1)->Files()->Get(0)->GetName(), QStringLiteral("lib/util.js")) << "named by its full path in the app";
    EXPECT_EQ(Tree(folder), (QStringList{"index.mjs", "lib/", "lib/util.js"})) << "the stale staging went";
    // Checks the copied bytes as well, since the tree compares names only.
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("lib/util.js")), QByteArray("export const u = 2;"));

    // Loading set the package's path, so this removes the record file and the app's folder from
    // the package along with the entry.
    installed->DeleteApp(QStringLiteral("Shop.Orders"));
    EXPECT_EQ(installed->AppCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("apps/Shop.Orders.json"))));
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("apps/Shop.Orders"))));
}

TEST_F(PackageFixture, AModuleAppIsOneUnnamedCompressedEntryCopiedAsAFolder) {
    WriteBytes(Out(QStringLiteral("package.json")), R"({"name":"shop","description":""})");
    // The folder is laid out by hand, apart from the app's record, which is written by the record
    // itself below.
    WriteBytes(Out(QStringLiteral("apps.json")), "[lodash]");
    WriteBytes(Out(QStringLiteral("apps/lodash/package.json")), "{}");
    WriteBytes(Out(QStringLiteral("apps/lodash/lib/fp.js")), "fp");
    TRef<TApplications> apps = Apps(QStringLiteral("lodash"), QStringLiteral("M"));
    {
        // The inner block closes the stream, so the record file is complete before Load opens it.
        TBufferedFileStream stream(Out(QStringLiteral("apps/lodash.json")), fmCreate, 32768);
        apps->First()->SaveToStream(stream, dsfJson, false, TClassFieldAttributeBit::faValue);
    }
    TRef<TPackage> package = Package(PackageModes::Install, QString());
    package->Load(Out(), PackageModes::Install);
    ASSERT_EQ(package->AppCount(), 1);
    auto* app = dynamic_cast<TApplication*>(package->AppAt(0)->GetApp()->_obj());
    ASSERT_NE(app, nullptr);
    // The two files of the module do not show up as entries: an app of kind M is handled as one
    // unit.
    ASSERT_EQ(app->Files()->Count(), 1);
    TDocumentFile* entry = app->Files()->Get(0);
    EXPECT_EQ(entry->GetName(), QString());
    EXPECT_TRUE(entry->GetIsCompressed());
    // The path of the single entry is a folder, and it holds the module's whole tree.
    EXPECT_EQ(Tree(entry->Path()), (QStringList{"lib/", "lib/fp.js", "package.json"}));

    // Saved again, the entry's folder is the app's folder.
    package->SetMode(PackageModes::Create);
    package->Save(Out(QStringLiteral("again")));
    // As the entry has no name, it adds no level of its own: the files stand directly below
    // lodash/, just as they were loaded.
    EXPECT_EQ(Tree(Out(QStringLiteral("again/apps"))),
              (QStringList{"lodash/", "lodash/lib/", "lodash/lib/fp.js", "lodash/package.json", "lodash.json"}));
}

TEST_F(PackageFixture, InCreateModeAnAppOfTheSystemIsTakenFromItAndNothingIsRead) {
    WriteBytes(Out(QStringLiteral("package.json")), R"({"name":"shop","description":""})");
    WriteBytes(Out(QStringLiteral("apps.json")), "[Shop.Orders,Shop.New]");
    // Not a valid record on purpose, so any attempt to read it in Create mode would be noticed.
    WriteBytes(Out(QStringLiteral("apps/Shop.Orders.json")), "not read");
    WriteBytes(Out(QStringLiteral("apps/Shop.Orders/index.mjs")), "x");
    // Only one answer is queued, for Shop.Orders. The second read, for Shop.New, gets no record
    // and so finds no app.
    server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table(SAppColumns, {TVariantArray{QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0"),
                                                           QStringLiteral("Shop.Orders"), QString(), QStringLiteral("A"),
                                                           QString(), QString(), QString(), 0}})
            .get())});
    TRef<TPackage> package = Package(PackageModes::Create, QString());
    package->Load(Out(), PackageModes::Create);
    ASSERT_EQ(package->AppCount(), 2);
    auto* app = dynamic_cast<TApplication*>(package->AppAt(0)->GetApp()->_obj());
    ASSERT_NE(app, nullptr);
    // The app comes from the system, so it must not be the staged type.
    EXPECT_EQ(dynamic_cast<TPackageApplication*>(app), nullptr);
    EXPECT_EQ(app->GetIDText(), QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0"));
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 2) << "one read for each name";
    EXPECT_FALSE(package->AppAt(1)->GetApp()) << "Shop.New is neither in the system nor in the folder";
    // The entry stays findable by its listed name although it has no app.
    EXPECT_EQ(package->App(QStringLiteral("Shop.New")).get(), static_cast<IPackageApp*>(package->AppAt(1)));
    // Create mode puts nothing in staging, even though the folder does hold files for Shop.Orders.
    EXPECT_FALSE(QFileInfo::exists(Staging(QStringLiteral("shop"))));
}

// ---------------------------------------------------------------------------------------------
// Folder names

TEST_F(PackageFixture, NamesThatAreNoSingleFolderNameAreRefusedBeforeAnyFileOperation) {
    // The current and the parent folder, both kinds of separator, a colon and the empty name. Each
    // would lead somewhere other than to one folder directly below the intended place.
    for (const char* name : {".", "..", "a/b", "a\\b", "c:", ""}) {
        // The same message is expected whichever way the name comes in: by the check itself,
        // SetName, a loaded description or a listed entry.
        const QString text = QStringLiteral("'%1' cannot be used as a folder name").arg(QLatin1String(name));
        EXPECT_EQ(Raised([&] { TPackage::CheckFolderName(QLatin1String(name), "Test"); }), text);
        if (*name != 0) {
            EXPECT_EQ(Raised([&] { Package(PackageModes::Create)->SetName(QLatin1String(name)); }), text);
        }
        // A package name from a description.
        WriteBytes(Out(QStringLiteral("named/package.json")),
                   QStringLiteral(R"({"name":"%1","description":""})").arg(QString::fromLatin1(name).replace(u'\\', QStringLiteral("\\\\"))).toUtf8());
        // The empty name is left out here because a description without a name loads as an empty
        // package and is not refused.
        if (*name != 0) {
            EXPECT_EQ(Raised([&] { Package(PackageModes::Install, QString())->Load(Out(QStringLiteral("named")), PackageModes::Install); }), text);
        }
        // A class or app whose name would name a folder.
        TRef<TPackage> saving = Package(PackageModes::Create);
        TRef<IPackageApp> entry = saving->AddApp();
        // Gives the entry a name without an app behind it, as a name read from apps.json would be.
        static_cast<TPackageApp*>(entry->_obj())->SetListedName(QLatin1String(name));
        EXPECT_EQ(Raised([&] { saving->Save(Out(QStringLiteral("unsaved"))); }), text);
        // The names are checked before the target is made, so a refused save leaves no
        // half-written package.
        EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("unsaved"))));
    }
}

TEST_F(PackageFixture, AListedNameOutsideThePackageLeavesEverythingBesideItUntouched) {
    WriteBytes(Out(QStringLiteral("x/class.xml")), "beside");
    WriteBytes(Out(QStringLiteral("pkg/package.json")), R"({"name":"shop","description":""})");
    // The first name is good and the second is not, so the order of checking and reading can be
    // told apart.
    WriteBytes(Out(QStringLiteral("pkg/classes.json")), "[CUSTOMER,../x]");
    TRef<TPackage> package = Package(PackageModes::Install, QString());
    EXPECT_EQ(Raised([&] { package->Load(Out(QStringLiteral("pkg")), PackageModes::Install); }),
              QStringLiteral("'../x' cannot be used as a folder name"));
    // All listed names are checked before the first entry is read; checking one at a time would
    // have left CUSTOMER in the list.
    EXPECT_EQ(package->ClassCount(), 0) << "nothing read, not even the first name";
    // Covers the package and its neighbour in one listing, so a file added or removed in either
    // place would show.
    EXPECT_EQ(Tree(Out()), (QStringList{"pkg/", "pkg/classes.json", "pkg/package.json", "x/", "x/class.xml"}));
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("Record")).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The staging folder

TEST_F(PackageFixture, RenamingMovesTheStagingFolderAndOtherLetterCaseDeletesNothing) {
    TRef<TPackage> package = Package(PackageModes::Create);
    // Stands for files already staged under the old name "shop".
    WriteBytes(Staging(QStringLiteral("shop")) + QStringLiteral("/Orders/index.mjs"), "x");
    package->SetName(QStringLiteral("SHOP"));
    // Where the file system ignores letter case, shop and SHOP are the same folder. Clearing the
    // new name's folder before the move would then delete the very files to be moved.
    EXPECT_EQ(Tree(session->fSystemRootDir + QStringLiteral("node_modules/$installing")),
              (QStringList{"SHOP/", "SHOP/Orders/", "SHOP/Orders/index.mjs"}));
    EXPECT_EQ(package->GetName(), QStringLiteral("SHOP"));

    // A leftover under the next name. The staged files must take its place and not mix with it, so
    // old.txt has to be gone afterwards.
    WriteBytes(Staging(QStringLiteral("store")) + QStringLiteral("/old.txt"), "old");
    package->SetName(QStringLiteral("store"));
    EXPECT_EQ(Tree(session->fSystemRootDir + QStringLiteral("node_modules/$installing")),
              (QStringList{"store/", "store/Orders/", "store/Orders/index.mjs"}))
        << "another name's folder is replaced";

    // Without a staging folder only the name changes.
    ASSERT_TRUE(QDir(Staging(QStringLiteral("store"))).removeRecursively());
    package->SetName(QStringLiteral("other"));
    EXPECT_EQ(package->GetName(), QStringLiteral("other"));
    // The rename makes no empty staging folder when there was nothing to move.
    EXPECT_FALSE(QFileInfo::exists(Staging(QStringLiteral("other"))));
}

TEST_F(PackageFixture, APositionOutsideTheListsIsRefused) {
    TRef<TPackage> package = Package(PackageModes::Create);
    package->AddClass();
    // With one entry only position 0 is valid, so -1 and 1 are the nearest misses on both sides.
    for (int32_t at : {-1, 1})
        EXPECT_EQ(Raised([&] { package->Class(at); }), QStringLiteral("List index out of bounds (%1)").arg(at));
    // The app list is empty, so even position 0 is outside it.
    EXPECT_EQ(Raised([&] { package->DeleteApp(0); }), QStringLiteral("List index out of bounds (0)"));
    // The refused calls have left the one entry in place.
    EXPECT_EQ(package->ClassCount(), 1);
}

TEST_F(PackageFixture, TheSessionMakesPackagesWithTheModeUnset) {
    // The package comes as an interface and belongs to no folder yet. With the mode unset, Save
    // refuses to run until the caller has chosen Create.
    TRef<IPackage> package = session->NewPackage();
    EXPECT_EQ(package->GetMode(), PackageModes::Unset);
    EXPECT_EQ(package->GetVersion(), QStringLiteral("0.0.1"));
    EXPECT_EQ(package->ClassCount(), 0);
    EXPECT_EQ(package->AppCount(), 0);
    // The package works on the session that made it, and it is there that it finds its classes,
    // apps and staging folder.
    EXPECT_EQ(static_cast<TPackage*>(package->_obj())->Session(), session.get());
}

} // namespace
