// A document file's content over the recording session: when a local copy is reused and when it
// is fetched again, how a stored form is decrypted and unpacked (and which archive entries are
// refused), the hash check, replacing a file's content, and reverting files to a version.
#include "Client/tests/ClientFilesTestSupport.h"

#include "Client/model/Client.DataRecordVersions.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.ZipProtected.h"

#include <QCryptographicHash>

#include <utility>

using namespace ClientFilesTests;

namespace {

using TEntries = QList<std::pair<QString, QByteArray>>;

// Zip and Encrypted build the forms in which the server holds content. For a file flagged both
// ways the archive is made first and then encrypted, so a retrieve has to decrypt before it
// unpacks.
struct RetrieveFixture : FilesFixture {
    // Kept apart from the cache folder, so that archives made here are not found among the local
    // copies under test.
    QTemporaryDir zips;

    // A ZIP archive of the entries, as bytes.
    QByteArray Zip(const TEntries& AEntries) {
        // A new name per call, so several archives in one test do not collide.
        const QString path = zips.filePath(NewGuid() + QStringLiteral(".zip"));
        TZipFile zip;
        zip.Open(path, TZipMode::zmWrite);
        for (const auto& [name, bytes] : AEntries)
            zip.Add(bytes, name);
        // A ZIP's directory stands at its end and is written on closing, so the bytes are read
        // only afterwards.
        zip.Close();
        return Read(path);
    }
    QByteArray Encrypted(const QByteArray& ABytes) const {
        const TBytes plain(ABytes.begin(), ABytes.end());
        // The model has to decrypt with this same key, 32 bytes of 'k'; the module test uses it
        // again to open the encoded text.
        const TBytes sealed = EncryptGCM(plain, QByteArray(32, 'k'));
        // Copies the bytes, as the sealed buffer is gone when the function returns.
        return {reinterpret_cast<const char*>(sealed.data()), qsizetype(sealed.size())};
    }
    // Upper-case hexadecimal of 64 characters, the form in which a row carries a file's hash.
    static QString Hash(const QByteArray& ABytes) {
        return QString::fromLatin1(QCryptographicHash::hash(ABytes, QCryptographicHash::Sha256).toHex().toUpper());
    }
    // A version record of the document with the given VER, its files as the server lists them.
    TRef<TDataRecordVersion> Version(TDataRecord* ADocument, const QString& AVersionID, const QList<TVariantArray>& AFiles) {
        TRef<TDataRecordVersion> version(new TDataRecordVersion(session.get(), letter.get(), letter.get(), nullptr, ADocument));
        // The version's ID decides whether it counts as the document's current one: the revert
        // test passes the document's own VersionID for that and "v0" for an older version.
        version->SetValueQuietly(version->IndexOfField(QStringLiteral("VER")), AVersionID);
        // Queued before Open, which takes the answer.
        server->FilesAnswers.push_back(Files(AFiles));
        version->Files()->Open();
        return version;
    }
    // The text of the client error the call raises; empty when it raises none.
    template <class F> static QString Refusal(F ACall) {
        // Only the client's own error is turned into text. An exception of another kind leaves the
        // function and fails the test.
        try {
            ACall();
        } catch (const EClientError& e) {
            return e.Description();
        }
        return {};
    }
};

// A failed retrieve sets this flag and a later successful one clears it; the hash test goes
// through both.
bool NonRetrievable(TDocumentFile* AFile) {
    return AFile->GetFlags().testFlag(TDocumentFileFlagBit::ffNonRetrievable);
}

// ---------------------------------------------------------------------------------------------
// Retrieve

TEST_F(RetrieveFixture, ACopyAtLWTIsReusedAnOlderOneIsFetchedAgainAndIsReadOnlyWhenNotCheckedOut) {
    // The server's bytes differ from the local ones, so the content alone tells which copy is in
    // place.
    server->Archive.insert(QStringLiteral("A1"), "stored bytes");
    TDataRecord* record = Stored(false, {Row("f1", "memo.txt")});
    TDocumentFile* file = record->Files()->Get(0);
    CurrentCopy(file, "local bytes");
    file->Retrieve();
    EXPECT_EQ(server->Fetches(), 0) << "a copy at LWT is current";
    EXPECT_EQ(Read(file->Path()), "local bytes");

    // The copy's time is now before LWT, which makes it outdated although its content was not
    // touched.
    SetFileLastWriteTime(file->Path(), stamp - 1.0);
    file->Retrieve();
    EXPECT_EQ(server->Fetches(), 1);
    // value(0) gives an empty string when there was no call, so a missing fetch fails the
    // comparison instead of reading past the list. The content is asked for by class and archive
    // ID, not by the file's name.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("FileRetrieve")).value(0), QStringLiteral("FileRetrieve LETTER A1"));
    EXPECT_EQ(Read(file->Path()), "stored bytes");
    EXPECT_EQ(Mtime(file->Path()), DateTimeToUnixMilliseconds(stamp)) << "stamped with LWT";
    EXPECT_TRUE(file->PathIsReadOnly()) << "the document is not checked out by the user";
    EXPECT_FALSE(file->IsChangedLocally());

    // The fetch stamped the copy with LWT, so this third call finds it current and the count stays
    // at 1.
    file->Retrieve();
    EXPECT_EQ(server->Fetches(), 1) << "now current";
}

TEST_F(RetrieveFixture, CheckedOutARetrieveMakesTheCopyWritableWithoutAFetch) {
    TDataRecord* record = Stored(true, {Row("f1", "memo.txt")});
    TDocumentFile* file = record->Files()->Get(0);
    CurrentCopy(file);
    // The copy is current but read-only, so the retrieve has nothing to do except change the
    // permission. That leaves the modification time alone, and the file is not taken for a changed
    // one.
    SetFileOwnerWritable(file->Path(), false);
    file->Retrieve();
    EXPECT_FALSE(file->PathIsReadOnly());
    EXPECT_EQ(server->Fetches(), 0);
    EXPECT_FALSE(file->IsChanged()) << "still at LWT";
}

TEST_F(RetrieveFixture, AStoredZipOfOneEntryIsAFileAndOfSeveralOrWithoutANameAFolderWhileEscapingEntriesFail) {
    // An absolute path beyond the cache, used as the name of the rooted entry and looked for again
    // after the refusal.
    const QString outside = work.filePath(QStringLiteral("escaped.txt"));
    struct TCase {
        const char* Label;
        const char* Name;
        TEntries Entries;
        // Relative to the entry's local path ("" for the path itself); nothing when the fetch fails.
        QList<std::pair<QString, QByteArray>> Expected;
    };
    // With a single entry the archive's inner name is dropped: inner-name.txt ends up as memo.txt
    // itself. Two entries make "pack" a folder that keeps their relative paths. An empty NAME
    // gives no file to write to, so even one entry is unpacked into a folder.
    const QList<TCase> cases{
        {"one entry", "memo.txt", {{QStringLiteral("inner-name.txt"), "one"}}, {{QString(), "one"}}},
        {"several entries",
         "pack",
         {{QStringLiteral("a.txt"), "A"}, {QStringLiteral("sub/b.txt"), "B"}},
         {{QStringLiteral("/a.txt"), "A"}, {QStringLiteral("/sub/b.txt"), "B"}}},
        {"an empty NAME: the document's files folder", "", {{QStringLiteral("x.txt"), "X"}}, {{QStringLiteral("/x.txt"), "X"}}},
        {"an entry leading out", "memo.txt", {{QStringLiteral("../../escaped.txt"), "evil"}}, {}},
        {"a rooted entry", "memo.txt", {{outside, "evil"}}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // The record of the previous case goes first, since each case stores a file with the same
        // ID, f1.
        set->Clear();
        ASSERT_TRUE(QDir(cache.path()).removeRecursively() && QDir().mkpath(cache.path())) << "no copy of an earlier case";
        server->Archive.insert(QStringLiteral("Z"), Zip(c.Entries));
        TDataRecord* record = Stored(false, {Row("f1", c.Name, 1 << ffCompressed, "Z")});
        // An entry without a name cannot be looked up by name, so it is taken by position.
        TDocumentFile* file = c.Name[0] ? record->Files()->GetByName(QLatin1String(c.Name)) : record->Files()->Get(0);
        ASSERT_NE(file, nullptr);
        // No expected content marks the cases that must fail. The path error reaches the caller,
        // the file is flagged, and neither place the entry could have led to, the absolute path or
        // the cache root, holds a file.
        if (c.Expected.isEmpty()) {
            EXPECT_THROW(file->Retrieve(), EPathOutsideRoot);
            EXPECT_TRUE(NonRetrievable(file));
            EXPECT_FALSE(QFileInfo::exists(outside));
            EXPECT_FALSE(QFileInfo::exists(cache.filePath(QStringLiteral("escaped.txt"))));
            continue;
        }
        file->Retrieve();
        EXPECT_FALSE(NonRetrievable(file));
        for (const auto& [relative, bytes] : c.Expected)
            EXPECT_EQ(Read(file->Path() + relative), bytes) << relative.toStdString();
        // A relative path starting with a slash lies below the entry, so the entry must be a
        // folder; the empty path stands for the entry itself, a plain file.
        EXPECT_EQ(QFileInfo(file->Path()).isDir(), c.Expected.first().first.startsWith(u'/'));
        // The archive is fetched to the entry's path with "~" added and has to be removed once it
        // is unpacked.
        EXPECT_FALSE(QFileInfo::exists(file->Path() + u'~')) << "the fetched archive is gone";
    }
}

TEST_F(RetrieveFixture, AnEncryptedPackedModuleLeftEncodedIsTheMarkerAndTheTextFormOfItsContent) {
    const QByteArray module = "export const answer = 42;\n";
    // Packed first and sealed second, matching the two flags of the row below.
    server->Archive.insert(QStringLiteral("M1"), Encrypted(Zip({{QStringLiteral("index.mjs"), module}})));
    TDataRecord* record = Stored(false, {Row("f1", "index.mjs", (1 << ffCompressed) | (1 << ffEncrypted), "M1")});
    TDocumentFile* file = record->Files()->Get(0);
    const QString marker = QStringLiteral("#encrypted.quor.vane.module#");
    // The content is decrypted and unpacked as usual, but the local file receives the marker
    // followed by an encrypted text form instead of the plain module.
    file->Retrieve(true, marker);
    const QString text = QString::fromUtf8(Read(file->Path()));
    ASSERT_TRUE(text.startsWith(marker)) << text.toStdString();
    // The marker is cut off and the rest decrypted, so the test depends on the content and not on
    // how the encoded text happens to look.
    EXPECT_EQ(DecryptGCM(text.mid(marker.size()), QByteArray(32, 'k')), QString::fromUtf8(module));
    EXPECT_EQ(Mtime(file->Path()), DateTimeToUnixMilliseconds(stamp));

    // Without the flag the plain content.
    SetFileLastWriteTime(file->Path(), stamp - 1.0);
    file->Retrieve();
    EXPECT_EQ(Read(file->Path()), module);
}

TEST_F(RetrieveFixture, AHashMismatchWarnsWithThePathLeavesTheCopyUnstampedAndTheNextRetrieveFetchesAgain) {
    // The hash is checked only for a class with the integrity flag, so the class is made before
    // the document is stored in it.
    MakeClass(SDocument | SIntegrity);
    const QByteArray good = "the stored bytes";
    TVariantArray row = Row("f1", "memo.txt");
    // Index 8 is the row's hash. It belongs to the good bytes, while the server first hands out
    // others.
    row[8] = Hash(good);
    TDataRecord* record = Stored(true, {row});
    TDocumentFile* file = record->Files()->Get(0);
    server->Archive.insert(QStringLiteral("A1"), "tampered");
    try {
        file->Retrieve();
        // Reached only when Retrieve returns normally, which would let the mismatch pass unseen.
        ADD_FAILURE() << "no warning";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("Retrieved file hash does not match!\n") + file->Path());
        EXPECT_EQ(e.Severity(), esWarning);
        EXPECT_EQ(e.Method(), QStringLiteral("Retrieve"));
    }
    EXPECT_TRUE(NonRetrievable(file));
    // The copy is fetched beside its place and put there only once it passed the check.
    EXPECT_FALSE(QFileInfo::exists(file->Path())) << "a copy that failed its check is not put in place";
    EXPECT_FALSE(file->IsModified()) << "what a failed fetch left is no change to send";
    // The document is checked out, so a real change would be collected here. An empty batch shows
    // that the failed fetch cannot send wrong bytes back to the server.
    EXPECT_EQ(record->Files()->BeginFilesUpdate()->Count(), 0);

    server->Archive.insert(QStringLiteral("A1"), good);
    file->Retrieve();
    // One fetch failed and one succeeded. Had the first left something that passed for a current
    // copy, the count would still be 1 and the wrong content would stay.
    EXPECT_EQ(server->Fetches(), 2) << "the newer copy of a failed fetch is not taken for current";
    EXPECT_EQ(Read(file->Path()), good);
    EXPECT_FALSE(NonRetrievable(file));
    EXPECT_EQ(Mtime(file->Path()), DateTimeToUnixMilliseconds(stamp));
}

// ---------------------------------------------------------------------------------------------
// Replacing and adding

TEST_F(RetrieveFixture, ReplacingAndAddingAreRefusedForLinksVersionsAndDocumentsNotCheckedOut) {
    // Not checked out, which both replacing and adding refuse, each with its own text.
    TDataRecord* open = Stored(false, {Row("f1", "memo.txt")});
    const QString source = Source(QStringLiteral("new.txt"), "new");
    EXPECT_EQ(Refusal([&] { open->Files()->Get(0)->ReplaceFile(source); }),
              QStringLiteral("Checkout the document before replacing a file!"));
    EXPECT_EQ(Refusal([&] { open->Files()->Add(QStringLiteral("b.txt"), source); }),
              QStringLiteral("Checkout the document before adding or modifying its files!"));

    set->Clear();
    TDataRecord* mine = Stored(true, {Row("f1", "memo.txt")});
    TDocumentFile* link = mine->Files()->Get(0);
    // A value in LINKD makes the entry a link. The document is checked out here, so the refusal
    // comes from the link and not from the check-out state.
    link->InternalSetValueByIndex(link->IndexOfField(QStringLiteral("LINKD")), QStringLiteral("d9"), false);
    EXPECT_EQ(Refusal([&] { link->ReplaceFile(source); }), QStringLiteral("Cannot replace link to a file!"));

    // The version belongs to the document checked out above, yet its files stay read-only: holding
    // the document gives no right to change an older version.
    TRef<TDataRecordVersion> version = Version(mine, QStringLiteral("v0"), {Row("f1", "memo.txt")});
    TDocumentFiles* old = version->Files();
    EXPECT_EQ(Refusal([&] { old->Get(0)->ReplaceFile(source); }), QStringLiteral("Cannot replace file version!"));
    EXPECT_EQ(Refusal([&] { old->Add(QStringLiteral("b.txt"), source); }),
              QStringLiteral("Cannot add file. File version object is read-only!"));
    // The refused Add left no half-made entry behind.
    EXPECT_EQ(old->Count(), 1);
}

TEST_F(RetrieveFixture, AReplacedFileTakesTheNewExtensionAndIsStampedNowSoThatTheSaveSendsIt) {
    TDataRecord* record = Stored(true, {Row("f1", "memo.txt")});
    TDocumentFile* file = record->Files()->Get(0);
    // A local copy under the old name, so that the test can see it disappear when the extension
    // changes.
    CurrentCopy(file, "old");
    const QString oldPath = file->Path();
    // The base name stays and only the extension is taken over, in lower case: memo.txt replaced
    // by report.PDF becomes memo.pdf.
    file->ReplaceFile(Source(QStringLiteral("report.PDF"), "a report"));
    EXPECT_EQ(file->GetName(), QStringLiteral("memo.pdf"));
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_EQ(Read(file->Path()), "a report");
    EXPECT_EQ(file->GetSize(), 8);
    // A copy stamped with LWT would count as unchanged, and the save would leave the new content
    // out.
    EXPECT_GT(Mtime(file->Path()), DateTimeToUnixMilliseconds(stamp)) << "the current time, not LWT";
    EXPECT_TRUE(file->IsModified());
    TRef<IFileTransfer> batch = record->Files()->BeginFilesUpdate();
    ASSERT_EQ(batch->Count(), 1);
    EXPECT_EQ(batch->Get(0)->action, QStringLiteral("update"));
    EXPECT_FALSE(batch->Get(0)->FilePath.isEmpty()) << "the new content travels";

    // Its own local copy is neither deleted nor copied onto itself.
    Write(file->Path(), "edited in place");
    // Source and target are the same file here. Deleting the old copy before copying would destroy
    // the only content, so the bytes must survive and just the size be taken anew: 15 for "edited
    // in place".
    file->ReplaceFile(file->Path());
    EXPECT_EQ(Read(file->Path()), "edited in place");
    EXPECT_EQ(file->GetSize(), 15);
}

// ---------------------------------------------------------------------------------------------
// Versions

TEST_F(RetrieveFixture, RevertingIsRefusedOutsideVersionsOnFinalizedOrForeignDocumentsAndForTheCurrentVersion) {
    // Current picks the version's ID: the document's own for the last case, "v0" for the others.
    // The holder in the last case is the session's own user, so that only the version check is
    // left to refuse.
    struct TCase {
        const char* Label;
        int32_t Status;
        const char* Holder;
        bool Current;
        const char* Expected;
    };
    const TCase cases[] = {
        {"a finalized document", 8, "", false, "Cannot revert version on a finalized document."},
        {"checked out by another user", 1, "bob", false, "Cannot revert version on a document checked out by another user."},
        {"the current version", 1, "ann", true, "Cannot revert to the last version."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        set->Clear();
        TDataRecord* record = StoredAs(c.Status, QLatin1String(c.Holder), {Row("f1", "memo.txt")});
        TRef<TDataRecordVersion> version =
            Version(record, c.Current ? record->VersionID() : QStringLiteral("v0"), {Row("f1", "memo.txt")});
        // Storing the document and opening the version's files may have called the server. Cleared
        // here, the list shows that each refusal comes before any request.
        server->Calls.clear();
        EXPECT_EQ(Refusal([&] { version->Files()->Get(0)->RevertToThisVersion(); }), QLatin1String(c.Expected));
        EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
    }
    set->Clear();
    // This file comes from the document's own list and not from a version, so there is nothing to
    // revert to, even with the document checked out.
    TDataRecord* record = Stored(true, {Row("f1", "memo.txt")});
    EXPECT_EQ(Refusal([&] { record->Files()->Get(0)->RevertToThisVersion(); }),
              QStringLiteral("revertToVersion() can be called only on a Version object."));
}

TEST_F(RetrieveFixture, AFolderRevertRestoresItsParentsByFullNamesAndItsContentsAndIsSaved) {
    // Each entry has its part: extra.txt is missing from the version's docs folder and has to go,
    // while keep.txt lies outside it and has to stay.
    TDataRecord* record = Stored(true, {Row("k1", "keep.txt"), Row("d1", "docs", 1 << ffFolder),
                                        Row("x2", "docs/extra.txt")});
    // The version: docs with x.txt, and a/b/c.txt whose folders the server does not list.
    TRef<TDataRecordVersion> version =
        Version(record, QStringLiteral("v0"),
                {Row("d1", "docs", 1 << ffFolder), Row("x1", "docs/x.txt", 0, "AX"), Row("c1", "a/b/c.txt", 0, "AC")});
    TDocumentFiles* old = version->Files();
    // Both contents are needed on the server, because a revert fetches the version's bytes and
    // sends them again.
    server->Archive.insert(QStringLiteral("AX"), "x of the version");
    server->Archive.insert(QStringLiteral("AC"), "c of the version");
    server->Calls.clear();
    // The folder takes the version's state as a whole: x2, unknown to the version, is removed and
    // x1 is added with its ID and archive ID.
    old->GetByName(QStringLiteral("docs"))->RevertToThisVersion();
    TDocumentFiles* files = record->Files();
    TDocumentFile* docs = files->GetByID(QStringLiteral("d1"), false);
    ASSERT_NE(docs, nullptr);
    ASSERT_EQ(docs->Files()->Count(), 1) << "extra.txt went";
    EXPECT_EQ(docs->Files()->Get(0)->GetName(), QStringLiteral("docs/x.txt"));
    EXPECT_EQ(docs->Files()->Get(0)->ArchiveID(), QStringLiteral("AX"));
    EXPECT_TRUE(files->GetByName(QStringLiteral("keep.txt"), false)) << "outside the folder nothing changes";

    // The version's rows name only a/b/c.txt, so a and a/b are folders made from that path.
    // Reverting a/b creates its parent in the document too, and each level keeps the full path as
    // its name.
    old->GetByName(QStringLiteral("a/b"))->RevertToThisVersion();
    TDocumentFile* a = files->GetByName(QStringLiteral("a"), false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->GetIsFolder());
    TDocumentFile* ab = a->Files()->GetByName(QStringLiteral("a/b"), false);
    ASSERT_NE(ab, nullptr) << "named by its full path";
    EXPECT_TRUE(ab->GetIsFolder());
    TDocumentFile* c = ab->Files()->GetByID(QStringLiteral("c1"), false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(c->ArchiveID(), QStringLiteral("AC"));

    // Each revert saved the document, which stays checked out by the user.
    ASSERT_EQ(server->Transfers.size(), 2u);
    IFileTransfer* first = server->Transfers[0].get();
    ASSERT_NE(first->GetByFileID(QStringLiteral("x2")), nullptr);
    EXPECT_EQ(first->GetByFileID(QStringLiteral("x2"))->action, QStringLiteral("delete"));
    ASSERT_NE(first->GetByFileID(QStringLiteral("x1")), nullptr);
    EXPECT_EQ(first->GetByFileID(QStringLiteral("x1"))->archiveID, QStringLiteral("AX"));
    EXPECT_EQ(Read(first->GetByFileID(QStringLiteral("x1"))->FilePath), "x of the version")
        << "the server takes content only as bytes: the version's are sent again";
    EXPECT_EQ(Read(c->Path()), "c of the version");
    // The document was already held by the user, so the revert neither checks it out nor in and
    // leaves the hold as it was.
    EXPECT_TRUE(server->Calls.filter(QStringLiteral("DocumentCheck")).isEmpty());
    EXPECT_TRUE(record->IsCheckedOutByMe());
}

TEST_F(RetrieveFixture, AnEntryOfAFilesHistoryRevertsItsNameAndContentAndTheSaveSendsTheOldBytes) {
    TDataRecord* record = Stored(true, {Row("f1", "memo.txt", 0, "ANEW")});
    TDocumentFile* file = record->Files()->Get(0);
    // Renamed locally without a save, so the revert has a name to bring back as well as content.
    file->SetName(QStringLiteral("renamed.txt"));
    const TDateTime older = stamp - 10.0;
    // The history's answer is queued before Versions asks for it. Its values follow the column
    // list: MAJOR is 1, MINOR 0, and VERC the user who made the version.
    server->VersionAnswers.push_back(TRef<IData>(
        ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG", "ARCHID", "LWT", "SDAT", "FHASH", "VERC", "MAJOR", "MINOR"},
                               {TVariantArray{QStringLiteral("f1"), QStringLiteral("v0"), QStringLiteral("memo.txt"), int32_t(1),
                                              int32_t(0), QStringLiteral("AOLD"), TVariant::FromDate(older),
                                              TVariant::FromDate(older), QString(64, u'B'), QStringLiteral("bob"), int32_t(1),
                                              int32_t(0)}})
            .get()));
    server->Archive.insert(QStringLiteral("AOLD"), "the old memo");
    TDocumentFiles* history = file->Versions();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->Count(), 1);
    TDocumentFile* old = history->Get(0);
    EXPECT_EQ(old->VersionMajor(), 1);
    EXPECT_EQ(old->VersionCreatorID(), QStringLiteral("bob"));
    EXPECT_EQ(old->Versions(), nullptr) << "a history has no history";
    EXPECT_EQ(Refusal([&] { old->SetName(QStringLiteral("x.txt")); }), QStringLiteral("Cannot rename read-only file!"));

    // Leaves only the calls of the revert itself for the comparison below.
    server->Calls.clear();
    old->RevertToThisVersion();
    EXPECT_EQ(file->GetName(), QStringLiteral("memo.txt"));
    EXPECT_GT(DateTimeToUnixMilliseconds(file->LastWriteTime()), DateTimeToUnixMilliseconds(stamp))
        << "sent again under a new LWT, so that other caches fetch it";
    EXPECT_EQ(Read(file->Path()), "the old memo");
    // Exactly one fetch, and of the old archive AOLD; the current content ANEW is not asked for.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("FileRetrieve")), QStringList{QStringLiteral("FileRetrieve LETTER AOLD")});
    ASSERT_EQ(server->Transfers.size(), 1u);
    // The entry keeps its ID f1 and goes out as an update of the existing file, not as a new one,
    // under the old name and with the old bytes.
    TFileTransferItem* item = server->Transfers[0]->GetByFileID(QStringLiteral("f1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->action, QStringLiteral("update"));
    EXPECT_EQ(item->fileName, QStringLiteral("memo.txt"));
    EXPECT_EQ(Read(item->FilePath), "the old memo");
}

} // namespace
