// The class designer's SQL and DDL tabs on the real server program: the run's storage choices and
// the server's default select run with a row limit on the embedded Firebird storage, the defaults
// of a custom class written from its tables whatever texts it holds, the create
// DDL the server writes for a storage, and the alter DDL of the last verification, refilled right
// after one and with or without the keys and indices; the rights rows as script objects of the
// session's engine, stored with the class; the Layout tab's find.
#include "desktop/ui/tests/UIClassDesignerE2ESupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"
#include "desktop/ui/designer/UI.ClassDesigner.Find.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <Qsci/qsciscintilla.h>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

const QStringList SSaveAnyway = {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"),
                                 QStringLiteral("Save"), QStringLiteral("Continue")};

class ClassDesignerTabsE2ETest : public TClassDesignerServerTest {
protected:
    TDataClass* ClassOf(const char* AName) {
        return fRoot->Session()->GetDataClasses()->ClassByName(QLatin1String(AName));
    }
};

TEST_F(ClassDesignerTabsE2ETest, TheServersSelectRunsWithItsLimitOnThePrimaryStorage) {
    Settings()->GetSettings(QStringLiteral("ClassDesigner"))->SetValue(QStringLiteral("sqlSelectEditor.Storage"),
                                                                        QStringLiteral("SYSTEM"));
    TDataClass* contact = ClassOf("CONTACT");
    ASSERT_TRUE(contact);
    // Twelve contacts, more than the limit lets through.
    TRef<TDataRecords> people = fRoot->NewDataRecords(contact, false, nullptr);
    for (int i = 0; i < 12; ++i) {
        TRecord* person = people->Add();
        person->SetValueByName(QStringLiteral("NAME"), TVariant(QStringLiteral("Person %1").arg(i)));
        person->Save();
    }
    fDesigner->SetDataClass(contact, false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    // As a custom class for this run only: its SQL texts are editable.
    fDesigner->chkFlagAsCustomClass->setChecked(true);
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsSQL);
    TClassDesignerSQL* frame = fDesigner->SqlPanel();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->sqlSelectEditor->isEnabled());
    // The primary storage first; the remembered name is the primary one's, so nothing is chosen.
    ASSERT_GE(frame->sqlEditorRunStorageCombo->count(), 1);
    const TRef<IStorage> primary = contact->GetPrimaryStorage();
    ASSERT_TRUE(primary);
    EXPECT_EQ(frame->sqlEditorRunStorageCombo->itemText(0), primary->GetLabel() + QStringLiteral("(Primary Storage)"));
    EXPECT_EQ(frame->sqlEditorRunStorageCombo->currentIndex(), -1);

    const QStringList asked =
        AnswerModals([&] { frame->sqlPopupMenu_DefaultSQL_OnClick(frame->sqlSelectEditor); }, {QStringLiteral("Yes")});
    EXPECT_EQ(asked, QStringList{QStringLiteral("Reset data class SQL to default?")});
    const QString select = frame->sqlSelectEditor->text();
    EXPECT_TRUE(select.contains(QLatin1String("select"), Qt::CaseInsensitive)) << select.toStdString();
    EXPECT_TRUE(frame->Modified()) << "a reset reaches the save";
    // The run takes a statement of the user's own: the server's default select of a class on
    // SYS$DATA names none of its tables after "from".
    frame->sqlEditorRunStorageCombo->setCurrentIndex(0);
    EXPECT_EQ(RunLimited(*frame, QStringLiteral("select C.* from CONTACT C"), QStringLiteral("FIRST 10")), 10);
    EXPECT_EQ(frame->LastRunStatement(), QStringLiteral("SELECT FIRST 10 C.* from CONTACT C"));
    // The choice of the primary storage is remembered by name, and the next set-up chooses nothing.
    EXPECT_EQ(Settings()->GetSettings(QStringLiteral("ClassDesigner"))
                  ->ValueDefault(QStringLiteral("sqlSelectEditor.Storage"), QString())
                  .AsString(),
              primary->GetName());
}

TEST_F(ClassDesignerTabsE2ETest, TheServerWritesACustomClasssDefaultsFromItsTablesWhateverItsSavedTexts) {
    TDataClass* contact = ClassOf("CONTACT");
    ASSERT_TRUE(contact);
    // Custom in this session only, without texts of its own yet.
    contact->SetValueQuietly(contact->DataClass()->fidx_Flags,
                             TVariant(contact->GetFlags() | DataClassFlags::CustomClass));
    fDesigner->SetDataClass(contact, false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsSQL);
    TClassDesignerSQL* frame = fDesigner->SqlPanel();
    ASSERT_TRUE(frame);
    const auto resetAll = [frame] {
        frame->SqlEditor_Clear();
        AnswerModals([frame] { frame->sqlPopupMenu_AllDefaultSQLs_OnClick(frame->sqlSelectEditor); },
                     {QStringLiteral("Yes")});
        QStringList texts;
        for (QsciScintilla* editor : frame->Editors)
            texts << editor->text();
        return texts;
    };
    // The line's tables, base first, then the lookup's; a write for each table of the line.
    const QStringList built = resetAll();
    const QString& select = built[0];
    const qsizetype base = select.indexOf(QLatin1String("from SYS$DATA ")),
                    own = select.indexOf(QLatin1String("join CONTACT ")),
                    lookup = select.indexOf(QLatin1String("join COUNTRY "));
    EXPECT_TRUE(base >= 0 && own > base && lookup > own) << select.toStdString();
    EXPECT_TRUE(built[1].contains(QLatin1String("insert into CONTACT"))) << built[1].toStdString();
    EXPECT_TRUE(built[3].contains(QLatin1String("delete from CONTACT"))) << built[3].toStdString();
    TClassDefinitionSQLs* saved = contact->GetDefinition()->GetSQL();
    saved->SetSelect(QStringLiteral("select C.ID from CONTACT C"));
    saved->SetInsert({QStringLiteral("insert into CONTACT (ID) values (:ID)\n")});
    saved->SetUpdate({QStringLiteral("update CONTACT set ID = :ID where ID = :ID\n")});
    saved->SetDelete({QStringLiteral("delete from CONTACT where ID = :ID\n")});
    const QStringList reset = resetAll();
    for (int c = 0; c < built.size(); ++c)
        EXPECT_EQ(reset[c].toStdString(), built[c].toStdString()) << "editor " << c;
    EXPECT_EQ(saved->GetSelect(), QStringLiteral("select C.ID from CONTACT C")) << "the class keeps its own";
}

TEST_F(ClassDesignerTabsE2ETest, TheCreateAndAlterDDLComeFromTheServer) {
    // A new class on the system storage, whose database has no table for it yet.
    TRef<TDataClass> parts(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
    FillNewClass(*fDesigner, parts.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"));
    fDesigner->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString, 50,
                        0, true, {}, {}, {}, nullptr);
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    bool saved = false;
    AnswerEach([&] { saved = fDesigner->InternalSave(); }, SSaveAnyway);
    ASSERT_TRUE(saved);
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    parts->GetWorkingStorages()->Append(system.get())->Save();
    fDesigner->SetDataClass(parts.get(), false);

    fDesigner->MainPageControl->SetActivePage(fDesigner->tsDDL);
    TClassDesignerDDL* frame = fDesigner->DdlPanel();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->ddlCreateStorages->count(), 1);
    EXPECT_EQ(frame->ddlCreateStorages->item(0)->text(), system->GetLabel());
    const QString create = frame->ddlCreateEditor->text();
    EXPECT_TRUE(create.contains(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) << create.toStdString();
    EXPECT_TRUE(create.contains(QLatin1String("TITLE"))) << create.toStdString();
    EXPECT_FALSE(frame->ddlCreateEditor->isModified());
    const int requests = frame->DDLRequests();
    frame->ddlCreateStorages->setCurrentRow(0);
    frame->ddlCreateStorages_OnClick();
    EXPECT_EQ(frame->DDLRequests(), requests) << "the shown entry asks nothing again";

    // Nothing verified yet: the alter side is empty; a verification fills it at once.
    EXPECT_EQ(frame->ddlAlterStorages->count(), 0);
    EXPECT_TRUE(frame->ddlAlterEditor->text().isEmpty());
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(frame->ddlAlterStorages->count(), 1);
    const QString tableOnly = frame->ddlAlterEditor->text();
    EXPECT_TRUE(tableOnly.contains(QLatin1String("TITLE"))) << tableOnly.toStdString();
    // With keys and indices the statements for them come too.
    frame->ddlAlterIgnoreConstraints->click();
    const QString everything = frame->ddlAlterEditor->text();
    EXPECT_GT(everything.size(), tableOnly.size()) << everything.toStdString();
    EXPECT_TRUE(everything.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive)) << everything.toStdString();
    frame->ddlAlterIgnoreConstraints->click();
}

TEST_F(ClassDesignerTabsE2ETest, AClassThatIsNotCustomShowsAndWritesNoSQL) {
    TDataClass* contact = ClassOf("CONTACT");
    ASSERT_TRUE(contact);
    fDesigner->SetDataClass(contact, false);
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsSQL);
    TClassDesignerSQL* frame = fDesigner->SqlPanel();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->sqlSelectEditor->isEnabled());
    EXPECT_TRUE(frame->sqlSelectEditor->text().isEmpty());
    const QString before = fDesigner->ClassDefinition()->GetSQL()->GetSelect();
    frame->sqlSelectEditor->setText(QStringLiteral("select 1 from rdb$database"));
    frame->SqlEditor_Save();
    EXPECT_EQ(fDesigner->ClassDefinition()->GetSQL()->GetSelect(), before);
}

TEST_F(ClassDesignerTabsE2ETest, TheLayoutTabSearchesTheLayoutDesignersCodeEditorWhicheverPageShows) {
    fRoot->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
    fRoot->JSEngineCreate();
    fRoot->JSContextCreate(false);
    TDataClass* contact = ClassOf("CONTACT");
    ASSERT_TRUE(contact);
    for (TClassField* field : *contact->GetNormalizedFields())
        field->SetVisibilityFlags(TDataClassField::VisibilityBit::inAttribute);
    fDesigner->SetDataClass(contact, false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsLayout);
    TLayoutDesigner* layout = fDesigner->LayoutDesigner();
    ASSERT_TRUE(layout);
    layout->LayoutCodeEditor->setText(QString());
    layout->btnAddAllFieldsToLayoutClick();
    // On the "Code" page the search goes through the code.
    layout->LayoutCodeEditor->setCursorPosition(0, 0);
    fDesigner->ShowFindDialog();
    fDesigner->FindDialog->SetFindText(QStringLiteral("BORN"));
    QStringList asked = AnswerEach([&] { fDesigner->FindDialog_OnFind(); }, {QStringLiteral("No")});
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'|').toStdString();
    EXPECT_EQ(layout->LayoutCodeEditor->selectedText(), QStringLiteral("BORN"));
    // With "Designer" showing the search still goes to the code editor, which that page leaves
    // empty: nothing is found and the page stays.
    layout->LayoutCodeEditor->setModified(true);
    AnswerModals([&] { layout->LayoutPageControl->SetActivePage(layout->LayoutViewDesignerPage); },
                 {QStringLiteral("Yes")});
    ASSERT_TRUE(layout->ViewDesignerInitialized());
    EXPECT_TRUE(layout->LayoutCodeEditor->text().isEmpty());
    bool found = true;
    AnswerEach([&] { found = layout->FindNext(QStringLiteral("BORN"), true); }, {QStringLiteral("No")});
    EXPECT_FALSE(found);
    AnswerEach([&] { fDesigner->FindDialog_OnFind(); }, {QStringLiteral("No")});
    EXPECT_TRUE(layout->LayoutCodeEditor->selectedText().isEmpty());
    EXPECT_EQ(layout->LayoutPageControl->ActivePage(), layout->LayoutViewDesignerPage);
    fDesigner->FindDialog->close();
}

TEST_F(ClassDesignerTabsE2ETest, OverriddenRightsMadeByTheSessionsEngineAreStoredWithTheClass) {
    fRoot->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
    fRoot->JSEngineCreate();
    fRoot->JSContextCreate(false);
    TDataClass* country = ClassOf("COUNTRY");
    ASSERT_TRUE(country);
    ASSERT_EQ(country->GetDefinition()->Rights()->Count(), 0) << "no list of its own yet";
    fDesigner->SetDataClass(country, false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsSecurity);
    fDesigner->chkOverrideAllRights->setChecked(true);
    ASSERT_FALSE(fDesigner->RightsOverrides().empty());
    const TClassDesigner::TRightOverride first = fDesigner->RightsOverrides().front();
    // The rows are script objects of the session's context.
    EXPECT_TRUE(dynamic_cast<Tv8Object*>(first.Name.get()));
    EXPECT_FALSE(first.Name->GetReadOnly());
    first.Name->SetValue(QStringLiteral("Found countries"));
    fDesigner->cbCategory->setCurrentIndex(std::max(0, fDesigner->cbCategory->findText(QStringLiteral("Other"))));
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SSaveAnyway);
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();

    std::unique_ptr<TYRClient> other = LoggedInClient(*Server);
    TDataClass* seen = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
    ASSERT_TRUE(seen);
    const TRightInfos* own = seen->GetDefinition()->Rights();
    ASSERT_EQ(own->Count(), int32_t(fDesigner->RightsOverrides().size()));
    EXPECT_EQ(own->Get(0)->GetLabel(), QStringLiteral("Found countries"));
    EXPECT_EQ(own->Get(0)->GetRight(), QStringLiteral("c"));
    EXPECT_EQ(own->GetByRight(QStringLiteral("Full")), nullptr);
}

} // namespace
} // namespace ClassDesignerTests
