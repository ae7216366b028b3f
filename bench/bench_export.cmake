# The order desk's Excel export of 65,535 orders against bare libxlsxwriter.
if(TARGET orderdesk_lib AND TARGET qelserver)
  qel_add_bench(bench_export bench_export.cpp)
  target_link_libraries(bench_export PRIVATE orderdesk_lib qelserver PkgConfig::XLSXWRITER)
endif()
