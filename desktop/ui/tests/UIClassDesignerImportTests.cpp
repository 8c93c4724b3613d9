// The class designer's import of package files (".qvpkg") over data classes made in memory: the
// archives are written here by the package model and the ZIP file class, some with hostile entries
// added; a package of one class is taken without a question, one of two is chosen by label, and the
// tabs show what came in. A hostile archive is refused before anything is written.
#include "desktop/ui/tests/UIClassDesignerTestSupport.h"

#include "desktop/ui/designer/UI.LayoutDesigner.h"

#include "Client/tests/ClientRelationsTestSupport.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUuid>

#include <zip.h>

namespace ClassDesignerTests {
namespace {

using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;

QString Field(int AIndex, const QString& AName) {
    return FieldXml(AIndex, AName, AName, AName.toLower(), QStringLiteral("VarString"), 40);
}

const QString SLayout = QStringLiteral("[ new AttributeSpace( { text: 'imported' } ) ]");

// What an import showed and raised.
struct TImportRun {
    // Each list dialog: its caption, then "id=label" of every row joined by ",".
    QStringList Lists;
    QString Error;
    bool OutsideRoot = false;
};

// ORDER (AMOUNT, ODATE) is the class in the designer; the packages carry classes made here.
class ClassDesignerImportTest : public RelationFixture {
public:
    void SetUp() override {
        RelationFixture::SetUp();
        order = MakeListedClass(*this, kept, u'x', QStringLiteral("ORDER"), QString(), 0,
                                Definition(QStringLiteral("ORDER"), QStringLiteral("order"),
                                           Field(0, QStringLiteral("AMOUNT")) + Field(1, QStringLiteral("ODATE"))));
        stem = QStringLiteral("pkg-") + QUuid::createUuid().toString(QUuid::Id128);
        designer = ShownDesigner();
    }
    void TearDown() override {
        designer.reset();
        QDir(TClassDesigner::ImportFolder(stem)).removeRecursively();
        kept.clear();
        RelationFixture::TearDown();
    }

    // ORDER shown with AMOUNT focused, so that the tree and the property grid point into the
    // working definition that an import replaces.
    void Show(bool AEditing) {
        if (AEditing) order->SetStatus(usNew);
        designer->SetDataClass(order, false);
        designer->tlFields->setCurrentIndex(
            designer->FieldsModel->IndexOf(designer->FindFieldNode(QStringLiteral("AMOUNT"))));
        ASSERT_TRUE(designer->ShownField());
    }
    // A class that lives only in a package: its fields, label, script and layout code.
    TRef<TDataClass> PackageClass(const QString& AName, const QString& ALabel, const QStringList& AFields) {
        TRef<TDataClass> cls(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
        QString fields;
        for (int i = 0; i < AFields.size(); ++i)
            fields += Field(i, AFields[i]);
        Describe(cls.get(), QStringLiteral("P%1").arg(AName, 31, u'0'), AName, 0,
                 Definition(AName, AName.toLower(), fields));
        cls->SetValueQuietly(cls->DataClass()->fidx_Label, ALabel);
        cls->SetScript(QStringLiteral("class %1 {\n}\n").arg(AName.toLower()));
        cls->SetAttributesLayoutCode(SLayout);
        return cls;
    }
    QString WritePackage(const std::vector<TRef<TDataClass>>& AClasses,
                         const std::function<void(TZipFile&)>& AExtra = {}) {
        QString file = dir.filePath(stem + QStringLiteral(".qvpkg"));
        WritePackageFile(session.get(), dir.filePath(stem), file, AClasses, AExtra);
        return file;
    }
    // Runs the import: its file dialog takes the path, a list dialog checks the row of the id
    // (none cancels it).
    TImportRun Import(const QString& APath, const QString& AChoose = {}) {
        TImportRun run;
        const auto answer = [&](QDialog& ADialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&ADialog)) {
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(APath);
                QMetaObject::invokeMethod(files, "accept");
                return;
            }
            auto* list = qobject_cast<TSimpleListSelectDialogBase*>(&ADialog);
            if (!list) {
                ADD_FAILURE() << "unexpected dialog " << ADialog.windowTitle().toStdString();
                ADialog.reject();
                return;
            }
            QStringList rows;
            for (int i = 0; i < list->tlItems->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = list->tlItems->topLevelItem(i);
                const QString id = row->text(TSimpleListSelectDialogBase::tlItems_Id);
                rows << id + u'=' + row->text(TSimpleListSelectDialogBase::tlItems_Label);
                if (id == AChoose) row->setCheckState(TSimpleListSelectDialogBase::tlItems_Selected, Qt::Checked);
            }
            run.Lists << ADialog.windowTitle() + u'\n' + rows.join(u',');
            if (AChoose.isEmpty())
                ADialog.reject();
            else
                list->btnOK->click();
        };
        ForEachModal(
            [&] {
                try {
                    designer->ToolButton_Import_OnClick();
                } catch (const std::exception& e) {
                    run.Error = TClassDesigner::ErrorText(e);
                    run.OutsideRoot = dynamic_cast<const EPathOutsideRoot*>(&e) != nullptr;
                }
            },
            answer);
        return run;
    }
    QStringList Names() const {
        QStringList names;
        for (TClassField* field : *designer->ClassDefinition()->GetFields())
            names << field->GetName();
        return names;
    }

    TDataClass* order = nullptr;
    std::vector<TRef<TDataClass>> kept;
    std::unique_ptr<TClassDesigner> designer;
    QTemporaryDir dir;
    QString stem;
};

TEST_F(ClassDesignerImportTest, APackageOfOneClassIsTakenWithoutAQuestionAndFillsTheTabs) {
    TRef<TDataClass> invoice =
        PackageClass(QStringLiteral("INVOICE"), QStringLiteral("Invoices"), {"NUMBER", "TOTAL"});
    TClassIndex* index = invoice->GetDefinition()->GetIndices()->Add();
    index->SetName(QStringLiteral("IX_INVOICE_NUMBER"));
    index->SetFields({QStringLiteral("NUMBER")});
    // The class has security (bit 10 of its options).
    invoice->SetValueQuietly(invoice->DataClass()->fidx_Flags, TVariant(int32_t(1 << 10)));
    const QString file = WritePackage({invoice});
    Show(true);
    const QString id = order->GetID();

    const TImportRun run = Import(file);
    EXPECT_TRUE(run.Lists.isEmpty()) << run.Lists.join(u'|').toStdString();
    ASSERT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
    EXPECT_EQ(designer->DataClass(), order) << "the designer edits its own class";
    EXPECT_EQ(order->GetID(), id);
    EXPECT_EQ(designer->edClassName->text(), QStringLiteral("INVOICE"));
    EXPECT_EQ(designer->edLabel->text(), QStringLiteral("Invoices"));
    // The box and the record's options agree, so that the save stores what the box shows.
    EXPECT_TRUE(designer->chkFlagHasSecurity->isChecked());
    EXPECT_NE(order->GetFlags() & (1 << 10), 0);
    EXPECT_EQ(Names(), (QStringList{"NUMBER", "TOTAL"}));
    ASSERT_TRUE(designer->FindFieldNode(QStringLiteral("TOTAL"))) << "the field list is reloaded";
    EXPECT_FALSE(designer->FindFieldNode(QStringLiteral("AMOUNT")));
    ASSERT_EQ(designer->IndicesModel->rowCount(), 1);
    EXPECT_EQ(designer->IndicesModel->index(0, TClassIndicesModel::colName).data().toString(),
              QStringLiteral("IX_INVOICE_NUMBER"));
    // Both editors count as modified, so that a save writes what came in.
    EXPECT_EQ(designer->ScriptEditor->text(), QStringLiteral("class invoice {\n}\n"));
    EXPECT_TRUE(designer->ScriptModified());
    ASSERT_TRUE(designer->LayoutDesigner());
    EXPECT_TRUE(designer->LayoutModified());
    EXPECT_EQ(designer->LayoutDesigner()->GetLayoutCode(), SLayout);
    EXPECT_TRUE(designer->ClassDefinition()->IsModified());
    EXPECT_TRUE(designer->IsModified());
    EXPECT_FALSE(QFileInfo::exists(TClassDesigner::ImportFolder(file))) << "the working folder is removed";
    EXPECT_EQ(Settings()
                  ->GetSettings(QStringLiteral("ClassDesigner"))
                  ->ValueDefault(QStringLiteral("ImportExport.InitialDir"), QString())
                  .AsString(),
              QFileInfo(file).absolutePath());
}

TEST_F(ClassDesignerImportTest, OneOfTwoClassesIsChosenByLabelAndNoChoiceChangesNothing) {
    const QString file =
        WritePackage({PackageClass(QStringLiteral("FIRSTC"), QStringLiteral("First one"), {"ALPHA"}),
                      PackageClass(QStringLiteral("SECONDC"), QStringLiteral("Second one"), {"BETA", "GAMMA"})});
    Show(true);
    const QString asked = QStringLiteral("Choose Data Class...\nFIRSTC=First one,SECONDC=Second one");

    TImportRun run = Import(file);
    EXPECT_EQ(run.Lists, QStringList{asked});
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE"}));
    EXPECT_EQ(designer->edClassName->text(), QStringLiteral("ORDER"));
    EXPECT_FALSE(designer->ScriptModified());
    EXPECT_FALSE(QFileInfo::exists(TClassDesigner::ImportFolder(file)));

    run = Import(file, QStringLiteral("SECONDC"));
    EXPECT_EQ(run.Lists, QStringList{asked});
    EXPECT_EQ(Names(), (QStringList{"BETA", "GAMMA"}));
    EXPECT_EQ(designer->edClassName->text(), QStringLiteral("SECONDC"));
    EXPECT_EQ(designer->ScriptEditor->text(), QStringLiteral("class secondc {\n}\n"));
}

TEST_F(ClassDesignerImportTest, OutsideEditModeTheImportIsRefusedBeforeAnyDialog) {
    const QString file = WritePackage({PackageClass(QStringLiteral("INVOICE"), QStringLiteral("Invoices"), {"NUMBER"})});
    Show(false);
    ASSERT_FALSE(designer->IsEditing());
    EXPECT_FALSE(designer->ToolButton_Import->isEnabled());
    bool shown = false;
    QString error;
    ForEachModal(
        [&] {
            try {
                designer->ToolButton_Import_OnClick();
            } catch (const std::exception& e) {
                error = TClassDesigner::ErrorText(e);
            }
        },
        [&](QDialog& ADialog) {
            shown = true;
            ADialog.reject();
        });
    EXPECT_EQ(error, QStringLiteral("Class import is not allowed if class is NOT in editing mode!"));
    EXPECT_FALSE(shown);
    EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE"}));
}

// A working folder that a failed import left behind is emptied first: its script of the class does
// not slip into a package whose class has none.
TEST_F(ClassDesignerImportTest, AWorkingFolderLeftBehindIsEmptiedBeforeTheExtraction) {
    TRef<TDataClass> invoice = PackageClass(QStringLiteral("INVOICE"), QStringLiteral("Invoices"), {"NUMBER"});
    invoice->SetScript(QString());
    const QString file = WritePackage({invoice});
    const QString left = TClassDesigner::ImportFolder(file) + QStringLiteral("/classes/INVOICE/script.js");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(left).path()));
    QFile stale(left);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("class stale {}\n");
    stale.close();
    Show(true);
    ASSERT_TRUE(Import(file).Error.isEmpty());
    EXPECT_EQ(Names(), QStringList{"NUMBER"});
    EXPECT_TRUE(designer->ScriptEditor->text().isEmpty()) << designer->ScriptEditor->text().toStdString();
}

// An archive with one hostile entry after the good ones is refused whole: nothing lands outside the
// working folder, nothing inside it, and the designer keeps its definition.
TEST_F(ClassDesignerImportTest, AHostileArchiveIsRefusedBeforeAnythingIsWritten) {
    Show(true);
    const QString outsideName = stem + QStringLiteral("-outside.txt");
    const QString absolute = dir.filePath(stem + QStringLiteral("-absolute.txt"));
    struct TCase {
        const char* Name;
        std::function<void(TZipFile&)> Add;
        // The file the entry would have made.
        QString Target;
        bool Link = false;
    };
    const TCase cases[] = {
        {"a .. part",
         [&](TZipFile& AZip) { AZip.Add(QByteArray("x"), QStringLiteral("classes/../../") + outsideName); },
         QFileInfo(TClassDesigner::ImportFolder(stem) + QStringLiteral("/../") + outsideName).absoluteFilePath()},
        {"an absolute entry", [&](TZipFile& AZip) { AZip.Add(QByteArray("x"), absolute); }, absolute},
        {"a symbolic link",
         [&](TZipFile& AZip) { AZip.Add(QByteArray("/etc/passwd"), QStringLiteral("classes/INVOICE/link")); },
         TClassDesigner::ImportFolder(stem) + QStringLiteral("/classes/INVOICE/link"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = WritePackage(
            {PackageClass(QStringLiteral("INVOICE"), QStringLiteral("Invoices"), {"NUMBER"})}, c.Add);
        if (c.Link) {
            // The entry's Unix mode makes it a symbolic link.
            int error = 0;
            zip_t* raw = zip_open(QFile::encodeName(file).constData(), 0, &error);
            ASSERT_TRUE(raw);
            const zip_int64_t entry = zip_name_locate(raw, "classes/INVOICE/link", 0);
            ASSERT_GE(entry, 0);
            ASSERT_EQ(zip_file_set_external_attributes(raw, zip_uint64_t(entry), 0, ZIP_OPSYS_UNIX, 0120777u << 16), 0);
            ASSERT_EQ(zip_close(raw), 0);
        }
        const TImportRun run = Import(file);
        EXPECT_TRUE(run.OutsideRoot) << run.Error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.Target));
        EXPECT_FALSE(QFileInfo::exists(TClassDesigner::ImportFolder(file))) << "nothing written inside";
        EXPECT_EQ(Names(), (QStringList{"AMOUNT", "ODATE"}));
        EXPECT_EQ(designer->edClassName->text(), QStringLiteral("ORDER"));
    }
    // The working folder is named after the file, and such a name never leads out either.
    EXPECT_THROW(TClassDesigner::ImportFolder(dir.filePath(QStringLiteral("...qvpkg"))), EPathOutsideRoot);
}

} // namespace
} // namespace ClassDesignerTests
