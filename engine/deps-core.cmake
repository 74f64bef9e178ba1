target_link_libraries(vh_engine PUBLIC vh_platform vh_capture Threads::Threads)
