# Debian's hardening flags for every build that optimizes: what dpkg-buildflags gives with
# every hardening feature on (fortify, stack protector, format checks, relro and now), or the
# same flags where it is not installed; then, on either way, stack clash and control-flow
# protection (branch protection on arm64), which newer releases' dpkg-buildflags give and
# Debian 12's does not, wherever the compiler takes them. So the packaged build and one without
# dpkg-buildflags get the same flags. Debian's optimisation and debug flags are left out (the
# build type chooses those), and so are the sanitizer and fuzz builds, which fortify gets in
# the way of.
#
#   include(cmake/Hardening.cmake)  # before the first target

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/CompilerFlags.cmake)

option(TORVANEX_HARDEN "Build with Debian's hardening flags (not with the sanitizers, not Debug)" ON)

function(tvx_apply_hardening)
  if(NOT TORVANEX_HARDEN OR TORVANEX_SANITIZE OR TORVANEX_FUZZ OR
     CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  find_program(TVX_DPKG_BUILDFLAGS dpkg-buildflags)
  set(from_dpkg FALSE)
  if(TVX_DPKG_BUILDFLAGS)
    set(from_dpkg TRUE)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TVX_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed)
        set(from_dpkg FALSE)
      endif()
      separate_arguments(value UNIX_COMMAND "${value}")
      list(FILTER value EXCLUDE REGEX "^-(O.*|g.*)$")
      set(${kind} ${value})
    endforeach()
  endif()
  if(NOT from_dpkg)
    # What Debian 12's dpkg-buildflags gives, its source paths made relative as there.
    set(CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
    set(CXXFLAGS -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -fstack-protector-strong -Wformat
                 -Werror=format-security)
    set(LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  # What newer releases' dpkg-buildflags add, where it is not there yet.
  set(stronger -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    list(APPEND stronger -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    list(APPEND stronger -mbranch-protection=standard)
  endif()
  list(REMOVE_ITEM stronger ${CXXFLAGS})
  tvx_flags_taken(stronger ${stronger})
  list(APPEND CXXFLAGS ${stronger})
  add_compile_options(${CPPFLAGS} ${CXXFLAGS})
  add_link_options(${LDFLAGS})
endfunction()
