// The administration entry points scripts reach.
#include "Client/wrappers/v8.wrappers.part1.Management.h"

#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.Storages.h"
#include "Client/model/Client.SystemGenerators.h"

#include "Common/Common.Exception.h"

TManagementJS* TManagementJS::_new() {
    Wrappers::Refuse(QStringLiteral("Cannot create \"Management\" object on its own. Management has only static members."));
}

TDataClassStorages* TManagementJS::_get_storages(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetStorages();
}

TUsers* TManagementJS::_get_users(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetUsers();
}

TGroups* TManagementJS::_get_groups(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetGroups();
}

TSystemGenerators* TManagementJS::_get_generators(Tv8Context* AContext) {
    return Wrappers::ContextSession(AContext).GetSystemGenerators();
}

namespace TStoragesJS {

void _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create \"Storages\" object on its own. Use Management.Storages instead."));
}

TDataClassStorages* _clone(TDataClassStorages* AStorages) {
    // The script's object takes the reference the new list was made with.
    TRecords* made = AStorages->CreateRecords().Detach();
    TInterfacedObject::HandOver(made);
    return ForScript(dynamic_cast<TDataClassStorages*>(made), static_cast<Tv8Context*>(AStorages->_js_context));
}

} // namespace TStoragesJS

namespace TDataClassStorageJS {
void _new() {
    Wrappers::Refuse(QStringLiteral("Cannot create \"Storage\" object on its own. Use Management.Storages instead."));
}
} // namespace TDataClassStorageJS

namespace TDataStorageJS {
void _new() {
    Wrappers::Refuse(
        QStringLiteral("Cannot create \"DataStorage\" object on its own. Use Storage.DataStorage instead."));
}
} // namespace TDataStorageJS

namespace TFileStorageJS {
void _new() {
    Wrappers::Refuse(
        QStringLiteral("Cannot create \"FileStorage\" object on its own. Use Storage.FileStorage instead."));
}
} // namespace TFileStorageJS

namespace TSystemGeneratorJS {
TSystemGenerator* _new(Tv8Context* AContext, const QString& AName) {
    TSystemGenerator* generator = Wrappers::ContextSession(AContext).GetSystemGenerators()->GeneratorByName(AName);
    if (!generator)
        throw Exception(Format("Generator %s does not exist. If you have just created or modified this generator, "
                               "please restart the application.",
                               AName));
    return generator;
}
} // namespace TSystemGeneratorJS

namespace TSystemGeneratorsJS {
void _new() {
    Wrappers::Refuse(
        QStringLiteral("Cannot create \"Generators\" object on its own. Use Management.Generators instead."));
}
} // namespace TSystemGeneratorsJS
