orvel_bench(bench_services SOURCES smp_bench.cpp systimer_bench.cpp DEPS orvel_services)
