// What a start finds of a server that ended without its stop: the uploads it never finished and the
// archive files whose rows never committed go, each one logged; every committed document file stays
// and reads back, and nothing goes from a folder that another running server uses, that is newer
// than the start, or that a symbolic link only points at.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.FileTransfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>

using namespace e2e;

namespace {

const QString SMemo = QStringLiteral("MEMO");

// The file's content and name changed AShift seconds from now (in the past when negative).
void ShiftTimes(const QString& APath, int ASeconds) {
    timeval now{};
    gettimeofday(&now, nullptr);
    now.tv_sec += ASeconds;
    const timeval times[2] = {now, now};
    ASSERT_EQ(lutimes(QFile::encodeName(APath).constData(), times), 0) << APath.toStdString();
}

class LeftoversE2ETest : public TServerTest {
protected:
    // The server's temporary folder lies in its home, not in the one that other tests' servers share.
    void Prepare(TServerProcess& AServer) override {
        const QString temp = AServer.Home.path() + QStringLiteral("/tmp");
        QDir().mkpath(temp);
        AServer.ExtraEnvironment = {{QStringLiteral("TMPDIR"), temp}};
    }
    QString Temp() const { return Server->Home.path() + QStringLiteral("/tmp/quorvane.server/"); }
    QStringList Uploads() const {
        return QDir(Temp()).entryList({QStringLiteral("*.~tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // Every archive file of the home by path, the incoming folder's aside.
    QStringList ArchiveFiles() const {
        QStringList files;
        QDirIterator it(Server->Home.path() + QStringLiteral("/archive"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().size() == 16 && !path.contains(QLatin1String("/.incoming/"))) files << path;
        }
        return files;
    }

    std::unique_ptr<TDispatchClient> Root() const {
        return LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    }

    // A document class below SYS$DATA on the system storage.
    void AddMemoClass() {
        const auto http = Http(RootCredentials());
        const THttpAnswer made =
            http->Post("/dataclass/add",
                       Form({{"ID", QStringLiteral("DC000000000000000000000000000002")},
                             {"fields", Attributes({{"NAME", SMemo},
                                                    {"BASE", QStringLiteral("SYS$DATA")},
                                                    {"LABEL", QStringLiteral("Memos")},
                                                    {"JSNAME", QStringLiteral("memo")},
                                                    {"DESCRIPTION", QString()},
                                                    {"FLAGS", 512}})},
                             {"definition",
                              ClassDefinition(SMemo, Field(0, QStringLiteral("TITLE"), "VarString", 100))}}));
        ASSERT_EQ(made.Status, 200) << made.Body.toStdString();
        const THttpAnswer attached =
            http->Post("/classstorage/attach", Form({{"CLS", SMemo},
                                                     {"STORAGE", QStringLiteral("SYSTEM")},
                                                     {"CREATESCH", QStringLiteral("true")},
                                                     {"ACTV", QStringLiteral("true")}}));
        ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    }
    // The transfer of one file with its content inline; an "update" with no content when AAction says so.
    static QString OneFile(const QString& AFileID, const QString& AName, const QByteArray& AContent,
                           const QString& AAction = {}) {
        const TRef<TFileTransfer> files = MakeRef<TFileTransfer>();
        TFileTransferItem* item = files->AddFile(AFileID, AName, QString(), QString(), 0, 0, QString(), 0, 1,
                                                 AAction, QString(), {}, QString(), QString());
        if (!AContent.isEmpty()) item->data = QString::fromLatin1(AContent.toBase64());
        return files->ToString();
    }
    // A memo with one file, named after it unless AFileName is given, its content given inline.
    static TRef<TParameters> AddMemo(TDispatchClient& AClient, const QString& AID, const QByteArray& AContent,
                                     const QString& AFileName = {}) {
        return AClient.Call(
            QStringLiteral("/document/add"),
            {{"CLS", SMemo},
             {"ID", AID},
             {"fields", Attributes({{"TITLE", AID}})},
             {"files", OneFile(NewGuid().toUpper(),
                               AFileName.isEmpty() ? AID + QStringLiteral(".txt") : AFileName, AContent)}});
    }
    // The archive id of each memo file by its name, as the committed rows hold them.
    static QHash<QString, QString> FileRows(TDispatchClient& AClient) {
        const TRef<TParameters> results =
            AClient.Call(QStringLiteral("/record/query/runsql"),
                         {{"sql", QStringLiteral("select NAME, ARCHID from SYS$DATA$F")}});
        EXPECT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
        QHash<QString, QString> rows;
        TData* table = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            rows.insert(V2Str(table->GetValue(r, 0)).trimmed(), V2Str(table->GetValue(r, 1)).trimmed());
        return rows;
    }
    QByteArray ReadBack(const QString& AArchiveID) const {
        const THttpAnswer file =
            Http(RootCredentials())->Post("/document/file", Form({{"CLS", SMemo}, {"ARCHID", AArchiveID}}));
        EXPECT_EQ(file.Status, 200) << AArchiveID.toStdString() << ": " << file.Body.toStdString();
        return file.Body;
    }
    void Restart(int ASignal = SIGTERM) {
        Server->Stop(ASignal);
        Server->Start();
    }
};

} // namespace

TEST_F(LeftoversE2ETest, AStartRemovesOnlyTheOrphansOlderThanItOfFoldersNoOtherServerUses) {
    ASSERT_NO_FATAL_FAILURE(AddMemoClass());
    QString kept;
    {
        const auto root = Root();
        const TRef<TParameters> added = AddMemo(*root, QStringLiteral("D1"), "dear reader");
        ASSERT_TRUE(Succeeded(*added)) << ErrorOf(*added).toStdString();
        kept = FileRows(*root).value(QStringLiteral("D1.txt"));
    }
    ASSERT_EQ(kept.size(), 16);
    ASSERT_EQ(Server->Stop(), 0);
    const QStringList committed = ArchiveFiles();
    const auto keptPath = std::find_if(committed.begin(), committed.end(),
                                       [&](const QString& path) { return path.endsWith(u'/' + kept); });
    ASSERT_NE(keptPath, committed.end());
    const QString numbered = QFileInfo(*keptPath).absolutePath() + u'/';
    const QString typeFolder = QFileInfo(numbered.chopped(1)).absolutePath() + u'/';

    // What a killed server leaves: an archive file of the type's numbered folder that no row
    // names, an upload; beside them what must stay: an upload newer than the start, and links (to
    // files outside) under the names of an archive file and of an upload.
    const QString outside = Server->Home.path() + QStringLiteral("/outside.txt");
    WriteFile(outside, "not the archive's");
    ShiftTimes(outside, -3600);
    const QString orphan = numbered + kept.left(8) + QStringLiteral("0000FFF0");
    const QString archiveLink = numbered + kept.left(8) + QStringLiteral("0000FFF1");
    const QString upload = Temp() + QStringLiteral("0f4c5d0e8a9b4f7e9d1c2b3a4f5e6d7c.~tmp");
    const QString newer = Temp() + QStringLiteral("newer.~tmp");
    const QString uploadLink = Temp() + QStringLiteral("link.~tmp");
    for (const QString& path : {orphan, upload, newer})
        WriteFile(path, "left behind");
    for (const QString& link : {archiveLink, uploadLink})
        ASSERT_TRUE(QFile::link(outside, link));
    for (const QString& path : {orphan, upload, archiveLink, uploadLink})
        ShiftTimes(path, -3600);
    ShiftTimes(newer, 3600);

    // Another server that uses the archive folder keeps its files as they are; the temporary
    // folder, which nobody else uses, is cleared meanwhile.
    {
        const int other =
            ::open(QFile::encodeName(typeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(flock(other, LOCK_SH), 0);
        Server->Start();
        ::close(other);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_TRUE(QFileInfo::exists(orphan));
    EXPECT_FALSE(QFileInfo::exists(upload));
    EXPECT_TRUE(AllLogs(*Server).contains(
        QStringLiteral("The archive folder %1 is in use by another server").arg(typeFolder).toUtf8()));

    Restart();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(QFileInfo::exists(orphan));
    for (const QString& path : committed)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(ReadBack(kept), "dear reader");
    EXPECT_TRUE(QFileInfo::exists(newer));
    for (const QString& link : {archiveLink, uploadLink})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    EXPECT_EQ(ReadFile(outside), "not the archive's");
    const QByteArray logs = AllLogs(*Server);
    EXPECT_TRUE(logs.contains(
        QStringLiteral("Removed the archive file %1, which no committed row names").arg(orphan).toUtf8()))
        << Server->OutputTail();
    EXPECT_TRUE(logs.contains(QStringLiteral("Removed the leftover upload %1").arg(upload).toUtf8()));
}

TEST_F(LeftoversE2ETest, EveryAnsweredUploadOutlivesAKillAndTheNextStartLeavesNoOrphan) {
    ASSERT_NO_FATAL_FAILURE(AddMemoClass());
    const QStringList before = ArchiveFiles();

    // A burst of uploads from several clients, killed in its middle.
    const auto content = [](const QString& AID) { return AID.toUtf8().repeated(4096); };
    const QStringList answered =
        AnsweredBeforeAKill(*Server, 8, 48, std::chrono::seconds(3), QStringLiteral("U"),
                            [&](TDispatchClient& AClient, const QString& AID, int) {
                                return Succeeded(*AddMemo(AClient, AID, content(AID)));
                            });
    ASSERT_FALSE(answered.isEmpty());
    const QStringList uploads = Uploads();
    const QStringList files = ArchiveFiles();

    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = Root();
    const QHash<QString, QString> rows = FileRows(*root);
    QSet<QString> named;
    for (const QString& id : rows)
        named.insert(id);
    for (const QString& path : before)
        named.insert(QFileInfo(path).fileName());
    const QByteArray logs = AllLogs(*Server);
    int orphans = 0;
    for (const QString& path : files)
        if (!named.contains(QFileInfo(path).fileName())) {
            ++orphans;
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_TRUE(logs.contains(path.toUtf8())) << path.toStdString();
        }
    for (const QString& path : ArchiveFiles())
        EXPECT_TRUE(named.contains(QFileInfo(path).fileName())) << path.toStdString();
    for (const QString& name : uploads) {
        EXPECT_FALSE(QFileInfo::exists(Temp() + name)) << name.toStdString();
        EXPECT_TRUE(logs.contains((Temp() + name).toUtf8())) << name.toStdString();
    }
    RecordProperty("answered", int(answered.size()));
    RecordProperty("leftUploads", int(uploads.size()));
    RecordProperty("orphans", orphans);
    for (const QString& id : answered) {
        const QString archiveID = rows.value(id + QStringLiteral(".txt"));
        ASSERT_FALSE(archiveID.isEmpty()) << id.toStdString();
        EXPECT_EQ(ReadBack(archiveID), content(id)) << id.toStdString();
    }
}

// A file name is kept in a column of 255 characters; a longer one is refused with the limit named,
// over both protocols, before a record, a row or an archive file is written, and a rename to one
// leaves the name as it was. Characters outside the BMP count once, as the column counts them.
TEST_F(LeftoversE2ETest, AFileNameLongerThanItsColumnIsRefusedBeforeAnythingIsStored) {
    ASSERT_NO_FATAL_FAILURE(AddMemoClass());
    const auto root = Root();
    const auto http = Http(RootCredentials());
    const QString page = QString::fromUcs4(U"\U0001F4C4");
    const QStringList archived = ArchiveFiles();
    const struct {
        const char* name;
        QString fileName;
        bool overHttp;
        int refusedLength;
    } cases[] = {
        {"255 letters", QString(251, u'a') + QStringLiteral(".txt"), false, 0},
        {"255 characters outside the BMP, over HTTP", page.repeated(255), true, 0},
        {"256 letters", QString(252, u'b') + QStringLiteral(".txt"), false, 256},
        {"256 letters, over HTTP", QString(256, u'c'), true, 256},
        {"256 characters outside the BMP", page.repeated(256), false, 256},
        {"a thousand letters, over HTTP", QString(1000, u'd'), true, 1000},
    };
    QHash<QString, QString> kept;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("N%1").arg(++n);
        QString error;
        if (c.overHttp) {
            const THttpAnswer answer = http->Post(
                "/document/add", Form({{"CLS", SMemo},
                                       {"ID", id},
                                       {"fields", Attributes({{"TITLE", id}})},
                                       {"files", OneFile(NewGuid().toUpper(), c.fileName, "memo text")}}));
            EXPECT_EQ(answer.Status, c.refusedLength ? 500 : 200) << answer.Body.toStdString();
            if (answer.Status != 200) error = QString::fromUtf8(answer.Body);
        } else {
            const TRef<TParameters> added = AddMemo(*root, id, "memo text", c.fileName);
            if (!Succeeded(*added)) error = ErrorOf(*added);
        }
        const QHash<QString, QString> rows = FileRows(*root);
        if (c.refusedLength) {
            EXPECT_TRUE(error.contains(QStringLiteral("is too long: %1 characters, at most 255").arg(c.refusedLength)))
                << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("truncation"), Qt::CaseInsensitive)) << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("INSERT"), Qt::CaseInsensitive)) << error.toStdString();
            EXPECT_FALSE(rows.contains(c.fileName));
            ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", SMemo}})));
            EXPECT_FALSE(Column(*root, "TITLE").contains(id));
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ASSERT_TRUE(rows.contains(c.fileName)) << rows.keys().join(u',').left(300).toStdString();
            EXPECT_EQ(ReadBack(rows.value(c.fileName)), "memo text");
            kept.insert(c.fileName, rows.value(c.fileName));
        }
    }
    // Only the accepted files reached the archive.
    EXPECT_EQ(ArchiveFiles().size(), archived.size() + kept.size());
    EXPECT_TRUE(Uploads().isEmpty()) << Uploads().join(u' ').toStdString();

    // A file renamed to a name of 255 characters, then to one a character longer.
    const QString fileID = QStringLiteral("F0000000000000000000000000000256");
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/document/add"),
                                      {{"CLS", SMemo},
                                       {"ID", QStringLiteral("R1")},
                                       {"fields", Attributes({{"TITLE", QStringLiteral("R1")}})},
                                       {"files", OneFile(fileID, QStringLiteral("short.txt"), "to rename")}})));
    const auto rename = [&](const QString& AName) {
        return root->Call(QStringLiteral("/document/edit"),
                          {{"CLS", SMemo},
                           {"ID", QStringLiteral("R1")},
                           {"fields", Attributes({{"TITLE", AName.left(20)}})},
                           {"files", OneFile(fileID, AName, {}, QStringLiteral("update"))}});
    };
    const QString longest(255, u'e');
    const TRef<TParameters> renamed = rename(longest);
    ASSERT_TRUE(Succeeded(*renamed)) << ErrorOf(*renamed).toStdString();
    const QString archiveID = FileRows(*root).value(longest);
    ASSERT_FALSE(archiveID.isEmpty());
    const TRef<TParameters> refused = rename(QString(256, u'f'));
    EXPECT_FALSE(Succeeded(*refused));
    EXPECT_TRUE(ErrorOf(*refused).contains(QStringLiteral("is too long: 256 characters, at most 255")))
        << ErrorOf(*refused).toStdString();
    EXPECT_EQ(FileRows(*root).value(longest), archiveID);
    EXPECT_EQ(ReadBack(archiveID), "to rename");
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", SMemo}})));
    EXPECT_FALSE(Column(*root, "TITLE").contains(QString(20, u'f')));
}
