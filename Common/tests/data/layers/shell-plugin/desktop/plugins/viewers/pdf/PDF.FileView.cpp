// The viewer plug-in's source in the fixture.
#include "desktop/plugins/viewers/pdf/PDF.FileView.h"
