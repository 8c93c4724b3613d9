// Tests of the file-transfer descriptions: round trips, lookups by file id, damaged texts that keep
// the items.
#include "Common/Common.FileTransfer.h"

#include <gtest/gtest.h>

#include <ostream>

// Builds lists of file-transfer items with AddFile, writes them as JSON text with ToString and
// reads the text into a second list with FromString, where ExpectSame compares item by item. The
// text is also compared literally, which fixes the member names, their order and the leaving out
// of defaults. Further tests look items up by file id and feed in texts that cannot be read, after
// which the list must be as before. PrintTo lets gtest show a QString as quoted text, and it
// stands in the global namespace because gtest finds it through the namespace of QString.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Compares field by field with EXPECT, so one run reports every field that differs. FilePath is
// left out because the text does not carry it; the round trip checks separately that it comes back
// empty.
void ExpectSame(const TFileTransferItem* a, const TFileTransferItem* b) {
    EXPECT_EQ(a->fileID, b->fileID);
    EXPECT_EQ(a->fileName, b->fileName);
    EXPECT_EQ(a->linkClass, b->linkClass);
    EXPECT_EQ(a->linkID, b->linkID);
    EXPECT_EQ(a->size, b->size);
    EXPECT_EQ(a->archiveID, b->archiveID);
    EXPECT_EQ(a->build, b->build);
    EXPECT_EQ(a->hash, b->hash);
    EXPECT_EQ(a->signedHash, b->signedHash);
    EXPECT_EQ(a->signTime, b->signTime);
    EXPECT_EQ(a->lastWriteTime, b->lastWriteTime);
    EXPECT_EQ(a->action, b->action);
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->largeDataIndex, b->largeDataIndex);
    EXPECT_EQ(a->data, b->data);
}

TEST(FileTransfer, DeletedAndInsertedFilesRoundTrip) {
    const TRef<TFileTransfer> transfer(new TFileTransfer);
    TFileTransferItem* deleted = transfer->AddFile(
        QStringLiteral("f1"), QStringLiteral("old.txt"), QString(), QString(), NoDate, NoDate, QString(), 0,
        0, QStringLiteral("delete"), QString(), {}, QString(), QString());
    // -1 stands for no large data, and the text then has no such member.
    EXPECT_EQ(deleted->largeDataIndex, -1);
    // The size is the largest unsigned 32-bit value, so a detour through a signed 32-bit type
    // would show up in the text.
    TFileTransferItem* inserted =
        transfer->AddFile(QStringLiteral("f2"), QStringLiteral("new.pdf"), QStringLiteral("ABC123"),
                          QString(), EncodeDateTime(2024, 1, 31, 12), NoDate, QStringLiteral("arch"),
                          4294967295u, 3, QStringLiteral("insert"), QStringLiteral("/tmp/new.pdf"),
                          TDocumentFileFlagBit::ffCompressed | TDocumentFileFlagBit::ffSigned,
                          QStringLiteral("Contacts"), QStringLiteral("c7"));
    // Index 0 is a real index and has to be written, unlike size 0 and build 0 of the first item,
    // which are left out.
    inserted->largeDataIndex = 0;
    EXPECT_EQ(inserted->FilePath, QStringLiteral("/tmp/new.pdf"));

    const QString text = transfer->ToString();
    EXPECT_EQ(text,
              QStringLiteral(R"([{"fileID":"f1","fileName":"old.txt","action":"delete"},)"
                             R"({"fileID":"f2","fileName":"new.pdf","linkClass":"Contacts","linkID":"c7",)"
                             R"("size":4294967295,"archiveID":"arch","build":3,"hash":"ABC123",)"
                             R"("lastWriteTime":"2024-01-31T12:00:00.000Z","action":"insert",)"
                             R"("flags":"[ffCompressed,ffSigned]","largeDataIndex":0}])"));

    // Reading replaces what the list held; members a text lacks take their defaults.
    const TRef<TFileTransfer> back(new TFileTransfer);
    // An item that must be gone after FromString; if reading appended, the count would be 3 and
    // the lookup of "stale" would still succeed.
    back->AddFile(QStringLiteral("stale"), QString(), QString(), QString(), NoDate, NoDate, QString(), 1, 1,
                  QString(), QString(), {}, QString(), QString());
    back->FromString(text);
    ASSERT_EQ(back->Count(), 2);
    ExpectSame(transfer->Get(0), back->Get(0));
    ExpectSame(transfer->Get(1), back->Get(1));
    EXPECT_EQ(back->Get(0)->lastWriteTime, NoDate);
    EXPECT_EQ(back->Get(1)->signTime, NoDate);
    EXPECT_TRUE(back->Get(1)->FilePath.isEmpty());
    EXPECT_EQ(back->GetByFileID(QStringLiteral("stale")), nullptr);

    // Inline content.
    back->FromString(QStringLiteral(R"([{"fileID":"f3","data":"AQID","build":-2}])"));
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->Get(0)->data, QStringLiteral("AQID"));
    EXPECT_EQ(back->Get(0)->build, -2);
    EXPECT_EQ(back->Get(0)->largeDataIndex, -1);
    EXPECT_EQ(back->Get(0)->size, 0u);

    // An empty description is the empty object, and reads back as no items.
    const TRef<TFileTransfer> none(new TFileTransfer);
    // An empty list gives "{}" and not "[]"; reading accepts both as no items.
    EXPECT_EQ(none->ToString(), QStringLiteral("{}"));
    back->FromString(none->ToString());
    EXPECT_EQ(back->Count(), 0);
    back->FromString(QStringLiteral("[]"));
    EXPECT_EQ(back->Count(), 0);
}

TEST(FileTransfer, LookupByFileIDIsCaseSensitive) {
    const TRef<TFileTransfer> transfer(new TFileTransfer);
    // The id "abc" is there twice, at 0 and 2; the lookup has to return the first.
    for (const char* id : {"abc", "ABC", "abc"})
        transfer->AddFile(QString::fromLatin1(id), QString::fromLatin1(id), QString(), QString(), NoDate,
                          NoDate, QString(), 0, 0, QString(), QString(), {}, QString(), QString());
    EXPECT_EQ(transfer->GetByFileID(QStringLiteral("abc")), transfer->Get(0));
    EXPECT_EQ(transfer->GetByFileID(QStringLiteral("ABC")), transfer->Get(1));
    EXPECT_EQ(transfer->GetByFileID(QStringLiteral("Abc")), nullptr);
    // With three items the valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside.
    EXPECT_THROW(transfer->Get(3), EListError);
    EXPECT_THROW(transfer->Get(-1), EListError);
}

TEST(FileTransfer, DamagedTextRaisesAndKeepsTheItems) {
    const TRef<TFileTransfer> transfer(new TFileTransfer);
    transfer->AddFile(QStringLiteral("f1"), QString(), QString(), QString(), NoDate, NoDate, QString(), 0, 0,
                      QStringLiteral("update"), QString(), {}, QString(), QString());
    // In turn: an array cut off after a complete item, a text where a number belongs, a flag name
    // that is not accepted, and a text that is not JSON. The first shows that items read before
    // the error do not replace the old ones.
    for (const char* bad :
         {R"([{"fileID":"x"},)", R"([{"size":"big"}])", R"([{"flags":"[ffNone]"}])", "nope"}) {
        EXPECT_THROW(transfer->FromString(QString::fromLatin1(bad)), Exception) << bad;
        // ASSERT, because Get(0) below needs the item.
        ASSERT_EQ(transfer->Count(), 1) << bad;
        EXPECT_EQ(transfer->Get(0)->fileID, QStringLiteral("f1")) << bad;
    }
}

} // namespace
