/* Compiles the driver boundary as C, so that its layout checks hold for a driver written in C. */
#include "Server.Storage.DataDriver.Interface.h"
