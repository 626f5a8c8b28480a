# SPDX-License-Identifier: Apache-2.0
# The Qt and standard headers nearly every file of a library includes,
# parsed once per library instead of once per file.
option(RADIOSET_PCH "Precompile the common headers of the larger libraries" ON)

function(radioset_precompile target)
  if(NOT RADIOSET_PCH)
    return()
  endif()
  cmake_parse_arguments(P "WIDGETS;NETWORK" "" "" ${ARGN})
  set(headers <QByteArray> <QList> <QMap> <QObject> <QString> <QStringList> <QTimer> <QVariant>
    <algorithm> <chrono> <functional> <map> <memory> <optional> <utility> <vector>)
  if(P_NETWORK)
    list(APPEND headers <QSslSocket> <QTcpSocket>)
  endif()
  if(P_WIDGETS)
    list(APPEND headers <QWidget> <QMainWindow> <QPushButton> <QLineEdit> <QComboBox> <QLabel>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
