# project_version: an interface library whose header, project_version.h, holds the version
# from project(VERSION) and the git commit of the checkout, regenerated at every build.
set(PROJECT_VERSION_DIR "${CMAKE_BINARY_DIR}/generated")
add_custom_target(project_version_header
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DINPUT=${CMAKE_CURRENT_LIST_DIR}/project_version.h.in
          -DOUTPUT=${PROJECT_VERSION_DIR}/project_version.h -DPROJECT_VERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_DIR}/write_version_header.cmake
  BYPRODUCTS "${PROJECT_VERSION_DIR}/project_version.h"
  COMMENT "Version header"
  VERBATIM)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE "${PROJECT_VERSION_DIR}")
add_dependencies(project_version project_version_header)
