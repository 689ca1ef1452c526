# Compiled-in settings. Each is a cache variable so a release build can set its own.
set(SOLIVAN_MANUFACTURER_CODE "Orvt" CACHE STRING "Four-letter manufacturer code")
set(SOLIVAN_PLUGIN_CODE "Slvn" CACHE STRING "Four-letter plug-in code")

# The store: the catalogue endpoint and the maker's product page. Both are
# compiled into source/kits/StoreConfig.cpp only, so changing them rebuilds one file.
set(SOLIVAN_STORE_CATALOGUE_URL "https://store.orvantis.com/solivan/catalogue.json"
    CACHE STRING "HTTPS address of the store catalogue (path ends in /catalogue.json)")
set(SOLIVAN_STORE_WEBSITE_URL "https://orvantis.com/solivan"
    CACHE STRING "HTTPS address of the maker's product page")
if(NOT SOLIVAN_STORE_CATALOGUE_URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[A-Za-z0-9._~:/?#=&%+,@-]+/catalogue\\.json$")
    message(FATAL_ERROR "SOLIVAN_STORE_CATALOGUE_URL must be an https:// address ending in /catalogue.json")
endif()
if(NOT SOLIVAN_STORE_WEBSITE_URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[A-Za-z0-9._~:/?#=&%+,@-]+$")
    message(FATAL_ERROR "SOLIVAN_STORE_WEBSITE_URL must be an https:// address")
endif()
set_property(SOURCE "${CMAKE_SOURCE_DIR}/source/kits/StoreConfig.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    "SOLIVAN_STORE_CATALOGUE_URL=\"${SOLIVAN_STORE_CATALOGUE_URL}\""
    "SOLIVAN_STORE_WEBSITE_URL=\"${SOLIVAN_STORE_WEBSITE_URL}\"")
