target_link_libraries(kordon-tool PRIVATE kordon::documents kordon::signature)
# "c14n --external" runs the outside canonicalizer from kordon-tool's own folder.
add_dependencies(kordon-tool kordon-canonxml)
add_custom_command(TARGET kordon-tool POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kordon-canonxml> $<TARGET_FILE_DIR:kordon-tool>)
