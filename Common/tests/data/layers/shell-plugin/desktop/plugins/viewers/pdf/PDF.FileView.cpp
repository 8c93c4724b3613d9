#include "desktop/plugins/viewers/pdf/PDF.FileView.h"
