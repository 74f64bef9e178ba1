# Subtitle settings cut their text with the platform layer's UTF-8 helper.
target_link_libraries(vh_effects PUBLIC vh_platform)
