// What the session's registration pass hands to each class registration of the script API.
#include "Client/script/Script.Export.h"

void TScriptExport::Declare(const QString& AText) {
    if (fDeveloperMode) fDeclarations += AText;
}

void TScriptExport::DeclareInterface(TClassTemplate* AClass, const QStringList& AExclude,
                                     const QStringList& AAdditional, const QStringList& AOmit,
                                     bool AIncludeReadOnly) {
    if (!fDeveloperMode || !AClass) return;
    fDeclarations += AClass->GenerateInterfaceDeclaration(AExclude, AAdditional, AOmit, AIncludeReadOnly, false, true);
    fDeclarations += QStringLiteral("\r\n");
}
