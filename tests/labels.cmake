# Run by ctest after the discovered tests are added: gives each test of vespera_tests one label.
#   window   starts Xvfb and the program in a window (or the root window, or another's window)
#   program  starts processes: the real program headless, or the install and its validators
#   unit     everything else: in-process, headless GL and OpenAL's null output included
# The first rule that matches a test's "Suite.Test" wins; a test no rule names is a unit test,
# and a unit test that starts the program through ProgramRunner fails (see the end), so a test
# in the wrong place shows.

set(window_rules
    "^[A-Za-z]*WindowTest\\."
    "^ProgramTest\\.(WindowShowsTheShowUnderXvfb|WindowFramesEqualTheHeadlessFramesButForAFewRoundedPixels)$"
    "^ProgramTest\\.(TheScreenShowsExactlyTheFramesTheWindowRecords|TheRootWindowShowsExactlyTheFramesTheScreensaverRecords)$"
    "^SettingsProgramTest\\.(AWindowRunRestoresItsSettingsAndKeepsEachChange)$"
    "^SettingsProgramTest\\.(ADamagedFileIsOneLineThenDefaultsAndAScriptedWindowKeepsNothing)$"
    "^SaveScriptTest\\.AWindowRunReplaysHeadlessToTheSameTrace$"
    "^DesktopTest\\.TheInstalledProgramsWindowCarriesTheIcon$")
# In-process tests in suites that otherwise start the program.
set(unit_rules
    "^HostileInputTest\\.TheFrameIndexGivesTheSameSetsAsAScan$"
    "^VideoTest\\.(TheProgressBarShowsFramesPercentRateAndTimeLeft|TheProgressBarFitsTheTerminalByShorteningTheName)$")
set(program_rules
    "^[A-Za-z]*ProgramTest\\."
    "^(DesktopTest|FinaleTest|HostileInputTest|OutputsTest|OutputCasesTest|SignalTest|OverlayTest)\\."
    "^(ShapesTest|ScreensaverTest|ShowTest|ShowSoundsTest|SaveScriptTest|VideoTest)\\.")

foreach(test IN LISTS vespera_tests_TESTS)
  # "Instance/Suite.Test/Param  # GetParam() = ..." becomes "Suite.Test".
  string(REGEX REPLACE "^[^./]*/" "" key "${test}")
  string(REGEX REPLACE "[/ ].*$" "" key "${key}")
  set(label "")
  foreach(kind window unit program)
    foreach(rule IN LISTS ${kind}_rules)
      if(key MATCHES "${rule}")
        set(label ${kind})
        break()
      endif()
    endforeach()
    if(label)
      break()
    endif()
  endforeach()
  if(NOT label)
    set(label unit)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS ${label})
  if(label STREQUAL "unit")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION
                         "VESPERA_TEST_PROGRAM=set:/unit-tests-start-no-program")
  endif()
endforeach()
