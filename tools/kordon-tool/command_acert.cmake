target_link_libraries(kordon-tool PRIVATE kordon::certificates)
