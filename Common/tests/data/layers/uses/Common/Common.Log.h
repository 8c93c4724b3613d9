// A layer of the fixture that uses one of a higher rank.
#pragma once
