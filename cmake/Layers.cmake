# Helpers shared by the layer folders: one static library per folder of sources,
# one test executable per *_test.cpp file.

# oh_folder_library(NAME FOLDER... [DEPS targets...])
# A static library of every .cpp directly in the given folders (relative to the
# current source dir). A folder without sources still yields an (empty) library
# so that dependents link while the folder is being written.
function(oh_folder_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;DEPS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_FILES)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# oh_tests(FOLDER LIBS...): every FOLDER/*_test.cpp becomes its own GoogleTest
# executable, registered with ctest, so one file that does not compile blocks
# only itself.
function(oh_tests folder)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name ${test_source} NAME_WE)
    add_executable(${test_name} ${test_source} ${support})
    target_include_directories(${test_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${test_name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${test_name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "OH_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()
