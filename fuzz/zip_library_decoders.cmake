# Seeded with small streams of each method that Python and the zstd tool make at configure time.
set(zip_library_decoder_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/zip_library_decoders)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_zip_library_decoder_seeds.py
            ${zip_library_decoder_seeds}
    RESULT_VARIABLE zip_library_decoder_seeds_result OUTPUT_QUIET)
  if(NOT zip_library_decoder_seeds_result EQUAL 0)
    message(WARNING "fuzz_zip_library_decoders: no seeds (${zip_library_decoder_seeds_result})")
  endif()
endif()
velmor_add_fuzzer(NAME fuzz_zip_library_decoders SOURCE ${CMAKE_CURRENT_LIST_DIR}/zip_library_decoders_fuzz.cpp
  LIBS velmor_formats SEEDS ${zip_library_decoder_seeds})
