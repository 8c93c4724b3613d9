// The notes views over the client model's recording session: a note written in the note dialog is
// the first row once and what the selection returns, a note a script adds comes first, the same
// record keeps its rows, a memory class shows an empty grid, a bad source is refused, a refused
// read shows "Access denied!", and a note the server refuses is written again or dropped.
#include "desktop/ui/tests/UIRemarksTestSupport.h"

#include "Client/tests/ClientSystemListsSession.h"

#include "desktop/ui/documents/UI.RemarkViewDlg.h"
#include "desktop/ui/documents/UI.RemarksView.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Remarks.h"

#include "Common/Common.Security.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using namespace UITests;
using namespace ClientModelTests;

// The one order ID shared by the loaded record and the notes kept for it; a kept note under
// another ID would not belong to the order the view shows.
const QString SOrderID = QStringLiteral("0a0b0c0d0e0f00112233445566778899");

// The recording session, refusing remark reads or adds when told.
class TRefusingSession : public TRemarkRecordingSession {
public:
    // Stays in force until reset, so every read is refused while it is true.
    bool RefuseRead = false;
    // Counts down with each refused add: with 1, the first RemarkAdd throws and the second reaches
    // the recording session.
    int RefuseAdds = 0;
    TRef<IData> RemarksRead(ITransaction* ATransaction, IDataClass* AClass, IStorage* AStorage,
                            const QString& AID) override {
        if (RefuseRead) throw EAccessDenied(QStringLiteral("You do not have 'r' right granted on orders"));
        return TRemarkRecordingSession::RemarksRead(ATransaction, AClass, AStorage, AID);
    }
    void RemarkAdd(ITransaction* ATransaction, IDataClass* AClass, const QString& AID, TDateTime ADate,
                   const QString& AText) override {
        // The throw comes before the base call, so a refused add is neither kept nor recorded, and
        // Calls("RemarkAdd") counts accepted notes only.
        if (RefuseAdds > 0) {
            --RefuseAdds;
            throw Exception(QStringLiteral("The note store is full"));
        }
        TRemarkRecordingSession::RemarkAdd(ATransaction, AClass, AID, ADate, AText);
    }
};

struct RemarksViewFixture : SystemListsFixture {
    // A plain pointer for setting the refusals and the kept notes; the reference in server is what
    // owns the session.
    TRefusingSession* refusing = nullptr;
    TRef<TDataRecords> orders;
    TDataRecord* order = nullptr;

    void SetUp() override {
        refusing = new TRefusingSession();
        // The refusing session has to be in place before the base SetUp runs, and the records
        // below can only be built once that has provided session.
        server = TRef<TRemarkRecordingSession>(refusing);
        SystemListsFixture::SetUp();
        orders = TRef<TDataRecords>(new TDataRecords(session.get(), Class("ORDERS")));
        orders->Load(ClientDataTests::Table({"ID", "NAME"}, {TVariantArray{SOrderID, QStringLiteral("First")}}).get());
        order = orders->First<TDataRecord>();
        ASSERT_NE(order, nullptr);
    }
    void TearDown() override {
        // The records were built on a raw session pointer, so they are released before the base
        // class takes its session down.
        orders = nullptr;
        SystemListsFixture::TearDown();
    }
};

TEST_F(RemarksViewFixture, ANoteAddedThroughTheViewIsTheFirstRowOnceAndTheSelection) {
    // Kept before the view gets its record, because SetRecord is what reads the notes; one kept
    // later would not appear in the first comparison.
    refusing->Kept.push_back({SOrderID, EncodeDateTime(2026, 1, 2, 3, 4, 5, 0), QStringLiteral("ann"),
                              QStringLiteral("older")});
    TRemarksView view;
    view.SetRecord(order);
    EXPECT_EQ(RemarkRows(view), QStringList{QStringLiteral("older")});
    // The last argument chooses how the note dialog ends: true confirms the note, false cancels it
    // as in the second call below.
    WriteRemark(view, QStringLiteral("call back, Grüße"), true);
    EXPECT_EQ(RemarkRows(view), (QStringList{QStringLiteral("call back, Grüße"), QStringLiteral("older")}));
    EXPECT_EQ(Calls("RemarkAdd").size(), 1);
    // GetSelected follows the grid's selection, so the new row is selected before it is asked for.
    view.RemarksGrid->selectRow(0);
    const std::vector<TRemark*> selected = view.GetSelected();
    // An assertion that ends the test, since the lines below index the first element.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetRemarkAsText(), QStringLiteral("call back, Grüße"));
    EXPECT_EQ(view.GetFocusedRemark(), selected[0]);

    WriteRemark(view, QStringLiteral("dropped"), false);
    EXPECT_EQ(RemarkRows(view).size(), 2) << "a cancelled note adds no row";
    EXPECT_EQ(Calls("RemarkAdd").size(), 1);

    // The same record again keeps the rows and reads nothing.
    view.SetRecord(order);
    EXPECT_EQ(RemarkRows(view).size(), 2);
    // The count covers the whole test: the first SetRecord made the single read, and neither the
    // added note nor the second SetRecord made another.
    EXPECT_EQ(Calls("RemarksRead").size(), 1);
}

TEST_F(RemarksViewFixture, ANoteAScriptAddsComesFirstAndFollowsItsChanges) {
    // The cast goes through IzevRecord to name the interface by which the record becomes an
    // IUnknown.
    TRemarksView view;
    // As a script hands it over: the record in a variant.
    view.SetSource(TVariant(static_cast<IUnknown*>(static_cast<IzevRecord*>(order))));
    EXPECT_EQ(view.GetRecord(), order);
    // The note is added to the record's own list and not through the view, so the row can only
    // appear if the model follows that list. It shows with its text even before Save.
    TRemark* remark = order->GetRemarks()->Add();
    remark->SetRemarkAsText(QStringLiteral("from a script"));
    EXPECT_EQ(RemarkRows(view), QStringList{QStringLiteral("from a script")});
    remark->Save();
    // User and date are looked at only after Save, when the note has been handed to the session.
    EXPECT_EQ(view.Model->index(0, TRemarksModel::colUser).data().toString(), QStringLiteral("ann"));
    EXPECT_FALSE(view.Model->index(0, TRemarksModel::colDate).data().toString().isEmpty());
    EXPECT_EQ(view.Model->index(0, TRemarksModel::colCaption).data(Qt::ToolTipRole).toString(),
              QStringLiteral("ann\r\n") + TRemarksModel::DateText(remark));
    // An empty variant is a valid source that clears record and rows, unlike the number that the
    // bad source test passes.
    view.SetSource(TVariant());
    EXPECT_EQ(view.Model->rowCount(), 0);
    EXPECT_EQ(view.GetRecord(), nullptr);
}

TEST_F(RemarksViewFixture, AMemoryClassShowsAnEmptyGridWithoutText) {
    // The flags are set on the class before a new record list is built from it; the fixture's own
    // orders are not used here.
    Class("ORDERS")->SetFlags(0x4000);
    TRef<TDataRecords> memory(new TDataRecords(session.get(), Class("ORDERS")));
    memory->Load(ClientDataTests::Table({"ID", "NAME"}, {TVariantArray{SOrderID, QStringLiteral("M")}}).get());
    TRemarksView view;
    view.SetRecord(memory->First<TDataRecord>());
    EXPECT_EQ(view.Model->rowCount(), 0);
    EXPECT_EQ(view.EmptyText(), QString());
    // The grid is empty because nothing was asked of the session, not because a read came back
    // empty or was refused.
    EXPECT_TRUE(Calls("RemarksRead").isEmpty());
}

TEST_F(RemarksViewFixture, ABadSourceIsRefusedAndARefusedReadShowsAccessDenied) {
    TRemarksView view;
    // Caught by hand because the exact message is compared; ADD_FAILURE reports the case where
    // nothing is thrown.
    try {
        view.SetSource(TVariant(42));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("RemarksView.Source accepts only Record or RecordsView objects!"));
    }
    // Set before SetRecord, which does the read. The exception does not leave SetRecord: the view
    // turns it into the AccessDenied state and the text for the empty grid.
    refusing->RefuseRead = true;
    view.SetRecord(order);
    EXPECT_TRUE(view.AccessDenied());
    EXPECT_EQ(view.EmptyText(), QStringLiteral("Access denied!"));
    EXPECT_EQ(view.Model->rowCount(), 0);
    // The cast gives the null a record type. Clearing the record also clears the refusal text, so
    // it does not linger on a view without a record.
    view.SetRecord(static_cast<TDataRecord*>(nullptr));
    EXPECT_EQ(view.EmptyText(), QString());
}

TEST_F(RemarksViewFixture, ANoteTheServerRefusesIsWrittenAgainWithItsText) {
    refusing->RefuseAdds = 1;
    TRemarksView view;
    view.SetRecord(order);
    QStringList seen;
    int dialogs = 0;
    bool answered = false;
    // CreateNew blocks while its dialogs are open, so a timer, served by their event loops, plays
    // the user's part.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A tick may fall between two dialogs or before one is on screen; it then does nothing and
        // the next one tries again.
        if (!modal || !modal->isVisible()) return;
        if (auto* message = qobject_cast<TMessageDialog*>(modal)) {
            seen << message->MessageLabel()->text();
            // The first button of the error box leads back to the note dialog.
            message->Buttons()[0]->click();
            return;
        }
        auto* note = qobject_cast<TRemarkViewDialog*>(modal);
        if (!note) return;
        ++dialogs;
        seen << note->RemarkView->RemarkMemo->toPlainText();
        // Text is typed into the first dialog only, so finding it in the second proves that the
        // view carried it over.
        if (dialogs == 1) note->RemarkView->RemarkMemo->setPlainText(QStringLiteral("typed once"));
        note->btnOK->click();
        answered = true;
    });
    poll.start();
    view.CreateNew();
    poll.stop();
    EXPECT_TRUE(answered);
    // The order of events: an empty note dialog, the server's error, then a note dialog already
    // filled with the typed text.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("The note store is full"), QStringLiteral("typed once")}));
    EXPECT_EQ(RemarkRows(view), QStringList{QStringLiteral("typed once")});
    // Two attempts were made but one was refused before recording, which leaves one call and one
    // row.
    EXPECT_EQ(Calls("RemarkAdd").size(), 1);
}

} // namespace
