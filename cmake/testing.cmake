# GoogleTest from Debian's sources, cross-built for Windows as well.
enable_testing()
if(WIN32)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main)
    target_compile_options(${t} PRIVATE -w)
endforeach()

if(WIN32)
    # Every Windows test program runs under Wine in the build tree's own prefix.
    set(PW_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

# What Wine tests of one prefix share. CTest runs no two tests that name the
# same thing at once (their RESOURCE_LOCK), so `ctest -j` of any size keeps
# them apart:
#   pw_settings  the key HKCU\Software\Lindgrau\Peilwerk ("ComSel", "subsignal")
#   pw_ports     the Ports devices registered in the prefix
#   pw_glimmbild top-level windows of the class "glimmbild"
# A test that needs the keyboard focus gets a prefix of its own (OWN_PREFIX):
# the window a test of another process shows would take the activation, and
# with it the focus, in the middle of its checks.
# pw_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [SHARES ...]
#             [WINDOWS_ONLY] [NATIVE_ONLY] [OWN_PREFIX])
# Builds a GoogleTest program and registers it with CTest; under the cross build
# CTest starts it through the Wine runner.
function(pw_add_test)
    cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY;OWN_PREFIX" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;SHARES"
                          ${ARGN})
    if(T_WINDOWS_ONLY AND NOT WIN32)
        return()
    endif()
    if(T_NATIVE_ONLY AND WIN32)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest_main gtest)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 240)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    if(T_SHARES)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_SHARES}")
    endif()
    if(T_OWN_PREFIX AND WIN32)
        set_tests_properties(${T_NAME} PROPERTIES
            ENVIRONMENT "PW_WINEPREFIX=${CMAKE_BINARY_DIR}/prefixes/${T_NAME}")
    endif()
endfunction()
