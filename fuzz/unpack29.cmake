# Seeded from the packed data of the RAR 2.9 entries in the shared samples.
set(unpack29_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/unpack29)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND EXISTS ${VELMOR_FIXTURES_DIR}/rar)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_unpack29_seeds.py ${VELMOR_FIXTURES_DIR}/rar
            ${unpack29_seeds}
    RESULT_VARIABLE unpack29_seeds_result OUTPUT_QUIET)
  if(NOT unpack29_seeds_result EQUAL 0)
    message(WARNING "fuzz_unpack29: no seeds (${unpack29_seeds_result})")
  endif()
endif()
velmor_add_fuzzer(NAME fuzz_unpack29 SOURCE unpack29_fuzz.cpp LIBS velmor_formats SEEDS ${unpack29_seeds})
