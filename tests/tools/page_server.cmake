# page_server: serves the built page on 127.0.0.1 with the program's
# Content-Security-Policy and forwards the page's calls to the real commands,
# for the browser test of the page against the native side (tests/e2e/page.cmake).
file(GLOB oh_page_server_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page_server/*.cpp)
add_executable(page_server ${oh_page_server_sources})
target_include_directories(page_server PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(page_server PRIVATE oh_commands OpenSSL::Crypto nlohmann_json::nlohmann_json Threads::Threads)
set_target_properties(page_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
