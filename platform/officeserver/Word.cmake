# The word processor's object model: its sources join the automation layer's library.
target_sources(platform_officeserver PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WordUnits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordRange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordBookmarks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordModel.cpp
)
