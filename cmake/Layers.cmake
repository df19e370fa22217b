# Layers the build enforces. Each layer exports only its own include root, a folder in the build
# tree that holds just that layer under its name, so that a wrong include does not compile:
#   platform/core   core/...    pure C++; sees nothing above it
#   platform/shell  shell/...   backend-neutral interfaces; sees core
#   platform/gtk    gtk/...     the GTK backend; sees shell and core, seen only by itself
#   src             app/, desktop/, nav/, oauth/, menu/, updater/ ...: sees shell and core, never gtk
# lrk_layer_root(NAME FOLDER OUT): makes the include root of layer NAME and stores it in OUT.
function(lrk_layer_root name folder out)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()
