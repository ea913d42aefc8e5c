# Compiler settings shared by every target of the project.

# The compiler cache keys a compile by paths relative to the source folder
# (its base folder), and the objects hold relative paths in their debug
# information and file-name macros (the prefix maps below), so that a clone
# anywhere on the machine hits what another clone built: CI's fresh clone
# finds the objects of a developer's builds of the same commit.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(BRISVANE_CCACHE env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${BRISVANE_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${BRISVANE_CCACHE})
endif()

# LLVM's linker, where the machine has it, links the test programs (a hundred
# megabytes each under the sanitizers) in half the time of the system's.
find_program(BRISVANE_LLD ld.lld)
if(BRISVANE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld)
endif()

# A unity build compiles each target's files in batches of eight, one compiler
# run a batch: the headers every file reads are read once a batch, and a cold
# build takes about half the time. CI's sanitizer builds use it; a developer's
# build leaves it off, so that a change recompiles only its own file, and so
# does CI's optimised build, so that a file that compiles only because a batch
# neighbour includes a header for it fails there. Files of one
# batch share a translation unit: file-local names (anonymous namespaces,
# statics, aliases) must not repeat between the files of a folder.
option(BRISVANE_UNITY "Compile each target's files in batches (unity build)" OFF)
if(BRISVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

add_library(brisvane_options INTERFACE)
target_include_directories(brisvane_options INTERFACE "${PROJECT_SOURCE_DIR}")
# Float results must not depend on whether the compiler fuses multiply-adds.
target_compile_options(brisvane_options INTERFACE -Wall -Wextra -ffp-contract=off)
# Paths in the objects relative to the source folder: a unity batch includes
# its files by their absolute paths, which __FILE__ (in every assert) would
# otherwise carry into the code and the cache's key.
target_compile_options(brisvane_options INTERFACE "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=."
                       "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
if(BRISVANE_WERROR)
  target_compile_options(brisvane_options INTERFACE -Werror)
endif()

if(BRISVANE_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(BRISVANE_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT BRISVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BRISVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(_san)
  target_compile_options(brisvane_options INTERFACE ${_san})
  target_link_options(brisvane_options INTERFACE ${_san})
endif()

# Every executable compiles in the list of the system libraries' known leaks
# that it gives LeakSanitizer (empty of code outside the sanitizer builds);
# libraries do not, so that a program defines the list once.
target_sources(brisvane_options INTERFACE
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/host/knownleaks.cpp>")

# brisvane_library(name SOURCES...): a subsystem library with the shared options.
function(brisvane_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC brisvane_options)
endfunction()
