# orvenda_check_includes(<target> <folder prefix>...): the build of <target>
# fails when one of its folder's sources or headers includes a header
# (by a quoted include) from outside the given folders, or the header of a
# library it does not link itself among those whose headers the compiler
# finds without the library's flags (ALSA's, libpulse's, FFTW's, libxcb's).
# The other libraries' headers (Qt's, libpipewire's, libdbus's) are found
# only through the flags of linking them.
set(ORVENDA_GUARDED_HEADERS
    "PkgConfig::ALSA alsa/" "PkgConfig::PULSE pulse/" "PkgConfig::FFTW fftw3" "PkgConfig::XCB xcb/")

function(orvenda_check_includes target)
  get_target_property(sources ${target} SOURCES)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(files "")
  foreach(src IN LISTS sources headers)
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files "${path}")
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  set(forbidden "")
  foreach(entry IN LISTS ORVENDA_GUARDED_HEADERS)
    separate_arguments(entry UNIX_COMMAND "${entry}")
    list(GET entry 0 library)
    list(GET entry 1 prefix)
    if(NOT library IN_LIST links)
      list(APPEND forbidden "${prefix}")
    endif()
  endforeach()
  # Lists travel to the script with | for ;.
  string(REPLACE ";" "|" piped "${files}")
  string(REPLACE ";" "|" allowed "${ARGN}")
  string(REPLACE ";" "|" forbidden "${forbidden}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${piped}" "-DALLOWED=${allowed}" "-DFORBIDDEN=${forbidden}"
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
