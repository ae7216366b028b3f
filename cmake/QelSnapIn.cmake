# qel_add_snapin(NAME name PLUGIN_SOURCES ... SOURCES ... [LIBS ...])
#
# A snap-in builds as a static library `<name>_lib` (what its tests link) and a
# thin plug-in `lib<name>.so` in bin/snapins/ that the host loads. PLUGIN_SOURCES
# holds the plug-in entry (the class with Q_PLUGIN_METADATA and its JSON file).
# The JSON file names the plug-in ("name", which must be NAME) and its caption;
# the entry, a qel::SnapInPlugin, reads both from there.
#
# A test that links <NAME>_lib gets the built plug-in's path as <NAME>_PLUGIN and the
# plug-in built before it.
function(qel_add_snapin)
  cmake_parse_arguments(S "" "NAME" "SOURCES;PLUGIN_SOURCES;LIBS" ${ARGN})
  add_library(${S_NAME}_lib STATIC ${S_SOURCES})
  target_link_libraries(${S_NAME}_lib PUBLIC qelframe ${S_LIBS})
  target_include_directories(${S_NAME}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${S_NAME}_lib PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${S_NAME} MODULE ${S_PLUGIN_SOURCES})
  list(FILTER S_PLUGIN_SOURCES INCLUDE REGEX "\\.json$")
  list(LENGTH S_PLUGIN_SOURCES _jsons)
  if(NOT _jsons EQUAL 1)
    message(FATAL_ERROR "snap-in ${S_NAME}: PLUGIN_SOURCES needs exactly one .json file")
  endif()
  get_filename_component(_json ${S_PLUGIN_SOURCES} ABSOLUTE)
  file(READ ${_json} _meta)
  string(JSON _name GET ${_meta} name)
  string(JSON _caption GET ${_meta} caption)
  if(NOT _name STREQUAL S_NAME)
    message(FATAL_ERROR "snap-in ${S_NAME}: ${_json} names it \"${_name}\"")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_json})
  target_compile_definitions(${S_NAME} PRIVATE
    QEL_SNAPIN_NAME="${_name}" QEL_SNAPIN_CAPTION="${_caption}")
  target_link_libraries(${S_NAME} PRIVATE ${S_NAME}_lib)
  set_target_properties(${S_NAME} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QEL_SNAPIN_DIR}
    BUILD_RPATH "$ORIGIN/..;$ORIGIN")

  # A test that links the snap-in's library loads the built plug-in as the host
  # does: it finds it under <NAME>_PLUGIN (MERCHCLASS_PLUGIN), and qel_add_test and
  # qel_add_db_test build the plug-in before it.
  string(TOUPPER ${S_NAME} _upper)
  target_compile_definitions(${S_NAME}_lib INTERFACE
    ${_upper}_PLUGIN="$<TARGET_FILE:${S_NAME}>")
  set_property(TARGET ${S_NAME}_lib PROPERTY QEL_SNAPIN_PLUGIN ${S_NAME})
  set_property(GLOBAL APPEND PROPERTY QEL_SNAPINS ${S_NAME})
endfunction()
