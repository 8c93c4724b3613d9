// The administration classes of the script API on the real engine over the recording session: the
// refusing constructors, the storage list as a script array, a new storage until its save and its
// password, and the generators by name.
#include "Client/tests/ScriptTestSupport.h"

#include "Client/model/Client.Storages.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.Crypto.h"

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    // Both shared pointers are alive here, so the count is 2; the weak pointer adds nothing to it.
    return w.use_count();
}();

using namespace ScriptTests;

// The order is shared with StorageRow, which gives its 20 values by position: a column added or
// moved here needs the same change there.
const QStringList SStorageColumns{"ID",     "TYP",    "NAME",   "LABEL",    "DESCRIPTION", "REPLG",  "READONLY",
                                  "OPT",    "DSNAME", "DSHOST", "DSUSER",   "DSPWD",       "DSCHARSET", "DSUTC",
                                  "DSDRIVER", "FSNAME", "FSHOST", "FSUSER", "FSPWD",       "FSDRIVER"};

// Makes one row in the order of SStorageColumns. The name SECOND fills NAME and LABEL and gives
// db-SECOND and fs-SECOND as the two halves' names. Both passwords go in through CryptPassword,
// not as plain text.
TVariantArray StorageRow(const char* AID, const char* AName) {
    const QString name = QString::fromLatin1(AName);
    return {QString::fromLatin1(AID), QStringLiteral("W"), name, name, QString(), QStringLiteral("F"), QStringLiteral("F"),
            QString(), QStringLiteral("db-") + name, QStringLiteral("dbhost"), QStringLiteral("dbuser"),
            CryptPassword(QStringLiteral("db-secret")), QStringLiteral("UTF8"), QStringLiteral("F"),
            QStringLiteral("firebird"), QStringLiteral("fs-") + name, QStringLiteral("fshost"), QStringLiteral("fsuser"),
            CryptPassword(QStringLiteral("fs-secret")), QStringLiteral("local")};
}

struct Administration : ScriptFixture {
    void SetUp() override {
        // Both tables are set before the base set-up runs, so that whatever it loads from the
        // server finds these rows. SECOND is the second row, which the scripts reach as index 1.
        server->Storages = TRef<IData>(Table(SStorageColumns, {StorageRow("00000000000000000000000000000000", "SYSTEM"),
                                                               StorageRow("5a000000000000000000000000000001", "SECOND")})
                                           .get());
        server->GeneratorRows = TRef<IData>(Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("STARTWITH"),
                                       QStringLiteral("INCREMENTBY")},
                                      {TVariantArray{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                     QStringLiteral("ORDERS"), 1, 5}})
                                                .get());
        ScriptFixture::SetUp();
    }
};

TEST_F(Administration, TheListsAndTheirPartsAreNotMadeByScripts) {
    struct TCase {
        const char* Code;
        const char* Text;
    };
    const TCase cases[] = {
        {"new Management()", "Cannot create \"Management\" object on its own. Management has only static members."},
        {"new Storages()", "Cannot create \"Storages\" object on its own. Use Management.Storages instead."},
        {"new Storage()", "Cannot create \"Storage\" object on its own. Use Management.Storages instead."},
        {"new DataStorage()", "Cannot create \"DataStorage\" object on its own. Use Storage.DataStorage instead."},
        {"new FileStorage()", "Cannot create \"FileStorage\" object on its own. Use Storage.FileStorage instead."},
        {"new Generators()", "Cannot create \"Generators\" object on its own. Use Management.Generators instead."},
        {"new Generator('x')",
         "Generator x does not exist. If you have just created or modified this generator, please restart the "
         "application."},
    };
    // A constructor that raised nothing would fail here as well, since each case expects its exact
    // message; the code is printed to tell which case it was.
    for (const TCase& c : cases) EXPECT_EQ(Failure(QLatin1String(c.Code)), QLatin1String(c.Text)) << c.Code;
}

TEST_F(Administration, StoragesAreTheSessionsListAndANewOneIsNewUntilItsSave) {
    // Taken from the session before the script adds a storage; the last check of this test expects
    // one more than this.
    const int32_t count = Session->GetStorages()->Count();
    // An index past the end gives undefined, and String() makes that visible, because join would
    // turn a bare undefined into empty text. The last part asks for the same list object on every
    // access, not an equal copy.
    EXPECT_EQ(Eval(QStringLiteral("const s = Management.storages; [s.length, s[1].name, s[1].dataStorage.host, "
                                  "String(s[5]), s === Management.storages].join('|')")),
              QStringLiteral("%1|SECOND|dbhost|undefined|true").arg(count));
    // Passwords are written, never read back.
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify([Management.storages[1].dataStorage.password, "
                                  "Management.storages[1].fileStorage.password])")),
              QStringLiteral("[\"\",\"\"]"));
    // The flag is kept in a variable before the save, because the joined text is built after it.
    // JSON.stringify shows the empty password as two quotes, so even the object that was just
    // given 'pw' does not return it.
    EXPECT_EQ(Eval(QStringLiteral("const s = Management.storages.add(); s.name = 'THIRD'; "
                                  "s.dataStorage.password = 'pw'; const before = s.isNew; s.save();"
                                  "[before, s.isNew, JSON.stringify(s.dataStorage.password)].join('|')")),
              QStringLiteral("true|false|\"\""));
    const QStringList added = server->Calls.filter(QStringLiteral("StorageAdd"));
    // Exactly one call may be recorded for the add, and front() below needs a list that is not
    // empty.
    ASSERT_EQ(added.size(), 1);
    // The password travels encrypted.
    EXPECT_FALSE(added.front().contains(QLatin1String("|pw|"))) << added.front().toStdString();
    EXPECT_EQ(Eval(QStringLiteral("String(Management.storages.length)")), QString::number(count + 1));
}

TEST_F(Administration, GeneratorsByNameAndTheirValues) {
    // The 5 is INCREMENTBY of the ORDERS row and the 1 is the number of generator rows from SetUp.
    // Constructing by name has to give the very object the list holds, as the === shows, and not a
    // second one for the same generator.
    EXPECT_EQ(Eval(QStringLiteral("const g = new Generator('ORDERS'); [g.name, g.incrementBy, g.nextValue(), "
                                  "Management.generators.length, Management.generators[0] === g, "
                                  "String(Management.generators[3])].join('|')")),
              QStringLiteral("ORDERS|5|7|1|true|undefined"));
    // A generator just added counts as changed before any of its properties is set.
    EXPECT_EQ(Eval(QStringLiteral("const g = Management.generators.add(); String(g.isChanged)")), QStringLiteral("true"));
}

// The declarations as the registration pass writes them in developer mode.
struct AdministrationDeclarations : ScriptEngineTests::ScriptEngineFixture {
    // Set in the constructor so that the mode is on before the test calls StartEngine, which leads
    // to the file being written.
    AdministrationDeclarations() { DeveloperMode = true; }
    // The block of the class's declaration in the file, up to its closing brace.
    static QString Block(const QString& AText, const QString& AHead) {
        const qsizetype head = AText.indexOf(AHead);
        // Only a brace at the start of a line ends the block, so indented braces inside the class
        // do not cut it short. The closing brace itself is left out, and a head that is not found
        // gives an empty text.
        return head < 0 ? QString() : AText.mid(head, AText.indexOf(QLatin1String("\n}"), head) - head);
    }
};

TEST_F(AdministrationDeclarations, TheStorageHalvesDeclareTheUserName) {
    StartEngine();
    const QString text = QString::fromUtf8(ReadBytes(DeclarationFile()));
    for (const char* part : {"DataStorage", "FileStorage"}) {
        // The space after the name keeps a longer class name with the same beginning from
        // matching.
        const QString block = Block(text, QStringLiteral("declare class %1 ").arg(QLatin1String(part)));
        EXPECT_TRUE(block.contains(QLatin1String("  userName: string;"))) << part << text.toStdString();
    }
    const QString storages = Block(text, QStringLiteral("declare class Storages "));
    EXPECT_TRUE(storages.contains(QLatin1String("add(): Storage"))) << storages.toStdString();
    // An empty block would pass this check too; the add() expected above shows that the class was
    // found.
    EXPECT_FALSE(storages.contains(QLatin1String("findRecursive")));
}

} // namespace
