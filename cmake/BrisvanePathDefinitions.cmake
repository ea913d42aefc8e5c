# Definitions that name this clone's folders (BRISVANE_TEST_DATA="/path/to/
# clone/tests/data", a program's path and the like) are given only to the
# files that use them. On a whole target's command line they would put the
# clone's path into the compiler cache's key of every file of the target
# (with a precompiled header the cache hashes every definition), and a fresh
# clone elsewhere would compile them all again. A file uses them when it names
# one (BRISVANE_ and the name) or includes a header that does.

# The test headers that name such definitions, or include one that does (a
# file that includes another and fails with "BRISVANE_... was not declared"
# names a header to add here).
set(BRISVANE_PATH_HEADERS_REGEX
    "#include \"tests/(ai/npc_fixture|character/personstates_fixture|character/personworld_fixture|character/walker_fixture|game/citygolden|game/failurelines|game/program|player/player_fixture)\\.h\"")

# brisvane_scope_path_definitions(TARGET...): moves each target's definitions
# whose value names the source or build folder (or a target's file) from the
# target to the files that use them.
function(brisvane_scope_path_definitions)
  foreach(target IN LISTS ARGN)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    set(kept "")
    set(moved "")
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "${PROJECT_SOURCE_DIR}|${PROJECT_BINARY_DIR}|\\$<TARGET_FILE:")
        list(APPEND moved "${definition}")
      else()
        list(APPEND kept "${definition}")
      endif()
    endforeach()
    if(NOT moved)
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
    set(names "")
    foreach(definition IN LISTS moved)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${definition}")
      list(APPEND names "${name}")
    endforeach()
    list(JOIN names "|" names)
    get_target_property(sources ${target} SOURCES)
    get_target_property(directory ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|c)$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${directory}")
      if(NOT EXISTS "${path}")
        continue()
      endif()
      file(READ "${path}" text)
      if(text MATCHES "${names}" OR text MATCHES "${BRISVANE_PATH_HEADERS_REGEX}")
        set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS "${moved}")
      endif()
    endforeach()
  endforeach()
endfunction()

# brisvane_scope_path_definitions_below(DIR...): the same for every target
# made in those folders and the folders below them.
function(brisvane_scope_path_definitions_below)
  foreach(directory IN LISTS ARGN)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    brisvane_scope_path_definitions(${targets})
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    if(subdirectories)
      brisvane_scope_path_definitions_below(${subdirectories})
    endif()
  endforeach()
endfunction()
