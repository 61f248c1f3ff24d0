# The installation: `cmake --install` into a fresh prefix, then the installed
# programs are run from there. Needs every installed target built.
add_executable(signedxml_probe ${CMAKE_CURRENT_SOURCE_DIR}/SignedXmlProbe.cpp)
target_link_libraries(signedxml_probe PRIVATE kordon::signature kordon_warnings)
add_test(NAME install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install-check
                 -DSAMPLE=${KORDON_TEST_DATA_DIR}/documents/goods-declaration-r055.xml
                 -DPROBE=$<TARGET_FILE:signedxml_probe>
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/InstallCheck.cmake)
set_tests_properties(install_layout PROPERTIES TIMEOUT 300)
