# What `cmake --install` puts on a machine that runs the ERP, and the Debian package made of it (./run package):
#   bin/erp-host, bin/ven124-report, bin/erpdb-generate
#   lib/ven124/libven124.so.<version> (soname libven124.so.<major>) and the platform library it needs
#   lib/ven124/translations/*.qm, beside the module
# The libraries are the module's own, not for other programs to link: they live in a folder of their own,
# and the programs find them relative to themselves, so any prefix works.
set(VEN124_INSTALL_LIBDIR lib/ven124)

set_target_properties(ven124 ven124platform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(ven124 ven124platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ven124 ven124platform LIBRARY DESTINATION ${VEN124_INSTALL_LIBDIR} COMPONENT runtime)
if(QM_FILES)
  install(FILES ${QM_FILES} DESTINATION ${VEN124_INSTALL_LIBDIR}/translations COMPONENT runtime)
endif()

foreach(program erp-host ven124-report erpdb-generate)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${VEN124_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION bin COMPONENT runtime)
  endif()
endforeach()
if(TARGET erp-host)
  # Where the host looks for the module when --module is not given and it is not beside the host.
  target_compile_definitions(erp-host PRIVATE VEN124_INSTALLED_MODULE_DIR="../${VEN124_INSTALL_LIBDIR}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ven124)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VEN124")
set(CPACK_PACKAGE_CONTACT "VEN124 <ven124@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VEN124 sales freight report module of the ERP, with its stand-in host and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies come from dpkg-shlibdeps; Qt's database drivers and the layouts' fonts are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)

if(TARGET packaging_tst_install)
  target_compile_definitions(packaging_tst_install PRIVATE VEN124_VERSION="${PROJECT_VERSION}")
endif()
