# The gateway stand's readers of outside input: received documents through
# the customs check, whole requests through the routes (path parts, query
# values, bodies, revocations) and the configuration file stand.json.
kordon_fuzzer(fuzz_stand_document ${CMAKE_CURRENT_LIST_DIR}/stand_document.cpp kordon_gateway_stand)
kordon_fuzzer(fuzz_stand_routes ${CMAKE_CURRENT_LIST_DIR}/stand_routes.cpp kordon_gateway_stand)
kordon_fuzzer(fuzz_stand_config ${CMAKE_CURRENT_LIST_DIR}/stand_config.cpp kordon_gateway_stand)
