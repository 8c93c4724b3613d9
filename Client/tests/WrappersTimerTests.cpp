#include "WrappersHostSupport.h"
