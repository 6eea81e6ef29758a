include(cmake/GoogleTest.cmake)

# What every test sees beside what it links: the shared test pieces and the stand-ins' test
# controls (declared apart from their public headers, so that only tests see them).
set(TAVLIN_TEST_INCLUDES
  ${CMAKE_SOURCE_DIR}/tests/support
  ${CMAKE_SOURCE_DIR}/platform/macos/testing
  ${CMAKE_SOURCE_DIR}/platform/quicktime/testing)

# tavlin_test_resources(TARGET SOURCE.r OUTVAR): compiles a resource description of a test folder
# into a resource file of its build folder, made by TARGET; OUTVAR receives the file's path.
function(tavlin_test_resources target source outvar)
  get_filename_component(stem ${source} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}.rsrc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND tavlin-rez -o ${out} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    DEPENDS tavlin-rez ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "Compiling ${stem}.rsrc"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out})
  set(${outvar} ${out} PARENT_SCOPE)
endfunction()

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
