cmake_minimum_required(VERSION 3.25)
# The folder check on a small tree of its own: a game folder that includes the program above it,
# one that includes the loop of the folder that holds it, a forbidden system header and a folder
# that nobody listed. Each must fail the check with its own line.
set(tree "${WORK_DIR}/folder-check-tree")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/game/core/State.h" "#pragma once\n#include \"app/desktop/Program.h\"\n")
file(WRITE "${tree}/game/course/Level.cpp" "#include <thread>\n")
file(WRITE "${tree}/game/race/Rival.cpp" "#include \"game/GameLoop.h\"\n")
file(WRITE "${tree}/surprise/New.cpp" "int x;\n")
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
foreach(expected
        "game/core may not depend on app/desktop"
        "game/course/Level.cpp: <thread>"
        "runs back up into game, which holds game/race"
        "surprise: a source folder that the check does not know")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The check did not report \"${expected}\":\n${output}")
    endif()
endforeach()
if(result EQUAL 0)
    message(FATAL_ERROR "The check passed a tree that breaks the order:\n${output}")
endif()
file(REMOVE_RECURSE "${tree}")
message(STATUS "The check fails on a wrong include, an include back up, a forbidden header and an unknown folder.")
