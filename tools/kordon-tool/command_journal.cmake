target_link_libraries(kordon-tool PRIVATE kordon::journal kordon::signature kordon::certificates kordon::crypto kordon::settings)
