// The passwords of the configuration file as the server and the control panel read them.
#include "server/object/Server.ConfigPassword.h"

#include "Common/Common.Crypto.h"

QString ReadConfigPasswordOrText(const QString& AStored) {
    if (AStored.isEmpty()) return AStored;
    try {
        return DecryptPassword(AStored);
    } catch (const Exception&) {
        return AStored;
    }
}
