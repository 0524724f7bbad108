# The Windows download, made by CPack in the windows build:
#   cmake --build --preset windows --target package   ->  build/windows/pagewick-1.0.0.0-win32.zip
# It holds pagewick.exe and 使用说明.txt side by side at its top, so that the folder a reader
# unpacks it into is the folder the books are saved in.
#
# 使用说明.txt is written in UTF-8 with a byte-order mark and CRLF line ends: Notepad reads a
# marked UTF-8 file as UTF-8 in every version since Windows XP, whatever the system's code page
# (so a reader on a system that is not yet set to code page 936 can still read why the program
# needs it), and Notepad before Windows 10 1809 breaks lines only at CRLF. The source in
# app/win32/ is plain UTF-8 with LF ends, as every other text of the repository.
set(notes_source ${PROJECT_SOURCE_DIR}/app/win32/使用说明.txt)
set(notes ${CMAKE_BINARY_DIR}/package/使用说明.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notes_source})
file(READ ${notes_source} text)
string(ASCII 239 187 191 byte_order_mark)
file(CONFIGURE OUTPUT ${notes} CONTENT "${byte_order_mark}${text}" @ONLY NEWLINE_STYLE CRLF)

install(TARGETS pagewick RUNTIME DESTINATION .)
install(FILES ${notes} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pagewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME pagewick-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-time.cmake)
set(CPACK_PAGEWICK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
