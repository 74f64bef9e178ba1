vh_add_gtest(log_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp LIBS vh_log)
