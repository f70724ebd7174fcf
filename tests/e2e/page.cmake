# The page's own tests: node unit tests of its modules, and Chromium tests of
# the built page (mock mode, look, screenshots, class coverage). The browser
# tests build the page into the build tree first, so they never race the
# embedding step that reads ui/dist. node, npm and ui/node_modules are there:
# the top folder stops the configure step without them (cmake/Programs.cmake).
set(OH_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(OH_PAGE_DIST ${CMAKE_BINARY_DIR}/page-test/dist)
set(OH_PAGE_SHOTS ${CMAKE_BINARY_DIR}/page-screenshots)
# Each browser test file starts its own Chromium: one file at a time.
set(OH_NODE_TESTS_IN_TURN bash ${CMAKE_CURRENT_LIST_DIR}/node_tests_in_turn.sh ${OH_NODE})

add_test(NAME page_unit
  COMMAND ${OH_NODE} --test test/unit/
  WORKING_DIRECTORY ${OH_UI_DIR})

add_test(NAME page_build
  COMMAND ${OH_NPM} run --silent build -- --outDir ${OH_PAGE_DIST} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${OH_UI_DIR})
set_tests_properties(page_build PROPERTIES FIXTURES_SETUP oh_page_dist)

add_test(NAME page_browser
  COMMAND ${OH_NODE_TESTS_IN_TURN} test/browser/
  WORKING_DIRECTORY ${OH_UI_DIR})
set_tests_properties(page_browser PROPERTIES
  FIXTURES_REQUIRED oh_page_dist
  TIMEOUT 600
  ENVIRONMENT "OH_PAGE_DIST=${OH_PAGE_DIST};OH_PAGE_SHOTS=${OH_PAGE_SHOTS}")

# The page against the real commands, through the loopback page_server.
add_test(NAME page_real_commands
  COMMAND ${OH_NODE_TESTS_IN_TURN} test/real/
  WORKING_DIRECTORY ${OH_UI_DIR})
set_tests_properties(page_real_commands PROPERTIES
  FIXTURES_REQUIRED oh_page_dist
  TIMEOUT 600
  ENVIRONMENT "OH_PAGE_DIST=${OH_PAGE_DIST};OH_PAGE_SERVER=$<TARGET_FILE:page_server>;OH_APP_CONFIG=${PROJECT_SOURCE_DIR}/config/app.json")
