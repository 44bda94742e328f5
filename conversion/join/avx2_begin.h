// Included by a file of AVX2 code after everything it shares with the other instruction sets'
// files: the functions defined from here on, up to avx2_end.h, may use AVX2, and are run only
// where the processor has it. (No include guard: it is a switch, not a declaration.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif
