/* Compiles the driver boundaries as C, so that their layout checks hold for a driver written in C. */
#include "server/Server.Storage.DataDriver.Interface.h"
#include "server/Server.Storage.FileDriver.Interface.h"
