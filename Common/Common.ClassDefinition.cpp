// The definition of a data class as client and server share it, stored as XML (the definition text
// of a data class), and the carriers that move definitions and their companions around.
#include "Common/Common.ClassDefinition.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// TClassDefinitionSQLs

void TClassDefinitionSQLs::Assign(TPersistent* source) {
    // A source of another type, or null, makes the cast yield null, and the call then changes
    // nothing and raises nothing.
    auto* other = dynamic_cast<TClassDefinitionSQLs*>(source);
    if (!other) return;
    fSelect = other->fSelect;
    fInsert = other->fInsert;
    fUpdate = other->fUpdate;
    fDelete = other->fDelete;
}

void TClassDefinitionSQLs::Clear() {
    fSelect.clear();
    fInsert.clear();
    fUpdate.clear();
    fDelete.clear();
}

// ---------------------------------------------------------------------------------------------
// TClassDefinition

TClassDefinition::TClassDefinition()
    : fFields(std::make_unique<TClassFields>(static_cast<TObject*>(this))),
      fIndices(std::make_unique<TClassIndices>(this)), fSQL(std::make_unique<TClassDefinitionSQLs>(this)),
      fRights(MakeRef<TRightInfos>()), fRightsAdditional(MakeRef<TRightInfos>()) {}

TClassDefinition::~TClassDefinition() = default;

// The parts are filled by their own Assign and not replaced, so pointers handed out earlier by
// GetFields, GetIndices, GetSQL and the rights getters stay valid.
void TClassDefinition::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TClassDefinition*>(source);
    if (!other || other == this) return;
    fName = other->fName;
    fCategory = other->fCategory;
    fJavaScriptName = other->fJavaScriptName;
    fFields->Assign(other->fFields.get());
    // The field list's Assign has just taken over the source list's class name; setting it again
    // here ties the list to the name of this definition, whatever the source list carried.
    fFields->SetDataClass(fName);
    fIndices->Assign(other->fIndices.get());
    fSQL->Assign(other->fSQL.get());
    fRights->Assign(other->fRights.get());
    fRightsAdditional->Assign(other->fRightsAdditional.get());
    fAccessMonitoringPeriod = other->fAccessMonitoringPeriod;
    fEditorApp = other->fEditorApp;
    fSearchApp = other->fSearchApp;
    fLogClass = other->fLogClass;
    // The flag travels with the content, which is why LoadFromStream saves its own value before
    // calling Assign and puts it back afterwards.
    fIsModified = other->fIsModified;
}

void TClassDefinition::Clear() {
    fName.clear();
    fCategory.clear();
    fAccessMonitoringPeriod = 0;
    fSQL->Clear();
}

void TClassDefinition::SetName(const QString& value) {
    if (value == fName) return;
    // While a text is being read, the index names are taken as the text gives them, so no renaming
    // may happen then.
    if (!IsLoading()) {
        QString oldBase = fName;
        oldBase.remove(QStringLiteral("SYS$"));
        // The old name loses its "SYS$" before the search, so the indices of "SYS$USER" are looked
        // for under "IX_USER_". Going from "Orders" to "Invoices", the prefix "IX_Orders_" becomes
        // "IX_Invoices_" and "IX_Orders_City" ends as "IX_Invoices_City".
        const QString oldPrefix = QStringLiteral("IX_") + oldBase + u'_';
        const QString newPrefix = QStringLiteral("IX_") + value + u'_';
        for (TClassIndex* index : *fIndices) {
            QString name = index->GetName();
            // The prefix is found in any case and at any position in the name; an index without it
            // was named freely and keeps its name.
            const qsizetype at = name.indexOf(oldPrefix, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            name.replace(at, oldPrefix.size(), newPrefix);
            index->SetName(name);
        }
    }
    fName = value;
    // Fields with no source of their own answer GetSource with the class name of their list, so
    // the list has to follow every change of the name.
    fFields->SetDataClass(value);
}

// Walks the definition's own field list only; lookup fields nested inside the display fields of a
// lookup add no entry.
TDataClassDependences TClassDefinition::Dependences() const {
    TDataClassDependences result;
    for (TClassField* field : *fFields) {
        if (!field->IsLookup()) continue;
        TClassFieldLookupDefinition* lookup = field->GetLookUp();
        TDataClassDependence dependence;
        // Only the exact text "master" gives a master-detail dependency; "list", "search" and any
        // other type count as a plain lookup.
        dependence.Type = lookup->GetType() == QLatin1String("master")
                              ? TDataClassTypes::MasterDetailDependency
                              : TDataClassTypes::LookupDependency;
        dependence.SrcField = field->GetName();
        dependence.RefClass = lookup->GetDataClass();
        dependence.RefField = lookup->GetKeyField();
        result.push_back(std::move(dependence));
    }
    return result;
}

void TClassDefinition::LoadFromStream(TStream& stream, TSerializationOptions options) {
    // The text is read into a definition of its own and taken over only when it has been read
    // whole: a damaged text leaves this definition as it was, and members the text leaves out
    // (an empty field list, no rights) do not keep what an earlier text gave them.
    TMemoryStream text;
    // The stream is copied to memory first because an XML text is read twice, once for its
    // signature and once for its content, and the given stream need not be able to go back.
    const QByteArray bytes = stream.ReadAll();
    text.WriteBuffer(bytes.constData(), bytes.size());
    // This first pass looks only for the object element. Without it, a well-formed text about
    // something else could load as an empty definition and overwrite this one. Other formats skip
    // the check.
    if (options & soXML) {
        std::unique_ptr<TSerializationContext> context = GetClass(options)(options);
        // Writing the buffer left the position at the end of the text, so it has to go back to the
        // start before the context can read.
        text.SetPosition(0);
        context->Clear();
        context->Prepare(text, this);
        context->Read(text, this);
        TSerializationSignature signature;
        context->GetSignature(signature);
        context->Clear();
        if (signature.ClassName.isEmpty())
            throw EClassDefinitionError(
                QStringLiteral("The text holds no class definition (no \"object\" element)"));
    }
    // Needed again for the second pass, as the check above has moved the position; without the
    // check it undoes the move made by WriteBuffer.
    text.SetPosition(0);
    TClassDefinition loaded;
    // The qualified name calls the base version directly. An unqualified call would be dispatched
    // to this same override and recurse without end.
    loaded.TYRPersistent::LoadFromStream(text, options);
    // The temporary definition has a modified flag of its own, which Assign copies; saving the
    // value here keeps loading from changing the state the owner has set.
    const bool modified = fIsModified;
    Assign(&loaded);
    fIsModified = modified;
}

void TClassDefinition::FromString(const QString& text, TSerializationOptions options) {
    TStringStream stream(text);
    LoadFromStream(stream, options);
}

void TClassDefinition::LoadFromFile(const QString& path) {
    TYRPersistent::LoadFromFile(path, ClassDefinitionReadOptions);
}
void TClassDefinition::LoadFromStream(TStream& stream) {
    LoadFromStream(stream, ClassDefinitionReadOptions);
}
void TClassDefinition::SaveToFile(const QString& path) {
    TYRPersistent::SaveToFile(path, ClassDefinitionWriteOptions);
}
void TClassDefinition::SaveToStream(TStream& stream) {
    TYRPersistent::SaveToStream(stream, ClassDefinitionWriteOptions);
}
QString TClassDefinition::ToString() {
    return TYRPersistent::ToString(ClassDefinitionWriteOptions);
}
// The option set used here contains soXML, so the text also passes the check for an object element
// in LoadFromStream.
void TClassDefinition::FromString(const QString& text) {
    FromString(text, ClassDefinitionWriteOptions);
}

// ---------------------------------------------------------------------------------------------
// TDataClassPersistence

QString TDataClassPersistence::ToString() {
    return ObjectToString(this, DataClassPersistenceWriteOptions);
}

void TDataClassPersistence::FromString(const QString& text) {
    // The definition inside is read like a definition text: its setters take the values as they are.
    fDefinition->SetIsLoading(true);
    // The guard resets the flag on every way out, also when the text does not read and raises. If
    // it stayed set, a later SetName would no longer rename the indices.
    const TScopeGuard loaded([this] { fDefinition->SetIsLoading(false); });
    StringToObject(text, this, DataClassPersistenceReadOptions);
}

// ---------------------------------------------------------------------------------------------
// TClassMetadatas

TClassMetadata* TClassMetadatas::Add() {
    // The entries are held by pointer, so the returned one stays valid while the list grows. The
    // list owns it until Delete or Clear removes it; the caller must not free it.
    fList.push_back(std::make_unique<TClassMetadata>());
    return fList.back().get();
}

void TClassMetadatas::Delete(int32_t index) {
    // Checked before the erase, because erasing at a position outside the vector is undefined
    // behaviour. With three entries, 0 to 2 pass, and -1 and 3 raise.
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    fList.erase(fList.begin() + index);
}

// The reader empties the list itself once the text has been parsed, so a damaged text keeps the
// entries.
void TClassMetadatas::FromString(const QString& text) {
    StringToObject(text, this, SerializeReadOptions);
}

QString TClassMetadatas::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

#include "moc_Common.ClassDefinition.cpp"
