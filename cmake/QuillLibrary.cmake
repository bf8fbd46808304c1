# quill_library(<folder-target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Declares the static library of one subsystem folder. The target is named after
# the folder with '/' replaced by '_' (engine/scene/core -> engine_scene_core).
# DEPS are linked PRIVATE. PUBLIC_DEPS are the libraries, ours or outside ones, whose
# headers the folder's public headers include: they are passed on to its users.
# scripts/check-layers holds both lists to the order of QUILL_SUBSYSTEMS.
function(quill_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS;PUBLIC_LIBS" ${ARGN})
    if(DEFINED ARG_PUBLIC_LIBS)
        message(FATAL_ERROR "quill_library(${name}): PUBLIC_LIBS is gone; name outside libraries under "
                            "PUBLIC_DEPS when a public header includes them, else under DEPS")
    endif()
    if(NOT ARG_SOURCES)
        # A folder whose sources are not written yet still gives its dependents a library.
        set(ARG_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${ARG_SOURCES} "")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC quill_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
endfunction()

# quill_tests(<library> SOURCES ... [DEPS ...])
# One GoogleTest executable per library, registered with CTest. Tests run with
# no display and no sound card.
function(quill_tests library)
    if(NOT QUILL_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(exe ${library}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} testing GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        DISCOVERY_TIMEOUT 60)
    quill_test_environment(${exe})
endfunction()

# quill_test_environment(<test executable>)
# Gives every test discovered in <test executable> the headless test environment. The discovery's
# own PROPERTIES argument splits a list value into separate properties, so only the first
# variable would arrive; a test include file run after the discovery sets the whole list.
# A home of its own keeps whatever a test forgets to redirect (screenshots, settings, saves) out
# of the user's folders.
function(quill_test_environment exe)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake)
    set(home ${CMAKE_BINARY_DIR}/test-home)
    file(MAKE_DIRECTORY ${home})
    file(WRITE ${file}
        "if(DEFINED ${exe}_TESTS)\n"
        "    set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT\n"
        "        \"SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;QUILL_UNATTENDED=1;QUILL_LOG=stderr;"
        "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# quill_libraries_through(<library> <variable>)
# The library targets of QUILL_SUBSYSTEMS from the bottom up to and including <library>: what
# a benchmark or fuzz target built on <library> may use besides it.
function(quill_libraries_through library variable)
    set(found)
    foreach(dir IN LISTS QUILL_SUBSYSTEMS)
        string(REPLACE "/" "_" target ${dir})
        if(TARGET ${target})
            list(APPEND found ${target})
        endif()
        if(target STREQUAL library)
            break()
        endif()
    endforeach()
    set(${variable} ${found} PARENT_SCOPE)
endfunction()
