orvel_bench(bench_voad SOURCES voad_bench.cpp DEPS orvel_voad orvel_audio_host orvel_linktest)
