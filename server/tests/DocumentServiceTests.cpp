// The document service on a copy of the set-up's system database, with a document class whose
// version and file tables come from the document schema and the built-in folder archive in the
// test's folder: add, edit, delete, finalize and pack, check-out, check-in and undo (in the tables,
// and through the set-up's procedures for SYS$DATA), the reads of files and versions and the
// retrieve, and the rules that keep a content while a file row names it.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.FileTransfer.h"
#include "Common/Common.Parameters.h"
#include "server/services/Server.DocumentService.h"
#include "server/storage/Server.Storage.FileDriver.h"
#include "Common/tests/TestProcess.h"

#include <QDirIterator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// The time the tests live in. It is a global because the session clock is a plain function pointer
// that carries no state, and atomic so that a read from another thread is well defined. It is 0
// until SetUp assigns it.
std::atomic<TDateTime> gNow{0};
// Installed as the session clock in SetUp. The value is read at each call, so a test moves time
// forward just by assigning gNow before the next request, as the check-out test does with 2 March,
// 09:00.
TDateTime TestNow() {
    return gNow.load();
}

// The id of the DOCS class. The access tests pass the same id to GrantAccess and StoreAcl, so the
// class and its rights must go on sharing this constant.
const QString SDocsID = QStringLiteral("0000000000000000000000000000D001");
const QString SOtherID = QStringLiteral("0000000000000000000000000000D002");
// What the tests expect in VERC and WVERC for the user anna. The access test also adds it as the
// grantee, so that grants and version rows speak of the same user.
const QString SUser = QStringLiteral("U_anna");

// A document class: the document columns, change logging when asked, its log class by name.
class TDocClass : public TRecordClass {
public:
    using TRecordClass::TRecordClass;
    // Off by default, so that only the check-in test needs a log class. That test sets Log first
    // and this flag second, before the first document is added.
    bool Logging = false;
    TRef<IDataClass> Log;
    bool IsLoggingChanges() override { return Logging; }
    TRef<IDataClass> GetLogClass() override { return Log; }
};

// Each test gets its own archive folder, tables and session for anna. Most calls go straight to
// the document service, while those made on a session also pass its access checks and logging.
// Results are then read back with plain SQL, so that a wrong answer of the service cannot hide a
// wrong row.
class DocumentServiceTest : public TRecordsTest {
protected:
    // Not owned here: RecordClasses->List holds the reference. Adding further classes moves
    // references and not the objects, so this pointer stays valid through the test.
    TDocClass* Docs = nullptr;
    // The session that Service and ContentOf fall back to when none is given.
    TRef<TTestSession> Anna;
    // Ends with a slash, so that names are appended to it directly, as in ArchiveRoot + "meta".
    // The archive tests also look for this exact text in error messages.
    QString ArchiveRoot;

    void SetUp() override {
        // The time is set before the clock is installed, and the clock before the base set-up
        // runs, so that whatever asks for the time during set-up gets noon of 1 March and not 0.
        gNow = EncodeDateTime(2026, 3, 1, 12);
        SetSessionClock(&TestNow);
        TRecordsTest::SetUp();
        // A temporary archive type, so that a content that is let go is really removed.
        ArchiveRoot = fDir.path() + QStringLiteral("/archive/");
        {
            // The block ends this object's life once it is saved, so the configuration is on disk
            // and no longer held when LoadDrivers opens the archive further down.
            TFileDriverFileSystemConfiguration meta(ArchiveRoot + QStringLiteral("meta"));
            // Save writes its file into this folder, so the folder has to exist first.
            QDir().mkpath(ArchiveRoot);
            meta.Add(QStringLiteral("DOCS"))->Temporary = true;
            meta.Save();
        }
        const TRef<IServerFileStorage> files = Storages->FileStorages().Add();
        // The file storage carries the same name as the archive type just configured;
        // ReopenArchive uses that name again to reach the same archive.
        files->SetName(QStringLiteral("DOCS"));
        files->SetHostName(ArchiveRoot);
        files->SetLicenseCount(1);
        files->LoadDrivers();
        // Hands the archive to the primary storage. Without it a request with files is refused,
        // which one test brings about by setting null here.
        static_cast<TStorage*>(Storage->_obj())->SetFileStorage(files.get());
        Docs = AddDocClass(SDocsID, QStringLiteral("DOCS"));
        CreateDocumentTables(QStringLiteral("DOCS"));
        // The arguments {} and false open a session that the tests do not hold to access lists.
        // Tests about rights open a second session for anna with the default arguments and call it
        // "checked".
        Anna = SessionOf(QStringLiteral("anna"), {}, false);
    }
    // Undoes SetUp in reverse: the session goes while the server objects it works with still
    // exist, and the clock is reset before the base class takes those down.
    void TearDown() override {
        Anna = nullptr;
        SetSessionClock(nullptr);
        TRecordsTest::TearDown();
    }

    // A document class with its tables (and its version and file tables when it is a root).
    TDocClass* AddDocClass(const QString& id, const QString& name, TRecordClass* base = nullptr,
                           bool document = true, bool tables = true) {
        // The class list takes ownership, and the caller gets a plain pointer to the entry just
        // added. A null base makes the class a root.
        RecordClasses->List.push_back(
            MakeRef<TDocClass>(id, name, base, Storage.get(), Storages->GetByType(TStorageType(u'W')).get()));
        auto* added = static_cast<TDocClass*>(RecordClasses->List.back().get());
        added->Document = document;
        // Only a root gets the system fields and the three columns of a check-out: the working
        // version's id, who holds it and since when. A class with a base skips them and adds only
        // its own NOTE column.
        if (!base) {
            added->AddSystemFields();
            added->AddField(QStringLiteral("WVER"), dtFixString, 32);
            added->AddField(QStringLiteral("WVERC"), dtFixString, 32);
            added->AddField(QStringLiteral("WVERD"), dtDateTime);
        }
        // For a class whose tables already exist, as with SYS$DATA. Returning here keeps the NOTE
        // field out of the class, since the existing table was not made from these fields.
        if (!tables) return added;
        added->AddField(name + QStringLiteral("_NOTE"), dtVarString, 40);
        CreateTable(added);
        return added;
    }
    // The base is the prefix of the table names: DOCS gives DOCS$V for the versions and DOCS$F for
    // the file rows. It must be the name that DocumentTableBase answers for the class.
    void CreateDocumentTables(const QString& base) {
        StorageService()->DocumentSchema(Storage.get(), base)->Write();
    }

    // Makes a new service for each call, so nothing kept in a service object carries over between
    // two steps. Tests pass RootSession to act as the administrator, or another user's session to
    // act as that user.
    TRef<TDocumentService> Service(IServerSession* session = nullptr) {
        return MakeRef<TDocumentService>(Server.get(), session ? session : Anna.get());
    }
    // With no arguments the list is empty but not null. Calls write Attributes().get() inside the
    // argument list: the temporary reference lives to the end of the full expression, long enough
    // for the call, but the pointer must not be stored.
    static TRef<TParameters> Attributes(std::initializer_list<std::pair<const char*, TVariant>> values = {}) {
        TRef<TParameters> list = MakeRef<TParameters>();
        for (const auto& [name, value] : values)
            list->Add(QLatin1String(name), value);
        return list;
    }
    static QString Base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
    // One inline file per name, its content the name itself.
    static TRef<TFileTransfer> Files(std::initializer_list<std::pair<const char*, const char*>> files,
                                     const char* action = "") {
        TRef<TFileTransfer> list = MakeRef<TFileTransfer>();
        for (const auto& [id, name] : files) {
            TFileTransferItem* item =
                list->AddFile(QLatin1String(id), QLatin1String(name), QString(), QString(), NoDate, NoDate,
                              QString(), 0, 1, QLatin1String(action), QString(), {}, QString(), QString());
            // Using the name as content lets a test tell from the bytes alone which file it got
            // back: "a.txt" is five bytes and differs from "b.txt". Tests that need other or
            // broken content overwrite this field afterwards.
            item->data = Base64(QByteArray(name));
        }
        return list;
    }
    // A document added by the administrator (no access list) and checked in at 1.0 with those files.
    void AddCheckedIn(const QString& id, std::initializer_list<std::pair<const char*, const char*>> files) {
        // The first version takes the document's own id, so D1 starts with version D1. That is why
        // later calls pass the same id twice, once as document and once as version. The final true
        // asks for the check-in.
        const TRef<TFileTransfer> list = Files(files);
        Service(RootSession.get())->DocumentAdd(Tx().get(), Docs, id, Attributes().get(), list.get(), true);
    }
    // Asks the archive directly, past the class and access checks, so it answers only whether the
    // content still exists. Both ways of being gone count as false: a raised Exception, and a path
    // at which no file lies.
    bool Retrievable(const QString& archiveID) {
        QString path;
        try {
            Storage->GetFileStorage()->FileRetrieve(archiveID, path);
        } catch (const Exception&) {
            return false;
        }
        return QFileInfo::exists(path);
    }
    // Reads through a session, so the class must have a file row with this id and the user must be
    // allowed to see it; otherwise the error reaches the caller. Retrievable is the one to use for
    // the bare existence of a content.
    QString ContentOf(IDataClass* dataClass, const QString& archiveID, IServerSession* session = nullptr) {
        QString path, ext;
        TDocumentFileFlags flags;
        (session ? session : Anna.get())
            ->FileRetrieve(nullptr, dataClass, nullptr, archiveID, path, false, ext, false, flags);
        // Latin-1 maps each byte to one character, so toLatin1 on the result gives back the exact
        // bytes. The test on the full file system compares 96 KiB contents that way.
        return QString::fromLatin1(ReadFile(path));
    }
};

} // namespace

TEST_F(DocumentServiceTest, AnAddWithoutCheckInStartsCheckedOutByItsCreatorWithAVersionRow) {
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D1"), Attributes().get(), nullptr, false);
    // The new document is its own working version: VER and WVER are both D1, STATUS is 1 and the
    // version 1.0. The trims are needed because fixed-length columns read back padded to their
    // full width.
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) || ':' || trim(WVER) || ':' || trim(VERC) || ':' || "
                                    "trim(WVERC) || ':' || MAJOR || ':' || MINOR || ':' || STATUS || ':' || "
                                    "iif(VERD = WVERD, 'same', 'diff') from DOCS")),
              QStringLiteral("D1:D1:U_anna:U_anna:1:0:1:same"));
    // Compared as a date value with the test clock, which shows that the time comes from the
    // session clock and not from the database server.
    EXPECT_EQ(V2DateTime(Run(QStringLiteral("select VERD from DOCS"))->GetValue(0, 0)), gNow.load());
    // In SQL a null operand makes the whole concatenation null, so coalesce turns a missing
    // comment into readable text. The iif shows that the version's creation date and its version
    // date are the same instant.
    EXPECT_EQ(Column(QStringLiteral(
                  "select trim(ID) || ':' || trim(VER) || ':' || MAJOR || '.' || MINOR || ':' || "
                  "iif(VERCD = VERD, 'same', 'diff') || ':' || coalesce(CMNT, 'null') from DOCS$V")),
              QStringLiteral("D1:D1:1.0:same:null"));

    // Checked in at once and without files: no version row; a caller's MINOR alone keeps MAJOR 1.
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D2"), Attributes({{"MINOR", 7}}).get(),
                           MakeRef<TFileTransfer>().get(), true);
    // A given MINOR of 7 with the default MAJOR of 1 makes 1.7. STATUS 0 and a null WVER are the
    // checked-in state.
    EXPECT_EQ(Column(QStringLiteral(
                  "select MAJOR || '.' || MINOR || ':' || STATUS || ':' || coalesce(WVER, 'null') "
                  "from DOCS where ID = 'D2'")),
              QStringLiteral("1.7:0:null"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS$V where ID = 'D2'")), QStringLiteral("0"));
}

TEST_F(DocumentServiceTest, AnInlineFileIsHashedSizedTakenIntoATemporaryFileAndArchived) {
    const TRef<TFileTransfer> files = Files({{"F1", "a.txt"}});
    // A wrong hash and a made-up archive id are planted on the item, so that the checks below
    // prove both are replaced by the service and not taken from the caller.
    files->Get(0)->hash = QStringLiteral("stale");
    files->Get(0)->archiveID = QStringLiteral("00010000000000FF");
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D1"), Attributes().get(), files.get(), true);
    // The service writes its results back into the caller's item, so this reference sees the new
    // hash, size, path and archive id after the call.
    const TFileTransferItem& item = *files->Get(0);
    const QByteArray content("a.txt");
    EXPECT_EQ(item.hash, GetHashString(TBytes(content.begin(), content.end())));
    // 64 upper-case characters. FHASH is compared as text further down, so the case is part of
    // what is stored.
    EXPECT_EQ(item.hash.size(), 64);
    EXPECT_EQ(item.hash, item.hash.toUpper());
    EXPECT_EQ(item.size, 5u);
    EXPECT_FALSE(item.FilePath.isEmpty());
    EXPECT_TRUE(TFileDriver::IsArchiveID(item.archiveID)) << item.archiveID.toStdString();
    EXPECT_NE(item.archiveID, QStringLiteral("00010000000000FF"));
    // The row must hold what the item now holds, and it belongs to version D1. The 5 is the byte
    // count of the decoded "a.txt", not the length of its Base64 text.
    EXPECT_EQ(
        Column(QStringLiteral("select trim(ID) || ':' || trim(VER) || ':' || NAME || ':' || ARCHID || ':' || "
                              "FSIZE || ':' || FHASH from DOCS$F")),
        QStringLiteral("F1:D1:a.txt:%1:5:%2").arg(item.archiveID, item.hash));
    EXPECT_EQ(ContentOf(Docs, item.archiveID), QStringLiteral("a.txt"));
}

TEST_F(DocumentServiceTest, BadBase64RaisesAndLeavesNothingBehind) {
    // Three ways to be malformed: 7 characters where a full group needs 8, a character outside the
    // alphabet, and a space in the middle. A lenient decoder would skip or forgive these. D1 is
    // used in each pass, which works only if the pass before left no row.
    for (const char* bad : {"YS50eHQ", "YS5!eHQ=", "YS50 eHQ="}) {
        SCOPED_TRACE(bad);
        const TRef<TFileTransfer> files = Files({{"F1", "a.txt"}});
        files->Get(0)->data = QLatin1String(bad);
        const QString message = RaisedMessage<EServerError>([&] {
            Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D1"), Attributes().get(), files.get(),
                                   true);
        });
        EXPECT_TRUE(message.contains(QStringLiteral("is not valid Base64"))) << message.toStdString();
        // An empty path shows that the decoding failed before a temporary file was recorded for
        // the item.
        EXPECT_TRUE(files->Get(0)->FilePath.isEmpty());
        // RDB$DATABASE is Firebird's one-row system table, used here to bring three counts into a
        // single line. The document, its version row and its file row must all be absent.
        EXPECT_EQ(Column(QStringLiteral(
                      "select (select count(*) from DOCS) || ':' || (select count(*) from DOCS$V) "
                      "|| ':' || (select count(*) from DOCS$F) from RDB$DATABASE")),
                  QStringLiteral("0:0:0"));
    }
}

TEST_F(DocumentServiceTest, APrimaryStorageWithoutArchiveRefusesFiles) {
    static_cast<TStorage*>(Storage->_obj())->SetFileStorage(nullptr);
    // Joins the method and the description so that one comparison covers both. A call that raises
    // nothing gives an empty string, which fails the comparison.
    const auto failure = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const EServerError& e) {
            return e.Method() + u'|' + e.Description();
        }
        return QString();
    };
    EXPECT_EQ(failure([&] {
                  Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D1"), Attributes().get(),
                                         Files({{"F1", "a.txt"}}).get(), true);
              }),
              QStringLiteral(
                  "DocumentAdd DOCS|Cannot archive files to the storage SYSTEM as it does not file storage "
                  "defined!"));
    // The refusal comes before the document row is stored, so a document without its files cannot
    // be left behind.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS")), QStringLiteral("0"));
    // Without files no archive is needed.
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D2"), Attributes().get(), nullptr, true);
    EXPECT_EQ(
        failure([&] {
            // The same rule on the way of an edit, on the document D2 that could be added because
            // it brought no files.
            Service()->DocumentEdit(Tx().get(), Docs, QStringLiteral("D2"), QStringLiteral("D2"),
                                    Attributes().get(), Files({{"F1", "a.txt"}}, "insert").get(), false);
        }),
        QStringLiteral("DocumentEdit DOCS|Cannot archive files to the storage SYSTEM as it does not file "
                       "storage defined!"));
}

TEST_F(DocumentServiceTest, ACheckOutAt2Point3CopiesTheFileRowsIntoTheWorkingVersion) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}, {"F2", "b.txt"}});
    // The numbers are changed in the document row alone; the row of D1 in DOCS$V still says 1.0.
    // The 2.4 expected below therefore shows that the working version counts on from the document
    // row.
    Run(QStringLiteral("update DOCS set MAJOR = 2, MINOR = 3"));
    // A later time than the add, so that the check-out date cannot be mistaken for the creation
    // date.
    gNow = EncodeDateTime(2026, 3, 2, 9);
    const TRef<IData> result = Service()->DocumentCheckOut(
        Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("D1"), QStringLiteral("W1"), QString());
    // A null result means that the caller's version was current and there is nothing to tell. A
    // record comes back only when the caller's picture is out of date, as the next test shows.
    EXPECT_FALSE(result);
    // The working version is 2.3 with the minor number raised by one. Its version date and comment
    // stay null until the check-in fills them.
    EXPECT_EQ(Column(QStringLiteral(
                  "select trim(VERC) || ':' || MAJOR || '.' || MINOR || ':' || "
                  "coalesce(VERD, 'null') || ':' || coalesce(CMNT, 'null') from DOCS$V where VER = 'W1'")),
              QStringLiteral("U_anna:2.4:null:null"));
    EXPECT_EQ(V2DateTime(Run(QStringLiteral("select WVERD from DOCS"))->GetValue(0, 0)), gNow.load());
    EXPECT_EQ(Column(QStringLiteral("select STATUS || ':' || trim(WVER) || ':' || trim(WVERC) from DOCS")),
              QStringLiteral("1:W1:U_anna"));
    // Pairs each copied row with its original by file id. Equal archive ids mean that the
    // check-out copies rows and not contents, so from here on two rows name each content.
    EXPECT_EQ(
        Column(QStringLiteral("select trim(W.ID) || '=' || iif(W.ARCHID = O.ARCHID, 'same', 'diff') from "
                              "DOCS$F W join DOCS$F O on O.ID = W.ID and O.VER = 'D1' where W.VER = 'W1' "
                              "order by W.ID")),
        QStringLiteral("F1=same,F2=same"));
}

TEST_F(DocumentServiceTest, ACheckOutThatFindsTheCallersVersionsOutOfDateAnswersWithTheRecord) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    // Answer 3: the caller holds an older version; the current one is checked out under the
    // caller's working id and the record names it.
    Run(QStringLiteral("update DOCS set VER = 'OLDER' where ID = 'D1'"));
    // Together with the update before it, this makes OLDER the document's current version while
    // the caller still names D1. It has its own number, 0.9, so that the rows can be told apart
    // below.
    Run(QStringLiteral("insert into DOCS$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('D1', 'OLDER', 0, 9, "
                       "'U_anna', current_timestamp)"));
    // The file rows move along, because the check-out copies the files of the version that is
    // current in the table and not of the one the caller named.
    Run(QStringLiteral("update DOCS$F set VER = 'OLDER'"));
    TRef<IData> record = Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"),
                                                     QStringLiteral("D1"), QStringLiteral("W1"), QString());
    ASSERT_TRUE(record);
    EXPECT_EQ(V2Str(record->GetValueByName(0, QStringLiteral("WVER"))).trimmed(), QStringLiteral("W1"));
    // W1 is 1.1: one minor step from the document row, which still says 1.0, and not from the 0.9
    // of the OLDER row.
    EXPECT_EQ(
        Column(QStringLiteral("select trim(VER) || ':' || MAJOR || '.' || MINOR from DOCS$V order by VER")),
        QStringLiteral("D1:1.0,OLDER:0.9,W1:1.1"));
    // One file row for the current version and one copy for the working version; had D1's rows
    // been looked for, there would have been nothing to copy.
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) from DOCS$F order by VER")),
              QStringLiteral("OLDER,W1"));

    // The number of version rows, the number of file rows and the working version's id in one
    // text, here 3:2:W1. It is read after each of the next two calls to show that they wrote
    // nothing.
    const QString state = QStringLiteral(
        "select (select count(*) from DOCS$V) || ':' || (select count(*) from DOCS$F) || ':' || "
        "(select trim(WVER) from DOCS) from RDB$DATABASE");
    // Answer 1: already checked out by this caller under that working id: nothing written.
    EXPECT_FALSE(Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("OLDER"),
                                             QStringLiteral("W1"), QString()));
    EXPECT_EQ(Column(state), QStringLiteral("3:2:W1"));
    // Answer 4: checked out by this caller under another working id: nothing written, the record.
    record = Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("OLDER"),
                                         QStringLiteral("W2"), QString());
    ASSERT_TRUE(record);
    // The record names W1, the working version that the caller really holds, and not the W2 just
    // asked for.
    EXPECT_EQ(V2Str(record->GetValueByName(0, QStringLiteral("WVER"))).trimmed(), QStringLiteral("W1"));
    EXPECT_EQ(Column(state), QStringLiteral("3:2:W1"));
}

TEST_F(DocumentServiceTest, ACheckInMakesTheWorkingVersionCurrentAndLogsTheNewVersion) {
    AddRecordClass(QStringLiteral("0000000000000000000000000000D0FF"), QStringLiteral("LOG$DEFAULT"));
    // Set before the add, because the class answers null for its log class until then.
    Docs->Log = RecordClasses->GetByName(QStringLiteral("LOG$DEFAULT"));
    Docs->Logging = true;
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                QStringLiteral("W1"), QString());
    // The check-in gets a time of its own, so that the dates of the document row and of the
    // version row can both be traced to this step.
    gNow = EncodeDateTime(2026, 3, 3, 10);
    Anna->DocumentCheckIn(nullptr, Docs, QStringLiteral("D1"), QStringLiteral("W1"), 3, 0,
                          QStringLiteral("final"));
    // After the check-in the working version's id is the document's VER, at the 3.0 given in the
    // call. The three check-out columns must all be null together; one left over would show as
    // "some".
    EXPECT_EQ(Column(QStringLiteral(
                  "select trim(VER) || ':' || MAJOR || '.' || MINOR || ':' || trim(VERC) || ':' || "
                  "STATUS || ':' || iif(WVER is null and WVERC is null and WVERD is null, 'none', "
                  "'some') from DOCS")),
              QStringLiteral("W1:3.0:U_anna:0:none"));
    EXPECT_EQ(V2DateTime(Run(QStringLiteral("select VERD from DOCS"))->GetValue(0, 0)), gNow.load());
    EXPECT_EQ(
        Column(QStringLiteral("select MAJOR || '.' || MINOR || ':' || CMNT from DOCS$V where VER = 'W1'")),
        QStringLiteral("3.0:final"));
    EXPECT_EQ(V2DateTime(Run(QStringLiteral("select VERD from DOCS$V where VER = 'W1'"))->GetValue(0, 0)),
              gNow.load());
    // Column joins several rows with commas, so a plain V also shows that there is exactly one
    // entry. The add and the check-out above went to the service directly and left none.
    EXPECT_EQ(Column(QStringLiteral("select ACTION from LOG$DEFAULT")), QStringLiteral("V"));
    EXPECT_TRUE(Column(QStringLiteral("select RATTRS from LOG$DEFAULT")).contains(QStringLiteral("3.0")));

    // Through an edit with its check-in flag only the edit's own entry is written.
    Run(QStringLiteral("delete from LOG$DEFAULT"));
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"),
                                QStringLiteral("W2"), QString());
    const TRef<TLogAttributes> log = MakeRef<TLogAttributes>();
    log->SetLogID(QStringLiteral("L1"));
    // The version to check in comes from the attributes here: MAJOR 4 and MINOR 1 make W2 the
    // current version 4.1. The first true after the null file list is the check-in flag.
    Anna->DocumentEdit(nullptr, Docs, QStringLiteral("D1"), QStringLiteral("W2"),
                       Attributes({{"MAJOR", 4}, {"MINOR", 1}}).get(), nullptr, true, false, log.get());
    // A single M: the check-in inside the edit does not add a V entry of its own, as the separate
    // check-in above did.
    EXPECT_EQ(Column(QStringLiteral("select ACTION from LOG$DEFAULT")), QStringLiteral("M"));
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) || ':' || MAJOR || '.' || MINOR from DOCS")),
              QStringLiteral("W2:4.1"));
}

TEST_F(DocumentServiceTest, StateRulesRefuseWithTheirTextsAndSeverities) {
    AddCheckedIn(QStringLiteral("D1"), {});
    // A second user whose session is not held to access lists either, so that the refusals below
    // come from the state rules and not from missing rights.
    const TRef<TTestSession> bert = SessionOf(QStringLiteral("bert"), {}, false);
    const TRef<TDocumentService> asBert = Service(bert.get());
    // Gives severity, method and text as one string, and "passed" when nothing is raised. The
    // severity matters because the rules use both esError and esWarning.
    const auto outcome = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const EServerError& e) {
            return ErrorSeverityName(e.Severity()) + u'|' + e.Method() + u'|' + e.Description();
        }
        return QStringLiteral("passed");
    };
    const auto checkOut = [&](TDocumentService* s, const char* id, const char* ver, const char* wver) {
        return outcome([=, this] {
            s->DocumentCheckOut(Tx().get(), Docs, QLatin1String(id), QLatin1String(ver), QLatin1String(wver),
                                {});
        });
    };
    // Asks for version 2.0 each time. No call through this helper is meant to succeed in this
    // test, so that number must not turn up in the tables.
    const auto checkIn = [&](TDocumentService* s, const char* id, const char* wver) {
        return outcome([=, this] {
            s->DocumentCheckIn(Tx().get(), Docs, QLatin1String(id), QLatin1String(wver), 2, 0, QString());
        });
    };
    const auto undo = [&](const char* id, const char* wver) {
        return outcome([=, this] {
            Service()->DocumentUndoCheckOut(Tx().get(), Docs, QLatin1String(id), QLatin1String(wver));
        });
    };
    // The order of the calls is part of the test. Here D1 is still checked in, so there is nothing
    // to check in or undo. The check-out that passes next is what the refusals after it depend on.
    EXPECT_EQ(checkIn(Service().get(), "D1", "D1"),
              QStringLiteral("esError|Checkin DOCS|Document was already checked-in."));
    EXPECT_EQ(undo("D1", "D1"),
              QStringLiteral("esError|UndoCheckout DOCS|Cannot undo-check-out the document because "
                             "it has not been checked out!"));
    EXPECT_EQ(checkOut(Service().get(), "D1", "D1", "W1"), QStringLiteral("passed"));
    EXPECT_EQ(
        checkOut(asBert.get(), "D1", "D1", "W9"),
        QStringLiteral("esWarning|Checkout DOCS|Cannot check-out the document because it has been already "
                       "checked out by another user."));
    EXPECT_EQ(checkIn(asBert.get(), "D1", "W1"),
              QStringLiteral(
                  "esWarning|Checkin DOCS|Cannot check-in the document because it has been checked out bu "
                  "another user!"));
    // The right user with the wrong working id: the row says W1 and the call says W9, which is
    // reported as a newer version.
    EXPECT_EQ(checkIn(Service().get(), "D1", "W9"),
              QStringLiteral(
                  "esWarning|Checkin DOCS|Cannot check-in the document because a newer version exists!"));
    EXPECT_EQ(undo("D1", "W9"),
              QStringLiteral("esWarning|UndoCheckout DOCS|Cannot undo-check-out the document "
                             "because a newer version exists!"));
    // After the refused calls the document is still checked out as W1.
    EXPECT_EQ(Column(QStringLiteral("select STATUS || ':' || trim(WVER) from DOCS")), QStringLiteral("1:W1"));

    // Added without check-in, so its only version is the working one. An undo would leave the
    // document with no version at all, hence the separate refusal.
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D2"), Attributes().get(), nullptr, false);
    EXPECT_EQ(
        undo("D2", "D2"),
        QStringLiteral("esWarning|UndoCheckout DOCS|Cannot undo-check-out the document's first version!"));
    // A missing document is an esError in all three operations, where most conflicts with another
    // state or user are an esWarning.
    EXPECT_EQ(
        checkOut(Service().get(), "NONE", "V", "W"),
        QStringLiteral("esError|Checkout DOCS|Cannot check-out the document because it does not exists!"));
    EXPECT_EQ(
        checkIn(Service().get(), "NONE", "W"),
        QStringLiteral("esError|Checkin DOCS|Cannot check-in the document because it does not exists."));
    EXPECT_EQ(undo("NONE", "W"),
              QStringLiteral("esError|UndoCheckout DOCS|Cannot undo-check-out the document "
                             "because it does not exists!"));

    // The two closed states with the text each operation gives: STATUS 8 is finalized, 4 is
    // deleted.
    const struct {
        int Status;
        const char* CheckOut;
        const char* CheckIn;
        const char* Undo;
    } closed[] = {
        {8, "Cannot check-out the document because it has been finalized.",
         "Cannot check-in the document because it has been finalized!",
         "Cannot undo-check-out the document because it has been finalized!"},
        {4, "Cannot check-out the document because it has been deleted.",
         "Cannot check-in the document because it has been deleted!",
         "Cannot undo-check-out the document because it has been deleted!"},
    };
    for (const auto& c : closed) {
        SCOPED_TRACE(c.Status);
        // Overwrites the status alone and leaves W1 as the working version held by anna. The
        // check-in and undo calls therefore name the right version and user, and only the closed
        // state can refuse them.
        Run(QStringLiteral("update DOCS set STATUS = %1 where ID = 'D1'").arg(c.Status));
        EXPECT_EQ(checkOut(Service().get(), "D1", "D1", "W2"),
                  QStringLiteral("esWarning|Checkout DOCS|") + c.CheckOut);
        EXPECT_EQ(checkIn(Service().get(), "D1", "W1"),
                  QStringLiteral("esWarning|Checkin DOCS|") + c.CheckIn);
        EXPECT_EQ(undo("D1", "W1"), QStringLiteral("esWarning|UndoCheckout DOCS|") + c.Undo);
    }
    // D1 was added without files and so got no row for its first version. The one row is W1 from
    // the check-out that passed; no refused call added another.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS$V where ID = 'D1'")), QStringLiteral("1"));
}

TEST_F(DocumentServiceTest, AnUndoThrowsTheWorkingVersionAwayAndKeepsTheSharedContent) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    Run(QStringLiteral("update DOCS set MAJOR = 2, MINOR = 3"));
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                QStringLiteral("W1"), QString());
    // Selected by version, since the check-out has already copied the row and two rows now name
    // this content.
    const QString archived = Column(QStringLiteral("select ARCHID from DOCS$F where VER = 'D1'"));
    // Another user with the right may undo.
    Service(SessionOf(QStringLiteral("bert"), {}, false).get())
        ->DocumentUndoCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"));
    // The document is back at D1 and 2.3, with status 0 and no working version. The 2.4 belonged
    // to the row in DOCS$V that the undo removed.
    EXPECT_EQ(
        Column(QStringLiteral("select trim(VER) || ':' || MAJOR || '.' || MINOR || ':' || STATUS || ':' || "
                              "coalesce(WVER, 'null') from DOCS")),
        QStringLiteral("D1:2.3:0:null"));
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) from DOCS$V")), QStringLiteral("D1"));
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) from DOCS$F")), QStringLiteral("D1"));
    // The undo dropped one of the two rows that named this content. The row of D1 still names it,
    // so it must stay even in an archive type that gives up unused contents.
    EXPECT_TRUE(Retrievable(archived));
}

TEST_F(DocumentServiceTest, FilesAndVersionsAreListedInTheirOrder) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "b.txt"}, {"F2", "Report.Final.PDF"}, {"F3", "README"}});
    const TRef<IData> files = Anna->FilesRead(nullptr, Docs, nullptr, QStringLiteral("D1"));
    ASSERT_TRUE(files);
    QStringList names;
    for (int32_t r = 0; r < files->GetRecordsCount(); ++r)
        names.append(V2Str(files->GetValueByName(r, QStringLiteral("NAME"))));
    // The order is by character code: capitals come before small letters, and "README" before
    // "Report" because E sorts before e. A case-blind order would put b.txt first.
    EXPECT_EQ(names.join(u','), QStringLiteral("README,Report.Final.PDF,b.txt"));
    // An unknown version may be answered with null or with an empty set; both count as no files.
    const TRef<IData> none = Anna->FilesRead(nullptr, Docs, nullptr, QStringLiteral("NO-VERSION"));
    EXPECT_TRUE(!none || none->GetRecordsCount() == 0);

    // Two rounds of check-out and check-in give the versions 1.0, 1.1 and 2.0. The files are never
    // touched, so each round copies the rows and keeps the contents.
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                QStringLiteral("W1"), QString());
    Service()->DocumentCheckIn(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"), 1, 1,
                               QStringLiteral("c"));
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"),
                                QStringLiteral("W2"), QString());
    Service()->DocumentCheckIn(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W2"), 2, 0, QString());
    const TRef<IData> history = Anna->FileVersionsRead(nullptr, Docs, nullptr, QStringLiteral("F2"));
    ASSERT_TRUE(history);
    QStringList rows;
    for (int32_t r = 0; r < history->GetRecordsCount(); ++r)
        rows.append(V2Str(history->GetValueByName(r, QStringLiteral("VER"))).trimmed() + u':' +
                    V2Str(history->GetValueByName(r, QStringLiteral("MAJOR"))) + u'.' +
                    V2Str(history->GetValueByName(r, QStringLiteral("MINOR"))) + u':' +
                    V2Str(history->GetValueByName(r, QStringLiteral("ARCHID"))));
    const QString archived =
        Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F2' and VER = 'D1'"));
    // Newest version first. The one archive id fills all three places, as arg replaces each
    // occurrence of %1, so this also shows that the three versions of F2 share one content.
    EXPECT_EQ(rows.join(u','), QStringLiteral("W2:2.0:%1,W1:1.1:%1,D1:1.0:%1").arg(archived));

    const TDataArray versions =
        Anna->DocumentVersionsRead(nullptr, Docs, Storage.get(), QStringLiteral("D1"));
    ASSERT_EQ(versions.size(), 1u);
    // The field list is compared with its order, so a column added, dropped or moved in this
    // answer shows up here.
    EXPECT_EQ(versions[0]->GetFields().join(u','), QStringLiteral("ID,VER,VERC,VERCD,VERD,MAJOR,MINOR,CMNT"));
    QStringList listed;
    for (int32_t r = 0; r < versions[0]->GetRecordsCount(); ++r)
        listed.append(V2Str(versions[0]->GetValueByName(r, QStringLiteral("VER"))).trimmed());
    EXPECT_EQ(listed.join(u','), QStringLiteral("W2,W1,D1"));

    // The extension runs from the last dot and comes back in small letters: "Report.Final.PDF"
    // gives .pdf, "README" has no dot and gives an empty text.
    const struct {
        const char* File;
        const char* Ext;
    } extensions[] = {{"F2", ".pdf"}, {"F3", ""}, {"F1", ".txt"}};
    for (const auto& e : extensions) {
        SCOPED_TRACE(e.File);
        const QString id = Column(QStringLiteral("select ARCHID from DOCS$F where ID = '%1' and VER = 'D1'")
                                      .arg(QLatin1String(e.File)));
        // Filled with a value beforehand, so that the empty extension of README is proven to be
        // written and not just left alone. The flags below start with another value for the same
        // reason.
        QString path, ext = QStringLiteral("kept");
        TDocumentFileFlags flags = TDocumentFileFlagBit::ffFolder;
        // Selected by archive id, so it reaches the rows of all three versions that share the
        // content. Whichever row the retrieve reads, the flags are 9.
        Run(QStringLiteral("update DOCS$F set FLAG = 9 where ARCHID = '%1'").arg(id));
        Anna->FileRetrieve(nullptr, Docs, nullptr, id, path, true, ext, true, flags);
        EXPECT_EQ(ext, QLatin1String(e.Ext));
        EXPECT_EQ(flags.toInt(), 9);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(DocumentServiceTest, AnItemsArchiveIDNeitherLinksNorDeletesContent) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    const QString foreign = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F1'"));
    // D2 starts without files, so the rows that the edits below make or remove can only come from
    // those edits.
    Service()->DocumentAdd(Tx().get(), Docs, QStringLiteral("D2"), Attributes().get(), nullptr, false);
    // An insert without content that names D1's content gets no content.
    const TRef<TFileTransfer> insert = MakeRef<TFileTransfer>();
    insert->AddFile(QStringLiteral("F9"), QStringLiteral("x.txt"), QString(), QString(), NoDate, NoDate,
                    foreign, 5, 1, QStringLiteral("insert"), QString(), {}, QString(), QString());
    Service()->DocumentEdit(Tx().get(), Docs, QStringLiteral("D2"), QStringLiteral("D2"), Attributes().get(),
                            insert.get(), false);
    // The row is stored with a null archive id. Had the id been taken over, D2 would name a
    // content that belongs to another document.
    EXPECT_EQ(Column(QStringLiteral("select coalesce(ARCHID, 'null') from DOCS$F where ID = 'F9'")),
              QStringLiteral("null"));
    // The foreign id is also wiped from the caller's item, so that the caller cannot take it for
    // the stored one.
    EXPECT_TRUE(insert->Get(0)->archiveID.isEmpty());
    // A delete that names D1's content removes D2's row and nothing of D1.
    const TRef<TFileTransfer> remove = MakeRef<TFileTransfer>();
    remove->AddFile(QStringLiteral("F9"), QString(), QString(), QString(), NoDate, NoDate, foreign, 0, 1,
                    QStringLiteral("delete"), QString(), {}, QString(), QString());
    Service()->DocumentEdit(Tx().get(), Docs, QStringLiteral("D2"), QStringLiteral("D2"), Attributes().get(),
                            remove.get(), false);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS$F where ID = 'F9'")), QStringLiteral("0"));
    EXPECT_TRUE(Retrievable(foreign));
    EXPECT_EQ(ContentOf(Docs, foreign), QStringLiteral("a.txt"));
}

TEST_F(DocumentServiceTest, ContentGoesOnlyWhenNoFileRowNamesIt) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}, {"F2", "b.txt"}});
    const QString shared = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F1'"));
    const QString replaced = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F2'"));
    Service()->DocumentCheckOut(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                QStringLiteral("W1"), QString());
    // The working version gets new content for F2 only (its row alone: F2 is no link).
    const TRef<TFileTransfer> update = Files({{"F2", "b2.txt"}}, "update");
    // The final true checks W1 in, which makes it the current version. D1 becomes an older version
    // that the pack below may remove.
    Service()->DocumentEdit(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"), Attributes().get(),
                            update.get(), true);
    // The edit replaced the content only in W1's row. D1's row for F2 still names the old one, so
    // it must survive until that row goes.
    EXPECT_TRUE(Retrievable(replaced));
    // Packing the first version: F1's content is still named by W1, F2's old one by nobody.
    Anna->DocumentPack(nullptr, Docs, QStringLiteral("D1"),
                       {QStringLiteral("D1"), QStringLiteral("NOT-MINE")});
    // The version id that does not belong to this document is passed over without an error, and
    // only D1 is packed.
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) from DOCS$V")), QStringLiteral("W1"));
    EXPECT_TRUE(Retrievable(shared));
    EXPECT_EQ(ContentOf(Docs, shared), QStringLiteral("a.txt"));
    // With D1's rows gone no file row names this content any more, so the pack removes it from the
    // archive.
    EXPECT_FALSE(Retrievable(replaced));
    EXPECT_EQ(ContentOf(Docs, update->Get(0)->archiveID), QStringLiteral("b2.txt"));

    // A delete item lets go of a content no other row names.
    const TRef<TFileTransfer> remove = MakeRef<TFileTransfer>();
    remove->AddFile(QStringLiteral("F1"), QString(), QString(), QString(), NoDate, NoDate, QString(), 0, 1,
                    QStringLiteral("delete"), QString(), {}, QString(), QString());
    Service()->DocumentEdit(Tx().get(), Docs, QStringLiteral("D1"), QStringLiteral("W1"), Attributes().get(),
                            remove.get(), false);
    EXPECT_FALSE(Retrievable(shared));

    // Finalize with no versions only sets the state.
    Anna->DocumentFinalize(nullptr, Docs, QStringLiteral("D1"), {});
    EXPECT_EQ(Column(QStringLiteral("select STATUS || ':' || (select count(*) from DOCS$V) from DOCS")),
              QStringLiteral("8:1"));
}

TEST_F(DocumentServiceTest, AFinalizeKeepsTheCurrentVersionAndPacksOnlyTheOtherListedOnes) {
    // Each document: version 1.0 with F1 "a.txt", then a checked-in working version whose F1 is "b.txt".
    const struct {
        const char* Doc;
        // The versions handed to the finalize. The current one may be among them and must be kept
        // in any case.
        QStringList Listed;
        const char* Versions;
        // Whether the "a.txt" of version 1.0 is still in the archive afterwards. It goes only when
        // 1.0 was listed and packed, since no other row names it.
        bool OlderContentKept;
    } cases[] = {
        // What the client sends for a plain finalize: the current version alone.
        {"D1", {QStringLiteral("D1W")}, "D1,D1W", true},
        // The older and the current one, this one padded as a fixed-length column reads.
        {"D2", {QStringLiteral("D2"), QStringLiteral("D2W   ")}, "D2W", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Doc);
        const QString doc = QLatin1String(c.Doc);
        // Matches the ids written out in the table above: D1 has the working version D1W, D2 has
        // D2W.
        const QString current = doc + u'W';
        AddCheckedIn(doc, {{"F1", "a.txt"}});
        const QString older = Column(QStringLiteral("select ARCHID from DOCS$F where VER = '%1'").arg(doc));
        Service()->DocumentCheckOut(Tx().get(), Docs, doc, doc, current, QString());
        const TRef<TFileTransfer> update = Files({{"F1", "b.txt"}}, "update");
        // Gives the working version its own content and checks it in. From then on 1.0 and the
        // current version share nothing, so packing one cannot be masked by the other.
        Service()->DocumentEdit(Tx().get(), Docs, doc, current, Attributes().get(), update.get(), true);

        Anna->DocumentFinalize(nullptr, Docs, doc, c.Listed);
        EXPECT_EQ(
            Column(QStringLiteral("select STATUS || ':' || trim(VER) from DOCS where ID = '%1'").arg(doc)),
            QStringLiteral("8:") + current);
        // For D2 only D2W is left. Its listed id was padded with spaces; if it were not recognised
        // as the current version, it would have been packed as well.
        EXPECT_EQ(
            Column(QStringLiteral("select trim(VER) from DOCS$V where ID = '%1' order by VER").arg(doc)),
            QLatin1String(c.Versions));
        // The current version must keep its file row and its content, whatever was listed.
        const TRef<IData> files = Anna->FilesRead(nullptr, Docs, nullptr, current);
        ASSERT_EQ(files->GetRecordsCount(), 1);
        EXPECT_EQ(ContentOf(Docs, V2Str(files->GetValueByName(0, QStringLiteral("ARCHID")))),
                  QStringLiteral("b.txt"));
        EXPECT_EQ(Retrievable(older), c.OlderContentKept);
        EXPECT_EQ(RaisedMessage<EServerError>([&] {
                      Service()->DocumentCheckOut(Tx().get(), Docs, doc, current, doc + QStringLiteral("X"),
                                                  QString());
                  }),
                  QStringLiteral("Cannot check-out the document because it has been finalized."));
    }
}

TEST_F(DocumentServiceTest, ARetrieveServesOnlyContentOfTheClassToUsersWhoSeeTheDocument) {
    // A second root class with tables of its own, but on the same storage and archive. Its content
    // therefore exists in the very archive that DOCS reads from.
    TDocClass* other = AddDocClass(SOtherID, QStringLiteral("OTHER"));
    CreateDocumentTables(QStringLiteral("OTHER"));
    Service()->DocumentAdd(Tx().get(), other, QStringLiteral("O1"), Attributes().get(),
                           Files({{"F1", "o.txt"}}).get(), true);
    const QString foreign = Column(QStringLiteral("select ARCHID from OTHER$F"));
    // The id is valid in the archive but no row of DOCS$F names it. The answer is the same as for
    // a content that does not exist at all.
    EXPECT_EQ(RaisedMessage<EServerError>([&] { ContentOf(Docs, foreign); }),
              QStringLiteral("Document with archive id %1 does not exist").arg(foreign));
    EXPECT_EQ(ContentOf(other, foreign), QStringLiteral("o.txt"));

    // From here the class checks the documents themselves. Anna is granted access to the class and
    // to D1 but not to D2, so the two retrieves differ only in the document.
    Docs->Security = true;
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    AddCheckedIn(QStringLiteral("D2"), {{"F1", "b.txt"}});
    AddGrantee(SUser, QStringLiteral("anna"));
    GrantAccess(SUser, SDocsID);
    GrantAccess(SUser, QStringLiteral("D1"));
    StoreAcl(SDocsID, QStringLiteral("anna:fa"));
    // Opened after the grants and the access list are stored, and with the default arguments, so
    // that the rights are checked.
    const TRef<TTestSession> checked = SessionOf(QStringLiteral("anna"));
    const QString seen = Column(QStringLiteral("select ARCHID from DOCS$F where VER = 'D1'"));
    const QString hidden = Column(QStringLiteral("select ARCHID from DOCS$F where VER = 'D2'"));
    EXPECT_EQ(ContentOf(Docs, seen, checked.get()), QStringLiteral("a.txt"));
    // Here the refusal is an access error that names the right and the class, unlike the answer
    // for a content of another class.
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] { ContentOf(Docs, hidden, checked.get()); }),
              QStringLiteral("You do not have 'Access' right granted on docs"));
}

TEST_F(DocumentServiceTest, TheTablesAreThoseOfTheTopmostDocumentClass) {
    // A document root: every class below it uses the root's tables, the version list included.
    TDocClass* child =
        AddDocClass(QStringLiteral("0000000000000000000000000000D011"), QStringLiteral("DOCCHILD"), Docs);
    // The chain is DOCS, DOCCHILD, DOCGRAND. The search for the table base goes up through all
    // document classes and stops at the topmost, so two levels are needed to tell it from one that
    // takes the direct parent.
    TDocClass* grandchild =
        AddDocClass(QStringLiteral("0000000000000000000000000000D012"), QStringLiteral("DOCGRAND"), child);
    EXPECT_EQ(TDocumentService::DocumentTableBase(grandchild), QStringLiteral("DOCS"));
    Service()->DocumentAdd(Tx().get(), grandchild, QStringLiteral("G1"), Attributes().get(), nullptr, false);
    const TDataArray versions =
        Anna->DocumentVersionsRead(nullptr, grandchild, Storage.get(), QStringLiteral("G1"));
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]->GetRecordsCount(), 1);
    // A root that is no document class: the topmost document class below it names them.
    TDocClass* plain = AddDocClass(QStringLiteral("0000000000000000000000000000D020"),
                                   QStringLiteral("PLAIN"), nullptr, false);
    TDocClass* doc =
        AddDocClass(QStringLiteral("0000000000000000000000000000D021"), QStringLiteral("PLAINDOC"), plain);
    TDocClass* below =
        AddDocClass(QStringLiteral("0000000000000000000000000000D022"), QStringLiteral("PLAINDOCSUB"), doc);
    EXPECT_EQ(TDocumentService::DocumentTableBase(below), QStringLiteral("PLAINDOC"));
    // For a root that is no document class itself the answer is its own name.
    EXPECT_EQ(TDocumentService::DocumentTableBase(plain), QStringLiteral("PLAIN"));
    // Only PLAINDOC gets version and file tables. A request that used PLAIN or PLAINDOCSUB as its
    // base would fail on a table that does not exist.
    CreateDocumentTables(QStringLiteral("PLAINDOC"));
    Service()->DocumentAdd(Tx().get(), below, QStringLiteral("P2"), Attributes().get(),
                           Files({{"F1", "p.txt"}}).get(), false);
    // The document was added without check-in, so its first version P2 is the working version and
    // is checked in under its own id.
    Service()->DocumentCheckIn(Tx().get(), below, QStringLiteral("P2"), QStringLiteral("P2"), 1, 0,
                               QString());
    Service()->DocumentCheckOut(Tx().get(), below, QStringLiteral("P2"), QStringLiteral("P2"),
                                QStringLiteral("W1"), QString());
    EXPECT_EQ(Column(QStringLiteral("select trim(VER) from PLAINDOC$F order by VER")),
              QStringLiteral("P2,W1"));
    const TDataArray listed = Anna->DocumentVersionsRead(nullptr, below, Storage.get(), QStringLiteral("P2"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->GetRecordsCount(), 2);
    EXPECT_EQ(Anna->FilesRead(nullptr, below, nullptr, QStringLiteral("W1"))->GetRecordsCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// SYS$DATA: the set-up's procedures do the work

TEST_F(DocumentServiceTest, SysDataDocumentsGoThroughTheProcedures) {
    // The last two arguments mark it as a document class and skip making tables, as SYS$DATA comes
    // with the copied system database.
    TDocClass* data = AddDocClass(QStringLiteral("0000000000000000000000000000D0DA"),
                                  QStringLiteral("SYS$DATA"), nullptr, true, false);
    // The starting state is written by hand: S1 checked in at 2.3, with the matching version row
    // and one file row below.
    Run(QStringLiteral(
        "insert into SYS$DATA (ID, CLS, STATUS, VER, MAJOR, MINOR) values ('S1', 'C', 0, 'S1', 2, 3)"));
    Run(QStringLiteral(
        "insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('S1', 'S1', 2, 3, "
        "'U_anna', current_timestamp)"));
    // No step of this test retrieves the content, so the archive id is only a text that the
    // check-out has to copy.
    Run(QStringLiteral(
        "insert into SYS$DATA$F (ID, VER, NAME, BUILD, ARCHID, FLAG) values ('F1', 'S1', 'a', 1, "
        "'0001000000000001', 0)"));
    const TRef<TDocumentService> service = Service();
    EXPECT_FALSE(service->DocumentCheckOut(Tx().get(), data, QStringLiteral("S1"), QStringLiteral("S1"),
                                           QStringLiteral("W1"), QString()));
    EXPECT_EQ(Column(QStringLiteral(
                  "select STATUS || ':' || trim(WVER) || ':' || trim(WVERC) from SYS$DATA where ID "
                  "= 'S1'")),
              QStringLiteral("1:W1:U_anna"));
    // The same counting as in the tables: 2.3 becomes 2.4 for the working version.
    EXPECT_EQ(Column(QStringLiteral("select MAJOR || '.' || MINOR from SYS$DATA$V where VER = 'W1'")),
              QStringLiteral("2.4"));
    EXPECT_EQ(Column(QStringLiteral("select ARCHID from SYS$DATA$F where VER = 'W1'")),
              QStringLiteral("0001000000000001"));
    // Answers 1 and 4 as in the tables.
    EXPECT_FALSE(service->DocumentCheckOut(Tx().get(), data, QStringLiteral("S1"), QStringLiteral("S1"),
                                           QStringLiteral("W1"), QString()));
    const TRef<IData> record = service->DocumentCheckOut(
        Tx().get(), data, QStringLiteral("S1"), QStringLiteral("S1"), QStringLiteral("W2"), QString());
    ASSERT_TRUE(record);
    EXPECT_EQ(V2Str(record->GetValueByName(0, QStringLiteral("WVER"))).trimmed(), QStringLiteral("W1"));
    // W2 is not the working version, so the check-in is refused. The expected wording is the one
    // for SYS$DATA and differs from the text that the table rules give.
    EXPECT_EQ(RaisedMessage<EServerError>([&] {
                  service->DocumentCheckIn(Tx().get(), data, QStringLiteral("S1"), QStringLiteral("W2"), 3, 0,
                                           {});
              }),
              QStringLiteral("Cannot be check-in the document because a newer version exists!"));
    service->DocumentCheckIn(Tx().get(), data, QStringLiteral("S1"), QStringLiteral("W1"), 3, 0,
                             QStringLiteral("c"));
    EXPECT_EQ(Column(QStringLiteral(
                  "select trim(VER) || ':' || MAJOR || '.' || MINOR || ':' || STATUS from SYS$DATA "
                  "where ID = 'S1'")),
              QStringLiteral("W1:3.0:0"));
    // Answer 3: a caller holding the old version checks out the current one and gets the record.
    const TRef<IData> current = service->DocumentCheckOut(
        Tx().get(), data, QStringLiteral("S1"), QStringLiteral("S1"), QStringLiteral("W3"), QString());
    ASSERT_TRUE(current);
    EXPECT_EQ(V2Str(current->GetValueByName(0, QStringLiteral("WVER"))).trimmed(), QStringLiteral("W3"));
    // The new working version counts on from the 3.0 of the last check-in and not from the 2.3 of
    // the version the caller named.
    EXPECT_EQ(Column(QStringLiteral("select MAJOR || '.' || MINOR from SYS$DATA$V where VER = 'W3'")),
              QStringLiteral("3.1"));
    service->DocumentUndoCheckOut(Tx().get(), data, QStringLiteral("S1"), QStringLiteral("W3"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$DATA$V where VER = 'W3'")),
              QStringLiteral("0"));

    // A document whose first version is still the working one: VER and WVER are both S2, which is
    // how the undo recognises it.
    Run(QStringLiteral(
        "insert into SYS$DATA (ID, CLS, STATUS, VER, WVER, WVERC, MAJOR, MINOR) values ('S2', 'C', 1, "
        "'S2', 'S2', 'U_anna', 1, 0)"));
    EXPECT_EQ(RaisedMessage<EServerError>([&] {
                  service->DocumentUndoCheckOut(Tx().get(), data, QStringLiteral("S2"), QStringLiteral("S2"));
              }),
              QStringLiteral("Cannot undo-check-out the document's first version!"));
    Run(QStringLiteral("update SYS$DATA set STATUS = 8 where ID = 'S2'"));
    EXPECT_EQ(RaisedMessage<EServerError>([&] {
                  service->DocumentCheckOut(Tx().get(), data, QStringLiteral("S2"), QStringLiteral("S2"),
                                            QStringLiteral("W9"), QString());
              }),
              QStringLiteral("Cannot check-out the document because it has been finalized."));
}

TEST_F(DocumentServiceTest, ADeleteTakesTheVersionsAndFileRowsAndLeavesTheContents) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    // A second document shows that the delete is bound to D1. It also keeps the query below
    // readable, because list over an empty table gives null and would make the whole text null.
    AddCheckedIn(QStringLiteral("D2"), {{"F1", "b.txt"}});
    const QString archived = Column(QStringLiteral("select ARCHID from DOCS$F where VER = 'D1'"));
    Anna->DocumentDelete(nullptr, Docs, QStringLiteral("D1"), false, nullptr);
    EXPECT_EQ(Column(QStringLiteral(
                  "select (select list(trim(ID)) from DOCS) || ':' || (select list(trim(ID)) from "
                  "DOCS$V) || ':' || (select list(trim(VER)) from DOCS$F) from RDB$DATABASE")),
              QStringLiteral("D2:D2:D2"));
    // No row names this content any more, yet it stays. A document delete differs here from a pack
    // or a delete item, which let such a content go.
    EXPECT_TRUE(Retrievable(archived));
}

TEST_F(DocumentServiceTest, TheFileRightsAreCheckedBeforeTheService) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    // The entries with a minus take the file rights away while c and w remain. A refusal below can
    // therefore only come from the file part of a request.
    StoreAcl(SDocsID, QStringLiteral("anna:c,w,-fc,-fw,-fa"));
    const TRef<TTestSession> checked = SessionOf(QStringLiteral("anna"));
    // The calls are made on the session and not on a service object, because the session is where
    // these rights are checked.
    const struct {
        const char* Name;
        std::function<void()> Call;
    } refused[] = {
        {"add with files",
         [&] {
             checked->DocumentAdd(nullptr, Docs, QStringLiteral("D2"), Attributes().get(),
                                  Files({{"F1", "a"}}).get(), true, nullptr);
         }},
        {"edit with files",
         [&] {
             checked->DocumentEdit(nullptr, Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                   Attributes().get(), Files({{"F2", "b"}}, "insert").get(), false, false,
                                   nullptr);
         }},
        {"files", [&] { checked->FilesRead(nullptr, Docs, nullptr, QStringLiteral("D1")); }},
        {"file versions", [&] { checked->FileVersionsRead(nullptr, Docs, nullptr, QStringLiteral("F1")); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        // Only the start of the text is compared, so that one check serves calls that are refused
        // for different rights.
        EXPECT_TRUE(RaisedMessage<EAccessDenied>(c.Call).startsWith(QStringLiteral("You do not have")));
    }
    // Still the one row of D1: neither the add nor the edit stored a file before it was refused.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS$F")), QStringLiteral("1"));
    // Without files the class rights alone decide.
    checked->DocumentAdd(nullptr, Docs, QStringLiteral("D2"), Attributes().get(),
                         MakeRef<TFileTransfer>().get(), true, nullptr);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS")), QStringLiteral("2"));
}

TEST_F(DocumentServiceTest, ARetrieveThroughADescribedStorageUsesTheServersStorageOfThatName) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    const QString archived = Column(QStringLiteral("select ARCHID from DOCS$F"));
    const auto retrieve = [&](const QString& name) {
        // This storage has a name and nothing else, with no server and no archive behind it. The
        // content can only come from the storage that the server itself knows under that name.
        const TRef<TStorage> described = MakeRef<TStorage>(nullptr);
        described->SetName(name);
        QString path, ext;
        TDocumentFileFlags flags;
        Service()->FileRetrieve(Tx().get(), Docs, described.get(), archived, path, false, ext, false, flags);
        return QString::fromLatin1(ReadFile(path));
    };
    EXPECT_EQ(retrieve(QStringLiteral("SYSTEM")), QStringLiteral("a.txt"));
    // Caught by hand because the method and the description are compared separately, and the
    // method carries the archive id that was asked for.
    try {
        retrieve(QStringLiteral("ELSEWHERE"));
        ADD_FAILURE() << "nothing was raised";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.Method(), QStringLiteral("FileRetrieve Arh ID:") + archived);
        EXPECT_EQ(e.Description(),
                  QStringLiteral("File cannot be retrieved as specified storage does not exists!"));
    }
}

namespace {

// The fixture's class on a file storage of its own over ARoot, as a start would load it.
TRef<IServerFileStorage> ReopenArchive(TStorages& AStorages, IStorage* AStorage, const QString& ARoot) {
    // Opens the folder a second time through a new file storage and puts that in place of the old
    // one, so later requests see what the files on disk say and not what the earlier driver
    // remembered. It writes no configuration.
    TRef<IServerFileStorage> files = AStorages.FileStorages().Add();
    files->SetName(QStringLiteral("DOCS"));
    files->SetHostName(ARoot);
    files->SetLicenseCount(1);
    files->LoadDrivers();
    static_cast<TStorage*>(AStorage->_obj())->SetFileStorage(files.get());
    return files;
}

// Gives full paths, hidden entries included, so that staged leftovers would be seen too. The loop
// has no step of its own because next() moves the iterator on. A missing folder gives an empty
// list.
QStringList FilesBelow(const QString& AFolder) {
    QStringList found;
    for (QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        found << it.next();
    return found;
}

} // namespace

TEST_F(DocumentServiceTest, AnArchiveFolderThatGoesRefusesWritesNamingItAndNoIDIsHandedOutTwice) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    const QString first = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F1'"));
    // Gives the message of the refusal for an add that is expected to fail, always with one good
    // file, so that the archive alone can be the reason.
    const auto add = [&](const char* AID) {
        return RaisedMessage<EServerError>([&] { AddCheckedIn(QLatin1String(AID), {{"F1", "b.txt"}}); });
    };

    // The counter file alone is lost: the next id still comes after the ones in use.
    ASSERT_TRUE(QFile::remove(ArchiveRoot + QStringLiteral("DOCS/working.data")));
    // The reopen makes the driver work out its next id without the counter file.
    ReopenArchive(*Storages, Storage.get(), ArchiveRoot);
    AddCheckedIn(QStringLiteral("D2"), {{"F1", "b.txt"}});
    const QString second = Column(QStringLiteral("select ARCHID from DOCS$F where VER = 'D2'"));
    // The ids are texts of one fixed width, so comparing them as text compares them as numbers.
    EXPECT_GT(second, first);

    // The whole archive goes while the server runs.
    ASSERT_TRUE(QDir(ArchiveRoot).removeRecursively());
    // The refusal has to name the folder, so that an operator knows which archive is gone, and to
    // say that writes are refused.
    const QString running = add("D3");
    EXPECT_TRUE(running.contains(ArchiveRoot)) << running.toStdString();
    EXPECT_TRUE(running.contains(QStringLiteral("document writes are refused"))) << running.toStdString();
    // A folder made anew would look like a valid empty archive and hide the loss.
    EXPECT_FALSE(QFileInfo::exists(ArchiveRoot)) << "a write made the archive anew";
    // Reads answer the missing file for that file alone.
    const QString missing = RaisedMessage<EServerError>([&] { ContentOf(Docs, first); });
    EXPECT_EQ(missing, QStringLiteral("Document with archive id %1 does not exist").arg(first));

    // Across restarts: the archive made anew at the open is found lost by the rows, every time.
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        ReopenArchive(*Storages, Storage.get(), ArchiveRoot);
        const QString refused = add("D4");
        EXPECT_TRUE(refused.contains(ArchiveRoot)) << refused.toStdString();
        // The message also names the highest archive id that the rows hold; second is higher than
        // first, as checked above.
        EXPECT_TRUE(refused.contains(second)) << refused.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ArchiveRoot + QStringLiteral("meta")));
    }
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS where ID in ('D3', 'D4')")), QStringLiteral("0"));
    // Two rows with two different ids: neither the lost counter nor the lost folder led to an id
    // being given out again.
    EXPECT_EQ(Column(QStringLiteral("select count(distinct ARCHID) || ':' || count(*) from DOCS$F")),
              QStringLiteral("2:2"));
}

// Classes that share one file table on an archive this open made: the second class's first check
// finds the first class's rows, which name this run's own files, not those of a lost archive.
TEST_F(DocumentServiceTest, ASecondClassOnTheFileTableOfANewArchiveWritesAndTheFirstKeepsItsFiles) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "a.txt"}});
    const QString first = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F1'"));
    // This reference and the one to the driver below are held for the whole test, because the
    // pointers gained by the casts are only valid while the objects live.
    const TRef<IFileStorage> files = Storage->GetFileStorage();
    auto* storage = dynamic_cast<TFileStorage*>(files.get());
    ASSERT_TRUE(storage);
    const TRef<IFileDriver> any = storage->FileDriver();
    auto* driver = dynamic_cast<TFileDriver*>(any.get());
    ASSERT_TRUE(driver);
    ASSERT_TRUE(driver->ArchiveType());
    // The check of a class that has not written yet, as another class on DOCS$F would make it.
    driver->ForgetRowCheck(QStringLiteral("DOCS"));
    AddCheckedIn(QStringLiteral("D2"), {{"F1", "b.txt"}});
    // Had the first row been taken for the trace of a lost archive, the add above would have
    // raised. The first content must be untouched as well.
    EXPECT_EQ(ContentOf(Docs, first), QStringLiteral("a.txt"));
    EXPECT_EQ(Column(QStringLiteral("select count(distinct ARCHID) from DOCS$F")), QStringLiteral("2"));
}

// The archive on a file system of 1 MiB made for the test: adds fail once it is full, and every
// add that was answered has its whole file, then and after a restart.
TEST_F(DocumentServiceTest, ArchiveWritesOnAFullFileSystemFailCleanlyAndWorkAgainWhenSpaceIsFreed) {
    const QString mount = fDir.path() + QStringLiteral("/small");
    QDir().mkpath(mount);
    // Mounting needs rights that an ordinary user does not have, so a failure here skips the test
    // and does not fail it.
    const TToolResult mounted = RunTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                   QStringLiteral("-o"), QStringLiteral("size=1m"),
                                                                   QStringLiteral("tmpfs"), mount});
    if (!mounted.Succeeded())
        GTEST_SKIP() << "cannot mount a small file system here: " << mounted.Output.toStdString()
                     << mounted.Errors.toStdString();
    // Set up only after the mount succeeded, and run however the test ends. The -l detaches the
    // file system even while a file on it is still open.
    const TScopeGuard unmount([&] { RunTool(QStringLiteral("umount"), {QStringLiteral("-l"), mount}); });
    const QString root = mount + QStringLiteral("/archive/");
    {
        TFileDriverFileSystemConfiguration meta(root + QStringLiteral("meta"));
        QDir().mkpath(root);
        meta.Add(QStringLiteral("DOCS"));
        meta.Save();
    }
    // What is freed later to make room again.
    WriteFile(mount + QStringLiteral("/filler"), QByteArray(256 * 1024, 'f'));
    ReopenArchive(*Storages, Storage.get(), root);

    // The folder into which inline contents are first taken. Its file count is noted before the
    // adds, so that copies left behind by a failed one show up as a higher number.
    const QDir temporary(Environment().fTempDir);
    const qsizetype temporaryBefore = temporary.entryList(QDir::Files).size();
    // 96 KiB of one letter chosen by the index: 0 gives a, 25 gives z, 26 gives a again. A content
    // that is cut short or swapped with its neighbour does not compare equal.
    const auto content = [](int AIndex) { return QByteArray(96 * 1024, char('a' + AIndex % 26)); };
    const auto add = [&](int AIndex) {
        const TRef<TFileTransfer> list = Files({{"F1", "c.bin"}});
        list->Get(0)->data = Base64(content(AIndex));
        Service(RootSession.get())
            ->DocumentAdd(Tx().get(), Docs, QStringLiteral("D%1").arg(AIndex), Attributes().get(), list.get(),
                          true);
        return list->Get(0)->archiveID;
    };
    QStringList answered;
    QString failure;
    // With 256 KiB taken by the filler, at most 768 KiB are left, which is room for no more than 8
    // contents of 96 KiB. Forty attempts are far more than needed; the loop ends at the first
    // failure.
    for (int i = 0; i < 40 && failure.isEmpty(); ++i) {
        try {
            answered << add(i);
        } catch (const EServerError& e) {
            failure = e.Message();
        }
    }
    ASSERT_FALSE(failure.isEmpty()) << "the file system never filled";
    // Without at least one successful add the checks on answered files would pass without having
    // looked at anything.
    ASSERT_FALSE(answered.isEmpty());
    EXPECT_TRUE(failure.contains(QStringLiteral("Cannot move"))) << failure.toStdString();
    // The system's own text for a full device must reach the caller, so the reason can be read
    // from the message.
    EXPECT_TRUE(failure.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << failure.toStdString();
    // A second failure leaves nothing either; no half file, no staged file, no intake copy.
    EXPECT_THROW(add(98), EServerError);
    EXPECT_TRUE(QDir(root + QStringLiteral("DOCS/.incoming")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(temporary.entryList(QDir::Files).size(), temporaryBefore);
    // One file row for each answered add: a failed add leaves no row that names a missing content.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from DOCS$F")), QString::number(answered.size()));
    // Used twice, before and after a reopen, to show that the answered files are whole on disk and
    // not only known to the running driver.
    const auto everyAnsweredFileIsWhole = [&] {
        for (int i = 0; i < answered.size(); ++i) {
            SCOPED_TRACE(answered[i].toStdString());
            EXPECT_EQ(ContentOf(Docs, answered[i], RootSession.get()).toLatin1(), content(i));
        }
        // Only the answered files lie in the archive's numbered folders.
        QStringList archived;
        for (const QString& path : FilesBelow(root + QStringLiteral("DOCS")))
            if (TFileDriver::IsArchiveID(QFileInfo(path).fileName())) archived << QFileInfo(path).fileName();
        // Both lists are sorted because a folder walk has no fixed order. Equal lists mean that no
        // answered file is missing and no failed one is left.
        archived.sort();
        QStringList expected = answered;
        expected.sort();
        EXPECT_EQ(archived, expected);
    };
    everyAnsweredFileIsWhole();
    ReopenArchive(*Storages, Storage.get(), root);
    everyAnsweredFileIsWhole();

    // Frees 256 KiB, which is enough for one more content of 96 KiB without touching the archive.
    ASSERT_TRUE(QFile::remove(mount + QStringLiteral("/filler")));
    const QString again = add(99);
    EXPECT_TRUE(TFileDriver::IsArchiveID(again));
    // The failed adds must not lead to an id that is already in use.
    EXPECT_FALSE(answered.contains(again));
    EXPECT_EQ(ContentOf(Docs, again, RootSession.get()).toLatin1(), content(99));
}

// A request with several files is one change: when a later file fails, the files the request had
// already archived go again with its rows, for an add and an edit alike. Inside a transaction the
// client started, they stay until that transaction ends, and go with its rollback.
TEST_F(DocumentServiceTest, AMultiFileRequestWhoseLaterFileFailsKeepsNothingOfIt) {
    AddCheckedIn(QStringLiteral("D1"), {{"F1", "kept.txt"}});
    const QString kept = Column(QStringLiteral("select ARCHID from DOCS$F where ID = 'F1'"));
    // The ids of the contents that really lie on disk, whatever the rows say. Other files of the
    // archive, such as its counter, are passed over by the id check.
    const auto archived = [&] {
        QStringList ids;
        for (const QString& path : FilesBelow(ArchiveRoot + QStringLiteral("DOCS")))
            if (TFileDriver::IsArchiveID(QFileInfo(path).fileName())) ids << QFileInfo(path).fileName();
        return ids;
    };
    // The starting point: only the one content of D1. The comparisons below go back to this.
    ASSERT_EQ(archived(), QStringList{kept});
    // Two good files, then one whose content is not Base64.
    const auto failingFiles = [](const char* AAction) {
        TRef<TFileTransfer> list = Files({{"F2", "a.txt"}, {"F3", "b.txt"}, {"F4", "c.txt"}}, AAction);
        // Spoils the third item, so the first two are already archived when the request fails. A
        // bad first item would prove nothing about taking files back.
        list->Get(2)->data = QStringLiteral("not base64!");
        return list;
    };
    const auto rows = [&] {
        return Column(
            QStringLiteral("select (select count(*) from DOCS) || ':' || (select count(*) from DOCS$V) || "
                           "':' || (select count(*) from DOCS$F) from RDB$DATABASE"));
    };
    const QString rowsBefore = rows();

    // The transaction is a parameter, so that each request can run in both ways. The file list is
    // made anew at each call, since the service writes its results into the items.
    const struct {
        const char* Name;
        std::function<void(ITransaction*)> Request;
    } requests[] = {
        {"add",
         [&](ITransaction* ATransaction) {
             Service(RootSession.get())
                 ->DocumentAdd(ATransaction, Docs, QStringLiteral("D2"), Attributes().get(),
                               failingFiles("").get(), true);
         }},
        {"edit",
         [&](ITransaction* ATransaction) {
             Service(RootSession.get())
                 ->DocumentEdit(ATransaction, Docs, QStringLiteral("D1"), QStringLiteral("D1"),
                                Attributes().get(), failingFiles("insert").get(), false);
         }},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.Name);
        // The transaction has not been started by the caller, so the request is a whole of its own
        // and must have cleaned up by the time the error arrives.
        const QString message = RaisedMessage<EServerError>([&] { request.Request(Tx().get()); });
        EXPECT_TRUE(message.contains(QStringLiteral("c.txt is not valid Base64"))) << message.toStdString();
        EXPECT_EQ(archived(), QStringList{kept});
        EXPECT_EQ(rows(), rowsBefore);

        // In the client's own transaction the request's files wait for its end.
        const TRef<ITransaction> explicitly = Tx();
        explicitly->Start();
        EXPECT_THROW(request.Request(explicitly.get()), EServerError);
        // The kept content plus the two good files of the failed request. They may not go earlier,
        // because the client's transaction is still open.
        EXPECT_EQ(archived().size(), 3);
        // The rollback takes away the rows and the two files together, which brings the folder
        // back to the single kept content.
        explicitly->Rollback();
        EXPECT_EQ(archived(), QStringList{kept});
        EXPECT_EQ(rows(), rowsBefore);
    }
    EXPECT_EQ(ContentOf(Docs, kept, RootSession.get()), QStringLiteral("kept.txt"));

    // A request that succeeds keeps its files, also in the client's transaction once it commits.
    const TRef<ITransaction> committed = Tx();
    committed->Start();
    // D3 goes through AddCheckedIn and the transaction that this helper asks for, not through the
    // one started here, so both kinds of success are covered.
    AddCheckedIn(QStringLiteral("D3"), {{"F5", "d.txt"}, {"F6", "e.txt"}});
    Service(RootSession.get())
        ->DocumentAdd(committed.get(), Docs, QStringLiteral("D4"), Attributes().get(),
                      Files({{"F7", "f.txt"}}).get(), true);
    committed->Commit();
    // The kept content, two files of D3 and one of D4 make four.
    EXPECT_EQ(archived().size(), 4);
}
