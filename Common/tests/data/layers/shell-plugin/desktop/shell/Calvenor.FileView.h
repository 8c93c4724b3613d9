// The shell's file view of the fixture, which reaches the viewers through the plug-in header.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"
