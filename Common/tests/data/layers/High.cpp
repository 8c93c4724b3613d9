#include "Common/tests/data/layers/High.h"
