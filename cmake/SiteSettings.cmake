# Runs at install time (install(SCRIPT), after rq_install_site_settings has set the RQ_SITE_*
# variables), since only then is the prefix known: `cmake --install --prefix DIR` and the
# package (prefix /usr) choose it after the build.
#
# Installs the site's default settings file into SYSCONFDIR/rq270/, which is /etc/rq270/ for
# the prefix /usr (the package's conffile) and PREFIX/etc/rq270/ for any other prefix, and
# writes the marker (RQ_INSTALLED_MARKER, "installed") into the program folder. Its one line
# names that file, relative to the program folder when it lies inside the prefix (the tree
# can then be moved as a whole), else absolute. The marker is what tells the program that it runs installed
# and must not write into its own folder (platform/SettingsLocation.h).

# Without the trailing slashes: the prefix "/" becomes "", to which "/etc" is appended.
string(REGEX REPLACE "/+$" "" rq_prefix "${CMAKE_INSTALL_PREFIX}")
if(IS_ABSOLUTE "${RQ_SITE_SYSCONFDIR}")
    set(rq_etc "${RQ_SITE_SYSCONFDIR}")
elseif(rq_prefix STREQUAL "/usr")
    set(rq_etc "/${RQ_SITE_SYSCONFDIR}")
else()
    set(rq_etc "${rq_prefix}/${RQ_SITE_SYSCONFDIR}")
endif()
set(rq_site_dir "${rq_etc}/rq270")
set(rq_site_file "${rq_site_dir}/${RQ_SITE_FILE_NAME}")
if(IS_ABSOLUTE "${RQ_SITE_PROGRAM_DIR}")
    set(rq_program_dir "${RQ_SITE_PROGRAM_DIR}")
else()
    set(rq_program_dir "${rq_prefix}/${RQ_SITE_PROGRAM_DIR}")
endif()

string(FIND "${rq_site_file}" "${rq_prefix}/" rq_at)
if(rq_at EQUAL 0)
    file(RELATIVE_PATH rq_site_line "${rq_program_dir}" "${rq_site_file}")
else()
    set(rq_site_line "${rq_site_file}")
endif()

# file(INSTALL) puts DESTDIR in front, as for every other file installed.
file(INSTALL DESTINATION "${rq_site_dir}" TYPE FILE FILES "${RQ_SITE_SOURCE}")
file(WRITE "${RQ_SITE_MARKER_SOURCE}" "${rq_site_line}\n")
file(INSTALL DESTINATION "${rq_program_dir}" TYPE FILE FILES "${RQ_SITE_MARKER_SOURCE}")
