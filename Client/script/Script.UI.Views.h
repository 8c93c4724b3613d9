// The script classes View and TopmostView over the application model's views, registered in that
// order: geometry, font, margins, colours, the handlers of their events, the view host's generic
// call, the deferred close and modal show, and the design-time property list of developer mode.
#pragma once

#include "Client/script/Script.Export.h"

void ExportViewClasses(TScriptExport& AExport);

namespace ViewScriptTexts {
inline const QString SParent = QStringLiteral("View.parent property can only accept View object!");
inline const QString STopmostWithoutApp = QStringLiteral(
    "%1 (TopmostView) object cannot be created without application as parameter. If you have created a custom Page "
    "or View, please check if your constructor is correct like: constructor( app ) { super(app); ... }!");
// The function that gives a view's design-time property list: an empty one outside developer mode.
inline const QString SNoDesignProperties = QStringLiteral("(obj)=>[]");
extern const QString SDesignProperties;
} // namespace ViewScriptTexts
