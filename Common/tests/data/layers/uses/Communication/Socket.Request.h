// One of two layers of the fixture that use each other.
#pragma once
