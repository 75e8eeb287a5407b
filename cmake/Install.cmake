# What ships and where it goes.
#
# The program, the interface libraries and the commands lie together in one program folder,
# ${CMAKE_INSTALL_LIBDIR}/rq270, as they lie together in build/bin: the program loads its
# libraries and starts the virtual module from its own folder. Each command gets a relative
# symbolic link in ${CMAKE_INSTALL_BINDIR}, so the tree can be installed under any prefix and
# moved as a whole.

set(RQ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/rq270)
set(RQ_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin)
set(RQ_BENCH_BIN_DIR ${CMAKE_BINARY_DIR}/bench/bin)

# The program folder as seen from the folder of the commands.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${RQ_INSTALL_PROGRAM_DIR}")
    set(RQ_PROGRAM_DIR_FROM_BINDIR ${CMAKE_INSTALL_FULL_LIBDIR}/rq270)
else()
    file(RELATIVE_PATH RQ_PROGRAM_DIR_FROM_BINDIR
         /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${RQ_INSTALL_PROGRAM_DIR})
endif()

# The message catalogues as seen from the program folder (platform/MessageCatalogue.cpp), and
# where the build puts them (RQ270_LOCALEDIR names it for the tests).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LOCALEDIR}" OR IS_ABSOLUTE "${RQ_INSTALL_PROGRAM_DIR}")
    set(RQ_LOCALEDIR_FROM_PROGRAM_DIR ${CMAKE_INSTALL_FULL_LOCALEDIR})
else()
    file(RELATIVE_PATH RQ_LOCALEDIR_FROM_PROGRAM_DIR
         /prefix/${RQ_INSTALL_PROGRAM_DIR} /prefix/${CMAKE_INSTALL_LOCALEDIR})
endif()
set(RQ_BUILD_LOCALEDIR ${CMAKE_BINARY_DIR}/locale)

# rq_add_catalogue(domain po-file)
#
# Compiles the Czech catalogue `po-file` of the command `domain` into the build's locale folder
# and installs it where the program finds it.
function(rq_add_catalogue domain po)
    get_filename_component(po ${po} ABSOLUTE)
    set(mo ${RQ_BUILD_LOCALEDIR}/cs/LC_MESSAGES/${domain}.mo)
    add_custom_command(OUTPUT ${mo}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${RQ_BUILD_LOCALEDIR}/cs/LC_MESSAGES
                       COMMAND msgfmt --check -o ${mo} ${po}
                       DEPENDS ${po} VERBATIM)
    add_custom_target(${domain}_catalogue ALL DEPENDS ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/cs/LC_MESSAGES)
endfunction()

# Remembers a shipped target, for rq_link_shipped_files.
function(rq_ship target)
    set_property(GLOBAL APPEND PROPERTY RQ_SHIPPED_TARGETS ${target})
endfunction()

# rq_install_library(target)
#
# Installs a library the program loads (an interface library) into the program folder.
function(rq_install_library target)
    install(TARGETS ${target} LIBRARY DESTINATION ${RQ_INSTALL_PROGRAM_DIR} NAMELINK_SKIP)
    rq_ship(${target})
endfunction()

# rq_install_command(target [NAME command])
#
# Installs the executable target into the program folder and the command NAME (the target's
# file name unless given) into ${CMAKE_INSTALL_BINDIR} as a relative symbolic link to it.
function(rq_install_command target)
    cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
    get_target_property(file_name ${target} OUTPUT_NAME)
    if(NOT file_name)
        set(file_name ${target})
    endif()
    set(command ${file_name})
    if(ARG_NAME)
        set(command ${ARG_NAME})
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${RQ_INSTALL_PROGRAM_DIR})
    # The link is made once in the build tree and installed as a link.
    set(link ${CMAKE_BINARY_DIR}/install-links/${command})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
    file(CREATE_LINK ${RQ_PROGRAM_DIR_FROM_BINDIR}/${file_name} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
    rq_ship(${target})
endfunction()

# rq_link_shipped_files(directory...)
#
# Links every shipped file of build/bin into each directory (target rq270_shipped_links), so
# that test programs and benchmarks there find the libraries and rq270-sim beside themselves
# as the program does, without lying in build/bin themselves. Call it after every shipped
# target is defined.
function(rq_link_shipped_files)
    get_property(targets GLOBAL PROPERTY RQ_SHIPPED_TARGETS)
    set(commands)
    foreach(directory ${ARGN})
        file(MAKE_DIRECTORY ${directory})
        file(RELATIVE_PATH up ${directory} ${RQ_BIN_DIR})
        foreach(target ${targets})
            list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink
                 ${up}/$<TARGET_FILE_NAME:${target}> ${directory}/$<TARGET_FILE_NAME:${target}>)
        endforeach()
    endforeach()
    add_custom_target(rq270_shipped_links ALL ${commands} VERBATIM)
endfunction()

# The marker beside the program that tells it that it runs installed (cmake/SiteSettings.cmake);
# the program learns its name from here (platform/CMakeLists.txt).
set(RQ_INSTALLED_MARKER installed)

# rq_install_site_settings(file)
#
# Installs `file` (named W_rq270.ini) as the site's default settings file and the marker
# beside the program that names it. Both destinations depend on the prefix chosen at install
# time, so a script works them out then (cmake/SiteSettings.cmake).
function(rq_install_site_settings file)
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    install(CODE "
        set(RQ_SITE_SOURCE \"${source}\")
        set(RQ_SITE_FILE_NAME \"${name}\")
        set(RQ_SITE_SYSCONFDIR \"${CMAKE_INSTALL_SYSCONFDIR}\")
        set(RQ_SITE_PROGRAM_DIR \"${RQ_INSTALL_PROGRAM_DIR}\")
        set(RQ_SITE_MARKER_SOURCE \"${CMAKE_BINARY_DIR}/install-marker/${RQ_INSTALLED_MARKER}\")
    ")
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/SiteSettings.cmake)
endfunction()
