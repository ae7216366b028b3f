# The report engine: a 10,000-row report laid out and written to PDF; a 500-page
# report opened in the preview.
if(TARGET qelreportengine)
  qel_add_bench(bench_report bench_report.cpp)
  target_link_libraries(bench_report PRIVATE qelreportengine)
  target_compile_definitions(bench_report PRIVATE
    REVENUE_TEMPLATE_DIR="${CMAKE_SOURCE_DIR}/reports/revenue/templates")
endif()
