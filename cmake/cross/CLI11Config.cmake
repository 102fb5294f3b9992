# CLI11 for a cross build: the build machine's header-only copy, its headers
# copied into the build folder so that no other host header is reachable.
set(CLI11_HOST_INCLUDE_DIR /usr/include CACHE PATH "Folder holding the host's CLI/ headers")
if(NOT EXISTS ${CLI11_HOST_INCLUDE_DIR}/CLI/CLI.hpp)
    set(CLI11_FOUND FALSE)
    set(CLI11_NOT_FOUND_MESSAGE "CLI/CLI.hpp not found in ${CLI11_HOST_INCLUDE_DIR}")
    return()
endif()
file(COPY ${CLI11_HOST_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11-include)
if(NOT TARGET CLI11::CLI11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/cli11-include)
endif()
set(CLI11_FOUND TRUE)
