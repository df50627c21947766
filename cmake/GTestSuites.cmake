# Read by CTest when it starts (a test include file): registers one CTest test per GoogleTest suite of a test
# executable, named after the suite. A process per suite rather than per case: each test process loads Qt, FFmpeg and
# their libraries first, which cost more than most cases themselves.
#
# Expects TEST_EXECUTABLE, TEST_LIST (the cached suite list), TEST_LABEL, TEST_TIMEOUT and TEST_WORKING_DIRECTORY.
# FRAYLINE_TEST_SKIP in CTest's environment holds GoogleTest patterns of cases left out (a sanitizer run skips cases
# whose time bound its slowdown breaks), e.g. "*.SlowCase:*.OtherCase".

if(NOT EXISTS "${TEST_EXECUTABLE}")
    # Not built: one test that fails for want of its program.
    add_test(${TEST_LABEL}_NOT_BUILT "${TEST_EXECUTABLE}")
    return()
endif()

if(NOT EXISTS "${TEST_LIST}" OR "${TEST_EXECUTABLE}" IS_NEWER_THAN "${TEST_LIST}")
    # CTest reads this file itself, without a CMake program at hand: the listing runs under CTest's own environment.
    set(platform "$ENV{QT_QPA_PLATFORM}")
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_result
                    TIMEOUT 60)
    set(ENV{QT_QPA_PLATFORM} "${platform}")
    if(NOT listing_result EQUAL 0)
        # A test that always fails and shows what the executable said, rather than silently fewer tests: it passes only
        # on a line the program never prints, whatever its exit code.
        add_test(${TEST_LABEL}_LIST_FAILED "${TEST_EXECUTABLE}" --gtest_list_tests)
        set_tests_properties(${TEST_LABEL}_LIST_FAILED PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            PASS_REGULAR_EXPRESSION "The suites of this program could not be listed"
            LABELS ${TEST_LABEL})
        return()
    endif()
    set(suites "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # Suite lines start in the first column and end in a dot (typed suites add a comment after it).
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            list(APPEND suites "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    file(WRITE "${TEST_LIST}" "${suites}")
endif()

file(READ "${TEST_LIST}" suites)
set(skip "")
if(NOT "$ENV{FRAYLINE_TEST_SKIP}" STREQUAL "")
    set(skip "-$ENV{FRAYLINE_TEST_SKIP}")
endif()
foreach(suite IN LISTS suites)
    add_test("${suite}" "${TEST_EXECUTABLE}" "--gtest_filter=${suite}.*${skip}")
    set_tests_properties("${suite}" PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT ${TEST_TIMEOUT}
        LABELS ${TEST_LABEL}
        WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}")
endforeach()
