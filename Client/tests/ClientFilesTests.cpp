// The files of a document record over the recording session: the tree a flat server list becomes,
// names and unique names, the change state of local copies, the update batch of a save and what
// the entries hold after it, export and import, and the way from a file back to its document.
#include "Client/tests/ClientFilesTestSupport.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientFilesTests;

namespace {

// ---------------------------------------------------------------------------------------------
// Tree and names

TEST_F(FilesFixture, AFlatServerListBecomesATreeWithTheMissingFoldersMadeWhileLoading) {
    // Two rows become four entries: the folders a and a/b are not in the server's list and have to
    // be made from the path of c.txt.
    TDataRecord* record = Stored(false, {Row("f1", "a/b/c.txt"), Row("f2", "top.txt")});
    TDocumentFiles* files = record->Files();
    ASSERT_EQ(files->Count(), 2);
    // top.txt stands first although it was listed second, and the folder follows it.
    EXPECT_EQ(files->Get(0)->GetName(), QStringLiteral("top.txt"));
    TDocumentFile* a = files->Get(1);
    EXPECT_EQ(a->GetName(), QStringLiteral("a"));
    EXPECT_TRUE(a->GetIsFolder());
    EXPECT_EQ(a->Status(), usUnmodified) << "made while loading: not a change";
    ASSERT_EQ(a->Files()->Count(), 1);
    TDocumentFile* b = a->Files()->Get(0);
    // An entry's name is its full path within the document, not just the last part.
    EXPECT_EQ(b->GetName(), QStringLiteral("a/b"));
    ASSERT_EQ(b->Files()->Count(), 1);
    TDocumentFile* c = b->Files()->Get(0);
    EXPECT_EQ(c->GetName(), QStringLiteral("a/b/c.txt"));
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(c->Container(), b);
    // The lookup goes down into folders by default; with false it stays at the top level, where no
    // entry has this name.
    EXPECT_EQ(files->GetByName(QStringLiteral("a/b/c.txt")), c);
    EXPECT_EQ(files->GetByName(QStringLiteral("a/b/c.txt"), false), nullptr);
    // The last argument decides about case: with true the capitals find nothing, with false they
    // find the same entry.
    EXPECT_EQ(files->Find(QStringLiteral("A/B/C.TXT"), true, true), nullptr);
    EXPECT_EQ(files->Find(QStringLiteral("A/B/C.TXT"), true, false), c);
    // Counts folders as well: a, a/b, a/b/c.txt and top.txt.
    EXPECT_EQ(files->AllFiles().size(), 4u);
    EXPECT_FALSE(record->IsEditing()) << "reading the list is no edit";
}

// A file and a folder's content held on after their record is freed: they no longer name it, and
// fetching them raises a text instead of reading the freed record.
TEST_F(FilesFixture, FilesHeldPastTheirFreedRecordRaiseATextWhenFetched) {
    // One file lies at the top and one inside a folder, because the inner one reaches its record
    // through the folder's own list.
    TDataRecord* record = Stored(false, {Row("f1", "a/c.txt"), Row("f2", "top.txt")});
    // These references keep the entries alive once the record that held them is gone.
    const TRef<TDocumentFile> top(record->Files()->GetByName(QStringLiteral("top.txt")));
    const TRef<TDocumentFile> inner(record->Files()->GetByName(QStringLiteral("a/c.txt")));
    ASSERT_TRUE(top && inner);
    // Takes the record out of its set and drops the last reference; the raw pointer record must
    // not be used from here on.
    record->Detach().Reset();
    for (TDocumentFile* file : {top.get(), inner.get()}) {
        EXPECT_EQ(file->Owner(), nullptr) << file->GetName().toStdString();
        EXPECT_EQ(file->Document(), nullptr) << file->GetName().toStdString();
        // Retrieve() has to throw for the loop to go on cleanly; returning normally reaches
        // ADD_FAILURE().
        try {
            file->Retrieve();
            ADD_FAILURE() << "no refusal for " << file->GetName().toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("no longer part of its record"))) << e.Message().toStdString();
        }
    }
}

TEST_F(FilesFixture, NamesFollowTheFolderAndStayUniqueWhereTheyAreAdded) {
    TDataRecord* record = New();
    TDocumentFiles* files = record->Files();
    const QString plan = Source(QStringLiteral("plan.pdf"), "plan");
    // The same source is added twice. The second entry gets its number before the extension, so
    // the file type is kept.
    EXPECT_EQ(files->Add(QStringLiteral("plan.pdf"), plan)->GetName(), QStringLiteral("plan.pdf"));
    EXPECT_EQ(files->Add(QStringLiteral("plan.pdf"), plan)->GetName(), QStringLiteral("plan (1).pdf"));
    // Asks for the next free name without adding an entry: the plain name and (1) are taken, so
    // (2) follows.
    EXPECT_EQ(files->GetUniqueFileName(QStringLiteral("plan.pdf")), QStringLiteral("plan (2).pdf"));

    // The last argument makes the entry a folder, which needs no source file.
    TDocumentFile* docs = files->InternalAdd(QStringLiteral("docs"), QString(), true);
    const QString a = Source(QStringLiteral("a.txt"), "a");
    // The name is given relative to the folder, and the entry puts the folder's name in front.
    // Uniqueness is judged within that folder.
    TDocumentFile* first = docs->Files()->Add(QStringLiteral("a.txt"), a);
    TDocumentFile* second = docs->Files()->Add(QStringLiteral("a.txt"), a);
    EXPECT_EQ(first->GetName(), QStringLiteral("docs/a.txt"));
    EXPECT_EQ(second->GetName(), QStringLiteral("docs/a (1).txt"));
    EXPECT_EQ(Read(first->Path()), "a");
    EXPECT_EQ(Read(second->Path()), "a");
    EXPECT_NE(first->Path(), second->Path()) << "two copies";

    // A folder named old.2 names its contents old.2/..., inside its own local copy; the local
    // copies move along.
    docs->SetName(QStringLiteral("old.2"));
    // Renaming the folder has to rename its contents too, since entries carry full paths.
    EXPECT_EQ(first->GetName(), QStringLiteral("old.2/a.txt"));
    EXPECT_EQ(second->GetName(), QStringLiteral("old.2/a (1).txt"));
    EXPECT_EQ(Read(first->Path()), "a");
    // The local folder keeps the whole name. Were ".2" cut off like an extension, old.2 and old.3
    // would share one folder.
    EXPECT_EQ(QFileInfo(first->Path()).path(), docs->Path());
    // Two folders whose names differ after the dot keep their contents apart.
    TDocumentFile* other = files->InternalAdd(QStringLiteral("old.3"), QString(), true);
    // Both folders now hold an a.txt with different bytes, so a shared local path would show as
    // "b" in the first file.
    TDocumentFile* third = other->Files()->Add(QStringLiteral("a.txt"), Source(QStringLiteral("b.txt"), "b"));
    EXPECT_EQ(third->GetName(), QStringLiteral("old.3/a.txt"));
    EXPECT_EQ(Read(third->Path()), "b");
    EXPECT_EQ(Read(first->Path()), "a");

    // A name that leads out of the cache adds nothing.
    const int32_t before = files->Count();
    // One name climbs up by relative steps, the other is absolute. The unchanged count shows that
    // a refused name leaves no half-made entry behind.
    for (const char* name : {"../../x", "/etc/passwd"})
        EXPECT_THROW(files->Add(QLatin1String(name), a), EPathOutsideRoot) << name;
    EXPECT_EQ(files->Count(), before);
}

TEST_F(FilesFixture, ATouchedCopyIsChangedOnlyLocallyAndAddingWaitsForTheCheckOut) {
    // Nobody holds the document, which separates a change in the local copy from a change that
    // counts for the document.
    TDataRecord* record = Stored(false, {Row("f1", "memo.txt")});
    TDocumentFile* file = record->Files()->Get(0);
    CurrentCopy(file);
    EXPECT_FALSE(file->IsChangedLocally());
    // The bytes stay as they were and only the time moves, so the comparison rests on the last
    // write time alone.
    SetFileLastWriteTime(file->Path(), NowUTC());
    EXPECT_TRUE(file->IsChangedLocally());
    EXPECT_FALSE(file->IsChanged()) << "the document is not checked out";
    // The lambda gives the refusal's text, or an empty string if Add() accepts the file, which
    // then fails the comparison.
    EXPECT_EQ([&] {
        try {
            record->Files()->Add(QStringLiteral("b.txt"), QString());
        } catch (const EClientError& e) {
            return Text(e);
        }
        return QString();
    }(), QStringLiteral("Checkout the document before adding or modifying its files!"));
}

// ---------------------------------------------------------------------------------------------
// Update batches

TEST_F(FilesFixture, TheBatchNamesEachChangeAndTheEntriesTakeItOnlyAfterTheServerDid) {
    // Integrity is what makes the batch carry real hashes; the fixture's default class lacks it.
    MakeClass(SDocument | SIntegrity);
    // ffSigned is a bit number and has to be shifted to become a flag value.
    TDataRecord* record = Stored(true, {Row("f1", "renamed.txt"), Row("f2", "gone.txt"), Row("f3", "edited.txt"),
                                        Row("f4", "signed.txt", 1 << ffSigned)});
    TDocumentFiles* files = record->Files();
    // With every copy at LWT, the only differences the save can find are those made below.
    for (int32_t i = 0; i < files->Count(); ++i)
        CurrentCopy(files->Get(i));
    TDocumentFile* renamed = files->GetByName(QStringLiteral("renamed.txt"));
    // A pure rename: the copy moves along but stays at LWT, so the item must go without content.
    renamed->SetName(QStringLiteral("moved.txt"));
    files->GetByName(QStringLiteral("gone.txt"))->Delete();
    TDocumentFile* edited = files->GetByName(QStringLiteral("edited.txt"));
    Write(edited->Path(), "new bytes");
    // The time is set after writing and differs from LWT by a chosen amount, so detection does not
    // depend on the clock.
    SetFileLastWriteTime(edited->Path(), stamp + 1.0);
    TDocumentFile* signedFile = files->GetByName(QStringLiteral("signed.txt"));
    Write(signedFile->Path(), "changed after signing");
    // SDAT is still the stamp while the copy is now at stamp + 2.0, so the signature no longer
    // belongs to this content.
    SetFileLastWriteTime(signedFile->Path(), stamp + 2.0);
    // Without a source path the entry has no local copy, and the save has nothing to send for it
    // but the entry itself.
    TDocumentFile* fresh = files->Add(QStringLiteral("fresh.txt"), QString());
    TDocumentFile* folderCopy = files->Add(QStringLiteral("pack"), QString());
    // Writing below the entry's path turns its local copy into a folder, although the entry was
    // added as a file.
    Write(folderCopy->Path() + QStringLiteral("/one.txt"), "1");
    Write(folderCopy->Path() + QStringLiteral("/sub/two.txt"), "2");
    // Taken before the save and read by position later: 0 renamed, 2 edited, 3 signed, 4 fresh, 5
    // pack. The deleted entry's identifier is written out, so its pointer is not needed after
    // Delete().
    const QStringList ids{renamed->GetID(), QStringLiteral("f2"), edited->GetID(), signedFile->GetID(),
                          fresh->GetID(), folderCopy->GetID()};

    // The first save is refused: nothing changes, the retry sends the same.
    server->Refusal = QStringLiteral("refused");
    // The deletion must still be pending and times and hashes unchanged after the refusal;
    // otherwise the second save would leave out part of the work.
    EXPECT_THROW(record->Save(), Exception);
    EXPECT_EQ(files->DeletedCount(), 1);
    EXPECT_TRUE(IsNoDate(fresh->LastWriteTime()));
    EXPECT_EQ(edited->LastWriteTime(), stamp) << "a refused save leaves LWT";
    EXPECT_EQ(edited->Hash(), QString(64, u'A'));
    server->Refusal.clear();
    record->Save();
    // Save() ran twice, but just the accepted batch is recorded.
    ASSERT_EQ(server->Transfers.size(), 1u);
    IFileTransfer* batch = server->Transfers[0].get();
    ASSERT_EQ(batch->Count(), 6);
    // Content says whether the item names a file to send. Build follows from the 3 in Row(): an
    // update sends 3 + 1 = 4, a deletion keeps 3, and a new entry starts at 1.
    struct TCase {
        const char* Name;
        QString ID;
        const char* Action;
        bool Content;
        int32_t Build;
    };
    const TCase cases[] = {{"deleted", QStringLiteral("f2"), "delete", false, 3},
                           {"renamed at LWT", ids[0], "update", false, 4},
                           {"edited", ids[2], "update", true, 4},
                           {"changed after signing", ids[3], "update", true, 4},
                           {"new without copy", ids[4], "insert", false, 1},
                           {"a folder as content", ids[5], "insert", true, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Looked up by identifier, so the order of items within the batch is left open.
        TFileTransferItem* item = batch->GetByFileID(c.ID);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->action, QLatin1String(c.Action));
        EXPECT_EQ(item->FilePath.isEmpty(), !c.Content) << item->FilePath.toStdString();
        EXPECT_EQ(item->build, c.Build);
        EXPECT_FALSE(item->flags.testFlag(TDocumentFileFlagBit::ffNonRetrievable));
        if (c.Content) {
            // 64 upper-case hexadecimal digits, the length of a SHA-256 value.
            EXPECT_EQ(item->hash.size(), 64);
            EXPECT_EQ(item->hash, item->hash.toUpper());
        }
    }
    // A deletion carries the archive identifier of the stored content as the server listed it.
    EXPECT_EQ(batch->GetByFileID(QStringLiteral("f2"))->archiveID, QStringLiteral("A1"));
    EXPECT_FALSE(batch->GetByFileID(ids[3])->flags.testFlag(TDocumentFileFlagBit::ffSigned)) << "SDAT differs from LWT";
    TFileTransferItem* packed = batch->GetByFileID(ids[5]);
    EXPECT_TRUE(packed->flags.testFlag(TDocumentFileFlagBit::ffCompressed)) << "a folder copy goes as a ZIP";

    // After the save the entries hold what was sent, and every copy is at LWT.
    EXPECT_EQ(files->DeletedCount(), 0);
    EXPECT_EQ(edited->Hash(), batch->GetByFileID(ids[2])->hash);
    // Computed here on its own from the known bytes, so the check does not lean on the hashing
    // code under test.
    EXPECT_EQ(edited->Hash(), QString::fromLatin1(QCryptographicHash::hash("new bytes", QCryptographicHash::Sha256)
                                                     .toHex()
                                                     .toUpper()))
        << "the stored form of a plain file is its bytes";
    EXPECT_TRUE(folderCopy->GetIsCompressed());
    for (TDocumentFile* file : files->AllFiles()) {
        SCOPED_TRACE(file->GetName().toStdString());
        // fresh.txt has no local copy, so there is no time to compare for it.
        if (!file->PathExists()) continue;
        // The save has to bring copy and entry to the same time. Otherwise a file just saved would
        // count as changed at once and be sent again.
        EXPECT_EQ(Mtime(file->Path()), DateTimeToUnixMilliseconds(file->LastWriteTime()));
        EXPECT_FALSE(file->IsChangedLocally());
    }
    EXPECT_FALSE(files->HasChanges());
}

TEST_F(FilesFixture, WithoutIntegrityTheHashIsZerosAndEncryptionPacksTheStoredForm) {
    // Compression and encryption are on, and the integrity bit is left out on purpose.
    MakeClass(SDocument | SCompressed | SEncrypted);
    TDataRecord* record = New();
    TDocumentFile* file = record->Files()->Add(QStringLiteral("note.txt"), Source(QStringLiteral("note.txt"), "hello"));
    // Builds the batch without saving, so the prepared file can be opened and the entry is seen
    // before it takes over the new flags.
    TRef<IFileTransfer> batch = record->Files()->BeginFilesUpdate();
    ASSERT_EQ(batch->Count(), 1);
    TFileTransferItem* item = batch->Get(0);
    // Without integrity the hash keeps its full length of 64, filled with the digit 0 and not left
    // empty.
    EXPECT_EQ(item->hash, QString(64, u'0'));
    EXPECT_TRUE(item->flags.testFlag(TDocumentFileFlagBit::ffCompressed));
    EXPECT_TRUE(item->flags.testFlag(TDocumentFileFlagBit::ffEncrypted));
    EXPECT_FALSE(file->GetIsEncrypted()) << "the entry changes only after the save";
    // The stored form decrypts to a ZIP holding the file under its name.
    QFile stored(item->FilePath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray frame = stored.readAll();
    // Uses the key set in MakeClass(). What comes out is a ZIP, so the file is packed first and
    // encrypted second; the reverse order would fail when the ZIP is opened.
    const TBytes plain = DecryptGCM(TBytes(frame.begin(), frame.end()), QByteArray(32, 'k'));
    const QByteArray zipped(reinterpret_cast<const char*>(plain.data()), qsizetype(plain.size()));
    TZipFile zip;
    zip.OpenForReading(zipped);
    EXPECT_EQ(zip.FileNames(), QStringList{QStringLiteral("note.txt")});
    EXPECT_EQ(zip.Read(0), "hello");
    // The size is that of the encrypted frame as stored, not the 5 bytes of "hello".
    EXPECT_EQ(item->size, uint32_t(frame.size()));
}

// ---------------------------------------------------------------------------------------------
// Export and import

TEST_F(FilesFixture, AnExportListsExactlyTheSixMembersAndAnImportRebuildsTheTree) {
    TDataRecord* record = New();
    TDocumentFiles* files = record->Files();
    // A folder with one file beside a file at the top, so the export has to cover both levels.
    TDocumentFile* docs = files->InternalAdd(QStringLiteral("docs"), QString(), true);
    docs->Files()->Add(QStringLiteral("a.txt"), Source(QStringLiteral("a.txt"), "A"));
    files->Add(QStringLiteral("b.txt"), Source(QStringLiteral("b.txt"), "B"));
    const QString folder = work.filePath(QStringLiteral("export"));
    files->ExportData(folder);
    // A flat array with an item per entry: the folder, its file and b.txt. If files.json were
    // missing, Read() would give text that is not JSON, the array would be empty and the size
    // check would fail.
    const QJsonArray items = QJsonDocument::fromJson(Read(folder + QStringLiteral("/files.json"))).array();
    ASSERT_EQ(items.size(), 3);
    for (const auto& item : items) {
        QStringList keys = item.toObject().keys();
        keys.sort();
        // Compared as a whole list, so an additional member fails the test just as a missing one
        // does.
        EXPECT_EQ(keys, (QStringList{"compressed", "encrypted", "folder", "hash", "name", "size"}));
    }
    // Contents lie under "files" by their full names, with folders as real directories.
    EXPECT_EQ(Read(folder + QStringLiteral("/files/docs/a.txt")), "A");
    EXPECT_EQ(Read(folder + QStringLiteral("/files/b.txt")), "B");

    // Into another new document; b.txt's content is missing and is skipped.
    QFile::remove(folder + QStringLiteral("/files/b.txt"));
    TDataRecord* copy = New();
    copy->Files()->ImportData(folder);
    // The list still names b.txt, but its content was removed, so the import brings in docs alone
    // and raises nothing.
    ASSERT_EQ(copy->Files()->Count(), 1);
    TDocumentFile* folderEntry = copy->Files()->Get(0);
    EXPECT_EQ(folderEntry->GetName(), QStringLiteral("docs"));
    EXPECT_TRUE(folderEntry->GetIsFolder());
    ASSERT_EQ(folderEntry->Files()->Count(), 1);
    // Reads through the new entry's own path, which shows that the content arrived in the second
    // document.
    EXPECT_EQ(Read(folderEntry->Files()->Get(0)->Path()), "A");

    // A name leading out of the export folder is refused before anything changes.
    QJsonArray bad;
    // Has all six members of an export, so that the name is the reason for the refusal and not an
    // incomplete item.
    bad.append(QJsonObject{{"name", "../../x"}, {"hash", ""}, {"size", 0}, {"folder", false},
                           {"encrypted", false}, {"compressed", false}});
    Write(folder + QStringLiteral("/files.json"), QJsonDocument(bad).toJson());
    EXPECT_THROW(copy->Files()->ImportData(folder), EPathOutsideRoot);
    // Still the one folder from the first import: the refused list neither added to it nor cleared
    // it.
    EXPECT_EQ(copy->Files()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// From a file back to its document

TEST_F(FilesFixture, AFileOfTheCurrentListIsTheLatestAndAFileOfNoDocumentHasNoCommands) {
    // The document is checked out by the logged-on user, and its file list is the current one, not
    // that of an older version.
    TDataRecord* record = Stored(true, {Row("f1", "memo.txt")});
    TDocumentFile* current = record->Files()->Get(0);
    EXPECT_EQ(current->Document(), record);
    EXPECT_TRUE(current->IsLatestVersion());

    // A file of no document.
    const TRef<TDocumentFiles> loose(new TDocumentFiles(session.get(), nullptr, nullptr));
    // Set before the entry is added, since this list has no document whose check-out could be
    // consulted.
    loose->SetLoading(true);
    TDocumentFile* orphan = loose->InternalAdd(QStringLiteral("o.txt"), QString(), false);
    EXPECT_EQ(orphan->Document(), nullptr);
    // Without a document there is nothing for commands to act on, so the list is empty and asking
    // for it raises nothing.
    EXPECT_TRUE(orphan->Commands().empty());
    // Having no document counts as not being the latest version, so callers get a plain false for
    // such a file.
    EXPECT_FALSE(orphan->IsLatestVersion());
}

} // namespace
