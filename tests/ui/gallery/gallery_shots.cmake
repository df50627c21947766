# Shoots the sheets of the widget gallery in both themes under xvfb-run into OUTPUT_DIR/gallery-<theme>.png for the
# first sheet and gallery-<theme>-<sheet>.png for the others, and checks each shot.
# Runs with a private HOME, runtime folder and TMPDIR so the theme images never meet another test's.
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
string(RANDOM LENGTH 8 suffix)
set(scratch "${OUTPUT_DIR}/gallery-env-${suffix}")
file(MAKE_DIRECTORY "${scratch}/home" "${scratch}/tmp" "${scratch}/runtime")
file(CHMOD "${scratch}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${scratch}/home")
set(ENV{TMPDIR} "${scratch}/tmp")
set(ENV{XDG_RUNTIME_DIR} "${scratch}/runtime")

find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
    message(FATAL_ERROR "xvfb-run is missing (Debian packages xvfb and xauth)")
endif()

foreach(run dark:1 light:1 dark:2 light:2 dark:3 light:3 dark:4 light:4 dark:5 light:5 dark:6 light:6 dark:7 light:7 dark:8 light:8 dark:9 light:9 dark:10 light:10 dark:11 light:11 dark:12 light:12 dark:14 light:14 dark:15 light:15 dark:17 light:17)
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 theme)
    list(GET run 1 sheet)
    if(sheet EQUAL 1)
        set(shot "${OUTPUT_DIR}/gallery-${theme}.png")
    else()
        set(shot "${OUTPUT_DIR}/gallery-${theme}-${sheet}.png")
    endif()
    # The timeline sheet holds two whole timelines, the outline sheet two outlines 1100 pixels tall.
    if(sheet EQUAL 3 OR sheet EQUAL 4 OR sheet EQUAL 15)
        set(screen "1600x1200x24")
    # The preferences sheet holds two Preferences windows of about 790 pixels side by side.
    elseif(sheet EQUAL 17)
        set(screen "1700x1000x24")
    else()
        set(screen "1600x1000x24")
    endif()
    file(REMOVE "${shot}")
    set(ENV{QT_QPA_PLATFORM} "xcb")
    execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 ${screen}" "${GALLERY}" --theme ${theme} --sheet ${sheet}
                            --output "${shot}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS "${shot}")
        message(FATAL_ERROR "the ${theme} gallery shot ${sheet} failed (${status})")
    endif()
    set(ENV{QT_QPA_PLATFORM} "offscreen")
    execute_process(COMMAND "${GALLERY}" --theme ${theme} --sheet ${sheet} --check "${shot}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the ${theme} gallery shot ${sheet} does not pass its checks")
    endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
