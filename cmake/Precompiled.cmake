# SPDX-License-Identifier: Apache-2.0
# The Qt and standard headers nearly every file includes, parsed once for
# the whole build instead of once per file. A precompiled set is only taken
# by code built with the same flags, so there are three, each built once in
# a target of its own, and every library and program of a kind reuses it:
# Qt Core alone, with Qt Network, with Qt Widgets.
option(RADIOSET_PCH "Precompile the common headers" ON)

set(RADIOSET_PCH_SOURCE ${CMAKE_CURRENT_LIST_DIR}/precompiled.cpp)

# radioset_precompiled_set(name LIBS ... HEADERS ... [OPTIONS ...]): OPTIONS
# are the compile options of the code that takes the set beyond the build's.
function(radioset_precompiled_set name)
  cmake_parse_arguments(P "" "" "LIBS;HEADERS;OPTIONS" ${ARGN})
  add_library(${name} STATIC ${RADIOSET_PCH_SOURCE})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  radioset_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

if(RADIOSET_PCH)
  set(radioset_common_headers <QByteArray> <QList> <QMap> <QObject> <QString> <QStringList> <QTimer> <QVariant>
    <algorithm> <chrono> <functional> <map> <memory> <optional> <utility> <vector>)
  radioset_precompiled_set(radioset_pch_core LIBS Qt6::Core HEADERS ${radioset_common_headers})
  radioset_precompiled_set(radioset_pch_network LIBS Qt6::Network
    HEADERS ${radioset_common_headers} <QSslSocket> <QTcpSocket>)
  radioset_precompiled_set(radioset_pch_widgets LIBS Qt6::Widgets
    HEADERS ${radioset_common_headers} <QWidget> <QMainWindow> <QPushButton> <QLineEdit> <QComboBox> <QLabel>)
endif()

# radioset_precompile(target [NETWORK | WIDGETS])
function(radioset_precompile target)
  if(NOT RADIOSET_PCH)
    return()
  endif()
  cmake_parse_arguments(P "WIDGETS;NETWORK" "" "" ${ARGN})
  set(headers radioset_pch_core)
  if(P_NETWORK)
    set(headers radioset_pch_network)
  elseif(P_WIDGETS)
    set(headers radioset_pch_widgets)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${headers})
endfunction()
