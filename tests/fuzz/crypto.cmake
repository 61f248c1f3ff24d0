# bign verification takes keys and signatures from outside: any bytes must be
# refused or accepted, never crash.
kordon_fuzzer(fuzz_bign_verify fuzz_bign_verify.cpp kordon::crypto)
