cmake_minimum_required(VERSION 3.25)
# Fails when a source includes a header of a folder it may not depend on, so that the folders
# keep depending one way:
#
#   platform/shared <- game/core <- game/selection, game/course <- game/race <- game
#   game/core <- replay/format <- replay/recording
#   game, replay/format <- replay/engine <- replay/watching
#   replay/recording, replay/watching <- app/shared <- app/desktop, app/web
#   platform/shared <- platform/headless, platform/desktop, platform/web <- app/desktop, app/web
#   platform/headless <- replay/engine (a replay is verified on the headless backend)
#
# The game's folders read bottom to top under game/, with the loop (game/ itself) on top; an
# include from a lower game folder into game/ itself, or from the game into anything outside it
# but platform/shared, runs back up. (game/course <- game/race: the rival reads the level table.)
# Every folder that holds a C++ source is listed below with the folders it may include; a folder
# that is not listed fails the check, so a new folder cannot go unchecked. The game's own folders
# see the platform only through its two game headers and include no windowing, threading or OS
# header.

# Folder: the folders whose headers it may include besides its own.
set(edges
    "platform/shared:"
    "platform/headless:platform/shared"
    "platform/desktop:platform/shared"
    "platform/web:platform/shared"
    "game/core:platform/shared"
    "game/selection:platform/shared,game/core"
    "game/course:platform/shared,game/core"
    "game/race:platform/shared,game/core,game/course"
    "game:platform/shared,game/core,game/selection,game/course,game/race"
    "replay/format:platform/shared,game/core"
    "replay/engine:platform/shared,platform/headless,game/core,game,replay/format"
    "replay/recording:platform/shared,game/core,replay/format"
    "replay/watching:platform/shared,game/core,game,replay/format,replay/engine"
    "app/shared:platform/shared,game/core,game,replay/format,replay/engine,replay/recording,replay/watching"
    "app/desktop:platform/shared,platform/desktop,app/shared"
    "app/web:platform/shared,platform/web,app/shared"
    "tools/fontgen:platform/shared"
    "tools/render-png:platform/shared,platform/headless,game/core,game"
    "bench:platform/shared,platform/headless,game/core,game/selection,game/course,game/race,game,replay/format,replay/engine,replay/recording,replay/watching"
    "tests/support:platform/shared,platform/headless,game/core,game/selection,game/course,game/race,game"
    "tests/platform/shared:platform/shared,platform/headless,tests/support"
    "tests/platform/keys:platform/shared,platform/desktop,platform/web,tests/support"
    "tests/platform/desktop:platform/shared,platform/desktop"
    "tests/platform/web:platform/shared,platform/web"
    "tests/game/core:platform/shared,platform/headless,game/core,tests/support"
    "tests/game/selection:platform/shared,platform/headless,game/core,game/selection,tests/support"
    "tests/game/course:platform/shared,platform/headless,game/core,game/course,game/race,tests/support"
    "tests/game/race:platform/shared,platform/headless,game/core,game/course,game/race,tests/support"
    "tests/game:platform/shared,platform/headless,game/core,game/selection,game/course,game/race,game,tests/support"
    "tests/replay:platform/shared,platform/headless,game/core,game,replay/format,replay/engine,replay/recording,replay/watching,tests/support"
    "tests/backend-example:platform/shared,platform/headless,game/core,game,replay/format,replay/engine,tests/support"
    "tests/fuzz:platform/shared,platform/headless,game/core,game/selection,game/course,game/race,game,replay/format,replay/engine,replay/recording,replay/watching"
    "tests/app/shared:platform/shared,platform/headless,app/shared,tests/replay,tests/support"
    "tests/app:platform/shared,platform/headless,game/core,game,replay/format,replay/engine,replay/recording,replay/watching,app/desktop,tests/support"
    "tests/web:platform/shared,platform/headless,platform/web,game/core,game,replay/format,replay/engine,replay/recording,replay/watching,tests/replay,tests/support"
    "tests/web/clock:platform/shared,platform/web")
set(game_folders "game/core" "game/selection" "game/course" "game/race" "game")
set(game_platform_headers "platform/shared/Platform.h" "platform/shared/NumberConversions.h")
set(forbidden_system_headers
    "^(GL/|X11/|emscripten|glut|SDL|thread$|mutex$|condition_variable$|atomic$|chrono$|unistd|pthread|sys/)")

set(failures "")
set(known_folders "")
foreach(edge IN LISTS edges)
    string(REPLACE ":" ";" edge_fields "${edge}")
    list(GET edge_fields 0 folder)
    list(APPEND known_folders "${folder}")
endforeach()

# Every C++ source of the project, wherever it lies; build trees and hidden folders are not the
# project's.
file(GLOB_RECURSE all_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp"
    "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc" "${SOURCE_DIR}/*.c")
set(source_folders "")
foreach(source IN LISTS all_sources)
    if(source MATCHES "^(build[^/]*|\\.[^/]*)/" OR source MATCHES "/CMakeFiles/")
        continue()
    endif()
    get_filename_component(folder "${source}" DIRECTORY)
    list(APPEND source_folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES source_folders)
foreach(folder IN LISTS source_folders)
    if(NOT folder IN_LIST known_folders)
        if(folder STREQUAL "")
            set(folder "(the project's root)")
        endif()
        list(APPEND failures "${folder}: a source folder that the check does not know; list it with the folders it may include")
    endif()
endforeach()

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
    if(NOT folder IN_LIST source_folders)
        list(APPEND failures "${folder}: listed, but holds no source; remove it from the list")
        continue()
    endif()
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
        "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.c")
    foreach(source IN LISTS sources)
        # Includes through a macro (FT_FREETYPE_H) name no folder of the project.
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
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
            string(FIND "${folder}/" "${included_folder}/" holder_at)
            if(holder_at EQUAL 0 AND NOT included_folder STREQUAL folder)
                # A folder sits below the folder that holds it: game/race is a layer of the game
                # that game/GameLoop stands on, never the other way round.
                list(APPEND failures "${source}: \"${header}\" (runs back up into ${included_folder}, which holds ${folder})")
            elseif(NOT included_folder IN_LIST allowed)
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
list(LENGTH source_folders folder_count)
message(STATUS "Each of the ${folder_count} source folders includes only the folders it may.")
