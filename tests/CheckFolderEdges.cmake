cmake_minimum_required(VERSION 3.25)
# Fails when a source includes a header of a folder it may not depend on, so that the folders
# keep depending one way:
#
#   platform/shared <- game/core <- game/selection, course, race <- game <- app
#   platform/shared <- platform/desktop, platform/web <- app
#
# The game's own folders (game/, course/, race/) see the platform only through its two game
# headers and include no windowing, threading or OS header.

# Folder: the folders whose headers it may include besides its own. Most specific first.
set(edges
    "platform/shared:"
    "platform/desktop:platform/shared"
    "platform/web:platform/shared"
    "game/core:platform/shared"
    "game/selection:platform/shared,game/core"
    "course:platform/shared,game/core"
    "race:platform/shared,game/core,course"
    "game:platform/shared,game/core,game/selection,course,race"
    "app/web:platform/shared,platform/web,game/core,game"
    "app:platform/shared,platform/desktop,game/core,game")
set(game_folders "game/core" "game/selection" "course" "race" "game")
set(game_platform_headers "platform/shared/Platform.h" "platform/shared/Random.h")
set(forbidden_system_headers
    "^(GL/|X11/|emscripten|glut|thread$|mutex$|condition_variable$|atomic$|chrono$|unistd|pthread|sys/)")

set(failures "")
foreach(edge IN LISTS edges)
    string(REPLACE ":" ";" edge_fields "${edge}")
    list(GET edge_fields 0 folder)
    list(LENGTH edge_fields count)
    set(allowed "${folder}")
    if(count GREATER 1)
        list(GET edge_fields 1 others)
        string(REPLACE "," ";" others "${others}")
        list(APPEND allowed ${others})
    endif()
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header
                "${line}")
            if(line MATCHES "<")
                if(folder IN_LIST game_folders AND header MATCHES "${forbidden_system_headers}")
                    list(APPEND failures "${source}: <${header}>")
                endif()
                continue()
            endif()
            get_filename_component(included_folder "${header}" DIRECTORY)
            if(NOT included_folder IN_LIST allowed)
                list(APPEND failures "${source}: \"${header}\" (${folder} may not depend on ${included_folder})")
            elseif(folder IN_LIST game_folders AND included_folder STREQUAL "platform/shared"
                   AND NOT header IN_LIST game_platform_headers)
                list(APPEND failures "${source}: \"${header}\" (the game sees only the platform interface)")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes against the folders' one-way order:\n  ${text}")
endif()
message(STATUS "Every folder includes only the folders below it.")
