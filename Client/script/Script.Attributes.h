// The form-attribute family of the script API: possible values (AttributeValue,
// DesignPropertyValue, AttributeValues), the attribute itself (Attribute), the layout classes
// (AttributePanel, AttributeHorizontalSplit, AttributeSheet, AttributeSpace, AttributeButton,
// AttributeImage, AttributeCommand, Attributes) and the look of views and attributes (Margins,
// Font, FontStyle), each registered with its members and declarations over the attribute model.
// The design-property members build the layout designer's rows by evaluating script texts in the
// calling context. Main thread only.
#pragma once

#include "Client/script/Script.Export.h"

#include <QString>

// AttributeValue, DesignPropertyValue and AttributeValues.
void ExportAttributeValueClasses(TScriptExport& AExport);
// Attribute.
void ExportAttributeClass(TScriptExport& AExport);
// AttributePanel, AttributeHorizontalSplit, AttributeSheet, AttributeSpace, AttributeButton,
// AttributeImage, AttributeCommand and Attributes.
void ExportLayoutAttributeClasses(TScriptExport& AExport);
// Margins, Font and FontStyle.
void ExportMarginFontClasses(TScriptExport& AExport);

// The fixed block that opens the developer-mode declarations: the attribute array types, the view
// options, the file options and the event classes of attributes, views and apps.
const QString& AttributeDeclarationsPrelude();

namespace AttributesScript {
inline const QString SCannotConstruct = QStringLiteral("new Attribute(...) cannot be called with these arguments.");
inline const QString SCannotConstructImage =
    QStringLiteral("new AttributeImage(...) cannot be called with these arguments.");
inline const QString SCannotConstructCommand =
    QStringLiteral("Cannot create AttributeCommand with these arguments. Use new AttributeCommand( labelOrDict, icon, "
                   "command ) instead.");
inline const QString SValueExpected =
    QStringLiteral("AttributeValues.append(attributeValue) accepts only AttributeValue objects.");
inline const QString SAttributeExpected = QStringLiteral("Attributes.append(a) accepts only Attribute objects.");
inline const QString SIndexOutOfBounds = QStringLiteral("Attribute index %1 is out of bounds.");
inline const QString SUnsupportedParameter =
    QStringLiteral("Unsupported parameter. Attribute can be accessed by index or name.");
inline const QString SDefaultParentFont = QStringLiteral("Default(Parent Font)");
} // namespace AttributesScript
