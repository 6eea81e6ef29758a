# The system's layering, read from scripts/layering.allow (which scripts/check-includes checks too).
set(TAVLIN_LAYERING_ALLOW ${CMAKE_SOURCE_DIR}/scripts/layering.allow)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVLIN_LAYERING_ALLOW})

# tavlin_layered_includes(TARGET FOLDER): puts on TARGET's private include path what the allow-list
# lets FOLDER use of other folders: each allowed folder whole, and one folder of links to the single
# headers allowed (so a header that one of them includes must be allowed too, or it is not found).
function(tavlin_layered_includes target folder)
  file(STRINGS ${TAVLIN_LAYERING_ALLOW} lines REGEX "^[ \t]*[^# \t]")
  set(links ${CMAKE_BINARY_DIR}/layering/${folder})
  file(REMOVE_RECURSE ${links})
  file(MAKE_DIRECTORY ${links})
  set(dirs "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*([^ \t#]+)[ \t]+([^ \t#]+)")
      message(FATAL_ERROR "${TAVLIN_LAYERING_ALLOW}: cannot read the line \"${line}\"")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL folder)
      continue()
    endif()
    set(what ${CMAKE_MATCH_2})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${what})
      message(FATAL_ERROR "${TAVLIN_LAYERING_ALLOW}: ${folder} may use ${what}, which does not exist")
    endif()
    if(what MATCHES "/$")
      list(APPEND dirs ${CMAKE_SOURCE_DIR}/${what})
    else()
      get_filename_component(name ${what} NAME)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${what} ${links}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${dirs} ${links})
endfunction()

# The same rules over the sources (scripts/test runs the check before it builds), and the
# checker's own tests.
find_program(TAVLIN_PYTHON3 python3 REQUIRED)
add_test(NAME include_layering COMMAND ${TAVLIN_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check-includes)
add_test(NAME include_layering_checker COMMAND ${TAVLIN_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/check-includes-test)
