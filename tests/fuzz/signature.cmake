# The XML-signature verifier takes signed documents from outside: any bytes
# are refused or accepted with a result code, never a crash.
kordon_fuzzer(fuzz_xml_signature_verify fuzz_xml_signature_verify.cpp kordon::signature)
