# Writes the page's service worker from its template: the build's version and the SHA-256 of
# each file of the page folder. Run by the build after the page's files are in place, and by the
# page's tests to make a second build from a changed copy of the folder:
#
#   cmake -DPAGE_DIR=<folder> -DTEMPLATE=<service-worker.js.in> -P WriteServiceWorker.cmake
#
# The files are every file of the folder but the worker itself. The page itself (index.html) is
# kept as the host sends it, since some hosts add to HTML pages; every other file must be the
# build's own. The version changes whenever any file or the template does.
cmake_minimum_required(VERSION 3.25)

foreach(variable PAGE_DIR TEMPLATE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "WriteServiceWorker.cmake needs -D${variable}=...")
    endif()
endforeach()

set(worker_name service-worker.js)
file(GLOB names RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(REMOVE_ITEM names ${worker_name})
list(SORT names)
if(NOT "index.html" IN_LIST names)
    message(FATAL_ERROR "${PAGE_DIR} holds no index.html")
endif()

file(SHA256 ${TEMPLATE} version_source)
set(RACER_PAGE_FILES "")
foreach(name IN LISTS names)
    if(IS_DIRECTORY ${PAGE_DIR}/${name})
        continue()
    endif()
    file(SHA256 ${PAGE_DIR}/${name} digest)
    string(APPEND version_source " ${name}=${digest}")
    if(name STREQUAL "index.html")
        string(APPEND RACER_PAGE_FILES "  \"${name}\": null,\n")
    else()
        string(APPEND RACER_PAGE_FILES "  \"${name}\": \"${digest}\",\n")
    endif()
endforeach()
string(REGEX REPLACE ",\n$" "" RACER_PAGE_FILES "${RACER_PAGE_FILES}")
string(SHA256 version "${version_source}")
string(SUBSTRING ${version} 0 16 RACER_PAGE_VERSION)
configure_file(${TEMPLATE} ${PAGE_DIR}/${worker_name} @ONLY)
