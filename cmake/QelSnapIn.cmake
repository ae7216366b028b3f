# qel_add_snapin(NAME name PLUGIN_SOURCES ... SOURCES ... [LIBS ...])
#
# A snap-in builds as a static library `<name>_lib` (what its tests link) and a
# thin plug-in `lib<name>.so` in bin/snapins/ that the host loads. PLUGIN_SOURCES
# holds the plug-in entry (the class with Q_PLUGIN_METADATA and its JSON file).
function(qel_add_snapin)
  cmake_parse_arguments(S "" "NAME" "SOURCES;PLUGIN_SOURCES;LIBS" ${ARGN})
  add_library(${S_NAME}_lib STATIC ${S_SOURCES})
  target_link_libraries(${S_NAME}_lib PUBLIC qelframe ${S_LIBS})
  target_include_directories(${S_NAME}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${S_NAME}_lib PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${S_NAME} MODULE ${S_PLUGIN_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE ${S_NAME}_lib)
  set_target_properties(${S_NAME} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QEL_SNAPIN_DIR}
    BUILD_RPATH "$ORIGIN/..;$ORIGIN")
endfunction()
