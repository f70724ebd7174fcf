# Reliability tests: inputs the fuzzers found, kept as cases; faults injected
# into real data folders and protected trees; SIGKILL at random moments and a
# long mixed load, both through command_host as a separate process.
set(OH_RELIABILITY_DIR ${PROJECT_SOURCE_DIR}/tests/reliability)
if(NOT TARGET command_host OR NOT EXISTS ${OH_RELIABILITY_DIR})
  return()
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Preloaded into command_host by the baseline tests: a kill at a chosen rename
# into the data folder, a chosen folder that can't be opened for want of descriptors.
add_library(fault_shim MODULE ${OH_RELIABILITY_DIR}/shims/kill_at_rename.c
  ${OH_RELIABILITY_DIR}/shims/fail_open.c)
target_link_libraries(fault_shim PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(fault_shim PROPERTIES PREFIX "")

file(GLOB reliability_tests CONFIGURE_DEPENDS ${OH_RELIABILITY_DIR}/*_test.cpp)
foreach(test_source IN LISTS reliability_tests)
  get_filename_component(test_name ${test_source} NAME_WE)
  set(target reliability_${test_name})
  add_executable(${target} ${test_source})
  target_include_directories(${target} PRIVATE ${OH_RELIABILITY_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE oh_commands GTest::gtest GTest::gtest_main)
  if(test_name MATCHES "^bridge")
    target_link_libraries(${target} PRIVATE oh_startup)
  endif()
  target_compile_definitions(${target} PRIVATE OH_COMMAND_HOST="$<TARGET_FILE:command_host>")
  add_dependencies(${target} command_host)
  if(test_name MATCHES "^baseline_")
    target_compile_definitions(${target} PRIVATE OH_FAULT_SHIM="$<TARGET_FILE:fault_shim>")
    add_dependencies(${target} fault_shim)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300 LABELS reliability)
endforeach()

# The window's message handler with malformed messages, under Xvfb through
# WebKitWebDriver, with the window test's driver helpers.
oh_find_test_program(OH_XVFB_RUN xvfb-run FOR reliability_bridge_window)
oh_find_test_program(OH_WEBKIT_DRIVER WebKitWebDriver FOR reliability_bridge_window)
if(TARGET ostrivan-halvek AND OH_XVFB_RUN AND OH_WEBKIT_DRIVER)
  add_test(NAME reliability_bridge_window
    COMMAND ${OH_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            ${OH_NODE} --test ${OH_RELIABILITY_DIR}/bridge_window.test.mjs)
  set_tests_properties(reliability_bridge_window PROPERTIES
    ENVIRONMENT "OSTRIVAN_PROGRAM=$<TARGET_FILE:ostrivan-halvek>"
    TIMEOUT 180
    RUN_SERIAL TRUE
    LABELS reliability)
endif()
