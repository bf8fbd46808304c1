# Runs HARNESS on FIXTURE for FRAMES frames and compares its output with GOLDEN.
execute_process(COMMAND ${HARNESS} ${FIXTURE} ${FRAMES}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "script_harness failed (${result}):\n${errors}${output}")
endif()
if(DEFINED ENV{QUILL_UPDATE_GOLDEN})
    file(WRITE ${GOLDEN} "${output}")
    return()
endif()
file(READ ${GOLDEN} expected)
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output differs from ${GOLDEN}:\n--- got\n${output}--- expected\n${expected}")
endif()
