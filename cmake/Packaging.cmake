# Installing and the Debian package (cpack -G DEB). Everything the package
# holds is installed here: the program, its desktop entry, icons, AppStream
# data, man page, help page, copyright and changelog. The version is the
# project's.

set(ORVENDA_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ORVENDA_GENERATED ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ORVENDA_GENERATED})


# PNG icons from the scalable picture, for desktops that want fixed sizes.
find_program(RSVG_CONVERT rsvg-convert)
set(ORVENDA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(png_icons "")
if(RSVG_CONVERT)
  foreach(size ${ORVENDA_ICON_SIZES})
    set(png ${ORVENDA_GENERATED}/icons/${size}x${size}/orvenda.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVENDA_GENERATED}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/res/orvenda.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/res/orvenda.svg VERBATIM)
    list(APPEND png_icons ${png})
  endforeach()
else()
  message(STATUS "rsvg-convert not found: no PNG icons (scripts/setup.sh installs librsvg2-bin)")
endif()

# The man pages, English and Japanese (man -L ja orvenda), written by hand
# and given the version, the release's date and the addresses here;
# gzip -n keeps the package reproducible. tests/package/man_page_check.sh
# holds them to the program's own --help.
set(ORVENDA_RELEASE_DATE 2026-12-23)  # the changelog's newest entry
set(man_pages "")
foreach(lang en ja)
  set(suffix "")
  if(NOT lang STREQUAL "en")
    set(suffix ".${lang}")
  endif()
  configure_file(${ORVENDA_PACKAGE_DIR}/orvenda${suffix}.1.in ${ORVENDA_GENERATED}/man/${lang}/orvenda.1 @ONLY)
  set(page ${ORVENDA_GENERATED}/man/${lang}/orvenda.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND gzip -9nc ${ORVENDA_GENERATED}/man/${lang}/orvenda.1 > ${page}
    DEPENDS ${ORVENDA_GENERATED}/man/${lang}/orvenda.1)
  list(APPEND man_pages ${page})
endforeach()

# The help page, with the version and the addresses of this build, beside
# the program in the build tree (help/, where the program finds it first).
set(ORVENDA_HELP_BUILT ${PROJECT_BINARY_DIR}/help)
configure_file(${PROJECT_SOURCE_DIR}/docs/help/index.html.in ${ORVENDA_HELP_BUILT}/index.html @ONLY)
file(GLOB help_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/help/*.css
     ${PROJECT_SOURCE_DIR}/docs/help/*.png)
foreach(f ${help_files})
  configure_file(${f} ${ORVENDA_HELP_BUILT} COPYONLY)
endforeach()

# The AppStream data and the changelog's newest entry carry the project's
# version and the release's date.
configure_file(${ORVENDA_PACKAGE_DIR}/orvenda.metainfo.xml.in
               ${ORVENDA_GENERATED}/org.example.orvenda.metainfo.xml @ONLY)
configure_file(${ORVENDA_PACKAGE_DIR}/changelog.in ${ORVENDA_GENERATED}/changelog @ONLY)
set(changelog ${ORVENDA_GENERATED}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${ORVENDA_GENERATED}/changelog > ${changelog}
  DEPENDS ${ORVENDA_GENERATED}/changelog)

add_custom_target(orvenda_package_files ALL DEPENDS ${png_icons} ${man_pages} ${changelog})

if(TARGET orvenda)
  install(TARGETS orvenda RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES res/orvenda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/orvenda.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${ORVENDA_ICON_SIZES})
  if(RSVG_CONVERT)
    install(FILES ${ORVENDA_GENERATED}/icons/${size}x${size}/orvenda.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endif()
endforeach()
install(FILES ${ORVENDA_GENERATED}/org.example.orvenda.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ORVENDA_GENERATED}/man/en/orvenda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORVENDA_GENERATED}/man/ja/orvenda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${ORVENDA_PACKAGE_DIR}/copyright ${changelog} DESTINATION ${ORVENDA_DOC_DIR})
install(DIRECTORY ${ORVENDA_HELP_BUILT}/ DESTINATION ${ORVENDA_DOC_DIR}/help)
# The help page registered with the system's documentation (the Debian
# package's paths, under /usr).
install(FILES ${ORVENDA_PACKAGE_DIR}/orvenda.doc-base DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base
        RENAME orvenda)

# The Debian package: orvenda_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvenda)
set(CPACK_PACKAGE_VENDOR "Orvenda developers")
set(CPACK_PACKAGE_CONTACT "Orvenda developers <${ORVENDA_SUPPORT_MAIL_ADDRESS}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvenda.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measures how steadily the sound card keeps time")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvenda tells a PC owner how steadily the sound card keeps time, as a test
of the machine's fitness for voice calls. It records 1001 buffers of 20 ms
and stamps each with a 1 ms clock, plays the sound back and stamps each
completed buffer, then shows the clock error, the jitter and a rating from
10 to 0 in a Japanese window, and writes a Shift_JIS report that can be
mailed in.

The same measurement runs without a window from a terminal
(orvenda --measure), so that many PCs can be checked over ssh.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found among the libraries: Qt's display
# plugins (xcb, wayland, offscreen) and a Japanese font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins, xdg-utils")
include(CPack)
