# Embedded files. JUCE names each resource after its file name with the
# non-identifier characters removed: profile_70s_soul.json -> profile_70s_soul_json.
file(GLOB SOLIVAN_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.json"
    "${CMAKE_SOURCE_DIR}/resources/*.ttf"
    "${CMAKE_SOURCE_DIR}/resources/*.png")
juce_add_binary_data(solivan_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${SOLIVAN_RESOURCE_FILES})
set_target_properties(solivan_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
