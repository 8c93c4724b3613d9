// The class designer on the real server program with a second working storage on a MariaDB server
// that the suite starts on a loopback port with the project's script (the server's MySQL driver):
// the Storages tab's attach, verification, update and detach beside the embedded Firebird storage,
// the create DDL the server writes for each storage, and the SQL tab's run on the remembered
// MariaDB storage with its "LIMIT 10".
#include "desktop/ui/tests/UIClassDesignerE2ESupport.h"

#include "desktop/ui/designer/UI.ClassDesigner.DDL.h"
#include "desktop/ui/designer/UI.ClassDesigner.SQL.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/records/UI.RecordsView.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Settings.h"
#include "Common/tests/TestProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QUuid>
#include <Qsci/qsciscintilla.h>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

const QStringList SGoOn = {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"),
                           QStringLiteral("Save"), QStringLiteral("Continue")};
const QStringList SUpdate = {QStringLiteral("Yes"), QStringLiteral("Continue")};
const QString SMaria = QStringLiteral("MARIA");

class ClassDesignerMariaDBE2ETest : public TClassDesignerServerTest {
protected:
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir();
        Port = TestPorts::FreeLoopbackPort();
        Password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        TToolOptions options;
        options.Environment = {{QStringLiteral("QV_MARIADB_PASSWORD"), Password}};
        options.MergeErrors = true;
        options.TimeoutMs = 120000;
        const TToolResult run =
            RunTool(QStringLiteral(QUORVANE_MARIADB_SERVER_SCRIPT),
                    {QStringLiteral("start"), Dir->path(), QString::number(Port)}, options);
        Started = run.Succeeded();
        Output = QString::fromLocal8Bit(run.Output);
    }
    static void TearDownTestSuite() {
        RunTool(QStringLiteral(QUORVANE_MARIADB_SERVER_SCRIPT), {QStringLiteral("stop"), Dir->path()});
        delete Dir;
        Dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(Started) << Output.toStdString();
        TClassDesignerServerTest::SetUp();
        ASSERT_FALSE(HasFailure());
        fDatabase = QStringLiteral("qvdesigner%1").arg(++Databases);
        fMaria = AddMariaStorage();
        ASSERT_TRUE(fMaria);
        fSystem = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
        ASSERT_TRUE(fSystem);
    }
    void TearDown() override {
        fMaria.Reset();
        fSystem.Reset();
        TClassDesignerServerTest::TearDown();
    }

    // The working storage MARIA on a database of its own on the suite's server, added through the
    // model: the server makes the database with the add.
    TRef<IStorage> AddMariaStorage() {
        TRef<IStorage> storage = fRoot->Session()->GetStorages()->Add();
        storage->SetName(SMaria);
        storage->SetLabel(QStringLiteral("Maria store"));
        const TRef<IDataStorage> data = storage->GetDataStorage();
        data->SetDriver(QStringLiteral("quorvane.mysql"));
        data->SetHostName(QStringLiteral("127.0.0.1:%1").arg(Port));
        data->SetName(fDatabase);
        data->SetUserName(QStringLiteral("qvtest"));
        data->SetPassword(Password);
        data->SetCharset(QStringLiteral("utf8mb4"));
        storage->Save();
        return storage;
    }

    // The rows of a statement run as the server's root through its socket, tab-separated.
    static QStringList RootRows(const QString& ASql) {
        const TToolResult run = RunTool(QStringLiteral("mariadb"),
                                        {QStringLiteral("--defaults-file=%1/my.cnf").arg(Dir->path()),
                                         QStringLiteral("-uroot"), QStringLiteral("-N"), QStringLiteral("-B"),
                                         QStringLiteral("-e"), ASql});
        EXPECT_TRUE(run.Succeeded()) << ASql.toStdString() << ": " << run.Errors.toStdString();
        return QString::fromUtf8(run.Output).split(u'\n', Qt::SkipEmptyParts);
    }
    // The columns of the class's table in the storage's database.
    QStringList MariaColumns(const QString& ATable) const {
        return RootRows(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                                       "AND UPPER(TABLE_NAME) = '%2' ORDER BY ORDINAL_POSITION")
                            .arg(fDatabase, ATable));
    }

    // A new class PARTS with a caption field TITLE, saved through the designer.
    TRef<TDataClass> SavedNewParts(bool ACustom = false) {
        TRef<TDataClass> parts(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
        FillNewClass(*fDesigner, parts.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"));
        fDesigner->chkFlagAsCustomClass->setChecked(ACustom);
        fDesigner->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString,
                            50, 0, true, {}, {}, {}, nullptr);
        fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
        bool saved = false;
        const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
        EXPECT_TRUE(saved) << texts.join(u'|').toStdString();
        return saved ? parts : TRef<TDataClass>();
    }
    // PARTS on the system storage first (its primary) and on MARIA, shown in the designer.
    TRef<TDataClass> PartsOnBothStorages(bool ACustom = false) {
        TRef<TDataClass> parts = SavedNewParts(ACustom);
        if (!parts) return parts;
        parts->GetWorkingStorages()->Append(fSystem.get())->Save();
        parts->GetWorkingStorages()->Append(fMaria.get())->Save();
        fDesigner->SetDataClass(parts.get(), false);
        return parts;
    }
    // Focuses the Storages tab's row of the storage; false when there is none.
    bool FocusStorage(const QString& AName) {
        for (int row = 0; row < fDesigner->StoragesModel->rowCount(); ++row) {
            fDesigner->FocusStorageRow(row);
            if (fDesigner->GetFocusedStorage() && fDesigner->GetFocusedStorage()->GetName() == AName) return true;
        }
        return false;
    }

    static inline QTemporaryDir* Dir = nullptr;
    static inline int Port = 0;
    static inline int Databases = 0;
    static inline QString Password;
    static inline bool Started = false;
    static inline QString Output;

    QString fDatabase;
    TRef<IStorage> fMaria, fSystem;
};

// Attached to MARIA through the designer beside the system storage: both storages are verified in
// storage order and their rows named after them, each row's update creates the table in its own
// database (the MariaDB one read back as root), and a detach after its two questions removes only
// the MARIA record on the server.
TEST_F(ClassDesignerMariaDBE2ETest, TheSecondStorageIsAttachedVerifiedCreatedAndDetached) {
    const TRef<TDataClass> parts = SavedNewParts();
    ASSERT_TRUE(parts);
    parts->GetWorkingStorages()->Append(fSystem.get())->Save();
    fDesigner->SetDataClass(parts.get(), false);
    QStringList attached;
    QStringList asked = AnswerModals([&] { attached = fDesigner->DataClass_AttachStorage(fMaria.get()); },
                                     {QStringLiteral("No")});
    EXPECT_EQ(attached, QStringList{QStringLiteral("PARTS")});
    EXPECT_EQ(asked, QStringList{Lines(QStringLiteral("Update database structure?\r\nPlease, be aware these changes "
                                                      "might not be undoable!"))});
    EXPECT_TRUE(MariaColumns(QStringLiteral("PARTS")).isEmpty()) << "no update asked for, no table";
    ASSERT_EQ(fDesigner->StoragesModel->rowCount(), 2);

    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 2u);
    EXPECT_EQ(fDesigner->SchemaVerifies()[0]->Storage()->GetName(), QStringLiteral("SYSTEM"));
    EXPECT_EQ(fDesigner->SchemaVerifies()[1]->Storage()->GetName(), SMaria);
    QSet<QString> named;
    for (int r = 0; r < fDesigner->SchemaErrorsModel->rowCount(); ++r) {
        const QString text = fDesigner->SchemaErrorsModel->CellText(r, TSchemaErrorsModel::colDescription);
        const QString storage = text.section(QStringLiteral(": "), 0, 0);
        EXPECT_TRUE(storage == QLatin1String("SYSTEM") || storage == SMaria) << text.toStdString();
        named << storage;
    }
    EXPECT_EQ(named, (QSet<QString>{QStringLiteral("SYSTEM"), SMaria}));
    for (const QString& name : {QStringLiteral("SYSTEM"), SMaria})
        EXPECT_EQ(fDesigner->StorageAction(name), QStringLiteral("Create")) << name.toStdString();

    for (const QString& name : {SMaria, QStringLiteral("SYSTEM")}) {
        ASSERT_TRUE(FocusStorage(name)) << name.toStdString();
        asked = AnswerEach([&] { fDesigner->StorageUpdateSchema_OnClick(); }, SUpdate);
        EXPECT_FALSE(asked.isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(MariaColumns(QStringLiteral("PARTS")), (QStringList{"ID", "TITLE"}));
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->SchemaVerifies().size(), 2u);
    // Nothing is found on either storage after the update.
    for (const TRef<ISchemaVerifies>& result : fDesigner->SchemaVerifies()) {
        ASSERT_TRUE(result);
        for (int32_t i = 0; i < result->Count(); ++i)
            ADD_FAILURE() << result->Storage()->GetName().toStdString() << ": " << result->ByIndex(i)->Kind();
    }
    for (const QString& name : {QStringLiteral("SYSTEM"), SMaria})
        EXPECT_TRUE(fDesigner->StorageAction(name).isEmpty()) << name.toStdString();

    ASSERT_TRUE(FocusStorage(SMaria));
    asked = AnswerModals([&] { fDesigner->StoragePopupMenu_Detach_OnClick(); },
                         {QStringLiteral("Yes"), QStringLiteral("Yes")});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Detach data class PARTS from storage MARIA?"),
                                  Lines(QStringLiteral("Detaching a class from storage will lead to data "
                                                       "loss.\r\nAre you sure?"))}));
    EXPECT_EQ(fDesigner->StoragesModel->rowCount(), 1);
    std::unique_ptr<TYRClient> other = LoggedInClient(*Server);
    TDataClass* seen = other->Session()->GetDataClasses()->ClassByName(QStringLiteral("PARTS"));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->GetStorageByName(SMaria)) << "detached on the server";
    EXPECT_TRUE(seen->GetStorageByName(QStringLiteral("SYSTEM")));
}

// The DDL tab lists both storages; the MariaDB entry gets the server's create statement for that
// database, asked for once.
TEST_F(ClassDesignerMariaDBE2ETest, TheCreateDDLComesFromTheServerForEachStorage) {
    ASSERT_TRUE(PartsOnBothStorages());
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsDDL);
    TClassDesignerDDL* frame = fDesigner->DdlPanel();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->ddlCreateStorages->count(), 2);
    EXPECT_EQ(frame->ddlCreateStorages->item(0)->text(), fSystem->GetLabel());
    EXPECT_EQ(frame->ddlCreateStorages->item(1)->text(), fMaria->GetLabel());
    const QString firebird = frame->ddlCreateEditor->text();
    EXPECT_TRUE(firebird.contains(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) << firebird.toStdString();

    const int requests = frame->DDLRequests();
    frame->ddlCreateStorages->setCurrentRow(1);
    frame->ddlCreateStorages_OnClick();
    EXPECT_EQ(frame->DDLRequests(), requests + 1);
    const QString maria = frame->ddlCreateEditor->text();
    EXPECT_TRUE(maria.contains(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) << maria.toStdString();
    EXPECT_TRUE(maria.contains(QLatin1String("`TITLE`"))) << maria.toStdString();
    EXPECT_NE(maria, firebird) << "the MariaDB storage's own dialect";
    EXPECT_FALSE(frame->ddlCreateEditor->isModified());
    frame->ddlCreateStorages_OnClick();
    EXPECT_EQ(frame->DDLRequests(), requests + 1) << "the shown entry asks nothing again";

    // The statement is the one that makes the table there.
    RootRows(QStringLiteral("USE %1; %2").arg(fDatabase, maria));
    EXPECT_EQ(MariaColumns(QStringLiteral("PARTS")), (QStringList{"ID", "TITLE"}));
}

// The SQL tab reselects the remembered MARIA storage (not the primary one) and runs the user's
// select there with "LIMIT 10": ten of the twelve rows of the MariaDB table come back.
TEST_F(ClassDesignerMariaDBE2ETest, TheRunTakesTheRememberedStorageAndItsLimit) {
    Settings()->GetSettings(QStringLiteral("ClassDesigner"))->SetValue(QStringLiteral("sqlSelectEditor.Storage"), SMaria);
    const TRef<TDataClass> parts = PartsOnBothStorages(true);
    ASSERT_TRUE(parts);
    AnswerEach([&] { fDesigner->DataClass_UpdateSchema(parts->GetStorageByName(SMaria).get()); }, SUpdate);
    ASSERT_EQ(MariaColumns(QStringLiteral("PARTS")), (QStringList{"ID", "TITLE"}));
    QStringList values;
    for (int i = 0; i < 12; ++i)
        values << QStringLiteral("('%1', 'Part %2')").arg(QUuid::createUuid().toString(QUuid::Id128)).arg(i);
    RootRows(QStringLiteral("INSERT INTO %1.PARTS (ID, TITLE) VALUES %2").arg(fDatabase, values.join(u',')));

    fDesigner->SetDataClass(parts.get(), false);
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    fDesigner->MainPageControl->SetActivePage(fDesigner->tsSQL);
    TClassDesignerSQL* frame = fDesigner->SqlPanel();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->sqlEditorRunStorageCombo->itemText(0), fSystem->GetLabel() + QStringLiteral("(Primary Storage)"));
    const int chosen = frame->sqlEditorRunStorageCombo->currentIndex();
    ASSERT_GT(chosen, 0) << "the remembered storage is chosen";
    EXPECT_EQ(frame->sqlEditorRunStorageCombo->itemText(chosen), fMaria->GetLabel());

    EXPECT_EQ(RunLimited(*frame, QStringLiteral("select P.* from PARTS P"), QStringLiteral("LIMIT 10")), 10);
    EXPECT_EQ(frame->LastRunStatement(), QStringLiteral("select P.* from PARTS P LIMIT 10"));
    EXPECT_EQ(Settings()->GetSettings(QStringLiteral("ClassDesigner"))
                  ->ValueDefault(QStringLiteral("sqlSelectEditor.Storage"), QString())
                  .AsString(),
              SMaria);
}

} // namespace
} // namespace ClassDesignerTests
