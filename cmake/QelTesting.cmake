# Test helpers shared by every module.
#
#   qel_add_test(NAME name SOURCES ... [LIBS ...])
#       one GoogleTest or QTest executable, run once.
#   qel_add_db_test(NAME name SOURCES ... [LIBS ...])
#       a test that talks to the database: registered twice, once on a fresh
#       SQLite file and once on the PostgreSQL server that `./x test` starts
#       (QEL_TEST_PG names it). Without that server the PostgreSQL run is skipped.
#
# Every run gets its own QEL_HOME below the build tree so that cases never share
# local files, and runs offscreen so no test needs a display.

set(QEL_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "QT_LOGGING_RULES=qt.qpa.*=false"
    "LANG=C.UTF-8")
if(QEL_SANITIZE)
  # Qt and the font libraries keep caches to the end of the process: leaks are not
  # reported; every other finding fails the test.
  list(APPEND QEL_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

function(_qel_test_target name support)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${support} GTest::gtest Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A snap-in library's test loads its plug-in: build that first.
  foreach(lib ${T_LIBS})
    if(TARGET ${lib})
      get_target_property(_plugin ${lib} QEL_SNAPIN_PLUGIN)
      if(_plugin)
        add_dependencies(${name} ${_plugin})
      endif()
    endif()
  endforeach()
endfunction()

function(qel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  _qel_test_target(${T_NAME} qeltestmain SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "${QEL_TEST_ENV};QEL_TEST_DB=sqlite;QEL_TEST_SCRATCH=${CMAKE_BINARY_DIR}/testscratch/${T_NAME}"
    TIMEOUT 600)
endfunction()

function(qel_add_db_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  _qel_test_target(${T_NAME} qeltestdb SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  foreach(db sqlite postgres)
    add_test(NAME ${T_NAME}.${db} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME}.${db} PROPERTIES
      ENVIRONMENT "${QEL_TEST_ENV};QEL_TEST_DB=${db};QEL_TEST_SCRATCH=${CMAKE_BINARY_DIR}/testscratch/${T_NAME}.${db}"
      LABELS "db;${db}"
      SKIP_RETURN_CODE 77
      TIMEOUT 900)
  endforeach()
endfunction()
