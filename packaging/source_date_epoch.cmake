# The one date of a release's files: the date every file in the .deb and the
# Windows zip carries, so that the same commit gives the same bytes.
#
# nobelune_source_date_epoch(SOURCE_DIR FALLBACK) sets the environment's
# SOURCE_DATE_EPOCH, when the caller has not set it, to the time of the last
# commit of SOURCE_DIR, or, outside a git checkout (a source tarball), to
# FALLBACK, the release date's midnight UTC in seconds since 1970.
function(nobelune_source_date_epoch source_dir fallback)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of seconds")
    endif()
    return()
  endif()
  set(epoch)
  find_program(NOBELUNE_GIT git)
  if(NOBELUNE_GIT)
    # Only the source's own checkout counts, not one it was unpacked into.
    execute_process(COMMAND ${NOBELUNE_GIT} -C ${source_dir} rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${source_dir}" source_dir)
    if(NOT top STREQUAL "")
      file(REAL_PATH "${top}" top)
    endif()
    if(top STREQUAL source_dir)
      execute_process(COMMAND ${NOBELUNE_GIT} -C ${source_dir} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
      set(epoch)
    endif()
  endif()
  if(epoch STREQUAL "")
    set(epoch ${fallback})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endfunction()
