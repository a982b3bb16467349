# Writes a CTest script that labels every test with its folder under tests/, from the test list that
# gtest writes as XML (each test case names its source file).
#   cmake -DTESTS=kartline_tests -DOUT=labels.cmake -P LabelByFolder.cmake
set(list "${OUT}.xml")
execute_process(COMMAND "${TESTS}" --gtest_list_tests "--gtest_output=xml:${list}" OUTPUT_QUIET
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TESTS} failed: ${result}")
endif()
file(STRINGS "${list}" lines)
set(script "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "<testsuite name=\"([^\"]+)\"")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "<testcase name=\"([^\"]+)\".* file=\"[^\"]*/([^/\"]+)/[^/\"]+\"")
    string(APPEND script "set_tests_properties([==[${suite}.${CMAKE_MATCH_1}]==] PROPERTIES LABELS ${CMAKE_MATCH_2})\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "no tests with source files in ${list}")
endif()
file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
