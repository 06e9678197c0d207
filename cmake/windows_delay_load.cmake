# zelvo_delay_load(TARGET DLL...): TARGET imports each named Windows DLL (by its import library's name:
# bcrypt, crypt32, ...) delay-loaded instead of at process start.
#
# Why: the loader resolves a program's static imports before its first line runs, searching the
# program's own folder first, so a file put there under the name of a system DLL that is not a
# KnownDLL would be loaded in its place. A delay-loaded DLL is loaded on its first call, by name,
# after wWinMain has limited the search to System32 (SetDefaultDllDirectories).
#
# How: for each DLL, a delay-import library with MinGW's own import library's exports
# (x86_64-w64-mingw32-dlltool --output-delaylib), under the same name in a folder searched before
# MinGW's, so every `-l<dll>` of the link, ours and the libraries' (curl's), takes it.
function(zelvo_delay_load target)
  find_program(ZELVO_MINGW_NM NAMES x86_64-w64-mingw32-nm REQUIRED)
  find_program(ZELVO_MINGW_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${folder})
  set(libraries)
  foreach(name IN LISTS ARGN)
    find_library(ZELVO_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED)
    set(import_library ${ZELVO_IMPORT_LIBRARY_${name}})
    execute_process(COMMAND ${ZELVO_MINGW_DLLTOOL} --identify ${import_library}
                    OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${ZELVO_MINGW_NM} -g --defined-only ${import_library}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" imports "${symbols}")
    list(REMOVE_DUPLICATES imports)
    set(definition "LIBRARY ${dll}\nEXPORTS\n")
    foreach(import IN LISTS imports)
      string(REPLACE " I __imp_" "" function "${import}")
      string(APPEND definition "  ${function}\n")
    endforeach()
    file(WRITE ${folder}/${name}.def "${definition}")
    execute_process(COMMAND ${ZELVO_MINGW_DLLTOOL} --input-def ${folder}/${name}.def --dllname ${dll}
                            --output-delaylib ${folder}/lib${name}.a COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND libraries ${folder}/lib${name}.a)
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${folder})
  # The link names only `-l<dll>`: without this, a DLL added to the list would not relink the program.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()
