# Seeded with small Deflate64 streams 7zz makes at configure time.
set(deflate64_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/deflate64)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_deflate64_seeds.py ${deflate64_seeds}
    RESULT_VARIABLE deflate64_seeds_result OUTPUT_QUIET)
  if(NOT deflate64_seeds_result EQUAL 0)
    message(WARNING "fuzz_deflate64: no seeds (${deflate64_seeds_result})")
  endif()
endif()
velmor_add_fuzzer(NAME fuzz_deflate64 SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/deflate64_fuzz.cpp LIBS velmor_formats
  SEEDS ${deflate64_seeds})
