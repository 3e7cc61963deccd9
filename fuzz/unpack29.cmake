velmor_add_fuzzer(NAME fuzz_unpack29 SOURCE unpack29_fuzz.cpp LIBS velmor_formats)
