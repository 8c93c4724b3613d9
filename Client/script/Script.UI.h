// The script classes of the desktop session's user interface: UI (static members only), UISession,
// UINavigation, UINavigationNode, UINavigationNodes, UIMainView, UIToolbar, UIMainMenu, UIMessages
// and UIStatus, registered in that order. Each publishes one object of the session's UI manager,
// which reaches the desktop through the hosts the desktop installs; without them the members do
// nothing and answer their neutral values.
#pragma once

#include "Client/script/Script.Export.h"

void ExportUISessionClasses(TScriptExport& AExport);

namespace UIScriptTexts {
// The interface of UI.browse's options, written to the declarations after ObjectLocalization.
extern const QString SBrowseOptions;
inline const QString SNodeIcon = QStringLiteral(
    "NavigationNode.Icon property accepts either icon name or Icon object. Icon object is obtained via \"await "
    "Icon.where().selectAsync()\" query, or created using \"new Icon()\".");
inline const QString SIsChildOf = QStringLiteral(
    "node.isChildOf( appNameOrClass ) called with incorect parameter. \"appNameOrClass\" must be text, application "
    "class or application object.");
inline const QString SNodesAdd = QStringLiteral("Nodes.add(nameOrAppOrFile) can be called only with app/file object or text.");
inline const QString SNodesRemove =
    QStringLiteral("Nodes.remove(nameOrAppOrFile) can be called only with app object or text.");
} // namespace UIScriptTexts
