# SPDX-License-Identifier: MIT
# Checks the Windows exe EXE. Usage:
#   cmake -DCHECK=imports -DOBJDUMP=... -DEXE=... -P check-exe.cmake
#     fails unless it imports only Windows system DLLs, so that it runs
#     from any folder on its own (Wine ships DLLs such as zlib1.dll of its
#     own and would hide a missing one, so the import table is read here);
#   cmake -DCHECK=manifest -DEXE=... -P check-exe.cmake
#     fails unless it carries its manifest with long path awareness.
if(CHECK STREQUAL "manifest")
  file(STRINGS ${EXE} declared REGEX "<longPathAware[^>]*>true</longPathAware>")
  if(NOT declared)
    message(FATAL_ERROR "${EXE} carries no manifest declaring long path awareness")
  endif()
  return()
endif()

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
set(system KERNEL32 KERNELBASE NTDLL MSVCRT ADVAPI32 SHELL32 USER32 GDI32 OLE32 SHLWAPI WS2_32 BCRYPT
    API-MS-WIN-CRT-[A-Z0-9-]+)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" name "${line}")
  string(TOUPPER "${name}" name)
  set(known FALSE)
  foreach(allowed IN LISTS system)
    if(name MATCHES "^${allowed}$")
      set(known TRUE)
    endif()
  endforeach()
  message(STATUS "${line}")
  if(NOT known)
    message(FATAL_ERROR "${EXE} imports ${name}.dll, which Windows does not provide")
  endif()
endforeach()
