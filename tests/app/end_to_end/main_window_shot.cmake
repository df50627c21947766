# Runs the main window shot under xvfb-run on a 1920x1080 screen, with a private HOME, runtime folder and TMPDIR.
# SHOT: the shot program; PROGRAM, PROJECT, OUTPUT: its arguments; MODE, when set, its last one.
include("${CMAKE_CURRENT_LIST_DIR}/../../support/private_x_environment.cmake")
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
private_x_environment("${output_dir}" main-window-env)
set(ENV{QT_QPA_PLATFORM} "xcb")

find_program(XDOTOOL xdotool)
if(NOT XDOTOOL)
    message(FATAL_ERROR "xdotool is missing (Debian package xdotool)")
endif()

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1920x1080x24" "${SHOT}" "${PROGRAM}" "${PROJECT}" "${OUTPUT}"
                        ${MODE} RESULT_VARIABLE status)
file(REMOVE_RECURSE "${scratch}")
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
    message(FATAL_ERROR "the main window shot failed (${status})")
endif()
