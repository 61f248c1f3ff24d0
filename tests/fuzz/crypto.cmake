# bign verification takes keys and signatures from outside: any bytes must be
# refused or accepted, never crash.
kordon_fuzzer(fuzz_bign_verify fuzz_bign_verify.cpp kordon::crypto)
# The CMS signed-message reader and verifier: any bytes, DER or Base64.
kordon_fuzzer(fuzz_cms fuzz_cms.cpp kordon::crypto)
# The standard key container (STB 34.101.78): its outer structure and the
# PrivateKeyInfo inside.
kordon_fuzzer(fuzz_standard_key_container fuzz_standard_key_container.cpp kordon::crypto)
# The certificate request reader: DER or PEM, its signature checked.
kordon_fuzzer(fuzz_certificate_request fuzz_certificate_request.cpp kordon::crypto)
# The certificate revocation list reader: DER or PEM.
kordon_fuzzer(fuzz_revocation_list fuzz_revocation_list.cpp kordon::crypto)
