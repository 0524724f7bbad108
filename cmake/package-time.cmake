# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE of the Debian package and
# of the Windows zip): every time stamp in a package is the time of the commit it is built from,
# so one commit gives the same package, byte for byte, whenever and wherever it is built.
# SOURCE_DATE_EPOCH from the environment wins; outside a git checkout (a source archive) the date
# of the newest entry of the Debian changelog stands in, as Debian's own tools take it. Local
# times (the zip's DOS times) are taken in UTC.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_PAGEWICK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    # The first trailer line: " -- Maintainer <address>  Fri, 11 Dec 2026 12:00:00 +0000".
    file(STRINGS "${CPACK_PAGEWICK_SOURCE_DIR}/cmake/debian/changelog" trailers REGEX "^ -- .*>  ")
    list(GET trailers 0 trailer)
    string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
    execute_process(COMMAND date -u -d "${date}" +%s OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
set(ENV{TZ} UTC0)
