// The host side of the query builder that scripts chain from a data class ("__query").
#include "Client/wrappers/v8.wrappers.part1.Query.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.JS.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"

#include <QSet>

namespace {

// Null for any value that does not wrap a field object, text included. Callers lean on that: where
// text is allowed they test for it separately, and elsewhere null means a wrong argument.
TClassFieldJS* FieldOf(const TVariant& AValue) {
    return TTypeHelper::VariantAsObject<TClassFieldJS>(AValue);
}

// The narrowing cast gives null for a record that is not a TDataRecord, so callers treat such a
// value as no record at all.
TDataRecord* RecordOf(const TVariant& AValue) {
    return dynamic_cast<TDataRecord*>(TRecord::FromVariant(AValue));
}

// Reads back the wrapper that Start stored on the query. Null for a null query or one without a
// wrapper, which RunSelect turns into an assertion error.
TDataClassJS* Attached(TQuery* AQuery) {
    return AQuery && AQuery->_jsDataClass ? dynamic_cast<TDataClassJS*>(AQuery->_jsDataClass->_obj()) : nullptr;
}

// The record's value of the lookup definition's key field.
TVariant LookupKeyValue(TClassField* AField, TDataRecord* ARecord) {
    // Without a lookup definition, or with one that names no key field, ID is used. A lookup keyed
    // on CODE thus yields the record's CODE, and one with no key named yields its ID.
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    const QString key = lookup && !lookup->GetKeyField().isEmpty() ? lookup->GetKeyField() : QStringLiteral("ID");
    return ARecord->GetValueByName(key);
}

// The flags start empty, so a false argument leaves the comparison case-sensitive. _where and
// _having may still add the Field flag to the result.
TConditionValue::Flags CaseFlag(const TVariant& ACaseInsensitive) {
    TConditionValue::Flags flags;
    if (V2Bool(ACaseInsensitive, false)) flags |= TConditionValue::FlagBit::CaseInsensitive;
    return flags;
}

} // namespace

namespace TQueryJS {

// Makes the query in the session's script transaction, then ties it to the context and to the
// class wrapper it came from. A missing wrapper and a wrapper without a data class are both
// refused before the transaction is touched.
TRef<TQuery> Start(Tv8Context* AContext, TDataClassJS* ADataClass) {
    TSession& session = Wrappers::ContextSession(AContext);
    TDataClass* cls = ADataClass ? ADataClass->DataClass() : nullptr;
    if (!cls) Wrappers::Refuse(QStringLiteral("A query needs a data class to start from."));
    const TRef<ITransaction> transaction = session.ScriptTransaction();
    TStorageArray storages;
    // A class without working storages leaves the array empty, and the query is still made with
    // it.
    if (TRef<IStorages> working = cls->GetWorkingStorages()) storages = working->ToArray();
    IGrantee* user = session.GetLoggedUser();
    // With nobody logged in this is false, so the query gets the rights filter just as it does for
    // an ordinary user.
    const bool administrator = user && user->IsAdministrator();
    const TRef<IQuery> made = transaction->Query(storages, static_cast<IDataClass*>(cls), ADataClass->sql_Alias(),
                                                 !administrator);
    // The concrete class is needed for the script-side members set below. A null result and an
    // object of another class both end up as null here and share one exception.
    TRef<TQuery> query(made ? dynamic_cast<TQuery*>(made->_obj()) : nullptr);
    if (!query) throw Exception(QStringLiteral("The session's transaction made no query."));
    ForScript(query.get(), AContext);
    // RunSelect needs this wrapper for the class, its alias and the default select list; a query
    // without it cannot be selected from.
    query->_jsDataClass = ADataClass;
    return query;
}

// Wraps the query for scripts on the first call only. Later calls find _js_instance set and return
// the same object, so every step of a chain keeps one script identity. The plain pointer returned
// carries no reference of its own.
TQuery* HandedOver(Tv8Context* AContext, const TRef<TQuery>& AQuery) {
    if (!AQuery->_js_instance) {
        TClassTemplate* templ = AContext->GetClassTemplate(AQuery.get());
        if (!templ) throw EAssertionFailed(QStringLiteral("TQuery class is not published to javascript environment."));
        templ->NewV8AndWrap(AContext, AQuery.get(), false, true);
    }
    return AQuery.get();
}

// True when the field's root class is not the class the query starts from, as with a field of a
// joined class. Both sides are compared as IDataClass pointers, and a field without a root class
// counts as foreign to any query that has one.
bool _force_alias(TQuery* AQuery, TClassFieldJS* AField) {
    const TRef<IDataClass> root = AQuery->RootDataClass();
    TDataClass* fieldRoot = AField->RootDataClass();
    return root.get() != (fieldRoot ? static_cast<IDataClass*>(fieldRoot) : nullptr);
}

// Names the table a column is read from. A direct field uses its source root alone; a field
// reached by a lookup adds the parent's path and its own source. With root CLIENT, parent path
// CITY and source CITIES the result is CLIENT_CITY_CITIES. Conditions, select items and lookup
// joins all take the name from here, so they must keep agreeing on it.
QString FieldSource(TQuery* AQuery, TClassFieldJS* AField) {
    QString source = AField->sql_SourceRoot(_force_alias(AQuery, AField));
    if (TClassFieldJS* parent = AField->ParentFieldJS())
        source += u'_' + parent->sql_FieldPath() + u'_' + AField->Source();
    return source;
}

// Uses the column's real name, never its alias: NAME in the source above gives
// CLIENT_CITY_CITIES.NAME.
QString ColumnReference(TQuery* AQuery, TClassFieldJS* AField) {
    return FieldSource(AQuery, AField) + u'.' + AField->Name();
}

// An explicit alias wins. Otherwise a looked-up field is prefixed with its parent, so NAME below a
// parent called CITY becomes CITY_NAME, and a direct field keeps its bare name. Selection uses
// this as the column's alias and OrderTerm repeats it, so the two must not drift apart.
QString AliasOrName(TClassFieldJS* AField) {
    if (!AField->Alias().isEmpty()) return AField->Alias();
    if (TClassFieldJS* parent = AField->ParentFieldJS()) return parent->sql_AliasOrName() + u'_' + AField->Name();
    return AField->Name();
}

// Recurses to the outermost parent first, because each join starts from a table that the join
// before it brought in. Callers pass the parent of the field they need, since the field's own
// column already lies in the table the parent's join adds. A level that is not a lookup adds
// nothing.
void EnsureLookupJoins(TQuery* AQuery, TClassFieldJS* AField) {
    if (TClassFieldJS* parent = AField->ParentFieldJS()) EnsureLookupJoins(AQuery, parent);
    if (AField->Field() && AField->Field()->IsLookup())
        AQuery->EnsureLookupJoins(AField->Field(), FieldSource(AQuery, AField), AField->Name(), AField->Alias());
}

// Scripts get their queries from a data class through Start, which supplies the session, the
// storages and the wrapper; a bare constructor call has none of these.
void _new() {
    Wrappers::Refuse(QStringLiteral(
        "Cannot create Query object on its own. Use SomeClass.query() or SomeClass.select() method instead."));
}

// Settles the value first and the field second. A field, a record or a query parameter given as
// the value is rewritten into something the query can hold, anything plain passes unchanged, and
// then one condition is added. The same query is returned for chaining.
TQuery* _where(TQuery* AQuery, const TVariant& AField, int32_t AOperator, const TVariant& AValue,
               const TVariant& ACaseInsensitive) {
    TConditionValue::Flags flags = CaseFlag(ACaseInsensitive);
    TClassFieldJS* field = FieldOf(AField);
    TVariant value = AValue;
    const auto op = TConditionOperator(AOperator);
    if (TClassFieldJS* valueField = FieldOf(AValue)) {
        // Marks the value as a column reference; without the flag it would look like an ordinary
        // string to compare with.
        flags |= TConditionValue::FlagBit::Field;
        value = TVariant(ColumnReference(AQuery, valueField));
    } else if (TDataRecord* record = RecordOf(AValue)) {
        // The key to read from the record is named by the field's lookup definition, so a text
        // field or a plain column gives no way to turn the record into a value.
        if (!field || !field->IsLookup())
            Wrappers::Refuse(QStringLiteral(
                "Data record is valid as Value parameter only for lookup field! Query.where( field, operator, value, "
                "caseInsensitive = false ) can be called with value parameter as text or record!"));
        value = LookupKeyValue(field->Field(), record);
    } else if (auto* parameter = TTypeHelper::VariantAsObject<TQueryParameter>(AValue)) {
        if (!field)
            Wrappers::Refuse(QStringLiteral(
                "QueryParameter is valid as Value parameter cannot be used with textual field! Select.Where( field, "
                "operator, value, caseInsensitive = false  ) can be called with value parameter as text or record!"));
        // The parameter learns its operator, class and field before it joins the query's list, and
        // the condition then carries the parameter itself instead of a fixed value.
        parameter->Operator(op);
        parameter->DataClass(field->DataClass() ? static_cast<IDataClass*>(field->DataClass()) : nullptr);
        parameter->Field(field->Field());
        AQuery->ParameterList()->Add(parameter);
        value = parameter->AsVariant();
    } else if (AValue.IsInterface() && AValue.RawInterface()) {
        // Reached only when the value is none of the three accepted kinds of object. An interface
        // variant that holds null is let through as a plain value.
        Wrappers::Refuse(QStringLiteral("Query.where() invalid lookup field value! Passed object is not a record, data "
                                        "class field or query parameter."));
    }
    if (!field) {
        if (!AField.IsString())
            Wrappers::Refuse(QStringLiteral(
                "Invalid field parameter! Select.Where( field, operator, value, caseInsensitive = false  ) can be "
                "called with the field parameter as data class field object!"));
        // Text goes to the query as written: no source is put in front and no lookup join is
        // added, so the script has to name a column the query already knows.
        AQuery->Where(AField.AsString(), op, value, flags);
        return AQuery;
    }
    // The condition names a column in the looked-up table, so the joins leading there are added
    // first. A field without a parent needs none.
    if (TClassFieldJS* parent = field->ParentFieldJS()) EnsureLookupJoins(AQuery, parent);
    AQuery->Where(ColumnReference(AQuery, field), op, value, flags);
    return AQuery;
}

// Accepts a query or the TQueryWhere object that a chain may end in, from which the query behind
// it is taken. The counted reference holds the sub-query until it has been handed over.
TQuery* _where_exists(TQuery* AQuery, const TVariant& ASubQuery) {
    TRef<IQuery> sub = TTypeHelper::VariantAsInterface<IQuery>(ASubQuery);
    if (!sub)
        if (auto* where = TTypeHelper::VariantAsObject<TQueryWhere>(ASubQuery)) sub = TRef<IQuery>(where->Query());
    if (!sub)
        Wrappers::Refuse(QStringLiteral(
            "Invalid WhereExists() parameter! Select.WhereExists( sub-query ) must be called with another query as "
            "parameter. NOTE: sub-query does not have Select, Delete or update clause!"));
    AQuery->WhereExists(sub.get());
    return AQuery;
}

// Follows _where, but only a field and a query parameter get special treatment as the value;
// anything else is passed on as it came.
TQuery* _having(TQuery* AQuery, const TVariant& AField, int32_t AOperator, const TVariant& AValue,
                const TVariant& ACaseInsensitive) {
    TConditionValue::Flags flags = CaseFlag(ACaseInsensitive);
    TClassFieldJS* field = FieldOf(AField);
    TVariant value = AValue;
    const auto op = TConditionOperator(AOperator);
    if (TClassFieldJS* valueField = FieldOf(AValue)) {
        flags |= TConditionValue::FlagBit::Field;
        value = TVariant(ColumnReference(AQuery, valueField));
    } else if (auto* parameter = TTypeHelper::VariantAsObject<TQueryParameter>(AValue)) {
        parameter->Operator(op);
        if (!field)
            Wrappers::Refuse(QStringLiteral(
                "QueryParameter is valid as Value parameter cannot be used with textual field! Select.having(field, "
                "operator, value, caseInsensitive) can be called with value parameter as text or record!"));
        parameter->Field(field->Field());
        AQuery->ParameterList()->Add(parameter);
        value = parameter->AsVariant();
    }
    if (!field) {
        if (!AField.IsString())
            Wrappers::Refuse(QStringLiteral(
                "Invalid field parameter! Select.Having( field, operator, value, caseInsensitive = false  ) can be "
                "called with the field parameter as data class field object!"));
        // Text is taken as written, which lets a script name an expression such as COUNT(ID) that
        // no field object stands for.
        AQuery->Having(AField.AsString(), op, value, flags);
        return AQuery;
    }
    AQuery->Having(ColumnReference(AQuery, field), op, value, flags);
    return AQuery;
}

namespace {

// The grouping or ordering term of a field object: the column reference for the class's own fields,
// the alias-or-name (as the select list names the joined column) for fields reached by lookups.
QString OrderTerm(TQuery* AQuery, TClassFieldJS* AField) {
    // The term may name a column that only a lookup join provides, so the parents' joins come
    // before the name is built.
    if (TClassFieldJS* parent = AField->ParentFieldJS()) EnsureLookupJoins(AQuery, parent);
    // A field reached through a lookup is made over the looked-up class, where its own level is 0.
    return AField->Level() == 0 && !AField->ParentFieldJS() ? ColumnReference(AQuery, AField) : AliasOrName(AField);
}

} // namespace

// An empty or null order means ascending; any other value is used as its text. A text field is
// passed on untouched, while a field object goes through OrderTerm, which may add joins.
TQuery* _order(TQuery* AQuery, const TVariant& AField, const TVariant& AOrder) {
    const QString order = AOrder.IsEmpty() || AOrder.IsNull() ? QStringLiteral("asc") : V2Str(AOrder);
    if (AField.IsString()) {
        AQuery->OrderBy(AField.AsString(), order);
        return AQuery;
    }
    TClassFieldJS* field = FieldOf(AField);
    if (!field)
        Wrappers::Refuse(QStringLiteral("Invalid field parameter! Select.OrderBy( field, order = Asc ) can be called "
                                        "with the field parameter as data class field object!"));
    AQuery->OrderBy(OrderTerm(AQuery, field), order);
    return AQuery;
}

// Builds its term with the same function as _order, so grouping and ordering by one field object
// name the column identically.
TQuery* _group(TQuery* AQuery, const TVariant& AField) {
    if (AField.IsString()) {
        AQuery->GroupBy(AField.AsString());
        return AQuery;
    }
    TClassFieldJS* field = FieldOf(AField);
    if (!field)
        Wrappers::Refuse(QStringLiteral("Invalid field parameter! Select.GroupBy( field ) can be called with the "
                                        "field parameter as data class field object!"));
    AQuery->GroupBy(OrderTerm(AQuery, field));
    return AQuery;
}

TQuery* _limit(TQuery* AQuery, int32_t ALimit) {
    AQuery->Limit(ALimit);
    return AQuery;
}

TQuery* _offset(TQuery* AQuery, int32_t AOffset) {
    AQuery->Offset(AOffset);
    return AQuery;
}

namespace {

// Generates the temporary class's module in its plain form and evaluates it in the context, on the
// context's thread.
void Publish(Tv8Context* AContext, TSession& ASession, TTemporaryDataClass* AClass) {
    // The generator's messages are passed on to the session as errors. The session is captured by
    // reference, so the callback must not outlive this call.
    const QString text = JSGenerate_Class(
        static_cast<IDataClass*>(AClass), false, false, true, true, QString(),
        [&ASession](int32_t AKind, const QString& AMessage, const TVariant&, int32_t) { ASession.Error(AKind, AMessage); });
    // Without a context the module text has still been generated, and its messages reported, but
    // nothing is evaluated.
    if (!AContext) return;
    // In JavaScript the braces form a block, so let, const and class declarations in the module
    // stay out of the global scope and cannot clash when another module declares the same name.
    AContext->ThreadSafeEval<TVoid>(ASession.fClassRootDir + AClass->GetJSName(), u'{' + text + u'}');
}

// CleanupCheck runs before each new temporary class is made. The counted reference returned keeps
// the class alive while RunSelect names it, fills it and builds the record set on it.
TRef<TTemporaryDataClass> NewTemporaryClass(Tv8Context* AContext, TSession& ASession) {
    TTemporaryDataClass::CleanupCheck(AContext);
    TDataClasses* classes = ASession.GetDataClasses();
    return TRef<TTemporaryDataClass>(new TTemporaryDataClass(AContext, &ASession, classes->DataClass(), nullptr));
}

// Marks the set opened only after all rows are in. No rows still gives an opened, empty set. The
// template keeps the caller's own record set type.
template <class R> R* Loaded(R* ARecords, const TDataArray& ARows) {
    for (const TRef<IData>& row : ARows)
        ARecords->Load(row.get());
    ARecords->SetOpened(true);
    return ARecords;
}

// A result of several classes gets one field per column name: a column whose name an earlier one
// already has is named after its class ("COUNTRY_NAME"), so that each column stays readable.
void DistinctColumnNames(TQuerySelects& AItems, const QStringList& AOwners) {
    // Names are compared in upper case, and earlier items keep theirs. Three NAME columns, one
    // from CLIENT and two from COUNTRY, become NAME, COUNTRY_NAME and COUNTRY_NAME_2.
    QSet<QString> taken;
    for (size_t i = 0; i < AItems.size(); ++i) {
        TQuerySelect& item = AItems[i];
        QString alias = item.FieldAlias.isEmpty() ? item.FieldName : item.FieldAlias;
        if (taken.contains(alias.toUpper())) {
            // The owners run parallel to the items. A missing or empty owner leaves only the
            // number to tell the columns apart, as in NAME_2.
            const QString owner = i < size_t(AOwners.size()) ? AOwners[qsizetype(i)] : QString();
            const QString named = owner.isEmpty() ? alias : owner + u'_' + alias;
            alias = named;
            for (int32_t n = 2; taken.contains(alias.toUpper()); ++n)
                alias = named + u'_' + QString::number(n);
            item.FieldAlias = item.FieldAliasJS = alias;
        }
        // Stores the final name, so later items are checked against renamed columns as well.
        taken.insert(alias.toUpper());
    }
}

// The select list together with what RunSelect needs to choose the result's shape: the distinct
// names of the classes selected from, and how many fields carry an alias of their own.
struct TSelection {
    TQuerySelects Items;
    QStringList Sources;
    int32_t Aliased = 0;
};

// Works in two passes: the first checks every argument, adds the lookup joins and gathers the
// classes, the second builds the select items.
TSelection Selection(TQuery* AQuery, TDataClassJS* AWrapper, const TOpenArray<TVariant>& AFields) {
    TSelection selection;
    if (AFields.Count() == 0) {
        // With no fields named the whole class is selected. Sources stays empty and Aliased zero,
        // which RunSelect reads as a selection from one class.
        SelectAll(selection.Items, AWrapper->GetIDataClass(), QString(), AWrapper->sql_AliasPrefix());
        return selection;
    }
    std::vector<TClassFieldJS*> fields;
    for (const TVariant& value : AFields) {
        TClassFieldJS* field = FieldOf(value);
        if (!field)
            Wrappers::Refuse(QStringLiteral("Invalid ...fields parameter! Select( ...fields ) can be called with "
                                            "...fields as open list of data class field objects!"));
        if (TClassFieldJS* parent = field->ParentFieldJS()) EnsureLookupJoins(AQuery, parent);
        if (!field->Alias().isEmpty()) ++selection.Aliased;
        const QString source = field->DataClassJS() ? field->DataClassJS()->Name() : QString();
        if (!source.isEmpty() && !selection.Sources.contains(source)) selection.Sources << source;
        fields.push_back(field);
    }
    // The name of the class each item was selected from, for columns of one name.
    QStringList owners;
    for (TClassFieldJS* field : fields) {
        TDataClassJS* owner = field->DataClassJS();
        // A wrapper with a Field is a single column; one without stands for its whole class and is
        // expanded below.
        if (field->Field()) {
            const QString alias = AliasOrName(field);
            selection.Items.push_back(Select(field->Field(), FieldSource(AQuery, field), field->Name(), alias, alias,
                                             field->sql_Aggregate()));
            owners << (owner ? owner->sql_AliasOrName() : QString());
            continue;
        }
        if (!owner) continue;
        QString prefix;
        // A class other than the query's root is always prefixed, the root class only if it has an
        // alias. An alias on the field itself overrides both, so a whole class selected as C gets
        // the prefix C_.
        if (_force_alias(AQuery, field))
            prefix = owner->sql_AliasOrName() + u'_';
        else if (!owner->sql_Alias().isEmpty())
            prefix = owner->sql_Alias() + u'_';
        SelectAll(selection.Items, owner->GetIDataClass(), QString(), field->Alias().isEmpty() ? prefix : field->Alias() + u'_');
        // SelectAll can add many items at once, so the owner is repeated until both lists are
        // equally long; DistinctColumnNames looks owners up by item position.
        while (owners.size() < qsizetype(selection.Items.size()))
            owners << owner->sql_AliasOrName();
    }
    if (selection.Sources.size() > 1) DistinctColumnNames(selection.Items, owners);
    return selection;
}

// Runs the query and picks one of three results: the class's ordinary record set, a temporary
// class based on it when aliases are used, or an anonymous read-only class when fields of several
// classes are mixed.
TDataRecords* RunSelect(Tv8Context* AContext, TQuery* AQuery, const TOpenArray<TVariant>& AFields) {
    TDataClassJS* wrapper = Attached(AQuery);
    if (!wrapper) throw EAssertionFailed(QStringLiteral("query must have jsDataClass specified."));
    TSession& session = Wrappers::ContextSession(AContext);
    // Has to come before the rows are read, because building the selection also adds the lookup
    // joins to the query.
    TSelection selection = Selection(AQuery, wrapper, AFields);
    TDataClass* cls = wrapper->DataClass();
    // The access list's column comes with the access list's join, which only a query without the
    // rights filter has (an administrator's); the server's filter of anyone else's query joins none.
    if (cls->HasSecurity() && !AQuery->Security())
        selection.Items.push_back(Select(nullptr, QString(), QStringLiteral("ACL"), QString(), QString(), QString()));
    if (session.GetIsDeveloperMode()) AQuery->SetVerifyQuery(true);
    // A query that has already run is only read; the selection then just shapes the fields of the
    // result.
    const TDataArray rows = AQuery->IsExecuted() ? AQuery->ReadDataMany() : AQuery->Select(selection.Items);

    // Nothing was renamed and at most one class is involved, so the rows fit the class's own
    // definition and no module has to be generated.
    if (selection.Sources.size() <= 1 && wrapper->sql_Alias().isEmpty() && selection.Aliased == 0) {
        // Apps are read into the apps' own set, whose items are apps a script can start.
        TDataRecords* records = cls->GetName().compare(QLatin1String("SYS$APP"), Qt::CaseInsensitive) == 0
                                    ? new TApplications(&session, cls)
                                    : new TDataRecords(&session, cls);
        return Loaded(ForScript(records, AContext), rows);
    }

    const TRef<TTemporaryDataClass> temporary = NewTemporaryClass(AContext, session);
    // The index keeps the generated names apart: CLIENT with index 7 becomes CLIENT_aliased_7 here
    // or CLIENT_anonymous_7 further down. A class alias chosen by the script is used as it stands.
    const QString key = QString::number(temporary->Index());
    if (selection.Sources.size() <= 1) {
        temporary->SetBaseClass(static_cast<IDataClass*>(cls));
        if (wrapper->sql_Alias().isEmpty())
            temporary->SetNames(wrapper->Name() + QStringLiteral("_aliased_") + key,
                                wrapper->NameJS() + QStringLiteral("_aliased_") + key);
        else
            temporary->SetNames(wrapper->sql_Alias(), wrapper->sql_Alias());
        TClassFields* fields = temporary->GetNormalizedFields();
        for (const TQuerySelect& item : selection.Items) {
            TClassField* field = fields->ByName(item.FieldName);
            if (!field) continue;
            // A field whose names already match keeps its source. The column name is compared
            // without case but the script name exactly, since JavaScript tells case apart.
            if (field->GetName().compare(item.FieldAlias, Qt::CaseInsensitive) == 0 &&
                field->GetJavaScriptName() == item.FieldAliasJS)
                continue;
            // Takes the temporary class's name, so SetNames must have run before this loop.
            field->SetSource(temporary->GetName());
            field->SetName(item.FieldAlias);
            field->SetJavaScriptName(item.FieldAliasJS);
        }
        // The module text is generated from the fields, so it is published only after the
        // renaming.
        Publish(AContext, session, temporary.get());
        return Loaded(ForScript(new TTemporaryDataClassDataRecords(&session, temporary.get(), true), AContext), rows);
    }

    temporary->SetNames(wrapper->Name() + QStringLiteral("_anonymous_") + key,
                        wrapper->NameJS() + QStringLiteral("_anonymous_") + key);
    // The fields are derived from the columns of the first row. An empty result has none to show,
    // so its class gets no fields here.
    if (!rows.empty() && rows.front()) {
        TClassFields* definition = temporary->GetDefinition()->GetFields();
        QSet<QString> named;
        for (const QString& column : rows.front()->GetFields()) {
            // One field per name: a second column of a name (a server that does not keep the
            // select list's names) would declare the field twice in the class's module.
            if (named.contains(column.toUpper())) continue;
            named.insert(column.toUpper());
            // The first item whose alias equals the column and that has a field supplies the
            // definition. A column with no such item, such as the ACL one added above without a
            // field, is left out of the class.
            for (const TQuerySelect& item : selection.Items) {
                if (item.FieldAlias.compare(column, Qt::CaseInsensitive) != 0 || !item.Field) continue;
                TClassField* field = definition->Add(item.Field);
                field->SetName(item.FieldAlias.isEmpty() ? item.FieldName : item.FieldAlias);
                // Only the first letter is lowered: CityName becomes cityName and COUNTRY_NAME
                // becomes cOUNTRY_NAME. The check for an empty name is needed because at(0) must
                // not be called on an empty string.
                field->SetJavaScriptName(column.isEmpty() ? column : column.at(0).toLower() + column.mid(1));
                // ID alone stays mandatory; a field its own class requires is not required in this
                // mixed result.
                field->SetMust(field->GetName().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0);
                break;
            }
        }
        // Fields were added to the definition, so the normalized list is rebuilt before the module
        // is generated.
        temporary->ReloadNormalizedFields();
    }
    Publish(AContext, session, temporary.get());
    auto* records = ForScript(new TTemporaryDataClassDataRecords(&session, temporary.get(), true), AContext);
    Loaded(records, rows);
    // A row here combines columns of several classes, so the set is handed out read-only; the
    // other two results are not marked so.
    records->SetReadOnly(true);
    return records;
}

} // namespace

TDataRecords* _select(Tv8Context* AContext, TQuery* AQuery, const TOpenArray<TVariant>& AFields) {
    return RunSelect(AContext, AQuery, AFields);
}

// The flag has to be set first, because RunSelect executes the query.
TDataRecords* _select_distinct(Tv8Context* AContext, TQuery* AQuery, const TOpenArray<TVariant>& AFields) {
    AQuery->SetDistinct(true);
    return RunSelect(AContext, AQuery, AFields);
}

// Runs nothing yet. It records the fields in order and sets the mark 3, and _values checks both
// before it performs the update.
TQuery* _update(TQuery* AQuery, const TOpenArray<TVariant>& AFields) {
    AQuery->_jsFlages = 3;
    TRef<TParameters> pending(new TParameters());
    AQuery->_jsParameters = pending.get();
    int32_t position = 0;
    for (const TVariant& value : AFields) {
        if (value.IsString())
            pending->AddNew(value.AsString(), value);
        else if (TClassFieldJS* field = FieldOf(value))
            pending->AddNew(field->Name(), value);
        else
            throw Tv8Exception::CreateFmt(3, QStringLiteral("Invalid field%d parameter! Update( <table or data class>, "
                                                            "...field1 ) can be called with ...fields as open list of "
                                                            "strings/data class field objects!"),
                                          position);
        // Counted from zero, so a wrong second argument is reported as field1.
        ++position;
    }
    return AQuery;
}

// Pairs the values with the fields of _update by position and executes the update. It returns
// nothing, so the chain ends here.
void _values(TQuery* AQuery, const TOpenArray<TVariant>& AValues) {
    if (AQuery->_jsFlages != 3 || !AQuery->_jsParameters)
        throw Exception(QStringLiteral("Values(...) method can be called only afeter Insert(...) or Update(...)!"));
    IParameters* pending = AQuery->_jsParameters.get();
    // Checked before any entry is changed: two fields with one value throw and leave the pending
    // list as it was.
    if (AValues.Count() != pending->Count())
        throw Exception(QStringLiteral(
            "Number of passed parameters in Values(...) must correspond to the number of fields passed in Update(...)"));
    for (int32_t i = 0; i < AValues.Count(); ++i) {
        // Points into the pending list, so assigning through it replaces what _update stored
        // there.
        TVariant* entry = pending->PValue(i);
        if (TDataRecord* record = RecordOf(AValues[i])) {
            // The field object must be read before the entry is overwritten, as it is the only
            // link to the lookup definition.
            TClassFieldJS* field = FieldOf(*entry);
            if (!field || !field->IsLookup())
                Wrappers::Refuse(QStringLiteral("Record can be used as parameter in Values(...) only for lookup fields!"));
            *entry = LookupKeyValue(field->Field(), record);
            continue;
        }
        *entry = AValues[i];
    }
    for (const TRef<IDataClass>& cls : AQuery->DataClasses())
        if (auto* record = cls ? dynamic_cast<TDataRecord*>(cls->_obj()) : nullptr) record->CheckRight(QStringLiteral("w"), false);
    // The list is dropped only after the update has returned, so another values() call throws
    // until update() is called again.
    const TRef<IParameters> values = AQuery->_jsParameters;
    AQuery->Update(values.get());
    AQuery->_jsParameters = nullptr;
}

// The joined class is known in the query by its alias, or by its name if it has none.
TQuery* _join(TQuery* AQuery, const TVariant& ADataClass, const QString& AKind) {
    auto* wrapper = TTypeHelper::VariantAsObject<TDataClassJS>(ADataClass);
    if (!wrapper) Wrappers::Refuse(QStringLiteral("Invalid join parameter! Query.join( dataClass ) can be called with a data class."));
    // Without an alias the root class would appear twice under one name and its columns could not
    // be told apart, so joining it again needs an alias.
    if (wrapper->sql_Alias().isEmpty() && AQuery->RootDataClass().get() == wrapper->GetIDataClass())
        Wrappers::Refuse(QStringLiteral("Invalid join parameter! When joining the same data class multiple times you "
                                        "must use alias!\r\nFor example: MyClass.join( MyClass.as('MyAlias') ).on( "
                                        "MyClass.field1, MyClass.as('MyAlias').field2 )"));
    AQuery->Join(wrapper->GetIDataClass(), wrapper->sql_Alias().isEmpty() ? wrapper->Name() : wrapper->sql_Alias(), AKind);
    return AQuery;
}

TQuery* _join_on(TQuery* AQuery, const TVariant& ALeft, const TVariant& ARight, const QString& AWord) {
    const auto side = [AQuery](const TVariant& AValue, const char* AName) {
        // Text becomes a reference with an empty source: ID turns into .ID. A field object gets
        // its full source instead.
        if (AValue.IsString()) return u'.' + AValue.AsString();
        if (TClassFieldJS* field = FieldOf(AValue)) return ColumnReference(AQuery, field);
        const QString name = QLatin1String(AName);
        Wrappers::Refuse(QStringLiteral("Invalid %1 parameter! Query.on( leftField, rightField ) can be called with the "
                                        "%1  parameter as data class field object!")
                             .arg(name));
    };
    // The left side is converted first, so when both are wrong the script is told about leftField.
    const QString left = side(ALeft, "leftField");
    const QString right = side(ARight, "rightField");
    AQuery->On(left, right, AWord);
    return AQuery;
}

} // namespace TQueryJS
