# orvenda_check_includes(<target> <folder prefix>...): the build of <target>
# fails when one of its folder's sources or headers includes a header
# (by a quoted include) from outside the given folders. Angle-bracket
# includes (system, Qt, ALSA) are kept in line by what the target links.
function(orvenda_check_includes target)
  get_target_property(sources ${target} SOURCES)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(files "")
  foreach(src IN LISTS sources headers)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(skip "${path}" ORVENDA_FLAT_INCLUDES)
    if(NOT skip)
      list(APPEND files "${path}")
    endif()
  endforeach()
  # Lists travel to the script with | for ;.
  string(REPLACE ";" "|" piped "${files}")
  string(REPLACE ";" "|" allowed "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${piped}" "-DALLOWED=${allowed}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
