# qiraoid_include_rule(<target> ALLOW <folder>...): <target> does not build while a header or
# source in its folder includes, in quotes, a header outside the ALLOW folders (repository paths
# such as snmp/walk, each with its subfolders), or one named by a relative path.
# A bare name is one of the host's headers (host/ is their include directory): allowed when host
# is listed. Every library's include directory is the repository root, so the compiler would find
# a header of any folder; this keeps each folder to the ones it may depend on.
set(QIRAOID_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

function(qiraoid_include_rule target)
  cmake_parse_arguments(PARSE_ARGV 1 RULE "" "" "ALLOW")
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(rule ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_rule.cmake)
  file(CONFIGURE OUTPUT ${rule} CONTENT "set(FILES [[${files}]])\nset(ALLOW [[${RULE_ALLOW}]])\n")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_include_rule.stamp)
  list(JOIN RULE_ALLOW ", " folders)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULE=${rule} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${QIRAOID_CHECK_INCLUDES}
    DEPENDS ${files} ${rule} ${QIRAOID_CHECK_INCLUDES}
    COMMENT "Checking that ${target}'s files include only from ${folders}"
    VERBATIM)
  add_custom_target(${target}_include_rule DEPENDS ${stamp})
  add_dependencies(${target} ${target}_include_rule)
endfunction()
