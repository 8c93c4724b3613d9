// The class designer's edit mode on classes of the real server program: the refused system
// class, the lock it takes and gives back, and a class another client holds locked (without the
// locked-records app the user is only told; an administrator with it may break the lock through
// the session's script engine, after which the designer holds it against other sessions).
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataClass.Dependencies.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.SystemGenerators.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Query.h"
#include "Common/Common.Settings.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QSet>
#include <QElapsedTimer>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

class ClassDesignerE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fRoot = LoggedInClient(*Server);
        fOther = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the logins";
        fRoot->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        fRoot->JSEngineCreate();
        fRoot->JSContextCreate(false);
        fDesigner = ShownDesigner();
        fDesigner->SetClient(fRoot.get());
    }
    void TearDown() override {
        fDesigner.reset();
        fApps = nullptr;
        fOther.reset();
        fRoot.reset();
        TServerTest::TearDown();
    }
    static TDataClass* ClassOf(TYRClient& AClient, const char* AName) {
        return AClient.Session()->GetDataClasses()->ClassByName(QLatin1String(AName));
    }
    // A new class PARTS in the designer, its general properties filled and a field TITLE added.
    TRef<TDataClass> NewParts() {
        TRef<TDataClass> parts(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
        FillNewClass(*fDesigner, parts.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"));
        fDesigner->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString,
                            50, 0, true, {}, {}, {}, nullptr);
        return parts;
    }
    // NewParts with TITLE as its caption field, after the extra set-up, saved through the
    // designer with the answers that let a save go through (SGoOn); the saved class.
    TRef<TDataClass> SavedNewParts(const std::function<void()>& AMore = {});
    // Enters edit mode, answering its questions; their texts and buttons come back.
    QStringList Edit(const QStringList& AAnswers, QStringList* ACaptions) {
        return AnswerModals([this] { fDesigner->EditMode(); }, AAnswers, ACaptions);
    }

    std::unique_ptr<TYRClient> fRoot, fOther;
    std::unique_ptr<TClassDesigner> fDesigner;
    TRef<TApplications> fApps;
};

TEST_F(ClassDesignerE2ETest, TheClassOfClassesIsNeverEdited) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    fDesigner->edClassName->setText(QStringLiteral("SYS$CLASS"));
    try {
        fDesigner->EditMode();
        ADD_FAILURE() << "SYS$CLASS went into edit mode";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SYS$CLASS is a system class and cannot be modified!"));
    }
    EXPECT_FALSE(fDesigner->IsEditing());
    EXPECT_FALSE(contact->IsExclusivelyLocked());
}

TEST_F(ClassDesignerE2ETest, EditModeLocksTheClassAndClearingGivesTheLockBack) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    QStringList captions;
    EXPECT_TRUE(Edit({}, &captions).isEmpty());
    EXPECT_TRUE(fDesigner->IsEditing());
    EXPECT_TRUE(contact->IsExclusivelyLocked());
    EXPECT_TRUE(fDesigner->ToolButton_Save->isEnabled());
    TDataClass* theirs = ClassOf(*fOther, "CONTACT");
    // Loading another class releases the lock and the edit state.
    fDesigner->SetDataClass(ClassOf(*fRoot, "COUNTRY"), false);
    EXPECT_FALSE(contact->IsExclusivelyLocked());
    EXPECT_FALSE(contact->IsEditing());
    EXPECT_TRUE(theirs->ExclusiveLock(true));
    theirs->ExclusiveUnlock();
}

TEST_F(ClassDesignerE2ETest, AClassLockedByAnotherClientIsUnlockedThroughTheLockedRecordsApp) {
    TDataClass* theirs = ClassOf(*fOther, "CONTACT");
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(theirs->ExclusiveLock(true));
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    fDesigner->SetDataClass(contact, false);

    // The set-up ships the locked-records app: "OK" leaves the class as it was and "Unlock" breaks
    // the other client's lock.
    QStringList captions;
    QStringList texts;
    captions.clear();
    texts = Edit({QStringLiteral("OK")}, &captions);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Unlock|OK")});
    EXPECT_FALSE(fDesigner->IsEditing());
    captions.clear();
    texts = Edit({QStringLiteral("Unlock")}, &captions);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Unlock|OK")});
    EXPECT_TRUE(fDesigner->IsEditing());
    EXPECT_TRUE(contact->IsExclusivelyLocked()) << "the designer holds the lock it broke";
    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    EXPECT_THROW(ClassOf(*third, "CONTACT")->ExclusiveLock(true), EExclusivelyLockError);
    // The session whose lock was broken is not told so: its own lock call sends nothing, and the
    // server refuses it to give back the designer's lock, which stays.
    EXPECT_THROW(theirs->ExclusiveUnlock(), EExclusivelyLockError);
    EXPECT_THROW(ClassOf(*third, "CONTACT")->ExclusiveLock(true), EExclusivelyLockError);
    EXPECT_TRUE(contact->IsExclusivelyLocked());
}

TEST_F(ClassDesignerE2ETest, DetachingIsRefusedOnlyForTheSystemStorageOfASystemClass) {
    // (class, internal name in its box, storage row, detach enabled)
    QStringList seen;
    for (const char* name : {"SYS$APP", "CONTACT"}) {
        TDataClass* cls = ClassOf(*fRoot, name);
        ASSERT_TRUE(cls) << name;
        fDesigner->SetDataClass(cls, false);
        const std::vector<TStorageRowsModel::TRow>& rows = fDesigner->StoragesModel->Rows();
        ASSERT_FALSE(rows.empty()) << name;
        EXPECT_EQ(rows[0].Type, QStringLiteral("P")) << name;
        EXPECT_EQ(fDesigner->StoragesModel->data(fDesigner->StoragesModel->index(0, TStorageRowsModel::colType),
                                                 Qt::DisplayRole)
                      .toString(),
                  QStringLiteral("Primary"));
        for (const QString& box : {QString::fromLatin1(name), QStringLiteral("SYS$X")}) {
            fDesigner->edClassName->setText(box);
            for (int i = 0; i < int(rows.size()); ++i) {
                const QString storage = rows[size_t(i)].Name;
                fDesigner->FocusStorageRow(i);
                fDesigner->UpdateUI();
                const bool refused = box.startsWith(QLatin1String("SYS$")) && storage == QLatin1String("SYSTEM");
                EXPECT_EQ(fDesigner->StoragesPopup_Detach->isEnabled(), !refused)
                    << name << " as " << box.toStdString() << " on " << storage.toStdString();
                seen << box + u'/' + storage;
                EXPECT_EQ(fDesigner->GetFocusedStorage()->GetName(), storage);
            }
        }
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("SYS$APP/SYSTEM"))) << seen.join(u' ').toStdString();
    // No focused row: nothing to detach.
    fDesigner->FocusStorageRow(-1);
    fDesigner->UpdateUI();
    EXPECT_FALSE(fDesigner->StoragesPopup_Detach->isEnabled());
    EXPECT_FALSE(fDesigner->GetFocusedStorage());
}

// ---------------------------------------------------------------------------------------------
// Saving on the server

// The answers that let a save go through: missing apps completed, a missing ID added, a failed
// verification saved anyway, unindexed search fields kept.
const QStringList SGoOn = {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"),
                           QStringLiteral("Save"), QStringLiteral("Continue")};

TRef<TDataClass> ClassDesignerE2ETest::SavedNewParts(const std::function<void()>& AMore) {
    TRef<TDataClass> parts = NewParts();
    if (AMore) AMore();
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    EXPECT_TRUE(saved) << texts.join(u'|').toStdString();
    return saved ? parts : TRef<TDataClass>();
}

TEST_F(ClassDesignerE2ETest, AnEditedClassIsCheckedOutSentCheckedInAndReloadedWithItsFieldFocused) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    Edit({}, nullptr);
    ASSERT_TRUE(fDesigner->IsEditing());
    // The fixture's CONTACT has no category, which a save requires.
    fDesigner->cbCategory->setCurrentIndex(fDesigner->cbCategory->findText(QStringLiteral("Other")));
    fDesigner->edLabel->setText(QStringLiteral("Contact people"));
    ASSERT_FALSE(fDesigner->FieldsModel->Roots().empty());
    TClassFieldsModel::TNode* node = fDesigner->FieldsModel->Roots().back().get();
    const QString focused = node->Name;
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(node));
    bool saved = false;
    // The apps are left as they are, so that only the class record changes.
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); },
                                         {QStringLiteral("Continue"), QStringLiteral("Save")});
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();

    // Back in the reading state with the lock given back and the same field focused.
    EXPECT_FALSE(fDesigner->IsEditing());
    EXPECT_FALSE(contact->IsCheckedOut());
    EXPECT_FALSE(contact->IsExclusivelyLocked());
    ASSERT_TRUE(fDesigner->GetFocusedField());
    EXPECT_EQ(fDesigner->GetFocusedField()->GetName(), focused);
    TDataClass* theirs = ClassOf(*fOther, "CONTACT");
    EXPECT_TRUE(theirs->ExclusiveLock(true)) << "the other client takes the lock";
    theirs->ExclusiveUnlock();
    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    TDataClass* seen = ClassOf(*third, "CONTACT");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->GetLabel(), QStringLiteral("Contact people"));
    EXPECT_EQ(seen->GetCategory(), QStringLiteral("Other"));

    // Nothing changed since: saving with the question asks nothing.
    EXPECT_TRUE(AnswerEach([&] { saved = fDesigner->Save(); }, {}).isEmpty());
    EXPECT_TRUE(saved);
}

TEST_F(ClassDesignerE2ETest, ANewClassGetsItsIDAppsAndMarksItsMasterAsHavingDetails) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    const int32_t contactFlags = contact->GetFlags();
    ASSERT_FALSE(contactFlags & DataClassFlags::HasDetails) << "the fixture's CONTACT has no details yet";
    TRef<TDataClass> parts = NewParts();
    ASSERT_TRUE(fDesigner->IsEditing());
    fDesigner->AddField(QStringLiteral("OWNER"), QStringLiteral("owner"), QStringLiteral("Owner"), {}, dtFixString, 32,
                        0, false, {}, QStringLiteral("CONTACT"), QStringLiteral("Detail"), contact);
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))
        ->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();
    ASSERT_GE(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith(QLatin1String("Data class doesn't have Search and/or Edit App specified.")));
    EXPECT_EQ(texts[1], QStringLiteral("Class must have ID field (primary key)!"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Fields with `Search` Visiblitiy"))) << texts.join(u'|').toStdString();

    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    TDataClass* seen = ClassOf(*third, "PARTS");
    ASSERT_TRUE(seen) << "the server has the class";
    TClassFields* fields = seen->GetDefinition()->GetFields();
    ASSERT_GE(fields->Count(), 3);
    EXPECT_EQ(fields->Get(0)->GetName(), QStringLiteral("ID"));
    EXPECT_EQ(fields->Get(0)->DataType(), dtFixString);
    EXPECT_EQ(fields->Get(0)->GetSize(), 32);
    EXPECT_EQ(seen->GetDefinition()->GetEditorApp(), QStringLiteral("System.Internals.DataEditorApp"));
    EXPECT_EQ(seen->GetDefinition()->GetSearchApp(), QStringLiteral("System.Internals.DataSearchApp"));
    EXPECT_EQ(seen->GetCategory(), QStringLiteral("Other"));
    // The master lookup's class gains HasDetails and keeps its other flags.
    TDataClass* master = ClassOf(*third, "CONTACT");
    ASSERT_TRUE(master);
    EXPECT_EQ(master->GetFlags(), contactFlags | DataClassFlags::HasDetails);

    // Without a working storage the designer asks to attach once; "No" is not asked again.
    QStringList asked = AnswerEach([&] { fDesigner->AskToAddOrUpdateSchema(); }, {QStringLiteral("No")});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QLatin1String("If you have finished designing your data class")));
    EXPECT_TRUE(AnswerEach([&] { fDesigner->AskToAddOrUpdateSchema(); }, {QStringLiteral("No")}).isEmpty());
}

// A saved class without a working storage, loaded into the designer again: a second later the
// designer asks, by itself, to attach it to a storage.
TEST_F(ClassDesignerE2ETest, ALoadedClassWithoutAWorkingStorageIsAskedToBeAttachedASecondLater) {
    const TRef<TDataClass> parts = SavedNewParts();
    ASSERT_TRUE(parts);
    const TRef<IStorages> working = parts->GetWorkingStorages();
    ASSERT_TRUE(!working || working->Count() == 0);
    fDesigner->SetDataClass(parts.get(), true);
    const QStringList asked = AnswerEach([] { QTest::qWait(1600); }, {QStringLiteral("No")});
    ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QLatin1String("If you have finished designing your data class, you should attach it "
                                                  "to a working storage so you could be able to use it!")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QLatin1String("Attach the class to a storage?"))) << asked[0].toStdString();
}

TEST_F(ClassDesignerE2ETest, AClassWithoutItsTableIsOfferedTheUpdateThatCreatesIt) {
    TRef<TDataClass> parts = NewParts();
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    bool saved = false;
    AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(fDesigner->SchemaVerifies().empty()) << "no storage, nothing verified";

    // Attached to the system storage, whose database has no table for it yet.
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    TRef<IStorage> attached = parts->GetWorkingStorages()->Append(system.get());
    attached->Save();
    fDesigner->SetDataClass(parts.get(), false);
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 1u);
    // The storage row is offered "Create" with the info state; each error row names the storage.
    EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QStringLiteral("Create"));
    EXPECT_EQ(fDesigner->StorageState(QStringLiteral("SYSTEM")), TStorageState::Info);
    EXPECT_EQ(fDesigner->tsStorages->TabIcon(), QStringLiteral("error"));
    // The row's button asks before it updates that row's storage.
    auto* button = qobject_cast<QToolButton*>(
        fDesigner->grdStorages->indexWidget(fDesigner->StoragesModel->index(0, TStorageRowsModel::colAction)));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Create"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Create database structure required for data class"));
    fDesigner->FocusStorageRow(-1);
    EXPECT_EQ(AnswerModals([&] { button->click(); }, {QStringLiteral("No")}),
              QStringList{Lines(QStringLiteral("Update database structure?\r\nPlease, be aware these changes might not "
                                               "be undoable!"))});
    EXPECT_EQ(fDesigner->FocusedStorageRow(), 0);
    ASSERT_GT(fDesigner->SchemaErrorsModel->rowCount(), 0);
    for (int r = 0; r < fDesigner->SchemaErrorsModel->rowCount(); ++r)
        EXPECT_TRUE(fDesigner->SchemaErrorsModel->CellText(r, TSchemaErrorsModel::colDescription)
                        .startsWith(QLatin1String("SYSTEM: ")));
    const TRef<ISchemaVerifies> found = fDesigner->SchemaVerifies().front();
    ASSERT_TRUE(found);
    QList<int> kinds;
    for (int32_t i = 0; i < found->Count(); ++i)
        kinds << int(found->ByIndex(i)->Kind());
    EXPECT_TRUE(kinds.contains(int(mdvMissingTable))) << found->Description().toStdString();

    // "Yes" creates the table; the verification that follows finds nothing missing.
    const QStringList asked = AnswerEach([&] { fDesigner->AskToAddOrUpdateSchema(); }, {QStringLiteral("Yes")});
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0], Lines(QStringLiteral("Data class definition failed to verify against storages schema!\r\n"
                                             "Update storages schema?")));
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 1u);
    const TRef<ISchemaVerifies> after = fDesigner->SchemaVerifies().front();
    for (int32_t i = 0; after && i < after->Count(); ++i) {
        const TSchemaVerifyError kind = after->ByIndex(i)->Kind();
        EXPECT_TRUE(kind != mdvMissingTable && kind != mdvMissingField) << after->ByIndex(i)->Description().toStdString();
    }
    EXPECT_NE(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QStringLiteral("Create"));

    // Marks by the kinds found: a later field mismatch turns Create into Update; a compatible type
    // is a warning that an incompatible one after it makes an error, which a compatible one after
    // it keeps. The field shows the last mark's text.
    // (kinds in order, action, state, field error, field warning)
    const struct {
        std::vector<TSchemaVerifyError> Kinds;
        const char* Action;
        int State;
        bool FieldError, FieldWarning;
    } cases[] = {
        {{mdvMissingTable, mdvMissingField}, "Update", TStorageState::Error, true, false},
        {{mdvMissingTable}, "Create", TStorageState::Info, false, false},
        {{mdvCompatibleFieldType}, "Update", TStorageState::Warning, false, true},
        {{mdvCompatibleFieldType, mdvMismatchedFieldType}, "Update", TStorageState::Error, true, false},
        {{mdvMismatchedFieldType, mdvCompatibleFieldType}, "Update", TStorageState::Error, false, true},
        {{mdvMissingIndex}, "Update", TStorageState::Warning, false, false},
        {{}, "", TStorageState::None, false, false},
    };
    for (const auto& c : cases) {
        const auto results = MakeRef<TSchemaVerifies>(nullptr, attached.get(), parts.get());
        for (const TSchemaVerifyError kind : c.Kinds)
            results->Add(kind == mdvMissingIndex ? QStringLiteral("IX_PARTS_TITLE") : QStringLiteral("TITLE"), kind,
                         QStringLiteral("kind %1").arg(int(kind)), nullptr);
        fDesigner->SetSchemaVerifies({TRef<ISchemaVerifies>(results.get())});
        const QString seen = QString::number(c.Kinds.size()) + u'/' + QString::number(c.Kinds.empty() ? 0 : int(c.Kinds.back()));
        EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QLatin1String(c.Action)) << seen.toStdString();
        EXPECT_EQ(fDesigner->StorageState(QStringLiteral("SYSTEM")), c.State) << seen.toStdString();
        TClassFieldsModel::TNode* title = fDesigner->FindFieldNode(QStringLiteral("title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(!title->Error.isEmpty(), c.FieldError) << seen.toStdString();
        EXPECT_EQ(!title->Warning.isEmpty(), c.FieldWarning) << seen.toStdString();
        if (c.FieldError || c.FieldWarning) {
            EXPECT_TRUE((title->Error + title->Warning).startsWith(QLatin1String("SYSTEM: kind "))) << seen.toStdString();
        }
        EXPECT_EQ(fDesigner->SchemaErrorsModel->rowCount(), int(c.Kinds.size()));
        // The tabs show the worst marks of their rows; the Storages tab a warning for other rows.
        const bool tableMissing = std::find(c.Kinds.begin(), c.Kinds.end(), mdvMissingTable) != c.Kinds.end();
        const bool indexKind = std::find(c.Kinds.begin(), c.Kinds.end(), mdvMissingIndex) != c.Kinds.end();
        EXPECT_EQ(fDesigner->tsStorages->TabIcon(), tableMissing     ? QStringLiteral("error")
                                                    : c.Kinds.empty() ? QString()
                                                                      : QStringLiteral("warning"))
            << seen.toStdString();
        EXPECT_EQ(fDesigner->tsIndices->TabIcon(), indexKind ? QStringLiteral("warning") : QString()) << seen.toStdString();
        const bool anyFieldError = std::find(c.Kinds.begin(), c.Kinds.end(), mdvMissingField) != c.Kinds.end() ||
                                   std::find(c.Kinds.begin(), c.Kinds.end(), mdvMismatchedFieldType) != c.Kinds.end();
        EXPECT_EQ(fDesigner->tsFields->TabIcon(), anyFieldError      ? QStringLiteral("error")
                                                  : c.FieldWarning ? QStringLiteral("warning")
                                                                   : QString())
            << seen.toStdString();
        EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")).isEmpty(), c.Kinds.empty());
    }

    // A double click on a field's mismatch shows the field, on an index's the Indices tab, on a
    // redundant field nothing.
    const auto results = MakeRef<TSchemaVerifies>(nullptr, attached.get(), parts.get());
    results->Add(QStringLiteral("TITLE"), mdvRedundantField, QStringLiteral("redundant"), nullptr);
    results->Add(QStringLiteral("TITLE"), mdvMismatchedFieldType, QStringLiteral("mismatched"), nullptr);
    results->Add(QStringLiteral("IX_PARTS_TITLE"), mdvMissingIndex, QStringLiteral("missing index"), nullptr);
    fDesigner->SetSchemaVerifies({TRef<ISchemaVerifies>(results.get())});
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsStorages);
    fDesigner->gErrorsView_OnCellDblClick(0);
    EXPECT_EQ(fDesigner->MainPageControl->ActivePage(), fDesigner->tsStorages);
    fDesigner->gErrorsView_OnCellDblClick(1);
    EXPECT_EQ(fDesigner->MainPageControl->ActivePage(), fDesigner->tsFields);
    ASSERT_TRUE(fDesigner->GetFocusedField());
    EXPECT_EQ(fDesigner->GetFocusedField()->GetName(), QStringLiteral("TITLE"));
    fDesigner->gErrorsView_OnCellDblClick(2);
    EXPECT_EQ(fDesigner->MainPageControl->ActivePage(), fDesigner->tsIndices);
    // The refresh button asks before it verifies.
    auto* refresh = fDesigner->findChild<QToolButton*>(QStringLiteral("btnWarningErrorsRefresh"));
    ASSERT_TRUE(refresh);
    EXPECT_EQ(AnswerModals([&] { refresh->click(); }, {QStringLiteral("No")}),
              QStringList{QStringLiteral("Verify data class definition against storage Schema?")});
    EXPECT_EQ(fDesigner->SchemaErrorsModel->rowCount(), 3) << "No keeps the rows";
}

// The Dependences tab on the server: three detail classes of CONTACT saved through the designer;
// CONTACT's lower grid lists them, a relation's label is renamed and the relations moved, and a
// second client reads the stored positions and label.
TEST_F(ClassDesignerE2ETest, DetailRelationsAreRenamedAndMovedOnTheServer) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    std::vector<TRef<TDataClass>> details;
    for (const char* name : {"PARTS", "ITEMS", "NOTES"}) {
        TRef<TDataClass> cls(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
        fDesigner->SetDataClass(cls.get(), false);
        fDesigner->edClassName->setText(QLatin1String(name));
        fDesigner->edJSName->setText(QString::fromLatin1(name).toLower());
        fDesigner->edLabel->setText(QString::fromLatin1(name).toLower());
        fDesigner->cbCategory->setCurrentIndex(fDesigner->cbCategory->findText(QStringLiteral("Other")));
        fDesigner->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString,
                            50, 0, true, {}, {}, {}, nullptr);
        fDesigner->AddField(QStringLiteral("OWNER"), QStringLiteral("owner"), QStringLiteral("Owner"), {}, dtFixString,
                            32, 0, false, {}, QStringLiteral("CONTACT"), QStringLiteral("Detail"), contact);
        TClassField* title = fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"));
        title->SetCaptionField(true);
        title->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
        bool saved = false;
        const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
        ASSERT_TRUE(saved) << name << ": " << texts.join(u'|').toStdString();
        details.push_back(cls);
    }
    const TRef<IDataClassDependencies> users = contact->GetClassesDependOnMe();
    ASSERT_TRUE(users);
    dynamic_cast<TRecords*>(users.get())->Refresh(false);
    fDesigner->SetDataClass(contact, false);
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsDependance);
    TDependencyRowsModel* lower = fDesigner->ClassesDOnModel;
    std::vector<int> rows;
    for (int r = 0; r < lower->rowCount(); ++r)
        if (lower->IsDetailRow(r)) rows.push_back(r);
    ASSERT_EQ(rows.size(), 3u) << "the three detail relations";

    // Gaps in the positions; a label that another relation has is refused, a new one stored.
    const int positions[] = {0, 5, 9};
    for (int32_t i = 0; i < users->Count(); ++i) {
        users->Get(i)->SetPosition(positions[std::min<int32_t>(i, 2)]);
        users->Get(i)->Save();
    }
    const QString taken = users->Get(1)->GetLabel();
    QStringList shown = AnswerEach(
        [&] { lower->setData(lower->index(rows[0], TDependencyRowsModel::colLabel), taken, Qt::EditRole); },
        {QStringLiteral("OK")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("Detail dependency %1 already exists").arg(taken)});
    const QString first = users->Get(0)->GetRefDataClass();
    EXPECT_TRUE(lower->setData(lower->index(rows[0], TDependencyRowsModel::colLabel), QStringLiteral("First details"),
                               Qt::EditRole));

    // What a second client reads: each detail class's stored position, and the first's label.
    const auto stored = [&](QString* ALabel) {
        std::unique_ptr<TYRClient> reader = LoggedInClient(*Server);
        const TRef<IDataClassDependencies> seen = ClassOf(*reader, "CONTACT")->GetClassesDependOnMe();
        QMap<QString, int32_t> positions;
        for (int32_t i = 0; seen && i < seen->Count(); ++i) {
            const TRef<IDataClassDependency> dependency = seen->Get(i);
            if (dependency->GetType() != TDataClassTypes::MasterDetailDependency) continue;
            positions[dependency->GetRefDataClass()] = dependency->GetPosition();
            if (ALabel && dependency->GetRefDataClass() == first) *ALabel = dependency->GetLabel();
        }
        return positions;
    };
    // The grid's row of a detail class.
    const auto rowOf = [&](const QString& AClass) {
        for (int r = 0; r < lower->rowCount(); ++r)
            if (lower->Rows()[size_t(r)].Ref.startsWith(AClass + u'.')) return r;
        return -1;
    };
    // Down on the first relation: the positions become dense and the first two swap.
    fDesigner->gClassesDOn_POS_OnButtonClick(rowOf(first), false);
    QString label;
    const QMap<QString, int32_t> moved = stored(&label);
    EXPECT_EQ(label, QStringLiteral("First details"));
    ASSERT_EQ(moved.size(), 3);
    EXPECT_EQ(moved.value(first), 1) << "moved below the second";
    QList<int32_t> all = moved.values();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (QList<int32_t>{0, 1, 2}));
    // Up on it again swaps them back; up on the first and down on the last change nothing.
    fDesigner->gClassesDOn_POS_OnButtonClick(rowOf(first), true);
    QMap<QString, int32_t> back = stored(nullptr);
    EXPECT_EQ(back.value(first), 0);
    const QString last = back.key(2);
    fDesigner->gClassesDOn_POS_OnButtonClick(rowOf(first), true);
    fDesigner->gClassesDOn_POS_OnButtonClick(rowOf(last), false);
    EXPECT_EQ(stored(nullptr), back);
    EXPECT_EQ(fDesigner->gClassesDOn->currentIndex().row(), rowOf(last)) << "the moved row keeps the focus";
}

// The app pickers over the client's navigation: "Last.App" of the designer's settings is offered
// first and never written; the picked app goes into the box and the definition.
TEST_F(ClassDesignerE2ETest, TheAppPickersOfferTheLastAppAndFillTheBoxAndTheDefinition) {
    TUINavigation* navigation = fRoot->GetUIManager()->Navigation();
    TApplication* root = navigation->Root()->App();
    ASSERT_TRUE(root);
    fApps = new TApplications(fRoot->Session());
    for (const char* name : {"Desk.Editor", "Desk.Finder"}) {
        auto* app = static_cast<TApplication*>(fApps->Add());
        app->SetName(QLatin1String(name));
        app->SetLabel(QLatin1String(name));
        app->SetKind(QStringLiteral("A"));
        app->SetParentApp(root);
        app->Save();
    }
    TRef<TApplications> all(new TApplications(fRoot->Session()));
    all->Open();
    navigation->Source(all.get());
    ASSERT_TRUE(navigation->FindApp(QStringLiteral("Desk.Finder")));
    TSettings* settings = Settings()->GetSettings(QStringLiteral("ClassDesigner"));
    settings->SetValue(QStringLiteral("Last.App"), TVariant(QStringLiteral("Desk.Editor")));

    TRef<TDataClass> parts = NewParts();
    ASSERT_TRUE(fDesigner->IsEditing());
    // (button, app chosen in the picker, box)
    const std::tuple<QToolButton*, const char*, QLineEdit*> cases[] = {
        {fDesigner->edEditorAppSelect, nullptr, fDesigner->edEditorApp},
        {fDesigner->edSearchAppSelect, "Desk.Finder", fDesigner->edSearchApp}};
    for (const auto& c : cases) {
        QToolButton* button = std::get<0>(c);
        const char* other = std::get<1>(c);
        QLineEdit* box = std::get<2>(c);
        QString preselected;
        WithModal<bool>(
            [&] {
                button->click();
                return true;
            },
            [&](QDialog& ADialog) {
                auto& dialog = static_cast<TAppsDialog&>(ADialog);
                if (TApplication* current = dialog.AppsView->FocusedApplication()) preselected = current->GetName();
                if (other) dialog.AppsView->FindApplication(QLatin1String(other));
                dialog.btnOK->click();
            });
        EXPECT_EQ(preselected, QStringLiteral("Desk.Editor"));
        EXPECT_EQ(box->text(), QLatin1String(other ? other : "Desk.Editor"));
    }
    EXPECT_EQ(fDesigner->ClassDefinition()->GetEditorApp(), QStringLiteral("Desk.Editor"));
    EXPECT_EQ(fDesigner->ClassDefinition()->GetSearchApp(), QStringLiteral("Desk.Finder"));
    EXPECT_EQ(settings->GetValue(QStringLiteral("Last.App")).AsString(), QStringLiteral("Desk.Editor"))
        << "the picker's choice is not written back";
    fDesigner->edSearchAppClear->click();
    EXPECT_TRUE(fDesigner->edSearchApp->text().isEmpty());
    EXPECT_TRUE(fDesigner->ClassDefinition()->GetSearchApp().isEmpty());
    fRoot->GetUIManager()->Clear();
}

// The system's apps have no parent app and so no node of the navigation's own: the pickers list
// them too, the default editor and search among them, each once, and take one as any other.
TEST_F(ClassDesignerE2ETest, TheAppPickersListTheSystemsAppsWithTheDefaultEditorAndSearch) {
    TUINavigation* navigation = fRoot->GetUIManager()->Navigation();
    TRef<TApplications> all(new TApplications(fRoot->Session()));
    all->Open();
    navigation->Source(all.get());
    TRef<TDataClass> parts = NewParts();
    ASSERT_TRUE(fDesigner->IsEditing());
    for (const auto& [button, app, box] :
         {std::tuple{fDesigner->edEditorAppSelect, "System.Internals.DataEditorApp", fDesigner->edEditorApp},
          std::tuple{fDesigner->edSearchAppSelect, "System.Internals.DataSearchApp", fDesigner->edSearchApp}}) {
        QStringList listed;
        WithModal<bool>(
            [&, button = button] {
                button->click();
                return true;
            },
            [&, app = app](QDialog& ADialog) {
                auto& dialog = static_cast<TAppsDialog&>(ADialog);
                dialog.AppsView->Tree()->Model()->Find([&](TAppsViewItem* AItem) {
                    if (AItem->Node && AItem->Node->App()) listed << AItem->Node->App()->GetName();
                    return false;
                });
                dialog.AppsView->FindApplication(QLatin1String(app));
                dialog.btnOK->click();
            });
        for (const char* name : {"System.Internals.DataEditorApp", "System.Internals.DataSearchApp"})
            EXPECT_EQ(listed.count(QLatin1String(name)), 1) << name << " | " << listed.join(u',').toStdString();
        EXPECT_EQ(box->text(), QLatin1String(app));
    }
    EXPECT_EQ(fDesigner->ClassDefinition()->GetEditorApp(), QStringLiteral("System.Internals.DataEditorApp"));
    EXPECT_EQ(fDesigner->ClassDefinition()->GetSearchApp(), QStringLiteral("System.Internals.DataSearchApp"));
    fRoot->GetUIManager()->Clear();
}

// The lookup search of a default value: the text with the lookup class's script name evaluated in
// the session's script engine, the class module's own search given one condition item per
// search-visible field, and the chosen record's key stored as the default of the field focused at
// the click.
TEST_F(ClassDesignerE2ETest, TheChosenRecordsKeyBecomesTheDefaultOfTheFieldFocusedAtTheClick) {
    TDataClass* country = ClassOf(*fRoot, "COUNTRY");
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    const auto eval = [this](const QString& ACode) { return fRoot->JSEval<TVariant>(ACode, QStringLiteral("t.js")); };
    // Runs the event loop and the script pump until the check holds or a while has passed.
    const auto waitFor = [this](const std::function<bool()>& ADone) {
        QElapsedTimer clock;
        clock.start();
        while (!ADone() && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            fRoot->JSContextProcessMessages(false);
        }
        return ADone();
    };
    ASSERT_TRUE(country && contact);
    // NAME and the base class's ID are searched.
    country->GetFields()->ByName(QStringLiteral("NAME"))->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    TRef<IDataClass> base = country->GetBaseClass();
    ASSERT_TRUE(base && base->GetFields() && base->GetFields()->Count() > 0);
    TClassField* inherited = base->GetFields()->Get(0);
    inherited->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    // The class's own search, its search app answered here: it keeps the condition it was given and
    // resolves, once the test lets it, to Slovenia.
    eval(QStringLiteral(
        "(async () => { const {country} = await import('class:country');"
        "  country.searchApp = class { constructor(c, q) { globalThis.asked = q; }"
        "    run() { return new Promise((resolve) => { globalThis.answer = () =>"
        "      resolve(country.dataClass.where('NAME', 0, 'Slovenia').select()[0]); }); } }; })()"));
    fDesigner->SetDataClass(contact, false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsFields);
    TClassFieldsModel::TNode* node = fDesigner->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("COUNTRY"));
    ASSERT_TRUE(node);
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(node));
    TClassField* field = fDesigner->GetFocusedField();
    TFieldPropertyGrid* grid = fDesigner->vgFields;
    ASSERT_EQ(grid->Row(TFieldRow::DefaultValue).Buttons.size(), 1);
    grid->ClickButton(TFieldRow::DefaultValue, 0);
    ASSERT_TRUE(waitFor([&eval] { return V2Bool(eval(QStringLiteral("typeof globalThis.answer === 'function'")), false); }));
    // The condition: one item per search-visible field, the base class's first, joined by "or".
    const TVariant asked = eval(QStringLiteral("globalThis.asked"));
    auto* query = asked.IsInterface() ? dynamic_cast<TQuery*>(asked.RawInterface()) : nullptr;
    ASSERT_TRUE(query);
    QStringList items;
    for (int32_t i = 0; i < query->WhereRoot()->Count(); ++i)
        items << query->WhereRoot()->Item(i)->Bind() + u' ' + query->WhereRoot()->Item(i)->Field();
    EXPECT_EQ(items, (QStringList{u' ' + inherited->GetName(), QStringLiteral("or NAME")}));
    // The focus moves on before the search ends: the key still goes to COUNTRY.
    TClassFieldsModel::TNode* name = fDesigner->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("NAME"));
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(name));
    eval(QStringLiteral("globalThis.answer()"));
    ASSERT_TRUE(waitFor([field] { return VarHasValue(field->GetDefaultValue()); }));
    EXPECT_EQ(V2Str(field->GetDefaultValue()).trimmed(), QStringLiteral("SI"));
    EXPECT_FALSE(VarHasValue(fDesigner->GetFocusedField()->GetDefaultValue()));
    // Shown again when COUNTRY is focused.
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(node));
    EXPECT_EQ(grid->DisplayText(TFieldRow::DefaultValue).trimmed(), QStringLiteral("SI"));
}

// A saved lookup keyed on COUNTRY's NAME: another client's designer warns about NAME and takes no
// edits until the double click's question is answered "Yes".
TEST_F(ClassDesignerE2ETest, AFieldThatASavedLookupKeysOnIsEditedOnlyAfterTheQuestion) {
    TRef<TDataClass> parts = NewParts();
    fDesigner->AddField(QStringLiteral("HOME"), QStringLiteral("home"), QStringLiteral("Home"), {}, dtVarString, 100, 0,
                        false, {}, QStringLiteral("COUNTRY"), QStringLiteral("Lookup"), ClassOf(*fRoot, "COUNTRY"));
    TClassFields* own = fDesigner->ClassDefinition()->GetFields();
    own->ByName(QStringLiteral("HOME"))->GetLookUp()->SetKeyField(QStringLiteral("NAME"));
    own->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    own->ByName(QStringLiteral("TITLE"))->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();

    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    std::unique_ptr<TClassDesigner> designer = ShownDesigner();
    designer->SetClient(third.get());
    designer->SetDataClass(ClassOf(*third, "COUNTRY"), false);
    AnswerModals([&] { designer->EditMode(); }, {});
    ASSERT_TRUE(designer->IsEditing());
    TClassFieldsModel::TNode* name = designer->FieldsModel->FindNode(TClassFieldsModel::colName, QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    designer->tlFields->setCurrentIndex(designer->FieldsModel->IndexOf(name));
    TFieldPropertyGrid* grid = designer->vgFields;
    EXPECT_FALSE(grid->IsRowHidden(TFieldRow::UsageWarning));
    EXPECT_EQ(grid->Row(TFieldRow::UsageWarning).Caption,
              QStringLiteral("Field NAME is used in dependant classes PARTS.\r\nDouble click to modify."));
    EXPECT_FALSE(grid->AcceptsEditing());
    const QStringList asked = AnswerModals([&] { designer->vgFields_OnDblClick(); }, {QStringLiteral("Yes")});
    EXPECT_EQ(asked, QStringList{Lines(
                         QStringLiteral("Changing this field may cause classes that depend on it to stop working!\r\nAre "
                                        "you sure?"))});
    EXPECT_TRUE(grid->AcceptsEditing());
    designer.reset();
}

// A class on two working storages, the system's and a second embedded database that the server
// makes for a storage added through the model: each storage is verified in turn, its rows named
// after it, and each row's update creates the table in its own storage.
TEST_F(ClassDesignerE2ETest, EachStorageIsVerifiedInTurnAndItsUpdateCreatesTheTableThere) {
    TDataClassStorages* storages = fRoot->Session()->GetStorages();
    const TRef<IStorage> system = storages->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    TRef<IStorage> second = storages->Add();
    second->SetName(QStringLiteral("SECOND"));
    second->SetLabel(QStringLiteral("Second store"));
    const TRef<IDataStorage> data = second->GetDataStorage();
    data->SetName(Server->DataFolder() + QStringLiteral("SECOND.fdb"));
    data->SetUserName(system->GetDataStorage()->GetUserName());
    data->SetPassword(system->GetDataStorage()->GetPassword());
    data->SetCharset(system->GetDataStorage()->GetCharset());
    data->SetDriver(system->GetDataStorage()->GetDriver());
    second->Save();

    const TRef<TDataClass> parts = SavedNewParts();
    ASSERT_TRUE(parts);
    parts->GetWorkingStorages()->Append(system.get())->Save();
    parts->GetWorkingStorages()->Append(second.get())->Save();
    fDesigner->SetDataClass(parts.get(), false);
    ASSERT_EQ(fDesigner->StoragesModel->rowCount(), 2);
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 2u);
    EXPECT_EQ(fDesigner->SchemaVerifies()[0]->Storage()->GetName(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(fDesigner->SchemaVerifies()[1]->Storage()->GetName(), QStringLiteral("SECOND"));
    QSet<QString> named;
    for (int r = 0; r < fDesigner->SchemaErrorsModel->rowCount(); ++r) {
        const QString text = fDesigner->SchemaErrorsModel->CellText(r, TSchemaErrorsModel::colDescription);
        const QString storage = text.section(QStringLiteral(": "), 0, 0);
        EXPECT_TRUE(storage == QLatin1String("SYSTEM") || storage == QLatin1String("SECOND")) << text.toStdString();
        named << storage;
    }
    EXPECT_EQ(named, (QSet<QString>{"SYSTEM", "SECOND"}));
    for (const char* name : {"SYSTEM", "SECOND"})
        EXPECT_EQ(fDesigner->StorageAction(QLatin1String(name)), QStringLiteral("Create")) << name;

    // Each row's update, one storage after the other.
    for (int row = 0; row < 2; ++row) {
        fDesigner->FocusStorageRow(row);
        const QStringList asked =
            AnswerEach([&] { fDesigner->StorageUpdateSchema_OnClick(); }, {QStringLiteral("Yes"), QStringLiteral("Continue")});
        ASSERT_FALSE(asked.isEmpty()) << row;
    }
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 2u);
    for (const TRef<ISchemaVerifies>& result : fDesigner->SchemaVerifies())
        for (int32_t i = 0; result && i < result->Count(); ++i)
            EXPECT_NE(result->ByIndex(i)->Kind(), mdvMissingTable) << result->Storage()->GetName().toStdString();
    for (const char* name : {"SYSTEM", "SECOND"})
        EXPECT_NE(fDesigner->StorageAction(QLatin1String(name)), QStringLiteral("Create")) << name;
}

// A class with files on a storage without its tables: the first update writes the table without
// a question; the version table that the next verification misses is made only after the
// data-loss question, asked once, and "Cancel" leaves it missing.
TEST_F(ClassDesignerE2ETest, TheVersionTableIsMadeOnlyAfterTheDataLossQuestion) {
    const TRef<TDataClass> parts = SavedNewParts([this] {
        AnswerModals([&] { fDesigner->chkFlagHasFiles->setChecked(true); }, {QStringLiteral("Add versioning fields")});
    });
    ASSERT_TRUE(parts);
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    parts->GetWorkingStorages()->Append(system.get())->Save();
    fDesigner->SetDataClass(parts.get(), false);
    // The kinds the verification finds.
    const auto kinds = [this] {
        fDesigner->CheckSchemaErrors(false);
        QList<int> found;
        for (const TRef<ISchemaVerifies>& result : fDesigner->SchemaVerifies())
            for (int32_t i = 0; result && i < result->Count(); ++i)
                found << int(result->ByIndex(i)->Kind());
        return found;
    };
    EXPECT_TRUE(kinds().contains(int(mdvMissingTable)));
    fDesigner->FocusStorageRow(0);
    const TRef<IStorage> storage = fDesigner->GetFocusedStorage();
    ASSERT_TRUE(storage);
    EXPECT_TRUE(AnswerModals([&] { fDesigner->DataClass_UpdateSchema(storage.get()); }, {}).isEmpty());
    QList<int> found = kinds();
    EXPECT_FALSE(found.contains(int(mdvMissingTable)));
    ASSERT_TRUE(found.contains(int(mdvMissingVersionTable)));
    const QStringList dataLoss{QStringLiteral(
        "Updateing database structure requres recreating table columns, and those column's data will be lost!")};
    EXPECT_EQ(AnswerModals([&] { fDesigner->DataClass_UpdateSchema(storage.get()); }, {QStringLiteral("Cancel")}),
              dataLoss);
    EXPECT_TRUE(kinds().contains(int(mdvMissingVersionTable))) << "cancelled, nothing made";
}

// The generator row offers the server's generators after an empty choice.
TEST_F(ClassDesignerE2ETest, TheGeneratorRowOffersTheSystemGenerators) {
    QStringList expected{QString()};
    TSystemGenerators* generators = fRoot->GetSystemGenerators();
    ASSERT_TRUE(generators);
    for (int32_t i = 0; i < generators->Count(); ++i)
        expected << generators->Get(i)->GetName();
    QStringList offered;
    for (const auto& [name, text] : fDesigner->vgFields->Row(TFieldRow::Generator).TextItems)
        offered << name;
    EXPECT_EQ(offered, expected);
}

// Saving a new class writes one localization record per language in use for its label and each
// field label: the reference language with the text and valid, the others empty and not valid.
TEST_F(ClassDesignerE2ETest, ANewClassWritesItsLabelsTranslationsForEveryLanguage) {
    TSession* session = fRoot->Session();
    if (session->fLanguage.isEmpty()) session->fLanguage = QStringLiteral("en-US");
    TDataClass* local = ClassOf(*fRoot, "SYS$LOCAL");
    ASSERT_TRUE(local);
    // A German text of another class makes de-DE a language in use.
    {
        TRef<TLocalizations> set(new TLocalizations(session, local));
        auto* german = static_cast<TLocalization*>(set->Add());
        german->SetTextObject(QStringLiteral("CONTACT"));
        german->SetTextLanguage(QStringLiteral("de-DE"));
        german->SetTextId(QStringLiteral("Name"));
        german->SetText(QStringLiteral("Name (de)"));
        german->SetTextIsValid(true);
        german->Save();
    }
    const TRef<TDataClass> parts = SavedNewParts();
    ASSERT_TRUE(parts);
    EXPECT_EQ(fDesigner->Languages(), (QStringList{"en-US", "de-DE"}));
    EXPECT_TRUE(fDesigner->TranslationErrors().isEmpty()) << fDesigner->TranslationErrors().join(u'|').toStdString();

    // A third client reads the records the save wrote.
    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    TDataClass* seen = ClassOf(*third, "PARTS");
    ASSERT_TRUE(seen);
    QStringList expected;
    QStringList labels{seen->GetLabel()};
    for (TClassField* field : *seen->GetDefinition()->GetFields())
        if (!field->GetLabel().isEmpty()) labels << field->GetLabel();
    for (const QString& label : labels)
        expected << QStringLiteral("en-US|%1|%1|T").arg(label) << QStringLiteral("de-DE|%1||F").arg(label);
    TRef<TLocalizations> written(new TLocalizations(third->Session(), ClassOf(*third, "SYS$LOCAL")));
    written->Condition()->Where(QStringLiteral("TEXTOBJ"), coEqual, TVariant(QStringLiteral("PARTS")));
    written->Open();
    QStringList rows;
    for (int32_t i = 0; i < written->Count(); ++i) {
        TLocalization* row = written->Get(i);
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(row->GetTextLanguage(), row->GetTextId(), row->GetText(),
                         row->GetTextIsValid() ? QStringLiteral("T") : QStringLiteral("F"));
    }
    expected.sort();
    rows.sort();
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(labels.contains(QStringLiteral("Parts")) && labels.contains(QStringLiteral("Title")));
}

// Attaching a class whose base looks up a third class attaches all three after one question;
// a class that another class on the storage depends on is not detached, one that none needs is.
TEST_F(ClassDesignerE2ETest, AttachingTakesTheClassesItDependsOnAndDetachingWaitsForThem) {
    // Saves a new class with a caption field of its own, after the extra set-up.
    const auto saveNew = [this](const char* AName, const char* AField, const std::function<void()>& AMore) {
        TRef<TDataClass> cls(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
        fDesigner->SetDataClass(cls.get(), false);
        fDesigner->edClassName->setText(QLatin1String(AName));
        fDesigner->edJSName->setText(QString::fromLatin1(AName).toLower());
        fDesigner->edLabel->setText(QString::fromLatin1(AName).toLower());
        fDesigner->cbCategory->setCurrentIndex(fDesigner->cbCategory->findText(QStringLiteral("Other")));
        AMore();
        fDesigner->AddField(QLatin1String(AField), QString::fromLatin1(AField).toLower(), QLatin1String(AField), {},
                            dtVarString, 50, 0, true, {}, {}, {}, nullptr);
        TClassField* caption = fDesigner->ClassDefinition()->GetFields()->ByName(QLatin1String(AField));
        EXPECT_TRUE(caption) << AName;
        if (caption) caption->SetCaptionField(true);
        bool saved = false;
        const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
        EXPECT_TRUE(saved) << AName << ": " << texts.join(u'|').toStdString();
        return cls;
    };
    TRef<TDataClass> kinds = saveNew("KINDS", "TITLE", [] {});
    TRef<TDataClass> types = saveNew("TYPES", "TITLE", [&] {
        fDesigner->AddField(QStringLiteral("KIND"), QStringLiteral("kind"), QStringLiteral("Kind"), {}, dtFixString, 32, 0,
                            false, {}, QStringLiteral("KINDS"), QStringLiteral("Lookup"), kinds.get());
    });
    TRef<TDataClass> items = saveNew("ITEMS", "NOTE", [&] { ASSERT_TRUE(fDesigner->SetChosenBaseClass(types.get())); });
    ASSERT_FALSE(HasFailure());

    // A client that reads the saved classes and their dependencies afresh.
    std::unique_ptr<TYRClient> third = LoggedInClient(*Server);
    std::unique_ptr<TClassDesigner> designer = ShownDesigner();
    designer->SetClient(third.get());
    designer->SetDataClass(ClassOf(*third, "ITEMS"), false);
    const TRef<IStorage> system = third->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    QStringList attached;
    QStringList asked = AnswerModals([&] { attached = designer->DataClass_AttachStorage(system.get()); },
                                     {QStringLiteral("Yes"), QStringLiteral("No")});
    ASSERT_GE(asked.size(), 2) << asked.join(u'|').toStdString();
    EXPECT_EQ(asked[0], Lines(QStringLiteral("Along with ITEMS, the following dependant classes ITEMS, TYPES, KINDS will "
                                             "be attached to the storage SYSTEM.\r\nContinue?")));
    EXPECT_EQ(asked[1], Lines(QStringLiteral("Update database structure?\r\nPlease, be aware these changes might not be "
                                             "undoable!")));
    EXPECT_EQ(attached, (QStringList{"KINDS", "TYPES", "ITEMS"}));
    EXPECT_EQ(designer->MainPageControl->ActivePage(), designer->tsStorages);
    ASSERT_EQ(designer->StoragesModel->rowCount(), 1);
    std::unique_ptr<TYRClient> fourth = LoggedInClient(*Server);
    for (const char* name : {"KINDS", "TYPES", "ITEMS"})
        EXPECT_TRUE(ClassOf(*fourth, name)->GetStorageByName(QStringLiteral("SYSTEM"))) << name;
    // Attaching again finds every class there: no question about others, the update still offered.
    asked = AnswerModals([&] { attached = designer->DataClass_AttachStorage(system.get()); }, {QStringLiteral("No")});
    EXPECT_TRUE(attached.isEmpty());
    EXPECT_EQ(asked.size(), 1);

    // KINDS is looked up by TYPES on the same storage (a designer of a client that read the
    // attached classes).
    designer->SetClient(fourth.get());
    designer->SetDataClass(ClassOf(*fourth, "KINDS"), false);
    designer->FocusStorageRow(0);
    asked = AnswerModals([&] { designer->StoragePopupMenu_Detach_OnClick(); }, {QStringLiteral("OK")});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Data class KINDS cannot be detached.\nClasses TYPES")))
        << asked[0].toStdString();
    EXPECT_TRUE(ClassOf(*fourth, "KINDS")->GetStorageByName(QStringLiteral("SYSTEM")));
    // Nothing needs ITEMS: two questions, and a "No" to the second keeps it attached.
    designer->SetDataClass(ClassOf(*fourth, "ITEMS"), false);
    designer->FocusStorageRow(0);
    const QStringList questions{QStringLiteral("Detach data class ITEMS from storage SYSTEM?"),
                                QStringLiteral("Detaching a class from storage will lead to data loss.\nAre you sure?")};
    EXPECT_EQ(AnswerModals([&] { designer->StoragePopupMenu_Detach_OnClick(); },
                           {QStringLiteral("Yes"), QStringLiteral("No")}),
              questions);
    EXPECT_TRUE(ClassOf(*fourth, "ITEMS")->GetStorageByName(QStringLiteral("SYSTEM")));
    EXPECT_EQ(AnswerModals([&] { designer->StoragePopupMenu_Detach_OnClick(); },
                           {QStringLiteral("Yes"), QStringLiteral("Yes")}),
              questions);
    EXPECT_EQ(designer->StoragesModel->rowCount(), 0);
    std::unique_ptr<TYRClient> fifth = LoggedInClient(*Server);
    EXPECT_FALSE(ClassOf(*fifth, "ITEMS")->GetStorageByName(QStringLiteral("SYSTEM"))) << "detached on the server";
    EXPECT_TRUE(ClassOf(*fifth, "TYPES")->GetStorageByName(QStringLiteral("SYSTEM")));
    designer.reset();
}

// The Layout tab over CONTACT of the real server program: "Add All Fields" writes code that the
// session's engine evaluates to attributes, the design surface is built from it, and leaving the
// tab stores the surface's code, with field references, as the class's layout code.
TEST_F(ClassDesignerE2ETest, TheLayoutTabDesignsTheClassesLayoutAndStoresItsCode) {
    TDataClass* contact = ClassOf(*fRoot, "CONTACT");
    ASSERT_TRUE(contact);
    // Every field shows on record forms; NAME has a script name, the others none.
    for (TClassField* field : *contact->GetNormalizedFields())
        field->SetVisibilityFlags(TDataClassField::VisibilityBit::inAttribute);
    TClassField* name = contact->GetNormalizedFields()->ByName(QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    name->SetJavaScriptName(QStringLiteral("name"));
    fDesigner->SetDataClass(contact, false);
    ASSERT_TRUE(Edit({}, nullptr).isEmpty());
    ASSERT_TRUE(fDesigner->IsEditing());
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsLayout);
    TLayoutDesigner* layout = fDesigner->LayoutDesigner();
    ASSERT_TRUE(layout && fDesigner->LayoutDesignerInitialized());
    const QString js = fDesigner->edJSName->text();
    layout->LayoutCodeEditor->setText(QString());
    layout->btnAddAllFieldsToLayoutClick();
    const QString written = layout->LayoutCodeEditor->text();
    ASSERT_TRUE(written.contains(QStringLiteral("new Attribute( { name: ") + js + QStringLiteral(".name } )")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("new Attribute( { name: 'BORN' } )"))) << written.toStdString();
    EXPECT_TRUE(layout->CheckLayoutCode()) << layout->LayoutCodeError->toPlainText().toStdString();

    layout->LayoutCodeEditor->setModified(true);
    const QStringList asked = AnswerModals(
        [&] { layout->LayoutPageControl->SetActivePage(layout->LayoutViewDesignerPage); }, {QStringLiteral("Yes")});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Warning: The Layout Designer can corrupt custom layouts.")));
    ASSERT_TRUE(layout->ViewDesignerInitialized());
    const int32_t shown = layout->LayoutViewDesigner->Root()->ViewCount();
    EXPECT_GT(shown, 0);
    layout->LayoutViewDesigner->AddSpace(false, false);
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsFields);
    ASSERT_EQ(fDesigner->MainPageControl->ActivePage(), fDesigner->tsFields);
    const QString stored = contact->GetAttributesLayoutCode();
    EXPECT_TRUE(stored.contains(QStringLiteral("new Attribute( { name: ") + js + QStringLiteral(".name }"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("new AttributeSpace("))) << stored.toStdString();

    // The save sends it: another client reads the class with the designed layout.
    fDesigner->cbCategory->setCurrentIndex(fDesigner->cbCategory->findText(QStringLiteral("Other")));
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();
    EXPECT_FALSE(contact->IsCheckedOut()) << "checked in again";
    std::unique_ptr<TYRClient> other = LoggedInClient(*Server);
    const QString read = ClassOf(*other, "CONTACT")->GetAttributesLayoutCode();
    EXPECT_TRUE(read.contains(QStringLiteral("new AttributeSpace("))) << read.toStdString();
}

} // namespace
} // namespace ClassDesignerTests
