// The foundation of the fixture.
#pragma once
