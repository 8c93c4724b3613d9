// The foundation's lowest layer of the fixture.
#pragma once
