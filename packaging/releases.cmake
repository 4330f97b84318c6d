# The releases, read from NEWS at the root of the source. Its first heading is
# the version of every build (project() takes it from here); each release's
# entries become the Debian package's changelog and the AppStream metadata's
# release notes.
#
# NEWS is text for people: lines before the first heading are an
# introduction; a release is a heading "Nobelune X.Y.Z (YYYY-MM-DD)", a line
# of dashes under it, and entries, each starting with "* " and going on in
# lines indented by two spaces. The newest release comes first.
#
# nobelune_read_releases(NEWS_FILE) sets in the caller's scope:
#   NOBELUNE_VERSION                 the newest release's version
#   NOBELUNE_RELEASE_DATE            its date, YYYY-MM-DD
#   NOBELUNE_RELEASES                every version, newest first
#   NOBELUNE_RELEASE_<V>_DATE        the date of version V
#   NOBELUNE_RELEASE_<V>_ENTRIES     the number of its entries, N
#   NOBELUNE_RELEASE_<V>_ENTRY_<I>   its entry I (1 to N): the entry's lines
#                                    without the "* " or the indent, joined
#                                    by line feeds as they are wrapped in NEWS
# and stops the configuration with the line at fault when NEWS is not of
# that form, or its releases are not newest first.
function(nobelune_read_releases news)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${news})
  file(READ ${news} text)
  # Semicolons and square brackets mean something to CMake's lists: they are
  # held as control characters until an entry is stored.
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(heading "^Nobelune ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  set(releases)
  set(version)     # the release being read
  set(entry)       # the entry being read, or empty between entries
  set(count 0)     # entries of the release being read
  set(underline FALSE)
  set(number 0)
  # One empty line more ends the last entry.
  foreach(line IN LISTS lines ITEMS "")
    math(EXPR number "${number} + 1")
    set(where "${news}:${number}")
    if(underline)
      if(NOT line MATCHES "^-+$")
        message(FATAL_ERROR "${where}: a line of dashes belongs under the heading of ${version}")
      endif()
      set(underline FALSE)
      continue()
    endif()
    # The entry read so far ends at any line that does not go on with it.
    if(NOT "${entry}" STREQUAL "" AND NOT line MATCHES "^  [^ ]")
      math(EXPR count "${count} + 1")
      string(REPLACE "${semicolon}" ";" entry "${entry}")
      string(REPLACE "${open_bracket}" "[" entry "${entry}")
      string(REPLACE "${close_bracket}" "]" entry "${entry}")
      set(NOBELUNE_RELEASE_${version}_ENTRY_${count} "${entry}" PARENT_SCOPE)
      set(NOBELUNE_RELEASE_${version}_ENTRIES ${count} PARENT_SCOPE)
      set(entry)
    endif()
    if(line MATCHES "${heading}")
      set(next ${CMAKE_MATCH_1})
      set(date ${CMAKE_MATCH_2})
      if(version AND count EQUAL 0)
        message(FATAL_ERROR "${where}: release ${version} above has no entry")
      endif()
      if(version AND NOT next VERSION_LESS version)
        message(FATAL_ERROR "${where}: ${next} comes after ${version}, but the newest release comes first")
      endif()
      if(version AND date STRGREATER previous_date)
        message(FATAL_ERROR "${where}: ${next} is dated ${date}, after ${version} (${previous_date})")
      endif()
      if(next IN_LIST releases)
        message(FATAL_ERROR "${where}: a second heading for ${next}")
      endif()
      if(NOT version)
        set(newest_date ${date})
      endif()
      set(version ${next})
      set(previous_date ${date})
      list(APPEND releases ${version})
      set(NOBELUNE_RELEASE_${version}_DATE ${date} PARENT_SCOPE)
      set(count 0)
      set(underline TRUE)
    elseif(NOT version)
      # The introduction.
    elseif(line MATCHES "^\\* ([^ ].*)$")
      set(entry "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ].*)$" AND NOT "${entry}" STREQUAL "")
      string(APPEND entry "\n${CMAKE_MATCH_1}")
    elseif(NOT line MATCHES "^ *$")
      string(REPLACE "${semicolon}" ";" line "${line}")
      string(REPLACE "${open_bracket}" "[" line "${line}")
      string(REPLACE "${close_bracket}" "]" line "${line}")
      message(FATAL_ERROR "${where}: neither a heading \"Nobelune X.Y.Z (YYYY-MM-DD)\", nor an entry "
        "starting with \"* \", nor its next line indented by two spaces: \"${line}\"")
    endif()
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "${news} has no heading \"Nobelune X.Y.Z (YYYY-MM-DD)\"")
  endif()
  if(count EQUAL 0)
    message(FATAL_ERROR "${news}: release ${version} has no entry")
  endif()
  list(GET releases 0 newest)
  set(NOBELUNE_RELEASES ${releases} PARENT_SCOPE)
  set(NOBELUNE_VERSION ${newest} PARENT_SCOPE)
  set(NOBELUNE_RELEASE_DATE ${newest_date} PARENT_SCOPE)
endfunction()
