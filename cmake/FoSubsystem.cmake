# Included by each subsystem folder: its logic library and its window library. A folder grouped by
# concern names its subfolders in FO_GROUPS before including this.
fo_library(fo_${FO_SUB} GROUPS ${FO_GROUPS} DEPS ${FO_LOGIC_DEPS})
set(_ui_src ${CMAKE_CURRENT_SOURCE_DIR}/ui)
file(GLOB _ui_files CONFIGURE_DEPENDS ${_ui_src}/*.cpp)
if(_ui_files)
  add_subdirectory(ui)
else()
  add_library(fo_${FO_SUB}_ui INTERFACE)
  target_link_libraries(fo_${FO_SUB}_ui INTERFACE fo_${FO_SUB} ${FO_UI_DEPS})
endif()
