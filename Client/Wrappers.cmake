# The script wrappers: the host classes scripts reach (the product object and its loader hooks,
# data-class, field and record wrappers, queries, sessions, files, timers, storages, paths, the
# environment ...). They stand on the record model and the engine's host side, so they take the
# rank above both. Each topic is a unit of its own (v8.wrappers.part1.<Topic>,
# v8.wrappers.part2.<Topic>); v8.wrappers.classes holds what they share.
quorvane_layer(client.wrappers RANK 19 FOLDER wrappers USES client client.model client.v8 SOURCES
  v8.wrappers.classes.h v8.wrappers.classes.cpp
  v8.wrappers.part1.Library.h v8.wrappers.part1.Library.cpp v8.wrappers.part1.File.h v8.wrappers.part1.File.cpp
  v8.wrappers.part1.Timer.h v8.wrappers.part1.Timer.cpp v8.wrappers.part1.Path.h v8.wrappers.part1.Path.cpp
  v8.wrappers.part1.Zip.h v8.wrappers.part1.Zip.cpp
  v8.wrappers.part1.Loader.h v8.wrappers.part1.Loader.cpp
  v8.wrappers.part1.Sessions.h v8.wrappers.part1.Sessions.cpp
  v8.wrappers.part2.Storages.h v8.wrappers.part2.Storages.cpp v8.wrappers.part2.Env.h v8.wrappers.part2.Env.cpp
  v8.wrappers.part2.Localization.h v8.wrappers.part2.Localization.cpp
  v8.wrappers.part1.TemporaryRegistry.h v8.wrappers.part1.TemporaryRegistry.cpp
  v8.wrappers.part1.TemporaryDataClass.h v8.wrappers.part1.TemporaryDataClass.cpp
  v8.wrappers.part1.DataClass.h v8.wrappers.part1.DataClass.cpp
  v8.wrappers.part1.Query.h v8.wrappers.part1.Query.cpp
  v8.wrappers.part1.QueryGlobals.h v8.wrappers.part1.QueryGlobals.cpp
  v8.wrappers.part1.Management.h v8.wrappers.part1.Management.cpp
  v8.wrappers.part2.AI.h v8.wrappers.part2.AI.cpp
  v8.wrappers.part1.RecordSide.h v8.wrappers.part1.RecordSide.cpp
  v8.wrappers.part1.UI.h v8.wrappers.part1.UI.cpp
  v8.wrappers.part1.Apps.h v8.wrappers.part1.Apps.cpp)
target_link_libraries(quorvane.layer.client.wrappers PUBLIC quorvane.client.v8 quorvane.client.model)
# A script's Session logs in over the client's socket session unless the program gives a creator.
target_link_libraries(quorvane.layer.client.wrappers PUBLIC quorvane.client)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # libnode binds to a program's copies of the standard library's shared pointers.
  target_compile_options(quorvane.layer.client.wrappers PRIVATE -fno-sanitize=vptr)
endif()

# Native library calls go through libffi.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBFFI REQUIRED IMPORTED_TARGET libffi)
target_link_libraries(quorvane.layer.client.wrappers PUBLIC PkgConfig::LIBFFI)

add_library(quorvane.client.wrappers STATIC)
target_link_libraries(quorvane.client.wrappers PUBLIC quorvane.layer.client.wrappers)
if(QUORVANE_TESTS)
  include(tests/Wrappers.HostServices.cmake)
  include(tests/Wrappers.Loader.cmake)
  include(tests/Wrappers.Attributes.cmake)
  include(tests/Wrappers.Part2.cmake)
  include(tests/Wrappers.Queries.cmake)
endif()
