# The seat map: a 5,000-seat section loaded and painted, a band over 1,000 seats.
qel_add_bench(bench_seatmap bench_seatmap.cpp)
