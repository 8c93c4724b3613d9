// A unit listed in the model layer that lies in the engine's folder: the layer check refuses it.
#pragma once

#include "Common/tests/data/layers/folders/model/Model.Record.h"
