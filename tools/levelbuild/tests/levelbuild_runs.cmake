# Runs LEVELBUILD with HOME and the XDG folders in SCRATCH: usage errors end with 2 and name the
# problem; a compiled level given back as its own source compiles again, prints the steps and its
# progress, writes the dump, and two runs write the same bytes; vis01's source from the media prints
# each pass's lines after its progress report, and vis02's takes its cells from its stored graph;
# for both the dump equals the reviewed one in GOLDENS but for the "created:" line
# (QUILL_UPDATE_GOLDEN=1 rewrites them), and a second compile writes the same bytes.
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

function(expect_same_files first second what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "two compiles of ${what} wrote different bytes")
    endif()
endfunction()

# The dump of the first compile of level (its "created:" line aside) against its golden, and a second
# compile writing the same bytes.
function(expect_golden_and_repeat level)
    expect(0 "written" ${level} -out ${SCRATCH}/${level}_second)
    expect_same_files(${SCRATCH}/${level}_first/_output.ar ${SCRATCH}/${level}_second/_output.ar ${level})
    file(READ ${SCRATCH}/${level}.esd dump)
    string(REGEX REPLACE "\ncreated: [^\n]*\n" "\n" dump "${dump}")
    set(golden_file ${GOLDENS}/${level}.esd)
    if("$ENV{QUILL_UPDATE_GOLDEN}" STREQUAL "1")
        file(WRITE ${golden_file} "${dump}")
    endif()
    file(READ ${golden_file} golden)
    if(NOT dump STREQUAL golden)
        file(WRITE ${SCRATCH}/${level}_kept.esd "${dump}")
        message(FATAL_ERROR "${level}'s dump (${SCRATCH}/${level}_kept.esd) differs from ${golden_file}")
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
expect_same_files(${SCRATCH}/first/_output.ar ${SCRATCH}/second/_output.ar test01)

# The cell-portal graph of three rooms and three doorways; the floors are cut into the rooms, and the
# meadow's grass placeholder reports its progress (with no terrain below it, it places nothing).
string(CONCAT passes "progress: 0/6 snapVertices\\.\\.\\.\nsnappingVertices: [^\n]*\nsnapVertices: [^\n]*\n"
       "progress: 1/6 makeWorldspaceXformed\\.\\.\\.\n - 15 wsTransforms\n - [0-9]+ connectPts\n"
       "makeWorldspaceXformed: [^\n]*\nprogress: 2/6 buildVis3\\.\\.\\.\n"
       "buildVis3: source: 28 verts \\+ 77 edges \\+ 50tris\\.\n"
       "buildVis3: cell-portal-graph: 3 cells, 3 portals \\([0-9]+ cell-edges, [0-9]+ cell-surfs\\)\\.\n"
       "buildVis3_buildGraph: [^\n]*\nbuildVis3_divideMeshesIntoCells:\n.*"
       "progress: 3/6 stripify\\.\\.\\.\nprogress: 4/6 createWSGroups\\.\\.\\.\n"
       "INFO: building eWSGroup\\(s\\)\\.\\.\\.\n.*generateGrass[.]*\nprogress: 5/6 grass: 1/1 \\(meadow\\)\n"
       "meadow  [^\n]* scatter at \\(  -400,  2000,     0,1\\) / \\[   800,     0,     0,0\\]x"
       "\\[     0, -4000,     0,0\\]: .*written")
expect(0 "${passes}" vis01 -out ${SCRATCH}/vis01_first -dump ${SCRATCH}/vis01.esd -progress)
expect_golden_and_repeat(vis01)

# No cell-portal graph is built: vis02's comes from its "vis4.VisGraph", and the ground and the
# hedges are cut into its cells.
expect(0 "progress: 2/6 buildVis3\\.\\.\\.\nbuildVis3_divideMeshesIntoCells:\n.*written" vis02 -out ${SCRATCH}/vis02_first
       -dump ${SCRATCH}/vis02.esd -progress)
expect_golden_and_repeat(vis02)
