target_link_libraries(kordon-tool PRIVATE kordon::epd kordon::journal kordon::settings)
