// Files and folders dropped on a records view and pasted into the document of the focused row, on
// a client of the real server program: letters (a document class) and contacts as detail rows of
// a letter; the question for a name already there, the owner's drop handler and a letter the
// clerk holds; and the selected letters' files signed on the real engine.
#include "desktop/ui/tests/UILettersE2ESupport.h"
#include "desktop/ui/tests/UIMessageAnswers.h"
#include "desktop/ui/tests/UISigningE2ESupport.h"
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Relations.h"

#include "Common/Common.Crypto.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

using namespace UITests;
using namespace RecordsViewTests;


class RecordsViewFilesE2ETest : public TLettersE2ETest {
protected:
    void SetUp() override {
        TLettersE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fView = std::make_unique<TRecordingRecordsView>();
        fView->SetClient(Client.get());
        fView->resize(600, 300);
        fView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fView.get()));
    }
    void TearDown() override {
        fView.reset();
        fRelations.clear();
        TLettersE2ETest::TearDown();
    }
    // A letter with "old.txt", checked in and saved.
    TDataRecord* Letter() {
        auto* letter = static_cast<TDataRecord*>(Set("LETTER")->Add());
        letter->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Files"));
        letter->Files()->Add(QStringLiteral("old.txt"), TextFileOf(QStringLiteral("stored/old.txt"), "old"));
        letter->CheckIn(-1, -1, QStringLiteral("first"));
        letter->Save();
        return letter;
    }
    // Two contacts as detail rows of the letter, shown in the view.
    TDataRecords* Details(TDataRecord* ALetter) {
        fRelations.push_back(TRef<TDataRecordRelation>(new TDataRecordRelation(ALetter)));
        TDataRecordRelation* relation = fRelations.back().get();
        relation->SetType(TDataClassTypes::LookupDependency);
        relation->SetDataClass(Client->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT")));
        relation->SetName(QStringLiteral("CONTACTS"));
        TDataRecords* contacts = relation->Records();
        // Added before the relation turns master-dependent, as rows read from the server would be:
        // the letter is not put in edit.
        for (const char* name : {"Ann", "Bob"})
            contacts->Add()->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        relation->SetType(TDataClassTypes::MasterDetailDependency);
        EXPECT_FALSE(ALetter->IsEditing());
        return contacts;
    }
    void Show(TRecords* ARecords, int32_t AFocused) {
        fView->SetSource(Of(ARecords));
        ASSERT_NE(fView->GetFocusedDataView(), nullptr);
        fView->GetFocusedDataView()->SetFocusedRecordIndex(AFocused);
    }
    // A drop of the paths' file list at the row's middle, as the desktop sends it.
    Qt::DropAction Drop(const QStringList& APaths, int32_t ARow) {
        TDataRecordsView_DataView* data = fView->GetFocusedDataView();
        int column = 0;
        while (column < data->Model()->columnCount() && data->GridView()->isColumnHidden(column))
            ++column;
        const QRect row = data->GridView()->visualRect(data->Model()->index(ARow, column));
        const QPoint at = data->GridView()->viewport()->mapTo(fView.get(), row.center());
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : APaths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(fView.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(fView.get(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    std::unique_ptr<TRecordingRecordsView> fView;
    std::vector<TRef<TDataRecordRelation>> fRelations;
};

TEST_F(RecordsViewFilesE2ETest, TwoFilesDroppedOnADetailRowGoToItsMasterLetterCheckedInAndSaved) {
    TDataRecord* letter = Letter();
    const int32_t minor = letter->VersionMinor();
    TDataRecords* contacts = Details(letter);
    Show(contacts, 0);
    const QString a = TextFileOf(QStringLiteral("drop/a.txt"), "a"), b = TextFileOf(QStringLiteral("drop/b.txt"), "b");

    // The contact's master gets the files.
    fView->GetFocusedDataView()->SetFocusedRecordIndex(1);
    EXPECT_EQ(Drop({a, b}, 1), Qt::CopyAction) << "the source never moves its files";
    EXPECT_EQ(fView->GetFocusedDocument(), letter);
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_FALSE(letter->IsEditing());
    EXPECT_EQ(letter->VersionMinor(), minor + 1);
    EXPECT_EQ(StoredNames(letter), (QStringList{"a.txt", "b.txt", "old.txt"}));
    if (letter->EventDispatcher()) {
        EXPECT_TRUE(letter->EventDispatcher()->Enabled());
    }
    EXPECT_TRUE(QFileInfo::exists(a)) << "the dropped file stays where it was";
}

TEST_F(RecordsViewFilesE2ETest, AFolderBringsItsOwnFilesOnlyAndASkippedNameStillChecksTheLetterIn) {
    TDataRecord* letter = Letter();
    TDataRecords* letters = fSets.back().get();
    Show(letters, TRecordsViewRecordsHelper::IndexOf(Of(letters), TVariant(letter->GetIDText())));
    ASSERT_EQ(fView->GetFocusedDocument(), letter);
    const QString folder = Folder.filePath(QStringLiteral("docs"));
    TextFileOf(QStringLiteral("docs/x.txt"), "x");
    TextFileOf(QStringLiteral("docs/inner/deep.txt"), "deep");
    {
        TAnswers answers;
        fView->PasteFiles({folder, Folder.filePath(QStringLiteral("missing.txt"))});
        EXPECT_TRUE(answers.Shown.isEmpty());
    }
    EXPECT_EQ(StoredNames(letter), (QStringList{"docs", "docs/x.txt", "old.txt"}));
    EXPECT_EQ(Names(letter->Files()), (QStringList{"docs", "docs/x.txt", "old.txt"}));

    // A name already there: the question; Skip keeps the list, yet the letter is checked in.
    const int32_t minor = letter->VersionMinor();
    const QString again = TextFileOf(QStringLiteral("again/old.txt"), "new content");
    {
        TAnswers answers({QStringLiteral("Skip")});
        fView->PasteFiles({again});
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("old.txt\r\n\r\nFile already exists!|Replace,Rename,Skip")});
    }
    EXPECT_EQ(Names(letter->Files()), (QStringList{"docs", "docs/x.txt", "old.txt"}));
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_FALSE(letter->IsEditing());
    EXPECT_EQ(letter->VersionMinor(), minor + 1);
    // Rename keeps both; Replace leaves the new one alone under the name.
    {
        TAnswers answers({QStringLiteral("Rename")});
        fView->PasteFiles({again});
        EXPECT_EQ(answers.Shown.size(), 1);
    }
    EXPECT_EQ(Names(letter->Files()).size(), 4);
    {
        TAnswers answers({QStringLiteral("Replace")});
        fView->PasteFiles({TextFileOf(QStringLiteral("third/docs/x.txt"), "x2").section(u'/', 0, -2)});
        EXPECT_EQ(answers.Shown.size(), 1);
    }
    EXPECT_EQ(Names(letter->Files()).size(), 4);
    // The question closed without a button skips.
    EXPECT_EQ(WithModal<int>([] { return TDataRecordsView::_AskRenameReplace(QStringLiteral("n.txt")); },
                             [](QDialog& ADialog) { QTest::keyClick(&ADialog, Qt::Key_Escape); }),
              2);
}

TEST_F(RecordsViewFilesE2ETest, TheOwnersDropHandlerDecidesAndALetterTheClerkHoldsGetsNothing) {
    TDataRecord* letter = Letter();
    TDataRecords* contacts = Details(letter);
    Show(contacts, 0);
    const QString a = TextFileOf(QStringLiteral("drop/a.txt"), "a");
    // The handler answers later: true keeps the files out, false lets the view add them.
    TRef<IAsyncHandler<bool>> pending;
    TVariant files;
    bool ctrl = true;
    fView->OnDrop = [&](TDataRecordsView*, const TVariant& AFiles, bool ACtrl, const TRef<IAsyncHandler<bool>>& AHandler) {
        files = AFiles;
        ctrl = ACtrl;
        pending = AHandler;
        AHandler->Initialize();
    };
    Drop({a}, 0);
    ASSERT_NE(pending.get(), nullptr);
    ASSERT_TRUE(files.IsArray());
    EXPECT_EQ(files.GetElement(0).AsString(), a);
    EXPECT_FALSE(ctrl);
    pending->Process(true);
    pending = nullptr;
    EXPECT_EQ(Names(letter->Files()), QStringList{"old.txt"});
    EXPECT_FALSE(letter->IsCheckedOut());
    Drop({a}, 0);
    ASSERT_NE(pending.get(), nullptr);
    pending->Process(false);
    pending = nullptr;
    EXPECT_EQ(StoredNames(letter), (QStringList{"a.txt", "old.txt"}));

    // The clerk checks the letter out over a session of his own: nothing is added or checked out.
    TDataRecord* held = HeldByTheClerk(letter);
    ASSERT_TRUE(held && held->IsCheckedOutNOTByMe());
    Show(Details(held), 0);
    fView->OnDrop = nullptr;
    EXPECT_EQ(fView->GetFocusedDocument(), held);
    EXPECT_EQ(Drop({TextFileOf(QStringLiteral("drop/c.txt"), "c")}, 0), Qt::CopyAction);
    held->Files()->Open();
    EXPECT_EQ(Names(held->Files()), (QStringList{"a.txt", "old.txt"}));
    EXPECT_FALSE(held->IsCheckedOutByMe());
}

TEST_F(RecordsViewFilesE2ETest, APasteWhoseCheckOutFailsRaisesAndLeavesTheLetterAsItWas) {
    TDataRecord* letter = Letter();
    TDataRecords* contacts = Details(letter);
    Show(contacts, 0);
    // The clerk takes the letter behind root's back: the paste's check-out fails on the server.
    ClerkChecksOut(letter);
    ASSERT_FALSE(letter->IsCheckedOut());
    QString error;
    try {
        fView->PasteFiles({TextFileOf(QStringLiteral("drop/a.txt"), "a")});
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_TRUE(error.contains(u"already checked out by another user")) << error.toStdString();
    EXPECT_EQ(Names(letter->Files()), QStringList{"old.txt"});
    EXPECT_FALSE(letter->IsEditing());
    EXPECT_FALSE(letter->IsCheckedOutByMe());
    if (letter->EventDispatcher()) {
        EXPECT_TRUE(letter->EventDispatcher()->Enabled());
    }
}

// ---------------------------------------------------------------------------------------------
// Signing the selected letters' files

class RecordsViewSignE2ETest : public RecordsViewFilesE2ETest {
protected:
    void SetUp() override {
        RecordsViewFilesE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fSigning = std::make_unique<TSigningApps>(
            *Client, [this](const QString& ARelative, const QByteArray& AText) { return TextFileOf(ARelative, AText); });
        fLetters = Set("LETTER");
    }
    void TearDown() override {
        fSigning.reset();
        RecordsViewFilesE2ETest::TearDown();
    }
    // A letter of the shared set with files of those names and texts, checked in and saved.
    TDataRecord* SignLetter(const QString& ATitle, std::initializer_list<std::pair<const char*, const char*>> AFiles) {
        auto* letter = static_cast<TDataRecord*>(fLetters->Add());
        letter->SetValueByName(QStringLiteral("TITLE"), ATitle);
        for (const auto& [name, text] : AFiles)
            letter->Files()->Add(QLatin1String(name),
                                 TextFileOf(ATitle + u'/' + QLatin1String(name), QByteArray(text)));
        letter->CheckIn(-1, -1, QStringLiteral("first"));
        letter->Save();
        return letter;
    }
    void SelectLetters(std::initializer_list<TDataRecord*> ALetters) {
        TDataRecordsView_DataView* data = fView->GetFocusedDataView();
        data->ClearSelection();
        for (TDataRecord* letter : ALetters) {
            const int32_t index = TRecordsViewRecordsHelper::IndexOf(Of(fLetters), TVariant(letter->GetIDText()));
            data->GridView()->selectionModel()->select(data->Model()->IndexOfRecord(index),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Waits until no letter is checked out by root or in edit.
    bool Settled(std::initializer_list<TDataRecord*> ALetters) {
        return QTest::qWaitFor(
            [&] {
                return std::none_of(ALetters.begin(), ALetters.end(), [](TDataRecord* ALetter) {
                    return ALetter->IsCheckedOutByMe() || ALetter->IsEditing();
                });
            },
            10000);
    }
    QByteArray Content(TDataRecord* ALetter, const QString& AName) {
        TDocumentFile* file = ALetter->Files()->GetByName(AName);
        if (!file) return "(none)";
        file->Retrieve();
        QFile content(file->Path());
        return content.open(QIODevice::ReadOnly) ? content.readAll() : QByteArray("(unreadable)");
    }

    std::unique_ptr<TSigningApps> fSigning;
    TDataRecords* fLetters = nullptr;
};

TEST_F(RecordsViewSignE2ETest, TheSelectedLettersAreSignedOnceEachAndFailuresAskOrRevert) {
    TDataRecord* both = SignLetter(QStringLiteral("Both"), {{"a.pdf", "first"}, {"b.pdf", "second"}, {"c.txt", "text"}});
    TDataRecord* plain = SignLetter(QStringLiteral("Plain"), {{"notes.txt", "notes"}});
    TDataRecord* bad = SignLetter(QStringLiteral("Bad"), {{"bad.pdf", "bad one"}});
    TDataRecord* mixed = SignLetter(QStringLiteral("Mixed"), {{"good.pdf", "good"}, {"worse.pdf", "bad too"}});
    const int32_t minorBoth = both->VersionMinor(), minorBad = bad->VersionMinor(), minorMixed = mixed->VersionMinor();
    Show(fLetters, 0);

    // No signable file: nothing is shown or checked out; then no certificate: the message alone.
    SelectLetters({plain});
    {
        TAnswers answers;
        fView->Sign();
        QTest::qWait(50);
        EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
    }
    SelectLetters({both});
    {
        TAnswers answers({QStringLiteral("OK")});
        fView->Sign();
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral(
                                     "User has no certificates assigned! Please, contact your Administrator.|OK")});
    }
    EXPECT_FALSE(both->IsCheckedOut());

    // One certificate is used unasked: two files of one letter check it out and in once.
    fSigning->Certificate(QStringLiteral("company"));
    SelectLetters({both, plain});
    {
        TAnswers answers;
        fView->Sign();
        ASSERT_TRUE(QTest::qWaitFor([&] { return both->VersionMinor() == minorBoth + 1; }, 10000));
        ASSERT_TRUE(Settled({both, plain}));
        EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
    }
    EXPECT_EQ(StoredNames(both), (QStringList{"a.pdf", "b.pdf", "c.txt"}));
    EXPECT_EQ(Content(both, QStringLiteral("a.pdf")), QByteArray("first signed"));
    EXPECT_EQ(Content(both, QStringLiteral("b.pdf")), QByteArray("second signed"));
    EXPECT_TRUE(both->Files()->GetByName(QStringLiteral("a.pdf"))->IsSigned());

    // All failing: the list with OK, and the letter is given back.
    SelectLetters({bad});
    {
        TAnswers answers({QStringLiteral("OK")});
        fView->Sign();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Shown.isEmpty(); }, 10000));
        ASSERT_TRUE(Settled({bad}));
        EXPECT_TRUE(answers.Shown[0].startsWith(u"bad.pdf: ")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].endsWith(u"\n|OK")) << answers.Shown[0].toStdString();
    }
    EXPECT_FALSE(bad->IsCheckedOut());
    EXPECT_EQ(bad->VersionMinor(), minorBad);

    // Some failing: the question; "Revert changes?" gives the letter back, "Sign?" keeps it.
    SelectLetters({mixed});
    {
        TAnswers answers({QStringLiteral("Revert changes?")});
        fView->Sign();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Shown.isEmpty(); }, 10000));
        ASSERT_TRUE(Settled({mixed}));
        EXPECT_TRUE(answers.Shown[0].endsWith(u"\n|Sign?,Revert changes?")) << answers.Shown[0].toStdString();
    }
    EXPECT_FALSE(mixed->IsCheckedOut());
    EXPECT_EQ(mixed->VersionMinor(), minorMixed);
    {
        TAnswers answers({QStringLiteral("Sign?")});
        fView->Sign();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mixed->VersionMinor() == minorMixed + 1; }, 10000));
        ASSERT_TRUE(Settled({mixed}));
    }
    EXPECT_EQ(Content(mixed, QStringLiteral("good.pdf")), QByteArray("good signed"));

    // Several certificates: the list; cancelled, nothing is checked out.
    fSigning->Certificate(QStringLiteral("private"));
    fSigning->Certificate(QStringLiteral("third"));
    SelectLetters({both});
    QStringList offered;
    WithModal<bool>(
        [&] {
            fView->Sign();
            return true;
        },
        [&](QDialog& ADialog) {
            auto& picker = static_cast<TSimpleListSelectDialogBase&>(ADialog);
            offered << picker.windowTitle();
            offered << QString::number(picker.tlItems->topLevelItemCount());
            picker.btnCancel->click();
        });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Choose Certificate"), QStringLiteral("3")}));
    EXPECT_FALSE(both->IsCheckedOut());
    EXPECT_FALSE(both->IsEditing());
}

TEST_F(RecordsViewSignE2ETest, ACheckOutThatFailsMidRunLeavesNothingCheckedOutOrInEdit) {
    fSigning->Certificate(QStringLiteral("company"));
    TDataRecord* first = SignLetter(QStringLiteral("First"), {{"a.pdf", "first"}});
    TDataRecord* second = SignLetter(QStringLiteral("Second"), {{"b.pdf", "second"}});
    const int32_t minor = first->VersionMinor();
    // The clerk takes the second letter behind root's back: its check-out fails on the server.
    ClerkChecksOut(second);
    ASSERT_FALSE(second->IsCheckedOut()) << "root's letter does not know yet";
    Show(fLetters, 0);
    SelectLetters({first, second});
    {
        TAnswers answers({QStringLiteral("OK")});
        fView->Sign();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.Shown.isEmpty(); }, 10000));
        ASSERT_TRUE(Settled({first, second}));
        // Every file not started fails with the check-out's error; the list ends the run.
        EXPECT_TRUE(answers.Shown[0].startsWith(u"a.pdf: ")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].contains(u"\nb.pdf: ")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].contains(u"already checked out by another user")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].endsWith(u"\n|OK")) << answers.Shown[0].toStdString();
    }
    EXPECT_FALSE(first->IsCheckedOut()) << "the run's own check-out is undone";
    EXPECT_FALSE(first->IsEditing());
    EXPECT_FALSE(second->IsEditing());
    EXPECT_EQ(first->VersionMinor(), minor);
    EXPECT_EQ(Content(first, QStringLiteral("a.pdf")), QByteArray("first")) << "the local copy put back";
}

} // namespace
