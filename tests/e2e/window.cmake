# The real window under Xvfb, driven by WebKitWebDriver (see window.test.mjs,
# window_state.test.mjs, window_controls.test.mjs, window_status.test.mjs and
# window_worst_case.test.mjs). The screenshots land in the build folder:
# window-screenshot.png, and screenshots/ with every view at both window sizes.
find_program(OH_XVFB_RUN xvfb-run)
find_program(OH_NODE node)
find_program(OH_WEBKIT_DRIVER WebKitWebDriver)
if(OH_XVFB_RUN AND OH_NODE AND OH_WEBKIT_DRIVER)
  add_test(NAME window_e2e
    COMMAND ${OH_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            ${OH_NODE} --test --test-concurrency=1 ${CMAKE_CURRENT_LIST_DIR}/window.test.mjs
                                              ${CMAKE_CURRENT_LIST_DIR}/window_state.test.mjs
                                              ${CMAKE_CURRENT_LIST_DIR}/window_controls.test.mjs
                                              ${CMAKE_CURRENT_LIST_DIR}/window_status.test.mjs
                                              ${CMAKE_CURRENT_LIST_DIR}/window_worst_case.test.mjs)
  set_tests_properties(window_e2e PROPERTIES
    ENVIRONMENT "OSTRIVAN_PROGRAM=$<TARGET_FILE:ostrivan-halvek>;OSTRIVAN_SCREENSHOT=${PROJECT_BINARY_DIR}/window-screenshot.png;OSTRIVAN_SCREENSHOTS=${PROJECT_BINARY_DIR}/screenshots"
    TIMEOUT 600
    RUN_SERIAL TRUE)
else()
  message(WARNING "xvfb-run, node or WebKitWebDriver missing: the window test is not registered (run scripts/setup)")
endif()
