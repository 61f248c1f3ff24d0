# Installs the build into a fresh prefix and checks that the installed
# programs work from there with what lies beside them: the program files, the
# SignedXml component (the settings' probe finds it, and kordon-tool signs
# through it in the STBCrypt mode), CanonXmlWF2 and the schemas.
#
# cmake -DBUILD_DIR=... -DWORK=... -DSAMPLE=... -DPROBE=... -P InstallCheck.cmake

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  cmake_parse_arguments(RUN "" "OUTPUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${RUN_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " line "${RUN_COMMAND}")
    message(FATAL_ERROR "${line}\nexited with ${result}\n${out}\n${err}")
  endif()
  if(RUN_OUTPUT)
    set(${RUN_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file Kordon kordon-tool kordon-pki CanonXmlWF2 libkordon-signedxml.so
             XSD/DT/EEC_R_055_GoodsDeclaration_v1.0.0.xsd)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installation has no ${file}")
  endif()
endforeach()

# The settings' probe as the installed program makes it, from the
# executable's folder.
run(COMMAND ${PROBE} ${prefix}/Kordon)

# The outside canonicalizer runs from the installation.
file(WRITE ${WORK}/in.xml "<b y=\"2\" x=\"1\"><c/></b>")
run(COMMAND ${prefix}/CanonXmlWF2 ${WORK}/in.xml ${WORK}/out.xml)
file(READ ${WORK}/out.xml canonical HEX)
file(WRITE ${WORK}/expected.xml "<b x=\"1\" y=\"2\"><c></c></b>")
file(READ ${WORK}/expected.xml expected HEX)
if(NOT canonical STREQUAL "${expected}0d0a")
  message(FATAL_ERROR "CanonXmlWF2 wrote (hex): ${canonical}")
endif()

# A certificate, then a signing run through the installed component against
# the installed schemas, and the check of its result.
set(ENV{KORDON_PIN} "install-check")
run(COMMAND ${prefix}/kordon-pki init ${WORK}/provider)
run(COMMAND ${prefix}/kordon-pki issue ${WORK}/provider --unp 291456789 --name "Проверка Установки"
    OUTPUT issued)
string(REGEX MATCH "^[^\n]+" serial "${issued}")
file(COPY_FILE ${SAMPLE} ${WORK}/DT_1.xml)
run(COMMAND ${prefix}/kordon-tool sign ${WORK}/DT_1.xml --provider-root ${WORK}/provider
            --cert ${serial} --mode stbcrypt
    OUTPUT signed)
if(NOT EXISTS ${WORK}/Out/DT_1.sgn.xml)
  message(FATAL_ERROR "no signed file; kordon-tool printed: ${signed}")
endif()
run(COMMAND ${prefix}/kordon-tool verify ${WORK}/Out/DT_1.sgn.xml --provider-root ${WORK}/provider)

file(REMOVE_RECURSE ${WORK})
