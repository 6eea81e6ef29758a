# tavlin_api_barrier(TARGET HEADERS header... [NOTES header statement ...])
#
# Puts the exception barrier on every entry point (TL_API declaration) of HEADERS, the public
# headers of a stand-in library: the library's sources see their entry points renamed to
# TLImpl_<name>, and the exported <name> calls it through a guard that turns any exception into
# the platform's failure, memFullErr in MemError (platform/macos/tools/api-barrier.cpp and
# ApiBarrier.h). NOTES are pairs of a header's file name (or *) and a statement run after a
# failure of each of the header's entry points, such as the call that records the manager's error.
function(tavlin_api_barrier target)
  cmake_parse_arguments(B "" "" "HEADERS;NOTES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/barrier)
  set(renames ${dir}/${target}Renames.h)
  set(barrier ${dir}/${target}Barrier.cpp)
  set(template ${CMAKE_SOURCE_DIR}/platform/macos/tools/ApiBarrier.h)
  set(notes)
  while(B_NOTES)
    list(POP_FRONT B_NOTES header statement)
    list(APPEND notes --note ${header} ${statement})
  endwhile()
  add_custom_command(
    OUTPUT ${renames} ${barrier}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND api-barrier ${renames} ${barrier} ${template} ${notes} -- ${B_HEADERS}
    DEPENDS api-barrier ${B_HEADERS} ${template}
    COMMENT "Writing the entry-point barrier of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${barrier} ${renames})
  target_compile_options(${target} PRIVATE "SHELL:-include ${renames}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # The renamed functions stay inside the library.
    file(WRITE ${dir}/${target}.map "{\n  global: *;\n  local: TLImpl_*;\n};\n")
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${dir}/${target}.map)
  endif()
endfunction()
