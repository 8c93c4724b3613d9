// A viewer plug-in of the fixture, loaded at run time.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"
