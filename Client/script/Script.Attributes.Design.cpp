// What the attribute family's registrations share.
#include "Client/script/Script.Attributes.Design.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Utils.h"

namespace AttributesScript {

TVariant ShownLabel(TUIAttribute* AAttribute) {
    return AAttribute->GetShowLabel() ? TVariant(AAttribute->GetLabel()) : TVariant();
}

void SetShownLabel(TUIAttribute* AAttribute, const TVariant& AValue) {
    AAttribute->SetShowLabel(AValue.IsString());
    AAttribute->SetLabel(V2Str(AValue));
}

QString DesignRow(const char* AName, const char* AType, const QString& ADefault, const QString& AChoices) {
    const QString name = QLatin1String(AName);
    QString row = QStringLiteral("new DesignProperty( \"%1\", DesignPropertyValueType.%2, obj.%1")
                      .arg(name, QLatin1String(AType));
    if (!ADefault.isEmpty() || !AChoices.isEmpty())
        row += QStringLiteral(", ") + (ADefault.isEmpty() ? QStringLiteral("undefined") : ADefault);
    if (!AChoices.isEmpty()) row += QStringLiteral(", ") + AChoices;
    return row + QStringLiteral(" ),\r\n");
}

QString Choices(const char* AYes, const char* ANo, bool AThreeState) {
    QString text = QStringLiteral("[ ");
    if (AThreeState) text += QStringLiteral("new DesignPropertyValue( undefined, \"   \" ), ");
    return text + QStringLiteral("new DesignPropertyValue( true, \"%1\" ), new DesignPropertyValue( false, \"%2\" ) ]")
                      .arg(QLatin1String(AYes), QLatin1String(ANo));
}

QString CommonDesignRows(TUIAttribute* AAttribute, bool AMargins) {
    QString rows = DesignRow("hint", "String");
    rows += DesignRow("visible", "Boolean", QStringLiteral("true"), Choices("Visible", "Collapsed", false));
    rows += DesignRow("enabled", "Boolean", QStringLiteral("true"), Choices("Yes", "No", false));
    rows += DesignRow("readOnly", "Boolean", QStringLiteral("true"), Choices("Yes", "No", false));
    rows += DesignRow("expanded", "Boolean", QStringLiteral("false"), Choices("Expanded", "Collapsed", false));
    rows += DesignRow("background", "String", QStringLiteral("\"Transparent\""), QStringLiteral("__colors"));
    rows += DesignRow("foreground", "String", QStringLiteral("\"WindowText\""), QStringLiteral("__colors"));
    rows += DesignRow("width", "String");
    rows += DesignRow("height", "String");
    if (AAttribute->GetKind() == int32_t(TUIAttributeKind::Field)) {
        rows += DesignRow("formatDisplay", "String");
        rows += DesignRow("formatEdit", "String");
    }
    if (AMargins) rows += DesignRow("margins", "Object");
    return rows + DesignRow("font", "Object");
}

TVariant EvalDesignRows(Tv8Context* AContext, const QString& AScriptName, const QString& ARows, Tv8Object* AObject) {
    const TVariant function =
        AContext->Eval<TVariant>(AScriptName, QStringLiteral("(obj)=>[\r\n") + ARows + QStringLiteral("]"));
    return UIScript::CallFunction(UIScript::ObjectOf(function), nullptr, {UIScript::VariantOf(AObject)});
}

TVariant AttributeDesignRows(Tv8Context* AContext, const QString& AScriptName, const QString& ARows,
                             TUIAttribute* AAttribute) {
    return EvalDesignRows(AContext, AScriptName, AContext->DeveloperMode() ? ARows : QString(), AAttribute);
}

} // namespace AttributesScript
