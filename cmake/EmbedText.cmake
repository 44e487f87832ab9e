# Writes the file INPUT into the C++ header OUTPUT as the character array NAME in the namespace NAMESPACE,
# ending with a null character: a text the program carries inside it, read and checked as a file of its own.
# Run as a script: cmake -DINPUT=… -DOUTPUT=… -DNAMESPACE=… -DNAME=… -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1', " characters "${bytes}")
# One line of the text a line of the header.
string(REPLACE "'\\x0a', " "'\\x0a',\n    " characters "${characters}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// Made from ${source} at build time; change that file.\n#pragma once\n\n"
  "namespace ${NAMESPACE} {\n\ninline constexpr char ${NAME}[] = {\n    ${characters}'\\0' };\n\n}\n")
# An unchanged text leaves the header, and what includes it, as it was.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
