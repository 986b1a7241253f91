# Writes OUT, a header holding the page and scripts that `fenwa-peer serve`
# sends, each as a std::string_view: PAGE_HTML, PAGE_JS, CLIENT_JS (files).
set(text "// Made by the build from tools/fenwa-peer/web/ and peers/js/src/: do not edit.\n#pragma once\n#include <string_view>\nnamespace fenwa_web {\n")
foreach(asset page_html page_js client_js)
  string(TOUPPER ${asset} variable)
  file(READ ${${variable}} content)
  string(APPEND text "inline constexpr std::string_view ${asset} = R\"fenwa_asset(${content})fenwa_asset\";\n")
endforeach()
string(APPEND text "}  // namespace fenwa_web\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
