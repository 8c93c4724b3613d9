// The storage layer of the fixture, which reaches up into the session: the layer check refuses it.
#pragma once
