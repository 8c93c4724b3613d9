#include "Common.Filtering.h"
