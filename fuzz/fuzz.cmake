# The checks of the fuzz targets, built in every build: the replay test runs the committed
# corpus and the kept inputs of faults through them (tests/fuzz/). With TORVANEX_FUZZ the fuzz
# targets themselves, one a parser: journal_fuzz, key_name_fuzz, curses_keys_fuzz.
add_library(tvx_fuzz_checks STATIC ${CMAKE_SOURCE_DIR}/fuzz/checks.cpp)
target_include_directories(tvx_fuzz_checks PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tvx_fuzz_checks PUBLIC tvx_shell)

tvx_folder_tests(fuzz tvx_fuzz_checks)
target_compile_definitions(fuzz_tests PRIVATE
  TVX_FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus"
  TVX_FUZZ_REGRESSIONS_DIR="${CMAKE_SOURCE_DIR}/tests/fuzz/regressions")

# The entry points compile in every build too, with the compiler's warnings and clang-tidy
# (.ci/lint) over them; only the fuzz build links them with the fuzzer.
add_library(tvx_fuzz_entry_points OBJECT ${CMAKE_SOURCE_DIR}/fuzz/journal_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/key_name_fuzz.cpp ${CMAKE_SOURCE_DIR}/fuzz/curses_keys_fuzz.cpp)
target_link_libraries(tvx_fuzz_entry_points PRIVATE tvx_fuzz_checks)

if(TORVANEX_FUZZ)
  add_custom_target(fuzz_targets)
  foreach(target journal key_name curses_keys)
    add_executable(${target}_fuzz ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp)
    target_link_libraries(${target}_fuzz PRIVATE tvx_fuzz_checks)
    target_link_options(${target}_fuzz PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${target}_fuzz)
  endforeach()
endif()
