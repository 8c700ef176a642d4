# Run by `cmake --install`: writes the launcher with the paths of this
# install's prefix (so that `--prefix` counts), quoted as the desktop entry
# format asks when a path holds a space or another reserved character.
# In: Z20_DESKTOP_IN, Z20_DESKTOP_OUT, Z20_BINDIR, Z20_DATADIR (each relative
# to CMAKE_INSTALL_PREFIX or absolute).

function(z20_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# One argument of an Exec line: as it is when it needs no quotes; otherwise in
# double quotes with " ` $ \ escaped by a backslash. Then the escapes of a
# string value (\ doubled) and % doubled for the field codes.
function(z20_exec_arg out arg)
  if(arg MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "%" "%%" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

z20_full_path(bindir "${Z20_BINDIR}")
z20_full_path(datadir "${Z20_DATADIR}")
z20_exec_arg(program "${bindir}/z20")
z20_exec_arg(data "${datadir}/z20")
set(Z20_DESKTOP_EXEC "${program} --data ${data}")
# TryExec is a plain string value, not an Exec line: only its backslashes escaped.
string(REPLACE "\\" "\\\\" Z20_DESKTOP_TRYEXEC "${bindir}/z20")
configure_file("${Z20_DESKTOP_IN}" "${Z20_DESKTOP_OUT}" @ONLY)
