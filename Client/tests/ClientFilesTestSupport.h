// What the tests of document files share: a recording session that also serves stored file
// contents by archive identifier and a file's version rows, and a fixture with a LETTER class over
// it, a document loaded with the files the server lists, and small file helpers.
#pragma once

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientDocumentSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace ClientFilesTests {

using namespace ClientModelTests;

// Serves FileRetrieve from Archive (the bytes the server keeps under an archive identifier; a
// missing one raises) and FileVersionsRead from VersionAnswers, writing "FileRetrieve <class>
// <archive>" and "FileVersionsRead <class> <file>" into Calls.
class TFilesSession : public TDocumentSession {
public:
    QMap<QString, QByteArray> Archive;
    // Handed out from the front, one per call; once the queue is empty, a null reference is
    // returned.
    std::deque<TRef<IData>> VersionAnswers;

    // The call is noted before the archive is looked up, so Fetches() also counts attempts that
    // then raise. An existing target is overwritten, but its folder is not created: a missing
    // folder ends in the "Cannot write" exception. The flags and the other output parameters are
    // left as they came in.
    void FileRetrieve(ITransaction*, IDataClass* ADataClass, IStorage*, const QString& AArchiveID, QString& AFilePath,
                      bool, QString&, bool, TDocumentFileFlags&) override {
        Calls << QStringLiteral("FileRetrieve %1 %2").arg(ADataClass ? ADataClass->GetName() : QStringLiteral("-"),
                                                          AArchiveID);
        if (!Archive.contains(AArchiveID)) throw Exception(QStringLiteral("No such archive: ") + AArchiveID);
        QFile file(AFilePath);
        if (!file.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Cannot write ") + AFilePath);
        file.write(Archive.value(AArchiveID));
    }
    TRef<IData> FileVersionsRead(ITransaction*, IDataClass* ADataClass, IStorage*, const QString& AFileID) override {
        Calls << QStringLiteral("FileVersionsRead %1 %2").arg(ADataClass ? ADataClass->GetName() : QStringLiteral("-"),
                                                              AFileID);
        if (VersionAnswers.empty()) return {};
        TRef<IData> answer = VersionAnswers.front();
        VersionAnswers.pop_front();
        return answer;
    }
    // Derived from the call log, so it counts from the session's creation and not from the last
    // check.
    int32_t Fetches() const { return int32_t(Calls.filter(QStringLiteral("FileRetrieve ")).size()); }
};


// The single field TITLE is the one that StoredAs() fills with "Dear".
inline const QString SLetterDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>LETTER</name><jsName>Letter</jsName>"
    "<fields><field0><name>TITLE</name><type>VarString</type><size>64</size></field0></fields></object>");
// Separate bits, to be combined for MakeClass(): SDocument | SIntegrity gives 0x40200.
inline constexpr int32_t SDocument = 0x200, SCompressed = 0x10000, SEncrypted = 0x20000, SIntegrity = 0x40000;

// Creates missing parent folders and replaces an existing file. The file is closed on return, so a
// time set afterwards stays. A failed open marks the test as failed but ends only this helper, not
// the calling test.
inline void Write(const QString& APath, const QByteArray& ABytes) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << APath.toStdString();
    f.write(ABytes);
}

// A file that cannot be opened gives "<missing>", which keeps it apart from an existing empty
// file.
inline QByteArray Read(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Milliseconds, with -1 when the time cannot be read, so a missing file does not pass for one with
// an early time.
inline int64_t Mtime(const QString& APath) {
    int64_t ms = 0;
    return FileLastWriteTime(APath, ms) ? ms : -1;
}

inline QString Text(const EBaseError& AError) {
    return AError.Description();
}

struct FilesFixture : ::testing::Test {
    TRef<TFilesSession> server{new TFilesSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> letter;
    TRef<TDataRecords> set;
    QTemporaryDir cache;
    QTemporaryDir work;
    // A fixed time down to the millisecond. Row() uses it as LWT and SDAT, and tests add to it to
    // make a copy count as changed.
    const TDateTime stamp = EncodeDateTime(2024, 5, 6, 7, 8, 9, 10);

    void SetUp() override { MakeClass(SDocument); }
    // Records go first, then their class, then the session, because both were built on the raw
    // session pointer.
    void TearDown() override {
        set = nullptr;
        letter = nullptr;
        session.reset();
    }
    // Also called by tests that need other class flags. It drops the old records and class before
    // replacing the session, so record pointers taken earlier must not be used afterwards. The
    // server object stays, and with it its queues and call log.
    void MakeClass(int32_t AFlags) {
        set = nullptr;
        letter = nullptr;
        session = std::make_unique<TSession>(server.get());
        session->fCacheRootDir = cache.path() + u'/';
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, false));
        // The encryption test decrypts with these same 32 bytes; change both together.
        session->SetSystemEncryptionKey(QByteArray(32, 'k'));
        // The class is itself a record, described by this built-in class, whose field indexes
        // address the values set below.
        TDataClass* meta = session->GetChickenEggDataClass();
        letter = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        letter->SetValueQuietly(meta->fidx_ID, QStringLiteral("1e771e771e771e771e771e771e771e77"));
        letter->SetValueQuietly(meta->fidx_Name, QStringLiteral("LETTER"));
        letter->SetValueQuietly(meta->fidx_Label, QStringLiteral("Letters"));
        letter->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(SLetterDefinition);
        // Hands the parsed definition over to the class, so LETTER takes its fields from the
        // constant above and not from a server answer.
        letter->SetBootstrapDefinition(std::move(definition));
        set = TRef<TDataRecords>(new TDataRecords(session.get(), letter.get()));
    }
    // The pointer is borrowed from the set and ends with the record, for instance when MakeClass()
    // replaces the set.
    TDataRecord* New() { return static_cast<TDataRecord*>(set->Add()); }
    // A stored document d1 (version v1), checked out by ann (working version w1) or by nobody,
    // whose files the server lists as given.
    TDataRecord* Stored(bool ACheckedOut, const QList<TVariantArray>& AFiles) {
        return StoredAs(ACheckedOut ? 1 : 0, ACheckedOut ? QStringLiteral("ann") : QString(), AFiles);
    }
    // The same with the STATUS bits and the user holding it checked out (working version w1).
    TDataRecord* StoredAs(int32_t AStatus, const QString& AHolder, const QList<TVariantArray>& AFiles) {
        // An empty holder makes both working-version columns null. AStatus is passed on as given
        // and not compared with the holder, so the caller has to keep the two consistent.
        const bool out = !AHolder.isEmpty();
        set->Load(ClientDataTests::Table(
                      {"ID", "OUSR", "TITLE", "VER", "VERC", "MAJOR", "MINOR", "STATUS", "WVER", "WVERC"},
                      {TVariantArray{QStringLiteral("d1"), QStringLiteral("bob"), QStringLiteral("Dear"),
                                     QStringLiteral("v1"), QStringLiteral("bob"), int32_t(1), int32_t(0), AStatus,
                                     out ? TVariant(QStringLiteral("w1")) : TVariant::Null(),
                                     out ? TVariant(AHolder) : TVariant::Null()}})
                      .get());
        // Queued directly before Open(), which takes it. An answer still waiting from an earlier
        // call would come first.
        server->FilesAnswers.push_back(Files(AFiles));
        auto* record = set->Last<TDataRecord>();
        record->Files()->Open();
        return record;
    }
    // The column order has to match the order of values in Row(), as the rows carry no names.
    static TRef<IData> Files(const QList<TVariantArray>& AFiles) {
        return TRef<IData>(
            ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG", "ARCHID", "LWT", "SDAT", "FHASH"}, AFiles)
                .get());
    }
    // LWT and SDAT are equal, so a signed entry starts with a signature that fits its content. The
    // build is 3, so a saved update shows as 4, and the hash of 64 letters A is easily told from a
    // computed one. Rows share archive A1 unless another is named.
    TVariantArray Row(const char* AID, const char* AName, int32_t AFlags = 0, const char* AArchive = "A1") {
        return TVariantArray{QString::fromLatin1(AID), QStringLiteral("w1"), QString::fromLatin1(AName), int32_t(3),
                             AFlags, QString::fromLatin1(AArchive), TVariant::FromDate(stamp), TVariant::FromDate(stamp),
                             QString(64, u'A')};
    }
    // The stored entry's local copy, current (at LWT).
    void CurrentCopy(TDocumentFile* AFile, const QByteArray& ABytes = "stored") {
        // The bytes go first, since writing would move the time away from the stamp again.
        Write(AFile->Path(), ABytes);
        SetFileLastWriteTime(AFile->Path(), stamp);
    }
    // Writes into the work folder, apart from the session's cache, so adding the file has to make
    // a copy. A second call with the same name replaces the first file.
    QString Source(const QString& AName, const QByteArray& ABytes) {
        QString path = work.filePath(AName);
        Write(path, ABytes);
        return path;
    }
};

} // namespace ClientFilesTests
