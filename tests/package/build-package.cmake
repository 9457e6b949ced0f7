# Builds the package into DIR with CPACK and CONFIG, and unpacks DEB into ROOT for the checks
# that look at single files.
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${DIR} COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${DEB})
  message(FATAL_ERROR "CPack wrote no ${DEB}")
endif()
execute_process(COMMAND dpkg-deb -x ${DEB} ${ROOT} COMMAND_ERROR_IS_FATAL ANY)
