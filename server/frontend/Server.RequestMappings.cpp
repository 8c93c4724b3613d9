#include "server/frontend/Server.RequestMappings.h"

void RegisterServerRequestMappings() {
    RegisterRequestMappings();
}
