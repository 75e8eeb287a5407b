# Run by cpack before it builds the package (CPACK_PROJECT_CONFIG_FILE): the package's
# run-time dependencies, computed by dpkg-shlibdeps from the binaries the package ships, as
# a Debian package's are. CPack's own computation also scans every file's type, and a shared
# object under /usr/lib then makes it add maintainer scripts that run ldconfig; the interface
# libraries are loaded by path, never through the linker's cache, so the package has none.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
file(GLOB rq_binaries LIST_DIRECTORIES false "${CPACK_RQ_BIN_DIR}/*")
set(rq_work "${CPACK_RQ_DEPENDS_DIR}")
file(REMOVE_RECURSE "${rq_work}")
# dpkg-shlibdeps reads the package's name and architecture from a control file.
file(WRITE "${rq_work}/debian/control"
     "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${rq_binaries}
                WORKING_DIRECTORY "${rq_work}"
                OUTPUT_VARIABLE rq_substvars ERROR_VARIABLE rq_errors
                RESULT_VARIABLE rq_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rq_result EQUAL 0 OR NOT rq_substvars MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${rq_result}): ${rq_errors}${rq_substvars}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_RQ_EXTRA_DEPENDS}")
