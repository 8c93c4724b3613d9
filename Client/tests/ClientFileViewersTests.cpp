// Viewer records over the recording session: the record for a file type, the program folder's
// library loaded once and asked for viewers, a library without CreateViewer released with the
// loader's text, LIB kept inside "viewers", and attached libraries loaded only when signed by a
// publisher key (keys and signatures made by the openssl program), the keys read from the system
// settings only.
#include "Client/tests/ClientSystemListsSession.h"

#include "Client/model/Client.FileViewers.h"
#include "Client/tests/viewers/TestViewerPlugin.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

#include <dlfcn.h>

using namespace ClientModelTests;

namespace {

// Row fills its values in this same order, so a column added or moved here must be added or moved
// there too.
const QStringList SViewerColumns{"ID", "TYP", "LIB", "FILELIMIT"};

// No separator is put between the two parts, so fAppDir has to end in a slash: "/x/" and "absent"
// give "/x/viewers/absent.so".
QString PluginPath(const char* AName) {
    return Environment().fAppDir + QStringLiteral("viewers/") + QLatin1String(AName) + QStringLiteral(".so");
}

// The cast holds only for viewers made by the test plugin, whose objects are TTestViewerObject.
// The text is read up to its terminating zero, as no length is passed.
QString TypeOf(IFileViewer* AViewer) {
    return QString::fromUtf16(reinterpret_cast<TTestViewerObject*>(AViewer)->FileType);
}

int32_t SerialOf(IFileViewer* AViewer) {
    return reinterpret_cast<TTestViewerObject*>(AViewer)->Serial;
}

// Runs the openssl program; the test fails when it does.
void OpenSSL(const QStringList& AArguments) {
    // ASSERT macros need a function returning void, which is why results come back through files
    // instead of a return value. A fatal failure ends only this helper; the caller goes on with
    // its next statement.
    QProcess process;
    process.start(QStringLiteral("openssl"), AArguments);
    // False both when the program cannot be started and when it runs longer than 30 seconds, so
    // the exit code below is read only from a run that ended.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QByteArray ReadFile(const QString& APath) {
    // A value is returned, so EXPECT stands here instead of ASSERT. A file that cannot be opened
    // marks the test failed and yields an empty array.
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << APath.toStdString();
    return file.readAll();
}

// An Ed25519 key pair in the folder: "<name>.pem" (private) and its DER public key, returned.
QByteArray NewKeyPair(const QString& AFolder, const QString& AName) {
    // For "ours" the files are ours.pem and ours.pem.der. The second run derives the public key
    // from the file the first one wrote, so their order is fixed.
    const QString key = AFolder + u'/' + AName + QStringLiteral(".pem");
    OpenSSL({"genpkey", "-algorithm", "ed25519", "-out", key});
    OpenSSL({"pkey", "-in", key, "-pubout", "-outform", "DER", "-out", key + QStringLiteral(".der")});
    return ReadFile(key + QStringLiteral(".der"));
}

// Ed25519 signs the message itself and not a digest made beforehand, hence -rawin. The signature
// lands beside the file with ".sig" added to the full name: viewer.so gets viewer.so.sig. The file
// must be complete on disk before this runs.
void Sign(const QString& AFolder, const QString& AKeyName, const QString& AFile) {
    OpenSSL({"pkeyutl", "-sign", "-rawin", "-inkey", AFolder + u'/' + AKeyName + QStringLiteral(".pem"),
             "-in", AFile, "-out", AFile + QStringLiteral(".sig")});
}

// Each call of Viewers puts a new list in the member and on the session, so a record taken earlier
// belongs to the previous list and has to be taken again with Get.
struct ViewersFixture : SystemListsFixture {
    TRef<TFileViewers> viewers;

    // The session's list read with the rows; the publisher keys none.
    void Viewers(const QList<TVariantArray>& ARows) {
        // The rows have to be laid ready before Open, which reads the list.
        Answer(SViewerColumns, ARows);
        viewers = TRef<TFileViewers>(new TFileViewers(session.get()));
        // An explicit empty list keeps the outcome independent of keys configured on the machine.
        // A test that needs keys sets them after this call, as Record does.
        viewers->SetPublisherKeys({});
        viewers->Open();
        session->SetFileViewers(viewers.get());
    }
    static TVariantArray Row(const char* AID, const char* AType, const char* ALibrary = "",
                             int64_t ALimit = 0) {
        return TVariantArray{QString::fromLatin1(AID), QString::fromLatin1(AType),
                             QString::fromLatin1(ALibrary), ALimit};
    }
};

// ---------------------------------------------------------------------------------------------
// Look-up and fields

TEST_F(ViewersFixture, TheTypeIsFoundWithoutDotsInAnyCaseElseTheStarRecordButNotForNoType) {
    // The rows carry the edge cases: "..txt" shows that dots are dropped on the record's side as
    // well as in the question, and "PDF" repeats "pdf" in another case, so that ".PDF" finding v1
    // and not v4 shows the first record wins.
    Viewers({Row("v1", "pdf"), Row("v2", "..txt"), Row("v3", "*"), Row("v4", "PDF")});
    EXPECT_EQ(session->GetFileViewers(), viewers.get()) << "the list set on the session";
    const std::pair<const char*, const char*> cases[] = {{".PDF", "v1"},   {"pdf", "v1"},  {"TXT", "v2"},
                                                         {"...txt", "v2"}, {"docx", "v3"}, {"*", "v3"},
                                                         {"", nullptr}};
    for (const auto& [type, id] : cases) {
        TFileViewRecord* found = viewers->GetByFileType(QLatin1String(type));
        // No record gives an empty string, which equals the Latin-1 string made from a null
        // pointer, so the last case needs no branch of its own.
        EXPECT_EQ(found ? found->GetIDText() : QString(), QLatin1String(id)) << type;
    }
    // The same question as before, "docx", now has neither a record of its own nor a star to fall
    // back on.
    Viewers({Row("v1", "pdf")});
    EXPECT_EQ(viewers->GetByFileType(QStringLiteral("docx")), nullptr) << "no star record";
    EXPECT_EQ(viewers->GetByFileType(QString()), nullptr);
}

TEST_F(ViewersFixture, TheFieldsAreReadAndWrittenByName) {
    Viewers({Row("v1", "pdf", "pdfview", 512)});
    TFileViewRecord* record = viewers->Get(0);
    EXPECT_EQ(record->GetFileType(), QStringLiteral("pdf"));
    EXPECT_EQ(record->GetLibrary_(), QStringLiteral("pdfview"));
    EXPECT_EQ(record->GetSizeLimitForAutoLoad(), 512);
    // Written through the setters and read back by field name below, so that a setter bound to the
    // wrong column shows up. The limit goes from 512 to 0 to show that zero is stored like other
    // values.
    record->SetFileType(QStringLiteral("tif"));
    record->SetLibrary_(QStringLiteral("images"));
    record->SetSizeLimitForAutoLoad(0);
    EXPECT_EQ(record->GetValueByName(QStringLiteral("TYP")).AsString(), QStringLiteral("tif"));
    EXPECT_EQ(record->GetValueByName(QStringLiteral("LIB")).AsString(), QStringLiteral("images"));
    EXPECT_EQ(record->GetSizeLimitForAutoLoad(), 0);
    EXPECT_TRUE(viewers->Options()->ForceAllFieldsUpdate);
}

// ---------------------------------------------------------------------------------------------
// The program folder's libraries

TEST_F(ViewersFixture, TheProgramFoldersLibraryIsLoadedOnceAndMakesAViewerPerCall) {
    // A program folder of the test's own, so that the library can go away after the first load.
    QDir().mkpath(home.path() + QStringLiteral("/program/viewers"));
    // The copy is named after the record's LIB, "pdfview", to which the loader adds the folder and
    // ".so". The folder must exist by now, as QFile::copy does not make it.
    ASSERT_TRUE(
        QFile::copy(PluginPath("testviewer"), home.path() + QStringLiteral("/program/viewers/pdfview.so")));
    Viewers({Row("v1", ".pdf", "pdfview")});
    // Set before the first CreateViewer, since that call is what loads the library; reading the
    // record alone leaves Loaded false.
    viewers->SetProgramDir(home.path() + QStringLiteral("/program/"));
    TFileViewRecord* record = viewers->Get(0);
    EXPECT_FALSE(record->Loaded());
    // No widget at all, only a distinct address to recognise again in the viewer's Parent. Nothing
    // may call through it.
    auto* parent = reinterpret_cast<QWidget*>(&record);
    IFileViewer* first = record->CreateViewer(parent);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(record->Loaded());
    EXPECT_TRUE(record->IsValid());
    EXPECT_EQ(TypeOf(first), QStringLiteral(".pdf")) << "TYP as it stands";
    EXPECT_EQ(reinterpret_cast<TTestViewerObject*>(first)->Parent, parent);
    EXPECT_EQ(SerialOf(first), 1);

    // A library already mapped stays usable after its file is removed, while a fresh load would
    // find nothing at this path. A second viewer can therefore only come from the first load.
    ASSERT_TRUE(QFile::remove(home.path() + QStringLiteral("/program/viewers/pdfview.so")));
    IFileViewer* second = record->CreateViewer(nullptr);
    ASSERT_NE(second, nullptr) << "the loaded library serves again; nothing is loaded a second time";
    EXPECT_EQ(SerialOf(second), 2);
}

TEST_F(ViewersFixture, AMissingLibraryNamesBothFormsAndLibStaysInsideTheViewersFolder) {
    Viewers({Row("v1", "pdf", "absent"), Row("v2", "txt", "../testviewer"), Row("v3", "tif", "/tmp/x")});
    // One arg call fills both places of %1, giving ".../viewers/absent.dll" and
    // ".../viewers/absent.x64.dll". The text is compared whole, so its punctuation counts.
    const QString base = Environment().fAppDir + QStringLiteral("viewers/absent");
    EXPECT_EQ(Raised([&] { viewers->Get(0)->CreateViewer(nullptr); }),
              QStringLiteral("Viewer library %1.dll or %1.x64.dll) does not exists!").arg(base));
    // One LIB climbs out with "..", the other is rooted. Both raise the path error and not the
    // text for a missing library, so a caller can tell the two refusals apart.
    for (int32_t i : {1, 2}) {
        TFileViewRecord* record = viewers->Get(i);
        EXPECT_THROW(record->LoadViewer(), EPathOutsideRoot) << record->GetLibrary_().toStdString();
        EXPECT_FALSE(record->Loaded());
    }
}

TEST_F(ViewersFixture, ALibraryWithoutCreateViewerIsReleasedWithTheLoadersText) {
    Viewers({Row("v1", "pdf", "noviewer")});
    TFileViewRecord* record = viewers->Get(0);
    // This library can be loaded but lacks the entry point. Only the symbol and the file name are
    // looked for, because the rest of the wording belongs to the system's loader.
    const QString text = Raised([&] { record->CreateViewer(nullptr); });
    EXPECT_TRUE(text.contains(QStringLiteral("CreateViewer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("noviewer.so"))) << text.toStdString();
    EXPECT_FALSE(record->Loaded());
    EXPECT_FALSE(record->IsValid());
    // RTLD_NOLOAD loads nothing and gives a handle only when the library is still resident, so a
    // null result shows that the failed call gave up its own handle.
    EXPECT_EQ(::dlopen(QFile::encodeName(PluginPath("noviewer")).constData(), RTLD_NOW | RTLD_NOLOAD),
              nullptr)
        << "the library was released";
}

// ---------------------------------------------------------------------------------------------
// Attached libraries

struct AttachedFixture : ViewersFixture {
    QString keys, files;
    // Both are well-formed public keys. Which of them counts as a publisher's is decided by the
    // list each test hands to Record.
    QByteArray ours, theirs;

    void SetUp() override {
        ViewersFixture::SetUp();
        keys = home.path() + QStringLiteral("/keys");
        files = home.path() + QStringLiteral("/files");
        // The folders come before the keys, as openssl does not create the folder it writes into.
        QDir().mkpath(keys);
        QDir().mkpath(files);
        ours = NewKeyPair(keys, QStringLiteral("ours"));
        theirs = NewKeyPair(keys, QStringLiteral("theirs"));
    }
    // A copy of the test viewer among the record's files.
    QString Attach(const QString& AName) {
        QString path = files + u'/' + AName;
        // QFile::copy does not overwrite, so a name can be attached only once within a test.
        EXPECT_TRUE(QFile::copy(PluginPath("testviewer"), path));
        return path;
    }
    TFileViewRecord* Record(const QStringList& AFiles, const QList<QByteArray>& AKeys) {
        // LIB names a library that does exist in the program folder. A refused attachment thus
        // cannot be mistaken for a missing fallback.
        Viewers({Row("v1", "pdf", "testviewer")});
        // After Viewers, which has just set the keys to none; the other way round these would be
        // lost.
        viewers->SetPublisherKeys(AKeys);
        // The list is captured by copy because the function is asked later, when CreateViewer runs
        // and this call's arguments are gone.
        viewers->SetAttachedFiles([AFiles](TFileViewRecord*) { return AFiles; });
        return viewers->Get(0);
    }
};

TEST_F(AttachedFixture, AnAttachedLibraryLoadsOnlyWithTheSignatureOfAPublisherKey) {
    struct TCase {
        const char* Name;
        const char* SignedBy; // none: no signature file
        bool Tampered;        // a byte changed after signing
        bool Loads;
    };
    const TCase cases[] = {{"unsigned", nullptr, false, false},
                           {"our key", "ours", false, true},
                           {"another key", "theirs", false, false},
                           {"changed after signing", "ours", true, false}};
    for (const TCase& c : cases) {
        // The label gives each case a file of its own: "our key" becomes our_key.so.
        const QString path = Attach(QString::fromLatin1(c.Name).replace(u' ', u'_') + QStringLiteral(".so"));
        if (c.SignedBy) Sign(keys, QLatin1String(c.SignedBy), path);
        // One byte is added at the end after signing. The system's loader ignores trailing bytes,
        // so the signature check alone can refuse the file. Leaving the block closes the file,
        // which writes the byte out before the load.
        if (c.Tampered) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("x");
        }
        TFileViewRecord* record = Record({path}, {ours});
        if (c.Loads) {
            IFileViewer* viewer = record->CreateViewer(nullptr);
            ASSERT_NE(viewer, nullptr) << c.Name;
            EXPECT_EQ(TypeOf(viewer), QStringLiteral("pdf"));
        } else {
            EXPECT_EQ(Raised([&] { record->CreateViewer(nullptr); }),
                      QStringLiteral("Failed to load viewer library %1!").arg(path))
                << c.Name << ": refused, and the program folder's library not tried instead";
            EXPECT_FALSE(record->Loaded());
        }
    }
}

TEST_F(AttachedFixture, WithoutPublisherKeysNoAttachedLibraryLoadsAndOthersFilesAreSkipped) {
    const QString library = Attach(QStringLiteral("viewer.so"));
    // Signed properly, so that the empty key list is the only reason left for the refusal.
    Sign(keys, QStringLiteral("ours"), library);
    EXPECT_EQ(Raised([&] { Record({library}, {})->CreateViewer(nullptr); }),
              QStringLiteral("Failed to load viewer library %1!").arg(library));

    // Files that are no ".so" are passed over; none left: the program folder's library.
    TFileViewRecord* record =
        Record({library + QStringLiteral(".sig"), files + QStringLiteral("/readme.txt")}, {ours});
    // Neither name ends in ".so": one is the signature viewer.so.sig, the other a readme.txt that
    // was not even created. With both passed over, LIB "testviewer" serves.
    ASSERT_NE(record->CreateViewer(nullptr), nullptr);
    EXPECT_TRUE(record->Loaded());
}

TEST_F(AttachedFixture, OfSeveralSignedLibrariesTheLastIsKept) {
    const QString viewer = Attach(QStringLiteral("viewer.so"));
    const QString other = files + QStringLiteral("/other.so");
    // A signed library without the entry point makes the choice visible: listed first it does no
    // harm, listed last its missing CreateViewer is what the call reports.
    ASSERT_TRUE(QFile::copy(PluginPath("noviewer"), other));
    Sign(keys, QStringLiteral("ours"), viewer);
    Sign(keys, QStringLiteral("ours"), other);
    // The signature matches the second key of the list, so a mismatch with the first must not end
    // the check.
    EXPECT_NE(Record({other, viewer}, {theirs, ours})->CreateViewer(nullptr), nullptr);
    const QString text = Raised([&] { Record({viewer, other}, {ours})->CreateViewer(nullptr); });
    EXPECT_TRUE(text.contains(QStringLiteral("CreateViewer"))) << text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Publisher keys

TEST_F(AttachedFixture, PublisherKeysComeFromTheSystemSettingsNeverTheUsersOwn) {
    const auto writeKeys = [](const QString& AFolder, const QList<QByteArray>& AKeys) {
        QDir().mkpath(AFolder + QStringLiteral("/Quorvane"));
        // The settings object writes its file when it is destroyed at the end of the call, so the
        // keys are on disk before they are read. Each key is stored as Base64 text, since the raw
        // DER bytes are binary.
        QSettings settings(AFolder + QStringLiteral("/Quorvane/Installation.ini"), QSettings::IniFormat);
        QStringList texts;
        for (const QByteArray& key : AKeys)
            texts << QString::fromLatin1(key.toBase64());
        settings.setValue(QStringLiteral("Viewers/PublisherKeys"), texts);
    };
    const QString user = home.path() + QStringLiteral("/user-config");
    const QString system = home.path() + QStringLiteral("/system-config");
    // The user's file holds only the foreign key. Had it been read as well, the expected list of
    // exactly two keys, ours first, would not come out.
    writeKeys(user, {theirs});
    writeKeys(system, {ours, theirs});
    EXPECT_EQ(TFileViewers::ReadPublisherKeys(system + QStringLiteral("/Quorvane/Installation.ini")),
              (QList<QByteArray>{ours, theirs}));

    // The environment belongs to the whole process, so both values are kept, the results are
    // collected in variables, and the old values are put back before anything is compared.
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME"), savedDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user));
    // The folders are separated by colons and the first does not exist, so the search has to go on
    // to the second.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.path() + QStringLiteral("/nothing:") + system));
    const QList<QByteArray> found = TFileViewers::SystemPublisherKeys();
    // Now no system folder holds the file while the user's still does, which separates "no key"
    // from "the user's key".
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.path() + QStringLiteral("/nothing")));
    const QList<QByteArray> none = TFileViewers::SystemPublisherKeys();
    qputenv("XDG_CONFIG_HOME", savedHome);
    qputenv("XDG_CONFIG_DIRS", savedDirs);
    EXPECT_EQ(found, (QList<QByteArray>{ours, theirs}));
    EXPECT_TRUE(none.isEmpty()) << "the user's own settings give no key";
    EXPECT_TRUE(TFileViewers::ReadPublisherKeys(home.path() + QStringLiteral("/absent.ini")).isEmpty());
}

TEST_F(AttachedFixture, ASignatureVerifiesOnlyForItsBytesAndKey) {
    const QString path = files + QStringLiteral("/data.bin");
    {
        // The inner block closes the file, so that openssl reads all of its bytes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("viewer bytes");
    }
    Sign(keys, QStringLiteral("ours"), path);
    const QByteArray signature = ReadFile(path + QStringLiteral(".sig"));
    // The check works on bytes and not on a path. It succeeds with the matching key in second
    // place; the calls below change one thing at a time: the last byte, the key, the signature,
    // and the form of the key, which is answered with false and not with an exception.
    EXPECT_TRUE(TFileViewers::VerifySignature("viewer bytes", signature, {theirs, ours}));
    EXPECT_FALSE(TFileViewers::VerifySignature("viewer bytez", signature, {ours}));
    EXPECT_FALSE(TFileViewers::VerifySignature("viewer bytes", signature, {theirs}));
    EXPECT_FALSE(TFileViewers::VerifySignature("viewer bytes", QByteArray(), {ours}));
    EXPECT_FALSE(TFileViewers::VerifySignature("viewer bytes", signature, {QByteArray("not a key")}));
}

} // namespace
