// The files of a document through the real server program: one session saves a folder of two
// files into a letter whose class compresses, encrypts and checks file integrity; a second
// session reads the same list and gets the same bytes. The first changes one file in version 1.1;
// the second reverts that file to 1.0, and a fresh read gets the first bytes again.
#include "Client/tests/ClientE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ClientTests;

namespace {

class ClientFilesE2ETest : public TClientE2ETest {
protected:
    // A model session of its own over a root login, whose LETTER compresses, encrypts and checks
    // file integrity.
    std::unique_ptr<TSession> Model(const QString& AFolder, TRef<TClientSession>& AConnection) {
        AConnection = Root();
        auto model = std::make_unique<TSession>(AConnection.get());
        model->SetLoggedUser(LastLoginAnswer);
        model->fClassRootDir = AFolder + QStringLiteral("/Classes/");
        model->fCacheRootDir = AFolder + QStringLiteral("/Cache/");
        return model;
    }
    TDataClass* Letter(TSession* AModel) {
        TDataClass* letter = AModel->GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
        if (letter)
            letter->SetValueQuietly(AModel->GetChickenEggDataClass()->fidx_Flags,
                                    TVariant(int32_t(0x200 | 0x10000 | 0x20000 | 0x40000)));
        return letter;
    }
    // A new letter of that title in a new set of the session's LETTER; none without the class.
    TDataRecord* NewLetter(TSession* AModel, TRef<TDataRecords>& ASet, const QString& ATitle) {
        TDataClass* letter = Letter(AModel);
        if (!letter) return nullptr;
        ASet = TRef<TDataRecords>(new TDataRecords(AModel, letter));
        ASet->Open();
        auto* record = static_cast<TDataRecord*>(ASet->Add());
        record->SetValueByName(QStringLiteral("TITLE"), ATitle);
        return record;
    }
    // The letter of that ID read into a new set of the session's LETTER; none when either is missing.
    TDataRecord* ReadLetter(TSession* AModel, TRef<TDataRecords>& ASet, const QString& AID) {
        TDataClass* letter = Letter(AModel);
        if (!letter) return nullptr;
        ASet = TRef<TDataRecords>(new TDataRecords(AModel, letter));
        ASet->Open();
        return ASet->GetByID<TDataRecord>(TVariant(AID));
    }
};

QByteArray Read(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST_F(ClientFilesE2ETest, OneSessionSavesAFolderOfTwoFilesAndAnotherReadsTheSameList) {
    QTemporaryDir folder;
    TRef<TClientSession> connectionA;
    std::unique_ptr<TSession> a = Model(folder.filePath(QStringLiteral("a")), connectionA);
    TRef<TDataRecords> setA;
    TDataRecord* record = NewLetter(a.get(), setA, QStringLiteral("With files"));
    ASSERT_NE(record, nullptr);
    const QByteArray one = QByteArray("the first file\n").repeated(300);
    const QByteArray two = QByteArray("\x00\x01\x02 binary", 10).repeated(500);
    const auto source = [&](const QString& AName, const QByteArray& ABytes) {
        QString path = folder.filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    };
    TDocumentFile* docs = record->Files()->InternalAdd(QStringLiteral("docs"), QString(), true);
    docs->Files()->Add(QStringLiteral("one.txt"), source(QStringLiteral("one.txt"), one));
    docs->Files()->Add(QStringLiteral("two.bin"), source(QStringLiteral("two.bin"), two));
    record->Save();
    const QString id = record->GetIDText();
    TDocumentFile* savedOne = record->Files()->GetByName(QStringLiteral("docs/one.txt"));
    ASSERT_NE(savedOne, nullptr);
    EXPECT_FALSE(savedOne->ArchiveID().isEmpty()) << "the server named the stored content";
    EXPECT_EQ(savedOne->Hash().size(), 64);
    EXPECT_NE(savedOne->Hash(), QString(64, u'0'));

    TRef<TClientSession> connectionB;
    std::unique_ptr<TSession> b = Model(folder.filePath(QStringLiteral("b")), connectionB);
    TRef<TDataRecords> setB;
    TDataRecord* read = ReadLetter(b.get(), setB, id);
    ASSERT_NE(read, nullptr);
    TDocumentFiles* files = read->Files();
    files->Open();
    ASSERT_EQ(files->Count(), 1);
    TDocumentFile* folderB = files->Get(0);
    EXPECT_EQ(folderB->GetName(), QStringLiteral("docs"));
    EXPECT_TRUE(folderB->GetIsFolder());
    ASSERT_EQ(folderB->Files()->Count(), 2);
    for (const auto& [name, bytes] : {std::pair{"docs/one.txt", one}, std::pair{"docs/two.bin", two}}) {
        SCOPED_TRACE(name);
        TDocumentFile* mine = record->Files()->GetByName(QLatin1String(name));
        TDocumentFile* theirs = files->GetByName(QLatin1String(name));
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(theirs->Hash(), mine->Hash());
        EXPECT_EQ(theirs->GetSize(), mine->GetSize());
        EXPECT_TRUE(theirs->GetIsCompressed());
        EXPECT_TRUE(theirs->GetIsEncrypted());
        theirs->Retrieve();
        EXPECT_EQ(Read(theirs->Path()), bytes);
        EXPECT_TRUE(theirs->PathIsReadOnly()) << "not checked out by B";
        EXPECT_FALSE(theirs->IsChangedLocally());
    }

    // A changes one file: checked out, edited in place and checked in as 1.1.
    EXPECT_EQ(record->VersionMajor(), 1);
    EXPECT_EQ(record->VersionMinor(), 0);
    record->CheckOut();
    ASSERT_TRUE(record->IsCheckedOutByMe());
    TDocumentFile* changed = record->Files()->GetByName(QStringLiteral("docs/one.txt"));
    ASSERT_NE(changed, nullptr);
    changed->Retrieve();
    const QByteArray edited = QByteArray("the first file, changed\n").repeated(100);
    {
        QFile f(changed->Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << "checked out: the copy is writable";
        f.write(edited);
    }
    ASSERT_TRUE(changed->IsModified());
    record->CheckIn(-1, -1, QStringLiteral("changed"));
    record->Save();
    EXPECT_FALSE(record->IsCheckedOut());
    EXPECT_EQ(record->VersionMinor(), 1);

    // B reads the letter again and reverts the file to version 1.0.
    TRef<TDataRecords> againB;
    TDataRecord* current = ReadLetter(b.get(), againB, id);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->VersionMinor(), 1);
    current->Files()->Open();
    TDocumentFile* now = current->Files()->GetByName(QStringLiteral("docs/one.txt"));
    ASSERT_NE(now, nullptr);
    now->Retrieve();
    EXPECT_EQ(Read(now->Path()), edited);
    TDataRecordVersions* versions = current->Versions();
    ASSERT_NE(versions, nullptr);
    versions->Open();
    TDataRecordVersion* first = nullptr;
    for (int32_t i = 0; i < versions->Count(); ++i)
        if (versions->Get(i)->VersionMajor() == 1 && versions->Get(i)->VersionMinor() == 0) first = versions->Get(i);
    ASSERT_NE(first, nullptr) << versions->Count() << " versions";
    EXPECT_EQ(versions->Get(0)->VersionMinor(), 1);
    EXPECT_EQ(versions->Get(0)->GetVersionComment(), QStringLiteral("changed"))
        << "the check-in the save carried keeps its comment";
    first->Files()->Open();
    TDocumentFile* old = first->Files()->GetByName(QStringLiteral("docs/one.txt"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetID(), now->GetID()) << "a file keeps its ID across versions";
    old->RevertToThisVersion();
    EXPECT_FALSE(current->IsCheckedOut()) << "checked out for the revert and in again";

    EXPECT_EQ(Read(now->Path()), one) << "B's copy fetched again";

    // A third session with a cache of its own reads the first bytes in one.txt, two.bin unchanged.
    TRef<TClientSession> connectionC;
    std::unique_ptr<TSession> c = Model(folder.filePath(QStringLiteral("c")), connectionC);
    TRef<TDataRecords> setC;
    TDataRecord* reverted = ReadLetter(c.get(), setC, id);
    ASSERT_NE(reverted, nullptr);
    EXPECT_EQ(reverted->VersionMinor(), 2);
    reverted->Files()->Open();
    for (const auto& [name, bytes] : {std::pair{"docs/one.txt", one}, std::pair{"docs/two.bin", two}}) {
        SCOPED_TRACE(name);
        TDocumentFile* file = reverted->Files()->GetByName(QLatin1String(name));
        ASSERT_NE(file, nullptr);
        file->Retrieve();
        EXPECT_EQ(Read(file->Path()), bytes);
    }
}

// A stored letter's files are read when its list is first asked for: a session that never opened
// the list (a console run reading the letter, say) sees the stored entries at once.
TEST_F(ClientFilesE2ETest, AStoredLettersFilesAreThereAtTheFirstAsk) {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("kept.txt"));
    TestFiles::WriteFile(source, "kept\n");
    TRef<TClientSession> connectionA;
    std::unique_ptr<TSession> a = Model(folder.filePath(QStringLiteral("a")), connectionA);
    TRef<TDataRecords> setA;
    TDataRecord* record = NewLetter(a.get(), setA, QStringLiteral("Asked once"));
    ASSERT_NE(record, nullptr);
    record->Files()->Add(QStringLiteral("kept.txt"), source);
    record->Save();

    TRef<TClientSession> connectionB;
    std::unique_ptr<TSession> b = Model(folder.filePath(QStringLiteral("b")), connectionB);
    TRef<TDataRecords> setB;
    TDataRecord* read = ReadLetter(b.get(), setB, record->GetIDText());
    ASSERT_NE(read, nullptr);
    TDocumentFiles* files = read->Files();
    EXPECT_TRUE(files->IsOpened());
    ASSERT_EQ(files->Count(), 1);
    EXPECT_EQ(files->Get(0)->GetName(), QStringLiteral("kept.txt"));
    EXPECT_EQ(read->Files(), files) << "read once and kept";
}

} // namespace
