# Source lists are collected per folder so that a new file needs no CMake edit.
# Files whose base name ends in _page, _screen, _panel, _dialog or _widget are
# screens (and _entry the library entry point); everything else is logic and goes to the widget-free core.
set(ZELVANE_SCREEN_REGEX "_(page|screen|panel|dialog|widget|entry)\\.(h|cpp)$")

function(zelvane_collect_sources out_logic out_screens root)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS
       "${root}/*.cpp" "${root}/*.h")
  set(_logic)
  set(_screens)
  foreach(_f IN LISTS _all)
    if(_f MATCHES "${ZELVANE_SCREEN_REGEX}")
      list(APPEND _screens "${_f}")
    else()
      list(APPEND _logic "${_f}")
    endif()
  endforeach()
  set(${out_logic} "${_logic}" PARENT_SCOPE)
  set(${out_screens} "${_screens}" PARENT_SCOPE)
endfunction()
