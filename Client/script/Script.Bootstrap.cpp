// The scripts that finish a new script context of a session.
#include "Client/script/Script.Bootstrap.h"

#include "Common/Common.JS.h"

namespace {

// The delegations of a record class's static query members to its class description.
const char* const SQueryDelegations =
    "  static get all() { return this.dataClass.all; }\n"
    "  static as(alias) { return this.dataClass.as(alias); }\n"
    "  static join(dataClass) { return this.dataClass.join(dataClass); }\n"
    "  static joinLeft(dataClass) { return this.dataClass.joinLeft(dataClass); }\n"
    "  static joinRight(dataClass) { return this.dataClass.joinRight(dataClass); }\n"
    "  static joinFull(dataClass) { return this.dataClass.joinFull(dataClass); }\n"
    "  static joinOn(leftField, rightField) { return this.dataClass.joinOn(leftField, rightField); }\n"
    "  static query() { return this.dataClass.query(); }\n"
    "  static where(field, op, value = undefined, case_ins = false) { return this.dataClass.where(field, op, value, "
    "case_ins); }\n"
    "  static whereExists(subQry) { return this.dataClass.whereExists(subQry); }\n"
    "  static having(field, op, value = undefined, case_ins = false) { return this.dataClass.having(field, op, value, "
    "case_ins); }\n"
    "  static orderBy(field, order = SortOrder.Asc) { return this.dataClass.orderBy(field, order); }\n"
    "  static groupBy(field) { return this.dataClass.groupBy(field); }\n"
    "  static limit(limit) { return this.dataClass.limit(limit); }\n"
    "  static offset(offset) { return this.dataClass.offset(offset); }\n"
    "  static select(...fields) { return this.dataClass.select(...fields); }\n"
    "  static selectAsync(...fields) { return this.dataClass.selectAsync(...fields); }\n"
    "  static selectDistinct(...fields) { return this.dataClass.selectDistinct(...fields); }\n"
    "  static selectDistinctAsync(...fields) { return this.dataClass.selectDistinctAsync(...fields); }\n"
    "  static get openBracket() { return this.dataClass.openBracket; }\n";

// Spliced into __Record, __App and __Grantee. `this` is the class the call was made on, so a
// subclass that sets its own searchApp gets that app. As the method is async, an unset searchApp
// shows up as a rejected promise and not as a direct throw. The rejected value is a plain string
// without a stack, so handlers should fall back to String(e), as the guarded blocks of ClassesInit
// and ClassesPostInit do.
const char* const SSearch =
    "  static async search(qry) {\n"
    "    if (this.searchApp) return await (new this.searchApp(this, qry)).run();\n"
    "    throw `Cannot show search mask for data class ${this.dataClass.classDatabaseName} because 'searchApp' "
    "property is not set!`;\n"
    "  }\n";

// The instance counterpart of SSearch: the app comes from the record's class
// (this.class.editorApp) and receives the record itself. It goes into __Record and __App;
// __Grantee gets SGranteeEdit in its place. Here too a missing app rejects the promise with a
// string.
const char* const SEdit =
    "  async edit() {\n"
    "    if (this.class.editorApp) return await (new this.class.editorApp(this)).run();\n"
    "    throw `Cannot show edit mask for data class ${this.dataClass.classDatabaseName} because 'editorApp' "
    "property is not set!`;\n"
    "  }\n";

// Shared by __Class and __Query, so a join can start from a class description or continue an
// existing query. Every argument passes through __queryGetClassSafe before it reaches the host's
// __join methods, so both host base classes have to offer all four of them.
const char* const SJoins =
    "  join(dataClass) { return this.__join(__queryGetClassSafe(dataClass)); }\n"
    "  joinLeft(dataClass) { return this.__joinLeft(__queryGetClassSafe(dataClass)); }\n"
    "  joinRight(dataClass) { return this.__joinRight(__queryGetClassSafe(dataClass)); }\n"
    "  joinFull(dataClass) { return this.__joinFull(__queryGetClassSafe(dataClass)); }\n";

// Opens the body of __Class and leaves it open: SJoins adds members and the first brace of SField
// closes it, so the three texts must stay in that order. The "*" field is built on first use and
// kept in a private member, so repeated reads of `all` on one description give the same object.
// Naming __Field before its declaration works because the getter body runs later, when the whole
// script has been evaluated.
const char* const SClassAndField =
    "class __Class extends __class {\n"
    "  #all = undefined;\n"
    "  get all() { if( !this.#all ) this.#all = new __Field(this, -1, \"\", \"*\", \"All\"); return this.#all; }\n";

// The leading brace ends __Class. __LookupField has to follow __Field, because an extends clause
// is evaluated at once and a class can't be read before its declaration has run. Lookup fields
// therefore pass `instanceof __Field` tests, such as the one in getClassFields.
const char* const SField =
    "}\n"
    "class __Field extends __field {\n"
    "  as(alias) {\n"
    "    return new __Field(this.dataClass, this.fieldIndex, this.fieldSource, this.fieldDatabaseName, "
    "this.fieldName, this.fieldParent);  \n"
    "  }\n"
    "}\n"
    "class __LookupField extends __Field {\n"
    "}\n";

// Opens __Record, which stays open until the first brace of SAppHead. getClassFields looks at the
// names owned by the class it is called on, so fields declared on a parent class are not listed.
// It reads each of these properties to test its type, which runs static getters as well, so a
// getter on a record class must tolerate being called from here. The instance getters go through
// this.class and so follow the actual class of the record.
const char* const SRecordHead =
    "class __Record extends __record {\n"
    "  static getClassFields() { return Object.getOwnPropertyNames(this).map(f=> this[f]).filter(f=> f instanceof "
    "__Field); }\n"
    "  static checkRight(right) { return this.dataClass.checkRight(right); }\n"
    "  static get attributesLayout() { return this.dataClass.attributesLayout; }\n"
    "  get attributesLayout() { return this.class.attributesLayout; }\n"
    "  static get localization() { return this.dataClass.localization; }\n"
    "  get localization() { return this.class.localization; }\n";

// Closes __Record and opens __App. __description caches the entry as an own property, so a
// subclass does not take over its parent's; with several entries of one class name, the last wins.
// A miss is cached too, as undefined, so the entry must be in __descs before the class is first
// described or constructed. Without an entry the constructor leaves the four fields untouched. The
// static `commands` accessor reads and writes __App.__commands whichever subclass is used, so
// unless a subclass overrides it, all app classes share one list.
const char* const SAppHead =
    "}\n"
    "var __Records = __records;\n"
    "class __App extends __app {\n"
    "  static __descs = [];\n"
    "  static __commands = [];\n"
    "  static __description() {\n"
    "    if (!Object.prototype.hasOwnProperty.call(this, '__desc'))\n"
    "      this.__desc = __App.__descs.findLast(d => d.__class === this.name);\n"
    "    return this.__desc;\n"
    "  }\n"
    "  constructor(args) {\n"
    "    super();\n"
    "    this.args = args;\n"
    "    const desc = this.constructor.__description();\n"
    "    if (desc) {\n"
    // An app class whose fields have no script names has no field objects: the record's own
    // field of that name stands in.
    "      const at = (field, name) => field?.fieldIndex ?? this.getField(name).index;\n"
    "      this.__isetV(at(App.id, 'ID'), desc.__id, AttributeRawType.String);\n"
    "      this.__isetV(at(App.name, 'NAME'), desc.__name, AttributeRawType.String);\n"
    "      this.__isetV(at(App.label, 'LABEL'), desc.__label, AttributeRawType.String);\n"
    "      this.__isetV(at(App.description, 'DESCRIPTION'), desc.__desc, AttributeRawType.String);\n"
    "    }\n"
    "  }\n"
    "  static get singleInstance() { return false; }\n"
    "  static get commands() { return __App.__commands; }\n"
    "  static set commands(value) { __App.__commands = value; }\n"
    "  get commands() { return []; }\n"
    "  static get label() { return this.dataClass.label; }\n"
    "  static checkRight(right) { return this.dataClass.checkRight(right); }\n"
    "  static get attributesLayout() { return this.dataClass.attributesLayout; }\n"
    "  get attributesLayout() { return this.class.attributesLayout; }\n"
    "  static get localization() { return this.dataClass.localization; }\n"
    "  get localization() { return this.class.localization; }\n";

// Completes and closes __App. Both server calls run __description first, since this.__desc alone
// could return the value cached on a parent class. Arguments that are already a string are sent as
// they are, so callers may pass ready JSON; anything else is stringified. __parsed undoes this for
// the result and keeps text that isn't JSON: "42" becomes the number 42, while "done" stays
// "done". The async form must await before parsing, or it would hand a promise to JSON.parse.
const char* const SAppTail =
    // The records array the host gives is no script array: it is copied into one.
    "  static get instances() { return Array.from(__app.__instances).filter(i => i instanceof this); }\n"
    "  static __parsed(result) {\n"
    "    try { return JSON.parse(result); } catch { return result; }\n"
    "  }\n"
    "  static runOnServer(appArgs, wait = true) {\n"
    "    if (typeof appArgs !== 'string') appArgs = JSON.stringify(appArgs);\n"
    "    this.__description();\n"
    "    return this.__parsed(this.__runOnServer(this.__desc?.__id, this.__desc?.__name, appArgs, wait));\n"
    "  }\n"
    "  static async runOnServerAsync(appArgs, wait = true) {\n"
    "    if (typeof appArgs !== 'string') appArgs = JSON.stringify(appArgs);\n"
    "    this.__description();\n"
    "    return this.__parsed(await this.__runOnServerAsync(this.__desc?.__id, this.__desc?.__name, appArgs, wait));\n"
    "  }\n"
    "}\n"
    "var __Apps = __apps;\n";

// Leaves __Grantee open; ClassesBase adds search, edit and the query delegations and then writes
// the closing brace itself. The rights members forward to the class description. displayName adds
// the label when there is one: name `dev` with label `Developers` gives `dev (Developers) `,
// including the space after the bracket, and an empty label gives `dev`.
const char* const SGrantee =
    "class __Grantee extends __grantee {\n"
    "  static get availableRights() { return this.dataClass.availableRights; }\n"
    "  static get maximumRight() { return this.dataClass.maximumRight; }\n"
    "  static get rights() { return this.dataClass.rights; }\n"
    "  static checkRight(right) { return this.dataClass.checkRight(right); }\n"
    "  static grantRights(grantee, allow, deny) { return this.dataClass.grantRights(grantee, allow, deny); }\n"
    "  static revokeRights(grantee) { return this.dataClass.revokeRights(grantee); }\n"
    "  get displayName() { return this.name + (this.label ? ' (' + this.label + ') ' : ''); }\n";

// Used for __Grantee in place of SEdit, so edit always rejects there, even if an editorApp is set
// on the class. If both texts were spliced in, the later definition would silently win.
const char* const SGranteeEdit =
    "  async edit() {\n"
    "    throw `Cannot show edit mask for data class ${this.dataClass.classDatabaseName}. Use 'Users and Groups' "
    "app to add or change a user!`;\n"
    "  }\n";

// Header names match in any case; a missing header gives "". executePriorityBlock keeps the
// priority flag on until a returned promise settles, and clears it at once for a plain result or a
// throw, where `result` is still undefined. The collection iterators read the length once, so
// items added during a loop aren't visited. localize looks up a text with numbered placeholders:
// `Hi ${name}!` becomes the key "Hi {0}!", and the value goes in after translation, so a
// translation may move the placeholder. The host classes whose prototypes are extended must exist
// before this runs.
const char* const SHelpers =
    "class HTTPResponse {\n"
    "  constructor(headers, data) {\n"
    "    this.headers = headers;\n"
    "    this.data = data;\n"
    "  }\n"
    "  header(key) {\n"
    "    const wanted = String(key).toLowerCase();\n"
    "    for (const name of Object.keys(this.headers ?? {}))\n"
    "      if (name.toLowerCase() === wanted) return this.headers[name];\n"
    "    return \"\";\n"
    "  }\n"
    "}\n"
    "class AI {\n"
    "  static async ask(input, rawResponse = false) {\n"
    "    const output = await _ai.ask((typeof input === 'string' || input instanceof String) ? input : "
    "JSON.stringify(input), rawResponse);\n"
    "    if (rawResponse && typeof output === 'string') {\n"
    "      try { return JSON.parse(output); } catch { return output; }\n"
    "    }\n"
    "    return output;\n"
    "  }\n"
    "}\n"
    "class MCP {\n"
    "  static listResourceTemplates() { return JSON.parse(_ai.listResourceTemplates()); }\n"
    "  static listResources() { return JSON.parse(_ai.listResources()); }\n"
    "  static listTools() { return JSON.parse(_ai.listTools()); }\n"
    "  static async callTool(name, args) { return JSON.parse(await _ai.callTool(name, args ? JSON.stringify(args) : "
    "\"\")); }\n"
    "}\n"
    "function alert(text) { ui.alert(text); }\n"
    "function confirm(text) { return ui.confirm(text); }\n"
    "function prompt(text, defaultInput) { return ui.prompt(text, defaultInput); }\n"
    "function toastNotify(title, text, launch, image) { return ui.toastNotify(title, text, launch, image); }\n"
    "function localize(literals, ...values) { return App.localization.localize(literals, ...values); }\n"
    "function executePriorityBlock(funcWithoutUICalls) {\n"
    "  quorvane.jsHighPriority = true;\n"
    "  let result;\n"
    "  try {\n"
    "    result = funcWithoutUICalls();\n"
    "  } finally {\n"
    "    if (!(result instanceof Promise)) quorvane.jsHighPriority = false;\n"
    "  }\n"
    "  if (!(result instanceof Promise)) return result;\n"
    "  return result.then(value => { quorvane.jsHighPriority = false; return value; },\n"
    "                     reason => { quorvane.jsHighPriority = false; throw reason; });\n"
    "}\n"
    "Array.prototype.first = function() {\n"
    "  return this?.[0];\n"
    "};\n"
    "for (const __collection of [UINavigationNodes, Storages, Generators]) {\n"
    "  __collection.prototype[Symbol.iterator] = function() {\n"
    "    const _self = this;\n"
    "    let _index = 0;\n"
    "    const _length = _self.length;\n"
    "    return { next() { return _index < _length ? { value: _self[_index++], done: false } : { done: true }; } };\n"
    "  };\n"
    "}\n"
    "ObjectLocalization.prototype.localize = function(literals, ...values) {\n"
    "  let text = '';\n"
    "  for (let i = 0; i < literals.length; ++i) {\n"
    "    text += literals[i];\n"
    "    if (i < values.length) text += '{' + i + '}';\n"
    "  }\n"
    "  text = this.__(text);\n"
    "  for (let i = 0; i < values.length; ++i) text = text.replace('{' + i + '}', values[i]);\n"
    "  return text;\n"
    "};\n";

// Hands the finished script classes to the host. It has to come after the declarations of all five
// classes, as reading a class before its declaration has run throws a ReferenceError.
const char* const SRegistrations =
    "__register_class_derived_from___class(\"\", \"__Class\", __Class);\n"
    "__register_class_derived_from___record(\"\", \"__Record\", __Record);\n"
    "__register_class_derived_from___app(\"\", \"__App\", __App);\n"
    "__register_class_derived_from___grantee(\"\", \"__Grantee\", __Grantee);\n"
    "__register_class_derived_from___query(\"\", \"__Query\", __Query);\n";

// TypeScript declarations that describe the script classes and helpers to the editor side;
// ClassesBaseDeclarations returns them and no script text here includes them. Nothing ties the two
// together, so a member added or changed in the class texts above needs the same change here.
const char* const SDeclarations =
    "declare class __Class extends __class {\n"
    "}\n"
    "declare class __Field extends __field {\n"
    "  as(alias: string): __Field;\n"
    "}\n"
    "declare class __LookupField extends __Field {\n"
    "}\n"
    "declare class __Record extends __record {\n"
    "  static getClassFields(): __Field[];\n"
    "  static readonly attributesLayout: Attributes;\n"
    "  readonly attributesLayout: Attributes;\n"
    "  static readonly localization: ObjectLocalization;\n"
    "  readonly localization: ObjectLocalization;\n"
    "  readonly commands?: (Command | CommandIntf)[];\n"
    "  static checkRight(right: string): boolean;\n"
    "  // An editor app opens the record: see the documentation of editor apps.\n"
    "  edit(): Promise<any>;\n"
    "}\n"
    "declare class __App extends __app {\n"
    "  constructor(args?: AppArguments);\n"
    "  static get commands(): (Command | CommandIntf)[];\n"
    "  static set commands(value: (Command | CommandIntf)[]);\n"
    "  get commands(): (Command | CommandIntf)[];\n"
    "  readonly args: AppArguments;\n"
    "  static readonly label: string;\n"
    "  static checkRight(right: string): boolean;\n"
    "  static readonly attributesLayout: Attributes;\n"
    "  readonly attributesLayout: Attributes;\n"
    "  static readonly localization: ObjectLocalization;\n"
    "  readonly localization: ObjectLocalization;\n"
    "  static readonly instances: __App[];\n"
    "  static runOnServer( appArgs: any, wait = true ): any;\n"
    "  static runOnServerAsync( appArgs: any, wait = true ): Promise<string>;\n"
    "}\n"
    "class __Apps extends __apps {}\n"
    "declare class __Grantee extends __grantee {\n"
    "  static readonly availableRights: string[];\n"
    "  static readonly maximumRight: string[];\n"
    "  static readonly rights: string[];\n"
    "  static checkRight(right: string): boolean;\n"
    "  static grantRights(grantee: __Grantee, allow: string[], deny: string[]): void;\n"
    "  static revokeRights(grantee: __Grantee): void;\n"
    "  readonly displayName: string;\n"
    "}\n"
    "class __Grantees extends __grantees {}\n"
    "declare class HTTPResponse {\n"
    "  constructor(headers: any, data: any);\n"
    "  readonly headers: any;\n"
    "  readonly data: any;\n"
    "  header(key: string): string;\n"
    "}\n"
    "declare class AI {\n"
    "  static ask(input: any, rawResponse?: boolean): Promise<any>;\n"
    "}\n"
    "declare class MCP {\n"
    "  static listResourceTemplates(): any;\n"
    "  static listResources(): any;\n"
    "  static listTools(): any;\n"
    "  static callTool(name: string, args?: any): Promise<any>;\n"
    "}\n"
    "declare function unrequire(module: string): void;\n"
    "declare function alert(text: string): void;\n"
    "declare function confirm(text: string): boolean;\n"
    "declare function prompt(text: string, defaultInput?: string): string;\n"
    "declare function toastNotify(title: string, text: string, launch?: string, image?: string): void;\n"
    "declare function localize(literals: TemplateStringsArray, ...values: any[]): string;\n"
    "declare function i18n(literals: TemplateStringsArray, ...values: any[]): string;\n"
    "// A synonym of i18n.\n"
    "declare function L(literals: TemplateStringsArray, ...values: any[]): string;\n"
    "declare function executePriorityBlock<T>(funcWithoutUICalls: () => T): T;\n"
    "declare function debugBreak(): void;\n"
    "declare function executeSQL( storages: storages[], sql: string, ...params: Parameter[] ): __Records;\n"
    "declare function executeSQLProcedure( storages: storages[], proc: string, ...params: Parameter[] ): __Records;\n"
    "declare function restartServer(): void;\n"
    "declare function sendMessage( msg: string, userOrGroup?: string | \"\" /*all*/, computer?: string | \"\" "
    "/*all*/ ): void;\n"
    "declare function runAppOnServer(id: string, name: string, appArgs: string, wait: boolean): string;\n"
    "declare function schedulerCheck();\n";

// Replaces every occurrence of the placeholder, also inside longer words and strings. With
// "{CLASS}" and App, `let {{CLASS},{CLASS}s} = await import("class:{CLASS}")` becomes `let
// {App,Apps} = await import("class:App")`: the outer braces don't belong to the placeholder and
// remain as the destructuring pattern.
QString Replaced(const char* ATemplate, const char* APlaceholder, const QString& AName) {
    return QString::fromUtf8(ATemplate).replace(QLatin1String(APlaceholder), AName);
}

// Keeps the order of the list, which becomes the order in which the generated blocks run. An empty
// list gives an empty text, so the callers' async wrappers then have an empty body and still form
// a valid script.
QString PerClass(const QStringList& AClasses, const char* ATemplate, const char* APlaceholder) {
    QString text;
    for (const QString& name : AClasses) text += Replaced(ATemplate, APlaceholder, name);
    return text;
}

} // namespace

namespace ScriptBootstrap {

// Joins the text pieces into one script. Several pieces open a class that a later one closes, so
// the order of the appends decides which class a member lands in, and a piece moved past a brace
// changes class without any error on the C++ side.
QString ClassesBase(bool ADeveloperMode) {
    QString base, defines;
    // With false as the last argument the call is made for the script text, and `base` is what
    // goes on; ClassesBaseDeclarations makes the same call with true and uses `defines`. The base
    // types come first because the classes below extend them.
    JSGenerate_BaseTypes(base, defines, false);
    QString text = base;
    text += QLatin1String(SClassAndField);
    text += QLatin1String(SJoins);
    text += QLatin1String(SField);
    text += QLatin1String(SRecordHead);
    // Still inside __Record: these three pieces become its members, since SAppHead only closes the
    // class afterwards.
    text += QLatin1String(SQueryDelegations);
    text += QLatin1String(SSearch);
    text += QLatin1String(SEdit);
    text += QLatin1String(SAppHead);
    // The same pieces again, now as members of __App, so apps can be queried, searched and edited
    // like records.
    text += QLatin1String(SQueryDelegations);
    text += QLatin1String(SSearch);
    text += QLatin1String(SEdit);
    text += QLatin1String(SAppTail);
    text += QLatin1String(SGrantee);
    text += QLatin1String(SSearch);
    text += QLatin1String(SGranteeEdit);
    text += QLatin1String(SQueryDelegations);
    text += QStringLiteral("}\nvar __Grantees = __grantees;\n");
    text += QStringLiteral("class __Query extends __query {\n");
    // Seals each query in developer mode, so a mistyped property throws in strict code instead of
    // quietly creating a new member. Sealing follows super() so that whatever the base constructor
    // sets up is already there. A subclass of __Query that declares instance fields would throw
    // here in developer mode alone, because its fields are added after this constructor returns.
    if (ADeveloperMode) text += QStringLiteral("  constructor() {\n    super();\n    Object.seal(this);\n  }\n");
    text += QLatin1String(SJoins);
    text += QStringLiteral("}\n");
    text += QLatin1String(SHelpers);
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("__grantees"), QString(), QString(), {});
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("__records"), QString(), QString(), {});
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("__apps"), QStringLiteral("children"), QString(), {});
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("DocumentFiles"), QStringLiteral("files"), QString(),
                                                     {});
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("Storages"), QString(), QString(), {});
    text += JSGenerate_ClassArrayManipulationMethods(QStringLiteral("Attributes"), QStringLiteral("attributes"),
                                                     QStringLiteral("subattributes"), {});
    // Last in the text, when all the classes it names have been evaluated.
    text += QLatin1String(SRegistrations);
    return text;
}

// The declaration counterpart of ClassesBase: the generated declarations of the base types,
// followed by the fixed ones that extend them.
QString ClassesBaseDeclarations() {
    QString base, defines;
    JSGenerate_BaseTypes(base, defines, true);
    return defines + QLatin1String(SDeclarations);
}

// Sets the short global names and must run after ClassesBase, which declares AI and localize. The
// helpers there use `ui` and `quorvane` when they are called, so alert or executePriorityBlock
// fail until this has run. The assignments carry no var or let: they create globals in a classic
// script but would throw in strict code or a module. `env` has to be set before the three storages
// are read from it.
QString ClassesBase2(bool ADeveloperMode) {
    QString text = QStringLiteral(
        "quorvane = Quorvane;\n"
        "os = OS;\n"
        "env = Environment;\n"
        "class IO {\n"
        "  static file = __file;\n"
        "  static File = __file;\n"
        "  static path = __path;\n"
        "  static Path = __path;\n"
        "}\n"
        "io = IO;\n"
        "management = Management;\n"
        "ui = UI;\n"
        "ai = AI;\n"
        "localStorage = env.localStorage;\n"
        "sessionStorage = env.sessionStorage;\n"
        "serverStorage = env.serverStorage;\n"
        "L = localize;\n"
        "i18n = localize;\n"
        "generators = {};\n");
    // Sends console output to the message list, with util.format filling in placeholders such as
    // %s as Node's own console does. On a runtime without process.getBuiltinModule,
    // BuiltinModulePolyfill has to run first. The top-level const means the text can run once per
    // context; a second run would be a redeclaration error.
    if (ADeveloperMode)
        text += QStringLiteral(
            "const util = process.getBuiltinModule(\"node:util\");\n"
            "console.log = (...args)=> ui.messages.addInfo(util.format(...args));\n"
            "console.info = (...args)=> ui.messages.addInfo(util.format(...args));\n"
            "console.warn = (...args)=> ui.messages.addWarning(util.format(...args));\n"
            "console.error = (...args)=> ui.messages.addError(util.format(...args));\n");
    return text;
}

// Describes the globals of ClassesBase2 and also the classes Container, Converter and Signer,
// which come into being later, through ClassesBase4 and ClassesBase3.
QString ClassesBase2Declarations() {
    return QStringLiteral("var quorvane = Quorvane;\n"
                          "var os = OS;\n"
                          "var env = Environment;\n"
                          "var management = Management;\n"
                          "var ui = UI;\n"
                          "var ai = AI;\n"
                          "namespace IO {\n"
                          "  var file: typeof __file;\n"
                          "  var File: typeof __file;\n"
                          "  var path: typeof __path;\n"
                          "  var Path: typeof __path;\n"
                          "}\n"
                          "var io = IO;\n"
                          "var localStorage: LocalStorage;\n"
                          "var sessionStorage: SessionStorage;\n"
                          "var serverStorage: ServerStorage;\n"
                          "var i18n = __L;\n"
                          "var generators = {};\n"
                          "class Container extends App {}\n"
                          "class Converter extends App {}\n"
                          "class Signer extends App {}\n");
}

// Builds one async function that imports the system classes one after the other, so a class script
// can rely on the globals of those listed before it. The script's value is a promise, and the
// globals are complete once it has settled. Class names must be unique: the plain blocks share one
// scope, where a second `let` of the same name is a syntax error that stops the whole script.
QString ClassesInit(const QStringList& ASystemClasses, bool ADeveloperMode) {
    // Without developer mode a failed import rejects the whole promise, and the classes after it
    // are not loaded.
    const char* const plain = "  let {{CLASS},{CLASS}s} = await import(\"class:{CLASS}\");\n"
                              "  globalThis.{CLASS} = {CLASS};\n"
                              "  globalThis.{CLASS}s = {CLASS}s;\n";
    // Tries the class with safe mode off; on failure it logs the error, drops the failed module
    // with unrequire so that the second import doesn't get the failed one back, and imports again
    // with safe mode on. `quorvane` and `Quorvane` are the same object once ClassesBase2 has run.
    // Safe mode stays on until the next class block turns it off, so it remains on if the last
    // class fell back. The second import has no catch: if it fails too, the promise rejects and
    // the remaining classes are skipped.
    const char* const guarded =
        "  try {\n"
        "    quorvane.safeMode = false;\n"
        "    let {{CLASS},{CLASS}s} = await import(\"class:{CLASS}\");\n"
        "    globalThis.{CLASS} = {CLASS};\n"
        "    globalThis.{CLASS}s = {CLASS}s;\n"
        "  } catch (e) {\n"
        "    const msg = \"Data class {CLASS} script is invalid and will not be loaded!\\r\\n\\r\\n\" + (e?.stack ?? "
        "String(e));\n"
        "    Quorvane.logError(msg);\n"
        "    unrequire(\"class:{CLASS}\");\n"
        "    Quorvane.safeMode = true;\n"
        "    let {{CLASS},{CLASS}s} = await import(\"class:{CLASS}\");\n"
        "    globalThis.{CLASS} = {CLASS};\n"
        "    globalThis.{CLASS}s = {CLASS}s;\n"
        "  }\n";
    return QStringLiteral("(async ()=> {\n") + PerClass(ASystemClasses, ADeveloperMode ? guarded : plain, "{CLASS}") +
           QStringLiteral("})()");
}

// Needs the global App that ClassesInit sets, so it can run only after that promise has settled
// with App among the system classes. The static getter hides the inherited commands: both classes
// report a new empty list on each read.
QString ClassesBase3() {
    return QStringLiteral("class Converter extends App {\n  static get commands() { return []; }\n}\n"
                          "class Signer extends App {\n  static get commands() { return []; }\n}\n");
}

// The import result is local to the async function, so the class is copied to globalThis for other
// scripts to see; it is available once the promise has settled. Cleanup releases this global
// again.
QString ClassesBase4() {
    return QStringLiteral("(async()=>{ const {Container} = await import(`quorvane:System.Internals.Container`); "
                          "globalThis.Container = Container; }) () ");
}

// A second pass over the classes, separate from ClassesInit, so that each __initialize finds all
// system classes loaded as globals, including those later in the list. Each call is awaited before
// the next starts. In the plain form the first failure ends the pass.
QString ClassesPostInit(const QStringList& ASystemClasses, bool ADeveloperMode) {
    const char* const plain = "  await {JSCLASS}.__initialize();\n";
    // In developer mode a failing class is reported in the messages and in an alert, and the loop
    // goes on with the next one, so one broken class does not keep the others from being
    // initialized.
    const char* const guarded =
        "  try {\n"
        "    await {JSCLASS}.__initialize();\n"
        "  } catch (e) {\n"
        "    const msg = \"Data class {JSCLASS} initialization failed!\\r\\n\\r\\n\" + (e?.stack ?? String(e));\n"
        "    ui.messages.addError(msg);\n"
        "    ui.alert(msg);\n"
        "  }\n";
    return QStringLiteral("(async ()=> {\n") + PerClass(ASystemClasses, ADeveloperMode ? guarded : plain, "{JSCLASS}") +
           QStringLiteral("})()");
}

// Undoes what the other scripts set on the global object, so that it no longer holds on to the
// session's objects.
QString Cleanup(const QStringList& ASystemClasses) {
    QString text = QStringLiteral("sessionStorage = undefined;\r\n"
                                  "localStorage = undefined;\r\n"
                                  "serverStorage = undefined;\r\n"
                                  "generators = undefined;\r\n"
                                  "globalThis.Container = undefined;\r\n");
    // The typeof tests let the script pass over classes that never loaded or were already cleared
    // by an earlier run. __uninitialize is called while the class is still reachable by its global
    // name, and the name is cleared after it. Its result isn't awaited, so work it defers runs
    // when the globals may already be gone.
    const char* const block = "if(typeof globalThis.{JSCLASS} !== \"undefined\") {\n"
                              "  globalThis.{JSCLASS}.__uninitialize();\n"
                              "  globalThis.{JSCLASS} = undefined; }\n"
                              "if(typeof globalThis.{JSCLASS}s !== \"undefined\")\n"
                              "  globalThis.{JSCLASS}s = undefined;\n"
                              "\r\n";
    // Runs opposite to the load order, so a class is taken down before those it could build on:
    // for App, User the block for User comes first.
    for (auto it = ASystemClasses.crbegin(); it != ASystemClasses.crend(); ++it)
        text += Replaced(block, "{JSCLASS}", *it);
    return text;
}

// Supplies process.getBuiltinModule where the Node runtime lacks it and leaves an existing one
// alone. The fallback needs a global require and adds the missing prefix, so "util" and
// "node:util" both load node:util. For an unknown id it throws, while Node's own function returns
// undefined. It has to run before the developer-mode part of ClassesBase2.
QString BuiltinModulePolyfill() {
    return QStringLiteral("if (typeof process.getBuiltinModule !== 'function')\n"
                          "  process.getBuiltinModule = (id) => require(String(id).startsWith('node:') ? id : 'node:' "
                          "+ id);\n");
}

} // namespace ScriptBootstrap
