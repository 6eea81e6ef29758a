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
