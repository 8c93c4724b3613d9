#include "Server.Session.h"
