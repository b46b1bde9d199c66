# Compiler warnings for every target the project builds: the program, its tests, the
# benchmarks and the probe. The set is one the code passes; TORVANEX_WERROR turns the warnings
# into errors (on in CI, off by default so that a newer compiler's new warning never breaks a
# user's build).
#
#   include(cmake/Warnings.cmake)
#   tvx_apply_warnings()            # after the last target: applies to all of them
#
# Flags the compiler does not know (clang lacks some of GCC's) are left out.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/CompilerFlags.cmake)

set(TVX_WARNING_FLAGS
  -Wall
  -Wextra
  -Wpedantic
  -Wshadow
  -Wconversion
  -Wdouble-promotion
  -Wnull-dereference
  -Wnon-virtual-dtor
  -Woverloaded-virtual
  -Wsuggest-override
  -Wold-style-cast
  -Wcast-qual
  -Wcast-align
  -Wzero-as-null-pointer-constant
  -Wextra-semi
  -Wunused
  -Wmissing-declarations
  -Wredundant-decls
  -Wundef
  -Wformat=2
  -Wimplicit-fallthrough
  -Wmisleading-indentation
  -Wduplicated-cond
  -Wduplicated-branches
  -Wlogical-op
)

# The flags of TVX_WARNING_FLAGS this compiler takes, checked once.
function(tvx_supported_warnings out)
  tvx_flags_taken(flags ${TVX_WARNING_FLAGS})
  # GCC's sanitizer instrumentation makes -Wmaybe-uninitialized report values inside the C++
  # library (std::regex) that are set on every path; that build checks such faults at run time.
  if(TORVANEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND flags -Wno-maybe-uninitialized)
  endif()
  # Clang's -Wconversion also warns of every change of sign, which GCC's leaves to
  # -Wsign-conversion; the code is kept to GCC's set.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND flags -Wno-sign-conversion)
  endif()
  if(TORVANEX_WERROR)
    list(APPEND flags -Werror)
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# Adds the warnings to one target's own sources.
function(tvx_target_warnings target)
  tvx_supported_warnings(flags)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flags}>)
endfunction()

# Adds the warnings to every target of this folder that compiles sources.
function(tvx_apply_warnings)
  tvx_supported_warnings(flags)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flags}>)
    endif()
  endforeach()
endfunction()
