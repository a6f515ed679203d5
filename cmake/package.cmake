# The release zip, atsplugins-<version>.zip: the dist/ tree that `make dist` fills (plug-ins and atshost for every
# platform), the docs, the examples, the licence and the README. CPack (ZIP generator) packs it; nothing comes from
# this build tree's install rules. The files are gathered when cpack runs (cmake/package_files.cmake), so the zip
# holds what dist/ and the source tree hold at that moment, and the zip is checked right after it is made
# (cmake/package_check.cmake). `make package` runs all of this.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALL_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_files.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_check.cmake")
set(CPACK_ATS_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

# Written once every plug-in target is known: the check expects each plug-in this tree builds, for every platform.
function(ats_write_package_config)
    get_property(CPACK_ATS_PLUGINS GLOBAL PROPERTY ATS_PLUGINS)
    include(CPack)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL ats_write_package_config)
