// The administration entry points scripts reach: "Management" (static members only: the session's
// storages, users, groups and generators), the refusing constructors of the storage and generator
// classes that scripts only get from those lists, and the generator constructor, which hands out
// the session's stored generator of a name. Each works with the session of the calling context.
// Script thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include <QString>

class TDataClassStorages;
class TGroups;
class TSystemGenerator;
class TSystemGenerators;
class TUsers;

class TManagementJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TManagementJS)
public:
    [[noreturn]] static TManagementJS* _new();
    static TDataClassStorages* _get_storages(Tv8Context* AContext);
    static TUsers* _get_users(Tv8Context* AContext);
    static TGroups* _get_groups(Tv8Context* AContext);
    static TSystemGenerators* _get_generators(Tv8Context* AContext);
};

namespace TStoragesJS {
[[noreturn]] void _new();
// A new, empty list of the same kind, for the array helpers that build derived lists.
TDataClassStorages* _clone(TDataClassStorages* AStorages);
} // namespace TStoragesJS

namespace TDataClassStorageJS {
[[noreturn]] void _new();
} // namespace TDataClassStorageJS

namespace TDataStorageJS {
[[noreturn]] void _new();
} // namespace TDataStorageJS

namespace TFileStorageJS {
[[noreturn]] void _new();
} // namespace TFileStorageJS

namespace TSystemGeneratorJS {
// The session's generator of that name; a plain exception when the session has none.
TSystemGenerator* _new(Tv8Context* AContext, const QString& AName);
} // namespace TSystemGeneratorJS

namespace TSystemGeneratorsJS {
[[noreturn]] void _new();
} // namespace TSystemGeneratorsJS
