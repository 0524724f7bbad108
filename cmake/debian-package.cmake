# The Debian package of the program, made by CPack in a build folder:
#   cd build/release && cpack -G DEB   ->  pagewick_1.0.0.0-1_amd64.deb
# It holds what cmake --install puts in place (program, desktop entry, AppStream metadata,
# icons, manual page) under /usr, with the copyright file and the Debian changelog; its
# dependencies are worked out by dpkg-shlibdeps from the program's libraries.
include(GNUInstallDirs)

set(PAGEWICK_DEBIAN_REVISION 1)
set(doc ${CMAKE_INSTALL_DATADIR}/doc/pagewick)
set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(pagewick_debian_docs DEPENDS ${changelog})
add_dependencies(pagewick pagewick_debian_docs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog} DESTINATION ${doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pagewick maintainers <maintainers@pagewick.github.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "downloads Chinese web novels as plain-text files")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Pagewick is a small desktop tool for reading Chinese web novels offline."
  "Type the name of a novel into its window and press one of the buttons for"
  "the two novel sites it knows; it finds the book, shows its title and author,"
  "asks whether to download it, and saves the book's text file exactly as the"
  "site serves it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PAGEWICK_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded when the first page is fetched, not linked, so no library dependency tells.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.66.0)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Chinese captions and messages need a font that has them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
# Every time stamp in the package is the commit's (package-time.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-time.cmake)
set(CPACK_PAGEWICK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
