# The order desk's result tree: binding and sorting 10,000 found orders.
if(TARGET qelordersearch)
  qel_add_bench(bench_ordertree bench_ordertree.cpp)
  target_link_libraries(bench_ordertree PRIVATE qelordersearch)
endif()
