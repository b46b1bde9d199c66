# tvx_flags_taken(OUT FLAG...): those of the FLAGs the C++ compiler takes, each tried once (the
# answer is kept in the cache), in their order.
#
#   include(cmake/CompilerFlags.cmake)

include_guard(GLOBAL)
include(CheckCXXCompilerFlag)

function(tvx_flags_taken out)
  set(taken)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "TVX_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      list(APPEND taken ${flag})
    endif()
  endforeach()
  set(${out} ${taken} PARENT_SCOPE)
endfunction()
