# Runs NAVBUILD with HOME and the XDG folders in SCRATCH: usage errors end with 2 and name the
# problem; a level without source meshes writes a world without meshes where the game looks.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(ENV{HOME} ${SCRATCH})
set(ENV{XDG_DATA_HOME} ${SCRATCH}/data)
set(ENV{XDG_CONFIG_HOME} ${SCRATCH}/config)

function(expect code pattern)
    execute_process(COMMAND ${NAVBUILD} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
    if(NOT result EQUAL code)
        message(FATAL_ERROR "navbuild ${ARGN}: exit ${result}, expected ${code}\n${out}${err}")
    endif()
    if(NOT "${out}${err}" MATCHES "${pattern}")
        message(FATAL_ERROR "navbuild ${ARGN}: output lacks '${pattern}':\n${out}${err}")
    endif()
endfunction()

expect(2 "usage: navbuild <level>")
expect(2 "unknown argument '-x'" test01 -x)
expect(2 "no level 'nosuchlevel'" nosuchlevel)
expect(0 "0 mesh\\(es\\) written" "levels\\test01")
set(written ${SCRATCH}/data/Quillmere/levels/test01/_build/_output.NaviWorld)
if(NOT EXISTS ${written})
    message(FATAL_ERROR "navbuild test01 wrote no '${written}'")
endif()
# The header, the version byte, one table and no meshes.
file(SIZE ${written} size)
if(NOT size EQUAL 21)
    message(FATAL_ERROR "'${written}' holds ${size} bytes, expected 21")
endif()
# The navigation sample level's jump point leads from A to D, which no edge reaches: with -links the
# tables take it.
expect(0 "navbuild: [1-9][0-9]* table entries routed over links" navi01 -links -out ${SCRATCH}/navi01.NaviWorld)
