// The run scripts of the navigation tree: what a double click on a node evaluates to start the
// node's app. One of three templates is chosen by what the app holds and how it is named (a web
// page, a script web app, any other app with a main file), filled and evaluated without waiting
// under "<folder of the file>/__run.<NAME>.js". A successful run of the default template puts
// the app first in the recent-apps list of the local settings. TUINavigationNode::DblClick is
// built here, above the tree and the app instances. Main thread only.
#pragma once

#include "Client/model/Client.Applications.h"

#include <QString>

class ISettingsStorage;
class TDocumentFile;

namespace ApplicationRuns {

// The templates, byte for byte: lines end in CRLF, except the web runner's description line (LF)
// and the last line (none). The optional blocks stand apart.
extern const QString SWebPage;
extern const QString SScriptWebHead;
extern const QString SScriptWebReload;
extern const QString SScriptWebBody;
extern const QString SDefaultHead;
extern const QString SDefaultReload;
extern const QString SDefaultFirst;
extern const QString SDefaultReuse;
extern const QString SDefaultSecond;

extern const QString SMissingIndex;
extern const QString SConverterNotRun;
extern const QString SSignerNotRun;
extern const QString SRecentAppsSetting;
extern const QString SRecentAppsSeparator;
inline constexpr int32_t MaxRecentApps = 6;
// FLAGS bit 4: a double click shows the first view of the first instance.
inline constexpr int32_t SingleInstanceFlag = 16;

enum class TRunTemplate { None, WebPage, ScriptWeb, Default };

// "WEB." at the start (letter case counts), or the whole name "WEB" in any case.
bool IsWebApp(const QString& AName);
// "/web/" and the name without a leading "WEB." (else "WEB"); the prefix counts only in upper case.
QString WebUrl(const QString& AName);
// A value for a script string literal: a backslash before every backslash and double quote, line
// breaks as \r and \n.
QString EscapeLiteral(const QString& AValue);
// The main file's last write on disk as ISO 8601 (UTC); empty when the file is not there.
QString LastWrite(TDocumentFile* AFile);

// The template an app runs with: index.html first, then a web app's main file, then any main
// file; None without either file.
TRunTemplate Choose(TApplication* AApp);
// The chosen template with its blocks, filled for the app (the name is checked first). The reload
// block comes in developer mode when the main file is on disk; the default template's reuse block
// with the single-instance flag.
QString Text(TApplication* AApp, TRunTemplate ATemplate, bool ADeveloperMode);
// "<folder of index.html (web page) or of the main file>/__run.<NAME>.js".
QString ResourceName(TApplication* AApp, TRunTemplate ATemplate);

// The name first in the "#_#"-joined list, once, at most six names kept.
QString WithRecentApp(const QString& AList, const QString& AName);
// The list of the store updated, for an app of kind "A" whose name does not begin with
// "System.Internals".
void AddRecentApp(ISettingsStorage* AStore, const QString& AKind, const QString& AName);

} // namespace ApplicationRuns
