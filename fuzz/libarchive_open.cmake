# The open-and-list path of the libarchive formats (ZIP, 7z, TAR, GZip).
set(libarchive_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/libarchive_open)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_libarchive_seeds.py ${libarchive_seeds}
    RESULT_VARIABLE seeds_result)
  if(NOT seeds_result EQUAL 0)
    message(WARNING "fuzz_libarchive_open: no seeds (${seeds_result})")
  endif()
endif()
velmor_add_fuzzer(NAME fuzz_libarchive_open
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_libarchive_open.cpp
  LIBS velmor_formats
  SEEDS ${libarchive_seeds})
