# The test suites of the Windows build: GoogleTest cross-built from Debian's
# sources, the reference digits taken from Debian's pi on this machine, and
# every suite run under Wine (the emulator of the toolchain file) as one test.

set(NOBELUNE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${NOBELUNE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${NOBELUNE_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "No Wine to run the Windows tests with (Debian package wine64)")
endif()

# A Windows program cannot start this machine's pi: its digits, 200,013 of
# them with the leading 3 (200,000 decimals and the twelve after them), go to
# a file that the suites read.
set(NOBELUNE_PI_DIGITS ${CMAKE_BINARY_DIR}/pi-digits-200013.txt)
if(NOT EXISTS ${NOBELUNE_PI_DIGITS})
  execute_process(COMMAND ${PI_PROGRAM} 200013 OUTPUT_FILE ${NOBELUNE_PI_DIGITS}
    RESULT_VARIABLE pi_status)
  if(NOT pi_status EQUAL 0)
    file(REMOVE ${NOBELUNE_PI_DIGITS})
    message(FATAL_ERROR "${PI_PROGRAM} 200013 failed: ${pi_status}")
  endif()
endif()
# Its name as the Windows programs see it: Wine's drive Z: is this machine's /.
set(NOBELUNE_PI_DIGITS_WINDOWS "Z:${NOBELUNE_PI_DIGITS}")

# Cases left out under Wine, as pairs of suite and gtest pattern. First those
# whose set-up is Linux's own and has no Windows counterpart: symbolic links
# (to /dev/full, to themselves, dangling, planted), which the Windows run-time
# library cannot create, and the file-size limit of a process.
set(cases_left_out
  form_tests CalculateTest.UnwritableResultIsReportedAndTheRunStillLogged
  files_tests BestTimesTest.FullDisk*:BestTimesTest.FileThatCannotBeOpenedIsNotReplaced
  files_tests BestTimesTest.PlantedLinksAreNotWrittenThrough
  files_tests RunLogTest.FailedAppendIsReported:*.FullDiskDuringTheCopyKeepsTheEarlierResult
  files_tests FileDirectoryTest.RawResultOnAFullDiskIsReportedAndRemoved
  files_tests FileDirectoryTest.RawResultIsAFileOfItsOwn
  files_tests FileDirectoryTest.TemporaryFilesOfKilledRunsGoWithTheLock
  files_tests FileDirectoryTest.LayoutOnAFullDiskKeepsTheEarlierResult
  reliability_tests RecordsFileTest.RecordsThatCannotBeReadAreNotReplaced
  reliability_tests RecordsFileTest.LinkUnderTheNameIsLeftAlone)

# Each Wine start costs about a second, so a suite runs as one test (its
# failures are listed in the output) instead of one test per case.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "DISCOVERY_TIMEOUT;TEST_PREFIX;TEST_SUFFIX;TEST_LIST;DISCOVERY_MODE;WORKING_DIRECTORY;TEST_FILTER"
    "PROPERTIES;EXTRA_ARGS")
  # The slow cases of a suite are the Linux builds' to run; under Wine its
  # other cases run, every path and the short lengths among them.
  list(FIND arg_PROPERTIES LABELS at)
  if(at GREATER_EQUAL 0)
    math(EXPR value "${at} + 1")
    list(GET arg_PROPERTIES ${value} tier)
    if(tier STREQUAL "slow")
      return()
    endif()
  endif()
  set(excluded)
  if(arg_TEST_FILTER MATCHES "^-(.*)")
    list(APPEND excluded ${CMAKE_MATCH_1})
  elseif(arg_TEST_FILTER)
    message(FATAL_ERROR "${target}: only a filter of cases to leave out runs under Wine")
  endif()
  set(cases ${cases_left_out})
  while(cases)
    list(POP_FRONT cases suite pattern)
    if(suite STREQUAL target)
      list(APPEND excluded ${pattern})
    endif()
  endwhile()
  set(filter)
  if(excluded)
    list(JOIN excluded ":" excluded)
    set(filter --gtest_filter=-${excluded})
  endif()
  add_test(NAME windows.${target} COMMAND ${target} --gtest_brief=1 ${filter} ${arg_EXTRA_ARGS})
  set(properties ${arg_PROPERTIES})
  # A whole suite gets the time its cases had together, at least five minutes.
  list(FIND properties TIMEOUT at)
  if(at GREATER_EQUAL 0)
    math(EXPR value "${at} + 1")
    list(REMOVE_AT properties ${at} ${value})
  endif()
  # Under Wine every suite is of the windows tier, whatever its tier on Linux.
  list(FIND properties LABELS at)
  if(at GREATER_EQUAL 0)
    math(EXPR value "${at} + 1")
    list(REMOVE_AT properties ${at} ${value})
  endif()
  set_tests_properties(windows.${target} PROPERTIES TIMEOUT 1500 ${properties} LABELS windows)
endfunction()
