// Data classes over a recording session: the bootstrap classes from the definition files beside
// the test program, the FLAGS tests, the class lists, and the class cache in a temporary folder
// (file times, read-only files, encryption, the refresh time in "$cache").
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.SizeLimits.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// Both the answer tables and the metadata answers use this value, because the cache code matches a
// class to its metadata by ID. An entry under another ID is passed over.
const QString SContactID = QStringLiteral("0123456789abcdef0123456789abcdef");
// The smallest definition the tests need, with one field. Its name CONTACT is what the tests
// expect back from GetDefinition()->GetName(), whether the text came from the server or from a
// cache file.
const QString SDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>CONTACT</name><jsName>Contact</jsName>"
    "<fields><field0><name>NAME</name><type>VarString</type><size>64</size></field0></fields></object>");

// Builds one server answer to a metadata request. Each entry is ID, definition, layout and script
// in that order. All four are plain strings, so the compiler won't notice two that are swapped.
TRef<IClassMetadatas> Metas(std::initializer_list<std::array<QString, 4>> AEntries) {
    TRef<IClassMetadatas> list(new TClassMetadatas());
    for (const auto& e : AEntries) {
        TClassMetadata* m = list->Add();
        m->_id = e[0];
        m->_definition = e[1];
        m->_layout = e[2];
        m->_script = e[3];
    }
    return list;
}

// Returns the bytes on disk without decrypting them, so a test can tell an encrypted file from a
// plain one. A file that can't be opened fails the test but still yields an empty string, and the
// test runs on.
QString ReadRaw(const QString& APath) {
    QFile f(APath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << APath.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Looks at the permission bit instead of trying to open the file, since a root user can write to a
// read-only file. It is also false when the file is missing, so callers must check first that the
// file exists.
bool OwnerWritable(const QString& APath) {
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// Gives each test its own temporary folder, recording server and session, so cache files and
// recorded calls don't carry over from one test to the next.
struct DataClassFixture : ::testing::Test {
    QTemporaryDir home;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    const QByteArray key = QByteArray(32, '\x21');
    // The milliseconds are deliberately not zero: a file time cut to whole seconds would differ
    // from this value and show up in the comparisons.
    const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 890);

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The session gets the key as Base64, while tests that write encrypted files themselves
        // pass the raw bytes to EncryptGCM. Both must come from the same field, or those files
        // couldn't be decrypted.
        server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(key.toBase64()), QString());
        session = std::make_unique<TSession>(server.get());
        // The trailing slash is required, because the tests append folder and file names directly.
        // The folder itself isn't created here.
        session->fClassRootDir = home.path() + QStringLiteral("/Classes/");
    }
    // The session holds a raw pointer to the server, so it goes first. Locals of the test body,
    // such as a class made for this session, are already released by now.
    void TearDown() override { session.reset(); }

    // A class list of the session's own with CONTACT (label as given) loaded with its MDAT.
    TDataClasses* LoadContact(const QString& ALabel = QStringLiteral("Contacts")) {
        // One row with flags 0x800, the record integrity bit. MDAT is the time that the cache
        // files are compared with, so tests make a file current or outdated by setting its time
        // relative to mdat.
        TRef<TData> table = ClientDataTests::Table(
            {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("JSNAME"), QStringLiteral("LABEL"),
             QStringLiteral("FLAGS"), QStringLiteral("MDAT")},
            {TVariantArray{SContactID, QStringLiteral("CONTACT"), QStringLiteral("Contact"), ALabel, 0x800, mdat}});
        // The answer must be queued before GetDataClasses, whose first call loads the list. That
        // call also sends one metadata request, so tests that inspect later requests clear
        // server->Calls first.
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(table.get())});
        return session->GetDataClasses();
    }
    // Holds only for labels that can serve as a folder name unchanged. Others are altered by
    // CacheDir, as LabelsNameOneFolderInsideTheClassRoot shows.
    QString Folder(const QString& ALabel = QStringLiteral("Contacts")) {
        return session->fClassRootDir + ALabel + u'/';
    }
};

TEST_F(DataClassFixture, TheBootstrapClassIsItsOwnDataClass) {
    TDataClass* meta = session->GetChickenEggDataClass();
    EXPECT_EQ(meta->DataClass(), meta);
    // 0x80600 is 0x80000 (change log) + 0x400 (security) + 0x200 (files, document class), which is
    // why the matching tests below answer true.
    EXPECT_EQ(meta->GetFlags(), 0x80600);
    EXPECT_EQ(meta->GetName(), QStringLiteral("SYS$CLASS"));
    EXPECT_EQ(meta->GetLabel(), QStringLiteral("Data Class"));
    EXPECT_EQ(meta->GetID(), QStringLiteral("00000000000000000000000000000000"));
    EXPECT_TRUE(meta->IsSystemClass());
    EXPECT_TRUE(meta->IsDocumentClass());
    EXPECT_TRUE(meta->HasSecurity());
    EXPECT_TRUE(meta->IsLoggingChanges());
    EXPECT_FALSE(meta->IsModified());
    EXPECT_GE(meta->fidx_Name, 0);
    EXPECT_GE(meta->fidx_ModificationDate, 0);
    // The bootstrap class has no hash field, which agrees with its flags: bit 0x800 for record
    // integrity is not part of 0x80600.
    EXPECT_EQ(meta->fidx_Hash, -1);
    // A second call must give the same object. Other tests fetch the class anew each time to get
    // field indexes and to compare pointers.
    EXPECT_EQ(session->GetChickenEggDataClass(), meta);
}

TEST_F(DataClassFixture, GranteeAndLocalizationBootstrapRecordsCarryTheirIdentifierAndNoFlags) {
    // Both functions have the same signature, so one loop covers them. Their records share the ID
    // and the flags as well, and only the names checked after the loop tell the two apart.
    for (const auto& make : {&CreateChickenEggGrantee, &CreateChickenEggLocalization}) {
        TRef<TDataClass> cls = make(session.get());
        EXPECT_EQ(cls->GetID(), QStringLiteral("00000000000000000000000000000004"));
        EXPECT_EQ(cls->GetFlags(), 0);
        EXPECT_FALSE(cls->IsModified());
        EXPECT_EQ(cls->DataClass(), session->GetChickenEggDataClass());
    }
    EXPECT_EQ(CreateChickenEggGrantee(session.get())->GetName(), QStringLiteral("SYS$GRANTEE"));
    EXPECT_EQ(CreateChickenEggLocalization(session.get())->GetName(), QStringLiteral("SYS$LOCAL"));
}

TEST_F(DataClassFixture, EachFlagBitAnswersItsTest) {
    TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
    // 0x80000 + 0x800 + 0x400. This holds for a record constructed without a list; one made
    // through TDataClasses::Add starts with flags 0, as a later test checks.
    EXPECT_EQ(cls->GetFlags(), 0x80C00) << "a new class record gets security, hash and change log";
    struct Case {
        int32_t bit;
        bool (TDataClass::*test)();
    };
    // 0x200 is listed twice because HasFiles and IsDocumentClass read the same bit.
    const Case cases[] = {
        {0x200, &TDataClass::HasFiles},          {0x200, &TDataClass::IsDocumentClass},
        {0x400, &TDataClass::HasSecurity},       {0x800, &TDataClass::HasRecordIntegrity},
        {0x1000, &TDataClass::IsMonitoredUserAccess}, {0x2000, &TDataClass::IsCustomClass},
        {0x4000, &TDataClass::IsMemoryClass},    {0x8000, &TDataClass::HasDetails},
        {0x10000, &TDataClass::IsFilesCompressed}, {0x20000, &TDataClass::IsFilesEncrypted},
        {0x40000, &TDataClass::HasFileIntegrity}, {0x80000, &TDataClass::IsLoggingChanges},
        {0x200000, &TDataClass::DontCheckSQL},   {0x400000, &TDataClass::UseRecycleBin},
    };
    const int32_t flags = session->GetChickenEggDataClass()->fidx_Flags;
    for (const Case& c : cases) {
        // Two probes per bit. The bit alone must be enough for a true answer. Then the other low
        // 24 bits are set without it, for 0x200 that is 0xFFFDFF, and the answer must be false,
        // which catches a test that reads a neighbouring bit.
        cls->SetValueQuietly(flags, TVariant(c.bit));
        EXPECT_TRUE((cls.get()->*c.test)()) << std::hex << c.bit;
        cls->SetValueQuietly(flags, TVariant(int32_t(0xFFFFFF & ~c.bit)));
        EXPECT_FALSE((cls.get()->*c.test)()) << std::hex << c.bit;
    }
    cls->SetValueQuietly(flags, TVariant(0x200));
    EXPECT_FALSE(cls->IsDataClass());
}

TEST_F(DataClassFixture, CurrentCacheIsReadFromDiskAndAnOlderOneIsFetchedAndRewritten) {
    TDataClasses* classes = LoadContact();
    TDataClass* contact = classes->ClassByID(SContactID);
    ASSERT_NE(contact, nullptr);

    // Nothing on disk yet: the class's metadata is fetched and written at MDAT, read-only.
    server->Calls.clear();
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QStringLiteral("layout();"), QString()}}));
    EXPECT_EQ(contact->GetDefinition()->GetName(), QStringLiteral("CONTACT"));
    ASSERT_EQ(server->Calls.filter(QStringLiteral("DataClassGetMetadata")).size(), 1);
    // The request names the single class and carries time 0, so it isn't limited to changes since
    // some earlier date.
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DataClassGetMetadata"))[0].contains(
        QStringLiteral("cls=") + SContactID + QStringLiteral(" mdat=0.000000")));
    const int64_t stamp = DateTimeToUnixMilliseconds(mdat);
    for (const char* name : {"class.xml", "layout.js", "script.js"}) {
        const QString path = Folder() + QLatin1String(name);
        int64_t written = 0;
        // This assertion also proves that the file exists, without which the OwnerWritable check
        // below would pass for a missing file.
        ASSERT_TRUE(FileLastWriteTime(path, written)) << name;
        EXPECT_EQ(written, stamp) << name;
        EXPECT_FALSE(OwnerWritable(path)) << name;
    }
    EXPECT_TRUE(ReadRaw(Folder() + QStringLiteral("class.xml")).startsWith(QLatin1String(ClassCacheMarker)));
    EXPECT_EQ(ReadRaw(Folder() + QStringLiteral("script.js")), QString()) << "an empty script is an empty file";

    // A second class object of the same record reads the current files without a request.
    server->Calls.clear();
    // Drops what is held in memory, so the next getters have to go back to the files.
    contact->ReloadDefinition();
    EXPECT_EQ(contact->GetDefinition()->GetName(), QStringLiteral("CONTACT"));
    EXPECT_EQ(contact->GetAttributesLayoutCode(), QStringLiteral("layout();"));
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();

    // One second older than MDAT: fetched again and rewritten at MDAT.
    SetFileLastWriteTime(Folder() + QStringLiteral("class.xml"), mdat - 1.0 / 86400);
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QStringLiteral("layout(2);"), QString()}}));
    contact->ReloadDefinition();
    EXPECT_EQ(server->Calls.filter(QStringLiteral("DataClassGetMetadata")).size(), 1);
    EXPECT_EQ(contact->GetAttributesLayoutCode(), QStringLiteral("layout(2);"));
    int64_t written = 0;
    ASSERT_TRUE(FileLastWriteTime(Folder() + QStringLiteral("class.xml"), written));
    // The rewrite had to replace a file that the first write left read-only, and had to stamp it
    // with MDAT again. With the current time instead, the file time would no longer tell which
    // version it holds.
    EXPECT_EQ(written, stamp);
}

TEST_F(DataClassFixture, DeveloperModeWritesPlainAndStillReadsEncryptedFiles) {
    TDataClass* contact = LoadContact()->ClassByID(SContactID);
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QStringLiteral("layout();"), QString()}}));
    contact->GetDefinition();
    // Switched on only after the cache was written, so the files on disk are still encrypted when
    // the reload reads them.
    session->fIsDeveloperMode = true;
    contact->ReloadDefinition();
    EXPECT_EQ(contact->GetAttributesLayoutCode(), QStringLiteral("layout();"));
    // Rewritten in developer mode: plain text.
    SetFileLastWriteTime(Folder() + QStringLiteral("layout.js"), mdat - 1);
    contact->SetAttributesLayoutCode(QStringLiteral("plain();"));
    contact->SaveClassMeta();
    EXPECT_EQ(ReadRaw(Folder() + QStringLiteral("layout.js")), QStringLiteral("plain();"));
}

TEST_F(DataClassFixture, ATamperedCacheFileRaisesTheDecryptionError) {
    TDataClass* contact = LoadContact()->ClassByID(SContactID);
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QStringLiteral("layout();"), QString()}}));
    contact->GetDefinition();
    const QString path = Folder() + QStringLiteral("layout.js");
    QString text = ReadRaw(path);
    const qsizetype at = text.size() - 6;
    // An A becomes a B and anything else becomes an A, so the character is certain to change while
    // the length stays the same.
    text[at] = text[at] == u'A' ? u'B' : u'A';
    // Cache files are written read-only, so the owner's write permission must come back before the
    // file can be overwritten.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TFileHelper::WriteAllTextEx(path, text, false, false);
    // Writing gave the file the current time. It has to be set back to MDAT so that the file
    // counts as current and is decrypted, instead of being judged by its time alone.
    SetFileLastWriteTime(path, mdat);
    try {
        contact->ReloadDefinition();
        FAIL() << "a tampered file was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GCM authentication failed: data corrupted or tampered"));
    }
}

// A layout over the limit is refused with its size wherever the desktop reads one: in the server's
// answer (the limit counts UTF-8 bytes, not characters) and in a cache file written before the
// limit, plain or encrypted, the large ones unread. Nothing of it is written or kept, a list refresh
// passes over it, and a layout of exactly the limit goes through the encrypted cache.
TEST_F(DataClassFixture, ALayoutOverTheLimitIsRefusedWithItsSizeAndNotKept) {
    TDataClass* contact = LoadContact()->ClassByID(SContactID);
    ASSERT_NE(contact, nullptr);
    const qsizetype limit = qsizetype(SClassLayoutLimit);
    // 51 << 20 is 51 MB in UTF-8, as each x takes one byte.
    const QString large = QString(51 << 20, u'x');
    const auto refusal = [](int AMegabytes) {
        return QStringLiteral("The layout of the class CONTACT is too large: %1 MB, at most 16 MB").arg(AMegabytes);
    };
    // Returns the message of the exception, or an empty string if nothing was thrown, so refusal
    // and success can both be checked with one comparison.
    const auto refused = [&](const std::function<void()>& ARead) {
        try {
            ARead();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };

    // The list refresh skips the class; opening it asks again and is refused, leaving no file.
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QString(limit + 1, u'x'), QString()}}));
    session->GetDataClasses()->RetrieveClassMetas();
    // Sizes are rounded up to whole megabytes: one byte over 16 MB reads as 17. In the second case
    // limit / 3 + 1 characters of three bytes each come to one to three bytes over the limit,
    // although the character count is far below it.
    const struct {
        const char* Name;
        QString Layout;
        int Refused; // the megabytes of the refusal; 0 for none
    } answers[] = {
        {"one byte over", QString(limit + 1, u'x'), 17},
        {"a third of the characters, three bytes each", QString(limit / 3 + 1, QChar(0x20AC)), 17},
        {"exactly the limit", QString(limit, u'x'), 0},
    };
    // The accepted case must stay last. It leaves files in the folder, which would break the
    // checks for missing files, and the second half of the test overwrites its layout.js.
    for (const auto& c : answers) {
        SCOPED_TRACE(c.Name);
        server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, c.Layout, QString()}}));
        if (c.Refused) {
            EXPECT_EQ(refused([&] { contact->GetDefinition(); }), refusal(c.Refused));
            // A refused class must not count as opened, otherwise the next case would get the old
            // state and leave its answer unused.
            EXPECT_FALSE(contact->GetIsDefinitionCreated());
            EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("class.xml")));
            EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("layout.js")));
            continue;
        }
        EXPECT_EQ(refused([&] { contact->GetDefinition(); }), QString());
        // Without the reload the size would come from memory and say nothing about the cache file.
        contact->ReloadDefinition();
        EXPECT_EQ(contact->GetAttributesLayoutCode().size(), limit) << "read back from the encrypted cache";
    }
    // An empty queue shows that the refresh and each case really took its answer from the server.
    EXPECT_TRUE(server->MetadataAnswers.empty());

    // Cache files written before the limit, at the class's MDAT so that they count as current.
    const QString marker = QLatin1String(ClassCacheMarker);
    // The expected number is the size of the layout itself, not of the file, which is longer when
    // encrypted.
    const struct {
        const char* Name;
        QString Content;
        int Refused;
    } files[] = {
        {"plain, 51 MB", large, 51},
        {"encrypted, 51 MB", marker + EncryptGCM(large, key), 51},
        {"encrypted, one byte over", marker + EncryptGCM(QString(limit + 1, u'x'), key), 17},
    };
    const QString path = Folder() + QStringLiteral("layout.js");
    server->Calls.clear();
    for (const auto& c : files) {
        SCOPED_TRACE(c.Name);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        TFileHelper::WriteAllTextEx(path, c.Content, false, false);
        SetFileLastWriteTime(path, mdat);
        EXPECT_EQ(refused([&] { contact->ReloadDefinition(); }), refusal(c.Refused));
        // The getter is asked after the failed reload to show that the refusal repeats, and that
        // no empty or partial layout was kept from the first attempt.
        EXPECT_EQ(refused([&] { contact->GetAttributesLayoutCode(); }), refusal(c.Refused));
    }
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DataClassGetMetadata")).isEmpty()) << "the files count as current";
}

TEST_F(DataClassFixture, ListRefreshKeepsTheTimeOnAnEmptyAnswerAndStoresTheTimeBeforeTheRequest) {
    // Opening the session's list refreshes once; the answer is empty, so no "$cache" is written.
    LoadContact();
    const QString ini = session->fClassRootDir + QStringLiteral("$cache");
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_TRUE(server->Calls.last().endsWith(QStringLiteral("mdat=0.000000")));

    // Taken before the request, as a lower bound for the stored time. A change made on the server
    // while the answer is under way would be lost to the next refresh if a later time were stored.
    const TDateTime before = NowUTC();
    server->MetadataAnswers.push_back(Metas({{SContactID, SDefinition, QString(), QString()},
                                             {QStringLiteral("ffffffffffffffffffffffffffffffff"), SDefinition,
                                              QString(), QString()}}));
    session->GetDataClasses()->RetrieveClassMetas();
    TDateTime stored = 0;
    ASSERT_TRUE(TryISO8601ToDate(TIniFile(ini).ReadString(QStringLiteral("General"), QStringLiteral("ClassMetasTime"),
                                                          QString()),
                                 stored));
    // Allows one millisecond, because the time went through text and may have lost the fraction
    // below that.
    EXPECT_GE(stored, before - 1.0 / MSecsPerDay);
    EXPECT_LE(stored, NowUTC());
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("class.xml")));
    // Counts folders only, so the "$cache" file beside them doesn't matter.
    EXPECT_EQ(QDir(session->fClassRootDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "the entry of an unknown class is skipped";

    // The next refresh asks for what changed since; an empty answer leaves the time.
    server->Calls.clear();
    // No answer is queued for this refresh, so it gets an empty one.
    session->GetDataClasses()->RetrieveClassMetas();
    EXPECT_FALSE(server->Calls.last().endsWith(QStringLiteral("mdat=0.000000")));
    TDateTime again = 0;
    ASSERT_TRUE(TryISO8601ToDate(TIniFile(ini).ReadString(QStringLiteral("General"), QStringLiteral("ClassMetasTime"),
                                                          QString()),
                                 again));
    // Exact equality is right here, as both values are parsed from the same stored text.
    EXPECT_EQ(again, stored);
}

TEST_F(DataClassFixture, AnUnreadableRefreshTimeCountsAsNone) {
    // The file must be in place before LoadContact, since opening the list is what reads the time.
    // The class root doesn't exist yet at that point.
    QDir().mkpath(session->fClassRootDir);
    TIniFile(session->fClassRootDir + QStringLiteral("$cache"))
        .WriteString(QStringLiteral("General"), QStringLiteral("ClassMetasTime"), QStringLiteral("yesterday"));
    LoadContact();
    EXPECT_TRUE(server->Calls.last().endsWith(QStringLiteral("mdat=0.000000")));
}

TEST_F(DataClassFixture, LabelsNameOneFolderInsideTheClassRoot) {
    struct Case {
        QString label;
        QString folder;
    };
    // Separators and other characters unfit for file names each become an underscore, while dots
    // and spaces stay: "Sales: <2026>" turns into "Sales_ _2026_". Once the slashes are gone, the
    // dots in "a_.._.." no longer lead anywhere. A label of just ".." can't be repaired that way,
    // so the ID takes its place.
    const Case cases[] = {
        {QStringLiteral(".."), SContactID},
        {QStringLiteral("a/../.."), QStringLiteral("a_.._..")},
        {QStringLiteral("x\\..\\.."), QStringLiteral("x_.._..")},
        {QStringLiteral(""), SContactID},
        {QStringLiteral("Sales: <2026>"), QStringLiteral("Sales_ _2026_")},
    };
    for (const Case& c : cases) {
        TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
        TDataClass* meta = session->GetChickenEggDataClass();
        cls->SetValueQuietly(meta->fidx_ID, SContactID);
        cls->SetValueQuietly(meta->fidx_Label, c.label);
        EXPECT_EQ(cls->CacheDir(), session->fClassRootDir + c.folder + u'/') << c.label.toStdString();
    }
    TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
    // With the label unusable the ID would be the folder name, but here it leads out of the root
    // as well. CacheDir must throw then, not return a path.
    cls->SetValueQuietly(session->GetChickenEggDataClass()->fidx_ID, QStringLiteral(".."));
    cls->SetValueQuietly(session->GetChickenEggDataClass()->fidx_Label, QStringLiteral(".."));
    EXPECT_THROW(cls->CacheDir(), EPathOutsideRoot);
}

TEST_F(DataClassFixture, ListsFindClassesAndRefuseAForeignAssign) {
    TDataClasses* classes = LoadContact();
    EXPECT_EQ(classes->Count(), 1);
    EXPECT_TRUE(classes->GetByName(QStringLiteral("CONTACT")));
    EXPECT_TRUE(classes->GetByJSName(QStringLiteral("Contact")));
    EXPECT_FALSE(classes->GetByName(QStringLiteral("contact"))) << "lookups are case-sensitive";
    EXPECT_EQ(classes->ObjectType(), QStringLiteral("CLASS"));
    EXPECT_EQ(classes->ClassAt(0)->GetIndex(), 0);

    // Same session and same data class as the real list, so only the type of the set can be the
    // reason for the refusal.
    TRef<TDataRecords> other(new TDataRecords(session.get(), session->GetChickenEggDataClass()));
    try {
        classes->Assign(other.get());
        FAIL() << "a foreign set was assigned";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TDataRecords cannot be assigned to TDataClasses"));
    }
}

TEST_F(DataClassFixture, AClassAddedToAUsersListIsInTheSessionsListToo) {
    TDataClasses* all = LoadContact();
    TRef<TDataClasses> mine(new TDataClasses(session.get(), false, false));
    TRecord* added = mine->Add();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(mine->Count(), 1);
    // CONTACT is at index 0 of the session's list, so the new class is second there but the only
    // one in the user's list.
    EXPECT_EQ(all->Count(), 2);
    EXPECT_EQ(all->IndexOf(added), 1);
    // The class is found in both lists, but its Records() is the list that Add was called on.
    EXPECT_EQ(added->Records(), mine.get());
    auto* cls = static_cast<TDataClass*>(added);
    // Only the prefix is compared; the rest of the generated name isn't fixed by this test.
    EXPECT_TRUE(cls->GetName().startsWith(QStringLiteral("CLS")));
    EXPECT_EQ(cls->GetLabel(), QStringLiteral("New Class"));
    EXPECT_EQ(cls->GetFlags(), 0);
}

TEST_F(DataClassFixture, AUsersListSharesTheSessionsClassesAndSetsTheirAccessLists) {
    TDataClasses* all = LoadContact();
    // The table has no name, label or flags. The ID alone leads to the class that the session's
    // list already holds.
    TRef<TData> table = ClientDataTests::Table({QStringLiteral("ID"), QStringLiteral("ACL")},
                                               {TVariantArray{SContactID, QStringLiteral("u1:Full")}});
    TRef<TDataClasses> mine(new TDataClasses(session.get(), false, false));
    mine->Load(table.get());
    ASSERT_EQ(mine->Count(), 1);
    // Compares pointers: the user's list holds the very same object, not a copy, so the access
    // list loaded through it is visible in the session's list too.
    EXPECT_EQ(mine->ClassAt(0), all->ClassByID(SContactID));
    EXPECT_EQ(all->ClassByID(SContactID)->Acl(), QByteArray("u1:Full"));
}

} // namespace

namespace {

TEST(FileTimes, DatesBecomeFileTimesTruncatedToTheMillisecondAndReadBackTheSame) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Closed before any time is set, so that a later close can't touch the file time.
    f.close();
    struct Case {
        TDateTime value;
        int64_t ms;
    };
    // 25569 is the number of days from the TDateTime origin, 30 December 1899, to 1 January 1970.
    // The last case is read as UTC. Near that date a double moves in steps of about 0.6
    // microseconds, so the value may lie just under .890, and cutting it off without care could
    // give 889.
    const Case cases[] = {
        {25569.0, 0},
        {25569.0 + 1.5 / MSecsPerDay, 1},      // half a millisecond is cut off
        {25569.0 - 0.5 / MSecsPerDay, -1},     // before 1970 too, towards the past
        {EncodeDateTime(2026, 3, 4, 5, 6, 7, 890), 1772600767890},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeToUnixMilliseconds(c.value), c.ms) << c.ms;
        SetFileLastWriteTime(path, c.value);
        int64_t back = 0;
        ASSERT_TRUE(FileLastWriteTime(path, back));
        EXPECT_EQ(back, c.ms);
    }
    int64_t none = 0;
    // A missing file is an ordinary answer when reading the time, but an error when setting it.
    EXPECT_FALSE(FileLastWriteTime(dir.path() + QStringLiteral("/missing"), none));
    EXPECT_THROW(SetFileLastWriteTime(dir.path() + QStringLiteral("/missing"), 25569.0), EInOutError);
}

} // namespace
