# Customs messages come from the gateway: the message list answer and every
# notice must be read or refused with a message, never crash.
kordon_fuzzer(fuzz_messages fuzz_messages.cpp kordon::messages)
