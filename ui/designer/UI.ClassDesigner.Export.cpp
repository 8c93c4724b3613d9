// The toolbar's export: the saved class written as a one-class package file (".qvpkg", a ZIP
// archive of the package folder).
#include "ui/designer/UI.ClassDesigner.h"

#include "ui/designer/UI.ClassDesigner.Utils.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Package.h"
#include "Client/script/Client.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Key of the folder that the save dialog starts in, kept in the "ClassDesigner" group of the
// settings.
const QString SImportExportDir = QStringLiteral("ImportExport.InitialDir");

ISettingsStorage* DesignerSettings() {
    return Settings()->GetSettings(QStringLiteral("ClassDesigner"));
}

} // namespace

// Works on the saved class only: a new class or one being edited raises an exception before a
// dialog appears. The package is first saved as a folder under the temporary directory, then
// zipped to the chosen path.
void TClassDesigner::ToolButton_Export_OnClick() {
    if (!fDataClass || !fClient) return;
    if (fDataClass->IsNew() || IsEditing())
        throw Exception(QStringLiteral("Class export is not allowed if class is in editing mode!\r\nSave the class first."));
    const QString name = edClassName->text();
    const QString path = TClassDesignerUtils::BrowseSave(
        this, QStringLiteral("Export data class to ") + name + QStringLiteral(".qvpkg"),
        {QStringLiteral("Quorvane Package|*.qvpkg")}, QStringLiteral("*.qvpkg"),
        DesignerSettings()->ValueDefault(SImportExportDir, QString()).AsString(), name + QStringLiteral(".qvpkg"),
        false);
    if (path.isEmpty()) return;
    // Remembers the folder as soon as the path is chosen, even if the export fails later:
    // "C:/out/Order.qvpkg" stores "C:/out".
    DesignerSettings()->SetValue(SImportExportDir, QFileInfo(path).absolutePath());
    TRef<IPackage> package = fClient->NewPackage();
    package->SetMode(PackageModes::Create);
    package->SetName(name);
    package->SetDescription(fDataClass->GetDescription());
    package->AddClass()->SetDataClass(fDataClass.get());
    // The working folder's name comes from the internal-name box: it stays under the temporary folder.
    const QString folder = TPathHelper::ResolveUnderRoot(Environment().fTempDir, name + QStringLiteral("_EXPORT"));
    // An export that broke off earlier may have left this folder behind, and its files would
    // otherwise end up in the new archive.
    QDir(folder).removeRecursively();
    package->Save(folder);
    TEncryptedZipFile::ZipDirectoryContents(path, folder, QString(), TZipCompression::zcDeflate);
    QDir(folder).removeRecursively();
}
