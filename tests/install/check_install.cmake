# Installs the built program into a scratch prefix and checks what lands there: the program,
# its desktop entry, icons, metainfo and manual page. The desktop entry and the metainfo are
# also given to desktop-file-validate and appstreamcli where those are installed.
#
# Expects BUILD_DIR, CONFIG, VERSION, BINDIR, DATADIR, MANDIR and DESKTOP_FILE_FROM_BINDIR.

cmake_minimum_required(VERSION 3.16)

set(errors 0)
macro(fail message)
  message(SEND_ERROR "${message}")
  math(EXPR errors "${errors} + 1")
endmacro()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(prefix "${tmp}/velquin-install-${suffix}")
file(REMOVE_RECURSE "${prefix}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(desktop "${prefix}/${DATADIR}/applications/velquin.desktop")
set(metainfo "${prefix}/${DATADIR}/metainfo/velquin.metainfo.xml")
set(expected
  "${prefix}/${BINDIR}/velquin"
  "${desktop}"
  "${metainfo}"
  "${prefix}/${MANDIR}/man1/velquin.1"
  "${prefix}/${DATADIR}/icons/hicolor/scalable/apps/velquin.svg")
foreach(file ${expected})
  if(NOT EXISTS "${file}")
    fail("not installed: ${file}")
  endif()
endforeach()

# Each PNG is a real image of its folder's size (the width and height of the PNG header).
foreach(size 16 24 32 48 64 128 256)
  set(png "${prefix}/${DATADIR}/icons/hicolor/${size}x${size}/apps/velquin.png")
  if(NOT EXISTS "${png}")
    fail("not installed: ${png}")
    continue()
  endif()
  file(READ "${png}" header LIMIT 24 HEX)
  math(EXPR expected_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected_hex}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    string(PREPEND digits 0)
    string(LENGTH "${digits}" length)
  endwhile()
  string(TOLOWER "89504e470d0a1a0a0000000d49484452${digits}${digits}" png_header)
  if(NOT header STREQUAL png_header)
    fail("${png} is not a ${size}x${size} PNG (header ${header})")
  endif()
endforeach()

# The installed program finds its desktop entry where it looks for it: it then keeps its
# settings and log in the user's folders.
if(NOT EXISTS "${prefix}/${BINDIR}/${DESKTOP_FILE_FROM_BINDIR}")
  fail("the program looks for its desktop entry at ${BINDIR}/${DESKTOP_FILE_FROM_BINDIR}, which is not there")
endif()

execute_process(COMMAND "${prefix}/${BINDIR}/velquin" --version
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors_text)
if(NOT result EQUAL 0 OR NOT output STREQUAL "velquin ${VERSION}\n")
  fail("velquin --version gave ${result}: '${output}' '${errors_text}'")
endif()

if(EXISTS "${desktop}")
  # Read whole: the values hold semicolons, which a CMake list would split at.
  file(READ "${desktop}" content)
  set(content "\n${content}")
  foreach(line "Exec=velquin %F" "Categories=Utility;TextTools;" "MimeType=text/plain;inode/directory;"
      "Icon=velquin" "Name=Velquin")
    string(FIND "${content}" "\n${line}\n" at)
    if(at EQUAL -1)
      fail("the desktop entry lacks the line ${line}")
    endif()
  endforeach()
  foreach(key "Name[ru]=" "Comment=" "Comment[ru]=")
    string(FIND "${content}" "\n${key}" at)
    if(at EQUAL -1)
      fail("the desktop entry lacks ${key}")
    endif()
  endforeach()
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    fail("desktop-file-validate: ${output}")
  endif()
else()
  message(STATUS "desktop-file-validate not installed: the desktop entry is not validated")
endif()

find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  # The program has no domain of its own to build a reverse-DNS id from; that hint alone is
  # lowered to information.
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --override=cid-desktopapp-is-not-rdns=info "${metainfo}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("appstreamcli validate: ${output}")
  endif()
else()
  message(STATUS "appstreamcli not installed: the metainfo is not validated")
endif()

file(REMOVE_RECURSE "${prefix}")
if(errors GREATER 0)
  message(FATAL_ERROR "${errors} install check(s) failed")
endif()
message(STATUS "installed files checked")
