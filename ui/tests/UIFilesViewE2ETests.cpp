// The files view on the real server program: letters (a document class) with folders, files and
// versions saved by root, contacts as records that are no documents, and a file view of the
// recording viewer as the files view's target.
#include "ui/tests/UIDocumentsE2ESupport.h"

#include "ui/documents/UI.FileView.h"
#include "ui/documents/UI.FilesView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Settings.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

namespace {

using namespace UITests;

// Runs the files view against the server with records that each test makes for itself. Letter()
// saves a checked-in document with a folder and files, NewView() gives a visible view on the same
// client, and a test then binds the two with SetRecord. What the view shows is read from its model
// through Rows() and Cell(), while keys and clicks go to the real tree widget. The raw record
// pointers stay valid because the fixture keeps their record sets, and the views, local to the
// tests, are gone before the fixture is.
class FilesViewE2ETest : public TDocumentsE2ETest {
protected:
    // Opens a new record set on each call, even for a class asked for before. The caller gets a
    // plain pointer and must not delete it.
    TDataRecords* Set(const char* AClass) {
        TDataClass* found = Client->Session()->GetDataClasses()->ClassByName(QLatin1String(AClass));
        EXPECT_NE(found, nullptr) << AClass;
        fSets.push_back(TRef<TDataRecords>(new TDataRecords(Client->Session(), found)));
        fSets.back()->Open();
        return fSets.back().get();
    }
    // A letter with the folder "docs" (b.txt, a.txt) and the file "top.txt", checked in as 1.1.
    TDataRecord* Letter() {
        auto* letter = static_cast<TDataRecord*>(Set("LETTER")->Add());
        letter->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("With files"));
        TDocumentFile* docs = letter->Files()->InternalAdd(QStringLiteral("docs"), QString(), true);
        // The file b.txt goes in before a.txt on purpose: a view that lists a before b has sorted
        // by name and not kept the order of adding.
        docs->Files()->Add(QStringLiteral("b.txt"), FileOf(QStringLiteral("b.txt"), 20));
        docs->Files()->Add(QStringLiteral("a.txt"), FileOf(QStringLiteral("a.txt"), 10));
        letter->Files()->Add(QStringLiteral("top.txt"), FileOf(QStringLiteral("top.txt"), 5));
        letter->CheckIn(-1, -1, QStringLiteral("first"));
        letter->Save();
        return letter;
    }
    // Shown at a fixed size because the tests send it clicks, keys and focus. The record is left
    // to the caller, so that options and handlers can be set before the first load.
    std::unique_ptr<TFilesView> NewView() {
        auto view = std::make_unique<TFilesView>();
        view->SetClient(Client.get());
        view->resize(420, 260);
        view->show();
        return view;
    }
    // Lists the direct children of one node in the model's order, the top level when no parent is
    // given. A folder or version that has not been opened may still have no rows, so expand it
    // first.
    static QStringList Rows(TFilesView& AView, const QModelIndex& AParent = {}) {
        QStringList rows;
        for (int r = 0; r < AView.Model->rowCount(AParent); ++r)
            rows << AView.Model->index(r, Tree_Name, AParent).data().toString();
        return rows;
    }
    // Takes only the row and the parent from the index, so an index of another column in the same
    // row serves as well.
    static QString Cell(TFilesView& AView, const QModelIndex& AIndex, int AColumn) {
        return AView.Model->index(AIndex.row(), AColumn, AIndex.parent()).data().toString();
    }

    // Owns the sets behind the pointers that Set() returns. Growing the vector moves the
    // references but not the sets, so earlier pointers stay good.
    std::vector<TRef<TDataRecords>> fSets;
};

TEST_F(FilesViewE2ETest, ADocumentShowsItsTreeAndOtherSourcesTheirMessages) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    // The file top.txt appears as "top" because extensions are hidden until SetShowExtension turns
    // them on.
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
    TDocumentFile* file = view->GetDocumentFile(node);
    const QString owner = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor());
    // With the owner at 1.1, a BUILD of -1 shows 1.1, an empty one shows 1.1.0 and 3 shows 1.1.3.
    // An empty BUILD thus counts as 0, not as missing.
    const std::pair<TVariant, QString> builds[] = {
        {TVariant(int32_t(-1)), owner}, {TVariant(), owner + QStringLiteral(".0")}, {TVariant(int32_t(3)), owner + QStringLiteral(".3")}};
    for (const auto& [build, shown] : builds) {
        file->InternalSetValueByIndex(file->IndexOfField(QStringLiteral("BUILD")), build, false);
        // The value was set on the file behind the view's back, so the node is filled again before
        // its cell is read.
        view->FillFileNodeData(node, file, false);
        EXPECT_EQ(Cell(*view, view->Model->index(0, 0, docs), Tree_Version), shown);
    }
    // Switched before the root is noted below, so that a rebuild caused by this option could not
    // be taken for one caused by SetRecord.
    view->SetShowExtension(true);

    // The bound record again reloads nothing.
    TFilesNode* root = view->Model->Root();
    view->SetRecord(letter);
    EXPECT_EQ(view->Model->Root(), root);

    // The order of the rows matters: the contact comes while the letter is still bound, so its 0
    // rows show that the old tree was cleared, and the empty source comes after the contact, so
    // its message must have gone too.
    const struct {
        const char* name;
        std::function<void()> bind;
        QString background;
    } rows[] = {
        {"a contact", [&] { view->SetRecord(static_cast<TDataRecord*>(Set("CONTACT")->Add())); },
         QStringLiteral("Selected record is not a document and has no files")},
        {"nothing", [&] { view->SetSource(TVariant()); }, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.bind();
        EXPECT_EQ(view->BackgroundText(), row.background);
        EXPECT_EQ(view->Model->rowCount(), 0);
    }
    try {
        view->SetSource(TVariant(QStringLiteral("letter")));
        ADD_FAILURE() << "a text was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FilesView.Source accepts only Record or RecordsView objects!"));
    }
    // The refused text remains as the source, so code that catches the exception cannot count on
    // finding the earlier one.
    EXPECT_EQ(V2Str(view->Source()), QStringLiteral("letter"));
}

TEST_F(FilesViewE2ETest, VersionsComeNewestFirstWithTheCurrentOneOpenOnItsLiveFiles) {
    TDataRecord* letter = Letter();
    letter->CheckOut();
    // This third file is what tells the two versions apart: the newer tree has it, the older must
    // not.
    letter->Files()->Add(QStringLiteral("second.txt"), FileOf(QStringLiteral("second.txt"), 3));
    letter->CheckIn(-1, -1, QStringLiteral("second"));
    letter->Save();
    const QString current = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor());
    // The second check-in raises the minor number by one, so with the letter at 1.2 this gives
    // 1.1.
    const QString previous = QStringLiteral("%1.%2").arg(letter->VersionMajor()).arg(letter->VersionMinor() - 1);

    const std::unique_ptr<TFilesView> view = NewView();
    view->SetShowVersions(true);
    view->SetRecord(letter);
    EXPECT_EQ(view->Model->headerData(Tree_Name, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Versions"));
    EXPECT_TRUE(view->Tree->rootIsDecorated());
    const QStringList versions = Rows(*view);
    // Fatal, because the first two entries are indexed below. It asks for two or more, not exactly
    // two.
    ASSERT_GE(versions.size(), 2) << versions.join(u'|').toStdString();
    for (const QString& name : versions)
        EXPECT_TRUE(name == QLatin1String("Working Version") || name.contains(QStringLiteral(" \u00B7 ")))
            << name.toStdString();
    const QModelIndex newest = view->Model->index(0, 0);
    EXPECT_TRUE(versions[0].startsWith(current + QStringLiteral(" \u00B7 root \u00B7 "))) << versions[0].toStdString();
    EXPECT_EQ(Cell(*view, newest, Tree_Version), current);
    EXPECT_TRUE(view->Tree->isExpanded(newest)) << "the current version is open";
    EXPECT_TRUE(Rows(*view, newest).contains(QStringLiteral("second")));
    EXPECT_EQ(view->GetDocument(view->Model->NodeOf(newest)), letter) << "on the document's live files";

    const QModelIndex older = view->Model->index(1, 0);
    EXPECT_TRUE(versions[1].startsWith(previous + QStringLiteral(" \u00B7 "))) << versions[1].toStdString();
    // Has to be checked before the expand below, which is what creates the rows.
    EXPECT_EQ(view->Model->rowCount(older), 0) << "filled only when opened";
    view->Tree->expand(older);
    EXPECT_EQ(Rows(*view, older), (QStringList{QStringLiteral("docs"), QStringLiteral("top")}));
    EXPECT_NE(view->GetDocument(view->Model->NodeOf(older)), letter) << "the version record";
}

TEST_F(FilesViewE2ETest, TheNameOrderIsStoredUnderTheViewsPrefixAndReadOnlyPassesDownAFolder) {
    TDataRecord* letter = Letter();
    for (const QString& app : {QString(), QStringLiteral("Letters.App")}) {
        SCOPED_TRACE(app.toStdString());
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetOwnerApp(app);
        view->SetRecord(letter);
        // Without an app there is no dot before nameSort, with one there is: FilesViewnameSort
        // against Letters.App.FilesView.nameSort.
        const QString key = app.isEmpty() ? QStringLiteral("FilesViewnameSort") : app + QStringLiteral(".FilesView.nameSort");
        EXPECT_EQ(view->GetSettingPreffix() + QStringLiteral("nameSort"), key);
        // An item view gets its mouse events on the viewport, so the click goes there, 10 pixels
        // into the name column.
        QTest::mouseClick(view->Tree->header()->viewport(), Qt::LeftButton, {},
                          QPoint(view->Tree->header()->sectionViewportPosition(Tree_Name) + 10, 5));
        EXPECT_EQ(V2Int(Settings()->ValueDefault(key, TVariant()), 0), 2);
        // Descending order puts a file above the folder, so folders are not kept first.
        EXPECT_EQ(Rows(*view), (QStringList{QStringLiteral("top"), QStringLiteral("docs")}));
        // Puts the ascending order back. The view made after the loop has no app and so reads the
        // first of these keys, and it expects docs in row 0.
        Settings()->SetValue(key, TVariant(int32_t(1)));
    }

    TDocumentFile* docs = letter->Files()->GetByName(QStringLiteral("docs"));
    ASSERT_NE(docs, nullptr);
    docs->SetReadOnly(true);
    const std::unique_ptr<TFilesView> view = NewView();
    view->SetRecord(letter);
    const QModelIndex folder = view->Model->index(0, 0);
    view->Tree->expand(folder);
    EXPECT_TRUE(view->IsReadOnly(view->Model->NodeOf(folder)));
    // Only docs was marked; the file inside it is read-only through its folder, while top.txt
    // beside it is not.
    EXPECT_TRUE(view->IsReadOnly(view->Model->NodeOf(view->Model->index(0, 0, folder))));
    EXPECT_FALSE(view->IsReadOnly(view->Model->NodeOf(view->Model->index(1, 0))));
    docs->SetReadOnly(false);

    // A path that is nowhere leaves the expansion as it was; one inside a folder opens it.
    view->Tree->collapse(folder);
    EXPECT_EQ(view->FindNodeByPath(nullptr, QStringLiteral("/nowhere")), nullptr);
    EXPECT_FALSE(view->Tree->isExpanded(folder));
    // GetByName takes the names joined by slashes, whereas FindNodeByPath is given the file's
    // Path().
    TDocumentFile* inner = letter->Files()->GetByName(QStringLiteral("docs/a.txt"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(view->GetDocumentFile(view->FindNodeByPath(nullptr, inner->Path())), inner);
    EXPECT_TRUE(view->Tree->isExpanded(folder));
}

TEST_F(FilesViewE2ETest, EverySecondColumnResizeRaisesTheLayoutEventButNoneDuringALoad) {
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
    int changes = 0;
    // Attached before the record is bound, so that an event raised by the load would be counted.
    view->OnLayoutChanged = [&](QObject*) { ++changes; };
    view->SetRecord(letter);
    EXPECT_EQ(changes, 0);
    view->SetShowComment(true);
    // Each width differs from the last because Qt reports no resize to the size a column already
    // has. Widths 60, 80 and 100 raise the event, 70 and 90 do not.
    for (int width : {60, 70, 80, 90, 100})
        view->Tree->setColumnWidth(Tree_Comment, width);
    EXPECT_EQ(changes, 3) << "the first, third and fifth";
    view->SetShowVersions(true);
    EXPECT_EQ(changes, 4);
}

TEST_F(FilesViewE2ETest, QuickMovesSelectOnceAfterTheDelayAndTheTargetShowsEachFile) {
    AddViewer(QStringLiteral("txt"), QStringLiteral("recording1"));
    TDataRecord* letter = Letter();
    const std::unique_ptr<TFilesView> view = NewView();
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
    // Waits out the selection that follows from the focus; it is then cleared, so that the list
    // holds the key moves alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.isEmpty(); }, 2000));
    selected.clear();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view->Tree, Qt::Key_Down);
    QTest::qWait(100);
    EXPECT_TRUE(selected.isEmpty()) << "not before 300 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.isEmpty(); }, 2000));
    // Longer than the delay of 300 ms, so a late second delivery would still land in the list.
    // Three Downs pass a.txt and b.txt and end on top.txt, the one name expected.
    QTest::qWait(400);
    EXPECT_EQ(selected, QStringList{QStringLiteral("top.txt")});
    EXPECT_EQ(target.File(), letter->Files()->GetByName(QStringLiteral("top.txt")));
    EXPECT_EQ(target.FilePath(), target.File()->Path());

    view->SetEnableSelectionDelay(false);
    selected.clear();
    // With the delay off, the handler runs within the key press, so the result is checked without
    // waiting.
    QTest::keyClick(view->Tree, Qt::Key_Up);
    QTest::keyClick(view->Tree, Qt::Key_Up);
    EXPECT_EQ(selected, (QStringList{QStringLiteral("docs/b.txt"), QStringLiteral("docs/a.txt")})) << "every move";
    EXPECT_EQ(target.File(), letter->Files()->GetByName(QStringLiteral("docs/a.txt")));

    // A handler that moves the focus gets its second delivery after it has returned.
    selected.clear();
    int depth = 0, deepest = 0;
    bool moved = false;
    view->OnSelect = [&](TFilesView* AView, TDataRecord*, TDocumentFile* AFile) {
        // The depth rises on entry and falls on return, so a delivery made inside another would
        // bring the deepest value to 2.
        deepest = std::max(deepest, ++depth);
        selected << (AFile ? AFile->GetName() : QStringLiteral("(none)"));
        // Only the first delivery moves on, which fixes the total at two: docs from the key, then
        // top.txt from row 1.
        if (!moved) {
            moved = true;
            AView->Tree->setCurrentIndex(AView->Model->index(1, 0));
        }
        --depth;
    };
    QTest::keyClick(view->Tree, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.size() == 2; }, 2000));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("docs"), QStringLiteral("top.txt")}));
    EXPECT_EQ(deepest, 1) << "not nested";
    // The target was declared after the view and is destroyed before it, so the view has to let go
    // of it first.
    view->UnregisterTarget(&target);
}

TEST_F(FilesViewE2ETest, Gallery) {
    TDataRecord* letter = Letter();
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        // A new view for each style, built after the switch; the letter is shared.
        const std::unique_ptr<TFilesView> view = NewView();
        view->SetShowExtension(true);
        view->SetRecord(letter);
        view->Tree->expand(view->Model->index(0, 0));
        view->Tree->setCurrentIndex(view->Model->index(1, 0, view->Model->index(0, 0)));
        QTest::qWait(50);
        SaveGallery(QStringLiteral("files-view"), dark, *view);
    }
    UseGalleryStyle(false);
}

} // namespace
