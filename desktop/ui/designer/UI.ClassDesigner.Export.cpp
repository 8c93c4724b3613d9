// The toolbar's import and export: package files (".qvpkg", a ZIP archive of the package folder).
// The export writes the saved class as a one-class package; the import reads a package and puts
// one of its classes in place of the working definition, script and layout.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.LayoutDesigner.h"
#include "desktop/ui/framework/UI.SimpleListSelectDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Package.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>

namespace {

const QString SImportExportDir = QStringLiteral("ImportExport.InitialDir");
const QString SPackageFilter = QStringLiteral("Quorvane Package|*.qvpkg");
const QString SPackageType = QStringLiteral("*.qvpkg");

ISettingsStorage* DesignerSettings() {
    return Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

} // namespace

void TClassDesigner::ToolButton_Export_OnClick() {
    if (!fDataClass || !fClient) return;
    if (fDataClass->IsNew() || IsEditing())
        throw Exception(QStringLiteral("Class export is not allowed if class is in editing mode!\r\nSave the class first."));
    const QString name = edClassName->text();
    const QString path = TClassDesignerUtils::BrowseSave(
        this, QStringLiteral("Export data class to ") + name + QStringLiteral(".qvpkg"),
        {SPackageFilter}, SPackageType,
        DesignerSettings()->ValueDefault(SImportExportDir, QString()).AsString(), name + QStringLiteral(".qvpkg"),
        false);
    if (path.isEmpty()) return;
    DesignerSettings()->SetValue(SImportExportDir, QFileInfo(path).absolutePath());
    TRef<IPackage> package = fClient->NewPackage();
    package->SetMode(PackageModes::Create);
    package->SetName(name);
    package->SetDescription(fDataClass->GetDescription());
    package->AddClass()->SetDataClass(fDataClass.get());
    // The working folder's name comes from the internal-name box: it stays under the temporary folder.
    const QString folder = TPathHelper::ResolveUnderRoot(Environment().fTempDir, name + QStringLiteral("_EXPORT"));
    QDir(folder).removeRecursively();
    package->Save(folder);
    TEncryptedZipFile::ZipDirectoryContents(path, folder, QString(), TZipCompression::zcDeflate);
    QDir(folder).removeRecursively();
}

namespace {

// A package file comes from outside: every entry is checked before anything is written, and the
// whole archive is refused when one of them would land outside the folder (a rooted name, a ".."
// part) or stands for a symbolic link, which could point anywhere. The folder is emptied first.
void ExtractPackage(const QString& AFile, const QString& AFolder) {
    TZipFile zip;
    zip.Open(AFile, TZipMode::zmRead);
    const QStringList names = zip.FileNames();
    for (int32_t i = 0; i < names.size(); ++i) {
        TPathHelper::ResolveUnderRoot(AFolder, names[i]);
        if (zip.IsSymbolicLink(i))
            throw EPathOutsideRoot(Format(QStringLiteral("The entry \"%s\" of \"%s\" is a symbolic link"), names[i],
                                          QFileInfo(AFile).fileName()));
    }
    QDir(AFolder).removeRecursively();
    zip.ExtractAll(AFolder);
}

TDataClass* PackageClassOf(IPackageClass* AEntry) {
    return AEntry ? dynamic_cast<TDataClass*>(AEntry->GetDataClass().get()) : nullptr;
}

} // namespace

QString TClassDesigner::ImportFolder(const QString& AFile) {
    return TPathHelper::ResolveUnderRoot(Environment().fTempDir,
                                         QStringLiteral("Import/") + QFileInfo(AFile).completeBaseName());
}

void TClassDesigner::ToolButton_Import_OnClick() {
    if (!fDataClass) return;
    if (!IsEditing()) throw Exception(QStringLiteral("Class import is not allowed if class is NOT in editing mode!"));
    const QStringList files = TClassDesignerUtils::BrowseOpen(
        this, QStringLiteral("Import data class definition..."), {SPackageFilter}, SPackageType,
        DesignerSettings()->ValueDefault(SImportExportDir, QString()).AsString(),
        edClassName->text() + QStringLiteral(".qvpkg"), false);
    if (files.isEmpty()) return;
    const QString& file = files.first();
    DesignerSettings()->SetValue(SImportExportDir, QFileInfo(file).absolutePath());
    // The working folder's name comes from the chosen file: it stays under the temporary folder.
    const QString folder = ImportFolder(file);
    ExtractPackage(file, folder);
    TRef<IPackage> package = fDataClass->ClientSession()->NewPackage();
    package->Load(folder, PackageModes::Install);
    TRef<IPackageClass> taken;
    if (package->ClassCount() == 1) {
        taken = package->Class(0);
    } else {
        QVector<TRef<IPackageClass>> entries;
        for (int32_t i = 0; i < package->ClassCount(); ++i)
            if (PackageClassOf(package->Class(i).get())) entries << package->Class(i);
        taken = TSimpleListSelectDialog<TRef<IPackageClass>>::Execute(
            this, QStringLiteral("Choose Data Class..."), QString(), entries, {},
            [](const TRef<IPackageClass>& AEntry) { return TVariant(PackageClassOf(AEntry.get())->GetName()); },
            [](const TRef<IPackageClass>& AEntry) { return PackageClassOf(AEntry.get())->GetLabel(); });
    }
    if (TDataClass* imported = PackageClassOf(taken.get())) LoadImportedClass(imported);
    QDir(folder).removeRecursively();
}

void TClassDesigner::LoadImportedClass(TDataClass* AClass) {
    ++fLoading;
    BeginUpdate();
    {
        const TScopeGuard restore([&] {
            EndUpdate();
            --fLoading;
        });
        // The views that point into the working definition let go of it before it is replaced.
        ShowField(nullptr);
        FieldsModel->Clear();
        ShowIndex(nullptr);
        ScriptEditor_Uninit();
        LayoutDesigner_Uninit();
        Security_Uninit();
        // The class being edited stays itself: only its working copy, the tabs and the option bits
        // of its record change, and a save stores them.
        fImportedClass = TRef<TDataClass>(AClass);
        fClassDefinition->Assign(AClass->GetDefinition());
        LoadDataClassDetails(AClass);
        fDataClass->SetFlags((AClass->GetFlags() & ~DataClassFlags::HasDetails) |
                             (fDataClass->GetFlags() & DataClassFlags::HasDetails));
        LoadFields();
        LoadIndices();
        ScriptEditor_Init(fDataClass.get());
        ScriptEditor->setText(QString(AClass->GetScript()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        LayoutDesigner_Init(AClass);
        LoadSecurityBoxes();
        Security_Init(fDataClass.get());
    }
    // Both editors hold what the save must write: the imported script and layout code.
    ScriptEditor->setModified(true);
    fLayoutDesigner->SetIsModified(true);
    DoOnDefinitionChanged();
    UpdateUI();
}
