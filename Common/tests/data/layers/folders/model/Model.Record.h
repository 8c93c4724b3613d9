// A record unit of the fixture's model layer, in the model's folder.
#pragma once
