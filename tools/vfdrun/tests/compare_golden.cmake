# Runs VFDRUN on INTERACTION and compares what it prints, the standard output and then the
# standard error (where the log objects write), with GOLDEN.
execute_process(COMMAND ${VFDRUN} ${INTERACTION}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "vfdrun failed (${result}):\n${errors}${output}")
endif()
set(printed "${output}--- standard error\n${errors}")
if(DEFINED ENV{QUILL_UPDATE_GOLDEN})
    file(WRITE ${GOLDEN} "${printed}")
    return()
endif()
file(READ ${GOLDEN} expected)
if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "output differs from ${GOLDEN}:\n--- got\n${printed}--- expected\n${expected}")
endif()
