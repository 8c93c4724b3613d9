# Writes the set-up folder's rows of the built-in data classes: the records in SYS$DATA, the class
# rows in SYS$CLASS, the attachments to the system storage in SYS$CLASS_STORAGE and the definitions
# in SYS$BINARIES, the last taken from the definition files that the server reads, so that the two
# never differ. The list below is the one place that names a built-in class.
# Every user may read the records of the built-in classes that a session reads before it runs
# anything (the access rows of the group of all users, listed in everyoneReads): the class list,
# the users and groups, the translations, the icons, the viewers and the link destinations. The
# others (the data root, notifications, remarks, versions, saved searches, certificates, jobs) hold
# other users' records and stay the administrator's; their definitions, the program's own files,
# are read by every logged-in user without a right.
# The built-in apps follow: their records in SYS$DATA and SYS$APP, one version each in SYS$DATA$V,
# their files in SYS$DATA$F (every file of the app's folder below APPS; SOURCE names the copy in
# the set-up folder, which the set-up archives), and the access lists that let every user read them
# and run the entry app and the dashboard. The apps list is the one place that names a built-in app.
#   cmake -DDATA=<server/data> -DAPPS=<server/apps> -DOUT=<dbinit> -P BuiltInDefinitions.cmake
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
get_filename_component(APPS "${APPS}" ABSOLUTE)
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
  "00000000000000000000000000000015|SYS$LOCAL||0|Localization|Localizations|The localized texts|$local.def"
  "00000000000000000000000000000016|SYS$OCR||0|sysOcr|Text recognition templates|The text-recognition templates|$ocr.def"
  "00000000000000000000000000000017|SYS$NOTF||0|sysNotification|Notifications|The notifications of users|$notf.def"
  "00000000000000000000000000000018|SYS$SCHEDULER||0|sysScheduler|Scheduled jobs|The jobs the scheduler app runs|$scheduler.def"
  "00000000000000000000000000000019|SYS$CERT|SYS$DATA|0|sysCertificate|Certificates|The certificates that sign document files|$cert.def"
  "0000000000000000000000000000001A|SYS$NEWFILE|SYS$DATA|512|sysNewFile|New file templates|The templates of new document files|$newfile.def"
  "0000000000000000000000000000001B|SYS$LINKDEST||0|sysLinkDestination|Link destinations|Where links from records of a class lead|$linkdest.def"
  "0000000000000000000000000000001C|SYS$VERSION||0|sysVersion|Versions|The versions of documents|$version.def"
  "0000000000000000000000000000001D|SYS$NOTE||0|sysNote|Remarks|The remarks on records|$note.def")
set(everyoneReads SYS$CLASS SYS$GRANTEE SYS$APP SYS$ICON SYS$VIEWER SYS$LOCAL SYS$LINKDEST)
set(classList "00000000000000000000000000000000")
set(systemStorage "00000000000000000000000000000000")
#
# One entry per app: id|name|label|description; its files are those of APPS/<name>/.
set(apps
  "00000000000000000000000000100000|System.Internals.EntryApp|Entry app|Runs the app that a console run names, with the run's JSON arguments"
  "00000000000000000000000000100001|System.Internals.Container|Container|The base of the apps that hold other apps' views"
  "00000000000000000000000000100054|System.Internals.SchedulerApp|Scheduler|Runs the due jobs of the scheduler's table"
  "00000000000000000000000000100010|System.Dashboard|Dashboard|The start page of the desktop: the recent apps and the system's tools"
  "00000000000000000000000000100011|System.Management.DataClassManager|Data classes|The data classes by category, with the class designer")
set(appClass "00000000000000000000000000000012")
set(entryApp "00000000000000000000000000100000")
# The apps every user may run: the entry app and the desktop's start page.
set(everyoneRuns "${entryApp}" "00000000000000000000000000100010")
set(rootUser "00000000000000000000000000000001")
set(everyone "0000000000000000000000000000000E")
set(shippedAt "2026-01-01T00:00:00.000Z")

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
set(rightsRows "")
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
  if(name IN_LIST everyoneReads)
    string(APPEND rightsRows "    <${row}>\n      <GRANTEE>${everyone}</GRANTEE>\n      <ID>${id}</ID>\n    </${row}>\n")
  endif()
  file(READ "${DATA}/${definition}" text)
  escape(text "${text}")
  string(APPEND binaryRows "    <${row}>\n      <ID>${id}</ID>\n      <TYP type=\"int\">0</TYP>\n"
                           "      <BIN>${text}</BIN>\n    </${row}>\n")
  math(EXPR index "${index} + 1")
endforeach()

set(appRows "")
set(versionRows "")
set(fileRows "")
set(aclRows "")
set(appIndex 0)
set(fileIndex 0)
foreach(entry IN LISTS apps)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  list(GET parts 2 label)
  list(GET parts 3 description)
  escape(description "${description}")
  set(row "r${index}")
  string(APPEND dataRows "    <${row}>\n      <ID>${id}</ID>\n      <CLS>${appClass}</CLS>\n"
                         "      <STATUS type=\"int\">0</STATUS>\n      <CDAT type=\"date\">${shippedAt}</CDAT>\n"
                         "      <VER>${id}</VER>\n      <VERC>${rootUser}</VERC>\n"
                         "      <VERD type=\"date\">${shippedAt}</VERD>\n      <MAJOR type=\"int\">1</MAJOR>\n"
                         "      <MINOR type=\"int\">0</MINOR>\n    </${row}>\n")
  math(EXPR index "${index} + 1")
  set(row "r${appIndex}")
  string(APPEND appRows "    <${row}>\n      <ID>${id}</ID>\n      <NAME>${name}</NAME>\n      <LABEL>${label}</LABEL>\n"
                        "      <DESCRIPTION>${description}</DESCRIPTION>\n      <TYP>A</TYP>\n"
                        "      <FLAGS type=\"int\">0</FLAGS>\n    </${row}>\n")
  string(APPEND versionRows "    <${row}>\n      <ID>${id}</ID>\n      <VER>${id}</VER>\n"
                            "      <MAJOR type=\"int\">1</MAJOR>\n      <MINOR type=\"int\">0</MINOR>\n"
                            "      <VERC>${rootUser}</VERC>\n      <VERCD type=\"date\">${shippedAt}</VERCD>\n"
                            "      <VERD type=\"date\">${shippedAt}</VERD>\n    </${row}>\n")
  if(id IN_LIST everyoneRuns)
    list(FIND everyoneRuns "${id}" aclIndex)
    string(APPEND aclRows "    <r${aclIndex}>\n      <ID>${id}</ID>\n      <ACL>all:x</ACL>\n    </r${aclIndex}>\n")
  endif()
  string(APPEND rightsRows "    <r${index}>\n      <GRANTEE>${everyone}</GRANTEE>\n      <ID>${id}</ID>\n    </r${index}>\n")
  file(GLOB files RELATIVE "${APPS}/${name}" "${APPS}/${name}/*")
  list(SORT files)
  if(files STREQUAL "")
    message(FATAL_ERROR "The built-in app ${name} has no files in ${APPS}/${name}")
  endif()
  foreach(fileName IN LISTS files)
    file(SIZE "${APPS}/${name}/${fileName}" size)
    math(EXPR fileIndex "${fileIndex} + 1")
    string(LENGTH "${fileIndex}" digits)
    math(EXPR zeros "31 - ${digits}")
    string(REPEAT "0" ${zeros} padding)
    set(fileID "F${padding}${fileIndex}")
    string(APPEND fileRows "    <r${fileIndex}>\n      <ID>${fileID}</ID>\n      <VER>${id}</VER>\n"
                           "      <NAME>${fileName}</NAME>\n      <BUILD type=\"int\">1</BUILD>\n"
                           "      <FSIZE type=\"int64\">${size}</FSIZE>\n      <FLAG type=\"int\">0</FLAG>\n"
                           "      <SOURCE>apps/${name}/${fileName}</SOURCE>\n    </r${fileIndex}>\n")
  endforeach()
  math(EXPR appIndex "${appIndex} + 1")
endforeach()

write_table("SYS$DATA" "ID;CLS;STATUS;CDAT;VER;VERC;VERD;MAJOR;MINOR" "${dataRows}")
write_table("SYS$CLASS" "ID;NAME;BASE;JSNAME;LABEL;DESCRIPTION;FLAGS" "${classRows}")
write_table("SYS$CLASS_STORAGE" "CLS;STORAGE;ACTV" "${storageRows}")
write_table("SYS$BINARIES" "ID;TYP;BIN" "${binaryRows}")
write_table("SYS$APP" "ID;NAME;LABEL;DESCRIPTION;TYP;FLAGS" "${appRows}")
write_table("SYS$DATA$V" "ID;VER;MAJOR;MINOR;VERC;VERCD;VERD" "${versionRows}")
write_table("SYS$DATA$F" "ID;VER;NAME;BUILD;FSIZE;FLAG;SOURCE" "${fileRows}")
write_table("SYS$ACL" "ID;ACL" "${aclRows}")
write_table("SYS$GRANTEE_RIGHTS" "GRANTEE;ID" "${rightsRows}")
