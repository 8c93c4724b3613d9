// Apps and the application cache over a recording session whose class list holds SYS$APP (from the
// program folder's definition) and SYS$ICON: class names, system apps, base apps read only when
// named, labels translated on load, cache folders one checked part per dotted part, folders moved
// by a rename, icons by name and kind, script names, and the cache's entries, longest-prefix look-up
// and instance list.
#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestScriptBinding.h"
#include "Client/tests/ClientTestText.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientAppsTests;

namespace {

// The values stand in the order of SAppColumns, so both must change together. Arguments left out
// become empty strings; the parent ID is the seventh value and the flags, the last, are 0.
TVariantArray AppRow(const QString& AID, const QString& AName, const QString& ALabel = QString(),
                     const QString& AKind = QString(), const QString& AParent = QString()) {
    return TVariantArray{AID, AName, ALabel, AKind, QString(), QString(), AParent, 0};
}

// A generic app whose creation time the test sets, as an instance has one.
class TTestInstance : public TApplication {
public:
    // The list of all instances is sorted by creation time, so tests set it directly instead of
    // depending on how fast objects are made.
    TTestInstance(TSession* ASession, TDateTime ACreated) : TApplication(ASession, nullptr, nullptr) {
        fCreationTime = ACreated;
    }
};

// The recording server stands in for a real one: a test queues its answers before the call that
// needs them and afterwards inspects the calls, the last condition and the number of reads. Files
// are real ones in a temporary home, below the roots that the session was given.
struct AppsFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    QString apps;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = AppsSession(server.get(), home.path());
        apps = session->fAppsRootDir;
    }
    void TearDown() override { session.reset(); }

    // Fills the set from a table in memory, so the app rows themselves cost no server read and
    // Reads() still starts at 0. The caller has to keep the returned set, because the tests use
    // plain pointers to its records.
    TRef<TApplications> Loaded(const QList<TVariantArray>& ARows) {
        TRef<TApplications> set(new TApplications(session.get()));
        set->Load(ClientDataTests::Table(SAppColumns, ARows).get());
        return set;
    }
    // Counts the record reads since the session was made, which lets tests state exact totals and
    // show that a later call used what was kept.
    qsizetype Reads() const { return server->Calls.filter(QStringLiteral("RecordsRead")).size(); }
    // Creates missing folders as well and writes one byte; the tests only care whether the file
    // exists.
    static void Touch(const QString& APath) {
        QDir().mkpath(QFileInfo(APath).absolutePath());
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
};

// ---------------------------------------------------------------------------------------------
// Names, kinds and system apps

TEST_F(AppsFixture, TheClassNameIsTheLastDottedPart) {
    TRef<TApplications> set = Loaded({});
    auto* app = static_cast<TApplication*>(set->Add());
    // One app is renamed through all the names. The part after the last dot counts, however many
    // dots there are, and an empty name gives an empty class name instead of an error.
    for (const auto& [name, className] : {std::pair{"Orders", "Orders"}, std::pair{"Sales.Orders", "Orders"},
                                          std::pair{"Shop.Sales.Orders", "Orders"}, std::pair{"", ""}}) {
        app->SetName(QString::fromLatin1(name));
        EXPECT_EQ(app->GetAppClassName(), QLatin1String(className)) << name;
    }
    EXPECT_EQ(app->ObjectType(), QStringLiteral("APP"));
    EXPECT_EQ(set->ObjectType(), QStringLiteral("APP"));
    EXPECT_EQ(set->CacheDir(), apps);
    EXPECT_TRUE(set->Options()->ForceAllFieldsUpdate);
    EXPECT_FALSE(set->SearchArchive());
    EXPECT_EQ(set->Parent(), nullptr);
}

// The ID alone decides: after 26 zeros, an ending of 800001 or lower in this table is a system app
// and 810001 is not, and a single other digit in front makes it an ordinary one. Both refusals
// come before anything changes, so name, status and set stay as they were and the server receives
// no delete.
TEST_F(AppsFixture, SystemAppsAreKnownByTheirIDAndRefuseRenameAndDelete) {
    const QString zeros(26, u'0');
    struct Case {
        QString id;
        bool system;
    };
    const Case cases[] = {{zeros + QStringLiteral("800001"), true},
                          {zeros + QStringLiteral("810001"), false},
                          {zeros + QStringLiteral("700001"), true},
                          {zeros + QStringLiteral("000012"), true},
                          {QStringLiteral("1") + QString(25, u'0') + QStringLiteral("800001"), false},
                          {QStringLiteral("0123456789abcdef0123456789abcdef"), false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSystemApplicationID(c.id), c.system) << c.id.toStdString();

    TRef<TApplications> set =
        Loaded({AppRow(zeros + QStringLiteral("800001"), QStringLiteral("System.Desk"))});
    TApplication* desk = set->First();
    EXPECT_EQ(
        Raised([&] { desk->SetName(QStringLiteral("Other")); }),
        QStringLiteral("You cannot rename system application System.Desk because it is necessary for the "
                       "proper functioning of the system."));
    EXPECT_EQ(
        Raised([&] { desk->Delete(); }),
        QStringLiteral("You cannot delete system application System.Desk because it is necessary for the "
                       "proper functioning of the system."));
    EXPECT_EQ(desk->GetName(), QStringLiteral("System.Desk"));
    EXPECT_EQ(desk->Status(), usUnmodified);
    EXPECT_EQ(set->Count(), 1);
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("RecordDelete")).isEmpty());
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DocumentDelete")).isEmpty());
}

TEST_F(AppsFixture, TextsAndFlagsReadWhatTheRecordHoldsAndEmptyTextsAreStoredUnassigned) {
    TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"))});
    TApplication* app = set->First();
    EXPECT_EQ(app->GetFlags(), 0);
    EXPECT_EQ(app->GetUrl(), QString());
    app->SetFlags(16);
    app->SetUrl(QStringLiteral("https://example.test/x"));
    app->SetInfo(QStringLiteral("info"));
    app->SetDescription(QStringLiteral("desc"));
    app->SetCategory(QStringLiteral("cat"));
    app->SetKind(QStringLiteral("A"));
    EXPECT_EQ(app->GetFlags(), 16);
    // The flags have to be stored as an integer, not as text.
    EXPECT_EQ(app->GetValueByName(QStringLiteral("FLAGS")).VType(), varInteger);
    EXPECT_EQ(app->GetUrl(), QStringLiteral("https://example.test/x"));
    EXPECT_EQ(app->GetInfo(), QStringLiteral("info"));
    EXPECT_EQ(app->GetDescription(), QStringLiteral("desc"));
    EXPECT_EQ(app->GetCategory(), QStringLiteral("cat"));
    EXPECT_EQ(app->GetKind(), QStringLiteral("A"));
    app->SetIconName(QString());
    // Setting an empty text leaves the field unassigned instead of holding an empty string.
    EXPECT_TRUE(app->GetValueByName(QStringLiteral("ICON")).IsEmpty());
    EXPECT_TRUE(app->IsModified());
}

// The plain set uses the same data class as the apps, so the refusal depends on the object's type
// and not on its fields. It holds for a single record and for a whole set, while a set of apps
// copies its records to another.
TEST_F(AppsFixture, AssignTakesOnlyApps) {
    TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"))});
    TRef<TDataRecords> plain(new TDataRecords(session.get(), session->GetAppDataClass()));
    TDataRecord* other = static_cast<TDataRecord*>(plain->Add());
    EXPECT_EQ(Raised([&] { set->First()->Assign(other); }),
              QStringLiteral("TDataRecord cannot be assigned to TApplication"));
    EXPECT_EQ(Raised([&] { set->Assign(plain.get()); }),
              QStringLiteral("TDataRecords cannot be assigned to TApplications"));
    TRef<TApplications> copy = Loaded({});
    copy->Assign(set.get());
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->First()->GetName(), QStringLiteral("Sales"));
}

// A name is one or more identifiers joined by dots. Each part starts with a letter, "_" or "$",
// and digits may follow. "Sales." and "Sales..Orders" fail because of an empty part, "1st" because
// of its first character, and "a.class" because one part is a reserved word of the script
// language.
TEST_F(AppsFixture, ScriptNamesAreDottedIdentifiers) {
    for (const char* good : {"Sales", "Sales.Orders", "_a.$b.c1"})
        EXPECT_EQ(Raised([&] {
                      CheckApplicationScriptName(QLatin1String(good), QStringLiteral("TApplication"), "Run");
                  }),
                  QStringLiteral("<nothing raised>"))
            << good;
    for (const char* bad :
         {"", "Sales.", ".Sales", "Sales..Orders", "1st", "a-b", "a.class", "x\");y(\"", "a/b", "a b"})
        EXPECT_EQ(Raised([&] {
                      CheckApplicationScriptName(QLatin1String(bad), QStringLiteral("TApplication"), "Run");
                  }),
                  QStringLiteral("'%1' is not a valid script name").arg(QLatin1String(bad)))
            << bad;
}

// ---------------------------------------------------------------------------------------------
// Base apps, children and the parent

TEST_F(AppsFixture, BaseAppIsReadOnlyWhenNamedAndThenKept) {
    TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales")),
                                      AppRow(QStringLiteral("a2"), QStringLiteral("Shop"))});
    // An empty base name and "App" both mean no base app and must be answered without a read;
    // otherwise apps without a base would each cost a request.
    TApplication* sales = set->First();
    EXPECT_FALSE(sales->GetBaseApp()) << "an empty BASE";
    sales->SetBase(QStringLiteral("App"));
    EXPECT_FALSE(sales->GetBaseApp()) << "\"App\" means none";
    EXPECT_EQ(Reads(), 0) << "neither asks the server";

    server->RecordsAnswers.push_back(
        {ClientDataTests::Table(SAppColumns, {AppRow(QStringLiteral("b1"), QStringLiteral("Base"))})});
    // Naming another base has to drop the "none" found before, so that the next GetBaseApp() looks
    // the app up by its name.
    sales->SetBase(QStringLiteral("Base"));
    TRef<IApplication> base = sales->GetBaseApp();
    ASSERT_TRUE(base);
    EXPECT_EQ(base->GetName(), QStringLiteral("Base"));
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("NAME")))
        << server->LastCondition.toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("Base")))
        << server->LastCondition.toStdString();
    EXPECT_EQ(sales->GetBaseApp().get(), base.get());
    EXPECT_EQ(Reads(), 1) << "kept";

    TApplication* shop = set->Get(1);
    // Setting the object stores its name in BASE and keeps the object itself, so the next
    // GetBaseApp() returns this same app without a read. Passing null clears BASE to Null.
    sales->SetBaseApp(shop);
    EXPECT_EQ(sales->GetBase(), QStringLiteral("Shop"));
    EXPECT_EQ(sales->GetBaseApp().get(), static_cast<IApplication*>(shop));
    sales->SetBaseApp(nullptr);
    EXPECT_TRUE(sales->GetValueByName(QStringLiteral("BASE")).IsNull());
    EXPECT_EQ(Reads(), 1);
}

// The first Children() call reads the apps whose PARENT is this app's ID, and later calls return
// the same set. Its records take their parent from the set, so asking for it costs no read.
TEST_F(AppsFixture, ChildrenAreTheAppsOfTheParentIDReadOnceAndKnowTheirParent) {
    TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"))});
    TApplication* sales = set->First();
    server->RecordsAnswers.push_back(
        {ClientDataTests::Table(SAppColumns, {AppRow(QStringLiteral("c1"), QStringLiteral("Sales.Orders"),
                                                     QString(), QString(), QStringLiteral("a1"))})});
    TApplications* children = sales->Children();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("PARENT")))
        << server->LastCondition.toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("a1"))) << server->LastCondition.toStdString();
    ASSERT_EQ(children->Count(), 1);
    EXPECT_EQ(children->Parent(), sales);
    EXPECT_EQ(sales->Children(), children);
    EXPECT_EQ(children->First()->GetParentApp().get(), static_cast<IApplication*>(sales));
    EXPECT_EQ(Reads(), 1) << "the parent of a child set is not read again";

    TApplication* orphan = static_cast<TApplication*>(set->Add());
    EXPECT_FALSE(orphan->GetParentApp());
    // The ID goes into PARENT and the object is kept for GetParentApp(). Passing null clears the
    // field to Null, and the total stays at the one read for the children.
    orphan->SetParentApp(sales);
    EXPECT_EQ(orphan->GetValueByName(QStringLiteral("PARENT")).AsString(), QStringLiteral("a1"));
    EXPECT_EQ(orphan->GetParentApp().get(), static_cast<IApplication*>(sales));
    orphan->SetParentApp(nullptr);
    EXPECT_TRUE(orphan->GetValueByName(QStringLiteral("PARENT")).IsNull());
    EXPECT_EQ(Reads(), 1);
}

// ---------------------------------------------------------------------------------------------
// Labels translated on load

TEST_F(AppsFixture, LabelsOfRunnableKindsAreTranslatedOnLoadAndTheRecordsStayUnmodified) {
    // The language has to be set before Loaded(), because the labels are translated while the rows
    // are loaded.
    session->fLanguage = QStringLiteral("de");
    // TEXTID carries the original label and TEXT its translation, so the look-up goes by the text
    // and not by the app's ID.
    const auto translation = [](const char* AId, const char* AText) {
        return TVariantArray{NewGuid(),
                             QStringLiteral("de"),
                             QStringLiteral("SYS$APP"),
                             QString::fromUtf8(AId),
                             QString::fromUtf8(AText),
                             QStringLiteral("T")};
    };
    server->RecordsAnswers.push_back({ClientDataTests::Table(
        {"ID", "LANG", "TEXTOBJ", "TEXTID", "TEXT", "VALID"},
        {translation("Orders", "Bestellungen"), translation("Folder", "Ordner"), translation("Shop", "Laden"),
         translation("Module", "Modul"), translation("Dialog", "Dialogfeld")})});
    TRef<TApplications> set = Loaded(
        {AppRow(QStringLiteral("a1"), QStringLiteral("a1"), QStringLiteral("Orders"), QStringLiteral("A")),
         AppRow(QStringLiteral("a2"), QStringLiteral("a2"), QStringLiteral("Folder"), QStringLiteral("C")),
         AppRow(QStringLiteral("a3"), QStringLiteral("a3"), QStringLiteral("Shop"), QStringLiteral("W")),
         AppRow(QStringLiteral("a4"), QStringLiteral("a4"), QStringLiteral("Module"), QStringLiteral("M")),
         AppRow(QStringLiteral("a5"), QStringLiteral("a5"), QStringLiteral("Dialog"), QStringLiteral("D")),
         AppRow(QStringLiteral("a6"), QStringLiteral("a6"), QStringLiteral("Untranslated"),
                QStringLiteral("A"))});
    // Kinds A, C and W take the translation. "Module" and "Dialog" keep their labels although a
    // translation was delivered, as their kinds M and D are left out, and the last label has no
    // row to match.
    const char* expected[] = {"Bestellungen", "Ordner", "Laden", "Module", "Dialog", "Untranslated"};
    ASSERT_EQ(set->Count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(set->Get(i)->GetLabel(), QLatin1String(expected[i])) << i;
        // The translated label must not count as a change. Otherwise a later save would write the
        // text of the user's language over the original label on the server.
        EXPECT_EQ(set->Get(i)->Status(), usUnmodified) << i;
        EXPECT_FALSE(set->Get(i)->GetValueIsChangedByName(QStringLiteral("LABEL"))) << i;
    }
}

TEST_F(AppsFixture, WithoutALanguageLabelsStayAsLoaded) {
    TRef<TApplications> set = Loaded(
        {AppRow(QStringLiteral("a1"), QStringLiteral("a1"), QStringLiteral("Orders"), QStringLiteral("A"))});
    EXPECT_EQ(set->First()->GetLabel(), QStringLiteral("Orders"));
    // Without a language there is nothing to look up, so the texts are not even requested.
    EXPECT_EQ(Reads(), 0);
}

// ---------------------------------------------------------------------------------------------
// Cache folders and renames

TEST_F(AppsFixture, TheCacheFolderIsOneCheckedPartPerDottedPart) {
    TRef<TApplications> set = Loaded({});
    auto* app = static_cast<TApplication*>(set->Add());
    const QString modules = home.path() + QStringLiteral("/System/node_modules/");
    struct Case {
        const char* kind;
        const char* name;
        QString folder;
    };
    // For kind M the name is itself a path below node_modules: slashes separate folders and dots
    // do not, so "lodash.merge" is one folder. For the other kinds dots separate folders, and a
    // slash, backslash or colon inside a part becomes "_": "a/b.c\d" has the parts "a/b" and "c\d"
    // and gives "a_b/c_d/".
    const Case cases[] = {
        {"A", "Sales", apps + QStringLiteral("Sales/")},
        {"A", "Sales.Orders", apps + QStringLiteral("Sales/Orders/")},
        {"", "Sales.Orders", apps + QStringLiteral("Sales/Orders/")},
        {"C", "a/b.c\\d", apps + QStringLiteral("a_b/c_d/")},
        {"A", "a:b", apps + QStringLiteral("a_b/")},
        {"M", "@scope/pkg", modules + QStringLiteral("@scope/pkg/")},
        {"M", "lodash.merge", modules + QStringLiteral("lodash.merge/")},
        // Names that would lead out of the root, or name no folder, get none.
        {"A", "", QString()},
        {"A", "..", QString()},
        {"A", "Sales..Orders", QString()},
        {"A", "Sales.", QString()},
        {"A", ". .x", QString()},
        {"M", "../../etc", QString()},
        {"M", "", QString()},
    };
    // The same app takes each kind and name in turn. None of these folders exists on disk, so the
    // renames move nothing and only the computed path is compared.
    for (const Case& c : cases) {
        app->SetKind(QLatin1String(c.kind));
        app->SetName(QString::fromUtf8(c.name));
        EXPECT_EQ(app->CacheDir(), c.folder) << c.kind << " " << c.name;
        EXPECT_EQ(app->FilesCacheDir(), c.folder);
    }
}

// Setting the name moves the folder at once, without a save. A folder already at the target is
// removed as a whole and not merged, so "stale.txt" must be gone. Missing parent folders such as
// "Shop/Deep" are created on the way.
TEST_F(AppsFixture, ARenameMovesTheFolderUnderTheRootAndReplacesWhatWasThere) {
    TRef<TApplications> set = Loaded(
        {AppRow(QStringLiteral("a1"), QStringLiteral("Sales.Orders"), QString(), QStringLiteral("A"))});
    TApplication* app = set->First();
    Touch(apps + QStringLiteral("Sales/Orders/index.mjs"));
    Touch(apps + QStringLiteral("Shop/Deep/Invoices/stale.txt"));
    Touch(apps + QStringLiteral("keep.txt"));

    app->SetName(QStringLiteral("Shop.Deep.Invoices"));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Shop/Deep/Invoices/index.mjs")));
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("Shop/Deep/Invoices/stale.txt")))
        << "the old folder there went";
    EXPECT_FALSE(QFileInfo::exists(apps + QStringLiteral("Sales/Orders")));
    EXPECT_EQ(app->GetName(), QStringLiteral("Shop.Deep.Invoices"));

    app->SetName(QStringLiteral("Top"));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Top/index.mjs"))) << "moved up to a name of one part";

    // A name that names no folder leaves the folder where it is; the name still changes.
    app->SetName(QStringLiteral(".."));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Top/index.mjs")));
    EXPECT_EQ(app->GetName(), QStringLiteral(".."));
    // Were ".." taken as a path, it would mean the folder above the apps root. These files show
    // that neither the root's own content nor its neighbour was touched.
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("keep.txt")));
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/System")).isDir());
}

// Where the disk ignores letter case, "Sales/orders" and "Sales/Orders" are one folder, and
// clearing the target before the move would delete the app's own files. Where case counts, they
// are two folders and the move is refused because the target exists. Both files survive either
// way, and the record still takes the new name.
TEST_F(AppsFixture, ACaseOnlyRenameDeletesNothing) {
    TRef<TApplications> set = Loaded(
        {AppRow(QStringLiteral("a1"), QStringLiteral("Sales.orders"), QString(), QStringLiteral("A"))});
    Touch(apps + QStringLiteral("Sales/orders/index.mjs"));
    Touch(apps + QStringLiteral("Sales/Orders/other.mjs"));
    set->First()->SetName(QStringLiteral("Sales.Orders"));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Sales/Orders/other.mjs")));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Sales/orders/index.mjs")))
        << "the refused move leaves it";
    EXPECT_EQ(set->First()->GetName(), QStringLiteral("Sales.Orders"));
}

// Setting the name it already has does not mark the record as modified. When the app has no folder
// on disk, a rename changes only the NAME field and creates no empty folder under the new name.
TEST_F(AppsFixture, TheSameNameOrNoFolderOnlyTouchesTheRecord) {
    TRef<TApplications> set =
        Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"), QString(), QStringLiteral("A"))});
    TApplication* app = set->First();
    Touch(apps + QStringLiteral("Sales/index.mjs"));
    app->SetName(QStringLiteral("Sales"));
    EXPECT_EQ(app->Status(), usUnmodified);
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Sales/index.mjs")));

    QDir(apps + QStringLiteral("Sales")).removeRecursively();
    app->SetName(QStringLiteral("Shop"));
    EXPECT_EQ(app->GetName(), QStringLiteral("Shop"));
    EXPECT_FALSE(QFileInfo::exists(apps + QStringLiteral("Shop")));
    EXPECT_TRUE(app->GetValueIsChangedByName(QStringLiteral("NAME")));
}

// "Sales.Orders" loses its own folder while "Sales", the folder above it, keeps its file. The
// names ".." and "Sales/.." resolve to no folder, so for those two apps only the record is
// deleted: the server gets three deletes, but a single folder goes.
TEST_F(AppsFixture, ADeleteTakesTheAppsOwnFolderAndNothingAboveIt) {
    TRef<TApplications> set =
        Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales.Orders"), QString(), QStringLiteral("A")),
                AppRow(QStringLiteral("a2"), QStringLiteral(".."), QString(), QStringLiteral("A")),
                AppRow(QStringLiteral("a3"), QStringLiteral("Sales/.."), QString(), QStringLiteral("M"))});
    Touch(apps + QStringLiteral("Sales/Orders/index.mjs"));
    Touch(apps + QStringLiteral("Sales/index.mjs"));
    Touch(home.path() + QStringLiteral("/System/node_modules/x/index.js"));
    for (const char* id : {"a1", "a2", "a3"}) {
        // The reference keeps the record alive while its own Delete runs.
        TRef<TApplication> app(set->GetByID(QLatin1String(id)));
        app->Delete();
    }
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DocumentDelete")).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(apps + QStringLiteral("Sales/Orders")));
    EXPECT_TRUE(QFile::exists(apps + QStringLiteral("Sales/index.mjs")));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/System/node_modules/x/index.js")));
}

// The main file is found by a fixed order of names, index.mjs before index.js before package.json,
// and not by the order of the rows: in the third case package.json comes first and index.js still
// wins. index.html is never the main file; it is reported only by MainHtml().
TEST_F(AppsFixture, TheMainFileIsTheFirstOfTheModuleNamesAndTheHtmlPageIsApart) {
    struct TCase {
        QStringList Names;
        const char* Main;
        bool Html;
    };
    const TCase cases[] = {{{}, nullptr, false},
                           {{"index.html", "package.json"}, "package.json", true},
                           {{"package.json", "index.js"}, "index.js", false},
                           {{"index.html", "package.json", "index.js", "index.mjs"}, "index.mjs", true}};
    for (const TCase& c : cases) {
        TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"))});
        TApplication* app = set->First();
        QList<TVariantArray> rows;
        for (const QString& name : c.Names)
            rows << TVariantArray{NewGuid(), QStringLiteral("v1"), name, int32_t(1), int32_t(0)};
        // Each case queues one answer just before its Open(), which fetches the file list from the
        // server.
        server->FilesAnswers.push_back(TRef<IData>(ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG"}, rows).get()));
        app->Files()->Open();
        TDocumentFile* main = app->Main();
        // Without a main file both sides are empty strings, because a null Main makes an empty
        // QLatin1String.
        EXPECT_EQ(main ? main->GetName() : QString(), QLatin1String(c.Main)) << c.Names.join(u',').toStdString();
        EXPECT_EQ(app->MainHtml() != nullptr, c.Html) << c.Names.join(u',').toStdString();
        EXPECT_EQ(app->Files()->CacheDir(), apps + QStringLiteral("Sales/"));
    }
}

// ---------------------------------------------------------------------------------------------
// Icons

TEST_F(AppsFixture, TheIconIsTheNamedOneElseTheKindsElseApplication) {
    server->RecordsAnswers.push_back({ClientDataTests::Table(
        {"ID", "NAME", "EXT"},
        {TVariantArray{QStringLiteral("i1"), QStringLiteral("application"), QStringLiteral("png")},
         TVariantArray{QStringLiteral("i2"), QStringLiteral("folder"), QStringLiteral("png")},
         TVariantArray{QStringLiteral("i3"), QStringLiteral("Star"), QStringLiteral("png")}})});
    TRef<TApplications> set =
        Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"), QString(), QStringLiteral("C"))});
    TApplication* app = set->First();
    EXPECT_EQ(app->GetIcon()->Name(), QStringLiteral("folder")) << "no ICON: the kind's";
    // "star" finds the icon named "Star", so icon names are matched without regard to letter case.
    app->SetIconName(QStringLiteral("star"));
    EXPECT_EQ(app->GetIcon()->Name(), QStringLiteral("Star")) << "ICON names an icon whatever the kind";
    app->SetIconName(QString());
    app->SetKind(QString());
    EXPECT_EQ(app->GetIcon()->Name(), QStringLiteral("application")) << "no ICON and no kind";
    // Two steps fail here: no icon is called "missing", and "web", the icon of kind W, is not
    // among the three delivered. The look-up then ends at "application".
    app->SetIconName(QStringLiteral("missing"));
    app->SetKind(QStringLiteral("W"));
    EXPECT_EQ(app->GetIcon()->Name(), QStringLiteral("application")) << "the kind's icon is missing too";
    app->SetIconName(QString());
    app->SetKind(QStringLiteral("Z"));
    // An empty kind falls back to the application icon, but an unknown one raises, so that a new
    // kind cannot be added without choosing its icon.
    EXPECT_EQ(Raised([&] { app->GetIcon(); }),
              QStringLiteral("Application.GetIcon: Add icon for new application type"));

    TRef<IIcon> star = TRef<IIcon>(session->GetIcons()->GetByName(QStringLiteral("Star")));
    // Setting an icon stores its name in ICON. The kind is still the unknown "Z", and GetIcon()
    // succeeds because a named icon is found before the kind is looked at.
    app->SetIcon(star.get());
    EXPECT_EQ(app->GetIconName(), QStringLiteral("Star"));
    EXPECT_EQ(app->GetIcon().get(), star.get());
    app->SetIcon(nullptr);
    EXPECT_TRUE(app->GetValueByName(QStringLiteral("ICON")).IsEmpty());
    EXPECT_EQ(Reads(), 1) << "the icons are read once";

    // An empty result means that the kind has no icon. The lower-case "a" is such a case: kinds,
    // unlike icon names, are matched in their exact case.
    const char* kinds[][2] = {{"A", "application"},
                              {"C", "folder"},
                              {"W", "web"},
                              {"M", "module"},
                              {"U", "control"},
                              {"T", "control-template"},
                              {"D", "dialog"},
                              {"P", "application-template"},
                              {"F", "template"},
                              {"Z", ""},
                              {"a", ""}};
    for (const auto& [kind, icon] : kinds)
        EXPECT_EQ(ApplicationKinds::IconName(QLatin1String(kind)), QLatin1String(icon)) << kind;
}

// ---------------------------------------------------------------------------------------------
// The application cache

TEST_F(AppsFixture, CacheEntriesAreOnePerNameInItsCase) {
    TApplicationCache* cache = session->GetApplicationCache();
    // Asking for a name creates its entry, so "Sales" and "sales" make two. The pointer to the
    // first stays valid while others are added, and the instance list is a part of the entry
    // itself.
    TApplicationCacheEntry* sales = session->ApplicationCache(QStringLiteral("Sales"));
    EXPECT_EQ(session->ApplicationCache(QStringLiteral("Sales")), sales);
    EXPECT_NE(session->ApplicationCache(QStringLiteral("sales")), sales);
    EXPECT_EQ(session->ApplicationInstances(QStringLiteral("Sales")), &sales->Instances);
    EXPECT_FALSE(sales->Application);
    EXPECT_EQ(cache->Count(), 2);
    EXPECT_EQ(Raised([&] { cache->Get(QString()); }),
              QStringLiteral("Cannot query ApplicationCache with empty app name!"));

    TRef<TApplications> set = Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"))});
    sales->Application = set->First();
    // The clear frees the entries, so the old pointer must not be used after it; the entry is
    // asked for again and starts without an app or instances.
    session->Clear();
    EXPECT_EQ(cache->Count(), 0) << "the session's clear empties it";
    TApplicationCacheEntry* fresh = session->ApplicationCache(QStringLiteral("Sales"));
    EXPECT_FALSE(fresh->Application);
    EXPECT_EQ(fresh->Instances.Count(), 0);
}

// Find compares the path with the cache folder of each entry's app, and the entry's own name plays
// no part, which is why the entries have names that do not match their apps. An entry without an
// app is passed over.
TEST_F(AppsFixture, FindTakesTheLongestFolderThatStartsThePath) {
    TRef<TApplications> set =
        Loaded({AppRow(QStringLiteral("a1"), QStringLiteral("Sales"), QString(), QStringLiteral("A")),
                AppRow(QStringLiteral("a2"), QStringLiteral("Sales.Orders"), QString(), QStringLiteral("A")),
                AppRow(QStringLiteral("a3"), QStringLiteral("Shop"), QString(), QStringLiteral("A"))});
    TApplicationCache* cache = session->GetApplicationCache();
    // The longer folder first, so that order is not what decides.
    cache->Get(QStringLiteral("A.Orders"))->Application = set->Get(1);
    cache->Get(QStringLiteral("B.Sales"))->Application = set->Get(0);
    cache->Get(QStringLiteral("C.Empty"));
    struct Case {
        QString path;
        TApplicationCacheEntry* entry;
    };
    // "sales/orders" matches because case is ignored. "Sales/OrdersX" does not lie in
    // "Sales/Orders/", whose closing slash counts, and falls to the shorter "Sales/". The path
    // "Sales" without a slash lies in no folder, and "Shop" was loaded but never put in the cache.
    const Case cases[] = {
        {apps + QStringLiteral("Sales/Orders/lib/x.mjs"), cache->Get(QStringLiteral("A.Orders"))},
        {apps + QStringLiteral("sales/orders/x.mjs"), cache->Get(QStringLiteral("A.Orders"))},
        {apps + QStringLiteral("Sales/index.mjs"), cache->Get(QStringLiteral("B.Sales"))},
        {apps + QStringLiteral("Sales/OrdersX/a.mjs"), cache->Get(QStringLiteral("B.Sales"))},
        {apps + QStringLiteral("Shop/index.mjs"), nullptr},
        {apps + QStringLiteral("Sales"), nullptr},
        {QStringLiteral("/elsewhere/Sales/Orders/x.mjs"), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache->Find(c.path), c.entry) << c.path.toStdString();
}

// Each listing makes the instance's script object strong, and each removal makes it weak again.
// "early" is listed under two names and so is made strong twice and weak twice, which keeps the
// calls in balance.
TEST_F(AppsFixture, InstancesAreHeldStrongWhileListedAndListedOnceInTheOrderTheyWereMade) {
    TTestScriptBinding binding;
    TRef<TTestInstance> late(new TTestInstance(session.get(), 3.0));
    TRef<TTestInstance> early(new TTestInstance(session.get(), 1.0));
    TRef<TTestInstance> middle(new TTestInstance(session.get(), 2.0));
    binding.Names = {{late.get(), QStringLiteral("late")},
                     {early.get(), QStringLiteral("early")},
                     {middle.get(), QStringLiteral("middle")}};
    session->ApplicationInstances(QStringLiteral("Sales"))->Add(late.get());
    session->ApplicationInstances(QStringLiteral("Sales"))->Add(early.get());
    session->ApplicationInstances(QStringLiteral("Shop"))->Add(middle.get());
    session->ApplicationInstances(QStringLiteral("Shop"))->Add(early.get());
    // The combined list is ordered by creation time, 1.0, 2.0, 3.0, and neither by name nor by the
    // order of adding.
    std::vector<TRef<IApplication>> all = session->ApplicationInstances();
    ASSERT_EQ(all.size(), 3u) << "an instance under two names is listed once";
    EXPECT_EQ(all[0].get(), static_cast<IApplication*>(early.get()));
    EXPECT_EQ(all[1].get(), static_cast<IApplication*>(middle.get()));
    EXPECT_EQ(all[2].get(), static_cast<IApplication*>(late.get()));
    EXPECT_EQ(binding.Calls,
              (QStringList{"MakeStrong late", "MakeStrong early", "MakeStrong middle", "MakeStrong early"}));

    binding.Calls.clear();
    TApplicationInstances* sales = session->ApplicationInstances(QStringLiteral("Sales"));
    EXPECT_TRUE(sales->Remove(late.get()));
    // The second removal finds nothing, returns false and must not make the object weak again; the
    // calls checked below hold "MakeWeak late" only once.
    EXPECT_FALSE(sales->Remove(late.get()));
    EXPECT_TRUE(sales->Contains(early.get()));
    // The clear frees the entry that "sales" points into, so that pointer must not be used any
    // more. In the list of "Shop" the instance added last is let go first, "early" before
    // "middle".
    session->GetApplicationCache()->Clear();
    EXPECT_EQ(binding.Calls,
              (QStringList{"MakeWeak late", "MakeWeak early", "MakeWeak early", "MakeWeak middle"}))
        << "a removed instance and each one the clear frees";
    EXPECT_TRUE(session->ApplicationInstances().empty());
    // The local list holds references too and has to go before the count. The one that then
    // remains is the test's own.
    all.clear();
    EXPECT_EQ(late->RefCount(), 1) << "the lists let their references go";
}

// ---------------------------------------------------------------------------------------------
// Rights

// A recording server that answers the rights of an object from its table, empty for any other.
class TRightsServer : public TRecordingSession {
public:
    QHash<QString, QString> Rights;
    // Notes the call before answering, so that tests can count the questions. An object without an
    // entry in the table gets an empty string, which means no rights.
    QString RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) override {
        Calls << QStringLiteral("RightsOnObjectRead %1 %2")
                     .arg(ADataClass ? ADataClass->GetName() : QString(), AObjectID);
        return Rights.value(AObjectID);
    }
};

// The app class keeps no lists on its records: what its class list does not grant, an app's own
// list may, and only the server knows it; an administrator asks nobody.
TEST(AppRights, WhatTheClassListDoesNotGrantIsTheServersAnswerForThatApp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const TRef<TRightsServer> server(new TRightsServer());
    server->Rights.insert(QStringLiteral("A1"), QStringLiteral("x"));
    const std::unique_ptr<TSession> session = AppsSession(server.get(), home.path());
    // The last argument makes the grantee an administrator or not. "bob" is none, so his rights
    // have to be looked up.
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("bob"), {}, false));
    TRef<TApplications> set(new TApplications(session.get()));
    set->Load(
        ClientDataTests::Table(SAppColumns, {AppRow(QStringLiteral("A1"), QStringLiteral("Tools.Granted")),
                                             AppRow(QStringLiteral("B1"), QStringLiteral("Tools.Other"))})
            .get());
    TApplication* granted = set->Get(0);
    TApplication* other = set->Get(1);
    EXPECT_TRUE(granted->CheckRightSilent(QStringLiteral("x"), false));
    EXPECT_FALSE(granted->CheckRightSilent(QStringLiteral("w"), false)) << "the answer's rights alone";
    EXPECT_FALSE(other->CheckRightSilent(QStringLiteral("x"), false));
    try {
        // CheckRight raises where CheckRightSilent returns false, and its message gives the right
        // "x" by its name, 'Execute'. An exception of another type would not be caught here and
        // fails the test.
        other->CheckRight(QStringLiteral("x"), false);
        ADD_FAILURE() << "no error";
    } catch (const EAccessDenied& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("You do not have 'Execute' right granted on ")))
            << e.Message().toStdString();
    }
    // Four checks lead to four questions in the same order, two for each app, so the server's
    // answer is not kept between checks.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RightsOnObjectRead")),
              (QStringList{QStringLiteral("RightsOnObjectRead SYS$APP A1"),
                           QStringLiteral("RightsOnObjectRead SYS$APP A1"),
                           QStringLiteral("RightsOnObjectRead SYS$APP B1"),
                           QStringLiteral("RightsOnObjectRead SYS$APP B1")}));

    server->Calls.clear();
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
    // The administrator gets the right on "B1", for which the table has no entry, so the answer
    // cannot have come from the server.
    EXPECT_TRUE(other->CheckRightSilent(QStringLiteral("x"), false));
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("RightsOnObjectRead")).isEmpty());
}

} // namespace
