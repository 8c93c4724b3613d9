// SYS$ICON as a class record of the session's bootstrap class of classes, with NAME as its only
// field, for tests that put icons into the session's class list.
#pragma once

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include <memory>

namespace ClientModelTests {

inline TRef<TDataClass> NewIconClass(TSession* ASession) {
    TDataClass* meta = ASession->GetChickenEggDataClass();
    TRef<TDataClass> iconClass(new TDataClass(ASession, meta, nullptr));
    iconClass->SetValueQuietly(meta->fidx_ID, QStringLiteral("00000000000000000000000000000017"));
    iconClass->SetValueQuietly(meta->fidx_Name, QStringLiteral("SYS$ICON"));
    auto definition = std::make_unique<TClassDefinition>();
    definition->FromString(QStringLiteral(
        "<object version=\"4.0\" className=\"TClassDefinition\"><name>SYS$ICON</name><fields>"
        "<field0><name>NAME</name><type>VarString</type><size>64</size></field0></fields></object>"));
    iconClass->SetBootstrapDefinition(std::move(definition));
    return iconClass;
}

} // namespace ClientModelTests
