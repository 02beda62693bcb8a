# Writes help2man's include file for zrmhost's manual page from what the runner itself says, so
# that the page says what the runner built beside it says: the SYNOPSIS from the usage lines of
# `zrmhost --help`, the global OPTIONS, a COMMANDS section with each command's description and
# every one of its options (from `zrmhost COMMAND --help`; the top-level help lists the commands
# without their options), and the rest of the help's footer as sections of their own (FILES,
# OUTPUT, EXIT STATUS). help2man alone would run the footer's lines together. The EXAMPLES are
# those each command's help ends with; SEE ALSO is the page's own, which the help has no room for.
# cmake -DZRMHOST="[EMULATOR;]PROGRAM" -DOUTPUT=FILE -P manpage_commands.cmake
cmake_minimum_required(VERSION 3.25)

# CMake lists do not split inside square brackets, which the help's usage lines are full of, and
# split at semicolons: they stand in as other characters while the text is a list of lines. A
# backslash before a line's end (an example going on) would escape the separator: it stands in too.
string(ASCII 1 open_bracket)
string(ASCII 2 close_bracket)
string(ASCII 3 semicolon)
string(ASCII 4 backslash)

# A help text as a list of its lines.
function(help_lines arguments out)
  execute_process(COMMAND ${ZRMHOST} ${arguments} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\\" "${backslash}" help "${help}")
  string(REPLACE "[" "${open_bracket}" help "${help}")
  string(REPLACE "]" "${close_bracket}" help "${help}")
  string(REPLACE ";" "${semicolon}" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Roff text: a backslash printed as such, hyphens as minus signs (options are typed with them),
# brackets and semicolons as they were.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "${open_bracket}" "[" text "${text}")
  string(REPLACE "${close_bracket}" "]" text "${text}")
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${backslash}" "\\e" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An option as CLI11 enters it, "--column-map MAP Needs: --metrics": the option bold, its value's
# name italic, what CLI11 adds in words. A positional ("FILE TEXT REQUIRED") is its name alone: the
# type CLI11 names is no value to type, and the synopsis shows it is required.
function(roff_entry entry positional out)
  if(NOT entry MATCHES "^([^ ]+)( [^ ]+)?( REQUIRED)?( Needs: (.+))?$")
    message(FATAL_ERROR "zrmhost's help has an option entry of an unknown form: ${entry}")
  endif()
  if(positional)
    roff_text("${CMAKE_MATCH_1}" name)
    set(${out} "\\fB${name}\\fR" PARENT_SCOPE)
    return()
  endif()
  set(needs "${CMAKE_MATCH_5}")
  set(required "${CMAKE_MATCH_3}")
  string(STRIP "${CMAKE_MATCH_2}" value)
  roff_text("${CMAKE_MATCH_1}" name)
  set(text "\\fB${name}\\fR")
  if(NOT value STREQUAL "")
    roff_text("${value}" value)
    string(APPEND text " \\fI${value}\\fR")
  endif()
  if(NOT required STREQUAL "")
    string(APPEND text " (required)")
  endif()
  if(NOT needs STREQUAL "")
    roff_text("${needs}" needs)
    string(APPEND text " (with ${needs})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The entries of a help text's "Positionals:" and "Options:" blocks, each a .TP paragraph. An
# entry too long for its column has its text on the next line.
function(roff_options lines out)
  set(roff "")
  set(in_options FALSE)
  set(positional FALSE)
  set(entry "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(Positionals|Options):$")
      set(in_options TRUE)
      if(line STREQUAL "Positionals:")
        set(positional TRUE)
      else()
        set(positional FALSE)
      endif()
    elseif(line MATCHES "^[^ ].*:$" OR line STREQUAL "")
      set(in_options FALSE)
    elseif(NOT in_options)
    elseif(line MATCHES "^  ([^ ].*[^ ])  +([^ ].*)$")
      roff_entry("${CMAKE_MATCH_1}" ${positional} entry)
      roff_text("${CMAKE_MATCH_2}" text)
      string(APPEND roff ".TP\n${entry}\n${text}\n")
      set(entry "")
    elseif(line MATCHES "^  ([^ ].*[^ ]) *$")
      set(entry "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^   +([^ ].*)$" AND NOT entry STREQUAL "")
      roff_entry("${entry}" ${positional} entry)
      roff_text("${CMAKE_MATCH_1}" text)
      string(APPEND roff ".TP\n${entry}\n${text}\n")
      set(entry "")
    endif()
  endforeach()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# The footer the top-level help ends with: "usage:" and a line per command (a longer one goes on,
# indented, on the next lines), then paragraphs, each line after a paragraph's first indented.
# Each usage becomes a synopsis of its own; a paragraph headed "Output:" goes to a section of that
# name, the others (what FILE and MAP are) to FILES.
function(roff_footer lines synopsis_out sections_out)
  set(parts "")
  set(part "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" text)
    if(line STREQUAL "usage:" OR text STREQUAL "")
    elseif(line MATCHES "^(  zrmhost |[^ ])")
      list(APPEND parts "${part}")
      set(part "${text}")
    else()
      string(APPEND part " ${text}")
    endif()
  endforeach()
  list(APPEND parts "${part}")
  set(synopsis "")
  set(sections "")
  set(files "")
  foreach(part IN LISTS parts)
    if(part MATCHES "^(zrmhost [^ ]+) (.*)$")
      roff_text("${CMAKE_MATCH_1}" command)
      roff_text("${CMAKE_MATCH_2}" text)
      string(APPEND synopsis ".SY \"${command}\"\n${text}\n.YS\n")
    elseif(part MATCHES "^([A-Z][a-z]+( [a-z]+)?): (.*)$")
      string(TOUPPER "${CMAKE_MATCH_1}" name)
      # A sentence of its own now: "one line per event..." begins with a capital.
      string(SUBSTRING "${CMAKE_MATCH_3}" 0 1 first)
      string(SUBSTRING "${CMAKE_MATCH_3}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      roff_text("${first}${rest}" text)
      string(APPEND sections "[${name}]\n${text}\n")
    elseif(NOT part STREQUAL "")
      roff_text("${part}" text)
      string(APPEND files ".PP\n${text}\n")
    endif()
  endforeach()
  set(${synopsis_out} "${synopsis}" PARENT_SCOPE)
  set(${sections_out} "${sections}[FILES]\n${files}" PARENT_SCOPE)
endfunction()

# The "Examples:" block a command's help ends with: each example's words (indented by two blanks, a
# long text going on on the next lines), then its command (indented by four, a long one going on
# after a backslash), as a paragraph and an indented block of the command's lines as typed.
function(roff_examples lines out)
  set(roff "")
  set(in_examples FALSE)
  set(words "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "Examples:")
      set(in_examples TRUE)
    elseif(NOT in_examples)
    elseif(line MATCHES "^    (.*)$")
      if(NOT words STREQUAL "")
        roff_text("${words}" text)
        string(APPEND roff ".PP\n${text}\n.RS\n.nf\n")
        set(words "")
      endif()
      roff_text("${CMAKE_MATCH_1}" command)
      string(APPEND roff "${command}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      if(words STREQUAL "" AND NOT roff STREQUAL "")
        string(APPEND roff ".fi\n.RE\n")
      endif()
      string(STRIP "${words} ${CMAKE_MATCH_1}" words)
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "zrmhost's help has an example line of an unknown form: ${line}")
    endif()
  endforeach()
  if(NOT roff STREQUAL "")
    string(APPEND roff ".fi\n.RE\n")
  endif()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

help_lines("" top)
list(FIND top "usage:" footer_start)
if(footer_start EQUAL -1)
  message(FATAL_ERROR "zrmhost --help has no usage lines")
endif()
list(SUBLIST top ${footer_start} -1 footer)
roff_footer("${footer}" synopsis sections)
roff_options("${top}" global_options)

set(commands "")
set(examples_roff "")
foreach(command run replay dump check needs)
  help_lines("${command}" lines)
  # The description up to "Usage: ...", then the options.
  set(description "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: (.*)$")
      roff_text("${CMAKE_MATCH_1}" usage)
      roff_text("${description}" description)
      string(APPEND commands ".SS \"${usage}\"\n${description}")
      break()
    elseif(NOT line STREQUAL "")
      string(APPEND description "${line}\n")
    endif()
  endforeach()
  roff_options("${lines}" options)
  string(APPEND commands "${options}")
  roff_examples("${lines}" command_examples)
  if(command_examples STREQUAL "")
    message(FATAL_ERROR "zrmhost ${command} --help shows no examples")
  endif()
  string(APPEND examples_roff "${command_examples}")
endforeach()

# The installed guides, and the programs the runner works with.
set(see_also [=[
.BR snmpd (8),
.BR snmpcmd (1),
.BR prometheus (1),
.BR promtool (1),
.BR htpasswd (1)
.PP
The guides installed with zrmhost:
.TP
.I \%/usr/share/doc/snmp\-qiraoid\-tools/README.md
the configuration file, each command, what a device does as it polls
.TP
.I \%/usr/share/doc/snmp\-qiraoid\-tools/exporter.md
the metrics and status pages, their metric families, column maps, the web configuration and the
alerting rules
.TP
.I \%/usr/share/doc/snmp\-qiraoid\-tools/notifications.md
a device's notification listener
.TP
.I \%/usr/share/snmp_qiraoid/prometheus/
the alerting rules and their tests
.TP
.I \%/usr/share/snmp_qiraoid/cabinet/README.md
the cabinet simulator
.PP
Installed with the plug-in:
.TP
.I \%/usr/share/doc/snmp\-qiraoid/README.md
installing the plug-in on a controller, and every setting a device reads
]=])

file(WRITE "${OUTPUT}" "[SYNOPSIS]\n${synopsis}[=OPTIONS]\n${global_options}[COMMANDS]\n${commands}${sections}"
                       "[EXAMPLES]\n${examples_roff}[SEE ALSO]\n${see_also}")
