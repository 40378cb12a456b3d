# Run by ctest before it runs anything: one test of ctest per group of at most FO_GROUP_SIZE tests
# (0: no limit) of one GoogleTest suite, run in one process. Starting a test executable costs about 0.1 s of CPU
# (mapping and relocating some fifty libraries), so a process per test cost more than a minute of
# the suite on two cores.
# In: FO_TEST_EXE, FO_TEST_NAME (the executable's name, prefix of each group), FO_GROUP_SIZE,
# FO_TEST_TIMEOUT, FO_HEAVY_TEST_TIMEOUT (the kill and model runs).
if(NOT EXISTS "${FO_TEST_EXE}")
  add_test("${FO_TEST_NAME}_NOT_BUILT" "${FO_TEST_NAME}_NOT_BUILT")
  return()
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${FO_TEST_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(WARNING "${FO_TEST_EXE} --gtest_list_tests: ${result}\n${errors}")
  add_test("${FO_TEST_NAME}_LIST_FAILED" "${FO_TEST_EXE}" --gtest_list_tests)
  return()
endif()

# Semicolons would split the lines of the listing as a list: none is in a test's name.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(heavy "Kill|MoneyModel|Killed")
set(suite "")
set(names "")
set(count 0)
set(part 0)
macro(fo_flush_group)
  if(count GREATER 0)
    math(EXPR part "${part} + 1")
    string(JOIN ":" filter ${names})
    set(test "${FO_TEST_NAME}:${suite}:${part}")
    add_test("${test}" "${FO_TEST_EXE}" "--gtest_filter=${filter}")
    set_tests_properties("${test}" PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${FO_TEST_TIMEOUT})
    # The kill and model runs take minutes on two cores: started first, they do not end the suite
    # alone (a fresh clone has no timings for ctest to order by). Their time is a count of runs
    # that a busy machine stretches: the time-out only catches a hang.
    if(suite MATCHES "${heavy}")
      set_tests_properties("${test}" PROPERTIES COST 1000 TIMEOUT ${FO_HEAVY_TEST_TIMEOUT})
    endif()
  endif()
  set(names "")
  set(count 0)
endmacro()

foreach(line IN LISTS lines)
  # A parameterised or typed test ends with a comment naming its parameter.
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    fo_flush_group()
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    set(part 0)
    continue()
  endif()
  if(name MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_|/DISABLED_")
    continue()
  endif()
  list(APPEND names "${suite}.${name}")
  math(EXPR count "${count} + 1")
  # A kill or model test is a process of its own: the suite's tests run side by side.
  if(count EQUAL FO_GROUP_SIZE OR suite MATCHES "${heavy}")
    fo_flush_group()
  endif()
endforeach()
fo_flush_group()
