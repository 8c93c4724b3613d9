# The script wrappers: the host classes scripts reach (the product object and its loader hooks,
# data-class, field and record wrappers, queries, sessions, files, timers, storages, paths, the
# environment ...). They stand on the record model and the engine's host side, so they take the
# rank above both. Each topic is a unit of its own (v8.wrappers.part1.<Topic>,
# v8.wrappers.part2.<Topic>); v8.wrappers.classes holds what they share.
quorvane_layer(client.wrappers RANK 19 SOURCES
  v8.wrappers.classes.h v8.wrappers.classes.cpp)
target_link_libraries(quorvane.layer.client.wrappers PUBLIC quorvane.client.v8 quorvane.client.model)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # libnode binds to a program's copies of the standard library's shared pointers.
  target_compile_options(quorvane.layer.client.wrappers PRIVATE -fno-sanitize=vptr)
endif()

add_library(quorvane.client.wrappers STATIC)
target_link_libraries(quorvane.client.wrappers PUBLIC quorvane.layer.client.wrappers)
