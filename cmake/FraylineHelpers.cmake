# One static library per subsystem folder; sources are the .cpp files of that folder and of the FOLDERS named.
set(FRAYLINE_PCH_HEADERS <QString> <QStringList> <QList> <QVariant> <QHash> <QPointF> <QColor> <memory> <vector>)

# In a unity batch a type of a file's anonymous namespace is no longer in the main file, which GCC warns of whenever a
# named type holds one.
function(frayline_no_unity_linkage_warning target)
    if(FRAYLINE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# QT_CORE_ONLY: a library without Qt GUI, whose precompiled header leaves out <QColor>.
# UNITY: build the library in unity batches. Only for libraries off the hot paths: a batch lets the compiler inline
# across files, and the kernels and the property evaluation that the benchmarks measure stay compiled file by file.
function(frayline_library name)
    cmake_parse_arguments(ARG "UNITY;QT_CORE_ONLY" "" "PUBLIC_LIBS;FOLDERS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
        file(GLOB folder_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
        list(APPEND sources ${folder_sources})
        list(APPEND headers ${folder_headers})
    endforeach()
    if(NOT sources)
        # A subsystem that has only headers so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
    if(FRAYLINE_PCH)
        set(pch_headers ${FRAYLINE_PCH_HEADERS})
        if(ARG_QT_CORE_ONLY)
            list(REMOVE_ITEM pch_headers <QColor>)
        endif()
        target_precompile_headers(${name} PRIVATE ${pch_headers})
    endif()
    if(ARG_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ${FRAYLINE_UNITY}
                                                 UNITY_BUILD_BATCH_SIZE ${FRAYLINE_UNITY_BATCH})
        frayline_no_unity_linkage_warning(${name})
    endif()
endfunction()

# Test code is built for compile speed: it calls the libraries' optimised code and checks what it returns, so its
# own code needs little optimisation. Unity batches parse GoogleTest's and Qt's templates once per batch instead of
# once per file; helpers in one test file's anonymous namespace must therefore not share a name with another's.
function(frayline_test_code target)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${FRAYLINE_UNITY} UNITY_BUILD_BATCH_SIZE ${FRAYLINE_UNITY_BATCH})
    frayline_no_unity_linkage_warning(${target})
    if(FRAYLINE_FAST_LINKER)
        target_link_options(${target} PRIVATE ${FRAYLINE_FAST_LINKER})
    endif()
endfunction()

# One GoogleTest executable per tested folder, each test registered with CTest.
function(frayline_test_suite name folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} frayline_test_support GTest::gmock)
    frayline_test_code(${name})
    # A unity batch parses the common headers once anyway; a precompiled header per suite would cost more than it saves.
    if(FRAYLINE_PCH AND NOT FRAYLINE_UNITY)
        target_precompile_headers(${name} PRIVATE ${FRAYLINE_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    frayline_register_gtest_suites(${name})
endfunction()

# Registers a CTest test per GoogleTest suite of the executable, found when CTest starts (see GTestSuites.cmake).
function(frayline_register_gtest_suites name)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(TEST_EXECUTABLE [==[$<TARGET_FILE:${name}>]==])
set(TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt]==])
set(TEST_LABEL ${name})
set(TEST_TIMEOUT 300)
set(TEST_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
