# What `cmake --install` puts where, and the packages CPack makes of it:
#   POSIX: bin/twophmap, bin/wgnuplot.exe (the launcher that the program's
#          fixed command "wgnuplot.exe TWOPHMAP.plt" finds on PATH),
#          bin/twophmap-points (the operating points, run by the launcher),
#          share/twophmap/TWOPHMAP.plt (found by the launcher as
#          ../share/twophmap from its own folder), the manual page and
#          share/doc/twophmap; packaged as a .deb and a .tar.gz.
#   Windows: twophmap.exe, its launcher wgnuplot.exe (which runs
#          twophmap-points.exe, then gnuplot's gnuplot.exe on the
#          TWOPHMAP.plt beside it), twophmap-points.exe, TWOPHMAP.plt and
#          LISEZMOI.txt side by side, to be unzipped anywhere and put on
#          PATH; packaged as a .zip.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(tw_deb_release 1)
set(tw_pkg ${CMAKE_BINARY_DIR}/packaging)

if(WIN32)
  install(TARGETS twophmap wgnuplot twophmap-points RUNTIME DESTINATION .)
  install(FILES gnuplot/TWOPHMAP.plt DESTINATION .)
  # Notepad's line ends.
  set(VERSION ${PROJECT_VERSION})
  configure_file(packaging/LISEZMOI.txt ${tw_pkg}/LISEZMOI.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${tw_pkg}/LISEZMOI.txt DESTINATION .)
else()
  install(TARGETS twophmap twophmap-points RUNTIME DESTINATION bin)
  install(PROGRAMS gnuplot/wgnuplot.exe DESTINATION bin)
  install(FILES gnuplot/TWOPHMAP.plt DESTINATION share/twophmap)

  # Debian wants the manual page and the changelog gzipped, with no name
  # or time stamp inside so that the package is the same at every build.
  set(VERSION ${PROJECT_VERSION})
  set(DEB_VERSION ${PROJECT_VERSION}-${tw_deb_release})
  set(tw_gz)
  foreach(name twophmap.1 wgnuplot.exe.1 twophmap-points.1 changelog.Debian)
    configure_file(packaging/${name} ${tw_pkg}/${name} @ONLY)
    add_custom_command(OUTPUT ${tw_pkg}/${name}.gz
      COMMAND gzip -9nc ${tw_pkg}/${name} > ${tw_pkg}/${name}.gz
      DEPENDS ${tw_pkg}/${name}
      VERBATIM)
    list(APPEND tw_gz ${tw_pkg}/${name}.gz)
  endforeach()
  add_custom_target(twophmap_docs ALL DEPENDS ${tw_gz})
  install(FILES ${tw_pkg}/twophmap.1.gz ${tw_pkg}/wgnuplot.exe.1.gz ${tw_pkg}/twophmap-points.1.gz
    DESTINATION share/man/man1)
  install(FILES README.md packaging/copyright ${tw_pkg}/changelog.Debian.gz
    DESTINATION share/doc/twophmap)
endif()

set(CPACK_PACKAGE_NAME twophmap)
set(CPACK_PACKAGE_VENDOR "twophmap developers")
set(CPACK_PACKAGE_CONTACT "twophmap developers <twophmap@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flow-pattern map of upward gas-liquid flow in a vertical tube")
set(CPACK_PACKAGE_DESCRIPTION [[
An interactive console program, in French, that computes the flow-pattern
map of Taitel and Dukler for upward gas-liquid flow in a vertical tube. The
user reviews the fluid properties, the tube and the map's extent in two
menus; the program writes the transition curves to TWOPHMAP.out and
TWOPHMAP.plp in the working directory and has gnuplot draw the map to
TWOPHMAP.png.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME twophmap-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME twophmap-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${tw_deb_release})
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Any of Debian's gnuplot builds draws the PNG; the libraries come from
  # dpkg-shlibdeps, whatever the link ends up needing.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "gnuplot-nox | gnuplot-qt | gnuplot-x11 | gnuplot")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    # The arm64 package from the cross build: its libraries are the cross
    # compiler's, whose shlibs files name the arm64 packages.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_FIND_ROOT_PATH}/lib)
  endif()
endif()
include(CPack)
