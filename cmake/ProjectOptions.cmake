# Warnings, sanitizers and the one helper that declares a test.

option(VELMOR_WERROR "Treat warnings as errors" OFF)
set(VELMOR_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")

add_compile_options(-Wall -Wextra -Wpedantic)
if(VELMOR_WERROR)
  add_compile_options(-Werror)
endif()

if(VELMOR_SANITIZE)
  add_compile_options(-fsanitize=${VELMOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELMOR_SANITIZE})
endif()

# velmor_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One gtest executable whose cases become separate CTest tests, each with a
# private HOME and XDG folders so nothing touches the user's files.
function(velmor_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmor_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    VELMOR_FIXTURES_DIR="${VELMOR_FIXTURES_DIR}"
    VELMOR_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # gtest_discover_tests splits every ";" in its PROPERTIES, so a two-variable
  # ENVIRONMENT would spill into the next property (LABELS): one variable each.
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "LC_ALL=set:C.UTF-8")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
