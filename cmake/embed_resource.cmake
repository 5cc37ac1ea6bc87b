# Writes OUTPUT, a C++ source that defines the bytes of INPUT as `const unsigned char NAME[]`
# and their count as `const size_t NAME_size`, in namespace wp4conv::resources. Run as
# cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_resource.cmake.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR count "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Forty bytes to a line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){40})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Made by cmake/embed_resource.cmake from ${NAME}'s file; do not edit.\n"
  "#include <cstddef>\n"
  "namespace wp4conv::resources {\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const size_t ${NAME}_size;\n"
  "alignas(4) const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "const size_t ${NAME}_size = ${count};\n"
  "}  // namespace wp4conv::resources\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
