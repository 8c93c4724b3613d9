#include "Common/Common.Filtering.h"

#include "moc_Common.Filtering.cpp"
