// The files view on the real server program: letters (a document class) with folders, files and
// versions saved by root, contacts as records that are no documents, and a file view of the
// recording viewer as the files view's target; its commands and context menu as root, with the
// clerk holding a letter checked out, and a recording xdg-open first on PATH.
#include "desktop/ui/tests/UILettersE2ESupport.h"
#include "desktop/ui/tests/UIMessageAnswers.h"
#include "desktop/ui/tests/UISigningE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/documents/UI.FilesView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Icons.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "desktop/ui/framework/UI.DragAndDrop.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Stream.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QMimeData>
#include <QFileDialog>
#include <QBuffer>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <optional>

namespace {

using namespace UITests;

// Answers a file dialog with a whole path typed into its name box. Picking through selectFile
// depends on when the dialog's folder model catches up, which differs with the event delivery.
void AcceptFileDialog(QFileDialog& ADialog, const QString& APath) {
    // Relies on Qt's own widget dialog, whose name box carries this object name. The platform's
    // native dialog has no such child, so the dialogs driven here must not be native ones.
    ADialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(APath);
    // QFileDialog::accept is protected but is a slot, so it is reached by name through the meta
    // object. Within one thread the call is direct: the dialog has taken the path by the time this
    // function returns.
    QMetaObject::invokeMethod(&ADialog, "accept");
}

// Tests built on this fixture compare three states that can drift apart: the rows the view shows
// (Rows, Cell), the letter object in memory, and what the server holds (StoredNames, StoredMinor,
// Reread). A command that changes the first two but does not save is caught by the third.
class FilesViewE2ETest : public TLettersE2ETest {
protected:
    // A letter with the folder "docs" (b.txt, a.txt) and the file "top.txt", checked in as 1.1.
    TDataRecord* Letter() {
        // The record has to exist before its file list can be filled, and the check-in and the
        // save come last so that the folder and its files belong to the first version. Later
        // checks count on the four names this gives: docs, docs/a.txt, docs/b.txt and top.txt.
        auto* letter = static_cast<TDataRecord*>(Set("LETTER")->Add());
        letter->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("With files"));
        // The third argument makes the entry a folder. It has no local file behind it, hence the
        // empty path.
        TDocumentFile* docs = letter->Files()->InternalAdd(QStringLiteral("docs"), QString(), true);
        // b.txt goes in before a.txt on purpose: a tree that lists a before b must have sorted
        // them and cannot just repeat the order of insertion. The sizes differ as well, and the 10
        // bytes of a.txt are what the save and properties tests look for.
        docs->Files()->Add(QStringLiteral("b.txt"), FileOf(QStringLiteral("b.txt"), 20));
        docs->Files()->Add(QStringLiteral("a.txt"), FileOf(QStringLiteral("a.txt"), 10));
        letter->Files()->Add(QStringLiteral("top.txt"), FileOf(QStringLiteral("top.txt"), 5));
        letter->CheckIn(-1, -1, QStringLiteral("first"));
        letter->Save();
        return letter;
    }
    // The letter with a file of that size more, checked in with the comment.
    void AddFile(TDataRecord* ALetter, const QString& AName, qint64 ASize, const QString& AComment) {
        // The check-out comes first and the check-in with the save last, the same sequence the
        // view's own commands go through. Since the call works on the letter and not through a
        // view, a view bound earlier may need a reload to show the new file.
        ALetter->CheckOut();
        ALetter->Files()->Add(AName, FileOf(AName, ASize));
        ALetter->CheckIn(-1, -1, AComment);
        ALetter->Save();
    }
    // The view is shown at a fixed size because the tests send it real key, mouse and drop events,
    // which need a focus, a header and row rectangles that have been laid out. The client is set
    // before any record is bound. The caller owns the view, which therefore goes at the end of the
    // test's scope, before the fixture is torn down.
    std::unique_ptr<TFilesView> NewView() {
        auto view = std::make_unique<TFilesView>();
        view->SetClient(Client.get());
        view->resize(420, 260);
        view->show();
        return view;
    }
    // Reads the model and not the painted tree. A folder's children are put into the model when it
    // opens, so a closed folder that was never opened gives an empty list. The texts are the shown
    // ones: top.txt appears as "top" until SetShowExtension(true).
    static QStringList Rows(TFilesView& AView, const QModelIndex& AParent = {}) {
        QStringList rows;
        for (int r = 0; r < AView.Model->rowCount(AParent); ++r)
            rows << AView.Model->index(r, Tree_Name, AParent).data().toString();
        return rows;
    }
    // Takes an index of any column and moves to the wanted column in the same row under the same
    // parent, so it works for rows inside folders too.
    static QString Cell(TFilesView& AView, const QModelIndex& AIndex, int AColumn) {
        return AView.Model->index(AIndex.row(), AColumn, AIndex.parent()).data().toString();
    }

    // The letter as the server now has it, read into a set of its own.
    TDataRecord* Reread(TDataRecord* ALetter) {
        // A failed lookup is reported with EXPECT because ASSERT cannot be used in a function that
        // returns a value. The null then goes on to the caller, which has to test it before use,
        // as Stored does.
        TDataRecord* fresh = Set("LETTER")->GetByID<TDataRecord>(TVariant(ALetter->GetIDText()));
        EXPECT_NE(fresh, nullptr);
        return fresh;
    }
    // The letter's MINOR as the server has it.
    int32_t StoredMinor(TDataRecord* ALetter) {
        // Asks the server directly for the row, past any state the letter object holds. No row, or
        // more than one, gives -1, so a comparison with a minor taken from the letter fails with a
        // readable number instead of stopping at a null row.
        const TRef<IData> row =
            Client->Session()->Server()->RecordRead(nullptr, ALetter->GetDataClass(), false, ALetter->GetIDText());
        return row && row->GetRecordsCount() == 1 ? row->GetValueByName(0, QStringLiteral("MINOR")).AsInteger() : -1;
    }
    // The node of the first top-level row with that name, focused and selected alone.
    static void Select(TFilesView& AView, const QStringList& ANames, const QModelIndex& AParent = {}) {
        // Rows are added to the selection without clearing it, so several names can be given and
        // the old selection has to go first. The match is on the shown text, so it depends on the
        // extension switch. The focus ends on the last match in row order, not in the order of the
        // list: for {"top.txt", "docs"} that is top.txt. With no match the selection is empty, but
        // the current index stays where it was.
        AView.Tree->clearSelection();
        for (int r = 0; r < AView.Model->rowCount(AParent); ++r) {
            const QModelIndex index = AView.Model->index(r, Tree_Name, AParent);
            if (!ANames.contains(index.data().toString())) continue;
            AView.Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The lookup goes by object name, not by caption, so a changed caption does not disturb it. An
    // unknown name gives null, which the callers do not expect: the names in their tables must
    // match those of the menu.
    static QAction* Item(TFilesView& AView, const char* AName) {
        return AView.ContextMenu->findChild<QAction*>(QLatin1String(AName));
    }
};


// An xdg-open first on PATH that writes each of its arguments on a line of its log.
class TRecordingOpener {
public:
    // Keeps the old PATH for the destructor. The environment belongs to the whole process and is
    // inherited by programs started later, so an opener has to be created before the first command
    // that could open a file.
    TRecordingOpener() : fPath(qgetenv("PATH")) {
        const QString stub = fBin.filePath(QStringLiteral("xdg-open"));
        QFile file(stub);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // One line for each argument, appended, so the number of lines equals the number of files
        // handed over as long as each call gets one path. The log does not exist until the first
        // call, which Calls reads as an empty list.
        file.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"" + QFile::encodeName(Log()) + "\"\n");
        file.close();
        // The script is closed before it is made executable and used: closing writes out its text,
        // and Linux refuses to run a file that is still open for writing.
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The stub's folder goes in front so that it hides a real xdg-open. The rest of PATH
        // stays, since other programs may still be looked up there.
        qputenv("PATH", QFile::encodeName(fBin.path()) + ':' + fPath);
    }
    // The destructor's body runs before the members are destroyed, so PATH is back to its old
    // value before the temporary folder disappears.
    ~TRecordingOpener() { qputenv("PATH", fPath); }
    QString Log() const { return fBin.filePath(QStringLiteral("calls.log")); }
    // The arguments so far, waiting up to two seconds for the expected count.
    QStringList Calls(int AExpected) const {
        // The opened program runs as a process of its own, so the log is read anew at each poll
        // until enough lines are there. On a timeout the lines found so far are returned and the
        // caller's count fails. Asking for one more than expected makes the call wait the full two
        // seconds, which gives an unwanted extra call time to show up; asking for the exact number
        // returns at once.
        QStringList lines;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(Log());
                lines = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                       : QStringList();
                return lines.size() >= AExpected;
            },
            2000);
        return lines;
    }

private:
    QTemporaryDir fBin;
    QByteArray fPath;
};

// Follows one view through every kind of source: a document, the same document again, a record
// that is no document, nothing, a document without files and finally a value of the wrong type.
TEST_F(FilesViewE2ETest, ADocumentShowsItsTreeAndOtherSourcesTheirMessages) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
    EXPECT_TRUE(view->Tree->rootIsDecorated()) << "a top-level folder with files";
    EXPECT_EQ(view->Model->headerData(Tree_Name, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Files"));
    EXPECT_EQ(view->Model->headerData(Tree_DocVersion, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Version for sortting"));
    const QModelIndex docs = view->Model->index(0, 0);
    view->Tree->expand(docs);
    EXPECT_EQ(Rows(*view, docs), (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "filled when it opens, by name";
    // The version column: the owner's major and minor, with the file's BUILD when it is 0 or more.
    TFilesNode* node = view->Model->NodeOf(view->Model->index(0, 0, docs));
    // The BUILD value is set straight on the file object and the node is then filled again by
    // hand, so the loop tests only how the text is put together. For a letter at 1.1 the three
    // values give "1.1" for -1, "1.1.0" for a null value, which counts as 0, and "1.1.3" for 3.
    TDocumentFile* file = view->GetDocumentFile(node);
    const QString owner = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor());
    const std::pair<TVariant, QString> builds[] = {
        {TVariant(int32_t(-1)), owner}, {TVariant(), owner + QStringLiteral(".0")}, {TVariant(int32_t(3)), owner + QStringLiteral(".3")}};
    for (const auto& [build, shown] : builds) {
        file->InternalSetValueByIndex(file->IndexOfField(QStringLiteral("BUILD")), build, false);
        view->FillFileNodeData(node, file, false);
        EXPECT_EQ(Cell(*view, view->Model->index(0, 0, docs), Tree_Version), shown);
    }
    view->SetShowExtension(true);

    // The bound record again reloads nothing.
    TFilesNode* root = view->Model->Root();
    // An unchanged root pointer shows that the tree was not rebuilt, so expansion and selection
    // survive a repeated binding. The pointer is taken after the extension switch, so nothing but
    // this call lies between the two readings.
    view->SetRecord(letter);
    EXPECT_EQ(view->Model->Root(), root);

    const struct {
        const char* name;
        std::function<void()> bind;
        QString background;
    } rows[] = {
        {"a contact", [&] { view->SetRecord(static_cast<TDataRecord*>(Set("CONTACT")->Add())); },
         QStringLiteral("Selected record is not a document and has no files")},
        {"nothing", [&] { view->SetSource(TVariant()); }, QString()},
        // A document without files says how they get in.
        {"a new letter", [&] { view->SetRecord(static_cast<TDataRecord*>(Set("LETTER")->Add())); },
         QStringLiteral("No files yet. Drop files here, paste them with Ctrl+V, or make a new file from a template with "
                        "New in the context menu.")},
    };
    // The rows run one after another on the same view, so each also proves that the text of the
    // one before is replaced. Binding nothing must bring the background text back to empty after
    // the contact's message.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.bind();
        EXPECT_EQ(view->BackgroundText(), row.background);
        EXPECT_EQ(view->Model->rowCount(), 0);
    }
    try {
        // A variant may hold anything, so a wrong type is found when it is set and is reported by
        // an exception. ADD_FAILURE marks the path on which none is thrown.
        view->SetSource(TVariant(QStringLiteral("letter")));
        ADD_FAILURE() << "a text was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FilesView.Source accepts only Record or RecordsView objects!"));
    }
    // After the throw Source() returns the refused value. Code that catches the exception cannot
    // count on still finding the former source there.
    EXPECT_EQ(V2Str(view->Source()), QStringLiteral("letter"));
}

// Shows the two kinds of version nodes: the current one stands for the live letter and is open
// from the start, an older one stands for a record of its own and is filled when opened.
TEST_F(FilesViewE2ETest, VersionsComeNewestFirstWithTheCurrentOneOpenOnItsLiveFiles) {
    TDataRecord* letter = Letter();
    letter->CheckOut();
    letter->Files()->Add(QStringLiteral("second.txt"), FileOf(QStringLiteral("second.txt"), 3));
    letter->CheckIn(-1, -1, QStringLiteral("second"));
    letter->Save();
    // Both numbers are worked out from the letter instead of being written down. With the first
    // check-in at 1.1 and the second one minor higher, current is "1.2" and previous "1.1".
    const QString current = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor());
    const QString previous = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor() - 1);

    const std::unique_ptr<TFilesView> view = NewView();
    // Set before the record is bound, so the very first load already builds version nodes and not
    // the plain file tree.
    view->SetShowVersions(true);
    view->SetRecord(letter);
    EXPECT_EQ(view->Model->headerData(Tree_Name, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Versions"));
    EXPECT_TRUE(view->Tree->rootIsDecorated());
    const QStringList versions = Rows(*view);
    // An assertion and not an expectation, because the lines below read the entries 0 and 1.
    ASSERT_GE(versions.size(), 2) << versions.join(u'|').toStdString();
    for (const QString& name : versions)
        EXPECT_TRUE(name == QLatin1String("Working Version") || name.contains(QStringLiteral(" \u00B7 ")))
            << name.toStdString();
    const QModelIndex newest = view->Model->index(0, 0);
    EXPECT_TRUE(versions[0].startsWith(current + QStringLiteral(" \u00B7 root \u00B7 "))) << versions[0].toStdString();
    EXPECT_EQ(Cell(*view, newest, Tree_Version), current);
    EXPECT_TRUE(view->Tree->isExpanded(newest)) << "the current version is open";
    EXPECT_TRUE(Rows(*view, newest).contains(QStringLiteral("second")));
    // Being the same object matters for every command run on this node: changes go to the letter
    // itself. The older node below must give a different object, so that its files are those of
    // that version.
    EXPECT_EQ(view->GetDocument(view->Model->NodeOf(newest)), letter) << "on the document's live files";

    const QModelIndex older = view->Model->index(1, 0);
    EXPECT_TRUE(versions[1].startsWith(previous + QStringLiteral(" \u00B7 "))) << versions[1].toStdString();
    // The node holds no rows although the version has files; expanding it is what loads them. Code
    // that walks the model has to open a node before it can trust its row count.
    EXPECT_EQ(view->Model->rowCount(older), 0) << "filled only when opened";
    view->Tree->expand(older);
    // The older version lacks second.txt, which came with the later check-in. This proves that the
    // files are read for that version and are not a copy of the live list.
    EXPECT_EQ(Rows(*view, older), (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
    EXPECT_NE(view->GetDocument(view->Model->NodeOf(older)), letter) << "the version record";
}

// The sort order lives in the settings, which the views share, so the first part of the test has
// to leave them as it found them for the second part.
TEST_F(FilesViewE2ETest, TheNameOrderIsStoredUnderTheViewsPrefixAndReadOnlyPassesDownAFolder) {
    TDataRecord* letter = Letter();
    for (const QString& app : {QString(), QStringLiteral("Letters.App")}) {
        SCOPED_TRACE(app.toStdString());
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetOwnerApp(app);
        view->SetRecord(letter);
        // The two forms of the key differ in their dots: without an app it is "FilesViewnameSort",
        // with one "Letters.App.FilesView.nameSort". The exact spelling matters, because an order
        // stored under one key is not found under another.
        const QString key = app.isEmpty() ? QStringLiteral("FilesViewnameSort") : app + QStringLiteral(".FilesView.nameSort");
        EXPECT_EQ(view->GetSettingPreffix() + QStringLiteral("nameSort"), key);
        // The click goes to the header's viewport, ten pixels inside the name section. It turns
        // the ascending order round: 2 is stored and "top" now comes before "docs".
        QTest::mouseClick(view->Tree->header()->viewport(), Qt::LeftButton, {},
                          QPoint(view->Tree->header()->sectionViewportPosition(Tree_Name) + 10, 5));
        EXPECT_EQ(V2Int(Settings()->ValueDefault(key, TVariant()), 0), 2);
        EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("top"), QStringLiteral("docs")}));
        // Puts the ascending order back. The view made after the loop uses the key without an app
        // and takes row 0 for the folder; with 2 still stored, row 0 would be top.txt.
        Settings()->SetValue(key, TVariant(int32_t(1)));
    }

    TDocumentFile* docs = letter->Files()->GetByName(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    // The flag is set on the folder alone. The view has to find it for docs/a.txt by looking at
    // the parents, while top.txt beside the folder stays writable.
    docs->SetReadOnly(true);
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QModelIndex folder = view->Model->index(0, 0);
    view->Tree->expand(folder);
    EXPECT_TRUE(view->IsReadOnly(view->Model->NodeOf(folder)));
    EXPECT_TRUE(view->IsReadOnly(view->Model->NodeOf(view->Model->index(0, 0, folder))));
    EXPECT_FALSE(view->IsReadOnly(view->Model->NodeOf(view->Model->index(1, 0))));
    docs->SetReadOnly(false);

    // A path that is nowhere leaves the expansion as it was; one inside a folder opens it.
    view->Tree->collapse(folder);
    // Children of a closed folder may not be in the model yet, so a search by path has to open
    // folders on its way. After a miss the folder must be closed again, or a failed search would
    // leave the user's tree changed.
    EXPECT_EQ(view->FindNodeByPath(nullptr, QStringLiteral("/nowhere")), nullptr);
    EXPECT_FALSE(view->Tree->isExpanded(folder));
    TDocumentFile* inner = letter->Files()->GetByName(QStringLiteral("docs/a.txt"));
    ASSERT_NE(inner, nullptr);
    // On a hit the folder stays open, so that the found node can be shown and focused.
    EXPECT_EQ(view->GetDocumentFile(view->FindNodeByPath(nullptr, inner->Path())), inner);
    EXPECT_TRUE(view->Tree->isExpanded(folder));
}

// The layout event tells the owner that something worth storing has changed. The widths set while
// a record is loaded must not raise it, or just showing a letter would look like a change made by
// the user.
TEST_F(FilesViewE2ETest, EverySecondColumnResizeRaisesTheLayoutEventButNoneDuringALoad) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    int changes = 0;
    view->OnLayoutChanged = [&](QObject*) { ++changes; };
    view->SetRecord(letter);
    EXPECT_EQ(changes, 0);
    view->SetShowComment(true);
    // Each width differs from the one before, so each call is a real resize. Of the five, the
    // widths 60, 80 and 100 raise the event and 70 and 90 do not, which gives 3.
    for (int width : {60, 70, 80, 90, 100})
        view->Tree->setColumnWidth(Tree_Comment, width);
    EXPECT_EQ(changes, 3) << "the first, third and fifth";
    view->SetShowVersions(true);
    // Switching to versions adds exactly one event to the three, whatever else the switch does to
    // the tree.
    EXPECT_EQ(changes, 4);
}

// Covers the three ways in which a selection is delivered: once after a pause, at once when the
// delay is off, and put off when a handler moves the focus itself.
TEST_F(FilesViewE2ETest, QuickMovesSelectOnceAfterTheDelayAndTheTargetShowsEachFile) {
    AddViewer(QStringLiteral("txt"), QStringLiteral("recording1"));
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    // The view keeps a pointer to the target without owning it. The target is declared later and
    // so dies first, which is why it is unregistered at the end of the test.
    TFileView target;
    target.SetClient(Client.get());
    view->RegisterTarget(&target);
    QStringList selected;
    view->OnSelect = [&](TFilesView*, TDataRecord*, TDocumentFile* AFile) {
        selected << (AFile ? AFile->GetName() : QStringLiteral("(none)"));
    };
    view->SetRecord(letter);
    view->Tree->expand(view->Model->index(0, 0));
    view->Tree->setFocus();
    // Binding the record and giving the focus start a delivery of their own. It is awaited and
    // thrown away here, so that the list below holds only what the key presses cause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.isEmpty(); }, 2000));
    selected.clear();
    // With docs open, three steps down from the first row pass docs/a.txt and docs/b.txt and end
    // on top.txt. Each step restarts the wait, so the two files on the way are not delivered.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view->Tree, Qt::Key_Down);
    QTest::qWait(100);
    EXPECT_TRUE(selected.isEmpty()) << "not before 300 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.isEmpty(); }, 2000));
    // Longer than one more delay of 300 ms: a second, late delivery would land in the list before
    // it is compared.
    QTest::qWait(400);
    EXPECT_EQ(selected, QStringList{QStringLiteral("top.txt")});
    EXPECT_EQ(target.File(), letter->Files()->GetByName(QStringLiteral("top.txt")));
    // The target must hold the file and its local path together; a file set without its path would
    // leave the viewer with nothing to read.
    EXPECT_EQ(target.FilePath(), target.File()->Path());

    view->SetEnableSelectionDelay(false);
    // Nothing is awaited after the two keys below, so the deliveries have to happen inside the key
    // events. From top.txt the steps up reach docs/b.txt and then docs/a.txt.
    selected.clear();
    QTest::keyClick(view->Tree, Qt::Key_Up);
    QTest::keyClick(view->Tree, Qt::Key_Up);
    EXPECT_EQ(selected, (QStringList{QStringLiteral("docs/b.txt"), QStringLiteral("docs/a.txt")})) << "every move";
    EXPECT_EQ(target.File(), letter->Files()->GetByName(QStringLiteral("docs/a.txt")));

    // A handler that moves the focus gets its second delivery after it has returned.
    selected.clear();
    // depth counts the handler calls running at the moment and deepest keeps the highest value
    // seen. If the view delivered from within the handler's own change of focus, deepest would be
    // 2.
    int depth = 0, deepest = 0;
    bool moved = false;
    view->OnSelect = [&](TFilesView* AView, TDataRecord*, TDocumentFile* AFile) {
        deepest = std::max(deepest, ++depth);
        selected << (AFile ? AFile->GetName() : QStringLiteral("(none)"));
        if (!moved) {
            // Set before the focus is moved, so that a nested call could not move it again and
            // loop without end.
            moved = true;
            // Row 1 at the top level is top.txt. The step up from docs/a.txt reached docs, so the
            // expected order is "docs" and then "top.txt", the second from the event loop even
            // though the delay is off.
            AView->Tree->setCurrentIndex(AView->Model->index(1, 0));
        }
        --depth;
    };
    QTest::keyClick(view->Tree, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.size() == 2; }, 2000));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("docs"), QStringLiteral("top.txt")}));
    EXPECT_EQ(deepest, 1) << "not nested";
    view->UnregisterTarget(&target);
}

// The rule behind the table is that a command leaves the check-out state as it found it. Closing
// the question counts as No.
TEST_F(FilesViewE2ETest, DeleteChecksOutDeletesChecksInAndSavesAndKeepsACheckOutItFound) {
    const struct {
        const char* name;
        bool checkedOut;
        QString answer;
        bool deleted;
    } rows[] = {
        {"not checked out, yes", false, QStringLiteral("&Yes"), true},
        {"checked out, yes", true, QStringLiteral("&Yes"), true},
        {"not checked out, no", false, QStringLiteral("&No"), false},
        {"closed", false, QStringLiteral("Escape"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TDataRecord* letter = Letter();
        // Taken before the check-out, as the number the stored version is compared with after the
        // command.
        const int32_t minor = letter->VersionMinor();
        if (row.checkedOut) letter->CheckOut();
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetRecord(letter);
        Select(*view, {QStringLiteral("top")});
        {
            // The question is asked inside DeleteFile, so the prepared answer has to exist before
            // the call. What was shown is recorded as the text, a bar and the captions of the
            // buttons.
            TAnswers answers({row.answer});
            view->DeleteFile();
            EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("Delete?|&Yes,&No")});
        }
        EXPECT_EQ(letter->IsCheckedOutByMe(), row.checkedOut) << "a check-out it made is checked in again";
        EXPECT_FALSE(letter->IsEditing()) << "saved";
        EXPECT_EQ(Rows(*view).contains(QStringLiteral("top")), !row.deleted);
        EXPECT_EQ(!StoredNames(letter).contains(QStringLiteral("top.txt")), row.deleted);
        // A new version arises only when the view did the check-in itself. From minor 1 the first
        // row ends at 2, while the second stays at 1: its check-out remains open, though the
        // deletion is already saved on the server.
        EXPECT_EQ(StoredMinor(letter), minor + (row.deleted && !row.checkedOut ? 1 : 0));
    }
}

// A batch is all or nothing: when a later entry fails, the earlier deletions are taken back
// together with the view's own check-out.
TEST_F(FilesViewE2ETest, AFailingDeleteLosesNothing) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    int calls = 0;
    // The handler is asked for each selected entry. By throwing at the second call it stops the
    // batch when one deletion has gone through already, the case in which a half-done result could
    // be kept.
    view->OnDelete = [&](TFilesView*, TDataRecord*, TDocumentFile*) {
        if (++calls == 2) throw Exception(QStringLiteral("Stopped by the handler"));
    };
    Select(*view, {QStringLiteral("top"), QStringLiteral("docs")});
    // The second answer is for the exception's message. DeleteFile catches the exception and shows
    // its text; it does not reach the caller.
    TAnswers answers({QStringLiteral("&Yes"), QStringLiteral("OK")});
    view->DeleteFile();
    EXPECT_EQ(answers.Shown, (QStringList{QStringLiteral("Delete?|&Yes,&No"), QStringLiteral("Stopped by the handler|OK")}));
    EXPECT_EQ(calls, 2) << "the first file was deleted";
    EXPECT_FALSE(letter->IsCheckedOut()) << "the check-out is undone";
    EXPECT_FALSE(letter->IsEditing());
    const QStringList all{QStringLiteral("docs"), QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt"),
                          QStringLiteral("top.txt")};
    // All four names have to be back in memory, in the view and on the server. Checking just one
    // of them could hide a view that was not loaded again after the undo.
    EXPECT_EQ(Names(letter->Files()), all);
    EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
    EXPECT_EQ(StoredNames(letter), all);
}

// Renaming runs in stages: arm the item, check out, open the editor, take the text, ask, and then
// store. The table varies the typed text and the answer.
TEST_F(FilesViewE2ETest, RenameAsksForAnyChangeOfTheNameAndNoKeepsIt) {
    const struct {
        const char* name;
        QString typed;
        QString answer;
        QStringList shown;
        QString stored;
    } rows[] = {
        {"the extension's case, no", QStringLiteral("top.TXT"), QStringLiteral("&No"),
         {QStringLiteral("Rename?|&Yes,&No")}, QStringLiteral("top.txt")},
        {"the extension's case, yes", QStringLiteral("top.TXT"), QStringLiteral("&Yes"),
         {QStringLiteral("Rename?|&Yes,&No")}, QStringLiteral("top.TXT")},
        {"a new name, yes", QStringLiteral("main.txt"), QStringLiteral("&Yes"), {QStringLiteral("Rename?|&Yes,&No")},
         QStringLiteral("main.txt")},
        {"unchanged", QStringLiteral("top.txt"), QString(), {}, QStringLiteral("top.txt")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TDataRecord* letter = Letter();
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetShowExtension(true);
        view->SetRecord(letter);
        Select(*view, {QStringLiteral("top.txt")});
        // The model reports the name as not editable until Rename arms it, so Qt's own edit
        // triggers cannot open an editor and get round the check-out.
        EXPECT_FALSE(view->Model->flags(view->Tree->currentIndex()) & Qt::ItemIsEditable) << "no editor unarmed";
        TAnswers answers({row.answer});
        view->Rename();
        EXPECT_TRUE(letter->IsCheckedOutByMe());
        // Qt makes the editor of an item a child of the view's viewport, so it is found there by
        // its type.
        auto* editor = view->Tree->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(row.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        (void)QTest::qWaitFor([&] { return answers.Shown.size() == row.shown.size() && !view->OnTree_Editing(Tree_Name); }, 2000);
        // Leaves time for a message that should not come, such as a second question, before the
        // list is compared.
        QTest::qWait(50);
        EXPECT_EQ(answers.Shown, row.shown);
        EXPECT_TRUE(Rows(*view).contains(row.stored)) << Rows(*view).join(u',').toStdString();
        EXPECT_TRUE(StoredNames(letter).contains(row.stored)) << StoredNames(letter).join(u',').toStdString();
        // Unlike deleting or adding a folder, a rename does not check the letter in again, not
        // even when the answer was No or the name stayed the same.
        EXPECT_TRUE(letter->IsCheckedOutByMe()) << "the rename's check-out stays";
    }
}

// With nothing selected a new folder goes to the top level. Clearing the selection before both
// calls puts them side by side, so the second has to find another name.
TEST_F(FilesViewE2ETest, NewFolderAddsAUniqueFolderAndChecksTheLetterInAgain) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    view->ClearSelection();
    view->NewFolder();
    view->ClearSelection();
    view->NewFolder();
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_FALSE(letter->IsEditing());
    const QStringList rows = Rows(*view);
    // The tree has docs, top and the two new folders, which makes 4. The stored list also counts
    // the two files inside docs, hence 6 below.
    EXPECT_EQ(rows.size(), 4) << rows.join(u',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("New Folder")));
    EXPECT_EQ(StoredNames(letter).size(), 6) << StoredNames(letter).join(u',').toStdString();
    TDocumentFile* folder = letter->Files()->GetByName(QStringLiteral("New Folder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->GetIsFolder());
}

// The menu and the commands are tested apart: greying out an item does not stop a key or a script
// from calling the command, so each command has to refuse by itself as well.
TEST_F(FilesViewE2ETest, ALetterTheClerkHoldsIsRefusedAndItsMenuOffersNoChange) {
    TDataRecord* mine = Letter();
    TDataRecord* held = HeldByTheClerk(Letter());
    ASSERT_TRUE(held && held->IsCheckedOutNOTByMe());

    // Four flags for an item: visible and enabled for a letter root may change, then the same for
    // one the clerk holds. Commands that change files stay visible but greyed for the held letter,
    // Check Out disappears altogether, and Open and Copy stay usable since they change nothing.
    // Check In is hidden in both cases, as root has checked out neither letter.
    const struct {
        const char* item;
        bool visibleMine, enabledMine, visibleHeld, enabledHeld;
    } items[] = {
        {"ContextMenu_CheckOut", true, true, false, false}, {"ContextMenu_Cut", true, true, true, false},
        {"ContextMenu_Delete", true, true, true, false},    {"ContextMenu_Paste", true, true, true, false},
        {"ContextMenu_NewFolder", true, true, true, false}, {"ContextMenu_Rename", true, true, true, false},
        {"ContextMenu_Edit", true, true, true, false},      {"ContextMenu_Copy", true, true, true, true},
        {"ContextMenu_Open", true, true, true, true},       {"ContextMenu_CheckIn", false, false, false, false},
        {"ContextMenu_New", false, false, false, false},    {"ContextMenu_Print", false, false, false, false},
        {"ContextMenu_Sign", false, false, false, false},   {"ContextMenu_Convert", false, false, false, false},
    };
    for (TDataRecord* letter : {mine, held}) {
        const bool isHeld = letter == held;
        SCOPED_TRACE(isHeld ? "held by the clerk" : "root's own");
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetRecord(letter);
        Select(*view, {QStringLiteral("top")});
        // Opening the menu is what brings its items up to date with the selection and the
        // check-out state, so it has to come before they are read.
        ASSERT_TRUE(view->OnContextMenuPopup());
        for (const auto& item : items) {
            SCOPED_TRACE(item.item);
            EXPECT_EQ(Item(*view, item.item)->isVisible(), isHeld ? item.visibleHeld : item.visibleMine);
            // The enabled flag is compared for visible items alone; for a hidden one it has no
            // effect on the user.
            if (isHeld ? item.visibleHeld : item.visibleMine) {
                EXPECT_EQ(Item(*view, item.item)->isEnabled(), isHeld ? item.enabledHeld : item.enabledMine);
            }
        }
        if (!isHeld) continue;
        // The commands themselves refuse too: nothing is asked and nothing changes.
        TAnswers answers;
        // No answers are prepared, so any question would turn up in the list. The tree and the
        // absence of an editor then show that none of the four commands got as far as a change.
        view->DeleteFile();
        view->NewFolder();
        view->Rename();
        view->MarkAsChanged();
        EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
        EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
        EXPECT_EQ(view->Tree->viewport()->findChild<QLineEdit*>(), nullptr);
    }
}

// The handler can add its own entries to the menu at each opening. They belong to that one
// opening: the next removes them before it asks the handler again, or they would pile up.
TEST_F(FilesViewE2ETest, TheScriptsItemsFollowRefreshUntilTheNextOpening) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    int clicked = 0;
    bool add = true;
    view->OnContext = [&](TFilesView*, QMenu* AMenu) {
        if (!add) return;
        AMenu->addAction(QStringLiteral("First"), [&] { ++clicked; });
        AMenu->addAction(QStringLiteral("Second"))->setEnabled(false);
    };
    // A separator reads as "-", so that the place of the script's block can be compared as a plain
    // list.
    const auto captions = [&] {
        QStringList shown;
        for (QAction* action : view->ContextMenu->actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    };
    ASSERT_TRUE(view->OnContextMenuPopup());
    const QStringList first = captions();
    const qsizetype refresh = first.indexOf(QStringLiteral("Refresh"));
    ASSERT_GE(refresh, 0);
    EXPECT_EQ(first.mid(refresh, 5), (QStringList{QStringLiteral("Refresh"), QStringLiteral("-"), QStringLiteral("First"),
                                                  QStringLiteral("Second"), QStringLiteral("-")}));
    // First, Second and one separator. The script added two of the three, so the view's list also
    // holds a separator of the block, which has to go with it at the next opening.
    EXPECT_EQ(view->CustomContextMenuItems().size(), 3u);
    // Counted from Refresh: one further is the separator, two further is First and three further
    // is Second.
    view->ContextMenu->actions()[int(refresh) + 2]->trigger();
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(view->ContextMenu->actions()[int(refresh) + 3]->isEnabled());
    add = false;
    ASSERT_TRUE(view->OnContextMenuPopup());
    EXPECT_FALSE(captions().contains(QStringLiteral("First")));
    EXPECT_TRUE(view->CustomContextMenuItems().empty());

    // A record that is no document gets no menu.
    view->SetRecord(static_cast<TDataRecord*>(Set("CONTACT")->Add()));
    // False tells the caller not to open the menu at all, in place of showing one with every item
    // greyed.
    EXPECT_FALSE(view->OnContextMenuPopup());
}

// The answers are numbers the paste code acts on: 0 replaces, 1 renames, 2 skips. Closing the box
// gives 2 like Skip, so an accidental Escape does not overwrite a file.
TEST_F(FilesViewE2ETest, TheNameQuestionAnswersItsButtonsAndTwoWhenClosed) {
    const std::pair<QString, int> rows[] = {{QStringLiteral("Replace"), 0},
                                            {QStringLiteral("Rename"), 1},
                                            {QStringLiteral("Skip"), 2},
                                            {QStringLiteral("Escape"), 2}};
    for (const auto& [button, answer] : rows) {
        SCOPED_TRACE(button.toStdString());
        TAnswers answers({button});
        EXPECT_EQ(TFilesView::_AskRenameReplace(QStringLiteral("x.txt")), answer);
        ASSERT_EQ(answers.Shown.size(), 1);
        EXPECT_TRUE(answers.Shown[0].startsWith(QStringLiteral("x.txt"))) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].endsWith(QStringLiteral("File already exists!|Replace,Rename,Skip")));
    }
}

// The log of the stub is not emptied between the steps, so the expected counts run on: 2 after
// Open, 3 after Edit, and still 3 after the refused program.
TEST_F(FilesViewE2ETest, OpenAndEditHandEachFileToXdgOpenButNoProgram) {
    TRecordingOpener opener;
    TDataRecord* letter = Letter();
    AddFile(letter, QStringLiteral("run.desktop"), 4, QStringLiteral("with a program"));
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);
    view->Tree->expand(view->Model->index(0, 0));
    Select(*view, {QStringLiteral("top.txt"), QStringLiteral("docs")});
    // Adds docs/a.txt to the selection by hand, since Select handles the rows of one parent and
    // clears what was there. Three rows are selected now, the folder among them, but just the two
    // files are to be opened.
    view->Tree->selectionModel()->select(view->Model->index(0, 0, view->Model->index(0, 0)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->OpenFile();
    const QStringList opened = opener.Calls(2);
    EXPECT_EQ(opened.size(), 2) << "the folder is left out: " << opened.join(u',').toStdString();
    for (const char* name : {"top.txt", "docs/a.txt"}) {
        TDocumentFile* file = letter->Files()->GetByName(QLatin1String(name));
        EXPECT_TRUE(opened.contains(file->Path())) << name;
        // The other program gets a path, so the content has to be on the disk before the call. A
        // path that does not exist yet would open nothing.
        EXPECT_TRUE(QFileInfo::exists(file->Path())) << "fetched first";
    }

    // Edit asks for the check-out first.
    Select(*view, {QStringLiteral("top.txt")});
    {
        TAnswers answers({QStringLiteral("&Yes")});
        // Goes through the menu's dispatcher and not the command itself, so the question for the
        // check-out is tested as the user meets it.
        view->OnContextMenuOpertion(view->ContextMenu_Edit);
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral(
                                     "Editing a file requires to check out the dokument first.\r\n\r\nCheck out the "
                                     "document?|&Yes,&No")});
    }
    EXPECT_TRUE(letter->IsCheckedOutByMe());
    EXPECT_EQ(opener.Calls(3).size(), 3);

    Select(*view, {QStringLiteral("run.desktop")});
    TAnswers answers({QStringLiteral("OK")});
    view->OnContextMenuOpertion(view->ContextMenu_Open);
    EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("run.desktop is a program and is not opened.|OK")});
    // A wait of its own is needed here: three lines are already in the log, so Calls(3) returns at
    // once and would not notice a fourth call that comes later.
    QTest::qWait(100);
    EXPECT_EQ(opener.Calls(3).size(), 3);
}

// The same commands as in the menu, reached by their keys. The first selection is opened and
// edited, the last one is a script that must be refused also when Return is pressed.
TEST_F(FilesViewE2ETest, TheKeysTheMenuShowsRunItsCommandsAndAScriptIsNoFileToOpen) {
    TRecordingOpener opener;
    TDataRecord* letter = Letter();
    // A script that names its interpreter, as a user's folder holds it.
    QTemporaryDir source;
    const QString script = source.filePath(QStringLiteral("run.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho started\n");
    }
    // The execute permission makes this a file the system could really start, so a refusal is the
    // one thing that keeps its "echo started" from running.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    letter->CheckOut();
    letter->Files()->Add(QStringLiteral("run.sh"), script);
    letter->CheckIn(-1, -1, QStringLiteral("with a script"));
    letter->Save();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);
    view->Tree->setFocus();

    Select(*view, {QStringLiteral("top.txt")});
    QTest::keyClick(view->Tree, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opener.Calls(1).size(), 1);
    {
        TAnswers answers({QStringLiteral("&Yes")});
        // Ctrl+E asks for the check-out once and then opens the file, which makes the second line
        // of the log. The check-out stays, and Ctrl+D below works under it.
        QTest::keyClick(view->Tree, Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(answers.Shown.size(), 1);
    }
    EXPECT_TRUE(letter->IsCheckedOutByMe());
    EXPECT_EQ(opener.Calls(2).size(), 2);
    const int rows = view->Model->rowCount();
    QTest::keyClick(view->Tree, Qt::Key_D, Qt::ControlModifier);
    // The duplicate appears beside top.txt, so the top level grows by exactly one row.
    EXPECT_EQ(view->Model->rowCount(), rows + 1);

    Select(*view, {QStringLiteral("run.sh")});
    TAnswers answers({QStringLiteral("OK")});
    QTest::keyClick(view->Tree, Qt::Key_Return);
    EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("run.sh is a program and is not opened.|OK")});
    QTest::qWait(100);
    // Two lines are there and three are asked for, so this waits the full two seconds. That is
    // time enough for a wrongly started script handler to write its line.
    EXPECT_EQ(opener.Calls(3).size(), 2);
}

// Undoing throws work away, so it asks first; the test goes through the refusal and the consent
// with the same extra file.
TEST_F(FilesViewE2ETest, UndoCheckOutAsksAndCheckInLeavesAnotherUsersCheckOut) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    view->CheckOut();
    ASSERT_TRUE(letter->IsCheckedOutByMe());
    // Added on the letter directly and saved while it is checked out. The file is therefore on the
    // server already, and the undo has to take it away there and not just in memory.
    letter->Files()->Add(QStringLiteral("extra.txt"), FileOf(QStringLiteral("extra.txt"), 2));
    letter->Save();
    const QString question = QStringLiteral("Undo check out will undo all the changes made to the document files!\r\nAre you sure?|&Yes,&No");
    {
        TAnswers answers({QStringLiteral("&No")});
        view->UndoCheckOut();
        EXPECT_EQ(answers.Shown, QStringList{question});
    }
    EXPECT_TRUE(letter->IsCheckedOutByMe());
    // After No both the check-out and the file remain. The row also shows that the view has picked
    // up a file it did not add itself.
    EXPECT_TRUE(Rows(*view).contains(QStringLiteral("extra")));
    {
        TAnswers answers({QStringLiteral("&Yes")});
        view->UndoCheckOut();
        EXPECT_EQ(answers.Shown, QStringList{question});
    }
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("docs"), QStringLiteral("top")})) << "reloaded with the list refreshed";

    // With no change made in between, checking out and in again must still end with the letter
    // free for others.
    view->CheckOut();
    view->CheckIn();
    EXPECT_FALSE(letter->IsCheckedOut());
}

// Each key is sent to the tree as a user would press it, so the test also covers the way from the
// key event to the command.
TEST_F(FilesViewE2ETest, TheKeysRunTheirCommandsOnTheTree) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QModelIndex docs = view->Model->index(0, 0);
    view->Tree->setCurrentIndex(docs);
    QTest::keyClick(view->Tree, Qt::Key_Right);
    EXPECT_TRUE(view->Tree->isExpanded(docs));
    view->Tree->setCurrentIndex(view->Model->index(0, 0, docs));
    // The first Left moves from docs/a.txt to its folder and leaves it open; the second, now on
    // the folder, closes it. One press must not do both.
    QTest::keyClick(view->Tree, Qt::Key_Left);
    EXPECT_EQ(view->Tree->currentIndex(), docs) << "a file's left arrow goes to its folder";
    QTest::keyClick(view->Tree, Qt::Key_Left);
    EXPECT_FALSE(view->Tree->isExpanded(docs)) << "an open folder's closes it";
    QTest::keyClick(view->Tree, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // docs was closed just before, so the two rows at the top level are all there is to select.
    EXPECT_EQ(view->Tree->selectionModel()->selectedRows().size(), 2);
    Select(*view, {QStringLiteral("top")});
    {
        TAnswers answers({QStringLiteral("&No")});
        QTest::keyClick(view->Tree, Qt::Key_Delete);
        // Just one question in the list proves that the key is handled in one place. If the tree
        // and a menu shortcut both took it, a second question would follow the No.
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("Delete?|&Yes,&No")}) << "once per press";
    }
    // Ctrl+C on the file, Ctrl+V on the folder: a copy inside it, checked in and saved.
    QTest::keyClick(view->Tree, Qt::Key_C, Qt::ControlModifier);
    view->Tree->setCurrentIndex(docs);
    QTest::keyClick(view->Tree, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(StoredNames(letter).contains(QStringLiteral("docs/top.txt"))) << StoredNames(letter).join(u',').toStdString();
    EXPECT_FALSE(letter->IsCheckedOut());
    Select(*view, {QStringLiteral("top")});
    QTest::keyClick(view->Tree, Qt::Key_F2);
    EXPECT_NE(view->Tree->viewport()->findChild<QLineEdit*>(), nullptr) << "the rename's editor";
}

// A link refers to a file that stays in another letter. It has to name that letter, must not be
// editable here, and may exist once in a document.
TEST_F(FilesViewE2ETest, PasteAsLinkMakesReadOnlyLinksTheServerKeepsButNotIntoTheOriginOrTwice) {
    TDataRecord* source = Letter();
    TDataRecord* target = Letter();
    const std::unique_ptr<TFilesView> sourceView = NewView();
    sourceView->SetRecord(source);
    Select(*sourceView, {QStringLiteral("top")});
    QTest::keyClick(sourceView->Tree, Qt::Key_C, Qt::ControlModifier);
    TDocumentFile* original = source->Files()->GetByShortName(QStringLiteral("top.txt"), false);
    ASSERT_NE(original, nullptr);
    // Brings the states of the items up to date without opening the menu. The clipboard is part of
    // what they depend on, so it has to be filled before.
    sourceView->ContextMenuUpdateUI();
    EXPECT_FALSE(sourceView->ContextMenu_PasteAsLink->isEnabled()) << "not into the origin";
    const QStringList before = StoredNames(source);
    {
        TAnswers answers({QStringLiteral("OK")});
        // The argument asks for links. Called past the greyed item, the command has to notice by
        // itself that the files come from the same letter, and says so in a message.
        sourceView->PasteDocumentFilesFromClipboard(true);
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("Cannot paste files as links to the origin document!|OK")});
    }
    EXPECT_EQ(StoredNames(source), before) << "nothing added";

    const std::unique_ptr<TFilesView> targetView = NewView();
    targetView->SetRecord(target);
    // The folder is the place of the paste, so the link is expected as docs/top.txt.
    targetView->Tree->setCurrentIndex(targetView->Model->index(0, 0));
    targetView->ContextMenuUpdateUI();
    EXPECT_TRUE(targetView->ContextMenu_PasteAsLink->isEnabled());
    targetView->OnContextMenuOpertion(targetView->ContextMenu_PasteAsLink);
    EXPECT_FALSE(target->IsCheckedOut()) << "checked in and saved";
    // The file rows are read from the server for the target's version, so that the stored columns
    // are compared and not what the view or the letter object holds in memory.
    const TRef<IData> rows = Client->Session()->Server()->FilesRead(nullptr, target->GetDataClass(), nullptr, target->VersionID());
    int32_t found = -1;
    // A null result skips the loop and leaves found at -1; the assertion after it then stops with
    // the stored names in its message.
    for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
        if (V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed() == QLatin1String("docs/top.txt")) found = r;
    ASSERT_GE(found, 0) << StoredNames(target).join(u',').toStdString();
    // LINKC names the class and LINKD the record the file comes from. ARCHID equals that of the
    // original, so both entries point to the same archived content and no second copy is stored.
    // The values are trimmed, so that padding in a column does not matter.
    EXPECT_EQ(V2Str(rows->GetValueByName(found, QStringLiteral("LINKC"))).trimmed(), QStringLiteral("LETTER"));
    EXPECT_EQ(V2Str(rows->GetValueByName(found, QStringLiteral("LINKD"))).trimmed(), source->GetIDText());
    EXPECT_EQ(V2Str(rows->GetValueByName(found, QStringLiteral("ARCHID"))).trimmed(), original->ArchiveID());
    // The link is found under the ID of the original file, not under one of its own.
    TDocumentFile* link = target->Files()->GetByID(original->GetID(), true);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsLink());
    // The local copy of a link is an ordinary file without write permission for its owner, so
    // another program cannot save into it. Its modification time is that of the original; the
    // comparison stops at whole seconds.
    const QFileInfo copy(link->Path());
    EXPECT_TRUE(copy.isFile());
    EXPECT_FALSE(copy.permissions() & QFile::WriteOwner) << "the link's copy is read-only";
    EXPECT_EQ(copy.lastModified().toSecsSinceEpoch(),
              QFileInfo(original->Path()).lastModified().toSecsSinceEpoch());

    // The same file again is listed, not linked twice.
    {
        TAnswers answers({QStringLiteral("OK")});
        // Pasting again is possible because copied files stay on the clipboard. The name of the
        // file already linked is put into one message and the letter is left as it is.
        targetView->OnContextMenuOpertion(targetView->ContextMenu_PasteAsLink);
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral(
                                     "Cannot add the folowing links, because they already exist in this document:\r\ntop.txt|OK")});
    }
}

// Three things are checked in turn: the cleaning of a name, saving one file under a proposed name,
// and saving several into a folder.
TEST_F(FilesViewE2ETest, SaveAsCleansTheNamesAndWritesUnderTheChosenFolder) {
    const std::tuple<QString, bool, QString> names[] = {
        {QStringLiteral("a/report.docx"), false, QStringLiteral("a/report.docx")},
        {QStringLiteral("a/report.docx"), true, QStringLiteral("a_report.docx")},
        {QStringLiteral(" what: now?.txt "), false, QStringLiteral("what_ now_.txt")},
        {QStringLiteral("q\"*<>|\\\t.txt"), true, QStringLiteral("q_______.txt")},
    };
    // The flag decides about the slash: with false "a/report.docx" keeps its folder, with true it
    // becomes "a_report.docx". Spaces at both ends go and inner ones stay, so " what: now?.txt "
    // gives "what_ now_.txt". Each forbidden character gets its own underscore: the seven between
    // q and .txt, a tab among them, give seven.
    for (const auto& [name, setB, cleaned] : names)
        EXPECT_EQ(TFilesView::CleanFileName(name, setB), cleaned) << name.toStdString();

    TDataRecord* letter = Letter();
    QTemporaryDir target;
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    // Sets the folder the dialog starts in. It is the same setting a later save writes, as the end
    // of the test shows.
    view->SetSettingValue(QStringLiteral("saveAsDirectory"), TVariant(target.path()));
    view->Tree->expand(view->Model->index(0, 0));
    const QModelIndex a = view->Model->index(0, 0, view->Model->index(0, 0));
    view->Tree->setCurrentIndex(a);
    QString proposed;
    // SaveAsFile blocks while its dialog is open, so the call is the first function and the second
    // one works on the dialog in the meantime. WithModal comes back when both are done.
    WithModal<bool>(
        [&] {
            view->SaveAsFile(false, QString());
            return true;
        },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<QFileDialog&>(ADialog);
            proposed = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            // The typed path lies in a folder docs, which is made first so that the file can be
            // written there.
            QDir(target.path()).mkpath(QStringLiteral("docs"));
            AcceptFileDialog(dialog, target.filePath(QStringLiteral("docs/a.txt")));
        });
    // A single file is proposed with its folder in front, while several files go under their short
    // names, as the second part shows.
    EXPECT_EQ(proposed, QStringLiteral("docs/a.txt"));
    EXPECT_EQ(QFileInfo(target.filePath(QStringLiteral("docs/a.txt"))).size(), 10);

    // Several files go under their short names into the chosen folder, the choice is kept; a
    // selected folder is left out with its files.
    QTemporaryDir several;
    Select(*view, {QStringLiteral("docs"), QStringLiteral("top")});
    // Selected are now docs, top.txt and docs/a.txt. The folder brings nothing with it: b.txt,
    // which is not selected itself, does not appear among the written files.
    view->Tree->selectionModel()->select(a, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    WithModal<bool>(
        [&] {
            view->SaveAsFile(false, QString());
            return true;
        },
        [&](QDialog& ADialog) {
            // For several files the dialog asks for a folder, so the typed path is that of the
            // folder alone.
            AcceptFileDialog(static_cast<QFileDialog&>(ADialog), several.path());
        });
    QStringList written = QDir(several.path()).entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, (QStringList{QStringLiteral("a.txt"), QStringLiteral("top.txt")}));
    EXPECT_EQ(V2Str(view->GetSettingValue(QStringLiteral("saveAsDirectory"), TVariant())), several.path());
    // A file out of a letter must not become something that can be started just by being saved.
    EXPECT_FALSE(QFileInfo(several.filePath(QStringLiteral("top.txt"))).isExecutable());
}

// The cut file is still in its folder when it is pasted there, so it collides with itself.
// Replacing must not first delete the file it is about to put in its place.
TEST_F(FilesViewE2ETest, ACutPastedIntoItsOwnFolderAsksAndReplaceKeepsIt) {
    const std::pair<QString, int> answers[] = {{QStringLiteral("Replace"), 2}, {QStringLiteral("Escape"), 2}};
    for (const auto& [answer, count] : answers) {
        SCOPED_TRACE(answer.toStdString());
        TDataRecord* letter = Letter();
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetRecord(letter);
        const QModelIndex docs = view->Model->index(0, 0);
        view->Tree->expand(docs);
        // The names are looked for under docs, which therefore has to be open. The focus stays on
        // a.txt, so the paste goes into that same folder.
        Select(*view, {QStringLiteral("a")}, docs);
        view->Cut();
        TAnswers shown({answer});
        view->Paste();
        ASSERT_EQ(shown.Shown.size(), 1);
        EXPECT_TRUE(shown.Shown[0].startsWith(QStringLiteral("docs/a.txt"))) << shown.Shown[0].toStdString();
        EXPECT_TRUE(shown.Shown[0].endsWith(QStringLiteral("File already exists!|Replace,Rename,Skip")));
        // Both answers end with a.txt and b.txt in the folder: Replace neither loses nor doubles
        // the file, and Escape leaves it alone.
        EXPECT_EQ(view->Model->rowCount(docs), count);
        // A cut can be pasted once, also when the answer was to skip. A second paste would refer
        // to files that may have moved.
        EXPECT_FALSE(view->HasClipBoard()) << "pasted once";
        EXPECT_EQ(StoredNames(letter).size(), 4);
        EXPECT_FALSE(letter->IsCheckedOut());
    }
}

// How much of the path comes along depends on the selection. Files of one folder lose the part
// they share, so docs/a.txt and docs/b.txt arrive as a.txt and b.txt, while a single file keeps
// its folder and arrives as docs/a.txt together with docs.
TEST_F(FilesViewE2ETest, CopiedFilesLeaveTheirSharedFoldersBehindInAnotherLetter) {
    const struct {
        const char* name;
        QStringList copied;
        QStringList pasted;
    } rows[] = {
        {"two files of one folder", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
        {"one file brings its folder", {QStringLiteral("a")}, {QStringLiteral("docs"), QStringLiteral("docs/a.txt")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TDataRecord* source = Letter();
        const std::unique_ptr<TFilesView> from = NewView();
        from->SetRecord(source);
        const QModelIndex docs = from->Model->index(0, 0);
        from->Tree->expand(docs);
        Select(*from, row.copied, docs);
        from->Copy();

        // An empty letter, so that the stored names are exactly what the paste brought. It is
        // saved before the view gets it, since the paste has to check it out on the server.
        auto* target = static_cast<TDataRecord*>(Set("LETTER")->Add());
        target->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("Empty"));
        target->Save();
        const std::unique_ptr<TFilesView> to = NewView();
        to->SetRecord(target);
        to->ClearSelection();
        to->Paste();
        EXPECT_EQ(StoredNames(target), row.pasted);
        EXPECT_FALSE(target->IsCheckedOut());
        // Counted on the source after the paste: a copy that was treated as a cut would leave
        // fewer than the four names.
        EXPECT_EQ(Names(source->Files()).size(), 4) << "a copy takes nothing from the source";
    }
}

// Covers both ways in from outside, local paths and data another program put on the clipboard. In
// both a bad name is left out without a message and the rest goes on.
TEST_F(FilesViewE2ETest, ALocalFolderBringsItsOwnFilesAndUnsafeNamesAreSkipped) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QString folder = Folder.filePath(QStringLiteral("incoming"));
    // Two levels on purpose: x.txt lies in the folder itself and inner.txt one deeper. The
    // expected list has the first but neither sub nor inner.txt.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (const char* name : {"incoming/x.txt", "incoming/sub/inner.txt"}) {
        QFile file(Folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    view->ClearSelection();
    // The second path ends in ".", which is no name a file or folder in the letter could have. It
    // is skipped and the folder before it is still added.
    view->PasteFiles({folder, Folder.filePath(QStringLiteral("."))});
    EXPECT_EQ(StoredNames(letter), (QStringList{QStringLiteral("docs"), QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt"),
                                                QStringLiteral("incoming"), QStringLiteral("incoming/x.txt"),
                                                QStringLiteral("top.txt")}));
    EXPECT_TRUE(Rows(*view).contains(QStringLiteral("incoming")));

    // Another program's names that climb out of the folder are left out, and nothing outside the
    // cache changes.
    const QString outside = QFileInfo(letter->Files()->Get(0)->Path()).absolutePath() + QStringLiteral("/../evil.txt");
    // Both entries name an existing local file as their source, so the name is the one thing in
    // which they differ in kind, and it alone decides that the first is dropped.
    const QString json = QStringLiteral("[{\"ID\":\"X\",\"NAME\":\"../evil.txt\",\"FLAGS\":0,\"PATH\":\"%1\"},"
                                        "{\"ID\":\"Y\",\"NAME\":\"fine.txt\",\"FLAGS\":0,\"PATH\":\"%1\"}]")
                             .arg(letter->Files()->GetByName(QStringLiteral("top.txt"))->Path());
    auto* data = new QMimeData;
    // The format is UTF-16 text ended by a zero character. size() counts 16-bit units, hence the
    // factor 2, and the end mark takes two bytes as well.
    QByteArray bytes(reinterpret_cast<const char*>(json.utf16()), json.size() * 2);
    bytes.append(2, '\0');
    data->setData(QLatin1String(CF_YRDOCUMENTFILE), bytes);
    // The clipboard takes over the data object, which is why it was made with new and is not
    // deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    TAnswers answers;
    view->ClearSelection();
    view->Paste();
    EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
    EXPECT_FALSE(QFileInfo::exists(outside));
    const QStringList stored = StoredNames(letter);
    // Six names were there after the local folder, and the paste adds fine.txt alone, which gives
    // 7.
    EXPECT_EQ(stored.size(), 7) << stored.join(u',').toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("fine.txt"))) << "the safe name of the same paste";
}

// A drop pastes into the row under the pointer, whatever is selected. The keys held at the drop
// decide between copy and move for the view's own files.
TEST_F(FilesViewE2ETest, ADropOnAFolderPastesIntoItAndTheViewsOwnFilesMoveOrCopyWithCtrl) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QModelIndex docs = view->Model->index(0, 0);
    const auto drop = [&](const QMimeData& AData, Qt::KeyboardModifiers AShift) {
        const QPoint at = view->Tree->visualRect(docs).center();
        // Sends an enter event before the drop, in the order a real drag has. Copy and move are
        // both offered, so the action that comes back is the view's own choice.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &AData, Qt::LeftButton, AShift);
        QApplication::sendEvent(view->Tree->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &AData, Qt::LeftButton, AShift);
        // The view's own files are handed on: their drop is handled after the event returns.
        auto* own = qobject_cast<TFilesDragAndDropDataObject*>(const_cast<QMimeData*>(&AData));
        // Only the view's own data object has the signal, so the spy is made when there is one. It
        // has to listen before the drop is sent, or a quick end could be missed.
        std::optional<QSignalSpy> ended;
        if (own) ended.emplace(own, &TFilesDragAndDropDataObject::OperationEnded);
        QApplication::sendEvent(view->Tree->viewport(), &event);
        if (own) {
            EXPECT_TRUE(ended->wait(10000)) << "the handed-on drop was handled";
        }
        return event.dropAction();
    };
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(FileOf(QStringLiteral("dropped.txt"), 3))});
    // A program that drags a file out deletes its original when it is told "move". So local files
    // report a copy, although a move was offered.
    EXPECT_EQ(drop(local, {}), Qt::CopyAction) << "the source keeps its file";
    EXPECT_TRUE(StoredNames(letter).contains(QStringLiteral("docs/dropped.txt"))) << StoredNames(letter).join(u',').toStdString();

    const struct {
        const char* name;
        Qt::KeyboardModifiers shift;
        bool topStays;
    } rows[] = {{"with Ctrl, a copy", Qt::ControlModifier, true}, {"without, a move", {}, false}};
    // The order counts: the copy leaves docs/top.txt behind, so the move in the second round meets
    // a file of that name and needs the prepared "Replace". In the first round the answer is not
    // used.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Select(*view, {QStringLiteral("top")});
        view->Copy();
        // Copy puts the view's own data object on the clipboard; borrowing it from there gives the
        // drop the same object a drag inside the view would carry. The clipboard still owns it.
        const QMimeData* own = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(own, nullptr);
        TAnswers answers({QStringLiteral("Replace")});
        drop(*own, row.shift);
        const QStringList stored = StoredNames(letter);
        EXPECT_TRUE(stored.contains(QStringLiteral("docs/top.txt"))) << stored.join(u',').toStdString();
        EXPECT_EQ(stored.contains(QStringLiteral("top.txt")), row.topStays) << stored.join(u',').toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Signing and converting on the real engine: a signer of ".pdf" files and two converters of
// ".txt" files saved as apps of the system, whose scripts write their results with node:fs and
// refuse any file whose text starts with "bad".

class FilesViewBatchE2ETest : public FilesViewE2ETest {
protected:
    // An assertion that fails in the base class's SetUp only leaves that function, not this one.
    // Without the check the next line would use a client that may not be there.
    void SetUp() override {
        FilesViewE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fSigning = std::make_unique<TSigningApps>(
            *Client, [this](const QString& ARelative, const QByteArray& AText) { return TextFileOf(ARelative, AText); });
    }
    void TearDown() override {
        // The signing apps hold a reference to the client, so they go before the base class takes
        // it down.
        fSigning.reset();
        FilesViewE2ETest::TearDown();
    }
    void Certificate(const QString& AName) { fSigning->Certificate(AName); }
    // The texts lie in a folder of their own, so that their names cannot meet those of other files
    // the fixture makes.
    QString TextFile(const QString& AName, const QByteArray& AText) {
        return TextFileOf(QStringLiteral("content/") + AName, AText);
    }
    // A letter with good.pdf, bad.pdf and notes.txt at the top and a/report.txt, a/report.pdf.
    TDataRecord* Letter2() {
        // The content decides the outcome: "bad one" is refused, the others pass. In a/ the PDF
        // starts as "old", so a conversion of report.txt that replaces it can be told from one
        // that leaves it alone.
        auto* letter = static_cast<TDataRecord*>(Set("LETTER")->Add());
        letter->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("To sign"));
        for (const auto& [name, text] : {std::pair{"good.pdf", "good"}, std::pair{"bad.pdf", "bad one"},
                                         std::pair{"notes.txt", "notes"}})
            letter->Files()->Add(QLatin1String(name), TextFile(QLatin1String(name), text));
        TDocumentFile* a = letter->Files()->InternalAdd(QStringLiteral("a"), QString(), true);
        a->Files()->Add(QStringLiteral("report.txt"), TextFile(QStringLiteral("report.txt"), "report"));
        a->Files()->Add(QStringLiteral("report.pdf"), TextFile(QStringLiteral("old.pdf"), "old"));
        letter->CheckIn(-1, -1, QStringLiteral("first"));
        letter->Save();
        return letter;
    }
    // The content of the letter's file as the server now keeps it.
    QByteArray Stored(TDataRecord* ALetter, const QString& AName) {
        // Reads through a fresh record, so a result left in the letter's own memory cannot pass
        // for a stored one. The content has to be fetched before its local path can be read. A
        // file that is not there or cannot be read gives a text in brackets, which then appears in
        // the failed comparison.
        TDataRecord* fresh = Reread(ALetter);
        if (fresh) fresh->Files()->Open();
        TDocumentFile* file = fresh ? fresh->Files()->GetByName(AName) : nullptr;
        if (!file) return "(none)";
        file->Retrieve();
        QFile content(file->Path());
        return content.open(QIODevice::ReadOnly) ? content.readAll() : QByteArray("(unreadable)");
    }
    // Unlike Select it goes through all levels and leaves every folder open. A name found in two
    // folders is selected in both, so the names in the test letter are chosen to be distinct.
    static void SelectNames(TFilesView& AView, const QStringList& ANames) {
        AView.Tree->clearSelection();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& AParent) {
            for (int r = 0; r < AView.Model->rowCount(AParent); ++r) {
                const QModelIndex index = AView.Model->index(r, Tree_Name, AParent);
                if (ANames.contains(index.data().toString()))
                    AView.Tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                // Opening comes before the descent, because a folder's rows are not in the model
                // until then.
                AView.Tree->expand(index);
                walk(index);
            }
        };
        walk(QModelIndex());
    }
    static bool Ended(TFilesView& AView) {
        // A batch runs on after the command has returned. It is over when the view can be used
        // again and neither counter has work left; ten seconds without that make the caller's
        // assertion fail.
        return QTest::qWaitFor([&] { return AView.isEnabled() && AView.SigningCount() == 0 && AView.ConvertingCount() == 0; },
                               10000);
    }
    std::unique_ptr<TSigningApps> fSigning;
};

// The stages build on one another with the same letter: no signer, no certificate, one
// certificate, and then two. Certificates are added on the way, so their order cannot be changed.
TEST_F(FilesViewBatchE2ETest, SigningAsksForACertificateAndKeepsOrThrowsAwayTheBatchAsAnswered) {
    TDataRecord* letter = Letter2();
    const int32_t minor = letter->VersionMinor();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);

    // Nothing to sign: a file without signer; then no certificate: the message, no check-out.
    SelectNames(*view, {QStringLiteral("notes.txt")});
    {
        TAnswers answers;
        view->Sign();
        // Gives a message that should not come time to appear, as the batch could report after
        // Sign has returned.
        QTest::qWait(50);
        EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
    }
    SelectNames(*view, {QStringLiteral("good.pdf")});
    {
        TAnswers answers({QStringLiteral("OK")});
        view->Sign();
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral(
                                     "User has no certificates assigned! Please, contact your Administrator.|OK")});
    }
    // The certificate is looked for before the letter is checked out. In the other order a user
    // without one would be left holding a check-out.
    EXPECT_FALSE(letter->IsCheckedOut());

    // One certificate is used unasked; some failing: "Revert changes?" throws all away.
    Certificate(QStringLiteral("company"));
    // Signing without a choice needs exactly one certificate; with a second one the picker would
    // open and nothing here would answer it.
    ASSERT_EQ(Client->GetCertificates()->Count(), 1);
    SelectNames(*view, {QStringLiteral("good.pdf"), QStringLiteral("bad.pdf"), QStringLiteral("notes.txt")});
    {
        // One file signs, one fails and notes.txt has no signer. The errors are gathered into a
        // single message at the end, and its buttons ask what to do with the file that did
        // succeed.
        TAnswers answers({QStringLiteral("Revert changes?")});
        view->Sign();
        ASSERT_TRUE(Ended(*view));
        ASSERT_EQ(answers.Shown.size(), 1);
        EXPECT_TRUE(answers.Shown[0].startsWith(u"bad.pdf: ")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].contains(u"no signature for bad one")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].endsWith(u"\n|Sign?,Revert changes?")) << answers.Shown[0].toStdString();
    }
    // Counts what the batch signed, also when the result was then thrown away. It does not tell
    // whether anything was kept; the stored content does.
    EXPECT_EQ(view->SignedCount(), 1);
    EXPECT_FALSE(letter->IsCheckedOut()) << "the view's check-out is undone";
    EXPECT_FALSE(letter->IsEditing());
    EXPECT_EQ(StoredMinor(letter), minor);
    EXPECT_EQ(Stored(letter, QStringLiteral("good.pdf")), QByteArray("good"));

    // "Sign?" keeps the signature: checked in and saved.
    SelectNames(*view, {QStringLiteral("good.pdf"), QStringLiteral("bad.pdf")});
    {
        TAnswers answers({QStringLiteral("Sign?")});
        view->Sign();
        ASSERT_TRUE(Ended(*view));
        EXPECT_EQ(answers.Shown.size(), 1);
    }
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_FALSE(letter->IsEditing());
    // Just one higher than at the start: the batch that was reverted used up no version.
    EXPECT_EQ(StoredMinor(letter), minor + 1);
    // The signer's result is the old text with " signed" behind it. A single " signed" also shows
    // that the reverted signature did not remain underneath.
    EXPECT_EQ(Stored(letter, QStringLiteral("good.pdf")), QByteArray("good signed"));
    TDataRecord* signedLetter = Reread(letter);
    signedLetter->Files()->Open();
    ASSERT_NE(signedLetter->Files()->GetByName(QStringLiteral("good.pdf")), nullptr);
    EXPECT_TRUE(signedLetter->Files()->GetByName(QStringLiteral("good.pdf"))->IsSigned());
    EXPECT_FALSE(signedLetter->Files()->GetByName(QStringLiteral("bad.pdf"))->IsSigned());

    // All failing: "OK" only; a check-out and an edit found before stay.
    letter->CheckOut();
    letter->Edit();
    SelectNames(*view, {QStringLiteral("bad.pdf")});
    {
        // With no file signed there is nothing to keep or revert, so the message offers OK and no
        // choice.
        TAnswers answers({QStringLiteral("OK")});
        view->Sign();
        ASSERT_TRUE(Ended(*view));
        ASSERT_EQ(answers.Shown.size(), 1);
        EXPECT_TRUE(answers.Shown[0].endsWith(u"\n|OK")) << answers.Shown[0].toStdString();
    }
    EXPECT_TRUE(letter->IsCheckedOutByMe());
    EXPECT_TRUE(letter->IsEditing());
    // Brings the letter back to rest for the last part, the edit first and then the check-out it
    // was made under.
    letter->Cancel();
    letter->UndoCheckOut();
    // The override cursor is shared by the whole application and kept as a stack. A single set
    // without its restore would leave every window with the wait cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone";

    // Two certificates: the picker; cancelled, nothing is checked out.
    Certificate(QStringLiteral("private"));
    SelectNames(*view, {QStringLiteral("good.pdf")});
    QString caption;
    QStringList offered;
    WithModal<bool>(
        [&] {
            view->Sign();
            return true;
        },
        [&](QDialog& ADialog) {
            auto& picker = static_cast<TSimpleListSelectDialogBase&>(ADialog);
            caption = picker.windowTitle();
            for (int r = 0; r < picker.tlItems->topLevelItemCount(); ++r)
                offered << picker.tlItems->topLevelItem(r)->text(TSimpleListSelectDialogBase::tlItems_Label);
            // Cancelling must end the command before the check-out, just as having no certificate
            // does.
            picker.btnCancel->click();
        });
    EXPECT_EQ(caption, QStringLiteral("Choose Certificate"));
    // Sorted because the test makes no demand on the order in which the picker lists them.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("company"), QStringLiteral("private")}));
    EXPECT_FALSE(letter->IsCheckedOut());
}

// A batch of conversions follows the same rules as signing: one check-out, one new version, and
// all or nothing when the user reverts.
TEST_F(FilesViewBatchE2ETest, ConvertingReplacesTheSameNameAnywhereOrAddsItAndTheMenuOffersEachFormatOnce) {
    TDataRecord* letter = Letter2();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);

    // PDF and pdf give one entry; a selection no converter takes has only "Dummy", and is hidden.
    SelectNames(*view, {QStringLiteral("notes.txt")});
    ASSERT_TRUE(view->OnContextMenuPopup());
    QStringList entries;
    for (QAction* entry : view->ContextMenu_Convert->menu()->actions())
        entries << entry->objectName();
    // Sorted without regard to case, which puts md before pdf whichever spelling the menu kept for
    // the second. That is also why its name is compared in lower case.
    entries.sort(Qt::CaseInsensitive);
    ASSERT_EQ(entries.size(), 2) << entries.join(u',').toStdString();
    EXPECT_EQ(entries[0], QStringLiteral("ContextMenu_Convert_CONVERT_md"));
    EXPECT_EQ(entries[1].toLower(), QStringLiteral("contextmenu_convert_convert_pdf"));
    EXPECT_TRUE(view->ContextMenu_Convert->isVisible());
    // The submenu for saving with conversion has the same two formats.
    EXPECT_EQ(view->ContextMenu_SaveAsWithConvert->menu()->actions().size(), 2);
    SelectNames(*view, {QStringLiteral("good.pdf")});
    ASSERT_TRUE(view->OnContextMenuPopup());
    ASSERT_EQ(view->ContextMenu_Convert->menu()->actions().size(), 1);
    // The submenu keeps one placeholder entry when no format fits, and the item above it is
    // hidden, so the user does not see it.
    EXPECT_EQ(view->ContextMenu_Convert->menu()->actions()[0]->text(), QStringLiteral("Dummy"));
    EXPECT_FALSE(view->ContextMenu_Convert->isVisible());

    // a/report.txt replaces a/report.pdf; notes.txt adds notes.pdf; checked in and saved.
    const int32_t minor = letter->VersionMinor();
    SelectNames(*view, {QStringLiteral("report.txt"), QStringLiteral("notes.txt"), QStringLiteral("good.pdf")});
    {
        // The target already has a/report.pdf, yet no question is prepared: a conversion replaces
        // the file of the same name without asking.
        TAnswers answers;
        view->ConvertTo(QStringLiteral("pdf"));
        ASSERT_TRUE(Ended(*view));
        EXPECT_TRUE(answers.Shown.isEmpty()) << answers.Shown.join(u';').toStdString();
    }
    // good.pdf was selected too, but no converter takes it; it counts neither as converted nor as
    // failed.
    EXPECT_EQ(view->ConvertedCount(), 2);
    EXPECT_FALSE(letter->IsCheckedOut());
    // Two results, one version: the whole batch is checked in together.
    EXPECT_EQ(StoredMinor(letter), minor + 1);
    // The letter had six entries and now has seven. notes.pdf is new, while a/report.pdf was there
    // before and kept its place in the folder of its source.
    EXPECT_EQ(StoredNames(letter), (QStringList{QStringLiteral("a"), QStringLiteral("a/report.pdf"),
                                                QStringLiteral("a/report.txt"), QStringLiteral("bad.pdf"),
                                                QStringLiteral("good.pdf"), QStringLiteral("notes.pdf"),
                                                QStringLiteral("notes.txt")}));
    EXPECT_EQ(Stored(letter, QStringLiteral("a/report.pdf")), QByteArray("REPORT as pdf"));
    EXPECT_EQ(Stored(letter, QStringLiteral("notes.pdf")), QByteArray("NOTES as pdf"));

    // One failing: "Revert changes?" throws the other's result away too.
    letter->CheckOut();
    letter->Files()->Add(QStringLiteral("worse.txt"), TextFile(QStringLiteral("worse.txt"), "bad text"));
    letter->CheckIn(-1, -1, QString());
    letter->Save();
    // worse.txt was added on the letter directly, so the view has to load again before the name
    // can be selected.
    view->Reload(true);
    SelectNames(*view, {QStringLiteral("worse.txt"), QStringLiteral("notes.txt")});
    {
        TAnswers answers({QStringLiteral("Revert changes?")});
        view->ConvertTo(QStringLiteral("md"));
        ASSERT_TRUE(Ended(*view));
        ASSERT_EQ(answers.Shown.size(), 1);
        EXPECT_TRUE(answers.Shown[0].startsWith(u"worse.txt: ")) << answers.Shown[0].toStdString();
        EXPECT_TRUE(answers.Shown[0].endsWith(u"|Convert?,Revert changes?")) << answers.Shown[0].toStdString();
    }
    EXPECT_FALSE(letter->IsCheckedOut());
    // notes.txt converted well, but its result is thrown away with the batch. The question is
    // about the letter as a whole, not about single files.
    EXPECT_FALSE(StoredNames(letter).contains(QStringLiteral("notes.md")));

    // Save as with conversion: several files go converted under their short names into the chosen
    // folder, a file no converter takes is left out, the letter stays as it is.
    const int32_t before = StoredMinor(letter);
    QTemporaryDir saved;
    SelectNames(*view, {QStringLiteral("report.txt"), QStringLiteral("notes.txt"), QStringLiteral("good.pdf")});
    WithModal<bool>(
        [&] {
            view->SaveAsFile(true, QStringLiteral("md"));
            return true;
        },
        [&](QDialog& ADialog) {
            AcceptFileDialog(static_cast<QFileDialog&>(ADialog), saved.path());
        });
    // The dialog only chooses the folder; the conversion goes on after SaveAsFile has returned.
    // Without the wait the folder could still be empty.
    ASSERT_TRUE(Ended(*view));
    QStringList written = QDir(saved.path()).entryList(QDir::Files);
    written.sort();
    // report.txt lies in a/, but the result is written as report.md directly in the chosen folder.
    EXPECT_EQ(written, (QStringList{QStringLiteral("notes.md"), QStringLiteral("report.md")}));
    QFile report(QDir(saved.path()).filePath(QStringLiteral("report.md")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(), QByteArray("REPORT as md"));
    EXPECT_FALSE(letter->IsCheckedOut());
    EXPECT_EQ(StoredMinor(letter), before);
}

// lpstat and lp first on PATH: lpstat lists "office" (the default) and "lab", lp refuses ".bin"
// files as CUPS does a type it cannot print; both log their arguments.
class TFakePrinting {
public:
    // The programs are written first and PATH is changed last. As with the recording opener, the
    // old PATH is kept so the next test finds the real programs again.
    TFakePrinting() : fPath(qgetenv("PATH")) {
        const QByteArray log = QFile::encodeName(Log());
        // Writes all arguments on one line, so here one line is one call. The option -e lists the
        // printers one on each line, and -d names the default in a sentence from which the view
        // has to take the name.
        Program(QStringLiteral("lpstat"), "#!/bin/sh\necho \"lpstat $*\" >> \"" + log +
                                              "\"\ncase \"$1\" in\n -e) printf 'office\\nlab\\n';;\n"
                                              " -d) echo 'system default destination: office';;\nesac\n");
        // The call has the form "lp -d lab path", so the third argument is the file. A name ending
        // in .bin is answered on the error output with exit code 1; the view needs both, the code
        // to see the failure and the text to show it.
        Program(QStringLiteral("lp"), "#!/bin/sh\necho \"lp $*\" >> \"" + log +
                                          "\"\ncase \"$3\" in\n *.bin) echo 'lp: Unsupported document-format' >&2; exit 1;;\n"
                                          "esac\necho 'request id is lab-1 (1 file(s))'\n");
        qputenv("PATH", QFile::encodeName(fBin.path()) + ':' + fPath);
    }
    ~TFakePrinting() { qputenv("PATH", fPath); }
    QString Log() const { return fBin.filePath(QStringLiteral("calls.log")); }
    // Reads the log once, without waiting. The tests can do so because the print command has come
    // back from lpstat and lp before it returns.
    QStringList Calls() const {
        QFile file(Log());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

private:
    void Program(const QString& AName, const QByteArray& AText) {
        const QString stub = fBin.filePath(AName);
        QFile file(stub);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
        file.close();
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir fBin;
    QByteArray fPath;
};

// The choice of the printer is made for each print job: the system's default is checked at first,
// and a different choice goes to lp by name.
TEST_F(FilesViewE2ETest, CtrlPPrintsOnThePickedPrinterThroughLpAndNamesWhatItRefused) {
    TFakePrinting printing;
    TDataRecord* letter = Letter();
    AddFile(letter, QStringLiteral("blob.bin"), 4, QStringLiteral("with a blob"));
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);
    Select(*view, {QStringLiteral("top.txt")});
    QStringList offered;
    QString preselected;
    // Calls the key handler directly, so its return value, that the key was taken, comes back
    // through WithModal once the picker is closed.
    WithModal<bool>([&] { return view->OnTree_KeyDown(Qt::Key_P, Qt::ControlModifier); },
                    [&](QDialog& ADialog) {
                        auto& picker = static_cast<TSimpleListSelectDialogBase&>(ADialog);
                        for (int r = 0; r < picker.tlItems->topLevelItemCount(); ++r) {
                            QTreeWidgetItem* row = picker.tlItems->topLevelItem(r);
                            offered << row->text(TSimpleListSelectDialogBase::tlItems_Label);
                            if (TSimpleListSelectDialogBase::RowChecked(row)) preselected = offered.back();
                        }
                        // Row 1 is lab. Checking it has to displace office, which was checked at
                        // the start; the log below has a single lp call, the one for lab.
                        picker.tlItems->topLevelItem(1)->setCheckState(TSimpleListSelectDialogBase::tlItems_Selected,
                                                                       Qt::Checked);
                        picker.btnOK->click();
                    });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("office"), QStringLiteral("lab")}));
    EXPECT_EQ(preselected, QStringLiteral("office")) << "the default printer is offered first";
    TDocumentFile* top = letter->Files()->GetByName(QStringLiteral("top.txt"));
    // The order of the calls is fixed: the list and the default are asked before the picker opens,
    // and lp runs after it was confirmed.
    EXPECT_EQ(printing.Calls(), (QStringList{QStringLiteral("lpstat -e"), QStringLiteral("lpstat -d"),
                                             QStringLiteral("lp -d lab ") + top->Path()}))
        << "the chosen printer is named; nothing changes the default";
    EXPECT_TRUE(QFileInfo::exists(top->Path())) << "fetched first";

    // A type the printer refuses is named with lp's message; a cancelled choice prints nothing.
    Select(*view, {QStringLiteral("blob.bin")});
    TAnswers answers({QStringLiteral("OK")});
    WithModal<bool>(
        [&] {
            view->PrintFile();
            return true;
        },
        [&](QDialog& ADialog) { static_cast<TSimpleListSelectDialogBase&>(ADialog).btnOK->click(); });
    EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("blob.bin: lp: Unsupported document-format|OK")});
    // This time the picker is confirmed as it stands. It offers office again, so the earlier
    // choice of lab was not remembered.
    EXPECT_TRUE(printing.Calls().last().startsWith(u"lp -d office ")) << printing.Calls().join(u';').toStdString();
    const qsizetype calls = printing.Calls().size();
    WithModal<bool>(
        [&] {
            view->PrintFile();
            return true;
        },
        [&](QDialog& ADialog) { static_cast<TSimpleListSelectDialogBase&>(ADialog).btnCancel->click(); });
    // Two more lines, lpstat -e and lpstat -d, which ran to fill the picker. A line for lp would
    // make it three.
    EXPECT_EQ(printing.Calls().size(), calls + 2) << "only lpstat ran";
}

// The second half needs two versions that differ in a visible way: top.txt is in the older one and
// gone from the newer, so its return proves that the revert took effect.
TEST_F(FilesViewE2ETest, PropertiesShowTheFocusedFileAndRevertAsksAndRestoresAnOlderVersion) {
    TDataRecord* letter = Letter();
    const QString previous = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor());
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);
    view->Tree->expand(view->Model->index(0, 0));
    // The focus and not the selection decides which file the dialog describes. The first row under
    // docs is a.txt with its 10 bytes.
    view->Tree->setCurrentIndex(view->Model->index(0, 0, view->Model->index(0, 0)));
    QMap<QString, QString> shown;
    WithModal<bool>(
        [&] {
            view->OnContextMenuOpertion(view->ContextMenu_ShowProperties);
            return true;
        },
        [&](QDialog& ADialog) {
            // Collects the labels by their object names; labels without a name, which are plain
            // captions, are passed over.
            for (QLabel* label : ADialog.findChildren<QLabel*>())
                if (!label->objectName().isEmpty()) shown[label->objectName()] = label->text();
            ADialog.reject();
        });
    EXPECT_EQ(shown.value(QStringLiteral("Name")), QStringLiteral("docs/a.txt"));
    // The expected text is formatted with the same default locale, so the test does not depend on
    // the language of the machine.
    EXPECT_EQ(shown.value(QStringLiteral("Size")), QLocale().formattedDataSize(10));
    EXPECT_FALSE(shown.value(QStringLiteral("Type")).isEmpty());

    // top.txt goes in a new version; the document reverts to the one before, after its question.
    letter->CheckOut();
    letter->Files()->GetByName(QStringLiteral("top.txt"))->Delete();
    letter->CheckIn(-1, -1, QStringLiteral("without top"));
    letter->Save();
    ASSERT_FALSE(StoredNames(letter).contains(QStringLiteral("top.txt")));
    view->SetShowVersions(true);
    view->Reload(true);
    const QModelIndex older = view->Model->index(1, 0);
    // Makes sure that row 1 really is the version wanted, before the commands that change the
    // letter are run on it.
    ASSERT_TRUE(Cell(*view, older, Tree_Version) == previous) << Cell(*view, older, Tree_Version).toStdString();
    view->Tree->setCurrentIndex(older);
    ASSERT_TRUE(view->OnContextMenuPopup());
    EXPECT_TRUE(view->ContextMenu_RevertToVersion->isVisible());
    {
        // The check-out is made on purpose, to reach the refusal. Reverting would otherwise have
        // to overwrite files that someone is still working on.
        letter->CheckOut();
        TAnswers answers({QStringLiteral("OK")});
        view->OnContextMenuOpertion(view->ContextMenu_RevertToVersion);
        EXPECT_EQ(answers.Shown, QStringList{QStringLiteral("Cannot revert to the last version checked-out document!|OK")});
        letter->UndoCheckOut();
    }
    view->Reload(true);
    // Looks the version up by its number at each use instead of keeping an index. A reload
    // replaces the nodes and can shift the rows, so an index kept from before would no longer be
    // valid.
    const auto focusPrevious = [&] {
        for (int r = 0; r < view->Model->rowCount(); ++r)
            if (Cell(*view, view->Model->index(r, 0), Tree_Version) == previous)
                view->Tree->setCurrentIndex(view->Model->index(r, 0));
    };
    {
        TAnswers answers({QStringLiteral("&No")});
        focusPrevious();
        view->RevertToVersion();
        EXPECT_EQ(answers.Shown.join(u';').toStdString(),
                  (QStringLiteral("Revert document to version ") + previous + QStringLiteral("?|&Yes,&No")).toStdString());
    }
    EXPECT_FALSE(StoredNames(letter).contains(QStringLiteral("top.txt")));
    {
        TAnswers answers({QStringLiteral("&Yes")});
        focusPrevious();
        view->RevertToVersion();
        EXPECT_EQ(answers.Shown.size(), 1);
    }
    // The file is back on the server and the letter is free again, so the revert went through a
    // check-out and check-in of its own.
    EXPECT_TRUE(StoredNames(letter).contains(QStringLiteral("top.txt")));
    EXPECT_FALSE(letter->IsCheckedOut());
}

// A link to another letter's file shows the link overlay over its file image.
TEST_F(FilesViewE2ETest, ALinkDrawsTheOverlayOverItsFileImage) {
    TDataRecord* source = Letter();
    TDataRecord* letter = Letter();
    letter->CheckOut();
    letter->Files()->AddLink(source->Files()->GetByName(QStringLiteral("top.txt")));
    letter->CheckIn(-1, -1, QStringLiteral("with a link"));
    letter->Save();
    // The icons of the system: a blue file image and an overlay with a red lower left corner.
    QImage file(16, 16, QImage::Format_ARGB32);
    file.fill(Qt::blue);
    QImage overlay(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the overlay is made transparent before the red square
    // is drawn. Otherwise leftover pixels could cover the file image.
    overlay.fill(Qt::transparent);
    // The square covers x 0 to 5 and y 10 to 15. The point (2, 12) lies inside it and (12, 2)
    // outside, which are the two places compared at the end.
    for (int x = 0; x < 6; ++x)
        for (int y = 10; y < 16; ++y)
            overlay.setPixelColor(x, y, Qt::red);
    for (const auto& [name, image] : {std::pair{QStringLiteral("file.txt"), file}, std::pair{QStringLiteral("link-overlay"), overlay}}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The set-up ships an overlay of its own: that icon gets the test's picture.
        auto* icon = Client->GetIcons()->GetByName(name);
        // An existing icon has to be put into editing before it can be changed, while a new one
        // from Add takes values at once. Both ways end in the same Save.
        if (icon)
            icon->Edit();
        else
            icon = static_cast<TIcon*>(Client->GetIcons()->Add());
        icon->SetName(name);
        icon->SetValueByName(QStringLiteral("EXT"), QStringLiteral(".png"));
        TMemoryStream stream(bytes);
        icon->LoadFromStream(stream);
        icon->Save();
    }
    // Made after the icons were saved, so that it finds the new pictures, and declared before the
    // view, which keeps a pointer to it and must go first.
    TIconsImageList icons;
    icons.InitForClient(Client.get());
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetIcons(&icons);
    view->SetShowExtension(true);
    view->SetRecord(letter);
    QImage plain, linked;
    for (int r = 0; r < view->Model->rowCount(); ++r) {
        const QModelIndex index = view->Model->index(r, Tree_Name);
        const QImage image = index.data(Qt::DecorationRole).value<QPixmap>().toImage();
        TDocumentFile* shown = view->GetDocumentFile(view->Model->NodeOf(index));
        if (shown && shown->IsLink()) linked = image;
        else if (index.data().toString() == u"top.txt") plain = image;
    }
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(linked.isNull());
    EXPECT_EQ(plain.pixelColor(2, 12), QColor(Qt::blue));
    EXPECT_EQ(linked.pixelColor(2, 12), QColor(Qt::red)) << "the overlay is drawn over the file image";
    EXPECT_EQ(linked.pixelColor(12, 2), QColor(Qt::blue)) << "and leaves the rest of it";
}

// The clerk may change letters but not reach their files: the tree is empty and disabled and
// says so; with "fa" granted as well the files show.
TEST_F(FilesViewE2ETest, WithoutTheFileAccessRightTheTreeIsEmptyDisabledAndSaysSo) {
    TDataRecord* letter = Letter();
    TDataClasses* classes = Client->Session()->GetDataClasses();
    // The clerk reads every class (the client's login reads the system's), letters with the rights.
    const auto grant = [&](const char* ARights) {
        Client->Session()->Server()->RightsOnObjectGrant(classes->GetDataClass(), e2e::SClassObjectID, e2e::SClerkID,
                                                         (e2e::SClerk + QStringLiteral(":Full")).toUtf8());
        for (int32_t i = 0; i < classes->Count(); ++i)
            Client->Session()->Server()->RightsOnObjectGrant(
                classes->ClassAt(i), e2e::SClassObjectID, e2e::SClerkID,
                (e2e::SClerk + u':' +
                 (classes->ClassAt(i) == letter->GetDataClass() ? QLatin1String(ARights) : QLatin1String("Full")))
                    .toUtf8());
    };
    for (const auto& [rights, denied] : {std::pair{"w", true}, std::pair{"w,fa", false}}) {
        SCOPED_TRACE(rights);
        grant(rights);
        // A new client for each round, logged in after the rights were granted, so that no right
        // remembered from the round before can decide the result.
        TYRClient clerk([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
        ASSERT_TRUE(clerk.Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), e2e::SClerk, e2e::SClerkPassword,
                                QStringLiteral("quor.vane.cv"), false));
        TDataClass* letters = clerk.Session()->GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
        ASSERT_NE(letters, nullptr);
        // The record comes from a set of the clerk's session and not from root's letter, since the
        // rights that count are those of the session the record was read in.
        const TRef<TDataRecords> set(new TDataRecords(clerk.Session(), letters));
        set->Open();
        auto* seen = set->GetByID<TDataRecord>(TVariant(letter->GetIDText()));
        ASSERT_NE(seen, nullptr);
        auto view = std::make_unique<TFilesView>();
        view->SetClient(&clerk);
        view->resize(420, 260);
        view->show();
        view->SetRecord(seen);
        EXPECT_EQ(view->AccessDenied(), denied);
        EXPECT_EQ(view->BackgroundText(), denied ? QStringLiteral("Access denied!") : QString());
        // The view disables itself when access is denied, so neither keys nor the menu can start a
        // command on files the user may not reach.
        EXPECT_EQ(view->isEnabled(), !denied);
        EXPECT_EQ(Rows(*view), denied ? QStringList() : (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
        // Dropped here by hand, while the record set and the clerk's client it uses still exist.
        view.reset();
    }
}

// A drag out of the tree carries the selected files as the clipboard does, fetched when asked,
// and only copies.
TEST_F(FilesViewE2ETest, ADragOutOfTheTreeCarriesTheSelectedFilesAndOnlyCopies) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowExtension(true);
    view->SetRecord(letter);
    Select(*view, {QStringLiteral("top.txt"), QStringLiteral("docs")});
    EXPECT_TRUE(view->Tree->dragEnabled());
    // With copying as the one action, a program that receives the files cannot ask for a move, and
    // nothing is removed from the letter.
    EXPECT_EQ(view->Model->supportedDragActions(), Qt::CopyAction);
    const QModelIndexList rows = view->Tree->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows)
        EXPECT_TRUE(view->Model->flags(row).testFlag(Qt::ItemIsDragEnabled));
    // The model makes a new data object and the caller has to delete it, hence the unique pointer.
    const std::unique_ptr<QMimeData> data(view->Model->mimeData(rows));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("quorvane.file")));
    EXPECT_TRUE(data->hasUrls());
    QStringList paths;
    for (const QUrl& url : data->urls())
        paths << url.toLocalFile();
    TDocumentFile* top = letter->Files()->GetByName(QStringLiteral("top.txt"));
    TDocumentFile* docs = letter->Files()->GetByName(QStringLiteral("docs"));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(paths.contains(top->Path())) << paths.join(u',').toStdString();
    // top.txt gives one path and docs one more. A path for each of the two files inside the folder
    // would make three.
    EXPECT_EQ(paths.size(), 2) << "the folder stands for its files: " << paths.join(u',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(top->Path())) << "fetched when asked";
}

// The drop handler is offered every paste first (local files, the view's own copy, the clipboard's
// document files): handled, nothing is pasted; left, the paste runs when it answers, once.
TEST_F(FilesViewE2ETest, TheDropHandlerIsOfferedEveryPasteAndAHandledOneStopsIt) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QString file = FileOf(QStringLiteral("dropped.txt"), 3);
    QStringList offered;
    // The reference keeps the answer object alive after the handler has returned. Setting it to
    // null between the parts makes sure that each following check sees a new offer and not the one
    // before.
    TRef<IAsyncHandler<bool>> answer;
    // The one handler is used for two views, so the sender it expects is kept in a variable that
    // is changed when the second view takes its turn.
    TFilesView* asking = view.get();
    view->OnDrop = [&](TFilesView* ASender, const QStringList& AFiles, bool ACtrl, const TRef<IAsyncHandler<bool>>& AHandler) {
        EXPECT_EQ(ASender, asking);
        EXPECT_FALSE(ACtrl);
        offered = AFiles;
        answer = AHandler;
    };
    view->ClearSelection();
    view->PasteFiles({file});
    EXPECT_EQ(offered, QStringList{file});
    ASSERT_TRUE(answer);
    answer->Process(true);
    EXPECT_FALSE(StoredNames(letter).contains(QStringLiteral("dropped.txt"))) << "handled: nothing pasted";

    view->PasteFiles({file});
    EXPECT_FALSE(StoredNames(letter).contains(QStringLiteral("dropped.txt"))) << "nothing before the answer";
    answer->Process(false);
    EXPECT_TRUE(StoredNames(letter).contains(QStringLiteral("dropped.txt")));
    // The first answer has used up the paste. Without that guard a handler that answers twice
    // would add the file a second time under another name or ask about it.
    answer->Process(false);
    EXPECT_EQ(StoredNames(letter).filter(QStringLiteral("dropped")).size(), 1) << "a second answer repeats nothing";
    answer = nullptr;

    // The view's own copy is offered with the local copies of its files, fetched first, and pasted
    // when the handler leaves it; an answer after the view shows another document pastes nothing.
    Select(*view, {QStringLiteral("top")});
    view->CopyInternal();
    Select(*view, {QStringLiteral("docs")});
    // CopyInternal keeps the files in the view itself, apart from the clipboard. The paste still
    // has to pass through the handler, with docs as the place where the file will go.
    view->Paste();
    ASSERT_TRUE(answer);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered[0].endsWith(u"/top.txt")) << offered[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(offered[0]));
    // The copy is given up when the paste starts, not when it is answered. A second paste during
    // the wait therefore finds nothing and cannot double the file.
    EXPECT_FALSE(view->HasClipBoard()) << "pasted once, even while the answer is pending";
    answer->Process(false);
    // The filter looks for the text "top" anywhere in the name, so it counts top.txt and
    // docs/top.txt.
    EXPECT_EQ(StoredNames(letter).filter(QStringLiteral("top")).size(), 2) << StoredNames(letter).join(u',').toStdString();
    answer = nullptr;

    Select(*view, {QStringLiteral("top")});
    view->CopyInternal();
    Select(*view, {QStringLiteral("docs")});
    view->Paste();
    ASSERT_TRUE(answer);
    TDataRecord* other = Letter();
    // The view changes its letter while the answer is open. The late answer has to notice this, or
    // it would paste into a letter for which the handler was not asked.
    view->SetRecord(other);
    answer->Process(false);
    EXPECT_EQ(StoredNames(letter).filter(QStringLiteral("top")).size(), 2) << "the letter got nothing";
    EXPECT_EQ(StoredNames(other).filter(QStringLiteral("top")).size(), 1) << "nor the other one";
    answer = nullptr;

    // Document files on the clipboard are offered with their paths.
    view->SetRecord(letter);
    Select(*view, {QStringLiteral("top")});
    view->Copy();
    const std::unique_ptr<TFilesView> second = NewView();
    second->SetRecord(other);
    // A copy of the handler. It works with the variables of this test and with the sender it is
    // given, so it can serve the second view unchanged.
    second->OnDrop = view->OnDrop;
    asking = second.get();
    second->Tree->expand(second->Model->index(0, 0));
    Select(*second, {QStringLiteral("docs")});
    second->Paste();
    ASSERT_TRUE(answer);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered[0].endsWith(u"/top.txt")) << offered[0].toStdString();
    answer->Process(false);
    EXPECT_EQ(StoredNames(other).filter(QStringLiteral("top")).size(), 2) << StoredNames(other).join(u',').toStdString();
}

// Makes pictures of the tree and its menu in both styles for a person to look at; the one thing it
// checks is that the menu opens.
TEST_F(FilesViewE2ETest, Gallery) {
    TDataRecord* letter = Letter();
    for (const bool dark : {false, true}) {
        // The style is set before the view is made, so that a view does not carry over anything
        // from the style before.
        UseGalleryStyle(dark);
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetShowExtension(true);
        view->SetRecord(letter);
        view->Tree->expand(view->Model->index(0, 0));
        view->Tree->setCurrentIndex(view->Model->index(1, 0, view->Model->index(0, 0)));
        QTest::qWait(50);
        SaveGallery(QStringLiteral("files-view"), dark, *view);
        ASSERT_TRUE(view->OnContextMenuPopup());
        // The menu is not shown on the screen, so it has to be given its style and its size by
        // hand before it can be drawn.
        view->ContextMenu->ensurePolished();
        view->ContextMenu->adjustSize();
        SaveGallery(QStringLiteral("files-view-menu"), dark, *view->ContextMenu);
    }
    // The style belongs to the whole application; later tests expect the light one.
    UseGalleryStyle(false);
}

} // namespace
