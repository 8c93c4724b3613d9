// The data-class service: a data class is a document of SYS$CLASS with its definition, layout and
// script in SYS$BINARIES (kinds 0, 1 and 2) and its field-level dependencies in SYS$DEPENDENCY.
#include "server/services/Server.DataClassService.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.SizeLimits.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/storage/Server.Transaction.h"

#include <cstdint>

namespace {

// Adds, edits, deletes and reads data classes as rows next to the class list, and carries adds,
// edits and deletes over to the server's loaded list. Those changes check their input first, then
// write their rows inside InTransaction and hand the list update to WhenCommitted as the last
// step. Until then the loaded list still shows the state before the change. The dependency code
// works from that list, so it treats the class being added, and classes that were waiting for it,
// as cases of their own.
const QString SServiceClass = QStringLiteral("TDataClassService");
const QString SClassList = QStringLiteral("SYS$CLASS");
const QString SBinaries = QStringLiteral("SYS$BINARIES");
const QString SDependency = QStringLiteral("SYS$DEPENDENCY");
const QString STyp = QStringLiteral("TYP");
const QString SBin = QStringLiteral("BIN");
const QString SClassName = QStringLiteral("CLASS_NAME");
const QString SFieldName = QStringLiteral("FIELD_NAME");
// These numbers are stored in the TYP column of SYS$BINARIES, so changing one would misread
// existing rows. DataClassGetMetadata also relies on them being consecutive: it accepts a row when
// its kind lies between KindDefinition and KindScript.
constexpr int32_t KindDefinition = 0;
constexpr int32_t KindLayout = 1;
constexpr int32_t KindScript = 2;

// The stream must not be null: it is dereferenced at once, so callers test their optional streams
// first.
TVariant StreamText(TStream* AStream) {
    return TVarUtils::StreamToVariantString(*AStream, false);
}

// Null, empty and an empty string all come out as an empty QString, so the difference is lost from
// here on. StoreValues turns an empty base back into a null for that reason.
QString TextOf(const TVariant& AValue) {
    return AValue.IsNull() || AValue.IsEmpty() ? QString() : V2Str(AValue);
}

// A definition text that does not read is refused before anything is written.
void ReadDefinition(TClassDefinition& ADefinition, const QString& AText, const char* AMethod) {
    // FromString reports a bad text by exception. It is turned into a service error that carries
    // AMethod, so the caller sees the public method it called and not this helper.
    try {
        ADefinition.FromString(AText);
    } catch (const Exception& e) {
        RaiseServiceError(SServiceClass, AMethod,
                          QStringLiteral("The class definition does not read: ") + e.Message());
    }
}

// A field whose name the storages' SQL keeps for itself would make a table that no statement can
// read: refused before anything is written. The fields of AKept (the class as the server has it)
// keep their names, so a class that has such a field already can still be changed.
void RefuseReservedNames(const TClassDefinition& ADefinition, const TClassFields* AKept, const char* AMethod) {
    // All refused names are reported in one error, one per line, so a definition with several of
    // them can be corrected in one go. With AKept null, as on an add, no existing field is exempt.
    const QStringList refused = ReservedSQLNameMessages(*ADefinition.GetFields(), AKept);
    if (!refused.isEmpty()) RaiseServiceError(SServiceClass, AMethod, refused.join(QStringLiteral("\r\n")));
}

// A layout over the limit would make every desktop that opens the class hold many times its size
// while its script is compiled: refused before anything is written.
void RefuseLargeLayout(int64_t ASize, const QString& AClass, const char* AMethod) {
    // The limit itself is still allowed; one more is refused. ASize is the stream's size on an add
    // or edit and the UTF-8 size of the text in DataClassSetMetadata.
    if (ASize > SClassLayoutLimit)
        RaiseServiceError(SServiceClass, AMethod,
                          TooLargeText(QStringLiteral("layout of the class %1").arg(AClass), ASize,
                                       SClassLayoutLimit));
}

bool IsReal(const TVariant& AValue) {
    return AValue.VType() == varDouble || AValue.VType() == varSingle || AValue.VType() == varCurrency;
}

// Integers as they are, reals truncated, numeric texts parsed; false for anything else.
bool FlagsOf(const TVariant& AValue, int32_t& AFlags) {
    // Integer variants leave here without the range test below, which is meant for the values that
    // pass through a double.
    if (VarTypeIsInteger(AValue.VType())) {
        AFlags = V2Int(AValue, 0);
        return true;
    }
    bool ok = false;
    const double number = IsReal(AValue)      ? V2Float(AValue, 0)
                          : AValue.IsString() ? V2Str(AValue).trimmed().toDouble(&ok)
                                              : 0;
    if (IsReal(AValue)) ok = true;
    // The range is tested before the cast, because casting a double outside the range of int32_t
    // is undefined in C++. 3000000000.0 is above 2147483647 and gives false.
    if (!ok || number < INT32_MIN || number > INT32_MAX) return false;
    // The cast cuts toward zero: the text " 12.9 " is trimmed, parsed and becomes 12, and -3.7
    // becomes -3.
    AFlags = int32_t(number);
    return true;
}

// The class flags of an add: what does not convert is refused.
int32_t StrictFlags(const TVariant& AValue) {
    int32_t flags = 0;
    // A FLAGS attribute that exists but is null is refused here too, with nothing after the colon
    // of the message, since TextOf gives an empty text for it.
    if (!FlagsOf(AValue, flags))
        RaiseServiceError(SServiceClass, "DataClassAdd",
                          QStringLiteral("FLAGS is not an integer: ") + TextOf(AValue));
    return flags;
}

// An edit's flags: what does not convert is 0.
int32_t LenientFlags(const TVariant& AValue) {
    int32_t flags = 0;
    // FlagsOf leaves its output alone when it fails, but the explicit 0 keeps the result
    // independent of that. An edit with FLAGS "abc" thus stores 0, where an add with the same text
    // is refused.
    return FlagsOf(AValue, flags) ? flags : 0;
}

// Runs the change of the class list once the caller's outermost level has committed.
void WhenCommitted(ITransaction* ATransaction, std::function<void()> AChange) {
    // A transaction that is not a TServerTransaction offers no AfterCommit here, so the change
    // runs at once. Callers therefore make this their last step, after the writes that could still
    // fail.
    if (auto* server = dynamic_cast<TServerTransaction*>(ATransaction))
        server->AfterCommit(std::move(AChange));
    else
        AChange();
}

// The row takes what the list takes: the converted flags, and no base (rather than an empty name,
// which no class has) at the root of a hierarchy.
void StoreValues(IParameters* AAttributes, const QString& ABase, int32_t AFlags) {
    // Attributes that are absent stay absent: an edit that does not mention FLAGS leaves it out of
    // the set handed to DocumentEdit. One that gives "12.9" has it replaced by 12, the same number
    // the loaded list gets.
    if (AAttributes->Exists(QStringLiteral("FLAGS")))
        AAttributes->Get(QStringView(u"FLAGS"))->SetValue(TVariant(AFlags));
    if (AAttributes->Exists(QStringLiteral("BASE")) && ABase.isEmpty())
        AAttributes->Get(QStringView(u"BASE"))->SetValue(TVariant::Null());
}

// The class's values of a change: the attribute when given, else the default.
struct TClassValues {
    // The braces in DataClassAdd and DataClassEdit fill these by position: Base, Name, JSName,
    // Label, Description, then Flags. Five are of the same type, so a changed order here would
    // compile and silently mix them up.
    QString Base, Name, JSName, Label, Description;
    int32_t Flags = 0;
};

} // namespace

// Looks the class up on each call and raises when the list or the class is missing, so callers use
// the result without a null test. They hold it in a TRef for as long as they pass the raw pointer
// on.
TRef<IDataClass> TDataClassService::ClassListClass() {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    TRef<IDataClass> result = classes ? classes->GetByName(SClassList) : nullptr;
    if (!result)
        RaiseServiceError(SServiceClass, "ClassListClass",
                          QStringLiteral("The data class SYS$CLASS is not loaded"));
    return result;
}

// AMethod is the public method named in the error. The result is the class as loaded now, which
// during an edit means its name, fields and attributes before the change.
TRef<IDataClass> TDataClassService::LoadedClass(const QString& ADataClassID, const char* AMethod) {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    TRef<IDataClass> result = classes ? classes->GetByID(ADataClassID) : nullptr;
    if (!result)
        RaiseServiceError(SServiceClass, AMethod,
                          Format("There is no data class with ID '%s'", ADataClassID));
    return result;
}

bool TDataClassService::MayAccess(ITransaction* ATransaction, IDataClass* ADataClass) {
    IServerSession* session = Session();
    // Disabled security and administrators are answered before the storage is looked at, so they
    // also get classes that have no primary storage.
    if (!session->GetEnableSecurity() || session->Grantee()->IsAdministrator()) return true;
    // The access rows live in the class's storage: a class without one shows no one its texts.
    return ADataClass->GetPrimaryStorage() &&
           session->CheckAccessRightSilent(ATransaction, ADataClass, QString::fromUtf16(SClassObjectID));
}

// The query goes to the primary storage of the class list, wherever the data class concerned keeps
// its own records. SYS$BINARIES and SYS$DEPENDENCY are both reached this way. Each call makes a
// new query, so the conditions of a delete do not carry over into the insert after it.
TRef<IQuery> TDataClassService::TableQuery(ITransaction* ATransaction, IDataClass* AClassList,
                                           const QString& ATable) {
    return ATransaction->Query({AClassList->GetPrimaryStorage()}, ATable, QString(), true);
}

// Inserts without looking for an existing row of the same ID and kind. The caller must know there
// is none, either because the class is new or because it has just deleted it.
void TDataClassService::InsertBinary(ITransaction* ATransaction, IDataClass* AClassList, const QString& AID,
                                     int32_t AKind, const TVariant& AText) {
    TableQuery(ATransaction, AClassList, SBinaries)
        ->Insert(std::vector<TParameterRec>{{SID, AID}, {STyp, AKind}, {SBin, AText}});
}

// Deleting and then inserting works whether or not the row existed, which suits layouts and
// scripts: an add without them writes no row. The two statements belong together, so callers run
// this inside InTransaction.
void TDataClassService::ReplaceBinary(ITransaction* ATransaction, IDataClass* AClassList, const QString& AID,
                                      int32_t AKind, const TVariant& AText) {
    TableQuery(ATransaction, AClassList, SBinaries)
        ->Where(SID, coEqual, AID)
        ->And(STyp, coEqual, AKind)
        ->Delete();
    InsertBinary(ATransaction, AClassList, AID, AKind, AText);
}

// Reads the class list as records of SYS$CLASS through RecordsRead. AllClasses goes in inverted:
// true arrives there as false.
TRef<IData> TDataClassService::DataClassesRead(ITransaction* ATransaction, bool AllClasses) {
    const TRef<IDataClass> classList = ClassListClass();
    return IDataArrayHelper::First(
        RecordsRead(ATransaction, classList.get(), nullptr, false, nullptr, nullptr, -1, !AllClasses));
}

// The order matters in two ways. Everything that can be refused is tested before InTransaction, so
// a refusal leaves no rows behind. Inside it the document comes first, then its binaries, the
// dependencies in both directions, the creator's right and last the update of the loaded list.
void TDataClassService::DataClassAdd(ITransaction* ATransaction, const QString& ADataClassID,
                                     IParameters* AAttributes, TStream* ADefinition,
                                     TStream* AAttributesLayout, TStream* AScript,
                                     IFileTransfer* AFileTransfer) {
    const TRef<IDataClass> classList = ClassListClass();
    if (!ADefinition)
        RaiseServiceError(SServiceClass, "DataClassAdd", QStringLiteral("The class definition is missing"));
    // An add has no earlier state to fall back on, so each of the six must be present, though the
    // texts may be null. An edit takes missing ones from the loaded class.
    for (const char* name : {"BASE", "NAME", "JSNAME", "LABEL", "DESCRIPTION", "FLAGS"})
        if (!AAttributes->Exists(QLatin1String(name)))
            RaiseServiceError(SServiceClass, "DataClassAdd",
                              QStringLiteral("The class attribute %1 is missing").arg(QLatin1String(name)));
    const TClassValues values{TextOf(AAttributes->Value(QStringLiteral("BASE"))),
                              TextOf(AAttributes->Value(QStringLiteral("NAME"))),
                              TextOf(AAttributes->Value(QStringLiteral("JSNAME"))),
                              TextOf(AAttributes->Value(QStringLiteral("LABEL"))),
                              TextOf(AAttributes->Value(QStringLiteral("DESCRIPTION"))),
                              StrictFlags(AAttributes->Value(QStringLiteral("FLAGS")))};
    // The stream is read once and the text kept, because it is needed three times: to be parsed,
    // to be stored and, after the commit, to be loaded into the list.
    const TVariant definitionText = StreamText(ADefinition);
    TClassDefinition definition;
    ReadDefinition(definition, TextOf(definitionText), "DataClassAdd");
    RefuseReservedNames(definition, nullptr, "DataClassAdd");
    // Only the size is asked for here; the layout itself is read inside the transaction, once it
    // is known to be acceptable.
    if (AAttributesLayout) RefuseLargeLayout(AAttributesLayout->Size(), values.Name, "DataClassAdd");
    StoreValues(AAttributes, values.Base, values.Flags);
    InTransaction(ATransaction, [&] {
        DocumentAdd(ATransaction, classList.get(), ADataClassID, AAttributes, AFileTransfer, true);
        InsertBinary(ATransaction, classList.get(), ADataClassID, KindDefinition, definitionText);
        if (AAttributesLayout)
            InsertBinary(ATransaction, classList.get(), ADataClassID, KindLayout,
                         StreamText(AAttributesLayout));
        if (AScript)
            InsertBinary(ATransaction, classList.get(), ADataClassID, KindScript, StreamText(AScript));
        // The class is not in the loaded list yet, so values.Name is passed for WriteDependencies
        // to recognise a class that refers to itself. There are no old rows, hence the null.
        WriteDependencies(ATransaction, classList.get(), values.Name, definition, nullptr);
        // Loaded classes may already refer to this name. WriteDependencies skipped those
        // references while the name was unknown, so their rows are written now that it exists.
        WriteDependenciesOn(ATransaction, classList.get(), values.Name);
        // A creator other than the root user is granted full rights on the new class, as the
        // grantee's name followed by ":Full". The grant uses the same transaction, so it belongs
        // to the same change as the class.
        const TRef<ISessionGrantee> grantee = Session()->Grantee();
        if (grantee->GetName() != QLatin1String(RootUserName))
            Session()->Service()->New()->SecurityManagementService()->RightsOnObjectGrant(
                ATransaction, classList.get(), ADataClassID, grantee->GetID(),
                (grantee->GetName() + QStringLiteral(":Full")).toUtf8());
        const TRef<IyrServer> server(Server());
        // The change may run after this method has returned, so everything is captured by value:
        // the server as a counted reference, the ID, the values and the text. The text gets a
        // stream of its own, which has to live only for the call of Add.
        WhenCommitted(ATransaction, [server, id = ADataClassID, values, text = TextOf(definitionText)] {
            if (auto* classes = dynamic_cast<IServerDataClasses*>(server->GetDataClasses().get())) {
                TStringStream stream(text);
                classes->Add(id, values.Base, values.Name, values.JSName, values.Label, values.Description,
                             values.Flags, &stream);
            }
        });
    });
}

// Works with two names at once: the loaded class still has the old one while values.Name may be
// new. What is read or deleted uses the old name, and what is written uses the new one.
void TDataClassService::DataClassEdit(ITransaction* ATransaction, const QString& ADataClassID,
                                      const QString& ADataClassVersionID, IParameters* AAttributes,
                                      TStream* ADefinition, TStream* AAttributesLayout, TStream* AScript,
                                      IFileTransfer* AFileTransfer) {
    const TRef<IDataClass> classList = ClassListClass();
    const TRef<IDataClass> dataClass = LoadedClass(ADataClassID, "DataClassEdit");
    if (!ADefinition)
        RaiseServiceError(SServiceClass, "DataClassEdit", QStringLiteral("The class definition is missing"));
    const TVariant definitionText = StreamText(ADefinition);
    TClassDefinition definition;
    ReadDefinition(definition, TextOf(definitionText), "DataClassEdit");
    // The fields of the loaded class are passed as the ones to keep, so a reserved name fails here
    // only when the edit introduces it.
    RefuseReservedNames(definition, dataClass->GetFields(), "DataClassEdit");
    // Present but null differs from absent: a null DESCRIPTION gives an empty text, while a
    // missing one keeps the loaded description.
    const auto text = [&](const char* AName, const QString& ADefault) {
        const QString name = QLatin1String(AName);
        return AAttributes->Exists(name) ? TextOf(AAttributes->Value(name)) : ADefault;
    };
    const TClassValues values{text("BASE", dataClass->GetBaseClassName()),
                              text("NAME", dataClass->GetName()),
                              text("JSNAME", dataClass->GetJSName()),
                              text("LABEL", dataClass->GetLabel()),
                              text("DESCRIPTION", dataClass->GetDescription()),
                              AAttributes->Exists(QStringLiteral("FLAGS"))
                                  ? LenientFlags(AAttributes->Value(QStringLiteral("FLAGS")))
                                  : dataClass->GetFlags()};
    if (AAttributesLayout) RefuseLargeLayout(AAttributesLayout->Size(), values.Name, "DataClassEdit");
    StoreValues(AAttributes, values.Base, values.Flags);
    InTransaction(ATransaction, [&] {
        // The old rows must be read before the delete below. Their label, JS name and position are
        // not taken from the definition, so WriteDependencies can carry them over only from here.
        const TRef<IData> previous =
            DataClassDependencysRead(ATransaction, dataClass.get(), TDataClassTypes::IDependOnClasses);
        // Deletes under the old name and without regard to field. This removes the rows of fields
        // that no longer refer to anything, and after a rename from ORDER to ORDERS none stay
        // behind under ORDER.
        TableQuery(ATransaction, classList.get(), SDependency)
            ->Where(SClassName, coEqual, dataClass->GetName())
            ->Delete();
        DocumentEdit(ATransaction, classList.get(), ADataClassID, ADataClassVersionID, AAttributes,
                     AFileTransfer, false);
        // The definition is updated in place, relying on the row that an add writes in every case.
        // Layout and script are optional, so they go through ReplaceBinary, and a null stream
        // leaves the stored text as it is.
        TableQuery(ATransaction, classList.get(), SBinaries)
            ->Where(SID, coEqual, ADataClassID)
            ->And(STyp, coEqual, KindDefinition)
            ->Update(std::vector<TParameterRec>{{SBin, definitionText}});
        if (AAttributesLayout)
            ReplaceBinary(ATransaction, classList.get(), ADataClassID, KindLayout,
                          StreamText(AAttributesLayout));
        if (AScript)
            ReplaceBinary(ATransaction, classList.get(), ADataClassID, KindScript, StreamText(AScript));
        WriteDependencies(ATransaction, classList.get(), values.Name, definition, previous.get());
        const TRef<IyrServer> server(Server());
        const TRef<IServerSession> session(Session());
        // The session is held as well as the server, because the storage service is obtained from
        // it only when the change runs.
        WhenCommitted(ATransaction, [server, session, id = ADataClassID, values,
                                     text = TextOf(definitionText)] {
            auto* classes = dynamic_cast<IServerDataClasses*>(server->GetDataClasses().get());
            if (!classes) return;
            TStringStream stream(text);
            const TRef<IDataClass> edited =
                classes->Edit(id, values.Base, values.Name, values.JSName, values.Label, values.Description,
                              values.Flags, &stream);
            if (!edited) return;
            // The class's state in each of its storages after the change.
            const TRef<IStorageService> storages = session->Service()->New()->StorageService();
            // Runs after the list has taken the edit, so that each storage is checked against the
            // new definition. A class may lack either list; an empty array then stands in for it.
            for (const TRef<IStorages>& list : {edited->GetWorkingStorages(), edited->GetArchiveStorages()})
                for (const TRef<IStorage>& storage : list ? list->ToArray() : TStorageArray())
                    storages->DataClassStorageVerify(edited.get(), storage.get());
        });
    });
}

// The ID decides which class goes. ADataClassName serves only to find the rows of SYS$LOCAL, which
// lie in the system storage and not beside the class list.
void TDataClassService::DataClassDelete(ITransaction* ATransaction, const QString& ADataClassID,
                                        const QString& ADataClassName) {
    const TRef<IDataClass> classList = ClassListClass();
    // Called for its error alone: an unknown ID ends here, before a transaction is entered.
    LoadedClass(ADataClassID, "DataClassDelete");
    InTransaction(ATransaction, [&] {
        RecordDelete(ATransaction, classList.get(), ADataClassID);
        ATransaction->Query({Server()->GetSystemStorage()}, QStringLiteral("SYS$LOCAL"), QString(), true)
            ->Where(QStringLiteral("TEXTOBJ"), coEqual, ADataClassName)
            ->Delete();
        const TRef<IyrServer> server(Server());
        WhenCommitted(ATransaction, [server, id = ADataClassID] {
            if (auto* classes = dynamic_cast<IServerDataClasses*>(server->GetDataClasses().get()))
                classes->Delete(id);
        });
    });
}

// Folds up to three rows per class into one entry. Rows (A,0), (A,2), (B,0) give an entry A with
// definition and script and an entry B with a definition only; texts without a row stay as Add
// created them.
TRef<IClassMetadatas> TDataClassService::DataClassGetMetadata(ITransaction* ATransaction,
                                                              IDataClass* ADataClass,
                                                              TDateTime AModifiedAfter) {
    const TRef<TClassMetadatas> list = MakeRef<TClassMetadatas>();
    const TRef<IDataClass> classList = ClassListClass();
    InTransaction(ATransaction, [&] {
        const TRef<IQuery> query = TableQuery(ATransaction, classList.get(), SBinaries);
        // Zero means no time limit. Otherwise the modification time comes from SYS$DATA, joined by
        // ID, and has to be later than the given one; an equal time is left out.
        if (AModifiedAfter != 0) {
            query->Join(QStringLiteral("SYS$DATA"), QString(), QLatin1String(SQueryInnerJoin))
                ->On(QStringLiteral("SYS$BINARIES.ID"), QStringLiteral("SYS$DATA.ID"));
            query->Where(QStringLiteral("SYS$DATA.MDAT"), coGreaterThan, TVariant::FromDate(AModifiedAfter));
        }
        if (ADataClass) {
            // The first condition of a query is set with Where and a further one with And, so the
            // choice depends on whether the time condition is already there.
            if (AModifiedAfter != 0)
                query->And(QStringLiteral("SYS$BINARIES.ID"), coEqual, ADataClass->GetID());
            else
                query->Where(QStringLiteral("SYS$BINARIES.ID"), coEqual, ADataClass->GetID());
        }
        // The loop below compares each ID only with the previous one. Without this order the rows
        // of one class could lie apart and produce several entries for it.
        query->OrderBy(QStringLiteral("SYS$BINARIES.ID"), QStringLiteral("asc"));
        // Only the columns of SYS$BINARIES are selected, since the join would otherwise bring in a
        // second ID column from SYS$DATA.
        const TRef<IData> rows =
            IDataArrayHelper::First(query->Select(TStringDynArray{QStringLiteral("SYS$BINARIES.*")}));
        const TRef<IDataClasses> classes = Server()->GetDataClasses();
        QString lastID;
        bool lastAllowed = false;
        TClassMetadata* entry = nullptr;
        for (int32_t row = 0; rows && row < rows->GetRecordsCount(); ++row) {
            // A kind that cannot be read becomes -1 and is skipped along with unknown kinds,
            // before it could open an entry.
            const int32_t kind = V2Int(rows->GetValueByName(row, STyp), -1);
            if (kind < KindDefinition || kind > KindScript) continue;
            const QString id = TextOf(rows->GetValueByName(row, SID)).trimmed();
            // The test for a null entry lets the first row open one even if its ID equals the
            // initial empty lastID.
            if (id != lastID || !entry) {
                lastID = id;
                // Without a class asked for, only the classes the caller may see.
                const TRef<IDataClass> owner = classes ? classes->GetByID(id) : nullptr;
                lastAllowed = ADataClass || (owner && MayAccess(ATransaction, owner.get()));
                entry = nullptr;
                if (lastAllowed) {
                    entry = list->Add();
                    entry->_id = id;
                }
            }
            if (!lastAllowed) continue;
            const QString bin = TVarUtils::VariantToString(rows->GetValueByName(row, SBin), QString());
            (kind == KindDefinition ? entry->_definition
             : kind == KindLayout   ? entry->_layout
                                    : entry->_script) = bin;
        }
    });
    return TRef<IClassMetadatas>(list.get());
}

// Replaces the three texts as a whole, unlike an edit, where a missing layout or script keeps the
// stored one. An empty text here is stored as an empty text. Only SYS$BINARIES is written; the
// document, the dependency rows and the loaded list are not touched.
void TDataClassService::DataClassSetMetadata(ITransaction* ATransaction, IDataClass* ADataClass,
                                             const QString& ADefinition, const QString& AAttributesLayout,
                                             const QString& AScript) {
    if (!ADataClass)
        RaiseServiceError(SServiceClass, "DataClassSetMetadata", QStringLiteral("No data class is given"));
    // The fields of a definition given are checked as an edit checks them (an empty one names none).
    if (!ADefinition.isEmpty()) {
        TClassDefinition definition;
        ReadDefinition(definition, ADefinition, "DataClassSetMetadata");
        RefuseReservedNames(definition, ADataClass->GetFields(), "DataClassSetMetadata");
    }
    RefuseLargeLayout(Utf8Size(AAttributesLayout), ADataClass->GetName(), "DataClassSetMetadata");
    InTransaction(ATransaction, [&] {
        const TRef<IDataClass> classList = ClassListClass();
        const QString id = ADataClass->GetID();
        // No condition on TYP: the rows of every kind go, which is what allows the three plain
        // inserts that follow.
        TableQuery(ATransaction, classList.get(), SBinaries)->Where(SID, coEqual, id)->Delete();
        InsertBinary(ATransaction, classList.get(), id, KindDefinition, ADefinition);
        InsertBinary(ATransaction, classList.get(), id, KindLayout, AAttributesLayout);
        InsertBinary(ATransaction, classList.get(), id, KindScript, AScript);
    });
}

void TDataClassService::DataClassSaveScript(ITransaction* ATransaction, IDataClass* ADataClass,
                                            TStream* AScript) {
    InTransaction(ATransaction, [&] {
        // A null script means nothing to save and is tested first, so such a call succeeds even
        // without a class.
        if (!AScript) return;
        if (!ADataClass)
            RaiseServiceError(SServiceClass, "DataClassSaveScript", QStringLiteral("No data class is given"));
        const TRef<IDataClass> classList = ClassListClass();
        ReplaceBinary(ATransaction, classList.get(), ADataClass->GetID(), KindScript, StreamText(AScript));
    });
}

// Both directions read the same table and return the same column names, with the asked class
// always under CLASS_NAME. A relation other than the two handled gives a null result, not an empty
// one.
TRef<IData> TDataClassService::DataClassDependencysRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                                        TDataClassTypes::DependencyRelation ARelation) {
    if (!ADataClass)
        RaiseServiceError(SServiceClass, "DataClassDependencysRead",
                          QStringLiteral("No data class is given"));
    TRef<IData> result;
    InTransaction(ATransaction, [&] {
        const TRef<IDataClass> classList = ClassListClass();
        TStringDynArray columns;
        QString own;
        if (ARelation == TDataClassTypes::IDependOnClasses) {
            columns = {SClassName, SFieldName, QStringLiteral("REF_CLASS_NAME"),
                       QStringLiteral("REF_FIELD_NAME")};
            own = SClassName;
        } else if (ARelation == TDataClassTypes::ClassesDependOnMe) {
            // The aliases swap the two sides. A stored row ORDER.CUST refers to CUSTOMER.ID; asked
            // for CUSTOMER, it comes back as CLASS_NAME CUSTOMER, FIELD_NAME ID, REF_CLASS_NAME
            // ORDER and REF_FIELD_NAME CUST.
            columns = {QStringLiteral("REF_CLASS_NAME AS CLASS_NAME"),
                       QStringLiteral("REF_FIELD_NAME AS FIELD_NAME"),
                       QStringLiteral("CLASS_NAME AS REF_CLASS_NAME"),
                       QStringLiteral("FIELD_NAME AS REF_FIELD_NAME")};
            own = QStringLiteral("REF_CLASS_NAME");
        } else {
            return;
        }
        columns.insert(columns.end(), {QStringLiteral("LABEL"), QStringLiteral("JS"),
                                       QStringLiteral("REF_TYPE"), QStringLiteral("POS")});
        result = IDataArrayHelper::First(TableQuery(ATransaction, classList.get(), SDependency)
                                             ->Where(own, coEqual, ADataClass->GetName())
                                             ->OrderBy(QStringLiteral("POS"), QStringLiteral("asc"))
                                             ->Select(columns));
    });
    return result;
}

// Class and field together act as the key: the old row goes before the new one is inserted, so a
// field has one row at a time. If a definition lists the same source field twice, the later entry
// replaces the earlier.
void TDataClassService::WriteDependency(ITransaction* ATransaction, IDataClass* AClassList,
                                        const QString& AClassName, const QString& AFieldName,
                                        const QString& ARefClassName, const QString& ARefFieldName,
                                        const QString& ALabel, const QString& AJSName,
                                        TDataClassTypes::DependencyType AType, int32_t APosition) {
    TableQuery(ATransaction, AClassList, SDependency)
        ->Where(SClassName, coEqual, AClassName)
        ->And(SFieldName, coEqual, AFieldName)
        ->Delete();
    TableQuery(ATransaction, AClassList, SDependency)
        ->Insert(std::vector<TParameterRec>{{SClassName, AClassName},
                                            {SFieldName, AFieldName},
                                            {QStringLiteral("REF_CLASS_NAME"), ARefClassName},
                                            {QStringLiteral("REF_FIELD_NAME"), ARefFieldName},
                                            {QStringLiteral("LABEL"), ALabel},
                                            {QStringLiteral("JS"), AJSName},
                                            {QStringLiteral("REF_TYPE"), int32_t(AType)},
                                            {QStringLiteral("POS"), APosition}});
}

// Takes the sides as DataClassDependencysRead returns them for the same relation, so a row read
// with ClassesDependOnMe can be passed back with that relation. Any relation other than
// IDependOnClasses is treated as that one.
void TDataClassService::DataClassDependencyEdit(
    ITransaction* ATransaction, const QString& ALabel, const QString& AJSName, IDataClass* ADataClass,
    const QString& AFieldName, IDataClass* ARefDataClass, const QString& ARefFieldName,
    TDataClassTypes::DependencyType AType, TDataClassTypes::DependencyRelation ARelation, int32_t APosition) {
    if (!ADataClass || !ARefDataClass)
        RaiseServiceError(SServiceClass, "DataClassDependencyEdit", QStringLiteral("No data class is given"));
    InTransaction(ATransaction, [&] {
        const TRef<IDataClass> classList = ClassListClass();
        if (ARelation == TDataClassTypes::IDependOnClasses)
            WriteDependency(ATransaction, classList.get(), ADataClass->GetName(), AFieldName,
                            ARefDataClass->GetName(), ARefFieldName, ALabel, AJSName, AType, APosition);
        else
            // Stored from the referring side, the roles swapped.
            WriteDependency(ATransaction, classList.get(), ARefDataClass->GetName(), ARefFieldName,
                            ADataClass->GetName(), AFieldName, ALabel, AJSName, AType, APosition);
    });
}

// Goes through the definition's dependences and writes a row for each whose target is known. It
// replaces rows field by field and does not remove those of fields the definition no longer names;
// DataClassEdit clears them beforehand.
void TDataClassService::WriteDependencies(ITransaction* ATransaction, IDataClass* AClassList,
                                          const QString& AClassName, const TClassDefinition& ADefinition,
                                          IData* AOldDeps) {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    const TDataClassDependences dependences = ADefinition.Dependences();
    for (size_t k = 0; k < dependences.size(); ++k) {
        const TDataClassDependence& dependence = dependences[k];
        QString label, js;
        // The index in the definition is the default position. A field at index 2 whose old row
        // has POS 5 keeps 5, while a new field at index 3 gets 3.
        auto position = int32_t(k);
        for (int32_t r = 0; AOldDeps && r < AOldDeps->GetRecordsCount(); ++r) {
            // Only the field name is compared, so a field that now refers to another class still
            // keeps its label, JS name and position. The first matching row counts.
            if (TextOf(AOldDeps->GetValueByName(r, SFieldName)).trimmed() != dependence.SrcField) continue;
            label = TextOf(AOldDeps->GetValueByName(r, QStringLiteral("LABEL")));
            js = TextOf(AOldDeps->GetValueByName(r, QStringLiteral("JS")));
            position = V2Int(AOldDeps->GetValueByName(r, QStringLiteral("POS")), position);
            break;
        }
        // A class looking itself up is not in the list yet while it is being added.
        const TRef<IDataClass> referenced = classes ? classes->GetByName(dependence.RefClass) : nullptr;
        const bool own = SameTextAZ(dependence.RefClass, AClassName);
        // A reference to a class that does not exist yet is passed over without an error. Its row
        // follows when that class is added, through WriteDependenciesOn.
        if (!referenced && !own) continue;
        // The referenced name is stored as the class itself spells it, not as the definition does,
        // because DataClassDependencysRead later looks for it by the class's own name.
        WriteDependency(ATransaction, AClassList, AClassName, dependence.SrcField,
                        own ? AClassName : referenced->GetName(), dependence.RefField, label, js,
                        dependence.Type, position);
    }
}

// The counterpart of WriteDependencies for a class that has just been added: it searches the
// definitions of the loaded classes for references to AClassName. It goes through all of them, so
// its cost grows with the number of classes.
void TDataClassService::WriteDependenciesOn(ITransaction* ATransaction, IDataClass* AClassList,
                                            const QString& AClassName) {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    for (int32_t i = 0, n = classes ? classes->Count() : 0; i < n; ++i) {
        const TRef<IDataClass> other = classes->Get(i);
        TClassDefinition* definition = other ? other->GetDefinition() : nullptr;
        // The class itself is left out because WriteDependencies has already handled its
        // references to itself.
        if (!definition || SameTextAZ(other->GetName(), AClassName)) continue;
        const TDataClassDependences dependences = definition->Dependences();
        // There are no old rows to take over, so label and JS name start empty and the position is
        // the index in the referring definition.
        for (size_t k = 0; k < dependences.size(); ++k)
            if (SameTextAZ(dependences[k].RefClass, AClassName))
                WriteDependency(ATransaction, AClassList, other->GetName(), dependences[k].SrcField, AClassName,
                                dependences[k].RefField, QString(), QString(), dependences[k].Type, int32_t(k));
    }
}

// Writes the rows again from the definition of the loaded class, taking label, JS name and
// position from AOldDeps where a field matches. AOldDeps may be null; the class and its definition
// may not, as both are dereferenced.
void TDataClassService::DataClassDependenciesEdit(ITransaction* ATransaction, IDataClass* ADataClass,
                                                  IData* AOldDeps) {
    WriteDependencies(ATransaction, ClassListClass().get(), ADataClass->GetName(),
                      *ADataClass->GetDefinition(), AOldDeps);
}
