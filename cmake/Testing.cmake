include(cmake/GoogleTest.cmake)

# What every test sees beside what it links: the shared test pieces and the stand-ins' test
# controls (declared apart from their public headers, so that only tests see them).
set(TAVLIN_TEST_INCLUDES
  ${CMAKE_SOURCE_DIR}/tests/support
  ${CMAKE_SOURCE_DIR}/platform/macos/testing
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing)

include(cmake/TestResources.cmake)

# tavlin_test(NAME SOURCES... [LIBS libs...]): one GoogleTest executable registered with ctest.
function(tavlin_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/tests/support/LeakCheckOptions.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  # The shared test pieces (tests/support) and the stand-ins' test controls are there for every test.
  target_include_directories(${name} PRIVATE ${TAVLIN_TEST_INCLUDES})
  target_compile_options(${name} PRIVATE -Wno-multichar)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TAVLIN_BUILD=${CMAKE_BINARY_DIR};TAVLIN_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()
