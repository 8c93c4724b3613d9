// The UI base library: the typed view classes of the desktop client (RecordsView, DialogView ...),
// written in script over the host classes View and TopmostView, with their options classes and
// enumerations, and the editors' declarations of the same. Every property, command and event of a
// view becomes the host's call or event with a fixed call name, which the view host answers on
// the native control. The text is fixed: nothing but the developer-mode switch enters it.
#pragma once

#include <QString>

// Replaces AScript with the library. In developer mode the script also carries the design-time
// descriptions (__designProperties, __designEvents), seals the options objects and adds the page
// designer's app and view, and ADefines is replaced with the declarations; otherwise ADefines is
// left as it is. Cannot fail.
void GenerateUIBaseJS(QString& AScript, QString& ADefines, bool ADeveloperMode);
