# The real window under Xvfb, driven by WebKitWebDriver (see window.test.mjs,
# window_state.test.mjs, window_controls.test.mjs, window_status.test.mjs,
# window_worst_case.test.mjs, window_restart_facts.test.mjs and window_memory.test.mjs). The screenshots land in the build folder:
# window-screenshot.png, and screenshots/ with every view at both window sizes.
# Each file starts its own window on the one display: one file at a time.
oh_find_test_program(OH_XVFB_RUN xvfb-run FOR window_e2e)
oh_find_test_program(OH_WEBKIT_DRIVER WebKitWebDriver FOR window_e2e)
if(OH_XVFB_RUN AND OH_WEBKIT_DRIVER)
  add_test(NAME window_e2e
    COMMAND ${OH_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            bash ${CMAKE_CURRENT_LIST_DIR}/node_tests_in_turn.sh ${OH_NODE}
                 ${CMAKE_CURRENT_LIST_DIR}/window.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_state.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_controls.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_status.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_worst_case.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_restart_facts.test.mjs
                 ${CMAKE_CURRENT_LIST_DIR}/window_memory.test.mjs)
  # The reliability tests' shim fails the open of one chosen folder: the
  # restart tests use it for a scan that really fails.
  set(OH_WINDOW_SHIM "")
  if(TARGET fault_shim)
    set(OH_WINDOW_SHIM ";OSTRIVAN_FAULT_SHIM=$<TARGET_FILE:fault_shim>")
  endif()
  set_tests_properties(window_e2e PROPERTIES
    ENVIRONMENT "OSTRIVAN_PROGRAM=$<TARGET_FILE:ostrivan-halvek>;OSTRIVAN_SCREENSHOT=${PROJECT_BINARY_DIR}/window-screenshot.png;OSTRIVAN_SCREENSHOTS=${PROJECT_BINARY_DIR}/screenshots${OH_WINDOW_SHIM}"
    TIMEOUT 600
    RUN_SERIAL TRUE)
endif()
