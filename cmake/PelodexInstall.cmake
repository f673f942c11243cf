# Installing on Linux, and the Debian package (cpack -G DEB).
#
# Under the prefix (default /opt/pelodex), bin/ is laid out exactly as the
# build tree has it, since the launcher finds the engine through its $ORIGIN
# run path and the engine finds data/ beside the program:
#   bin/pelodex, bin/libpelodex_engine.so, bin/pelodex-cli,
#   bin/data/app.so, bin/data/tambrix_assets/*.ttf
# With PELODEX_INSTALL_SYSTEM_FILES (the default) the system is told about
# them under /usr: links /usr/bin/pelodex and /usr/bin/pelodex-cli, the
# desktop entry (/usr/share/applications/pelodex.desktop), the icon
# (/usr/share/icons/hicolor/256x256/apps/pelodex.png) and the two systemd
# user units (/usr/lib/systemd/user/pelodex-sync.service and .timer). Without
# them (-DPELODEX_INSTALL_SYSTEM_FILES=OFF) the same three go under the
# prefix's share/ and lib/systemd/user/, and nothing outside the prefix. The units and the desktop entry name the programs by
# the prefix chosen when configuring, so the prefix cannot change at install
# time (cmake --install --prefix says so and stops); DESTDIR works as usual.
include_guard(GLOBAL)

set(PELODEX_INSTALLED_BIN "${CMAKE_INSTALL_PREFIX}/bin")
option(PELODEX_INSTALL_SYSTEM_FILES
  "Also install the links in /usr/bin, the desktop entry, the icon and the systemd user units under /usr" ON)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/")
  message(FATAL_ERROR "Pelodex installs as a folder of its own (bin/ holds its libraries and data): "
    "choose a prefix such as /opt/pelodex, not /usr")
endif()

install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(FATAL_ERROR \"This build installs under ${CMAKE_INSTALL_PREFIX}, which its units and \"
      \"links name; for another prefix configure with -DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX}, \"
      \"or stage with DESTDIR\")
  endif()")

# The programs and their data.
install(TARGETS pelodex pelodex-cli RUNTIME DESTINATION bin)
install(TARGETS pelodex_engine LIBRARY DESTINATION bin)
install(TARGETS app LIBRARY DESTINATION bin/data)
install(DIRECTORY "${CMAKE_BINARY_DIR}/bin/data/tambrix_assets" DESTINATION bin/data
  FILES_MATCHING PATTERN "*.ttf")
if(EXISTS "${CMAKE_BINARY_DIR}/bin/data/icudtl.dat")
  install(FILES "${CMAKE_BINARY_DIR}/bin/data/icudtl.dat" DESTINATION bin/data)
endif()

# The desktop entry, the icon (the Windows icon's drawing) and the units.
set(package_sources "${PROJECT_SOURCE_DIR}/cmake/package")
set(package_files "${CMAKE_BINARY_DIR}/install-files")
configure_file("${package_sources}/pelodex.desktop.in" "${package_files}/pelodex.desktop" @ONLY)
configure_file("${package_sources}/pelodex-sync.service.in" "${package_files}/pelodex-sync.service" @ONLY)
configure_file("${package_sources}/pelodex-sync.timer" "${package_files}/pelodex-sync.timer" COPYONLY)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT "${package_files}/pelodex.png"
  COMMAND Python3::Interpreter "${package_sources}/make_png_icon.py" "${package_files}/pelodex.png" 256
  DEPENDS "${package_sources}/make_png_icon.py" "${PROJECT_SOURCE_DIR}/host/windows/resources/make_icon.py"
  COMMENT "Drawing the application icon" VERBATIM)
add_custom_target(pelodex_png_icon ALL DEPENDS "${package_files}/pelodex.png")

# Where the desktop and systemd look, or, without the system files, under the
# prefix for the administrator to link.
if(PELODEX_INSTALL_SYSTEM_FILES)
  set(share_destination /usr/share)
  set(units_destination /usr/lib/systemd/user)
  file(MAKE_DIRECTORY "${package_files}/links")
  foreach(program pelodex pelodex-cli)
    file(CREATE_LINK "${PELODEX_INSTALLED_BIN}/${program}" "${package_files}/links/${program}" SYMBOLIC)
    install(FILES "${package_files}/links/${program}" DESTINATION /usr/bin)
  endforeach()
else()
  set(share_destination share)
  set(units_destination lib/systemd/user)
endif()
install(FILES "${package_files}/pelodex.desktop" DESTINATION ${share_destination}/applications)
install(FILES "${package_files}/pelodex.png" DESTINATION ${share_destination}/icons/hicolor/256x256/apps)
install(FILES "${package_files}/pelodex-sync.service" "${package_files}/pelodex-sync.timer"
  DESTINATION ${units_destination})

# The Debian package: pelodex_<version>_amd64.deb. Its dependencies are
# dpkg-shlibdeps' reading of the programs, plus what they start or load by
# name: ping (the terminal's reachability check).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelodex)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Pelodex")
set(CPACK_PACKAGE_CONTACT "Pelodex <pelodex@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Moves attendance punches from a ZKTeco time-clock to the ZEL HR server")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelodex reads users and punches from a ZKTeco fingerprint time-clock on the local network, \
links them to the company's staff and uploads the classified punches to the ZEL HR server. \
The package holds the application, the pelodex-cli command line and a systemd user timer \
for a nightly sync (not enabled: systemctl --user enable --now pelodex-sync.timer).")
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "iputils-ping")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd")
include(CPack)
