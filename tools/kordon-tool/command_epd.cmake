target_link_libraries(kordon-tool PRIVATE kordon::epd kordon::messages kordon::journal kordon::settings)
