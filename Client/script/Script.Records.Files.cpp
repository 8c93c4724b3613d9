// The files of a document record ("DocumentFile", "DocumentFiles") and the right classes
// ("Right", "__recordRight").
#include "Client/script/Script.Records.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.RecordSide.h"

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"

#include "Common/Common.JS.h"
#include "Common/Common.Utils.h"

namespace {

using namespace ScriptRecords;
using D = TDocumentFile;

template <class V> void ReadOnly(TClassTemplateT<D>* AClass, const QString& AName, std::function<V(D*)> AGet,
                                 const QString& ADesc) {
    AClass->Property<V>(AName, [get = std::move(AGet)](Tv8Context*, D* A) { return get(A); }, nullptr, ADesc);
}

void ExportNames(TClassTemplateT<D>* ACls) {
    ReadOnly<QString>(ACls, QStringLiteral("id"), [](D* A) { return A->GetID(); }, QStringLiteral("readonly id: string"));
    ReadOnly<QString>(ACls, QStringLiteral("archiveId"), [](D* A) { return A->ArchiveID(); },
                      QStringLiteral("readonly archiveId: string"));
    ACls->Property<QString>(
        QStringLiteral("name"), [](Tv8Context*, D* A) { return A->GetName(); },
        [](Tv8Context*, D* A, const QString& V) { A->SetName(V); }, QStringLiteral("name: string"));
    ACls->Property<QString>(
        QStringLiteral("shortName"), [](Tv8Context*, D* A) { return A->GetShortName(); },
        [](Tv8Context*, D* A, const QString& V) { A->SetShortName(V); }, QStringLiteral("shortName: string"));
    ACls->Property<QString>(
        QStringLiteral("ext"), [](Tv8Context*, D* A) { return A->GetExt(); },
        [](Tv8Context*, D* A, const QString& V) { A->SetExt(V); }, QStringLiteral("ext: string"));
    ReadOnly<QString>(ACls, QStringLiteral("nameWithoutExtension"), [](D* A) { return A->GetNameWithoutExtension(); },
                      QStringLiteral("readonly nameWithoutExtension: string"));
    ReadOnly<QString>(ACls, QStringLiteral("shortNameWithoutExtension"),
                      [](D* A) { return A->GetShortNameWithoutExtension(); },
                      QStringLiteral("readonly shortNameWithoutExtension: string"));
    ReadOnly<QString>(ACls, QStringLiteral("hash"), [](D* A) { return A->Hash(); },
                      QStringLiteral("readonly hash: string"));
    ReadOnly<QString>(ACls, QStringLiteral("lastSignedHash"), [](D* A) { return A->LastSignedHash(); },
                      QStringLiteral("readonly lastSignedHash: string"));
    ReadOnly<QString>(ACls, QStringLiteral("path"), [](D* A) { return A->Path(); },
                      QStringLiteral("readonly path: string"));
    ReadOnly<QString>(ACls, QStringLiteral("icon"), [](D* A) { return TDocumentFileJS::_icon(A); },
                      QStringLiteral("readonly icon: string"));
    ReadOnly<TGrantee*>(ACls, QStringLiteral("versionCreator"), [](D* A) { return TGranteeJS::Of(A->VersionCreator()); },
                        QStringLiteral("readonly versionCreator: Grantee"));
    ReadOnly<int32_t>(ACls, QStringLiteral("versionMajor"), [](D* A) { return A->VersionMajor(); },
                      QStringLiteral("readonly versionMajor: number"));
    ReadOnly<int32_t>(ACls, QStringLiteral("versionMinor"), [](D* A) { return A->VersionMinor(); },
                      QStringLiteral("readonly versionMinor: number"));
    ReadOnly<int32_t>(ACls, QStringLiteral("versionBuild"), [](D* A) { return A->VersionBuild(); },
                      QStringLiteral("readonly versionBuild: number"));
}

void ExportStates(TClassTemplateT<D>* ACls) {
    const struct {
        const char* Name;
        bool (*Get)(D*);
    } states[] = {{"isFolder", [](D* A) { return A->GetIsFolder(); }},
                  {"isLink", [](D* A) { return A->IsLink(); }},
                  {"isReadOnly", [](D* A) { return A->ReadOnly(); }},
                  {"isCheckedOut", [](D* A) { return A->IsDocumentCheckedOut(); }},
                  {"isCheckedOutByMe", [](D* A) { return A->IsDocumentCheckedOutByMe(); }},
                  {"isCheckedOutNOTByMe", [](D* A) { return A->IsDocumentCheckedOutNOTByMe(); }},
                  {"isNew", [](D* A) { return A->IsNew(); }},
                  {"isModified", [](D* A) { return A->IsModified(); }}};
    for (const auto& state : states) {
        const QString name = QLatin1String(state.Name);
        ReadOnly<bool>(ACls, name, state.Get, QStringLiteral("readonly ") + name + QStringLiteral(": boolean"));
    }
    ReadOnly<bool>(ACls, QStringLiteral("isModifiedLocally"), [](D* A) { return A->IsModifiedLocally(); },
                   Commented(QStringLiteral("/*isModifiedLocally => isModified + checks for files changes regardless "
                                            "of whether they are checked out or not*/"),
                             QStringLiteral("isModifiedLocally: boolean")));
    ReadOnly<bool>(ACls, QStringLiteral("isChanged"), [](D* A) { return A->IsChanged(); },
                   Commented(QStringLiteral("/*isChanged => isNew or isModified*/"),
                             QStringLiteral("readonly isChanged: boolean")));
    ReadOnly<bool>(ACls, QStringLiteral("isChangedLocally"), [](D* A) { return A->IsChangedLocally(); },
                   Commented(QStringLiteral("/*isChangedLocally => isNew or isModified + checks for files changes "
                                            "regardless of whether they are checked out or not*/"),
                             QStringLiteral("readonly isChangedLocally: boolean")));
    ReadOnly<bool>(ACls, QStringLiteral("isSigned"), [](D* A) { return A->IsSigned(); },
                   QStringLiteral("readonly isSigned: boolean"));
    ACls->Property<bool>(
        QStringLiteral("isCompressed"), [](Tv8Context*, D* A) { return A->GetIsCompressed(); },
        [](Tv8Context*, D* A, const bool& V) { A->SetIsCompressed(V); }, QStringLiteral("isCompressed: boolean"));
    ACls->Property<bool>(
        QStringLiteral("isEncrypted"), [](Tv8Context*, D* A) { return A->GetIsEncrypted(); },
        [](Tv8Context*, D* A, const bool& V) { A->SetIsEncrypted(V); }, QStringLiteral("isEncrypted: boolean"));
    ReadOnly<bool>(ACls, QStringLiteral("isLatestVersion"), [](D* A) { return A->IsLatestVersion(); },
                   QStringLiteral("isLatestVersion: boolean"));
    ReadOnly<double>(ACls, QStringLiteral("size"), [](D* A) { return double(A->GetSize()); },
                     QStringLiteral("readonly size: number"));
    ReadOnly<Tv8DateTime>(ACls, QStringLiteral("lastWriteTime"), [](D* A) { return Tv8DateTime{A->LastWriteTime()}; },
                          QStringLiteral("readonly lastWriteTime: Date"));
    ReadOnly<Tv8DateTime>(ACls, QStringLiteral("signTime"), [](D* A) { return Tv8DateTime{A->SignTime()}; },
                          QStringLiteral("readonly signTime: Date"));
    ReadOnly<bool>(ACls, QStringLiteral("canSign"), [](D* A) { return A->CanSign(); },
                   QStringLiteral("readonly canSign: boolean"));
}

void ExportOperations(TClassTemplateT<D>* ACls) {
    ACls->Function<void>(QStringLiteral("delete"), [](Tv8Context*, D* A) { A->Delete(); }, QStringLiteral("delete(): void"));
    ACls->Function<void>(QStringLiteral("retrieve"), [](Tv8Context*, D* A) { A->Retrieve(false, QString()); },
                         QStringLiteral("retrieve(): void"));
    ACls->Function<void, QString>(
        QStringLiteral("replace"), [](Tv8Context*, D* A, const QString& APath) { A->ReplaceFile(APath); },
        QStringLiteral("replace( filePath ): void"));
    ACls->Function<TVariant, TVariant>(
        QStringLiteral("signAsync"),
        [](Tv8Context* C, D* A, const TVariant& ACertificate) { return TDocumentFileJS::_sign(C, A, ACertificate); },
        QStringLiteral("signAsync( certificate: any ): Promise<void>"));
    ACls->Function<TVariant, QString, QString>(
        QStringLiteral("convertAsync"),
        [](Tv8Context* C, D* A, const QString& AFormat, const QString& AOutput) {
            return TDocumentFileJS::_convert(C, A, AFormat, AOutput);
        },
        QStringLiteral("convertAsync( toFormat: string, outputPath: string ): Promise<void>"));
    ReadOnly<TDocumentFiles*>(ACls, QStringLiteral("files"), [](D* A) { return A->Files(); },
                              QStringLiteral("readonly files: DocumentFiles"));
    ReadOnly<TDataRecord*>(ACls, QStringLiteral("document"), [](D* A) { return A->Document(); },
                           QStringLiteral("readonly document: __Record"));
    ReadOnly<TRecord*>(ACls, QStringLiteral("container"), [](D* A) { return A->Container(); },
                       Commented(QStringLiteral("/*container => parent folder or document itself*/"),
                                 QStringLiteral("readonly container: any /* DocumentFile | __Record*/")));
    ReadOnly<TDocumentFiles*>(ACls, QStringLiteral("versions"), [](D* A) { return A->Versions(); },
                              QStringLiteral("readonly versions: DocumentFiles"));
    ReadOnly<std::vector<TCommand*>>(
        ACls, QStringLiteral("commands"),
        [](D* A) {
            std::vector<TCommand*> commands;
            for (const TRef<ICommand>& command : A->Commands())
                if (auto* made = dynamic_cast<TCommand*>(command.get())) commands.push_back(made);
            return commands;
        },
        QStringLiteral("readonly commands: Command[]"));
    ACls->Function<void>(QStringLiteral("revertoToThis"), [](Tv8Context*, D* A) { A->RevertToThisVersion(); },
                         QStringLiteral("revertoToThis(): void"));
    ACls->Const<QString>(QStringLiteral("folderSeparator"), TDocumentFile::PathSeparator());
    ACls->TypeDefine(QStringLiteral("static readonly folderSeparator: string"));
}

void ExportFileList(TScriptExport& AExport) {
    using L = TDocumentFiles;
    auto* cls = AExport.Class<L>(QStringLiteral("DocumentFiles"));
    cls->New([](Tv8Context* C, const QString&, V8Persistent) { return TDocumentFilesJS::_new(C); });
    cls->Function<L*>(QStringLiteral("__clone"), [](Tv8Context* C, L* A) { return TDocumentFilesJS::_clone(C, A); });
    cls->Function<D*, TVariant>(QStringLiteral("append"), [](Tv8Context*, L* A, const TVariant& AValue) {
        auto* file = dynamic_cast<D*>(TRecord::FromVariant(AValue));
        if (!file) throw Tv8Exception(3, QStringLiteral("Invalid parameter! append(file) takes a file object."));
        A->Append(file, false, false, true);
        return file;
    });
    cls->Function<D*, TVariant>(
        QStringLiteral("add"), [](Tv8Context*, L* A, const TVariant& AValue) { return TDocumentFilesJS::_add(A, AValue); },
        QStringLiteral("add( fileOrFilePath: string | DocumentFile ): DocumentFile"));
    cls->Function<D*, TVariant>(
        QStringLiteral("link"),
        [](Tv8Context*, L* A, const TVariant& AValue) {
            auto* file = dynamic_cast<D*>(TRecord::FromVariant(AValue));
            if (!file) throw Tv8Exception(3, QStringLiteral("Invalid parameter! link(file) takes a file object."));
            return A->AddLink(file);
        },
        QStringLiteral("link( file: DocumentFile ): DocumentFile"));
    cls->Function<void, bool>(
        QStringLiteral("refresh"), [](Tv8Context*, L* A, const bool& AClearCache) { A->Refresh(AClearCache); },
        QStringLiteral("refresh( clearCache: boolean ): void"));
    const auto remove = [](L* A, int32_t AIndex) {
        if (AIndex >= 0 && AIndex < A->Count()) A->Delete(AIndex);
    };
    cls->Function<void, int32_t>(QStringLiteral("delete"),
                                 [remove](Tv8Context*, L* A, const int32_t& AIndex) { remove(A, AIndex); });
    cls->Function<void>(QStringLiteral("deleteAll"), [](Tv8Context*, L* A) { A->DeleteAll(); },
                        QStringLiteral("deleteAll(): void"));
    cls->IndexedProperty<D*>(
        [](Tv8Context*, L* A, int32_t AIndex) { return AIndex >= 0 && AIndex < A->Count() ? A->Get(AIndex) : nullptr; },
        nullptr, [](Tv8Context*, L* A) { return A->Count(); },
        [remove](Tv8Context*, L* A, int32_t AIndex) { remove(A, AIndex); });
    cls->TypeDefines(
        JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("DocumentFile"), {QStringLiteral("add")}));
}

} // namespace

void ExportDocumentFileClasses(TScriptExport& AExport) {
    auto* cls = AExport.Class<D>(QStringLiteral("DocumentFile"));
    cls->New<TVariant>([](Tv8Context* C, const QString&, V8Persistent, const TVariant&) { return TDocumentFileJS::_new(C); },
                       QStringLiteral("constructor( filePath: string )"));
    ExportNames(cls);
    ExportStates(cls);
    ExportOperations(cls);
    ExportFileList(AExport);
}

void ExportRightClasses(TScriptExport& AExport) {
    auto* right = AExport.Class<TRightJS>(QStringLiteral("Right"));
    right->New<QString, QString, TVariant>(
        [](Tv8Context* AContext, const QString&, V8Persistent, const QString& AName, const QString& ACode,
           const TVariant& AEffective) {
            return ForScript(new TRightJS(AName, ACode, TVarUtils::VariantToStringArray(AEffective)), AContext);
        },
        QStringLiteral("constructor( name: string, code: string, effectivecodes: string[] )"));
    right->Property<QString>(QStringLiteral("name"), [](Tv8Context*, TRightJS* A) { return A->fName; }, nullptr,
                             QStringLiteral("readonly name: string"));
    right->Property<QString>(QStringLiteral("code"), [](Tv8Context*, TRightJS* A) { return A->fCode; }, nullptr,
                             QStringLiteral("readonly code: string"));
    right->Property<QStringList>(
        QStringLiteral("effectiveCodes"), [](Tv8Context*, TRightJS* A) { return A->fEffective; }, nullptr,
        QStringLiteral("readonly effectiveCodes: string[]"));

    using RR = TDataRecordRightJS;
    auto* recordRight = AExport.Class<RR>(QStringLiteral("__recordRight"));
    recordRight->New([](Tv8Context*, const QString&, V8Persistent) -> RR* {
        Wrappers::Refuse(QStringLiteral("Cannot create RecordRight on its own. Use record.rights instead."));
    });
    recordRight->Property<TGrantee*>(
        QStringLiteral("grantee"), [](Tv8Context*, RR* A) { return TGranteeJS::Of(A->fGrantee.get()); }, nullptr,
        QStringLiteral("readonly grantee: Grantee"));
    recordRight->Property<QStringList>(QStringLiteral("allowed"), [](Tv8Context*, RR* A) { return A->fAllowed; },
                                       nullptr, QStringLiteral("readonly allowed: string[]"));
    recordRight->Property<QStringList>(QStringLiteral("denied"), [](Tv8Context*, RR* A) { return A->fDenied; },
                                       nullptr, QStringLiteral("readonly denied: string[]"));
}
