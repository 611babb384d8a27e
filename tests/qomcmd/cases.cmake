# End-to-end cases of qomcmd: include this file from a family's CMakeLists.txt and register its table, e.g.
#   include(${CMAKE_CURRENT_SOURCE_DIR}/../cases.cmake)
#   qomcmd_add_cases(core cases.txt)
# The test is named qomcmd.<name>.cases and runs the table with run-cases.sh against the build's qomcmd
# (qomcmd.exe under Wine in the Windows build).
function(qomcmd_add_cases name table)
    set(test qomcmd.${name}.cases)
    add_test(NAME ${test}
             COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-cases.sh ${CMAKE_CURRENT_SOURCE_DIR}/${table}
                     $<TARGET_FILE:qomcmd> ${MOVRA_WINE_RUN})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900)
endfunction()
