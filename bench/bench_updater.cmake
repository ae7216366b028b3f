# The updater's download against the curl tool, from a loopback FTP server.
if(TARGET updater_lib)
  qel_add_bench(bench_updater bench_updater.cpp)
  target_link_libraries(bench_updater PRIVATE updater_lib)
  target_compile_definitions(bench_updater PRIVATE
    UPDATER_TEST_FTPSERVER="${CMAKE_SOURCE_DIR}/updater/tests/ftpserver.py")
endif()
