# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE of the Debian package and
# of the Windows zip): every time stamp in a package is the time of the commit it is built from,
# so one commit gives the same package, byte for byte, whenever and wherever it is built.
# SOURCE_DATE_EPOCH from the environment wins; outside a git checkout, and without the variable,
# the packages carry the time they are made. Local times (the zip's DOS times) are taken in UTC.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_PAGEWICK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
set(ENV{TZ} UTC0)
