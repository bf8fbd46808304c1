# Warnings and floating point for every target of the project.
add_library(quill_options INTERFACE)
target_compile_options(quill_options INTERFACE
    -Wall -Wextra
    # The system computes in single precision with every intermediate rounded to float.
    -ffp-contract=off
    # Objects are zero-filled by their allocation operator before the constructor runs; keep those stores.
    $<$<CXX_COMPILER_ID:GNU>:-fno-lifetime-dse>
    # The class table is checked at compile time; clang needs room for that.
    $<$<CXX_COMPILER_ID:Clang>:-fconstexpr-steps=100000000>
    $<$<BOOL:${QUILL_WERROR}>:-Werror>
)
target_include_directories(quill_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
