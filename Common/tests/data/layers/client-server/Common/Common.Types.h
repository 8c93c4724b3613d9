// The foundation of the fixture, which every stack uses.
#pragma once
