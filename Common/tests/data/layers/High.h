#include "Common/tests/data/layers/Low.h"
