# Installing the program as a Linux desktop
# application: cmake --install and a Debian package made with CPack.


# ---- Install: the program, its desktop entry, icons and AppStream metainfo -------------------
include(GNUInstallDirs)

set(ZELVO_APP_ID "${ZELVO_IDENTIFIER}")
# The X11 class of the main window: GDK capitalises the first letter of the program name.
set(ZELVO_WM_CLASS "Zelvo-vpn")
set(ZELVO_INSTALLED_PROGRAM "${ZELVO_PROGRAM_NAME}")

set(_zelvo_packaging "${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux")
configure_file(${_zelvo_packaging}/zelvo-vpn.desktop.in ${CMAKE_BINARY_DIR}/packaging/${ZELVO_APP_ID}.desktop @ONLY)
configure_file(${_zelvo_packaging}/zelvo-vpn.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${ZELVO_APP_ID}.metainfo.xml @ONLY)

install(TARGETS zelvo-vpn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The update downloader, loaded when an update runs (shell/linux/loadable_module.h finds it here).
install(TARGETS zelvo-vpn-updater LIBRARY DESTINATION lib/zelvo-vpn)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZELVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZELVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_zelvo_size 16 24 32 48 64 256)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/icons/icon-${_zelvo_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_zelvo_size}x${_zelvo_size}/apps RENAME zelvo-vpn.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/icons/zelvo-mark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME zelvo-vpn.svg)

# ---- Debian package: cpack -G DEB in the build folder ------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${ZELVO_PROGRAM_NAME}")
set(CPACK_PACKAGE_VENDOR "${ZELVO_PRODUCT_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zelvo VPN launcher: sign in and hand the subscription to a VPN client")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "zelvo-vpn")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelvo VPN <support@${ZELVO_SITE_DOMAIN}>")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ZELVO_SITE_DOMAIN}")
# The shared libraries' packages come from dpkg-shlibdeps; the certificates and the web
# process are needed at run time without being linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
