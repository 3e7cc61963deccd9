# The RAR reader: block and file headers, names, volume joining, decryption
# and, through them, the decoders.
velmor_add_fuzzer(NAME fuzz_rar SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_rar.cpp LIBS velmor_formats
  SEEDS ${VELMOR_FIXTURES_DIR}/rar)
