cmake_minimum_required(VERSION 3.25)
# Every #include "dir/file.h" of a folder names a header of a folder below it.
#   cmake -DROOT=<source dir> -P CheckLayers.cmake
# A folder may include its own headers and those of the folders listed for
# it; anything else is an arrow upwards (or sideways) and fails the check.
set(allowed_platform/core "base")
set(allowed_platform "base;platform/core")
set(allowed_richtext/core "base;richtext")  # the tokenizer lives beside the reader
set(allowed_richtext "base;richtext/core;platform/core")
set(allowed_store "base;richtext/core")
set(allowed_store/mdb "base;store;richtext/core")
set(allowed_session "base;store;platform/core;richtext/core")
set(allowed_widgets "base")
set(allowed_dialogs "base;session;widgets;store;platform;platform/core;richtext/core")
set(allowed_editor "base;session;widgets;store;richtext;richtext/core;platform;platform/core")
set(allowed_mainwindow
    "base;editor;dialogs;session;widgets;store;richtext;richtext/core;platform;platform/core")

set(failures "")
set(allowed_base "")
foreach(folder base platform/core platform richtext/core richtext store store/mdb session widgets
               dialogs editor mainwindow)
    file(GLOB files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
    if(NOT files)
        list(APPEND failures "${folder}: no sources found")
    endif()
    foreach(f ${files})
        file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
            get_filename_component(dir "${header}" DIRECTORY)
            if(dir STREQUAL "" OR dir STREQUAL folder OR dir IN_LIST allowed_${folder})
                continue()
            endif()
            file(RELATIVE_PATH rel "${ROOT}" "${f}")
            list(APPEND failures "${rel} includes ${header}")
        endforeach()
    endforeach()
endforeach()

# Windows reach one another only through what they are given. A dialog
# includes no other window's header (neither the main window's, the editor
# window's nor another dialog's), and nothing in mainwindow/ but the main
# window's own files includes MainUnit.h. The main window opens its dialogs
# and the editor window, the editor window its own dialogs; the pieces in
# widgets/ are shared by all windows and count as none; the end of a
# session counts as a dialog (it reaches the windows only through what it is
# given). A unit's files are UNIT.h, UNIT.cpp and UNIT_*.cpp.
set(top_windows mainwindow/MainUnit editor/Addunit adddb/AddDBForm)
set(dialogs
    mainwindow/BackupUnit mainwindow/CompUnit mainwindow/FindUnit mainwindow/FullTextUnit
    mainwindow/editclassUnit mainwindow/FlashUnit dialogs/AboutUnit dialogs/LoginUnit
    dialogs/OptionUnit editor/FindReplace editor/ParaFmt mainwindow/RecycleBinUnit
    mainwindow/VersionsUnit mainwindow/EndOfRun)
set(window_headers "")
foreach(unit ${top_windows} ${dialogs})
    list(APPEND window_headers "${unit}.h")
endforeach()

function(project_includes file out)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    set(headers "")
    foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
        list(APPEND headers "${header}")
    endforeach()
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(unit_files unit out)
    get_filename_component(dir "${unit}" DIRECTORY)
    get_filename_component(name "${unit}" NAME)
    file(GLOB files "${ROOT}/${unit}.h" "${ROOT}/${unit}.cpp" "${ROOT}/${dir}/${name}_*.cpp")
    set(${out} ${files} PARENT_SCOPE)
endfunction()

set(window_failures "")
foreach(unit ${dialogs})
    unit_files(${unit} files)
    if(NOT files)
        list(APPEND window_failures "${unit}: no files of this dialog found")
    endif()
    foreach(f ${files})
        file(RELATIVE_PATH rel "${ROOT}" "${f}")
        project_includes("${f}" headers)
        foreach(header ${headers})
            if(header IN_LIST window_headers AND NOT header STREQUAL "${unit}.h")
                list(APPEND window_failures "${rel} includes ${header}")
            endif()
        endforeach()
    endforeach()
endforeach()
unit_files(mainwindow/MainUnit main_files)
file(GLOB mainwindow_files "${ROOT}/mainwindow/*.cpp" "${ROOT}/mainwindow/*.h")
foreach(f ${mainwindow_files})
    if(f IN_LIST main_files)
        continue()
    endif()
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    project_includes("${f}" headers)
    if("mainwindow/MainUnit.h" IN_LIST headers)
        list(APPEND window_failures "${rel} includes mainwindow/MainUnit.h")
    endif()
endforeach()
list(REMOVE_DUPLICATES window_failures)
foreach(w ${window_failures})
    list(APPEND failures "a window's header outside its window: ${w}")
endforeach()

# The record sets stay inside the store: the controller in session/ reads
# through them, the windows address articles by id and name no record set.
foreach(folder widgets dialogs editor mainwindow)
    file(GLOB files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
    foreach(f ${files})
        file(STRINGS "${f}" uses REGEX "RecordSet|ADOQuery[0-9]")
        if(uses)
            file(RELATIVE_PATH rel "${ROOT}" "${f}")
            list(APPEND failures "${rel} reaches into a record set")
        endif()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "include arrows that do not point downwards:\n  ${text}")
endif()
message(STATUS "every include points downwards; no dialog includes another window's header; "
               "no window reaches into a record set")
