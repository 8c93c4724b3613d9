# Writes the set-up folder's rows of the built-in data classes: the records in SYS$DATA, the class
# rows in SYS$CLASS, the attachments to the system storage in SYS$CLASS_STORAGE and the definitions
# in SYS$BINARIES, the last taken from the definition files that the server reads, so that the two
# never differ. The list below is the one place that names a built-in class.
#   cmake -DDATA=<server/data> -DOUT=<dbinit> -P BuiltInDefinitions.cmake
cmake_policy(SET CMP0007 NEW)
#
# One entry per class: id|name|base|flags|script name|label|description|definition file.
# Flags: 512 document class (versions and files), 8192 custom class (its definition's own select),
# 2048 record integrity, 524288 change log.
set(classes
  "00000000000000000000000000000002|SYS$DATA||8704|sysData|Data|The root of the system's record and document classes|$data.def"
  "00000000000000000000000000000000|SYS$CLASS|SYS$DATA|534528|sysClass|Data classes|The data classes of the system|$class.def"
  "00000000000000000000000000000004|SYS$GRANTEE||0|sysGrantee|Users and groups|The users and groups of the system, whose rights guard system-wide operations|$grantee.def"
  "00000000000000000000000000000005|SYS$SEARCH|SYS$DATA|0|sysSearch|Saved searches|Saved searches with their definitions|$search.def"
  "00000000000000000000000000000012|SYS$APP|SYS$DATA|512|App|Apps|The apps, with their script and web files|$app.def"
  "00000000000000000000000000000013|SYS$ICON||0|sysIcon|Icons|The icons of the system|$icon.def"
  "00000000000000000000000000000014|SYS$VIEWER||0|sysViewer|File viewers|The viewer libraries by file type|$viewer.def"
  "00000000000000000000000000000015|SYS$LOCAL||0|sysLocal|Localizations|The localized texts|$local.def"
  "00000000000000000000000000000016|SYS$OCR||0|sysOcr|Text recognition templates|The text-recognition templates|$ocr.def"
  "00000000000000000000000000000017|SYS$NOTF||0|sysNotification|Notifications|The notifications of users|$notf.def"
  "00000000000000000000000000000018|SYS$SCHEDULER||0|sysScheduler|Scheduled jobs|The jobs the scheduler app runs|$scheduler.def"
  "00000000000000000000000000000019|SYS$CERT|SYS$DATA|0|sysCertificate|Certificates|The certificates that sign document files|$cert.def"
  "0000000000000000000000000000001A|SYS$NEWFILE|SYS$DATA|512|sysNewFile|New file templates|The templates of new document files|$newfile.def"
  "0000000000000000000000000000001B|SYS$LINKDEST||0|sysLinkDestination|Link destinations|Where links from records of a class lead|$linkdest.def"
  "0000000000000000000000000000001C|SYS$VERSION||0|sysVersion|Versions|The versions of documents|$version.def"
  "0000000000000000000000000000001D|SYS$NOTE||0|sysNote|Remarks|The remarks on records|$note.def")
set(classList "00000000000000000000000000000000")
set(systemStorage "00000000000000000000000000000000")

function(escape var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(write_table table fields records)
  set(header "<object version=\"4.0\" className=\"TData\">\n  <meta>\n    <source>${table}</source>\n")
  string(APPEND header "    <fields kind=\"array\" type=\"string\">\n")
  set(index 0)
  foreach(field IN LISTS fields)
    string(APPEND header "      <field${index}>${field}</field${index}>\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND header "    </fields>\n  </meta>\n  <records>\n")
  set(file "${OUT}/${table}.xml")
  file(WRITE "${file}.new" "${header}${records}  </records>\n</object>\n")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()

set(dataRows "")
set(classRows "")
set(storageRows "")
set(binaryRows "")
set(index 0)
foreach(entry IN LISTS classes)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  list(GET parts 2 base)
  list(GET parts 3 flags)
  list(GET parts 4 jsName)
  list(GET parts 5 label)
  list(GET parts 6 description)
  list(GET parts 7 definition)
  if(flags STREQUAL "")
    set(flags 0)
  endif()
  set(row "r${index}")
  string(APPEND dataRows "    <${row}>\n      <ID>${id}</ID>\n      <CLS>${classList}</CLS>\n"
                         "      <STATUS type=\"int\">0</STATUS>\n    </${row}>\n")
  string(APPEND classRows "    <${row}>\n      <ID>${id}</ID>\n      <NAME>${name}</NAME>\n")
  if(NOT base STREQUAL "")
    string(APPEND classRows "      <BASE>${base}</BASE>\n")
  endif()
  string(APPEND classRows "      <JSNAME>${jsName}</JSNAME>\n      <LABEL>${label}</LABEL>\n"
                          "      <DESCRIPTION>${description}</DESCRIPTION>\n"
                          "      <FLAGS type=\"int\">${flags}</FLAGS>\n    </${row}>\n")
  string(APPEND storageRows "    <${row}>\n      <CLS>${id}</CLS>\n      <STORAGE>${systemStorage}</STORAGE>\n"
                            "      <ACTV>T</ACTV>\n    </${row}>\n")
  file(READ "${DATA}/${definition}" text)
  escape(text "${text}")
  string(APPEND binaryRows "    <${row}>\n      <ID>${id}</ID>\n      <TYP type=\"int\">0</TYP>\n"
                           "      <BIN>${text}</BIN>\n    </${row}>\n")
  math(EXPR index "${index} + 1")
endforeach()

write_table("SYS$DATA" "ID;CLS;STATUS" "${dataRows}")
write_table("SYS$CLASS" "ID;NAME;BASE;JSNAME;LABEL;DESCRIPTION;FLAGS" "${classRows}")
write_table("SYS$CLASS_STORAGE" "CLS;STORAGE;ACTV" "${storageRows}")
write_table("SYS$BINARIES" "ID;TYP;BIN" "${binaryRows}")
