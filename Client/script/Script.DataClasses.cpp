// The data-class and field classes of the script API.
#include "Client/script/Script.DataClasses.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.Query.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.OCRTemplates.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Query.Schema.h"

namespace ScriptDataClasses {

// Maps the internal data type number to the script's number. 3 becomes 2, 4 to 8 all become 7, 12
// becomes 13, and the rest of 0 to 20 passes through unchanged, so 1 stays 1 and 20 stays 20. The
// mapping loses information: 2 and 3 both read as 2, so a script value cannot be turned back into
// the internal one.
int32_t ScriptFieldType(int32_t ADataType) {
    if (ADataType == 3) return 2;
    if (ADataType >= 4 && ADataType <= 8) return 7;
    if (ADataType == 12) return 13;
    // Negative numbers and everything from 21 up collapse to 0, the same result as type 0 itself.
    // A new internal type numbered 21 or higher therefore reads as 0 until this bound is moved.
    if (ADataType >= 21 || ADataType < 0) return 0;
    return ADataType;
}

} // namespace ScriptDataClasses

namespace {

using TArgs = TOpenArray<TVariant>;
using C = TDataClassJS;
using F = TClassFieldJS;

// The shape shared by the getters below: the calling context first, then the native object behind
// the script object.
template <class T, class R> using TGetter = std::function<R(Tv8Context*, T*)>;

// Registers a property with a getter and a null setter. R has to be spelled out by the caller, as
// in ReadOnly<C, QString>, because a lambda is not a std::function and R cannot be deduced from
// it. Names and declarations go through QLatin1String, so they must stay within Latin-1.
template <class T, class R>
void ReadOnly(TClassTemplateT<T>* AClass, const char* AName, TGetter<T, R> AGet, const char* ADeclaration = nullptr) {
    // A missing declaration is passed on as an empty string, which keeps a null pointer away from
    // QLatin1String.
    AClass->template Property<R>(QLatin1String(AName), std::move(AGet), nullptr,
                                 ADeclaration ? QLatin1String(ADeclaration) : QString());
}

// Goes from the storages interface to the concrete class that the script wrapper exposes. An empty
// reference gives null, and so does an implementation that is not a TDataClassStorages, because
// dynamic_cast fails softly on pointers. The result is a raw pointer and carries no reference of
// its own.
TDataClassStorages* StoragesOf(const TRef<IStorages>& AStorages) {
    return AStorages ? dynamic_cast<TDataClassStorages*>(AStorages->_obj()) : nullptr;
}

QString IconName(TDataClass* AClass) {
    // The name is tested before the icon is requested, so a class without an icon name never
    // reaches GetIcon. The text returned further down is the icon object's own name, not the name
    // configured on the class; if no icon comes back, the result is empty.
    if (!AClass || AClass->GetIconName().isEmpty()) return {};
    const TRef<IIcon> icon = AClass->GetIcon();
    return icon ? icon->Name() : QString();
}

// The schema of the class in its primary storage, in the script's transaction.
TRef<ISchema> Schema(Tv8Context* AContext, TDataClassJS* AClass) {
    TSession& session = Wrappers::ContextSession(AContext);
    TDataClass* cls = AClass->DataClass();
    // Transaction and storage are held in local references because the call below receives the
    // storage as a raw pointer, which must stay valid until the schema has been returned.
    const TRef<ITransaction> transaction = session.ScriptTransaction();
    const TRef<IStorage> storage = cls->GetPrimaryStorage();
    return transaction->Schema(storage.get(), static_cast<IDataClass*>(cls));
}

// The asynchronous schema: the promise settles on the script thread's next turn.
TRef<Tv8Promise> SchemaLater(Tv8Context* AContext, TDataClassJS* AClass) {
    // The promise is taken from the resolver before the work is queued, so the script gets it back
    // at once and can attach its handlers before the queued call settles it.
    const TRef<Tv8PromiseResolver> resolver = AContext->NewPromiseResolver();
    TRef<Tv8Promise> promise = resolver->GetPromise();
    // The queued call outlives this one, so it holds counted references to the resolver and the
    // class wrapper. The context is captured as a bare pointer, which is why its live flag travels
    // along separately.
    TMainThread::Queue([resolver, cls = TRef<TDataClassJS>(AClass), live = AContext->LiveFlag(), AContext] {
        // This has to come before any use of AContext or the resolver: the context may have gone
        // between queueing and running. In that case nothing is resolved or rejected and the
        // promise stays pending.
        if (!live->fLive) return;
        try {
            resolver->Resolve<TRef<ISchema>>(Schema(AContext, cls.get()));
        } catch (const Exception& e) {
            // By now the script's own call has returned, so an Exception raised by Schema has no
            // script caller to travel to. It is turned into a rejection carrying its message
            // instead.
            resolver->Reject(e.Message());
        }
    });
    return promise;
}

// Builds the "__class" template in stages: constructor, descriptive properties, rights, flags,
// query starters, and finally the selects and schema calls. The lambdas registered here run long
// after this function has returned, so whatever they need from its locals must be captured by
// value.
void ExportClass(TScriptExport& AExport) {
    auto* cls = AExport.Class<TDataClassJS>(QStringLiteral("__class"));
    // The factory receives two leading arguments, a string and a persistent handle, that it leaves
    // unused. The script's own arguments follow in the order database name, script name, alias and
    // parent, and must match the template argument list, the lambda and the declaration text
    // alike.
    cls->New<QString, QString, QString, TDataClassJS*>(
        [](Tv8Context* AContext, const QString&, V8Persistent, const QString& AName, const QString& AJSName,
           const QString& AAlias, TDataClassJS* const& AParent) {
            return TDataClassJSHelper::_new(AContext, AName, AJSName, AAlias, AParent);
        },
        QStringLiteral("constructor( dcDBName: string, dcJSname: string, dcAlias: string, parentClass?: __class  )"));
    ReadOnly<C, QString>(cls, "classId", [](Tv8Context*, C* A) { return A->DataClass()->GetID(); },
                         "readonly classId: string");
    // The script name and the alias come from the wrapper, whereas the id, database name, label,
    // description and category are read from the data class behind it.
    ReadOnly<C, QString>(cls, "className", [](Tv8Context*, C* A) { return A->NameJS(); }, "readonly className: string");
    ReadOnly<C, QString>(cls, "classDatabaseName", [](Tv8Context*, C* A) { return A->DataClass()->GetName(); },
                         "readonly classDatabaseName: string");
    ReadOnly<C, QString>(cls, "classAlias", [](Tv8Context*, C* A) { return A->sql_Alias(); },
                         "readonly classAlias: string");
    ReadOnly<C, QString>(cls, "classLabel", [](Tv8Context*, C* A) { return A->DataClass()->GetLabel(); },
                         "readonly classLabel: string");
    ReadOnly<C, QString>(cls, "classDescription", [](Tv8Context*, C* A) { return A->DataClass()->GetDescription(); },
                         "readonly classDescription: string");
    ReadOnly<C, QString>(cls, "classCategory", [](Tv8Context*, C* A) { return A->DataClass()->GetCategory(); },
                         "readonly classCategory: string");
    ReadOnly<C, QString>(cls, "classIcon", [](Tv8Context*, C* A) { return IconName(A->DataClass()); },
                         "readonly classIcon: string");
    ReadOnly<C, TDataClassJS*>(cls, "classParent", [](Tv8Context*, C* A) { return A->ParentDataClassJS(); },
                               "readonly classParent: __class");
    ReadOnly<C, TDataClassStorages*>(
        cls, "workingStorages", [](Tv8Context*, C* A) { return StoragesOf(A->DataClass()->GetWorkingStorages()); },
        "readonly workingStorages: Storages");
    ReadOnly<C, TDataClassStorages*>(
        cls, "archiveStorages", [](Tv8Context*, C* A) { return StoragesOf(A->DataClass()->GetArchiveStorages()); },
        "readonly archiveStorages: Storages");
    // The rights members pass the data class itself to static functions of TDataRecordJS. No
    // rights logic lives here, so a change in those functions also changes what classes report.
    ReadOnly<C, std::vector<TRightJS*>>(
        cls, "availableRights", [](Tv8Context*, C* A) { return TDataRecordJS::availableRights(A->DataClass()); },
        "readonly availableRights: Right[]");
    ReadOnly<C, QStringList>(
        cls, "maximumRight", [](Tv8Context*, C* A) { return TDataRecordJS::maximumRight(A->DataClass()); },
        "readonly maximumRight: string[]");
    ReadOnly<C, std::vector<TDataRecordRightJS*>>(
        cls, "rights", [](Tv8Context*, C* A) { return TDataRecordJS::rights(A->DataClass()); },
        "readonly rights: Right[]");
    cls->Function<bool, QString>(
           QStringLiteral("checkRight"),
           [](Tv8Context*, C* A, const QString& ARight) { return A->DataClass()->CheckRightSilent(ARight, false); },
           QStringLiteral("checkRight( right: string ): boolean"))
        ->Function<void, TVariant, TVariant, TVariant>(
            QStringLiteral("grantRights"),
            [](Tv8Context*, C* A, const TVariant& AGrantee, const TVariant& AAllow, const TVariant& ADeny) {
                // The grantee arrives as a variant and is unpacked to its interface; the local
                // reference keeps it alive while the raw pointer is in use. The allow and deny
                // lists are handed on as variants, without conversion here.
                const TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(AGrantee);
                TDataRecordJS::grantRights(A->DataClass(), grantee.get(), AAllow, ADeny);
            },
            QStringLiteral("grantRights( grantee: Grantee, allow: string[], deny: string[] ): void"))
        ->Function<void, TVariant>(
            QStringLiteral("revokeRights"),
            [](Tv8Context*, C* A, const TVariant& AGrantee) {
                const TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(AGrantee);
                TDataRecordJS::revokeRights(A->DataClass(), grantee.get());
            },
            QStringLiteral("revokeRights( grantee: Grantee ): void"));
    // One row per boolean property, so a further flag needs just a row. isDocumentClass and
    // hasFiles are two script names for the same bit and therefore always agree.
    const std::pair<const char*, int32_t> flags[] = {
        {"isDocumentClass", DataClassFlags::HasFiles},   {"isCustomClass", DataClassFlags::CustomClass},
        {"isMemoryClass", DataClassFlags::MemoryClass},  {"hasFiles", DataClassFlags::HasFiles},
        {"hasSecurity", DataClassFlags::HasSecurity},    {"hasDetails", DataClassFlags::HasDetails},
        {"hasRecordIntegrity", DataClassFlags::HasRecordIntegrity},
        {"hasFileIntegrity", DataClassFlags::FileIntegrity}, {"logsChanges", DataClassFlags::LoggingChanges}};
    for (const auto& [name, bit] : flags) {
        // A plain copy for the lambda to capture by value: the table is a local that ends with
        // this function, and C++17 does not allow a structured binding to be captured directly.
        const int32_t mask = bit;
        cls->Property<bool>(
            QLatin1String(name), [mask](Tv8Context*, C* A) { return (A->DataClass()->GetFlags() & mask) != 0; },
            nullptr, QStringLiteral("readonly ") + QLatin1String(name) + QStringLiteral(": boolean"));
    }
    ReadOnly<C, TDataRecords*>(
        cls, "ocrTemplates", [](Tv8Context*, C* A) -> TDataRecords* { return A->DataClass()->GetOCRTemplates(); },
        "readonly ocrTemplates: OCRTemplates");

    // Every member below starts a fresh query over the class.
    const auto fresh = [](Tv8Context* AContext, C* A) { return TQueryJS::HandedOver(AContext, TQueryJS::Start(AContext, A)); };
    // Each access builds its own query, so two chains begun on the same class do not share
    // conditions. The members that return a query go through HandedOver, because the script keeps
    // the object and continues the chain on it.
    cls->Function<TQuery*>(QStringLiteral("query"), fresh);
    // The starters from here to the joins are shortcuts: where(...) on a class does the same as
    // query() followed by the clause, applied by the TQueryJS helper to the new query. The
    // helper's result is what the script receives.
    cls->Function<TQuery*, TVariant, int32_t, TVariant, TVariant>(
        QStringLiteral("where"),
        [fresh](Tv8Context* X, C* A, const TVariant& AField, const int32_t& AOp, const TVariant& AValue,
                const TVariant& ACase) { return TQueryJS::_where(fresh(X, A), AField, AOp, AValue, ACase); });
    cls->Function<TQuery*, TVariant>(QStringLiteral("whereExists"), [fresh](Tv8Context* X, C* A, const TVariant& S) {
        return TQueryJS::_where_exists(fresh(X, A), S);
    });
    cls->Function<TQuery*, TVariant, int32_t, TVariant, TVariant>(
        QStringLiteral("having"),
        [fresh](Tv8Context* X, C* A, const TVariant& AField, const int32_t& AOp, const TVariant& AValue,
                const TVariant& ACase) { return TQueryJS::_having(fresh(X, A), AField, AOp, AValue, ACase); });
    cls->Function<TQuery*, TVariant, TVariant>(
        QStringLiteral("orderBy"), [fresh](Tv8Context* X, C* A, const TVariant& AField, const TVariant& AOrder) {
            return TQueryJS::_order(fresh(X, A), AField, AOrder);
        });
    cls->Function<TQuery*, TVariant>(QStringLiteral("groupBy"), [fresh](Tv8Context* X, C* A, const TVariant& AField) {
        return TQueryJS::_group(fresh(X, A), AField);
    });
    cls->Function<TQuery*, int32_t>(QStringLiteral("limit"), [fresh](Tv8Context* X, C* A, const int32_t& N) {
        return TQueryJS::_limit(fresh(X, A), N);
    });
    cls->Function<TQuery*, int32_t>(QStringLiteral("offset"), [fresh](Tv8Context* X, C* A, const int32_t& N) {
        return TQueryJS::_offset(fresh(X, A), N);
    });
    // A property rather than a function, so a script writes it without parentheses. Reading it is
    // not passive: each read creates a query, opens the bracket on it and returns that query.
    cls->Property<TQuery*>(
        QStringLiteral("openBracket"),
        [fresh](Tv8Context* X, C* A) {
            TQuery* query = fresh(X, A);
            query->OpenBracket();
            return query;
        },
        nullptr);
    cls->Property<TQuery*>(
        QStringLiteral("not"),
        [fresh](Tv8Context* X, C* A) {
            TQuery* query = fresh(X, A);
            query->Not();
            return query;
        },
        nullptr);
    // Pairs each script member with the SQL join text given to the join helper; __joinLeft, for
    // example, passes "left outer join". The text is copied into a QString that the lambda owns.
    const std::pair<const char*, const char*> joins[] = {{"__join", "inner join"},
                                                         {"__joinLeft", "left outer join"},
                                                         {"__joinRight", "right outer join"},
                                                         {"__joinFull", "full join"}};
    for (const auto& [member, kind] : joins) {
        const QString joinKind = QLatin1String(kind);
        cls->Function<TQuery*, TVariant>(QLatin1String(member), [fresh, joinKind](Tv8Context* X, C* A, const TVariant& D) {
            return TQueryJS::_join(fresh(X, A), D, joinKind);
        });
    }
    // A select keeps its query only for the call; on the pool for the asynchronous forms.
    const auto select = [](Tv8Context* X, C* A, const TArgs& AFields) {
        // The local reference is the query's owner here, and it is released when the call returns.
        // HandedOver is not used because the script receives the records, not the query.
        const TRef<TQuery> query = TQueryJS::Start(X, A);
        return TQueryJS::_select(X, query.get(), AFields);
    };
    const auto distinct = [](Tv8Context* X, C* A, const TArgs& AFields) {
        const TRef<TQuery> query = TQueryJS::Start(X, A);
        return TQueryJS::_select_distinct(X, query.get(), AFields);
    };
    // The synchronous and asynchronous forms share one body and differ in the trailing true; the
    // empty QString is there just to reach that parameter. A change to either body must therefore
    // suit both ways of running.
    cls->Function<TDataRecords*, TArgs>(QStringLiteral("select"), select)
        ->Function<TDataRecords*, TArgs>(QStringLiteral("selectAsync"), select, QString(), true)
        ->Function<TDataRecords*, TArgs>(QStringLiteral("selectDistinct"), distinct)
        ->Function<TDataRecords*, TArgs>(QStringLiteral("selectDistinctAsync"), distinct, QString(), true)
        ->Function<TRef<ISchema>>(QStringLiteral("schema"), &Schema, QStringLiteral("schema(): Schema"))
        ->Function<TRef<Tv8Promise>>(QStringLiteral("schemaAsync"), &SchemaLater,
                                     QStringLiteral("schemaAsync(): Promise<Schema>"));
}

// Lists the set flags in the fixed order search, result, attribute, whatever order they were set
// in. A field with the search and attribute bits gives "search", "attribute"; a null field gives
// an empty list.
QStringList Visibility(TClassField* AField) {
    QStringList names;
    if (!AField) return names;
    const TDataClassField::Visibility flags = AField->VisibilityFlags();
    if (flags.testFlag(TDataClassField::VisibilityBit::inSearch)) names << QStringLiteral("search");
    if (flags.testFlag(TDataClassField::VisibilityBit::inResult)) names << QStringLiteral("result");
    if (flags.testFlag(TDataClassField::VisibilityBit::inAttribute)) names << QStringLiteral("attribute");
    return names;
}

// The operators of the set, ascending, as a script array of numbers.
TVariant Operators(TClassField* AField) {
    QList<int32_t> codes;
    const TConditionOperators::Int bits = AField ? AField->GetSupportConditionOperators().toInt() : 0;
    // Bit n stands for operator code n, so a mask of 37 (1 + 4 + 32) yields 0, 2 and 5. The 1 is
    // cast before shifting because codes run up to 34 and a 32-bit shift would not reach them. A
    // code above 34 stays unlisted until this limit is raised.
    for (int32_t op = 0; op <= 34; ++op)
        if (bits & (TConditionOperators::Int(1) << op)) codes << op;
    // The bounds are inclusive, hence the minus one: three codes give 0 to 2, and no codes give 0
    // to -1, which is an empty array.
    TVariant result = TVariant::CreateArray(varVariant, 0, int32_t(codes.size()) - 1);
    for (int32_t i = 0; i < codes.size(); ++i)
        result.PutElement(i, TVariant(codes[i]));
    return result;
}

// Builds the "__field" template. Some getters ask the wrapper, others the field definition behind
// it; the second kind must allow for a wrapper without a definition.
void ExportField(TScriptExport& AExport) {
    auto* field = AExport.Class<TClassFieldJS>(QStringLiteral("__field"));
    field->New<TDataClassJS*, int32_t, QString, QString, QString, TClassFieldJS*>(
        [](Tv8Context* AContext, const QString&, V8Persistent, TDataClassJS* const& ADataClass, const int32_t& AIndex,
           const QString& ASource, const QString& AName, const QString& AJSName, TClassFieldJS* const& AParent) {
            return TClassFieldJSHelper::_new(AContext, ADataClass, AIndex, ASource, AName, AJSName, AParent);
        },
        QStringLiteral("constructor( dataClass, fieldIndex, fieldSource, fieldName, fieldJSname, parent )"));
    ReadOnly<F, TDataClassJS*>(field, "dataClass", [](Tv8Context*, F* A) { return A->DataClassJS(); },
                               "readonly dataClass: __class");
    // Each aggregate is a property that returns a field wrapper made by Copy with the aggregate's
    // name, so a script can write field.MAX wherever a field is expected. The name is captured as
    // a QString, independent of the loop variable.
    for (const char* aggregate : {"COUNT", "MAX", "MIN", "AVG", "SUM"}) {
        const QString name = QLatin1String(aggregate);
        field->Property<TClassFieldJS*>(
            name, [name](Tv8Context*, F* A) { return A->Copy(name); }, nullptr,
            QStringLiteral("readonly ") + name + QStringLiteral(": __field"));
    }
    // Fetches the native definition, which may be null. Getters built on it either test the result
    // or pass it to a helper that accepts null.
    const auto definition = [](F* A) { return A->Field(); };
    ReadOnly<F, QString>(field, "fieldName", [](Tv8Context*, F* A) { return A->NameJS(); }, "readonly fieldName: string");
    ReadOnly<F, QString>(field, "fieldFullName", [](Tv8Context*, F* A) { return A->FullNameJS(); },
                         "readonly fieldFullName: string");
    ReadOnly<F, QString>(field, "fieldDatabaseName", [](Tv8Context*, F* A) { return A->Name(); },
                         "readonly fieldDatabaseName: string");
    ReadOnly<F, QString>(field, "fieldLabel", [](Tv8Context*, F* A) { return A->Label(); },
                         "readonly fieldLabel: string");
    ReadOnly<F, QString>(field, "fieldHint", [](Tv8Context*, F* A) { return A->Hint(); }, "readonly fieldHint: string");
    ReadOnly<F, QString>(field, "fieldDefaultValue", [](Tv8Context*, F* A) { return A->DefaultValue(); },
                         "readonly fieldDefaultValue: any");
    ReadOnly<F, int32_t>(
        field, "fieldType",
        [definition](Tv8Context*, F* A) {
            // A field without a definition reads as 0, the same value ScriptFieldType gives for
            // numbers out of range, so a script cannot tell the two apart. A definition of type 5
            // reads as 7.
            return definition(A) ? ScriptDataClasses::ScriptFieldType(int32_t(definition(A)->DataType())) : 0;
        },
        "readonly fieldType: AttributeValueType");
    ReadOnly<F, int32_t>(field, "fieldSize", [](Tv8Context*, F* A) { return A->Size(); }, "readonly fieldSize: number");
    ReadOnly<F, int32_t>(field, "fieldIndex", [](Tv8Context*, F* A) { return A->FieldIndex(); },
                         "readonly fieldIndex: number");
    ReadOnly<F, QString>(field, "fieldSource", [](Tv8Context*, F* A) { return A->Source(); },
                         "readonly fieldSource: string");
    ReadOnly<F, QString>(field, "fieldAlias", [](Tv8Context*, F* A) { return A->Alias(); },
                         "readonly fieldAlias: string");
    ReadOnly<F, TClassFieldJS*>(field, "fieldParent", [](Tv8Context*, F* A) { return A->ParentFieldJS(); },
                                "readonly fieldParent: __field");
    ReadOnly<F, QStringList>(
        field, "fieldVisibility", [definition](Tv8Context*, F* A) { return Visibility(definition(A)); },
        "readonly fieldVisibility: ClassFieldVisibility[]");
    ReadOnly<F, TVariant>(
        field, "fieldSupportedWhereOperators", [definition](Tv8Context*, F* A) { return Operators(definition(A)); },
        "readonly fieldSupportedWhereOperators: WhereOperator[]");
    ReadOnly<F, bool>(field, "isLookup", [](Tv8Context*, F* A) { return A->IsLookup(); }, "readonly isLookup: boolean");
    ReadOnly<F, QString>(
        field, "lookupKeyField",
        [](Tv8Context*, F* A) {
            // The lookup definition is requested only after IsLookup has answered true. Both a
            // field that is no lookup and a lookup without a definition object give an empty
            // string.
            TClassFieldLookupDefinition* lookup = A->IsLookup() ? A->Field()->GetLookUp() : nullptr;
            return lookup ? lookup->GetKeyField() : QString();
        },
        "readonly lookupKeyField: string");
    ReadOnly<F, QList<TVariant>>(field, "lookupFields", [](Tv8Context*, F* A) { return A->LookupFields(); },
                                 "readonly lookupFields: __Field[]");
    // Pairs a script name with a member function of TClassField and its declaration. Each function
    // must be const, take no arguments and return bool to fit the pointer type; isCaption uses
    // GetCaptionField, which has that shape too.
    const std::tuple<const char*, bool (TClassField::*)() const, const char*> kinds[] = {
        {"isStaticLookup", &TClassField::IsStaticLookup, "readonly isStaticLookup: boolean"},
        {"isCalculated", &TClassField::IsCalculated, "readonly isCalculated: boolean"},
        {"isOverridden", &TClassField::IsOverridden, "readonly isOverridden: boolean"},
        {"isAutoGenerated", &TClassField::IsAutoGenerated, "readonly isAutoGenerated: boolean"},
        {"isCaption", &TClassField::GetCaptionField, "readonly isCaption: boolean"}};
    for (const auto& [name, test, declaration] : kinds) {
        const auto method = test;
        // The && tests the definition before calling through the member pointer, so a field
        // without one answers false to all five questions.
        field->Property<bool>(
            QLatin1String(name), [definition, method](Tv8Context*, F* A) { return definition(A) && (definition(A)->*method)(); },
            nullptr, QLatin1String(declaration));
    }
    // The negation of IsMust, but a missing definition also gives false. A false here therefore
    // does not prove that the field is mandatory.
    ReadOnly<F, bool>(
        field, "isOptional", [definition](Tv8Context*, F* A) { return definition(A) && !definition(A)->IsMust(); },
        "readonly isOptional: boolean");
}

} // namespace

// The entry point for other files, since both helpers sit in the unnamed namespace. "__class" is
// registered before "__field", whose constructor and dataClass property refer to the class
// wrapper.
void ExportDataClassClasses(TScriptExport& AExport) {
    ExportClass(AExport);
    ExportField(AExport);
}
