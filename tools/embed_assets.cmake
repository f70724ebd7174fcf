# embed_assets: the build step that turns the built page and config/app.json
# into the program's built-in data (brotli asset table, CSP digests, config text).
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC_TOOL REQUIRED IMPORTED_TARGET libbrotlidec)
add_executable(embed_assets ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC_TOOL OpenSSL::Crypto
  nlohmann_json::nlohmann_json)
