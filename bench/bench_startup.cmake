# The client's start to its first painted workspace, against a bare Qt Widgets program
# showing one window (built beside the benchmarks, not among them).
if(TARGET QELClient2)
  add_executable(barewindow barewindow.cpp)
  target_link_libraries(barewindow PRIVATE Qt6::Widgets)
  set_target_properties(barewindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)
  qel_add_bench(bench_startup bench_startup.cpp)
  add_dependencies(bench_startup barewindow QELClient2)
  target_compile_definitions(bench_startup PRIVATE
    QEL_CLIENT="$<TARGET_FILE:QELClient2>" QEL_BARE_WINDOW="$<TARGET_FILE:barewindow>")
endif()
