# The desktop entry must pass desktop-file-validate, and an install into a
# scratch prefix must place the program, the entry and the icons.
oh_find_test_program(OH_DESKTOP_FILE_VALIDATE desktop-file-validate FOR desktop_entry_valid)
if(OH_DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop_entry_valid
    COMMAND ${OH_DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/config/ostrivan-halvek.desktop)
endif()

# (Every *.cmake here is included into the build, so the check script is written out.)
set(oh_install_check ${CMAKE_CURRENT_BINARY_DIR}/install_layout_check.cmake)
file(WRITE ${oh_install_check} [=[
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result})")
endif()
foreach(expected
    bin/ostrivan-halvek
    share/applications/ostrivan-halvek.desktop
    share/icons/hicolor/32x32/apps/ostrivan-halvek.png
    share/icons/hicolor/128x128/apps/ostrivan-halvek.png
    share/icons/hicolor/256x256/apps/ostrivan-halvek.png)
  if(NOT EXISTS ${PREFIX}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
]=])
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${PROJECT_BINARY_DIR}/install-check
          -P ${oh_install_check})
