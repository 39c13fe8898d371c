cmake_minimum_required(VERSION 3.25)
# The replay file's type as file managers will see it once installed: builds a MIME database from
# data/passage-racer.mime.xml alone in WORK_DIR and asks GLib (GIO) and File::MimeInfo (what
# xdg-mime uses outside a desktop) for the types of replays and of other files. The recorded runs
# are named without their .rpl, so that only the header can tell what they are.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DUPDATE_MIME_DATABASE=... [-DGIO=...] [-DMIMETYPE=...]
#         -P ReplayFileType.cmake

set(type application/x-passage-racer-replay)
set(data_dir ${WORK_DIR}/data)
set(files_dir ${WORK_DIR}/files)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${data_dir}/mime/packages ${files_dir})
file(COPY_FILE ${SOURCE_DIR}/data/passage-racer.mime.xml ${data_dir}/mime/packages/passage-racer.xml)

# The test's database first; the system's for text/plain. No user's database takes part.
set(environment XDG_DATA_HOME=${WORK_DIR}/no-user-data XDG_DATA_DIRS=${data_dir}:/usr/share)

# update-mime-database exits 0 even when it cannot read a definition; it says so on stderr.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment} ${UPDATE_MIME_DATABASE} ${data_dir}/mime
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "update-mime-database (exit ${status}) does not take the definition:\n${errors}")
endif()
if(NOT EXISTS ${data_dir}/mime/application/x-passage-racer-replay.xml)
    message(FATAL_ERROR "update-mime-database wrote no ${type}")
endif()

# Case: file name, then the type it must have.
set(cases "")
file(GLOB runs ${SOURCE_DIR}/tests/replay/runs/*.rpl)
if(NOT runs)
    message(FATAL_ERROR "no recorded runs in tests/replay/runs")
endif()
foreach(run IN LISTS runs)
    get_filename_component(name ${run} NAME_WE)
    file(COPY_FILE ${run} ${files_dir}/${name})
    list(APPEND cases "${name}:${type}")
endforeach()
# A later version of the format has the same header words.
list(GET runs 0 first_run)
file(READ ${first_run} text)
string(REGEX REPLACE "^passage-racer replay 1\n" "passage-racer replay 2\n" newer "${text}")
if(newer STREQUAL text)
    message(FATAL_ERROR "${first_run} does not start with the version 1 header")
endif()
file(WRITE ${files_dir}/newer-version "${newer}")
list(APPEND cases "newer-version:${type}")
# Text that only begins like a header is not a replay; any file named *.rpl is taken for one.
file(WRITE ${files_dir}/replayed-notes "passage-racer replayed it twice\n")
list(APPEND cases "replayed-notes:text/plain")
file(WRITE ${files_dir}/notes.rpl "a replay's notes, by its name\n")
list(APPEND cases "notes.rpl:${type}")

set(engines "")
if(GIO)
    list(APPEND engines gio)
endif()
if(MIMETYPE)
    list(APPEND engines mimetype)
endif()
if(NOT engines)
    message(FATAL_ERROR "neither gio nor mimetype was given")
endif()

set(failures "")
foreach(engine IN LISTS engines)
    foreach(case IN LISTS cases)
        string(REPLACE ":" ";" fields "${case}")
        list(GET fields 0 name)
        list(GET fields 1 expected)
        if(engine STREQUAL gio)
            set(query ${GIO} info -a standard::content-type ${files_dir}/${name})
        else()
            set(query ${MIMETYPE} --brief ${files_dir}/${name})
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${query}
            RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
        string(REGEX REPLACE ".*content-type: *" "" found "${output}")
        string(STRIP "${found}" found)
        if(NOT status EQUAL 0 OR NOT found STREQUAL expected)
            list(APPEND failures "${engine}: ${name} is '${found}', not ${expected} ${errors}")
        else()
            message(STATUS "${engine}: ${name} is ${found}")
        endif()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n" failures)
    message(FATAL_ERROR "${failures}")
endif()
