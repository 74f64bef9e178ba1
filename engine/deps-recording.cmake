# The recorder library is loaded by name at run time, so it is built whenever the engine is.
if(TARGET FlashX)
    add_dependencies(vh_engine FlashX)
endif()
