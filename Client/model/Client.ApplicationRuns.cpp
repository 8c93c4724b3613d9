// The run scripts of the navigation tree: what a double click on a node evaluates to start the
// node's app.
#include "Client/model/Client.ApplicationRuns.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"

#include <QStringList>

#include <memory>

namespace {

// Lines 2 and 3 of both web templates.
const QString SRunnerOpen = QStringLiteral("(async ()=>{\r\n"
                                           "  class {APPCLASS}Runner extends App {\r\n");
// Lines 5 to 20 of both web templates: the page view, run, and the runner's description.
const QString SRunnerBody = QStringLiteral(
    "        super();\r\n"
    "        class Page extends PageView {\r\n"
    "            constructor(app) {\r\n"
    "               super(app);\r\n"
    "               this.appView = new FileView(this);\r\n"
    "               this.appView.align = Align.Client;\r\n"
    "               this.appView.kind = \".html\";\r\n"
    "            }\r\n"
    "        }\r\n"
    "        this.pageView = new Page(this);\r\n"
    "    }\r\n"
    "    run(url) {\r\n"
    "        this.pageView.appView.source = url;\r\n"
    "    }\r\n"
    "  }\r\n"
    "  App.__descs.push({ __dir: \"\", __path: \"\", __class: \"{APPCLASS}Runner\", __id: \"{ID}\", __name: "
    "\"{APPCLASS}Runner\", __label: \"{APP_LABEL}\", __desc: \"{APP_DESC}\", __time: new Date() });\n");

const QString SWebAppPrefix = QStringLiteral("WEB.");
const QString SWebAppName = QStringLiteral("WEB");
const QString SInternalApps = QStringLiteral("System.Internals");

bool RunsByDoubleClick(const QString& AKind) {
    return AKind == u"A" || AKind == u"C" || AKind == u"W";
}

bool MainOnDisk(TDocumentFile* AMain) {
    return AMain && AMain->PathExists();
}

// Every occurrence of each placeholder, in the order given.
QString Fill(QString AText, std::initializer_list<std::pair<const char*, QString>> AValues) {
    for (const auto& [placeholder, value] : AValues)
        AText.replace(QLatin1String(placeholder), value);
    return AText;
}

} // namespace

namespace ApplicationRuns {

const QString SWebPage = QStringLiteral("//WEB app Node.DblClick handler implementation\r\n") + SRunnerOpen +
                         QStringLiteral("     constructor(args) {\r\n") + SRunnerBody +
                         QStringLiteral("  let app = App.instances.find(a => a.id === \"{ID}\");  \r\n"
                                        "  if (app && app.views)\r\n"
                                        "      app.views[0].show();\r\n"
                                        "  else\r\n"
                                        "     app = new {APPCLASS}Runner();\r\n"
                                        "  if (app.run)\r\n"
                                        "      app.run(\"{URL}\");\r\n"
                                        "})()");

const QString SScriptWebHead =
    QStringLiteral("//js WEB app Node.DblClick handler implementation\r\n") + SRunnerOpen +
    QStringLiteral("    constructor(args) {\r\n") + SRunnerBody +
    QStringLiteral("\r\n"
                   "  let url = \"\";\r\n"
                   "  const path = process.getBuiltinModule(\"node:path\");\r\n"
                   "  const fs = process.getBuiltinModule(\"node:fs/promises\");\r\n");

const QString SScriptWebReload =
    QStringLiteral("  let desc = App.__descs.findLast(d => d.__name == \"{APP}\");\r\n"
                   "  if(desc && desc.__time < new Date(\"{LASTWRITE}\"))\r\n"
                   "     unrequire(\"quorvane:{APP}\");\r\n");

const QString SScriptWebBody = QStringLiteral(
    "  const {{APPCLASS}} = await import(\"quorvane:{APP}\");\r\n"
    "  if( !{APPCLASS} ) {\r\n"
    "      ui.messages.addWarning(\"Cannot start app {APP}. {APPCLASS} class does not exist in "
    "app:{APP}\");\r\n"
    "      return false;\r\n"
    "  }\r\n"
    "  let app = new {APPCLASS}();\r\n"
    "  if (!app.run) \r\n"
    "      ui.messages.addWarning(\"Javascript WEB app {APP} must have run() method that returns either html "
    "content or an absolute file path containing desired content (with appropriate file extension).\");\r\n"
    "  var res = await app.run();\r\n"
    "  if (res instanceof HTTPResponse) {\r\n"
    "    url = env.getTempFile(res.header(\"Content-Type\").startsWith(\"text/html\") ? \".html\" : "
    "\".txt\");\r\n"
    "    await fs.writeFile(url, res.data, \"utf8\");\r\n"
    "  }\r\n"
    "  else if (typeof res === \"string\" || res instanceof String) {\r\n"
    "    if (path.isAbsolute(res)) {\r\n"
    "       url = res;\r\n"
    "    }\r\n"
    "    else {\r\n"
    "      url = env.getTempFile(\".html\");\r\n"
    "      await fs.writeFile(url, res, \"utf8\");\r\n"
    "    }\r\n"
    "  }\r\n"
    "\r\n"
    "  let runner = App.instances.find( a => a.id === \"{ID}\" );\r\n"
    "  if (runner && runner.views)\r\n"
    "      runner.views[0].show();\r\n"
    "  else\r\n"
    "     runner = new {APPCLASS}Runner();\r\n"
    "  if (runner.run)\r\n"
    "      runner.run(url);\r\n"
    "})()");

const QString SDefaultHead = QStringLiteral("//default Node.DblClick handler implementation\r\n"
                                            "(async ()=>{\r\n");

const QString SDefaultReload =
    QStringLiteral("  let desc = App.__descs.findLast(d => d.__name == \"{APP}\");\r\n"
                   "  if(desc && desc.__time < new Date(\"{LASTWRITE}\")) \r\n"
                   "     unrequire(\"quorvane:{APP}\");\r\n");

const QString SDefaultFirst = QStringLiteral("  const {{APPCLASS}} = await import(\"quorvane:{APP}\");\r\n"
                                             "  if( !{APPCLASS} ) {\r\n"
                                             "    ui.messages.addWarning(\"Cannot start app {APP}. "
                                             "{APPCLASS} class does not exist in app:{APP}\");\r\n"
                                             "    return;\r\n"
                                             "  }\r\n");

const QString SDefaultReuse = QStringLiteral("  let view = {APPCLASS}.instances[0]?.views[0];\r\n"
                                             "  if (view) {\r\n"
                                             "    view.show();\r\n"
                                             "    return;\r\n"
                                             "  }\r\n");

const QString SDefaultSecond = QStringLiteral("  ui.view.lock();\r\n"
                                              "  try {\r\n"
                                              "    var app = new {APPCLASS}();\r\n"
                                              "  }\r\n"
                                              "  finally {\r\n"
                                              "    ui.view.unlock();\r\n"
                                              "  }\r\n"
                                              "  if (app.run)\r\n"
                                              "    await app.run();\r\n"
                                              "})()");

const QString SMissingIndex = QStringLiteral("Application is missing index file and cannot be run!");
const QString SConverterNotRun = QStringLiteral(
    "'%s' is a converter of document files: it is used by Convert in a file's menu and is not run as an app.");
const QString SSignerNotRun = QStringLiteral(
    "'%s' is a signer of document files: it is used by Sign in a file's menu and is not run as an app.");
const QString SRecentAppsSetting = QStringLiteral("System.Dashboard.recentApps");
const QString SRecentAppsSeparator = QStringLiteral("#_#");

bool IsWebApp(const QString& AName) {
    return AName.startsWith(SWebAppPrefix) || AName.compare(SWebAppName, Qt::CaseInsensitive) == 0;
}

QString WebUrl(const QString& AName) {
    QString rest = AName;
    if (AName.startsWith(SWebAppPrefix))
        rest = AName.mid(SWebAppPrefix.size());
    else if (AName.startsWith(SWebAppName))
        rest = AName.mid(SWebAppName.size());
    return QStringLiteral("/web/") + rest;
}

QString EscapeLiteral(const QString& AValue) {
    QString result;
    result.reserve(AValue.size() + 8);
    for (const QChar c : AValue) {
        if (c == u'\\' || c == u'"') {
            result += u'\\';
            result += c;
        } else if (c == u'\r') {
            result += QStringLiteral("\\r");
        } else if (c == u'\n') {
            result += QStringLiteral("\\n");
        } else {
            result += c;
        }
    }
    return result;
}

// The entry's local copy's last write time (UTC); empty without a copy.
QString LastWrite(TDocumentFile* AFile) {
    if (!MainOnDisk(AFile)) return QString();
    const TDateTime written = AFile->PathLastWriteTime();
    return IsNoDate(written) ? QString() : DateToISO8601(written);
}

TRunTemplate Choose(TApplication* AApp) {
    if (AApp->MainHtml()) return TRunTemplate::WebPage;
    if (!AApp->Main()) return TRunTemplate::None;
    return IsWebApp(AApp->GetName()) ? TRunTemplate::ScriptWeb : TRunTemplate::Default;
}

QString Text(TApplication* AApp, TRunTemplate ATemplate, bool ADeveloperMode) {
    AApp->CheckScriptName("DblClick");
    const QString name = AApp->GetName();
    const QString appClass = AApp->GetAppClassName();
    TDocumentFile* main = AApp->Main();
    const bool reload = ADeveloperMode && MainOnDisk(main);
    switch (ATemplate) {
    case TRunTemplate::WebPage:
        return Fill(SWebPage, {{"{URL}", EscapeLiteral(WebUrl(name))},
                               {"{APPCLASS}", appClass},
                               {"{APP_LABEL}", EscapeLiteral(AApp->GetLabel())},
                               {"{APP_DESC}", EscapeLiteral(AApp->GetDescription())},
                               {"{ID}", EscapeLiteral(AApp->GetIDText())}});
    case TRunTemplate::ScriptWeb:
        return Fill(SScriptWebHead + (reload ? SScriptWebReload : QString()) + SScriptWebBody,
                    {{"{APP}", name},
                     {"{APPCLASS}", appClass},
                     {"{APP_LABEL}", EscapeLiteral(AApp->GetLabel())},
                     {"{APP_DESC}", EscapeLiteral(AApp->GetDescription())},
                     {"{ID}", EscapeLiteral(AApp->GetIDText())},
                     {"{LASTWRITE}", EscapeLiteral(LastWrite(main))}});
    case TRunTemplate::Default: {
        const bool reuse = (AApp->GetFlags() & SingleInstanceFlag) != 0;
        return Fill(
            SDefaultHead + (reload ? SDefaultReload : QString()) + SDefaultFirst +
                (reuse ? SDefaultReuse : QString()) + SDefaultSecond,
            {{"{APPCLASS}", appClass}, {"{APP}", name}, {"{LASTWRITE}", EscapeLiteral(LastWrite(main))}});
    }
    case TRunTemplate::None:
        break;
    }
    return QString();
}

QString ResourceName(TApplication* AApp, TRunTemplate ATemplate) {
    TDocumentFile* file = ATemplate == TRunTemplate::WebPage ? AApp->MainHtml() : AApp->Main();
    return ApplicationScripts::ResourceName(
        AApp, file, QStringLiteral("__run.") + AApp->GetName() + QStringLiteral(".js"));
}

QString WithRecentApp(const QString& AList, const QString& AName) {
    QStringList names = AList.split(SRecentAppsSeparator, Qt::SkipEmptyParts);
    names.removeAll(AName);
    names.prepend(AName);
    return names.mid(0, MaxRecentApps).join(SRecentAppsSeparator);
}

void AddRecentApp(ISettingsStorage* AStore, const QString& AKind, const QString& AName) {
    if (!AStore || AKind != u"A" || AName.startsWith(SInternalApps)) return;
    const QString list = AStore->ValueDefault(SRecentAppsSetting, TVariant(QString())).AsString();
    AStore->SetValue(SRecentAppsSetting, TVariant(WithRecentApp(list, AName)));
}

} // namespace ApplicationRuns

// ---------------------------------------------------------------------------------------------
// The double click of a node

TVariant TUINavigationNode::DblClick() {
    using namespace ApplicationRuns;
    if (fDblClick) {
        const TRef<Tv8Object> handler = fDblClick;
        return UIScript::CallFunction(handler.get(), this, {});
    }
    if (!fApp) return TVariant();
    const TRef<TApplication> app = fApp;
    const QString kind = app->GetKind();
    if (!RunsByDoubleClick(kind)) return TVariant();
    // Converters and signers export what the file commands call, not an app to start.
    if (const int32_t at = app->IndexOfField(QStringLiteral("PARENT")); at >= 0) {
        const QString parent = V2Str(app->GetValueByIndex(at));
        const QString label = app->GetLabel().isEmpty() ? app->GetName() : app->GetLabel();
        if (parent == ClientPlugins::SConvertersParentID) throw Exception(Format(SConverterNotRun, label));
        if (parent == ClientPlugins::SSignersParentID) throw Exception(Format(SSignerNotRun, label));
    }
    const TRunTemplate chosen = Choose(app.get());
    if (chosen == TRunTemplate::None) {
        if (kind == u"A") throw Exception(SMissingIndex);
        return TVariant();
    }
    TSession* session = app->ClientSession();
    session->ApplicationCache(app->GetName())->Application = TRef<IApplication>(app.get());
    if (fRunning) return TVariant();
    const QString text = ApplicationRuns::Text(app.get(), chosen, session->GetIsDeveloperMode());
    const QString resource = ResourceName(app.get(), chosen);

    // The run record: the node and the app's name, until one of the callbacks has run. The flag
    // is cleared whatever a step before it raises.
    struct TRun {
        TRef<TUINavigationNode> Node;
        QString Kind;
        QString Name;
        bool Recent = false;
    };
    auto run = std::make_shared<TRun>(
        TRun{TRef<TUINavigationNode>(this), kind, app->GetName(), chosen == TRunTemplate::Default});
    const auto finish = [run](bool ASucceeded) {
        const TScopeGuard clear([node = run->Node.get()] { node->SetRunning(false); });
        if (!ASucceeded) return;
        TApplication* current = run->Node->App();
        TSession* owner = current ? current->ClientSession() : nullptr;
        if (run->Recent && owner) AddRecentApp(owner->GetLocalSettings(), run->Kind, run->Name);
        if (owner && owner->GetIsDeveloperMode()) current->CheckVisibleTopMostViews();
    };
    fRunning = true;
    {
        TScopeGuard undo([&] {
            // Nothing was started: the node takes the next double click.
            fRunning = false;
        });
        session->JSEval(
            resource, text, [finish](const TVariant&) { finish(true); },
            [finish](TErrorData*) { finish(false); });
        undo.Dismiss();
    }
    return TVariant();
}
