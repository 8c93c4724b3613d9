// The document road of the record model through the real server program: root adds a LETTER,
// checks it out, adds a file and checks it in as version 1.1; the clerk, in a session of its own,
// reads version 1.1 and the file's bytes, and still does once root has finalized the letter.
#include "Client/tests/ClientE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ClientTests;

namespace {

class ClientDocumentE2ETest : public TClientE2ETest {};

QByteArray Read(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST_F(ClientDocumentE2ETest,
       RootChecksInALetterWithAFileAsVersionOnePointOneAndTheClerkReadsBothAlsoOnceFinalized) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    TSession model(root.get());
    model.SetLoggedUser(LastLoginAnswer);
    model.fClassRootDir = folder.filePath(QStringLiteral("Classes/"));
    model.fCacheRootDir = folder.filePath(QStringLiteral("Cache/"));
    TDataClass* letter = model.GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
    ASSERT_NE(letter, nullptr);

    TRef<TDataRecords> set(new TDataRecords(&model, letter));
    set->Open();
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Road letter"));
    record->Save();
    const QString id = record->GetIDText();
    EXPECT_EQ(record->VersionMajor(), 1);
    EXPECT_EQ(record->VersionMinor(), 0);

    record->CheckOut();
    ASSERT_TRUE(record->IsCheckedOutByMe());
    EXPECT_EQ(record->VersionMinor(), 1) << "the check-in proposes the next minor";
    const QString working = record->VersionID();
    EXPECT_NE(working, id);

    const QString source = folder.filePath(QStringLiteral("note.txt"));
    const QByteArray bytes = QByteArray("a note on the road\n").repeated(200);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TDocumentFile* file = record->Files()->Add(QStringLiteral("note.txt"), source);
    // Adding the file put the letter into edit: the check-in goes with its save.
    record->CheckIn(-1, -1, QStringLiteral("first"));
    record->Save();
    EXPECT_FALSE(record->IsCheckedOut());
    EXPECT_EQ(record->VersionID(), working);
    EXPECT_EQ(record->VersionMajor(), 1);
    EXPECT_EQ(record->VersionMinor(), 1);
    EXPECT_FALSE(QFileInfo(file->Path()).permissions() & QFile::WriteOwner) << "the checked-in copy is read-only";

    // The clerk may read letters: version 1.1 with the file, before and after root finalizes it.
    root->RightsOnObjectGrant(letter, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const auto clerkReads = [&](int32_t AStatus, const QString& ATarget) {
        SCOPED_TRACE(AStatus);
        const TRef<IData> row = clerk->RecordRead(nullptr, letter, false, id);
        ASSERT_EQ(row->GetRecordsCount(), 1);
        EXPECT_EQ(row->GetValueByName(0, QStringLiteral("MAJOR")).AsInteger(), 1);
        EXPECT_EQ(row->GetValueByName(0, QStringLiteral("MINOR")).AsInteger(), 1);
        EXPECT_EQ(row->GetValueByName(0, QStringLiteral("STATUS")).AsInteger(), AStatus);
        EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("VER"))).trimmed(), working);
        const TRef<IData> files = clerk->FilesRead(nullptr, letter, nullptr, working);
        ASSERT_EQ(files->GetRecordsCount(), 1);
        EXPECT_EQ(V2Str(files->GetValueByName(0, QStringLiteral("NAME"))).trimmed(),
                  QStringLiteral("note.txt"));
        QString target = folder.filePath(ATarget);
        QString extension;
        TDocumentFileFlags flags;
        clerk->FileRetrieve(nullptr, letter, nullptr,
                            V2Str(files->GetValueByName(0, QStringLiteral("ARCHID"))).trimmed(), target,
                            false, extension, false, flags);
        EXPECT_EQ(Read(target), bytes);
    };
    clerkReads(0, QStringLiteral("clerk/note.txt"));

    // A plain finalize names the current version; the server keeps it, its file and their content.
    record->Finalize();
    EXPECT_TRUE(record->IsFinalized());
    clerkReads(8, QStringLiteral("clerk/final/note.txt"));
    EXPECT_EQ(ErrorText([&] { root->DocumentCheckOut(nullptr, letter, id, working, NewGuid(), QString()); }),
              QStringLiteral("Cannot check-out the document because it has been finalized."));
}

} // namespace
