// What a data class does as a record of SYS$CLASS: its setters, the guards of system classes, the
// data-class requests of add, edit and delete with the class cache and the class lists kept in
// step, its search mask and its metadata as a package holds it.
#include "Client/model/Client.DataClass.h"

#include "Client/model/Client.DataClass.Dependencies.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.OCRTemplates.h"
#include "Client/model/Client.ScriptNames.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const SCannotRenameSystemClass =
    "You cannot rename system data class %s because it is necessary for the proper functioning of the system.";
const char* const SCannotDeleteSystemClass =
    "You cannot delete system data class %s because it is necessary for the proper functioning of the system.";

// The search of a class's module; "${JSCLASS}" stands for the class's script name.
const QString SShowSearchMaskTemplate = QStringLiteral(
    "async (qry) => {\n"
    "    const { ${JSCLASS} } = await import(\"class:${JSCLASS}\");\n"
    "    return await ${JSCLASS}.search(qry);\n"
    "}");

// FLAGS bits as the package form names them.
struct TFlagOption {
    int32_t Bit;
    bool TDataClassPersistence::* Option;
};
constexpr TFlagOption SFlagOptions[] = {
    {DataClassFlags::HasFiles, &TDataClassPersistence::fHasFiles},
    {DataClassFlags::HasSecurity, &TDataClassPersistence::fHasSecurity},
    {DataClassFlags::HasRecordIntegrity, &TDataClassPersistence::fHasRecordIntegrity},
    {DataClassFlags::MonitoredUserAccess, &TDataClassPersistence::fIsMonitorUserAccess},
    {DataClassFlags::CustomClass, &TDataClassPersistence::fIsCustomClass},
    {DataClassFlags::MemoryClass, &TDataClassPersistence::fIsMemoryClass},
    {DataClassFlags::HasDetails, &TDataClassPersistence::fHasDetails},
    {DataClassFlags::FilesCompressed, &TDataClassPersistence::fIsCompressFiles},
    {DataClassFlags::FilesEncrypted, &TDataClassPersistence::fIsEncryptFiles},
    {DataClassFlags::FileIntegrity, &TDataClassPersistence::fHasFileIntegrity},
    {DataClassFlags::LoggingChanges, &TDataClassPersistence::fIsLogChanges},
    {DataClassFlags::ForDeletion, &TDataClassPersistence::fIsForDeletition},
    {DataClassFlags::DontCheckSQL, &TDataClassPersistence::fIsDontCheckSQL},
    {DataClassFlags::UseRecycleBin, &TDataClassPersistence::fIsUseRecycleBin},
};

void WriteText(TMemoryStream& AStream, const QString& AText) {
    if (!AText.isEmpty()) AStream.WriteBuffer(AText.toUtf8());
    AStream.SetPosition(0);
}

// The folder path without its closing "/", as renames want it.
QString FolderPath(const QString& AFolder) {
    return AFolder.endsWith(u'/') ? AFolder.chopped(1) : AFolder;
}

void RemoveFolder(const QString& AFolder) {
    QDir folder(AFolder);
    if (folder.exists() && !folder.removeRecursively())
        throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(AFolder));
}

// Adds the record to the list unless the list holds it already.
void AppendOnce(TRecords* AList, TRecord* ARecord, bool AAttach) {
    if (AList && AList->IndexOf(ARecord) < 0) AList->Append(ARecord, false, false, AAttach);
}

} // namespace

bool TDataClass::HasSystemID() {
    return GetID().startsWith(QString(26, u'0'));
}

// ----- setters -----

void TDataClass::SetFlags(int32_t AValue) {
    SetValueByIndex(Meta()->fidx_Flags, TVariant(AValue));
}

void TDataClass::SetName(const QString& AName) {
    const QString current = GetName();
    if (HasSystemID() && !IsNew() && AName != current)
        throw EClientError(ClassName(), QStringLiteral("SetName"), -1, esWarning,
                           Format(SCannotRenameSystemClass, current));
    SetValueByIndex(Meta()->fidx_Name, AName);
    if (fDefinition) fDefinition->SetName(AName);
    if (GetJSName().isEmpty() && !AName.isEmpty()) SetJSName(AName.left(1).toLower() + AName.mid(1));
}

void TDataClass::SetJSName(const QString& AName) {
    SetValueByIndex(Meta()->fidx_JSName, AName);
    if (fDefinition) fDefinition->SetJavaScriptName(AName);
}

void TDataClass::SetLabel(const QString& ALabel) {
    if (ALabel == GetLabel()) return;
    // Both folders come from CacheDir, which resolves them under the class root.
    const QString old = GetLabel().isEmpty() ? QString() : CacheDir();
    SetValueByIndex(Meta()->fidx_Label, ALabel);
    if (old.isEmpty() || !QFileInfo(old).isDir()) return;
    const QString moved = CacheDir();
    if (moved == old) return;
    if (moved.compare(old, Qt::CaseInsensitive) != 0) RemoveFolder(moved);
    if (!QDir().rename(FolderPath(old), FolderPath(moved)))
        throw EInOutError(QStringLiteral("Cannot rename the folder %1 to %2").arg(old, moved));
}

void TDataClass::SetDescription(const QString& AText) {
    SetValueByIndex(Meta()->fidx_Description, AText);
}

void TDataClass::SetCategory(const QString& AText) {
    SetValueByIndex(Meta()->fidx_Category, AText);
    if (fDefinition) fDefinition->SetCategory(AText);
}

void TDataClass::SetIconName(const QString& AName) {
    if (AName != GetIconName()) SetValueByIndex(Meta()->fidx_Icon, AName);
}

void TDataClass::SetBase(const QString& AName) {
    if (AName != GetBaseClassName()) SetValueByIndex(Meta()->fidx_Base, AName);
}

void TDataClass::SetBaseClass(IDataClass* AClass) {
    const TRef<IDataClass> current = GetBaseClass();
    if (current.get() == AClass && AClass) return;
    SetValueByIndex(Meta()->fidx_Base, AClass ? TVariant(AClass->GetName()) : TVariant::Null());
}

// ----- icon and OCR templates -----

// Looked up on each call: a kept counted icon would hold the icon class, which may be this class.
TRef<IIcon> TDataClass::GetIcon() {
    TIcons* icons = fClientSession->GetIcons();
    if (!icons) return {};
    TIcon* icon = icons->GetByName(GetIconName());
    if (!icon) icon = icons->GetByName(QStringLiteral("class"));
    return TRef<IIcon>(icon);
}

TOCRTemplates* TDataClass::GetOCRTemplates() {
    if (!fOCRTemplates) {
        TRef<TRecords> made(new TOCRTemplates(fClientSession, this));
        made->Open();
        fOCRTemplates = made;
    }
    return static_cast<TOCRTemplates*>(fOCRTemplates.get());
}

// ----- record operations -----

void TDataClass::LoadMetadataKeepingTexts() {
    if (fDefinition || IsNew() || IsNewDeleted()) return;
    // A definition not read yet comes from the cache, or from the server with the layout and the
    // script, which would replace texts that were set before (an empty one is none set).
    const QString layoutText = GetAttributesLayoutCode();
    const QString scriptText = GetScript();
    GetDefinition();
    if (!layoutText.isEmpty()) fAttributesLayoutCode = layoutText;
    if (!scriptText.isEmpty()) fScript = scriptText;
}

void TDataClass::Save() {
    // Before the save moves MDAT on: afterwards the cache would count as out of date.
    LoadMetadataKeepingTexts();
    if (!IsEditing()) Edit();
    TRecord::Save();
}

bool TDataClass::IsModified() {
    return TDataRecord::IsModified() || (fDefinition && fDefinition->IsModified());
}

void TDataClass::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (HasSystemID() && !IsNew())
        throw EClientError(ClassName(), QStringLiteral("BeforeDelete"), -1, esWarning,
                           Format(SCannotDeleteSystemClass, GetName()));
    TDataRecord::BeforeDelete(AContinue, AKeepDeleted);
}

void TDataClass::SendClass(bool AAdd, IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) {
    if (IsCustomClass()) {
        const int32_t flags = GetFlags() & ~(DataClassFlags::HasSecurity | DataClassFlags::MonitoredUserAccess);
        SetFlags(flags);
        // The attributes were taken before: what is sent is the value written now.
        if (AAttributes && AAttributes->Exists(QStringLiteral("FLAGS")))
            AAttributes->Add(QStringLiteral("FLAGS"), TVariant(flags));
    }
    LoadMetadataKeepingTexts();
    const QString layoutText = GetAttributesLayoutCode();
    const QString scriptText = GetScript();
    TClassDefinition* classDefinition = GetDefinition();
    SaveClassMeta();
    TRef<IFileTransfer> transfer = fFiles ? fFiles->BeginFilesUpdate() : TRef<IFileTransfer>();
    TMemoryStream definition, layout, script;
    classDefinition->SaveToStream(definition);
    definition.SetPosition(0);
    WriteText(layout, layoutText);
    WriteText(script, scriptText);
    if (AAdd)
        fClientSession->DataClassAdd(GetTransaction(), GetID(), AAttributes, &definition, &layout, &script,
                                     transfer.get(), AChangeLog);
    else
        fClientSession->DataClassEdit(GetTransaction(), GetID(), VersionID(), AAttributes, &definition, &layout,
                                      &script, transfer.get(), AUnlockRecord, AChangeLog);
    if (fFiles) fFiles->EndFilesUpdate(transfer.get());
    fDefinition->SetIsModified(false);
}

void TDataClass::ServerRecordAdd(IParameters* AAttributes, ILogAttributes* AChangeLog) {
    SendClass(true, AAttributes, false, AChangeLog);
    // A class made by a list's Add is in that list already: each list holds it once.
    AppendOnce(fClientSession->GetDataClasses(), this, true);
    if (TUser* user = fClientSession->LoggedUser()) {
        // The user's list owns the class afterwards, also when its first read took the class in.
        TDataClasses* own = user->GetDataClasses();
        AppendOnce(own, this, true);
        fRecords = own;
    }
}

void TDataClass::ServerRecordEdit(IParameters* AAttributes, bool AUnlockRecord, bool ACheckIn,
                                  ILogAttributes* AChangeLog) {
    (void)ACheckIn;
    SendClass(false, AAttributes, AUnlockRecord, AChangeLog);
    ReopenIDependOnClasses();
    RefreshVersions();
    UnloadClass(true);
}

void TDataClass::ServerRecordDelete(ILogAttributes* AChangeLog) {
    const TRef<TDataClass> self(this);
    fClientSession->DataClassDelete(GetTransaction(), GetID(), GetName(), AChangeLog);
    if (TDataClasses* classes = fClientSession->DataClassesIfCreated()) classes->Remove(this);
    if (TUser* user = fClientSession->LoggedUser()) user->GetDataClasses()->Remove(this);
    UnloadClass(false);
    RemoveFolder(CacheDir());
}

void TDataClass::SaveScript() {
    if (IsNew() || IsNewDeleted()) return;
    TMemoryStream script;
    WriteText(script, GetScript());
    fClientSession->DataClassSaveScript(GetTransaction(), this, &script);
}

void TDataClass::Assign(TRecord* ASource) {
    auto* source = dynamic_cast<TDataClass*>(ASource);
    if (!source)
        throw Exception((ASource ? ASource->ClassName() : QStringLiteral("nil")) +
                        QStringLiteral(" cannot be assigned to TDataClass"));
    TDataRecord::Assign(ASource);
    if (fDefinition.get() != source->fDefinition.get()) {
        fDefinition.reset();
        if (source->fDefinition) {
            fDefinition = std::make_unique<TClassDefinition>();
            fDefinition->Assign(source->fDefinition.get());
        }
    }
    // The normalized fields are made again from the definition on their next use.
    if (fNormalizedFields != source->fNormalizedFields) ReloadNormalizedFields();
    fAttributesLayoutCode = source->fAttributesLayoutCode;
    fScript = source->fScript;
    // Each list the source has is made here when missing and takes the source's; one the source
    // lacks is released.
    const auto assignList = [](TRef<TRecords>& AOwn, const TRef<TRecords>& AFrom, const auto& AMake) {
        if (!AFrom) {
            AOwn = nullptr;
            return;
        }
        if (!AOwn) AOwn = AMake();
        AOwn->Assign(AFrom.get());
    };
    const auto dependencies = [this](TDataClassTypes::DependencyRelation ARelation) {
        return [this, ARelation] { return TRef<TRecords>(new TDataClassDependencys(fClientSession, this, ARelation)); };
    };
    assignList(fClassesDependOnMe, source->fClassesDependOnMe, dependencies(TDataClassTypes::ClassesDependOnMe));
    assignList(fIDependOnClasses, source->fIDependOnClasses, dependencies(TDataClassTypes::IDependOnClasses));
    assignList(fOCRTemplates, source->fOCRTemplates,
               [this] { return TRef<TRecords>(new TOCRTemplates(fClientSession, this)); });
}

void TDataClass::Copy(TRecord* ASource) {
    TDataRecord::Copy(ASource);
    auto* source = dynamic_cast<TDataClass*>(ASource);
    if (!source)
        throw Exception(QStringLiteral("Cannot copy ") + (ASource ? ASource->ClassName() : QStringLiteral("nil")) +
                        QStringLiteral(" to TDataClass"));
    if (GetDefinition() != source->GetDefinition()) {
        GetDefinition()->Assign(source->GetDefinition());
        ReloadNormalizedFields();
    }
    fAttributesLayoutCode = source->GetAttributesLayoutCode();
    fScript = source->GetScript();
    if (DependantsList() != source->DependantsList()) DependantsList()->Copy(source->DependantsList());
    if (DependenciesList() != source->DependenciesList()) DependenciesList()->Copy(source->DependenciesList());
}

// ----- search mask -----

void TDataClass::ShowSearchMask(const TVariant& AQuery, std::function<void(TDataRecord*)> AOnSuccess,
                                TErrorCallback AOnError) {
    const QString jsName = GetJSName();
    // The name is written into the script text: only an identifier is.
    CheckScriptName(jsName, ClassName(), "ShowSearchMask");
    QString text = SShowSearchMaskTemplate;
    text.replace(QStringLiteral("${JSCLASS}"), jsName);
    const TVariant search = fClientSession->JSEval(CacheDir() + QStringLiteral("_showSearchMask.js"), text);
    auto* function = search.IsInterface() ? dynamic_cast<Tv8Object*>(search.RawInterface()) : nullptr;
    if (!function) throw Exception(QStringLiteral("The search of %1 is not a function").arg(GetName()));
    // The function's own "call", with no "this" and the query.
    ScriptBinding()->Call(
        function, QStringLiteral("call"), {TVariant::Null(), AQuery},
        [AOnSuccess = std::move(AOnSuccess)](const TVariant& AResult) {
            if (AOnSuccess) AOnSuccess(dynamic_cast<TDataRecord*>(TRecord::FromVariant(AResult)));
        },
        std::move(AOnError));
}

// ----- metadata of packages -----

std::unique_ptr<TDataClassPersistence> TDataClass::ExportMetadata() {
    auto persistence = std::make_unique<TDataClassPersistence>();
    persistence->fDefinition->Assign(GetDefinition());
    persistence->fCategory = GetCategory();
    persistence->fBase = GetBaseClassName();
    persistence->fName = GetName();
    persistence->fJSName = GetJSName();
    persistence->fLabel = GetLabel();
    persistence->fDescription = GetDescription();
    persistence->fIcon = GetIconName();
    const int32_t flags = GetFlags();
    for (const TFlagOption& option : SFlagOptions)
        (*persistence).*(option.Option) = (flags & option.Bit) != 0;
    persistence->fIsValid = (flags & DataClassFlags::NotValid) == 0;
    return persistence;
}

void TDataClass::ImportMetadata(TDataClassPersistence* APersistence) {
    TClassDefinition* definition = GetDefinition();
    definition->SetIsLoading(true);
    const TScopeGuard loaded([definition] { definition->SetIsLoading(false); });
    const auto set = [this](int32_t AIndex, const QString& AValue) { SetValueByIndex(AIndex, AValue); };
    TDataClass* meta = Meta();
    set(meta->fidx_Base, APersistence->fBase);
    set(meta->fidx_Name, APersistence->fName);
    set(meta->fidx_JSName, APersistence->fJSName);
    set(meta->fidx_Label, APersistence->fLabel);
    set(meta->fidx_Description, APersistence->fDescription);
    // The definition may not carry the category the class had (its definition read before the
    // category was set): the class file's own category is taken then, "System" only without both.
    QString category = APersistence->fDefinition->GetCategory();
    if (category.isEmpty()) category = APersistence->fCategory;
    set(meta->fidx_Category, category.isEmpty() ? QStringLiteral("System") : category);
    set(meta->fidx_Icon, APersistence->fIcon);
    int32_t flags = 0;
    for (const TFlagOption& option : SFlagOptions)
        if ((*APersistence).*(option.Option)) flags |= option.Bit;
    if (!APersistence->fIsValid) flags |= DataClassFlags::NotValid;
    SetFlags(flags);
    definition->Assign(APersistence->fDefinition.get());
}
