velmor_add_fuzzer(NAME fuzz_rar_old_decoders SOURCE ${CMAKE_CURRENT_LIST_DIR}/rar_old_decoders_fuzz.cpp
  LIBS velmor_formats
  SEEDS ${CMAKE_SOURCE_DIR}/tests/formats/unpack_old/data)
