# The gateway's answers and the local signing service's answers come from
# outside: every reader must refuse bad text with its message, never crash.
kordon_fuzzer(fuzz_transport_json fuzz_transport_json.cpp kordon::transport)
# Texts the transport builds from outside input: query encoding, answer
# messages, log masking, redirect targets and charsets.
kordon_fuzzer(fuzz_transport_text fuzz_transport_text.cpp kordon::transport)
