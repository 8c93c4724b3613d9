// A layer of the fixture that uses one that no line declares.
#pragma once
