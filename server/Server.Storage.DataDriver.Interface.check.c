/* Compiles the driver boundaries as C, so that their layout checks hold for a driver written in C. */
#include "Server.Storage.DataDriver.Interface.h"
#include "Server.Storage.FileDriver.Interface.h"
