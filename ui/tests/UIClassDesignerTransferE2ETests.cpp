// The class designer on the real server program: "Field Rebuild" and "Field Drop" on a class with
// its table on the embedded Firebird storage (the column stays when the question is declined and
// is gone from the table once it is confirmed), and the export of a saved class as a package file.
#include "ui/tests/UIClassDesignerE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Settings.h"
#include "Common/Common.ZipProtected.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>

namespace ClassDesignerTests {
namespace {

using namespace UITests;

class ClassDesignerTransferE2ETest : public TClassDesignerServerTest {};

TEST_F(ClassDesignerTransferE2ETest, FieldDropAsksAndThenDropsTheColumnInTheStorage) {
    // PARTS (TITLE, NOTE) saved, attached to the system storage and its table made.
    TRef<TDataClass> parts(static_cast<TDataClass*>(fRoot->Session()->GetDataClasses()->Add()));
    FillNewClass(*fDesigner, parts.get(), QStringLiteral("PARTS"), QStringLiteral("parts"), QStringLiteral("Parts"));
    for (const char* name : {"TITLE", "NOTE"})
        fDesigner->AddField(QLatin1String(name), QString::fromLatin1(name).toLower(), QLatin1String(name), {},
                            dtVarString, 50, 0, false, {}, {}, {}, nullptr);
    fDesigner->ClassDefinition()->GetFields()->ByName(QStringLiteral("TITLE"))->SetCaptionField(true);
    bool saved = false;
    AnswerEach([&] { saved = fDesigner->InternalSave(); },
               {QStringLiteral("Use Default Apps and Continue"), QStringLiteral("OK"), QStringLiteral("Save"),
                QStringLiteral("Continue")});
    ASSERT_TRUE(saved);
    const TRef<IStorage> system = fRoot->Session()->GetStorages()->GetByName(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    TRef<IStorage> attached = parts->GetWorkingStorages()->Append(system.get());
    attached->Save();
    fDesigner->SetDataClass(parts.get(), false);
    AnswerEach([&] { fDesigner->DataClass_UpdateSchema(attached.get()); }, {QStringLiteral("Continue")});
    fDesigner->CheckSchemaErrors(false);
    ASSERT_EQ(fDesigner->StorageAction(QStringLiteral("SYSTEM")), QString()) << "the table is as the class";

    AnswerModals([this] { fDesigner->EditMode(); }, {});
    ASSERT_TRUE(fDesigner->IsEditing());
    TClassFieldsModel::TNode* note = fDesigner->FindFieldNode(QStringLiteral("NOTE"));
    ASSERT_TRUE(note);
    fDesigner->tlFields->setCurrentIndex(fDesigner->FieldsModel->IndexOf(note));
    fDesigner->UpdateUI();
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
