// The shell's file view source in the fixture.
#include "desktop/shell/Calvenor.FileView.h"

// Of a lower rank, yet a plug-in: the layer check refuses it.
#include "desktop/plugins/viewers/pdf/PDF.FileView.h"
