# SQLite3MultipleCiphers from the verified amalgamation (scripts/fetch-sqlite3mc.sh). Built once, optimised,
# as a C library of its own with its warnings silenced: it is not our code and rarely rebuilt. The sanitizer and
# fuzzing builds leave it uninstrumented (instrumenting this one 250,000-line file costs minutes of every CI run);
# their run-time still intercepts its allocations (leaks, double frees).
if(NOT EXISTS "${KELO_SQLITE3MC_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLite3MultipleCiphers amalgamation missing in ${KELO_SQLITE3MC_DIR}: run `make deps`")
endif()
add_library(kelo_sqlite3mc STATIC "${KELO_SQLITE3MC_DIR}/sqlite3.c")
target_include_directories(kelo_sqlite3mc SYSTEM PUBLIC "${KELO_SQLITE3MC_DIR}")
target_compile_definitions(kelo_sqlite3mc PUBLIC SQLITE_THREADSAFE=1
    PRIVATE SQLITE_DQS=0 SQLITE_DEFAULT_FOREIGN_KEYS=1 SQLITE_OMIT_LOAD_EXTENSION=1 SQLITE_TEMP_STORE=2)
target_compile_options(kelo_sqlite3mc PRIVATE -w -O2 -fno-sanitize=all)
set_target_properties(kelo_sqlite3mc PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(kelo_sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
