// A package folder on the road to the real server program: a create-mode package of CONTACT with
// its records and one app saved by one session; the records deleted on the server; a second
// session loads the folder in install mode and finds the definition, layout code, script, records
// and app files as they were packaged, and the records back on the server under their own IDs.
#include "Client/tests/ClientModelE2ESupport.h"
#include "Common/tests/TestDataClasses.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Package.h"
#include "Client/model/Client.Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace e2e;

namespace {

// A file that cannot be opened gives "(missing)" instead of empty bytes, so a comparison with the
// expected content fails with a telling value and an absent file is not taken for an empty one.
QByteArray ReadBytes(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The parent folders are made first because QFile::open creates the file but not its directories.
// The function returns void since ASSERT_TRUE leaves it with a plain return; a failure here ends
// this helper, not the calling test.
void WriteBytes(const QString& APath, const QByteArray& AContent) {
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(AContent);
}

// Gives each model session a subfolder of one temporary folder, named by the session. Writer and
// reader therefore share only the server and the package folder, and what the reader finds cannot
// come from the writer's local files.
class PackageE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    void SetUp() override {
        TClientModelE2ETest::SetUp();
        ASSERT_TRUE(fHome.isValid());
    }
    // A model session with cache, class, system and app folders of its own.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        // For "writer" this is "<home>/writer/". The closing slash matters, because the folders
        // below are made by plain concatenation, as in "<home>/writer/Apps/".
        const QString root = fHome.path() + u'/' + AName + u'/';
        // The class name in front is needed: this overload hides the base's one, and as it takes
        // the same arguments an unqualified call would come back here without end.
        std::unique_ptr<TSession> model = TClientModelE2ETest::Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        model->fSystemRootDir = root;
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        return model;
    }
    // "ID NAME AMOUNT" of each CONTACT the session reads, sorted.
    static QStringList Contacts(TClientSession* ASession) {
        // Reads through the client session and not through a model's record set, so the rows show
        // what the server holds at this moment.
        const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
        QStringList rows;
        for (const TRef<IData>& table :
             ASession->RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, false))
            for (int32_t r = 0; r < table->GetRecordsCount(); ++r)
                rows << QStringLiteral("%1 %2 %3")
                            .arg(V2Str(table->GetValueByName(r, QStringLiteral("ID"))),
                                 V2Str(table->GetValueByName(r, QStringLiteral("NAME"))),
                                 V2Str(table->GetValueByName(r, QStringLiteral("AMOUNT"))));
        // Sorted in the same way as Rows, so that the order in which records arrive does not
        // matter.
        rows.sort();
        return rows;
    }
    // Gives a set in memory the same text form as Contacts, for example "<ID> Packed one 11". A
    // row from here can thus be looked up in the server's list, and two sets can be compared as
    // lists.
    static QStringList Rows(TDataRecords* ASet) {
        QStringList rows;
        for (int32_t i = 0; i < ASet->Count(); ++i) {
            TDataRecord* record = ASet->Get<TDataRecord>(i);
            rows << QStringLiteral("%1 %2 %3")
                        .arg(record->GetIDText(), V2Str(record->GetValueByName(QStringLiteral("NAME"))),
                             V2Str(record->GetValueByName(QStringLiteral("AMOUNT"))));
        }
        rows.sort();
        return rows;
    }
    // Deletes its folder when the fixture is destroyed, which is after the test body's sessions
    // and packages are gone.
    QTemporaryDir fHome;
};

TEST_F(PackageE2ETest, ACreateModePackageOfContactIsInstalledByASecondSession) {
    // Two logins, so that what the first one saves or deletes can be checked through the other.
    // The second one later serves the installing model.
    const TRef<TClientSession> first = Login(QStringLiteral("pc-packager"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-installer"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("writer"));
    TDataClass* contact = writer->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    // The layout code and script are set on the writer's class object and this test calls no Save
    // on it; the package has to carry them to the reader.
    contact->SetAttributesLayoutCode(QStringLiteral("return { rows: [['NAME', 'AMOUNT']] };"));
    contact->SetScript(QStringLiteral("export default class Contact { get title() { return this.NAME; } }"));

    // The records that travel with the class.
    TRef<TDataRecords> records(new TDataRecords(writer.get(), contact));
    for (const auto& [name, amount] : {std::pair{"Packed one", 11}, std::pair{"Packed two", 22}}) {
        auto* record = static_cast<TDataRecord*>(records->Add());
        record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        record->SetValueByName(QStringLiteral("AMOUNT"), TVariant(amount));
        record->Save();
    }
    // Kept as plain text, because the records are deleted further down while the rows are still
    // needed for every later comparison.
    const QStringList packed = Rows(records.get());
    for (const QString& row : packed)
        ASSERT_TRUE(Contacts(second.get()).contains(row)) << row.toStdString();

    // The app with a file and a folder of its own.
    TRef<TApplications> apps(new TApplications(writer.get()));
    auto* app = static_cast<TApplication*>(apps->Add());
    // The dot matters later: the package lists the app as the one name Pkg.Orders, while its
    // staging folder has a level for each part, Pkg/Orders.
    app->SetName(QStringLiteral("Pkg.Orders"));
    app->SetLabel(QStringLiteral("Orders"));
    app->SetKind(QStringLiteral("A"));
    const QString source = fHome.filePath(QStringLiteral("source"));
    WriteBytes(source + QStringLiteral("/index.mjs"), "export default class Orders {}\n");
    WriteBytes(source + QStringLiteral("/util.js"), "export const twice = (x) => 2 * x;\n");
    // The files go to the server with the new app's save.
    app->Files()->Add(QStringLiteral("index.mjs"), source + QStringLiteral("/index.mjs"));
    // The folder entry has no source path of its own; util.js goes into the folder's own list, so
    // the app's top list holds two entries, index.mjs and lib.
    TDocumentFile* lib = app->Files()->InternalAdd(QStringLiteral("lib"), QString(), true);
    lib->Files()->Add(QStringLiteral("util.js"), source + QStringLiteral("/util.js"));
    app->Save();

    const QString folder = fHome.filePath(QStringLiteral("package"));
    TRef<IPackage> package = writer->NewPackage();
    package->SetMode(PackageModes::Create);
    package->SetName(QStringLiteral("contacts"));
    package->SetDescription(QStringLiteral("Contacts with \"their\" orders"));
    TRef<IPackageClass> entry = package->AddClass();
    entry->SetDataClass(contact);
    entry->SetData(records.get());
    package->AddApp()->SetApp(app);
    package->Save(folder);

    // Reads only the description from disk, independently of the package object that has just
    // written it.
    const TPackageInfo written = TPackage::ReadPackageInfo(folder);
    EXPECT_EQ(written.SystemName, writer->GetSystemName());
    // Checked before the comparison below, which would also hold if both IDs were empty.
    EXPECT_FALSE(written.SystemId.isEmpty()) << "the server's system ID";
    EXPECT_EQ(written.SystemId, V2Str(first->ServerInfo()->Get(QStringLiteral("systemId"))->GetValue()));
    // Compared as raw bytes: no byte-order mark, no closing line break, and no quotes because
    // neither name needs them.
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/classes.json")), QByteArray("[CONTACT]"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/apps.json")), QByteArray("[Pkg.Orders]"));

    // The records go from the server: reading the package does not bring them back.
    for (int32_t i = records->Count() - 1; i >= 0; --i)
        records->Get<TDataRecord>(i)->Delete();
    // Asked through the second login, so the deletion is known to have reached the server. Without
    // this, the later check that loading saves nothing would prove nothing.
    for (const QString& row : packed)
        ASSERT_FALSE(Contacts(second.get()).contains(row)) << row.toStdString();

    // A model with fresh folders on the other login; the deleted records can reach it only from
    // the package folder.
    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("reader"));
    TRef<IPackage> installed = reader->NewPackage();
    installed->Load(folder, PackageModes::Install);
    EXPECT_EQ(installed->GetName(), QStringLiteral("contacts"));
    EXPECT_EQ(installed->GetDescription(), QStringLiteral("Contacts with \"their\" orders"));
    // Info() is called on the implementing TPackage object behind the interface. The ID is the one
    // read from the description, kept by the load.
    EXPECT_EQ(static_cast<TPackage*>(installed->_obj())->Info().SystemId, written.SystemId);

    ASSERT_EQ(installed->ClassCount(), 1);
    TRef<IPackageClass> read = installed->Class(QStringLiteral("CONTACT"));
    ASSERT_TRUE(read);
    // The definition, layout code and script are read from the implementing class, so the cast
    // must succeed before the comparisons.
    auto* cls = dynamic_cast<TDataClass*>(read->GetDataClass()->_obj());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetDefinition()->ToString(), contact->GetDefinition()->ToString());
    EXPECT_EQ(cls->GetAttributesLayoutCode(), contact->GetAttributesLayoutCode());
    EXPECT_EQ(cls->GetScript(), contact->GetScript());
    ASSERT_NE(read->GetData(), nullptr);
    // Each row begins with the record's ID, so equality also proves that the records kept their
    // IDs on the way through the folder.
    EXPECT_EQ(Rows(read->GetData()), packed);
    for (const QString& row : packed)
        EXPECT_FALSE(Contacts(first.get()).contains(row)) << "read, not saved: " << row.toStdString();
    // A record read from the folder counts as new although it already carries an ID, since the
    // server no longer has it.
    for (int32_t i = 0; i < read->GetData()->Count(); ++i)
        EXPECT_TRUE(read->GetData()->Get<TDataRecord>(i)->IsNew()) << "to be inserted by the installation";

    ASSERT_EQ(installed->AppCount(), 1);
    // In install mode the app is a TPackageApplication, whose files live in the staging folder and
    // not in the session's app folder.
    auto* staged = dynamic_cast<TPackageApplication*>(installed->App(QStringLiteral("Pkg.Orders"))->GetApp()->_obj());
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(staged->GetIDText(), app->GetIDText());
    EXPECT_EQ(staged->GetLabel(), QStringLiteral("Orders"));
    EXPECT_EQ(staged->GetKind(), QStringLiteral("A"));
    // The package name follows $installing, then the app name with its dot turned into a folder
    // level: contacts, Pkg, Orders.
    const QString staging = reader->fSystemRootDir + QStringLiteral("node_modules/$installing/contacts/Pkg/Orders/");
    // Both sides are cleaned so that a closing slash makes no difference.
    EXPECT_EQ(QDir::cleanPath(staged->CacheDir()), QDir::cleanPath(staging));
    EXPECT_EQ(ReadBytes(staging + QStringLiteral("index.mjs")), ReadBytes(source + QStringLiteral("/index.mjs")));
    EXPECT_EQ(ReadBytes(staging + QStringLiteral("lib/util.js")), ReadBytes(source + QStringLiteral("/util.js")));
    // Only the top level is counted; util.js belongs to the lib entry. Files stand before folders,
    // which fixes the positions 0 and 1 below.
    ASSERT_EQ(staged->Files()->Count(), 2);
    EXPECT_EQ(staged->Files()->Get(0)->GetName(), QStringLiteral("index.mjs"));
    EXPECT_TRUE(staged->Files()->Get(1)->GetIsFolder());
}

// A class that the session's list does not hold is looked up on the server by its qualified name,
// as a package's entry does; the class list's select takes the condition as it is written.
TEST_F(PackageE2ETest, TheClassListIsReadNarrowedByAQualifiedClassName) {
    const TRef<TClientSession> server = Login(QStringLiteral("pc-lookup"));
    const std::unique_ptr<TSession> model = Model(server.get(), QStringLiteral("lookup"));
    TDataClasses* classes = model->GetDataClasses();
    // The column is qualified with the name of the class that describes classes. The next line
    // pins the result, so another name there fails here and not as a puzzling empty read.
    const QString column = classes->DataClass()->GetName() + QStringLiteral(".NAME");
    ASSERT_EQ(column, QStringLiteral("SYS$CLASS.NAME"));
    // (name, classes found)
    for (const auto& [name, count] : {std::pair{"CONTACT", 1}, std::pair{"NO$SUCH", 0}}) {
        // A new list for each name, separate from the session's own, so a found class comes from
        // this read and not from the loaded list.
        TRef<TDataClasses> found(new TDataClasses(model.get(), true, false));
        found->Condition()->Where(column, coEqual, TVariant(QString::fromLatin1(name)));
        found->SetDisableSecurity(true);
        // A condition the server cannot take would raise here. A name without a match is no error:
        // NO$SUCH opens normally and gives a count of 0.
        ASSERT_NO_THROW(found->Open()) << name;
        ASSERT_EQ(found->Count(), count) << name;
        if (count > 0) {
            EXPECT_EQ(found->ClassAt(0)->GetName(), QLatin1String(name));
            // The narrowed read must give the same class that the session's list holds under this
            // name, which the shared ID shows.
            EXPECT_EQ(found->ClassAt(0)->GetID(), classes->ClassByName(QLatin1String(name))->GetID());
        }
    }
}

} // namespace
