# command_host: the real dispatcher and commands behind standard input and
# output, one JSON request and one JSON reply a line; the black-box door for
# end-to-end and acceptance tests. Lands at build/command_host.
file(GLOB command_host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/command_host/*.cpp)
add_executable(command_host ${command_host_sources})
target_include_directories(command_host PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(command_host PRIVATE oh_commands)
set_target_properties(command_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The process test of tests/commands drives this program.
if(TARGET command_host_test)
  target_compile_definitions(command_host_test PRIVATE OH_COMMAND_HOST="$<TARGET_FILE:command_host>")
  add_dependencies(command_host_test command_host)
  target_include_directories(command_host_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/reliability)
endif()
