# The set-up's own checks: a missing program never leaves tests out in silence,
# and the runner of the browser and window tests runs their files one at a time.
add_test(NAME setup_missing_programs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/missing_programs_test.sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}/cmake/Programs.cmake)
add_test(NAME setup_node_tests_in_turn
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/node_tests_in_turn_test.sh ${OH_NODE})
