// The control panel's source in the fixture.
#include "desktop/controlpanel/ServerForm.h"

// The server's core beside the shared layer: the layer check refuses it.
#include "server/object/Server.h"
