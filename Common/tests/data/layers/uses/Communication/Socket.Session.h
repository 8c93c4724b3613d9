// The other of the two layers that use each other.
#pragma once
