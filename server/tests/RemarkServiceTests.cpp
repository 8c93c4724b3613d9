// Remarks in SYS$NOTE of an embedded Firebird system database: newest first, one per record and
// time, and taken away only by their author, an administrator or someone who may change the record.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Data.h"
#include "server/services/Server.RemarkService.h"

namespace {

// This id is both the class's id and the object named in the grants and in the access list, so the
// rights given in SetUp apply only while all of them use the same constant.
const QString SNotesID = QStringLiteral("0000000000000000000000000000C001");

class RemarkServiceTest : public TRecordsTest {
protected:
    TRecordClass* Notes = nullptr;

    void SetUp() override {
        // The base set-up comes first: AddRecordClass takes Storage, Storages and RecordClasses
        // from it. No NOTES table is created, because remarks are kept in SYS$NOTE and name their
        // record by id alone.
        TRecordsTest::SetUp();
        Notes = AddRecordClass(SNotesID, QStringLiteral("NOTES"));
        // Every user below may see the class's records.
        for (const char* user : {"anna", "bert", "carl"}) {
            AddGrantee(QStringLiteral("U_") + QLatin1String(user), QLatin1String(user));
            GrantAccess(QStringLiteral("U_") + QLatin1String(user), SNotesID);
        }
        // Only carl holds w. Anna and bert have access but no right to change, which sets the
        // author apart from a mere reader in the delete test.
        StoreAcl(SNotesID, QStringLiteral("carl:w"));
    }

    static TDateTime At(int hour) { return EncodeDateTime(2026, 3, 1, hour); }
    // The remarks' texts, in the order read.
    QString Texts(IServerSession* session) {
        // When no row set comes back the loop ends at once and the result is an empty text.
        const TRef<IData> rows = session->RemarksRead(nullptr, Notes, nullptr, QStringLiteral("R1"));
        QStringList texts;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            texts.append(V2Str(rows->GetValueByName(r, QStringLiteral("NOTE"))));
        return texts.join(u',');
    }
};

} // namespace

TEST_F(RemarkServiceTest, RemarksComeNewestFirstAndOnePerTime) {
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"));
    // The times are added as 10, 14, 12, so neither the order of insertion nor its reverse passes
    // for newest first. The remark on R2 at 13 would show between fourteen and twelve if the read
    // did not keep to one record.
    anna->RemarkAdd(nullptr, Notes, QStringLiteral("R1"), At(10), QStringLiteral("ten"));
    anna->RemarkAdd(nullptr, Notes, QStringLiteral("R1"), At(14), QStringLiteral("fourteen"));
    anna->RemarkAdd(nullptr, Notes, QStringLiteral("R1"), At(12), QStringLiteral("twelve"));
    anna->RemarkAdd(nullptr, Notes, QStringLiteral("R2"), At(13), QStringLiteral("other record"));
    EXPECT_EQ(Texts(anna.get()), QStringLiteral("fourteen,twelve,ten"));
    EXPECT_TRUE(RaisedMessage([&] {
                    // R1 already has a remark at 12, so the table's primary key refuses the second
                    // one, and its name comes back in the message.
                    anna->RemarkAdd(nullptr, Notes, QStringLiteral("R1"), At(12), QStringLiteral("again"));
                }).contains(QStringLiteral("PK_NOTE")));
    EXPECT_EQ(Column(QStringLiteral("select distinct CUSR from SYS$NOTE")), QStringLiteral("U_anna"));
    // Without access to the records nothing is read.
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] { Texts(SessionOf(QStringLiteral("dora")).get()); }),
              QStringLiteral("You do not have 'Access' right granted on notes"));
}

TEST_F(RemarkServiceTest, OnlyTheAuthorAnAdministratorOrAChangerDeletesARemark) {
    const struct {
        const char* Name;
        TRef<TTestSession> Session;
        bool Deletes;
    } cases[] = {
        {"someone else without w", SessionOf(QStringLiteral("bert")), false},
        {"the author", SessionOf(QStringLiteral("anna")), true},
        {"a holder of w", SessionOf(QStringLiteral("carl")), true},
        {"an administrator", SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The refused case leaves its remark behind. Without this delete the next case's RemarkAdd
        // would hit the same record and time and break PK_NOTE.
        Run(QStringLiteral("delete from SYS$NOTE"));
        SessionOf(QStringLiteral("anna"))
            ->RemarkAdd(nullptr, Notes, QStringLiteral("R1"), At(10), QStringLiteral("x"));
        if (c.Deletes) {
            EXPECT_NO_THROW(c.Session->RemarkDelete(nullptr, Notes, QStringLiteral("R1"), At(10)));
        } else {
            EXPECT_EQ(RaisedMessage<EAccessDenied>(
                          [&] { c.Session->RemarkDelete(nullptr, Notes, QStringLiteral("R1"), At(10)); }),
                      QStringLiteral("You cannot delete a remark of another user on notes"));
        }
        // The count shows that a refusal left the row in place, not just that an error was raised.
        EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$NOTE")),
                  c.Deletes ? QStringLiteral("0") : QStringLiteral("1"));
    }
}
