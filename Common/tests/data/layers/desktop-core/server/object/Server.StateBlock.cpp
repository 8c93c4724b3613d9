// The state block's source in the fixture.
#include "server/object/Server.StateBlock.h"
