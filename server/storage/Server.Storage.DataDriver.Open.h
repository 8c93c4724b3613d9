// How a driver instance reaches its database, apart from the binding itself so that the storages
// can name it without the binding's header.
#pragma once

// An attach never makes a database that is not there; a creation (the set-up's system storage, a
// storage being added) lets the library make it.
enum class TDriverOpen { Attach, Create };
