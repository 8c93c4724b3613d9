// The engine layer of the fixture, above the model.
#pragma once

#include "Common/tests/data/layers/folders/model/Model.Record.h"
