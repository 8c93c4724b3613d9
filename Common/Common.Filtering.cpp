// One field filter of a record view: a field, a condition operator and a value.
#include "Common/Common.Filtering.h"

#include "moc_Common.Filtering.cpp"
