# Runs the main window shot under xvfb-run on a 1920x1080 screen, with a private HOME, runtime folder and TMPDIR.
# SHOT: the shot program; PROGRAM, PROJECT, OUTPUT: its arguments.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
string(RANDOM LENGTH 8 suffix)
set(scratch "${output_dir}/main-window-env-${suffix}")
file(MAKE_DIRECTORY "${scratch}/home" "${scratch}/tmp" "${scratch}/runtime")
file(CHMOD "${scratch}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${scratch}/home")
set(ENV{TMPDIR} "${scratch}/tmp")
set(ENV{XDG_RUNTIME_DIR} "${scratch}/runtime")
set(ENV{QT_QPA_PLATFORM} "xcb")

find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(NOT XVFB_RUN OR NOT XDOTOOL)
    message(FATAL_ERROR "xvfb-run or xdotool is missing (Debian packages xvfb, xauth and xdotool)")
endif()

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1920x1080x24" "${SHOT}" "${PROGRAM}" "${PROJECT}" "${OUTPUT}"
                RESULT_VARIABLE status)
file(REMOVE_RECURSE "${scratch}")
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
    message(FATAL_ERROR "the main window shot failed (${status})")
endif()
