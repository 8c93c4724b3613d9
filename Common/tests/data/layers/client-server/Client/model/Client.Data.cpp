// The record model's source in the fixture.
#include "Client/model/Client.Data.h"

// Of a lower rank, yet of the other stack: the layer check refuses it.
#include "server/session/Server.Session.h"
