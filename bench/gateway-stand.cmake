# Load of the gateway stand on loopback: list queries and sends per second
# with several clients at once (run from the RelWithDebInfo build).
if(TARGET kordon_gateway_stand)
  kordon_benchmark(bench_gateway_stand
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway-stand/bench_gateway_stand.cpp
    DEPENDS kordon_gateway_stand)
endif()
