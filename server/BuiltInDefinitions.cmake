# Writes the set-up folder's SYS$BINARIES data file: the definitions of the classes every system
# has (the record root SYS$DATA, the class list SYS$CLASS and the grantee class SYS$GRANTEE, whose
# rights guard system-wide operations), taken from the definition
# files that the server reads, so that the two never differ.
#   cmake -DDATA=<server/data> -DOUT=<dbinit>/SYS$BINARIES.xml -P BuiltInDefinitions.cmake
set(records "")
set(index 0)
foreach(pair "00000000000000000000000000000002:$data.def" "00000000000000000000000000000000:$class.def"
             "00000000000000000000000000000004:$grantee.def")
  string(REPLACE ":" ";" parts "${pair}")
  list(GET parts 0 id)
  list(GET parts 1 file)
  file(READ "${DATA}/${file}" text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(APPEND records "    <r${index}>\n      <ID>${id}</ID>\n      <TYP type=\"int\">0</TYP>\n      <BIN>${text}</BIN>\n    </r${index}>\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.new" "<object version=\"4.0\" className=\"TData\">\n  <meta>\n    <source>SYS$BINARIES</source>\n    <fields kind=\"array\" type=\"string\">\n      <field0>ID</field0>\n      <field1>TYP</field1>\n      <field2>BIN</field2>\n    </fields>\n  </meta>\n  <records>\n${records}  </records>\n</object>\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
