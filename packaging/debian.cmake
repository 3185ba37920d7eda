# The Debian package (VANTREL_PACKAGE, prefix /usr): what it installs beyond `cmake --install`
# and CPack's DEB generator over the whole install. Built by scripts/package-deb.sh.
set(pkg ${CMAKE_SOURCE_DIR}/packaging)

# The service, not enabled: the package has no [Install] links and its scripts never enable or
# start it. systemd's folders are absolute; CPack installs below its own DESTDIR.
install(FILES ${installed}/vantrel.service DESTINATION ${VANTREL_UNIT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/50-vantrel.rules DESTINATION share/polkit-1/rules.d)
install(FILES ${pkg}/vantrel.sysusers DESTINATION ${VANTREL_SYSUSERS_DIR} RENAME vantrel.conf)
# The settings that postinst puts into /var/lib/vantrel when there are none.
install(FILES ${installed}/VANTREL.INI DESTINATION share/vantrel)
install(FILES ${pkg}/copyright DESTINATION share/doc/vantrel)
install(CODE "
  execute_process(COMMAND gzip -9n -c \"${pkg}/changelog\"
                  OUTPUT_FILE \"${installed}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/doc/vantrel\" TYPE FILE
       FILES \"${installed}/changelog.gz\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Seed 05c7ab5d maintainers <maintainers@users.noreply.c-seed-05c7ab5d.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# systemd-sysusers makes the user at install; polkit and a UPS are the admin's choice.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "polkitd, nut-client")
# CPack indents each line of the long description and makes an empty one the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "message light and UPS watch on a serial port
Vantrel drives a two-colour message light on the RTS line of a serial port
from the windows of the fax program BitFax Pro V3.07, and watches the
on-battery signal of an APC BackUPS 400 on CTS of the same port: after a
set time on battery it runs a shutdown program, closes the other programs
and powers the machine off, and torvi switches the supply off through DTR
at the very end of the poweroff.

The package holds vantrel, torvi and the simulator vantrel-sim, the
systemd service (installed, not enabled), the system-shutdown hook, the
polkit rule for the poweroff and the system user vantrel.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/postinst ${pkg}/prerm ${pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
