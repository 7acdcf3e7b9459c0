# Installs the built program into a scratch prefix and checks what lands there: the program and velquin-cli,
# its desktop entry, icons, metainfo, the compressed manual pages in English and Russian, and
# the licence and changelog in the documentation folder. The desktop entry and the metainfo are
# also given to desktop-file-validate and appstreamcli, the manual pages to man, where those are
# installed.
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
set(docdir "${prefix}/${DATADIR}/doc/velquin")
set(manpages "${prefix}/${MANDIR}/man1/velquin.1.gz" "${prefix}/${MANDIR}/ru/man1/velquin.1.gz"
  "${prefix}/${MANDIR}/man1/velquin-cli.1.gz" "${prefix}/${MANDIR}/ru/man1/velquin-cli.1.gz")
set(expected
  "${prefix}/${BINDIR}/velquin"
  "${prefix}/${BINDIR}/velquin-cli"
  "${desktop}"
  "${metainfo}"
  ${manpages}
  "${docdir}/copyright"
  "${docdir}/changelog.gz"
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

# Each line, whole, that the entry must hold (the values hold semicolons, which a CMake list
# would split at, so the file is read whole), and the lines it must not: Velquin is offered for
# text files, never for folders, and ranked below the editors.
if(EXISTS "${desktop}")
  file(READ "${desktop}" content)
  set(content "\n${content}")
  foreach(line "Exec=velquin %F" "Categories=Utility@TextTools@" "MimeType=text/plain@" "InitialPreference=1"
      "Icon=velquin" "Name=Velquin")
    string(REPLACE "@" ";" line "${line}")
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
  foreach(claim "inode/directory" "NoDisplay=true")
    string(FIND "${content}" "${claim}" at)
    if(NOT at EQUAL -1)
      fail("the desktop entry holds ${claim}")
    endif()
  endforeach()
endif()

# The compressed pages are gzip files without a time stamp (bytes 4 to 7 of the header are the
# time), so that two builds of the same sources give the same package; each names this version.
find_program(GZIP gzip)
foreach(file ${manpages} "${docdir}/changelog.gz")
  if(NOT EXISTS "${file}")
    continue()
  endif()
  file(READ "${file}" header LIMIT 8 HEX)
  if(NOT header MATCHES "^1f8b08..00000000$")
    fail("${file} is not a gzip file without a time stamp (header ${header})")
  endif()
  if(GZIP)
    execute_process(COMMAND "${GZIP}" -dc "${file}" RESULT_VARIABLE result OUTPUT_VARIABLE text)
    string(FIND "${text}" "${VERSION}" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
      fail("${file} does not unpack to a text that names version ${VERSION}")
    endif()
  endif()
endforeach()
find_program(MAN man)
if(MAN AND GZIP)
  foreach(page ${manpages})
    if(EXISTS "${page}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80 "${MAN}" --warnings -l "${page}"
        RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
      if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "GPL-3.0-or-later")
        fail("man ${page}: ${result} ${warnings}")
      endif()
    endif()
  endforeach()
endif()

# The licence: the machine-readable copyright file Debian asks for, and the same licence in the
# metainfo, whose release is this version.
if(EXISTS "${docdir}/copyright")
  file(READ "${docdir}/copyright" copyright)
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
      OR NOT copyright MATCHES "\nFiles: [*]\nCopyright: [^\n]+\nLicense: GPL-3.0-or-later\n"
      OR NOT copyright MATCHES "/usr/share/common-licenses/GPL-3")
    fail("${docdir}/copyright is not a machine-readable GPL-3.0-or-later copyright file")
  endif()
endif()
if(EXISTS "${metainfo}")
  file(READ "${metainfo}" appstream)
  foreach(element "<project_license>GPL-3.0-or-later</project_license>" "<release version=\"${VERSION}\" date=\"")
    string(FIND "${appstream}" "${element}" at)
    if(at EQUAL -1)
      fail("the metainfo lacks ${element}")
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
