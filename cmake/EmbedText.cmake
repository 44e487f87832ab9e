# Writes the file INPUT into the C++ header OUTPUT as the character array NAME in the namespace NAMESPACE,
# ending with a null character: a text the program carries inside it, read and checked as a file of its own.
# Run as a script: cmake -DINPUT=… -DOUTPUT=… -DNAMESPACE=… -DNAME=… -P EmbedText.cmake
#
# A shell script (INPUT ending in .sh) is carried without its comment lines, indentation and blank lines:
# the program sends it to servers, some of which refuse a long command (dropbear: 9,000 bytes), while the
# file in the source tree keeps every comment. Only whole lines go, so no quoted text changes.
file(READ "${INPUT}" text)
if(INPUT MATCHES "\\.sh$")
  string(PREPEND text "\n")
  string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
  string(REGEX REPLACE "\n#[^\n]*" "\n" text "${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
endif()
string(HEX "${text}" bytes)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " characters "${bytes}")
# One line of the text a line of the header.
string(REPLACE "'\\x0a', " "'\\x0a',\n    " characters "${characters}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// Made from ${source} at build time; change that file.\n#pragma once\n\n"
  "namespace ${NAMESPACE} {\n\ninline constexpr char ${NAME}[] = {\n    ${characters}'\\0' };\n\n}\n")
# An unchanged text leaves the header, and what includes it, as it was.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
