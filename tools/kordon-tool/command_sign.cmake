target_link_libraries(kordon-tool PRIVATE kordon::signature kordon::certificates kordon::crypto)
