# Printing 500 tickets into a PDF printer against QPdfWriter drawing the same texts.
if(TARGET qelsaleticket)
  qel_add_bench(bench_tickets bench_tickets.cpp)
  target_link_libraries(bench_tickets PRIVATE qelsaleticket)
endif()
