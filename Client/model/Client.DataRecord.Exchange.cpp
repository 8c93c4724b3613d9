// Copying between data records and between data-record sets, a record's JSON text, and the export
// and import of record folders.
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.SystemGeneratorInfos.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Condition.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>

namespace {
// The class name a record or set is checked by: a bootstrap class is its own class.
QString DataClassName(IDataClass* AClass, TObject* AOwner) {
    if (AClass) return AClass->GetName();
    auto* own = dynamic_cast<IDataClass*>(AOwner);
    return own ? own->GetName() : QString();
}

// The fields a JSON text for scripts and exchange leaves out when asked: state kept by the system.
bool IsInternalField(const QString& AName) {
    static const QStringList internal{
        QStringLiteral("STATUS"), QStringLiteral("RHASH"),  QStringLiteral("VER"),    QStringLiteral("VERC"),
        QStringLiteral("VERD"),   QStringLiteral("WVER"),   QStringLiteral("WVERC"),  QStringLiteral("WVERD"),
        QStringLiteral("MAJOR"),  QStringLiteral("MINOR"),  QStringLiteral("ACSUSR"), QStringLiteral("ACSDAT"),
        QStringLiteral("ACSSTAT")};
    return internal.contains(AName, Qt::CaseInsensitive);
}

const QString SAttributesFile = QStringLiteral("attributes.json");

// The export folder of a record or set: named by the caller, never empty (that would be the
// working folder).
void CheckExportFolder(const QString& AFolder, const QString& AClassName, const char* AMethod) {
    if (AFolder.isEmpty())
        throw EClientError(AClassName, QLatin1String(AMethod), -1, esError, QStringLiteral("The folder is empty"));
}

// The folder of a record or detail class inside an export folder: a name taken from values may not
// lead out of it, nor name the folder itself (an empty ID would export over its siblings).
QString SubFolder(const QString& AFolder, const QString& AName) {
    QString path = TPathHelper::ResolveUnderRoot(AFolder, AName);
    if (path == TPathHelper::ResolveUnderRoot(AFolder, QString()))
        throw EPathOutsideRoot(Format(QStringLiteral("The name \"%s\" names no folder inside \"%s\""), AName, AFolder));
    return path;
}
} // namespace

void TDataRecord::Assign(TRecord* ASource) {
    if (!ASource || ASource == this) return;
    auto* source = dynamic_cast<TDataRecord*>(ASource);
    if (!source) throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataRecord"));
    if (DataClassName(source->fClass, source) != DataClassName(fClass, this))
        throw EAssertionFailed(QStringLiteral("Records.Assign accepts only records of the same Data Class!"));
    TRecord::Assign(ASource);
    fExclusivelyLocked = source->fExclusivelyLocked;
    fTransaction = source->fTransaction;
    if (source->fOptions)
        GetOptions()->Assign(*source->fOptions);
    else
        fOptions = nullptr;
    if (source->fGeneratorInfos) {
        if (!fGeneratorInfos) fGeneratorInfos.reset(new TSystemGeneratorInfos(this));
        fGeneratorInfos->Assign(*source->fGeneratorInfos);
    } else if (fGeneratorInfos) {
        fGeneratorInfos->Clear();
    }
    AssignRemarks(source);
    if (source->fLogChanges) {
        if (!fLogChanges) fLogChanges = TRef<TRecords>(new TLogChanges(fClientSession, this));
        fLogChanges->Assign(source->fLogChanges.get());
    } else if (fLogChanges) {
        fLogChanges->Clear();
    }
    if (fClass && fClass->IsDocumentClass()) {
        if (source->fFiles)
            Files()->Assign(source->fFiles.get());
        else if (fFiles)
            fFiles->Clear();
    }
    AssignHistory(source);
}

void TDataRecord::Copy(TRecord* ASource) {
    TRecord::Copy(ASource);
    if (!ASource) return;
    auto* source = dynamic_cast<TDataRecord*>(ASource);
    if (!source) throw Exception(QStringLiteral("Cannot copy from ") + ASource->ClassName() + QStringLiteral(" to TDataRecord"));
    if (fClass && fClass->IsDocumentClass() && fFiles && source->fFiles) fFiles->Copy(source->fFiles.get());
}

void TDataRecord::ImportData(const QString& ADirectory, bool AOverwriteSystemFields, bool AIgnoreAllExceptions) {
    (void)AIgnoreAllExceptions; // handed on to the detail imports
    const QString file = QDir(ADirectory).filePath(QStringLiteral("attributes.json"));
    if (!QFile::exists(file)) return;
    const TRef<TAttributes> attributes = MakeRef<TAttributes>();
    attributes->FromString(TFileHelper::ReadAllTextEx(file, QStringConverter::Utf8, true));
    for (int32_t i = 0; i < attributes->Count(); ++i) {
        TAttribute* attribute = attributes->Item(i);
        const int32_t at = IndexOfField(attribute->GetName());
        if (at < 0 || (fFields->Get(at)->IsSystem() && !AOverwriteSystemFields)) continue;
        SetValueByName(attribute->GetName(), attribute->GetValue());
    }
    if (IsDocument() && CheckRightSilent(QStringLiteral("fa"), true)) Files()->ImportData(ADirectory);
    TDataRecordDetailRelations* details = GetDetailRelations();
    for (int32_t i = 0; i < details->Count(); ++i) {
        TDataRecordDetailRelation* relation = details->Get(i);
        TDataRecords* records = relation->Records();
        records->DeleteAll();
        records->ImportData(SubFolder(ADirectory, relation->DataClass()->GetName()),
                            AIgnoreAllExceptions, AOverwriteSystemFields);
    }
}

QString TDataRecord::ToJSON(bool AExcludeInternalFields) {
    const TRef<TAttributes> attributes = MakeRef<TAttributes>();
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TClassField* field = fFields->Get(i);
        const QString name = field->GetJavaScriptName();
        if (name.isEmpty() || (AExcludeInternalFields && IsInternalField(field->GetName()))) continue;
        attributes->Add(name, Value(i));
    }
    return attributes->ToString();
}

void TDataRecord::ExportData(const QString& ADirectory, TDataRecordExportOptions AOptions) {
    CheckExportFolder(ADirectory, ClassName(), "ExportData");
    if (QFileInfo(ADirectory).exists() && !ForceRemDirectories(ADirectory))
        throw EInOutError(QStringLiteral("Cannot delete the folder %1").arg(ADirectory));
    if (!QDir().mkpath(ADirectory)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(ADirectory));
    const TRef<TAttributes> attributes = MakeRef<TAttributes>();
    CopyAttributes(attributes.get());
    TFileHelper::WriteAllTextEx(QDir(ADirectory).filePath(SAttributesFile), attributes->ToString(), false, false);
    if (AOptions.testFlag(TDataRecordExportOption::dreoExportFiles) && IsDocument() &&
        CheckRightSilent(QStringLiteral("fa"), true)) {
        Files()->Open();
        Files()->ExportData(ADirectory);
    }
    if (!AOptions.testFlag(TDataRecordExportOption::dreoExportDetails)) return;
    TDataRecordDetailRelations* details = GetDetailRelations();
    for (int32_t i = 0; i < details->Count(); ++i) {
        TDataRecordDetailRelation* relation = details->Get(i);
        relation->Records()->ExportData(
            SubFolder(ADirectory, relation->DataClass()->GetName()), AOptions);
    }
}

// ---------------------------------------------------------------------------------------------
// Sets

void TDataRecords::Assign(TRecords* ASource) {
    if (!ASource || ASource == this) return;
    auto* source = dynamic_cast<TDataRecords*>(ASource);
    if (!source) throw Exception(ASource->ClassName() + QStringLiteral(" cannot be assigned to TDataRecords"));
    const QString sourceClass = source->fClass->GetName();
    const QString ownClass = fClass->GetName();
    if (sourceClass != ownClass)
        throw EAssertionFailed(
            Format("DataRecords.Assign can be called on DataRecords with the same DataClass!(%s - %s)", sourceClass,
                   ownClass));
    fName = source->fName;
    fLabel = source->fLabel;
    fOptions->Assign(*source->fOptions);
    fTransaction = source->Transaction();
    fTransactionOwner = false;
    TRecords::Assign(ASource);
    if (source->fCondition)
        Condition()->Assign(source->fCondition.get());
    else
        fCondition = nullptr;
    if (source->fSorting)
        Sorting()->Assign(source->fSorting.get());
    else
        fSorting = nullptr;
}

void TDataRecords::Copy(TRecords* ASource) {
    TRecords::Copy(ASource);
    if (!ASource) return;
    auto* source = dynamic_cast<TDataRecords*>(ASource);
    if (!source) throw Exception(QStringLiteral("Cannot copy ") + ASource->ClassName() + QStringLiteral(" to TDataRecords"));
    fName = source->fName;
    fLabel = source->fLabel;
}

void TDataRecords::ImportData(const QString& ADirectory, bool AIgnoreAllExceptions, bool AOverwriteSystemFields,
                              const TImportCallback& AOnImport) {
    fDataClass->CheckRight(QStringLiteral("fi"), true);
    QString errors;
    // Sorted by name, so that an import runs the same way on every file system.
    const QStringList folders = QDir(ADirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        TDataRecord* record = nullptr;
        try {
            StartTransaction();
            record = static_cast<TDataRecord*>(Add());
            record->ImportData(QDir(ADirectory).filePath(folder), AOverwriteSystemFields, AIgnoreAllExceptions);
            // A detail keeps its own master, whatever master the folder's values name.
            if (GetIsMasterDependent()) record->InitMasterDependentValues();
            record->Save();
            CommitTransaction();
            if (AOnImport) AOnImport(this, record);
        } catch (const Exception& e) {
            RollbackTransaction();
            if (!AIgnoreAllExceptions) throw;
            errors += Format("Error importing %s (%s)", record ? record->GetIDText() : folder, e.Message()) +
                      QStringLiteral("\r\n");
        }
    }
    if (!errors.isEmpty()) throw EClientError(ClassName(), QStringLiteral("ImportData"), -1, esError, errors);
}

void TDataRecords::ExportData(const QString& ADirectory, TDataRecordExportOptions AOptions,
                              const TExportCallback& AOnExport) {
    fDataClass->CheckRight(QStringLiteral("fe"), true);
    CheckExportFolder(ADirectory, ClassName(), "ExportData");
    if (!QDir().mkpath(ADirectory)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(ADirectory));
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        TDataRecord* record = Get<TDataRecord>(i);
        record->ExportData(SubFolder(ADirectory, record->GetIDText()), AOptions);
        if (AOnExport) AOnExport(this, record, i, count);
    }
}
