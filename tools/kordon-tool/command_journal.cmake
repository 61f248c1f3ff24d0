target_link_libraries(kordon-tool PRIVATE kordon::ui_core kordon::messages kordon::journal kordon::signature kordon::certificates kordon::crypto kordon::settings)
