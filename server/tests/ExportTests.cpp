// The export folder, the export of the built-in content and the archive set-up, on real embedded
// Firebird databases: a system with a document class DOC whose files lie in the built-in archive, a
// plain class ITEM, a class line DOCUMENT with INVOICE and ORDERS, and a change-log class, made once
// per test program from a set-up folder; each test works on a copy, with archive and export folders
// of its own.
#include "Common/tests/TestProcess.h"
#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "Common/Common.IniFile.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.Export.h"
#include "server/object/Server.InitDB.h"
#include "server/object/Server.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Storage.FileDriver.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The ids that ExportDatabaseTemplate gives to its added classes. They are fixed rather than
// generated, so the copies of the template database agree on them, as the two systems of the
// export and import test need.
const QString SDocID = QStringLiteral("D0C00000000000000000000000000001");
const QString SItemID = QStringLiteral("1TEM0000000000000000000000000001");
const QString SDocumentID = QStringLiteral("D0CUMENT000000000000000000000001");
const QString SInvoiceID = QStringLiteral("1NV01CE0000000000000000000000001");
const QString SOrdersID = QStringLiteral("0RDERS00000000000000000000000001");
const QString SLogID = QStringLiteral("L0G00000000000000000000000000001");
const QString SCustomID = QStringLiteral("CUST0M00000000000000000000000001");

// Reads an exported file back through TData's own XML reader, so a test judges the rows as an
// importing system would get them and not by their text. The returned reference keeps the data
// alive after the stream is gone.
TRef<IData> LoadData(const QString& APath) {
    TFileStream in(APath, fmOpenRead);
    TRef<IData> data(new TData());
    data->LoadFromStream(in, dsfXML);
    return data;
}

// The program folder's files of a folder of the tree.
void CopyFiles(const QString& AFrom, const QString& ATo) {
    // Without the Subdirectories flag the iterator stays in the top folder, so nested folders are
    // not copied. File names are appended directly to ATo, which must therefore end with a slash.
    QDirIterator files(AFrom, QDir::Files);
    while (files.hasNext()) {
        const QString file = files.next();
        WriteFile(ATo + QFileInfo(file).fileName(), ReadFile(file));
    }
}

// Both callers write this file before they construct the TYRServer that is to use it. ADatabase
// and AArchive are full paths here; UseDatabase expands its bare file name first.
void WriteServerConfig(const TProgramFolders& AFolders, const QString& ADatabase, const QString& AArchive) {
    WriteFile(AFolders.ConfigDir + QStringLiteral("server.qvc"),
              TServerConfig::Embedded(ADatabase, AArchive).Text());
}

// The program folder of the tests: the definition files and the program's set-up folder with a DDL
// file for the second kind of database.
void PrepareProgramFolder(const TProgramFolders& AFolders) {
    CopyFiles(QStringLiteral(QUORVANE_SERVER_DATA_DIR), AFolders.AppDir);
    CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), AFolders.AppDir + QStringLiteral("dbinit/"));
    // Written after the set-up files are copied in, so this text stands whatever the copy brought.
    // The full export test looks for oracle.sql beside the firebird.sql and mysql.sql it compares.
    WriteFile(AFolders.AppDir + QStringLiteral("dbinit/oracle.sql"), "SET TERM ^ ;\n");
}

// The system with the test's classes, set up once per test program.
QString ExportDatabaseTemplate() {
    // The folder is declared before the path because the initializer below already writes into it.
    // Being static, it lives until the program ends, and its destructor then removes the database
    // that later tests copy from.
    static QTemporaryDir folder;
    // A lambda initializes the static, so the slow set-up runs at the first call and later calls
    // just return the stored path. Tests must copy the file and never open it in place, or their
    // rows would leak into one another.
    static const QString path = [] {
        QString database = folder.path() + QStringLiteral("/SYSTEM.fdb");
        const TProgramFolders program;
        // The driver folder is a process-wide setting that UseFirebirdDriverFolder changes. It is
        // kept here and put back before the lambda returns, so the first caller finds the
        // environment as it left it.
        const QString savedDrivers = Environment().fStorageDriverDir;
        UseFirebirdDriverFolder();
        PrepareProgramFolder(program);
        const QString setup = program.AppDir + QStringLiteral("setup/");
        CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), setup);
        AddSetUpClass(setup, SDocID, QStringLiteral("DOC"), QString(), 512);
        AddSetUpClass(setup, SItemID, QStringLiteral("ITEM"), QString(), 0);
        // DOCUMENT goes in before INVOICE and ORDERS, which name it as their base class.
        AddSetUpClass(setup, SDocumentID, QStringLiteral("DOCUMENT"), QString(), 0);
        AddSetUpClass(setup, SInvoiceID, QStringLiteral("INVOICE"), QStringLiteral("DOCUMENT"), 0);
        AddSetUpClass(setup, SOrdersID, QStringLiteral("ORDERS"), QStringLiteral("DOCUMENT"), 0);
        AddSetUpClass(setup, SLogID, QStringLiteral("LOG$TEST"), QString(), 0);
        AddSetUpClass(setup, SCustomID, QStringLiteral("CUSTOMX"), QString(), 8192);
        // A class without a table of its own: an export that read it would fail. (SYS$VERSION,
        // which a full export leaves out as well, is one the set-up ships.)
        AddSetUpClass(setup, QStringLiteral("5Y5D5GRANTEE00000000000000000001"),
                      QStringLiteral("SYS$DSGRANTEE"));
        WriteServerConfig(program, database, program.Path(QStringLiteral("archive")));
        {
            // The enclosing block ends this server before the path is returned, so it no longer
            // holds the database when a test copies the file. The braces around QString() matter
            // too: with parentheses the line would declare a function.
            TYRServer server{QString()};
            QStringList lines;
            server.SetConsoleWriter([&](const QString& line) { lines << line; });
            // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot
            // stand in a function that returns a QString. The collected console lines go into the
            // message, since they tell which step of the set-up failed.
            if (!server.InitDB(QStringLiteral("setup"), true))
                ADD_FAILURE() << "the set-up failed:\n" << lines.join(u'\n').toStdString();
            // The version and file tables of a document class come from the data-class service,
            // which the set-up does not call.
            server.GetSession()
                ->Service()
                ->New()
                ->StorageService()
                ->DocumentSchema(server.GetSystemStorage().get(), QStringLiteral("DOC"))
                ->Write();
        }
        Environment().fStorageDriverDir = savedDrivers;
        return database;
    }();
    return path;
}

// Gives the nine permission bits, for example 0600, without the file type bits that st_mode also
// carries. A path that cannot be read gives mode_t(-1), which no masked value equals, so a missing
// file fails a comparison instead of passing it.
mode_t ModeOf(const QString& APath) {
    struct stat info {};
    return ::stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 0777 : mode_t(-1);
}

// The fixture of the in-process tests. SetUp gives each test its own copy of the template
// database, its own program folder, and paths for an archive and an export; the server's console
// output collects in Lines, where the tests look for messages.
class ExportTest : public ::testing::Test {
protected:
    TProgramFolders Folders;
    // Initialized when the fixture is constructed, thus before SetUp switches to the Firebird
    // driver folder; TearDown relies on it holding the earlier value.
    QString fSavedDrivers = Environment().fStorageDriverDir;
    std::unique_ptr<TYRServer> Server;
    QStringList Lines;
    QString Archive;
    QString Export;

    void SetUp() override {
        const QString database = ExportDatabaseTemplate();
        UseFirebirdDriverFolder();
        PrepareProgramFolder(Folders);
        // A failed copy is fatal: GoogleTest then skips the test body but still runs TearDown,
        // which copes with a Server that was never made.
        ASSERT_TRUE(QFile::copy(database, Folders.Path(QStringLiteral("system.fdb"))));
        Archive = Folders.Path(QStringLiteral("archive"));
        Export = Folders.Path(QStringLiteral("export"));
        UseDatabase(QStringLiteral("system.fdb"), Archive);
    }
    void TearDown() override {
        // The server goes first, while the driver folder it was working with is still the one in
        // force.
        Server.reset();
        Environment().fStorageDriverDir = fSavedDrivers;
    }
    // A new server object on that database (in the test's folder) and archive.
    void UseDatabase(const QString& AFile, const QString& AArchive) {
        // The old server is released before the configuration changes and before its successor
        // exists, so two servers never work on the test's database through this member. The new
        // one has no session yet; the next Sql call prepares it.
        Server.reset();
        WriteServerConfig(Folders, Folders.Path(AFile), AArchive);
        Server = NewServer();
    }
    // Makes a server without touching Server, so a test can run a further one beside it. The
    // console writer captures the fixture and appends to Lines, so the server must not outlive the
    // test.
    std::unique_ptr<TYRServer> NewServer() {
        auto server = std::make_unique<TYRServer>(QString());
        server->SetConsoleWriter([this](const QString& line) { Lines << line; });
        return server;
    }

    TRef<IData> Sql(const QString& ASql, const std::vector<TParameterRec>& AParams = {}) {
        // A fresh server has no session until it is prepared. Doing this on demand leaves tests
        // free to call ExportDB, InitDB or InitArchive on a server that no query has touched.
        if (!Server->GetSession()) TServerMaintenance::Prepare(*Server);
        return Server->GetSession()->AcquireTransaction()->ExecuteSQL({Server->GetSystemStorage()}, ASql,
                                                                      AParams);
    }
    // One text per row with the columns joined by a bar: the row with ID I1 and NAME item reads
    // "I1|item".
    QStringList Rows(const QString& ASql) { return RowTexts(Sql(ASql).get()); }

    // A file moved into the archive through the archive's own driver; its archive id.
    QString ArchiveFile(const QByteArray& AContent) {
        // The counter gives every incoming file a name of its own, "incoming-1", "incoming-2" and
        // so on, so a later call cannot overwrite an earlier file.
        const QString file = Folders.Path(QStringLiteral("incoming-") + QString::number(++fIncoming));
        WriteFile(file, AContent);
        // A driver built directly on the archive folder, apart from the server. It hands back the
        // id under which the file was stored, and that id is what a DOC$F row refers to.
        const TRef<TFileDriver> driver(new TFileDriver(QString(), QStringLiteral("SYSTEM"), Archive,
                                                       QString(), QString(), 0, QString()));
        QString id;
        driver->FileArchive(file, id);
        return id;
    }
    // A DOC record with one version and one file row per archive id given.
    void AddDocument(const QString& AID, const QString& AName, const QStringList& AArchiveIDs) {
        // The version id is the first 30 characters of the document id plus "V1", again 32
        // characters for a 32-character id. Documents of one test must therefore differ within
        // those 30 characters, or their version and file row ids would coincide.
        const QString version = AID.left(30) + QStringLiteral("V1");
        Sql(QStringLiteral("insert into DOC (ID, NAME) values (:ID, :NAME)"),
            {{QStringLiteral("ID"), AID}, {QStringLiteral("NAME"), AName}});
        Sql(QStringLiteral("insert into DOC$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values (:ID, :VER, 1, 0, "
                           "'U1', current_timestamp)"),
            {{QStringLiteral("ID"), AID}, {QStringLiteral("VER"), version}});
        // Numbers the file rows: the first gets an id ending in F1 and the name file1.txt, the
        // second F2 and file2.txt. Up to nine files the row id keeps the length of the document
        // id.
        int32_t n = 0;
        // A null string, as opposed to an empty one, is stored as an SQL null, which lets a test
        // add a file row that has no archive id.
        for (const QString& archiveID : AArchiveIDs)
            Sql(QStringLiteral(
                    "insert into DOC$F (ID, VER, NAME, BUILD, ARCHID) values (:ID, :VER, :NAME, 1, "
                    ":ARCHID)"),
                {{QStringLiteral("ID"), AID.left(30) + QStringLiteral("F%1").arg(++n)},
                 {QStringLiteral("VER"), version},
                 {QStringLiteral("NAME"), QStringLiteral("file%1.txt").arg(n)},
                 {QStringLiteral("ARCHID"), archiveID.isNull() ? TVariant() : TVariant(archiveID)}});
    }
    QString ExportFile(const QString& ARelative) const { return Export + u'/' + ARelative; }
    // Splitting at the full CR LF pair means a line ended by a bare LF would stay joined to its
    // neighbour and show up in a comparison. Skipping empty parts drops the piece after the last
    // line end.
    QStringList TableList() const {
        return QString::fromUtf8(ReadFile(ExportFile(QStringLiteral("table.list"))))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private:
    int fIncoming = 0;
};

} // namespace

TEST_F(ExportTest, AFullExportWritesSystemTablesThenClassesInOrderOwnerOnly) {
    Sql(QStringLiteral("insert into ITEM (ID, NAME) values ('I1', 'first')"));
    // Leaves NAME null on purpose; the check of the data file further down expects no NAME element
    // for this row.
    Sql(QStringLiteral("insert into ITEM (ID) values ('I2')"));
    AddDocument(QStringLiteral("DOC00000000000000000000000000001"), QStringLiteral("one"),
                {ArchiveFile("x")});
    // An empty class list asks for the full export; the other tests name classes to get a partial
    // one.
    Server->ExportDB(Export, {});

    const QStringList tables = TableList();
    // Fatal, so that a short list is reported by its size before its first 14 names are compared.
    ASSERT_GE(tables.size(), 14);
    EXPECT_EQ(tables.mid(0, 14), TDatabaseExport::SystemTables());
    const QByteArray list = ReadFile(ExportFile(QStringLiteral("table.list")));
    // The list must be plain text without a byte order mark. The next two checks fix its line
    // ends: the last line is terminated, and equal counts of CR LF and LF prove that no LF stands
    // without its CR.
    EXPECT_FALSE(list.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(list.endsWith("\r\n"));
    EXPECT_EQ(list.count("\r\n"), list.count('\n'));
    const qsizetype doc = tables.indexOf(QStringLiteral("DOC"));
    // This bound also catches a missing DOC, for which indexOf gives -1, before the three names
    // from that position are compared.
    ASSERT_GE(doc, 14) << tables.join(u',').toStdString();
    EXPECT_EQ(tables.mid(doc, 3), (QStringList{"DOC", "DOC$V", "DOC$F"}));
    for (const char* name : {"ITEM", "DOCUMENT", "INVOICE", "ORDERS", "SYS$GRANTEE"})
        EXPECT_TRUE(tables.contains(QLatin1String(name))) << name;
    // A base class comes before its subclasses.
    EXPECT_LT(tables.indexOf(QStringLiteral("DOCUMENT")), tables.indexOf(QStringLiteral("INVOICE")));
    // Change-log and custom classes stay out; the system classes are in, without a definition file.
    for (const char* name : {"LOG$TEST", "CUSTOMX", "SYS$VERSION", "SYS$DSGRANTEE"})
        EXPECT_FALSE(tables.contains(QLatin1String(name))) << name;
    EXPECT_LT(tables.indexOf(QStringLiteral("SYS$DATA")), tables.indexOf(QStringLiteral("SYS$CLASS")));
    // If SYS$DATA were missing, its index of -1 would satisfy the comparison above; this bound
    // rules that out. It also shows that the table comes with the classes, after the 14 leading
    // system tables.
    EXPECT_GE(tables.indexOf(QStringLiteral("SYS$DATA")), 14);
    EXPECT_FALSE(QFileInfo::exists(ExportFile(QStringLiteral("SYS$CLASS.def"))));
    EXPECT_TRUE(QFileInfo::exists(ExportFile(QStringLiteral("ITEM.def"))));
    EXPECT_TRUE(QFileInfo::exists(ExportFile(QStringLiteral("DOC.def"))));
    EXPECT_FALSE(QFileInfo::exists(ExportFile(QStringLiteral("SYS$GRANTEE.def"))));
    EXPECT_EQ(ReadFile(ExportFile(QStringLiteral("firebird.sql"))),
              ReadFile(Folders.AppDir + QStringLiteral("dbinit/firebird.sql")));
    EXPECT_TRUE(QFileInfo::exists(ExportFile(QStringLiteral("oracle.sql"))));
    EXPECT_EQ(ReadFile(ExportFile(QStringLiteral("mysql.sql"))),
              ReadFile(Folders.AppDir + QStringLiteral("dbinit/mysql.sql")));

    // The data file: the serializer's TData, the fields, rows r0, r1 and no element for a null.
    const QString item = QString::fromUtf8(ReadFile(ExportFile(QStringLiteral("ITEM.xml"))));
    EXPECT_TRUE(item.startsWith(QStringLiteral("<object version=\"4.0\" className=\"TData\">")))
        << item.toStdString();
    EXPECT_TRUE(item.contains(QStringLiteral("<fields kind=\"array\" type=\"string\">")))
        << item.toStdString();
    const TRef<IData> rows = LoadData(ExportFile(QStringLiteral("ITEM.xml")));
    ASSERT_EQ(rows->GetRecordsCount(), 2);
    // The search starts at the second row because the first has a NAME element of its own. A
    // missing r1 would give -1, so its presence is asserted before the position is used.
    const qsizetype second = item.indexOf(QStringLiteral("<r1>"));
    ASSERT_GT(second, 0);
    EXPECT_TRUE(item.contains(QStringLiteral("<r0>")));
    EXPECT_FALSE(item.mid(second).contains(QStringLiteral("<NAME")));

    // The folder carries the storages' passwords: only its owner may enter it or read its files.
    EXPECT_EQ(ModeOf(Export), mode_t(0700));
    int entries = 0;
    // Directories are listed along with files and the walk goes into subfolders, so the archive's
    // nested folders have their modes checked as well. Both modes leave group and others without
    // any right: 0700 for folders, 0600 for files.
    QDirIterator files(Export, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo entry(files.next());
        // Counted because the loop would pass without a single check if the folder were empty; the
        // bound after it shows that the walk really saw the export.
        ++entries;
        EXPECT_EQ(ModeOf(entry.filePath()), entry.isDir() ? mode_t(0700) : mode_t(0600))
            << entry.filePath().toStdString();
    }
    // The data files, the archive's folders, "type.date" and the archived file.
    EXPECT_GT(entries, 20);
}

TEST_F(ExportTest, TheArchivePartCopiesTheFilesAndReportsWhatItCannot) {
    const QString present = ArchiveFile("present");
    const QString gone = ArchiveFile("gone");
    // The texts below are cut from the id by position, so its length must be certain. The first
    // four characters are the type and the next four the folder: 0003000100000001 belongs to type
    // 0003, folder 0001.
    ASSERT_EQ(present.size(), 16);
    const TRef<TFileDriver> driver(
        new TFileDriver(QString(), QStringLiteral("SYSTEM"), Archive, QString(), QString(), 0, QString()));
    // The expected path is asked for while the id is still good, then the file is deleted. What
    // remains is a well-formed id with no file behind it, a different case from the malformed ids
    // below.
    const QString gonePath = driver->GetPathFromID(gone);
    ASSERT_TRUE(QFile::remove(gonePath));
    // Rows whose ids are no archive ids: 15 characters, leading out of the archive, lower case.
    const QString escaping = QStringLiteral("0001../../../abc");
    // Lower-casing alone would leave a tail of digits unchanged and the id still valid. Turning
    // zeros into the letter a prevents that: a tail of 00000001 becomes aaaaaaa1.
    const QString lower = present.left(8) + present.mid(8).toLower().replace(u'0', u'a');
    AddDocument(QStringLiteral("DOC00000000000000000000000000001"), QStringLiteral("one"),
                {present, gone, present.left(15), escaping, lower, QString()});
    const QString target = ExportFile(QStringLiteral("archive/SYSTEM/") + present.mid(4, 4) + u'/' + present);
    // A read-only file from an earlier export is replaced.
    WriteFile(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));

    // The class is given in lower case although it is named DOC, so this also shows that class
    // names are matched without regard to case. Naming a class makes the export partial, hence no
    // DDL file is expected below.
    Server->ExportDB(Export, {QStringLiteral("doc")});
    EXPECT_EQ(ReadFile(target), "present");
    // The earlier file could only be read, so owner read and write here proves that the old
    // permissions were not carried over to the replacement.
    EXPECT_EQ(ModeOf(target), mode_t(0600));
    EXPECT_EQ(ModeOf(ExportFile(QStringLiteral("archive/SYSTEM/type.date"))), mode_t(0600));
    EXPECT_EQ(TableList(), (QStringList{"DOC", "DOC$V", "DOC$F"}));
    EXPECT_FALSE(QFileInfo::exists(ExportFile(QStringLiteral("firebird.sql"))));
    EXPECT_TRUE(
        Lines.contains(gone + QStringLiteral(" does not exist in archive. Expected location is ") + gonePath))
        << Lines.join(u'\n').toStdString();
    // A single arg call replaces both places marked %1, so the id is expected twice in the
    // message.
    EXPECT_TRUE(Lines.contains(QStringLiteral("Error exporting %1: Invalid archive id \"%1\"").arg(escaping)))
        << Lines.join(u'\n').toStdString();
    EXPECT_TRUE(Lines.contains(QStringLiteral("Error exporting %1: Invalid archive id \"%1\"").arg(lower)));
    // The row with the 15-character id must not be reported as a missing file. The space after it
    // matches the wording of that message, while a line naming the full 16-character id has
    // another character there and does not count.
    EXPECT_FALSE(Lines.join(u'\n').contains(present.left(15) + u' '));
    EXPECT_FALSE(QFileInfo::exists(Folders.Path(QStringLiteral("abc"))));
    // Only the one present file was copied.
    QStringList copied;
    QDirIterator files(ExportFile(QStringLiteral("archive")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        copied << QFileInfo(files.next()).fileName();
    // The iterator promises no order, so the names are sorted before they are compared with the
    // list.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{present, QStringLiteral("type.date")}));

    // "type.date" is an ini file of the type.
    const TIniFile date(ExportFile(QStringLiteral("archive/SYSTEM/type.date")));
    EXPECT_EQ(date.ReadString(QStringLiteral("SYSTEM"), QStringLiteral("ID"), QString()), present.left(4));
    EXPECT_EQ(date.ReadString(QStringLiteral("SYSTEM"), QStringLiteral("Name"), QString()),
              QStringLiteral("SYSTEM"));
    // The default of 0 differs from the expected number, so a missing key fails the check instead
    // of passing through the default.
    EXPECT_EQ(date.ReadInteger(QStringLiteral("SYSTEM"), QStringLiteral("DocumentsPerFolder"), 0), 16384);
}

TEST_F(ExportTest, ListedSubclassesWriteTheirBaseClassOnTheirBehalf) {
    Sql(QStringLiteral("insert into DOCUMENT (ID, NAME) values ('A1', 'invoice one')"));
    Sql(QStringLiteral("insert into DOCUMENT (ID, NAME) values ('B1', 'order one')"));
    Sql(QStringLiteral("insert into DOCUMENT (ID, NAME) values ('C1', 'plain')"));
    // A subclass record has a row in its own table and one in DOCUMENT under the same ID: A1 is an
    // invoice and B1 an order. C1 exists in DOCUMENT alone and so tells a full export of the base
    // table from one made for its subclasses.
    Sql(QStringLiteral("insert into INVOICE (ID, NAME) values ('A1', 'I')"));
    Sql(QStringLiteral("insert into ORDERS (ID, NAME) values ('B1', 'O')"));
    const auto names = [](const TRef<IData>& rows) {
        QStringList values;
        for (int32_t r = 0; r < rows->GetRecordsCount(); ++r)
            values << V2Str(rows->GetValueByName(r, QStringLiteral("NAME")));
        return values;
    };

    Server->ExportDB(Export, {QStringLiteral("INVOICE"), QStringLiteral("ORDERS")});
    // DOCUMENT is listed after each subclass that needs it, hence twice, but there is one
    // DOCUMENT.xml. It must hold the base rows of both subclasses, so writing it for ORDERS may
    // not discard what was written for INVOICE. The record that belongs to neither stays out.
    EXPECT_EQ(TableList(), (QStringList{"INVOICE", "DOCUMENT", "ORDERS", "DOCUMENT"}));
    const TRef<IData> base = LoadData(ExportFile(QStringLiteral("DOCUMENT.xml")));
    EXPECT_EQ(names(base), (QStringList{"invoice one", "order one"}));
    // The base file carries the base table's columns only.
    EXPECT_EQ(base->GetFields(), (QStringList{"ID", "NAME"}));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Exporting INVOICE base class DOCUMENT...")));

    // A system table by itself; no DDL file without a full export.
    QDir(Export).removeRecursively();
    Server->ExportDB(Export, {QStringLiteral("sys$storage")});
    EXPECT_EQ(TableList(), QStringList{"SYS$STORAGE"});
    EXPECT_FALSE(QFileInfo::exists(ExportFile(QStringLiteral("firebird.sql"))));

    QDir(Export).removeRecursively();
    Server->ExportDB(Export, {QStringLiteral("DOCUMENT"), QStringLiteral("INVOICE")});
    // When the base class is itself listed, its table is exported whole and INVOICE does not add
    // it a second time. All three records are there, including the plain one that was left out
    // above.
    EXPECT_EQ(TableList(), (QStringList{"DOCUMENT", "INVOICE"}));
    EXPECT_EQ(names(LoadData(ExportFile(QStringLiteral("DOCUMENT.xml")))),
              (QStringList{"invoice one", "order one", "plain"}));
}

TEST_F(ExportTest, TheSystemExportWritesBuiltInRowsWithoutPasswordsOrKeys) {
    // 19 zeros and 13 further characters give a 32-character id that the export treats as built
    // in. The user added next, whose id starts with 5f3a, is the counterpart that must not be
    // exported.
    const QString builtIn = QString(19, u'0') + QStringLiteral("123000000000B");
    Sql(QStringLiteral(
            "insert into SYS$GRANTEE (ID, TYP, NAME, PWD) values (:ID, 1, 'shipped', 'secret-hash')"),
        {{QStringLiteral("ID"), builtIn}});
    Sql(QStringLiteral(
        "insert into SYS$GRANTEE (ID, TYP, NAME, PWD) values ('5f3a00000000000000000000000000aa', 1, "
        "'someone', 'x')"));
    Sql(QStringLiteral(
            "insert into SYS$CERT (ID, NAME, CERT, PKEY, PWD) values (:ID, 'c', 'PUBLIC', 'PRIVATE', "
            "'PHRASE')"),
        {{QStringLiteral("ID"), builtIn}});
    Sql(QStringLiteral(
            "insert into SYS$DATA (ID, CLS, STATUS) values (:ID, '00000000000000000000000000000000', 0)"),
        {{QStringLiteral("ID"), QString(19, u'0') + QStringLiteral("0000000000NOD")}});
    // The id starts with as many zeros as those of the exported rows, yet the class is expected to
    // be missing from SYS$CLASS.xml. The zeros alone therefore do not decide for this table.
    Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, FLAGS) values (:ID, 'SYS$NODE', 0)"),
        {{QStringLiteral("ID"), QString(19, u'0') + QStringLiteral("0000000000NOD")}});
    // Padding with F to six characters gives ids of 26 zeros followed by 80FFFF, 81FFFF, 2FFFFF
    // and 1FFFFF. They lie on both sides of what counts as built in: app1 and app80 are expected
    // in the export, app2 and app81 are not.
    for (const char* rest : {"80", "81", "2", "1"}) {
        Sql(QStringLiteral(
                "insert into SYS$DATA (ID, CLS, STATUS) values (:ID, '00000000000000000000000000000000', 0)"),
            {{QStringLiteral("ID"),
              QString(26, u'0') + QLatin1String(rest) + QString(6 - int(strlen(rest)), u'F')}});
        Sql(QStringLiteral("insert into SYS$APP (ID, NAME, FLAGS) values (:ID, :NAME, 0)"),
            {{QStringLiteral("ID"),
              QString(26, u'0') + QLatin1String(rest) + QString(6 - int(strlen(rest)), u'F')},
             {QStringLiteral("NAME"), QStringLiteral("app") + QLatin1String(rest)}});
    }
    // Two rows that differ in the class they refer to. The one pointing to SYS$CLASS is exported;
    // the one pointing to ITEM, a class of this test, is left out.
    const QString dependency = QStringLiteral(
        "insert into SYS$DEPENDENCY (CLASS_NAME, FIELD_NAME, REF_CLASS_NAME, REF_FIELD_NAME, REF_TYPE, POS) "
        "values ('SYS$GRANTEE', '%1', '%2', 'ID', 0, 1)");
    Sql(dependency.arg(QStringLiteral("F1"), QStringLiteral("SYS$CLASS")));
    Sql(dependency.arg(QStringLiteral("F2"), QStringLiteral("ITEM")));
    Sql(QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME, REPLG, READONLY) values "
                       "('00000000000000000000000000000777', 'W', 'THIRD', 'F', 'F')"));
    // Ties a class to the storage added just above. That storage belongs to this system alone, so
    // the link must not appear in the exported SYS$CLASS_STORAGE.
    Sql(QStringLiteral(
        "insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('00000000000000000000000000000004', "
        "'00000000000000000000000000000777', 'T')"));
    // The set-up's countries are built in; a user's own country is not.
    Sql(QStringLiteral("insert into COUNTRY (ID, CODE, NAME) values (:ID, 'XA', 'Shipped land')"),
        {{QStringLiteral("ID"), builtIn}});
    Sql(QStringLiteral("insert into COUNTRY (ID, CODE, NAME) values ('C2', 'XB', 'not shipped')"));
    // The system archive: files of type 0000 in folder 0000.
    const QString system = Archive + QStringLiteral("/SYSTEM/0000/");
    // The one file of the three that may be copied: both its type and its folder part read 0000,
    // in agreement with the folder it lies in.
    WriteFile(system + QStringLiteral("0000000000000001"), "icon");
    WriteFile(system + QStringLiteral("00000000abcdefgh"), "not an archive id");
    // Well formed, but characters five to eight read 0001 although the file lies in folder 0000.
    // The export has to pass it over.
    WriteFile(system + QStringLiteral("0000000100000001"), "not built in");

    Server->ExportSystemDBAndArchive();
    // The system export writes into the program's own set-up folder. Here that is the copy
    // PrepareProgramFolder made for this test, so the source tree stays untouched.
    const QString dbinit = Folders.AppDir + QStringLiteral("dbinit/");
    EXPECT_EQ(QString::fromUtf8(ReadFile(dbinit + QStringLiteral("table.list")))
                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              (QStringList{"SYS$GRANTEE",
                           "SYS$GRANTEE_RIGHTS",
                           "SYS$GRANTEE_RELATION",
                           "SYS$DATA",
                           "SYS$DATA$V",
                           "SYS$DATA$F",
                           "SYS$CLASS",
                           "SYS$DEPENDENCY",
                           "SYS$CLASS_STORAGE",
                           "SYS$BINARIES",
                           "SYS$APP",
                           "SYS$ACL",
                           "SYS$ICON",
                           "SYS$VIEWER",
                           "SYS$LOCAL",
                           "SYS$OCR",
                           "SYS$NOTF",
                           "SYS$SCHEDULER",
                           "SYS$CERT",
                           "COUNTRY",
                           "CURRENCY",
                           "HOLIDAY",
                           "DEPART",
                           "PARTNR"}));
    // Collects one column of an exported table. Sorting makes the comparison independent of row
    // order, and trimming removes the blanks that pad a fixed-length column.
    const auto column = [&](const char* table, const char* field) {
        const TRef<IData> rows = LoadData(dbinit + QLatin1String(table) + QStringLiteral(".xml"));
        QStringList values;
        for (int32_t r = 0; r < rows->GetRecordsCount(); ++r)
            values << V2Str(rows->GetValueByName(r, QLatin1String(field))).trimmed();
        values.sort();
        return values;
    };
    EXPECT_EQ(column("SYS$GRANTEE", "NAME"),
              (QStringList{"admin", "all", "dev", "root", "server", "shipped"}));
    // No password, private key or pass phrase reaches the shipped set-up folder.
    EXPECT_LT(
        LoadData(dbinit + QStringLiteral("SYS$GRANTEE.xml"))->GetFields().indexOf(QStringLiteral("PWD")), 0);
    const TRef<IData> certs = LoadData(dbinit + QStringLiteral("SYS$CERT.xml"));
    EXPECT_LT(certs->GetFields().indexOf(QStringLiteral("PKEY")), 0);
    EXPECT_LT(certs->GetFields().indexOf(QStringLiteral("PWD")), 0);
    // The certificate row itself is still exported with its public part; just the secret columns
    // are dropped.
    EXPECT_EQ(column("SYS$CERT", "CERT"), QStringList{"PUBLIC"});
    // Searches the raw text as well, because the field checks above would not notice a secret
    // value that had landed under another name.
    for (const char* file : {"SYS$GRANTEE.xml", "SYS$CERT.xml"}) {
        const QByteArray text = ReadFile(dbinit + QLatin1String(file));
        EXPECT_FALSE(text.contains("secret-hash") || text.contains("PRIVATE") || text.contains("PHRASE"))
            << file;
    }
    EXPECT_FALSE(column("SYS$CLASS", "NAME").contains(QStringLiteral("SYS$NODE")));
    EXPECT_EQ(column("SYS$APP", "NAME"),
              (QStringList{"System.Dashboard", "System.Internals.Container", "System.Internals.DataEditorApp",
                           "System.Internals.DataSearchApp", "System.Internals.EntryApp",
                           "System.Internals.FilePropertiesApp", "System.Internals.GranteeSearchApp",
                           "System.Internals.PropertiesApp", "System.Internals.SchedulerApp",
                           "System.Management.Converters", "System.Management.DataClassManager",
                           "System.Management.LockedRecords", "System.Management.ModuleManager",
                           "System.Management.Signers", "app1", "app80"}));
    EXPECT_EQ(column("SYS$DEPENDENCY", "REF_CLASS_NAME"), QStringList{"SYS$CLASS"});
    EXPECT_FALSE(
        column("SYS$CLASS_STORAGE", "STORAGE").contains(QStringLiteral("00000000000000000000000000000777")));
    const QStringList countries = column("COUNTRY", "NAME");
    EXPECT_TRUE(countries.contains(QStringLiteral("Shipped land")));
    EXPECT_TRUE(countries.contains(QStringLiteral("Germany")));
    EXPECT_FALSE(countries.contains(QStringLiteral("not shipped")));
    const QString shipped = dbinit + QStringLiteral("archive/SYSTEM/0000/");
    EXPECT_EQ(ReadFile(shipped + QStringLiteral("0000000000000001")), "icon");
    // Listing the whole folder shows that neither of the two other files was copied along with the
    // icon.
    EXPECT_EQ(QDir(shipped).entryList(QDir::Files), QStringList{"0000000000000001"});
}

TEST_F(ExportTest, TheSystemExportLeavesOutTheListedTablesThatTheSystemLacks) {
    // A system made before the five data classes that ship built-in rows came.
    for (const char* table : {"COUNTRY", "CURRENCY", "HOLIDAY", "DEPART", "PARTNR"})
        Sql(QStringLiteral("drop table %1").arg(QLatin1String(table)));
    // This test archives no file, so the folder of the built-in type is made by hand and stays
    // empty.
    QDir().mkpath(Archive + QStringLiteral("/SYSTEM/0000"));
    Server->ExportSystemDBAndArchive();
    const QString dbinit = Folders.AppDir + QStringLiteral("dbinit/");
    const QStringList tables = QString::fromUtf8(ReadFile(dbinit + QStringLiteral("table.list")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The complete list of the previous test has 24 tables; without the five dropped ones 19
    // remain, and SYS$CERT, which stood just before COUNTRY, is now the last.
    EXPECT_EQ(tables.size(), 19) << tables.join(u',').toStdString();
    EXPECT_EQ(tables.last(), QStringLiteral("SYS$CERT"));
    for (const char* table : {"COUNTRY", "CURRENCY", "HOLIDAY", "DEPART", "PARTNR"})
        EXPECT_FALSE(QFileInfo::exists(dbinit + QLatin1String(table) + QStringLiteral(".xml"))) << table;
    // Every built-in class goes with its rows.
    const TRef<IData> classes = LoadData(dbinit + QStringLiteral("SYS$CLASS.xml"));
    QStringList names;
    for (int32_t r = 0; r < classes->GetRecordsCount(); ++r)
        names << V2Str(classes->GetValueByName(r, QStringLiteral("NAME")));
    // SYS$VERSION, for one, is not among the exported tables, yet its class row has to be shipped:
    // the choice of tables does not narrow the rows of SYS$CLASS.
    for (const char* name : {"SYS$APP", "SYS$SEARCH", "SYS$VERSION", "SYS$NEWFILE", "SYS$LINKDEST"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

TEST_F(ExportTest, TheArchiveSetUpRegistersNewTypesAndRefusesClashingOnes) {
    // Without an "archive" folder there is nothing to place.
    Server->InitArchive(QStringLiteral("dbinit"));
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Archive Done."));

    // An import folder with a type DOCS of its own id and a type whose name the archive has.
    const QString import = Folders.Path(QStringLiteral("import/"));
    // The id agrees with its place: type 0003 as in the type.date below, folder 0001 as in the
    // path it is written to.
    const QString docsID = QStringLiteral("0003000100000001");
    const QString clashID = QStringLiteral("0007000100000001");
    WriteFile(import + QStringLiteral("archive/DOCS/0001/") + docsID, "docs file");
    WriteFile(import + QStringLiteral("archive/DOCS/type.date"),
              "[DOCS]\r\nID=0003\r\nName=Documents\r\nDocumentsPerFolder=100\r\n");
    // No type.date accompanies this folder, so the name "system" in the message expected below
    // comes from the folder and the type id 0007 from the file's id. The name differs from the
    // archive's SYSTEM in case alone, which already counts as a clash.
    WriteFile(import + QStringLiteral("archive/system/0001/") + clashID, "clashing file");
    // This imported list names no types, so what is later found out about DOCS must come from its
    // type.date.
    WriteFile(import + QStringLiteral("archive/meta"), "{\"ArchiveTypes\": []}");
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("VER"), QStringLiteral("ARCHID")};
    // The set-up takes the archive ids from these rows. F1 is good, F2 belongs to the clashing
    // type, F3 has the right length but leads out of the archive, F4 is one character short, and
    // F5 ends in a lower-case letter.
    AppendRows(import + QStringLiteral("DOC$F.xml"), fields,
               {{QStringLiteral("F1"), QStringLiteral("V1"), docsID},
                {QStringLiteral("F2"), QStringLiteral("V1"), clashID},
                {QStringLiteral("F3"), QStringLiteral("V1"), QStringLiteral("0003../../../abc")},
                {QStringLiteral("F4"), QStringLiteral("V1"), QStringLiteral("000300010000000")},
                {QStringLiteral("F5"), QStringLiteral("V1"), QStringLiteral("000300010000000a")}});
    // The archive has its "meta" (type SYSTEM) and keeps it.
    ArchiveFile("existing");
    const QByteArray metaBefore = ReadFile(Archive + QStringLiteral("/meta"));
    // Fatal because the clash needs an archive that already knows the type SYSTEM, which the file
    // archived above has brought about.
    ASSERT_FALSE(metaBefore.isEmpty());

    // A read-only file already in place is replaced.
    const QString docsTarget = Archive + QStringLiteral("/DOCS/0001/") + docsID;
    WriteFile(docsTarget, "old");
    ASSERT_TRUE(QFile::setPermissions(docsTarget, QFileDevice::ReadOwner));

    Lines.clear();
    // The set-up still reports success: a refused type and malformed ids are written to the
    // console and skipped, and do not make the whole run fail.
    EXPECT_TRUE(Server->InitArchive(import)) << DefaultLogText().right(2000).toStdString();
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Archive Done.")) << Lines.join(u'\n').toStdString();
    // Read from disk after the run, so the checks see what was stored and not what the server
    // holds in memory.
    const TFileDriverFileSystemConfiguration meta(Archive + QStringLiteral("/meta"));
    const TArchiveType* docs = meta.GetByID(QStringLiteral("0003"));
    ASSERT_NE(docs, nullptr);
    // The two names have different sources: Name is taken from type.date, Path from the folder the
    // type was imported from.
    EXPECT_EQ(docs->Name, QStringLiteral("Documents"));
    EXPECT_EQ(docs->Path, QStringLiteral("DOCS"));
    EXPECT_EQ(docs->DocumentsPerFolder, 100);
    EXPECT_TRUE(meta.GetByName(QStringLiteral("SYSTEM")));
    EXPECT_EQ(ReadFile(Archive + QStringLiteral("/DOCS/0001/") + docsID), "docs file");
    // The archive gave this type its id, so the expected message is built from the id read back
    // and not from a fixed one.
    const TArchiveType* system = meta.GetByName(QStringLiteral("SYSTEM"));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Archive type system (ID:0007) already exists in the system as "
                                              "SYSTEM (ID:%1)")
                                   .arg(system->ID)))
        << Lines.join(u'\n').toStdString();
    EXPECT_FALSE(meta.GetByID(QStringLiteral("0007")));
    // The whole archive is searched, since the refused file might have been placed under some
    // other type or folder.
    QDirIterator placed(Archive, QDir::Files, QDirIterator::Subdirectories);
    while (placed.hasNext())
        EXPECT_NE(QFileInfo(placed.next()).fileName(), clashID);
    // The set-up reports a malformed id in the same words as the export, "Error exporting"
    // included.
    EXPECT_TRUE(Lines.contains(
        QStringLiteral("Error exporting 0003../../../abc: Invalid archive id \"0003../../../abc\"")));
    EXPECT_TRUE(Lines.contains(
        QStringLiteral("Error exporting 000300010000000a: Invalid archive id \"000300010000000a\"")));
    EXPECT_FALSE(QFileInfo::exists(Folders.Path(QStringLiteral("abc"))));
}

TEST_F(ExportTest, AnExportComesBackInASecondSystemAtTheSameArchiveIDs) {
    const QString first = ArchiveFile("first file");
    const QString second = ArchiveFile("second file");
    AddDocument(QStringLiteral("DOC00000000000000000000000000001"), QStringLiteral("one"), {first, second});
    Sql(QStringLiteral("insert into ITEM (ID, NAME) values ('I1', 'item')"));
    Server->ExportDB(Export, {});
    ASSERT_FALSE(TableList().isEmpty()) << Lines.join(u'\n').toStdString();

    // The second system is set up as the first was, without records and with an archive of its own.
    const QString otherArchive = Folders.Path(QStringLiteral("archive2"));
    ASSERT_TRUE(QFile::copy(ExportDatabaseTemplate(), Folders.Path(QStringLiteral("second.fdb"))));
    UseDatabase(QStringLiteral("second.fdb"), otherArchive);
    // Proves that the second system starts without file rows, so the rows counted later can only
    // come from the import. The query also prepares the new server's session.
    ASSERT_EQ(Rows(QStringLiteral("select count(*) from DOC$F")), QStringList{"0"});
    Lines.clear();
    Server->InitDB(Export, true);
    // Another server object places the files, while Server keeps its session for the queries that
    // follow. The rows have to be in the exported files for this step, not in the database.
    EXPECT_TRUE(NewServer()->InitArchive(Export)) << Lines.join(u'\n').toStdString();
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Archive Done.")) << Lines.join(u'\n').toStdString();

    EXPECT_EQ(Rows(QStringLiteral("select ID, NAME from ITEM")), QStringList{"I1|item"});
    EXPECT_EQ(Rows(QStringLiteral("select NAME from DOC")), QStringList{"one"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from DOC$V")), QStringList{"1"});
    // Expecting the first id before the second relies on the archive handing out rising ids.
    EXPECT_EQ(Rows(QStringLiteral("select ARCHID from DOC$F order by ARCHID")), (QStringList{first, second}));
    // Looks up the files in the second archive; finding them under the old ids is what keeps the
    // imported DOC$F rows valid.
    const TRef<TFileDriver> driver(new TFileDriver(QString(), QStringLiteral("SYSTEM"), otherArchive,
                                                   QString(), QString(), 0, QString()));
    EXPECT_EQ(ReadFile(driver->GetPathFromID(first)), "first file");
    EXPECT_EQ(ReadFile(driver->GetPathFromID(second)), "second file");
}

TEST_F(ExportTest, AnImportedDataFileWithoutColumnNamesIsLoggedAndLoadsNothing) {
    Server->ExportDB(Export, {QStringLiteral("ITEM")});
    // Replaces the exported file with one that has a record but no fields element, so the loader
    // cannot tell which columns it is to fill.
    WriteFile(ExportFile(QStringLiteral("ITEM.xml")),
              "<object version=\"4.0\" className=\"TData\"><records><r0><ID>X1</ID></r0></records></object>");
    UseDatabase(QStringLiteral("system.fdb"), Archive);
    Server->InitDB(Export, true);
    // The message is looked for in the process log and not in the console lines. InitDB must
    // return normally for the test to get here, so the bad file may not raise an error out of it.
    EXPECT_TRUE(DefaultLogText().contains(
        QLatin1String("Data.Fields can not be empty. Initialize Fields or send Metadata.")));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")), QStringList{"0"});
}

namespace {

// The server program with a home of its own: the default instance and the instance "second", each
// with its own database and archive.
class ExportProgramTest : public ::testing::Test {
protected:
    // Created anew for each test, so no database or archive passes from one program run to a test
    // that follows.
    QTemporaryDir Home;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        for (const char* instance : {"server", "second"}) {
            TServerConfig config;
            config.Name = QStringLiteral("Test");
            config.Database = QStringLiteral("%1/%2.fdb").arg(Home.path(), QLatin1String(instance));
            config.Archive = QStringLiteral("%1/%2-archive").arg(Home.path(), QLatin1String(instance));
            // The path has to match the XDG_CONFIG_HOME that Run hands to the program. The file
            // name is the instance name: "server" is used when none is given, "second" when it
            // comes first on the command line.
            WriteFile(Home.path() + QStringLiteral("/config/Quorvane/%1.qvc").arg(QLatin1String(instance)),
                      config.Text());
        }
    }
    // Runs the program, checks its exit code and returns its output. The check is not fatal, so
    // the caller still gets the text and can test its messages.
    QString Run(const QStringList& AArguments, int AExitCode) const {
        TToolOptions options;
        // Error output is merged into the normal output, so the tests find a message whichever
        // stream it was written to.
        options.MergeErrors = true;
        options.TimeoutMs = 120000;
        // The home and XDG folders all point into the temporary folder, which keeps the program
        // away from the configuration and data of the user running the tests.
        options.Environment.emplace_back(QStringLiteral("HOME"), Home.path());
        options.Environment.emplace_back(QStringLiteral("XDG_CONFIG_HOME"),
                                         Home.path() + QStringLiteral("/config"));
        options.Environment.emplace_back(QStringLiteral("XDG_DATA_HOME"),
                                         Home.path() + QStringLiteral("/data"));
        options.Environment.emplace_back(QStringLiteral("XDG_CACHE_HOME"),
                                         Home.path() + QStringLiteral("/cache"));
        const TToolResult run = RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), AArguments, options);
        EXPECT_EQ(run.ExitCode, AExitCode) << run.Output.toStdString();
        return QString::fromUtf8(run.Output);
    }
};

} // namespace

TEST_F(ExportProgramTest, ExportWithoutAFolderSaysSo) {
    EXPECT_TRUE(Run({QStringLiteral("-export")}, 1).contains(QStringLiteral("Missing directory parameter.")));
    // A switch following -export is not taken for the folder name, so -class must lead to the same
    // message as no argument at all.
    EXPECT_TRUE(Run({QStringLiteral("-export"), QStringLiteral("-class"), QStringLiteral("ITEM")}, 1)
                    .contains(QStringLiteral("Missing directory parameter.")));
}

TEST_F(ExportProgramTest, TheSwitchesSetUpExportAndImportWithTheArchive) {
    const QString setUp = Run({QStringLiteral("-initdatabase"), QStringLiteral("-initarchive")}, 0);
    EXPECT_TRUE(setUp.contains(QStringLiteral("Initializing Database Done.\n"))) << setUp.toStdString();
    // Matching both lines as one text shows that nothing was printed between them: a fresh system
    // has no files to place.
    EXPECT_TRUE(setUp.contains(QStringLiteral("Initializing Archive...\nInitializing Archive Done.\n")))
        << setUp.toStdString();
    const QString folder = Home.path() + QStringLiteral("/export");
    const QString exported = Run({QStringLiteral("-export"), folder}, 0);
    // The folder was passed without a slash at its end, but the program prints it with one.
    EXPECT_TRUE(exported.contains(QStringLiteral("Exporting database to ") + folder + QStringLiteral("/...")))
        << exported.toStdString();
    EXPECT_TRUE(exported.contains(QStringLiteral("Exporting SYS$GRANTEE...")));
    // The leading argument picks the other instance, so the export of the first system goes into a
    // separate database and archive. One -import switch has to run both set-ups, the database
    // before the archive.
    const QString imported = Run({QStringLiteral("second"), QStringLiteral("-import"), folder}, 0);
    EXPECT_TRUE(imported.contains(QStringLiteral("Initializing Database Done.\nInitializing Archive...\n"
                                                 "Initializing Archive Done.\n")))
        << imported.toStdString();
}
