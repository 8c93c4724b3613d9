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

#include <memory>

using namespace ClientTests;

namespace {

// Root's record model over a cache of the test's own, with the letters' class.
class ClientDocumentE2ETest : public TClientE2ETest {
protected:
    void SetUp() override {
        TClientE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fRoot = Root();
        fModel = std::make_unique<TSession>(fRoot.get());
        UseLogin(*fModel, fFolder);
        fLetter = fModel->GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
        ASSERT_NE(fLetter, nullptr);
    }
    void TearDown() override {
        fModel.reset();
        TClientE2ETest::TearDown();
    }

    QTemporaryDir fFolder;
    TRef<TClientSession> fRoot;
    std::unique_ptr<TSession> fModel;
    TDataClass* fLetter = nullptr;
};

QByteArray Read(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST_F(ClientDocumentE2ETest,
       RootChecksInALetterWithAFileAsVersionOnePointOneAndTheClerkReadsBothAlsoOnceFinalized) {
    QTemporaryDir& folder = fFolder;
    const TRef<TClientSession>& root = fRoot;
    TDataClass* letter = fLetter;
    TRef<TDataRecords> set(new TDataRecords(fModel.get(), letter));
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

// A file pasted as a link names the linked document's file and its content; the server keeps the
// archive id only for a document the user may read that holds that content, and refuses the rest.
TEST_F(ClientDocumentE2ETest, ALinkNamesTheLinkedFilesContentAndTheServerRefusesALinkToAnotherContent) {
    QTemporaryDir& folder = fFolder;
    const TRef<TClientSession>& root = fRoot;
    TDataClass* letter = fLetter;
    TRef<TDataRecords> set(new TDataRecords(fModel.get(), letter));
    set->Open();
    const auto newLetter = [&](const QString& ATitle) {
        auto* record = static_cast<TDataRecord*>(set->Add());
        record->SetValueByName(QStringLiteral("TITLE"), ATitle);
        record->Save();
        record->CheckOut();
        return record;
    };
    const QString source = folder.filePath(QStringLiteral("plan.txt"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the plan\n");
    }
    TDataRecord* original = newLetter(QStringLiteral("Original"));
    TDocumentFile* file = original->Files()->Add(QStringLiteral("plan.txt"), source);
    original->CheckIn(-1, -1, QString());
    original->Save();
    const QString archiveID = file->ArchiveID();
    ASSERT_FALSE(archiveID.isEmpty());

    // The link keeps the original's content: its row names the class, the document and the archive id.
    TDataRecord* linking = newLetter(QStringLiteral("Linking"));
    linking->Files()->AddLink(file);
    linking->CheckIn(-1, -1, QString());
    linking->Save();
    const TRef<IData> rows = root->FilesRead(nullptr, letter, nullptr, linking->VersionID());
    ASSERT_EQ(rows->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(rows->GetValueByName(0, QStringLiteral("LINKC"))).trimmed(), QStringLiteral("LETTER"));
    EXPECT_EQ(V2Str(rows->GetValueByName(0, QStringLiteral("LINKD"))).trimmed(), original->GetIDText());
    EXPECT_EQ(V2Str(rows->GetValueByName(0, QStringLiteral("ARCHID"))).trimmed(), archiveID);

    // A link that names another document than the content's, or a class that holds no documents,
    // is refused and the save stores nothing of it.
    TDataRecord* empty = newLetter(QStringLiteral("Empty"));
    empty->CheckIn(-1, -1, QString());
    empty->Save();
    struct TCase {
        const char* Class;
        QString Document;
        const char* Refusal;
    };
    const TCase cases[] = {
        {"LETTER", empty->GetIDText(), "is not a file of the document"},
        {"NO$SUCH", original->GetIDText(), "which is no document class"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Class);
        TDataRecord* forged = newLetter(QStringLiteral("Forged"));
        TDocumentFile* link = forged->Files()->AddLink(file);
        link->SetValueByName(QStringLiteral("LINKC"), QString::fromLatin1(c.Class));
        link->SetValueByName(QStringLiteral("LINKD"), c.Document);
        forged->CheckIn(-1, -1, QString());
        EXPECT_TRUE(ErrorText([&] { forged->Save(); }).contains(QLatin1String(c.Refusal)))
            << ErrorText([&] { forged->Save(); }).toStdString();
        EXPECT_EQ(root->FilesRead(nullptr, letter, nullptr, forged->VersionID())->GetRecordsCount(), 0);
    }
}

} // namespace
