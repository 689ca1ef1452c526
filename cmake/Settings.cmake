# Compiled-in settings. Each is a cache variable so a release build can set its own.
set(SOLIVAN_MANUFACTURER_CODE "Orvt" CACHE STRING "Four-letter manufacturer code")
set(SOLIVAN_PLUGIN_CODE "Slvn" CACHE STRING "Four-letter plug-in code")
