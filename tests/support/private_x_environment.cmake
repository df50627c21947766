# For scripts that start programs under xvfb-run: a private HOME, runtime folder and TMPDIR below ${parent} named
# ${prefix}-<random>, so that settings and theme images never meet another test's. Sets `scratch` to the folder and
# XVFB_RUN to the program; the caller removes the folder when done.
function(private_x_environment parent prefix)
    file(MAKE_DIRECTORY "${parent}")
    string(RANDOM LENGTH 8 suffix)
    set(folder "${parent}/${prefix}-${suffix}")
    file(MAKE_DIRECTORY "${folder}/home" "${folder}/tmp" "${folder}/runtime")
    file(CHMOD "${folder}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(ENV{HOME} "${folder}/home")
    set(ENV{TMPDIR} "${folder}/tmp")
    set(ENV{XDG_RUNTIME_DIR} "${folder}/runtime")
    find_program(XVFB_RUN xvfb-run)
    if(NOT XVFB_RUN)
        message(FATAL_ERROR "xvfb-run is missing (Debian packages xvfb and xauth)")
    endif()
    set(scratch "${folder}" PARENT_SCOPE)
    set(XVFB_RUN "${XVFB_RUN}" PARENT_SCOPE)
endfunction()
