# Our own ZIP reader: directory parsing, decryption and the decoders. Seeds
# from zip, 7zz and python at configure time, and from our writer at build
# time (it is built in this tree).
set(zip_reader_seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds/zip_reader)
set(zip_reader_tree ${CMAKE_CURRENT_BINARY_DIR}/seeds/zip_reader_tree)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_zip_reader_seeds.py ${zip_reader_seeds}
            ${zip_reader_tree}
    RESULT_VARIABLE zip_reader_seeds_result)
  if(NOT zip_reader_seeds_result EQUAL 0)
    message(WARNING "fuzz_zip_reader: no seeds (${zip_reader_seeds_result})")
  endif()
endif()
velmor_add_fuzzer(NAME fuzz_zip_reader SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_zip_reader.cpp LIBS velmor_formats
  SEEDS ${zip_reader_seeds})

if(EXISTS ${zip_reader_tree})
  set(zip_reader_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_zip_reader)
  # The tool is built with the sanitizers of this tree; what it leaks at exit
  # is no seed's business.
  add_custom_command(
    OUTPUT ${zip_reader_corpus}/ours-level1.zip ${zip_reader_corpus}/ours-level9.zip
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:zip-pack-tool> -l 1 ${zip_reader_tree} ${zip_reader_corpus}/ours-level1.zip
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:zip-pack-tool> -l 9 ${zip_reader_tree} ${zip_reader_corpus}/ours-level9.zip
    DEPENDS zip-pack-tool
    COMMENT "Seeds for fuzz_zip_reader from our ZIP writer")
  add_custom_target(fuzz_zip_reader_writer_seeds
    DEPENDS ${zip_reader_corpus}/ours-level1.zip ${zip_reader_corpus}/ours-level9.zip)
  add_dependencies(fuzz_zip_reader fuzz_zip_reader_writer_seeds)
endif()
