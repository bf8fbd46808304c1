# The levels and level streams of a media folder, found rather than listed, so that a new level
# folder builds without an edit here.
#
# quill_media_levels(<media folder> <levels variable> <streams variable>)
#   <levels variable>: "levels/<name>" for every "levels/<name>/scene.xml".
#   <streams variable>: for every "streams/<list>.list", the stream it packs ("levels/test01",
#     "static"), taken from the list's first "group" line, then the list's path: pairs, flat.
# A level that no list packs (as "levels\<name>", or "levels\<name>_mp" for a multiplayer level)
# stops the configuration with an error naming the level and the list to make.
#
# Run as a script (cmake -DMEDIA=<folder> -P QuillMediaLevels.cmake) it makes the same checks and
# prints what it found, one line each.

function(quill_media_levels media levels_variable streams_variable)
    if(CMAKE_SCRIPT_MODE_FILE)
        set(watch)
    else()
        set(watch CONFIGURE_DEPENDS)
    endif()
    file(GLOB scenes ${watch} ${media}/levels/*/scene.xml)
    file(GLOB lists ${watch} ${media}/streams/*.list)
    list(SORT scenes)
    list(SORT lists)

    set(streams)
    set(groups)
    foreach(list_file IN LISTS lists)
        # The group line names the stream, and a changed group line must move the stream.
        if(NOT CMAKE_SCRIPT_MODE_FILE)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
        endif()
        file(STRINGS ${list_file} group_lines REGEX "^group ")
        if(NOT group_lines)
            message(FATAL_ERROR "${list_file}: no \"group\" line, so the stream it packs has no name.")
        endif()
        list(GET group_lines 0 group)
        string(REGEX REPLACE "^group +" "" group "${group}")
        string(STRIP "${group}" group)
        # Level names are found in any case, and the loader writes them in lower case.
        string(TOLOWER "${group}" group_key)
        list(FIND groups "${group_key}" taken)
        if(NOT taken EQUAL -1)
            math(EXPR taken "${taken} * 2 + 1")
            list(GET streams ${taken} other)
            message(FATAL_ERROR "${list_file}: the group \"${group}\" is packed by ${other} already.")
        endif()
        list(APPEND groups "${group_key}")
        string(REPLACE "\\" "/" stream "${group}")
        list(APPEND streams ${stream} ${list_file})
    endforeach()

    set(levels)
    set(unpacked)
    foreach(scene IN LISTS scenes)
        get_filename_component(folder ${scene} DIRECTORY)
        get_filename_component(name ${folder} NAME)
        list(APPEND levels levels/${name})
        string(TOLOWER "${name}" name_key)
        list(FIND groups "levels\\${name_key}" single)
        list(FIND groups "levels\\${name_key}_mp" multi)
        if(single EQUAL -1 AND multi EQUAL -1)
            list(APPEND unpacked ${name})
        endif()
    endforeach()
    if(unpacked)
        list(GET unpacked 0 first)
        list(JOIN unpacked ", " names)
        message(FATAL_ERROR "Level without a stream: ${names}. The program opens a level only from its "
                            "stream; make \"${media}/streams/${first}.list\" (tools/new-level/new-level "
                            "${media}/levels/${first} writes it).")
    endif()
    set(${levels_variable} ${levels} PARENT_SCOPE)
    set(${streams_variable} ${streams} PARENT_SCOPE)
endfunction()

# quill_media_level_rules(<media source> <media> <archiver> <packer> <archives variable>
#                         <streams variable> [FOLDERS <folder>...] [DEPENDS <file or target>...])
# The build rules: "<media>/<folder>/_build/_output.ar" by the archiver from
# "<media source>/<folder>/scene.xml" (and the descriptions beside it) for every level and every
# further folder, then "<media>/<stream>.PAK" and its compressed twin "<media>/<stream>.PAKz" by the
# packer from every list, after the archives and what DEPENDS names. The archiver and the packer are
# targets or paths.
function(quill_media_level_rules source media archiver packer archives_variable streams_variable)
    cmake_parse_arguments(PARSE_ARGV 6 arg "" "" "FOLDERS;DEPENDS")
    quill_media_levels(${source} levels stream_lists)
    set(archives)
    foreach(folder IN LISTS levels arg_FOLDERS)
        set(archive ${media}/${folder}/_build/_output.ar)
        # The description and the shared scenes described beside it.
        file(GLOB descriptions CONFIGURE_DEPENDS ${source}/${folder}/*.xml)
        add_custom_command(OUTPUT ${archive}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${media}/${folder}/_build
            COMMAND ${archiver} ${source}/${folder}/scene.xml ${archive}
            DEPENDS ${archiver} ${descriptions} VERBATIM)
        list(APPEND archives ${archive})
    endforeach()
    set(streams)
    while(stream_lists)
        list(POP_FRONT stream_lists stream list_file)
        add_custom_command(OUTPUT ${media}/${stream}.PAK ${media}/${stream}.PAKz
            COMMAND ${packer} pak ${media}/${stream}.PAK ${list_file} --folder ${media} --zst1
            DEPENDS ${packer} ${list_file} ${archives} ${arg_DEPENDS} VERBATIM)
        list(APPEND streams ${media}/${stream}.PAK)
    endwhile()
    set(${archives_variable} ${archives} PARENT_SCOPE)
    set(${streams_variable} ${streams} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT MEDIA)
        message(FATAL_ERROR "usage: cmake -DMEDIA=<media folder> -P QuillMediaLevels.cmake")
    endif()
    quill_media_levels(${MEDIA} levels streams)
    foreach(level IN LISTS levels)
        message("level ${level}")
    endforeach()
    while(streams)
        list(POP_FRONT streams stream list_file)
        message("stream ${stream} ${list_file}")
    endwhile()
endif()
