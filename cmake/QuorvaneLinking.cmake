# How the programs and libraries are linked, for the loader's work at their start.
#
# A program or library names only the shared libraries it calls itself: one that a layer's link
# brought along but nothing of it uses is not loaded for it at the start, and the libraries that are
# come earlier in the loader's search, which every symbol lookup walks in order (the desktop program
# named a dozen it does not call, ahead of Qt Core, the C++ library and libc). A library loaded on
# purpose for its own order (libnode before the others, see desktop/shell/) is named with
# --no-as-needed where it is linked. Not in the sanitizer builds: there the order of the needed
# libraries says whose copies of the standard library's inline functions libnode binds to (see
# jsbridge/), and a test program that reaches libnode only through the bridge would list it after
# the instrumented foundation.
if(NOT QUORVANE_SANITIZE AND NOT QUORVANE_TSAN AND NOT QUORVANE_FUZZ)
  add_link_options(LINKER:--as-needed)
endif()
# The symbol tables' hash tables sized for fewer collisions, so each lookup in them compares fewer
# names.
add_link_options(LINKER:-O1)
