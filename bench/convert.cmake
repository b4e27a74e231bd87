orvel_bench(bench_convert SOURCES convert_bench.cpp DEPS orvel_convert)
