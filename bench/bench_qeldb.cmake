# Generating a large node (1,000,000 orders) and searching one busy day of it.
if(TARGET qelserver)
  qel_add_bench(bench_qeldb bench_qeldb.cpp)
  target_link_libraries(bench_qeldb PRIVATE qelserver)
endif()
