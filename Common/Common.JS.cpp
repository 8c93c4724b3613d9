// Script text generated from the data-class model.
#include "Common/Common.JS.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <QHash>
#include <QMetaEnum>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The reserved words of the script language, and the names that cannot be bound.
constexpr std::array<const char*, 48> SReservedWords = {
    "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
    "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
    "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
    "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
    "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
    "typeof",    "var",    "void",     "while",  "with",       "yield",   "arguments", "eval"};

// Looks at one UTF-16 unit at a time. A letter outside the basic plane is stored as two
// surrogates, neither of which counts as a letter, so a name that holds one is refused.
bool IsStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'$';
}

// Allows everything IsStart allows plus digits, combining marks and connector punctuation. So "a1"
// passes while "1a" fails, because the first character is tested by IsStart alone.
bool IsPart(QChar c) {
    return IsStart(c) || c.isDigit() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_SpacingCombining || c.category() == QChar::Punctuation_Connector;
}

// Filled through Format: the refused name here, and in the text below the script class, the
// field's script name and the looked-up class name, in that order.
const char* const SInvalidName = "'%s' is not a valid script name";
const char* const SMissingLookupClass = "Lookup field's %s.%s DataClass %s does not exist in the system!";

// The name, when it is a script identifier (a dotted one with ADotted).
const QString& Checked(const QString& AName, bool ADotted = false) {
    // Hands back the caller's own reference rather than a copy. When the argument is a temporary,
    // such as a getter's result, the value must be copied into a QString within the same
    // statement, as the callers here do. A refused name raises EClientError, so generation stops
    // before that name reaches the script text.
    if (ADotted ? IsDottedScriptIdentifier(AName) : IsScriptIdentifier(AName)) return AName;
    throw EClientError(QStringLiteral("Common.JS"), QStringLiteral("JSGenerate"), -1, esError,
                       Format(SInvalidName, AName));
}

// The fields each script base class already defines; built once, then only read.
const QHash<QString, QStringList>& ReservedNameTable() {
    // Keyed by script name, not by database name. The static local is filled on the first call,
    // and value() on a class that has no entry gives an empty list, so such classes reserve
    // nothing here.
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("App"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("label"), QStringLiteral("creator"),
          QStringLiteral("createdOn"), QStringLiteral("owner"), QStringLiteral("modifier"),
          QStringLiteral("modifiedOn"), QStringLiteral("comment"), QStringLiteral("versionCreator"),
          QStringLiteral("versionDate"), QStringLiteral("versionMajor"), QStringLiteral("versionMinor"),
          QStringLiteral("icon"), QStringLiteral("base")}}};
    return table;
}

// Names that JSReservedNames adds for document classes. A field with one of these script names
// still gets its field objects and static getter, but no value accessor of its own, so the
// accessor inherited from the script base class stays in force.
const QStringList& DocumentNames() {
    static const QStringList names = {QStringLiteral("creator"),        QStringLiteral("owner"),
                                      QStringLiteral("modifier"),       QStringLiteral("comment"),
                                      QStringLiteral("versionCreator"), QStringLiteral("versionDate"),
                                      QStringLiteral("versionMajor"),   QStringLiteral("versionMinor")};
    return names;
}

// The data class a lookup field looks up, or none when that class is not in the system.
IDataClass* LookupClass(TClassField* AField) {
    // Null covers several cases at once: the field is no lookup, it has no lookup definition, the
    // definition has no class object, or that object is not an IDataClass. Callers that need to
    // tell the first case from the rest test IsLookup themselves before they report.
    if (!AField->IsLookup()) return nullptr;
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    return lookup ? dynamic_cast<IDataClass*>(lookup->DataClassObject()) : nullptr;
}

// Takes the name from the lookup definition, not from the class object, so the error text can
// still name a class that could not be resolved. Without a definition the name is empty.
QString LookupClassName(TClassField* AField) {
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    return lookup ? lookup->GetDataClass() : QString();
}

// Reporting does not stop generation: the caller goes on and treats the field as a plain __Field.
// An example of the text is "Lookup field's Order.customer DataClass CUSTOMER does not exist in
// the system!".
void ReportMissingLookup(const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError, const QString& AJSClass,
                         TClassField* AField) {
    // The callback is optional. An empty std::function would throw when called, so it is tested
    // first and the report is dropped when nobody listens.
    if (!AOnError) return;
    AOnError(2, Format(SMissingLookupClass, AJSClass, AField->GetJavaScriptName(), LookupClassName(AField)),
             TVariant(), 5);
}

// The class of an app name: what follows its last dot.
QString AppClassName(const QString& AApp) {
    // For "Crm.Orders" the last dot is at 3, so the text from 4 on, "Orders", is returned. Without
    // a dot lastIndexOf gives -1, the start becomes 0, and the whole name comes back.
    return AApp.mid(AApp.lastIndexOf(u'.') + 1);
}

// Decides in JSGenerate_ClassTypeDefines where the module block opens: before the class
// declarations for ordinary classes, after them for classes with this prefix.
bool StartsWithSys(const QString& AName) {
    return AName.startsWith(QLatin1String("SYS$"));
}

// Both classes take __Grantee as the script base of their records, and their collections are
// declared without the add method.
bool IsGranteeClass(const QString& AName) {
    return AName == QLatin1String("SYS$GRANTEE") || AName == QLatin1String("SYS$DSGRANTEE");
}

// An absent class gives an empty string instead of an exception, which lets ReadBaseNames use
// emptiness as its test for "no base class".
QString ScriptNameOf(const TRef<IDataClass>& AClass) {
    return AClass ? Checked(AClass->GetJSName()) : QString();
}

// The script name of the class's root, or "__Record" for a class that is its own root.
QString RootName(IDataClass* ADataClass) {
    // Both tests are needed: a class may report a root and still have no base, in which case it
    // heads its own hierarchy. Callers compare the result with "__Record" and write undefined in
    // its place.
    const TRef<IDataClass> root = ADataClass->GetRootClass();
    if (!root || !ADataClass->GetBaseClass()) return QStringLiteral("__Record");
    return Checked(root->GetJSName());
}

// ---------------------------------------------------------------------------------------------
// Module pieces

// The imports of a module, each specifier once.
class TImports {
public:
    // The module's own script name is kept so that a class which refers to itself, for instance
    // through a lookup on its own records, does not import its own module. ACached picks between
    // static import statements and importFromCache calls for the whole module.
    TImports(const QString& AOwnName, bool ACached) : fOwn(AOwnName), fCached(ACached) {}

    // One import brings in the four names that a class module exports. For Order the line starts
    // with import {Order, Orders, Order__Class, Order__LookupField} from, followed by the quoted
    // specifier class:Order.
    void AddClass(const QString& AJSName) {
        const QString specifier = QStringLiteral("class:") + AJSName;
        // The seen set holds whole specifiers with their prefix, so a data class and an app of the
        // same name do not shut each other out.
        if (AJSName == fOwn || fSeen.contains(specifier)) return;
        fSeen.insert(specifier);
        // The outer brace of "{{JSCLASS}" belongs to the script's import list, and the inner pair
        // marks the placeholder. Filling it with replace rather than arg leaves that outer brace
        // in place.
        QString line =
            fCached ? QStringLiteral("let {{JSCLASS}, {JSCLASS}s, {JSCLASS}__Class, {JSCLASS}__LookupField} "
                                     "= importFromCache(")
                    : QStringLiteral(
                          "import {{JSCLASS}, {JSCLASS}s, {JSCLASS}__Class, {JSCLASS}__LookupField} from ");
        line.replace(QLatin1String("{JSCLASS}"), AJSName);
        Append(line + QuotedJsString(specifier) + (fCached ? QStringLiteral(");") : QStringLiteral(";")));
    }
    // An app module gives a single binding, named by the last part of the dotted app name, while
    // the specifier keeps the full name: "Crm.Orders" binds Orders from quorvane:Crm.Orders.
    void AddApp(const QString& AApp) {
        const QString specifier = QStringLiteral("quorvane:") + AApp;
        if (AApp == fOwn || fSeen.contains(specifier)) return;
        fSeen.insert(specifier);
        const QString name = AppClassName(AApp);
        Append((fCached ? QStringLiteral("let {%1} = importFromCache(").arg(name)
                        : QStringLiteral("import {%1} from ").arg(name)) +
               QuotedJsString(specifier) + (fCached ? QStringLiteral(");") : QStringLiteral(";")));
    }
    const QString& Text() const { return fText; }

private:
    // The line break goes in front of every line but the first, so the text neither starts nor
    // ends with one. JSGenerate_Class adds the break that follows the imports.
    void Append(const QString& ALine) {
        if (!fText.isEmpty()) fText += u'\n';
        fText += ALine;
    }
    QString fOwn;
    bool fCached;
    QSet<QString> fSeen;
    QString fText;
};

// The lazily made field object of a field in the class-description or the lookup-field class.
QString FieldObject(const QString& ADataClass, int32_t AIndex, TClassField* AField, const QString& AJSName,
                    const QString& AFieldClass, const QString& AParent) {
    // The arguments follow the field constructor: data class, index, source, database name, script
    // name, parent. All eight values go into one arg call, which fills the markers in a single
    // pass, so a source or name that itself contains "%1" is left as it is. A chain of arg calls
    // would fill such text again. The object is made on first access and kept in a private member.
    return QStringLiteral("  #%1 = undefined;\n"
                          "  get %1() {\n"
                          "    if (this.#%1 === undefined) this.#%1 = new %2(%3, %4, %5, %6, %7, %8);\n"
                          "    return this.#%1;\n"
                          "  }\n")
        .arg(AJSName, AFieldClass, ADataClass, QString::number(AIndex), QuotedJsString(AField->GetSource()),
             QuotedJsString(AField->GetName()), QuotedJsString(AJSName), AParent);
}

// The value accessor of a field: a getter and, at level 0, a setter.
QString ValueAccessor(int32_t AIndex, TClassField* AField, const QString& X) {
    // The index is the field's position in the normalized field list, the same number FieldObject
    // writes, so value access and field objects refer to the same slot. For a text field "name" at
    // 3 the getter becomes #get_name = ()=> this.__getV(3);.
    const QString i = QString::number(AIndex);
    QString getter, setter;
    // The lookup test comes before the data type, so a lookup field goes through __getL and __setL
    // whatever type its key has. This holds as well for a lookup whose class could not be found.
    if (AField->IsLookup()) {
        getter = QStringLiteral("#get_%1 = ()=> this.__getL(%2);").arg(X, i);
        setter = QStringLiteral("#set_%1 = (v)=> this.__setL(%2, v);").arg(X, i);
    } else if (AField->DataType() == TDataClassField::dtBoolean) {
        // Booleans are stored as the strings 'T' and 'F'. The strict comparison makes an unset
        // value read as false, and the setter passes through __safeBoolToString from the base
        // types script, so true is stored as 'T' and as a raw String.
        getter = QStringLiteral("#get_%1 = ()=> this.__getV(%2) === 'T';").arg(X, i);
        setter =
            QStringLiteral("#set_%1 = (v)=> this.__setV(%2, __safeBoolToString(v), AttributeRawType.String);")
                .arg(X, i);
    } else {
        getter = QStringLiteral("#get_%1 = ()=> this.__getV(%2);").arg(X, i);
        setter = QStringLiteral("#set_%1 = (v)=> this.__setV(%2, v, %3);")
                     .arg(X, i, DataTypeToVarTypeJSText(AField->DataType()));
    }
    // The arrow functions are private instance members, and the public get and set of the same
    // field call them. Fields above level 0 get no set accessor, which makes them read-only in the
    // script.
    QString text = QStringLiteral("  %1\n  get %2() { return this.#get_%2(); }\n").arg(getter, X);
    if (AField->GetLevel() == 0)
        text += QStringLiteral("  %1\n  set %2(v) { this.#set_%2(v); }\n").arg(setter, X);
    return text;
}

// Export takes precedence over the expression form. The expression form is a var assignment and so
// needs its closing brace from the caller like the other two, but no name after class. Names may
// still be placeholders at this point.
QString ClassHead(bool AExport, bool AExpression, const QString& AName, const QString& ABase) {
    if (AExport) return QStringLiteral("export class %1 extends %2 { \n").arg(AName, ABase);
    if (AExpression) return QStringLiteral("var %1 = class extends %2 { \n").arg(AName, ABase);
    return QStringLiteral("class %1 extends %2 { \n").arg(AName, ABase);
}

void ReplaceAll(QString& AText, const char* APlaceholder, const QString& AValue) {
    AText.replace(QLatin1String(APlaceholder), AValue);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

bool IsScriptIdentifier(const QString& AName) {
    // The emptiness test must come first, because front() needs at least one character. It also
    // makes begin() + 1 below a valid position; for a one-letter name that range is empty and
    // passes.
    if (AName.isEmpty() || !IsStart(AName.front())) return false;
    if (!std::all_of(AName.begin() + 1, AName.end(), IsPart)) return false;
    // The comparison is case-sensitive, as the script language is: "class" is refused, "Class" is
    // accepted. Only whole names are compared, so "newOrder" passes although it starts with a
    // reserved word.
    return std::none_of(SReservedWords.begin(), SReservedWords.end(),
                        [&](const char* AWord) { return AName == QLatin1String(AWord); });
}

// Splitting keeps empty parts, and an empty part is no identifier. So "a..b", ".a" and the empty
// string are all refused, while "Crm.Orders" passes with its two parts.
bool IsDottedScriptIdentifier(const QString& AName) {
    const QStringList parts = AName.split(u'.');
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString& APart) { return IsScriptIdentifier(APart); });
}

// Both generators of a class consult this list, so the script and its declarations leave out the
// same value accessors. Lists from the two sources are simply joined; a name in both does no harm,
// since callers only ask whether a name is contained.
QStringList JSReservedNames(IDataClass* ADataClass) {
    QStringList names = ReservedNameTable().value(ADataClass->GetJSName());
    if (ADataClass->IsDocumentClass()) names += DocumentNames();
    return names;
}

// ---------------------------------------------------------------------------------------------
// The module of a data class

namespace {

// The pieces of a data class's module, read from the class in the order the generator reads it
// (its raises and import order follow that order).
struct TClassParts {
    // Base names.
    QString JsBase = QStringLiteral("__Record"), JsDataClassClass = QStringLiteral("__Class"),
            JsLookupBase = QStringLiteral("__LookupField"), JsImplBase = QStringLiteral("__record");
    // The text pieces may still hold placeholders such as {JSCLASS}. JSGenerate_Class fills them
    // after the pieces are joined, so the readers need not know the final base names. LayoutMember
    // has content even without layout code; LayoutValue and Localization stay empty then.
    QString LayoutValue, LayoutMember, Localization;
    // Initialize and Uninitialize collect statements for the bodies of __initialize and
    // __uninitialize, which RecordClass writes for system classes.
    QString AppMembers, Initialize, Uninitialize;
    // StaticGetters and Accessors go into the record class, ClassFields into the description
    // class, and LookupFields into the lookup-field class. Fields and details both add to
    // StaticGetters.
    QString StaticGetters, Accessors, ClassFields, LookupFields;
    QString DetailGetters, DetailObjects;
};

// Runs in two steps: names derived from the base class first, then overrides for special classes.
// The base class is imported even when the record base is replaced afterwards, because a grantee
// or log class may still extend the __Class and __LookupField of that base.
void ReadBaseNames(IDataClass* ADataClass, const QString& AClassName, TImports& AImports,
                   TClassParts& AParts) {
    if (const QString base = ScriptNameOf(ADataClass->GetBaseClass()); !base.isEmpty()) {
        AParts.JsBase = base;
        AParts.JsDataClassClass = base + QStringLiteral("__Class");
        AParts.JsLookupBase = base + QStringLiteral("__LookupField");
        AImports.AddClass(base);
    }
    // The app class replaces all four names, so neither its description nor its lookup class
    // extends that of a base class.
    if (AClassName == QLatin1String("SYS$APP")) {
        AParts.JsBase = QStringLiteral("__App");
        AParts.JsDataClassClass = QStringLiteral("__Class");
        AParts.JsImplBase = QStringLiteral("__app");
        AParts.JsLookupBase = QStringLiteral("__LookupField");
    } else if (IsGranteeClass(AClassName)) {
        // Only the record base and the registration name change here. JsImplBase picks the
        // registration function: with __grantee the module ends in a call to
        // __register_class_derived_from___grantee.
        AParts.JsBase = QStringLiteral("__Grantee");
        AParts.JsImplBase = QStringLiteral("__grantee");
    } else if (AClassName.startsWith(QLatin1String("LOG$"))) {
        // Log classes use the same name twice, as the script class to extend and as the suffix of
        // the registration function.
        AParts.JsBase = AParts.JsImplBase = QStringLiteral("__log");
    }
}

void ReadLayout(IDataClass* ADataClass, TClassParts& AParts) {
    // Line breaks in the layout code get two tabs behind them, which indents the continued lines.
    // The emptiness test works on the same text, since the replacement adds nothing to an empty
    // string.
    QString layoutCode = ADataClass->GetAttributesLayoutCode();
    layoutCode.replace(QLatin1String("\r\n"), QLatin1String("\r\n\t\t"));
    if (layoutCode.isEmpty()) {
        // Without layout code the member is still written and returns undefined, so the class does
        // not inherit the layout of its base through the getter.
        AParts.LayoutMember = QStringLiteral("  get attributesLayout() {\n    return undefined;\n  }\n");
        return;
    }
    // The layout code is joined in by concatenation, not through arg, so a percent sign followed
    // by a digit in it is kept as written.
    AParts.LayoutValue = QStringLiteral("new Attributes(") + layoutCode + u')';
    AParts.LayoutMember =
        QStringLiteral("  __attributesLayout = undefined;\n"
                       "  get attributesLayout() {\n"
                       "    if (this.__attributesLayout === undefined) this.__attributesLayout = ") +
        AParts.LayoutValue + QStringLiteral(";\n    return this.__attributesLayout;\n  }\n");
    // L is a template tag: called as L`text ${x}` it receives the literal parts and the values and
    // passes them to the localization object of the class. It is emitted only together with a
    // layout, and the class name in it is read when L is called, which is why it may stand above
    // the class.
    AParts.Localization = QStringLiteral("function L(literals, ...values) {\n"
                                         "  return {JSCLASS}.localization.localize(literals, ...values);\n"
                                         "}");
}

// An app member of the record class: a system class imports the app when it is initialized, any
// other class imports it with the module.
void AddAppMember(bool ASystem, const QString& AApp, const char* AMember, TImports& AImports,
                  TClassParts& AParts) {
    // A class without this app gets no member at all, so a read in the script falls through to the
    // getter of a base class, if that has one.
    if (AApp.isEmpty()) return;
    const QString app = Checked(AApp, true);
    const QString member = QLatin1String(AMember);
    // A system class does not import its app at module level. The member stays undefined until
    // __initialize has awaited the dynamic import, and __uninitialize clears it again, so script
    // code may read it only between those two calls.
    if (ASystem) {
        AParts.AppMembers +=
            QStringLiteral("  static #%1 = undefined;\n  static get %1() { return {JSCLASS}.#%1; }\n")
                .arg(member);
        // The import names the app in full, and the bracket access takes the export named by its
        // last part. For "Crm.Orders" that is quorvane:Crm.Orders and then Orders. The optional
        // access gives undefined when the import yields no module object.
        AParts.Initialize += QStringLiteral("    {JSCLASS}.#%1 = (await import(`quorvane:%2`))?.[`%3`];\n")
                                 .arg(member, app, AppClassName(app));
        AParts.Uninitialize += QStringLiteral("    {JSCLASS}.#%1 = undefined;\n").arg(member);
    } else {
        // The getter returns the imported binding by name at the time of the call, so the app is
        // not touched while the class itself is being set up.
        AParts.AppMembers +=
            QStringLiteral("  static get %1() { return %2; }\n").arg(member, AppClassName(app));
        AImports.AddApp(app);
    }
}

// The editor app is read before the search app, which fixes the order of their imports. When both
// name the same app, TImports writes one import and both getters use it.
void ReadAppMembers(IDataClass* ADataClass, TImports& AImports, TClassParts& AParts) {
    const bool system = ADataClass->IsSystemClass();
    AddAppMember(system, ADataClass->EditorApp(), "editorApp", AImports, AParts);
    AddAppMember(system, ADataClass->SearchApp(), "searchApp", AImports, AParts);
}

// Each field feeds up to four pieces: a static getter on the record class, an object in the
// description class, one in the lookup-field class, and a value accessor. All use the same script
// name and index, so a change to one piece has to keep the others in step.
void ReadFields(IDataClass* ADataClass, const QString& AJsClass, const QStringList& AReserved,
                const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError, TImports& AImports,
                TClassParts& AParts) {
    TClassFields* fields = ADataClass->GetNormalizedFields();
    if (!fields) return;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        // Skipped fields still count in i. With script names "id", "" and "name" the written
        // indexes are 0 and 2, so they keep pointing into the normalized list.
        if (field->GetJavaScriptName().isEmpty()) continue;
        const QString X = Checked(field->GetJavaScriptName());
        AParts.StaticGetters += QStringLiteral("  static get %1() { return this.dataClass.%1; }\n").arg(X);
        QString fieldClass = QStringLiteral("__Field");
        if (field->IsLookup()) {
            // A resolved lookup takes the lookup-field class of the other data class, so a script
            // can walk on through its fields. The import is needed because the generated text
            // names that class.
            if (IDataClass* looked = LookupClass(field)) {
                const QString L = Checked(looked->GetJSName());
                fieldClass = L + QStringLiteral("__LookupField");
                AImports.AddClass(L);
            } else {
                ReportMissingLookup(AOnError, AJsClass, field);
            }
        }
        // The description class owns its fields, so they get this as data class and no parent. In
        // the lookup-field class below, the data class is that of the module, and this is the
        // parent, which keeps the path through which the field was reached.
        AParts.ClassFields +=
            FieldObject(QStringLiteral("this"), i, field, X, fieldClass, QStringLiteral("undefined"));
        AParts.LookupFields += FieldObject(QStringLiteral("{JSCLASS}.dataClass"), i, field, X, fieldClass,
                                           QStringLiteral("this"));
        // Reserved names lose only the value accessor. The static getter and the field objects
        // were already written, so the field can still be used in queries.
        if (!AReserved.contains(X)) AParts.Accessors += ValueAccessor(i, field, X);
    }
}

// The master-detail dependants, each script name once (without regard to case).
void ReadDetails(IDataClass* ADataClass, TImports& AImports, TClassParts& AParts) {
    // HasDetails is asked first, so the list of dependants is not requested for a class without
    // details.
    if (!ADataClass->HasDetails()) return;
    const TRef<IDataClassDependencies> dependants = ADataClass->GetClassesDependOnMe();
    if (!dependants) return;
    QSet<QString> seen;
    int32_t n = 0;
    for (int32_t k = 0; k < dependants->Count(); ++k) {
        const TRef<IDataClassDependency> entry = dependants->Get(k);
        const QString D = entry->GetJSName();
        // Names are compared in lower case, so "Lines" and "lines" count as one. The name is
        // entered before the type is looked at, so the first entry that carries a name decides
        // whether and how it is used.
        if (seen.contains(D.toLower())) continue;
        seen.insert(D.toLower());
        if (D.isEmpty() || entry->GetType() != TDataClassTypes::MasterDetailDependency) continue;
        // The entry can name a class that has no object behind it. Such a detail is left out
        // without a report and takes no number.
        const TRef<IDataClass> other = entry->GetRefDataClassObject();
        if (!other) continue;
        // Called for its exception only. It also ensures that D contains no percent sign, which
        // the two chained arg calls below depend on: the second call scans the text that D was put
        // into.
        Checked(D);
        const QString C = Checked(other->GetJSName());
        // The counter n rises only for details that are written, so their numbers run without
        // gaps. If the first and third of three entries are kept, they get 0 and 1, not 0 and 2.
        AParts.DetailGetters +=
            QStringLiteral("  get %1() {\nreturn this.__getD(%2);\n  }\n").arg(D).arg(n++);
        // The detail's description object is of the other class's __Class and is made on first
        // access. It gets an empty alias and this as its parent, matching the constructor order of
        // database name, script name, alias, parent.
        AParts.DetailObjects +=
            QStringLiteral("  #%1 = undefined;\n"
                           "  get %1() {\n"
                           "    if (this.#%1 === undefined) this.#%1 = new %2__Class(%3, %4, '', this);\n"
                           "    return this.#%1;\n"
                           "  }\n")
                .arg(D, C, QuotedJsString(other->GetName()), QuotedJsString(C));
        AParts.StaticGetters += QStringLiteral("  static get %1() { return this.dataClass.%1; }\n").arg(D);
        AImports.AddClass(C);
    }
}

// as builds a new description with the same names and parent but another alias, so the shared
// description object of the class is not changed. {CLASS} takes the database name, {JSCLASS} the
// script name.
QString DescriptionClass(bool AExport, bool AExpression, const TClassParts& AParts) {
    return ClassHead(AExport, AExpression, QStringLiteral("{JSCLASS}__Class"),
                     QStringLiteral("{JSDATACLASSCLASS}")) +
           QStringLiteral("  as(alias) {\n"
                          "    return new {JSCLASS}__Class(this.classDatabaseName, "
                          "this.className, alias, this.classParent);\n"
                          "  }\n"
                          "  __localization = new ObjectLocalization('{CLASS}');\n"
                          "  get localization() {\n"
                          "    return this.__localization;\n"
                          "  }\n") +
           AParts.LayoutMember + AParts.ClassFields + AParts.DetailObjects + QStringLiteral("}");
}

// as copies every constructor argument except that the alias takes the place of the script name
// argument's neighbour in effect through fieldDatabaseName and fieldName, in the constructor's
// order.
QString LookupFieldClass(bool AExport, bool AExpression, const TClassParts& AParts) {
    return ClassHead(AExport, AExpression, QStringLiteral("{JSCLASS}__LookupField"),
                     QStringLiteral("{JSLOOKUPBASE}")) +
           QStringLiteral(
               "  as(alias) {\n"
               "    return new {JSCLASS}__LookupField(this.dataClass, this.fieldIndex, this.fieldSource, "
               "this.fieldDatabaseName, this.fieldName, this.fieldParent);\n"
               "  }\n") +
           AParts.LookupFields + QStringLiteral("}");
}

// The text is one class body: the static description object, the constructor, the class-level
// getters, the fields, the details, and last the class's own script. The static member is
// evaluated as soon as the class is defined, so the __Class text must stand earlier in the module.
QString RecordClass(IDataClass* ADataClass, bool AExport, bool AExpression, bool AIsApp,
                    bool AOmitClassScript, const TClassParts& AParts) {
    QString recordClass =
        ClassHead(AExport, AExpression, QStringLiteral("{JSCLASS}"), QStringLiteral("{JSBASE}")) +
        QStringLiteral("  static #dataClass = new {JSCLASS}__Class('{CLASS}', '{JSCLASS}');\n");
    // The app class takes start arguments and passes them to its base. The other classes take a
    // description object that defaults to the static one, which lets a caller hand in an aliased
    // description instead.
    recordClass +=
        AIsApp ? QStringLiteral("  constructor(args = undefined) {\n    super(args);\n  }\n")
               : QStringLiteral(
                     "  constructor(dataClass = {JSCLASS}.#dataClass) {\n    super(dataClass);\n  }\n");
    // Written even when the class has no apps, in which case __initialize has an empty body.
    // __uninitialize also drops the description object, so the dataClass getters return undefined
    // after it has run.
    if (ADataClass->IsSystemClass())
        recordClass += QStringLiteral("  static async __initialize() {\n") + AParts.Initialize +
                       QStringLiteral("  }\n  static __uninitialize() {\n") + AParts.Uninitialize +
                       QStringLiteral("    {JSCLASS}.#dataClass = undefined;\n  }\n");
    recordClass += QStringLiteral("  static get dataClass() { return {JSCLASS}.#dataClass; }\n"
                                  "  static get baseClass() { return {BASECLASS}; }\n"
                                  "  static get rootClass() { return {ROOTCLASS}; }\n"
                                  "  get class() { return {JSCLASS}; }\n"
                                  "  get dataClass() { return {JSCLASS}.#dataClass; }\n");
    if (ADataClass->IsDocumentClass())
        recordClass +=
            QStringLiteral("  static get ocrTemplates() { return {JSCLASS}.#dataClass.ocrTemplates; }\n");
    recordClass += AParts.AppMembers + AParts.StaticGetters + AParts.Accessors + AParts.DetailGetters;
    // The class script comes last inside the body. In a script class a later member replaces an
    // earlier public one of the same name, so the script can redefine generated getters. It cannot
    // hold a constructor, since one is already written and a second is a syntax error. The added
    // line break keeps a closing // comment from swallowing the brace.
    if (!AOmitClassScript) recordClass += ADataClass->GetScript() + u'\n';
    recordClass += u'}';
    return recordClass;
}

// The collection class is named by adding s to the script name, and so is its base: Order extends
// __Record gives Orders extends __Records. The registration calls and the declarations build the
// names the same way.
QString RecordsClass(bool AExport, bool AExpression, bool AIsApp, const QString& AExtra) {
    QString recordsClass =
        ClassHead(AExport, AExpression, QStringLiteral("{JSCLASS}s"), QStringLiteral("{JSBASE}s"));
    // The app's collection gets no constructor here and so uses the one it inherits.
    if (!AIsApp)
        recordsClass += QStringLiteral(
            "  constructor( dataClass = {JSCLASS}.dataClass ) {\n    super(dataClass);\n  }\n");
    recordsClass += QStringLiteral("  get class() { return {JSCLASS}; }\n"
                                   "  get baseClass() { return {BASECLASS}; }\n"
                                   "  get rootClass() { return {ROOTCLASS}; }\n"
                                   "  get dataClass() { return {JSCLASS}.dataClass; }\n") +
                    AExtra;
    // Extra text without a final line break gets one, so that a // comment at its end does not
    // take in the closing brace.
    if (!AExtra.isEmpty() && !AExtra.endsWith(u'\n')) recordsClass += u'\n';
    recordsClass += u'}';
    return recordsClass;
}

} // namespace

QString JSGenerate_Class(IDataClass* ADataClass, bool AExportClasses, bool AClassExpressions,
                         bool ACachedImports, bool AOmitClassScript, const QString& ARecordsClassExtra,
                         const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError) {
    // Exporting and class expressions exclude each other, and exporting wins. Passing both flags
    // as true gives export class declarations.
    const bool expressions = !AExportClasses && AClassExpressions;
    const QString className = Checked(ADataClass->GetName());
    const QString jsClass = Checked(ADataClass->GetJSName());
    const QStringList reserved = JSReservedNames(ADataClass);
    // Shared by the readers below. The import lines come out in the order of these calls: base
    // class, apps, looked-up classes, then details, with repeats dropped.
    TImports imports(jsClass, ACachedImports);
    TClassParts parts;
    ReadBaseNames(ADataClass, className, imports, parts);
    // Kept separate from TClassParts because the root is needed only for the placeholder at the
    // end. An unusable root name raises here, after the base name was checked.
    const QString rootName = RootName(ADataClass);
    ReadLayout(ADataClass, parts);
    ReadAppMembers(ADataClass, imports, parts);
    ReadFields(ADataClass, jsClass, reserved, AOnError, imports, parts);
    ReadDetails(ADataClass, imports, parts);

    // The four classes.
    const QString descriptionClass = DescriptionClass(AExportClasses, expressions, parts);
    // Like the description class this depends on the finished parts, so all readers must have run.
    // The class pieces themselves are pure text and still carry placeholders.
    const QString lookupClass = LookupFieldClass(AExportClasses, expressions, parts);
    const bool isApp = className == QLatin1String("SYS$APP");
    const QString recordClass =
        RecordClass(ADataClass, AExportClasses, expressions, isApp, AOmitClassScript, parts);
    const QString recordsClass = RecordsClass(AExportClasses, expressions, isApp, ARecordsClassExtra);

    const QString crlf = QStringLiteral("\r\n");
    // The order matters when the module runs. Imports give the base classes, the description class
    // must exist before the record class creates its static description object, and the
    // registration calls come last because they use the finished classes.
    QString text =
        imports.Text() + crlf + parts.Localization + crlf + descriptionClass + crlf + lookupClass + crlf +
        recordClass + crlf + recordsClass + crlf +
        QStringLiteral("__register_class_derived_from_{JSIMPLBASE}('{JSBASE}', '{JSCLASS}', {JSCLASS}, "
                       "{JSCLASS}.dataClass);") +
        crlf +
        QStringLiteral(
            "__register_class_derived_from_{JSIMPLBASE}s('{JSBASE}s', '{JSCLASS}s', {JSCLASS}s);") +
        crlf;

    // Placeholders, over the whole text.
    ReplaceAll(text, "{CLASS}", className);
    // The search includes both braces, so {CLASS} does not match inside {JSCLASS}. Replacement
    // covers the whole text, including the class script and the extra collection text, so the same
    // placeholders written there are filled as well.
    ReplaceAll(text, "{JSCLASS}", jsClass);
    ReplaceAll(text, "{JSBASE}", parts.JsBase);
    ReplaceAll(text, "{JSIMPLBASE}", parts.JsImplBase);
    ReplaceAll(text, "{JSDATACLASSCLASS}", parts.JsDataClassClass);
    ReplaceAll(text, "{JSLOOKUPBASE}", parts.JsLookupBase);
    // Only the built-in __Record is written as undefined. With a base such as __App or __Grantee
    // that name itself is returned by baseClass.
    ReplaceAll(text, "{BASECLASS}",
               parts.JsBase == QLatin1String("__Record") ? QStringLiteral("undefined") : parts.JsBase);
    ReplaceAll(text, "{ROOTCLASS}",
               rootName == QLatin1String("__Record") ? QStringLiteral("undefined") : rootName);
    ReplaceAll(text, "{LAYOUT}", parts.LayoutValue);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Generators

QString JSGenerate_Generators(IGenerators* AGenerators) {
    // The function wrapper keeps the generator classes out of the global scope; scripts reach them
    // through globalThis.generators, which must exist before this text runs. A null list is
    // accepted and gives an empty wrapper.
    QString text = QStringLiteral("(()=>{\n");
    for (int32_t i = 0; AGenerators && i < AGenerators->Count(); ++i) {
        const TRef<IGenerator> generator = AGenerators->Get(i);
        const QString name = Checked(generator->GetName());
        const QString code = generator->GetCode();
        // A generator's own code must declare a class or other binding with the generator's name,
        // since the next statement assigns it by that name. Without code an empty subclass of
        // Generator stands in.
        text += code.isEmpty() ? QStringLiteral("class %1 extends Generator {}").arg(name) : code;
        // Starts with a line break, so code that ends in a // comment does not hide the
        // assignment.
        text += QStringLiteral("\nglobalThis.generators.%1 = %1;\n\n").arg(name);
    }
    return text + QStringLiteral("}) ()");
}

// ---------------------------------------------------------------------------------------------
// Base types

namespace {

// Holds bare pointers and owns nothing, so the characters must outlive every use. String literals
// meet this, and WhereOperators keeps its computed texts in a static list for the same reason.
struct TMember {
    const char* Name;
    // Script text, not a number. For numeric enumerations it is written as it stands, so "1 << 9"
    // reaches the script as that expression and evaluates to 512 there.
    const char* Value;
};

// One description gives both the script class and its declaration, through EnumScript and
// EnumDeclaration, so the two cannot list different members.
struct TEnumClass {
    const char* Name;
    // Chooses the script base class, String or Number, and whether the values are written as
    // quoted texts or bare.
    bool IsString;
    std::vector<TMember> Members;
    // Texts written as template literals rather than quoted strings.
    bool TemplateTexts = false;
    // The declared type of the members, when it is not number or string.
    const char* DeclaredType = nullptr;
    // Static methods after the members, and their declarations.
    QString Methods = {};
    // Must be extended together with Methods: a method added to one alone would exist in the
    // script without a declared type, or the reverse.
    QString MethodDeclarations = {};
};

// The enumeration classes up to ClassFieldVisibility, and those after it.
const std::vector<TEnumClass>& EnumsBefore() {
    // These must be written before SDerivedScript, because DesignPropertyValueType extends
    // AttributeValueType, and a class has to exist before another can extend it.
    static const std::vector<TEnumClass> enums = {
        {"AttributeKind",
         false,
         {{"Field", "0"},
          {"Panel", "1"},
          {"Sheet", "2"},
          {"Space", "3"},
          {"Button", "4"},
          {"Image", "5"},
          {"HorizontalSplit", "6"}}},
        {"AttributeValueType",
         false,
         {{"Unknown", "0"},    {"Boolean", "1"},   {"Integer", "2"},    {"Largeint", "3"}, {"Numeric", "4"},
          {"Currency", "5"},   {"Float", "6"},     {"Double", "7"},     {"Bcd", "8"},      {"Date", "9"},
          {"Time", "10"},      {"DateTime", "11"}, {"FixString", "12"}, {"String", "13"},  {"Password", "14"},
          {"HyperLink", "15"}, {"Memo", "16"},     {"RichText", "17"},  {"Blob", "18"},    {"Image", "19"},
          {"Object", "20"}}},
        {"AttributeRawType",
         false,
         {{"Empty", "0"},
          {"Integer", "3"},
          {"Integer64", "20"},
          {"AnsiString", "256"},
          {"String", "258"},
          {"Double", "5"},
          {"Currency", "6"},
          {"Date", "7"},
          {"Boolean", "11"},
          {"Object", "73"},
          {"ByteArray", "8209"}}},
        {"ApplicationType",
         true,
         {{"Application", "A"},
          {"Container", "C"},
          {"Module", "M"},
          {"Web", "W"},
          {"UserControl", "U"},
          {"UserDialog", "D"},
          {"UserTemplate", "T"},
          {"ApplicationTemplate", "P"},
          {"FileTemplate", "F"}}},
        {"DataClassFlags",
         false,
         {{"HasFiles", "1 << 9"},
          {"HasSecurity", "1 << 10"},
          {"HasRecordIntegrity", "1 << 11"},
          {"MonitorUserAccess", "1 << 12"},
          {"CustomClass", "1 << 13"},
          {"MemoryClass", "1 << 14"},
          {"HasDetails", "1 << 15"},
          {"CompressFiles", "1 << 16"},
          {"EncryptFiles", "1 << 17"},
          {"HasFileIntegrity", "1 << 18"},
          {"LogChanges", "1 << 19"},
          {"ForDeletition", "1 << 20"},
          {"DontCheckSQL", "1 << 21"},
          {"UseRecycleBin", "1 << 22"},
          {"InValid", "1 << 23"},
          {"Questionable", "1 << 24"},
          {"ToDo", "1 << 25"}}},
        {"ClassFieldVisibility",
         true,
         {{"Search", "search"}, {"Result", "result"}, {"Attribute", "attribute"}}},
    };
    return enums;
}

// WhereOperator: the condition operators by ordinal, the brackets left out.
TEnumClass WhereOperators() {
    // Static because TMember keeps only pointers into these byte arrays. The list is built once
    // and not changed afterwards, so the pointers stay valid for every TEnumClass made from it.
    static const std::vector<std::pair<QByteArray, QByteArray>> members = [] {
        std::vector<std::pair<QByteArray, QByteArray>> list;
        // The names come from Qt's meta-object data, so an operator added to TConditionOperator
        // appears in the script without an edit here, provided its key keeps the two-letter
        // prefix.
        const QMetaEnum operators = QMetaEnum::fromType<TConditionOperator>();
        for (int k = 0; k < operators.keyCount(); ++k) {
            const auto value = TConditionOperator(operators.value(k));
            // Brackets are left out of members, so they also stay out of the ordinal lists that
            // the methods below are built from.
            if (value == coOpenBracket || value == coCloseBracket) continue;
            // Cuts the first two characters off the key, the "co" prefix seen in coOpenBracket,
            // and keeps the enumerator's numeric value rather than its position k.
            list.emplace_back(QByteArray(operators.key(k)).mid(2), QByteArray::number(int(value)));
        }
        return list;
    }();
    TEnumClass where{"WhereOperator", false, {}};
    for (const auto& [name, value] : members)
        where.Members.push_back({name.constData(), value.constData()});
    // The classification the server and the desktop go by, so that a script names no operators of
    // its own for it.
    const auto method = [&](const char* AName, bool (*AIs)(TConditionOperator)) {
        // Runs the C++ classification over every member and writes the result as a fixed list. If
        // operators 3 and 4 matched, isValueLess would read return [3, 4].includes(Number(op));.
        // Number lets the script pass an operator that arrives as text.
        QStringList ordinals;
        for (const auto& [name, value] : members)
            if (AIs(TConditionOperator(value.toInt()))) ordinals << QString::fromLatin1(value);
        where.Methods += QStringLiteral("  static %1(op) { return [%2].includes(Number(op)); }\n")
                             .arg(QLatin1String(AName), ordinals.join(QStringLiteral(", ")));
        where.MethodDeclarations += QStringLiteral("  static %1(op: number): boolean;\n").arg(QLatin1String(AName));
    };
    // The script name is a literal while the test is the C++ function, so renaming that function
    // does not change what scripts call.
    method("isValueLess", IsValueLessOperator);
    method("isDateRelative", IsDateRelativeOperator);
    return where;
}

const std::vector<TEnumClass>& EnumsAfter() {
    // Built by a lambda because some entries are computed or need the optional members. The order
    // of the list is the order of the classes in both outputs.
    static const std::vector<TEnumClass> enums = [] {
        std::vector<TEnumClass> list = {
            {"Align",
             false,
             {{"None", "0"}, {"Top", "1"}, {"Bottom", "2"}, {"Left", "3"}, {"Right", "4"}, {"Client", "5"}}},
            {"Alignment", false, {{"Auto", "-1"}, {"Left", "0"}, {"Right", "1"}, {"Center", "2"}}},
            {"VerticalAlignment", false, {{"Top", "0"}, {"Center", "1"}, {"Bottom", "2"}}},
            {"SortingOrder", true, {{"Asc", "asc"}, {"Desc", "desc"}}},
            {"SummaryKind",
             true,
             {{"Sum", "sum"}, {"Min", "min"}, {"Max", "max"}, {"Count", "count"}, {"Avg", "avg"}}},
            {"SummaryPosition",
             true,
             {{"Group", "group"}, {"GroupFooter", "groupfooter"}, {"Footer", "footer"}}},
        };
        // The returned structure is a temporary, yet its member pointers remain good, since they
        // refer to the static list inside WhereOperators.
        list.push_back(WhereOperators());
        // The final true sets TemplateTexts, so the texts of this class are written by
        // QuotedJsLiterals instead of QuotedJsString.
        list.push_back({"SortOrder", true, {{"None", "none"}, {"Asc", "asc"}, {"Desc", "desc"}}, true});
        // The values are not consecutive: after 7 comes 10, and after 11 comes 13. They must be
        // kept as given and not renumbered. TemplateTexts has to be spelled out as false here in
        // order to reach DeclaredType, which makes the members Number instead of number.
        list.push_back({"FileAttribute",
                        false,
                        {{"ReadOnly", "0"},
                         {"Hidden", "1"},
                         {"System", "2"},
                         {"Directory", "3"},
                         {"Archive", "4"},
                         {"Device", "5"},
                         {"Normal", "6"},
                         {"Temporary", "7"},
                         {"Compressed", "10"},
                         {"Offline", "11"},
                         {"Encrypted", "13"},
                         {"SymLink", "14"}},
                        false,
                        "Number"});
        list.push_back({"LogAction",
                        true,
                        {{"Created", "C"},
                         {"Modified", "M"},
                         {"Deleted", "D"},
                         {"Version", "V"},
                         {"Granted", "G"},
                         {"Revoked", "R"},
                         {"Scheduler", "S"},
                         {"Other", "O"}},
                        true});
        return list;
    }();
    return enums;
}

// For Align this gives class Align extends Number, with members such as static Top = 1;. The
// methods follow the members, and for most of the enumerations that part is empty.
QString EnumScript(const TEnumClass& AEnum) {
    QString text = QStringLiteral("class %1 extends %2 {\n")
                       .arg(QLatin1String(AEnum.Name),
                            AEnum.IsString ? QStringLiteral("String") : QStringLiteral("Number"));
    for (const TMember& m : AEnum.Members) {
        const QString value = QLatin1String(m.Value);
        // Numeric values go out bare, so the flag expressions stay expressions. Text values are
        // quoted, and TemplateTexts matters only for string enumerations.
        text += QStringLiteral("  static %1 = %2;\n")
                    .arg(QLatin1String(m.Name), !AEnum.IsString       ? value
                                                : AEnum.TemplateTexts ? QuotedJsLiterals(value)
                                                                      : QuotedJsString(value));
    }
    return text + AEnum.Methods + QStringLiteral("}\n");
}

// Mirrors EnumScript without the values: a member of Align becomes static readonly Top: number;.
QString EnumDeclaration(const TEnumClass& AEnum) {
    QString text = QStringLiteral("declare class %1 extends %2 {\n")
                       .arg(QLatin1String(AEnum.Name),
                            AEnum.IsString ? QStringLiteral("String") : QStringLiteral("Number"));
    // An explicit DeclaredType wins over the type that follows from IsString. It affects the
    // declaration alone; the script text is the same with or without it.
    const QString type = AEnum.DeclaredType ? QLatin1String(AEnum.DeclaredType)
                         : AEnum.IsString   ? QStringLiteral("string")
                                            : QStringLiteral("number");
    for (const TMember& m : AEnum.Members)
        text += QStringLiteral("  static readonly %1: %2;\n").arg(QLatin1String(m.Name), type);
    return text + AEnum.MethodDeclarations + QStringLiteral("}\n");
}

// The extends clauses are evaluated as soon as this text runs. AttributeValueType comes from
// EnumsBefore in the same script, while Attribute and AttributeSpace have to be in scope already.
const char* const SDerivedScript = "class DesignProperty extends Attribute {\n"
                                   "  constructor(name, type, value, defaultValue, possibleValues) {\n"
                                   "    super({ name: name, label: name, type: type, value: value, "
                                   "defaultValue: defaultValue, values: possibleValues });\n"
                                   "  }\n"
                                   "}\n"
                                   "class DesignPropertyValueType extends AttributeValueType {}\n"
                                   "class AttributeText extends AttributeSpace {}\n";

// Has to be kept in step with SDerivedScript by hand, since nothing here derives one text from the
// other.
const char* const SDerivedDeclarations =
    "declare class DesignProperty extends Attribute {\n"
    "  constructor( name: string, type: AttributeValueType, value?: any, defaultValue?: any, "
    "possibleValues?: AttributeValueArray );\n"
    "}\n"
    "declare class DesignPropertyValueType extends AttributeValueType {}\n"
    "declare class AttributeText extends AttributeSpace {}\n";

// __queryGetClassSafe accepts a description object or a record class and throws a string for
// anything else. __safeBoolToString treats text apart from other values: 'T' and '1' give 'T', any
// other text, 'true' included, gives 'F'. Values that are not text go by their truth, so 1 gives
// 'T' and 0 gives 'F'. The boolean setters of ValueAccessor rely on it.
const char* const SUtilities =
    "function __queryGetClassSafe(dataClass) {\n"
    "  if (dataClass instanceof __class) return dataClass;\n"
    "  if (typeof dataClass === 'function' && dataClass.prototype instanceof __record) return "
    "dataClass.dataClass;\n"
    "  throw `Incorect parameter! ${dataClass} can cannot be treated as DataClass object!`;\n"
    "}\n"
    "function __safeBoolToString(val) {\n"
    "  if (typeof val === 'string' || val instanceof String) return (val == 'T' || val == '1') ? 'T' : 'F';\n"
    "  return Boolean(val) ? 'T' : 'F';\n"
    "}\n"
    "//"
    "****************************************************************************************************\n";

} // namespace

// The 'use strict' directive has to stay the first statement, as it has no effect further down.
// The rest follows dependency order: enumerations, the classes derived from them, the remaining
// enumerations, and the helper functions.
void JSGenerate_BaseTypes(QString& AScript, QString& ADefines, bool ADeclarations) {
    QString script = QStringLiteral("'use strict';\n");
    QString defines;
    for (const TEnumClass& e : EnumsBefore()) {
        script += EnumScript(e);
        defines += EnumDeclaration(e);
    }
    script += QLatin1String(SDerivedScript);
    defines += QLatin1String(SDerivedDeclarations);
    for (const TEnumClass& e : EnumsAfter()) {
        script += EnumScript(e);
        defines += EnumDeclaration(e);
    }
    script += QLatin1String(SUtilities);
    // The script replaces whatever AScript held. ADefines is written only when declarations are
    // asked for and otherwise keeps its former content, although the text is built in both cases.
    AScript = script;
    if (ADeclarations) ADefines = defines;
}

// ---------------------------------------------------------------------------------------------
// Declarations

namespace {

// Used for fields without a resolved lookup class. Every numeric type becomes number, whatever its
// width or precision, and types not listed become any.
QString DeclaredType(TDataClassField::DataType AType) {
    switch (AType) {
    case TDataClassField::dtBoolean:
        return QStringLiteral("boolean");
    case TDataClassField::dtInteger:
    case TDataClassField::dtLargeint:
    case TDataClassField::dtNumeric:
    case TDataClassField::dtCurrency:
    case TDataClassField::dtFloat:
    case TDataClassField::dtDouble:
    case TDataClassField::dtFMTBcd:
        return QStringLiteral("number");
    case TDataClassField::dtDate:
    case TDataClassField::dtTime:
    case TDataClassField::dtDateTime:
        return QStringLiteral("Date");
    case TDataClassField::dtFixString:
    case TDataClassField::dtVarString:
    case TDataClassField::dtPassword:
    case TDataClassField::dtHyperLink:
    case TDataClassField::dtMemo:
    case TDataClassField::dtRichText:
        return QStringLiteral("string");
    default:
        return QStringLiteral("any");
    }
}

} // namespace

// Describes the same class that JSGenerate_Class writes, so names, reserved fields and setters
// must follow the same rules in both. A lookup class that cannot be found is reported through
// AOnError, and the field is declared as __Field.
QString JSGenerate_ClassTypeDefines(IDataClass* ADataClass, const QString& ARecordsExtra,
                                    const JSGenerate_ClassTypeDefines_ErrorCallback& AOnError) {
    const QString className = ADataClass->GetName();
    const QString jsClass = Checked(ADataClass->GetJSName());
    const QString rootName = RootName(ADataClass);
    const QString rootText = rootName == QLatin1String("__Record") ? QStringLiteral("undefined") : rootName;
    QStringList dependencies;
    // Collects the classes to import, in order of first use. The class itself is left out, as it
    // is declared in this very module.
    const auto depend = [&](const QString& AName) {
        if (AName != jsClass && !dependencies.contains(AName)) dependencies << AName;
    };
    QString baseName = QStringLiteral("__Record"), descriptionBase = QStringLiteral("__Class"),
            lookupBase = QStringLiteral("__LookupField");
    const TRef<IDataClass> baseClass = ADataClass->GetBaseClass();
    // The names taken from the base class are set before the special cases below, which replace
    // only baseName. So a grantee class with a base still extends that base's __Class and
    // __LookupField, and the base stays in the import list.
    if (baseClass) {
        baseName = Checked(baseClass->GetJSName());
        descriptionBase = baseName + QStringLiteral("__Class");
        lookupBase = baseName + QStringLiteral("__LookupField");
        depend(baseName);
    }
    if (className == QLatin1String("SYS$APP"))
        baseName = QStringLiteral("__App");
    else if (IsGranteeClass(className))
        baseName = QStringLiteral("__Grantee");
    else if (className.startsWith(QLatin1String("LOG$")))
        baseName = QStringLiteral("__log");
    const QStringList reserved = JSReservedNames(ADataClass);

    QString recordLines, lookupLines;
    // Nothing is indexed here, so the loop walks the fields directly. Fields without a script name
    // are passed over, as in the script.
    if (TClassFields* fields = ADataClass->GetNormalizedFields()) {
        for (TClassField* field : *fields) {
            if (field->GetJavaScriptName().isEmpty()) continue;
            const QString X = Checked(field->GetJavaScriptName());
            const bool isReserved = reserved.contains(X);
            const bool own = field->GetLevel() == 0;
            IDataClass* looked = LookupClass(field);
            // LookupClass also returns null for plain fields, hence the extra test: only a lookup
            // without a class is worth a report.
            if (field->IsLookup() && !looked) ReportMissingLookup(AOnError, jsClass, field);
            QString fieldType, valueType;
            // For a lookup on Customer the field is declared as Customer__LookupField and its
            // value as Customer. The script name is checked because it becomes part of both types.
            if (looked) {
                const QString L = Checked(looked->GetJSName());
                depend(L);
                fieldType = L + QStringLiteral("__LookupField");
                valueType = L;
            } else {
                fieldType = QStringLiteral("__Field");
                valueType = DeclaredType(field->DataType());
            }
            // Declared for reserved names too, matching the static getters of the script. The
            // accessors in the block below are withheld for them, as the base class declares its
            // own.
            recordLines += QStringLiteral("  static readonly %1: %2;\n").arg(X, fieldType);
            if (!isReserved) {
                recordLines += QStringLiteral("  get %1(): %2;\n").arg(X, valueType);
                // Level 0 only, the same condition under which ValueAccessor writes a setter.
                if (own) recordLines += QStringLiteral("  set %1( value: %2 ): void;\n").arg(X, valueType);
            }
            lookupLines += QStringLiteral("  readonly %1: %2;\n").arg(X, fieldType);
        }
    }
    QString detailLines;
    if (ADataClass->HasDetails()) {
        if (const TRef<IDataClassDependencies> dependants = ADataClass->GetClassesDependOnMe()) {
            for (int32_t k = 0; k < dependants->Count(); ++k) {
                const TRef<IDataClassDependency> entry = dependants->Get(k);
                if (entry->GetJSName().isEmpty() ||
                    entry->GetType() != TDataClassTypes::MasterDetailDependency)
                    continue;
                const TRef<IDataClass> other = entry->GetRefDataClassObject();
                if (!other) continue;
                // A detail is declared as the collection of the other class. An entry named lines
                // that refers to OrderLine gives readonly lines: OrderLines;.
                detailLines += QStringLiteral("  readonly %1: %2s;\n")
                                   .arg(Checked(entry->GetJSName()), Checked(other->GetJSName()));
            }
        }
    }

    // Put into the text exactly once, at one of two places chosen by the class name, so the single
    // closing brace at the very end matches in both cases.
    const QString moduleLine = QStringLiteral("declare module \"class:%1\" {\n").arg(jsClass);
    QString text;
    // An ordinary class opens its module first, with its imports, so its declarations live inside
    // the module. A class with the SYS$ prefix is declared outside, where it is visible without an
    // import, and its module block holds only the export.
    if (!StartsWithSys(className)) {
        text += moduleLine;
        for (const QString& d : dependencies)
            text += QStringLiteral("  import {%1, %1s, %1__LookupField} from %2;\n")
                        .arg(d, QuotedJsString(QStringLiteral("class:") + d));
    }
    text += QStringLiteral(
                "declare class %1__Class extends %2 {\n"
                "  constructor( dcDBName: string, dcJSname: string, dcAlias?: string, parent?: __class );\n"
                "}\n")
                .arg(jsClass, descriptionBase);
    // lookupLines are concatenated after arg has run on the head, so the field text is not scanned
    // for markers.
    text += QStringLiteral(
                "declare class %1__LookupField extends %2 {\n"
                "  constructor( dataClass: __class, fieldIndex: number, fieldSource: string, fieldName: "
                "string, fieldJSname: string, parent?: __field );\n"
                "  as(alias: string): %1__LookupField;\n")
                .arg(jsClass, lookupBase) +
            lookupLines + QStringLiteral("}\n");
    // rootClass is written with typeof when there is a root class, and as plain undefined when the
    // class heads its own hierarchy.
    text +=
        QStringLiteral("declare class %1s extends %2s {\n"
                       "  constructor();\n"
                       "  readonly baseClass: typeof %2;\n"
                       "  readonly rootClass: %3;\n"
                       "  readonly dataClass: %1__Class;\n")
            .arg(jsClass, baseName,
                 rootText == QLatin1String("undefined") ? rootText : QStringLiteral("typeof ") + rootText);
    // The key must equal the one in SMemberDeclarations. Nothing else is left out for grantee
    // classes.
    QStringList excluded;
    if (IsGranteeClass(className)) excluded << QStringLiteral("add");
    // The members arrive without indentation or semicolon, so both are added here.
    for (const QString& member : JSGenerate_ClassArrayManipulationMethodsTypeDefines(jsClass, excluded))
        text += QStringLiteral("  ") + member + QStringLiteral(";\n");
    text += ARecordsExtra;
    if (!ARecordsExtra.isEmpty() && !ARecordsExtra.endsWith(u'\n')) text += u'\n';
    text += QStringLiteral("}\n");

    text += QStringLiteral("declare class %1 extends %2 {\n").arg(jsClass, baseName);
    text += className == QLatin1String("SYS$APP") ? QStringLiteral("  constructor(args?: AppArguments);\n")
                                                  : QStringLiteral("  constructor();\n");
    text += QStringLiteral("  static readonly baseClass: %1;\n"
                           "  static readonly rootClass: %2;\n"
                           "  static readonly dataClass: %3__Class;\n"
                           "  readonly class: %3;\n"
                           "  readonly dataClass: %3__Class;\n")
                .arg(baseName, rootText, jsClass);
    // A class without a base declares the member even if it has no app, so derived classes have
    // something to inherit. A derived class repeats it only when it names an app itself.
    if (!ADataClass->EditorApp().isEmpty() || !baseClass)
        text += QStringLiteral("  static readonly editorApp: any;\n");
    if (!ADataClass->SearchApp().isEmpty() || !baseClass)
        text += QStringLiteral("  static readonly searchApp: any;\n");
    if (ADataClass->IsDocumentClass())
        text += QStringLiteral("  static readonly ocrTemplates: OCRTemplates;\n");
    // arg applies to the last literal alone, the one with search and the closing brace. The lines
    // joined in before it are taken unchanged.
    text += recordLines + detailLines + u'\n' + JSGenerate_ClassQuerySupport(jsClass) +
            QStringLiteral("  static async search(qry?: __Query<%1s>): %1;\n}\n").arg(jsClass);
    // The late opening for system classes, the counterpart of the test above. The export list then
    // closes the block.
    if (StartsWithSys(className)) text += moduleLine;
    text += QStringLiteral("export { %1, %1s, %1__Class, %1__LookupField }\n}\n").arg(jsClass);
    return text;
}

// Gives only members, indented and ending in CRLF, for use inside a class body; the caller
// supplies the class head and the closing brace. For Order, {CLASS}s becomes Orders, so where is
// typed as __Query<Orders>.
QString JSGenerate_ClassQuerySupport(const QString& AJSName) {
    QString text = QStringLiteral(
        "  static readonly all: __Field;\r\n"
        "  static as(alias: string): typeof {CLASS};\r\n"
        "  static join(dataClass: any /* __class */): __Query<{CLASS}s>;\r\n"
        "  static joinLeft(dataClass: any /* __class */): __Query<{CLASS}s>;\r\n"
        "  static joinRight(dataClass: any /* __class */): __Query<{CLASS}s>;\r\n"
        "  static joinFull(dataClass: any /* __class */): __Query<{CLASS}s>;\r\n"
        "  static query(): __Query<{CLASS}s>;\r\n"
        "  static where(field: string|__field, op: WhereOperator, value?: any, case_ins?: boolean | false): "
        "__Query<{CLASS}s>;\r\n"
        "  static whereExists( subQuery: any /* __Query */ ): __Query<{CLASS}s>;\r\n"
        "  static having( field: string|__field, op: WhereOperator, value?: any, case_ins?: boolean | false "
        "): __Query<{CLASS}s>;\r\n"
        "  static orderBy( field: string|__field, order?: SortOrder | SortOrder.Asc ): __Query<{CLASS}s>;\r\n"
        "  static groupBy( field: string|__field ): __Query<{CLASS}s>;\r\n"
        "  static limit( limit: number ): __Query<{CLASS}s>;\r\n"
        "  static offset( offset: number ): __Query<{CLASS}s>;\r\n"
        "  static select( ...fields: (string|__field)[] ): {CLASS}s;\r\n"
        "  static selectDistinct( ...fields: (string|__field)[] ): {CLASS}s;\r\n"
        "  static selectAsync( ...fields: (string|__field)[] ): Promise<{CLASS}s>;\r\n"
        "  static selectDistinctAsync( ...fields: (string|__field)[] ): Promise<{CLASS}s>;\r\n"
        "  static readonly not: __Query<{CLASS}s>;\r\n"
        "  static readonly openBracket: __Query<{CLASS}s>;\r\n");
    // The name is checked before it enters the text, so a bad one raises instead of giving broken
    // declarations.
    text.replace(QLatin1String("{CLASS}"), Checked(AJSName));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Collection methods

namespace {

// The texts lean on length, indexed access, append and detach, which the collection class has to
// provide. A recursive method handles an element before its sub-collections, and visits those in
// the order of the given properties, passing over any that lack the same method.
struct TCollectionMethod {
    // Matched against AExcluded as a whole and with regard to case, so it must equal the method's
    // name in the script.
    const char* Key;
    // Full script text ending in a line break, with {CLASS} for the class name and, in the
    // recursive methods, {PROPERTIES} for the list of quoted property names.
    const char* Text;
    bool Recursive = false;
};

// Negative positions count from the last element: length - 1 + position. Empty elements (any value
// that is false) are passed over by the methods that call back.
const std::array<TCollectionMethod, 24> SCollectionMethods = {{
    {"[Symbol.iterator]", "{CLASS}.prototype[Symbol.iterator] = function* () {\n"
                          "  const n = this.length || 0;\n"
                          "  for (let i = 0; i < n; i++) yield this[i];\n"
                          "};\n"},
    {"push",
     "{CLASS}.prototype.push = function (r) {\n"
     "  if (r != null && typeof r[Symbol.iterator] === 'function') { for (const e of r) this.append(e); }\n"
     "  else this.append(r);\n"
     "  return this.length;\n"
     "};\n"},
    {"filter", "{CLASS}.prototype.filter = function (f) {\n"
               "  const result = [];\n"
               "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) "
               "result.push(e); }\n"
               "  return result;\n"
               "};\n"},
    {"map", "{CLASS}.prototype.map = function (f) {\n"
            "  const result = [];\n"
            "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) result.push(f(e, i)); }\n"
            "  return result;\n"
            "};\n"},
    {"find",
     "{CLASS}.prototype.find = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return e; }\n"
     "  return undefined;\n"
     "};\n"},
    {"findRecursive",
     "{CLASS}.prototype.findRecursive = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) {\n"
     "    const e = this[i];\n"
     "    if (!e) continue;\n"
     "    if (f(e, i, this)) return e;\n"
     "    for (const p of [{PROPERTIES}]) {\n"
     "      const c = e[p];\n"
     "      if (c && typeof c.findRecursive === 'function') { const m = c.findRecursive(f); if (m !== "
     "undefined) return m; }\n"
     "    }\n"
     "  }\n"
     "  return undefined;\n"
     "};\n",
     true},
    {"ids", "{CLASS}.prototype.ids = function () {\n"
            "  const result = [];\n"
            "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) result.push(e.id); }\n"
            "  return result;\n"
            "};\n"},
    {"findIndex",
     "{CLASS}.prototype.findIndex = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return i; }\n"
     "  return -1;\n"
     "};\n"},
    {"every",
     "{CLASS}.prototype.every = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && !f(e, i, this)) return false; }\n"
     "  return true;\n"
     "};\n"},
    {"some",
     "{CLASS}.prototype.some = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return true; }\n"
     "  return false;\n"
     "};\n"},
    {"forEach", "{CLASS}.prototype.forEach = function (f) {\n"
                "  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) f(e, i, this); }\n"
                "};\n"},
    {"forEachRecursive",
     "{CLASS}.prototype.forEachRecursive = function (f) {\n"
     "  for (let i = 0; i < this.length; i++) {\n"
     "    const e = this[i];\n"
     "    if (!e) continue;\n"
     "    f(e, i, this);\n"
     "    for (const p of [{PROPERTIES}]) {\n"
     "      const c = e[p];\n"
     "      if (c && typeof c.forEachRecursive === 'function') c.forEachRecursive(f);\n"
     "    }\n"
     "  }\n"
     "};\n",
     true},
    {"includes",
     "{CLASS}.prototype.includes = function (element, start = 0) {\n"
     "  if (start < 0) start = this.length - 1 + start;\n"
     "  for (let i = Math.max(start, 0); i < this.length; i++) if (this[i] == element) return true;\n"
     "  return false;\n"
     "};\n"},
    {"indexOf", "{CLASS}.prototype.indexOf = function (element, start = 0) {\n"
                "  if (start < 0) start = this.length - 1 + start;\n"
                "  for (let i = Math.max(start, 0); i < this.length; i++) if (this[i] == element) return i;\n"
                "  return -1;\n"
                "};\n"},
    {"lastIndexOf",
     "{CLASS}.prototype.lastIndexOf = function (element, start) {\n"
     "  if (start === undefined) start = this.length - 1;\n"
     "  else if (start < 0) start = this.length - 1 + start;\n"
     "  for (let i = Math.min(start, this.length - 1); i >= 0; i--) if (this[i] == element) return i;\n"
     "  return -1;\n"
     "};\n"},
    {"reduce", "{CLASS}.prototype.reduce = function (f, ...initial) {\n"
               "  let started = initial.length > 0, r = initial[0];\n"
               "  for (let i = 0; i < this.length; i++) {\n"
               "    const e = this[i];\n"
               "    if (!e) continue;\n"
               "    if (started) r = f(r, e, i, this); else { r = e; started = true; }\n"
               "  }\n"
               "  return r;\n"
               "};\n"},
    {"reduceRight", "{CLASS}.prototype.reduceRight = function (f, ...initial) {\n"
                    "  let started = initial.length > 0, r = initial[0];\n"
                    "  for (let i = this.length - 1; i >= 0; i--) {\n"
                    "    const e = this[i];\n"
                    "    if (!e) continue;\n"
                    "    if (started) r = f(r, e, i, this); else { r = e; started = true; }\n"
                    "  }\n"
                    "  return r;\n"
                    "};\n"},
    {"shift", "{CLASS}.prototype.shift = function () {\n"
              "  if (this.length > 0) { const e = this[0]; this.detach(0); return e; }\n"
              "  return undefined;\n"
              "};\n"},
    {"pop",
     "{CLASS}.prototype.pop = function () {\n"
     "  if (this.length > 0) { const i = this.length - 1; const e = this[i]; this.detach(i); return e; }\n"
     "  return undefined;\n"
     "};\n"},
    {"first", "{CLASS}.prototype.first = function () {\n"
              "  return this.length > 0 ? this[0] : undefined;\n"
              "};\n"},
    {"last", "{CLASS}.prototype.last = function () {\n"
             "  return this.length > 0 ? this[this.length - 1] : undefined;\n"
             "};\n"},
    {"concat", "{CLASS}.prototype.concat = function (...arrays) {\n"
               "  const result = [];\n"
               "  for (let i = 0; i < this.length; i++) result.push(this[i]);\n"
               "  for (const a of arrays) {\n"
               "    if (a instanceof {CLASS}) { for (let i = 0; i < a.length; i++) result.push(a[i]); }\n"
               "    else result.push(a);\n"
               "  }\n"
               "  return result;\n"
               "};\n"},
    {"slice", "{CLASS}.prototype.slice = function (start = 0, end = undefined) {\n"
              "  if (end === undefined) end = this.length - 1;\n"
              "  if (start < 0) start = this.length - 1 + start;\n"
              "  if (end < 0) end = this.length - 1 + end;\n"
              "  const result = [];\n"
              "  for (let i = Math.max(start, 0); i <= end && i < this.length; i++) { const e = this[i]; if "
              "(e) result.push(e); }\n"
              "  return result;\n"
              "};\n"},
    {"splice", "{CLASS}.prototype.splice = function (index, howmany, ...records) {\n"
               "  if (index < 0) index = this.length - 1 + index;\n"
               "  index = Math.max(index, 0);\n"
               "  const count = Math.max(Math.min(howmany, this.length - index), 0);\n"
               "  for (let i = index + count - 1; i >= index; i--) this.detach(i);\n"
               "  for (const r of records) this.push(r);\n"
               "  return this;\n"
               "};\n"},
}};

// The text has no semicolon at its end, because the result is a list and the caller decides how to
// separate the members.
struct TMemberDeclaration {
    const char* Key;
    const char* Text;
};

// Covers the 24 generated methods and seven members that SCollectionMethods does not write, such
// as append and sort. The array size must follow the rows: with fewer rows than the size says, the
// remaining entries would hold null pointers and give empty members.
const std::array<TMemberDeclaration, 31> SMemberDeclarations = {{
    {"[Symbol.iterator]", "[Symbol.iterator](): Iterator<{CLASS}>"},
    {"readonly", "readonly length: number"},
    {"add", "add(): {CLASS}"},
    {"append", "append( record: {CLASS} ): {CLASS}"},
    {"insert", "insert( index: number, record: {CLASS} ): {CLASS}"},
    {"delete", "delete( index: number ): void"},
    {"sort", "sort( compareFunc: (r1: {CLASS}, r2: {CLASS})=> number ): {CLASS}s"},
    {"topologicalSort", "topologicalSort( getDependenciesFunc: (r: {CLASS})=> {CLASS}[] ): {CLASS}s"},
    {"push", "push( r: {CLASS} | {CLASS}[] | {CLASS}s ): number"},
    {"filter", "filter( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> boolean ): {CLASS}s"},
    {"map", "map( f: (element: {CLASS}, index: number)=>any ): any[]"},
    {"find", "find( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> boolean ): {CLASS}"},
    {"findRecursive",
     "findRecursive( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> boolean ): {CLASS}"},
    {"ids", "ids(): string[]"},
    {"findIndex", "findIndex( f: (currentValue: {CLASS}, index: number, arr:{CLASS}s)=> boolean ): number"},
    {"every", "every( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> boolean ): boolean"},
    {"some", "some( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> boolean ): boolean"},
    {"forEach", "forEach( f: (currentValue: {CLASS}, index: number, arr: {CLASS}s)=> any ): void"},
    {"forEachRecursive", "forEachRecursive( f: (el: {CLASS}, index: number, arr: {CLASS}s)=> any ): void"},
    {"includes", "includes( element: {CLASS}, start?: number | 0 ): boolean"},
    {"indexOf", "indexOf( element: {CLASS}, start?: number | 0 ): number"},
    {"lastIndexOf", "lastIndexOf( element: {CLASS}, start?: number | 0 ): number"},
    {"reduce", "reduce( f: (total: any, currentValue: any, currentIndex: number, arr: {CLASS}s)=> any, "
               "initialValue: any ): any"},
    {"reduceRight", "reduceRight( f: (total: any, currentValue: any, currentIndex: number, arr: {CLASS}s)=> "
                    "any, initialValue: any ): any"},
    {"shift", "shift(): {CLASS}"},
    {"pop", "pop(): {CLASS}"},
    {"first", "first(): {CLASS}"},
    {"last", "last(): {CLASS}"},
    {"concat", "concat( ...arrays: any[] ): {CLASS}s"},
    {"slice", "slice( start: number, end: number ): {CLASS}s"},
    {"splice", "splice( index: number, howmany: number, ...records: any[] ): {CLASS}s"},
}};

} // namespace

// The result is a run of prototype assignments, not a class body, so it has to run after the class
// is defined. An assignment to the prototype also replaces a method of the same name that the
// class body declared.
QString JSGenerate_ClassArrayManipulationMethods(const QString& AClassName, const QString& AProperty1,
                                                 const QString& AProperty2, const QStringList& AExcluded) {
    const QString className = Checked(AClassName);
    // Empty property names are dropped, so a caller may give none, one or two. Each is checked as
    // an identifier before it is quoted.
    QStringList properties;
    for (const QString& p : {AProperty1, AProperty2})
        if (!p.isEmpty()) properties << QuotedJsString(Checked(p));
    QString text;
    for (const TCollectionMethod& m : SCollectionMethods) {
        if (AExcluded.contains(QLatin1String(m.Key))) continue;
        // Without properties there is nothing to descend into, so findRecursive and
        // forEachRecursive are left out instead of being written with an empty list.
        if (m.Recursive && properties.isEmpty()) continue;
        text += QString::fromUtf8(m.Text);
    }
    // Done once over the joined text. With the properties items and children, the loop in the
    // recursive methods runs over those two quoted names in that order.
    text.replace(QLatin1String("{PROPERTIES}"), properties.join(QStringLiteral(", ")));
    text.replace(QLatin1String("{CLASS}"), className);
    return text;
}

// Here the recursive methods are declared unless their keys are excluded, since this function
// knows nothing about properties. A caller that generates the methods without properties can
// exclude findRecursive and forEachRecursive to keep both sides equal.
QStringList JSGenerate_ClassArrayManipulationMethodsTypeDefines(const QString& AClassName,
                                                                const QStringList& AExcluded) {
    const QString className = Checked(AClassName);
    QStringList result;
    for (const TMemberDeclaration& m : SMemberDeclarations) {
        if (AExcluded.contains(QLatin1String(m.Key))) continue;
        // The replacement works on a fresh string made from the table entry, so the shared table
        // stays unchanged. The order of the result is that of the table.
        result << QString::fromUtf8(m.Text).replace(QLatin1String("{CLASS}"), className);
    }
    return result;
}
