// The built-in folder archive, a file driver library, and the file storage that hands its calls to
// its drivers in turn.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/ServerTestSupport.h"

#include "Common/Common.IniFile.h"
#include "server/storage/Server.Storage.h"

namespace {

// Serves both as the name the fake library is installed under and as the driver name a storage is
// given, so the two have to match.
const QString SFakeFile = QStringLiteral("fakefile");

class FileDriverTest : public ::testing::Test {
protected:
    // Root is initialised from Folders, so Folders must stay declared before it.
    TProgramFolders Folders;
    TDriverFolder Drivers;
    QString Root = Folders.Path(QStringLiteral("archive"));

    // An empty library path selects the folder archive inside TFileDriver. An empty host stands
    // for Root, which lets two drivers in one test open the same archive.
    TRef<TFileDriver> BuiltIn(const QString& type, const QString& host = QString()) {
        return TRef<TFileDriver>(
            new TFileDriver(QString(), type, host.isEmpty() ? Root : host, {}, {}, 1, {}));
    }
    // A new file with the text, to be archived.
    QString NewFile(const QString& text = QStringLiteral("content")) {
        // The counter gives each source file its own name (in/1, in/2 and so on), so a test can
        // archive repeatedly although the folder archive moves its source away.
        QString path = Folders.Path(QStringLiteral("in/") + QString::number(++fFiles));
        WriteFile(path, text.toUtf8());
        return path;
    }
    // Takes the interface and starts from an empty id, so a test that needs just the id can ignore
    // the source file.
    QString Archive(IFileDriver& driver) {
        QString id;
        driver.FileArchive(NewFile(), id);
        return id;
    }
    // Takes the inner text of the array, with entries joined by commas. Call it before
    // constructing a driver, which reads its type from this file.
    void WriteMeta(const QByteArray& types) {
        WriteFile(Root + QStringLiteral("/meta"), "{\"ArchiveTypes\":[" + types + "]}");
    }

private:
    int fFiles = 0;
};

// The name is also the type's path below the archive root. Nothing is escaped, so id and name must
// be plain text that can stand inside a JSON string.
QByteArray TypeJson(const char* id, const char* name, bool temporary = false) {
    return QByteArray("{\"ID\":\"") + id + "\",\"Name\":\"" + name + "\",\"Path\":\"" + name +
           "\",\"Temporary\":" + (temporary ? "true" : "false") + ",\"DocumentsPerFolder\":16384}";
}

} // namespace

// No meta file exists here, so opening the archive creates the type itself and numbering starts
// fresh.
TEST_F(FileDriverTest, TheFirstFileOfTypeZeroLiesInFolderOne) {
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("SYSTEM"));
    EXPECT_TRUE(driver->Valid());
    EXPECT_TRUE(driver->PoolConnections());
    EXPECT_EQ(driver->ArchiveType()->ID, QStringLiteral("0000"));
    const QString source = NewFile(QStringLiteral("first"));
    QString id;
    driver->FileArchive(source, id);
    // An id is 16 characters: four for the type, four for the folder, eight for the file number in
    // hex. Here type 0000, folder 0001, file 0. The folder part is also the directory name on
    // disk.
    EXPECT_EQ(id, QStringLiteral("0000000100000000"));
    EXPECT_FALSE(QFileInfo::exists(source)) << "the file is moved, not copied";
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/SYSTEM/0001/0000000100000000")), "first");
    EXPECT_EQ(Archive(*driver), QStringLiteral("0000000100000001"));
}

// A write stages its file in the archive's incoming folder before it takes its place. What a write
// that never ended left there goes at the process's first open of the archive; a later driver over
// the same archive (another storage, a reload) leaves what another driver is staging.
TEST_F(FileDriverTest, OnlyTheFirstOpenOfAnArchiveRemovesStagedFiles) {
    const QString incoming = Root + QStringLiteral("/SYSTEM/.incoming/");
    // Must be written before the first driver opens this archive, since that open does the
    // clearing.
    WriteFile(incoming + QStringLiteral("left"), "x");
    const TRef<TFileDriver> first = BuiltIn(QStringLiteral("SYSTEM"));
    EXPECT_FALSE(QFileInfo::exists(incoming + QStringLiteral("left")));
    WriteFile(incoming + QStringLiteral("staged"), "y");
    const TRef<TFileDriver> second = BuiltIn(QStringLiteral("SYSTEM"));
    EXPECT_TRUE(second->Valid());
    EXPECT_EQ(ReadFile(incoming + QStringLiteral("staged")), "y");
    // The first driver still archives normally after the second has opened the same folder.
    EXPECT_EQ(Archive(*first), QStringLiteral("0000000100000000"));
}

TEST_F(FileDriverTest, AFolderTakesFileNumbersUpToDocumentsPerFolder) {
    WriteMeta(TypeJson("0000", "SYSTEM") + "," + TypeJson("0001", "Docs"));
    // The lower-case name finds the existing "Docs" type instead of adding a third one. Unlike
    // type zero, this type begins in folder 0000.
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("docs"));
    EXPECT_EQ(Archive(*driver), QStringLiteral("0001000000000000"));
    // Files 2 to 16384 of the type, as the counter file would hold them.
    TIniFile(Root + QStringLiteral("/Docs/working.data"))
        .WriteInteger(QStringLiteral("Docs"), QStringLiteral("ID"), 16383);
    // The counter holds the last number given out. Numbers start at 0, so 16384 files leave it at
    // 16383, and a driver opened now continues with 16384, which is hex 4000.
    const TRef<TFileDriver> reopened = BuiltIn(QStringLiteral("Docs"));
    EXPECT_EQ(Archive(*reopened), QStringLiteral("0001000000004000")) << "file 16385";
    // Number 16384 still belongs to folder 0000, because the limit is inclusive. The next file
    // moves to folder 0001 and its number restarts at 0.
    EXPECT_EQ(Archive(*reopened), QStringLiteral("0001000100000000")) << "file 16386";
    EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("/Docs/0001/0001000100000000")));
}

TEST_F(FileDriverTest, ANewTypeTakesTheNextFreeIdAndIsSaved) {
    WriteMeta(TypeJson("0000", "SYSTEM") + "," + TypeJson("0002", "Two"));
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("Third"));
    // The new id is one past the highest in use: with 0000 and 0002 taken it is 0003, and the gap
    // at 0001 stays unfilled.
    EXPECT_EQ(driver->ArchiveType()->ID, QStringLiteral("0003"));
    // A separate configuration object reads the file again, which proves the new type reached the
    // disk and not just the driver's memory.
    TFileDriverFileSystemConfiguration saved(Root + QStringLiteral("/meta"));
    ASSERT_EQ(saved.ArchiveTypes()->Count(), 3);
    EXPECT_EQ(saved.GetByName(QStringLiteral("third"))->ID, QStringLiteral("0003"));
    EXPECT_EQ(saved.GetByName(QStringLiteral("Third"))->Path, QStringLiteral("Third"));
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/Third")).isDir());
}

TEST_F(FileDriverTest, ARelativeHostLiesBelowTheProgramFolder) {
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("SYSTEM"), QStringLiteral("quorvane.archive"));
    // The directory includes the type's own folder and ends with a slash, so callers can append to
    // it directly.
    EXPECT_EQ(driver->ArchiveDirectory(), Folders.AppDir + QStringLiteral("quorvane.archive/SYSTEM/"));
}

TEST_F(FileDriverTest, RetrieveGivesThePathOrACopyAndNeverOverwrites) {
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("SYSTEM"));
    const QString id = Archive(*driver);
    // The path argument works both ways: empty on entry, it receives the location inside the
    // archive; filled, it names the file the content is copied to.
    QString path;
    driver->FileRetrieve(id, path);
    EXPECT_EQ(path, driver->GetPathFromID(id));

    QString copy = Folders.Path(QStringLiteral("out/copy"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    driver->FileRetrieve(id, copy);
    EXPECT_EQ(ReadFile(copy), "content");
    // Different content in the target makes an overwrite visible, as a second copy of the same
    // bytes would look unchanged.
    WriteFile(copy, "mine");
    EXPECT_THROW(driver->FileRetrieve(id, copy), EServerError);
    EXPECT_EQ(ReadFile(copy), "mine");

    // This id is well formed, so it passes the id check and fails on the absent file, with a
    // different message from that for a malformed id.
    QString none;
    EXPECT_EQ(
        ServerErrorOf([&] { driver->FileRetrieve(QStringLiteral("0000000100000042"), none); }).Message(),
        QStringLiteral("Document with archive id 0000000100000042 does not exist"));
}

TEST_F(FileDriverTest, OnlyTemporaryTypesDeleteTheirFiles) {
    WriteMeta(TypeJson("0000", "SYSTEM") + "," + TypeJson("0001", "Scratch", true));
    const TRef<TFileDriver> kept = BuiltIn(QStringLiteral("SYSTEM"));
    const QString keptID = Archive(*kept);
    // Deleting from a lasting type raises no error and simply leaves the file in place, so callers
    // cannot take a normal return as proof of removal.
    kept->FileDelete(keptID);
    EXPECT_TRUE(QFileInfo::exists(kept->GetPathFromID(keptID)));

    const TRef<TFileDriver> scratch = BuiltIn(QStringLiteral("Scratch"));
    const QString scratchID = Archive(*scratch);
    scratch->FileDelete(scratchID);
    EXPECT_FALSE(QFileInfo::exists(scratch->GetPathFromID(scratchID)));
    // Repeating the delete on a file that is already gone must not raise.
    scratch->FileDelete(scratchID);
}

// A content whose write was rolled back goes from a lasting type too, and only that one.
TEST_F(FileDriverTest, ARolledBackWriteIsDiscardedFromAnyType) {
    WriteMeta(TypeJson("0000", "SYSTEM"));
    const TRef<TFileDriver> kept = BuiltIn(QStringLiteral("SYSTEM"));
    const QString keptID = Archive(*kept);
    const QString rolledBack = Archive(*kept);
    kept->FileDiscard(rolledBack);
    EXPECT_FALSE(QFileInfo::exists(kept->GetPathFromID(rolledBack)));
    EXPECT_TRUE(QFileInfo::exists(kept->GetPathFromID(keptID)));
    // A second discard of the same id is harmless, while an id that is not well formed still
    // raises.
    kept->FileDiscard(rolledBack);
    EXPECT_THROW(kept->FileDiscard(QStringLiteral("0001/../../etc/x")), EServerError);
}

TEST_F(FileDriverTest, BadArchiveIdsAreRefusedBeforeAnyPath) {
    // The type is temporary so that a delete which got past the id check would really remove a
    // file; with a lasting type the test would prove nothing.
    WriteMeta(TypeJson("0000", "SYSTEM", true));
    const TRef<TFileDriver> driver = BuiltIn(QStringLiteral("SYSTEM"));
    // A file where the climbing id would lead.
    WriteFile(Root + QStringLiteral("/etc/x"), "outside");
    // The climbing id is exactly 16 characters long, so a length check alone would let it through.
    // The others cover a lower-case hex digit, a trailing space, a short id, a leading letter and
    // an empty id.
    for (const char* id :
         {"0001/../../etc/x", "000100010000000a", "0001000100000000 ", "00010001", "A001000100000000", ""}) {
        SCOPED_TRACE(id);
        const QString text = QString::fromUtf8(id);
        QString path;
        EXPECT_EQ(ServerErrorOf([&] { driver->FileRetrieve(text, path); }).Message(),
                  QStringLiteral("Invalid archive id \"") + text + u'"');
        // A refused call must leave the caller's path untouched.
        EXPECT_TRUE(path.isEmpty());
        EXPECT_THROW(driver->FileDelete(text), EServerError);
    }
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/etc/x")), "outside");
}

TEST_F(FileDriverTest, ADamagedMetaRaisesAndStaysAsItWas) {
    // The JSON is cut off in the middle of an entry. Treating it as empty and saving a new file
    // would lose the types it listed, hence the check that its bytes are unchanged.
    WriteFile(Root + QStringLiteral("/meta"), "{\"ArchiveTypes\":[{\"ID\":");
    EXPECT_ANY_THROW(BuiltIn(QStringLiteral("SYSTEM")));
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/meta")), "{\"ArchiveTypes\":[{\"ID\":");
}

TEST_F(FileDriverTest, ATypeNameCannotLeadOutOfTheArchive) {
    // Root is the "archive" folder, so this name would resolve to its sibling "elsewhere". The
    // checks below show that the refusal comes before the meta file or any folder is created.
    EXPECT_THROW(BuiltIn(QStringLiteral("../elsewhere")), EPathOutsideRoot);
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/meta")));
    EXPECT_FALSE(QFileInfo::exists(Folders.Path(QStringLiteral("elsewhere"))));
}

TEST_F(FileDriverTest, ALibraryArchivesRetrievesAndDeletesThroughItsExports) {
    Drivers.Install(QUORVANE_FAKE_FILE_DRIVER, SFakeFile);
    const QString host = Folders.Path(QStringLiteral("library"));
    // User, password and licence count are passed to show in the journal that they reach the
    // library's CreateDriver.
    TRef<TFileDriver> driver(new TFileDriver(Drivers.LibPath(SFakeFile), QStringLiteral("Docs"), host,
                                             QStringLiteral("u"), QStringLiteral("pw"), 2,
                                             Drivers.IniPath(SFakeFile)));
    EXPECT_TRUE(driver->Valid());
    EXPECT_EQ(driver->Kind(), QStringLiteral("FakeFile"));
    const QString id = Archive(*driver);
    // Position 0 requires that no other instance of the library is alive; the 1 is this instance's
    // first archived file.
    EXPECT_EQ(id, QStringLiteral("P0-1"));
    QString path;
    driver->FileRetrieve(id, path);
    EXPECT_EQ(path, host + QStringLiteral("/P0-1"));
    QString copy = Folders.Path(QStringLiteral("copy"));
    // The library just returns a path, so making the copy in a filled target is TFileDriver's
    // work.
    driver->FileRetrieve(id, copy);
    EXPECT_EQ(ReadFile(copy), "content");
    driver->FileDelete(id);
    QString missing = Folders.Path(QStringLiteral("copy2"));
    // The fake library answers with a path even for a deleted file and reports success. The error
    // therefore comes from TFileDriver, and the journal still shows this third retrieve.
    EXPECT_EQ(ServerErrorOf([&] { driver->FileRetrieve(id, missing); }).Message(),
              QStringLiteral("Document with archive id P0-1 does not exist"));
    // Dropping the last reference frees the library's instance. It has to happen before the
    // journal is taken, or the closing FreeDriver line would be absent.
    driver = nullptr;
    EXPECT_EQ(Drivers.TakeJournal(SFakeFile),
              QStringList({QStringLiteral("CreateDriver 0 Docs host=") + host +
                               QStringLiteral(" user=u password=pw licenses=2"),
                           QStringLiteral("FileArchive P0-1"), QStringLiteral("FileRetrieve P0-1"),
                           QStringLiteral("FileRetrieve P0-1"), QStringLiteral("FileDelete P0-1"),
                           QStringLiteral("FileRetrieve P0-1"), QStringLiteral("FreeDriver 0")}));
}

TEST_F(FileDriverTest, ALibraryErrorTextBecomesTheErrorAndAMissingExportIsNamed) {
    // The scripted failure returns before anything is copied or journalled, and its text arrives
    // through the error buffer with TFileDriver's prefix in front.
    Drivers.Install(QUORVANE_FAKE_FILE_DRIVER, SFakeFile, QStringLiteral("ArchiveError=disk full"));
    TRef<TFileDriver> driver(new TFileDriver(Drivers.LibPath(SFakeFile), QStringLiteral("Docs"), Root, {}, {},
                                             1, Drivers.IniPath(SFakeFile)));
    QString id;
    EXPECT_EQ(ServerErrorOf([&] { driver->FileArchive(NewFile(), id); }).Message(),
              QStringLiteral("File Storage Archive error: disk full"));

    // This library does export CreateDriver, so loading gets past that name and stops at
    // FileArchive.
    Drivers.Install(QUORVANE_FAKE_DRIVER, QStringLiteral("notafiledriver"));
    const EServerError missing = ServerErrorOf([&] {
        TFileDriver(Drivers.LibPath(QStringLiteral("notafiledriver")), QStringLiteral("Docs"), Root, {}, {},
                    1, {});
    });
    EXPECT_EQ(missing.Message(), QStringLiteral("File storage driver is missing FileArchive method!"));
    EXPECT_EQ(missing.Method(), QStringLiteral("FileStorage.LoadDriver"));
    EXPECT_EQ(missing.Severity(), esCritical);
    // Nothing was installed under this name. A library that cannot be loaded is reported as
    // lacking the first export looked up, CreateDriver.
    EXPECT_EQ(ServerErrorOf([&] {
                  TFileDriver(Drivers.LibPath(QStringLiteral("absent")), QStringLiteral("Docs"), Root, {}, {},
                              1, {});
              }).Message(),
              QStringLiteral("File storage driver is missing CreateDriver method!"));
}

// ---------------------------------------------------------------------------------------------

namespace {

class FileStorageTest : public FileDriverTest {
protected:
    // As a member of the derived fixture it is destroyed before the folders and installed
    // libraries of the base.
    TRef<TStorages> Storages{new TStorages(nullptr)};

    // Returns the storage configured but not loaded, so each test decides when to call
    // LoadDrivers. The size becomes the licence count, which is the number of instances wanted,
    // and the script is the text for the fake library's ini file.
    TRef<TFileStorage> NewStorage(const QString& driver, uint32_t size, const QString& script = QString()) {
        if (!driver.isEmpty() && !SameTextAZ(driver, u"builtin"))
            Drivers.Install(QUORVANE_FAKE_FILE_DRIVER, driver, script);
        TRef<IServerFileStorage> storage = Storages->FileStorages().Add();
        storage->SetName(QStringLiteral("Docs"));
        storage->SetDriver(driver);
        // The fake library gets a folder of its own, so its files stay apart from the folder
        // archive under Root.
        storage->SetHostName(
            driver.isEmpty() || SameTextAZ(driver, u"builtin") ? Root : Folders.Path(QStringLiteral("lib")));
        storage->SetLicenseCount(size);
        // The cast relies on Add having created a TFileStorage behind the interface.
        return TRef<TFileStorage>(static_cast<TFileStorage*>(storage->_obj()));
    }
    // The instance positions that served successive archive calls.
    QString Turns(TFileStorage& storage, int calls) {
        QString turns;
        for (int i = 0; i < calls; ++i) {
            QString id;
            storage.FileArchive(NewFile(), id);
            // Picks the position out of an id such as "P2-1", giving "2". It reads one digit, so
            // it suits storages of at most ten instances.
            turns += id.mid(1, 1);
        }
        return turns;
    }
};

} // namespace

TEST_F(FileStorageTest, BuiltinInAnyCaseOrNoDriverIsTheFolderArchive) {
    // All three storages share Root and the name Docs, so the later rounds open an archive that
    // already has its meta file and type.
    for (const QString& driver : {QStringLiteral("builtin"), QStringLiteral("BuiltIn"), QString()}) {
        SCOPED_TRACE(driver.toStdString());
        const TRef<TFileStorage> storage = NewStorage(driver, 3);
        storage->LoadDrivers();
        EXPECT_TRUE(storage->Loaded());
        QString id;
        storage->FileArchive(NewFile(), id);
        // The id format tells the archives apart: a fake library id such as "P0-1" would not pass.
        EXPECT_TRUE(TFileDriver::IsArchiveID(id)) << id.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("/meta")));
    }
}

TEST_F(FileStorageTest, CallsGoToTheDriversInTurn) {
    const TRef<TFileStorage> storage = NewStorage(SFakeFile, 3);
    storage->LoadDrivers();
    // The turn advances before it is used, so the first call goes to position 1 and position 0 is
    // served after the wrap: 1, 2, 0, 1, 2, 0, 1.
    EXPECT_EQ(Turns(*storage, 7), QStringLiteral("1201201"));
}

TEST_F(FileStorageTest, AnInvalidDriverStopsLoadingAndTheTurnStaysWithinTheLoadedOnes) {
    // Position 0 is below 1 and valid, position 1 is refused, so one of the three wanted instances
    // is loaded.
    const TRef<TFileStorage> storage = NewStorage(SFakeFile, 3, QStringLiteral("ValidInstances=1"));
    // The log may already hold lines from earlier work, so just the part written after this mark
    // is examined.
    const qsizetype logged = DefaultLogText().size();
    storage->LoadDrivers();
    const QString lines = DefaultLogText().mid(logged);
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: Failed loading driver for Docs")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DESCRIPTION: instance 1 refused")));
    EXPECT_TRUE(storage->Loaded());
    // The turn must wrap at the number of loaded drivers. Wrapping at the licence count of 3 would
    // pick positions that hold no driver.
    EXPECT_EQ(Turns(*storage, 4), QStringLiteral("0000"));
}

TEST_F(FileStorageTest, WithoutAnyDriverACallIsAClearError) {
    // With 0 even the first instance is refused, as its position 0 is not below 0. LoadDrivers
    // itself returns normally, and the error surfaces at the first call.
    const TRef<TFileStorage> storage = NewStorage(SFakeFile, 2, QStringLiteral("ValidInstances=0"));
    storage->LoadDrivers();
    EXPECT_FALSE(storage->Loaded());
    QString id;
    EXPECT_EQ(ServerErrorOf([&] { storage->FileArchive(NewFile(), id); }).Message(),
              QStringLiteral("File storage \"Docs\" has no file driver loaded."));
    EXPECT_TRUE(id.isEmpty());
}

TEST_F(FileStorageTest, APoolingDriverIsTheOnlyInstance) {
    // Flags=1 makes the library report that it pools connections itself, so one instance is
    // created although three licences are set.
    const TRef<TFileStorage> storage = NewStorage(SFakeFile, 3, QStringLiteral("Flags=1"));
    storage->LoadDrivers();
    EXPECT_EQ(Turns(*storage, 3), QStringLiteral("000"));
    EXPECT_EQ(Drivers.TakeJournal(SFakeFile).filter(QStringLiteral("CreateDriver")).size(), 1);
}

TEST_F(FileStorageTest, ASecondLoadAddsOnlyTheMissingInstances) {
    const TRef<TFileStorage> storage = NewStorage(SFakeFile, 2);
    storage->LoadDrivers();
    storage->SetLicenseCount(3);
    storage->LoadDrivers();
    // Taken while the storage is still alive, so a FreeDriver line could come from the second load
    // alone. Rebuilding would show five creations, 2 + 3; keeping the first two shows three.
    const QStringList journal = Drivers.TakeJournal(SFakeFile);
    EXPECT_EQ(journal.filter(QStringLiteral("CreateDriver")).size(), 3);
    EXPECT_TRUE(journal.filter(QStringLiteral("FreeDriver")).isEmpty());
}
