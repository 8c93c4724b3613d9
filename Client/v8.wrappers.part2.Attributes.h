// The attribute family for scripts: the classes Attribute, AttributeValue, DesignPropertyValue,
// AttributeValues, AttributePanel, AttributeSheet, AttributeHorizontalSplit, AttributeSpace,
// AttributeButton, AttributeImage, AttributeCommand, Font, FontStyle and Margins over the form
// attribute objects of the record model, with the constructors through which layout code evaluates
// back into attributes.
#pragma once

#include "v8.Properties.h"

// Registers the family's classes with the engine (before its contexts are made).
void RegisterAttributesJS(Tv8Engine& AEngine);

namespace AttributesJS {
inline const QString SCannotConstruct = QStringLiteral("new Attribute(...) cannot be called with these arguments.");
} // namespace AttributesJS
