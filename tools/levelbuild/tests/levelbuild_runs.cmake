# Runs LEVELBUILD with HOME and the XDG folders in SCRATCH: usage errors end with 2 and name the
# problem; a compiled level given back as its own source compiles again, prints the steps and its
# progress, writes the dump, and two runs write the same bytes.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(ENV{HOME} ${SCRATCH})
set(ENV{XDG_DATA_HOME} ${SCRATCH}/data)
set(ENV{XDG_CONFIG_HOME} ${SCRATCH}/config)

function(expect code pattern)
    execute_process(COMMAND ${LEVELBUILD} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL code)
        message(FATAL_ERROR "levelbuild ${ARGN}: exit ${result}, expected ${code}\n${out}${err}")
    endif()
    if(NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "levelbuild ${ARGN}: output lacks '${pattern}':\n${out}${err}")
    endif()
endfunction()

expect(2 "usage: levelbuild <level>")
expect(2 "unknown argument '-x'" test01 -x)
expect(2 "no level 'nosuchlevel'" nosuchlevel)

# The per-user folder is searched first: a source placed there is found.
file(MAKE_DIRECTORY ${SCRATCH}/data/Quillmere/levels/test01/_build)
file(COPY_FILE ${MEDIA}/levels/test01/_build/_output.ar ${SCRATCH}/data/Quillmere/levels/test01/_build/_source.ar)
expect(0 "progress: 0/6 snapVertices\\.\\.\\..*progress: 4/6 createWSGroups\\.\\.\\..*written"
       "levels\\test01" -out ${SCRATCH}/first -dump ${SCRATCH}/test01.esd -progress)
expect(0 "snappingVertices: .*written" test01 -out ${SCRATCH}/second)
file(READ ${SCRATCH}/test01.esd dump)
if(NOT dump MATCHES "\\.\\[zub\\]\\.psp\\.vis3\\.wsg")
    message(FATAL_ERROR "the dump lacks the build history")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/first/_output.ar ${SCRATCH}/second/_output.ar
    RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "two compiles of test01 wrote different bytes")
endif()
