# The readers of certificates, DER and key container files.
kordon_fuzzer(fuzz_certificate fuzz_certificate.cpp kordon::certificates)
kordon_fuzzer(fuzz_der fuzz_der.cpp kordon::crypto)
kordon_fuzzer(fuzz_key_container fuzz_key_container.cpp kordon::crypto)
kordon_fuzzer(fuzz_attribute_certificate fuzz_attribute_certificate.cpp kordon::certificates)
