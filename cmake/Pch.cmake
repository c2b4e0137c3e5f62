# Precompiled headers: the Qt and standard headers most of our files include are compiled once per build folder
# and reused by every target, which saves about a third of the compiler's time. Qt makes every target that links
# it position-independent, so the flags of all our C++ targets match; two sets, by what a target links (Qt
# Core; Qt Widgets), keep the Qt module definitions matching too. Qt Test's headers stay out: Qt Test defines
# each test folder's path, which would make the header differ per folder. GCC refuses a header
# precompiled under other flags or definitions, and the build treats that as an error (-Winvalid-pch with
# -Werror), so a mismatch shows at once instead of silently costing the time.
option(KELO_PCH "Precompile the Qt and standard headers most files include" ON)
if(KELO_FUZZ OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT KELO_PCH_WITH_CCACHE)
  # ccache caches nothing that uses a precompiled header unless its sloppiness allows it; a developer's ccache
  # build is faster without (set KELO_PCH_WITH_CCACHE=ON after `ccache -o sloppiness=pch_defines,time_macros`).
  set(KELO_PCH OFF)
endif()

# Unity builds: the same builds also compile each target's files in batches of eight, which spares each file
# the cost of loading the shared headers and parsing our own; together about 0.57 of the compiler's time
# without them. A batch is one file to the compiler, so two files of one target may not define the same name
# at file scope (in an unnamed namespace or static) — a developer's ccache build, which keeps each file apart,
# does not show such a clash; the default build does. GCC's warning about a type of an unnamed namespace used
# in a type of another file is about headers; in a batch every file after the first looks like one.
option(KELO_UNITY "Compile each target's files in batches (with the precompiled headers)" ON)
if(KELO_PCH AND KELO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

set(KELO_PCH_CORE
    <algorithm> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread>
    <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QString> <QStringList> <QTimer>
    <QUrl> <QVariant>)
set(KELO_PCH_WIDGETS
    <QAbstractButton> <QApplication> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListView> <QMenu>
    <QMouseEvent> <QPainter> <QPixmap> <QPushButton> <QScreen> <QStackedWidget> <QTextEdit> <QVBoxLayout>
    <QWidget>)

# kelo_pch_source(<name> <libs> <headers>): the target that owns one precompiled set.
function(kelo_pch_source name libs)
  set(src "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  file(WRITE "${src}" "// Compiles the precompiled headers of ${name}.\n")
  add_library(${name} OBJECT "${src}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${libs})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

if(KELO_PCH)
  kelo_pch_source(kelo_pch_core "Qt6::Core;Threads::Threads" ${KELO_PCH_CORE})
  kelo_pch_source(kelo_pch_widgets "Qt6::Widgets;Threads::Threads" ${KELO_PCH_CORE} ${KELO_PCH_WIDGETS})
endif()

# kelo_link_closure(<target> <libs-out> <options-out>): every library the target links, directly or through ours,
# and every compile option those libraries and the target add (pkg-config's -pthread among them: it defines
# _REENTRANT, which the shared headers were not compiled with).
function(kelo_link_closure target libs_out options_out)
  set(seen "")
  set(todo ${target})
  set(all_libs "")
  set(all_options "")
  while(todo) # holds only targets: a list ending in "-NOTFOUND" would read as false
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(options ${t} INTERFACE_COMPILE_OPTIONS)
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    set(libs "")
    if(NOT imported)
      get_target_property(own ${t} COMPILE_OPTIONS)
      list(APPEND options ${own})
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    list(APPEND all_options ${options})
    foreach(l IN LISTS libs ilibs)
      list(APPEND all_libs ${l})
      if(TARGET ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${libs_out} ${all_libs} PARENT_SCOPE)
  set(${options_out} ${all_options} PARENT_SCOPE)
endfunction()

# kelo_any_matches(<list> <regex> <out>): whether an item of the list matches.
function(kelo_any_matches list regex out)
  set(found FALSE)
  foreach(item IN LISTS list)
    if(item MATCHES "${regex}")
      set(found TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kelo_use_pch(<target>...): give each C++ target of ours the set that matches what it links. Called once all
# targets exist.
function(kelo_use_pch)
  if(NOT KELO_PCH)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$" OR t MATCHES "^kelo_pch_")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    kelo_link_closure(${t} libs options)
    kelo_any_matches("${libs}" "^Qt6::" core)
    kelo_any_matches("${options}" "^-pthread$" pthread)
    if(NOT sources OR NOT core OR pthread)
      continue()
    endif()
    kelo_any_matches("${libs}" "^Qt6::Widgets$" widgets)
    # GCC 12 at -O2 and above reports out-of-bounds and overlapping copies inside std::string that cannot
    # happen (known false positives of that release); which files they hit depends on what was included first,
    # so with the shared headers they hit files they spared before. The builds without precompiled headers
    # (a developer's ccache build) keep these warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${t} PRIVATE -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow -Wno-restrict)
    endif()
    if(widgets)
      target_precompile_headers(${t} REUSE_FROM kelo_pch_widgets)
    else()
      target_precompile_headers(${t} REUSE_FROM kelo_pch_core)
    endif()
  endforeach()
endfunction()

# Every target defined in a folder and the folders below it.
function(kelo_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kelo_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
