# Writes the bytes of IN as a C++ array named ID into OUT.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n"
  "extern const unsigned char ${ID}_data[];\nextern const unsigned long ${ID}_size;\n"
  "const unsigned char ${ID}_data[${size} + 1] = {\n${body}0};\n"
  "const unsigned long ${ID}_size = ${size};\n")
