# The UI kit and the chart library, as the programs serve them themselves under /assets/
# (QUILLMERE_ASSET_BASE_URL=local) and as the integrity hashes of the CDN's tags describe them.
# The build fetches the versions that assets/package-lock.json pins from the npm registry (npm
# checks each package against the lock's integrity) and embeds the three files the pages load.
find_program(NPM_EXECUTABLE npm)
if(NOT NPM_EXECUTABLE)
  message(FATAL_ERROR "npm not found: the build fetches the pages' UI kit and chart library with it "
                      "(bash scripts/install-deps.sh installs it)")
endif()
set(ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
file(MAKE_DIRECTORY ${ASSET_DIR})
set(ASSET_TABLER_CSS ${ASSET_DIR}/node_modules/@tabler/core/dist/css/tabler.min.css)
set(ASSET_TABLER_JS ${ASSET_DIR}/node_modules/@tabler/core/dist/js/tabler.min.js)
set(ASSET_APEXCHARTS_JS ${ASSET_DIR}/node_modules/apexcharts/dist/apexcharts.min.js)
set(ASSET_FILES ${ASSET_TABLER_CSS} ${ASSET_TABLER_JS} ${ASSET_APEXCHARTS_JS})
add_custom_command(
  OUTPUT ${ASSET_FILES}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/assets/package.json
          ${CMAKE_SOURCE_DIR}/assets/package-lock.json ${ASSET_DIR}/
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --ignore-scripts --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${ASSET_FILES}
  WORKING_DIRECTORY ${ASSET_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/package.json ${CMAKE_SOURCE_DIR}/assets/package-lock.json
  COMMENT "Fetching the pinned UI kit and chart library from the npm registry"
  VERBATIM)
add_custom_target(quillmere_assets DEPENDS ${ASSET_FILES})
add_dependencies(quillmere quillmere_assets)

# Where the embedding source finds the files; it is rebuilt whenever one of them changes.
file(WRITE ${CMAKE_BINARY_DIR}/generated/asset_paths.h.in
  "#pragma once\n"
  "#define QUILLMERE_ASSET_TABLER_CSS \"@ASSET_TABLER_CSS@\"\n"
  "#define QUILLMERE_ASSET_TABLER_JS \"@ASSET_TABLER_JS@\"\n"
  "#define QUILLMERE_ASSET_APEXCHARTS_JS \"@ASSET_APEXCHARTS_JS@\"\n")
configure_file(${CMAKE_BINARY_DIR}/generated/asset_paths.h.in
               ${CMAKE_BINARY_DIR}/generated/asset_paths.h @ONLY)
target_include_directories(quillmere PRIVATE ${CMAKE_BINARY_DIR}/generated)
set_source_files_properties(${CMAKE_SOURCE_DIR}/internal/web/asset_files.cpp
  PROPERTIES OBJECT_DEPENDS "${ASSET_FILES}")
