#include "Server.RequestMappings.h"

void RegisterServerRequestMappings() {
    RegisterRequestMappings();
}
