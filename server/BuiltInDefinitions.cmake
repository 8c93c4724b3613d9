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
# Last come the shipped rows of two system tables: SYS$ICON, the icons that the desktop and the
# system apps name, their pictures taken from the icon theme folder ICONS; and SYS$VIEWER, which
# viewer library of the program's "viewers/" shows which file type. The countries and currencies
# of COUNTRY and CURRENCY are no rows of this folder: the set-up reads them from the system's ISO
# code lists. SYS$LOCAL holds the en-US texts of the system's own: under SYS$APP (the start app's
# class, whose localization the desktop's text tables read) the texts of those tables, which the
# build's quorvane.texttables reads from the tables themselves into the file TEXTS, and the
# built-in apps' labels; under each built-in class its label and its fields' labels.
#   cmake -DDATA=<server/data> -DAPPS=<server/apps> -DICONS=<theme folder> -DTEXTS=<texts file>
#         -DOUT=<dbinit> -P BuiltInDefinitions.cmake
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
  "0000000000000000000000000000001D|SYS$NOTE||0|sysNote|Remarks|The remarks on records|$note.def"
  "00000000000000000000000000000020|COUNTRY||0|Country|Countries|The countries with their ISO 3166 codes|country.def"
  "00000000000000000000000000000021|CURRENCY||0|Currency|Currencies|The currencies with their ISO 4217 codes|currency.def"
  "00000000000000000000000000000022|HOLIDAY||0|Holiday|Holidays|Public holidays and company days off|holiday.def"
  "00000000000000000000000000000023|DEPART||0|Department|Departments|The departments of the organisation|depart.def"
  "00000000000000000000000000000024|PARTNR||0|Partner|Partners|Customers, suppliers and other business partners|partnr.def")
# The reference classes (countries to partners) are read by every user too: records of any class
# may name them.
set(everyoneReads SYS$CLASS SYS$GRANTEE SYS$APP SYS$ICON SYS$VIEWER SYS$LOCAL SYS$LINKDEST
    COUNTRY CURRENCY HOLIDAY DEPART PARTNR)
set(classList "00000000000000000000000000000000")
set(systemStorage "00000000000000000000000000000000")
#
# One entry per app: id|name|label|description; its files are those of APPS/<name>/.
set(apps
  "00000000000000000000000000100000|System.Internals.EntryApp|Entry app|Runs the app that a console run names, with the run's JSON arguments"
  "00000000000000000000000000100001|System.Internals.Container|Container|The base of the apps that hold other apps' views"
  "00000000000000000000000000100002|System.Internals.DataEditorApp|Record editor|The default editor of a record of any class"
  "00000000000000000000000000100003|System.Internals.DataSearchApp|Search|Finds the records of a data class and opens them in the class's editor"
  "00000000000000000000000000100004|System.Internals.GranteeSearchApp|Users and groups|Finds the users and groups, their memberships and passwords"
  "00000000000000000000000000100005|System.Internals.PropertiesApp|Properties|A record's properties: its rights, history, remarks, relations and lock"
  "00000000000000000000000000100006|System.Internals.FilePropertiesApp|File properties|A document file's properties: its viewer, versions, check-out, signature and converters"
  "00000000000000000000000000100054|System.Internals.SchedulerApp|Scheduler|Runs the due jobs of the scheduler's table"
  "00000000000000000000000000100010|System.Dashboard|Dashboard|The start page of the desktop: the recent apps and the system's tools"
  "00000000000000000000000000100011|System.Management.DataClassManager|Data classes|The data classes by category, with the class designer"
  "00000000000000000000000000100012|System.Management.LockedRecords|Locked records|The records locked on the server, released by administrators"
  "00000000000000000000000000100015|System.Management.ModuleManager|Modules|The apps with their files and node modules, packages installed and apps removed"
  "00000000000000000000000000101000|System.Management.Converters|Converters|The converter apps below it, by the file type they read"
  "00000000000000000000000000102000|System.Management.Signers|Signers|The signer apps below it, by the file type they sign")
set(appClass "00000000000000000000000000000012")
set(entryApp "00000000000000000000000000100000")
# The apps every user may run: the entry app, the default record editor and search, the desktop's
# start page and the properties of records and files.
set(everyoneRuns "${entryApp}" "00000000000000000000000000100002" "00000000000000000000000000100003"
    "00000000000000000000000000100005" "00000000000000000000000000100006" "00000000000000000000000000100010")
set(rootUser "00000000000000000000000000000001")
set(everyone "0000000000000000000000000000000E")
set(shippedAt "2026-01-01T00:00:00.000Z")
#
# One entry per icon: name|picture below ICONS. The names are those that the desktop asks for (app
# kinds, classes, files, messages, searches, links, remarks) and those of the dashboard's tiles.
set(icons
  "application|mimetypes/application-x-executable.png"
  "folder|places/folder.png"
  "web|mimetypes/text-html.png"
  "module|mimetypes/text-x-script.png"
  "control|mimetypes/application-x-addon.png"
  "control-template|mimetypes/x-office-document-template.png"
  "dialog|legacy/document-properties.png"
  "application-template|legacy/applications-system.png"
  "template|mimetypes/text-x-generic-template.png"
  "class|mimetypes/x-office-spreadsheet.png"
  "file|mimetypes/text-x-generic.png"
  "note|legacy/accessories-text-editor.png"
  "warning|legacy/dialog-warning.png"
  "error|legacy/dialog-error.png"
  "Search|legacy/system-search.png"
  "lookup-search|legacy/edit-find.png"
  "link-overlay|emblems/emblem-symbolic-link.png"
  "isModified|legacy/emblem-important.png"
  "dataclasses|mimetypes/x-office-spreadsheet.png"
  "users|legacy/system-users.png"
  "packages|mimetypes/package-x-generic.png"
  "locks|legacy/system-lock-screen.png"
  "signers|mimetypes/application-certificate.png"
  "converters|legacy/view-refresh.png"
  "ide|legacy/utilities-terminal.png"
  "logs|mimetypes/text-x-preview.png")
#
# One entry per file type: type|viewer library|size limit in KiB for showing a file without asking.
set(viewers
  "bmp|quorvane.viewer.image|20480" "ico|quorvane.viewer.image|1024" "gif|quorvane.viewer.image|10240"
  "jpg|quorvane.viewer.image|20480" "jpeg|quorvane.viewer.image|20480" "png|quorvane.viewer.image|20480"
  "tif|quorvane.viewer.image|51200" "tiff|quorvane.viewer.image|51200"
  "pdf|quorvane.viewer.pdf|51200"
  "htm|quorvane.viewer.ie|5120" "html|quorvane.viewer.ie|5120"
  "doc|quorvane.viewer.oo|20480" "docx|quorvane.viewer.oo|20480" "odt|quorvane.viewer.oo|20480"
  "rtf|quorvane.viewer.oo|20480" "xls|quorvane.viewer.oo|20480" "xlsx|quorvane.viewer.oo|20480"
  "ods|quorvane.viewer.oo|20480" "ppt|quorvane.viewer.oo|51200" "pptx|quorvane.viewer.oo|51200"
  "odp|quorvane.viewer.oo|51200"
  "qrp|quorvane.viewer.fr|20480"
  "dxf|quorvane.viewer.cad|51200" "dwg|quorvane.viewer.cad|51200"
  "txt|quorvane.viewer.doc|2048" "xml|quorvane.viewer.doc|5120" "json|quorvane.viewer.doc|5120"
  "svg|quorvane.viewer.doc|5120"
  # Added later: a row's id follows its place in this list, so new types go at its end.
  "wmf|quorvane.viewer.image|20480" "emf|quorvane.viewer.image|20480")
set(iconIDs "000000000000000000000000003")
set(viewerIDs "000000000000000000000000004")
set(textIDs "000000000000000000000000005")

function(escape var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The file's bytes as Base64 text, the form of a byte-array value in a data file.
function(base64 var path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" length)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(text "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 6 chunk)
    string(LENGTH "${chunk}" digits)
    # A last group of one or two bytes is padded with zero bits and ends in "=" signs.
    math(EXPR chars "${digits} / 2 + 1")
    if(digits EQUAL 2)
      string(APPEND chunk "0000")
    elseif(digits EQUAL 4)
      string(APPEND chunk "00")
    endif()
    math(EXPR value "0x${chunk}")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND text "${char}")
      else()
        string(APPEND text "=")
      endif()
      math(EXPR chars "${chars} - 1")
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The id of the built-in row AINDEX (from 1) of a table: APREFIX, then the index in five digits.
function(row_id var prefix index)
  string(LENGTH "${index}" digits)
  math(EXPR zeros "5 - ${digits}")
  string(REPEAT "0" ${zeros} padding)
  set(${var} "${prefix}${padding}${index}" PARENT_SCOPE)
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

set(iconRows "")
set(iconIndex 0)
foreach(entry IN LISTS icons)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 picture)
  if(NOT EXISTS "${ICONS}/${picture}")
    message(FATAL_ERROR "The picture ${ICONS}/${picture} of the icon ${name} is missing: "
                        "scripts/install-deps installs the icon theme")
  endif()
  base64(data "${ICONS}/${picture}")
  math(EXPR iconIndex "${iconIndex} + 1")
  row_id(id "${iconIDs}" ${iconIndex})
  string(APPEND iconRows "    <r${iconIndex}>\n      <ID>${id}</ID>\n      <NAME>${name}</NAME>\n"
                         "      <EXT>png</EXT>\n      <DATA kind=\"array\" type=\"byte\">${data}</DATA>\n"
                         "    </r${iconIndex}>\n")
endforeach()
write_table("SYS$ICON" "ID;NAME;EXT;DATA" "${iconRows}")

set(viewerRows "")
set(viewerIndex 0)
foreach(entry IN LISTS viewers)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 type)
  list(GET parts 1 library)
  list(GET parts 2 limit)
  math(EXPR viewerIndex "${viewerIndex} + 1")
  row_id(id "${viewerIDs}" ${viewerIndex})
  string(APPEND viewerRows "    <r${viewerIndex}>\n      <ID>${id}</ID>\n      <TYP>${type}</TYP>\n"
                           "      <LIB>${library}</LIB>\n      <FILELIMIT type=\"int64\">${limit}</FILELIMIT>\n"
                           "    </r${viewerIndex}>\n")
endforeach()
write_table("SYS$VIEWER" "ID;TYP;LIB;FILELIMIT" "${viewerRows}")

# The en-US texts, each object's text once (the first stays), XML-escaped before they come; the keys of
# those written are their hashes, since a text may hold the list separator ";".
set(textRows "")
set(textIndex 0)
set(textKeys "")
# A function, not a macro: a macro would turn the escapes "\r\n" that some texts hold into line breaks.
function(add_text object text)
  string(MD5 textKey "${object}|${text}")
  if(NOT "${text}" STREQUAL "" AND NOT textKey IN_LIST textKeys)
    list(APPEND textKeys "${textKey}")
    math(EXPR textIndex "${textIndex} + 1")
    row_id(textID "${textIDs}" ${textIndex})
    string(APPEND textRows "    <r${textIndex}>\n      <ID>${textID}</ID>\n      <TEXTOBJ>${object}</TEXTOBJ>\n"
                           "      <TEXTID>${text}</TEXTID>\n      <LANG>en-US</LANG>\n      <TEXT>${text}</TEXT>\n"
                           "      <VALID>T</VALID>\n      <MDAT type=\"date\">${shippedAt}</MDAT>\n    </r${textIndex}>\n")
    set(textKeys "${textKeys}" PARENT_SCOPE)
    set(textIndex ${textIndex} PARENT_SCOPE)
    set(textRows "${textRows}" PARENT_SCOPE)
  endif()
endfunction()
if(NOT EXISTS "${TEXTS}")
  message(FATAL_ERROR "The text tables' list ${TEXTS} is missing: the build's quorvane.texttables writes it")
endif()
file(READ "${TEXTS}" tableTexts)
string(REGEX REPLACE "\n$" "" tableTexts "${tableTexts}")
string(REPLACE "\n" ";" tableTexts "${tableTexts}")
foreach(text IN LISTS tableTexts)
  escape(text "${text}")
  add_text("SYS$APP" "${text}")
endforeach()
foreach(entry IN LISTS apps)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 2 label)
  escape(label "${label}")
  add_text("SYS$APP" "${label}")
endforeach()
foreach(entry IN LISTS classes)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 1 name)
  list(GET parts 5 label)
  list(GET parts 7 definition)
  escape(label "${label}")
  add_text("${name}" "${label}")
  file(READ "${DATA}/${definition}" text)
  string(REGEX MATCHALL "<label>[^<]*</label>" fieldLabels "${text}")
  foreach(fieldLabel IN LISTS fieldLabels)
    string(REGEX REPLACE "^<label>(.*)</label>$" "\\1" fieldLabel "${fieldLabel}")
    add_text("${name}" "${fieldLabel}")
  endforeach()
endforeach()
write_table("SYS$LOCAL" "ID;TEXTOBJ;TEXTID;LANG;TEXT;VALID;MDAT" "${textRows}")
