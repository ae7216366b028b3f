# The order desk's searches on a generated node of 100,000 and 1,000,000 orders.
if(TARGET qelorderunits AND TARGET qelserver)
  qel_add_bench(bench_orders bench_orders.cpp heapcounter.cpp)
  target_link_libraries(bench_orders PRIVATE qelorderunits qelserver)
endif()
