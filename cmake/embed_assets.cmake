# Turns the splash folder into a generated C++ table of brotli streams.
# The page names the product's start address; a build with another start address
# (tests point it at a local server) gets that address in the page instead.
# The page is edited as hex so its CR LF line ends pass through untouched.
function(hex_of text out)
  file(WRITE "${WORK_DIR}/hex-scratch" "${text}")
  file(READ "${WORK_DIR}/hex-scratch" hex HEX)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(READ "${SPLASH_DIR}/index.html" page HEX)
hex_of("location.replace(\"https://app.oltrevan.com.br\")" product_target)
hex_of("location.replace(\"${START_ADDRESS}\")" build_target)
string(REPLACE "${product_target}" "${build_target}" page "${page}")
file(WRITE "${WORK_DIR}/index.html.hex" "${page}")
execute_process(COMMAND xxd -r -p "${WORK_DIR}/index.html.hex" "${WORK_DIR}/index.html" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the splash page")
endif()

execute_process(COMMAND ${BROTLI} --best --force --output=${WORK_DIR}/index.html.br ${WORK_DIR}/index.html
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brotli failed on the splash page")
endif()
file(READ "${WORK_DIR}/index.html.br" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from splash/ at build time: do not edit.\n"
  "#include \"manifest/asset_table.hpp\"\n\n"
  "namespace oltrevan::manifest {\n"
  "namespace {\nconstexpr unsigned char index_html_br[] = {${bytes}};\n}\n\n"
  "const std::span<const AssetEntry> asset_table_entries() {\n"
  "  static constexpr AssetEntry entries[] = {\n"
  "      {\"/index.html\", {index_html_br, sizeof index_html_br}},\n"
  "  };\n"
  "  return entries;\n"
  "}\n\n"
  "}  // namespace oltrevan::manifest\n")
