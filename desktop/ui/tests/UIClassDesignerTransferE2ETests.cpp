// The class designer on the real server program: "Field Rebuild" and "Field Drop" on a class with
// its table on the embedded Firebird storages (the column stays when the question is declined and
// is gone from each table, working storages first, once it is confirmed; a user who does not manage
// storages is refused), the build from a table made by SQL, and the export and import of package
// files, an import's definition, script and layout stored by the next save.
#include "desktop/ui/tests/UIClassDesignerE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Settings.h"
#include "Common/Common.ZipProtected.h"

#include "server/tests/e2e/E2ESetUp.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>

#include <mutex>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

const QStringList SGoOn = {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"),
                           QStringLiteral("Save"), QStringLiteral("Continue")};

// The paths and texts of the requests a session sends, in order.
class TSentRequests : public TInterfacedObject, public virtual ISessionDiagnostics {
public:
    void OnSend(TStream&, const QString& ALabel, const QString& AText) override {
        const std::lock_guard guard(fLock);
        fSent.push_back({ALabel, AText});
    }
    void OnReceive(TStream&, const QString&, const QString&) override {}
    // The texts of the requests sent to the path.
    QStringList Texts(const QString& APath) const {
        const std::lock_guard guard(fLock);
        QStringList texts;
        for (const auto& [path, text] : fSent)
            if (path == APath) texts << text;
        return texts;
    }

private:
    mutable std::mutex fLock;
    std::vector<std::pair<QString, QString>> fSent;
};

class ClassDesignerTransferE2ETest : public TClassDesignerServerTest {
protected:
    // PARTS (TITLE, NOTE) saved through the designer, with TITLE its caption field.
    TRef<TDataClass> SavedParts() {
        TRef<TDataClass> parts(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
        FillNewClass(*fDesigner, parts.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"));
        for (const char* name : {"TITLE", "NOTE"})
            fDesigner->AddField(QLatin1String(name), QString::fromLatin1(name).toLower(), QLatin1String(name), {},
                                dtVarString, 50, 0, false, {}, {}, {}, nullptr);
        fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
        bool saved = false;
        const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
        EXPECT_TRUE(saved) << texts.join(u'|').toStdString();
        return saved ? parts : TRef<TDataClass>();
    }
    // A storage of the type on an embedded database of its own, which the server makes with the add.
    TRef<IStorage> AddStorage(const QString& AName, QChar AType) {
        TDataClassStorages* storages = fRoot->Session()->GetStorages();
        const TRef<IStorage> system = storages->GetByName(QStringLiteral("SYSTEM"));
        TRef<IStorage> storage = storages->Add();
        storage->SetName(AName);
        storage->SetLabel(AName.toLower());
        storage->SetType(TStorageType(AType));
        const TRef<IDataStorage> data = storage->GetDataStorage();
        data->SetName(Server->DataFolder() + AName + QStringLiteral(".fdb"));
        data->SetUserName(system->GetDataStorage()->GetUserName());
        data->SetPassword(system->GetDataStorage()->GetPassword());
        data->SetCharset(system->GetDataStorage()->GetCharset());
        data->SetDriver(system->GetDataStorage()->GetDriver());
        storage->Save();
        return storage;
    }
    // Shows the class in edit mode with the field focused, as when its menu opens.
    void EditWithFocus(TDataClass* AClass, const QString& AField) {
        fDesigner->SetDataClass(AClass, false);
        AnswerModals([this] { fDesigner->EditMode(); }, {});
        ASSERT_TRUE(fDesigner->IsEditing());
        TClassFieldsModel::TNode* node = fDesigner->FindFieldNode(AField);
        ASSERT_TRUE(node) << AField.toStdString();
        fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(node));
        fDesigner->UpdateUI();
    }
};

TEST_F(ClassDesignerTransferE2ETest, FieldDropAsksAndThenDropsTheColumnInTheStorage) {
    // PARTS (TITLE, NOTE) saved, attached to the system storage and its table made.
    const TRef<TDataClass> parts = SavedParts();
    ASSERT_TRUE(parts);
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    TRef<IStorage> attached = parts->GetWorkingStorages()->Append(system.get());
    attached->Save();
    fDesigner->SetDataClass(parts.get(), false);
    AnswerEach([&] { fDesigner->DataClass_UpdateSchema(attached.get()); }, {QStringLiteral("Continue")});
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QString()) << "the table is as the class";

    EditWithFocus(parts.get(), QStringLiteral("NOTE"));
    ASSERT_TRUE(fDesigner->FieldsPopup_Drop->isEnabled());

    // Rebuilt: the column is made again and the table still matches the class.
    QStringList captions;
    const QStringList rebuilt =
        AnswerModals([&] { fDesigner->FieldsPopup_Rebuild->trigger(); }, {QStringLiteral("Yes")}, &captions);
    EXPECT_EQ(rebuilt, QStringList{QStringLiteral("Rebuild field NOTE in all storages of data class PARTS?\n"
                                                  "The column's data will be lost.")});
    EXPECT_EQ(captions, QStringList{QStringLiteral("Yes|No")});
    fDesigner->CheckSchemaErrors(false);
    EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QString());

    // Declined: the column stays.
    EXPECT_EQ(AnswerModals([&] { fDesigner->FieldsPopup_Drop->trigger(); }, {QStringLiteral("No")}).size(), 1);
    fDesigner->CheckSchemaErrors(false);
    EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QString());

    // Confirmed: the table lacks the column, so the storage is offered its update; the server's
    // messages of the storage show in one box.
    const QStringList dropped = AnswerModals([&] { fDesigner->FieldsPopup_Drop->trigger(); }, {QStringLiteral("Yes")});
    ASSERT_EQ(dropped.size(), 2) << dropped.join(u'|').toStdString();
    EXPECT_TRUE(dropped[1].contains(QLatin1String("is missing"))) << dropped[1].toStdString();
    fDesigner->CheckSchemaErrors(false);
    EXPECT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QStringLiteral("Update"));
}

// PARTS on two working storages and one archive storage, each with its table: "No" sends nothing,
// "Yes" drops the column in the working storages first, then in the archive one, each storage's
// messages in a box of their own; a user who does not manage storages is refused before any request.
TEST_F(ClassDesignerTransferE2ETest, FieldDropGoesToTheWorkingStoragesThenTheArchiveOne) {
    const TRef<TDataClass> parts = SavedParts();
    ASSERT_TRUE(parts);
    const QStringList names{QStringLiteral("SYSTEM"), QStringLiteral("SECOND"), QStringLiteral("ARCHIVE")};
    const TRef<IStorage> archive = AddStorage(names[2], u'A');
    parts->GetWorkingStorages()->Append(fRoot->Session()->GetStorages()->GetByName(names[0]).get())->Save();
    parts->GetWorkingStorages()->Append(AddStorage(names[1], u'W').get())->Save();
    parts->GetArchiveStorages()->Append(archive.get())->Save();
    fDesigner->SetDataClass(parts.get(), false);
    ASSERT_EQ(fDesigner->StoragesModel->rowCount(), 3);
    for (const QString& name : names) {
        const TRef<IStorage> attached = parts->GetStorageByName(name);
        ASSERT_TRUE(attached) << name.toStdString();
        AnswerEach([&] { fDesigner->DataClass_UpdateSchema(attached.get()); }, {QStringLiteral("Continue")});
    }
    fDesigner->CheckSchemaErrors(false);
    for (const QString& name : names)
        ASSERT_EQ(fDesigner->StorageAction(name), QString()) << name.toStdString() << ": the table is as the class";

    EditWithFocus(parts.get(), QStringLiteral("NOTE"));
    const TRef<TSentRequests> sent = MakeRef<TSentRequests>();
    fRoot->SetDiagnostics(sent.get());
    EXPECT_EQ(AnswerModals([&] { fDesigner->FieldsPopup_Drop->trigger(); }, {QStringLiteral("No")}).size(), 1);
    EXPECT_TRUE(sent->Texts(QStringLiteral("/classstorage/drop")).isEmpty()) << "declined, nothing is sent";

    const QStringList shown = AnswerModals([&] { fDesigner->FieldsPopup_Drop->trigger(); }, {QStringLiteral("Yes")});
    fRoot->SetDiagnostics(nullptr);
    const QStringList requests = sent->Texts(QStringLiteral("/classstorage/drop"));
    ASSERT_EQ(requests.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(requests[i].contains(QStringLiteral("\"STORAGE\": \"%1\"").arg(names[i]))) << requests[i].toStdString();
    ASSERT_EQ(shown.size(), 4) << shown.join(u'|').toStdString();
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(shown[i].contains(QLatin1String("is missing"))) << shown[i].toStdString();
    fDesigner->CheckSchemaErrors(false);
    for (const QString& name : names)
        EXPECT_EQ(fDesigner->StorageAction(name), QStringLiteral("Update")) << name.toStdString() << ": the column is gone";

    // The clerk may read and change classes, but does not manage storages.
    TDataClasses* classes = fRoot->Session()->GetDataClasses();
    for (IDataClass* granted : {static_cast<IDataClass*>(classes->GetDataClass()),
                                static_cast<IDataClass*>(classes->ClassByName(QStringLiteral("SYS$DATA"))),
                                static_cast<IDataClass*>(classes->ClassByName(QStringLiteral("SYS$LOCAL")))})
        fRoot->Session()->Server()->RightsOnObjectGrant(granted, e2e::SClassObjectID, e2e::SClerkID,
                                                        e2e::SClerk.toUtf8() + ":Full");
    std::unique_ptr<TYRClient> clerk = std::make_unique<TYRClient>(
        [] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    ASSERT_TRUE(clerk->Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), e2e::SClerk, e2e::SClerkPassword,
                             QStringLiteral("quor.vane.cv"), false));
    TDataClass* seen = clerk->Session()->GetDataClasses()->ClassByName(QStringLiteral("PARTS"));
    ASSERT_TRUE(seen);
    // The clerk's own PARTS, the column operation asked for directly: the refusal stands in the
    // class storage itself, whatever the menu's state.
    fDesigner->SetClient(clerk.get());
    fDesigner->SetDataClass(seen, false);
    TClassFieldsModel::TNode* title = fDesigner->FindFieldNode(QStringLiteral("TITLE"));
    ASSERT_TRUE(title);
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(title));
    const TRef<TSentRequests> clerkSent = MakeRef<TSentRequests>();
    clerk->SetDiagnostics(clerkSent.get());
    QString refusal;
    AnswerModals(
        [&] {
            try {
                fDesigner->OnFieldsPopup_ColumnClick(TClassDesigner::TColumnOperation::Drop);
            } catch (const EAccessDenied& e) {
                refusal = e.Message();
            }
        },
        {QStringLiteral("Yes")});
    clerk->SetDiagnostics(nullptr);
    EXPECT_TRUE(refusal.startsWith(QLatin1String("You do not have 'Manage storages' right granted"))) << refusal.toStdString();
    EXPECT_TRUE(clerkSent->Texts(QStringLiteral("/classstorage/drop")).isEmpty());
    fDesigner->SetDataClass(nullptr, false);
    fDesigner->SetClient(fRoot.get());
}

// Tables made in the system storage by SQL: ORDERS refers to REGIONS, which no class describes, and
// to the ID of PARTS, whose table the designer made. The class ORDERS, saved with TITLE alone, is built from its table: the columns
// become fields in the table's order, the reference to CONTACT a lookup by reference; a second build
// adds nothing.
TEST_F(ClassDesignerTransferE2ETest, BuildFromSchemaTakesTheColumnsAndReferencesOfTheStoragesTable) {
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    const TRef<TDataClass> parts = SavedParts();
    ASSERT_TRUE(parts);
    TRef<IStorage> attached = parts->GetWorkingStorages()->Append(system.get());
    attached->Save();
    AnswerEach([&] { fDesigner->DataClass_UpdateSchema(attached.get()); }, {QStringLiteral("Continue")});
    for (const char* sql :
         {"CREATE TABLE REGIONS (CODE VARCHAR(10) NOT NULL PRIMARY KEY)",
          "CREATE TABLE ORDERS (ID VARCHAR(32) NOT NULL PRIMARY KEY, TITLE VARCHAR(50), ORDER_DATE DATE, "
          "REGION VARCHAR(10) REFERENCES REGIONS (CODE), PART VARCHAR(32) REFERENCES PARTS (ID))"})
        fRoot->Session()->Server()->ExecuteSQL(nullptr, {system}, QLatin1String(sql), nullptr);
    TRef<TDataClass> orders(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
    FillNewClass(*fDesigner, orders.get(), QStringLiteral("ORDERS"), QStringLiteral("orders"), QStringLiteral("Orders"));
    fDesigner->AddField(QStringLiteral("TITLE"), QStringLiteral("title"), QStringLiteral("Title"), {}, dtVarString, 50, 0,
                        false, {}, {}, {}, nullptr);
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    bool saved = false;
    AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved);
    orders->GetWorkingStorages()->Append(system.get())->Save();
    EditWithFocus(orders.get(), QStringLiteral("TITLE"));
    ASSERT_TRUE(fDesigner->ToolButton_BuildFromScheme->isEnabled());

    const auto names = [this] {
        QStringList list;
        for (TClassField* field : *fDesigner->ClassDefinition()->GetFields())
            list << field->GetName();
        return list;
    };
    const QStringList built{"ID", "TITLE", "ORDER_DATE", "REGION", "PART"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(AnswerModals([&] { fDesigner->ToolButton_BuildFromScheme->trigger(); }, {QStringLiteral("Yes")}),
                  QStringList{QStringLiteral("Build data class definition from storage Schema?")});
        EXPECT_EQ(names(), built);
        TClassFields* fields = fDesigner->ClassDefinition()->GetFields();
        TClassField* date = fields->ByName(QStringLiteral("ORDER_DATE"));
        ASSERT_TRUE(date);
        EXPECT_EQ(date->GetJavaScriptName(), QStringLiteral("oRDER_DATE"));
        EXPECT_EQ(date->DataType(), dtDate);
        EXPECT_TRUE(fields->ByName(QStringLiteral("REGION"))->GetKind() == TDataClassField::Data) << "REGIONS has no class";
        TClassField* part = fields->ByName(QStringLiteral("PART"));
        ASSERT_TRUE(part->GetKind() == TDataClassField::LookUp) << "a reference to the ID of PARTS";
        EXPECT_EQ(part->GetLookUp()->GetDataClass(), QStringLiteral("PARTS"));
        EXPECT_EQ(part->GetLookUp()->GetKeyField(), QStringLiteral("ID"));
        EXPECT_EQ(part->GetLookUp()->GetType(), QStringLiteral("search"));
        EXPECT_TRUE(part->GetLookUp()->GetByReference());
    }
}

// A package of another system's PARTS (a label, AMOUNT beside TITLE, a script and a layout) imported
// into the saved PARTS: the save stores its definition, script and layout under the class's own ID.
TEST_F(ClassDesignerTransferE2ETest, TheSaveAfterAnImportStoresTheDefinitionScriptAndLayoutUnderTheSameID) {
    const TRef<TDataClass> parts = SavedParts();
    ASSERT_TRUE(parts);
    const QString id = parts->GetID();
    TSession* session = fRoot->Session();
    TRef<TDataClass> packaged(new TDataClass(session, session->GetDataClasses()->DataClass(), nullptr));
    packaged->InitDefaultValues();
    TDataClass* meta = packaged->DataClass();
    packaged->SetValueQuietly(meta->fidx_Name, QStringLiteral("PARTS"));
    packaged->SetValueQuietly(meta->fidx_JSName, QStringLiteral("parts"));
    packaged->SetValueQuietly(meta->fidx_Label, QStringLiteral("Imported parts"));
    auto definition = std::make_unique<TClassDefinition>();
    definition->FromString(QStringLiteral(
        "<object version=\"4.0\" className=\"TClassDefinition\"><name>PARTS</name><jsName>parts</jsName><fields>"
        "<field0><name>TITLE</name><label>Title</label><jsName>title</jsName><type>VarString</type><size>50</size>"
        "<captionField>true</captionField></field0>"
        "<field1><name>AMOUNT</name><label>Amount</label><jsName>amount</jsName><type>Int</type></field1>"
        "</fields></object>"));
    packaged->SetBootstrapDefinition(std::move(definition));
    const QString script = QStringLiteral("class parts {\n  get twice() { return 2; }\n}\n");
    const QString layout = QStringLiteral("[ new AttributeSpace( { } ) ]");
    packaged->SetScript(script);
    packaged->SetAttributesLayoutCode(layout);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("parts.qvpkg"));
    WritePackageFile(session, dir.filePath(QStringLiteral("parts")), file, {packaged});

    // The tabs' rows are script objects of the session's context, as in the program.
    fRoot->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
    fRoot->JSEngineCreate();
    fRoot->JSContextCreate(false);
    EditWithFocus(parts.get(), QStringLiteral("TITLE"));
    AnswerFileDialog(
        [&] {
            try {
                fDesigner->ToolButton_Import_OnClick();
            } catch (const std::exception& e) {
                ADD_FAILURE() << TClassDesigner::ErrorText(e).toStdString();
            }
        },
        file);
    ASSERT_EQ(fDesigner->edLabel->text(), QStringLiteral("Imported parts"));
    ASSERT_TRUE(fDesigner->ScriptModified() && fDesigner->LayoutModified());
    bool saved = false;
    const QStringList texts = AnswerEach([&] { saved = fDesigner->InternalSave(); }, SGoOn);
    ASSERT_TRUE(saved) << texts.join(u'|').toStdString();

    std::unique_ptr<TYRClient> other = LoggedInClient(*Server);
    TDataClass* read = other->Session()->GetDataClasses()->ClassByID(id);
    ASSERT_TRUE(read) << "the class keeps its ID";
    EXPECT_EQ(read->GetLabel(), QStringLiteral("Imported parts"));
    QStringList fields;
    for (TClassField* field : *read->GetFields())
        fields << field->GetName();
    EXPECT_TRUE(fields.contains(QStringLiteral("AMOUNT")) && !fields.contains(QStringLiteral("NOTE")))
        << fields.join(u',').toStdString();
    EXPECT_EQ(read->GetScript(), script);
    EXPECT_EQ(read->GetAttributesLayoutCode(), layout);
    int named = 0;
    for (int32_t i = 0; i < other->Session()->GetDataClasses()->Count(); ++i)
        named += other->Session()->GetDataClasses()->ClassAt(i)->GetName() == QLatin1String("PARTS");
    EXPECT_EQ(named, 1) << "no second class was made";

    // Exported again, the package carries the script and the layout beside the definition.
    fDesigner->SetDataClass(parts.get(), false);
    const QString exported = dir.filePath(QStringLiteral("again.qvpkg"));
    AnswerFileDialog([&] { fDesigner->ToolButton_Export->trigger(); }, exported);
    TZipFile zip;
    zip.Open(exported, TZipMode::zmRead);
    EXPECT_EQ(QString::fromUtf8(zip.Read(QStringLiteral("classes/PARTS/script.js"))), script);
    EXPECT_EQ(QString::fromUtf8(zip.Read(QStringLiteral("classes/PARTS/layout.js"))), layout);
}

TEST_F(ClassDesignerTransferE2ETest, ExportWritesTheSavedClassAsAOneClassPackage) {
    TDataClass* contact = fRoot->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_TRUE(contact);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("contact.qvpkg"));
    fDesigner->SetDataClass(contact, false);
    const QString proposed = AnswerFileDialog([&] { fDesigner->ToolButton_Export->trigger(); }, file);
    EXPECT_EQ(proposed, QStringLiteral("Export data class to CONTACT.qvpkg|CONTACT.qvpkg|Quorvane Package (*.qvpkg)"));
    TZipFile zip;
    zip.Open(file, TZipMode::zmRead);
    const QStringList names = zip.FileNames();
    for (const char* entry : {"package.json", "classes.json", "classes/CONTACT/class.xml"})
        EXPECT_TRUE(names.contains(QLatin1String(entry))) << entry << " in " << names.join(u' ').toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.contains(QLatin1String("/data"))) << name.toStdString();
    EXPECT_TRUE(QString::fromUtf8(zip.Read(QStringLiteral("classes.json"))).contains(QLatin1String("CONTACT")));
    EXPECT_EQ(Settings()
                  ->GetSettings(QStringLiteral("ClassDesigner"))
                  ->ValueDefault(QStringLiteral("ImportExport.InitialDir"), QString())
                  .AsString(),
              QFileInfo(file).absolutePath());

    // An edited class is refused.
    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    try {
        fDesigner->ToolButton_Export_OnClick();
        ADD_FAILURE() << "an edited class was exported";
    } catch (const std::exception& e) {
        EXPECT_EQ(TClassDesigner::ErrorText(e),
                  QStringLiteral("Class export is not allowed if class is in editing mode!\r\nSave the class first."));
    }
}

} // namespace
} // namespace ClassDesignerTests
