# One static library per subsystem folder; sources are the .cpp files of that folder.
set(FRAYLINE_PCH_HEADERS <QString> <QStringList> <QList> <QVariant> <QHash> <QPointF> <QColor> <memory> <vector>)

function(frayline_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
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
        target_precompile_headers(${name} PRIVATE ${FRAYLINE_PCH_HEADERS})
    endif()
endfunction()

# One GoogleTest executable per tested folder, each test registered with CTest.
function(frayline_test_suite name folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} frayline_test_support GTest::gmock)
    if(FRAYLINE_PCH)
        target_precompile_headers(${name} PRIVATE ${FRAYLINE_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS ${name})
endfunction()
