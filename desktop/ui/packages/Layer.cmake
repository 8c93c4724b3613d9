# The package window (layer 26): the change entries and their comparisons, the read of a package
# on the thread pool and the window with its content tree, over the record form and records layers.
quorvane_layer(ui.packages RANK 26 FOLDER packages USES ui.designer SOURCES
  UI.PackageManager.h UI.PackageManager.cpp UI.PackageManager.Changes.cpp UI.PackageManager.Read.cpp
  UI.PackageManager.Tabs.cpp UI.PackageManager.Diff.cpp UI.PackageManager.Install.cpp UI.PackageManager.Build.cpp)
target_link_libraries(quorvane.layer.ui.packages PUBLIC quorvane.layer.ui.form quorvane.layer.ui.records quorvane.layer.ui.designer)
if(QUORVANE_SANITIZE OR QUORVANE_FUZZ)
  # As the layers below: the window binds to the program-level client.
  target_compile_options(quorvane.layer.ui.packages PRIVATE -fno-sanitize=vptr)
endif()
