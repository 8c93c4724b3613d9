// Apps: records of SYS$APP, each a named unit of script code (document files with an index.mjs,
// index.js or index.html) with its label, icon, kind and place in the navigation tree.
#include "Client/model/Client.Applications.h"


#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.ScriptNames.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString SSystemPrefix = QStringLiteral("00000000000000000000000000");
const QString SSystemAppPrefix = SSystemPrefix + QStringLiteral("80");
const QString SNonSystemPrefix = SSystemPrefix + QStringLiteral("8");

// The root with one safe folder per part, ending in "/"; empty without parts or when a part names
// no folder.
QString FolderUnder(const QString& ARoot, const QStringList& AParts) {
    if (ARoot.isEmpty() || AParts.isEmpty()) return QString();
    QStringList folders;
    folders.reserve(AParts.size());
    try {
        for (const QString& part : AParts)
            folders << RecordFolderName(part, QString());
        return TPathHelper::ResolveUnderRoot(ARoot, folders.join(u'/')) + u'/';
    } catch (const EPathOutsideRoot&) {
        return QString();
    }
}

} // namespace

QString ApplicationKinds::IconName(const QString& AKind) {
    static const std::pair<const char*, const char*> SIcons[] = {
        {"A", "application"}, {"C", "folder"},           {"W", "web"},    {"M", "module"},
        {"U", "control"},     {"T", "control-template"}, {"D", "dialog"}, {"P", "application-template"},
        {"F", "template"}};
    for (const auto& [kind, icon] : SIcons)
        if (AKind == QLatin1String(kind)) return QString::fromLatin1(icon);
    return QString();
}

bool ApplicationKinds::IsLocalizedKind(const QString& AKind) {
    return AKind == u"A" || AKind == u"C" || AKind == u"W";
}

bool IsSystemApplicationID(const QString& AID) {
    if (AID.startsWith(SSystemAppPrefix)) return true;
    return AID.startsWith(SSystemPrefix) && !AID.startsWith(SNonSystemPrefix);
}

void CheckApplicationScriptName(const QString& AName, const QString& AClassName, const char* AMethodName) {
    const QStringList parts = AName.split(u'.');
    if (std::all_of(parts.begin(), parts.end(),
                    [](const QString& APart) { return IsScriptIdentifier(APart); }))
        return;
    throw EClientError(AClassName, QLatin1String(AMethodName), -1, esError,
                       Format(SInvalidScriptName, AName));
}

// ---------------------------------------------------------------------------------------------
// TApplication

namespace {
// A field of the app class as conditions name it (the ID alone is also the root table's).
QString Qualified(IDataClass* AClass, const char* AField) {
    return AClass->GetName() + u'.' + QLatin1String(AField);
}

TDataClass* AppClass(TSession* ASession, TDataClass* ADataClass) {
    return ADataClass ? ADataClass : ASession->GetAppDataClass();
}
} // namespace

TApplication::TApplication(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, AppClass(ASession, ADataClass), ARecords) {}

TRef<TRecord> TApplication::CreateRecord() {
    return TRef<TRecord>(new TApplication(fClientSession, fDataClass, fRecords));
}

bool TApplication::IsSystem() const {
    return IsSystemApplicationID(GetIDText());
}

void TApplication::SetText(const char* AField, const QString& AValue) {
    SetValueByName(QLatin1String(AField), AValue.isEmpty() ? TVariant() : TVariant(AValue));
}

void TApplication::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (IsSystem())
        throw EClientError(ClassName(), QStringLiteral("BeforeDelete"), -1, esWarning,
                           Format("You cannot delete system application %s because it is necessary for the "
                                  "proper functioning of the system.",
                                  GetName()));
    TDataRecord::BeforeDelete(AContinue, AKeepDeleted);
}

void TApplication::Assign(TRecord* ASource) {
    if (ASource && !dynamic_cast<TApplication*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TApplication"));
    TDataRecord::Assign(ASource);
}

QString TApplication::FolderOf(const QString& AName) {
    if (GetKind() == u"M")
        return FolderUnder(fClientSession->fSystemRootDir.isEmpty()
                               ? QString()
                               : fClientSession->fSystemRootDir + QStringLiteral("node_modules/"),
                           AName.split(u'/', Qt::SkipEmptyParts));
    if (AName.isEmpty()) return QString();
    return FolderUnder(fClientSession->fAppsRootDir, AName.split(u'.'));
}

QString TApplication::CacheDir() {
    return FolderOf(GetName());
}

void TApplication::SetName(const QString& AValue) {
    const QString current = GetName();
    if (AValue == current) return;
    if (IsSystem())
        throw EClientError(ClassName(), QStringLiteral("SetName"), -1, esWarning,
                           Format("You cannot rename system application %s because it is necessary for the "
                                  "proper functioning of the system.",
                                  current));
    const QString oldFolder = current.isEmpty() ? QString() : CacheDir();
    if (!oldFolder.isEmpty() && QFileInfo(oldFolder).isDir()) {
        const QString newFolder = FolderOf(AValue);
        if (!newFolder.isEmpty() && newFolder != oldFolder) {
            const QString from = oldFolder.chopped(1);
            const QString to = newFolder.chopped(1);
            // A name of more parts moves below its own parent folders, which may not exist yet.
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (newFolder.compare(oldFolder, Qt::CaseInsensitive) != 0 && QFileInfo(to).exists()) {
                QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
                if (!QDir(to).removeRecursively())
                    throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(to));
            }
            // A move the file system refuses leaves the folder where it was.
            QDir().rename(from, to);
        }
    }
    SetText("NAME", AValue);
}

QString TApplication::GetAppClassName() {
    const QString name = GetName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

TRef<IIcon> TApplication::GetIcon() {
    if (fIcon) return fIcon;
    TIcons* icons = fClientSession->GetIcons();
    const auto byName = [&](const QString& AName) -> TRef<IIcon> {
        if (!icons || AName.isEmpty()) return {};
        return TRef<IIcon>(icons->GetByName(AName));
    };
    fIcon = byName(GetIconName());
    if (!fIcon) {
        const QString kind = GetKind();
        const QString kindIcon = ApplicationKinds::IconName(kind);
        if (!kind.isEmpty() && kindIcon.isEmpty())
            throw EAssertionFailed(QStringLiteral("Application.GetIcon: Add icon for new application type"));
        fIcon = byName(kindIcon);
    }
    if (!fIcon) fIcon = byName(QStringLiteral("application"));
    return fIcon;
}

void TApplication::SetIcon(IIcon* AIcon) {
    fIcon = AIcon;
    SetText("ICON", AIcon ? AIcon->Name() : QString());
}

void TApplication::SetIconName(const QString& AValue) {
    fIcon = nullptr;
    SetText("ICON", AValue);
}

int32_t TApplication::GetFlags() {
    return V2Int(ValueAt(Pos("FLAGS")), 0);
}

void TApplication::SetFlags(int32_t AValue) {
    SetValueByName(QStringLiteral("FLAGS"), TVariant(AValue));
}

void TApplication::SetBase(const QString& AValue) {
    fBaseApp = nullptr;
    fBaseApps = nullptr;
    SetText("BASE", AValue);
}

TRef<IApplication> TApplication::GetBaseApp() {
    if (fBaseApp) return fBaseApp;
    const QString base = GetBase();
    if (base.isEmpty() || base == u"App") return {};
    TRef<TApplications> apps(new TApplications(fClientSession, fDataClass));
    apps->Condition()->Where(Qualified(fClass, "NAME"), coEqual, TVariant(base));
    apps->Open();
    if (TApplication* found = apps->First()) {
        fBaseApps = apps;
        fBaseApp = TRef<IApplication>(found);
    }
    return fBaseApp;
}

void TApplication::SetBaseApp(IApplication* AApp) {
    if (AApp == fBaseApp.get()) return;
    fBaseApp = AApp;
    fBaseApps = nullptr;
    SetValueByName(QStringLiteral("BASE"), AApp ? TVariant(AApp->GetName()) : TVariant::Null());
}

TRef<IApplication> TApplication::GetParentApp() {
    const QString parent = Text("PARENT");
    if (parent.isEmpty()) return {};
    if (auto* set = dynamic_cast<TApplications*>(fRecords))
        if (TApplication* owner = set->Parent(); owner && owner->GetIDText() == parent)
            return TRef<IApplication>(owner);
    if (auto* kept = fParentApp ? dynamic_cast<TApplication*>(fParentApp->_obj()) : nullptr;
        kept && kept->GetIDText() == parent)
        return fParentApp;
    TRef<TApplications> apps(new TApplications(fClientSession, fDataClass));
    apps->Condition()->Where(Qualified(fClass, "ID"), coEqual, TVariant(parent));
    apps->Open();
    fParentApps = apps;
    fParentApp = TRef<IApplication>(apps->First());
    return fParentApp;
}

void TApplication::SetParentApp(IApplication* AApp) {
    auto* app = AApp ? dynamic_cast<TApplication*>(AApp->_obj()) : nullptr;
    fParentApp = AApp;
    fParentApps = nullptr;
    SetValueByName(QStringLiteral("PARENT"), app ? TVariant(app->GetIDText()) : TVariant::Null());
}

TApplications* TApplication::Children() {
    if (!fChildren) {
        TRef<TApplications> children(new TApplications(fClientSession, fDataClass));
        children->SetParent(this);
        children->Condition()->Where(Qualified(fClass, "PARENT"), coEqual, TVariant(GetIDText()));
        children->Open();
        fChildren = children;
    }
    return fChildren.get();
}

TDocumentFiles* TApplication::OpenedFiles() {
    TDocumentFiles* files = Files();
    if (files) files->Open();
    return files;
}

void TApplication::ReadAgain() {
    const QString id = GetIDText();
    if (id.isEmpty() || IsNew()) return;
    TRef<TApplications> apps(new TApplications(fClientSession, fDataClass));
    apps->Condition()->Where(Qualified(fClass, "ID"), coEqual, TVariant(id));
    apps->SetDisableSecurity(true);
    apps->Open();
    TApplication* current = apps->First();
    if (!current) return;
    Assign(current);
    if (fFiles) fFiles->Close();
}

TDocumentFile* TApplication::Main() {
    TDocumentFiles* files = OpenedFiles();
    if (!files) return nullptr;
    for (const char* name : {"index.mjs", "index.js", "package.json"})
        if (TDocumentFile* file = files->GetByName(QLatin1String(name))) return file;
    return nullptr;
}

TDocumentFile* TApplication::MainHtml() {
    TDocumentFiles* files = OpenedFiles();
    return files ? files->GetByName(QStringLiteral("index.html")) : nullptr;
}

void TApplication::CheckScriptName(const char* AMethodName) {
    CheckApplicationScriptName(GetName(), ClassName(), AMethodName);
}

// ---------------------------------------------------------------------------------------------
// TApplications

TApplications::TApplications(TSession* ASession, TDataClass* ADataClass)
    : TDataRecords(ASession, AppClass(ASession, ADataClass), true) {
    fSearchArchive = false;
    fOptions->ForceAllFieldsUpdate = true;
}

TRef<TRecords> TApplications::CreateRecords() {
    return TRef<TRecords>(new TApplications(fClientSession, fDataClass));
}

TRef<TRecord> TApplications::CreateRecord() {
    TRef<TApplication> app(new TApplication(fClientSession, fDataClass, this));
    app->SetOptions(fOptions.get());
    return app;
}

void TApplications::Assign(TRecords* ASource) {
    if (ASource && !dynamic_cast<TApplications*>(ASource))
        throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TApplications"));
    TDataRecords::Assign(ASource);
}

QString TApplications::CacheDir() {
    return fClientSession->fAppsRootDir;
}

void TApplications::Load(IData* AData) {
    TDataRecords::Load(AData);
    TObjectLocalization* localization = fDataClass ? fDataClass->Localization() : nullptr;
    if (!localization) return;
    for (int32_t i = 0; i < Count(); ++i) {
        TApplication* app = Get(i);
        if (!ApplicationKinds::IsLocalizedKind(app->GetKind())) continue;
        app->SetValueQuietly(app->IndexOfField(QStringLiteral("LABEL")), localization->Get(app->GetLabel()));
    }
}

// ---------------------------------------------------------------------------------------------
// The session's app data class

TDataClass* TSession::GetAppDataClass() {
    TDataClass* found = GetDataClasses()->ClassByName(QStringLiteral("SYS$APP"));
    Assert(found != nullptr, "The data class SYS$APP does not exist.");
    return found;
}

QString TSession::EnvironmentAppsRootDir() {
    return Environment().fAppsRootDir;
}

QString TSession::EnvironmentSystemRootDir() {
    return Environment().fSystemRootDir;
}
