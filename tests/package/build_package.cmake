# Builds the Debian package into an emptied OUTPUT folder, so that the folder holds this build's
# package alone: cmake -DCPACK=... -DCONFIG=CPackConfig.cmake -DOUTPUT=DIR -P build_package.cmake
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
