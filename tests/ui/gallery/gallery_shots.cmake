# Shoots the sheets of the widget gallery (all, or those of SHEETS) in both themes under xvfb-run into OUTPUT_DIR/gallery-<theme>.png for the
# first sheet and gallery-<theme>-<sheet>.png for the others, and checks each shot.
# Runs with a private HOME, runtime folder and TMPDIR so the theme images never meet another test's.
include("${CMAKE_CURRENT_LIST_DIR}/../../support/private_x_environment.cmake")
private_x_environment("${OUTPUT_DIR}" gallery-env)

# SHEETS (optional) names the sheets to shoot; all of them by default.
if(NOT DEFINED SHEETS)
    include("${CMAKE_CURRENT_LIST_DIR}/gallery_sheets.cmake")
    set(SHEETS ${GALLERY_SHEETS})
endif()
set(runs)
foreach(sheet IN LISTS SHEETS)
    list(APPEND runs dark:${sheet} light:${sheet})
endforeach()
foreach(run IN LISTS runs)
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
