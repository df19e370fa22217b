# Writes the installed desktop entry at install time, when the prefix is known: the bundle's
# entry with its Exec line naming the bundle's executable by absolute path.
# In: entry_template (the bundle's entry), bundle_dir (absolute, or relative to the prefix).
if(IS_ABSOLUTE "${bundle_dir}")
  set(executable "${bundle_dir}/larkfold")
else()
  set(executable "${CMAKE_INSTALL_PREFIX}/${bundle_dir}/larkfold")
endif()
# Exec quoting of desktop entries: a path with spaces or reserved characters is written in double
# quotes, with ", `, $ and \ escaped by a backslash, and every backslash then doubled as the
# entry's string escaping asks.
if(executable MATCHES "[^A-Za-z0-9_./+,@=:-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" executable "${executable}")
  string(REPLACE "\\" "\\\\" executable "${executable}")
  set(executable "\"${executable}\"")
endif()
file(READ "${entry_template}" entry)
string(REGEX REPLACE "\nExec=larkfold " "\nExec=${executable} " entry "${entry}")
get_filename_component(name "${entry_template}" NAME)
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${name}")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
