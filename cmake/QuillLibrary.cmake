# quill_library(<folder-target> SOURCES ... [DEPS ...] [PUBLIC_LIBS ...])
# Declares the static library of one subsystem folder. The target is named after
# the folder with '/' replaced by '_' (engine/scene -> engine_scene).
function(quill_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A folder whose sources are not written yet still gives its dependents a library.
        set(ARG_SOURCES ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${ARG_SOURCES} "")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC quill_options ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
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
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${exe}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;QUILL_UNATTENDED=1"
        DISCOVERY_TIMEOUT 60)
endfunction()
