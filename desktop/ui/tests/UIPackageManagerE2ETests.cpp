// The package window on the road to the real server program: a package folder written from the
// system's CONTACT and COUNTRY classes and an app of three files, changed on disk per case, read
// back in install and create mode by the window with the read on the global thread pool; the
// clerk's rights; two loads in a row; the schema check of a class whose table lacks a column.
#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "server/tests/e2e/E2ESetUp.h"
#include "runner/tests/AppsE2ESupport.h"

#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.InputQuery.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.ProgressBar.h"
#include "desktop/ui/packages/UI.PackageManager.h"

#include "Client/model/Client.DataClass.Dependencies.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/tests/ClientTestStorages.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Common/Common.Query.Schema.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTest>
#include <QTreeView>

using namespace UITests;

namespace {

// A missing file and an empty one both come back as an empty array. A comparison against expected
// text still fails for either, and Edit turns the missing case into a failed assertion that prints
// the path.
QByteArray Read(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folders above the file first, so a test can write into a class or app folder that
// does not exist yet. Old content is truncated, and the file is closed when the function returns,
// so a read that follows sees the whole text. The assertion ends only this helper; the calling
// test goes on with its next statement.
void Write(const QString& APath, const QByteArray& AContent) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AContent);
}

// Replaces a text in a file of the package folder; the text must be there.
void Edit(const QString& APath, const QByteArray& AFrom, const QByteArray& ATo) {
    QByteArray content = Read(APath);
    // Without this check a changed file format would leave the file as it was, and the test would
    // then fail far from the cause or pass without having changed anything. An empty search text
    // would be found in any content, so callers make sure theirs is not empty.
    ASSERT_TRUE(content.contains(AFrom)) << APath.toStdString() << ":\n" << content.toStdString();
    // The replacement covers every occurrence, not just the first, so the search text has to be
    // narrow enough. For that reason the label is searched with its tags,
    // "<label>Contacts</label>", and not as the bare word.
    Write(APath, content.replace(AFrom, ATo));
}

// The entries below an entry as "name kind" lines, indented by level.
QString Shape(const TPackageChangeInfo* AEntry, int ALevel = 0) {
    // An unchanged entry has an empty kind and prints as its bare name, with no trailing blank.
    // Two blanks go before each level: a file in a folder of an app is at level 2 and prints as "
    // util.mjs", while a new folder at level 1 prints as "  tools new".
    QString text = QString(qsizetype(ALevel) * 2, u' ') + AEntry->Name + (AEntry->Kind.isEmpty() ? QString() : u' ' + AEntry->Kind) + u'\n';
    for (const auto& child : AEntry->Children)
        text += Shape(child.get(), ALevel + 1);
    return text;
}

// The package's own entry stands in this list beside its classes and apps, so "contacts",
// "CONTACT" and "Pkg.Orders" all start at column 0. The tree model arranges them differently:
// there the package is the one top row and the others are its children.
QString Shape(TPackageManager& AManager) {
    QString text;
    for (const auto& entry : AManager.Changes())
        text += Shape(entry.get());
    return text;
}

// Each test gets a client logged in to the server of the base class and a package folder path
// under a temporary home. The usual course is to write the package through the client, change
// files on disk or records in the system, and then read the folder with a window. Helpers that
// assert return only from themselves, so a test that depends on one checks HasFatalFailure or
// asserts again on what it needs.
class PackageManagerE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        // The kind of set-up is chosen before the base SetUp runs, since that call brings up the
        // server the tests then use. The tests rely on the classes CONTACT, COUNTRY and SECRET
        // being there.
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this line
        // the next one would dereference a server that may never have been created.
        if (HasFatalFailure()) return;
        Client = LoggedInClient(*Server);
        ASSERT_TRUE(Client->Session());
        Icons = std::make_unique<TIconsImageList>();
        Icons->InitForClient(Client.get());
        // Only the path is set here; the folder itself comes into being when a package is saved
        // into it or a copy is made. One test relies on it not existing yet.
        Folder = Home.filePath(QStringLiteral("package"));
    }
    // Goes backwards through SetUp: the icons were initialised with a pointer to the client, so
    // they go before it, and the client goes before the base class takes down its part.
    void TearDown() override {
        Icons.reset();
        Client.reset();
        TServerTest::TearDown();
    }
    // The package "contacts" of CONTACT, COUNTRY and the app "Pkg.Orders" written by the system.
    void WritePackage(const std::vector<const char*>& AClasses = {"CONTACT", "COUNTRY"}) {
        // The app: two files and a folder with one more.
        Apps = TRef<TApplications>(new TApplications(Client->Session()));
        // The set in Apps keeps the record, and App is a plain pointer into it. App therefore
        // stays usable only as long as Apps holds this set, and a second call of this helper
        // replaces both.
        App = static_cast<TApplication*>(Apps->Add());
        App->SetName(QStringLiteral("Pkg.Orders"));
        App->SetLabel(QStringLiteral("Orders"));
        App->SetKind(QStringLiteral("A"));
        // The source files lie beside the package folder and not in it, so what a test finds in
        // the package was put there by the package's own Save.
        const QString sources = Home.filePath(QStringLiteral("sources"));
        Write(sources + QStringLiteral("/index.mjs"), "export default class Orders {}\n");
        Write(sources + QStringLiteral("/readme.txt"), "read me\n");
        Write(sources + QStringLiteral("/util.mjs"), "export const twice = (x) => 2 * x;\n");
        App->Files()->Add(QStringLiteral("index.mjs"), sources + QStringLiteral("/index.mjs"));
        App->Files()->Add(QStringLiteral("readme.txt"), sources + QStringLiteral("/readme.txt"));
        // The folder entry has no file of its own, hence the empty path, and the file below it is
        // added to the folder's own list. That nesting is what later shows as "lib" with
        // "util.mjs" indented beneath it.
        TDocumentFile* lib = App->Files()->InternalAdd(QStringLiteral("lib"), QString(), true);
        lib->Files()->Add(QStringLiteral("util.mjs"), sources + QStringLiteral("/util.mjs"));
        // The app is stored in the system before the package is written from it. Install mode can
        // then find the counterpart of the app and of its files, and an untouched package reads
        // without any kind.
        App->Save();
        TRef<IPackage> package = Client->NewPackage();
        package->SetMode(PackageModes::Create);
        package->SetName(QStringLiteral("contacts"));
        // The classes are added in the order given, which is also their order in the package's
        // class list and in the expected shapes. A test that later edits classes.json searches for
        // exactly this order, for example "[CONTACT,COUNTRY]".
        for (const char* name : AClasses) {
            TDataClass* cls = Client->Session()->GetDataClasses()->ClassByName(QString::fromLatin1(name));
            ASSERT_NE(cls, nullptr) << name;
            // A package names a category: a class read from one without gets "System".
            cls->SetCategory(QStringLiteral("Tests"));
            // The category is stored in the system too and not only set for the package, so both
            // sides carry the same one and an unchanged package shows no difference.
            cls->Save();
            package->AddClass()->SetDataClass(cls);
        }
        package->AddApp()->SetApp(App);
        package->Save(Folder);
    }
    // The package's CONTACT relabelled "Clients", with a new field PHONE.
    void RelabelContactAndAddPhone() {
        const QString contact = Folder + QStringLiteral("/classes/CONTACT/class.xml");
        Edit(contact, "<label>Contacts</label>", "<label>Clients</label>");
        // The field goes in right before the closing tag and so becomes the last one. A test reads
        // it back as the last of five entries in Fields, so anything added after it would break
        // that lookup.
        Edit(contact, "</fields>",
             "<field9><source>CONTACT</source><name>PHONE</name><type>VarString</type><size>20</size></field9></fields>");
    }
    // The navigation tree built anew from the system's apps; the set returned keeps them.
    TRef<TApplications> RebuildNavigation(TUINavigation* ANavigation) {
        // The navigation tree works on the records of this set, so the caller has to hold the
        // returned reference for as long as it uses the tree. One test compares the set of a
        // node's app with it to show that newly installed apps join the same set.
        TRef<TApplications> all(new TApplications(Client->Session()));
        all->Open();
        ANavigation->Source(all.get());
        return all;
    }
    // The package of that name with those apps, saved into the package folder.
    void WriteAppsPackage(const QString& AName, const std::vector<TApplication*>& AApps) {
        // Writes to the same folder as WritePackage, so a test uses one or the other. The apps
        // keep the order given, and callers pass a parent before its child, which is the order in
        // which the window lists them.
        TRef<IPackage> package = Client->NewPackage();
        package->SetMode(PackageModes::Create);
        package->SetName(AName);
        for (TApplication* app : AApps)
            package->AddApp()->SetApp(app);
        package->Save(Folder);
    }
    // The window with the folder read in that mode, once its read has completed.
    void Load(TPackageManager& AManager, int32_t AMode) {
        // Client, icons and mode are set before the package, because SetPackage starts the read
        // and the read has to know them. The mode is handed over twice, to the window and to the
        // package's own Load, and both have to be the same.
        AManager.SetClient(Client.get());
        AManager.SetIcons(Icons.get());
        AManager.SetMode(AMode);
        TRef<IPackage> package = Client->NewPackage();
        package->Load(Folder, AMode);
        AManager.SetPackage(package.get());
        // The bar is asked right after SetPackage, before the event loop has run again, so the
        // read cannot have been completed yet. isVisibleTo asks whether the bar would show if the
        // window did, so this holds for tests that never call show().
        EXPECT_TRUE(AManager.ProgressBar()->isVisibleTo(&AManager));
        // Waiting has to run the event loop, since the completion of a read on the pool reaches
        // the window through it; a plain sleep would never see Reading() turn false. A timeout
        // ends only this helper, and the test then fails on the entries it does not find.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AManager.Reading(); }, 60000)) << "the read did not complete";
    }
    // The window on the folder through its own folder read, in that mode, once the read is done.
    void LoadFolder(TPackageManager& AManager, const QString& AFolder, int32_t AMode) {
        // Differs from Load in that the window makes the package itself from the folder path. It
        // therefore also serves a folder that holds no package yet, and it makes no claim about
        // the progress bar.
        AManager.SetClient(Client.get());
        AManager.SetIcons(Icons.get());
        AManager.SetMode(AMode);
        AManager.LoadFolder(AFolder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AManager.Reading(); }, 60000)) << "the read did not complete";
    }
    // The system's CONTACT table loses its column BORN in CONTACT's first working storage, which
    // comes back.
    TRef<IStorage> DropContactsBorn() {
        // Only the table is changed: the class definition goes on listing BORN. This gap between
        // definition and table is what the schema check has to find, and it also shows whether an
        // installation attached the class anew, since attaching would bring the column back.
        TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        TRef<IStorage> storage = contact->GetWorkingStorages()->Get(0);
        const TRef<ITransaction> transaction = Client->AcquireTransaction();
        const TRef<ISchema> schema = transaction->Schema(storage.get(), contact);
        schema->Drop({QStringLiteral("BORN")}, {});
        // Drop only states what is to go; the change is carried out by Write. The transaction is a
        // local held across both calls.
        schema->Write();
        return storage;
    }
    // A new package app record of that name, kept by Apps.
    TApplication* NewRecord(const QString& AName) {
        // Works with or without an earlier WritePackage. When a test needs both, WritePackage has
        // to come first, because it puts a fresh set into Apps and the records of the earlier set
        // would lose the reference that keeps them.
        if (!Apps) Apps = TRef<TApplications>(new TApplications(Client->Session()));
        auto* record = static_cast<TApplication*>(Apps->Add());
        record->SetName(AName);
        record->SetKind(QStringLiteral("A"));
        // The record is returned unsaved, so IsNew() is still true. Tests use this to tell whether
        // a later save by the window has reached the server.
        return record;
    }
    // The window bound to the record in that mode, once its read has completed.
    void Bind(TPackageManager& AManager, TYRClient* AClient, TApplication* ARecord, int32_t AMode) {
        // The client is a parameter because one test binds a record of a second system with that
        // system's client. Mode and client come first, since SetRecord starts the read.
        AManager.SetClient(AClient);
        AManager.SetMode(AMode);
        // The casts lead from the record through IApplication to the base interface, so the
        // variant holds the pointer of one definite base. The window hands the same record back:
        // one test compares TRecord::FromVariant of its Source() with the original.
        AManager.SetRecord(TVariant(static_cast<IBaseInterface*>(static_cast<IApplication*>(ARecord))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AManager.Reading(); }, 60000)) << "the read did not complete";
    }
    // Looks only at the top level, where the package, its classes and its apps stand; parts and
    // files are reached with Child. The name has to match in case as well. The pointer belongs to
    // the window's list, so after an action that reads anew the tests look the entry up again and
    // do not reuse the old pointer.
    TPackageChangeInfo* Entry(TPackageManager& AManager, const QString& AName) {
        for (const auto& entry : AManager.Changes())
            if (entry->Name == AName) return entry.get();
        return nullptr;
    }
    // The class depends on the other class as a lookup of its ID: the server's row when it has
    // one, else such a row in the class's list in memory (not saved).
    static void DependOn(TDataClass* AClass, const QString& AOther) {
        const TRef<IDataClassDependencies> list = AClass->GetIDependOnClasses();
        ASSERT_TRUE(list);
        // A row the server already supplied is enough. Adding a second one for the same class
        // would make the dependency appear twice, so the name is compared without regard to case
        // before anything is added.
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->Get(i)->GetRefDataClass().compare(AOther, Qt::CaseInsensitive) == 0) return;
        // The interface list offers no way used here to add a row, so the concrete set behind it
        // is taken. The row goes into that set without a save, which means only code using this
        // same class object sees the dependency.
        auto* rows = dynamic_cast<TDataClassDependencys*>(list->_obj());
        ASSERT_NE(rows, nullptr);
        auto* row = dynamic_cast<TDataClassDependency*>(rows->Add());
        ASSERT_NE(row, nullptr);
        row->SetRefDataClass(AOther);
        row->SetRefField(QStringLiteral("ID"));
        row->SetSrcField(AOther);
        // Guards the value of the tests that use this helper: code that took the row's name for
        // the name of the class would happen to work if the two were equal.
        ASSERT_NE(row->GetName(), AOther) << "a row's name is not its class's";
    }
    // Accepts null so that lookups can be nested, as in Child(Child(orders, "tools"), "util.mjs"):
    // if an outer one finds nothing, the result is null and the caller's assertion reports it.
    // Only direct children are searched.
    static TPackageChangeInfo* Child(TPackageChangeInfo* AEntry, const QString& AName) {
        if (!AEntry) return nullptr;
        for (const auto& child : AEntry->Children)
            if (child->Name == AName) return child.get();
        return nullptr;
    }

    // Declared before the other members and therefore destroyed after them, so the files stay on
    // disk until the records and clients of this class are gone.
    QTemporaryDir Home;
    QString Folder;
    std::unique_ptr<TYRClient> Client;
    std::unique_ptr<TIconsImageList> Icons;
    TRef<TApplications> Apps;
    TApplication* App = nullptr;
};

// The reference case for the others: package and system hold the same content, so no entry has a
// kind or a message and only the package's own node is open. If this fails, differences reported
// in the tests that change files mean little.
TEST_F(PackageManagerE2ETest, AnUnchangedPackageReadsAsTheSystemsItems) {
    WritePackage();
    TPackageManager manager;
    // The window gets a size and is shown because this test asks about its tree as the user sees
    // it, with expanded and collapsed nodes. Tests that look only at entries leave this out.
    manager.resize(900, 600);
    manager.show();
    Load(manager, PackageModes::Install);
    EXPECT_EQ(manager.ProgressBar()->maximum(), 4) << "two classes, one app and the package";
    EXPECT_FALSE(manager.ProgressBar()->isVisibleTo(&manager));
    EXPECT_EQ(Shape(manager), QStringLiteral("contacts\nCONTACT\n  Definition\nCOUNTRY\n  Definition\nPkg.Orders\n"
                                             "  index.mjs\n  readme.txt\n  lib\n    util.mjs\n"))
        << Read(Folder + QStringLiteral("/classes/CONTACT/class.xml")).toStdString();
    for (const char* name : {"CONTACT", "COUNTRY", "Pkg.Orders"}) {
        TPackageChangeInfo* entry = Entry(manager, QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(entry->DiffsMessages.isEmpty()) << name << ": " << entry->DiffsMessages.toStdString();
        EXPECT_FALSE(manager.Tree()->isExpanded(manager.Model()->IndexOf(entry))) << name;
    }
    EXPECT_TRUE(manager.Tree()->isExpanded(manager.Model()->IndexOf(manager.Root())));
}


// The example folder as the install script installs it, its apps fetched as a run fetches them
// (their modules kept encrypted in the cache): a fresh copy of the folder reads as the system's
// items, its apps and their files unchanged.
TEST_F(PackageManagerE2ETest, AFreshCopyOfTheInstalledExampleReadsWithoutChanges) {
    // The install tool gets a home of its own, apart from the one that holds the package folder,
    // so its files do not mix with those of this client.
    QTemporaryDir installHome;
    const TToolResult installed =
        e2e::InstallPackage({QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                             QStringLiteral("-passwordstdin"), e2e::SExample},
                            Server->RootPassword, installHome.path());
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    // The target folder must not exist yet: cp -r then makes it the copy itself. If it did exist,
    // the copy would land one level deeper, under the name of the example, and the window would
    // find no package at Folder.
    ASSERT_EQ(RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), e2e::SExample, Folder}).ExitCode, 0);
    // The installed apps as a client that ran them has them in its cache.
    Client = LoggedInClient(*Server);
    // The client was just replaced by one that logged in after the installation and so sees the
    // new apps. The icons still referred to the old client, which the assignment destroyed, and
    // have to be initialised again.
    Icons->InitForClient(Client.get());
    TRef<TApplications> installedApps(new TApplications(Client->Session()));
    installedApps->Open();
    int fetched = 0;
    for (int32_t i = 0; i < installedApps->Count(); ++i) {
        TApplication* app = installedApps->Get(i);
        if (!app->GetName().startsWith(QLatin1String("FirstApp"))) continue;
        Wrappers::FetchApplicationFiles(*Client->Session(), *app);
        // Makes sure that the cached module really is in its encrypted form. If the cache held
        // plain text, the comparison below would succeed without showing that the window compares
        // the decrypted content.
        ASSERT_TRUE(Read(app->CacheDir() + QStringLiteral("index.mjs")).startsWith(TQuorvaneJS::kEncryptedMarker))
            << app->GetName().toStdString();
        ++fetched;
    }
    // Without a count the loop could match no app at all and the test would go on with nothing
    // fetched. Five is also the number of names checked further down.
    ASSERT_EQ(fetched, 5);
    TPackageManager manager;
    manager.resize(900, 600);
    manager.show();
    Load(manager, PackageModes::Install);
    for (const char* name :
         {"FirstApp", "FirstApp.Board", "FirstApp.Contacts", "FirstApp.Convert.txt", "FirstApp.Sign.txt"}) {
        TPackageChangeInfo* app = Entry(manager, QString::fromLatin1(name));
        ASSERT_NE(app, nullptr) << name << '\n' << Shape(manager).toStdString();
        // An app without counterpart has to stop the checks here, because an empty kind is meant
        // to say "same as the system's" and that needs something to compare with.
        ASSERT_TRUE(app->App.Existing) << name;
        EXPECT_TRUE(app->Kind.isEmpty()) << name << '\n' << Shape(manager).toStdString();
        EXPECT_FALSE(app->Selected) << name;
        for (const auto& file : app->Children) {
            EXPECT_TRUE(file->Kind.isEmpty()) << name << '/' << file->Name.toStdString();
            EXPECT_FALSE(file->Selected) << name << '/' << file->Name.toStdString();
        }
    }
    // The code tab shows the system's module as its text, beside the package's.
    TPackageChangeInfo* main = Child(Entry(manager, QStringLiteral("FirstApp")), QStringLiteral("index.mjs"));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(manager.FillAppFileTab(main));
    // Equal texts alone would also hold for two empty editors, so the next check looks for a piece
    // of the module's source in the old one.
    EXPECT_EQ(manager.Editor("CodeEditorOld")->text(), manager.Editor("CodeEditor")->text());
    EXPECT_TRUE(manager.Editor("CodeEditorOld")->text().contains(QLatin1String("export class FirstApp")));
}

// Makes one change of each sort on disk and then checks that each shows at its own place and on
// the entries above it, and nowhere else. The label and the field touch CONTACT's definition, the
// layout file touches COUNTRY beside its definition, and the app has one changed and one moved
// file.
TEST_F(PackageManagerE2ETest, ChangesOnDiskShowAsNewAndModifiedEntries) {
    WritePackage();
    RelabelContactAndAddPhone();
    Write(Folder + QStringLiteral("/classes/COUNTRY/layout.js"), "[ new Attribute( { name: 'NAME' } ) ]");
    const QString app = Folder + QStringLiteral("/apps/Pkg.Orders/");
    Write(app + QStringLiteral("readme.txt"), "lies m\xc3\xa4\n");
    // A file moved to another folder still has its counterpart, found by name.
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("tools")));
    // Moving the file leaves "lib" behind as an empty folder. The expected shape therefore has
    // "lib" without a kind and without children, "tools" as new, and "util.mjs" below it without a
    // kind, since its content equals that of the system's file of the same name.
    ASSERT_TRUE(QFile::rename(app + QStringLiteral("lib/util.mjs"), app + QStringLiteral("tools/util.mjs")));

    TPackageManager manager;
    manager.resize(900, 600);
    manager.show();
    Load(manager, PackageModes::Install);
    // COUNTRY reads as modified while its definition has no kind: the class takes the mark from
    // the layout part alone. In the same way "Pkg.Orders" is marked because of a file and a folder
    // below it, though the app record itself was not touched.
    EXPECT_EQ(Shape(manager), QStringLiteral("contacts\nCONTACT modified\n  Definition modified\n"
                                             "COUNTRY modified\n  Definition\n  Layout modified\n"
                                             "Pkg.Orders modified\n  index.mjs\n  readme.txt modified\n  lib\n"
                                             "  tools new\n    util.mjs\n"));
    TPackageChangeInfo* clients = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->DiffsMessages, QStringLiteral("Label: Contacts => Clients \r\n"));
    ASSERT_EQ(clients->Fields.size(), 5u);
    const TPackageChangeField& phone = clients->Fields.back();
    EXPECT_EQ(phone.New->GetName(), QStringLiteral("PHONE"));
    EXPECT_EQ(phone.Kind, SKindNew);
    EXPECT_TRUE(phone.Selected);
    EXPECT_EQ(phone.DiffsMessages, QStringLiteral("New Field: 'PHONE'\r\n"));
    EXPECT_TRUE(Entry(manager, QStringLiteral("COUNTRY"))->DiffsMessages.isEmpty()) << "a layout adds no message";

    // The changed entries are checked and open up to the package; the unchanged ones are not.
    QTreeView* tree = manager.Tree();
    TPackageChangeInfo* orders = Entry(manager, QStringLiteral("Pkg.Orders"));
    // The loop takes a class, an app and a folder inside the app, so the choice is checked at
    // three levels. Child yields null if the folder is missing, hence the assertion before the
    // entry is used.
    for (TPackageChangeInfo* entry : {clients, orders, Child(orders, QStringLiteral("tools"))}) {
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->Selected) << entry->Name.toStdString();
    }
    EXPECT_TRUE(tree->isExpanded(manager.Model()->IndexOf(orders)));
    TPackageChangeInfo* index = Child(orders, QStringLiteral("index.mjs"));
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(index->Selected);
    EXPECT_TRUE(index->AppFile.Existing) << "its counterpart in the system";
    // The folder is new and chosen, yet the file in it is not: being chosen follows from an
    // entry's own kind and is not handed down to its children.
    EXPECT_FALSE(Child(Child(orders, QStringLiteral("tools")), QStringLiteral("util.mjs"))->Selected);

    // Install mode: the storages panel shows for a package with classes, and the default target
    // storages are the first modified class's.
    EXPECT_TRUE(manager.StoragesPanel()->isVisibleTo(&manager));
    // The vector has to be non-empty before front() is read. Its first storage is compared by name
    // with the first working storage of CONTACT, the first class in the list that is modified.
    ASSERT_FALSE(manager.Storages().empty());
    EXPECT_EQ(manager.Storages().front()->GetName(),
              Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"))->GetWorkingStorages()->Get(0)->GetName());
    EXPECT_FALSE(manager.GetIsModified()) << "install mode never reports changes";
}

TEST_F(PackageManagerE2ETest, CreateModeLooksNothingUpAndStillListsTheAppsFiles) {
    WritePackage();
    TPackageManager manager;
    Load(manager, PackageModes::Create);
    // The four are the package itself, two classes and one app, which is the same number that
    // install mode shows as the maximum of its progress bar.
    EXPECT_EQ(manager.Changes().size(), 4u);
    for (const auto& entry : manager.Changes()) {
        EXPECT_TRUE(entry->HaveRights) << entry->Name.toStdString();
        EXPECT_TRUE(entry->Selected) << entry->Name.toStdString();
        // Create mode goes from the system towards the package, so there is nothing to compare
        // with: no counterpart is set, rights are granted and everything is chosen from the start.
        EXPECT_FALSE(entry->DataClass.Existing || entry->App.Existing) << entry->Name.toStdString();
        if (entry->Type == ContentType::Class) {
            EXPECT_TRUE(entry->Children.empty()) << "no part entries";
        }
    }
    TPackageChangeInfo* orders = Entry(manager, QStringLiteral("Pkg.Orders"));
    ASSERT_NE(orders, nullptr);
    // Only the direct children count: two files and the folder "lib". The file inside the folder
    // is an entry of that folder.
    ASSERT_EQ(orders->Children.size(), 3u);
    for (const auto& file : orders->Children)
        EXPECT_FALSE(file->AppFile.Existing) << file->Name.toStdString();
}

// Reads one package as a user with few rights and compares HaveRights with what the class objects
// themselves answer. SECRET exists and needs the right to change it, CLIENTS does not exist and
// needs the right to create a class, so the two entries take their rights from different places.
TEST_F(PackageManagerE2ETest, TheClerksRightsAreTheRightToChangeAClassAndToCreateAMissingOne) {
    WritePackage({"CONTACT", "SECRET"});
    // A class the system lacks: a copy of CONTACT under another name.
    const QString classes = Folder + QStringLiteral("/classes/");
    ASSERT_TRUE(QDir().mkpath(classes + QStringLiteral("CLIENTS")));
    Write(classes + QStringLiteral("CLIENTS/class.xml"),
          Read(classes + QStringLiteral("CONTACT/class.xml")).replace("<name>CONTACT</name>", "<name>CLIENTS</name>"));
    // The class list has to name the new class as well. It is searched in the form the package
    // writes, without quotes around the names, and Edit fails if that form or the order differs.
    Edit(Folder + QStringLiteral("/classes.json"), "[CONTACT,SECRET]", "[CONTACT,SECRET,CLIENTS]");

    // The clerk reaches the class list and the grantees, and may delete in them; SECRET's own
    // list grants him nothing.
    ISession* server = Client->Session()->Server();
    // A class this session does not list is skipped without an error; the grants help the clerk to
    // reach the lists and are not what the test checks. The class of classes is handled after the
    // loop, since it comes from its own call and not by name.
    for (const char* name : {"SYS$GRANTEE", "SYS$LOCAL", "SYS$APP"})
        if (TDataClass* cls = Client->Session()->GetDataClasses()->ClassByName(QString::fromLatin1(name)))
            server->RightsOnObjectGrant(cls, e2e::SClassObjectID, e2e::SClerkID, e2e::SClerk.toUtf8() + ":d");
    server->RightsOnObjectGrant(Client->Session()->GetChickenEggDataClass(), e2e::SClassObjectID, e2e::SClerkID,
                                e2e::SClerk.toUtf8() + ":d");
    // A second client in the same process, logged in as the clerk, with a session of its own. The
    // grants above were made through the first client before this login, so the clerk's session
    // starts with them.
    TYRClient clerk([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    ASSERT_TRUE(clerk.Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), e2e::SClerk, e2e::SClerkPassword,
                            QStringLiteral("quor.vane.cv"), false));
    TDataClasses* seen = clerk.Session()->LoggedUser()->GetDataClasses();
    // Both conditions of the test are made sure of from the clerk's side: CLIENTS has to be absent
    // and SECRET has to be visible to him. A class he could not see at all would read as new and
    // the check of the changing right would be lost.
    ASSERT_EQ(seen->ClassByName(QStringLiteral("CLIENTS")), nullptr);
    TDataClass* secret = seen->ClassByName(QStringLiteral("SECRET"));
    ASSERT_NE(secret, nullptr);
    TDataClass* classOfClasses = seen->ClassByName(QStringLiteral("SYS$CLASS"));
    // The class of classes may be missing from the clerk's list; the session's own object then
    // answers the question about the right to create.
    if (!classOfClasses) classOfClasses = clerk.Session()->GetChickenEggDataClass();
    // The right to create is asked and not fixed in the test, so the expectation follows whatever
    // the set-up grants. The right to change SECRET is pinned to false, which keeps the comparison
    // below from passing on an entry that always has rights.
    const bool mayCreate = classOfClasses->CheckRightSilent(QStringLiteral("c"), false);
    const bool mayChange = secret->CheckRightSilent(QStringLiteral("w"), false);
    EXPECT_FALSE(mayChange) << "nothing granted on SECRET";

    TPackageManager manager;
    // The window is set up by hand because Load and Bind's usual callers work with the first
    // client. The package too has to come from the clerk's client, so that each lookup runs with
    // his rights.
    manager.SetClient(&clerk);
    manager.SetMode(PackageModes::Install);
    TRef<IPackage> package = clerk.NewPackage();
    package->Load(Folder, PackageModes::Install);
    manager.SetPackage(package.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Reading(); }, 60000));
    EXPECT_TRUE(manager.Messages().isEmpty()) << manager.Messages().value(0).second.toStdString();
    // Each row holds the name, the expected kind and the expected right. The kind also settles
    // whether a counterpart is expected: empty means that the class exists, "new" means that it
    // does not.
    for (const auto& [name, kind, rights] : {std::tuple{"SECRET", QString(), mayChange}, std::tuple{"CLIENTS", SKindNew, mayCreate}}) {
        TPackageChangeInfo* entry = Entry(manager, QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->Kind, kind) << name << entry->DiffsMessages.toStdString() << " " << entry->Children.size();
        EXPECT_EQ(bool(entry->DataClass.Existing), kind.isEmpty()) << name;
        EXPECT_EQ(entry->HaveRights, rights) << name;
        ASSERT_FALSE(entry->Children.empty()) << name;
        EXPECT_EQ(entry->Children.front()->HaveRights, rights) << "a part takes its class's rights";
    }
    manager.Clear();
}

TEST_F(PackageManagerE2ETest, ASecondLoadOvertakesTheFirstRead) {
    WritePackage();
    TPackageManager manager;
    manager.SetClient(Client.get());
    manager.SetMode(PackageModes::Install);
    // The counter is compared relative to its value here, so the test does not depend on how often
    // the set-up calls before it have raised it.
    const int before = manager.Generation();
    for (int i = 0; i < 2; ++i) {
        TRef<IPackage> package = Client->NewPackage();
        package->Load(Folder, PackageModes::Install);
        // Both calls follow each other without a return to the event loop, so the completion of
        // the first read cannot be handled before the second call has raised the counter. That
        // makes the first read outdated in every run and not only on a slow machine.
        manager.SetPackage(package.get());
    }
    EXPECT_EQ(manager.Generation(), before + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Reading(); }, 60000));
    // The first read's completion, if it comes late, changes nothing.
    QTest::qWait(200);
    EXPECT_EQ(Shape(manager), QStringLiteral("contacts\nCONTACT\n  Definition\nCOUNTRY\n  Definition\nPkg.Orders\n"
                                             "  index.mjs\n  readme.txt\n  lib\n    util.mjs\n"));
    // Three rows are the two classes and the app below the package's node. If the first read had
    // also filled the tree, its rows would stand here a second time.
    EXPECT_EQ(manager.Model()->rowCount(manager.Model()->index(0, 0)), 3);
}

// Checks one class against two storages, where the first cannot be checked at all and the second
// has a table without a column, and then a class that the system lacks. The messages and the kind
// of the entry have to tell these cases apart.
TEST_F(PackageManagerE2ETest, TheSchemaCheckReportsEachStorageOnItsOwn) {
    WritePackage();
    const QString classes = Folder + QStringLiteral("/classes/");
    ASSERT_TRUE(QDir().mkpath(classes + QStringLiteral("CLIENTS")));
    Write(classes + QStringLiteral("CLIENTS/class.xml"),
          Read(classes + QStringLiteral("CONTACT/class.xml")).replace("<name>CONTACT</name>", "<name>CLIENTS</name>"));
    Edit(Folder + QStringLiteral("/classes.json"), "[CONTACT,COUNTRY]", "[CONTACT,COUNTRY,CLIENTS]");

    // The system's CONTACT table loses a column its definition has.
    const TRef<IStorage> storage = DropContactsBorn();

    TPackageManager manager;
    Load(manager, PackageModes::Install);
    TPackageChangeInfo* same = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(same, nullptr) << manager.Messages().value(0).second.toStdString();
    ASSERT_EQ(same->Kind, QString()) << "the definitions agree";
    // This storage is known to the test alone. It stands first in the list on purpose: its error
    // must not keep the second storage from being checked.
    const TRef<IStorage> nowhere = MakeRef<ClientModelTests::TTestStorage>(QStringLiteral("NOWHERE"));
    same->FillSchema({nowhere, storage}, 1);
    // Each finding ends with a line break, so the split would leave an empty last part; those are
    // skipped and the number of lines equals the number of findings.
    const QStringList lines = same->SchemaVerifiesMessages.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << same->SchemaVerifiesMessages.toStdString();
    ASSERT_EQ(lines.size(), 2) << same->SchemaVerifiesMessages.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("NOWHERE"))) << "the failing storage's error: " << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("missing"))) << "the finding: " << lines[1].toStdString();
    // The entry had no kind before. A fault in the table is enough to turn it into a modified one,
    // and this is what allows a user to choose a class whose definition is the same on both sides.
    EXPECT_EQ(same->Kind, SKindModified);
    EXPECT_TRUE(same->SchemaVerify(storage.get())) << "the verification is kept by storage";
    EXPECT_FALSE(same->SchemaVerify(nowhere.get()));

    TPackageChangeInfo* missing = Entry(manager, QStringLiteral("CLIENTS"));
    ASSERT_NE(missing, nullptr);
    // The kind is cleared so that the check at the end shows FillSchema setting it. Left as the
    // read had set it, the comparison with "new" would hold without any work by the method.
    missing->Kind.clear();
    missing->FillSchema({storage}, 0);
    EXPECT_TRUE(missing->SchemaVerifiesMessages.startsWith(
        QStringLiteral("Data class CLIENTS (Contacts) is missing in the system.\r\n")))
        << missing->SchemaVerifiesMessages.toStdString();
    EXPECT_EQ(missing->Kind, SKindNew);
}

// The files and folders of a folder as document files, folders as folder entries, each named
// under the folder that holds it.
void AddFolder(TDocumentFiles* AFiles, const QString& AFolder) {
    // Adds what is in the folder and not the folder itself, sorted by name, and calls itself for
    // each subfolder with that folder's own list. A file in apps/Pkg.Orders thus ends up with the
    // full name "apps/Pkg.Orders/index.mjs". Hidden entries are not listed with these filters.
    const QDir dir(AFolder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isDir()) {
            // A folder has no file to upload, so its path is empty and the flag is set right
            // after. Its list is filled only then, so the children are added to an entry that is
            // already a folder.
            TDocumentFile* folder = AFiles->Add(entry.fileName(), QString());
            folder->SetIsFolder(true);
            AddFolder(folder->Files(), entry.filePath());
        } else {
            AFiles->Add(entry.fileName(), entry.filePath());
        }
    }
}

// One record goes through three rows of mode and flags, and the warning is expected in just one:
// create mode with flags 0. The other two rows change one condition each, so a warning that
// ignored either would be caught. All rows then check that the package was loaded anyway.
TEST_F(PackageManagerE2ETest, APackageOfAnotherSystemIsOnlyAWarningInCreateModeOfAnUninstalledRecord) {
    WritePackage({"COUNTRY"});
    const QByteArray id = Client->GetSystemId().toUtf8();
    // Needed by the next line: an empty text is contained in any content, so Edit would accept it
    // and scatter the other ID through the file.
    ASSERT_FALSE(id.isEmpty());
    Edit(Folder + QStringLiteral("/package.json"), id, "0A0B0C0D-other-system");
    // The package app record keeps the package folder as its files.
    auto* record = static_cast<TApplication*>(Apps->Add());
    record->SetName(QStringLiteral("PkgBox"));
    record->SetLabel(QStringLiteral("Package box"));
    record->SetKind(QStringLiteral("A"));
    AddFolder(record->Files(), Folder);
    record->Save();
    // The variant is made once and handed to each window in the loop. The last check of the loop
    // compares against the same record to show that binding does not swap it for another.
    const TVariant source(static_cast<IBaseInterface*>(static_cast<IApplication*>(record)));

    for (const auto& [mode, flags, warned] : {std::tuple{PackageModes::Create, 0, true}, std::tuple{PackageModes::Create, 8, false},
                                              std::tuple{PackageModes::Install, 0, false}}) {
        SCOPED_TRACE(QStringLiteral("mode %1, flags %2").arg(mode).arg(flags).toStdString());
        record->SetFlags(flags);
        TPackageManager manager;
        manager.SetClient(Client.get());
        manager.SetIcons(Icons.get());
        manager.SetMode(mode);
        QString told;
        QTimer watch;
        watch.setInterval(5);
        // The warning is a modal box, so SetRecord does not return until someone answers it. The
        // timer goes on firing in the box's own event loop, notes the text and clicks the first
        // button. Ticks without a visible message box do nothing.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            told = box->MessageLabel()->text();
            QTest::mouseClick(box->Buttons().value(0), Qt::LeftButton);
        });
        // Has to run before SetRecord is called, because the box opens inside that call. It is
        // stopped once the read is done, so a missing warning shows as an empty text and not as a
        // hang.
        watch.start();
        manager.SetRecord(source);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Reading(); }, 60000));
        watch.stop();
        EXPECT_EQ(told.isEmpty(), !warned) << told.toStdString();
        if (warned) {
            // The message names the package as its own file does, "contacts", while the root node
            // checked below carries the name of the record, "PkgBox". The two are different on
            // purpose and show which name is used where.
            EXPECT_EQ(told, QStringLiteral("The package contacts does not originate from this system.\r\nIf you open it in "
                                           "`Package Creation` mode, it will overwrite package apps and document classes "
                                           "with the ones existing on your system."));
        }
        EXPECT_EQ(manager.GetIsInstalled(), flags == 8);
        // The package is loaded whatever was said.
        ASSERT_NE(manager.Root(), nullptr);
        EXPECT_EQ(manager.Root()->Name, QStringLiteral("PkgBox"));
        // Create mode takes the classes from the system.
        if (mode == PackageModes::Create) {
            EXPECT_NE(Entry(manager, QStringLiteral("COUNTRY")), nullptr) << Shape(manager).toStdString();
        }
        EXPECT_FALSE(manager.GetIsModified());
        EXPECT_EQ(TRecord::FromVariant(manager.Source()), record);
    }
}

// A compressed folder is a single file in the system but has to look like a folder in the window.
// The entry for "lib" comes from the document file, and the entry below it only from what was
// unpacked on disk.
TEST_F(PackageManagerE2ETest, ACompressedFileOfAnAppIsAFolderEntryOverWhatItUnpacks) {
    // The system's app keeps its folder "lib" as one compressed file; create mode reads the app of
    // the system.
    TRef<TApplications> apps(new TApplications(Client->Session()));
    TApplication* app = SaveAppOfThreeFiles(*apps, QStringLiteral("Pkg.Tools"), Home.filePath(QStringLiteral("sources")));
    TRef<IPackage> written = Client->NewPackage();
    written->SetMode(PackageModes::Create);
    written->SetName(QStringLiteral("tools"));
    written->AddApp()->SetApp(app);
    written->Save(Folder);

    TPackageManager manager;
    Load(manager, PackageModes::Create);
    TPackageChangeInfo* tools = Entry(manager, QStringLiteral("Pkg.Tools"));
    ASSERT_NE(tools, nullptr) << Shape(manager).toStdString();
    TPackageChangeInfo* lib = Child(tools, QStringLiteral("lib"));
    ASSERT_NE(lib, nullptr) << Shape(manager).toStdString();
    // Tests for the document file before asking it, and makes sure that the set-up really stored
    // the folder compressed. With an ordinary folder the rest would pass without touching the
    // case.
    ASSERT_TRUE(lib->AppFile.New && lib->AppFile.New->GetIsCompressed());
    EXPECT_EQ(lib->Type, ContentType::AppFile);
    EXPECT_EQ(lib->ImageIndex, Icons->GetIndexByName(QStringLiteral("folder")));
    TPackageChangeInfo* util = Child(lib, QStringLiteral("util.mjs"));
    ASSERT_NE(util, nullptr) << Shape(manager).toStdString();
    EXPECT_EQ(util->Type, ContentType::AppFile);
    // A file found by unpacking has no document file of its own, so code that handles app file
    // entries must not take AppFile.New as given. Its content is reached through AppFilePath
    // instead, as the next check does.
    EXPECT_FALSE(util->AppFile.New) << "a file found on disk";
    EXPECT_EQ(Read(util->AppFilePath.New), QByteArray("export const u = 1;\n"));
}

TEST_F(PackageManagerE2ETest, AWindowClosedDuringItsReadLeavesTheReadToStopOnItsOwn) {
    WritePackage();
    // A QPointer turns null when its object is destroyed, so the test can tell that the window is
    // really gone without touching freed memory.
    QPointer<TPackageManager> closed;
    {
        auto manager = std::make_unique<TPackageManager>();
        closed = manager.get();
        manager->SetClient(Client.get());
        manager->SetMode(PackageModes::Install);
        TRef<IPackage> package = Client->NewPackage();
        package->Load(Folder, PackageModes::Install);
        manager->SetPackage(package.get());
        // If the read had already finished, closing the window would show nothing about a running
        // one. The event loop has not run since SetPackage, so the completion cannot have been
        // handled yet.
        ASSERT_TRUE(manager->Reading());
    }
    EXPECT_TRUE(closed.isNull());
    // The read's steps and its completion come to nothing; the pool ends the task.
    QTest::qWait(500);
    // The order matters: first the task has to end, then the events it left behind are handled. A
    // step or a completion that still reached for the destroyed window would show itself here,
    // inside this test, and not in a later one.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
}

TEST_F(PackageManagerE2ETest, APackageAppRecordReadBackFromTheServerInstallsItsOwnPackage) {
    // The package folder as the files of a package app record, its app "Pkg.Orders" a folder with
    // a dot in its name; the record read back from the server is bound in install mode.
    WritePackage({"COUNTRY"});
    auto* record = static_cast<TApplication*>(Apps->Add());
    record->SetName(QStringLiteral("PkgBox"));
    record->SetKind(QStringLiteral("A"));
    AddFolder(record->Files(), Folder);
    record->Save();
    TRef<TApplications> stored(new TApplications(Client->Session()));
    // The record is read into a set of its own by a query, so its file entries come from the
    // server. The record made above would still have the entries that AddFolder put in, with their
    // local paths.
    stored->Condition()->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("PkgBox")));
    stored->Open();
    ASSERT_EQ(stored->Count(), 1);
    auto* back = static_cast<TApplication*>(stored->First());
    back->Files()->Open();
    // The folder "Pkg.Orders" contains a dot, like a file with an ending. Finding the file under
    // its full path, and the folder as its parent in the next check, shows that the folder kept
    // its place in the tree on the way through the server.
    TDocumentFile* index = back->Files()->GetByName(QStringLiteral("apps/Pkg.Orders/index.mjs"));
    QString names;
    for (TDocumentFile* file : back->Files()->AllFiles())
        names += file->GetName() + u' ';
    ASSERT_NE(index, nullptr) << "the app's files are named under its folder: " << names.toStdString();
    EXPECT_EQ(index->Parent(), back->Files()->GetByName(QStringLiteral("apps/Pkg.Orders")));
    ASSERT_NE(back->Files()->GetByName(QStringLiteral("classes/COUNTRY/class.xml")), nullptr);
    // The read-back copy replaces the written one: the binding fetches every file into the cache.
    QDir(back->CacheDir()).removeRecursively();

    // The cache folder has just been removed, so a file that can be read from it after the binding
    // was fetched by the binding. The check on index.mjs below rests on that.
    TPackageManager manager;
    manager.SetClient(Client.get());
    manager.SetIcons(Icons.get());
    manager.SetMode(PackageModes::Install);
    manager.SetRecord(TVariant(static_cast<IBaseInterface*>(static_cast<IApplication*>(back))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Reading(); }, 60000));
    EXPECT_EQ(Read(back->CacheDir() + QStringLiteral("apps/Pkg.Orders/index.mjs")), QByteArray("export default class Orders {}\n"));
    EXPECT_EQ(Shape(manager), QStringLiteral("PkgBox\nCOUNTRY\n  Definition\nPkg.Orders\n  index.mjs\n  readme.txt\n  lib\n    util.mjs\n"));
    TPackageChangeInfo* country = Entry(manager, QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    EXPECT_TRUE(country->DataClass.Existing);
}

// Answers every message box with its first button and keeps the texts.
class TBoxAnswerer {
public:
    // The timer polls for a modal message box and also runs in the event loop that the box itself
    // opens, which is why a call that blocks on a question can still be answered. Button 0 is the
    // first one; one test passes 1 to answer "No". Dialogs that are not message boxes are left
    // alone. The object has to exist before the call that may ask.
    explicit TBoxAnswerer(int AButton = 0) {
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this, AButton] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            // The text is kept before the click, since the click closes the box and lets the
            // waiting code run on.
            Told << box->MessageLabel()->text();
            QTest::mouseClick(box->Buttons().value(AButton), Qt::LeftButton);
        });
        fTimer.start();
    }
    // The texts stand in the order in which they were shown. Tests read the first one as the
    // opening question and the last one as the outcome of an installation.
    QStringList Told;

private:
    // Being a member, the timer stops when the answerer is destroyed, and the callback that uses
    // this object cannot run after it.
    QTimer fTimer;
};

// Installs what the window has chosen, answering every question with its first button; the texts
// told, once the installation and the read after it are done.
QStringList Installed(TPackageManager& AManager) {
    // Lives from before the first question until the wait below is over, because the closing
    // message appears only while the installation runs on after Install() has returned.
    TBoxAnswerer answers;
    AManager.Install();
    // Both states are awaited, as a finished installation starts a read of its own and the tests
    // look at the entries afterwards. EXPECT is used because a fatal assertion cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !AManager.GetIsInstalling() && !AManager.Reading(); }, 120000));
    return answers.Told;
}

// Create mode on a folder chosen without a package app record: an empty folder starts a package
// of its name, and Save writes the package into the folder, which then reads with its class.
TEST_F(PackageManagerE2ETest, CreateModeOnAnEmptyFolderSavesThePackageIntoIt) {
    const QString folder = Home.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TDataClass* country = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    country->SetCategory(QStringLiteral("Tests"));
    country->Save();
    {
        TPackageManager builder;
        LoadFolder(builder, folder, PackageModes::Create);
        // Although the folder holds nothing, the window has to offer a package to add classes to.
        // Its name is taken from the last part of the path, here "made".
        ASSERT_NE(builder.Package(), nullptr);
        EXPECT_EQ(builder.Package()->GetName(), QStringLiteral("made"));
        builder.Package()->AddClass()->SetDataClass(country);
        TBoxAnswerer answers;
        ASSERT_TRUE(builder.Save());
        // The answerer would click away any question, so the list has to be empty to show that a
        // save into a chosen folder asks nothing.
        EXPECT_TRUE(answers.Told.isEmpty()) << answers.Told.join(u'|').toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/classes/COUNTRY/class.xml")).isFile());
    EXPECT_EQ(TPackage::ReadPackageInfo(folder).Name, QStringLiteral("made"));
    // A second window reads what is on disk. The first one still had the class in memory and would
    // have shown it even if nothing had been written.
    TPackageManager reader;
    LoadFolder(reader, folder, PackageModes::Install);
    EXPECT_NE(Entry(reader, QStringLiteral("COUNTRY")), nullptr);
}

// Follows a package from the system it is made on to a second one: saved as a record, copied file
// by file, installed, read again, then changed and installed once more. Both rounds check the
// outcome by the classes and records the second system holds and by what the window finds left to
// do.
TEST_F(PackageManagerE2ETest, APackageSavedOnOneSystemInstallsOnAnotherAndThenReadsAsInstalled) {
    // A: the package app record "Contacts" gets CONTACT with two records and COUNTRY.
    TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    TDataClass* country = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_TRUE(contact && country);
    for (TDataClass* cls : {contact, country}) {
        cls->SetCategory(QStringLiteral("Tests"));
        cls->Save();
    }
    // The records are saved first and so have their IDs when the package takes them. The second
    // round depends on these IDs to update the records and not to add them again.
    TRef<TDataRecords> people = Client->NewDataRecords(contact, false, nullptr);
    for (const char* name : {"Ada", "Grace"}) {
        TRecord* person = people->Add();
        person->SetValueByName(QStringLiteral("NAME"), TVariant(QString::fromLatin1(name)));
        person->Save();
    }
    TApplication* record = NewRecord(QStringLiteral("Contacts"));
    {
        TPackageManager builder;
        Bind(builder, Client.get(), record, PackageModes::Create);
        builder.Package()->AddClass()->SetDataClass(country);
        TRef<IPackageClass> withData = builder.Package()->AddClass();
        withData->SetDataClass(contact);
        // The class carries these records into the package, which later shows as the part "Data"
        // under CONTACT. COUNTRY gets none, so only CONTACT has that part.
        withData->SetData(people.get());
        // Set by hand so that the check after the save shows the mark being taken off.
        builder.SetIsModified(true);
        TBoxAnswerer answers;
        ASSERT_TRUE(builder.Save());
        EXPECT_TRUE(answers.Told.isEmpty()) << answers.Told.join(u'|').toStdString();
        EXPECT_FALSE(builder.GetIsModified());
    }
    EXPECT_FALSE(record->IsNew());
    EXPECT_FALSE(record->IsCheckedOut()) << "checked in";
    // Asks the server through a new set. The record the builder worked on would still list its
    // files even if the save had not stored them.
    TRef<TApplications> saved(new TApplications(Client->Session()));
    saved->Condition()->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("Contacts")));
    saved->Open();
    ASSERT_EQ(saved->Count(), 1);
    auto* stored = static_cast<TApplication*>(saved->First());
    stored->Files()->Open();
    ASSERT_NE(stored->Files()->GetByName(QStringLiteral("classes/CONTACT/class.xml")), nullptr);
    ASSERT_NE(stored->Files()->GetByName(QStringLiteral("classes.json")), nullptr);
    // The folder as the server keeps it, for B.
    const QString copy = Home.filePath(QStringLiteral("transfer"));
    for (TDocumentFile* file : stored->Files()->AllFiles())
        if (!file->GetIsFolder()) {
            // Fetches the file's content so that Path() can be read. Folder entries are skipped,
            // since Write creates the folders from the file's full name.
            file->Retrieve();
            Write(copy + u'/' + file->GetName(), Read(file->Path()));
        }

    // B: a system without the two classes gets a record holding the same files.
    e2e::TServerProcess other(e2e::TSetUp::System);
    // A system of its own name, so that its client's cache is its own.
    Write(other.ConfigFile(), Read(other.ConfigFile()).replace("Name=E2E", "Name=E2EB"));
    // The process is started only after its configuration file has been changed, so the server
    // comes up under the new name.
    other.Start();
    std::unique_ptr<TYRClient> b = LoggedInClient(other);
    ASSERT_TRUE(b && b->Session());
    ASSERT_EQ(b->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT")), nullptr);
    TRef<TApplications> bApps(new TApplications(b->Session()));
    auto* box = static_cast<TApplication*>(bApps->Add());
    box->SetName(QStringLiteral("ContactsOnB"));
    box->SetKind(QStringLiteral("A"));
    AddFolder(box->Files(), copy);
    box->Save();
    std::vector<TRef<IStorage>> storages;
    b->GetStorages()->Open();
    // One storage is enough for the installation, and "DS" is left out of the choice. The
    // assertion after the loop protects the resize to 1, which would otherwise fill an empty
    // vector with a null reference.
    for (int32_t i = 0; i < b->GetStorages()->Count(); ++i)
        if (b->GetStorages()->Get(i)->GetName() != QLatin1String("DS")) storages.push_back(b->GetStorages()->Get(i));
    ASSERT_FALSE(storages.empty());
    storages.resize(1);

    TPackageManager installer;
    Bind(installer, b.get(), box, PackageModes::Install);
    TPackageChangeInfo* contactEntry = Entry(installer, QStringLiteral("CONTACT"));
    ASSERT_NE(contactEntry, nullptr) << Shape(installer).toStdString();
    EXPECT_EQ(contactEntry->Kind, SKindNew);
    ASSERT_NE(Child(contactEntry, QStringLiteral("Data")), nullptr) << Shape(installer).toStdString();
    // The storages are set before Install, so the classes, which are all new here, have a target.
    // A window without storages would ask for them in a dialog that the answerer does not handle.
    installer.SetStorages(storages);
    {
        TBoxAnswerer answers;
        installer.Install();
        // Read right after Install() returns, while the installation is still going on and before
        // the later read sets the bar to its own range. With two classes and two records the sum
        // is 6.
        EXPECT_EQ(installer.ProgressBar()->maximum(), 2 + 2 + 2) << "two classes and the two records";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.GetIsInstalling() && !installer.Reading(); }, 120000));
        ASSERT_GE(answers.Told.size(), 2) << answers.Told.join(u'|').toStdString();
        EXPECT_TRUE(answers.Told.front().startsWith(QStringLiteral("Installing this package will cause changes")));
        EXPECT_EQ(answers.Told.back(), QStringLiteral("Installation completed.")) << installer.InstallErrors().join(u'|').toStdString();
    }
    TDataClass* installed = b->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->GetWorkingStorages()->GetByName(storages.front()->GetName())) << "attached";
    TRef<TDataRecords> onB = b->NewDataRecords(installed, false, nullptr);
    // Opened as a set of its own from the second system, so the count of 2 comes from that server
    // and not from the records the package carries.
    onB->Open();
    EXPECT_EQ(onB->Count(), 2);
    // The installed record notes its own name and the version of the package, joined by "@".
    // Together with the flag checked next this is what marks the package as installed.
    EXPECT_EQ(box->GetInfo(), QStringLiteral("ContactsOnB@") + installer.Package()->GetVersion());
    EXPECT_EQ(box->GetFlags() & 8, 8);
    // The new read finds nothing left to install.
    for (const char* name : {"CONTACT", "COUNTRY"}) {
        // Entries are looked up anew, since the read after the installation has made new ones.
        TPackageChangeInfo* entry = Entry(installer, QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(entry->DataClass.Existing) << name;
    }
    // B keeps the COUNTRY its set-up ships, a system class that no package replaces: the package's
    // own COUNTRY still reads as a change of it.
    EXPECT_EQ(Entry(installer, QStringLiteral("COUNTRY"))->Kind, SKindModified) << Shape(installer).toStdString();

    // A second round: the package's CONTACT has a new layout and one record a new name. Only the
    // layout and the records are chosen; the records B holds are updated under their IDs.
    const QString folder = box->CacheDir();
    // The change is made in the cache folder of the record, where the window reads the package
    // from; the record itself is not saved again. The definition file stays as it is, so only the
    // layout differs.
    Write(folder + QStringLiteral("classes/CONTACT/layout.js"), "[ new Attribute( { name: 'NAME' } ) ]");
    bool renamed = false;
    for (QDirIterator it(folder + QStringLiteral("classes/CONTACT/data"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // The file names below the data folder are not known to the test, so the record is found
        // by its content. The quotes around the name keep the search from matching a longer text.
        if (Read(path).contains("\"Ada\"")) {
            Edit(path, "\"Ada\"", "\"Ada L.\"");
            renamed = true;
        }
    }
    ASSERT_TRUE(renamed);
    Bind(installer, b.get(), box, PackageModes::Install);
    contactEntry = Entry(installer, QStringLiteral("CONTACT"));
    ASSERT_NE(contactEntry, nullptr);
    // "Data" reads as new although the second system already holds both records, so the kind says
    // nothing about whether records will be added. That is what the list of names at the end
    // checks.
    EXPECT_EQ(Shape(contactEntry), QStringLiteral("CONTACT modified\n  Definition\n  Layout modified\n  Data new\n"));
    installer.SetStorages(storages);
    {
        TBoxAnswerer answers;
        installer.Install();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.GetIsInstalling() && !installer.Reading(); }, 120000));
        ASSERT_FALSE(answers.Told.isEmpty());
        EXPECT_EQ(answers.Told.back(), QStringLiteral("Installation completed.")) << installer.InstallErrors().join(u'|').toStdString();
    }
    EXPECT_EQ(installed->GetAttributesLayoutCode(), QStringLiteral("[ new Attribute( { name: 'NAME' } ) ]"));
    TRef<TDataRecords> updated = b->NewDataRecords(installed, false, nullptr);
    updated->Open();
    QStringList names;
    for (int32_t i = 0; i < updated->Count(); ++i)
        names << V2Str(updated->Get<TRecord>(i)->GetValueByName(QStringLiteral("NAME")));
    // The order in which the server returns records is not part of the test, so the names are
    // sorted before the comparison. Added records would make four names instead of two.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Ada L."), QStringLiteral("Grace")})) << "updated, not added";
    // The client goes before its server is stopped, the same order as in TearDown.
    b.reset();
    other.Stop();
}

// Takes one package record through the actions of create mode in sequence: adding a class, adding
// it again, merging records, a refused save, renaming and a change of ID. The steps build on each
// other, so each starts by resetting what it checks, above all the modified mark.
TEST_F(PackageManagerE2ETest, AClassComesWithWhatItDependsOnAndASaveAsksForWhatIsMissing) {
    TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    TApplication* record = NewRecord(QStringLiteral("Built"));
    TPackageManager builder;
    Bind(builder, Client.get(), record, PackageModes::Create);

    const QStringList added = builder.AddClassWithDependencies(contact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builder.Reading(); }, 60000));
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(added.back(), QStringLiteral("CONTACT")) << added.join(u',').toStdString();
    EXPECT_TRUE(builder.GetIsModified());
    EXPECT_NE(Entry(builder, QStringLiteral("CONTACT")), nullptr) << "read anew";

    // A second add takes the class afresh: its records stay behind.
    TRef<TDataRecords> people = Client->NewDataRecords(contact, false, nullptr);
    people->Add()->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Ada")));
    // The records are put straight into the package's class so that the second add has something
    // to drop. They are never saved, so they do not count among the records read from the server
    // further down.
    builder.Package()->Class(QStringLiteral("CONTACT"))->SetData(people.get());
    builder.AddClassWithDependencies(contact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builder.Reading(); }, 60000));
    ASSERT_TRUE(builder.Package()->Class(QStringLiteral("CONTACT")));
    EXPECT_EQ(builder.Package()->Class(QStringLiteral("CONTACT"))->GetData(), nullptr);

    // Records added twice merge by ID.
    TPackageChangeInfo* contactEntry = Entry(builder, QStringLiteral("CONTACT"));
    ASSERT_NE(contactEntry, nullptr);
    TRef<TDataRecords> stored = Client->NewDataRecords(contact, false, nullptr);
    for (const char* name : {"Ada", "Grace"}) {
        TRecord* person = stored->Add();
        person->SetValueByName(QStringLiteral("NAME"), TVariant(QString::fromLatin1(name)));
        person->Save();
    }
    TRef<TDataRecords> again = Client->NewDataRecords(contact, false, nullptr);
    again->Open();
    // The count is taken from the server and not written as 2, so it stays right if the set-up
    // should bring records. With an empty table at the start, both sets hold the same two records,
    // and a merge that ignored the IDs would give four.
    const int32_t count = again->Count();
    builder.AddData(contactEntry, stored.get());
    builder.AddData(contactEntry, again.get());
    ASSERT_NE(contactEntry->Data(), nullptr);
    EXPECT_EQ(contactEntry->Data()->Count(), count);

    // Without the looked-up COUNTRY the save asks first; "No" writes nothing.
    builder.Package()->DeleteClass(QStringLiteral("COUNTRY"));
    {
        // Clicks the second button, which declines. Exactly one text is expected, so the save must
        // stop after the refusal and show nothing more.
        TBoxAnswerer answers(1);
        EXPECT_FALSE(builder.Save());
        ASSERT_EQ(answers.Told.size(), 1);
        EXPECT_TRUE(answers.Told[0].startsWith(QStringLiteral("The package is missing some dependencies: \r\nData Classes: COUNTRY")))
            << answers.Told[0].toStdString();
    }
    EXPECT_TRUE(record->IsNew()) << "nothing saved";
    EXPECT_TRUE(builder.GetIsModified());

    // Renaming the package in its "Package" tab renames its node, the holder's caption and the
    // package, and marks it modified.
    QWidget holder;
    // The window sets the title of the widget that holds it, so it needs a parent here for the
    // caption to be seen.
    builder.setParent(&holder);
    builder.SetIsModified(false);
    builder.AttributeValueChange(QStringLiteral("name"), TVariant(QStringLiteral("Renamed")));
    EXPECT_EQ(builder.Root()->Name, QStringLiteral("Renamed"));
    // The name is checked in the model as well as in the entry, since the tree shows the model's
    // data and the entry could change without it.
    EXPECT_EQ(builder.Model()->index(0, 0).data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(holder.windowTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(builder.Package()->GetName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(builder.GetIsModified());
    // The holder is declared after the builder and is therefore destroyed first. Qt deletes a
    // widget's children with it, and the builder lives on the stack, so it has to be taken out of
    // the holder before that.
    builder.setParent(nullptr);

    // "Change ID" changes the record's ID, name and version without marking the package modified.
    // Through its input box: both values confirmed unchanged change nothing.
    builder.SetIsModified(false);
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString oldId = record->GetIDText();
    // Opens the input box through the click and runs the second function on it while it is open.
    // The box has to start with the record's current ID and name; both are then overwritten with
    // the arguments, and passing the current values means confirming unchanged.
    const auto changeId = [&](const QString& AID, const QString& AName) {
        UITests::WithModal<bool>([&] { builder.ChangeIDClick(); return true; }, [&](QDialog& ADialog) {
            auto& box = dynamic_cast<TInputQueryDialog&>(ADialog);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Change Module ID"));
            ASSERT_EQ(box.Edits.size(), 2);
            EXPECT_EQ(box.Prompts[0]->text(), QStringLiteral("ID:"));
            EXPECT_EQ(box.Prompts[1]->text(), QStringLiteral("Name:"));
            EXPECT_EQ(box.Edits[0]->text(), record->GetIDText());
            EXPECT_EQ(box.Edits[1]->text(), record->GetName());
            box.Edits[0]->setText(AID);
            box.Edits[1]->setText(AName);
            box.btnOK->click();
        });
    };
    const QString oldVersion = V2Str(record->GetValueByName(QStringLiteral("VER")));
    // Confirming the same values must not touch the version. The next call changes both values,
    // and there the version has to follow the new ID, so the two calls together show when it is
    // set.
    changeId(oldId, record->GetName());
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VER"))), oldVersion);
    changeId(id, QStringLiteral("Built2"));
    EXPECT_EQ(record->GetIDText(), id);
    EXPECT_EQ(record->GetName(), QStringLiteral("Built2"));
    EXPECT_EQ(V2Str(record->GetValueByName(QStringLiteral("VER"))), id);
    EXPECT_FALSE(builder.GetIsModified());

    // In install mode "save" writes nothing and answers true.
    builder.SetMode(PackageModes::Install);
    EXPECT_TRUE(builder.Save());
    EXPECT_TRUE(record->IsNew());
}

// Goes from a missing column to the statement that adds it: validate the storages, choose the
// class, list its findings, then show the DDL of the focused storage. Each step is checked for
// what it must not do yet as well as for what it does.
TEST_F(PackageManagerE2ETest, AfterTheValidationTheFocusedStorageShowsTheDDLThatBringsItsTableUpToDate) {
    WritePackage();
    const TRef<IStorage> storage = DropContactsBorn();
    TPackageManager manager;
    manager.resize(1000, 700);
    manager.show();
    Load(manager, PackageModes::Install);
    TPackageChangeInfo* entry = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(entry, nullptr);
    // The storage is set by hand because no class in the package is modified yet, and the
    // validation has to run on the storage whose table lost the column. LoadStorages brings it
    // into the panel, where it becomes the focused one.
    manager.SetStorages({storage});
    manager.LoadStorages();
    ASSERT_EQ(manager.FocusedStorage(), storage.get());
    // The tabs follow the current entry, so CONTACT has to be selected before their visibility
    // means anything.
    manager.Tree()->setCurrentIndex(manager.Model()->IndexOf(entry));
    EXPECT_FALSE(manager.Tab("tsDDL")->TabVisible()) << "nothing validated yet";

    manager.ValidateStructure();
    // The validation runs on after the call returns. Its end is seen by the result being kept on
    // the entry under this storage, the same lookup that SchemaVerify offers elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(entry->SchemaVerify(storage.get())); }, 60000));
    QTest::qWait(50);
    EXPECT_TRUE(manager.Messages().isEmpty()) << "an unchosen class lists no findings";
    // The finding changed the class: now it may be chosen, and its findings are listed.
    EXPECT_EQ(entry->Kind, SKindModified);
    // Findings are listed for chosen classes only, which is why the message list was still empty.
    // The list is filled again by an explicit call after the choice has changed.
    manager.SelChanged(entry, true);
    manager.FillSchemaErrors();
    bool listed = false;
    // A finding's text starts with class and storage, joined as "CONTACT@" plus the storage's name
    // and a colon, so messages about other classes or storages do not count. The icon tells
    // whether it is an error.
    for (const auto& [icon, text] : manager.Messages())
        if (text.startsWith(QStringLiteral("CONTACT@") + storage->GetName() + QStringLiteral(": "))) listed = icon == QStringLiteral("error");
    EXPECT_TRUE(listed) << "the missing column is an error of CONTACT in its storage";

    manager.FillContentData();
    ASSERT_TRUE(manager.Tab("tsDDL")->TabVisible());
    const QString ddl = manager.Editor("DDLEditor")->text();
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("--------------------------Document class CONTACT DDL----------------------------------------\n")))
        << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("BORN"))) << ddl.toStdString();
    EXPECT_EQ(manager.Tab("tsDDL")->TabIcon(), QStringLiteral("warning"));
    manager.EditorsControl()->SetActivePage(manager.Tab("tsDDL"));
    EXPECT_TRUE(manager.CheckBoxesPanel()->isVisibleTo(&manager)) << "the DDL options over the DDL tab";
    // Only table statements without indices and constraints; the option regenerates at once.
    manager.IgnoreConstraints()->click();
    const QString tables = manager.Editor("DDLEditor")->text();
    EXPECT_TRUE(tables.contains(QStringLiteral("BORN"))) << tables.toStdString();
    EXPECT_FALSE(tables.contains(QStringLiteral("INDEX"), Qt::CaseInsensitive)) << tables.toStdString();
}

TEST_F(PackageManagerE2ETest, AChangedDefinitionInstallsItsNewFieldIntoTheClassAndItsTable) {
    WritePackage({"CONTACT"});
    RelabelContactAndAddPhone();
    TPackageManager manager;
    Load(manager, PackageModes::Install);
    TPackageChangeInfo* entry = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->Kind, SKindModified) << Shape(manager).toStdString();
    // The test sets no storages. The window takes them from the modified class, and with an empty
    // list the installation would have to ask for one.
    ASSERT_FALSE(manager.Storages().empty()) << "the class's own working storage";
    {
        const QStringList told = Installed(manager);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.back(), QStringLiteral("Installation completed.")) << told.join(u'|').toStdString();
    }
    // The read after the installation found nothing to complain about, so the table and the
    // changed definition agree.
    EXPECT_TRUE(manager.Messages().isEmpty()) << "the table stands as the definition asks";
    TDataClass* cls = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetLabel(), QStringLiteral("Clients"));
    EXPECT_FALSE(cls->IsCheckedOut()) << "checked in again";
    // The table has the new column: a record keeps its phone through the server.
    TRef<TDataRecords> people = Client->NewDataRecords(cls, false, nullptr);
    TRecord* person = people->Add();
    person->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Ada")));
    // The definition alone could list PHONE without the table having it. Storing a value and
    // reading it back in a new set needs the real column.
    person->SetValueByName(QStringLiteral("PHONE"), TVariant(QStringLiteral("555 0100")));
    person->Save();
    TRef<TDataRecords> back = Client->NewDataRecords(cls, false, nullptr);
    back->Open();
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(V2Str(back->Get<TRecord>(0)->GetValueByName(QStringLiteral("PHONE"))), QStringLiteral("555 0100"));
    // The new read finds nothing left to install.
    entry = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Kind, QString()) << Shape(manager).toStdString();
}

// The package is written from two apps, then the system is changed so that the parent's ID belongs
// to an app of another name and the child no longer exists. The installation has to give the
// parent a new ID, point the child at it and show both in the tree without a new login.
TEST_F(PackageManagerE2ETest, ANewAppWhoseIDIsTakenGetsANewOneItsChildFollowsAndBothJoinTheNavigationTree) {
    TUINavigation* navigation = Client->GetUIManager()->Navigation();
    TApplication* root = navigation->Root()->App();
    ASSERT_NE(root, nullptr);
    // On the system: the folder app "Pkg.Desk" below the root and its app "Pkg.Desk.Orders" with
    // one file, packaged.
    const auto app = [this](const char* AName, const char* ALabel, const char* AKind, IApplication* AParent) {
        TApplication* added = NewRecord(QString::fromLatin1(AName));
        added->SetLabel(QString::fromLatin1(ALabel));
        added->SetKind(QString::fromLatin1(AKind));
        added->SetParentApp(AParent);
        return added;
    };
    TApplication* desk = app("Pkg.Desk", "Desk", "C", root);
    desk->Save();
    TApplication* orders = app("Pkg.Desk.Orders", "Desk orders", "A", desk);
    const QString source = Home.filePath(QStringLiteral("sources/index.mjs"));
    Write(source, "export default class Orders {}\n");
    orders->Files()->Add(QStringLiteral("index.mjs"), source);
    orders->Save();
    // Noted before the package is written and the record renamed, since the checks at the end
    // compare both the newly installed app and the renamed one with this ID.
    const QString deskID = desk->GetIDText();
    WriteAppsPackage(QStringLiteral("desk"), {desk, orders});
    // The desk's ID now belongs to "Pkg.Moved"; the orders app is gone.
    desk->Edit();
    desk->SetName(QStringLiteral("Pkg.Moved"));
    desk->Save();
    orders->Delete();
    // The tree is built after the renaming and the deletion, so neither of the package's apps is
    // in it at the start. The reference has to live until the tree is cleared at the end.
    const TRef<TApplications> all = RebuildNavigation(navigation);
    ASSERT_EQ(navigation->FindApp(QStringLiteral("Pkg.Desk")), nullptr);
    TAppsView view;
    view.resize(300, 400);
    view.Initialize(Client.get());
    // Installed as the tree's view, as the main window installs its apps view.
    Client->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(&view));
    view.show();

    TPackageManager manager;
    Load(manager, PackageModes::Install);
    ASSERT_EQ(Shape(manager), QStringLiteral("desk\nPkg.Desk new\nPkg.Desk.Orders new\n  index.mjs new\n"));
    {
        const QStringList told = Installed(manager);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.back(), QStringLiteral("Installation completed.")) << told.join(u'|').toStdString();
    }
    // In the system: the desk under a new ID, the orders app below it with its file.
    TRef<TApplications> saved(new TApplications(Client->Session()));
    saved->Open();
    TApplication* newDesk = saved->GetByName(QStringLiteral("Pkg.Desk"));
    TApplication* newOrders = saved->GetByName(QStringLiteral("Pkg.Desk.Orders"));
    ASSERT_TRUE(newDesk && newOrders);
    // Two checks belong together: the new app must not have the old ID, and the renamed app must
    // still have it. An installation that overwrote the record by its ID would fail the second.
    EXPECT_NE(newDesk->GetIDText(), deskID);
    EXPECT_EQ(saved->GetByName(QStringLiteral("Pkg.Moved"))->GetIDText(), deskID) << "the holder keeps its ID";
    // The package recorded the parent's old ID for the child. Left as it was, it would place the
    // child below "Pkg.Moved", so it has to be replaced by the ID the parent was given.
    EXPECT_EQ(V2Str(newOrders->GetValueByName(QStringLiteral("PARENT"))), newDesk->GetIDText());
    newOrders->Files()->Open();
    EXPECT_NE(newOrders->Files()->GetByName(QStringLiteral("index.mjs")), nullptr);
    // In the navigation tree and the apps view at once, each below its parent.
    TUINavigationNode* deskNode = navigation->FindApp(QStringLiteral("Pkg.Desk"));
    TUINavigationNode* ordersNode = navigation->FindApp(QStringLiteral("Pkg.Desk.Orders"));
    ASSERT_TRUE(deskNode && ordersNode);
    EXPECT_EQ(deskNode->Parent(), navigation->Root());
    EXPECT_EQ(ordersNode->Parent(), deskNode);
    EXPECT_EQ(deskNode->Text(), QStringLiteral("Desk"));
    EXPECT_EQ(deskNode->App()->GetIDText(), newDesk->GetIDText());
    EXPECT_FALSE(deskNode->App()->IsNew() || deskNode->App()->IsEditing()) << "a copy of the stored record";
    EXPECT_EQ(deskNode->App()->Records(), all.get()) << "kept by the tree's own set";
    // Goes from the navigation node to the view's node and on to the model index. A valid index
    // with the right text shows that the view was told about the new nodes while it was open.
    const QModelIndex shown = view.Tree()->Model()->IndexOf(view.Tree()->GetNode(ordersNode));
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.data().toString(), QStringLiteral("Desk orders"));
    EXPECT_EQ(TAppsViewModel::NodeOf(shown.parent()), deskNode);
    // The new read finds both installed.
    for (const char* name : {"Pkg.Desk", "Pkg.Desk.Orders"}) {
        TPackageChangeInfo* entry = Entry(manager, QString::fromLatin1(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->Kind, QString()) << Shape(manager).toStdString();
    }
    // The view is a local object and the manager holds a plain pointer to it, so it is taken off
    // before it is destroyed. The tree is cleared while the set its nodes refer to is still held.
    Client->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(nullptr));
    Client->GetUIManager()->Clear();
}

TEST_F(PackageManagerE2ETest, AClassWhoseOnlyChosenPartIsItsLayoutIsNotAttachedAgain) {
    WritePackage({"CONTACT"});
    Write(Folder + QStringLiteral("/classes/CONTACT/layout.js"), "[ new Attribute( { name: 'NAME' } ) ]");
    // The table lacks a column the definition has: attaching the class again would bring it back.
    const TRef<IStorage> storage = DropContactsBorn();
    TPackageManager manager;
    Load(manager, PackageModes::Install);
    TPackageChangeInfo* entry = Entry(manager, QStringLiteral("CONTACT"));
    ASSERT_NE(entry, nullptr);
    // Only the layout has a kind; the definition has none even though the table lacks a column,
    // since this read does not compare tables. The installation therefore has the layout as its
    // only chosen part.
    ASSERT_EQ(Shape(entry), QStringLiteral("CONTACT modified\n  Definition\n  Layout modified\n"));
    // A target storage is given on purpose. The class could be attached to it, so the column
    // staying away shows a decision of the installation and not the lack of a target.
    manager.SetStorages({storage});
    {
        const QStringList told = Installed(manager);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.back(), QStringLiteral("Installation completed.")) << told.join(u'|').toStdString();
    }
    TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    EXPECT_EQ(contact->GetAttributesLayoutCode(), QStringLiteral("[ new Attribute( { name: 'NAME' } ) ]"));
    // The column is still missing: a record with a birth date cannot be stored.
    TRef<TDataRecords> people = Client->NewDataRecords(contact, false, nullptr);
    TRecord* person = people->Add();
    person->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Ada")));
    person->SetValueByName(QStringLiteral("BORN"), TVariant::FromDate(45292.0));
    // The failing save is the proof: with the column brought back, this record would be stored. It
    // has to be a value in BORN, as a record with a name alone would fit the table as it is.
    EXPECT_THROW(person->Save(), std::exception) << "not attached again";
}

// Lets the same query run three times over 1001 records, with the limit starting at 1000. What is
// asked and how many records are added depend on the limit left by the run before, so the rows of
// the table cannot be reordered.
TEST_F(PackageManagerE2ETest, AddDataAsksToRaiseTheLimitWhenTheQueryReturnsExactlyAsManyRecords) {
    TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    // One record more than the default limit of 1000.
    TRef<TDataRecords> people = Client->NewDataRecords(contact, false, nullptr);
    for (int i = 0; i < 1001; ++i) {
        TRecord* person = people->Add();
        person->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Person %1").arg(i)));
        person->Save();
    }
    TPackageManager builder;
    Bind(builder, Client.get(), NewRecord(QStringLiteral("Limited")), PackageModes::Create);
    builder.AddClassWithDependencies(contact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builder.Reading(); }, 60000));
    TPackageChangeInfo* entry = Entry(builder, QStringLiteral("CONTACT"));
    ASSERT_NE(entry, nullptr);
    // AddDataClick works on the entry selected in the tree, so CONTACT is made the current one
    // first.
    builder.Tree()->setCurrentIndex(builder.Model()->IndexOf(entry));
    // In turn: the question cancelled, the limit raised, and the raised limit kept, so that the
    // same query no longer reaches it. Each row: the answer (none: cancelled), whether it is asked,
    // the records added.
    const struct {
        const char* Answer;
        bool Asked;
        int Added;
    } cases[] = {{nullptr, true, 1000}, {"1500", true, 1001}, {nullptr, false, 1001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer ? c.Answer : "cancelled");
        // Records are held by the package's class and shown through the entry, so both are
        // emptied. Left in place, the 1000 from the first row would merge with the next result and
        // hide how many the query returned.
        builder.Package()->DeleteClassData(QStringLiteral("CONTACT"));
        entry->Data(nullptr);
        QStringList asked;
        QTimer answer;
        answer.setInterval(5);
        // One callback handles both dialogs by their title. The query dialog is accepted as it
        // stands; the limit question is either rejected or given its number first. A dialog still
        // open at the next tick is noted again, which is why the titles are checked by presence
        // and not by count.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            asked << dialog->windowTitle();
            if (dialog->windowTitle() == QLatin1String("Maximum records limit acheved")) {
                if (!c.Answer) {
                    dialog->reject();
                    return;
                }
                dialog->findChild<QLineEdit*>()->setText(QString::fromLatin1(c.Answer));
            }
            dialog->accept();
        });
        answer.start();
        builder.AddDataClick();
        answer.stop();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.front(), QStringLiteral("Query Data from Contacts"));
        EXPECT_EQ(asked.contains(QStringLiteral("Maximum records limit acheved")), c.Asked) << asked.join(u'|').toStdString();
        ASSERT_NE(entry->Data(), nullptr);
        EXPECT_EQ(entry->Data()->Count(), c.Added);
    }
}

// The app below the root carries system values in its ID and its version. Choosing it has to bring
// a message and leave the dialog open, with the package and its modified mark untouched.
TEST_F(PackageManagerE2ETest, AddAppRefusesAnUnchangedSystemAppAndKeepsTheChoiceOpen) {
    TUINavigation* navigation = Client->GetUIManager()->Navigation();
    // An app as a server installation brings it below the root: a system ID, never changed.
    TApplication* tools = NewRecord(QStringLiteral("System.Tools"));
    // ID and version get the same text of 26 zeros and six more characters, 32 in all. The check
    // on VersionID() below makes sure that the zeros survived the save, since a changed version
    // would make this an app that may be added.
    for (const char* field : {"ID", "VER"})
        tools->SetValueByName(QLatin1String(field), TVariant(QString(26, u'0') + QStringLiteral("12e2e1")));
    tools->SetParentApp(navigation->Root()->App());
    tools->Save();
    const TRef<TApplications> all = RebuildNavigation(navigation);
    TUINavigationNode* system = navigation->FindApp(QStringLiteral("System.Tools"));
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->App()->VersionID().startsWith(QString(26, u'0'))) << system->App()->VersionID().toStdString();
    TPackageManager builder;
    Bind(builder, Client.get(), NewRecord(QStringLiteral("Apps")), PackageModes::Create);
    // The refusal is a message box on top of the apps dialog, so it is answered by this object
    // while the second function below is inside its click on OK.
    TBoxAnswerer answers;
    bool open = false;
    WithModal<bool>(
        [&] {
            builder.AddAppClick();
            return true;
        },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<TAppsDialog&>(ADialog);
            TAppsView_TreeView* tree = dialog.AppsView->Tree();
            tree->Select(tree->GetNode(system));
            dialog.btnOK->click();
            // The state is noted between OK and Cancel, because the dialog has to be closed for
            // the blocked AddAppClick to return, and after that nothing would tell whether OK had
            // closed it.
            open = dialog.isVisible();
            dialog.btnCancel->click();
        });
    EXPECT_TRUE(open) << "the refusal keeps the dialog open";
    EXPECT_EQ(answers.Told, QStringList{QStringLiteral("Cannot add unchanged system apps to a package.\r\nTo update system apps, "
                                                       "just re-install server to a desired version.")});
    EXPECT_FALSE(builder.Package()->App(system->App()->GetName()));
    EXPECT_FALSE(builder.GetIsModified());
    Client->GetUIManager()->Clear();
}

// Builds a chain of three classes from the text of COUNTRY, installs them on a storage borrowed
// from CONTACT and then packages the last one. It checks where the new classes are attached and
// that a base class comes right before the class built on it.
TEST_F(PackageManagerE2ETest, NewClassesAttachToTheSystemsStorageAndAClassComesAfterItsBase) {
    // Installed from a package first: THIRD, BASE1 with a lookup onto THIRD, and CHILD on BASE1.
    WritePackage({"COUNTRY"});
    const QString classes = Folder + QStringLiteral("/classes/");
    const QByteArray country = Read(classes + QStringLiteral("COUNTRY/class.xml"));
    // The class text is edited by plain replacement, which does nothing if the text is not found.
    // This makes sure that the base can be replaced for CHILD below.
    ASSERT_TRUE(country.contains("<base>SYS$DATA</base>")) << country.constData();
    // Renames every mention of COUNTRY, in capitals, in small letters and as the label, so the
    // copy shares no name with its model. The text is taken by value, and each class starts from
    // the unchanged original.
    const auto write = [&](const char* AName, QByteArray AText) {
        AText.replace("COUNTRY", AName).replace("country", QByteArray(AName).toLower()).replace("Countries", AName);
        Write(classes + QLatin1String(AName) + QStringLiteral("/class.xml"), AText);
    };
    write("THIRD", country);
    // The added field also names COUNTRY as its source, and the helper turns that into BASE1 with
    // the rest. The lookup refers to THIRD, which is what makes BASE1 depend on it.
    write("BASE1", QByteArray(country).replace(
                       "</fields>", "<field9><source>COUNTRY</source><name>OTHER</name><type>FixString</type><size>32</size>"
                                    "<kind>LookUp</kind><lookUp><dataClass>THIRD</dataClass><keyField>ID</keyField></lookUp>"
                                    "</field9></fields>"));
    // Besides getting BASE1 as its base, the class has its field NAME renamed to TITLE, so its own
    // field differs from the one BASE1 already has.
    write("CHILD", QByteArray(country).replace("<base>SYS$DATA</base>", "<base>BASE1</base>").replace("<name>NAME</name>", "<name>TITLE</name>"));
    // The list is written anew and leaves COUNTRY out, though its folder is still there. The order
    // puts each class after the ones it needs: THIRD, then BASE1 with the lookup, then CHILD.
    Write(Folder + QStringLiteral("/classes.json"), R"(["THIRD","BASE1","CHILD"])");
    {
        TPackageManager installer;
        Load(installer, PackageModes::Install);
        TPackageChangeInfo* childEntry = Entry(installer, QStringLiteral("CHILD"));
        QStringList told;
        for (const auto& [icon, text] : installer.Messages()) told << text;
        ASSERT_NE(childEntry, nullptr) << Shape(installer).toStdString() << told.join(u'|').toStdString();
        ASSERT_EQ(childEntry->Kind, SKindNew) << Shape(installer).toStdString();
        // The target as install mode offers it for a changed class: that class's own storage record.
        TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        // The storage object belongs to CONTACT's own list of working storages. The installation
        // must not move it into the lists of the new classes, which is what the count of 1 for
        // CONTACT checks afterwards.
        installer.SetStorages({contact->GetWorkingStorages()->Get(0)});
        TBoxAnswerer answers;
        installer.Install();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !installer.GetIsInstalling() && !installer.Reading(); }, 120000));
        ASSERT_FALSE(answers.Told.isEmpty());
        ASSERT_EQ(answers.Told.back(), QStringLiteral("Installation completed.")) << answers.Told.join(u'|').toStdString();
    }
    TDataClass* child = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CHILD"));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->GetBaseClassName(), QStringLiteral("BASE1"));
    TDataClass* contact = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    const QString storage = contact->GetWorkingStorages()->Get(0)->GetName();
    EXPECT_TRUE(child->GetWorkingStorages()->GetByName(storage)) << "attached";
    EXPECT_EQ(contact->GetWorkingStorages()->Count(), 1) << "CONTACT's own storage record stays its own";

    TPackageManager builder;
    Bind(builder, Client.get(), NewRecord(QStringLiteral("Chain")), PackageModes::Create);
    const QStringList added = builder.AddClassWithDependencies(child);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builder.Reading(); }, 60000));
    // The base before the class, the class last.
    ASSERT_GE(added.size(), 2) << added.join(u',').toStdString();
    // The last two names are compared, since THIRD and other classes may stand before them. A list
    // ending in THIRD, BASE1, CHILD yields BASE1, CHILD here.
    EXPECT_EQ(added.mid(added.size() - 2), QStringList({QStringLiteral("BASE1"), QStringLiteral("CHILD")}))
        << added.join(u',').toStdString();
    EXPECT_TRUE(builder.Package()->Class(QStringLiteral("BASE1")));
}

// First a plain dependency, where the other class has to come in ahead of CONTACT, then one in
// both directions. The refusal has to come before any change, so the test compares the count of
// classes, the records and the modified mark with their state before the call.
TEST_F(PackageManagerE2ETest, AddClassBringsTheClassesItDependsOnFirstAndACycleLeavesThePackageAsItWas) {
    TDataClasses* classes = Client->Session()->GetDataClasses();
    TDataClass* contact = classes->ClassByName(QStringLiteral("CONTACT"));
    TDataClass* country = classes->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(country, nullptr);
    DependOn(contact, QStringLiteral("COUNTRY"));
    // DependOn asserts inside itself and returns here even after a failure. Going on without the
    // row would test something else.
    if (HasFatalFailure()) return;
    TPackageManager builder;
    Bind(builder, Client.get(), NewRecord(QStringLiteral("Looked")), PackageModes::Create);
    const QStringList added = builder.AddClassWithDependencies(contact);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !builder.Reading(); }, 60000));
    ASSERT_TRUE(added.contains(QStringLiteral("COUNTRY"))) << added.join(u',').toStdString();
    EXPECT_LT(added.indexOf(QStringLiteral("COUNTRY")), added.indexOf(QStringLiteral("CONTACT"))) << added.join(u',').toStdString();
    EXPECT_EQ(added.back(), QStringLiteral("CONTACT"));
    EXPECT_TRUE(builder.Package()->Class(QStringLiteral("COUNTRY")));

    // COUNTRY now depends on CONTACT too: the add refuses the cycle before it changes anything, so
    // CONTACT keeps its records and COUNTRY, taken out meanwhile, stays out.
    DependOn(country, QStringLiteral("CONTACT"));
    if (HasFatalFailure()) return;
    builder.Package()->DeleteClass(QStringLiteral("COUNTRY"));
    TRef<TDataRecords> people = Client->NewDataRecords(contact, false, nullptr);
    people->Add()->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Ada")));
    builder.Package()->Class(QStringLiteral("CONTACT"))->SetData(people.get());
    // Taken after COUNTRY was removed, so an add that brought it back before noticing the cycle
    // would raise the count.
    const int32_t count = builder.Package()->ClassCount();
    builder.SetIsModified(false);
    try {
        builder.AddClassWithDependencies(contact);
        // Reached only if the call did not throw, so a cycle that goes through unnoticed fails the
        // test instead of passing in silence.
        ADD_FAILURE() << "a cycle was added";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("circular dependency"))) << e.Message().toStdString();
    }
    EXPECT_EQ(builder.Package()->ClassCount(), count);
    EXPECT_FALSE(builder.Package()->Class(QStringLiteral("COUNTRY")));
    ASSERT_TRUE(builder.Package()->Class(QStringLiteral("CONTACT")));
    EXPECT_NE(builder.Package()->Class(QStringLiteral("CONTACT"))->GetData(), nullptr) << "records kept";
    EXPECT_FALSE(builder.GetIsModified());
}

// Installing new classes with the storage question answered as it stands (nothing ticked) puts
// them into the system's storage: their first record is taken.
TEST_F(PackageManagerE2ETest, NewClassesInstalledWithNoStorageChosenGoToTheSystemsStorage) {
    WritePackage({"COUNTRY"});
    const QString classes = Folder + QStringLiteral("/classes/");
    QByteArray text = Read(classes + QStringLiteral("COUNTRY/class.xml"));
    // The replacements work on the variable itself, one after the other, and cover the name, its
    // small-letter form and the label.
    Write(classes + QStringLiteral("PLACE/class.xml"),
          text.replace("COUNTRY", "PLACE").replace("country", "place").replace("Countries", "Places"));
    Write(Folder + QStringLiteral("/classes.json"), R"(["PLACE"])");
    TPackageManager installer;
    Load(installer, PackageModes::Install);
    TPackageChangeInfo* place = Entry(installer, QStringLiteral("PLACE"));
    ASSERT_NE(place, nullptr) << Shape(installer).toStdString();
    ASSERT_EQ(place->Kind, SKindNew);
    // The only class in the list is new, so no modified class offers its storages and the window
    // has to ask. Without this check the question might never come, and the test would not cover
    // it.
    ASSERT_TRUE(installer.Storages().empty());
    // The storage question is confirmed as it opens.
    QStringList asked;
    QTimer confirm;
    confirm.setInterval(5);
    // Two timers share the work: this one accepts dialogs that are not message boxes, and the
    // answerer inside Installed takes the message boxes. The exclusion keeps each to its own, so
    // the texts told are not lost.
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<TMessageDialog*>(dialog)) return;
        asked << dialog->windowTitle();
        dialog->accept();
    });
    confirm.start();
    const QStringList told = Installed(installer);
    confirm.stop();
    // The list is compared as a whole, so the question has to come exactly once and no other
    // dialog may appear.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Choose Storages")});
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back(), QStringLiteral("Installation completed.")) << told.join(u'|').toStdString();
    TDataClass* installed = Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("PLACE"));
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->GetWorkingStorages()->GetByName(QStringLiteral("SYSTEM"))) << "attached";
    TRef<TDataRecords> places = Client->NewDataRecords(installed, false, nullptr);
    places->Open();
    TRecord* record = places->Add();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Harbour"));
    // The record is the real proof of the attachment: saving it needs a table in the storage,
    // which the entry in the list of working storages alone does not show.
    EXPECT_NO_THROW(record->Save());
}

// A package's app of no parent stands for the root, as the navigation tree places such apps: once
// installed, its child shows right below the root and the app itself as no node of its own.
TEST_F(PackageManagerE2ETest, AnInstalledAppOfNoParentBringsItsChildBelowTheNavigationRoot) {
    TUINavigation* navigation = Client->GetUIManager()->Navigation();
    TApplication* top = NewRecord(QStringLiteral("Pkg.Top"));
    top->SetLabel(QStringLiteral("Top"));
    // The parent is saved before the child refers to it, and the package below lists them in the
    // same order.
    top->Save();
    TApplication* board = NewRecord(QStringLiteral("Pkg.Top.Board"));
    board->SetLabel(QStringLiteral("Board"));
    board->SetParentApp(top);
    const QString source = Home.filePath(QStringLiteral("sources/index.mjs"));
    Write(source, "export default class Board {}\n");
    board->Files()->Add(QStringLiteral("index.mjs"), source);
    board->Save();
    WriteAppsPackage(QStringLiteral("top"), {top, board});
    // The package has been written, so both apps can go, the child before its parent. The
    // installation then has to create them, and the tree built next starts without either.
    board->Delete();
    top->Delete();
    const TRef<TApplications> all = RebuildNavigation(navigation);
    ASSERT_EQ(navigation->FindApp(QStringLiteral("Pkg.Top.Board")), nullptr);

    TPackageManager manager;
    Load(manager, PackageModes::Install);
    const QStringList told = Installed(manager);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.back(), QStringLiteral("Installation completed.")) << told.join(u'|').toStdString();
    TUINavigationNode* boardNode = navigation->FindApp(QStringLiteral("Pkg.Top.Board"));
    ASSERT_NE(boardNode, nullptr) << "shown without a new login";
    // The child's parent record is "Pkg.Top", yet its node hangs at the root, because the app
    // without a parent gets no node of its own. The last check confirms that by finding none.
    EXPECT_EQ(boardNode->Parent(), navigation->Root());
    EXPECT_EQ(boardNode->Text(), QStringLiteral("Board"));
    EXPECT_EQ(navigation->FindApp(QStringLiteral("Pkg.Top")), nullptr) << "it stands for the root";
    Client->GetUIManager()->Clear();
}

} // namespace
