# Writes the package's changelog, in the Debian changelog format, from CHANGELOG.md.
#
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=zovudaz -DVERSION=1.1.0
#         "-DMAINTAINER=Name <address>" -P DebianChangelog.cmake
#
# CHANGELOG.md has one "## [<version>] - <yyyy-mm-dd>" section per release, newest first, and
# may start with "## [Unreleased]"; within a section, paragraphs, "### <kind>" headings and
# "- " items whose following lines are indented. Each section becomes one entry:
#
#   zovudaz (1.1.0) unstable; urgency=medium
#
#     * The text of a paragraph.
#     * Added:
#       - An item, wrapped to the width Debian's tools expect.
#
#    -- Name <address>  Tue, 22 Dec 2026 12:00:00 +0000
#
# The unreleased changes make an entry "<VERSION>+unreleased" for the distribution UNRELEASED.
# It is dated, so that the same sources give the same file, SOURCE_DATE_EPOCH when that is set
# (the usual variable of reproducible builds), otherwise the time of the last commit that changed
# CHANGELOG.md, otherwise the file's modification time. Markdown's `code` marks and
# [text](address) links become their plain text.
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS INPUT OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DebianChangelog.cmake: ${variable} is not set")
  endif()
endforeach()
# Lines end before column 80 (lintian's debian-changelog-line-too-long).
set(width 78)

# Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
function(days_from_civil out y m d)
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  if(y GREATER_EQUAL 0)
    math(EXPR era "${y} / 400")
  else()
    math(EXPR era "(${y} - 399) / 400")
  endif()
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# RFC 5322 date of a moment, in UTC, as the trailer line wants it.
function(rfc_date out seconds)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}") # string(TIMESTAMP) formats this moment, not now
  string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The moment of the unreleased changes (see above).
function(unreleased_time out)
  set(moment "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT moment MATCHES "^[0-9]+$")
    get_filename_component(folder "${INPUT}" DIRECTORY)
    get_filename_component(name "${INPUT}" NAME)
    execute_process(COMMAND git log -1 --format=%ct -- "${name}"
                    WORKING_DIRECTORY "${folder}"
                    OUTPUT_VARIABLE moment OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE status)
  endif()
  if(NOT moment MATCHES "^[0-9]+$")
    file(TIMESTAMP "${INPUT}" moment "%s" UTC)
  endif()
  set(${out} ${moment} PARENT_SCOPE)
endfunction()

# Markdown's inline marks, as plain text.
function(plain out text)
  string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REGEX REPLACE "  +" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends to `body` the text, wrapped, its first line starting with `first` and the others
# with as many blanks. (No CMake lists here: the text may hold ";" and brackets.)
function(append_wrapped first text)
  plain(text "${text}")
  string(LENGTH "${first}" indent)
  string(REPEAT " " ${indent} rest)
  set(line "${first}")
  set(empty ON)
  while(text MATCHES "^([^ ]+) *(.*)$")
    set(word "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    string(LENGTH "${line} ${word}" length)
    if(empty)
      string(APPEND line "${word}")
      set(empty OFF)
    elseif(length GREATER width)
      string(APPEND body "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endwhile()
  string(APPEND body "${line}\n")
  set(body "${body}" PARENT_SCOPE)
endfunction()

set(entries "")
set(body "")
set(header "")
set(trailer "")
set(pending "") # the paragraph or item being gathered
set(pending_first "")
set(in_kind OFF) # under a "### <kind>" heading

macro(flush_pending)
  if(NOT pending STREQUAL "")
    append_wrapped("${pending_first}" "${pending}")
    set(pending "")
  endif()
endmacro()

macro(flush_entry)
  flush_pending()
  if(NOT header STREQUAL "")
    if(NOT body STREQUAL "")
      string(APPEND entries "${header}\n\n${body}\n${trailer}\n\n")
    elseif(NOT header MATCHES "UNRELEASED")
      message(FATAL_ERROR "${INPUT}: the section of ${header} is empty")
    endif()
    # (An empty "## [Unreleased]" section, as right after a release, makes no entry.)
  endif()
  set(header "")
  set(body "")
  set(in_kind OFF)
endmacro()

file(READ "${INPUT}" text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
set(seen_section OFF)
# Line by line, without CMake lists (see append_wrapped).
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${text}" ${next} -1 text)
  if(line MATCHES "^## \\[Unreleased\\]")
    flush_entry()
    set(seen_section ON)
    unreleased_time(moment)
    rfc_date(date ${moment})
    set(header "${PACKAGE} (${VERSION}+unreleased) UNRELEASED; urgency=medium")
    set(trailer " -- ${MAINTAINER}  ${date}")
  elseif(line MATCHES "^## \\[([0-9][0-9A-Za-z.+~]*)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    set(version "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_2}")
    math(EXPR month "${CMAKE_MATCH_3}") # without leading zeros
    math(EXPR day "${CMAKE_MATCH_4}")
    flush_entry() # (which matches expressions of its own)
    set(seen_section ON)
    days_from_civil(days ${year} ${month} ${day})
    math(EXPR noon "${days} * 86400 + 43200")
    rfc_date(date ${noon})
    set(header "${PACKAGE} (${version}) unstable; urgency=medium")
    set(trailer " -- ${MAINTAINER}  ${date}")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${INPUT}: a section heading that is neither \"## [Unreleased]\" nor "
                        "\"## [<version>] - <yyyy-mm-dd>\": ${line}")
  elseif(NOT seen_section)
    # The title and the introduction come before the first section.
  elseif(line MATCHES "^\\[[^]]+\\]: ")
    # A link reference definition.
  elseif(line MATCHES "^### (.+)$")
    plain(kind "${CMAKE_MATCH_1}")
    flush_pending()
    string(APPEND body "  * ${kind}:\n")
    set(in_kind ON)
  elseif(line MATCHES "^[-*] (.*)$")
    set(item "${CMAKE_MATCH_1}")
    flush_pending()
    set(pending "${item}")
    if(in_kind)
      set(pending_first "    - ")
    else()
      set(pending_first "  * ")
    endif()
  elseif(line MATCHES "^[ \t]*$")
    flush_pending()
  else()
    if(pending STREQUAL "")
      set(pending_first "  * ")
    endif()
    string(APPEND pending " ${line}")
  endif()
endwhile()
flush_entry()

if(entries STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no release section")
endif()
string(REGEX REPLACE "\n\n$" "\n" entries "${entries}")
file(WRITE "${OUTPUT}" "${entries}")
