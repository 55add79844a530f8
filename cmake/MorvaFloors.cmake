# Floors: a tree of the sources (the renderer, the game, the features) in which each folder is
# one static library, morva_<tree>_<folder>, that stands only on floors listed before it. A tree
# lists its floors from the ground up, one morva_floor() line each:
#
#   morva_floor(<tree> <folder> [STANDS_ON <lower floors>...] [LIBS <libraries>...])
#
# A floor can name only floors of its tree listed before it; LIBS are libraries from outside the
# tree (a lower tree's whole library, a package). A floor's include root holds nothing but its
# own folder (a link to it in the build folder), so a file finds only the headers of its own
# floor and of the floors it stands on: an include that climbs does not compile.
# scripts/floors.py reads the same lines and lists every include that climbs, reaches a floor
# the file's floor does not stand on, or reads another floor's private header (a local.h).
# A floor of headers alone is an interface library. MORVA_<TREE>_FLOORS lists the tree's floors
# in order, for the tree's own settings (unity groups, compile options) and its whole library.
function(morva_floor tree folder)
  cmake_parse_arguments(F "" "" "STANDS_ON;LIBS" ${ARGN})
  string(TOUPPER "${tree}" upper)
  set(floors ${MORVA_${upper}_FLOORS})
  foreach(lower ${F_STANDS_ON})
    if(NOT lower IN_LIST floors)
      message(FATAL_ERROR "${tree} floor ${folder} stands on ${lower}, which is not a floor below it")
    endif()
  endforeach()
  set(root ${CMAKE_CURRENT_BINARY_DIR}/floors/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  set(target morva_${tree}_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  list(TRANSFORM F_STANDS_ON PREPEND morva_${tree}_)
  target_link_libraries(${target} ${scope} ${F_STANDS_ON} ${F_LIBS})
  set(MORVA_${upper}_FLOORS ${floors} ${folder} PARENT_SCOPE)
endfunction()

# The tree's whole library, <name>, an interface to every floor; and the floors that compile
# (those with sources), in <out>.
function(morva_floors_library tree name out)
  string(TOUPPER "${tree}" upper)
  add_library(${name} INTERFACE)
  set(compiled)
  foreach(folder ${MORVA_${upper}_FLOORS})
    target_link_libraries(${name} INTERFACE morva_${tree}_${folder})
    get_target_property(type morva_${tree}_${folder} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND compiled morva_${tree}_${folder})
    endif()
  endforeach()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()
