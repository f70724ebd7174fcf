# Programs the build and the tests run. None is ever passed over in silence:
# a test that is not registered is a test nobody sees fail.
#
# oh_require_page_tools(): the page is built from ui/ with npm and tested with
# node, and the program embeds that page, so without node, npm or the page's
# packages (ui/node_modules) the configure step stops. Sets OH_NODE and OH_NPM.
#
# oh_find_test_program(VAR NAME FOR <tests>): finds a program only some tests
# need. When it is missing, CI (CI=true) stops the configure step, since no run
# there may leave a test out; elsewhere a warning says which tests are not
# registered.

set(OH_SETUP_HINT "run scripts/setup (make build does), which installs every package the project needs")

function(oh_require_page_tools)
  set(ui ${PROJECT_SOURCE_DIR}/ui)
  if(NOT EXISTS ${ui}/package.json)
    message(FATAL_ERROR "ui/package.json is missing: the program embeds the page built from ui/ and cannot be built without it")
  endif()
  find_program(OH_NODE node)
  find_program(OH_NPM npm)
  foreach(tool node npm)
    string(TOUPPER ${tool} upper)
    if(NOT OH_${upper})
      message(FATAL_ERROR "${tool} not found: the page is built and tested with Node.js and npm; ${OH_SETUP_HINT}")
    endif()
  endforeach()
  if(NOT EXISTS ${ui}/node_modules)
    message(FATAL_ERROR "ui/node_modules is missing: the page's build and test packages are not installed; ${OH_SETUP_HINT} (it runs npm ci in ui/)")
  endif()
endfunction()

function(oh_find_test_program var name)
  cmake_parse_arguments(ARG "" "" "FOR" ${ARGN})
  find_program(${var} ${name})
  if(${var})
    return()
  endif()
  list(JOIN ARG_FOR ", " tests)
  if("$ENV{CI}")
    message(FATAL_ERROR "${name} not found, so ${tests} cannot run, and CI=true leaves no test out; ${OH_SETUP_HINT}")
  endif()
  message(WARNING "${name} not found: ${tests} not registered; ${OH_SETUP_HINT}")
endfunction()
